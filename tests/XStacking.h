/*
    Where windows stand in the window manager's stacking, read on an X connection
    of the test's own: for tests under a window manager (openbox) that check a
    window opens above another, also when that one is kept above all others.
*/
#pragma once

#include "test-host/XWindowTree.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quoril::test
{

/** The window's atoms in a property of type ATOM or WINDOW (as window ids). */
inline std::vector<unsigned long> listProperty (::Display* display, ::Window window, const char* name, ::Atom type)
{
    ::Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;

    if (XGetWindowProperty (display, window, XInternAtom (display, name, False), 0, 1024, False, type,
                            &actualType, &format, &count, &left, &data) == Success && data != nullptr)
    {
        if (format == 32)
            values.assign ((unsigned long*) data, (unsigned long*) data + count);

        XFree (data);
    }

    return values;
}

/** Asks the window manager to keep a mapped window above all others, as a host
    may do with its plug-in windows. */
inline void keepAboveOthers (::Display* display, ::Window window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;   // add
    event.xclient.data.l[1] = (long) XInternAtom (display, "_NET_WM_STATE_ABOVE", False);
    event.xclient.data.l[3] = 1;   // asked by an application
    XSendEvent (display, DefaultRootWindow (display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                &event);
    XSync (display, False);
}

inline bool isKeptAboveOthers (::Display* display, ::Window window)
{
    const auto states = listProperty (display, window, "_NET_WM_STATE", XA_ATOM);
    return std::find (states.begin(), states.end(), XInternAtom (display, "_NET_WM_STATE_ABOVE", False)) != states.end();
}

/** The window's frame (or the window itself): its ancestor just below the root. */
inline ::Window frameOf (::Display* display, ::Window window)
{
    const auto root = DefaultRootWindow (display);

    while (window != 0)
    {
        const auto parent = quoril::host::parentOf (display, window);

        if (parent == root)
            return window;

        window = parent;
    }

    return 0;
}

/** The topmost window in the window manager's stacking list, or 0. */
inline ::Window topmostManagedWindow (::Display* display)
{
    const auto stacking = listProperty (display, DefaultRootWindow (display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    return stacking.empty() ? 0 : (::Window) stacking.back();
}

/** Empty when the window is the topmost one on the screen, both in the window
    manager's stacking list and in the server's stacking order of the root's
    children (the topmost shown one that the window manager handles); else what
    is above it. */
inline std::string whatIsAbove (::Display* display, ::Window window)
{
    std::string problems;

    if (topmostManagedWindow (display) != window)
        problems += "not last in the window manager's stacking list; ";

    const auto frames = host::childrenOf (display, DefaultRootWindow (display));

    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
    {
        XWindowAttributes attributes {};

        if (XGetWindowAttributes (display, *it, &attributes) == 0 || attributes.map_state != IsViewable
            || attributes.override_redirect)
            continue;

        if (*it != frameOf (display, window))
            problems += "another window's frame is the topmost on the screen";

        break;
    }

    return problems;
}

} // namespace quoril::test
