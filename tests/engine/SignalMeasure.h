/*
    Measurements on rendered test signals.
*/
#pragma once

#include <cmath>
#include <vector>

namespace quoril::test
{

constexpr double twoPi = 6.283185307179586;

inline double toDecibels (double gain) { return 20.0 * std::log10 (gain); }

/** Amplitude of the component at frequencyHz, by correlation with a sine and a
    cosine over the samples from start on (use a whole number of periods). */
inline double amplitudeAt (const std::vector<double>& signal, double frequencyHz, double sampleRate, size_t start = 0)
{
    double re = 0.0, im = 0.0;

    for (size_t n = start; n < signal.size(); ++n)
    {
        const auto phase = twoPi * frequencyHz * (double) n / sampleRate;
        re += signal[n] * std::cos (phase);
        im += signal[n] * std::sin (phase);
    }

    return 2.0 * std::hypot (re, im) / (double) (signal.size() - start);
}

/** Mean frequency from the upward zero crossings after start (linear interpolation). */
inline double zeroCrossingFrequency (const std::vector<double>& signal, double sampleRate, size_t start = 0)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (size_t n = start + 1; n < signal.size(); ++n)
    {
        if (signal[n - 1] < 0.0 && signal[n] >= 0.0)
        {
            const auto at = (double) (n - 1) + signal[n - 1] / (signal[n - 1] - signal[n]);

            if (first < 0.0)
                first = at;
            else
                ++crossings;

            last = at;
        }
    }

    return crossings > 0 ? sampleRate * crossings / (last - first) : 0.0;
}

} // namespace quoril::test
