#include "PresetSubmission.h"
#include "CancellableTransfers.h"
#include "editor/desktop/LibraryLifetime.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <system_error>
#include <thread>

#ifndef QUORIL_SUBMISSION_URL
 #error "QUORIL_SUBMISSION_URL (the preset-sharing service's address) is defined by the build"
#endif

#if JUCE_LINUX || JUCE_BSD
// Without curl the framework's Linux HTTP code speaks plain http:// only: every
// https:// submission would fail unnoticed while the loopback tests still pass.
static_assert (JUCE_USE_CURL, "preset submission needs the framework's curl back end (JUCE_USE_CURL=1, NEEDS_CURL)");
#endif

namespace quoril::submission
{

juce::String buildSubmissionForm (const juce::String& presetName,
                                  const juce::String& producer,
                                  const juce::String& email,
                                  const juce::String& socials,
                                  const juce::MemoryBlock& state)
{
    const auto encode = [] (const juce::String& text) { return juce::URL::addEscapeChars (text, true, true); };
    const auto data = juce::Base64::toBase64 (state.getData(), state.getSize());

    return "preset_name=" + encode (presetName)
         + "&producer=" + encode (producer)
         + "&email=" + encode (email)
         + "&socials=" + encode (socials)
         + "&preset_data=" + encode (data);
}

//==============================================================================
namespace
{
    bool isDigits (const juce::String& text)
    {
        return text.isNotEmpty() && text.containsOnly ("0123456789");
    }

    bool isValidPort (const juce::String& port)
    {
        return isDigits (port) && port.length() <= 5 && port.getIntValue() >= 1 && port.getIntValue() <= 65535;
    }

    /** A DNS name (letters, digits, '-' in dot-separated labels) or a bracketed IPv6 address. */
    bool isValidHost (const juce::String& host)
    {
        if (host.isEmpty())
            return false;

        if (host.startsWithChar ('['))
            return host.endsWithChar (']') && host.length() > 2
                && host.substring (1, host.length() - 1).containsOnly ("0123456789abcdefABCDEF:.");

        if (! host.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-."))
            return false;

        for (const auto& label : juce::StringArray::fromTokens (host, ".", {}))
            if (label.isEmpty() || label.startsWithChar ('-') || label.endsWithChar ('-'))
                return false;

        return true;
    }

    bool isLoopbackHost (const juce::String& host)
    {
        return host == "127.0.0.1" || host.equalsIgnoreCase ("localhost") || host == "[::1]";
    }

    struct Settings
    {
        std::mutex lock;
        juce::String address { defaultSubmissionAddress() };
        Sender sender;
    };

    Settings& settings()
    {
        static Settings s;
        return s;
    }
} // namespace

bool isAllowedSubmissionAddress (const juce::String& address)
{
    // Plain printable ASCII only: URL parsers disagree about spaces, controls,
    // backslashes and non-ASCII text, and such an address is never a real one.
    for (auto p = address.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c <= 0x20 || c >= 0x7f || c == '\\')
            return false;
    }

    bool secure = false;

    if (address.startsWithIgnoreCase ("https://"))
        secure = true;
    else if (! address.startsWithIgnoreCase ("http://"))
        return false;

    const auto rest = address.fromFirstOccurrenceOf ("://", false, false);
    const auto authorityEnd = rest.indexOfAnyOf ("/?#");
    const auto authority = authorityEnd < 0 ? rest : rest.substring (0, authorityEnd);

    // "http://localhost@evil.example/" is a request to evil.example.
    if (authority.containsChar ('@'))
        return false;

    // The host ends at the port's colon, after the closing bracket of an IPv6 address.
    const auto hostEnd = authority.startsWithChar ('[') ? authority.indexOfChar (']') + 1
                                                        : authority.indexOfChar (':');
    if (authority.startsWithChar ('[') && hostEnd == 0)
        return false;

    const auto host = hostEnd < 0 ? authority : authority.substring (0, hostEnd);
    const auto afterHost = hostEnd < 0 ? juce::String() : authority.substring (hostEnd);

    if (afterHost.isNotEmpty() && ! (afterHost.startsWithChar (':') && isValidPort (afterHost.substring (1))))
        return false;

    return secure ? isValidHost (host) : isLoopbackHost (host);
}

juce::String defaultSubmissionAddress()
{
    return QUORIL_SUBMISSION_URL;
}

juce::String submissionAddress()
{
    auto& s = settings();
    const std::lock_guard<std::mutex> lock (s.lock);
    return s.address;
}

void setSubmissionAddressForTesting (const juce::String& address)
{
    auto& s = settings();
    const std::lock_guard<std::mutex> lock (s.lock);
    s.address = address;
}

void resetSubmissionAddressForTesting()
{
    setSubmissionAddressForTesting (defaultSubmissionAddress());
}

void setSenderForTesting (Sender sender)
{
    auto& s = settings();
    const std::lock_guard<std::mutex> lock (s.lock);
    s.sender = std::move (sender);
}

bool submitPreset (const juce::String& body)
{
    juce::String address;
    Sender sender;

    {
        auto& s = settings();
        const std::lock_guard<std::mutex> lock (s.lock);
        address = s.address;
        sender = s.sender;
    }

    // An empty body would turn the request into a GET.
    if (body.isEmpty() || ! isAllowedSubmissionAddress (address))
        return false;

    const juce::URL url (address);

    if (sender)
    {
        sender (url, body);
        return true;
    }

    return SubmissionTracker::getInstance()->launch (url, body);
}

//==============================================================================
// What the tracker shares with its threads. The threads hold it too, so it stays
// valid for a thread that outlives the tracker.
struct SubmissionTracker::Shared
{
    /** Registers a POST's stream so that cancelStreams can reach it; false when
        the worker was told to stop before it got this far. */
    bool addStream (juce::WebInputStream& stream, const std::atomic<bool>& stopRequested)
    {
        return streams.add (stream, stopRequested);
    }

    /** Waits only while this stream is being cancelled: another POST's cancel
        that waits for a host-name lookup does not hold up one that has ended. */
    void removeStream (juce::WebInputStream& stream) { streams.remove (stream); }

    /** Aborts every registered transfer; its thread then leaves the request within
        about a second, or, during a host-name lookup, once the lookup returns. */
    void cancelStreams() { streams.cancelAll(); }

    void started()
    {
        const std::lock_guard<std::mutex> lock (countLock);
        ++running;
    }

    void finished()
    {
        {
            const std::lock_guard<std::mutex> lock (countLock);
            --running;
        }

        countChanged.notify_all();
    }

    bool waitUntilNoneRunning (std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock<std::mutex> lock (countLock);
        return countChanged.wait_until (lock, deadline, [this] { return running == 0; });
    }

    int numRunning()
    {
        const std::lock_guard<std::mutex> lock (countLock);
        return running;
    }

private:
    CancellableTransfers<juce::WebInputStream> streams;

    // Apart from the streams' list: the wait for the count never waits for a cancel.
    std::mutex countLock;
    std::condition_variable countChanged;
    int running = 0;
};

// One POST on a thread of its own. It owns copies of the address and the body and
// reaches nothing but the tracker's shared part: no editor, no processor.
//
// A joinable std::thread rather than a juce::Thread, whose thread is detached: only
// a join tells that a thread has left our code for good, which the unload needs to
// know before the host may close the library. The address is kept as text and made
// into a URL on the thread: a worker that outlives an unload is never deleted, and
// the framework's leak checks (in debug builds) would report a URL kept for good.
class SubmissionTracker::Worker
{
public:
    Worker (std::shared_ptr<Shared> sharedPart, const juce::URL& addressToUse, const juce::String& bodyToSend)
        : shared (std::move (sharedPart)),
          address (addressToUse.toString (true)),
          body (bodyToSend)
    {
    }

    /** Joins the thread, which must have finished its work (see isRunning). */
    ~Worker()
    {
        if (thread.joinable())
            thread.join();
    }

    /** Starts the POST; false when no thread could be started. */
    bool start()
    {
        try
        {
            thread = std::thread ([this] { run(); });
            return true;
        }
        catch (const std::system_error&)
        {
            return false;
        }
    }

    void signalStop() noexcept { stopRequested = true; }

    /** False once the POST is over: the thread then only returns. */
    bool isRunning() const noexcept { return ! done; }

    /** Lets the thread run on by itself; this object must then never be deleted. */
    void detach() { thread.detach(); }

private:
    void run()
    {
        juce::Thread::setCurrentThreadName ("Preset submit");  // at most 15 characters show
        post();
        shared->finished();
        done = true;
    }

    void post()
    {
        // Not following redirects keeps the body from being sent on to another
        // address, possibly in clear text. Certificates are checked (curl's default).
        juce::WebInputStream stream (juce::URL (address).withPOSTData (body), false);
        stream.withConnectionTimeout (connectionTimeoutMs)
              .withNumRedirectsToFollow (0);

        if (! shared->addStream (stream, stopRequested))
            return;

        if (stream.connect (nullptr))
        {
            // The answer is not used; read a bounded part of it and hang up.
            char buffer[4096];

            for (int total = 0; total < maxAnswerBytes && ! stopRequested;)
            {
                const auto numRead = stream.read (buffer, (int) sizeof (buffer));

                if (numRead <= 0)
                    break;

                total += numRead;
            }
        }

        shared->removeStream (stream);
    }

    const std::shared_ptr<Shared> shared;
    const juce::String address, body;
    std::atomic<bool> stopRequested { false }, done { false };
    std::thread thread;
};

//==============================================================================
JUCE_IMPLEMENT_SINGLETON (SubmissionTracker)

SubmissionTracker::SubmissionTracker()
    : shared (std::make_shared<Shared>())
{
}

SubmissionTracker::~SubmissionTracker()
{
    if (! cancelAllAndWait (shutdownTimeoutMs))
        abandonRunningThreads();

    clearSingletonInstance();
}

bool SubmissionTracker::launch (const juce::URL& address, const juce::String& body)
{
    removeFinishedWorkers();

    auto worker = std::make_unique<Worker> (shared, address, body);
    const std::lock_guard<std::mutex> lock (workersLock);

    shared->started();

    if (! worker->start())
    {
        shared->finished();
        return false;
    }

    workers.push_back (std::move (worker));
    return true;
}

bool SubmissionTracker::cancelAllAndWait (int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (juce::jmax (0, timeoutMs));

    {
        const std::lock_guard<std::mutex> lock (workersLock);

        for (auto& worker : workers)
            worker->signalStop();

        if (shared->numRunning() > 0)
        {
            // Cancelling can block by itself (curl waits for a host-name lookup under
            // way), so it runs on a thread of its own and only the wait below is bounded.
            try
            {
                cancellers.emplace_back ([sharedPart = shared] { sharedPart->cancelStreams(); });
            }
            catch (const std::system_error&)
            {
                shared->cancelStreams();
            }
        }
    }

    const bool noneRunning = shared->waitUntilNoneRunning (deadline);

    if (noneRunning)
        joinFinishedThreads();

    return noneRunning;
}

int SubmissionTracker::getNumRunning() const
{
    return shared->numRunning();
}

void SubmissionTracker::removeFinishedWorkers()
{
    const std::lock_guard<std::mutex> lock (workersLock);

    // Deleting a worker joins its thread, which is only returning by then.
    workers.erase (std::remove_if (workers.begin(), workers.end(),
                                   [] (const std::unique_ptr<Worker>& worker) { return ! worker->isRunning(); }),
                   workers.end());
}

void SubmissionTracker::joinFinishedThreads()
{
    removeFinishedWorkers();

    // With no POST running no stream is registered, so the cancelling threads have
    // nothing left to do but return.
    const std::lock_guard<std::mutex> lock (workersLock);

    for (auto& canceller : cancellers)
        canceller.join();

    cancellers.clear();
}

void SubmissionTracker::abandonRunningThreads()
{
    // Cancelling cannot always end the threads: a POST that waits for a host-name
    // lookup stays in curl until the system's resolver answers, since curl waits
    // for its lookup thread even when the transfer is cleaned up, and a resolver
    // that gets no answer can take half a minute or more. Once the host has closed
    // the library those threads would run unmapped code. Kept loaded, the library
    // also keeps the libraries it links (curl and its resolver thread's code)
    // loaded, so whatever the network does, nothing of ours runs after being
    // unmapped. It costs only when it happens: a library whose submissions all
    // ended in time is unloaded as usual.
    quoril::keepThisLibraryLoaded();

    const std::lock_guard<std::mutex> lock (workersLock);

    for (auto& worker : workers)
        if (worker->isRunning())
            keepForever (std::move (worker));

    workers.clear();  // the ones that have finished meanwhile are joined

    for (auto& canceller : cancellers)
        canceller.detach();

    cancellers.clear();
}

void SubmissionTracker::keepForever (std::unique_ptr<Worker> worker)
{
    // Never freed, not even when the process ends: a detached thread may still be
    // using its worker and the shared part the worker holds. Reachable from here,
    // they are not reported as leaks. A few hundred bytes and the body for each
    // POST that outlived an unload.
    struct Kept
    {
        std::mutex lock;
        std::vector<std::unique_ptr<Worker>> workers;
    };

    static auto* const kept = new Kept();

    worker->detach();
    const std::lock_guard<std::mutex> lock (kept->lock);
    kept->workers.push_back (std::move (worker));
}

} // namespace quoril::submission
