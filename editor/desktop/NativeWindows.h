/*
    Requests on the X windows around the plug-in's own: where a dialog goes in the
    window manager's stacking, whether the plug-in's window is on screen, who holds
    the X keyboard focus, what the window manager says of the screen and the frame
    around the plug-in's window, and where that window lies in the host's
    top-level window.

    The plug-in's window lives inside windows of the host's, which the host may
    destroy at any moment; a request naming one of them can then fail, and in a
    host the error would reach the host's X error handler (which may end the
    process). Every request here that names a window the plug-in does not own is
    made under a private error trap and counts as failed when the server refuses
    it; no host window's id is kept once a call returns.

    Message thread only. On other systems the calls do nothing.
*/
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>

namespace quoril::editor
{

/** Tells the window manager that the dialog (a window on the desktop, not yet
    shown) belongs to the top-level window the owner is in, the host's when the
    owner is embedded in a host's window: the dialog then stays above that window,
    also when the host keeps its window above others. False when there is no such
    window or the server refused. */
bool makeTransientFor (juce::Component& dialog, const juce::Component& owner);

/** Where the X keyboard focus is, seen from a window of the plug-in's. */
enum class XFocus
{
    inWindow,       // on the window itself
    inOtherWindow,  // on another window of this process (a dialog, a menu)
    inHostWindow,   // on another window in the same top-level window (the host's)
    elsewhere,      // on another top-level window, or on none
};

XFocus whereIsTheXFocus (const juce::ComponentPeer& peer);

/** True while the peer's window is on screen: mapped, with every window around it
    mapped too. A host may hide a window of its own around the plug-in's (its
    top-level window, when the user closes it) and tell the plug-in nothing; the
    plug-in's window then stays mapped but is no longer on screen. False when the
    server refused (the window is gone). */
bool isOnScreen (const juce::ComponentPeer& peer);

/** Asks the X server for the keyboard focus on the peer's window, when the window
    is on screen; false when it is not or the server refused. */
bool askForTheXFocus (const juce::ComponentPeer& peer);

/** What the window manager says of the screen around the peer's window, in
    physical pixels: the current desktop's work area (the part its panels leave
    free), and the frame extents (left, right, top, bottom) of the nearest window
    from the peer's up that has them. Each is empty where it does not say.

    With them, where the peer's window lies in the top-level window that holds it
    (the nearest window from the peer's up that the window manager manages or has
    framed, or the one just below the root without a window manager): the
    top-level's size, at (0, 0), and the peer's window's bounds relative to the
    top-level's origin. What a host puts around the view in its own window (a bar
    of its controls) is the difference. Empty where the walk failed. */
struct WindowManagerView
{
    std::optional<juce::Rectangle<int>> workArea;
    std::optional<std::array<long, 4>> frame;
    std::optional<juce::Rectangle<int>> topLevel;
    juce::Rectangle<int> viewInTopLevel;
};

WindowManagerView askTheWindowManager (const juce::ComponentPeer& peer);

} // namespace quoril::editor
