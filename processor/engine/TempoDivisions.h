/*
    The names of the LFO's tempo divisions, by the index the lfo_division
    parameter holds: 0 is "OFF" (the free rate), then whole to 1/128 notes,
    the dotted divisions (trailing ".") and the triplets (trailing "T").
*/
#pragma once

#include <array>

namespace quoril
{

inline constexpr std::array<const char*, 15> lfoDivisionNames {
    "OFF", "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64", "1/128",
    "1/4.", "1/8.", "1/16.",
    "1/4T", "1/8T", "1/16T"
};

/** The name of the LFO division at the index, limited to 0..14. */
constexpr const char* lfoDivisionName (int index) noexcept
{
    return lfoDivisionNames[(size_t) (index < 0 ? 0 : (index > 14 ? 14 : index))];
}

} // namespace quoril
