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
*/
#pragma once

#include "FastMath.h"
#include "LookupStandIns.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace quoril
{

/** Constant-power gains at a position in -1 (left) .. 1 (right): the angle
    (position + 1) pi / 4 in cycles through the interpolated sine table. Pan uses
    it per block, unison spread per voice (position = spread x voice position). */
struct PanGains
{
    double left = 0.0, right = 0.0;
};

inline PanGains constantPowerGains (double position) noexcept
{
    return { standin::cosineLookup ((position + 1.0) / 8.0), standin::sineLookup ((position + 1.0) / 8.0) };
}

inline double finiteOrZero (double x) noexcept
{
    return std::isfinite (x) ? x : 0.0;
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

    /** Saturates a stereo sample in place (call only while active). */
    void process (double& left, double& right) const noexcept
    {
        left = tanhPade (drive * left) / norm;
        right = tanhPade (drive * right) / norm;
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

    /** ampLevel: amplifier envelope level (0..1); lfoOut: -1..1; arpVelocityGain: 0..1. */
    void process (double& left, double& right, double ampLevel, double lfoOut, double arpVelocityGain) const noexcept
    {
        // The tremolo only lowers the level: 1 at lfoOut = 1, 1 - lfo_amp at lfoOut = -1.
        const auto gain = ampLevel * (1.0 - lfoAmount * (0.5 - 0.5 * lfoOut)) * masterGain * arpVelocityGain * ampGain;
        left = finiteOrZero (left * gain);
        right = finiteOrZero (right * gain);
    }

    double masterGain = 0.631, ampGain = 1.0, lfoAmount = 0.0;
};

//==============================================================================
/** Second-order low shelf (Q 0.707) at 20, 30, 60 or 100 Hz with a gain ramped
    over 10 ms. The filters run in single precision, and only while the ramped
    gain or the shelf's last designed gain is above 0.001 dB. */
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

    /** Advances the ramp and shelves a stereo sample in place. */
    void process (double& left, double& right) noexcept
    {
        const auto v = subBoostSmoother.getNextValue();

        if (! (v > 0.001f || lastSubBoostDb > 0.001f))
            return;

        // At the end of a ramp the shelf settles on the target exactly, so a ramp
        // back to 0 dB leaves the filters idle instead of at a few thousandths of a dB.
        if (! subBoostSmoother.isSmoothing() && v != lastSubBoostDb)
            designShelf (v, frequencyIndex);
        else
            updateSubBoost (v, frequencyIndex);

        left = processChannel (subBoostFilterLeft, left);
        right = processChannel (subBoostFilterRight, right);
    }

    /** Redesigns both shelves when the frequency index changed or the gain moved by 0.01 dB or more. */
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

private:
    static double processChannel (juce::dsp::IIR::Filter<float>& filter, double x) noexcept
    {
        const auto input = (float) x;
        auto output = filter.processSample (input);

        if (! std::isfinite (output))
        {
            filter.reset();
            output = input;
        }

        return (double) output;
    }

    void designShelf (float gainDb, int freqIndex) noexcept;

    double sampleRate = 44100.0;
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

    void process (double& left, double& right) noexcept
    {
        const auto pL = left * panLeft;
        const auto pR = right * panRight;
        const auto mid = 0.5 * pL + 0.5 * pR;
        const auto side = 0.5 * (pL - pR);

        // A state that is not finite (an infinite side sample) starts again from 0.
        sideLowState = finiteOrZero (sideLowState + (side - sideLowState) * sideLowCoefficient);

        const auto wideSide = (side - sideLowState) * widthFactor + sideLowState;
        left = finiteOrZero (mid + wideSide);
        right = finiteOrZero (mid - wideSide);
    }

    double sideLowState = 0.0;          // 120 Hz one-pole low-pass of the side signal
    double sideLowCoefficient = 0.0;    // 1 - exp (-2 pi 120 / fs)
    double panLeft = 0.7071067811865476, panRight = 0.7071067811865476, widthFactor = 1.0;
};

//==============================================================================
/** y = x - x1 + 0.9995 y1 per channel; a non-finite result clears the channel. */
class DcBlocker
{
public:
    void reset() noexcept
    {
        for (auto& state : dcBlockState)
            state = 0.0;
    }

    void process (double& left, double& right) noexcept
    {
        left = processChannel (left, dcBlockState[0], dcBlockState[1]);
        right = processChannel (right, dcBlockState[2], dcBlockState[3]);
    }

    // Left previous input, left previous output, right previous input, right previous output.
    double dcBlockState[4] {};

private:
    static double processChannel (double x, double& x1, double& y1) noexcept
    {
        auto y = x - x1 + 0.9995 * y1;

        if (! std::isfinite (y))
        {
            y = 0.0;
            x1 = y1 = 0.0;
        }

        x1 = x;
        y1 = y;
        return y;
    }
};

//==============================================================================
/** The final soft clip: the saturation curve itself, bounded by 65/63. */
inline void softClip (double& left, double& right) noexcept
{
    left = tanhPade (left);
    right = tanhPade (right);
}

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
    void processOverdrive (double& left, double& right) noexcept
    {
        if (overdrive.isActive())
            overdrive.process (left, right);
    }

    /** After the filter: drive, amplitude, sub boost, pan and width, DC blocker,
        limiter and soft clip. ampLevel: amplifier envelope level of this sample;
        lfoOut: this sample's LFO output; arpVelocityGain: the arpeggiator's step level. */
    void processAfterFilter (double& left, double& right, double ampLevel, double lfoOut, double arpVelocityGain) noexcept
    {
        if (drive.isActive())
            drive.process (left, right);

        amplitude.process (left, right, ampLevel, lfoOut, arpVelocityGain);
        subBoost.process (left, right);
        panWidth.process (left, right);
        dcBlocker.process (left, right);

        if (limiter.isActive())
            limiter.process (left, right);

        softClip (left, right);
    }

    SaturationStage overdrive { 8.0 }, drive { 10.0 }, limiter { 4.0 };
    AmplitudeStage amplitude;
    SubBoost subBoost;
    PanWidth panWidth;
    DcBlocker dcBlocker;
};

} // namespace quoril
