/*
    The voice's low-frequency oscillator: sine, triangle, smoothed square and
    sample-and-hold, at a free rate in Hz or locked to the host tempo by a note
    division. The phase runs freely: notes never restart it, and a locked LFO
    follows only the tempo, not the host's bar position.
*/
#pragma once

#include "Maths.h"
#include "RandomSequence.h"
#include "TempoDivisions.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>

namespace quoril
{

/** The LFO's rate in Hz: the division's length at the tempo when locked with a division
    above 0 (index limited to 14), else the free rate. */
inline double lfoRateHz (bool sync, int division, float freeRateHz, double beatsPerMinute) noexcept
{
    if (sync && division > 0)
    {
        const double beats = lfoDivisionBeats (division);

        if (beats > 0.0)
            return (beatsPerMinute / 60.0) / beats;
    }

    return freeRateHz;
}

struct LfoState
{
    enum Waveform : int { sine = 0, triangle = 1, square = 2, sampleAndHold = 3 };

    double sampleRate = 0.0;       // Hz; none until prepare()
    double rate = 3.0;             // Hz, set every block
    double phase = 0.0;            // cycles, 0..1
    double heldValue = 0.0;        // -1..1, the sample-and-hold value
    double squareValue = 0.0;      // -1..1, the smoothed square
    double squareSmoothing = 0.02; // one-pole coefficient of the square's 1 ms slew
    int waveform = sine;           // 0..3; any other value gives 0
    RandomSequence random;         // source of the sample-and-hold values

    /** Takes the sample rate (> 0) and restarts phase, held value and square; rate,
        waveform and the random sequence are kept. */
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        phase = 0.0;
        heldValue = 0.0;
        squareValue = 0.0;
        squareSmoothing = 1.0 - std::exp (-1000.0 / sampleRate);
        setRate (rate);
    }

    /** The block's rate in Hz. */
    void setRate (double hz) noexcept
    {
        jassert (sampleRate > 0.0);  // prepare() first
        rate = hz;
        phaseIncrement = rate / sampleRate;
    }

    /** The block's waveform, clamped to 0..3. */
    void setWaveform (int index) noexcept
    {
        waveform = index < sine ? sine : (index > sampleAndHold ? sampleAndHold : index);
    }

    /** Advances the phase and returns the shape's value, -1..1. */
    double processSample() noexcept
    {
        phase += phaseIncrement;
        bool wrapped = false;

        if (phase >= 1.0)
        {
            // floor, not a single subtraction: a very fast tempo-locked rate can step
            // more than a whole cycle per sample, and the phase must stay in [0, 1).
            phase -= std::floor (phase);
            wrapped = true;
        }

        if (! std::isfinite (phase))
            phase = 0.0;

        switch (waveform)
        {
            case sine:
                return oscillatorSine (phase);

            case triangle:
                return 4.0 * std::abs (phase - 0.5) - 1.0;

            case square:
                squareValue += ((phase < 0.5 ? 1.0 : -1.0) - squareValue) * squareSmoothing;
                return squareValue;

            case sampleAndHold:
                if (wrapped)
                    heldValue = 2.0 * (double) random.nextFloat() - 1.0;
                return heldValue;

            default:
                return 0.0;
        }
    }

private:
    double phaseIncrement = 0.0;   // rate / sampleRate, per block
};

} // namespace quoril
