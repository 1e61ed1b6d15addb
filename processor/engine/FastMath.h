/*
    Pure maths for the voice's non-linear stages.

    tanhPade: the saturation curve shared by overdrive, drive, limiter and the
    final soft clip. A [3/2] Pade approximant of tanh, exactly 1 at x = 3, rising
    to 65/63 at x = 5 and held at +-1 beyond +-5. Bounded by 65/63 in magnitude.

    fastmath::tanh: tanh for the ladder filter, two double lanes at a time
    (SSE2). A [4/4] rational minimax fit in x^2,
        tanh x ~ x P(x^2) / Q(x^2)  on [-9, 9],  held beyond,
    fitted (Lawson-weighted least squares) so that the error equioscillates at
    about 2e-8: absolute for |x| >= 1, relative below, and within 1 - tanh (9)
    at the hold. So the difference from std::tanh stays below 2.1e-8 for every
    argument, small signals and decaying states keep their proportions, and the
    curve is exactly odd. Two polynomials of degree 4 (Estrin's scheme) and one
    division: few operations and a short dependency chain, which is what the
    ladder's feedback loop waits on. (A [5/5] fit on [-11, 11] reaches 4e-10
    for about 12 % more time in the ladder.) NaN gives +1.
*/
#pragma once

#include <emmintrin.h>

namespace quoril
{

/** The saturation curve: x (27 + x^2) / (27 + 9 x^2) on [-5, 5], +-1 outside. */
constexpr double tanhPade (double x) noexcept
{
    if (x > 5.0)
        return 1.0;

    if (x < -5.0)
        return -1.0;

    const auto x2 = x * x;
    return x * (27.0 + x2) / (27.0 + 9.0 * x2);
}

/** The largest value tanhPade reaches (at +-5). */
constexpr double tanhPadeMaximum = 65.0 / 63.0;

/** tanhPade of both lanes at once, without branches. */
inline __m128d tanhPade (__m128d x) noexcept
{
    const auto x2 = _mm_mul_pd (x, x);
    const auto curve = _mm_div_pd (_mm_mul_pd (x, _mm_add_pd (_mm_set1_pd (27.0), x2)),
                                   _mm_add_pd (_mm_set1_pd (27.0), _mm_mul_pd (_mm_set1_pd (9.0), x2)));

    // Beyond +-5 the curve is held at +-1 (the sign of x on a magnitude of 1).
    const auto signBit = _mm_set1_pd (-0.0);
    const auto beyond = _mm_cmpgt_pd (_mm_andnot_pd (signBit, x), _mm_set1_pd (5.0));
    const auto held = _mm_or_pd (_mm_and_pd (x, signBit), _mm_set1_pd (1.0));
    return _mm_or_pd (_mm_andnot_pd (beyond, curve), _mm_and_pd (beyond, held));
}

/** A stereo sample as two lanes: lane 0 left, lane 1 right. */
inline __m128d stereoLanes (double left, double right) noexcept { return _mm_set_pd (right, left); }
inline double leftLane (__m128d v) noexcept                      { return _mm_cvtsd_f64 (v); }
inline double rightLane (__m128d v) noexcept                     { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

namespace fastmath
{
    /** tanh x split as argument x ratio: the argument clamped to +-9 and the
        ratio P/Q. A caller that scales the result can fold its factor into the
        argument, off the path that waits for the division. */
    struct TanhParts
    {
        __m128d argument, ratio;
    };

    inline TanhParts tanhParts (__m128d x) noexcept
    {
        // MINPD returns its second operand when either is NaN: a NaN lane becomes +9.
        const auto limit = _mm_set1_pd (9.0);
        const auto a = _mm_max_pd (_mm_min_pd (x, limit), _mm_sub_pd (_mm_setzero_pd(), limit));

        const auto t = _mm_mul_pd (a, a);
        const auto t2 = _mm_mul_pd (t, t);
        const auto t4 = _mm_mul_pd (t2, t2);

        const auto pair = [t] (double c0, double c1) { return _mm_add_pd (_mm_set1_pd (c0), _mm_mul_pd (t, _mm_set1_pd (c1))); };

        // P = (p0 + p1 t) + t^2 (p2 + p3 t) + t^4 p4, and Q alike.
        const auto p = _mm_add_pd (_mm_add_pd (pair (0.99999997993768208, 0.1337973180190325),
                                               _mm_mul_pd (t2, pair (0.0034940889821496396, 2.0585970737144328e-05))),
                                   _mm_mul_pd (t4, _mm_set1_pd (1.3325598805421434e-08)));
        const auto q = _mm_add_pd (_mm_add_pd (pair (1.0, 0.46713046260301633),
                                               _mm_mul_pd (t2, pair (0.025871180552678282, 0.00032832499977640864))),
                                   _mm_mul_pd (t4, _mm_set1_pd (7.7640361610307997e-07)));

        return { a, _mm_div_pd (p, q) };
    }

    /** Two lanes of tanh for any argument. */
    inline __m128d tanh (__m128d x) noexcept
    {
        const auto parts = tanhParts (x);
        return _mm_mul_pd (parts.argument, parts.ratio);
    }

    /** One lane of tanh, for the rare scalar use (filter coefficients). */
    inline double tanh (double x) noexcept
    {
        return _mm_cvtsd_f64 (tanh (_mm_set_sd (x)));
    }

    /** All bits set in the lanes that are finite, clear in infinite and NaN lanes. */
    inline __m128d finiteMask (__m128d x) noexcept
    {
        // x - x is 0 for a finite x and NaN otherwise; NaN never compares equal.
        return _mm_cmpeq_pd (_mm_sub_pd (x, x), _mm_setzero_pd());
    }

    /** Lanes that are finite are kept; infinite and NaN lanes become 0. */
    inline __m128d zeroNonFinite (__m128d x) noexcept
    {
        return _mm_and_pd (x, finiteMask (x));
    }

    /** Lanes of x clamped to [-limit, limit]; a NaN lane stays NaN. */
    inline __m128d clampSymmetric (__m128d x, double limit) noexcept
    {
        // With the bound as first operand, MINPD and MAXPD pass a NaN second operand through.
        return _mm_max_pd (_mm_set1_pd (-limit), _mm_min_pd (_mm_set1_pd (limit), x));
    }
} // namespace fastmath

} // namespace quoril
