/*
    Pure maths for the voice's non-linear stages.

    tanhPade: the saturation curve shared by overdrive, drive, limiter and the
    final soft clip. A [3/2] Pade approximant of tanh, exactly 1 at x = 3, rising
    to 65/63 at x = 5 and held at +-1 beyond +-5. Bounded by 65/63 in magnitude.

    fastTanh: tanh for the ladder filter, two double lanes at a time (SSE2).
    It evaluates tanh x = m / (m + 2) with m = e^(2x) - 1, where
        e^(2x) = 2^n * e^(2h),  n = round (2x / ln 2),  h = x - n ln(2) / 2,  |h| <= ln(2) / 4,
    e^(2h) - 1 = h * Q(h) by an eight-term Taylor series (relative error below
    2e-10 on that interval), and 2^n is built in the exponent bits. Writing m as
    (2^n - 1) + 2^n h Q(h) keeps full relative precision near 0, so small
    signals and decaying states behave as with std::tanh. It works on |x| and
    restores the sign, so the curve is exactly odd. The absolute difference
    from std::tanh stays below 1e-9 for every finite argument; arguments beyond
    +-20 (where tanh is +-1 to double precision) are clamped, and NaN gives +-1.
*/
#pragma once

#include <emmintrin.h>

#include <cstdint>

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

namespace fastmath
{
    /** Two lanes of tanh for any argument. */
    inline __m128d tanh (__m128d x) noexcept
    {
        const auto twoOverLn2 = _mm_set1_pd (2.8853900817779268);    // 2 / ln 2
        const auto halfLn2    = _mm_set1_pd (0.34657359027997264);   // ln 2 / 2
        const auto roundMagic = _mm_set1_pd (6755399441055744.0);    // 1.5 * 2^52: adding it rounds to an integer

        // Work on |x| and give the result x's sign back, so the curve is exactly odd.
        // Beyond 20, tanh is 1 within 1e-17. MINPD returns its second operand when
        // either is NaN, so a NaN lane becomes 20 here and its tanh +-1.
        const auto sign = _mm_and_pd (x, _mm_set1_pd (-0.0));
        const auto a = _mm_min_pd (_mm_xor_pd (x, sign), _mm_set1_pd (20.0));

        // n = round (2a / ln 2); the integer sits in the low mantissa bits of shifted.
        const auto shifted = _mm_add_pd (_mm_mul_pd (a, twoOverLn2), roundMagic);
        const auto n = _mm_sub_pd (shifted, roundMagic);

        // h = a - n ln(2) / 2, |h| <= ln(2) / 4
        const auto h = _mm_sub_pd (a, _mm_mul_pd (n, halfLn2));

        // Q(h) = sum over k = 1..8 of 2^k h^(k-1) / k!, so that e^(2h) - 1 = h Q(h).
        // Estrin's scheme keeps the dependency chain short.
        const auto h2 = _mm_mul_pd (h, h);
        const auto h4 = _mm_mul_pd (h2, h2);
        const auto p01 = _mm_add_pd (_mm_set1_pd (2.0), _mm_mul_pd (h, _mm_set1_pd (2.0)));                 // 2/1! + 4/2! h
        const auto p23 = _mm_add_pd (_mm_set1_pd (4.0 / 3.0), _mm_mul_pd (h, _mm_set1_pd (2.0 / 3.0)));     // 8/3! + 16/4! h
        const auto p45 = _mm_add_pd (_mm_set1_pd (4.0 / 15.0), _mm_mul_pd (h, _mm_set1_pd (4.0 / 45.0)));   // 32/5! + 64/6! h
        const auto p67 = _mm_add_pd (_mm_set1_pd (8.0 / 315.0), _mm_mul_pd (h, _mm_set1_pd (2.0 / 315.0))); // 128/7! + 256/8! h
        const auto p03 = _mm_add_pd (p01, _mm_mul_pd (h2, p23));
        const auto p47 = _mm_add_pd (p45, _mm_mul_pd (h2, p67));
        const auto q = _mm_add_pd (p03, _mm_mul_pd (h4, p47));

        // 2^n from the exponent bits: (n + 1023) << 52. The low twelve bits of
        // shifted's pattern hold n (0..58), so the bias can be added there.
        const auto bits = _mm_slli_epi64 (_mm_add_epi64 (_mm_castpd_si128 (shifted), _mm_set1_epi64x (1023)), 52);
        const auto scale = _mm_castsi128_pd (bits);

        // m = e^(2a) - 1 = (2^n - 1) + 2^n h Q(h) >= 0; tanh a = m / (m + 2)
        const auto m = _mm_add_pd (_mm_sub_pd (scale, _mm_set1_pd (1.0)), _mm_mul_pd (scale, _mm_mul_pd (h, q)));
        return _mm_xor_pd (_mm_div_pd (m, _mm_add_pd (m, _mm_set1_pd (2.0))), sign);
    }

    /** One lane of tanh, for the rare scalar use (filter coefficients). */
    inline double tanh (double x) noexcept
    {
        return _mm_cvtsd_f64 (tanh (_mm_set_sd (x)));
    }

    /** Lanes that are finite are kept; infinite and NaN lanes become 0. */
    inline __m128d zeroNonFinite (__m128d x) noexcept
    {
        // x - x is 0 for a finite x and NaN otherwise; NaN never compares equal.
        return _mm_and_pd (x, _mm_cmpeq_pd (_mm_sub_pd (x, x), _mm_setzero_pd()));
    }

    /** Lanes of x clamped to [-limit, limit]; a NaN lane stays NaN. */
    inline __m128d clampSymmetric (__m128d x, double limit) noexcept
    {
        // With the bound as first operand, MINPD and MAXPD pass a NaN second operand through.
        return _mm_max_pd (_mm_set1_pd (-limit), _mm_min_pd (_mm_set1_pd (limit), x));
    }
} // namespace fastmath

} // namespace quoril
