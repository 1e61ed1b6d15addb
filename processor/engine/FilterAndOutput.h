/*
    The voice's signal chain from the overdrive to the final soft clip, built
    from its blocks and fed from the block snapshot:

        overdrive                                  (before the envelopes step)
        cutoff -> ladders (with the bass lock) -> drive -> amplitude -> sub boost
        -> pan and width -> DC blocker -> limiter -> soft clip

    The voice calls processOverdrive on its mixed sample, steps its envelopes,
    then calls process with this sample's envelope levels and LFO output.
*/
#pragma once

#include "../Parameters.h"
#include "BassLock.h"
#include "Cutoff.h"
#include "OutputStages.h"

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

        output.setOverdrive (s.overdrive);
        output.setDrive (s.drive);
        output.setAmplitude (s.lfoAmp, s.masterVol, s.ampGain);
        output.setSubBoost (s.subBoost, s.subFreq);
        output.setPan (s.pan);
        output.setWidth (s.width);
        output.setLimiter (s.limiter);
    }

    /** The overdrive, on the mixer's output. */
    void processOverdrive (double& left, double& right) noexcept
    {
        if (output.overdrive.isActive())
            processStereo (output.overdrive, left, right);
    }

    /** Cutoff, filtering and the stages after the filter.
        currentNote: the sounding note or -1; filterEnvLevel and ampLevel: this
        sample's envelope levels (the filter envelope's 0 when not in use);
        lfoOut: this sample's LFO output (0 when not in use); arpVelocityGain:
        the arpeggiator's step level (1 outside arpeggiator mode). */
    void process (double& left, double& right, int currentNote, double filterEnvLevel,
                  double ampLevel, double lfoOut, double arpVelocityGain) noexcept
    {
        const auto cutoffHz = cutoff.process (currentNote, filterEnvLevel, lfoOut);
        const auto filtered = bassLock.process (ladders, stereoLanes (left, right), cutoffHz, resonance);
        const auto y = output.processAfterFilter (filtered, ampLevel, lfoOut, arpVelocityGain);
        left = leftLane (y);
        right = rightLane (y);
    }

    FilterCutoff cutoff;
    LadderFilter ladders;
    BassLock bassLock;
    OutputStages output;

private:
    double resonance = 0.0;
};

} // namespace quoril
