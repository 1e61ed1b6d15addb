// The output stages: saturation, amplitude, sub boost shelf, pan and width,
// DC blocker, limiter and soft clip, each measured from its output.
#include "../AllocationCounter.h"
#include "SignalMeasure.h"
#include "processor/engine/OutputStages.h"

#include <gtest/gtest.h>

#include <complex>
#include <limits>
#include <random>

using namespace quoril;
using namespace quoril::test;

namespace
{
constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<double>::infinity();

void afterFilter (OutputStages& stages, double& left, double& right, double ampLevel, double lfoOut, double arpGain)
{
    const auto y = stages.processAfterFilter (stereoLanes (left, right), ampLevel, lfoOut, arpGain);
    left = leftLane (y);
    right = rightLane (y);
}

/** The sub boost shelf's gain at a frequency, from the coefficients it should have. */
double shelfGainDb (double sampleRate, float shelfHz, float boostDb, double frequencyHz)
{
    juce::dsp::IIR::Coefficients<float> c (juce::dsp::IIR::ArrayCoefficients<float>::makeLowShelf (
        sampleRate, shelfHz, 0.707f, std::pow (10.0f, boostDb * 0.05f)));
    return toDecibels (c.getMagnitudeForFrequency (frequencyHz, sampleRate));
}

/** Runs a sine through the sub boost and returns the left output. */
std::vector<double> shelveSine (SubBoost& boost, double frequencyHz, double sampleRate, int numSamples)
{
    std::vector<double> out ((size_t) numSamples);

    for (int n = 0; n < numSamples; ++n)
    {
        double left = 0.1 * std::sin (twoPi * frequencyHz * n / sampleRate), right = left;
        processStereo (boost, left, right);
        out[(size_t) n] = left;
    }

    return out;
}
} // namespace

TEST (OutputStages, SaturationStagesFollowTheCurve)
{
    struct Case { double scale; float amount; double input, expected; };

    for (const auto c : { Case { 8.0, 1.0f, 0.5, 63.0 / 62.0 },                      // overdrive 1: tanhPade (9) = 1
                          Case { 8.0, 0.5f, -0.2, tanhPade (-1.0) / tanhPade (5.0) },
                          Case { 10.0, 0.5f, 0.1, tanhPade (0.6) / tanhPade (6.0) },  // drive
                          Case { 10.0, 1.0f, 3.0, 1.0 },
                          Case { 4.0, 1.0f, 1.0, 1.0 },                                // limiter 1: full scale stays
                          Case { 4.0, 1.0f, 0.5, tanhPade (2.5) * 63.0 / 65.0 },      // about 0.968
                          Case { 4.0, 0.25f, -1.0, -1.0 } })
    {
        SCOPED_TRACE (testing::Message() << "scale " << c.scale << ", amount " << c.amount << ", in " << c.input);
        SaturationStage stage (c.scale);
        stage.setAmount (c.amount);
        double left = c.input, right = -c.input;
        processStereo (stage, left, right);
        EXPECT_NEAR (left, c.expected, 1.0e-12);
        EXPECT_NEAR (right, -c.expected, 1.0e-12);
    }

    EXPECT_NEAR (tanhPade (2.5) * 63.0 / 65.0, 0.968, 5.0e-4);

    // At 0.001 or less a stage is skipped and the signal passes untouched.
    OutputStages stages;
    stages.prepare (48000.0);
    stages.setOverdrive (0.001f);
    const auto untouched = stages.processOverdrive (stereoLanes (0.7, -0.3));
    EXPECT_EQ (leftLane (untouched), 0.7);
    EXPECT_EQ (rightLane (untouched), -0.3);
    stages.setOverdrive (0.0011f);
    EXPECT_NE (leftLane (stages.processOverdrive (stereoLanes (0.7, -0.3))), 0.7);
}

TEST (OutputStages, AmplitudeAppliesEnvelopeTremoloVolumeAndGain)
{
    struct Case { float lfoAmp, volumeDb, gainDb; double ampLevel, lfoOut, arpGain, factor; };

    for (const auto c : { Case { 0.0f, 0.0f, 0.0f, 1.0, 0.0, 1.0, 0.631 },
                          Case { 0.0f, -24.0f, 0.0f, 1.0, 0.0, 1.0, 0.631 * std::pow (10.0, -1.2) },   // about 0.040
                          Case { 0.0f, 6.0f, 0.0f, 1.0, 0.0, 1.0, 0.631 * std::pow (10.0, 0.3) },     // about 1.26
                          Case { 0.0f, 0.0f, 12.0f, 1.0, 0.0, 1.0, 0.631 * std::pow (10.0, 0.6) },    // x 3.98
                          Case { 0.0f, 0.0f, -12.0f, 1.0, 0.0, 1.0, 0.631 * std::pow (10.0, -0.6) },  // x 0.25
                          Case { 1.0f, 0.0f, 0.0f, 1.0, -1.0, 1.0, 0.0 },                             // tremolo trough
                          Case { 1.0f, 0.0f, 0.0f, 1.0, 1.0, 1.0, 0.631 },                            // tremolo crest
                          Case { 0.4f, 0.0f, 0.0f, 1.0, 0.0, 1.0, 0.631 * 0.8 },
                          Case { 0.0f, 0.0f, 0.0f, 0.25, 0.0, 0.5, 0.631 * 0.125 } })
    {
        SCOPED_TRACE (testing::Message() << c.lfoAmp << " " << c.volumeDb << " dB " << c.gainDb << " dB " << c.lfoOut);
        AmplitudeStage amplitude;
        amplitude.setLevels (c.lfoAmp, c.volumeDb, c.gainDb);
        double left = 1.0, right = -0.5;
        processStereo (amplitude, left, right, c.ampLevel, c.lfoOut, c.arpGain);
        EXPECT_NEAR (left, c.factor, 1.0e-8);
        EXPECT_NEAR (right, -0.5 * c.factor, 1.0e-8);
    }

    AmplitudeStage amplitude;
    amplitude.setLevels (0.0f, 6.0f, 12.0f);
    double left = notANumber, right = 1.0e308;
    processStereo (amplitude, left, right, 1.0, 0.0, 1.0);
    EXPECT_EQ (left, 0.0);
    EXPECT_EQ (right, 0.0);
}

TEST (OutputStages, PanAndSpreadFollowTheConstantPowerLaw)
{
    struct Case { double position, left, right; };
    const auto half = std::sqrt (0.5);

    for (const auto c : { Case { -1.0, 1.0, 0.0 }, Case { 0.0, half, half }, Case { 1.0, 0.0, 1.0 },
                          Case { 0.5, std::cos (0.375 * 3.141592653589793), std::sin (0.375 * 3.141592653589793) },
                          Case { -0.3, std::cos (0.175 * 3.141592653589793), std::sin (0.175 * 3.141592653589793) } })
    {
        SCOPED_TRACE (c.position);

        // Unison spread: voice i of two at position spread x (-1, +1).
        const auto gains = constantPowerGains (c.position);
        EXPECT_NEAR (gains.left, c.left, 2.0e-6);
        EXPECT_NEAR (gains.right, c.right, 2.0e-6);

        // Pan, measured through the width stage at 100 %, which leaves the image as it is.
        PanWidth pan;
        pan.prepare (48000.0);
        pan.setPan ((float) c.position);
        pan.setWidth (100.0f);

        for (int n = 0; n < 100; ++n)
        {
            const auto x = std::sin (n * 0.3);
            double left = x, right = x;
            processStereo (pan, left, right);
            ASSERT_NEAR (left, c.left * x, 2.0e-6);
            ASSERT_NEAR (right, c.right * x, 2.0e-6);
        }
    }
}

// The side signal is split by a 120 Hz one-pole low-pass LP; width w scales only the rest:
// side' = w side + (1 - w) LP (side). The mid signal passes untouched.
TEST (OutputStages, WidthScalesOnlyTheSideAboveAbout120Hz)
{
    struct Case { double frequency; float width; };

    for (const auto c : { Case { 30.0, 0.0f }, Case { 30.0, 200.0f }, Case { 120.0, 0.0f }, Case { 1000.0, 0.0f },
                          Case { 1000.0, 200.0f }, Case { 5000.0, 0.0f }, Case { 5000.0, 200.0f }, Case { 5000.0, 50.0f } })
    {
        SCOPED_TRACE (testing::Message() << c.frequency << " Hz, width " << c.width);
        constexpr double sampleRate = 48000.0;
        PanWidth stage;
        stage.prepare (sampleRate);
        stage.setPan (0.0f);
        stage.setWidth (c.width);

        std::vector<double> side, mid;

        for (int n = 0; n < 48000; ++n)
        {
            const auto s = std::sin (twoPi * c.frequency * n / sampleRate), m = 0.5 * std::sin (n * 0.001);
            double left = m + s, right = m - s;
            processStereo (stage, left, right);
            side.push_back (0.5 * (left - right));
            mid.push_back (0.5 * (left + right));
            ASSERT_NEAR (mid.back(), std::sqrt (0.5) * m, 1.0e-6);
        }

        const auto c1 = stage.sideLowCoefficient;
        const auto lowPass = c1 / (1.0 - (1.0 - c1) * std::polar (1.0, -twoPi * c.frequency / sampleRate));
        const auto w = c.width * 0.01;
        const auto expected = std::abs (w + (1.0 - w) * lowPass);
        EXPECT_NEAR (amplitudeAt (side, c.frequency, sampleRate, 24000) / std::sqrt (0.5), expected, 2.0e-3);

        // Well above 120 Hz the width rules the side; well below it hardly matters.
        if (c.frequency >= 5000.0)
        {
            EXPECT_NEAR (expected, w, 0.03);
        }

        if (c.frequency <= 30.0)
        {
            EXPECT_NEAR (expected, 1.0, 0.1 * std::abs (1.0 - w) + 1.0e-9);
        }
    }
}

TEST (OutputStages, DcBlockerRemovesOffset)
{
    DcBlocker blocker;

    // A step decays with the pole at 0.9995.
    double y = 0.0;
    for (int n = 0; n < 10000; ++n)
    {
        double left = 1.0, right = -1.0;
        processStereo (blocker, left, right);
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
        processStereo (blocker, left, right);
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
        processStereo (blocker, left, right);
        EXPECT_EQ (left, 0.0);
        EXPECT_TRUE (std::isfinite (right));

        const double ramp[] = { 0.1, 0.2, 0.3, 0.4 }, expected[] = { 0.0, 0.1, 0.1 + 0.9995 * 0.1, 0.1 + 0.9995 * (0.1 + 0.9995 * 0.1) };

        for (int n = 0; n < 4; ++n)
        {
            left = ramp[n];
            processStereo (blocker, left, right);
            EXPECT_NEAR (left, expected[n], 1.0e-15) << n;
        }
    }
}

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

    for (const auto limiter : { 0.0f, 0.5f, 1.0f })
    {
        stages.setLimiter (limiter);

        for (int n = 0; n < 20000; ++n)
        {
            const auto scale = std::pow (10.0, 6.0 * std::abs (unit (random)));
            double left = scale * unit (random), right = scale * unit (random);
            afterFilter (stages, left, right, 1.0, unit (random), 1.0);
            ASSERT_LE (std::abs (left), tanhPadeMaximum);
            ASSERT_LE (std::abs (right), tanhPadeMaximum);
        }
    }
}

TEST (OutputStages, SubBoostShelfReachesItsGainAfterTheRamp)
{
    struct Case { double sampleRate; float boostDb; int index; };

    for (const auto c : { Case { 48000.0, 6.0f, 2 }, Case { 44100.0, 12.0f, 0 }, Case { 96000.0, 3.0f, 3 }, Case { 22050.0, 9.0f, 1 } })
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, " << c.boostDb << " dB, index " << c.index);
        const auto shelfHz = SubBoost::shelfFrequencies[c.index];

        for (const auto probe : { shelfHz / 2.0, (double) shelfHz, 1000.0 })
        {
            SubBoost boost;
            boost.prepare (c.sampleRate);
            boost.setBoost (c.boostDb, c.index);

            const auto rampLength = (int) std::floor (0.01 * c.sampleRate);
            const auto out = shelveSine (boost, probe, c.sampleRate, (int) c.sampleRate * 2);
            EXPECT_EQ (boost.lastSubBoostDb, c.boostDb);
            EXPECT_EQ (boost.lastSubFreqIndex, c.index);
            EXPECT_FALSE (boost.subBoostSmoother.isSmoothing());
            EXPECT_GT (rampLength, 0);

            const auto measuredDb = toDecibels (amplitudeAt (out, probe, c.sampleRate, out.size() / 2) / 0.1);
            EXPECT_NEAR (measuredDb, shelfGainDb (c.sampleRate, shelfHz, c.boostDb, probe), 0.05) << probe;
        }
    }

    // The edge case in numbers: 6 dB at 60 Hz lifts 20 Hz by nearly the full 6 dB and leaves 1 kHz alone.
    EXPECT_GT (shelfGainDb (48000.0, 60.0f, 6.0f, 20.0), 5.0);
    EXPECT_LT (std::abs (shelfGainDb (48000.0, 60.0f, 6.0f, 1000.0)), 0.05);
}

// The per-sample design must give exactly the framework's low shelf.
TEST (OutputStages, SubBoostDesignIsTheFrameworksLowShelf)
{
    for (const auto sampleRate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SubBoost boost;
        boost.prepare (sampleRate);

        for (int index = 0; index < 4; ++index)
        {
            for (float db = -0.5f; db <= 12.5f; db += 0.0137f)
            {
                const auto gainDb = db < 0.0f ? -120.0f : db;
                boost.designShelf (gainDb, index);

                const juce::dsp::IIR::Coefficients<float> reference (juce::dsp::IIR::ArrayCoefficients<float>::makeLowShelf (
                    sampleRate, SubBoost::shelfFrequencies[index], 0.707f, gainDb > -100.0f ? std::pow (10.0f, gainDb * 0.05f) : 0.0f));

                const auto* designed = boost.subBoostFilterLeft.coefficients->getRawCoefficients();
                ASSERT_EQ (boost.subBoostFilterRight.coefficients, boost.subBoostFilterLeft.coefficients);

                for (int i = 0; i < 5; ++i)
                    ASSERT_EQ (designed[i], reference.coefficients[i]) << sampleRate << " Hz, index " << index << ", " << gainDb << " dB, " << i;
            }
        }
    }
}

TEST (OutputStages, SubBoostRampsMonotonicallyAndSettlesExactlyOnItsTarget)
{
    // 3 dB over 480 steps moves 0.00625 dB per step, below the 0.01 dB redesign step:
    // the ramp's last design would stop a few thousandths of a dB short of the target.
    SubBoost boost;
    boost.prepare (48000.0);

    for (const auto target : { 3.0f, 0.0f })
    {
        boost.setBoost (target, 2);
        float previous = boost.lastSubBoostDb;

        for (int n = 0; n < 480; ++n)
        {
            double left = 0.1, right = 0.1;
            processStereo (boost, left, right);
            ASSERT_TRUE (target > 0.0f ? boost.lastSubBoostDb >= previous : boost.lastSubBoostDb <= previous) << n;
            previous = boost.lastSubBoostDb;
        }

        EXPECT_EQ (boost.lastSubBoostDb, target);
    }

    // Back at 0 dB the shelves stop and keep their states.
    EXPECT_FALSE (boost.isProcessing());
    double left = 0.5, right = -0.5;
    processStereo (boost, left, right);
    EXPECT_EQ (left, 0.5);
    EXPECT_EQ (right, -0.5);
}

TEST (OutputStages, SubBoostNeverAllocatesOnTheAudioThread)
{
    OutputStages stages;
    stages.prepare (48000.0);

    std::mt19937 random (5);
    std::uniform_real_distribution<float> boost (0.0f, 12.0f);
    ScopedAllocationCounter allocations;

    // From the very first block: ramps up, down and across shelf frequencies.
    for (int block = 0; block < 200; ++block)
    {
        stages.setSubBoost (block % 7 == 6 ? 0.0f : boost (random), block % 4);

        for (int n = 0; n < 256; ++n)
        {
            double left = std::sin (n * 0.01), right = left;
            afterFilter (stages, left, right, 1.0, 0.0, 1.0);
        }
    }

    EXPECT_EQ (allocations.count(), 0u);
}

TEST (OutputStages, NonFiniteShelfOutputResetsTheFilterAndPassesItsInput)
{
    SubBoost boost, twin;
    for (auto* b : { &boost, &twin })
    {
        b->prepare (48000.0);
        b->setBoost (6.0f, 1);
        shelveSine (*b, 40.0, 48000.0, 1000);
    }

    // Beyond the single-precision range: the left shelf overflows, is cleared and passes the sample on.
    double left = 1.0e39, right = 0.2;
    processStereo (boost, left, right);
    EXPECT_TRUE (std::isinf (left));
    EXPECT_TRUE (std::isfinite (right));

    // From then on the left shelf runs as one just cleared.
    twin.subBoostFilterLeft.reset();
    for (int n = 0; n < 100; ++n)
    {
        double l = 0.1 * std::sin (n * 0.02), r = l, tl = l, tr = l;
        processStereo (boost, l, r);
        processStereo (twin, tl, tr);
        ASSERT_EQ (l, tl) << n;
    }
}

TEST (OutputStages, PrepareResetsRateDependentStateButKeepsTheSideLowPass)
{
    OutputStages stages;
    stages.prepare (48000.0);
    stages.setSubBoost (6.0f, 2);

    for (int n = 0; n < 1000; ++n)
    {
        double left = std::sin (n * 0.01), right = -left;
        afterFilter (stages, left, right, 1.0, 0.0, 1.0);
    }

    const auto sideLow = stages.panWidth.sideLowState;
    ASSERT_NE (sideLow, 0.0);

    stages.prepare (96000.0);
    EXPECT_EQ (stages.panWidth.sideLowState, sideLow);
    EXPECT_DOUBLE_EQ (stages.panWidth.sideLowCoefficient, 1.0 - std::exp (-twoPi * 120.0 / 96000.0));
    for (const auto state : stages.dcBlocker.dcBlockState)
        EXPECT_EQ (state, 0.0);
    EXPECT_EQ (stages.subBoost.subBoostSmoother.getCurrentValue(), 0.0f);
    EXPECT_EQ (stages.subBoost.lastSubFreqIndex, 0);
    EXPECT_EQ (stages.subBoost.lastSubBoostDb, 0.0f);
}
