/*
    The engine's pure maths: note to frequency, the semitone-to-ratio function,
    the sine tables with their lookups, the PolyBLEP residual, and the sample
    arithmetic of the arpeggiator's and note repeat's clocks (their divisions
    are in TempoDivisions.h).

    Each table lives in a function-local static, built once under the language's
    thread-safe initialisation. The engine builds all of them in its constructor
    (message thread), so the audio thread only ever reads finished tables.
*/
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace quoril
{

/** f(n) = 440 * 2^((n - 69) / 12) Hz, for a MIDI note number. */
inline double noteToFrequency (int note) noexcept
{
    return 440.0 * std::pow (2.0, (note - 69) * (1.0 / 12.0));
}

//==============================================================================
/** Table size of both sine tables: one cycle in 2048 steps of 2 pi / 2048. */
constexpr int sineTableSize = 2048;

/** Entry i = sin (2 pi i / 2048), i = 0..2047: the oscillators' and the LFO's sine, read without interpolation. */
inline const std::array<double, sineTableSize>& oscillatorSineTable() noexcept
{
    static const auto table = []
    {
        std::array<double, sineTableSize> t {};
        for (int i = 0; i < sineTableSize; ++i)
            t[(size_t) i] = std::sin (0.0030679615757712823 * i);
        return t;
    }();

    return table;
}

/** The oscillator sine at a phase in cycles, 0 <= phase <= 1: a plain table read. */
inline double oscillatorSine (double phase) noexcept
{
    return oscillatorSineTable()[(size_t) ((int) (sineTableSize * phase) & (sineTableSize - 1))];
}

/** Entry i = sin (2 pi i / 2048), i = 0..2048: the last entry closes the cycle for interpolation. */
inline const std::array<double, sineTableSize + 1>& getSineTable() noexcept
{
    static const auto table = []
    {
        std::array<double, sineTableSize + 1> t {};
        for (int i = 0; i <= sineTableSize; ++i)
            t[(size_t) i] = std::sin (0.0030679615757712823 * i);
        return t;
    }();

    return table;
}

/** Sine of a phase in cycles, linearly interpolated; 0 for a phase that is not finite. */
inline double sineLookup (double phaseInCycles) noexcept
{
    if (! std::isfinite (phaseInCycles))
        return 0.0;

    const auto& table = getSineTable();
    const double p = phaseInCycles - std::floor (phaseInCycles);  // 0..1 inclusive: p can round up to 1
    const double position = sineTableSize * p;
    const int k = (int) position;
    const int i = k & (sineTableSize - 1);
    const double frac = position - k;
    return table[(size_t) i] + frac * (table[(size_t) i + 1] - table[(size_t) i]);
}

/** Cosine of a phase in cycles: the sine a quarter cycle later. */
inline double cosineLookup (double phaseInCycles) noexcept
{
    return sineLookup (phaseInCycles + 0.25);
}

//==============================================================================
/** Entry j = 2^((j - 64) / 12), j = 0..127: the whole semitones of semitonesToRatio. */
inline const std::array<double, 128>& semitoneRatioTable() noexcept
{
    static const auto table = []
    {
        std::array<double, 128> t {};
        for (int j = 0; j < 128; ++j)
            t[(size_t) j] = std::pow (2.0, (j - 64) / 12.0);
        return t;
    }();

    return table;
}

/** 2^(semitones / 12) from a table of whole semitones and a four-term series for the
    fraction (below 1e-8 relative error). Whole parts outside -64..63 saturate at the
    table's ends; NaN gives 1 (no change of pitch). */
inline double semitonesToRatio (double semitones) noexcept
{
    if (std::isnan (semitones))
        return 1.0;

    // The whole part towards zero and the fraction with the sign of x, as modf splits
    // them, without the library call: beyond 2^52 every double is whole, so clamping
    // there changes nothing (and turns an infinity into a saturating whole part).
    const double x = std::max (-4.5e15, std::min (semitones, 4.5e15));
    const double whole = (double) (long long) x;
    const double fraction = x - whole;

    // Clamped in double before the conversion, so no value can index outside the table.
    const int j = (int) std::min (127.0, std::max (0.0, whole + 64.0));

    constexpr double a = 0.05776226504666211;  // ln 2 / 12
    const double y = a * fraction;
    const double series = 1.0 + y * (1.0 + y * (0.5 + y * (1.0 / 6.0 + y * (1.0 / 24.0))));
    return semitoneRatioTable()[(size_t) j] * series;
}

//==============================================================================
/** PolyBLEP residual at phase t (cycles, 0..1) for a phase increment dt (cycles per
    sample): the correction that rounds off a unit step at the cycle's start. */
inline double polyBlep (double t, double dt) noexcept
{
    if (dt <= 0.0)
        return 0.0;

    if (t < dt)
    {
        const double x = t / dt;
        return 2.0 * x - x * x - 1.0;
    }

    if (t > 1.0 - dt)
    {
        const double x = (t - 1.0) / dt;
        return x * x + 2.0 * x + 1.0;
    }

    return 0.0;
}

//==============================================================================
/** Slack, in samples, when a clock compares an elapsed time with a length.

    Lengths in samples are rarely whole numbers (a sixteenth at 120 bpm and
    44.1 kHz is 5512.5 samples; a triplet at 90 bpm and 48 kHz is 10666.67), and
    a sum of rounded lengths can land a hair past the whole sample it stands
    for. A millionth of a sample keeps such rounding from moving an onset or a
    release by a whole sample, and is far too small to be heard or to shorten
    any real length.
*/
constexpr double clockToleranceSamples = 1.0e-6;

/** Length in samples of a span of beats at a tempo (beats per minute, > 0). */
constexpr double beatsToSamples (double beats, double bpm, double sampleRate) noexcept
{
    return beats / (bpm * (1.0 / 60.0)) * sampleRate;
}

//==============================================================================
/** Builds every table now; called off the audio thread before the first block. */
inline void buildTables() noexcept
{
    oscillatorSineTable();
    getSineTable();
    semitoneRatioTable();
}

} // namespace quoril
