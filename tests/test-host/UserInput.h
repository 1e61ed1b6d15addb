/*
    A user's input, made through the X server's test extension (XTEST): the real
    pointer moves and the real button and keys go down and up. The server
    delivers it as it would a user's: a window manager sees a click before the
    window under the pointer does (and may raise and focus that window first), and
    keys go to the window holding the X keyboard focus. Events sent to a window
    (XSendEvent) do neither.

    Works on its own connection to the display named by DISPLAY. Needs no part of
    the framework but its message loop. Each call returns once the server has
    taken the input in; the windows of this process handle what it delivers when
    the message loop next runs, in the order it was made. A caller that needs a
    window to hold the X keyboard focus before the next key waits for it
    (hasFocusIn) rather than for a while. Message thread only.
*/
#pragma once

#include "MessageLoop.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>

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
        then presses the left button there and releases it once the X keyboard
        focus has settled on a window of the process under the pointer; false when
        it does not within three seconds. */
    bool click (juce::Point<int> onScreen);

    /** Presses and releases a key, by X key symbol name ("Up", "Down", "Escape"). */
    bool key (const char* keySymbolName);

    /** Where an X window's top-left corner is on the screen (root window, physical
        pixels), wherever a window manager has put it. */
    juce::Point<int> screenPositionOf (unsigned long window) const;

    /** True while the X keyboard focus is on the window or on a window inside it. */
    bool hasFocusIn (unsigned long window) const;

    /** True while the X keyboard focus is on any window of the process that made
        this one (its own windows, and those it opened, such as menus). */
    bool hasFocusInProcessOf (unsigned long window) const;

    /** Runs the message loop until the focus test holds and has held for 50 ms (a
        window manager hands the focus over, and may take it round again, a moment
        after a click or after mapping a window); false when that has not happened
        within the time given. */
    static bool waitForFocus (const std::function<bool()>& focusIsThere, int timeoutMilliseconds = 3000);

private:
    struct Connection;
    Connection* connection = nullptr;

    JUCE_DECLARE_NON_COPYABLE (UserInput)
};

} // namespace quoril::host
