// The voice's buffered random source against the framework generator it draws from.
#include "processor/engine/BufferedRandom.h"

#include <gtest/gtest.h>

using namespace quoril;

TEST (BufferedRandom, GivesTheGeneratorsSequenceAcrossRunsAndReseeds)
{
    for (const juce::int64 seed : { (juce::int64) 0, (juce::int64) 1, (juce::int64) -98765432123LL })
    {
        SCOPED_TRACE (seed);
        BufferedRandom ours;
        ours.setSeed (seed);
        juce::Random theirs (seed);

        for (int i = 0; i < 1000; ++i)  // many runs of drawn-ahead values
            ASSERT_EQ (ours.nextFloat(), theirs.nextFloat()) << i;

        // A reseed in the middle of a run drops what was drawn ahead.
        ours.setSeed (seed + 5);
        theirs.setSeed (seed + 5);

        for (int i = 0; i < 100; ++i)
            ASSERT_EQ (ours.nextFloat(), theirs.nextFloat()) << i;
    }
}
