/*
    Table-driven conversions the filter and output blocks read: the semitone
    ratio (key tracking, cutoff modulation) and the interpolated sine and cosine
    (constant-power pan and spread gains).

    These are local copies with the same definition as the voice's shared
    numeric functions, kept in their own namespace so the blocks build and test
    on their own. When the blocks join the voice, every `standin::` call switches
    to the shared function of the same name and this file goes away.
*/
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace quoril::standin
{

/** 2049 entries of sin (2 pi i / 2048); the last closes the cycle for interpolation. */
inline const std::array<double, 2049>& getSineTable()
{
    static const auto table = []
    {
        std::array<double, 2049> t {};
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = std::sin (0.0030679615757712823 * (double) i);
        return t;
    }();

    return table;
}

/** Sine of a phase in cycles, linearly interpolated from the 2048-step table. */
inline double sineLookup (double phaseCycles) noexcept
{
    if (! std::isfinite (phaseCycles))   // keeps the index below defined
        phaseCycles = 0.0;

    const auto& table = getSineTable();
    const auto p = phaseCycles - std::floor (phaseCycles);
    const auto scaled = 2048.0 * p;
    const auto k = (int) scaled;
    const auto i = (size_t) (k & 2047);
    const auto frac = scaled - (double) k;
    return table[i] + frac * (table[i + 1] - table[i]);
}

/** Cosine of a phase in cycles: the sine a quarter cycle later. */
inline double cosineLookup (double phaseCycles) noexcept
{
    return sineLookup (phaseCycles + 0.25);
}

/** 2^(semitones / 12): a 128-entry table of whole semitones (-64..63) times a
    four-term series for the fraction. Whole parts beyond the table saturate;
    NaN gives 1. */
inline double semitonesToRatio (double semitones) noexcept
{
    static const auto table = []
    {
        std::array<double, 128> t {};
        for (size_t j = 0; j < t.size(); ++j)
            t[j] = std::pow (2.0, ((double) j - 64.0) / 12.0);
        return t;
    }();

    if (std::isnan (semitones))
        return 1.0;

    // The whole part towards zero and the fraction with the sign of x, as modf
    // splits them; beyond 2^52 every double is whole, so clamping there changes nothing.
    const auto x = std::max (-4.5e15, std::min (semitones, 4.5e15));
    const auto whole = (double) (long long) x;
    const auto fraction = x - whole;
    const auto index = (int) std::max (0.0, std::min (whole + 64.0, 127.0));

    const auto y = 0.05776226504666211 * fraction;   // ln 2 / 12 per semitone
    const auto series = 1.0 + y * (1.0 + y * (0.5 + y * (1.0 / 6.0 + y * (1.0 / 24.0))));
    return table[(size_t) index] * series;
}

} // namespace quoril::standin
