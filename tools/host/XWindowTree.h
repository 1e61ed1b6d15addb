/*
    Walking the X server's window tree: what the host tool and the tests need to
    find a plug-in's windows. Header-only and Xlib only, so that the bare module
    host of the tests, which links no framework, can use it too.
*/
#pragma once

#include <X11/Xlib.h>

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

/** True when the window and all its ancestors are mapped. */
inline bool isViewable (::Display* display, ::Window window)
{
    XWindowAttributes attributes {};
    return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

} // namespace quoril::host
