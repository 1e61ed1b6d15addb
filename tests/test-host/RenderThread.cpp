/*
 * Renders a hosted plug-in block after block on its own thread at about real-time pace, keeping
 * each block's peak in a ring of keptBlocks slots indexed by block number modulo that size. start
 * prepares the plug-in on the calling thread before the thread exists, and stop ends the thread
 * before releasing resources, so processBlock never overlaps either. Each peak is written before
 * blockCount is released, so a reader that acquires the count sees every peak below it.
 * waitForBlockCount runs the message loop while it waits, so an open editor keeps working.
 */
#include "RenderThread.h"
#include "MessageLoop.h"

#include <cmath>

namespace quoril::host
{

RenderThread::RenderThread (juce::AudioPluginInstance& pluginToRender, double rate, int samplesPerBlock)
    : juce::Thread ("Quoril host render"),
      plugin (pluginToRender),
      sampleRate (rate),
      blockSize (std::max (1, samplesPerBlock))
{
}

RenderThread::~RenderThread()
{
    stop();
}

void RenderThread::start()
{
    // A second start while rendering neither prepares the plug-in again nor starts another thread.
    if (isThreadRunning())
        return;

    plugin.enableAllBuses();
    plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);
    prepared = true;
    startThread (juce::Thread::Priority::high);
}

void RenderThread::stop()
{
    // Waits up to five seconds for the loop in run to leave, so releaseResources below never runs
    // during a block.
    stopThread (5000);

    if (prepared)
    {
        plugin.releaseResources();
        prepared = false;
    }
}

bool RenderThread::waitForBlockCount (juce::int64 count, int timeoutMilliseconds) const
{
    return runMessageLoopUntil ([this, count] { return getBlockCount() >= count; }, timeoutMilliseconds);
}

float RenderThread::getPeakSince (juce::int64 firstBlock) const
{
    const auto end = getBlockCount();
    auto peak = 0.0f;

    // Slots older than keptBlocks are overwritten; e.g. with end 40000 and firstBlock 0, the scan
    // starts at 7232, and a negative firstBlock starts at 0.
    for (auto block = std::max ({ firstBlock, end - keptBlocks, (juce::int64) 0 }); block < end; ++block)
        peak = std::max (peak, peaks[(size_t) (block % keptBlocks)]);

    return peak;
}

void RenderThread::run()
{
    const auto channels = std::max ({ 1, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels() });
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;

    // E.g. 512 samples at 48000 Hz give about 10.67 ms per block.
    const auto blockMilliseconds = 1000.0 * blockSize / sampleRate;
    auto due = juce::Time::getMillisecondCounterHiRes();

    while (! threadShouldExit())
    {
        buffer.clear();
        midi.clear();
        plugin.processBlock (buffer, midi);

        auto peak = 0.0f;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto x = buffer.getSample (ch, i);
                if (! std::isfinite (x))
                    finite = false;
                else
                    peak = std::max (peak, std::abs (x));
            }

        // Only this thread writes blockCount, so a relaxed load is enough; the release store then
        // publishes the peak.
        const auto block = blockCount.load (std::memory_order_relaxed);
        peaks[(size_t) (block % keptBlocks)] = peak;
        blockCount.store (block + 1, std::memory_order_release);

        // About real time: the next block is due one block's duration later.
        due += blockMilliseconds;
        const auto wait = due - juce::Time::getMillisecondCounterHiRes();

        // Thread::wait takes whole milliseconds, so 10.9 ms waits 10 ms; waits under a millisecond
        // are skipped.
        if (wait > 1.0)
            juce::Thread::wait ((int) wait);
        else if (wait < -100.0)
            due = juce::Time::getMillisecondCounterHiRes();  // fell behind: no burst to catch up
    }
}

} // namespace quoril::host
