#include "SynthRenderer.h"

#include <algorithm>
#include <array>

namespace quoril
{

namespace
{
/**
    The voice in two passes over runs of up to 64 rendered samples: up to the
    filter output sample by sample, between the MIDI events and the clocks; then
    the stages after the filter over the run. Those stages read nothing the first
    pass changes, so the output is the same as rendering each sample whole, and
    the processor can overlap one sample's ladder with the next sample's
    oscillators instead of waiting for the output stages in between.
*/
class TwoPassWriter
{
public:
    TwoPassWriter (MonoSynthEngine& voice, juce::AudioBuffer<float>& buffer) noexcept
        : engine (voice),
          left (buffer.getNumChannels() > 0 ? buffer.getWritePointer (0) : nullptr),
          right (buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr)
    {
    }

    /** Renders the voice to the filter at sample position s of the block. */
    void renderAt (int s) noexcept
    {
        engine.renderToFilter (filtered[(size_t) pending]);
        positions[(size_t) pending] = s;

        if (++pending == runLength)
            flush();
    }

    /** Runs the stages after the filter on the pending samples and writes them out. */
    void flush() noexcept
    {
        engine.renderOutputStage (filtered.data(), rendered.data(), pending);

        for (int i = 0; i < pending; ++i)
        {
            const auto s = positions[(size_t) i];
            const auto& out = rendered[(size_t) i];

            if (right != nullptr)
            {
                left[s] = (float) out.left;
                right[s] = (float) out.right;
            }
            else if (left != nullptr)
            {
                left[s] = (float) (0.5 * out.left + 0.5 * out.right);
            }
        }

        pending = 0;
    }

private:
    static constexpr int runLength = 64;

    MonoSynthEngine& engine;
    float* const left;
    float* const right;
    std::array<FilteredSample, runLength> filtered;
    std::array<StereoSample, runLength> rendered;
    std::array<int, runLength> positions;
    int pending = 0;
};
} // namespace

//==============================================================================
void SynthRenderer::prepare (double newSampleRate)
{
    jassert (newSampleRate > 0.0);
    sampleRate = newSampleRate;

    engine.prepare (sampleRate);
    arp.reset();
    noteRepeat.reset();
    engine.setStepLevel (1.0);
}

void SynthRenderer::seedRandom (juce::int64 seed) noexcept
{
    engine.seedRandom (seed);
    arp.random.setSeed (seed + 3);
}

//==============================================================================
void SynthRenderer::dispatch (const juce::MidiMessageMetadata& event, const BlockSnapshot& snapshot) noexcept
{
    if (event.numBytes < 1)
        return;

    const auto* data = event.data;
    const int status = data[0] & 0xf0;  // the channel is not looked at
    const int data1 = event.numBytes > 1 ? (data[1] & 0x7f) : 0;
    const int data2 = event.numBytes > 2 ? (data[2] & 0x7f) : 0;
    const bool arpMode = snapshot.arpMode();

    if (status == 0x90 && data2 > 0)
    {
        if (arpMode)
        {
            arp.noteOn (data1);
        }
        else
        {
            engine.noteOn (data1, snapshot.legato, snapshot.glide);
            noteRepeat.follow (data1, snapshot);
        }
    }
    else if (status == 0x80 || status == 0x90)
    {
        // A key leaves both note lists, whichever mode took it in: a mode switch
        // between its press and its release must not leave it behind.
        if (arpMode)
        {
            engine.removeHeldNote (data1);
            arp.noteOff (data1, engine);
        }
        else
        {
            arp.forgetNote (data1);
            engine.noteOff (data1, noteRepeat.latchHolds (snapshot));

            if (engine.keysHeld())
                noteRepeat.follow (engine.currentNote, snapshot);
        }
    }
    else if (status == 0xe0)
    {
        engine.pitchBend (data1, data2);
    }
    else if (status == 0xb0)
    {
        if (data1 == 123 || data1 == 120)
        {
            // Both modes: every key leaves both lists and the voice releases.
            arp.allNotesOff (engine);
        }
        else if (! arpMode && controllerListener != nullptr)
        {
            controllerListener->controllerMoved (data1, data2);
        }
    }
}

void SynthRenderer::render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                            const BlockSnapshot& snapshot, const HostContext& host) noexcept
{
    jassert (sampleRate > 0.0);  // prepare() first

    hostContext = host;
    const int numSamples = buffer.getNumSamples();

    if (numSamples <= 0)
    {
        for (const auto event : midi)
            dispatch (event, snapshot);

        return;
    }

    arp.beginBlock (snapshot, host, sampleRate, engine);
    noteRepeat.beginBlock (snapshot, host, sampleRate);
    engine.prepareBlock (snapshot, host);

    TwoPassWriter writer (engine, buffer);
    auto event = midi.cbegin();
    const auto lastEvent = midi.cend();

    if (arp.isRunning() || noteRepeat.isRunning())
    {
        for (int s = 0; s < numSamples; ++s)
        {
            for (; event != lastEvent && (*event).samplePosition <= s; ++event)
                dispatch (*event, snapshot);

            arp.processSample (engine);
            noteRepeat.processSample (engine, s);

            if (engine.isActive())
                writer.renderAt (s);
        }
    }
    else
    {
        // Neither clock has work in this block: outside its mode the arpeggiator's
        // clock only holds the step level at 1, and between two events nothing but
        // the voice itself changes its state, so a voice that falls silent stays
        // silent until the next event.
        engine.setStepLevel (1.0);

        for (int s = 0; s < numSamples;)
        {
            for (; event != lastEvent && (*event).samplePosition <= s; ++event)
                dispatch (*event, snapshot);

            const int nextEvent = event != lastEvent ? std::min ((*event).samplePosition, numSamples) : numSamples;

            for (; s < nextEvent && engine.isActive(); ++s)
                writer.renderAt (s);

            s = nextEvent;
        }
    }

    writer.flush();
}

} // namespace quoril
