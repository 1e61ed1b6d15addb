// The step arpeggiator through the processor: its note list across mode
// switches, extreme tempi and block sizes, and real-time safety in the render.
#include "AllocationCounter.h"
#include "TestHelpers.h"

using namespace quoril;
using namespace quoril::test;
using juce::MidiMessage;

//==============================================================================
namespace
{
// Test fixture: a processor prepared for 512-sample blocks at 48 kHz with the arpeggiator rate set
// to 5. Tests read its engine and arp state directly after each block. p must stay declared before
// engine and arp, because members are initialised in declaration order and those references are
// taken from p.
struct ArpProcessor
{
    ArpProcessor()
    {
        p.prepareToPlay (48000.0, 512);
        setPlain (p, "step_arp_rate", 5.0f);
    }

    void arpMode (bool on) { setPlain (p, "step_arp_on", on ? 1.0f : 0.0f); }
    void play (juce::MidiBuffer midi = {}) { renderBlock (p, 512, std::move (midi)); }
    // The message lands at sample 10 of a 512-sample block, so it is handled inside that same
    // render.
    void play (const MidiMessage& message) { play (midiOf ({ { message, 10 } })); }

    VH_QuorilAudioProcessor p;
    const MonoSynthEngine& engine = p.getEngine();
    const StepArpState& arp = p.getArp();
};
} // namespace

TEST (StepArp, SwitchingModesNeverLeavesAStuckNote)
{
    {
        SCOPED_TRACE ("a key pressed in held-note mode and released in arpeggiator mode");
        ArpProcessor a;
        a.play (MidiMessage::noteOn (1, 60, 1.0f));
        a.arpMode (true);
        // The key went down while held-note mode was active, so this note-off must still clear it
        // from the engine's held list even though the arpeggiator is now on.
        a.play (MidiMessage::noteOff (1, 60));
        EXPECT_TRUE (a.engine.heldNotes.empty());

        // Back in held-note mode another key comes and goes: nothing of 60 remains to take over.
        a.arpMode (false);
        a.play (MidiMessage::noteOn (1, 62, 1.0f));
        a.play (MidiMessage::noteOff (1, 62));
        EXPECT_FALSE (a.engine.gate);
    }
    {
        SCOPED_TRACE ("a key pressed in arpeggiator mode and released in held-note mode");
        ArpProcessor a;
        a.arpMode (true);
        a.play (MidiMessage::noteOn (1, 60, 1.0f));
        ASSERT_TRUE (a.engine.gate);
        a.arpMode (false);
        a.play (MidiMessage::noteOff (1, 60));
        EXPECT_TRUE (a.arp.notes.empty());

        // The arpeggiator, back in charge, has no key to play.
        a.arpMode (true);
        // Thirty blocks of 512 samples come to 15,360 samples, or 0.32 s at 48 kHz. That gives the
        // arpeggiator time to reach its next step with an empty note list.
        for (int b = 0; b < 30; ++b)
            a.play();
        EXPECT_FALSE (a.engine.gate);
        EXPECT_EQ (a.arp.note, -1);
    }
    {
        SCOPED_TRACE ("leaving arpeggiator mode while its step holds the gate");
        ArpProcessor a;
        setPlain (a.p, "step_arp_gate", 100.0f);  // steps never release by themselves
        a.arpMode (true);
        a.play (MidiMessage::noteOn (1, 60, 1.0f));
        a.play();
        ASSERT_TRUE (a.engine.gate);

        a.arpMode (false);
        a.play();
        EXPECT_FALSE (a.engine.gate);
        // Leaving arpeggiator mode must release the step's note through the envelope and restore
        // the velocity gain to 1.0, the arpeggiator's neutral value.
        EXPECT_EQ (a.engine.ampEnvelope.stage, EnvelopeState::release);
        EXPECT_DOUBLE_EQ (a.engine.arpVelocityGain, 1.0);
    }
    {
        SCOPED_TRACE ("all notes off empties both lists in either mode");
        for (const bool arpModeAtTheEnd : { false, true })
        {
            ArpProcessor a;
            a.play (MidiMessage::noteOn (1, 60, 1.0f));
            a.arpMode (true);
            // A pitch-wheel value of 0 is the wheel's lowest position, so the bend is non-zero
            // here. The all-notes-off below must bring it back to 0.
            a.play (midiOf ({ { MidiMessage::noteOn (1, 64, 1.0f), 0 }, { MidiMessage::pitchWheel (1, 0), 1 } }));
            a.arpMode (arpModeAtTheEnd);
            a.play (MidiMessage::allNotesOff (1));

            EXPECT_TRUE (a.engine.heldNotes.empty());
            EXPECT_TRUE (a.arp.notes.empty());
            EXPECT_EQ (a.arp.note, -1);
            EXPECT_FALSE (a.engine.gate);
            EXPECT_EQ (a.engine.pitchBendSemitones, 0.0f);
        }
    }
}

TEST (StepArp, ExtremeTemposRatesAndBlockSizesKeepBothClocksSane)
{
    // Tempi a host may report, far outside music, with the shortest and longest
    // steps and repeats: no crash, nothing that is not a number, clean output.
    for (const double bpm : { 1.0e-300, 0.01, 20000.0, 1.0e300 })
        for (const double rate : { 22050.0, 192000.0 })
            for (const auto& [arpRate, repeatRate] : { std::pair<int, int> { 1, 15 }, std::pair<int, int> { 12, 8 } })
            {
                SCOPED_TRACE (juce::String (bpm) + " bpm, " + juce::String (rate) + " Hz, rates " + juce::String (arpRate)
                              + "/" + juce::String (repeatRate));
                VH_QuorilAudioProcessor p;
                // Prepared for 8192 samples, the largest block this loop renders.
                p.prepareToPlay (rate, 8192);
                setPlain (p, { { "step_arp_on", 1.0f }, { "step_arp_rate", (float) arpRate }, { "step_arp_swing", 100.0f },
                               { "step_arp_octaves", 4.0f }, { "step_arp_direction", 2.0f },
                               { "note_repeat_on", 1.0f }, { "note_repeat_rate", (float) repeatRate }, { "note_repeat_octave", 4.0f } });

                FakePlayHead playHead;
                p.setPlayHead (&playHead);

                for (int block = 0; block < 6; ++block)
                {
                    // The position jumps by 1.0e6 and the flag flips on every block, so the
                    // host-synced clock keeps seeing discontinuities.
                    playHead.position = positionWith (bpm, block * 1.0e6, block % 2 == 0);
                    // Blocks 0 to 2 render 8192 samples and blocks 3 to 5 render a single sample.
                    // Each block presses one more key, from note 60 up to note 65.
                    const auto out = renderBlock (p, block < 3 ? 8192 : 1,
                                                  midiOf ({ { MidiMessage::noteOn (1, 60 + block, 1.0f), 0 } }));
                    ASSERT_TRUE (isClean (out));
                }

                EXPECT_TRUE (std::isfinite (p.getEngine().currentFrequency));
                EXPECT_TRUE (std::isfinite (p.getArp().samplesSinceStep));
                EXPECT_TRUE (std::isfinite (p.getNoteRepeat().freeBeatPosition));
                // p was declared before playHead, so playHead is destroyed first at the end of
                // this iteration. Detaching it here leaves the processor no pointer to a destroyed
                // object.
                p.setPlayHead (nullptr);
            }
}

TEST (StepArp, RenderAllocatesNothingWithEveryKeyHeld)
{
    ArpProcessor a;
    setPlain (a.p, "note_repeat_on", 1.0f);
    setPlain (a.p, "note_repeat_rate", 8.0f);  // 1/128
    setPlain (a.p, "step_arp_rate", 6.0f);
    setPlain (a.p, "step_arp_octaves", 4.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Room for 128 events is reserved up front, and refills happen outside the counters.
    midi.ensureSize (8192);

    const auto everyKey = [&] (bool down)
    {
        midi.clear();
        // Notes 0 to 127 go at offsets 0 to 381, all inside the 512-sample block, so every key
        // arrives in one render.
        for (int note = 0; note < 128; ++note)
            midi.addEvent (down ? MidiMessage::noteOn (1, note, 1.0f) : MidiMessage::noteOff (1, note), note * 3);
    };

    // This block runs outside any counter, so one-time allocations on the first render are not
    // counted.
    a.play();  // warm-up
    std::size_t allocations = 0;

    // Three direction values, each with the arpeggiator on and off, give six setups. Each setup
    // runs four rounds of 22 counted blocks: one with all keys down, 20 empty, and one release.
    // That is 528 counted renders in total.
    for (const int direction : { 5, 4, 0 })
        for (const bool arpOn : { true, false })
        {
            setPlain (a.p, "step_arp_direction", (float) direction);
            a.arpMode (arpOn);

            for (int round = 0; round < 4; ++round)
            {
                everyKey (true);
                {
                    ScopedAllocationCounter counter;
                    a.p.processBlock (buffer, midi);
                    midi.clear();
                    for (int b = 0; b < 20; ++b)
                        a.p.processBlock (buffer, midi);
                    allocations += counter.count();
                }

                // Even rounds release with 128 note-offs and odd rounds with a single
                // all-notes-off at sample 100, so both release paths are counted.
                if (round % 2 == 0)
                {
                    everyKey (false);
                }
                else
                {
                    midi.clear();
                    midi.addEvent (MidiMessage::allNotesOff (1), 100);
                }

                ScopedAllocationCounter counter;
                a.p.processBlock (buffer, midi);
                allocations += counter.count();
            }
        }

    // Any heap allocation during a counted render, in any setup, fails this check.
    EXPECT_EQ (allocations, 0u);
}
