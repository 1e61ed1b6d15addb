#include "FullEditionLink.h"

#include <mutex>

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <csignal>
 #include <fcntl.h>
 #include <spawn.h>
 #include <string>
 #include <sys/wait.h>

extern char** environ;
#endif

#ifndef QUORIL_FULL_EDITION_URL
 #error "QUORIL_FULL_EDITION_URL (the full edition's web page) is defined by the build"
#endif

namespace quoril::fulledition
{

namespace
{
    struct Settings
    {
        std::mutex lock;
        BrowserLauncher launcher;
    };

    Settings& settings()
    {
        static Settings s;
        return s;
    }

    /** The system's default browser showing the page. */
    bool launchInDefaultBrowser (const juce::URL& page)
    {
       #if JUCE_LINUX || JUCE_BSD
        // The browsers the framework tries, in its order, each given the quoted address.
        const auto quoted = page.toString (true).quoted();
        juce::StringArray commands;

        for (const auto* browser : { "xdg-open", "/etc/alternatives/x-www-browser", "firefox", "mozilla",
                                     "google-chrome", "chromium-browser", "opera", "konqueror" })
            commands.add (juce::String (browser) + " " + quoted);

        return launchDetached (commands.joinIntoString (" || "));
       #else
        return page.launchInDefaultBrowser();
       #endif
    }
} // namespace

#if JUCE_LINUX || JUCE_BSD
namespace
{
    /** What posix_spawn is told to give a child that starts clean of what the host
        did to its own process. A host may ignore signals (SIGCHLD, SIGPIPE, SIGHUP),
        block others in the clicking thread, and hold descriptors without
        close-on-exec (its devices, its X connection, the framework's message
        socket pair); exec passes all of that on. So the child gets every signal
        at its default (except the C library's own, which glibc leaves ignored in
        any child it spawns and lets no program see or set), an empty mask, a
        session of its own, /dev/null as its standard three descriptors and no
        other. */
    struct CleanChild
    {
        CleanChild()
        {
            if (posix_spawnattr_init (&attributes) != 0)
                return;

            if (posix_spawn_file_actions_init (&descriptors) != 0)
            {
                posix_spawnattr_destroy (&attributes);
                return;
            }

            sigset_t all, none;
            sigfillset (&all);
            sigemptyset (&none);

            // The standard three first; then every descriptor above them is closed
            // in the child (close_range, else a walk of /proc/self/fd that does not
            // allocate), so one that another thread of the host opens meanwhile is
            // closed too.
            ready = posix_spawnattr_setsigdefault (&attributes, &all) == 0
                 && posix_spawnattr_setsigmask (&attributes, &none) == 0
                 && posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0
                 && posix_spawn_file_actions_addopen (&descriptors, 0, "/dev/null", O_RDONLY, 0) == 0
                 && posix_spawn_file_actions_addopen (&descriptors, 1, "/dev/null", O_WRONLY, 0) == 0
                 && posix_spawn_file_actions_adddup2 (&descriptors, 1, 2) == 0
                 && posix_spawn_file_actions_addclosefrom_np (&descriptors, 3) == 0;
            initialised = true;
        }

        ~CleanChild()
        {
            if (initialised)
            {
                posix_spawn_file_actions_destroy (&descriptors);
                posix_spawnattr_destroy (&attributes);
            }
        }

        /** Starts the program (looked up on the PATH when its name has no '/'); its
            process id, or 0 when it could not be started. */
        pid_t start (const char* const* argv)
        {
            pid_t child = 0;
            return ready && posix_spawnp (&child, argv[0], &descriptors, &attributes, const_cast<char* const*> (argv), environ) == 0
                       ? child : 0;
        }

        posix_spawnattr_t attributes {};
        posix_spawn_file_actions_t descriptors {};
        bool initialised = false, ready = false;

        JUCE_DECLARE_NON_COPYABLE (CleanChild)
    };
} // namespace
#endif

bool launchDetached (const juce::String& shellCommand)
{
   #if JUCE_LINUX || JUCE_BSD
    // posix_spawn, not fork: the host has other threads running.
    //
    // setsid -f starts the shell that runs the command in a session of its own and
    // exits at once: the shell is then an orphan that the system reaps, and setsid
    // is reaped here. setsid is a program that passes on what it was given; a
    // shell's background job would not (sh ignores SIGINT and SIGQUIT in it, for
    // good). Where there is no setsid, the shell's background job it is.
    const auto command = shellCommand.toStdString();
    const auto job = "( " + command + " ) &";
    const char* const detached[] = { "setsid", "-f", "/bin/sh", "-c", command.c_str(), nullptr };
    const char* const inBackground[] = { "/bin/sh", "-c", job.c_str(), nullptr };

    CleanChild clean;
    auto child = clean.start (detached);

    if (child == 0)
        child = clean.start (inBackground);

    if (child == 0)
        return false;

    // A host that ignores SIGCHLD or reaps its children itself leaves nothing to
    // wait for (ECHILD); an interrupted wait is retried.
    int status = 0;

    while (waitpid (child, &status, 0) < 0 && errno == EINTR) {}

    return true;
   #else
    juce::ignoreUnused (shellCommand);
    return false;   // the browser is started by the framework there
   #endif
}

juce::URL address()
{
    return juce::URL (QUORIL_FULL_EDITION_URL);
}

void setBrowserLauncherForTesting (BrowserLauncher launcher)
{
    auto& s = settings();
    const std::lock_guard<std::mutex> lock (s.lock);
    s.launcher = std::move (launcher);
}

bool openPage()
{
    BrowserLauncher launcher;

    {
        auto& s = settings();
        const std::lock_guard<std::mutex> lock (s.lock);
        launcher = s.launcher;
    }

    const auto page = address();
    return launcher ? launcher (page) : launchInDefaultBrowser (page);
}

} // namespace quoril::fulledition
