// The chain from overdrive to soft clip as the voice runs it: bounded, finite,
// never subnormal over random settings, and deaf to the parameters it must ignore.
#include "../AllocationCounter.h"
#include "processor/engine/FilterAndOutput.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace quoril;

namespace
{
// Draws a settings snapshot with each set parameter inside its range; fields not set keep
// BlockSnapshot's defaults.
BlockSnapshot randomSnapshot (std::mt19937_64& random)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const auto pick = [&] (float lo, float hi)
    {
        // A fifth of the draws sit on an end of the range.
        const auto u = unit (random);
        // Below 0.1 takes lo, below 0.2 takes hi, otherwise a second draw gives a uniform value
        // between them.
        return u < 0.1f ? lo : u < 0.2f ? hi : lo + (hi - lo) * unit (random);
    };

    BlockSnapshot s;
    s.filterCutoff = pick (20.0f, 20000.0f);
    s.filterReso = pick (0.0f, 1.0f);
    s.filterEnvAmt = pick (-1.0f, 1.0f);
    s.filterKeyTrack = pick (0.0f, 1.0f);
    s.lfoFilter = pick (-1.0f, 1.0f);
    s.bassLockDrive = pick (0.0f, 1.0f);
    s.overdrive = pick (0.0f, 1.0f);
    s.drive = pick (0.0f, 1.0f);
    s.lfoAmp = pick (0.0f, 1.0f);
    s.masterVol = pick (-24.0f, 6.0f);
    s.ampGain = pick (-12.0f, 12.0f);
    s.subBoost = pick (0.0f, 12.0f);
    // An integer from 0 to 3; the 3.999 factor keeps the cast below 4.
    s.subFreq = (int) (unit (random) * 3.999f);
    s.pan = pick (-1.0f, 1.0f);
    s.width = pick (0.0f, 200.0f);
    s.limiter = pick (0.0f, 1.0f);
    return s;
}

/** An input sample: mostly oscillator-like, now and then extreme or not a number. */
double randomInput (std::mt19937_64& random, int n)
{
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    const auto u = unit (random);

    // NaN, infinity, 1e300 and the smallest positive subnormal each come up with probability
    // 0.0005.
    if (u < 0.0005) return std::numeric_limits<double>::quiet_NaN();
    if (u < 0.001) return std::numeric_limits<double>::infinity();
    if (u < 0.0015) return 1.0e300;
    if (u < 0.002) return 4.9e-324;
    // Otherwise a sine of amplitude 3, its rate varying with u, plus noise within plus or minus
    // 0.5.
    return 3.0 * std::sin (n * 0.03 * (1.0 + u)) + (unit (random) - 0.5);
}

/** One sample through the chain as the voice runs it: overdrive, filter, the stages after it. */
void voiceSample (FilterAndOutput& chain, double& left, double& right, int note, double filterEnvLevel,
                  double ampLevel, double lfoOut, double arpVelocityGain)
{
    // Overdrive works in place on the pair, the filter returns a two-lane value from it, and
    // processOutput turns that into the output pair, so the order is fixed.
    chain.processOverdrive (left, right);
    const auto filtered = chain.processFilter (left, right, note, filterEnvLevel, lfoOut);
    const auto y = chain.processOutput (filtered, ampLevel, lfoOut, arpVelocityGain);
    left = leftLane (y);
    right = rightLane (y);
}

bool isClean (double x)
{
    // The float conversion is checked too: a double such as 1e-40 is normal but becomes a
    // subnormal float.
    const auto f = (float) x;
    // Every output must also stay within tanhPadeMaximum in size.
    return std::isfinite (x) && std::abs (x) <= tanhPadeMaximum
        && std::fpclassify (x) != FP_SUBNORMAL && std::fpclassify (f) != FP_SUBNORMAL;
}
} // namespace

TEST (FilterAndOutput, EveryOutputIsFiniteBoundedAndNormalOverRandomSettings)
{
    // As in the render: denormals are flushed while a block runs.
    juce::ScopedNoDenormals noDenormals;
    std::mt19937_64 random (2024);
    // -1 is included, the note the cutoff treats as note 60.
    std::uniform_int_distribution<int> noteDistribution (-1, 127);
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    for (const auto sampleRate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        FilterAndOutput chain;
        chain.prepare (sampleRate);
        int n = 0;

        for (int block = 0; block < 60; ++block)
        {
            // Parameters change only between blocks, as in the render.
            chain.setParameters (randomSnapshot (random));
            // Every tenth block is a single sample, the rest run 1 to 2047 samples.
            const auto blockSize = block % 10 == 0 ? 1 : (int) (1 + unit (random) * 2047);
            const auto note = noteDistribution (random);

            for (int i = 0; i < blockSize; ++i, ++n)
            {
                // Silence in some blocks, so the states decay towards zero.
                const auto silent = block % 6 == 5;
                // Right uses n + 7, so the two channels differ.
                double left = silent ? 0.0 : randomInput (random, n), right = silent ? 0.0 : randomInput (random, n + 7);
                // Filter-envelope level, amp level (0 in silent blocks), LFO output in [-1, 1) and
                // arpeggiator gain are drawn afresh for each sample.
                voiceSample (chain, left, right, note, unit (random), silent ? 0.0 : unit (random), 2.0 * unit (random) - 1.0, unit (random));

                ASSERT_TRUE (isClean (left)) << sampleRate << " block " << block << " sample " << i << ": " << left;
                ASSERT_TRUE (isClean (right)) << sampleRate << " block " << block << " sample " << i << ": " << right;
            }
        }
    }
}

TEST (FilterAndOutput, IgnoresTheParametersThatDoNotChangeTheSound)
{
    std::mt19937_64 random (9);
    // Drawn once, so all three renders share the same settings and the same fixed input.
    const auto settings = randomSnapshot (random);

    const auto render = [&] (bool bassLock, float bassLockXover, float oscMix)
    {
        // A fresh chain per render, so no state from an earlier render feeds the comparison.
        FilterAndOutput chain;
        chain.prepare (48000.0);
        auto s = settings;
        s.bassLock = bassLock;
        s.bassLockXover = bassLockXover;
        s.oscMix = oscMix;

        std::vector<double> out;

        for (int block = 0; block < 8; ++block)
        {
            chain.setParameters (s);

            for (int n = 0; n < 512; ++n)
            {
                double left = std::sin (n * 0.05), right = std::sin (n * 0.07);
                voiceSample (chain, left, right, 48, 0.7, 0.9, std::sin (n * 0.001), 1.0);
                out.push_back (left);
                out.push_back (right);
            }
        }

        return out;
    };

    const auto reference = render (false, 100.0f, 0.5f);
    // Different bassLock, bassLockXover and oscMix values must give output equal bit for bit.
    EXPECT_EQ (render (true, 60.0f, 0.0f), reference);
    EXPECT_EQ (render (true, 200.0f, 1.0f), reference);
}

TEST (FilterAndOutput, BlocksAndSamplesNeverAllocate)
{
    FilterAndOutput chain;
    chain.prepare (44100.0);
    std::mt19937_64 random (4);
    // Counting starts here, so randomSnapshot, setParameters and every sample are all inside the
    // zero-allocation check.
    test::ScopedAllocationCounter allocations;

    for (int block = 0; block < 100; ++block)
    {
        chain.setParameters (randomSnapshot (random));

        for (int n = 0; n < 128; ++n)
        {
            double left = std::sin (n * 0.1), right = left;
            voiceSample (chain, left, right, 60, 0.5, 1.0, 0.0, 1.0);
        }
    }

    EXPECT_EQ (allocations.count(), 0u);
}

TEST (FilterAndOutput, OverdriveIsSkippedAtOrBelowAThousandth)
{
    // At 0.001 or less the stage is skipped and the signal passes untouched.
    FilterAndOutput chain;
    chain.prepare (48000.0);
    BlockSnapshot s;
    s.overdrive = 0.001f;
    chain.setParameters (s);
    // The skipped stage leaves left and right as they were, so the second call starts from 0.7 and
    // -0.3 again.
    double left = 0.7, right = -0.3;
    chain.processOverdrive (left, right);
    EXPECT_EQ (left, 0.7);
    EXPECT_EQ (right, -0.3);

    // Just above the threshold the stage runs, and left must change.
    s.overdrive = 0.0011f;
    chain.setParameters (s);
    chain.processOverdrive (left, right);
    EXPECT_NE (left, 0.7);
}
