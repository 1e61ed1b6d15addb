/*
    Walking the X server's window tree and clicking into it: what the tests
    need to find a plug-in's windows and send them pointer events.
    Header-only and Xlib only (with the X protocol's C binding for one value
    Xlib keeps to itself), so that the bare module host of the tests, which links
    no framework, can use it too.
*/
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <optional>
#include <vector>

namespace quoril::host
{

/** The children of an X window, bottom-most first. */
inline std::vector<::Window> childrenOf (::Display* display, ::Window window)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<::Window> list;

    if (XQueryTree (display, window, &root, &parent, &children, &count) != 0 && children != nullptr)
    {
        list.assign (children, children + count);
        XFree (children);
    }

    return list;
}

/** The parent of an X window; 0 for the root or when the window is gone. */
inline ::Window parentOf (::Display* display, ::Window window)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return 0;

    if (children != nullptr)
        XFree (children);

    return parent;
}

/** Up to count 32-bit cardinals of a window property from the given index on;
    none when the window lacks the property. */
inline std::vector<long> cardinalsOf (::Display* display, ::Window window, const char* name, long first, long count)
{
    const auto property = XInternAtom (display, name, True);
    ::Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;

    if (property == None
        || XGetWindowProperty (display, window, property, first, count, False, XA_CARDINAL, &type, &format, &items,
                               &remaining, &data) != Success)
        return values;

    if (data != nullptr && format == 32)
        values.assign (reinterpret_cast<const long*> (data), reinterpret_cast<const long*> (data) + items);

    if (data != nullptr)
        XFree (data);

    return values;
}

/** The windows in the server's whole tree (the root's descendants) that the X
    client (the connection) that made the given window made too: the ids of one
    client's windows share the bits outside the resource-id mask that the server
    hands every client as it connects. */
inline std::vector<::Window> windowsOfTheClientThatMade (::Display* display, ::Window window)
{
    std::vector<::Window> windows;
    auto* connection = xcb_connect (DisplayString (display), nullptr);

    if (xcb_connection_has_error (connection) == 0)
    {
        const auto notMask = ~(::Window) xcb_get_setup (connection)->resource_id_mask;
        std::vector<::Window> toVisit { DefaultRootWindow (display) };

        while (! toVisit.empty())
        {
            const auto current = toVisit.back();
            toVisit.pop_back();

            for (auto child : childrenOf (display, current))
            {
                if ((child & notMask) == (window & notMask))
                    windows.push_back (child);

                toVisit.push_back (child);
            }
        }
    }

    xcb_disconnect (connection);
    return windows;
}

/** True when the window and all its ancestors are mapped. */
inline bool isViewable (::Display* display, ::Window window)
{
    XWindowAttributes attributes {};
    return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

/** An X window and a point in it, with the same point on the root window. */
struct XTarget
{
    ::Window window = 0;
    int x = 0, y = 0, rootX = 0, rootY = 0;
};

/** The deepest mapped window under a point of a top window (in its pixels), as the
    server would pick it for a real click: the top window itself when none of its
    children lies there; nothing when the point cannot be followed. */
inline std::optional<XTarget> deepestWindowAt (::Display* display, ::Window top, int x, int y)
{
    XTarget target;
    ::Window child = 0;
    XTranslateCoordinates (display, top, DefaultRootWindow (display), x, y, &target.rootX, &target.rootY, &child);

    for (auto current = top;;)
    {
        if (XTranslateCoordinates (display, top, current, x, y, &target.x, &target.y, &child) == 0)
            return {};

        if (child == 0)
        {
            target.window = current;
            return target;
        }

        current = child;
    }
}

/**
    Sends a pointer event (MotionNotify, or ButtonPress or ButtonRelease of the
    left button) to the target's window as if a user had moved or clicked there,
    without moving the real pointer. buttonHeld tells whether the button is down
    during a motion. An empty event mask sends the event to the client that made
    the window: the plug-in's own connection for the plug-in's windows.
*/
inline bool sendPointerEvent (::Display* display, const XTarget& target, int type, ::Time time, bool buttonHeld)
{
    XEvent event {};
    auto& common = event.xbutton;
    common.type = type;
    common.display = display;
    common.window = target.window;
    common.root = DefaultRootWindow (display);
    common.subwindow = 0;
    common.time = time;
    common.x = target.x;
    common.y = target.y;
    common.x_root = target.rootX;
    common.y_root = target.rootY;
    common.same_screen = True;

    if (type == MotionNotify)
    {
        event.xmotion.state = buttonHeld ? Button1Mask : 0;
        event.xmotion.is_hint = NotifyNormal;
        event.xmotion.same_screen = True;
    }
    else
    {
        // The state is the one before the event: the button is down only at release.
        common.state = (type == ButtonRelease) ? Button1Mask : 0;
        common.button = Button1;
    }

    const auto sent = XSendEvent (display, target.window, False, NoEventMask, &event) != 0;
    XSync (display, False);
    return sent;
}

} // namespace quoril::host
