// The engine's random source against the framework generator whose sequence it draws.
#include "processor/engine/RandomSequence.h"

#include <gtest/gtest.h>

using namespace quoril;

TEST (RandomSequence, GivesTheFrameworkGeneratorsFloatsAndIntsFromAnySeed)
{
    for (const juce::int64 seed : { (juce::int64) 0, (juce::int64) 1, (juce::int64) -98765432123LL,
                                    std::numeric_limits<juce::int64>::max() })
    {
        SCOPED_TRACE (seed);
        RandomSequence ours;
        ours.setSeed (seed);
        juce::Random theirs (seed);

        for (int i = 0; i < 100000; ++i)
            ASSERT_EQ (ours.nextFloat(), theirs.nextFloat()) << i;

        for (const int range : { 1, 2, 3, 4, 7, 1000, std::numeric_limits<int>::max() })
            for (int i = 0; i < 1000; ++i)
                ASSERT_EQ (ours.nextInt (range), theirs.nextInt (range)) << range << ", " << i;

        // A reseed restarts both alike.
        ours.setSeed (seed ^ 5);
        theirs.setSeed (seed ^ 5);

        for (int i = 0; i < 100; ++i)
            ASSERT_EQ (ours.nextFloat(), theirs.nextFloat()) << i;
    }
}

TEST (RandomSequence, AFloatThatWouldRoundUpToOneStaysJustBelowIt)
{
    // The seed whose next state has bits 16..47 all set (the largest value, which
    // rounds to 2^32 as a float), found by running the recurrence backwards.
    constexpr std::uint64_t multiplier = 0x5deece66dULL, mask = (1ULL << 48) - 1;
    std::uint64_t inverse = multiplier;  // Newton's iteration doubles the correct low bits each step
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - multiplier * inverse;

    const std::uint64_t wanted = 0xffffffff0000ULL | 0x1234;
    const auto seed = (juce::int64) (((wanted - 11) * inverse) & mask);

    RandomSequence ours;
    ours.setSeed (seed);
    juce::Random theirs (seed);

    const auto value = ours.nextFloat();
    EXPECT_EQ (value, theirs.nextFloat());
    EXPECT_EQ (value, 1.0f - std::numeric_limits<float>::epsilon());
}
