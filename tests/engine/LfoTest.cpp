// The LFO: free and tempo-locked rates, the four shapes, the square's slew,
// sample-and-hold, and a phase that never leaves its cycle.
#include "processor/engine/Lfo.h"

#include <gtest/gtest.h>

using namespace quoril;

namespace
{
LfoState lfoAt (double sampleRate, int wave, double hz)
{
    LfoState lfo;
    lfo.random.setSeed (1);
    lfo.prepare (sampleRate);
    lfo.setWaveform (wave);
    lfo.setRate (hz);
    return lfo;
}
} // namespace

TEST (Lfo, RateIsFreeOrTheDivisionsLengthAtTheTempo)
{
    struct Case { bool sync; int division; float freeHz; double bpm; double hz; };
    const Case cases[] = {
        { true, 3, 5.0f, 120.0, 2.0 },          // 1/4 at 120
        { true, 0, 5.0f, 120.0, 5.0 },          // "OFF" keeps the free rate while synced
        { true, 12, 5.0f, 90.0, 2.25 },         // 1/4 triplet at 90
        { true, 1, 5.0f, 120.0, 0.5 },          // 1/1
        { true, 8, 5.0f, 60.0, 32.0 },          // 1/128
        { true, 9, 5.0f, 120.0, 2.0 / 1.5 },    // dotted 1/4
        { true, 14, 5.0f, 120.0, 12.0 },        // 1/16 triplet
        { true, 99, 5.0f, 120.0, 12.0 },        // limited to the last division
        { false, 3, 0.7f, 120.0, 0.7f },        // free
    };

    for (const auto& c : cases)
        EXPECT_NEAR (lfoRateHz (c.sync, c.division, c.freeHz, c.bpm), c.hz, 1e-12) << c.division << " at " << c.bpm;
}

TEST (Lfo, ShapesAtTheirPhases)
{
    struct Case { int wave; double phase, value; };
    const Case cases[] = {
        { LfoState::sine, 0.0, 0.0 }, { LfoState::sine, 0.25, 1.0 }, { LfoState::sine, 0.75, -1.0 },
        { LfoState::triangle, 0.0, 1.0 }, { LfoState::triangle, 0.25, 0.0 }, { LfoState::triangle, 0.5, -1.0 },
        { LfoState::triangle, 0.75, 0.0 }, { 7, 0.3, 0.0 },
    };

    for (const auto& c : cases)
    {
        auto lfo = lfoAt (48000.0, c.wave, 0.0);  // rate 0: the phase stays where it is put
        lfo.waveform = c.wave;
        lfo.phase = c.phase;
        EXPECT_NEAR (lfo.processSample(), c.value, 1e-12) << c.wave << " at " << c.phase;
    }

    EXPECT_EQ (lfoAt (48000.0, -3, 1.0).waveform, LfoState::sine);
    EXPECT_EQ (lfoAt (48000.0, 9, 1.0).waveform, LfoState::sampleAndHold);
}

TEST (Lfo, SquareSlewsWithAOneMillisecondPole)
{
    auto lfo = lfoAt (48000.0, LfoState::square, 1.0);
    EXPECT_DOUBLE_EQ (lfo.squareSmoothing, 1.0 - std::exp (-1000.0 / 48000.0));

    double value = 0.0;
    for (int i = 0; i < 48; ++i)
        value = lfo.processSample();
    EXPECT_NEAR (value, 1.0 - std::exp (-1.0), 1e-9);  // one time constant after the start

    for (int i = 48; i < 20000; ++i)
        value = lfo.processSample();
    EXPECT_NEAR (value, 1.0, 1e-9);

    lfo.phase = 0.5;  // into the second half cycle: a small step down, not a jump
    EXPECT_NEAR (lfo.processSample(), 1.0 - 2.0 * lfo.squareSmoothing, 1e-9);
}

TEST (Lfo, SampleAndHoldChangesOnlyWhenTheCycleWraps)
{
    auto lfo = lfoAt (1024.0, LfoState::sampleAndHold, 8.0);  // a wrap every 128 samples, exactly

    for (int i = 0; i < 127; ++i)
        ASSERT_EQ (lfo.processSample(), 0.0) << i;  // 0 until the first wrap

    std::vector<double> held;
    for (int cycle = 0; cycle < 50; ++cycle)
    {
        const double first = lfo.processSample();
        for (int i = 1; i < 128; ++i)
            ASSERT_EQ (lfo.processSample(), first);
        held.push_back (first);
    }

    juce::Random reference (1);
    for (const double h : held)
        EXPECT_EQ (h, 2.0 * (double) reference.nextFloat() - 1.0);
}

TEST (Lfo, PhaseStaysInItsCycleAtAnyRate)
{
    for (const double hz : { 0.01, 150.0, 30000.0, 47999.0, 48000.0, 1e6, 1e12 })
    {
        for (const int wave : { 0, 1, 2, 3 })
        {
            auto lfo = lfoAt (48000.0, wave, hz);
            for (int i = 0; i < 5000; ++i)
            {
                const double x = lfo.processSample();
                ASSERT_TRUE (std::isfinite (x));
                ASSERT_LE (std::abs (x), 1.0);
                ASSERT_TRUE (lfo.phase >= 0.0 && lfo.phase < 1.0) << hz;
            }
        }
    }
}

TEST (Lfo, PrepareRestartsTheCycleAndKeepsRateShapeAndSequence)
{
    auto lfo = lfoAt (44100.0, LfoState::square, 7.0);
    for (int i = 0; i < 5000; ++i)
        lfo.processSample();

    lfo.heldValue = 0.4;
    lfo.prepare (96000.0);
    EXPECT_EQ (lfo.phase, 0.0);
    EXPECT_EQ (lfo.heldValue, 0.0);
    EXPECT_EQ (lfo.squareValue, 0.0);
    EXPECT_EQ (lfo.rate, 7.0);
    EXPECT_EQ (lfo.waveform, LfoState::square);

    lfo.waveform = LfoState::triangle;
    lfo.processSample();
    EXPECT_DOUBLE_EQ (lfo.phase, 7.0 / 96000.0);  // the increment follows the new rate

    // The sample-and-hold values go on along the sequence, not from its start.
    auto held = lfoAt (1024.0, LfoState::sampleAndHold, 8.0);  // a wrap every 128 samples
    for (int i = 0; i < 3 * 128; ++i)
        held.processSample();

    held.prepare (1024.0);
    for (int i = 0; i < 127; ++i)
        held.processSample();

    juce::Random reference (1);
    for (int draw = 0; draw < 3; ++draw)
        reference.nextFloat();

    EXPECT_EQ (held.processSample(), 2.0 * (double) reference.nextFloat() - 1.0);
}
