/*
    The tagline's size: its font height follows its vertical position, a fraction
    of the window's height (0.5 where a pick starts it, 0.97 where it rests).
*/
#pragma once

#include <algorithm>
#include <cmath>

namespace quoril::editor
{

/** 28 - 30 (progress - 0.45) in pixels with one rounding, kept within 10..28;
    not a number gives 10. 26.5 at 0.5, 25 at 0.55, about 12.4 at 0.97. */
inline float taglineFontHeight (float progress) noexcept
{
    const float h = std::fma (-30.0f, progress - 0.45f, 28.0f);
    return h >= 10.0f ? std::min (h, 28.0f) : 10.0f;
}

} // namespace quoril::editor
