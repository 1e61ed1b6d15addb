// The shield and the trap take the X errors of the framework's connection only:
// an error on another connection (the host's) still reaches the handler in force
// before them, and the trap, which counts the errors it takes, puts that handler
// back when it ends.
#include "editor/desktop/XErrorShield.h"
#include "XDisplaySetup.h"

// Before Xlib's headers, whose macros clash with its names.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
using namespace quoril::editor;

struct SeenErrors
{
    int count = 0;
    ::Display* lastDisplay = nullptr;
};

SeenErrors seen;

int countError (::Display* display, XErrorEvent*)
{
    ++seen.count;
    seen.lastDisplay = display;
    return 0;
}

/** The handler Xlib calls now (Xlib tells it only by replacing it). */
XErrorHandler handlerInForce()
{
    auto* symbols = juce::X11Symbols::getInstance();
    const auto inForce = symbols->xSetErrorHandler (countError);
    symbols->xSetErrorHandler (inForce);
    return inForce;
}

class XErrorShieldOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! quoril::test::hasXDisplay())
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";

        ours = juce::XWindowSystem::getInstance()->getDisplay();
        ASSERT_NE (ours, nullptr);

        // The host's connection, and a window of its that is gone.
        auto* symbols = juce::X11Symbols::getInstance();
        hosts = symbols->xOpenDisplay (nullptr);
        ASSERT_NE (hosts, nullptr);
        gone = symbols->xCreateWindow (hosts, symbols->xDefaultRootWindow (hosts), 0, 0, 10, 10, 0, CopyFromParent,
                                       InputOutput, nullptr, 0, nullptr);
        symbols->xDestroyWindow (hosts, gone);
        symbols->xSync (hosts, False);

        seen = {};
    }

    void TearDown() override
    {
        if (hosts != nullptr)
            juce::X11Symbols::getInstance()->xCloseDisplay (hosts);
    }

    /** Asks for the gone window on a connection, synchronously. */
    void askForTheGoneWindowOn (::Display* display) const
    {
        XWindowAttributes attributes {};
        auto* symbols = juce::X11Symbols::getInstance();
        symbols->xGetWindowAttributes (display, gone, &attributes);
        symbols->xSync (display, False);
    }

    ::Display* ours = nullptr;
    ::Display* hosts = nullptr;
    ::Window gone = 0;
};

TEST_F (XErrorShieldOnScreen, TheTrapTakesOurErrorsPassesTheHostsOnAndPutsTheHandlerBack)
{
    auto* symbols = juce::X11Symbols::getInstance();
    const auto before = symbols->xSetErrorHandler (countError);

    {
        // The host's handler is in front of the shield (if any): the trap still
        // takes our errors.
        ScopedXErrorTrap trap;
        askForTheGoneWindowOn (ours);
        EXPECT_EQ (seen.count, 0);
        EXPECT_FALSE (trap.noErrors());
        EXPECT_TRUE (trap.noErrors());

        askForTheGoneWindowOn (hosts);
        EXPECT_EQ (seen.count, 1);
        EXPECT_EQ (seen.lastDisplay, hosts);
    }

    EXPECT_EQ (handlerInForce(), &countError);
    askForTheGoneWindowOn (ours);
    EXPECT_EQ (seen.count, 2);

    symbols->xSetErrorHandler (before);
}

TEST_F (XErrorShieldOnScreen, TheShieldTakesOurErrorsAndPassesTheHostsOn)
{
    if (isXErrorShieldInPlace())
        GTEST_SKIP() << "an earlier test of this process put the shield in place";

    auto* symbols = juce::X11Symbols::getInstance();
    symbols->xSetErrorHandler (countError);
    shieldTheHostFromOurXErrors();
    ASSERT_TRUE (isXErrorShieldInPlace());

    askForTheGoneWindowOn (ours);
    EXPECT_EQ (seen.count, 0);

    askForTheGoneWindowOn (hosts);
    EXPECT_EQ (seen.count, 1);
    EXPECT_EQ (seen.lastDisplay, hosts);

    // A trap inside the shield leaves it in front.
    const auto shield = handlerInForce();
    { const ScopedXErrorTrap trap; }
    EXPECT_EQ (handlerInForce(), shield);
}

} // namespace
