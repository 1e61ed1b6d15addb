/*
    Saturation on the curve that overdrive, drive and limiter share:
        y = tanhPade (d x) / tanhPade (d),  d = 1 + scale x amount
    with scale 8 (overdrive), 10 (drive) and 4 (limiter), normalised so that a
    full-scale sample stays at 1. A stage is skipped while its amount is at most
    0.001. The amount is read once per block; per sample the stage multiplies
    and divides. Both channels run in the two lanes of SSE2 doubles. No state,
    no latency.
*/
#pragma once

#include "FastMath.h"

namespace quoril
{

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

    /** y = tanhPade (d x) / tanhPade (d) on both lanes (lane 0 left, lane 1 right);
        call only while active. */
    __m128d processSample (__m128d x) const noexcept
    {
        return _mm_div_pd (tanhPade (_mm_mul_pd (_mm_set1_pd (drive), x)), _mm_set1_pd (norm));
    }

    double drive = 1.0;                 // d, 1 .. 1 + scale
    double norm = tanhPade (1.0);       // tanhPade (d), at least 7/9

private:
    double scale;
    bool active = false;
};

} // namespace quoril
