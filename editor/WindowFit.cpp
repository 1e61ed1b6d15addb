#include "WindowFit.h"

#include <cmath>

float largestScaleThatFits (float wantedScale, juce::Rectangle<int> sizeAtOne, const ScreenRoom& room)
{
    constexpr float smallest = 0.25f;

    if (room.workArea.isEmpty() || sizeAtOne.isEmpty())
        return wantedScale;

    const auto inside = room.frame.subtractedFrom (room.workArea);
    const auto fit = std::min ((double) inside.getWidth() / sizeAtOne.getWidth(),
                               (double) inside.getHeight() / sizeAtOne.getHeight());

    // Rounded down to 1/10000, so that the window's size, rounded up to whole
    // pixels, still fits.
    const auto fitting = (float) (std::floor (fit * 10000.0) / 10000.0);
    return std::max (smallest, std::min (wantedScale, fitting));
}
