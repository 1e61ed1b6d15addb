/*
    The voice's signal chain from the overdrive to the final soft clip, built
    from its blocks and fed from the block snapshot:

        overdrive                                  (before the envelopes step)
        cutoff -> ladders (with the bass lock) -> drive -> amplitude -> sub boost
        -> pan and width -> DC blocker -> limiter -> soft clip

    The voice calls processOverdrive on its mixed sample, steps its envelopes,
    then calls processFilter with this sample's envelope level and LFO output,
    and processOutput on the filtered sample.
*/
#pragma once

#include "BlockSnapshot.h"
#include "BassLock.h"
#include "Cutoff.h"
#include "OutputStages.h"
#include "Saturation.h"

namespace quoril
{

class FilterAndOutput
{
public:
    /** Message thread, while no block runs: every rate-dependent coefficient,
        the ladders, the split states, the DC blocker and the sub boost cleared. */
    void prepare (double sampleRate)
    {
        cutoff.prepare (sampleRate);
        ladders.prepare (sampleRate);
        bassLock.prepare (sampleRate);
        output.prepare (sampleRate);
    }

    /** Once per block, before the sample loop. Never allocates. */
    void setParameters (const BlockSnapshot& s) noexcept
    {
        cutoff.setParameters (s.filterCutoff, s.filterEnvAmt, s.filterKeyTrack, s.lfoFilter);
        resonance = (double) s.filterReso;
        bassLock.setDrive (s.bassLockDrive);

        overdrive.setAmount (s.overdrive);
        output.setDrive (s.drive);
        output.setAmplitude (s.lfoAmp, s.masterVol, s.ampGain);
        output.setSubBoost (s.subBoost, s.subFreq);
        output.setPan (s.pan);
        output.setWidth (s.width);
        output.setLimiter (s.limiter);
    }

    /** The overdrive, on the mixer's output, in place. */
    void processOverdrive (double& left, double& right) noexcept
    {
        if (overdrive.isActive())
        {
            const auto y = overdrive.processSample (stereoLanes (left, right));
            left = leftLane (y);
            right = rightLane (y);
        }
    }

    /** Cutoff and filtering: the ladders, with the bass lock when it is on. Returns
        the filtered stereo sample (lane 0 left, lane 1 right). currentNote: the
        sounding note or -1; filterEnvLevel: this sample's filter envelope level (0
        when not in use); lfoOut: this sample's LFO output (0 when not in use). */
    __m128d processFilter (double left, double right, int currentNote, double filterEnvLevel, double lfoOut) noexcept
    {
        const auto cutoffHz = cutoff.processSample (currentNote, filterEnvLevel, lfoOut);
        return bassLock.processSample (ladders, stereoLanes (left, right), cutoffHz, resonance);
    }

    /** The stages after the filter on a filtered sample: drive, amplitude, sub boost,
        pan and width, DC blocker, limiter and soft clip. They keep states of their own
        and read nothing else of the voice, so they may run behind the filter.
        ampLevel: this sample's amplifier envelope level; lfoOut: its LFO output;
        arpVelocityGain: the arpeggiator's step level (1 outside arpeggiator mode). */
    __m128d processOutput (__m128d filtered, double ampLevel, double lfoOut, double arpVelocityGain) noexcept
    {
        return output.processSample (filtered, ampLevel, lfoOut, arpVelocityGain);
    }

    SaturationStage overdrive { 8.0 };
    FilterCutoff cutoff;
    LadderFilter ladders;
    BassLock bassLock;
    OutputStages output;

private:
    double resonance = 0.0;
};

} // namespace quoril
