// When the plug-in asks for the X keyboard focus again after a click, and when
// it must not: the built bundle in a host's window under a window manager
// (openbox), clicked through the X server's test extension. After the release of
// a click that chose a control, the plug-in watches the focus for a while, and
// while the pointer stays over its window it asks for the focus again when
// another window in the host's top-level window holds it, a bounded number of
// times. Asking at any other moment would take the keys from wherever the user
// has put them.
//
// The asks are seen from outside, on an X connection of the test's own: each
// time the focus arrives on the plug-in's window once the click is over, the
// plug-in has asked for it (nothing else moves it there). The same connection
// plays the host that takes the focus back to its own window.
//
// Run through tests/with-window-manager.sh; they skip without a window manager.
#include "HostedPluginOnScreen.h"
#include "test-host/EditorWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <iostream>
#include <memory>

using namespace quoril::host;

namespace
{
// Points in the window's layout (at a scale of 1): the resonance knob's centre,
// and a white key of the on-screen keyboard, low where the black keys do not
// reach (the keyboard never takes the focus).
const juce::Point<int> resonanceKnob { 492, 312 };
const juce::Point<int> keyboardKey { 300, 852 };

// The plug-in watches the focus for 600 ms after a click's release. A row's asks
// are counted for a second after what it does; "a while after" a click is well
// past the watch, also on a loaded machine.
constexpr int countingMs = 1000;
constexpr int aWhileMs = 1500;

/**
    The X focus arriving on the plug-in's window, seen on a connection of its own,
    and a host's window that takes the focus back from it. Events are read when
    arrivals() is called, which runs from the message loop's waits.
*/
class FocusArrivals
{
public:
    FocusArrivals (::Window pluginWindowToWatch, ::Window hostWindowToUse)
        : display (XOpenDisplay (nullptr)), pluginWindow (pluginWindowToWatch), hostWindow (hostWindowToUse)
    {
        if (display != nullptr)
        {
            XSelectInput (display, pluginWindow, FocusChangeMask);
            XSync (display, False);
        }
    }

    ~FocusArrivals()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool isOpen() const noexcept { return display != nullptr; }

    /** The host's window takes the focus now; with keepTakingIt, also each time it
        arrives on the plug-in's window again. Arrivals are counted from here on. */
    void hostTakesTheFocus (bool keepTakingIt)
    {
        read();
        count = 0;
        keepTaking = keepTakingIt;
        takeTheFocus();
    }

    /** Counting starts again from here. */
    void startCounting()
    {
        read();
        count = 0;
    }

    /** The focus arrivals on the plug-in's window since counting started. */
    int arrivals()
    {
        read();
        return count;
    }

    ::Display* getDisplay() const noexcept { return display; }

private:
    void read()
    {
        while (XPending (display) > 0)
        {
            XEvent event {};
            XNextEvent (display, &event);

            // The focus set on the window itself, not passed on through the pointer
            // or by a grab's start or end.
            const auto& focus = event.xfocus;

            if (event.type != FocusIn || focus.window != pluginWindow || focus.detail == NotifyPointer
                || focus.detail == NotifyInferior || focus.mode == NotifyGrab || focus.mode == NotifyUngrab)
                continue;

            ++count;

            if (keepTaking)
                takeTheFocus();
        }
    }

    void takeTheFocus()
    {
        XSetInputFocus (display, hostWindow, RevertToParent, CurrentTime);
        XSync (display, False);
    }

    ::Display* display = nullptr;
    ::Window pluginWindow = 0, hostWindow = 0;
    int count = 0;
    bool keepTaking = false;
};

/** A top-level window of another program's, in the screen's top-right corner,
    away from the plug-in's window and the pointer. */
class AnotherProgramsWindow
{
public:
    /** Makes the window and maps it; the connection must outlive it. */
    explicit AnotherProgramsWindow (::Display* displayToUse) : display (displayToUse)
    {
        const auto screen = DefaultScreen (display);
        constexpr int width = 300, height = 200;
        const int x = DisplayWidth (display, screen) - width - 100, y = 100;
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), x, y, width, height, 0, 0,
                                      WhitePixel (display, screen));

        // A position the user chose: the window manager leaves it there.
        XSizeHints hints {};
        hints.flags = USPosition | USSize;
        hints.x = x;
        hints.y = y;
        hints.width = width;
        hints.height = height;
        XSetWMNormalHints (display, window, &hints);
        XMapWindow (display, window);
        XSync (display, False);
    }

    ~AnotherProgramsWindow()
    {
        XDestroyWindow (display, window);
        XSync (display, False);
    }

    bool isViewable() const
    {
        XWindowAttributes attributes {};
        return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    /** Asks the window manager to activate the window (and give it the X keyboard
        focus), as its task switcher does. */
    void activate()
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom (display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;   // from a pager: the window manager obeys
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, DefaultRootWindow (display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                    &event);
        XSync (display, False);
    }

    bool hasTheFocus() const
    {
        ::Window focus = 0;
        int revertTo = 0;
        XGetInputFocus (display, &focus, &revertTo);
        return focus == window;
    }

private:
    ::Display* display;
    ::Window window = 0;

    AnotherProgramsWindow (const AnotherProgramsWindow&) = delete;
    AnotherProgramsWindow& operator= (const AnotherProgramsWindow&) = delete;
};

/** Moves the real pointer to the screen's bottom-right corner, off every window. */
void movePointerAway (::Display* display)
{
    const auto screen = DefaultScreen (display);
    XTestFakeMotionEvent (display, screen, DisplayWidth (display, screen) - 1, DisplayHeight (display, screen) - 1,
                          CurrentTime);
    XSync (display, False);
}

class HostFocusUnderWindowManager : public quoril::test::HostedPluginOnScreen
{
protected:
    HostFocusUnderWindowManager() : HostedPluginOnScreen (Needs::aWindowManager) {}
};
} // namespace

// After a click that chose a control, the plug-in asks for the focus again when
// the host has taken it; at most four times when the host keeps taking it. It
// never asks without such a click (the click was on a control that never takes
// the focus, or was a while ago), when the user has gone to another window, or
// when the pointer has left the plug-in's window.
TEST_F (HostFocusUnderWindowManager, ThePluginAsksForTheFocusBackOnlyRightAfterAClickThatChoseAControl)
{
    enum class Then
    {
        hostTakesIt,             // a moment after the click
        hostKeepsTakingIt,       // each time it arrives
        hostTakesItLater,        // a while after the click
        userGoesToAnotherWindow,
        pointerLeavesThenHostTakesIt,
    };

    struct Case
    {
        const char* what;
        juce::Point<int> clicked;
        Then then;
        int minAsks, maxAsks;
    };

    const Case cases[] = {
        { "the host takes it once", resonanceKnob, Then::hostTakesIt, 1, 1 },
        { "the host keeps taking it", resonanceKnob, Then::hostKeepsTakingIt, 4, 4 },
        { "a click on a key, which chooses no control", keyboardKey, Then::hostTakesIt, 0, 0 },
        { "the host takes it a while after the click", resonanceKnob, Then::hostTakesItLater, 0, 0 },
        { "the user goes to another window", resonanceKnob, Then::userGoesToAnotherWindow, 0, 0 },
        { "the pointer leaves the plug-in's window", resonanceKnob, Then::pointerLeavesThenHostTakesIt, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        quoril::test::resetXPointerAndFocus();

        EditorWindow window (*plugin);
        ASSERT_TRUE (window.isOpen());
        FocusArrivals focus ((::Window) window.getPluginWindow(), (::Window) window.getTopLevelWindow());
        ASSERT_TRUE (focus.isOpen());

        std::unique_ptr<AnotherProgramsWindow> another;

        if (c.then == Then::userGoesToAnotherWindow)
        {
            another = std::make_unique<AnotherProgramsWindow> (focus.getDisplay());
            ASSERT_TRUE (runMessageLoopUntil ([&] { return another->isViewable(); }, 3000));
        }

        // Before a click on a control that never takes the focus, the knob was
        // chosen a while earlier: a control the plug-in could still ask for.
        if (c.clicked != resonanceKnob)
        {
            ASSERT_TRUE (window.userClick (resonanceKnob));
            runMessageLoop (aWhileMs);
        }

        ASSERT_TRUE (window.userClick (c.clicked));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return window.pluginWindowHasKeyboardFocus(); }, 3000));

        switch (c.then)
        {
            case Then::hostTakesIt:
                focus.hostTakesTheFocus (false);
                break;

            case Then::hostKeepsTakingIt:
                focus.hostTakesTheFocus (true);
                break;

            case Then::hostTakesItLater:
                runMessageLoop (aWhileMs);
                focus.hostTakesTheFocus (false);
                break;

            case Then::userGoesToAnotherWindow:
                focus.startCounting();
                another->activate();
                ASSERT_TRUE (runMessageLoopUntil ([&] { return another->hasTheFocus(); }, 3000));
                break;

            case Then::pointerLeavesThenHostTakesIt:
                movePointerAway (focus.getDisplay());
                runMessageLoop (200);   // the plug-in sees the pointer leave
                focus.hostTakesTheFocus (false);
                break;
        }

        // The host's window reads its events all along, and takes the focus back
        // at once where it keeps taking it.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) countingMs;
        runMessageLoopUntil ([&] { return focus.arrivals() > c.maxAsks || juce::Time::getMillisecondCounter() >= end; },
                             2 * countingMs);
        const auto asks = focus.arrivals();
        std::cout << c.what << ": " << asks << " asks" << std::endl;
        EXPECT_GE (asks, c.minAsks);
        EXPECT_LE (asks, c.maxAsks);
    }
}
