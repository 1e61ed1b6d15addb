/*
    A Hann-windowed power spectrum for the tests that look at frequency content.
    A plain radix-2 FFT: the tests link only the plug-in's own code.
*/
#pragma once

#include <cmath>
#include <complex>
#include <vector>

namespace quoril::test
{

/** Power of each bin 0..N/2 of the first N = 2^order samples, Hann windowed. */
inline std::vector<double> powerSpectrum (const std::vector<double>& signal, int order)
{
    const size_t size = (size_t) 1 << order;
    const double pi = 3.14159265358979323846;
    std::vector<std::complex<double>> data (size);

    for (size_t i = 0; i < size; ++i)
        data[i] = signal[i] * (0.5 - 0.5 * std::cos (2.0 * pi * (double) i / (double) size));

    // Bit-reversed order, then butterflies of growing length.
    for (size_t i = 1, j = 0; i < size; ++i)
    {
        size_t bit = size >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (data[i], data[j]);
    }

    for (size_t length = 2; length <= size; length <<= 1)
    {
        const auto step = std::polar (1.0, -2.0 * pi / (double) length);
        for (size_t start = 0; start < size; start += length)
        {
            std::complex<double> w (1.0, 0.0);
            for (size_t k = 0; k < length / 2; ++k)
            {
                const auto even = data[start + k];
                const auto odd = data[start + k + length / 2] * w;
                data[start + k] = even + odd;
                data[start + k + length / 2] = even - odd;
                w *= step;
            }
        }
    }

    std::vector<double> power (size / 2 + 1);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = std::norm (data[k]);

    return power;
}

} // namespace quoril::test
