// The window opens and closes while the host renders on its own thread and
// automates parameters from there, and while the on-screen keyboard plays: no
// binding, timer or keyboard listener outlives the window (the sanitizer build
// reports any use after it has gone).
#include "EditorFixture.h"

#include <atomic>
#include <thread>

namespace quoril::test
{
namespace
{

using Access = EditorTestAccess;

class EditorLifetime : public EditorFixture {};

/** The host's audio thread: renders blocks and automates two parameters from there. */
class RenderThread
{
public:
    explicit RenderThread (VH_QuorilAudioProcessor& p) : processor (p)
    {
        processor.prepareToPlay (48000.0, 256);
        thread = std::thread ([this] { run(); });
    }

    ~RenderThread()
    {
        stop = true;
        thread.join();
        processor.releaseResources();
    }

    int blocksRendered() const noexcept { return blocks.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        auto* cutoff = processor.apvts.getParameter ("filter_cutoff");
        auto* sync = processor.apvts.getParameter ("lfo_sync");

        for (int n = 0; ! stop; ++n)
        {
            cutoff->setValueNotifyingHost ((float) (n % 100) / 100.0f);
            if (n % 16 == 0)
                sync->setValueNotifyingHost (sync->getValue() < 0.5f ? 1.0f : 0.0f);

            midi.clear();
            processor.processBlock (buffer, midi);
            ++blocks;
            std::this_thread::yield();
        }
    }

    VH_QuorilAudioProcessor& processor;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

TEST_F (EditorLifetime, OpensAndClosesFiftyTimesWhileTheHostRenders)
{
    RenderThread render (*processor);
    auto* messageManager = juce::MessageManager::getInstance();

    for (int i = 0; i < 50; ++i)
    {
        auto& e = openEditor();

        // A key of the on-screen keyboard goes down and up; the bindings receive
        // the automation's updates while the window is open.
        Access::audioProcessor (e).keyboardState.noteOn (1, 48 + i % 24, 0.8f);
        messageManager->runDispatchLoopUntil (5);
        Access::audioProcessor (e).keyboardState.noteOff (1, 48 + i % 24, 0.0f);

        editor.reset();   // with updates from the render thread still queued
        messageManager->runDispatchLoopUntil (1);
    }

    messageManager->runDispatchLoopUntil (20);
    EXPECT_GT (render.blocksRendered(), 50);
}

} // namespace
} // namespace quoril::test
