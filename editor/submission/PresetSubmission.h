/*
    Preset submission: the form that shares a sound with the preset-sharing
    service, the service's address, and the POST that carries it.

    The address is fixed when the plug-in is built (QUORIL_SUBMISSION_URL). Only
    tests replace it, through setSubmissionAddressForTesting; it is never read from
    a host state, a preset file or the environment, so a crafted project cannot
    send users' e-mail addresses elsewhere. Only https:// is sent, or http:// to a
    loopback host, which is what the tests use.

    The form carries personal data (a person's name, an e-mail address, a handle):
    nothing here logs it.

    The POST runs on a background thread that owns copies of the address and the
    body and touches nothing else, so it may outlive the editor and the processor.
    It has no single deadline; each stage has curl's own, as the framework sets them:
    - connecting (the host-name lookup, TCP and TLS) is given up after
      connectionTimeoutMs, 15 s;
    - the transfer is given up once it has moved fewer than 100 bytes a second for
      15 s. Curl measures that speed over its last five seconds or so, so a service
      that takes the form and never answers is dropped about 22 s after the request
      started; one that keeps sending faster holds the thread until maxAnswerBytes
      have been read;
    - a host-name lookup that curl has given up still holds the thread until the
      system's resolver returns, since curl waits for its lookup thread.
    No total deadline is added on top: the framework's curl back end has none (only
    another thread cancelling the transfer could make one), it could not cut a
    lookup short either, and nobody waits for the outcome, which is never reported.
    What must be bounded is unloading, and it is: the threads are tracked, and when
    the plug-in is unloaded they are cancelled and waited for (at most
    shutdownTimeoutMs). One still running then is left to end by itself and the
    plug-in's library stays loaded until the process ends, so a host that closes
    during a hung submission neither hangs nor runs code it has unmapped.
*/
#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quoril::submission
{

/** Connection time-out of the POST, in milliseconds. With the same value the
    transfer is also abandoned once it moves fewer than 100 bytes a second for
    that long (what that adds up to is told above). */
inline constexpr int connectionTimeoutMs = 15000;

/** Longest wait for running submissions when the plug-in is unloaded, in
    milliseconds; what follows the wait takes a few tens of milliseconds more, so
    an unload ends well within two seconds whatever the network does. */
inline constexpr int shutdownTimeoutMs = 1500;

/** Most bytes of the service's answer read before the connection is dropped (the
    answer is never used). */
inline constexpr int maxAnswerBytes = 64 * 1024;

/**
    The request body: "preset_name=N&producer=P&email=E&socials=S&preset_data=D".
    N, P, E and S are the texts exactly as typed; D is the state block in standard
    Base64. Each value is percent-encoded on its own: every UTF-8 byte other than
    A-Z a-z 0-9 _ - . ~ ( ) becomes %XX (upper-case hex), so "A&B=C (x)" is sent as
    "A%26B%3DC%20(x)" and Base64's + / = arrive as %2B %2F %3D.
*/
juce::String buildSubmissionForm (const juce::String& presetName,
                                  const juce::String& producer,
                                  const juce::String& email,
                                  const juce::String& socials,
                                  const juce::MemoryBlock& state);

/**
    True for an address a submission may go to: https:// to a host name or
    bracketed IPv6 address, or http:// to 127.0.0.1, localhost or [::1], each with
    an optional port. Refused: other schemes, http:// to any other host, user
    information ("http://localhost@evil.example/" goes to evil.example), spaces,
    control characters, backslashes and non-ASCII text.
*/
bool isAllowedSubmissionAddress (const juce::String& address);

/** The address built into the plug-in. */
juce::String defaultSubmissionAddress();

/** The address submissions go to: the built-in one unless a test has replaced it. */
juce::String submissionAddress();

/** Test hook: makes submissions go to another address (which must still pass
    isAllowedSubmissionAddress to be used). */
void setSubmissionAddressForTesting (const juce::String& address);

/** Test hook: restores the built-in address. */
void resetSubmissionAddressForTesting();

/** Whatever sends a submission: given the address and the body, it must return at
    once (the real one starts a background POST). */
using Sender = std::function<void (const juce::URL& address, const juce::String& body)>;

/** Test hook: replaces the network with this sender; an empty one restores the
    real background POST. */
void setSenderForTesting (Sender sender);

/**
    Sends a submission body to the configured address and returns at once. Nothing
    is sent when the address is not allowed or the body is empty. Returns true when
    the body was handed to the sender (the real one: a thread was started); the
    outcome of the request itself is never reported.
*/
bool submitPreset (const juce::String& body);

/**
    Keeps track of the background POSTs so that unloading the plug-in can stop
    them. The framework deletes it with its other shutdown objects when the last
    plug-in instance of the module is released, before the module is unloaded.
*/
class SubmissionTracker : public juce::DeletedAtShutdown
{
public:
    /** Cancels running POSTs and waits for their threads for at most
        shutdownTimeoutMs. Threads still running then are left to end by
        themselves, and the plug-in's library is kept loaded until the process
        ends, so that they never run code the host has unmapped. */
    ~SubmissionTracker() override;

    /** Starts a background POST of the body to the address. Returns false when no
        thread could be started. */
    bool launch (const juce::URL& address, const juce::String& body);

    /** Cancels every running POST and waits at most timeoutMs for their threads
        to end. Returns true when none is left running. */
    bool cancelAllAndWait (int timeoutMs);

    /** The POSTs whose threads have not finished yet. */
    int getNumRunning() const;

    JUCE_DECLARE_SINGLETON (SubmissionTracker, false)

private:
    SubmissionTracker();

    struct Shared;
    class Worker;

    void removeFinishedWorkers();
    void joinFinishedThreads();
    void abandonRunningThreads();
    static void keepForever (std::unique_ptr<Worker> worker);

    std::shared_ptr<Shared> shared;
    std::mutex workersLock;
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<std::thread> cancellers;  // threads that cancel the POSTs' transfers

    JUCE_DECLARE_NON_COPYABLE (SubmissionTracker)
};

} // namespace quoril::submission
