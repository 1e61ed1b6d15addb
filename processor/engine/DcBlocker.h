/*
    The DC blocker: y = x - x1 + 0.9995 y1 per channel, the pole at 0.9995
    (about 3.8 Hz at 48 kHz). A result that is not finite becomes 0 and clears
    its channel, which restarts from that sample's input. Both channels run in
    the two lanes of SSE2 doubles. No latency.
*/
#pragma once

#include "FastMath.h"

namespace quoril
{

class DcBlocker
{
public:
    /** Clears both channels. */
    void reset() noexcept
    {
        for (auto& state : dcBlockState)
            state = 0.0;
    }

    /** x: a stereo sample, lane 0 left, lane 1 right. */
    __m128d processSample (__m128d x) noexcept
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

} // namespace quoril
