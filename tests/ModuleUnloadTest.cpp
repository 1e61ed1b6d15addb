// Unloading the plug-in's module while a preset submission is under way: the
// bundle's library opened with dlopen by a bare host, a submission started with
// SUBMIT in the plug-in's own window, then the module released and closed, as a
// host that unloads plug-ins does.
//
// The host-name lookup of the submission is answered here: this executable
// defines getaddrinfo, which comes before the C library's for every library the
// process loads. For the service's host it either fails at once or stalls for
// stallMs, as a resolver that never answers would until it gives up.
#include "BareModuleHost.h"
#include "XDisplaySetup.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <netdb.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>

using quoril::test::BareModuleHost;
using quoril::test::isLibraryMapped;
namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

/** The host name of the built-in submission address. */
std::string serviceHost()
{
    std::string address = QUORIL_SUBMISSION_URL;
    const auto start = address.find ("://") + 3;
    return address.substr (start, address.find_first_of (":/", start) - start);
}

/** What the lookups of the service's host do, and how many started and returned. */
struct ServiceLookups
{
    std::mutex lock;
    std::condition_variable changed;
    int stallMs = 0;
    int started = 0;
    int returned = 0;

    int answer()
    {
        int stall = 0;

        {
            const std::lock_guard<std::mutex> guard (lock);
            ++started;
            stall = stallMs;
        }

        changed.notify_all();
        std::this_thread::sleep_for (std::chrono::milliseconds (stall));

        {
            const std::lock_guard<std::mutex> guard (lock);
            ++returned;
        }

        changed.notify_all();
        return EAI_AGAIN;  // what a resolver that gets no answer ends with
    }

    /** From now on lookups of the service's host stall for this long, and the
        counts start again. */
    void stallFor (int milliseconds)
    {
        const std::lock_guard<std::mutex> guard (lock);
        stallMs = milliseconds;
        started = returned = 0;
    }

    int numStarted()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return started;
    }

    int numReturned()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return returned;
    }
};

ServiceLookups& serviceLookups()
{
    static ServiceLookups lookups;
    return lookups;
}
} // namespace

extern "C" int getaddrinfo (const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    if (node != nullptr && serviceHost() == node)
        return serviceLookups().answer();

    using Function = int (*) (const char*, const char*, const addrinfo*, addrinfo**);
    static const auto next = reinterpret_cast<Function> (dlsym (RTLD_NEXT, "getaddrinfo"));
    return next (node, service, hints, result);
}

namespace
{
const std::string libraryPath = std::string (QUORIL_BUNDLE_PATH) + "/Contents/x86_64-linux/Quoril Free.so";

// Where SUBMIT sits in the plug-in's window.
constexpr int submitButtonX = 833, submitButtonY = 85;

/** Points of the SUBMIT dialog, from its size: the framework's alert window stacks
    its four text boxes 50 pixels apart (each a label, then a 22-pixel box) above a
    20-pixel gap and its 40-pixel buttons, which end at 95 % of its height, centred
    with 16 pixels between "Submit" and "Cancel". */
struct SubmitDialogPoints
{
    explicit SubmitDialogPoints (int width, int height)
    {
        constexpr int numFields = 4, emailIndex = 2, buttonHeight = 40;
        const auto fieldsTop = height - numFields * 50 - 20 - buttonHeight;
        const auto buttonsBottom = (int) std::lround ((float) height * 0.95f);

        emailX = width / 2;
        emailY = fieldsTop + 18 + emailIndex * 50 + 11;
        // "Submit" ends about 8 pixels left of the centre and is its text's width
        // plus 40 pixels wide.
        submitX = width / 2 - 8 - 30;
        submitY = buttonsBottom - buttonHeight / 2;
    }

    int emailX = 0, emailY = 0, submitX = 0, submitY = 0;
};

/** The threads of this process, by their names. */
std::multiset<std::string> threadNames()
{
    std::multiset<std::string> names;

    for (const auto& task : fs::directory_iterator ("/proc/self/task"))
    {
        std::ifstream comm (task.path() / "comm");
        std::string name;
        std::getline (comm, name);
        names.insert (name);
    }

    return names;
}

class ModuleUnloadOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! quoril::test::hasXDisplay())
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";

        quoril::test::resetXPointerAndFocus();

        // The submitted sound is also saved as a user preset, under $HOME; no
        // proxy stands between the request and the lookup.
        home = fs::temp_directory_path() / ("quoril-unload-" + std::to_string (getpid()));
        fs::create_directories (home);
        setenv ("HOME", home.c_str(), 1);

        for (const auto* name : { "http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY" })
            unsetenv (name);

        ASSERT_FALSE (isLibraryMapped (libraryPath));
        threadsBefore = threadNames();
    }

    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all (home, ignored);
    }

    /** Clicks SUBMIT, types an e-mail address into the dialog and clicks its
        "Submit" button, then waits for the submission's host-name lookup. */
    void submitThroughTheWindow (BareModuleHost& host)
    {
        ASSERT_TRUE (host.openEditor());
        ASSERT_TRUE (host.click (host.editorWindow(), submitButtonX, submitButtonY));

        unsigned long dialog = 0;
        ASSERT_TRUE (host.runLoopUntil ([&] { return (dialog = host.findTopLevelWindow ("Submit Preset")) != 0; }, 5000));
        host.runLoop (200);

        const auto [width, height] = host.windowSize (dialog);
        const SubmitDialogPoints points (width, height);
        ASSERT_TRUE (host.click (dialog, points.emailX, points.emailY));
        ASSERT_TRUE (host.typeLetters (dialog, "a"));
        ASSERT_TRUE (host.click (dialog, points.submitX, points.submitY));

        EXPECT_TRUE (host.runLoopUntil ([&] { return host.findTopLevelWindow ("Submit Preset") == 0; }, 5000));
        ASSERT_TRUE (host.runLoopUntil ([] { return serviceLookups().numStarted() > 0; }, 10000))
            << "the submission never looked the service's host up";

        // The sound was kept as a local preset before the request went out.
        const auto presets = home / ".config/VARNHOLTPLUGINS/QUORIL/Presets";
        EXPECT_TRUE (fs::is_directory (presets) && ! fs::is_empty (presets));
    }

    /** Unloads the module and returns how long it took. */
    static Clock::duration unload (BareModuleHost& host)
    {
        const auto start = Clock::now();
        host.unload();
        const auto duration = Clock::now() - start;

        std::cout << "unloaded in " << std::chrono::duration_cast<std::chrono::milliseconds> (duration).count()
                  << " ms" << std::endl;
        return duration;
    }

    /** Waits until only the threads that ran before the module was loaded are left. */
    bool waitForThreadsToEnd (std::chrono::seconds timeout) const
    {
        for (const auto end = Clock::now() + timeout; Clock::now() < end;)
        {
            if (threadNames() == threadsBefore)
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }

        return threadNames() == threadsBefore;
    }

    static std::string describeThreadsBeyond (const std::multiset<std::string>& before)
    {
        auto now = threadNames();

        for (const auto& name : before)
            if (auto it = now.find (name); it != now.end())
                now.erase (it);

        std::string text;

        for (const auto& name : now)
            text += "'" + name + "' ";

        return text;
    }

    fs::path home;
    std::multiset<std::string> threadsBefore;
};

TEST_F (ModuleUnloadOnScreen, WithNoSubmissionUnderWayTheModuleIsUnmapped)
{
    serviceLookups().stallFor (0);

    {
        BareModuleHost host (libraryPath);
        ASSERT_TRUE (host.isLoaded()) << host.error();
        submitThroughTheWindow (host);

        // The lookup fails at once and the submission ends with it.
        ASSERT_TRUE (host.runLoopUntil ([] { return serviceLookups().numReturned() > 0; }, 5000));
        host.runLoop (1000);

        EXPECT_LT (unload (host), std::chrono::seconds (2));
    }

    EXPECT_FALSE (isLibraryMapped (libraryPath));
    EXPECT_TRUE (waitForThreadsToEnd (std::chrono::seconds (5))) << describeThreadsBeyond (threadsBefore);
}

TEST_F (ModuleUnloadOnScreen, ASubmissionStuckInItsLookupOutlivesTheUnloadAndItsModuleStaysMapped)
{
    // Longer than both the request's own connection time-out and the unload's
    // wait; shorter than the time this test watches the process afterwards.
    serviceLookups().stallFor (28000);

    BareModuleHost host (libraryPath);
    ASSERT_TRUE (host.isLoaded()) << host.error();
    submitThroughTheWindow (host);
    ASSERT_EQ (serviceLookups().numReturned(), 0);

    EXPECT_LT (unload (host), std::chrono::milliseconds (2100));

    // The straggler keeps the module (and the libraries it uses) mapped.
    EXPECT_TRUE (isLibraryMapped (libraryPath));
    std::cout << "threads left running after the unload: " << describeThreadsBeyond (threadsBefore) << std::endl;

    // The lookup returns, the submission's threads run on in the module and end;
    // had the module been unmapped, the process would have crashed by now.
    EXPECT_TRUE (waitForThreadsToEnd (std::chrono::seconds (30))) << describeThreadsBeyond (threadsBefore);
    EXPECT_EQ (serviceLookups().numReturned(), 1);
}

} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Before the plug-in's first connection to the X server.
    quoril::test::prepareXDisplayForTests();

    return RUN_ALL_TESTS();
}
