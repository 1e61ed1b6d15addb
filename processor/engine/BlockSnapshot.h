/*
    The parameter values of one block as the render reads them: plain values
    (not normalised), switches as bools, indices as ints, percentages as
    fractions. The processor fills it once per block from its parameter tree;
    tests and benchmarks fill it directly, so the engine never sees the tree.

    The layout positions of the 125 parameters live here too, because a value
    arrives at its position: setPlainValue turns it into the snapshot's field.
*/
#pragma once

#include <array>
#include <cstddef>

namespace quoril
{

/** Layout positions of the parameters. The 48 step parameters follow the named ones. */
namespace param
{
    constexpr int numSteps = 16;

    enum Index : int
    {
        osc1Wave, osc1Coarse, osc1Fine, osc2Wave, osc2Coarse, osc2Fine,
        osc1Level, osc2Level, oscMix, subLevel, noiseLevel, noiseType,
        unison, unisonDetune,
        filterCutoff, filterReso, filterEnvAmt, filterKeyTrack,
        filterAttack, filterDecay, filterSustain, filterRelease,
        ampAttack, ampDecay, ampSustain, ampRelease,
        lfoRate, lfoWave, lfoFilter, lfoPitch, lfoAmp, lfoSync, lfoDivision,
        glide, legato, drive, masterVol, drift, fenvPitch, overdrive, ampGain,
        lfoDepth, limiter, subBoost, subFreq, masterTune, screw,
        bassLock, bassLockXover, bassLockDrive,
        delayOn, delaySync, delayTime, delayDivision, delayFeedback, delayMix,
        delayTone, delayHpf, delaySpread, delayDetune, delayDiffusion, delayTimeMult,
        pan, width, spread,
        stepArpOn, stepArpSteps, stepArpRate, stepArpSwing, stepArpOctaves,
        stepArpDirection, stepArpGate,
        noteRepeatOn, noteRepeatRate, noteRepeatOctave, noteRepeatGate, noteRepeatLatch,

        numNamed,                        // 77
        firstStep = numNamed,            // step s: on, velocity, pitch at firstStep + 3 s
        count = numNamed + 3 * numSteps  // 125
    };

    constexpr int stepOn (int step) noexcept    { return firstStep + 3 * step; }
    constexpr int stepVel (int step) noexcept   { return firstStep + 3 * step + 1; }
    constexpr int stepPitch (int step) noexcept { return firstStep + 3 * step + 2; }
} // namespace param

/** One arpeggiator step as the render sees it. */
struct StepValues
{
    bool on = true;
    float velocity = 100.0f;  // 0..127
    float pitch = 0.0f;       // semitones, -24..24
};

/** The parameter values of one block, converted as the render reads them. */
struct BlockSnapshot
{
    int osc1Wave = 0;
    float osc1Coarse = 0.0f, osc1Fine = 0.0f;
    int osc2Wave = 0;
    float osc2Coarse = 0.0f, osc2Fine = 0.0f;
    float osc1Level = 1.0f, osc2Level = 0.5f;
    float oscMix = 0.5f;           // read, but only presets use it
    float subLevel = 0.0f, noiseLevel = 0.0f;
    int noiseType = 0;
    int unison = 1;
    float unisonDetune = 15.0f;
    float masterTune = 0.0f;
    bool screw = false;
    double tuneCents = 0.0;        // masterTune, 50 cents lower with screw on
    float filterCutoff = 8000.0f, filterReso = 0.0f, filterEnvAmt = 0.5f, filterKeyTrack = 0.5f;
    float filterAttack = 0.01f, filterDecay = 0.3f, filterSustain = 0.5f, filterRelease = 0.3f;
    float ampAttack = 0.005f, ampDecay = 0.3f, ampSustain = 0.8f, ampRelease = 0.3f;
    float lfoRate = 3.0f;
    int lfoWave = 0;
    float lfoFilter = 0.0f, lfoPitch = 0.0f, lfoAmp = 0.0f;
    bool lfoSync = false;
    int lfoDivision = 3;
    bool noteRepeatOn = false;
    int noteRepeatRate = 3, noteRepeatOctave = 0;
    float noteRepeatGate = 0.75f;  // fraction of the repeat length
    bool noteRepeatLatch = false;
    float glide = 0.0f;
    bool legato = false;
    float drive = 0.0f, masterVol = 0.0f, pan = 0.0f, width = 100.0f, spread = 0.0f, drift = 0.2f;
    float overdrive = 0.0f, ampGain = 0.0f, lfoDepth = 1.0f, limiter = 0.0f, fenvPitch = 0.0f;
    bool bassLock = false;         // read, no effect on the sound
    float bassLockXover = 100.0f;  // read, no effect on the sound
    float bassLockDrive = 0.5f;
    float subBoost = 0.0f;
    int subFreq = 0;
    bool stepArpOn = false;
    int stepArpSteps = 8, stepArpRate = 3;
    float stepArpSwing = 0.0f;
    int stepArpOctaves = 1, stepArpDirection = 0;
    float stepArpGate = 0.75f;     // fraction of the step length
    std::array<StepValues, param::numSteps> steps {};

    /** The arpeggiator takes the notes when it is on and its rate index is above 0. */
    bool arpMode() const noexcept { return stepArpOn && stepArpRate > 0; }

    /** Takes the plain value (finite, within the parameter's range) of the parameter
        at a layout position: a switch is on above 0.5, an index is the value truncated
        toward zero, a gate percentage becomes a fraction. The delay parameters and
        positions outside the layout change nothing. */
    void setPlainValue (int index, float value) noexcept;

private:
    void updateTuneCents() noexcept { tuneCents = (double) masterTune + (screw ? -50.0 : 0.0); }
};

//==============================================================================
// Always inlined: with a constant position (as the parameter reader calls it) the
// switch folds away to the one assignment.
[[gnu::always_inline]] inline void BlockSnapshot::setPlainValue (int index, float v) noexcept
{
    const auto i = (int) v;  // truncation toward zero
    const bool on = v > 0.5f;

    if (index >= param::firstStep && index < param::count)
    {
        auto& step = steps[(size_t) ((index - param::firstStep) / 3)];

        switch ((index - param::firstStep) % 3)
        {
            case 0:  step.on = on; break;
            case 1:  step.velocity = v; break;
            default: step.pitch = v; break;
        }

        return;
    }

    switch (index)
    {
        case param::osc1Wave:         osc1Wave = i; break;
        case param::osc1Coarse:       osc1Coarse = v; break;
        case param::osc1Fine:         osc1Fine = v; break;
        case param::osc2Wave:         osc2Wave = i; break;
        case param::osc2Coarse:       osc2Coarse = v; break;
        case param::osc2Fine:         osc2Fine = v; break;
        case param::osc1Level:        osc1Level = v; break;
        case param::osc2Level:        osc2Level = v; break;
        case param::oscMix:           oscMix = v; break;
        case param::subLevel:         subLevel = v; break;
        case param::noiseLevel:       noiseLevel = v; break;
        case param::noiseType:        noiseType = i; break;
        case param::unison:           unison = i; break;
        case param::unisonDetune:     unisonDetune = v; break;
        case param::filterCutoff:     filterCutoff = v; break;
        case param::filterReso:       filterReso = v; break;
        case param::filterEnvAmt:     filterEnvAmt = v; break;
        case param::filterKeyTrack:   filterKeyTrack = v; break;
        case param::filterAttack:     filterAttack = v; break;
        case param::filterDecay:      filterDecay = v; break;
        case param::filterSustain:    filterSustain = v; break;
        case param::filterRelease:    filterRelease = v; break;
        case param::ampAttack:        ampAttack = v; break;
        case param::ampDecay:         ampDecay = v; break;
        case param::ampSustain:       ampSustain = v; break;
        case param::ampRelease:       ampRelease = v; break;
        case param::lfoRate:          lfoRate = v; break;
        case param::lfoWave:          lfoWave = i; break;
        case param::lfoFilter:        lfoFilter = v; break;
        case param::lfoPitch:         lfoPitch = v; break;
        case param::lfoAmp:           lfoAmp = v; break;
        case param::lfoSync:          lfoSync = on; break;
        case param::lfoDivision:      lfoDivision = i; break;
        case param::glide:            glide = v; break;
        case param::legato:           legato = on; break;
        case param::drive:            drive = v; break;
        case param::masterVol:        masterVol = v; break;
        case param::drift:            drift = v; break;
        case param::fenvPitch:        fenvPitch = v; break;
        case param::overdrive:        overdrive = v; break;
        case param::ampGain:          ampGain = v; break;
        case param::lfoDepth:         lfoDepth = v; break;
        case param::limiter:          limiter = v; break;
        case param::subBoost:         subBoost = v; break;
        case param::subFreq:          subFreq = i; break;
        case param::bassLock:         bassLock = on; break;
        case param::bassLockXover:    bassLockXover = v; break;
        case param::bassLockDrive:    bassLockDrive = v; break;
        case param::pan:              pan = v; break;
        case param::width:            width = v; break;
        case param::spread:           spread = v; break;
        case param::stepArpOn:        stepArpOn = on; break;
        case param::stepArpSteps:     stepArpSteps = i; break;
        case param::stepArpRate:      stepArpRate = i; break;
        case param::stepArpSwing:     stepArpSwing = v; break;
        case param::stepArpOctaves:   stepArpOctaves = i; break;
        case param::stepArpDirection: stepArpDirection = i; break;
        case param::stepArpGate:      stepArpGate = v * 0.01f; break;
        case param::noteRepeatOn:     noteRepeatOn = on; break;
        case param::noteRepeatRate:   noteRepeatRate = i; break;
        case param::noteRepeatOctave: noteRepeatOctave = i; break;
        case param::noteRepeatGate:   noteRepeatGate = v * 0.01f; break;
        case param::noteRepeatLatch:  noteRepeatLatch = on; break;

        case param::masterTune:       masterTune = v; updateTuneCents(); break;
        case param::screw:            screw = on; updateTuneCents(); break;

        default:
            break;  // the delay parameters and positions outside the layout
    }
}


} // namespace quoril
