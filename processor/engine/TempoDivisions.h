/*
    The note divisions that lock a time to the host's tempo, each with its name
    and its length in beats (quarter notes), and the choice lists of the three
    tempo-locked units: the LFO's division, the arpeggiator's rate and the note
    repeat's rate. Each list gives, for its index, a division of the one table.

    Lengths are written as the exact ratios they stand for (8.0 / 3.0 for a
    whole-note triplet), so every unit computes with the same doubles.
*/
#pragma once

#include <algorithm>
#include <array>

namespace quoril
{

enum class TempoDivision : int
{
    off,
    whole, half, quarter, eighth, sixteenth, thirtySecond, sixtyFourth, hundredTwentyEighth,
    dottedWhole, dottedHalf, dottedQuarter, dottedEighth, dottedSixteenth, dottedThirtySecond,
    tripletWhole, tripletHalf, tripletQuarter, tripletEighth, tripletSixteenth, tripletThirtySecond
};

struct TempoDivisionInfo
{
    const char* name;  // as the LFO's division is shown: "1/4", "1/4." dotted, "1/4T" triplet
    double beats;      // length in quarter notes; 0 for "OFF"
};

/** Every division, at the position of its TempoDivision value. */
constexpr std::array<TempoDivisionInfo, 21> tempoDivisions {{
    { "OFF", 0.0 },
    { "1/1", 4.0 }, { "1/2", 2.0 }, { "1/4", 1.0 }, { "1/8", 0.5 }, { "1/16", 0.25 },
    { "1/32", 0.125 }, { "1/64", 0.0625 }, { "1/128", 0.03125 },
    { "1/1.", 6.0 }, { "1/2.", 3.0 }, { "1/4.", 1.5 }, { "1/8.", 0.75 }, { "1/16.", 0.375 }, { "1/32.", 0.1875 },
    { "1/1T", 8.0 / 3.0 }, { "1/2T", 4.0 / 3.0 }, { "1/4T", 2.0 / 3.0 }, { "1/8T", 1.0 / 3.0 },
    { "1/16T", 1.0 / 6.0 }, { "1/32T", 1.0 / 12.0 },
}};

constexpr const TempoDivisionInfo& divisionInfo (TempoDivision d) noexcept
{
    return tempoDivisions[(size_t) d];
}

namespace detail
{
    /** The division at an index of a choice list, the index clamped into the list. */
    template <size_t n>
    constexpr TempoDivision choose (const std::array<TempoDivision, n>& list, int index) noexcept
    {
        return list[(size_t) std::clamp (index, 0, (int) n - 1)];
    }
} // namespace detail

//==============================================================================
/** The LFO's division choices 0..14; 0 ("OFF") leaves the free rate in charge. */
constexpr std::array<TempoDivision, 15> lfoDivisions {
    TempoDivision::off,
    TempoDivision::whole, TempoDivision::half, TempoDivision::quarter, TempoDivision::eighth,
    TempoDivision::sixteenth, TempoDivision::thirtySecond, TempoDivision::sixtyFourth, TempoDivision::hundredTwentyEighth,
    TempoDivision::dottedQuarter, TempoDivision::dottedEighth, TempoDivision::dottedSixteenth,
    TempoDivision::tripletQuarter, TempoDivision::tripletEighth, TempoDivision::tripletSixteenth
};

/** One LFO cycle in beats for a division index (clamped to 0..14); 0 for "OFF". */
constexpr double lfoDivisionBeats (int index) noexcept
{
    return divisionInfo (detail::choose (lfoDivisions, index)).beats;
}

/** The name of an LFO division index (clamped to 0..14): "OFF", "1/1" .. "1/128",
    "1/4." .. "1/16.", "1/4T" .. "1/16T". */
constexpr const char* lfoDivisionName (int index) noexcept
{
    return divisionInfo (detail::choose (lfoDivisions, index)).name;
}

//==============================================================================
/** The arpeggiator's rate choices 0..12; 0 means the arpeggiator is off. */
constexpr std::array<TempoDivision, 13> arpRates {
    TempoDivision::off,
    TempoDivision::whole, TempoDivision::half, TempoDivision::quarter, TempoDivision::eighth,
    TempoDivision::sixteenth, TempoDivision::thirtySecond,
    TempoDivision::dottedQuarter, TempoDivision::dottedEighth, TempoDivision::dottedSixteenth,
    TempoDivision::tripletQuarter, TempoDivision::tripletEighth, TempoDivision::tripletSixteenth
};

/** Arpeggiator step length in beats for a rate index (clamped to 0..12); 0 for off. */
constexpr double arpStepBeats (int rateIndex) noexcept
{
    return divisionInfo (detail::choose (arpRates, rateIndex)).beats;
}

//==============================================================================
/** The note repeat's rate choices 0..20. Index 0, "FREE", repeats every half beat. */
constexpr std::array<TempoDivision, 21> noteRepeatRates {
    TempoDivision::eighth,
    TempoDivision::whole, TempoDivision::half, TempoDivision::quarter, TempoDivision::eighth,
    TempoDivision::sixteenth, TempoDivision::thirtySecond, TempoDivision::sixtyFourth, TempoDivision::hundredTwentyEighth,
    TempoDivision::tripletWhole, TempoDivision::tripletHalf, TempoDivision::tripletQuarter,
    TempoDivision::tripletEighth, TempoDivision::tripletSixteenth, TempoDivision::tripletThirtySecond,
    TempoDivision::dottedWhole, TempoDivision::dottedHalf, TempoDivision::dottedQuarter,
    TempoDivision::dottedEighth, TempoDivision::dottedSixteenth, TempoDivision::dottedThirtySecond
};

/** Note-repeat interval in beats for a rate index (clamped to 0..20). */
constexpr double noteRepeatBeats (int rateIndex) noexcept
{
    return divisionInfo (detail::choose (noteRepeatRates, rateIndex)).beats;
}

} // namespace quoril
