/*
    The PRO button's link: the full edition's web page, opened in the system's
    default browser.

    The address is fixed when the plug-in is built (QUORIL_FULL_EDITION_URL) and is
    never made from preset or user text: on Linux the browser is started through a
    shell command that contains the address.

    On Linux the browser runs detached from the host: setsid starts the shell
    that runs the browser command in a session of its own and ends at once, and
    is waited for here, so the host is left with no child process of the
    plug-in's, running or defunct (the framework's own launcher never reaps the
    shell it starts). And it starts clean of what the host did to its own
    process: every signal at its default, none blocked, and no descriptor but the
    standard three, which lead to /dev/null.
*/
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace quoril::fulledition
{

/** The full edition's web page. */
juce::URL address();

/** Opens a web address; returns whether a browser could be started. */
using BrowserLauncher = std::function<bool (const juce::URL& page)>;

/** Test hook: replaces the browser with this launcher, so no browser or shell
    starts; an empty one restores the default browser. */
void setBrowserLauncherForTesting (BrowserLauncher launcher);

/** Runs a shell command detached from this process (Linux): returns once the
    command has been started in the background, with no child process of this
    one left behind, every signal at its default and unblocked, and /dev/null as
    its only descriptors; false when no shell could be started (and always
    elsewhere, where the framework starts the browser). Without setsid on the
    PATH the command is a shell's background job, in which sh ignores SIGINT and
    SIGQUIT. Message thread only: it waits the moment setsid (or the shell) takes
    to hand the command over. */
bool launchDetached (const juce::String& shellCommand);

/** Hands the full edition's page to the launcher and returns its result (which the
    editor ignores: nothing is shown when no browser starts). */
bool openPage();

} // namespace quoril::fulledition
