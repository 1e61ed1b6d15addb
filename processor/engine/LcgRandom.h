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

    nextFloats draws several values at once without waiting for each seed in
    turn: draw j comes from the current seed in one jump of j steps,
        seed_j = (A^j seed + c (A^(j-1) + ... + A + 1)) mod 2^48,
    so the draws of a sample are computed side by side; the values and the
    generator's position afterwards are those of drawing them one by one.
*/
#pragma once

#include <juce_core/juce_core.h>

#include <array>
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
        seed = step (seed, 1);
        return toInt (seed);
    }

    /** The next value of juce::Random::nextFloat: nextInt as unsigned, over 2^32, in [0, 1). */
    float nextFloat() noexcept
    {
        return toFloat (nextInt());
    }

    /** The most values nextFloats draws at once. */
    static constexpr int maxDrawsAtOnce = 8;

    /** The next numValues (0..maxDrawsAtOnce) values of nextFloat, into values. */
    void nextFloats (float* values, int numValues) noexcept
    {
        jassert (numValues >= 0 && numValues <= maxDrawsAtOnce);

        for (int j = 1; j <= numValues; ++j)
            values[j - 1] = toFloat (toInt (step (seed, j)));

        if (numValues > 0)
            seed = step (seed, numValues);
    }

private:
    static constexpr juce::uint64 multiplier = 0x5deece66dULL, increment = 11, mask = 0xffffffffffffULL;

    struct Jump
    {
        juce::uint64 multiplier, increment;
    };

    /** Jump j: seed -> seed x A^j + c (A^(j-1) + ... + 1), modulo 2^64 (and so modulo 2^48). */
    static constexpr std::array<Jump, maxDrawsAtOnce + 1> jumps = []
    {
        std::array<Jump, maxDrawsAtOnce + 1> table {};
        table[0] = { 1, 0 };

        for (size_t j = 1; j < table.size(); ++j)
            table[j] = { table[j - 1].multiplier * multiplier, table[j - 1].increment * multiplier + increment };

        return table;
    }();

    static juce::uint64 step (juce::uint64 from, int steps) noexcept
    {
        const auto& jump = jumps[(size_t) steps];
        return (from * jump.multiplier + jump.increment) & mask;
    }

    static int toInt (juce::uint64 s) noexcept { return (int) (juce::uint32) (s >> 16); }

    static float toFloat (int value) noexcept
    {
        const auto result = (float) (juce::uint32) value / 4294967296.0f;
        return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
    }

    juce::uint64 seed;
};

} // namespace quoril
