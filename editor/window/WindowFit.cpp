#include "WindowFit.h"
#include "editor/desktop/NativeWindows.h"

#include <cmath>

namespace quoril::editor
{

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

ScreenRoom screenRoomFor (const juce::Component& component)
{
    ScreenRoom room;
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return room;

    auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForRect (component.getScreenBounds());

    if (display == nullptr)
        return room;

    room.workArea = display->userArea;

   #if JUCE_LINUX || JUCE_BSD
    // The framework takes a display's whole area for its user area on Linux: the
    // window manager knows the part its panels leave free.
    const auto [workArea, frame] = quoril::editor::askTheWindowManager (*peer);

    if (workArea.has_value() && ! workArea->isEmpty())
    {
        const auto logical = displays.physicalToLogical (*workArea, display);

        if (const auto free = room.workArea.getIntersection (logical); ! free.isEmpty())
            room.workArea = free;
    }

    if (frame.has_value())
    {
        room.frameKnown = true;
        const auto toLogical = [scale = display->scale] (long v) { return juce::roundToInt ((double) v / scale); };
        room.frame = { toLogical ((*frame)[2]), toLogical ((*frame)[0]), toLogical ((*frame)[3]), toLogical ((*frame)[1]) };
    }
   #endif

    return room;
}

} // namespace quoril::editor
