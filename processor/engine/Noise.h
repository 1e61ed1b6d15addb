/*
    The voice's noise source: white, pink or brown, one sample per call.

    White is uniform in [-1, 1). Pink runs white through Paul Kellet's refined
    filter (six one-pole sections and a one-sample delayed term, published
    coefficients), scaled by 0.11. Brown is a random walk of white in steps of
    0.02 clamped to -1..1, scaled by 3.5, so it stays within -3.5..3.5.
*/
#pragma once

#include "RandomSequence.h"

#include <juce_core/juce_core.h>

#include <array>

namespace quoril
{

struct NoiseState
{
    enum Type : int { white = 0, pink = 1, brown = 2 };

    RandomSequence random;              // source of the white values
    std::array<double, 7> pinkState {}; // b0..b5 one-pole states, b6 the delayed term
    double brownState = 0.0;            // -1..1, the brown walk

    /** One noise sample of the given type (any other type gives 0; a value is still drawn). */
    double processSample (int type) noexcept
    {
        const double w = 2.0 * (double) random.nextFloat() - 1.0;

        switch (type)
        {
            case white:
                return w;

            case pink:
            {
                auto& b = pinkState;
                b[0] = 0.99886 * b[0] + w * 0.0555179;
                b[1] = 0.99332 * b[1] + w * 0.0750759;
                b[2] = 0.96900 * b[2] + w * 0.1538520;
                b[3] = 0.86650 * b[3] + w * 0.3104856;
                b[4] = 0.55000 * b[4] + w * 0.5329522;
                b[5] = -0.7616 * b[5] - w * 0.0168980;
                const double sum = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362;
                b[6] = w * 0.115926;
                return 0.11 * sum;
            }

            case brown:
                brownState = juce::jlimit (-1.0, 1.0, brownState + 0.02 * w);
                return 3.5 * brownState;

            default:
                return 0.0;
        }
    }
};

} // namespace quoril
