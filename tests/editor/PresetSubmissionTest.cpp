// Preset submission without a network: the form, the address check, what
// submitPreset hands to an injected sender, and cancelling transfers while one
// cancel stalls.
#include "editor/submission/CancellableTransfers.h"
#include "editor/submission/PresetSubmission.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace sub = quoril::submission;

namespace
{
juce::MemoryBlock bytes (std::initializer_list<unsigned char> values)
{
    juce::MemoryBlock block;
    for (auto v : values)
        block.append (&v, 1);
    return block;
}

juce::String presetData (const juce::String& form)
{
    return form.fromFirstOccurrenceOf ("&preset_data=", false, false);
}

TEST (SubmissionForm, EncodesEachFieldOnItsOwnInTheFixedOrder)
{
    struct Case
    {
        const char* name;
        const char* producer;
        const char* email;
        const char* socials;
        juce::MemoryBlock state;
        const char* expected;
    };

    const Case cases[] = {
        { "A&B=C (x)", "Tamsk", "a@b.c", "@tamsk", {},
          "preset_name=A%26B%3DC%20(x)&producer=Tamsk&email=a%40b.c&socials=%40tamsk&preset_data=" },
        // Empty optional fields keep their names.
        { "Lead", "", "me@example.org", "", {},
          "preset_name=Lead&producer=&email=me%40example.org&socials=&preset_data=" },
        // Kept as they are: letters, digits and _ - . ~ ( ); not trimmed.
        { "a_b-c.d~e(f)9", "  x ", "+/=%?#", "", {},
          "preset_name=a_b-c.d~e(f)9&producer=%20%20x%20&email=%2B%2F%3D%25%3F%23&socials=&preset_data=" },
        // Non-ASCII text: every UTF-8 byte on its own.
        { "B\xc3\xa4ss", "Zo\xc3\xab \xc3\x9cnal", "x@y.z", "\xf0\x9f\x8e\xb9", {},
          "preset_name=B%C3%A4ss&producer=Zo%C3%AB%20%C3%9Cnal&email=x%40y.z&socials=%F0%9F%8E%B9&preset_data=" },
        // Base64 "+/8=" arrives as %2B%2F8%3D.
        { "n", "", "e", "", bytes ({ 0xfb, 0xff }),
          "preset_name=n&producer=&email=e&socials=&preset_data=%2B%2F8%3D" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        EXPECT_EQ (sub::buildSubmissionForm (juce::String::fromUTF8 (c.name), juce::String::fromUTF8 (c.producer),
                                             juce::String::fromUTF8 (c.email), juce::String::fromUTF8 (c.socials), c.state),
                   juce::String (c.expected));
    }
}

TEST (SubmissionForm, PresetDataDecodesToExactlyTheProcessorsStateBlock)
{
    VH_QuorilAudioProcessor processor;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    ASSERT_GT (state.getSize(), 1000u);

    const auto form = sub::buildSubmissionForm ("My Bass", "P", "a@b.c", "@h", state);

    const auto fields = juce::StringArray::fromTokens (form, "&", {});
    ASSERT_EQ (fields.size(), 5);
    const char* names[] = { "preset_name=", "producer=", "email=", "socials=", "preset_data=" };
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (fields[i].startsWith (names[i])) << fields[i];

    const auto data = presetData (form);
    EXPECT_FALSE (data.containsAnyOf ("+/=")) << "Base64's + / = must arrive percent-encoded";

    juce::MemoryOutputStream decoded;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, juce::URL::removeEscapeChars (data)));
    EXPECT_TRUE (decoded.getMemoryBlock() == state);
}

TEST (SubmissionAddress, OnlyHttpsOrLoopbackHttpIsAllowed)
{
    const char* allowed[] = {
        "https://presets.varnholt-plugins.example/preset-api/submit",
        "HTTPS://Presets.Example.org/preset-api/submit",
        "https://example.org:8443/p?x=1",
        "https://example.org",
        "https://[2001:db8::1]/p",
        "http://127.0.0.1/preset-api/submit",
        "http://127.0.0.1:8080/preset-api/submit",
        "http://127.0.0.1",
        "http://localhost:1/",
        "http://LocalHost/x",
        "http://[::1]:5000/x",
    };

    const char* refused[] = {
        "",
        "garbage",
        "javascript:alert(1)",
        "ftp://127.0.0.1/",
        "file:///etc/passwd",
        "http://example.org/",
        "http://presets.varnholt-plugins.example/preset-api/submit",
        "http://10.0.0.1/",
        "http://127.0.0.2/",
        "http://127.1/",
        "http://::1/",
        "http://[::1/",
        "http://[::2]/",
        // The real host is what follows the user information or the loopback text.
        "http://localhost@evil.example/",
        "http://127.0.0.1:80@evil.example/",
        "https://user:password@example.org/",
        "http://127.0.0.1.evil.example/",
        "http://localhost.evil.example/",
        "http://evil.example/?127.0.0.1",
        "http://evil.example#@127.0.0.1",
        "http://127.0.0.1\\@evil.example/",
        // Malformed ports and hosts.
        "http://127.0.0.1:/",
        "http://127.0.0.1:0/",
        "http://127.0.0.1:99999/",
        "http://127.0.0.1:80x/",
        "https://",
        "https:///path",
        "https:/example.org",
        "https://exa%6Dple.org/",
        "https://-example.org/",
        "https://example..org/",
        "https://b\xc3\xa4" "d.example/",
        // Spaces and control characters anywhere.
        " https://example.org/",
        "https://exa mple.org/",
        "https://example.org/\n",
    };

    for (const auto* a : allowed)
        EXPECT_TRUE (sub::isAllowedSubmissionAddress (juce::String::fromUTF8 (a))) << a;

    for (const auto* r : refused)
        EXPECT_FALSE (sub::isAllowedSubmissionAddress (juce::String::fromUTF8 (r))) << r;
}

class SubmitPreset : public ::testing::Test
{
protected:
    struct Sent
    {
        juce::String address, body;
    };

    void SetUp() override
    {
        sub::setSenderForTesting ([this] (const juce::URL& url, const juce::String& body)
                                  { sent.push_back ({ url.toString (true), body }); });
    }

    void TearDown() override
    {
        sub::setSenderForTesting ({});
        sub::resetSubmissionAddressForTesting();
    }

    std::vector<Sent> sent;
};

TEST_F (SubmitPreset, BuiltInAddressIsTheServicesHttpsAddress)
{
    const auto address = sub::defaultSubmissionAddress();
    EXPECT_EQ (sub::submissionAddress(), address);
    EXPECT_TRUE (address.startsWith ("https://"));
    EXPECT_TRUE (address.endsWith ("/preset-api/submit"));
    EXPECT_TRUE (sub::isAllowedSubmissionAddress (address));

    EXPECT_TRUE (sub::submitPreset ("preset_name=x"));
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].address, address);
}

TEST_F (SubmitPreset, HandsTheExactBodyToTheSenderOnce)
{
    const auto body = sub::buildSubmissionForm ("A&B=C (x)", "", "a@b.c", "", bytes ({ 1, 2, 3 }));
    sub::setSubmissionAddressForTesting ("http://127.0.0.1:4567/preset-api/submit");

    EXPECT_TRUE (sub::submitPreset (body));

    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].address, "http://127.0.0.1:4567/preset-api/submit");
    EXPECT_EQ (sent[0].body, body);
}

TEST_F (SubmitPreset, SendsNothingToARefusedAddressOrWithAnEmptyBody)
{
    for (const auto* address : { "http://example.org/preset-api/submit", "http://localhost@evil.example/", "ftp://127.0.0.1/", "" })
    {
        SCOPED_TRACE (address);
        sub::setSubmissionAddressForTesting (address);
        EXPECT_FALSE (sub::submitPreset ("preset_name=x&email=a%40b.c"));
    }

    sub::resetSubmissionAddressForTesting();
    EXPECT_FALSE (sub::submitPreset (""));

    EXPECT_TRUE (sent.empty());
}

} // namespace

//==============================================================================
namespace
{
/** A transfer whose cancel waits until the test lets it go, as curl's does while
    a host-name lookup is under way. */
struct StallingTransfer
{
    void cancel()
    {
        std::unique_lock<std::mutex> lock (m);
        ++cancelsStarted;
        changed.notify_all();
        changed.wait (lock, [this] { return ! stalls; });
        ++cancelsReturned;
        changed.notify_all();
    }

    void release()
    {
        const std::lock_guard<std::mutex> lock (m);
        stalls = false;
        changed.notify_all();
    }

    bool waitForCancelsStarted (int n)
    {
        std::unique_lock<std::mutex> lock (m);
        return changed.wait_for (lock, std::chrono::seconds (10), [&] { return cancelsStarted >= n; });
    }

    int numCancelsStarted() { const std::lock_guard<std::mutex> lock (m); return cancelsStarted; }
    int numCancelsReturned() { const std::lock_guard<std::mutex> lock (m); return cancelsReturned; }

    std::mutex m;
    std::condition_variable changed;
    bool stalls;
    int cancelsStarted = 0, cancelsReturned = 0;

    explicit StallingTransfer (bool stallsWhenCancelled) : stalls (stallsWhenCancelled) {}
};
} // namespace

TEST (SubmissionCancel, AStalledCancelHoldsUpNeitherAnotherTransferEndingNorOneStartingAndItsOwnTransferOutlivesIt)
{
    sub::CancellableTransfers<StallingTransfer> transfers;
    const std::atomic<bool> notStopped { false }, stopped { true };
    StallingTransfer inLookup (true), ending (false), cancelledLater (false), startedLater (false), refused (false);

    ASSERT_TRUE (transfers.add (inLookup, notStopped));
    ASSERT_TRUE (transfers.add (ending, notStopped));
    ASSERT_TRUE (transfers.add (cancelledLater, notStopped));
    ASSERT_FALSE (transfers.add (refused, stopped));

    std::thread canceller ([&] { transfers.cancelAll(); });
    ASSERT_TRUE (inLookup.waitForCancelsStarted (1));

    // While that cancel waits: a transfer ends, another starts, both at once.
    const auto removedAtOnce = std::async (std::launch::async, [&]
    {
        transfers.remove (ending);
        EXPECT_TRUE (transfers.add (startedLater, notStopped));
    });
    EXPECT_EQ (removedAtOnce.wait_for (std::chrono::seconds (5)), std::future_status::ready)
        << "the list stayed locked while a cancel waited";

    // The transfer being cancelled is not let go before its cancel returns.
    auto removedAfterItsCancel = std::async (std::launch::async, [&] { transfers.remove (inLookup); });
    EXPECT_EQ (removedAfterItsCancel.wait_for (std::chrono::milliseconds (100)), std::future_status::timeout);
    EXPECT_EQ (inLookup.numCancelsReturned(), 0);

    inLookup.release();
    removedAfterItsCancel.get();
    EXPECT_EQ (inLookup.numCancelsReturned(), 1);
    canceller.join();

    // Each transfer registered at the call and still there is cancelled once; the
    // one that ended first, the one started later and the refused one are not.
    EXPECT_EQ (cancelledLater.numCancelsReturned(), 1);
    EXPECT_EQ (ending.numCancelsStarted(), 0);
    EXPECT_EQ (startedLater.numCancelsStarted(), 0);
    EXPECT_EQ (refused.numCancelsStarted(), 0);

    transfers.remove (cancelledLater);
    transfers.remove (startedLater);
}
