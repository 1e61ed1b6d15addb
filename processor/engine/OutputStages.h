/*
    The voice's stages around the ladder filter, in chain order:
        overdrive (before the filter), then after it: drive, amplitude, sub boost
        low shelf, pan and width, DC blocker, limiter, final soft clip.

    Overdrive, drive and limiter share one form on the saturation curve:
        y = tanhPade (d x) / tanhPade (d),  d = 1 + scale x amount
    with scale 8, 10 and 4; each stage is skipped while its amount is at most
    0.001. The soft clip is tanhPade itself, so the output never exceeds 65/63.

    All amounts are read once per block through the setters; per sample the
    stages multiply, add and divide, apart from the sub boost shelf, which is
    redesigned (into its existing coefficient storage, without allocating)
    while its 10 ms gain ramp runs. Non-finite samples are cleared after the
    amplitude stage, after pan and width and inside the DC blocker. No latency.

    Each stage processes a stereo sample as two SSE2 lanes (lane 0 left, lane 1
    right); processStereo runs a stage on a pair of doubles in place.
*/
#pragma once

#include "FastMath.h"
#include "Maths.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

namespace quoril
{

/** Runs a stage's two-lane process on a stereo pair of doubles, in place. */
template <typename Stage, typename... Extra>
void processStereo (Stage& stage, double& left, double& right, Extra... extra) noexcept
{
    const auto y = stage.process (stereoLanes (left, right), extra...);
    left = leftLane (y);
    right = rightLane (y);
}

/** Constant-power gains at a position in -1 (left) .. 1 (right): the angle
    (position + 1) pi / 4 in cycles through the interpolated sine table. Pan uses
    it per block, unison spread per voice (position = spread x voice position). */
struct PanGains
{
    double left = 0.0, right = 0.0;
};

inline PanGains constantPowerGains (double position) noexcept
{
    return { cosineLookup ((position + 1.0) / 8.0), sineLookup ((position + 1.0) / 8.0) };
}

//==============================================================================
/** Saturation on the shared curve, normalised so that a full-scale sample stays at 1. */
class SaturationStage
{
public:
    /** driveScale: how far full amount raises the drive above 1 (8 overdrive, 10 drive, 4 limiter). */
    explicit SaturationStage (double driveScale) noexcept : scale (driveScale) {}

    /** Per block: the stage's amount (0..1); on above 0.001. */
    void setAmount (float amount) noexcept
    {
        active = amount > 0.001f;
        drive = 1.0 + scale * (double) amount;
        norm = tanhPade (drive);
    }

    bool isActive() const noexcept { return active; }

    /** y = tanhPade (d x) / tanhPade (d) on both lanes (call only while active). */
    __m128d process (__m128d x) const noexcept
    {
        return _mm_div_pd (tanhPade (_mm_mul_pd (_mm_set1_pd (drive), x)), _mm_set1_pd (norm));
    }

    double drive = 1.0;                 // d, 1 .. 1 + scale
    double norm = tanhPade (1.0);       // tanhPade (d), at least 7/9

private:
    double scale;
    bool active = false;
};

//==============================================================================
/** Envelope, LFO tremolo, volume, the arpeggiator's step level and gain. */
class AmplitudeStage
{
public:
    /** Per block: lfo_amp (0..1), master_vol (dB, -24..6) and amp_gain (dB, -12..12). */
    void setLevels (float lfoAmp, float masterVolDb, float ampGainDb) noexcept
    {
        lfoAmount = (double) lfoAmp;
        masterGain = masterVolDb > -100.0f ? std::pow (10.0, (double) masterVolDb * 0.05) * 0.631 : 0.0;
        ampGain = ampGainDb > -100.0f ? std::pow (10.0, (double) ampGainDb * 0.05) : 0.0;
    }

    /** ampLevel: amplifier envelope level (0..1); lfoOut: -1..1; arpVelocityGain: 0..1.
        A sample that is not finite afterwards becomes 0. */
    __m128d process (__m128d x, double ampLevel, double lfoOut, double arpVelocityGain) const noexcept
    {
        // The tremolo only lowers the level: 1 at lfoOut = 1, 1 - lfo_amp at lfoOut = -1.
        const auto gain = ampLevel * (1.0 - lfoAmount * (0.5 - 0.5 * lfoOut)) * masterGain * arpVelocityGain * ampGain;
        return fastmath::zeroNonFinite (_mm_mul_pd (x, _mm_set1_pd (gain)));
    }

    double masterGain = 0.631, ampGain = 1.0, lfoAmount = 0.0;
};

//==============================================================================
/** Second-order low shelf (Q 0.707) at 20, 30, 60 or 100 Hz with a gain ramped
    over 10 ms. The filters run in single precision, and only while the ramped
    gain or the shelf's last designed gain is above 0.001 dB. Both filters share
    one coefficient object, so they always hold the same shelf.

    While the gain ramps the shelf is redesigned up to once per sample. The
    design is the framework's low shelf (ArrayCoefficients::makeLowShelf, then
    normalised as Coefficients::operator= does), written with the cosine and
    sine of each shelf frequency computed once per sample rate and stored
    straight into the existing coefficient storage: the same numbers, a third
    of the work, no allocation. */
class SubBoost
{
public:
    SubBoost();

    /** Message thread: ramp length, flat shelf, filters cleared. Allocates; the
        audio thread never does afterwards. */
    void prepare (double sampleRate);

    /** Per block: sub_boost (dB, 0..12) becomes the ramp's target; sub_freq (index 0..3). */
    void setBoost (float boostDb, int freqIndex) noexcept
    {
        subBoostSmoother.setTargetValue (boostDb);
        frequencyIndex = freqIndex;
    }

    /** Advances the ramp and shelves a stereo sample. */
    __m128d process (__m128d x) noexcept
    {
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

    /** Redesigns the shelf when the frequency index changed or the gain moved by 0.01 dB or more. */
    void updateSubBoost (float gainDb, int freqIndex) noexcept
    {
        if (freqIndex == lastSubFreqIndex && std::abs (gainDb - lastSubBoostDb) < 0.01f)
            return;

        designShelf (gainDb, freqIndex);
    }

    /** True while the shelves run. */
    bool isProcessing() const noexcept
    {
        return subBoostSmoother.getCurrentValue() > 0.001f || lastSubBoostDb > 0.001f;
    }

    //==============================================================================
    juce::dsp::IIR::Filter<float> subBoostFilterLeft, subBoostFilterRight;
    juce::SmoothedValue<float> subBoostSmoother;   // gain in dB
    int lastSubFreqIndex = -1;                      // index of the current coefficients; -1: none
    float lastSubBoostDb = -999.0f;                 // gain of the current coefficients, dB

    static constexpr float shelfFrequencies[] = { 20.0f, 30.0f, 60.0f, 100.0f };

    /** The shelf design into the shared coefficients (also records lastSubBoostDb and lastSubFreqIndex). */
    void designShelf (float gainDb, int freqIndex) noexcept;

private:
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

    void setSampleRate (double newSampleRate) noexcept;

    struct ShelfAngle
    {
        float cosine = 1.0f, sine = 0.0f;   // of 2 pi f / fs, in single precision as the design takes them
    };

    double sampleRate = 44100.0;
    std::array<ShelfAngle, 4> shelfAngles {};
    int frequencyIndex = 0;
};

//==============================================================================
/** Constant-power pan, then stereo width on the side content above about 120 Hz. */
class PanWidth
{
public:
    /** Sets the side low-pass for the sample rate (Hz, > 0); its state is kept. */
    void prepare (double sampleRate) noexcept
    {
        sideLowCoefficient = 1.0 - std::exp (-753.9822368615503 / (sampleRate > 0.0 ? sampleRate : 44100.0));
    }

    /** Per block: pan, -1 (left) .. 1 (right). */
    void setPan (float pan) noexcept
    {
        const auto gains = constantPowerGains ((double) pan);
        panLeft = gains.left;
        panRight = gains.right;
    }

    /** Per block: width in percent (0 mono .. 100 unchanged .. 200 doubled side). */
    void setWidth (float widthPercent) noexcept { widthFactor = (double) widthPercent * 0.01; }

    __m128d process (__m128d x) noexcept
    {
        const auto panned = _mm_mul_pd (x, _mm_set_pd (panRight, panLeft));        // (pL, pR)
        const auto swapped = _mm_shuffle_pd (panned, panned, 1);                     // (pR, pL)
        const auto mid = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (0.5), panned),
                                     _mm_mul_pd (_mm_set1_pd (0.5), swapped));       // 0.5 pL + 0.5 pR
        const auto side = 0.5 * (leftLane (panned) - leftLane (swapped));           // 0.5 (pL - pR)

        // A state that is not finite (an infinite side sample) starts again from 0.
        sideLowState += (side - sideLowState) * sideLowCoefficient;
        if (! std::isfinite (sideLowState))
            sideLowState = 0.0;

        const auto wideSide = (side - sideLowState) * widthFactor + sideLowState;
        return fastmath::zeroNonFinite (_mm_add_pd (mid, _mm_set_pd (-wideSide, wideSide)));   // mid +- side'
    }

    double sideLowState = 0.0;          // 120 Hz one-pole low-pass of the side signal
    double sideLowCoefficient = 0.0;    // 1 - exp (-2 pi 120 / fs)
    double panLeft = 0.7071067811865476, panRight = 0.7071067811865476, widthFactor = 1.0;
};

//==============================================================================
/** y = x - x1 + 0.9995 y1 per channel; a result that is not finite becomes 0. */
class DcBlocker
{
public:
    void reset() noexcept
    {
        for (auto& state : dcBlockState)
            state = 0.0;
    }

    __m128d process (__m128d x) noexcept
    {
        const auto left = _mm_load_pd (dcBlockState), right = _mm_load_pd (dcBlockState + 2);
        const auto x1 = _mm_unpacklo_pd (left, right), y1 = _mm_unpackhi_pd (left, right);

        // A non-finite result clears the channel: its output is 0 and it restarts
        // from this sample's input.
        const auto y = fastmath::zeroNonFinite (_mm_add_pd (_mm_sub_pd (x, x1), _mm_mul_pd (_mm_set1_pd (0.9995), y1)));

        _mm_store_pd (dcBlockState, _mm_unpacklo_pd (x, y));
        _mm_store_pd (dcBlockState + 2, _mm_unpackhi_pd (x, y));
        return y;
    }

    // Left previous input, left previous output, right previous input, right previous output.
    alignas (16) double dcBlockState[4] {};
};

//==============================================================================
/** All output stages of the voice with their per-block setters. */
class OutputStages
{
public:
    /** Message thread, while no block runs: sets every rate-dependent coefficient and
        clears the DC blocker and the sub boost (the side low-pass keeps its state). */
    void prepare (double sampleRate);

    // Per block, from the parameter snapshot.
    void setOverdrive (float amount) noexcept                 { overdrive.setAmount (amount); }
    void setDrive (float amount) noexcept                     { drive.setAmount (amount); }
    void setAmplitude (float lfoAmp, float masterVolDb, float ampGainDb) noexcept
                                                              { amplitude.setLevels (lfoAmp, masterVolDb, ampGainDb); }
    void setSubBoost (float boostDb, int freqIndex) noexcept  { subBoost.setBoost (boostDb, freqIndex); }
    void setPan (float pan) noexcept                          { panWidth.setPan (pan); }
    void setWidth (float widthPercent) noexcept               { panWidth.setWidth (widthPercent); }
    void setLimiter (float amount) noexcept                   { limiter.setAmount (amount); }

    /** Before the filter: the overdrive, when on. */
    __m128d processOverdrive (__m128d x) noexcept
    {
        return overdrive.isActive() ? overdrive.process (x) : x;
    }

    /** After the filter: drive, amplitude, sub boost, pan and width, DC blocker,
        limiter and soft clip. ampLevel: amplifier envelope level of this sample;
        lfoOut: this sample's LFO output; arpVelocityGain: the arpeggiator's step level. */
    __m128d processAfterFilter (__m128d x, double ampLevel, double lfoOut, double arpVelocityGain) noexcept
    {
        if (drive.isActive())
            x = drive.process (x);

        x = amplitude.process (x, ampLevel, lfoOut, arpVelocityGain);
        x = subBoost.process (x);
        x = panWidth.process (x);
        x = dcBlocker.process (x);

        if (limiter.isActive())
            x = limiter.process (x);

        return tanhPade (x);   // the final soft clip
    }

    SaturationStage overdrive { 8.0 }, drive { 10.0 }, limiter { 4.0 };
    AmplitudeStage amplitude;
    SubBoost subBoost;
    PanWidth panWidth;
    DcBlocker dcBlocker;
};

} // namespace quoril
