/*
    Prepares the X server for test windows before the framework opens its own
    connection to it. Shared by the unit tests and the host-level tests.
*/
#pragma once

namespace quoril::test
{

/** When DISPLAY is set: interns the window-manager atoms (a bare virtual server
    without a window manager has none, and the framework would then ask for
    properties with atom 0) and keeps this connection open until the process ends,
    so the atoms stay even on a server that resets when its last client leaves.
    Returns false when there is no display. */
bool prepareXDisplayForTests();

/** True when prepareXDisplayForTests found a display: GUI tests skip without one. */
bool hasXDisplay();

/** True when a window manager runs on the display (it names its check window on
    the root window, as window managers following the desktop conventions do). */
bool hasWindowManager();

/** True when the X window with this id (a peer's native handle) is mapped and all
    its ancestors are: the server then delivers its events and lets it take focus. */
bool isXWindowViewable (unsigned long windowId);

/** A clean slate for a test that opens windows: moves the real pointer to the
    screen's bottom-right corner, so that windows opened at the top left get no
    real enter, move or leave events (the injected events alone decide where the
    framework thinks the mouse is), and gives the keyboard focus back to the root. */
void resetXPointerAndFocus();

} // namespace quoril::test
