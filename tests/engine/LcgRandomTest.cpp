// The voice's inline generator against the framework's: the same sequence, bit for
// bit, drawn one at a time or several side by side.
#include "processor/engine/LcgRandom.h"

#include <gtest/gtest.h>

using namespace quoril;

namespace
{
/** A seed whose next draw is the given 48-bit state: the generator's step run backwards. */
juce::int64 seedBefore (juce::uint64 state)
{
    constexpr juce::uint64 a = 0x5deece66dULL;
    juce::uint64 inverse = a;  // Newton's iteration for a^-1 modulo 2^64 (a is odd)
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - a * inverse;
    return (juce::int64) (((state - 11) * inverse) & 0xffffffffffffULL);
}
} // namespace

TEST (LcgRandom, DrawsTheFrameworksSequence)
{
    // Seeds of either sign and beyond 48 bits; the last one's first float rounds up to 1
    // (bits 16..47 of the state all but the last few set) and must be held below 1.
    for (const juce::int64 seed : { (juce::int64) 0, (juce::int64) 1, (juce::int64) -1, (juce::int64) 123456789,
                                    (juce::int64) 0x7fffffffffffffffLL, (juce::int64) -98765432123LL,
                                    seedBefore (0xffffffffff00ULL) })
    {
        SCOPED_TRACE (seed);
        LcgRandom ours (seed);
        juce::Random theirs (seed);

        for (int i = 0; i < 20000; ++i)
        {
            ASSERT_EQ (ours.nextFloat(), theirs.nextFloat()) << i;
            ASSERT_EQ (ours.nextInt(), theirs.nextInt()) << i;
            ASSERT_EQ (ours.getSeed(), theirs.getSeed()) << i;
        }
    }

    LcgRandom nearOne (seedBefore (0xffffffffff00ULL));
    EXPECT_EQ (nearOne.nextFloat(), 1.0f - std::numeric_limits<float>::epsilon());
}

TEST (LcgRandom, SeveralDrawsAtOnceEqualDrawsOneByOne)
{
    LcgRandom ours (-5);
    juce::Random theirs (-5);

    for (int round = 0; round < 3000; ++round)
    {
        const int count = round % (LcgRandom::maxDrawsAtOnce + 1);
        float values[LcgRandom::maxDrawsAtOnce];
        ours.nextFloats (values, count);

        for (int j = 0; j < count; ++j)
            ASSERT_EQ (values[j], theirs.nextFloat()) << "round " << round << ", draw " << j;

        ASSERT_EQ (ours.getSeed(), theirs.getSeed()) << round;
    }
}
