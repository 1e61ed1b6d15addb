/*
    The voice's level: amplifier envelope, LFO tremolo, master volume, the
    arpeggiator's step level and the amplifier gain, one product per sample.
    The levels are read once per block. A sample that is not finite afterwards
    becomes 0. Both channels run in the two lanes of SSE2 doubles. No state,
    no latency.
*/
#pragma once

#include "FastMath.h"

#include <cmath>

namespace quoril
{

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

    /** x: a stereo sample (lane 0 left, lane 1 right); ampLevel: amplifier envelope
        level (0..1); lfoOut: -1..1; arpVelocityGain: 0..1. */
    __m128d processSample (__m128d x, double ampLevel, double lfoOut, double arpVelocityGain) const noexcept
    {
        // The tremolo only lowers the level: 1 at lfoOut = 1, 1 - lfo_amp at lfoOut = -1.
        const auto gain = ampLevel * (1.0 - lfoAmount * (0.5 - 0.5 * lfoOut)) * masterGain * arpVelocityGain * ampGain;
        return fastmath::zeroNonFinite (_mm_mul_pd (x, _mm_set1_pd (gain)));
    }

    double masterGain = 0.631, ampGain = 1.0, lfoAmount = 0.0;
};

} // namespace quoril
