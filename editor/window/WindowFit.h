/*
    How large the window may grow: the room the screen leaves it, and the largest
    scale at which it fits in that room. The window's scale is the host's display
    scale times the user's choice; where that product would take the window past
    the work area of its display (the display less the desktop's panels), the
    window takes the largest scale that fits instead, with the window manager's
    frame and whatever the host's own window adds around the view (a bar of the
    host's controls above it, say).
*/
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace quoril::editor
{

/** The room for a window, in the framework's logical pixels. */
struct ScreenRoom
{
    juce::Rectangle<int> workArea;     // empty when unknown
    juce::BorderSize<int> frame;       // what a window manager draws around the window
    bool frameKnown = false;           // a window manager has told the frame (none may ever)
    juce::BorderSize<int> hostSurround {}; // what the host's top-level window adds around the view
};

/** The largest scale, up to wantedScale, at which a window whose size at scale 1 is
    sizeAtOne fits in the room's work area with the room's frame and the host's
    surround around it; never below 0.25. wantedScale itself when the work area is
    empty (the window is on no screen yet). */
float largestScaleThatFits (float wantedScale, juce::Rectangle<int> sizeAtOne, const ScreenRoom& room);

/** What the host's top-level window adds around the view on each side, from reads
    of where the view lies in that window.

    A host resizes its window after the view's size changes, some time later, or
    never (where its window does not wrap the view). A read made while the host has
    not followed counts the change of the view's size as the host's: after a
    shrink, the host would seem to take more room, and the window would shrink
    again, and again. So on each axis, once the view's size has changed, the sides
    there are not counted again until the top-level's size has changed too (the
    host followed); and a read counts only when it holds still (it is the same as
    the read before it), so that a window passing through sizes on its way counts
    only where it stops. The first read counts only the sides the view's position
    gives (left and top), which do not depend on whether the host has followed. */
class HostSurround
{
public:
    /** Forgets every read: the view is in another window. */
    void reset() noexcept;

    /** Takes a read (the top-level's size at (0, 0) and the view's bounds in it) and
        returns the surround to count, in the read's units. */
    juce::BorderSize<int> update (juce::Rectangle<int> topLevel, juce::Rectangle<int> viewInTopLevel) noexcept;

    /** The surround counted so far; none before any read. */
    juce::BorderSize<int> get() const noexcept { return surround; }

private:
    struct Read
    {
        juce::Rectangle<int> topLevel, view;
        bool operator== (const Read& other) const noexcept { return topLevel == other.topLevel && view == other.view; }
    };

    std::optional<Read> previous;
    bool waitingForWidth = false, waitingForHeight = false;   // the host has not followed the view's last change
    juce::BorderSize<int> surround;
};

/** The room for the window the component is in: the work area of the display it is
    on and, on Linux, the frame the window manager puts around its top-level window
    and the surround the host's top-level window adds (read into hostSurround, which
    keeps it steady). The host's window is read only while the component's window
    has the size the component takes at its scale with sizeAtOne: a host may hold
    it at a size of its own for a while (an XEmbed socket not laid out yet holds it
    at 1 x 1), which says nothing of what the host's window adds. An empty room
    when the component is on no screen. Message thread only. */
ScreenRoom screenRoomFor (const juce::Component& component, juce::Rectangle<int> sizeAtOne, HostSurround& hostSurround);

} // namespace quoril::editor
