/*
    A DAW's audio thread in miniature: renders a hosted plug-in block after block
    on a thread of its own, at about the pace of real time, while the message
    thread does other work (an open editor, clicks in it). Each block's peak is
    kept, so a test can ask what the blocks after a given moment held.
*/
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace quoril::host
{

class RenderThread : private juce::Thread
{
public:
    /** The plug-in must outlive this object. */
    RenderThread (juce::AudioPluginInstance& plugin, double sampleRate = 48000.0, int blockSize = 512);

    /** Stops rendering (see stop()). */
    ~RenderThread() override;

    /** Prepares the plug-in (on the calling thread, the message thread) and starts rendering. */
    void start();

    /** Stops the thread, waiting for the block under way, and releases the plug-in's resources. */
    void stop();

    /** The number of blocks rendered so far. */
    juce::int64 getBlockCount() const noexcept { return blockCount.load (std::memory_order_acquire); }

    /** Runs the message loop until at least this many blocks have been rendered in
        all, or the time is up; returns whether they were. */
    bool waitForBlockCount (juce::int64 count, int timeoutMilliseconds = 5000) const;

    /** The largest magnitude of any sample in the blocks from this block number on
        (0 when there are none yet). Only the last 32768 blocks are kept. */
    float getPeakSince (juce::int64 firstBlock) const;

    /** False once any sample was not a finite number. */
    bool allFinite() const noexcept { return finite.load(); }

private:
    void run() override;

    static constexpr int keptBlocks = 1 << 15;

    juce::AudioPluginInstance& plugin;
    const double sampleRate;
    const int blockSize;

    std::vector<float> peaks = std::vector<float> ((size_t) keptBlocks, 0.0f);
    std::atomic<juce::int64> blockCount { 0 };
    std::atomic<bool> finite { true };
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE (RenderThread)
};

} // namespace quoril::host
