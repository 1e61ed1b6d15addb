// The shield and the trap take the X errors of the framework's connection only:
// an error on another connection (the host's) still reaches the handler in force
// before them, and the trap, which counts the errors it takes, puts that handler
// back when it ends. A handler put in front of a trap's while it lives is never
// called back by the next trap's. (The shield across the framework's shutdowns, and
// two copies of the plug-in, are in XErrorChainTest.cpp.)
#include "editor/desktop/XErrorShield.h"
#include "XDisplaySetup.h"

// Before Xlib's headers, whose macros clash with its names.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <signal.h>
#include <unistd.h>

#include <cstring>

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

/** A handler of other code that passes every error on. */
struct OtherHandler
{
    static inline XErrorHandler previous = nullptr;
    static inline int calls = 0;

    static int handle (::Display* display, XErrorEvent* error)
    {
        ++calls;
        return previous (display, error);
    }
};

/** What the log says while it lives. */
struct CapturedLog : juce::Logger
{
    CapturedLog() { juce::Logger::setCurrentLogger (this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }

    juce::StringArray lines;
};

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

    const CapturedLog log;
    askForTheGoneWindowOn (ours);
    EXPECT_EQ (seen.count, 0);

    askForTheGoneWindowOn (hosts);
    EXPECT_EQ (seen.count, 1);
    EXPECT_EQ (seen.lastDisplay, hosts);

    // A trap inside the shield leaves it in front; what the trap takes is its own.
    const auto shield = handlerInForce();

    {
        ScopedXErrorTrap trap;
        askForTheGoneWindowOn (ours);
        EXPECT_FALSE (trap.noErrors());
    }

    EXPECT_EQ (handlerInForce(), shield);

   #if JUCE_DEBUG
    // The error the shield took is in the log, the trap's is not.
    ASSERT_EQ (log.lines.size(), 1) << log.lines.joinIntoString ("\n");
    EXPECT_TRUE (log.lines[0].contains ("taken by the shield (1 so far)")) << log.lines[0];
    EXPECT_TRUE (log.lines[0].contains ("resource 0x" + juce::String::toHexString ((juce::int64) gone))) << log.lines[0];
   #endif
}

[[noreturn]] void endIfHung (int)
{
    const char text[] = "the host's error never came back: handlers calling each other?\n";
    [[maybe_unused]] auto written = write (STDERR_FILENO, text, sizeof (text) - 1);
    _exit (3);
}

TEST_F (XErrorShieldOnScreen, AHandlerPutInFrontDuringATrapIsNeverCalledBackByTheNextTrap)
{
    // In a process of its own, started afresh: two handlers calling each other
    // would hang it.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            signal (SIGALRM, endIfHung);
            alarm (10);

            const auto require = [] (bool condition, const char* what)
            {
                if (! condition)
                {
                    [[maybe_unused]] auto written = write (STDERR_FILENO, what, std::strlen (what));
                    _exit (1);
                }
            };

            auto* symbols = juce::X11Symbols::getInstance();
            symbols->xSetErrorHandler (countError);

            {
                // Put in front while the trap lives: the trap's handler stays behind it.
                const ScopedXErrorTrap trap;
                OtherHandler::previous = symbols->xSetErrorHandler (OtherHandler::handle);
            }

            {
                ScopedXErrorTrap trap;
                askForTheGoneWindowOn (hosts);
                require (seen.count == 1 && OtherHandler::calls == 1, "the host's error inside the next trap");

                askForTheGoneWindowOn (ours);
                require (! trap.noErrors() && seen.count == 1, "our error inside the next trap");
            }

            askForTheGoneWindowOn (hosts);
            require (seen.count == 2 && OtherHandler::calls == 2, "the host's error after the next trap");
            require (handlerInForce() == &OtherHandler::handle, "the other handler is no longer in front");
            _exit (0);
        },
        ::testing::ExitedWithCode (0), "");
}

} // namespace
