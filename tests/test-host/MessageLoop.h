/*
    Running the framework's message loop from a test for a while, or until
    something has happened: window events, timers, asynchronous updates and (in
    the host-level tests) the hosted plug-in's own events. Header-only, so that
    both the host-level tests and the tests that link the plug-in's code (each
    with its own copy of the framework) can use it. Needs
    JUCE_MODAL_LOOPS_PERMITTED=1.
*/
#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace quoril::host
{

/** Runs the message loop for a while. Message thread only. */
inline void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Runs the message loop until the condition holds or the time is up; returns the
    condition's last value. Message thread only. */
inline bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();

        runMessageLoop (5);
    }

    return true;
}

} // namespace quoril::host
