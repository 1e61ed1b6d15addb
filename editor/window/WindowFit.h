/*
    How large the window may grow: the room the screen leaves it, and the largest
    scale at which it fits in that room. The window's scale is the host's display
    scale times the user's choice; where that product would take the window past
    the work area of its display (the display less the desktop's panels), the
    window takes the largest scale that fits instead, frame included.
*/
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quoril::editor
{

/** The room for a window, in the framework's logical pixels. */
struct ScreenRoom
{
    juce::Rectangle<int> workArea;     // empty when unknown
    juce::BorderSize<int> frame;       // what a window manager draws around the window
    bool frameKnown = false;           // a window manager has told the frame (none may ever)
};

/** The largest scale, up to wantedScale, at which a window whose size at scale 1 is
    sizeAtOne fits in the room's work area with the room's frame around it; never
    below 0.25. wantedScale itself when the work area is empty (the window is on no
    screen yet). */
float largestScaleThatFits (float wantedScale, juce::Rectangle<int> sizeAtOne, const ScreenRoom& room);

/** The room for the window the component is in: the work area of the display it is
    on and, on Linux, the frame the window manager puts around its top-level window.
    An empty room when the component is on no screen. Message thread only. */
ScreenRoom screenRoomFor (const juce::Component& component);

} // namespace quoril::editor
