/*
 * Opens a private X connection at construction and keeps it only when the XTEST extension answers;
 * the destructor closes it. click and key inject pointer and key events through that connection.
 * Each event is flushed with XSync and followed by a short run of the message loop, so this
 * process's windows handle what the server delivered. Every injecting call returns false while no
 * connection is held. screenPositionOf maps a window's origin into root-window coordinates through
 * the same connection.
 */
#include "UserInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace quoril::host
{

struct UserInput::Connection
{
    ::Display* display = nullptr;
};

UserInput::UserInput()
{
    if (auto* display = XOpenDisplay (nullptr))
    {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;

        // A display without XTEST is closed at once, so connection stays null and isAvailable
        // reports false.
        if (XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor) != 0)
            connection = new Connection { display };
        else
            XCloseDisplay (display);
    }
}

UserInput::~UserInput()
{
    if (connection != nullptr)
        XCloseDisplay (connection->display);

    delete connection;
}

bool UserInput::isAvailable() const noexcept { return connection != nullptr; }

bool UserInput::click (juce::Point<int> onScreen)
{
    if (connection == nullptr)
        return false;

    auto* display = connection->display;
    // Screen -1 means the pointer's current screen. The pointer settles for 30 ms before the
    // button goes down.
    XTestFakeMotionEvent (display, -1, onScreen.x, onScreen.y, CurrentTime);
    XSync (display, False);
    runMessageLoop (30);

    for (const auto down : { True, False })
    {
        XTestFakeButtonEvent (display, Button1, down, CurrentTime);
        XSync (display, False);
        runMessageLoop (50);
    }

    return true;
}

bool UserInput::key (const char* keySymbolName)
{
    if (connection == nullptr)
        return false;

    auto* display = connection->display;
    const auto symbol = XStringToKeysym (keySymbolName);
    // An unknown symbol name, or a symbol with no key on this keyboard, gives code 0 and nothing
    // is sent.
    const unsigned int code = symbol != NoSymbol ? XKeysymToKeycode (display, symbol) : 0u;

    if (code == 0)
        return false;

    for (const auto down : { True, False })
    {
        XTestFakeKeyEvent (display, code, down, CurrentTime);
        XSync (display, False);
        runMessageLoop (down ? 30 : 50);
    }

    return true;
}

juce::Point<int> UserInput::screenPositionOf (unsigned long window) const
{
    if (connection == nullptr || window == 0)
        return {};

    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates (connection->display, (::Window) window, DefaultRootWindow (connection->display), 0, 0,
                           &x, &y, &child);
    return { x, y };
}

} // namespace quoril::host
