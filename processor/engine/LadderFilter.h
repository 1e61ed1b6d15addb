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

    The sample-to-sample feedback (stage 4, its tanh, u, tanh u, back to stage 4)
    is the chain the processor waits on, so the arithmetic is grouped to keep
    it short: the stages' own terms are computed aside, and stage 4 is expanded
    in powers of g; the results equal the stage-by-stage form up to rounding.
*/
#pragma once

#include "FastMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quoril
{

class LadderFilter
{
public:
    /** Sets the sample rate (Hz, > 0), clears the states and forgets the coefficients. */
    void prepare (double newSampleRate) noexcept
    {
        jassert (newSampleRate > 0.0);
        sampleRate = newSampleRate;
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
        lastCutoffInput = lastResonanceInput = std::numeric_limits<double>::quiet_NaN();
    }

    /** Filters one stereo sample (lane 0 left, lane 1 right).
        cutoffHz: clamped to 20 .. 0.45 fs; resonance: clamped to 0..1.
        Always inlined: inside a large per-sample render the compiler would otherwise
        call it, and every vector register live around the call would be spilled. */
    [[gnu::always_inline]] __m128d processSample (__m128d input, double cutoffHz, double resonance) noexcept
    {
        using namespace fastmath;
        jassert (sampleRate > 0.0);   // 0 until prepared

        updateCoefficients (cutoffHz, resonance);
        const auto g = _mm_set1_pd (cutoffCoefficient);
        const auto x = zeroNonFinite (input);

        auto s1 = _mm_load_pd (stage1), s2 = _mm_load_pd (stage2);
        auto s3 = _mm_load_pd (stage3), s4 = _mm_load_pd (stage4);

        // A state that is not finite counts as 0. The states are stored clamped, so this
        // only happens if something else wrote them: one test of their sum covers all four.
        if (_mm_movemask_pd (finiteMask (_mm_add_pd (_mm_add_pd (s1, s2), _mm_add_pd (s3, s4)))) != 3)
        {
            s1 = zeroNonFinite (s1);
            s2 = zeroNonFinite (s2);
            s3 = zeroNonFinite (s3);
            s4 = zeroNonFinite (s4);
        }

        // tanh of each state before the update, as argument x ratio; tanh (s4) is also
        // tanh of the fed-back output. Stage 4 first: the feedback waits for it.
        const auto own = [g] (__m128d s, TanhParts t) { return _mm_sub_pd (s, _mm_mul_pd (_mm_mul_pd (g, t.argument), t.ratio)); };
        const auto p4 = tanhParts (s4);

        // u = x - k tanh (y), the fed-back output y being stage 4. Without resonance u is x
        // exactly, and leaving the term out spares the feedback path a whole tanh.
        const auto u = feedback == 0.0 ? x : _mm_sub_pd (x, _mm_mul_pd (_mm_mul_pd (_mm_set1_pd (feedback), p4.argument), p4.ratio));
        const auto pu = tanhParts (u);

        // Each stage's own part, s_i - g tanh s_i (s_i' = s_i + g (in_i - tanh s_i)).
        const auto r4 = own (s4, p4);
        const auto r1 = own (s1, tanhParts (s1));
        const auto r2 = own (s2, tanhParts (s2));
        const auto r3 = own (s3, tanhParts (s3));

        // s1' = r1 + g tanh u, s2' = r2 + g s1', s3' = r3 + g s2', s4' = r4 + g s3'. Stage 4 is
        // expanded, s4' = (r4 + g r3 + g^2 r2 + g^3 r1) + g^4 tanh u, so the next sample's
        // feedback waits for one multiply and one add after tanh u, not for four stages.
        const auto n1 = _mm_add_pd (r1, _mm_mul_pd (_mm_mul_pd (g, pu.argument), pu.ratio));
        const auto n2 = _mm_add_pd (r2, _mm_mul_pd (g, n1));
        const auto n3 = _mm_add_pd (r3, _mm_mul_pd (g, n2));
        const auto rest = _mm_add_pd (r4, _mm_mul_pd (g, _mm_add_pd (r3, _mm_mul_pd (g, _mm_add_pd (r2, _mm_mul_pd (g, r1))))));
        const auto n4 = _mm_add_pd (rest, _mm_mul_pd (_mm_mul_pd (_mm_set1_pd (cutoffCoefficient4), pu.argument), pu.ratio));

        _mm_store_pd (stage1, clampSymmetric (n1, stateLimit));
        _mm_store_pd (stage2, clampSymmetric (n2, stateLimit));
        _mm_store_pd (stage3, clampSymmetric (n3, stateLimit));

        const auto output = clampSymmetric (n4, stateLimit);
        _mm_store_pd (stage4, output);
        return output;
    }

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
        // The same cutoff and resonance as on the last sample clamp to the same values,
        // which the check below has already taken in: nothing can change.
        if (cutoffHz == lastCutoffInput && resonance == lastResonanceInput)
            return;

        lastCutoffInput = cutoffHz;
        lastResonanceInput = resonance;

        const auto fc = cutoffHz >= 20.0 ? std::min (cutoffHz, maximumCutoff) : 20.0;
        const auto res = resonance >= 0.0 ? std::min (resonance, 1.0) : 0.0;

        if (std::abs (fc - lastCutoff) > 0.001 || std::abs (res - lastResonance) > 0.001)
        {
            cutoffCoefficient = fastmath::tanh (piOverSampleRate * fc);
            cutoffCoefficient4 = cutoffCoefficient * cutoffCoefficient * cutoffCoefficient * cutoffCoefficient;
            feedback = 5.2 * res;
            lastCutoff = fc;
            lastResonance = res;
        }
    }

    double cutoffCoefficient4 = 0.0;   // g^4
    double lastCutoffInput = std::numeric_limits<double>::quiet_NaN();      // the last sample's cutoff and
    double lastResonanceInput = std::numeric_limits<double>::quiet_NaN();   // resonance, before clamping
    double sampleRate = 0.0;         // Hz; 0 until prepared
    double piOverSampleRate = 0.0;
    double maximumCutoff = 0.0;      // 0.45 fs
};

} // namespace quoril
