/*
 * Opens the full edition's page, whose address the build fixes, either through a test launcher or
 * in the default browser. The launcher lives in one function-local static guarded by a mutex.
 */
#include "FullEditionLink.h"

#include <mutex>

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
} // namespace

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
        // The launcher is copied under the lock and called after the lock is released, so a
        // launcher that itself sets the launcher cannot deadlock.
        launcher = s.launcher;
    }

    const auto page = address();
    // An empty launcher, the default, falls back to the system's browser.
    return launcher ? launcher (page) : page.launchInDefaultBrowser();
}

} // namespace quoril::fulledition
