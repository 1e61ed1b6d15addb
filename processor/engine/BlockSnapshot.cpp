/*
 * Turns one plain parameter value, given at its layout position, into the matching field of the
 * block snapshot. Positions from firstStep up to count are decoded arithmetically into a step and
 * one of its three slots; each named position is one case of a switch, and any other position
 * falls to the default and changes no field. Each conversion follows the field's type: indices are
 * truncated to int, switches are on above 0.5, and gate percentages are scaled to fractions. After
 * every call except a step write, tuneCents is recomputed from masterTune and screw.
 */
#include "BlockSnapshot.h"

#include <cstddef>

namespace quoril
{

void BlockSnapshot::setPlainValue (int index, float v) noexcept
{
    // Computed once for every case: 2.9 gives 2 and -0.7 gives 0, so an index field takes the
    // whole part of the value.
    const auto i = (int) v;  // truncation toward zero
    const bool on = v > 0.5f;

    // A negative position fails this test and reaches the switch's default instead.
    if (index >= param::firstStep && index < param::count)
    {
        // The offset from firstStep picks the step by division by three: position 80 is offset 3,
        // so step 1, and offset 3 % 3 = 0 selects its on switch.
        auto& step = steps[(std::size_t) ((index - param::firstStep) / 3)];

        switch ((index - param::firstStep) % 3)
        {
            case 0:  step.on = on; break;
            case 1:  step.velocity = v; break;
            default: step.pitch = v; break;
        }

        // Step writes return here, so tuneCents is left as it was.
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
        // The parameter is a percentage: 75 is stored as 0.75 of the step length.
        case param::stepArpGate:      stepArpGate = v * 0.01f; break;
        case param::noteRepeatOn:     noteRepeatOn = on; break;
        case param::noteRepeatRate:   noteRepeatRate = i; break;
        case param::noteRepeatOctave: noteRepeatOctave = i; break;
        case param::noteRepeatGate:   noteRepeatGate = v * 0.01f; break;
        case param::noteRepeatLatch:  noteRepeatLatch = on; break;

        case param::masterTune:       masterTune = v; break;
        case param::screw:            screw = on; break;

        default:
            // Positions past count are caught by the step test above, so only delay parameters and
            // negative positions arrive here.
            break;  // the delay parameters and positions outside the layout
    }

    // Recomputed after masterTune, screw or any other named or unhandled position, so it always
    // matches whichever of the two was set last: masterTune 10 with screw on gives -40 cents.
    tuneCents = (double) masterTune + (screw ? -50.0 : 0.0);
}

} // namespace quoril
