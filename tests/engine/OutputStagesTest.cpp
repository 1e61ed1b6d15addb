// The chain after the filter: drive, amplitude, sub boost, pan and width, DC blocker,
// limiter and soft clip, bounded as a whole and prepared as a whole.
#include "SignalMeasure.h"
#include "StereoPair.h"
#include "processor/engine/OutputStages.h"

#include <gtest/gtest.h>

#include <random>

using namespace quoril;
using namespace quoril::test;

TEST (OutputStages, LimiterAndSoftClipBoundTheOutputByTheCurvesMaximum)
{
    OutputStages stages;
    stages.prepare (44100.0);
    stages.setDrive (0.8f);
    stages.setAmplitude (0.3f, 6.0f, 12.0f);
    stages.setSubBoost (12.0f, 3);
    stages.setPan (0.2f);
    stages.setWidth (200.0f);

    std::mt19937_64 random (3);
    std::uniform_real_distribution<double> unit (-1.0, 1.0);

    // Each limiter setting is checked with the same chain of drive, amplitude, sub boost, pan and
    // width.
    for (const auto limiter : { 0.0f, 0.5f, 1.0f })
    {
        stages.setLimiter (limiter);

        for (int n = 0; n < 20000; ++n)
        {
            // Input magnitudes spread log-uniformly from 1 to 10^6.
            const auto scale = std::pow (10.0, 6.0 * std::abs (unit (random)));
            double left = scale * unit (random), right = scale * unit (random);
            processPair (stages, left, right, 1.0, unit (random), 1.0);
            ASSERT_LE (std::abs (left), tanhPadeMaximum);
            ASSERT_LE (std::abs (right), tanhPadeMaximum);
        }
    }
}

TEST (OutputStages, PrepareResetsRateDependentStateButKeepsTheSideLowPass)
{
    OutputStages stages;
    stages.prepare (48000.0);
    stages.setSubBoost (6.0f, 2);

    for (int n = 0; n < 1000; ++n)
    {
        // Opposite left and right samples make the input pure side signal, which drives the side
        // low-pass state.
        double left = std::sin (n * 0.01), right = -left;
        processPair (stages, left, right, 1.0, 0.0, 1.0);
    }

    const auto sideLow = stages.panWidth.sideLowState;
    // A nonzero state makes the following keep-check meaningful.
    ASSERT_NE (sideLow, 0.0);

    stages.prepare (96000.0);
    EXPECT_EQ (stages.panWidth.sideLowState, sideLow);
    // The coefficient is recomputed for the new rate, 1 - exp(-2π·120 / 96000).
    EXPECT_DOUBLE_EQ (stages.panWidth.sideLowCoefficient, 1.0 - std::exp (-twoPi * 120.0 / 96000.0));
    // The DC blocker and the sub boost are reset by prepare.
    for (const auto state : stages.dcBlocker.dcBlockState)
        EXPECT_EQ (state, 0.0);
    EXPECT_EQ (stages.subBoost.subBoostSmoother.getCurrentValue(), 0.0f);
    EXPECT_EQ (stages.subBoost.lastSubFreqIndex, 0);
    EXPECT_EQ (stages.subBoost.lastSubBoostDb, 0.0f);
}
