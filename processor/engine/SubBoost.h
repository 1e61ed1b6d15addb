/*
    The sub boost: a second-order low shelf (Q 0.707) at 20, 30, 60 or 100 Hz
    with a gain in dB ramped over 10 ms. The filters run in single precision,
    and only while the ramped gain or the shelf's last designed gain is above
    0.001 dB. Both filters share one coefficient object, so they always hold the
    same shelf. A shelf whose output is not finite is cleared and lets that
    sample through. No latency.

    While the gain ramps the shelf is redesigned up to once per sample. The
    design is the framework's low shelf (ArrayCoefficients::makeLowShelf, then
    normalised as Coefficients::operator= does), written with the cosine and
    sine of each shelf frequency computed once per sample rate and stored
    straight into the existing coefficient storage: the same numbers, a third
    of the work, no allocation.
*/
#pragma once

#include "FastMath.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

namespace quoril
{

class SubBoost
{
public:
    SubBoost();

    /** Message thread: sample rate (Hz, > 0), ramp length, flat shelf, filters cleared.
        Allocates; the audio thread never does afterwards. */
    void prepare (double sampleRate);

    /** Per block: sub_boost (dB, 0..12) becomes the ramp's target; sub_freq (index 0..3). */
    void setBoost (float boostDb, int freqIndex) noexcept
    {
        subBoostSmoother.setTargetValue (boostDb);
        frequencyIndex = freqIndex;
    }

    /** Advances the ramp and shelves a stereo sample (lane 0 left, lane 1 right). */
    __m128d processSample (__m128d x) noexcept
    {
        jassert (sampleRate > 0.0);   // 0 until prepared

        const auto v = subBoostSmoother.getNextValue();

        if (! (v > 0.001f || lastSubBoostDb > 0.001f))
            return x;

        // At the end of a ramp the shelf settles on the target exactly, so a ramp
        // back to 0 dB leaves the filters idle instead of at a few thousandths of a dB.
        if (! subBoostSmoother.isSmoothing() && v != lastSubBoostDb)
            designShelf (v, frequencyIndex);
        else
            updateSubBoost (v, frequencyIndex);

        return stereoLanes (processChannel (subBoostFilterLeft, leftLane (x)), processChannel (subBoostFilterRight, rightLane (x)));
    }

    /** The shelf design into the shared coefficients (also records lastSubBoostDb and lastSubFreqIndex). */
    void designShelf (float gainDb, int freqIndex) noexcept;

    //==============================================================================
    juce::dsp::IIR::Filter<float> subBoostFilterLeft, subBoostFilterRight;
    juce::SmoothedValue<float> subBoostSmoother;   // gain in dB
    int lastSubFreqIndex = -1;                      // index of the current coefficients; -1: none
    float lastSubBoostDb = -999.0f;                 // gain of the current coefficients, dB

    static constexpr float shelfFrequencies[] = { 20.0f, 30.0f, 60.0f, 100.0f };

private:
    /** Redesigns the shelf when the frequency index changed or the gain moved by 0.01 dB or more. */
    void updateSubBoost (float gainDb, int freqIndex) noexcept
    {
        if (freqIndex == lastSubFreqIndex && std::abs (gainDb - lastSubBoostDb) < 0.01f)
            return;

        designShelf (gainDb, freqIndex);
    }

    static double processChannel (juce::dsp::IIR::Filter<float>& filter, double x) noexcept
    {
        const auto input = (float) x;
        auto output = filter.processSample (input);

        // A shelf that blows up is cleared and lets this sample through.
        if (! std::isfinite (output))
        {
            filter.reset();
            output = input;
        }

        return (double) output;
    }

    struct ShelfAngle
    {
        float cosine = 1.0f, sine = 0.0f;   // of 2 pi f / fs, in single precision as the design takes them
    };

    double sampleRate = 0.0;   // Hz; 0 until prepared
    std::array<ShelfAngle, 4> shelfAngles {};
    int frequencyIndex = 0;
};

} // namespace quoril
