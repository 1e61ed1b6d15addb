// The PRO button's link: the built-in page goes to the launcher, and tests
// start no browser. The default browser is started detached: after a click the
// host has no child process of the plug-in's left, running or defunct, and the
// browser starts clean of what the host did to its own process: no signal
// ignored or blocked, no descriptor but the standard three.
#include "editor/desktop/FullEditionLink.h"
#include "TemporaryFolders.h"
#include "test-host/MessageLoop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace fe = quoril::fulledition;

namespace
{
TEST (FullEditionLink, HandsTheBuiltInPageToTheLauncherOnce)
{
    std::vector<juce::String> opened;
    bool launcherResult = true;
    fe::setBrowserLauncherForTesting ([&] (const juce::URL& page)
                                      {
                                          opened.push_back (page.toString (true));
                                          return launcherResult;
                                      });

    EXPECT_TRUE (fe::openPage());
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_TRUE (opened[0].startsWith ("https://")) << opened[0];
    EXPECT_TRUE (opened[0].endsWith ("/quoril-pro")) << opened[0];
    EXPECT_EQ (opened[0], fe::address().toString (true));

    // A browser that cannot start is passed on as false; nothing else happens.
    launcherResult = false;
    EXPECT_FALSE (fe::openPage());
    EXPECT_EQ (opened.size(), 2u);

    fe::setBrowserLauncherForTesting ({});
}

#if JUCE_LINUX
/** The child processes of this one, as "pid state" (Z: defunct, never reaped). */
juce::StringArray childProcesses()
{
    juce::StringArray children;
    const auto self = juce::String ((int) getpid());

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        // "pid (name) state ppid ...": the name may hold spaces, so read after its
        // last bracket. (The files have no size, so the framework's readers see none.)
        std::ifstream file (entry.getFile().getChildFile ("stat").getFullPathName().toStdString());
        std::string line;
        std::getline (file, line);
        const auto stat = juce::String (line);
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");

        if (fields.size() > 2 && fields[1] == self)
            children.add (entry.getFile().getFileName() + " " + fields[0]);
    }

    return children;
}

/** Runs the default browser launch with a stand-in for xdg-open first on the PATH.
    The stand-in writes down the address it was given, the signal mask and the
    ignored signals it was given (as a program it starts finds them: bash passes
    on the mask it was given, where dash empties its own, and a shell's blocking
    of signals while it starts a program is undone in the program), and then the
    descriptors it was started with: those are listed, from outside, in a shell
    that replaces it (exec keeps every descriptor without close-on-exec) and opens
    none of its own, so neither the stand-in's script, nor a shell's saved copy of
    a redirected descriptor, nor the listing's own reading of the folder shows.
    "descriptors" is written last, renamed into place. */
class FullEditionBrowser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto quoted = [] (const juce::File& f) { return "\"" + f.getFullPathName() + "\""; };
        auto fake = folder.get().getChildFile ("xdg-open");
        ASSERT_TRUE (fake.replaceWithText ("#!/bin/bash\n"
                                           "/bin/sleep 0.1\n"
                                           "/bin/grep -E '^Sig(Blk|Ign):' /proc/self/status > " + quoted (signals) + "\n"
                                           "printf '%s' \"$1\" > " + quoted (address) + "\n"
                                           "exec /bin/sh -c '/bin/ls -l /proc/$$/fd/; /bin/mv \"$0.part\" \"$0\"' " + quoted (descriptors)
                                               + " > " + quoted (descriptors) + ".part\n",
                                           false, false, "\n"));
        ASSERT_TRUE (fake.setExecutePermission (true));

        if (const auto* path = std::getenv ("PATH"))
            oldPath = path;

        setenv ("PATH", (folder.get().getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    void TearDown() override { setenv ("PATH", oldPath.toRawUTF8(), 1); }

    /** Forgets what the stand-in wrote before. */
    void forgetReports() const
    {
        for (const auto& file : { address, signals, descriptors })
            file.deleteFile();
    }

    /** Waits for the stand-in's reports. */
    bool waitForReports() const
    {
        return quoril::host::runMessageLoopUntil ([this] { return descriptors.existsAsFile(); }, 5000);
    }

    quoril::test::TemporaryFolder folder;
    const juce::File address = folder.getChildFile ("address"), signals = folder.getChildFile ("signals"),
                     descriptors = folder.getChildFile ("descriptors");
    juce::String oldPath;
};

TEST_F (FullEditionBrowser, AClickLeavesNoChildProcessRunningOrDefunct)
{
    ASSERT_TRUE (childProcesses().isEmpty()) << childProcesses().joinIntoString (", ");

    for (int click = 0; click < 3; ++click)
    {
        SCOPED_TRACE (click);
        forgetReports();
        EXPECT_TRUE (fe::openPage());

        // Returned at once, with the browser still starting, and no child of ours.
        EXPECT_TRUE (childProcesses().isEmpty()) << childProcesses().joinIntoString (", ");
        ASSERT_TRUE (waitForReports());
        EXPECT_EQ (address.loadFileAsString(), fe::address().toString (true));

        // Nothing turns up defunct once the browser command has ended.
        EXPECT_FALSE (quoril::host::runMessageLoopUntil ([] { return ! childProcesses().isEmpty(); }, 300))
            << childProcesses().joinIntoString (", ");
    }
}

/** What a host may have done to its process before the PRO click: signals
    ignored (SIGCHLD, so that the system reaps its children; SIGPIPE; SIGHUP),
    SIGTERM blocked in the thread that clicks, and descriptors open without
    close-on-exec, a low one and a high one (as its devices and sockets are).
    Undone when it goes. */
class HostProcessShape
{
public:
    static constexpr int ignoredSignals[] = { SIGCHLD, SIGPIPE, SIGHUP };

    HostProcessShape()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset (&ignore.sa_mask);

        for (size_t i = 0; i < std::size (ignoredSignals); ++i)
            sigaction (ignoredSignals[i], &ignore, &previousActions[i]);

        sigset_t terminate;
        sigemptyset (&terminate);
        sigaddset (&terminate, SIGTERM);
        pthread_sigmask (SIG_BLOCK, &terminate, &previousMask);

        low = ::open ("/dev/zero", O_RDONLY);
        high = ::fcntl (low, F_DUPFD, 200);
    }

    ~HostProcessShape()
    {
        ::close (high);
        ::close (low);
        pthread_sigmask (SIG_SETMASK, &previousMask, nullptr);

        for (size_t i = 0; i < std::size (ignoredSignals); ++i)
            sigaction (ignoredSignals[i], &previousActions[i], nullptr);
    }

    int low = -1, high = -1;

private:
    struct sigaction previousActions[std::size (ignoredSignals)] {};
    sigset_t previousMask {};

    JUCE_DECLARE_NON_COPYABLE (HostProcessShape)
};

std::uint64_t bitOf (int signal) { return std::uint64_t (1) << (signal - 1); }

/** The C library's own signals (32 and 33 under glibc): its posix_spawn leaves
    them ignored in every program it starts, and its sigaction refuses them, so
    that no program using it sees or sets them. */
std::uint64_t theCLibrarysOwnSignals()
{
    std::uint64_t bits = 0;

    for (int signal = 32; signal < SIGRTMIN; ++signal)
        bits |= bitOf (signal);

    return bits;
}

juce::String signalNames (std::uint64_t bits)
{
    juce::StringArray names;

    for (int signal = 1; signal <= 64; ++signal)
        if ((bits & bitOf (signal)) != 0)
            names.add (juce::String (signal) + " (" + juce::String (strsignal (signal)) + ")");

    return "{" + names.joinIntoString (", ") + "}";
}

TEST_F (FullEditionBrowser, TheBrowserStartsWithDefaultSignalsAnEmptyMaskAndOnlyTheStandardDescriptors)
{
    struct Case
    {
        const char* what;
        bool setsidOnThePath;
        std::uint64_t ignored;  // what the browser may find ignored
    };

    // Without setsid the browser is a shell's background job, and sh ignores
    // SIGINT and SIGQUIT in those (POSIX: "asynchronous lists"), whatever it was given.
    const Case cases[] = {
        { "setsid on the PATH", true, 0 },
        { "no setsid on the PATH", false, bitOf (SIGINT) | bitOf (SIGQUIT) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        forgetReports();

        if (! c.setsidOnThePath)
            setenv ("PATH", folder.get().getFullPathName().toRawUTF8(), 1);

        {
            const HostProcessShape host;
            ASSERT_GE (host.low, 0);
            ASSERT_GE (host.high, 200);
            EXPECT_TRUE (fe::openPage());
        }

        setenv ("PATH", (folder.get().getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
        ASSERT_TRUE (waitForReports());
        EXPECT_EQ (address.loadFileAsString(), fe::address().toString (true));

        // "SigBlk:\t<hex>" and "SigIgn:\t<hex>", a bit per signal.
        std::map<juce::String, std::uint64_t> masks;

        for (const auto& line : juce::StringArray::fromLines (signals.loadFileAsString().trim()))
            masks[line.upToFirstOccurrenceOf (":", false, false)] = (std::uint64_t) line.fromFirstOccurrenceOf (":", false, false).trim().getHexValue64();

        ASSERT_EQ (masks.size(), 2u) << signals.loadFileAsString();
        EXPECT_EQ (masks["SigBlk"], 0u) << "blocked: " << signalNames (masks["SigBlk"]);
        const auto ignored = masks["SigIgn"] & ~theCLibrarysOwnSignals();
        EXPECT_EQ (ignored, c.ignored) << "ignored: " << signalNames (ignored);

        // "lr-x------ 1 user group 64 <date> <fd> -> <target>" after a "total" line.
        std::map<int, juce::String> open;

        for (const auto& line : juce::StringArray::fromLines (descriptors.loadFileAsString().trim()))
            if (line.contains (" -> "))
                open[line.upToFirstOccurrenceOf (" -> ", false, false).fromLastOccurrenceOf (" ", false, false).getIntValue()]
                    = line.fromFirstOccurrenceOf (" -> ", false, false);

        const auto listing = descriptors.loadFileAsString();
        EXPECT_EQ (open.size(), 3u) << listing;
        EXPECT_EQ (open[0], "/dev/null") << listing;
        EXPECT_EQ (open[1], descriptors.getFullPathName() + ".part") << listing;   // where the listing goes
        EXPECT_EQ (open[2], "/dev/null") << listing;
    }
}
#endif
} // namespace
