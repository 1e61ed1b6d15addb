#include "FullEditionLink.h"

#include <mutex>

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <spawn.h>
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

bool launchDetached (const juce::String& shellCommand)
{
   #if JUCE_LINUX || JUCE_BSD
    // The shell starts the command as a background job in a session of its own and
    // exits; the job is then an orphan that the system reaps, and the shell is
    // reaped here. posix_spawn, not fork: the host has other threads running.
    const auto script = "( " + shellCommand + " ) </dev/null >/dev/null 2>&1 &";
    const char* const argv[] = { "/bin/sh", "-c", script.toRawUTF8(), nullptr };

    posix_spawnattr_t attributes;

    if (posix_spawnattr_init (&attributes) != 0)
        return false;

    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);

    pid_t shell = 0;
    const auto started = posix_spawn (&shell, argv[0], nullptr, &attributes, const_cast<char* const*> (argv), environ) == 0;
    posix_spawnattr_destroy (&attributes);

    if (! started)
        return false;

    // A host that ignores SIGCHLD or reaps its children itself leaves nothing to
    // wait for (ECHILD); an interrupted wait is retried.
    int status = 0;

    while (waitpid (shell, &status, 0) < 0 && errno == EINTR) {}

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
