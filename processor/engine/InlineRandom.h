/*
    Draws from a juce::Random without a function call per value.

    juce::Random is a 48-bit linear congruential generator whose members live
    in the framework's compiled code, so every draw is a call, and a call in
    the middle of the voice's per-sample chain makes the compiler spill every
    register it holds. InlineRandom takes the generator's position, draws the
    same numbers with the same arithmetic inline, and hands the new position
    back when it goes out of scope: the sequence is the generator's own, bit
    for bit, and the generator can be seeded, copied and inspected as before.

    Keep one InlineRandom alive only for a short run of draws, during which the
    generator itself must not be used.
*/
#pragma once

#include <juce_core/juce_core.h>

#include <limits>

namespace quoril
{

class InlineRandom
{
public:
    explicit InlineRandom (juce::Random& generatorToDrawFrom) noexcept
        : generator (generatorToDrawFrom), seed ((juce::uint64) generatorToDrawFrom.getSeed())
    {
    }

    ~InlineRandom() { generator.setSeed ((juce::int64) seed); }

    InlineRandom (const InlineRandom&) = delete;
    InlineRandom& operator= (const InlineRandom&) = delete;

    /** The next value of juce::Random::nextInt: seed' = (seed x 0x5deece66d + 11) mod 2^48, bits 16..47. */
    int nextInt() noexcept
    {
        seed = (seed * 0x5deece66dULL + 11) & 0xffffffffffffULL;
        return (int) (juce::uint32) (seed >> 16);
    }

    /** The next value of juce::Random::nextFloat: nextInt as unsigned, over 2^32, in [0, 1). */
    float nextFloat() noexcept
    {
        const auto result = (float) (juce::uint32) nextInt() / 4294967296.0f;
        return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
    }

private:
    juce::Random& generator;
    juce::uint64 seed;
};

} // namespace quoril
