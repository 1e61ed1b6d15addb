// The framework's X declarations (its display connection, its dynamically loaded
// Xlib functions) are needed here only: this file asks the window manager for the
// work area and the window's frame.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "WindowFit.h"
#include "XErrorShield.h"

#include <array>
#include <cstring>
#include <optional>

namespace
{
#if JUCE_LINUX || JUCE_BSD
    using namespace juce;

    /** Four 32-bit cardinals of a window property, starting at the given index. */
    std::optional<std::array<long, 4>> fourCardinals (::Display* display, ::Window window, const char* name,
                                                      long firstIndex = 0)
    {
        const auto atom = XWindowSystemUtilities::Atoms::getIfExists (display, name);

        if (atom == None)
            return {};

        XWindowSystemUtilities::GetXProperty property (display, window, atom, firstIndex, 4, false, XA_CARDINAL);

        if (! property.success || property.actualFormat != 32 || property.numItems < 4 || property.data == nullptr)
            return {};

        std::array<long, 4> values {};
        std::memcpy (values.data(), property.data, sizeof (values));
        return values;
    }

    ::Window parentOf (::Display* display, ::Window window)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (X11Symbols::getInstance()->xQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return 0;

        if (children != nullptr)
            X11Symbols::getInstance()->xFree (children);

        return parent;
    }

    /** The desktop's work area (the current desktop's entry of _NET_WORKAREA) and the
        frame extents of the nearest window from this one up that has them, in
        physical pixels. */
    void askTheWindowManager (::Window window, std::optional<Rectangle<int>>& workArea,
                              std::optional<std::array<long, 4>>& frame)
    {
        auto* display = XWindowSystem::getInstance()->getDisplay();

        if (display == nullptr)
            return;

        // The walk reads windows of the host's and the window manager's, which they
        // may destroy at any moment: their errors are taken here, and no window id
        // is kept beyond this call.
        const ScopedXErrorTrap trap;
        XWindowSystemUtilities::ScopedXLock lock;
        const auto root = X11Symbols::getInstance()->xDefaultRootWindow (display);

        long desktop = 0;

        if (const auto atom = XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_CURRENT_DESKTOP"); atom != None)
        {
            XWindowSystemUtilities::GetXProperty current (display, root, atom, 0, 1, false, XA_CARDINAL);

            if (current.success && current.actualFormat == 32 && current.numItems == 1 && current.data != nullptr)
                std::memcpy (&desktop, current.data, sizeof (long));
        }

        if (const auto area = fourCardinals (display, root, "_NET_WORKAREA", 4 * desktop); area.has_value())
            workArea = Rectangle<int> ((int) (*area)[0], (int) (*area)[1], (int) (*area)[2], (int) (*area)[3]);

        for (auto w = window; w != 0 && w != root; w = parentOf (display, w))
        {
            if (const auto extents = fourCardinals (display, w, "_NET_FRAME_EXTENTS"); extents.has_value())
            {
                frame = extents;   // left, right, top, bottom
                break;
            }
        }
    }
#endif
} // namespace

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
    std::optional<juce::Rectangle<int>> workArea;
    std::optional<std::array<long, 4>> frame;
    askTheWindowManager ((::Window) (juce::pointer_sized_uint) peer->getNativeHandle(), workArea, frame);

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
