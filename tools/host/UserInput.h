/*
    A user's input, made through the X server's test extension (XTEST): the real
    pointer moves and the real button and keys go down and up. The server
    delivers it as it would a user's: a window manager sees a click before the
    window under the pointer does (and may raise and focus that window first), and
    keys go to the window holding the X keyboard focus. Events sent to a window
    (XSendEvent) do neither.

    Works on its own connection to the display named by DISPLAY. Needs no part of
    the framework but its message loop, which runs for a moment after each step so
    that the windows of this process handle what the server delivers. Message
    thread only.
*/
#pragma once

#include "MessageLoop.h"

#include <juce_graphics/juce_graphics.h>

namespace quoril::host
{

class UserInput
{
public:
    UserInput();
    ~UserInput();

    /** False without a display or without the XTEST extension on it. */
    bool isAvailable() const noexcept;

    /** Moves the pointer to a point on the screen (root window, physical pixels),
        then presses and releases the left button there. */
    bool click (juce::Point<int> onScreen);

    /** Presses and releases a key, by X key symbol name ("Up", "Down", "Escape"). */
    bool key (const char* keySymbolName);

    /** Where an X window's top-left corner is on the screen (root window, physical
        pixels), wherever a window manager has put it. */
    juce::Point<int> screenPositionOf (unsigned long window) const;

private:
    struct Connection;
    Connection* connection = nullptr;

    JUCE_DECLARE_NON_COPYABLE (UserInput)
};

} // namespace quoril::host
