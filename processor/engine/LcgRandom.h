/*
    The voice's random generator: juce::Random's sequence, drawn inline.

    juce::Random is a 48-bit linear congruential generator,
        seed' = (seed x 0x5deece66d + 11) mod 2^48,  nextInt = bits 16..47,
    whose members live in the framework's compiled code, so every draw is a
    call, and a call in the middle of the voice's per-sample chain makes the
    compiler spill every register it holds. LcgRandom is the same generator
    written inline: seeded alike, it gives the same values bit for bit (a test
    holds it to juce::Random). A default-constructed one is seeded randomly by
    a juce::Random, as a default-constructed juce::Random is.

    A value of nextInt of 2^32 - 128 or more (as unsigned) rounds up to 2^32
    in single precision, which juce::Random holds just below 1; that case is
    told from the integer, so the float path is one conversion and a scaling.
*/
#pragma once

#include <juce_core/juce_core.h>

#include <limits>

namespace quoril
{

class LcgRandom
{
public:
    /** Seeded randomly. */
    LcgRandom() : seed ((juce::uint64) juce::Random().getSeed()) {}

    explicit LcgRandom (juce::int64 seedValue) noexcept : seed ((juce::uint64) seedValue) {}

    void setSeed (juce::int64 newSeed) noexcept { seed = (juce::uint64) newSeed; }
    juce::int64 getSeed() const noexcept { return (juce::int64) seed; }

    /** The next value of juce::Random::nextInt. */
    int nextInt() noexcept
    {
        seed = step (seed);
        return toInt (seed);
    }

    /** The next value of juce::Random::nextFloat: nextInt as unsigned, over 2^32, in [0, 1). */
    float nextFloat() noexcept
    {
        return toFloat (nextInt());
    }

private:
    static constexpr juce::uint64 multiplier = 0x5deece66dULL, increment = 11, mask = 0xffffffffffffULL;

    static juce::uint64 step (juce::uint64 from) noexcept
    {
        return (from * multiplier + increment) & mask;
    }

    static int toInt (juce::uint64 s) noexcept { return (int) (juce::uint32) (s >> 16); }

    static float toFloat (int value) noexcept
    {
        const auto u = (juce::uint32) value;
        return u < 0xffffff80u ? (float) u * (1.0f / 4294967296.0f) : 1.0f - std::numeric_limits<float>::epsilon();
    }

    juce::uint64 seed;
};

} // namespace quoril
