// The stereo ladder: agreement with the plain model, its response, its
// self-oscillation and its handling of non-finite values.
#include "ReferenceLadder.h"
#include "SignalMeasure.h"
#include "StereoPair.h"
#include "processor/engine/Cutoff.h"
#include "processor/engine/LadderFilter.h"

#include <gtest/gtest.h>

#include <complex>
#include <functional>
#include <limits>
#include <random>

using namespace quoril;
using namespace quoril::test;

namespace
{
constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<double>::infinity();

/** The ladder's small-signal gain at a frequency: four one-poles y += g (x - y). */
double linearGain (double frequencyHz, double cutoffHz, double sampleRate)
{
    const auto g = std::tanh (3.141592653589793 * cutoffHz / sampleRate);
    const auto z1 = std::polar (1.0, -twoPi * frequencyHz / sampleRate);
    return std::pow (std::abs (g / (1.0 - (1.0 - g) * z1)), 4.0);
}

/** The dominant pole of the linearised ladder at full resonance: four one-poles
    g z / (z - p), p = 1 - g, in a loop with gain k = 5.2 and one sample of delay,
    so the poles are the roots of (z - p)^4 + k g^4 z^3. Its angle is the frequency
    the filter rings at; a radius above 1 means it self-oscillates. */
std::complex<double> dominantPole (double cutoffHz, double sampleRate)
{
    const auto g = std::tanh (3.141592653589793 * cutoffHz / sampleRate), p = 1.0 - g, c = 5.2 * std::pow (g, 4.0);
    const double coefficients[] = { c - 4.0 * p, 6.0 * p * p, -4.0 * p * p * p, p * p * p * p };   // monic quartic
    const auto polynomial = [&] (std::complex<double> z)
    {
        std::complex<double> v = 1.0;
        for (const auto a : coefficients)
            v = v * z + a;
        return v;
    };

    // Durand-Kerner iteration for the four roots.
    std::complex<double> roots[4];
    for (int i = 0; i < 4; ++i)
        roots[i] = std::pow (std::complex<double> (0.4, 0.9), i);

    for (int iteration = 0; iteration < 500; ++iteration)
        for (int i = 0; i < 4; ++i)
        {
            std::complex<double> denominator = 1.0;
            for (int j = 0; j < 4; ++j)
                if (j != i)
                    denominator *= roots[i] - roots[j];
            roots[i] -= polynomial (roots[i]) / denominator;
        }

    return *std::max_element (std::begin (roots), std::end (roots),
                              [] (auto a, auto b) { return std::abs (a) + 1.0e-9 * a.imag() < std::abs (b) + 1.0e-9 * b.imag(); });
}

double ringHz (std::complex<double> pole, double sampleRate)
{
    return std::abs (std::arg (pole)) * sampleRate / twoPi;
}

std::vector<double> renderSine (double frequencyHz, double amplitude, double cutoffHz, double sampleRate, int numSamples)
{
    LadderFilter ladder;
    ladder.prepare (sampleRate);
    std::vector<double> out ((size_t) numSamples);

    for (int n = 0; n < numSamples; ++n)
    {
        double left = amplitude * std::sin (twoPi * frequencyHz * n / sampleRate), right = -left;
        processPair (ladder, left, right, cutoffHz, 0.0);
        out[(size_t) n] = left;
        EXPECT_EQ (right, -left);   // the ladder is exactly odd and its channels independent
    }

    return out;
}

/** Rings the ladder at full resonance from a tiny impulse, small enough for the
    first samples to stay linear; returns the left output. */
std::vector<double> ringAtFullResonance (double sampleRate, int numSamples, const std::function<double()>& cutoff,
                                         double impulse = 1.0e-9)
{
    LadderFilter ladder;
    ladder.prepare (sampleRate);
    std::vector<double> out ((size_t) numSamples);

    for (int n = 0; n < numSamples; ++n)
    {
        double left = n == 0 ? impulse : 0.0, right = left;
        processPair (ladder, left, right, cutoff(), 1.0);
        out[(size_t) n] = left;
    }

    return out;
}
} // namespace

// Against the stage-by-stage model with the same fast tanh, the regrouped two-lane
// arithmetic agrees to rounding, self-oscillation included. Against the model with
// std::tanh, below self-oscillation, the fast tanh (2e-8 from std::tanh) moves the
// output by less than 1e-5, about 100 dB below the signal, resonance included.
TEST (LadderFilter, MatchesThePlainModelOnEachChannel)
{
    struct Case { double sampleRate; bool sameTanh; double resonanceScale, tolerance; };

    for (const auto c : { Case { 22050.0, true, 1.0, 1.0e-9 }, Case { 48000.0, true, 1.0, 1.0e-9 }, Case { 96000.0, true, 1.0, 1.0e-9 },
                          Case { 44100.0, false, 0.5, 1.0e-5 }, Case { 192000.0, false, 0.5, 1.0e-5 } })
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << (c.sameTanh ? " Hz, fast tanh" : " Hz, std::tanh"));
        LadderFilter ladder;
        ladder.prepare (c.sampleRate);

        const auto fast = [] (double v) { return fastmath::tanh (v); };
        auto left = c.sameTanh ? ReferenceLadder { c.sampleRate, fast } : ReferenceLadder { c.sampleRate };
        auto right = left;

        std::mt19937_64 random (11);
        std::uniform_real_distribution<double> unit (-1.0, 1.0);
        const double resonances[] = { 0.0, 0.3, 0.7, 1.0, 1.4, -0.2, 0.95 };
        double cutoff = 1000.0, worst = 0.0;

        for (int n = 0; n < 40000; ++n)
        {
            // Left: loud noise; right: a saw. The cutoff wanders over and beyond its range.
            const auto resonance = c.resonanceScale * resonances[(size_t) (n / 3000) % 7];
            cutoff = std::clamp (cutoff * std::exp (0.05 * unit (random)), 5.0, 40000.0);
            const auto x = 3.0 * unit (random), xr = 2.0 * std::fmod (n * 0.013, 1.0) - 1.0;

            double l = x, r = xr;
            processPair (ladder, l, r, cutoff, resonance);
            worst = std::max ({ worst, std::abs (l - left.processSample (x, cutoff, resonance)),
                                std::abs (r - right.processSample (xr, cutoff, resonance)) });

            ASSERT_LE (std::abs (l), LadderFilter::stateLimit);
            ASSERT_LE (std::abs (r), LadderFilter::stateLimit);
        }

        EXPECT_LT (worst, c.tolerance);
        EXPECT_EQ (ladder.lastCutoff, left.lastCutoff);
        EXPECT_EQ (ladder.lastResonance, left.lastResonance);
    }
}

TEST (LadderFilter, SettlesAtTheDcGainOfItsFeedback)
{
    for (const auto resonance : { 0.0, 0.25, 0.5 })
    {
        LadderFilter ladder;
        ladder.prepare (44100.0);
        double left = 0.0, right = 0.0;

        for (int n = 0; n < 44100; ++n)
        {
            left = 0.01, right = -0.01;
            processPair (ladder, left, right, 2000.0, resonance);
        }

        // Three stages settle at atanh of the stage before them: about 1e-4 above the linear value.
        SCOPED_TRACE (resonance);
        EXPECT_NEAR (left / (0.01 / (1.0 + 5.2 * resonance)), 1.0, 2.0e-4);
        EXPECT_EQ (right, -left);
    }
}

// Without resonance the ladder is four one-poles y += g (x - y), g = tanh (pi fc / fs),
// so each pole sits near fc / 2: about -1 dB at fc / 8, -3.7 dB at fc / 4, -27 dB at fc
// and beyond -60 dB at 4 fc (measured from the output, as the closed form has it).
TEST (LadderFilter, SmallSignalResponseFollowsFourOnePoles)
{
    struct Case { double sampleRate, cutoff, ratio; };

    for (const auto c : { Case { 48000.0, 1000.0, 0.125 }, Case { 48000.0, 1000.0, 0.25 }, Case { 48000.0, 1000.0, 1.0 },
                          Case { 48000.0, 1000.0, 4.0 }, Case { 44100.0, 200.0, 0.25 }, Case { 44100.0, 200.0, 4.0 },
                          Case { 96000.0, 4000.0, 0.25 }, Case { 96000.0, 4000.0, 4.0 }, Case { 48000.0, 3000.0, 4.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, cutoff " << c.cutoff << ", x" << c.ratio);
        const auto frequency = c.cutoff * c.ratio;
        const auto out = renderSine (frequency, 1.0e-3, c.cutoff, c.sampleRate, (int) c.sampleRate);
        const auto measuredDb = toDecibels (amplitudeAt (out, frequency, c.sampleRate, out.size() / 2) / 1.0e-3);
        const auto expectedDb = toDecibels (linearGain (frequency, c.cutoff, c.sampleRate));

        EXPECT_NEAR (measuredDb, expectedDb, 0.05);

        if (c.ratio >= 4.0)
        {
            EXPECT_LT (measuredDb, -40.0);
        }

    }
}

// With g = tanh (pi fc / fs) each pole sits near fc / 2, and so does the ring: measured
// while the ring is small (linear), its frequency and its growth or decay are the
// dominant pole's. Below about 0.065 fs the loop gain exceeds 1 and full resonance
// self-oscillates; the saturated tone then settles up to 20 % lower.
TEST (LadderFilter, FullResonanceRingsAtTheFrequencyOfItsDominantPole)
{
    struct Case { double sampleRate, cutoff; bool selfOscillates; };

    for (const auto c : { Case { 48000.0, 100.0, true }, Case { 48000.0, 1000.0, true }, Case { 44100.0, 2000.0, true },
                          Case { 96000.0, 5000.0, true }, Case { 48000.0, 4000.0, false }, Case { 44100.0, 8000.0, false } })
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, cutoff " << c.cutoff);
        const auto pole = dominantPole (c.cutoff, c.sampleRate);
        EXPECT_EQ (std::abs (pole) > 1.0, c.selfOscillates);

        const auto early = ringAtFullResonance (c.sampleRate, 4000, [&] { return c.cutoff; });
        const auto measured = zeroCrossingFrequency (early, c.sampleRate, 500);
        RecordProperty ("ring_" + std::to_string ((int) c.cutoff), std::to_string (measured));
        EXPECT_NEAR (measured / ringHz (pole, c.sampleRate), 1.0, 0.005);

        if (c.cutoff < 0.03 * c.sampleRate)
        {
            EXPECT_NEAR (measured / c.cutoff, 0.53, 0.04);
        }

        // Growth or decay per sample, from the ring's size 2000 samples apart.
        const auto peakAround = [&] (size_t at)
        {
            double peak = 0.0;
            for (auto n = at; n < at + 400; ++n)
                peak = std::max (peak, std::abs (early[n]));
            return peak;
        };
        EXPECT_NEAR (std::pow (peakAround (3400) / peakAround (1400), 1.0 / 2000.0), std::abs (pole), 2.0e-4);

        // Left alone, a self-oscillating ring grows into a steady tone and anything else dies away.
        const auto out = ringAtFullResonance (c.sampleRate, (int) c.sampleRate * 2, [&] { return c.cutoff; }, 0.01);
        const auto tailPeak = std::abs (*std::max_element (out.end() - 4000, out.end(), [] (auto a, auto b) { return std::abs (a) < std::abs (b); }));

        if (c.selfOscillates)
        {
            EXPECT_GT (tailPeak, 0.05);
            EXPECT_LT (tailPeak, 1.0);
            const auto saturatedRatio = zeroCrossingFrequency (out, c.sampleRate, out.size() / 2) / measured;
            EXPECT_GT (saturatedRatio, 0.8);
            EXPECT_LT (saturatedRatio, 1.0);
        }
        else
        {
            EXPECT_LT (tailPeak, 1.0e-6);
        }
    }
}

// Key tracking measured from the output: the ring (at about half the cutoff) follows the note.
TEST (LadderFilter, KeyTrackingMovesTheRingWithTheNote)
{
    struct Case { float keyTrack; int note; double ratio; };

    const auto measureRing = [] (float keyTrack, int note)
    {
        FilterCutoff cutoff;
        cutoff.prepare (48000.0);
        cutoff.setParameters (300.0f, 0.0f, keyTrack, 0.0f);
        return zeroCrossingFrequency (ringAtFullResonance (48000.0, 8000, [&] { return cutoff.processSample (note, 0.0, 0.0); }), 48000.0, 500);
    };

    const auto reference = measureRing (1.0f, 60);
    EXPECT_NEAR (reference, ringHz (dominantPole (300.0, 48000.0), 48000.0), 0.005 * reference);

    for (const auto c : { Case { 1.0f, 72, 2.0 }, Case { 1.0f, 48, 0.5 }, Case { 1.0f, 67, std::pow (2.0, 7.0 / 12.0) },
                          Case { 0.5f, 72, std::sqrt (2.0) }, Case { 0.0f, 84, 1.0 }, Case { 1.0f, -1, 1.0 } })
    {
        SCOPED_TRACE (testing::Message() << "track " << c.keyTrack << ", note " << c.note);
        const auto measured = measureRing (c.keyTrack, c.note);

        // Exactly as the poles move with the tracked cutoff, and within 2 % of the note's own ratio.
        EXPECT_NEAR (measured, ringHz (dominantPole (300.0 * c.ratio, 48000.0), 48000.0), 0.005 * measured);
        EXPECT_NEAR (measured / reference, c.ratio, 0.02 * c.ratio);
    }
}

TEST (LadderFilter, NonFiniteInputCountsAsSilence)
{
    for (const auto bad : { notANumber, infinity, -infinity })
    {
        LadderFilter ladder, twin;
        ladder.prepare (48000.0);
        twin.prepare (48000.0);

        for (int n = 0; n < 200; ++n)
        {
            const auto x = std::sin (n * 0.1);
            double l = n == 100 ? bad : x, r = x, tl = n == 100 ? 0.0 : x, tr = x;
            processPair (ladder, l, r, 3000.0, 0.6);
            processPair (twin, tl, tr, 3000.0, 0.6);
            ASSERT_EQ (l, tl) << n;
            ASSERT_EQ (r, tr) << n;
        }
    }
}

TEST (LadderFilter, ClearsNonFiniteStatesAndNeverCachesANaNCutoff)
{
    LadderFilter ladder;
    ladder.prepare (48000.0);
    const auto fast = [] (double v) { return fastmath::tanh (v); };
    ReferenceLadder left { 48000.0, fast }, right { 48000.0, fast };

    for (int n = 0; n < 300; ++n)
    {
        if (n == 100)
        {
            ladder.stage3[1] = right.stage3 = notANumber;
            ladder.stage1[0] = left.stage1 = infinity;
        }

        if (n == 150)
        {
            ladder.stage4[0] = left.stage4 = left.lastOutput = -infinity;
        }

        const auto x = 0.5 * std::sin (n * 0.05);
        double l = x, r = x;
        processPair (ladder, l, r, 2000.0, 0.8);
        ASSERT_NEAR (l, left.processSample (x, 2000.0, 0.8), 1.0e-9) << n;
        ASSERT_NEAR (r, right.processSample (x, 2000.0, 0.8), 1.0e-9) << n;
    }

    // A NaN cutoff arriving with a resonance change counts as 20 Hz; the cache stays finite.
    double l = 0.1, r = 0.1;
    processPair (ladder, l, r, notANumber, 0.2);
    EXPECT_EQ (ladder.lastCutoff, 20.0);
    EXPECT_TRUE (std::isfinite (ladder.cutoffCoefficient));
    EXPECT_TRUE (std::isfinite (l) && std::isfinite (r));

    processPair (ladder, l, r, 20.0, notANumber);
    EXPECT_EQ (ladder.lastResonance, 0.0);

    processPair (ladder, l, r, 1000.0, 0.2);
    EXPECT_EQ (ladder.lastCutoff, 1000.0);
}

TEST (LadderFilter, ClampsTheCutoffToItsRange)
{
    struct Case { double sampleRate, cutoff, expected; };

    for (const auto c : { Case { 44100.0, 20000.0, 19845.0 }, Case { 48000.0, 5.0, 20.0 }, Case { 48000.0, -infinity, 20.0 },
                          Case { 96000.0, infinity, 43200.0 }, Case { 22050.0, 12000.0, 9922.5 } })
    {
        LadderFilter ladder;
        ladder.prepare (c.sampleRate);
        double l = 0.0, r = 0.0;
        processPair (ladder, l, r, c.cutoff, 0.0);
        EXPECT_DOUBLE_EQ (ladder.lastCutoff, c.expected) << c.cutoff;
        EXPECT_NEAR (ladder.cutoffCoefficient, std::tanh (3.141592653589793 * c.expected / c.sampleRate), 1.0e-7);
    }
}

TEST (LadderFilter, PrepareClearsEverythingSoRendersRepeat)
{
    LadderFilter ladder;
    std::vector<double> first, second;

    for (auto* run : { &first, &second })
    {
        ladder.prepare (48000.0);
        EXPECT_EQ (ladder.lastCutoff, -1.0);
        EXPECT_EQ (ladder.stage4[0], 0.0);

        for (int n = 0; n < 1000; ++n)
        {
            double l = std::sin (n * 0.2), r = std::cos (n * 0.3);
            processPair (ladder, l, r, 500.0 + n, 0.9);
            run->push_back (l);
            run->push_back (r);
        }
    }

    EXPECT_EQ (first, second);
}
