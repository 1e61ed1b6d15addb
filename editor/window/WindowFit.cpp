#include "WindowFit.h"
#include "editor/desktop/NativeWindows.h"

#include <algorithm>
#include <cmath>

namespace quoril::editor
{

float largestScaleThatFits (float wantedScale, juce::Rectangle<int> sizeAtOne, const ScreenRoom& room)
{
    constexpr float smallest = 0.25f;

    if (room.workArea.isEmpty() || sizeAtOne.isEmpty())
        return wantedScale;

    const auto inside = room.hostSurround.subtractedFrom (room.frame.subtractedFrom (room.workArea));
    const auto fit = std::min ((double) inside.getWidth() / sizeAtOne.getWidth(),
                               (double) inside.getHeight() / sizeAtOne.getHeight());

    // Rounded down to 1/10000, so that the window's size, rounded up to whole
    // pixels, still fits.
    const auto fitting = (float) (std::floor (fit * 10000.0) / 10000.0);
    return std::max (smallest, std::min (wantedScale, fitting));
}

void HostSurround::reset() noexcept
{
    previous.reset();
    waitingForWidth = waitingForHeight = false;
    surround = {};
}

juce::BorderSize<int> HostSurround::update (juce::Rectangle<int> topLevel, juce::Rectangle<int> view) noexcept
{
    const Read now { topLevel, view };

    // What the top-level adds on each side; nothing where the view reaches past it
    // (a host that shows only part of the view).
    const juce::BorderSize<int> sides (std::max (0, view.getY()), std::max (0, view.getX()),
                                       std::max (0, topLevel.getHeight() - view.getBottom()),
                                       std::max (0, topLevel.getWidth() - view.getRight()));

    if (! previous.has_value())
    {
        previous = now;
        surround.setTop (sides.getTop());
        surround.setLeft (sides.getLeft());
        return surround;
    }

    // The view's size changed: the host follows with its window, in the same
    // interval or later. The top-level changed alone: the host followed, or changed
    // its own window.
    const auto trackTheHost = [] (bool& waiting, int viewSize, int viewBefore, int topSize, int topBefore)
    {
        if (viewSize != viewBefore)
            waiting = (topSize == topBefore);
        else if (topSize != topBefore)
            waiting = false;
    };

    trackTheHost (waitingForWidth, view.getWidth(), previous->view.getWidth(), topLevel.getWidth(),
                  previous->topLevel.getWidth());
    trackTheHost (waitingForHeight, view.getHeight(), previous->view.getHeight(), topLevel.getHeight(),
                  previous->topLevel.getHeight());

    const auto holdsStill = (*previous == now);
    previous = now;

    if (! holdsStill)
        return surround;

    if (! waitingForWidth)
    {
        surround.setLeft (sides.getLeft());
        surround.setRight (sides.getRight());
    }

    if (! waitingForHeight)
    {
        surround.setTop (sides.getTop());
        surround.setBottom (sides.getBottom());
    }

    return surround;
}

ScreenRoom screenRoomFor (const juce::Component& component, juce::Rectangle<int> sizeAtOne, HostSurround& hostSurround)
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
    const auto view = quoril::editor::askTheWindowManager (*peer);

    if (view.workArea.has_value() && ! view.workArea->isEmpty())
    {
        const auto logical = displays.physicalToLogical (*view.workArea, display);

        if (const auto free = room.workArea.getIntersection (logical); ! free.isEmpty())
            room.workArea = free;
    }

    const auto toLogical = [scale = display->scale] (long v) { return juce::roundToInt ((double) v / scale); };

    if (view.frame.has_value())
    {
        const auto& frame = *view.frame;   // left, right, top, bottom
        room.frameKnown = true;
        room.frame = { toLogical (frame[2]), toLogical (frame[0]), toLogical (frame[3]), toLogical (frame[1]) };
    }

    const auto ownSize = sizeAtOne.toFloat().transformedBy (component.getTransform())
                         * (float) peer->getPlatformScaleFactor();
    const auto atItsOwnSize = std::abs (ownSize.getWidth() - (float) view.viewInTopLevel.getWidth()) <= 2.0f
                              && std::abs (ownSize.getHeight() - (float) view.viewInTopLevel.getHeight()) <= 2.0f;

    if (view.topLevel.has_value() && atItsOwnSize)
        hostSurround.update (*view.topLevel, view.viewInTopLevel);

    const auto surround = hostSurround.get();
    room.hostSurround = { toLogical (surround.getTop()), toLogical (surround.getLeft()), toLogical (surround.getBottom()),
                          toLogical (surround.getRight()) };
   #else
    juce::ignoreUnused (sizeAtOne, hostSurround);
   #endif

    return room;
}

} // namespace quoril::editor
