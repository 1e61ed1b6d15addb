// The render without a processor: what a block without samples dispatches, and
// seeded renders that repeat with every random source, the arpeggiator's
// random octave included.
#include "processor/engine/SynthRenderer.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace quoril;
using juce::MidiMessage;

namespace
{
struct RecordedControllers : ControllerListener
{
    void controllerMoved (int controller, int value) override { moved.emplace_back (controller, value); }
    std::vector<std::pair<int, int>> moved;
};

juce::MidiBuffer atFirstSample (std::initializer_list<MidiMessage> messages)
{
    juce::MidiBuffer midi;
    for (const auto& m : messages)
        midi.addEvent (m, 0);
    return midi;
}

/** Renders a block of numSamples (0 allowed) and returns it. */
juce::AudioBuffer<float> render (SynthRenderer& renderer, int numSamples, const juce::MidiBuffer& midi,
                                 const BlockSnapshot& snapshot)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    renderer.render (buffer, midi, snapshot, HostContext {});
    return buffer;
}
} // namespace

TEST (SynthRenderer, ABlockWithoutSamplesDispatchesEveryEventAndRunsNoClock)
{
    SynthRenderer renderer;
    RecordedControllers controllers;
    renderer.prepare (48000.0);
    renderer.setControllerListener (&controllers);
    const auto& engine = renderer.getEngine();

    BlockSnapshot snapshot;
    snapshot.noteRepeatOn = true;
    snapshot.noteRepeatLatch = false;

    render (renderer, 512, atFirstSample ({ MidiMessage::noteOn (1, 60, 1.0f) }), snapshot);
    ASSERT_TRUE (engine.gate);
    const auto repeatClock = renderer.getNoteRepeat().samplesSinceTrigger;

    // Bend and controllers hold their value until the next such message: none is dropped.
    render (renderer, 0, atFirstSample ({ MidiMessage::pitchWheel (1, 0), MidiMessage::controllerEvent (1, 74, 100),
                                          MidiMessage::noteOn (1, 64, 1.0f) }), snapshot);
    EXPECT_EQ (engine.pitchBendSemitones, -2.0f);
    EXPECT_EQ (controllers.moved, (std::vector<std::pair<int, int>> { { 74, 100 } }));
    EXPECT_EQ (engine.heldNotes, (std::vector<int> { 60, 64 }));
    EXPECT_EQ (renderer.getNoteRepeat().repeatedNote, 64);
    EXPECT_EQ (renderer.getNoteRepeat().samplesSinceTrigger, repeatClock);  // the clock stood still

    // The last key's release lets the voice go (and resets the bend).
    render (renderer, 0, atFirstSample ({ MidiMessage::noteOff (1, 60), MidiMessage::noteOff (1, 64) }), snapshot);
    EXPECT_FALSE (engine.gate);
    EXPECT_EQ (engine.ampEnvelope.stage, EnvelopeState::release);
    EXPECT_EQ (engine.pitchBendSemitones, 0.0f);

    // In arpeggiator mode the arpeggiator takes the key, and controllers stay unmapped.
    snapshot.stepArpOn = true;
    render (renderer, 0, atFirstSample ({ MidiMessage::noteOn (1, 62, 1.0f), MidiMessage::controllerEvent (1, 1, 90) }), snapshot);
    EXPECT_EQ (renderer.getArp().notes, (std::vector<int> { 62 }));
    EXPECT_EQ (controllers.moved.size(), 1u);
}

TEST (SynthRenderer, SeededRendersRepeatWithTheArpeggiatorsRandomOctave)
{
    // Only the arpeggiator's octave choice is random here: no drift, noise or LFO.
    BlockSnapshot snapshot;
    snapshot.drift = 0.0f;
    snapshot.stepArpOn = true;
    snapshot.stepArpRate = 6;  // thirty-seconds: 1500 samples at 120 bpm and 48 kHz
    snapshot.stepArpSteps = 1;  // one step per pass, a new octave each step
    snapshot.stepArpOctaves = 4;
    snapshot.stepArpDirection = (int) ArpDirection::random;

    const auto renderWithSeed = [&] (juce::int64 seed)
    {
        SynthRenderer renderer;
        renderer.prepare (48000.0);
        renderer.seedRandom (seed);

        std::vector<float> out;
        for (int b = 0; b < 200; ++b)
        {
            const auto block = render (renderer, 512, b == 0 ? atFirstSample ({ MidiMessage::noteOn (1, 48, 1.0f) })
                                                             : juce::MidiBuffer(), snapshot);
            out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + 512);
        }
        return out;
    };

    const auto first = renderWithSeed (21);
    EXPECT_EQ (renderWithSeed (21), first);
    EXPECT_NE (renderWithSeed (22), first);
}
