// The DC blocker: its pole, an offset removed, recovery from non-finite samples.
#include "SignalMeasure.h"
#include "StereoPair.h"
#include "processor/engine/DcBlocker.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quoril;
using namespace quoril::test;

namespace
{
constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<double>::infinity();
} // namespace

TEST (DcBlocker, RemovesOffset)
{
    DcBlocker blocker;

    // A step decays with the pole at 0.9995.
    double y = 0.0;
    for (int n = 0; n < 10000; ++n)
    {
        double left = 1.0, right = -1.0;
        processPair (blocker, left, right);
        ASSERT_NEAR (left, std::pow (0.9995, n), 1.0e-9);
        ASSERT_EQ (right, -left);
        y = left;
    }
    EXPECT_LT (y, 0.007);

    // An offset sine comes out centred, its tone intact.
    blocker.reset();
    std::vector<double> out;
    for (int n = 0; n < 96000; ++n)
    {
        double left = 0.5 + 0.25 * std::sin (twoPi * 1000.0 * n / 48000.0), right = left;
        processPair (blocker, left, right);
        out.push_back (left);
    }

    double mean = 0.0;
    for (size_t n = 48000; n < out.size(); ++n)
        mean += out[n] / 48000.0;

    EXPECT_NEAR (mean, 0.0, 1.0e-4);
    EXPECT_NEAR (amplitudeAt (out, 1000.0, 48000.0, 48000), 0.25, 1.0e-3);

    // A non-finite sample gives silence and clears the channel; the sample after
    // it meets the stored bad input and is silent too, then the blocker runs afresh.
    for (const auto bad : { notANumber, infinity })
    {
        double left = bad, right = 0.1;
        processPair (blocker, left, right);
        EXPECT_EQ (left, 0.0);
        EXPECT_TRUE (std::isfinite (right));

        const double ramp[] = { 0.1, 0.2, 0.3, 0.4 }, expected[] = { 0.0, 0.1, 0.1 + 0.9995 * 0.1, 0.1 + 0.9995 * (0.1 + 0.9995 * 0.1) };

        for (int n = 0; n < 4; ++n)
        {
            left = ramp[n];
            processPair (blocker, left, right);
            EXPECT_NEAR (left, expected[n], 1.0e-15) << n;
        }
    }
}
