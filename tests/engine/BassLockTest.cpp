// The filtering step with the bass lock: the low band around the ladders,
// the split coefficient's cache and recovery from non-finite samples.
#include "StereoPair.h"
#include "processor/engine/BassLock.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quoril;
using namespace quoril::test;

namespace
{
constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<double>::infinity();

struct Filtering
{
    explicit Filtering (float drive, double sampleRate = 48000.0)
    {
        ladders.prepare (sampleRate);
        bassLock.prepare (sampleRate);
        bassLock.setDrive (drive);
    }

    void process (double& left, double& right, double cutoff, double resonance = 0.5)
    {
        const auto y = bassLock.processSample (ladders, stereoLanes (left, right), cutoff, resonance);
        left = leftLane (y);
        right = rightLane (y);
    }

    LadderFilter ladders;
    BassLock bassLock;
};
} // namespace

TEST (BassLock, LowBandBypassesTheLadders)
{
    // A steady 0.01 settles at 0.01 / (1 + 5.2 x 0.5) through the ladders alone,
    // and at 0.01 when the bass lock carries it around them.
    struct Case { float drive; double expected; };

    for (const auto c : { Case { 0.0f, 0.01 / 3.6 }, Case { 0.001f, 0.01 / 3.6 }, Case { 0.5f, 0.01 }, Case { 1.0f, 0.01 } })
    {
        Filtering f (c.drive);
        double left = 0.0, right = 0.0;

        for (int n = 0; n < 48000; ++n)
        {
            left = 0.01, right = -0.01;
            f.process (left, right, 1000.0);
        }

        SCOPED_TRACE (c.drive);
        EXPECT_NEAR (left, c.expected, 1.0e-6);
        EXPECT_NEAR (right, -c.expected, 1.0e-6);
        EXPECT_EQ (f.bassLock.isActive(), c.drive > 0.001f);
    }
}

TEST (BassLock, OffLeavesTheLaddersAloneAndItsStatesStill)
{
    Filtering withLock (0.0f);
    LadderFilter plain;
    plain.prepare (48000.0);
    withLock.bassLock.bassLockLowpass[3] = 0.25;

    for (int n = 0; n < 500; ++n)
    {
        double l = std::sin (n * 0.07), r = std::sin (n * 0.03), pl = l, pr = r;
        withLock.process (l, r, 800.0);
        processPair (plain, pl, pr, 800.0, 0.5);
        ASSERT_EQ (l, pl);
        ASSERT_EQ (r, pr);
    }

    EXPECT_EQ (withLock.bassLock.bassLockLowpass[3], 0.25);
    EXPECT_EQ (withLock.bassLock.bassLockCounter, 0);
}

TEST (BassLock, SplitCoefficientFollowsTheCutoffWithinTwoPercent)
{
    const auto coefficientFor = [] (double hz) { return 1.0 - std::exp (-6.283185307179586 * hz / 48000.0); };

    Filtering f (0.5f);
    double l = 0.0, r = 0.0;
    f.process (l, r, 1000.0);
    EXPECT_EQ (f.bassLock.bassLockFrequency, 500.0);
    EXPECT_EQ (f.bassLock.bassLockCoefficient, coefficientFor (500.0));

    // Within 2 %: kept until the 64-sample refresh.
    for (int n = 1; n < 64; ++n)
    {
        f.process (l, r, 1015.0);
        ASSERT_EQ (f.bassLock.bassLockFrequency, 500.0) << n;
    }

    f.process (l, r, 1015.0);
    EXPECT_EQ (f.bassLock.bassLockFrequency, 507.5);

    // More than 2 %: at once.
    f.process (l, r, 1040.0);
    EXPECT_EQ (f.bassLock.bassLockFrequency, 520.0);
    EXPECT_EQ (f.bassLock.bassLockCoefficient, coefficientFor (520.0));

    // The split is clamped as the cutoff is, and a NaN cutoff never reaches the cache.
    struct Case { double cutoff, split; };

    for (const auto c : { Case { 30.0, 20.0 }, Case { 100000.0, 21600.0 }, Case { notANumber, 20.0 }, Case { -infinity, 20.0 } })
    {
        f.bassLock.bassLockCounter = 0;
        f.process (l, r, c.cutoff);
        EXPECT_EQ (f.bassLock.bassLockFrequency, c.split) << c.cutoff;
        EXPECT_TRUE (std::isfinite (l) && std::isfinite (r));
    }
}

TEST (BassLock, PrepareClearsTheSplitButKeepsItsCoefficientCache)
{
    Filtering f (0.5f);
    double l = 0.3, r = 0.3;
    f.process (l, r, 2000.0);
    f.process (l, r, 2000.0);

    f.bassLock.prepare (96000.0);

    for (const auto state : f.bassLock.bassLockLowpass)
        EXPECT_EQ (state, 0.0);

    EXPECT_EQ (f.bassLock.bassLockFrequency, 1000.0);
    EXPECT_EQ (f.bassLock.bassLockCounter, 2);
}

// One bad sample clears that channel's split states (its result becomes 0), so
// the channel plays on instead of staying silent until the next prepare.
TEST (BassLock, RecoversFromANonFiniteSample)
{
    for (const auto bad : { notANumber, infinity, -infinity })
    {
        Filtering f (0.5f), twin (0.5f);
        double l = 0.0, r = 0.0;

        for (int n = 0; n < 48000; ++n)
        {
            const auto x = 0.2 * std::sin (n * 0.01) + 0.1;
            double tl = x, tr = x;
            l = n == 1000 ? bad : x;
            r = x;
            f.process (l, r, 600.0);
            twin.process (tl, tr, 600.0);

            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << n;

            if (n == 1000)
            {
                EXPECT_EQ (l, 0.0);
                EXPECT_EQ (r, tr);

                for (int stage = 0; stage < 4; ++stage)
                {
                    EXPECT_EQ (f.bassLock.bassLockLowpass[2 * stage], 0.0);
                    EXPECT_NE (f.bassLock.bassLockLowpass[2 * stage + 1], 0.0);
                }
            }

            // The channel has caught up with an undisturbed twin.
            if (n > 20000)
            {
                ASSERT_NEAR (l, tl, 1.0e-9) << n;
            }
        }
    }
}
