// The local table-driven conversions the filter and output blocks read.
#include "processor/engine/LookupStandIns.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quoril;

// semitonesToRatio reads its table for whole semitones and clamps them to the end entries, 63
// above and -64 below, but still applies the fraction, so -64.5 gives 2^(-64/12) times
// 2^(-0.5/12); NaN gives a ratio of 1.
TEST (LookupStandIns, SemitoneRatioFollowsPowerOfTwoAndSaturates)
{
    struct Case { double semitones, expected; };

    for (const auto c : { Case { 0.0, 1.0 }, Case { 12.0, 2.0 }, Case { -12.0, 0.5 }, Case { -0.5, std::pow (2.0, -0.5 / 12.0) },
                          Case { 0.37, std::pow (2.0, 0.37 / 12.0) }, Case { 63.9, std::pow (2.0, 63.9 / 12.0) },
                          Case { -64.5, std::pow (2.0, -64.0 / 12.0) * std::pow (2.0, -0.5 / 12.0) },
                          Case { 100.0, std::pow (2.0, 63.0 / 12.0) }, Case { -100.0, std::pow (2.0, -64.0 / 12.0) },
                          Case { std::numeric_limits<double>::quiet_NaN(), 1.0 } })
    {
        SCOPED_TRACE (c.semitones);
        // Comparing the quotient with 1 makes the tolerance relative, so it holds at 2^(63/12),
        // about 38, as well as at 2^(-64/12), about 0.025.
        EXPECT_NEAR (standin::semitonesToRatio (c.semitones) / c.expected, 1.0, 1.0e-8);
    }

    EXPECT_TRUE (std::isfinite (standin::semitonesToRatio (std::numeric_limits<double>::infinity())));
}

TEST (LookupStandIns, SineAndCosineLookupsInterpolateTheTable)
{
    struct Case { double phase, sine; };

    // Phase is in cycles and wraps at every integer, so 1.25 reads as 0.25, -0.25 as 0.75 and
    // 12345.678 as 0.678.
    for (const auto c : { Case { 0.0, 0.0 }, Case { 0.25, 1.0 }, Case { 1.25, 1.0 }, Case { -0.25, -1.0 },
                          Case { -1.0e-20, 0.0 }, Case { 0.125, std::sqrt (0.5) }, Case { 12345.678, std::sin (6.283185307179586 * 0.678) } })
    {
        SCOPED_TRACE (c.phase);
        EXPECT_NEAR (standin::sineLookup (c.phase), c.sine, 2.0e-6);
    }

    // Compared exactly, not within the 2e-6 band the sine cases allow.
    EXPECT_EQ (standin::cosineLookup (0.0), 1.0);
}
