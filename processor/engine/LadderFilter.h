/*
    The voice's two four-stage non-linear ladder low-pass filters, left and
    right, computed together in the two lanes of SSE2 doubles.

    Per channel, with g = tanh (pi fc / fs), k = 5.2 x resonance and y the
    previous output (stage 4):
        u  = x - k tanh (y)
        s1 = s1 + g (tanh (u) - tanh (s1))
        s2 = s2 + g (s1' - tanh (s2))
        s3 = s3 + g (s2' - tanh (s3))
        s4 = s4 + g (s3' - tanh (s4))
    where every tanh of a stage takes the stage's value before the update and
    s1', s2', s3' are the new values; the four new states are then clamped to
    -10..10 and the output is stage 4. Because the previous output is stage 4,
    tanh (y) and tanh (s4) are one evaluation: five tanh per channel per sample.

    Both channels share one cutoff and one resonance, so the coefficients are
    computed once for the pair and only when the cutoff moves by more than
    0.001 Hz or the resonance by more than 0.001. The cutoff is clamped to
    20 Hz .. 0.45 fs and the resonance to 0..1 (a NaN cutoff counts as 20 Hz and
    a NaN resonance as 0, so the cache never holds NaN). A non-finite input
    counts as 0 and a non-finite state is cleared before use, so the output is
    always finite and within +-10. No latency.
*/
#pragma once

#include "FastMath.h"

#include <algorithm>
#include <cmath>

namespace quoril
{

class LadderFilter
{
public:
    /** Sets the sample rate (Hz, > 0), clears the states and forgets the coefficients. */
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
        piOverSampleRate = 3.141592653589793 / sampleRate;
        maximumCutoff = 0.45 * sampleRate;
        reset();
    }

    /** Clears the states; the coefficients are recomputed on the next sample. */
    void reset() noexcept
    {
        for (auto* stage : { stage1, stage2, stage3, stage4 })
            stage[0] = stage[1] = 0.0;

        lastCutoff = -1.0;
        lastResonance = -1.0;
    }

    /** Filters one stereo sample (lane 0 left, lane 1 right).
        cutoffHz: clamped to 20 .. 0.45 fs; resonance: clamped to 0..1. */
    __m128d processSample (__m128d input, double cutoffHz, double resonance) noexcept
    {
        using namespace fastmath;

        updateCoefficients (cutoffHz, resonance);

        const auto x = zeroNonFinite (input);
        auto s1 = zeroNonFinite (_mm_load_pd (stage1));
        auto s2 = zeroNonFinite (_mm_load_pd (stage2));
        auto s3 = zeroNonFinite (_mm_load_pd (stage3));
        auto s4 = zeroNonFinite (_mm_load_pd (stage4));

        // tanh of each stage before the update; tanh (s4) is also tanh of the fed-back output.
        const auto t1 = fastmath::tanh (s1);
        const auto t2 = fastmath::tanh (s2);
        const auto t3 = fastmath::tanh (s3);
        const auto t4 = fastmath::tanh (s4);

        const auto g = _mm_set1_pd (cutoffCoefficient);
        const auto u = _mm_sub_pd (x, _mm_mul_pd (_mm_set1_pd (feedback), t4));    // u = x - k tanh (y)

        s1 = _mm_add_pd (s1, _mm_mul_pd (g, _mm_sub_pd (fastmath::tanh (u), t1))); // s1 += g (tanh u - tanh s1)
        s2 = _mm_add_pd (s2, _mm_mul_pd (g, _mm_sub_pd (s1, t2)));                 // s2 += g (s1' - tanh s2)
        s3 = _mm_add_pd (s3, _mm_mul_pd (g, _mm_sub_pd (s2, t3)));                 // s3 += g (s2' - tanh s3)
        s4 = _mm_add_pd (s4, _mm_mul_pd (g, _mm_sub_pd (s3, t4)));                 // s4 += g (s3' - tanh s4)

        _mm_store_pd (stage1, clampSymmetric (s1, stateLimit));
        _mm_store_pd (stage2, clampSymmetric (s2, stateLimit));
        _mm_store_pd (stage3, clampSymmetric (s3, stateLimit));

        const auto output = clampSymmetric (s4, stateLimit);
        _mm_store_pd (stage4, output);
        return output;
    }

    /** Filters one stereo sample in place. */
    void processSample (double& left, double& right, double cutoffHz, double resonance) noexcept
    {
        const auto output = processSample (_mm_set_pd (right, left), cutoffHz, resonance);
        left = _mm_cvtsd_f64 (output);
        right = _mm_cvtsd_f64 (_mm_unpackhi_pd (output, output));
    }

    /** The previous output of a channel (0 left, 1 right): stage 4. */
    double lastOutput (int channel) const noexcept { return stage4[channel & 1]; }

    //==============================================================================
    // Integrator states, index 0 left and 1 right, each within -10..10.
    alignas (16) double stage1[2] {};
    alignas (16) double stage2[2] {};
    alignas (16) double stage3[2] {};
    alignas (16) double stage4[2] {};

    double cutoffCoefficient = 0.0;   // g = tanh (pi lastCutoff / fs), 0..tanh (0.45 pi)
    double feedback = 0.0;            // k = 5.2 x lastResonance, 0..5.2
    double lastCutoff = -1.0;         // Hz the coefficients belong to; -1: none yet
    double lastResonance = -1.0;      // resonance the coefficients belong to; -1: none yet

    static constexpr double stateLimit = 10.0;

private:
    void updateCoefficients (double cutoffHz, double resonance) noexcept
    {
        const auto fc = cutoffHz >= 20.0 ? std::min (cutoffHz, maximumCutoff) : 20.0;
        const auto res = resonance >= 0.0 ? std::min (resonance, 1.0) : 0.0;

        if (std::abs (fc - lastCutoff) > 0.001 || std::abs (res - lastResonance) > 0.001)
        {
            cutoffCoefficient = fastmath::tanh (piOverSampleRate * fc);
            feedback = 5.2 * res;
            lastCutoff = fc;
            lastResonance = res;
        }
    }

    double sampleRate = 44100.0;
    double piOverSampleRate = 3.141592653589793 / 44100.0;
    double maximumCutoff = 0.45 * 44100.0;
};

} // namespace quoril
