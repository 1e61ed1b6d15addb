// The render frame: MIDI intake and dispatch at sample positions, the
// controller map, the host context, odd buffers and real-time safety.
#include "AllocationCounter.h"
#include "TestHelpers.h"

#include <random>

using namespace quoril::test;
using juce::MidiMessage;

namespace
{
void setArpMode (VH_QuorilAudioProcessor& p, bool on)
{
    // Also fixes the arpeggiator rate at plain value 3, so both processors in a test run in the
    // same arpeggiator setup.
    setPlain (p, "step_arp_on", on ? 1.0f : 0.0f);
    setPlain (p, "step_arp_rate", 3.0f);
}
} // namespace

TEST (Render, NoteEventsReachTheNoteStateInBufferOrder)
{
    VH_QuorilAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    const auto& engine = p.getEngine();

    // Two note-ons at one position: the later one in the buffer takes charge.
    renderBlock (p, 512, midiOf ({ { MidiMessage::noteOn (1, 60, 0.5f), 100 }, { MidiMessage::noteOn (1, 64, 0.5f), 100 } }));
    EXPECT_EQ (engine.currentNote, 64);
    // Held notes are kept in arrival order, 60 then 64.
    EXPECT_EQ (engine.heldNotes, (std::vector<int> { 60, 64 }));

    // Channel bits are ignored; a note-on with velocity 0 is a note-off.
    renderBlock (p, 512, midiOf ({ { MidiMessage (0x9f, 64, 0), 3 } }));
    EXPECT_EQ (engine.currentNote, 60);
    EXPECT_TRUE (engine.gate);

    // A note-off on another channel at the last sample, 511, is still dispatched and empties the
    // list.
    renderBlock (p, 512, midiOf ({ { MidiMessage::noteOff (5, 60), 511 } }));
    EXPECT_FALSE (engine.gate);
    EXPECT_TRUE (engine.heldNotes.empty());
}

TEST (Render, EventsAtOrAfterTheBlockEndAreNotDispatched)
{
    VH_QuorilAudioProcessor p;
    p.prepareToPlay (48000.0, 512);

    juce::MidiBuffer midi;
    // Position 512 in a 512-sample block lies one past the last sample index, 511.
    midi.addEvent (MidiMessage::noteOn (1, 60, 1.0f), 512);
    renderBlock (p, 512, midi);

    EXPECT_FALSE (p.getEngine().gate);
}

TEST (Render, AllNotesOffAndPitchBend)
{
    VH_QuorilAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    const auto& engine = p.getEngine();

    struct Case { int lsb, msb; float semitones; };
    // The bend value is msb × 128 + lsb with 8192 as the centre and ±2 semitones of range. A value
    // of 0 gives -2, 64 × 128 = 8192 gives 0, and 16383 gives 8191 / 8192 × 2 ≈ 1.99976.
    for (const auto c : { Case { 0, 0, -2.0f }, Case { 0, 64, 0.0f }, Case { 127, 127, 1.99976f } })
    {
        renderBlock (p, 64, midiOf ({ { MidiMessage (0xe0, c.lsb, c.msb), 0 } }));
        EXPECT_NEAR (engine.pitchBendSemitones, c.semitones, 1e-5f);
    }

    // Controllers 123 and 120 are the standard all-notes-off and all-sound-off messages. Each must
    // clear the gate, the held notes and the bend.
    for (const int controller : { 123, 120 })
    {
        // Two notes and a bend of 12000 are set first, so each controller has something to clear.
        renderBlock (p, 64, midiOf ({ { MidiMessage::noteOn (1, 60, 1.0f), 0 }, { MidiMessage::noteOn (1, 62, 1.0f), 1 },
                                      { MidiMessage::pitchWheel (1, 12000), 2 } }));
        renderBlock (p, 64, midiOf ({ { MidiMessage::controllerEvent (1, controller, 0), 10 } }));

        EXPECT_FALSE (engine.gate) << controller;
        EXPECT_TRUE (engine.heldNotes.empty());
        EXPECT_EQ (engine.pitchBendSemitones, 0.0f);
        // Only the gate and list are cleared. The last note, 62, stays as the current note.
        EXPECT_EQ (engine.currentNote, 62);  // kept
    }
}

TEST (Render, ControllersSetTheirParametersOutsideArpeggiatorMode)
{
    struct Expect { const char* id; float plain; };
    struct Case { int controller, value; std::vector<Expect> expected; };

    // Controller 1 drives three LFO depths at once, each to its own maximum at 127 (1.0, 0.3 and
    // 0.2). The others map 0 and 127 onto the ends of one parameter's range, for example 74 at 127
    // giving a cutoff of 20000.
    const Case cases[] = {
        { 1, 127, { { "lfo_filter", 1.0f }, { "lfo_pitch", 0.3f }, { "lfo_amp", 0.2f } } },
        { 1, 0, { { "lfo_filter", 0.0f }, { "lfo_pitch", 0.0f }, { "lfo_amp", 0.0f } } },
        { 7, 127, { { "master_vol", 6.0f } } },
        { 10, 0, { { "pan", -1.0f } } },
        { 71, 127, { { "filter_reso", 1.0f } } },
        { 72, 127, { { "amp_release", 20.0f } } },
        { 73, 0, { { "amp_attack", 0.001f } } },
        { 74, 127, { { "filter_cutoff", 20000.0f } } },
        { 75, 127, { { "filter_decay", 20.0f } } },
        { 76, 0, { { "lfo_rate", 0.01f } } },
        { 91, 127, { { "drive", 1.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.controller);

        VH_QuorilAudioProcessor p;
        p.prepareToPlay (48000.0, 256);
        // Sent at sample 17, inside the block, so dispatch at a non-zero position is covered.
        renderBlock (p, 256, midiOf ({ { MidiMessage::controllerEvent (1, c.controller, c.value), 17 } }));

        for (const auto& e : c.expected)
            EXPECT_NEAR (getPlain (p, e.id), e.plain, 1e-3f * std::max (1.0f, std::abs (e.plain))) << e.id;

        // In arpeggiator mode the same message changes nothing.
        VH_QuorilAudioProcessor arp;
        arp.prepareToPlay (48000.0, 256);
        setArpMode (arp, true);
        // Values are captured after entering arpeggiator mode, so only the controller's effect is
        // compared.
        std::vector<float> before;
        for (const auto& e : c.expected)
            before.push_back (getPlain (arp, e.id));

        renderBlock (arp, 256, midiOf ({ { MidiMessage::controllerEvent (1, c.controller, c.value), 17 } }));

        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ (getPlain (arp, c.expected[i].id), before[i]) << c.expected[i].id;
    }
}

TEST (Render, UnmappedControllersAndOtherMessagesAreIgnored)
{
    VH_QuorilAudioProcessor p;
    p.prepareToPlay (48000.0, 256);

    juce::MemoryBlock before;
    p.getStateInformation (before);

    // Controllers 2 and 64 are unmapped, and the program change, channel pressure and aftertouch
    // have no handler. None may move anything.
    renderBlock (p, 256, midiOf ({ { MidiMessage::controllerEvent (1, 2, 99), 0 }, { MidiMessage::controllerEvent (1, 64, 127), 1 },
                                   { MidiMessage::programChange (1, 5), 2 }, { MidiMessage::channelPressureChange (1, 90), 3 },
                                   { MidiMessage::aftertouchChange (1, 60, 90), 4 } }));

    juce::MemoryBlock after;
    p.getStateInformation (after);
    // The state blocks are compared byte for byte, so any parameter that moved would show here.
    EXPECT_EQ (before, after);
    EXPECT_FALSE (p.getEngine().gate);
}

TEST (Render, InArpeggiatorModeNotesDoNotTouchTheHeldNoteList)
{
    VH_QuorilAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    setArpMode (p, true);

    // The note and the bend come one sample apart, at the start of the block, in arpeggiator mode.
    renderBlock (p, 256, midiOf ({ { MidiMessage::noteOn (1, 60, 1.0f), 0 }, { MidiMessage::pitchWheel (1, 0), 1 } }));

    EXPECT_TRUE (p.getEngine().heldNotes.empty());
    EXPECT_FLOAT_EQ (p.getEngine().pitchBendSemitones, -2.0f);  // bend works in both modes
}

TEST (Render, HostContextFallsBackForMissingOrUnusableValues)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case { const char* what; bool hasPlayHead; bool hasPosition; juce::Optional<double> bpm, ppq; bool playing;
                  double expectedBpm, expectedPpq; bool expectedPlaying; };
    // Missing or unusable values fall back to 120 bpm and position 0. A tempo of zero or below
    // counts as unusable, as does a NaN or infinite one, while the playing flag is taken as
    // reported.
    const Case cases[] = {
        { "no play head", false, false, {}, {}, false, 120.0, 0.0, false },
        { "no position", true, false, {}, {}, false, 120.0, 0.0, false },
        { "position without tempo", true, true, {}, 10.5, true, 120.0, 10.5, true },
        { "tempo 0", true, true, 0.0, 2.0, false, 120.0, 2.0, false },
        { "negative tempo", true, true, -90.0, 2.0, false, 120.0, 2.0, false },
        { "tempo 90", true, true, 90.0, 4.0, true, 90.0, 4.0, true },
        { "NaN tempo and position", true, true, nan, nan, true, 120.0, 0.0, true },
        { "infinite tempo and position", true, true, inf, -inf, true, 120.0, 0.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VH_QuorilAudioProcessor p;
        p.prepareToPlay (48000.0, 128);

        FakePlayHead playHead;
        if (c.hasPosition)
            playHead.position = positionWith (c.bpm, c.ppq, c.playing);
        // A null play head covers the case of a host that gives none.
        p.setPlayHead (c.hasPlayHead ? &playHead : nullptr);

        renderBlock (p, 128);

        const auto& host = p.getLastHostContext();
        EXPECT_DOUBLE_EQ (host.bpm, c.expectedBpm);
        EXPECT_DOUBLE_EQ (host.ppqPosition, c.expectedPpq);
        EXPECT_EQ (host.isPlaying, c.expectedPlaying);
        // The processor is declared before the play head and so outlives it; detaching keeps it
        // from holding a pointer to the destroyed local.
        p.setPlayHead (nullptr);
    }
}

TEST (Render, ZeroSampleBlocksKeepEveryEvent)
{
    VH_QuorilAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    const auto& engine = p.getEngine();

    renderBlock (p, 512, midiOf ({ { MidiMessage::noteOn (1, 60, 1.0f), 0 } }));
    ASSERT_TRUE (engine.gate);

    // The host's note-off arrives in a block without samples: it is not lost.
    renderBlock (p, 0, midiOf ({ { MidiMessage::noteOff (1, 60), 0 } }));
    EXPECT_FALSE (engine.gate);
    // The keyboard state is updated from the same zero-sample block, not only the engine.
    EXPECT_FALSE (p.keyboardState.isNoteOn (1, 60));

    // Nor is a controller: its parameter moves for the host.
    renderBlock (p, 0, midiOf ({ { MidiMessage::controllerEvent (1, 74, 127), 0 } }));
    EXPECT_FLOAT_EQ (getPlain (p, "filter_cutoff"), 20000.0f);

    // A note played on the on-screen keyboard is not dropped by an empty block.
    p.keyboardState.noteOn (1, 67, 1.0f);
    // The empty block must leave the queued on-screen note in place, so the following full block
    // starts it.
    renderBlock (p, 0);
    renderBlock (p, 512);
    EXPECT_TRUE (engine.gate);
    EXPECT_EQ (engine.currentNote, 67);
}

TEST (Render, OnScreenKeyboardNotesArriveInTheNextBlock)
{
    VH_QuorilAudioProcessor p;
    p.prepareToPlay (48000.0, 512);

    // Only the keyboard state carries this note; the MIDI buffer passed in is empty.
    p.keyboardState.noteOn (1, 72, 0.9f);
    auto midi = juce::MidiBuffer();
    renderBlock (p, 512, midi);

    EXPECT_TRUE (p.getEngine().gate);
    EXPECT_EQ (p.getEngine().currentNote, 72);
}

TEST (Render, AnyChannelCountIsServedAndSurroundExtrasStaySilent)
{
    // Zero channels is included, so a buffer with nowhere to write must not fail.
    for (const int channels : { 0, 1, 2, 6, 8 })
    {
        SCOPED_TRACE (channels);
        VH_QuorilAudioProcessor p;
        p.prepareToPlay (48000.0, 256);

        auto out = renderBlock (p, 256, midiOf ({ { MidiMessage::noteOn (1, 48, 1.0f), 0 } }), channels);
        EXPECT_TRUE (isClean (out));

        // Channels from index 2 upward must be exactly zero over all 256 samples.
        for (int ch = 2; ch < channels; ++ch)
            EXPECT_EQ (out.getMagnitude (ch, 0, 256), 0.0f);
    }
}

TEST (Render, NonFiniteParameterValuesReadAsTheirDefaults)
{
    VH_QuorilAudioProcessor p;
    // The reader is built on the same tree, so it sees the NaNs stored below.
    quoril::ParameterReader reader (p.apvts);

    // A NaN in the tree's raw values, which the render reads (a plain setValue would
    // not reach them, and the constructor's preset has moved filter_cutoff away from
    // its default, so the default must come from the reader).
    for (const auto* id : { "filter_cutoff", "note_repeat_rate", "lfo_division", "osc1_wave", "step_arp_steps" })
        p.apvts.getRawParameterValue (id)->store (std::numeric_limits<float>::quiet_NaN());

    // Each NaN comes back as its default: 8000 for the cutoff, 3 for both division-like choices, 0
    // for the first waveform and 8 steps.
    const auto s = reader.read();
    EXPECT_FLOAT_EQ (s.filterCutoff, 8000.0f);
    EXPECT_EQ (s.noteRepeatRate, 3);
    EXPECT_EQ (s.lfoDivision, 3);
    EXPECT_EQ (s.osc1Wave, 0);
    EXPECT_EQ (s.stepArpSteps, 8);

    p.prepareToPlay (48000.0, 256);
    // The NaNs stay in the tree, and a note rendered over them must still be clean.
    EXPECT_TRUE (isClean (renderBlock (p, 256, midiOf ({ { MidiMessage::noteOn (1, 60, 1.0f), 0 } }))));
}

TEST (Render, SnapshotConvertsSwitchesIndicesAndPercentages)
{
    VH_QuorilAudioProcessor p;
    quoril::ParameterReader reader (p.apvts);

    setPlain (p, "screw", 1.0f);
    setPlain (p, "master_tune", 20.0f);
    setPlain (p, "note_repeat_gate", 40.0f);
    setPlain (p, "step_arp_gate", 100.0f);
    setPlain (p, "unison", 2.0f);
    setPlain (p, "step_on_15", 0.0f);
    setPlain (p, "step_pitch_15", -24.0f);

    // The snapshot converts plain values: switch 1 becomes true, the percentages 40 and 100 become
    // 0.4 and 1.0, and tune 20 reads back as -30 cents.
    const auto s = reader.read();
    EXPECT_TRUE (s.screw);
    EXPECT_DOUBLE_EQ (s.tuneCents, -30.0);
    EXPECT_FLOAT_EQ (s.noteRepeatGate, 0.4f);
    EXPECT_FLOAT_EQ (s.stepArpGate, 1.0f);
    EXPECT_EQ (s.unison, 2);
    EXPECT_FALSE (s.steps[15].on);
    EXPECT_FLOAT_EQ (s.steps[15].pitch, -24.0f);
    // Switching off step 15 leaves its neighbour, step 14, on.
    EXPECT_TRUE (s.steps[14].on);
}

TEST (Render, OutputStaysCleanAtEveryRateAndBlockSizeUnderRandomAutomation)
{
    std::mt19937 rng (1234);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    // Six rates times six block sizes gives thirty-six processors, each fresh.
    for (const double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        for (const int block : { 1, 7, 64, 511, 1024, 8192 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (block));
            VH_QuorilAudioProcessor p;
            p.prepareToPlay (rate, block);

            // About 16384 samples per configuration: block 1 runs 16384 blocks, and block 8192
            // would run 2 but is raised to the minimum of 4.
            const int blocks = std::max (4, 16384 / block);
            for (int b = 0; b < blocks; ++b)
            {
                for (int k = 0; k < 3; ++k)
                    p.getParameters()[(int) (unit (rng) * 124.99f)]->setValueNotifyingHost (unit (rng));

                juce::MidiBuffer midi;
                // A note every third block and an all-notes-off every fifth, the latter at the
                // last sample.
                if (b % 3 == 0)
                    midi.addEvent (MidiMessage::noteOn (1, 24 + (int) (unit (rng) * 80), 1.0f), 0);
                if (b % 5 == 4)
                    midi.addEvent (MidiMessage::allNotesOff (1), block - 1);

                ASSERT_TRUE (isClean (renderBlock (p, block, midi)));
            }
        }
    }
}

TEST (Render, ProcessBlockAllocatesNothingAfterTheFirstBlock)
{
    VH_QuorilAudioProcessor p;

    // The voice sounding with every source it has: two unison voices, noise, the sub
    // oscillator, a sample-and-hold LFO on every destination, drift and glide.
    for (const auto& [id, value] : std::initializer_list<std::pair<const char*, float>> {
             { "unison", 2.0f }, { "spread", 1.0f }, { "noise_level", 0.3f }, { "noise_type", 1.0f }, { "sub_level", 0.8f },
             { "drift", 1.0f }, { "lfo_wave", 3.0f }, { "lfo_rate", 40.0f }, { "lfo_pitch", 0.1f }, { "lfo_amp", 0.5f },
             { "lfo_filter", 0.5f }, { "fenv_pitch", 12.0f }, { "glide", 0.05f }, { "osc1_wave", 2.0f }, { "osc2_wave", 1.0f } })
        setPlain (p, id, value);

    // Prepared after the patch is set, so preparation sees the full voice.
    p.prepareToPlay (48000.0, 512);

    // The zero-sample buffer stands in for a host's empty block.
    juce::AudioBuffer<float> buffer (2, 512), empty (2, 0);
    juce::MidiBuffer midi;
    // Reserving space up front keeps adding events in the counted blocks from growing the MIDI
    // buffer.
    midi.ensureSize (4096);

    const auto play = [&] (int block)
    {
        midi.clear();
        // Note positions run over block % 512, so every sample position from 0 to 511 is used.
        midi.addEvent (MidiMessage::noteOn (1, 36 + block % 48, 1.0f), block % 512);
        // (block × 997) % 16384 stays within the 14-bit wheel range 0 to 16383 while jumping
        // around it.
        midi.addEvent (MidiMessage::pitchWheel (1, (block * 997) % 16384), 3);
        midi.addEvent (MidiMessage::controllerEvent (1, 74, block % 128), 5);
        // Releases the note the previous block started.
        if (block % 4 == 3)
            midi.addEvent (MidiMessage::noteOff (1, 36 + (block - 1) % 48), 400);
        if (block % 16 == 15)
            midi.addEvent (MidiMessage::allNotesOff (1), 500);

        // Now and then the same events in a block without samples.
        p.processBlock (block % 8 == 5 ? empty : buffer, midi);
    };

    // The first block may allocate, so counting starts only after it.
    play (0);  // warm-up

    quoril::test::ScopedAllocationCounter allocations;
    for (int block = 1; block < 400; ++block)
        play (block);

    EXPECT_EQ (allocations.count(), 0u);
    // The last block, 399, rendered into the real buffer (399 % 8 is 7, not 5), so its magnitude
    // shows the voice sounded.
    EXPECT_GT (buffer.getMagnitude (0, 512), 0.0f);  // the voice was heard
}

TEST (Render, TheFifteenInertParametersLeaveTheOutputBitIdentical)
{
    // Every delay parameter, the oscillator mix and the bass-lock switch and
    // crossover exist for hosts and presets but change no sample, even while a
    // full patch plays: drift, noise, sample-and-hold, unison, sub and the bass lock.
    const auto render = [] (bool moveInertParameters)
    {
        VH_QuorilAudioProcessor p;
        // Both renders share this full patch, so the inert parameters are tested while every
        // active source runs.
        setPlain (p, { { "unison", 2.0f }, { "drift", 1.0f }, { "noise_level", 0.2f }, { "sub_level", 0.5f },
                       { "lfo_wave", 3.0f }, { "lfo_filter", 0.4f }, { "bass_lock_drive", 0.8f }, { "drive", 0.3f } });

        if (moveInertParameters)
            setPlain (p, { { "delay_on", 1.0f }, { "delay_sync", 0.0f }, { "delay_time", 2000.0f }, { "delay_division", 13.0f },
                           { "delay_feedback", 200.0f }, { "delay_mix", 100.0f }, { "delay_tone", 200.0f }, { "delay_hpf", 2000.0f },
                           { "delay_spread", 100.0f }, { "delay_detune", 0.0f }, { "delay_diffusion", 100.0f }, { "delay_time_mult", 3.0f },
                           { "osc_mix", 0.0f }, { "bass_lock", 1.0f }, { "bass_lock_xover", 200.0f } });

        p.prepareToPlay (48000.0, 512);
        // Seeding the random source the same way in both renders makes drift, noise and
        // sample-and-hold repeat exactly; without it the outputs could differ for reasons
        // unrelated to these parameters.
        p.seedRandom (11);

        std::vector<float> out;
        // Forty blocks of 512 samples, with the note starting at sample 10 of block 0 and released
        // at sample 100 of block 30, so the release tail is included.
        for (int b = 0; b < 40; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)  midi.addEvent (MidiMessage::noteOn (1, 40, 1.0f), 10);
            if (b == 30) midi.addEvent (MidiMessage::noteOff (1, 40), 100);
            const auto block = renderBlock (p, 512, midi);
            // Each block appends channel 0 then channel 1, so both renders are laid out
            // identically.
            for (int ch = 0; ch < 2; ++ch)
                out.insert (out.end(), block.getReadPointer (ch), block.getReadPointer (ch) + 512);
        }
        return out;
    };

    const auto reference = render (false);
    // Guards against a silent reference, which would make the equality below trivially true.
    EXPECT_GT (*std::max_element (reference.begin(), reference.end()), 0.01f);
    // Whole-vector equality: every sample on both channels must match bit for bit.
    EXPECT_EQ (render (true), reference);
}
