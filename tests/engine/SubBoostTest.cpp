// The sub boost shelf: its gain after the ramp, its design equal to the framework's
// low shelf, the ramp's end, no allocation and recovery from an overflowing shelf.
#include "../AllocationCounter.h"
#include "SignalMeasure.h"
#include "StereoPair.h"
#include "processor/engine/SubBoost.h"

#include <gtest/gtest.h>

#include <random>

using namespace quoril;
using namespace quoril::test;

namespace
{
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
        processPair (boost, left, right);
        out[(size_t) n] = left;
    }

    return out;
}
} // namespace

TEST (SubBoost, ShelfReachesItsGainAfterTheRamp)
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

            const auto out = shelveSine (boost, probe, c.sampleRate, (int) c.sampleRate * 2);
            EXPECT_EQ (boost.lastSubBoostDb, c.boostDb);
            EXPECT_EQ (boost.lastSubFreqIndex, c.index);
            EXPECT_FALSE (boost.subBoostSmoother.isSmoothing());

            const auto measuredDb = toDecibels (amplitudeAt (out, probe, c.sampleRate, out.size() / 2) / 0.1);
            EXPECT_NEAR (measuredDb, shelfGainDb (c.sampleRate, shelfHz, c.boostDb, probe), 0.05) << probe;
        }
    }

    // The edge case in numbers: 6 dB at 60 Hz lifts 20 Hz by nearly the full 6 dB and leaves 1 kHz alone.
    EXPECT_GT (shelfGainDb (48000.0, 60.0f, 6.0f, 20.0), 5.0);
    EXPECT_LT (std::abs (shelfGainDb (48000.0, 60.0f, 6.0f, 1000.0)), 0.05);
}

// The per-sample design must give exactly the framework's low shelf.
TEST (SubBoost, DesignIsTheFrameworksLowShelf)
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

TEST (SubBoost, RampsMonotonicallyAndSettlesExactlyOnItsTarget)
{
    // 3 dB over 480 steps (10 ms at 48 kHz) moves 0.00625 dB per step, below the
    // 0.01 dB redesign step: the ramp's last design would stop a few thousandths of
    // a dB short of the target. It lands on it with the ramp's last step, not before.
    SubBoost boost;
    boost.prepare (48000.0);

    for (const auto target : { 3.0f, 0.0f })
    {
        SCOPED_TRACE (target);
        boost.setBoost (target, 2);
        float previous = boost.lastSubBoostDb;
        int reachedAt = -1;

        for (int n = 0; n < 480; ++n)
        {
            double left = 0.1, right = 0.1;
            processPair (boost, left, right);
            ASSERT_TRUE (target > 0.0f ? boost.lastSubBoostDb >= previous : boost.lastSubBoostDb <= previous) << n;
            previous = boost.lastSubBoostDb;

            if (reachedAt < 0 && boost.lastSubBoostDb == target)
                reachedAt = n;
        }

        EXPECT_EQ (boost.lastSubBoostDb, target);
        EXPECT_EQ (reachedAt, 479);
    }

    // Back at 0 dB the shelves stop and keep their states.
    EXPECT_EQ (boost.subBoostSmoother.getCurrentValue(), 0.0f);
    double left = 0.5, right = -0.5;
    processPair (boost, left, right);
    EXPECT_EQ (left, 0.5);
    EXPECT_EQ (right, -0.5);
}

TEST (SubBoost, NeverAllocatesOnTheAudioThread)
{
    SubBoost boost;
    boost.prepare (48000.0);

    std::mt19937 random (5);
    std::uniform_real_distribution<float> gainDb (0.0f, 12.0f);
    ScopedAllocationCounter allocations;

    // From the very first block: ramps up, down and across shelf frequencies.
    for (int block = 0; block < 200; ++block)
    {
        boost.setBoost (block % 7 == 6 ? 0.0f : gainDb (random), block % 4);

        for (int n = 0; n < 256; ++n)
        {
            double left = std::sin (n * 0.01), right = left;
            processPair (boost, left, right);
        }
    }

    EXPECT_EQ (allocations.count(), 0u);
}

TEST (SubBoost, NonFiniteShelfOutputResetsTheFilterAndPassesItsInput)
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
    processPair (boost, left, right);
    EXPECT_TRUE (std::isinf (left));
    EXPECT_TRUE (std::isfinite (right));

    // From then on the left shelf runs as one just cleared.
    twin.subBoostFilterLeft.reset();
    for (int n = 0; n < 100; ++n)
    {
        double l = 0.1 * std::sin (n * 0.02), r = l, tl = l, tr = l;
        processPair (boost, l, r);
        processPair (twin, tl, tr);
        ASSERT_EQ (l, tl) << n;
    }
}
