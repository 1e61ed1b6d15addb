/*
    One oscillator slot: a free-running phase and four band-limited waves.

    Saw and square are corrected with PolyBLEP residuals at their jumps; the
    triangle is the leaky integral of the corrected square; the sine is a plain
    2048-entry table read. Notes never reset the phase.

    Extreme pitch (a slot's frequency at or above the sample rate) must neither
    diverge nor stick: the phase wraps with floor, so it is back in [0, 1) after
    every sample whatever the increment, and the increment is capped at the
    largest double below 1, which keeps the triangle's leak coefficient (1 - dt)
    above 0. Below that cap every value is exactly the uncapped one.

    The slot runs for every rendered sample, so floor (a long sequence without
    SSE4.1) runs only on the sample whose phase leaves [0, 1), once a cycle; the
    result is the same as flooring every sample.
*/
#pragma once

#include "Maths.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace quoril
{

struct OscillatorState
{
    enum Waveform : int { saw = 0, square = 1, triangle = 2, sine = 3 };

    /** The largest usable phase increment, in cycles per sample: just under 1. */
    static constexpr double maxPhaseIncrement = 1.0 - 1.0 / 9007199254740992.0;  // 1 - 2^-53

    double sampleRate = 0.0;       // Hz; none until prepare()
    double frequency = 440.0;      // Hz, written for every rendered sample
    double phaseIncrement = 0.0;   // cycles per sample, 0 .. maxPhaseIncrement
    double phase = 0.0;            // cycles, 0..1
    double triangleState = 0.0;    // the triangle's leaky integrator
    int waveform = saw;            // 0..3; any other value renders silence

    /** Takes the sample rate (> 0) and restarts the cycle; frequency and waveform are kept. */
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        reset();
    }

    void reset() noexcept
    {
        phase = 0.0;
        triangleState = 0.0;
    }

    /** Sets the frequency in Hz and the phase increment from it. A negative or NaN
        frequency stops the phase; one at or above the sample rate is capped. */
    void setFrequency (double hz) noexcept
    {
        jassert (sampleRate > 0.0);  // prepare() first
        frequency = hz;
        const double dt = hz / sampleRate;
        phaseIncrement = dt > 0.0 ? (dt < maxPhaseIncrement ? dt : maxPhaseIncrement) : 0.0;
    }

    /** PolyBLEP residual at phase t for this slot's phase increment. */
    double blep (double t) const noexcept { return polyBlep (t, phaseIncrement); }

    /** One sample of the wave at the current phase, then the phase advance. */
    double processSample() noexcept
    {
        // Only a state written from outside can be non-finite; it restarts at 0. Both
        // states are small, so their sum is finite exactly when both are.
        if (! std::isfinite (phase + triangleState))
        {
            if (! std::isfinite (phase))
                phase = 0.0;

            if (! std::isfinite (triangleState))
                triangleState = 0.0;
        }

        const double t = phase;
        const double dt = phaseIncrement;
        double value = 0.0;

        switch (waveform)
        {
            case saw:
                value = (2.0 * t - 1.0) - blep (t);
                break;

            case square:
                value = squareAt (t);
                break;

            case triangle:
                triangleState = (1.0 - dt) * triangleState + dt * squareAt (t);
                value = 4.0 * triangleState;
                break;

            case sine:
                value = oscillatorSine (t);
                break;

            default:
                break;
        }

        phase += dt;

        if (phase >= 1.0 || phase < 0.0)
            phase -= std::floor (phase);

        return value;
    }

private:
    double squareAt (double t) const noexcept
    {
        // (t + 0.5) mod 1 for t in [0, 1]: one exact subtraction, the same value fmod gives.
        const double half = t + 0.5;
        const double shifted = half >= 1.0 ? half - 1.0 : half;
        return (t < 0.5 ? 1.0 : -1.0) + blep (t) - blep (shifted);
    }
};

} // namespace quoril
