/*
 * Holds one X connection open for the whole process. prepareXDisplayForTests opens it, and the
 * other functions work through it. Until it is open, they return false or do nothing, so
 * prepareXDisplayForTests has to run first.
 */
#include "XDisplaySetup.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>

namespace quoril::test
{

namespace
{
// Never closed, so it stays open until the process ends.
Display* keptOpen = nullptr;
}

bool prepareXDisplayForTests()
{
    // A repeat call returns true at once, without interning the atoms again.
    if (keptOpen != nullptr)
        return true;

    const auto* name = std::getenv ("DISPLAY");

    if (name == nullptr || *name == '\0')
        return false;

    // Xlib needs this before any other Xlib call for the connection to be usable from several
    // threads.
    XInitThreads();
    keptOpen = XOpenDisplay (nullptr);

    if (keptOpen == nullptr)
        return false;

    static const char* const atoms[] = {
        "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
        "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN",
        "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
        "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_NET_WM_ALLOWED_ACTIONS",
    };

    // With False, each atom is created on the server if it is missing.
    for (const auto* atom : atoms)
        XInternAtom (keptOpen, atom, False);

    // Waits until the server has handled every intern request.
    XSync (keptOpen, False);
    return true;
}

void resetXPointerAndFocus()
{
    if (keptOpen == nullptr)
        return;

    const auto screen = DefaultScreen (keptOpen);
    XWarpPointer (keptOpen, None, RootWindow (keptOpen, screen), 0, 0, 0, 0,
                  DisplayWidth (keptOpen, screen) - 1, DisplayHeight (keptOpen, screen) - 1);
    XSetInputFocus (keptOpen, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync (keptOpen, False);
}

bool hasXDisplay()
{
    return keptOpen != nullptr;
}

bool hasWindowManager()
{
    if (keptOpen == nullptr)
        return false;

    // With True, a missing atom gives None and is not created, which means no window manager has
    // set it.
    const auto check = XInternAtom (keptOpen, "_NET_SUPPORTING_WM_CHECK", True);

    if (check == None)
        return false;

    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const auto read = XGetWindowProperty (keptOpen, DefaultRootWindow (keptOpen), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &remaining, &data);
    // The property must hold exactly one 32-bit window id.
    const bool named = read == Success && type == XA_WINDOW && format == 32 && count == 1;

    if (data != nullptr)
        XFree (data);

    return named;
}

bool isXWindowViewable (unsigned long windowId)
{
    if (keptOpen == nullptr || windowId == 0)
        return false;

    XWindowAttributes attributes {};

    if (XGetWindowAttributes (keptOpen, (Window) windowId, &attributes) == 0)
        return false;

    return attributes.map_state == IsViewable;
}

} // namespace quoril::test
