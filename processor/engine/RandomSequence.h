/*
    The engine's random source: the framework generator's own sequence
    (juce::Random: a 48-bit linear congruential generator), drawn inline.

    Each value is one step of the recurrence
        seed = (seed * 0x5DEECE66D + 11) mod 2^48,   value = bits 16..47 of seed
    so a sequence seeded with setSeed gives exactly what juce::Random gives from
    that seed, without a call into the framework's compiled code in the middle of
    the voice's per-sample chain (such a call makes the compiler spill every
    register it holds).
*/
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <limits>

namespace quoril
{

class RandomSequence
{
public:
    /** Seeded from the system, as a default-constructed juce::Random is. */
    RandomSequence() : seed (juce::Random().getSeed()) {}

    /** Restarts the sequence from a seed. */
    void setSeed (juce::int64 newSeed) noexcept { seed = newSeed; }

    /** The next value as juce::Random::nextFloat gives it, in [0, 1). */
    float nextFloat() noexcept
    {
        const auto result = static_cast<float> (nextBits())
                          / (static_cast<float> (std::numeric_limits<std::uint32_t>::max()) + 1.0f);
        return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
    }

    /** The next value as juce::Random::nextInt (maxValue) gives it, in [0, maxValue); maxValue > 0. */
    int nextInt (int maxValue) noexcept
    {
        jassert (maxValue > 0);
        return (int) (((std::uint64_t) nextBits() * (std::uint64_t) maxValue) >> 32);
    }

private:
    std::uint32_t nextBits() noexcept
    {
        seed = (juce::int64) ((((std::uint64_t) seed) * 0x5deece66dULL + 11) & 0xffffffffffffULL);
        return (std::uint32_t) (seed >> 16);
    }

    juce::int64 seed;
};

} // namespace quoril
