// Preset submission over a real connection: a server on 127.0.0.1 sees the POST
// exactly, the call returns before the server answers, redirects are not
// followed, and a hung upload is cancelled within the shutdown bound.
#include "LoopbackServer.h"
#include "editor/submission/PresetSubmission.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

using quoril::test::LoopbackServer;
namespace sub = quoril::submission;

namespace
{
// Drives preset submission against a local LoopbackServer whose Answer mode sets how it replies:
// after a delay, with a redirect, or never. Each test points the submission address at that server
// and posts through submitPreset. It then checks what the server received alongside the
// SubmissionTracker singleton's count of running upload threads. SetUp and TearDown bracket every
// test so that an address override or a leftover upload does not reach the next one. maxWaitMs
// bounds every wait, so a failing test ends instead of hanging.
constexpr int maxWaitMs = 10000;

class SubmissionNetwork : public ::testing::Test
{
protected:
    void SetUp() override
    {
        quoril::test::bypassProxiesForLoopback();

        sub::setSenderForTesting ({});
    }

    void TearDown() override
    {
        sub::resetSubmissionAddressForTesting();
        // The address is reset, and every upload still running is cancelled and awaited, so no
        // thread from this test talks to a later test's server.
        EXPECT_TRUE (tracker().cancelAllAndWait (maxWaitMs));
    }

    static sub::SubmissionTracker& tracker() { return *sub::SubmissionTracker::getInstance(); }

    static bool waitUntilNoneRunning()
    {
        // Polls every 5 ms for up to maxWaitMs. The unsigned millisecond difference stays correct
        // even if the counter wraps.
        for (auto start = juce::Time::getMillisecondCounter(); juce::Time::getMillisecondCounter() - start < maxWaitMs;)
        {
            if (tracker().getNumRunning() == 0)
                return true;
            juce::Thread::sleep (5);
        }
        return false;
    }

    static juce::String realForm()
    {
        VH_QuorilAudioProcessor processor;
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        // The body comes from a fresh processor's full state, and the name holds characters that
        // form encoding must escape, so the exact-body check covers encoding.
        return sub::buildSubmissionForm ("A&B=C (x)", "Tamsk", "a@b.c", "@tamsk", state);
    }
};

TEST_F (SubmissionNetwork, PostsTheExactFormAndReturnsBeforeTheServerAnswers)
{
    // The server holds its answer for 2000 ms, so an unanswered server right after submitPreset
    // shows the call did not block on the reply.
    LoopbackServer server (LoopbackServer::Answer::okAfterDelay, 2000);
    ASSERT_TRUE (server.isListening());
    sub::setSubmissionAddressForTesting (server.address());
    const auto body = realForm();

    ASSERT_TRUE (sub::submitPreset (body));
    EXPECT_FALSE (server.hasAnswered()) << "the call waited for the service's answer";

    ASSERT_TRUE (server.waitForRequests (1, maxWaitMs));
    quoril::test::expectFormPost (server.requests().front(), body);

    // The thread ends once the answer has been read.
    ASSERT_TRUE (waitUntilNoneRunning());
    EXPECT_TRUE (server.hasAnswered());
}

TEST_F (SubmissionNetwork, DoesNotFollowARedirect)
{
    LoopbackServer server (LoopbackServer::Answer::redirect);
    ASSERT_TRUE (server.isListening());
    sub::setSubmissionAddressForTesting (server.address());

    ASSERT_TRUE (sub::submitPreset (realForm()));

    ASSERT_TRUE (server.waitForRequests (1, maxWaitMs));
    ASSERT_TRUE (waitUntilNoneRunning());
    // The client closing the connection with exactly one request recorded shows the redirect's
    // target was never asked for.
    EXPECT_TRUE (server.waitForClientToHangUp (maxWaitMs));
    EXPECT_EQ (server.requests().size(), 1u);
}

TEST_F (SubmissionNetwork, CancellingHungUploadsEndsTheirThreadsWithinTheBound)
{
    LoopbackServer server (LoopbackServer::Answer::never);
    ASSERT_TRUE (server.isListening());
    sub::setSubmissionAddressForTesting (server.address());

    // Two uploads the server has read and never answers.
    ASSERT_TRUE (sub::submitPreset (realForm()));
    ASSERT_TRUE (sub::submitPreset ("preset_name=second"));
    ASSERT_TRUE (server.waitForRequests (2, maxWaitMs));
    EXPECT_EQ (tracker().getNumRunning(), 2);

    // Both threads are stuck waiting for an answer, so only cancellation can end them within
    // shutdownTimeoutMs.
    EXPECT_TRUE (tracker().cancelAllAndWait (sub::shutdownTimeoutMs));
    EXPECT_EQ (tracker().getNumRunning(), 0);
    EXPECT_TRUE (server.waitForClientToHangUp (maxWaitMs));

    // Later submissions still go out.
    LoopbackServer next (LoopbackServer::Answer::okAfterDelay, 0);
    // A fresh server after cancelAllAndWait shows the tracker still starts new uploads.
    ASSERT_TRUE (next.isListening());
    sub::setSubmissionAddressForTesting (next.address());
    ASSERT_TRUE (sub::submitPreset ("preset_name=later"));
    ASSERT_TRUE (next.waitForRequests (1, maxWaitMs));
    EXPECT_EQ (next.requests().front().body, "preset_name=later");
}

TEST_F (SubmissionNetwork, UnloadingDuringAHungUploadEndsWithinTheBound)
{
    LoopbackServer server (LoopbackServer::Answer::never);
    ASSERT_TRUE (server.isListening());
    sub::setSubmissionAddressForTesting (server.address());

    ASSERT_TRUE (sub::submitPreset (realForm()));
    ASSERT_TRUE (server.waitForRequests (1, maxWaitMs));

    // What the framework's shutdown does when the last plug-in instance goes.
    sub::SubmissionTracker::deleteInstance();

    // Deleting the singleton while an upload hangs must return, leave no instance, and close the
    // connection.
    EXPECT_EQ (sub::SubmissionTracker::getInstanceWithoutCreating(), nullptr);
    EXPECT_TRUE (server.waitForClientToHangUp (maxWaitMs));
}

} // namespace
