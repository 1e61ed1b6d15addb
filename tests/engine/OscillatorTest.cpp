// One oscillator slot: the four band-limited waves, their free-running phase,
// and their behaviour at pitches at or above the sample rate.
#include "Spectrum.h"
#include "processor/engine/Oscillator.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

using namespace quoril;

namespace
{
// Gives names for trace messages; any index outside 0..3 reads "other".
const char* waveName (int wave)
{
    static const char* names[] = { "saw", "square", "triangle", "sine" };
    return wave >= 0 && wave < 4 ? names[wave] : "other";
}

// Returned by value, so each test starts with a fresh phase and integrator.
OscillatorState slotAt (double sampleRate, int wave, double hz)
{
    OscillatorState slot;
    slot.prepare (sampleRate);
    slot.waveform = wave;
    slot.setFrequency (hz);
    return slot;
}

/** The waves written out directly (fmod for the square's second residual, one
    subtraction for the wrap), to hold the slot to wherever that form is stable. */
struct ReferenceSlot
{
    // dt is the phase step per sample, built as hz / sampleRate at construction.
    double dt = 0.0, phase = 0.0, triangleState = 0.0;
    int waveform = 0;

    // Polynomial residual: just after the wrap (t < dt) it rises from -1 at t = 0 to 0 at t = dt;
    // just before the wrap it rises from 0 at t = 1 - dt to 1 at t = 1. For example, dt = 0.01 and
    // t = 0.005 give x = 0.5 and a residual of -0.25. A dt of zero or below gives no correction.
    double blep (double t) const
    {
        if (dt <= 0.0) return 0.0;
        if (t < dt) { const double x = t / dt; return 2.0 * x - x * x - 1.0; }
        if (t > 1.0 - dt) { const double x = (t - 1.0) / dt; return x * x + 2.0 * x + 1.0; }
        return 0.0;
    }

    double processSample()
    {
        const double t = phase;
        // The square has a +1 half and a -1 half, corrected at the rising edge (t) and at the
        // falling edge (t + 0.5, wrapped by fmod).
        const double s = (t < 0.5 ? 1.0 : -1.0) + blep (t) - blep (std::fmod (t + 0.5, 1.0));
        double value = 0.0;

        switch (waveform)
        {
            case 0: value = (2.0 * t - 1.0) - blep (t); break;
            case 1: value = s; break;
            // The triangle is a leaky integrator of the square with coefficient dt, scaled by 4.
            case 2: triangleState = (1.0 - dt) * triangleState + dt * s; value = 4.0 * triangleState; break;
            // The sine truncates phase times 2048 into the table and masks the index to 0..2047.
            case 3: value = oscillatorSineTable()[(size_t) ((int) (2048.0 * t) & 2047)]; break;
            default: break;
        }

        // The wrap is a single subtraction, which keeps phase in [0, 1) only while dt is below 1.
        phase += dt;
        if (phase >= 1.0)
            phase -= 1.0;
        return value;
    }
};
} // namespace

TEST (Oscillator, SawAndSquareStartAtZeroAndSineFollowsTheTable)
{
    // At phase 0 the saw gives -1 - blep(0) = 0. The square gives 1 + blep(0) - blep(0.5) = 1 - 1
    // - 0 = 0. The triangle's first state is dt * 0 = 0.
    for (const int wave : { 0, 1, 2, 3 })
        EXPECT_EQ (slotAt (48000.0, wave, 440.0).processSample(), 0.0) << waveName (wave);

    // 12000 / 48000 = 0.25, so the table indices are 0, 512, 1024, 1536, then 2048 & 2047 = 0.
    auto sine = slotAt (48000.0, OscillatorState::sine, 12000.0);  // a quarter cycle per sample
    const double expected[] = { 0.0, 1.0, 0.0, -1.0, 0.0 };
    for (const double e : expected)
        EXPECT_NEAR (sine.processSample(), e, 1e-15);

    auto silent = slotAt (48000.0, 7, 440.0);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (silent.processSample(), 0.0);
    EXPECT_GT (silent.phase, 0.0);  // an unknown wave is silent but its phase runs
}

TEST (Oscillator, MatchesTheDirectFormWhereverThePhaseStepIsBelowOne)
{
    const double sampleRate = 44100.0;

    // Wave 5 is not one of the four, so both forms return zero while their phases advance.
    for (const int wave : { 0, 1, 2, 3, 5 })
    {
        for (const double hz : { 0.0, 1.0, 55.0, 440.0, 2637.02, 12543.85, 22050.0, 30000.0, 44099.0 })
        {
            SCOPED_TRACE (juce::String (waveName (wave)) + " at " + juce::String (hz) + " Hz");
            auto slot = slotAt (sampleRate, wave, hz);
            // Aggregate order is dt, phase, triangleState, waveform.
            ReferenceSlot reference { hz / sampleRate, 0.0, 0.0, wave };

            for (int i = 0; i < 20000; ++i)
                ASSERT_EQ (slot.processSample(), reference.processSample()) << i;

            EXPECT_EQ (slot.phase, reference.phase);
        }
    }
}

TEST (Oscillator, WavesAreBoundedAndCentred)
{
    // Near the top the corrections round the corners off, so the peaks fall.
    struct Case { int wave; double hz; double lowestPeak, highestPeak; };
    // Peak bounds per wave and pitch: the upper bound caps overshoot, and the lower bound limits
    // how far the corrections may round the peaks.
    const Case cases[] = {
        { 0, 100.7, 0.98, 1.0 }, { 0, 4001.3, 0.75, 1.0 }, { 1, 100.7, 1.0, 1.0 }, { 1, 4001.3, 0.9, 1.0 },
        { 2, 100.7, 0.97, 1.01 }, { 2, 4001.3, 0.8, 1.01 }, { 3, 100.7, 0.999, 1.0 }, { 3, 4001.3, 0.99, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (waveName (c.wave)) + " at " + juce::String (c.hz) + " Hz");
        auto slot = slotAt (48000.0, c.wave, c.hz);

        // Discarded samples let the triangle's integrator reach its steady level before peaks and
        // mean are measured.
        for (int i = 0; i < 10000; ++i)  // the triangle's integrator settles first
            slot.processSample();

        double sum = 0.0, peak = 0.0;
        for (int i = 0; i < 96000; ++i)
        {
            const double x = slot.processSample();
            sum += x;
            peak = std::max (peak, std::abs (x));
        }

        EXPECT_LE (peak, c.highestPeak);
        EXPECT_GE (peak, c.lowestPeak);
        // Mean over two seconds at 48 kHz must stay within 0.005 of zero.
        EXPECT_NEAR (sum / 96000.0, 0.0, 0.005);
    }
}

TEST (Oscillator, SawAndSquareAliasLessThanNaiveWavesAtNote100)
{
    // Note 100 at 44.1 kHz: eight harmonics below Nyquist, the rest fold back between them.
    const double sampleRate = 44100.0, hz = 440.0 * std::pow (2.0, 31.0 / 12.0);
    constexpr int order = 15;
    const int size = 1 << order;
    // 44100 / 32768 ≈ 1.35 Hz per bin.
    const double binHz = sampleRate / size;

    // Power in the bins further than 8 bins from every harmonic, and the total.
    const auto aliasShare = [&] (const std::vector<double>& signal)
    {
        const auto power = quoril::test::powerSpectrum (signal, order);
        double alias = 0.0, total = 0.0;
        // Starting at bin 1 leaves DC out of both sums.
        for (size_t k = 1; k < power.size(); ++k)
        {
            const double f = (double) k * binHz;
            const double nearest = std::round (f / hz) * hz;
            total += power[k];
            if (std::abs (f - nearest) > 8.0 * binHz)
                alias += power[k];
        }
        return alias / total;
    };

    for (const int wave : { 0, 1 })
    {
        SCOPED_TRACE (waveName (wave));
        auto slot = slotAt (sampleRate, wave, hz);
        std::vector<double> blep ((size_t) size), naive ((size_t) size);
        double phase = 0.0;

        for (int i = 0; i < size; ++i)
        {
            blep[(size_t) i] = slot.processSample();
            // The naive reference wraps with floor, so it carries no correction at the edges.
            naive[(size_t) i] = wave == 0 ? 2.0 * phase - 1.0 : (phase < 0.5 ? 1.0 : -1.0);
            phase += hz / sampleRate;
            phase -= std::floor (phase);
        }

        const double naiveDb = 10.0 * std::log10 (aliasShare (naive));
        const double blepDb = 10.0 * std::log10 (aliasShare (blep));
        std::cout << waveName (wave) << ": aliasing " << naiveDb << " dB naive, " << blepDb << " dB band-limited\n";
        // The band-limited wave must alias at least 6 dB less than the naive one.
        EXPECT_LT (blepDb, naiveDb - 6.0);
    }
}

TEST (Oscillator, ExtremePitchStaysFiniteAndRecoversWithinACycle)
{
    const double sampleRate = 44100.0;

    for (const int wave : { 0, 1, 2, 3 })
    {
        // Extremes of 1, 1.5 and 3 times the sample rate, then 1e7 Hz and infinity.
        for (const double extreme : { 44100.0, 66150.0, 132300.0, 1e7, std::numeric_limits<double>::infinity() })
        {
            SCOPED_TRACE (juce::String (waveName (wave)) + " at " + juce::String (extreme) + " Hz");
            auto slot = slotAt (sampleRate, wave, 440.0);
            for (int i = 0; i < 300; ++i)
                slot.processSample();

            slot.setFrequency (extreme);
            // The increment must stay below 1 even for an infinite request.
            EXPECT_LT (slot.phaseIncrement, 1.0);
            for (int i = 0; i < 5000; ++i)
            {
                const double x = slot.processSample();
                ASSERT_TRUE (std::isfinite (x)) << i;
                ASSERT_LE (std::abs (x), 12.0) << i;
                ASSERT_TRUE (slot.phase >= 0.0 && slot.phase < 1.0) << i;
            }

            // Back at 440 Hz the wave is within its normal range after one cycle; the
            // triangle's integrator forgets its state at its leak rate, e^-1 per cycle.
            slot.setFrequency (440.0);
            // ceil(44100 / 440) = ceil(100.2) = 101 samples.
            const int period = (int) std::ceil (sampleRate / 440.0);
            // The triangle gets six periods, since its state fades by e^-1 per cycle.
            for (int i = 0; i < (wave == OscillatorState::triangle ? 6 : 1) * period; ++i)
                slot.processSample();

            for (int i = 0; i < 4 * period; ++i)
                ASSERT_LE (std::abs (slot.processSample()), 1.05) << i;
        }
    }
}

TEST (Oscillator, UnusableFrequenciesAndStatesAreCleanedUp)
{
    // A negative, NaN or negative-infinite frequency must leave a zero increment.
    for (const double hz : { -440.0, std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity() })
    {
        auto slot = slotAt (48000.0, OscillatorState::triangle, hz);
        EXPECT_EQ (slot.phaseIncrement, 0.0) << hz;
    }

    for (const int wave : { 0, 1, 2, 3 })
    {
        auto slot = slotAt (48000.0, wave, 440.0);
        slot.phase = std::numeric_limits<double>::quiet_NaN();
        slot.triangleState = std::numeric_limits<double>::infinity();

        const double first = slot.processSample();
        EXPECT_TRUE (std::isfinite (first)) << waveName (wave);
        EXPECT_EQ (first, 0.0) << waveName (wave);  // restarted at phase 0 with an empty integrator
        // After the restart, one sample advances the phase by exactly 440 / 48000.
        EXPECT_DOUBLE_EQ (slot.phase, 440.0 / 48000.0);
    }
}

TEST (Oscillator, PrepareRestartsTheCycleAndKeepsFrequencyAndWave)
{
    auto slot = slotAt (44100.0, OscillatorState::triangle, 1000.0);
    for (int i = 0; i < 77; ++i)
        slot.processSample();

    // Re-preparing at a new rate must zero the phase and integrator yet keep frequency and wave.
    slot.prepare (96000.0);
    EXPECT_EQ (slot.phase, 0.0);
    EXPECT_EQ (slot.triangleState, 0.0);
    EXPECT_EQ (slot.frequency, 1000.0);
    EXPECT_EQ (slot.waveform, OscillatorState::triangle);
    EXPECT_EQ (slot.sampleRate, 96000.0);
}
