#include "UserInput.h"
#include "XWindowTree.h"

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
    XTestFakeMotionEvent (display, -1, onScreen.x, onScreen.y, CurrentTime);
    XTestFakeButtonEvent (display, Button1, True, CurrentTime);
    XSync (display, False);

    // The press hands the X focus to the window under the pointer (the window
    // manager and the window itself see to it): the button goes up once it has, so
    // that the window sees its press handled before the release, as a user's.
    ::Window root = 0, under = DefaultRootWindow (display);
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int buttons = 0;

    for (::Window child = under; child != 0;)
    {
        under = child;

        if (! XQueryPointer (display, under, &root, &child, &rootX, &rootY, &x, &y, &buttons))
            break;
    }

    const auto focused = waitForFocus ([&] { return hasFocusInProcessOf (under); });
    XTestFakeButtonEvent (display, Button1, False, CurrentTime);
    XSync (display, False);
    return focused;
}

bool UserInput::key (const char* keySymbolName)
{
    if (connection == nullptr)
        return false;

    auto* display = connection->display;
    const auto symbol = XStringToKeysym (keySymbolName);
    const unsigned int code = symbol != NoSymbol ? XKeysymToKeycode (display, symbol) : 0u;

    if (code == 0)
        return false;

    XTestFakeKeyEvent (display, code, True, CurrentTime);
    XTestFakeKeyEvent (display, code, False, CurrentTime);
    XSync (display, False);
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

/** The window holding the X keyboard focus; PointerRoot or None when none does. */
static ::Window focusOf (::Display* display)
{
    ::Window focus = 0;
    int revertTo = 0;
    XGetInputFocus (display, &focus, &revertTo);
    return focus;
}

/** The process id a window's program gave it or the nearest window above it (the
    framework names it on each of its windows); 0 when none did. */
static long processOf (::Display* display, ::Window window)
{
    for (auto current = window; current > PointerRoot; current = parentOf (display, current))
        if (const auto pid = cardinalsOf (display, current, "_NET_WM_PID", 0, 1); pid.size() == 1 && pid[0] != 0)
            return pid[0];

    return 0;
}

bool UserInput::hasFocusIn (unsigned long window) const
{
    if (connection == nullptr || window == 0)
        return false;

    // The focus may sit on the window or on a window inside it.
    auto* display = connection->display;

    for (auto current = focusOf (display); current > PointerRoot; current = parentOf (display, current))
        if (current == (::Window) window)
            return true;

    return false;
}

bool UserInput::hasFocusInProcessOf (unsigned long window) const
{
    if (connection == nullptr || window == 0)
        return false;

    const auto process = processOf (connection->display, (::Window) window);
    return process != 0 && processOf (connection->display, focusOf (connection->display)) == process;
}

bool UserInput::waitForFocus (const std::function<bool()>& focusIsThere, int timeoutMilliseconds)
{
    constexpr juce::uint32 steady = 50;
    juce::uint32 since = 0;

    return runMessageLoopUntil ([&]
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (! focusIsThere())
            since = 0;
        else if (since == 0)
            since = now;

        return since != 0 && now - since >= steady;
    }, timeoutMilliseconds);
}

} // namespace quoril::host
