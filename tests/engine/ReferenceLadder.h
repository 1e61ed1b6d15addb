/*
    One channel of the ladder filter written out plainly, stage after stage,
    with std::tanh or another tanh: the model the fast stereo ladder is checked
    and timed against.
*/
#pragma once

#include <algorithm>
#include <cmath>

namespace quoril::test
{

// One channel's four stage states and its last output persist between calls, so processSample must
// run once per sample, in order, for the filter to evolve correctly.
struct ReferenceLadder
{
    using TanhFunction = double (*) (double);

    explicit ReferenceLadder (double rate, TanhFunction tanhFunction = [] (double x) { return std::tanh (x); })
        : sampleRate (rate), tanhOf (tanhFunction)
    {
    }

    double sampleRate = 44100.0;
    TanhFunction tanhOf;
    double stage1 = 0.0, stage2 = 0.0, stage3 = 0.0, stage4 = 0.0, lastOutput = 0.0;
    double cutoffCoefficient = 0.0, feedback = 0.0, lastCutoff = -1.0, lastResonance = -1.0;

    double processSample (double x, double fc, double res)
    {
        if (! std::isfinite (x))
            x = 0.0;

        // Cutoff is held between 20 Hz and 0.45 times the sample rate; at 44100 Hz the top is
        // 19845 Hz.
        fc = fc < 20.0 ? 20.0 : std::min (fc, 0.45 * sampleRate);
        res = std::clamp (res, 0.0, 1.0);

        for (auto* s : { &stage1, &stage2, &stage3, &stage4 })
            if (! std::isfinite (*s))
                *s = 0.0;

        const auto y = std::isfinite (lastOutput) ? lastOutput : 0.0;

        // Coefficients are redesigned only when cutoff or resonance moves by more than 0.001;
        // lastCutoff and lastResonance start at -1, so the first call always designs them.
        if (std::abs (fc - lastCutoff) > 0.001 || std::abs (res - lastResonance) > 0.001)
        {
            // With std::tanh at 1000 Hz and 44100 Hz, pi * fc / rate is about 0.0712 and its tanh
            // about 0.0711.
            cutoffCoefficient = tanhOf (3.141592653589793 * fc / sampleRate);
            feedback = 5.2 * res;
            lastCutoff = fc;
            lastResonance = res;
        }

        const auto g = cutoffCoefficient;
        // All four stages step from the previous states before any is stored; stage 1 takes the
        // saturated feedback input, and each later stage takes the new value of the one before.
        const auto u = x - feedback * tanhOf (y);
        const auto s1 = stage1 + g * (tanhOf (u) - tanhOf (stage1));
        const auto s2 = stage2 + g * (s1 - tanhOf (stage2));
        const auto s3 = stage3 + g * (s2 - tanhOf (stage3));
        const auto s4 = stage4 + g * (s3 - tanhOf (stage4));

        stage1 = std::clamp (s1, -10.0, 10.0);
        stage2 = std::clamp (s2, -10.0, 10.0);
        stage3 = std::clamp (s3, -10.0, 10.0);
        stage4 = std::clamp (s4, -10.0, 10.0);
        lastOutput = stage4;
        return lastOutput;
    }
};

} // namespace quoril::test
