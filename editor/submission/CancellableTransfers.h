/*
    The transfers under way that another thread may cancel: each thread registers
    its transfer while it runs and removes it before the transfer goes.

    A cancel can take long by itself (curl waits for a host-name lookup under way
    before it lets go of a transfer), so it never runs under the list's lock:
    another transfer ending meanwhile removes itself at once. Only the removal of
    the very transfer being cancelled waits, until that cancel has returned, so a
    transfer never goes while it is cancelled.
*/
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace quoril::submission
{

/** Transfer: anything with a cancel() that may be called from another thread. */
template <typename Transfer>
class CancellableTransfers
{
public:
    /** Registers a transfer; false (and not registered) when its thread has
        already been told to stop. */
    bool add (Transfer& transfer, const std::atomic<bool>& stopRequested)
    {
        const std::lock_guard<std::mutex> lock (listLock);

        if (stopRequested)
            return false;

        transfers.push_back ({ &transfer });
        return true;
    }

    /** Unregisters a transfer, waiting only while a cancel of this one is under way. */
    void remove (Transfer& transfer)
    {
        std::unique_lock<std::mutex> lock (listLock);
        cancelReturned.wait (lock, [&] { const auto* r = find (transfer); return r == nullptr || ! r->cancelling; });
        transfers.erase (std::remove_if (transfers.begin(), transfers.end(),
                                         [&] (const Registration& r) { return r.transfer == &transfer; }),
                         transfers.end());
    }

    /** Cancels, one after another, the transfers registered at the call that are
        still registered when their turn comes; returns when each cancel has. */
    void cancelAll()
    {
        {
            const std::lock_guard<std::mutex> lock (listLock);

            for (auto& r : transfers)
                r.cancelDue = true;
        }

        for (;;)
        {
            Transfer* next = nullptr;

            {
                const std::lock_guard<std::mutex> lock (listLock);
                const auto due = std::find_if (transfers.begin(), transfers.end(), [] (const Registration& r) { return r.cancelDue; });

                if (due == transfers.end())
                    return;

                due->cancelDue = false;
                due->cancelling = true;
                next = due->transfer;
            }

            next->cancel();

            {
                const std::lock_guard<std::mutex> lock (listLock);

                if (auto* r = find (*next))
                    r->cancelling = false;
            }

            cancelReturned.notify_all();
        }
    }

private:
    struct Registration
    {
        Transfer* transfer;
        bool cancelDue = false, cancelling = false;
    };

    Registration* find (const Transfer& transfer)
    {
        const auto found = std::find_if (transfers.begin(), transfers.end(), [&] (const Registration& r) { return r.transfer == &transfer; });
        return found != transfers.end() ? &*found : nullptr;
    }

    std::mutex listLock;
    std::condition_variable cancelReturned;
    std::vector<Registration> transfers;
};

} // namespace quoril::submission
