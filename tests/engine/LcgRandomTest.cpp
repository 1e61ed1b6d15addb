// The voice's inline generator against the framework's: the same sequence, bit for bit.
#include "processor/engine/LcgRandom.h"

#include <gtest/gtest.h>

#include <cmath>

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
    // Seeds of either sign and beyond 48 bits, and seeds whose first value lies at the
    // edge where the float rounds up to 1 and must be held below it (2^32 - 128 and up).
    for (const juce::int64 seed : { (juce::int64) 0, (juce::int64) 1, (juce::int64) -1, (juce::int64) 123456789,
                                    (juce::int64) 0x7fffffffffffffffLL, (juce::int64) -98765432123LL,
                                    seedBefore (0xffffff7fULL << 16), seedBefore (0xffffff80ULL << 16),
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

    EXPECT_EQ (LcgRandom (seedBefore (0xffffff7fULL << 16)).nextFloat(), std::nextafter (1.0f, 0.0f));  // rounds down
    EXPECT_EQ (LcgRandom (seedBefore (0xffffff80ULL << 16)).nextFloat(), 1.0f - std::numeric_limits<float>::epsilon());
    EXPECT_EQ (LcgRandom (seedBefore (0xffffffffff00ULL)).nextFloat(), 1.0f - std::numeric_limits<float>::epsilon());
}
