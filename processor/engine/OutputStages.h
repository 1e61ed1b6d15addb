/*
    The voice's stages after the ladder filter, in chain order:
        drive, amplitude, sub boost low shelf, pan and width, DC blocker,
        limiter, final soft clip.

    Drive and limiter are saturation stages (scale 10 and 4), each skipped while
    its amount is at most 0.001. The soft clip is tanhPade itself, so the output
    never exceeds 65/63. All amounts are read once per block through the setters.
    Each stage keeps its own state and reads nothing else of the voice. Every
    stage processes a stereo sample as two SSE2 lanes (lane 0 left, lane 1
    right). No latency.
*/
#pragma once

#include "AmplitudeStage.h"
#include "DcBlocker.h"
#include "PanWidth.h"
#include "Saturation.h"
#include "SubBoost.h"

namespace quoril
{

class OutputStages
{
public:
    /** Message thread, while no block runs: sets every rate-dependent coefficient and
        clears the DC blocker and the sub boost (the side low-pass keeps its state). */
    void prepare (double sampleRate)
    {
        subBoost.prepare (sampleRate);
        panWidth.prepare (sampleRate);
        dcBlocker.reset();
    }

    // Per block, from the parameter snapshot.
    void setDrive (float amount) noexcept                     { drive.setAmount (amount); }
    void setAmplitude (float lfoAmp, float masterVolDb, float ampGainDb) noexcept
                                                              { amplitude.setLevels (lfoAmp, masterVolDb, ampGainDb); }
    void setSubBoost (float boostDb, int freqIndex) noexcept  { subBoost.setBoost (boostDb, freqIndex); }
    void setPan (float pan) noexcept                          { panWidth.setPan (pan); }
    void setWidth (float widthPercent) noexcept               { panWidth.setWidth (widthPercent); }
    void setLimiter (float amount) noexcept                   { limiter.setAmount (amount); }

    /** Drive, amplitude, sub boost, pan and width, DC blocker, limiter and soft clip on a
        filtered sample. ampLevel: amplifier envelope level of this sample; lfoOut: this
        sample's LFO output; arpVelocityGain: the arpeggiator's step level. */
    __m128d processSample (__m128d x, double ampLevel, double lfoOut, double arpVelocityGain) noexcept
    {
        if (drive.isActive())
            x = drive.processSample (x);

        x = amplitude.processSample (x, ampLevel, lfoOut, arpVelocityGain);
        x = subBoost.processSample (x);
        x = panWidth.processSample (x);
        x = dcBlocker.processSample (x);

        if (limiter.isActive())
            x = limiter.processSample (x);

        return tanhPade (x);   // the final soft clip
    }

    SaturationStage drive { 10.0 }, limiter { 4.0 };
    AmplitudeStage amplitude;
    SubBoost subBoost;
    PanWidth panWidth;
    DcBlocker dcBlocker;
};

} // namespace quoril
