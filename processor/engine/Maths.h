/*
    Pure maths shared by the engine's blocks: tables and conversions, no state.
*/
#pragma once

#include <algorithm>
#include <array>

namespace quoril
{

/** Slack, in samples, when a clock compares an elapsed time with a length.

    Lengths in samples are rarely whole numbers (a sixteenth at 120 bpm and
    44.1 kHz is 5512.5 samples; a triplet at 90 bpm and 48 kHz is 10666.67), and
    a sum of rounded lengths can land a hair past the whole sample it stands
    for. A millionth of a sample keeps such rounding from moving an onset or a
    release by a whole sample, and is far too small to be heard or to shorten
    any real length.
*/
constexpr double clockToleranceSamples = 1.0e-6;

/** Arpeggiator step length in beats (quarter notes) for the rate index 0..12;
    index 0 means the arpeggiator is off and gives 0. Out-of-range indices are clamped. */
constexpr double arpStepBeats (int rateIndex) noexcept
{
    constexpr std::array<double, 13> beats {
        0.0,                          // off
        4.0, 2.0, 1.0, 0.5, 0.25, 0.125,  // whole .. thirty-second
        1.5, 0.75, 0.375,             // dotted quarter, eighth, sixteenth
        2.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0   // quarter, eighth, sixteenth triplet
    };

    return beats[(size_t) std::clamp (rateIndex, 0, (int) beats.size() - 1)];
}

/** Note-repeat interval in beats for the rate index 0..20 ("FREE", index 0,
    repeats every half beat). Out-of-range indices are clamped. */
constexpr double noteRepeatBeats (int rateIndex) noexcept
{
    constexpr std::array<double, 21> beats {
        0.5,                                                     // "FREE"
        4.0, 2.0, 1.0, 0.5, 0.25, 0.125, 0.0625, 0.03125,        // 1/1 .. 1/128
        8.0 / 3.0, 4.0 / 3.0, 2.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0, 1.0 / 12.0,  // 1/1 T .. 1/32 T
        6.0, 3.0, 1.5, 0.75, 0.375, 0.1875                       // 1/1 D .. 1/32 D
    };

    return beats[(size_t) std::clamp (rateIndex, 0, (int) beats.size() - 1)];
}

/** Length in samples of a span of beats at a tempo (beats per minute, > 0). */
constexpr double beatsToSamples (double beats, double bpm, double sampleRate) noexcept
{
    return beats / (bpm * (1.0 / 60.0)) * sampleRate;
}

} // namespace quoril
