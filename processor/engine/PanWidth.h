/*
    Constant-power pan, then stereo width on the side content above about 120 Hz.

    Pan gains: the angle (pan + 1) pi / 4, its cosine left and sine right,
    through the interpolated sine table. Width splits the side signal with a
    120 Hz one-pole low-pass LP and scales only the rest:
        mid   = (L + R) / 2,   side = (L - R) / 2
        side' = w side + (1 - w) LP (side),   L' = mid + side',  R' = mid - side'
    so the lows stay as they are at every width. Pan and width are read once per
    block. A low-pass state that is not finite starts again from 0, and a result
    that is not finite becomes 0. No latency.
*/
#pragma once

#include "FastMath.h"
#include "Maths.h"

#include <juce_core/juce_core.h>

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
    return { cosineLookup ((position + 1.0) / 8.0), sineLookup ((position + 1.0) / 8.0) };
}

//==============================================================================
class PanWidth
{
public:
    /** Message thread: sets the side low-pass for the sample rate (Hz, > 0); its state
        is kept. Builds the sine table here, so the first block's pan gains never wait for it. */
    void prepare (double sampleRate) noexcept
    {
        jassert (sampleRate > 0.0);
        sideLowCoefficient = 1.0 - std::exp (-753.9822368615503 / sampleRate);
        getSineTable();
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

    /** x: a stereo sample, lane 0 left, lane 1 right. */
    __m128d processSample (__m128d x) noexcept
    {
        jassert (sideLowCoefficient > 0.0);   // 0 until prepared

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
    double sideLowCoefficient = 0.0;    // 1 - exp (-2 pi 120 / fs); 0 until prepared
    double panLeft = 0.7071067811865476, panRight = 0.7071067811865476, widthFactor = 1.0;
};

} // namespace quoril
