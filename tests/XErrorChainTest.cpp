// The X error handlers of a host process in a chain: the host's own handler, put
// in place before any plug-in is loaded, handlers of other code put in front of it
// and taken away again, and two copies of the plug-in's bundle under different
// paths (two modules, each with its framework and its shield, as another install
// of the plug-in or another edition beside this one would be), loaded, opened,
// closed, shut down and unloaded in the orders of the table below.
//
// After each step an error of a request of the host's own connection (asking for
// a window that is gone) must reach the host's handler exactly once and soon:
// handlers that call each other would never return, and a handler left pointing
// at code that was unmapped would crash the process. Each handler of other code
// still in the chain must see that error once, and the handler in force must be
// in mapped code. The host's handler ends the process on any other error, as
// GTK's does, so an error of a plug-in's own connection that gets past its
// shield shows too.
//
// Each order runs in a process of its own (a module kept loaded stays so until
// its process ends), forked from this one.
#include "BareModuleHost.h"
#include "XDisplaySetup.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using quoril::test::BareModuleHost;
using quoril::test::isLibraryMapped;
namespace fs = std::filesystem;

namespace
{
const std::string libraryInBundle = "Contents/x86_64-linux/Quoril Free.so";

/** The two copies of the bundle: the built one and one copied beside it. */
std::array<fs::path, 2> bundles { fs::path (QUORIL_BUNDLE_PATH), fs::path() };

std::string libraryOf (size_t copy) { return (bundles[copy] / libraryInBundle).string(); }

//==============================================================================
// The host's handler, and the window its requests ask for.
::Display* hostConnection = nullptr;
::Window goneWindow = 0;
std::atomic<int> hostHandlerCalls { 0 };

/** What is under way, written out if the process hangs or crashes. */
char stepUnderWay[512] = "before the first step";

void say (const char* text) { [[maybe_unused]] auto written = write (STDERR_FILENO, text, std::strlen (text)); }

int hostHandler (::Display* display, XErrorEvent* error)
{
    if (display == hostConnection && error->resourceid == goneWindow)
    {
        ++hostHandlerCalls;
        return 0;
    }

    char text[256];
    std::snprintf (text, sizeof (text), "an X error reached the host's handler on connection %p (error %d, request %d.%d, "
                                        "resource 0x%lx)\n", (void*) display, (int) error->error_code,
                   (int) error->request_code, (int) error->minor_code, error->resourceid);
    say (stepUnderWay);
    say (text);
    std::abort();
}

/** Passes an error on to a handler once it is known: a handler is in force as
    soon as it is put in front, a moment before it learns the one it replaced. */
int passOnTo (const std::atomic<XErrorHandler>& next, ::Display* display, XErrorEvent* error)
{
    XErrorHandler handler = nullptr;

    while ((handler = next.load()) == nullptr) {}

    return handler (display, error);
}

//==============================================================================
// Handlers of other code that pass every error on. Put in front of the handler in
// force and taken away again when they are still in front; otherwise they stay in
// the chain, passing errors on, as a careful handler does.
struct OtherHandler
{
    std::atomic<XErrorHandler> previous { nullptr };
    std::atomic<int> calls { 0 };
    bool inChain = false;
    bool takenAway = false;
};

constexpr size_t maxOtherHandlers = 6;
std::array<OtherHandler, maxOtherHandlers> otherHandlers;

template <size_t index>
int otherHandler (::Display* display, XErrorEvent* error)
{
    auto& self = otherHandlers[index];
    ++self.calls;
    return passOnTo (self.previous, display, error);
}

template <size_t... indices>
constexpr std::array<XErrorHandler, sizeof... (indices)> otherHandlerFunctions (std::index_sequence<indices...>)
{
    return { &otherHandler<indices>... };
}

constexpr auto otherHandlerFunction = otherHandlerFunctions (std::make_index_sequence<maxOtherHandlers>());

/** The handler in force: Xlib tells it only by replacing it, so one that passes
    everything on to it stands in for a moment. */
std::atomic<XErrorHandler> peeked { nullptr };

int passOnToPeeked (::Display* display, XErrorEvent* error) { return passOnTo (peeked, display, error); }

XErrorHandler handlerInForce()
{
    peeked = nullptr;
    const auto inForce = XSetErrorHandler (passOnToPeeked);
    peeked = inForce;
    XSetErrorHandler (inForce);
    return inForce;
}

//==============================================================================
[[noreturn]] void onSignal (int signal)
{
    say (stepUnderWay);
    say (signal == SIGALRM ? "it hung: handlers calling each other?\n" : "it crashed: a handler in unmapped code?\n");
    _exit (3);
}

void catchHangsAndCrashes()
{
    static std::vector<char> alternateStack (1 << 16);
    stack_t stack {};
    stack.ss_sp = alternateStack.data();
    stack.ss_size = alternateStack.size();
    sigaltstack (&stack, nullptr);

    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_ONSTACK;

    for (const auto signal : { SIGALRM, SIGSEGV, SIGBUS, SIGILL })
        sigaction (signal, &action, nullptr);
}

[[noreturn]] void fail (const std::string& what)
{
    say (stepUnderWay);
    say ((what + "\n").c_str());
    _exit (1);
}

//==============================================================================
/** Runs the steps of an order, checking after each; ends the process. */
class Order
{
public:
    Order (const std::string& stepsToRun, const std::string& copiesUnmappedAtTheEnd)
        : allSteps (stepsToRun), unmappedAtTheEnd (copiesUnmappedAtTheEnd)
    {
        std::istringstream words (stepsToRun);

        for (std::string word; words >> word;)
            steps.push_back (word);
    }

    [[noreturn]] void runAndExit()
    {
        catchHangsAndCrashes();
        setUpHost();

        for (size_t i = 0; i < steps.size(); ++i)
        {
            std::snprintf (stepUnderWay, sizeof (stepUnderWay), "at step %zu (%s) of '%s': ", i + 1,
                           steps[i].c_str(), allSteps.c_str());
            alarm (60);
            run (steps[i]);
            checkTheHostsErrorGetsThrough();
        }

        alarm (0);
        std::snprintf (stepUnderWay, sizeof (stepUnderWay), "at the end of '%s': ", allSteps.c_str());

        for (const auto copy : unmappedAtTheEnd)
            if (isLibraryMapped (libraryOf ((size_t) (copy - 'A'))))
                fail (std::string ("copy ") + copy + " is still mapped, though no handler of its was left behind another");

        std::fflush (stdout);
        _exit (0);
    }

private:
    void setUpHost()
    {
        hostConnection = XOpenDisplay (nullptr);

        if (hostConnection == nullptr)
            fail ("no X display");

        goneWindow = XCreateSimpleWindow (hostConnection, DefaultRootWindow (hostConnection), 0, 0, 10, 10, 0, 0, 0);
        XDestroyWindow (hostConnection, goneWindow);
        XSync (hostConnection, False);

        // Before anything is loaded.
        XSetErrorHandler (hostHandler);
    }

    void run (const std::string& step)
    {
        if (step == "in")
            return putOtherHandlerInFront();

        if (step == "out")
            return takeOtherHandlerAway();

        const auto action = step.substr (0, step.size() - 1);
        const auto copy = (size_t) (step.back() - 'A');

        if (copy > 1)
            fail ("no such step");

        auto& host = hosts[copy];

        if (action == "load")
        {
            host.emplace (libraryOf (copy));

            if (! host->isLoaded())
                fail ("the module did not load: " + host->error());
        }
        else if (action == "open")
        {
            if (! host->openEditor())
                fail ("the window did not open");

            // Its timers run: the fit asks about the windows around it.
            host->runLoop (100);
        }
        else if (action == "close")
        {
            // The host's window goes at once: the plug-in's last requests on its
            // window fail on its own connection.
            host->closeEditor (BareModuleHost::ParentWindowEnd::rightAfterDetach);
        }
        else if (action == "release")
        {
            // Its last instance: the plug-in's framework shuts down.
            host->releaseInstance();
        }
        else if (action == "renew")
        {
            if (! host->createInstance())
                fail ("no new instance: " + host->error());
        }
        else if (action == "unload")
        {
            host->unload();
            host.reset();
        }
        else
        {
            fail ("no such step");
        }
    }

    void putOtherHandlerInFront()
    {
        if (numOtherHandlers == maxOtherHandlers)
            fail ("too many handlers of other code for the test");

        auto& other = otherHandlers[numOtherHandlers];
        other.previous = nullptr;
        other.previous = XSetErrorHandler (otherHandlerFunction[numOtherHandlers]);
        other.inChain = true;
        ++numOtherHandlers;
    }

    /** The last one put in front and not yet taken away. */
    void takeOtherHandlerAway()
    {
        for (auto i = numOtherHandlers; i-- > 0;)
        {
            auto& other = otherHandlers[i];

            if (other.takenAway)
                continue;

            other.takenAway = true;
            const auto inFront = XSetErrorHandler (other.previous.load());

            if (inFront == otherHandlerFunction[i])
                other.inChain = false;
            else
                XSetErrorHandler (inFront);

            return;
        }

        fail ("no handler of other code to take away");
    }

    void checkTheHostsErrorGetsThrough()
    {
        hostHandlerCalls = 0;

        for (auto& other : otherHandlers)
            other.calls = 0;

        alarm (10);
        XWindowAttributes attributes {};
        XGetWindowAttributes (hostConnection, goneWindow, &attributes);
        XSync (hostConnection, False);
        alarm (0);

        if (hostHandlerCalls != 1)
            fail ("the host's error reached its handler " + std::to_string (hostHandlerCalls.load()) + " times");

        for (size_t i = 0; i < numOtherHandlers; ++i)
        {
            const auto expected = otherHandlers[i].inChain ? 1 : 0;

            if (otherHandlers[i].calls != expected)
                fail ("handler of other code #" + std::to_string (i + 1) + " saw the host's error "
                      + std::to_string (otherHandlers[i].calls.load()) + " times, not " + std::to_string (expected));
        }

        Dl_info where {};

        if (dladdr (reinterpret_cast<void*> (handlerInForce()), &where) == 0)
            fail ("the handler in force is not in mapped code");
    }

    const std::string allSteps, unmappedAtTheEnd;
    std::vector<std::string> steps;
    std::array<std::optional<BareModuleHost>, 2> hosts;
    size_t numOtherHandlers = 0;
};

//==============================================================================
/** Steps: loadA, openA (the window), closeA (the window), releaseA (its last
    instance: its framework shuts down), renewA (a new instance), unloadA; the
    same for the copy B; in (a handler of other code put in front), out (the last
    one taken away). */
struct OrderCase
{
    const char* name;
    const char* steps;
    const char* unmappedAtTheEnd;  // the copies nothing can have kept loaded
};

void PrintTo (const OrderCase& order, std::ostream* stream) { *stream << "'" << order.steps << "'"; }

const OrderCase orders[] = {
    { "AnotherHandlerInFrontWhenTheFrameworkStartsAgain",
      "loadA openA in releaseA renewA openA closeA out releaseA unloadA", "" },
    { "TheOtherCopyInFrontWhenTheFrameworkStartsAgain",
      "loadA openA loadB openB releaseA renewA openA releaseB renewB openB unloadA unloadB", "" },
    { "BothCopiesStartingAgainInTurn",
      "loadA loadB openA openB releaseA renewA openA releaseB renewB openB releaseA renewA openA unloadB unloadA", "" },
    { "HandlersComingAndGoingAroundBothCopies",
      "loadA loadB openA in openB out closeA releaseA renewA openA in releaseB unloadB out unloadA", "" },
    { "AnotherHandlerInFrontAtTheUnload", "loadA openA in unloadA out loadA openA unloadA", "" },
    { "AnotherHandlerGoneBeforeTheShutdown", "loadA openA in out releaseA unloadA", "A" },
    { "UnloadedInTheOrderTheyCame", "loadA openA loadB openB unloadA unloadB", "B" },
    { "UnloadedInTheReverseOrder", "loadA openA loadB openB unloadB unloadA", "AB" },
    { "OneCopyOpenedClosedAndStartedAgain", "loadA openA closeA openA releaseA renewA openA closeA unloadA", "A" },
};

class XErrorChain : public ::testing::TestWithParam<OrderCase>
{
};

TEST_P (XErrorChain, EachErrorOfTheHostReachesItsHandlerOnce)
{
    if (! quoril::test::hasXDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    ASSERT_TRUE (fs::exists (libraryOf (1))) << "no second copy of the bundle";

    const auto& order = GetParam();
    EXPECT_EXIT (Order (order.steps, order.unmappedAtTheEnd).runAndExit(), ::testing::ExitedWithCode (0), "");
}

INSTANTIATE_TEST_SUITE_P (Orders, XErrorChain, ::testing::ValuesIn (orders),
                          [] (const auto& info) { return std::string (info.param.name); });

/** The second copy of the bundle, under a path of its own: a library of its own
    for dlopen (a hard link would be the same file, and so the same library). */
class SecondCopy : public ::testing::Environment
{
public:
    void SetUp() override
    {
        bundles[1] = folder / bundles[0].filename();
        fs::create_directories (folder);
        fs::copy (bundles[0], bundles[1], fs::copy_options::recursive);
    }

    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all (folder, ignored);
    }

private:
    const fs::path folder = fs::temp_directory_path() / ("quoril-second-copy-" + std::to_string (getpid()));
};

} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    quoril::test::prepareXDisplayForTests();
    ::testing::AddGlobalTestEnvironment (new SecondCopy);
    return RUN_ALL_TESTS();
}
