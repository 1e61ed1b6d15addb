// The note repeat through the processor: the host's play head, the latch
// across preset loads and prepareToPlay, and the same clock states and audio
// whatever the block sizes.
#include "TestHelpers.h"

#include <random>
#include <set>
#include <utility>

using namespace quoril;
using namespace quoril::test;
using juce::MidiMessage;

TEST (NoteRepeat, AHostPlayingWithoutAPositionLeavesTheFreeClockInCharge)
{
    // Repeats at "1/4" (24000 samples at 120 bpm and 48 kHz) seen through the
    // processor: after each block the last strike is the block's end less the
    // samples counted since it.
    struct Case { const char* what; bool reportsPosition; std::set<int> strikes; };
    const Case cases[] = {
        { "playing without a position: the free clock", false, { 0, 23999, 47999 } },
        { "playing from beat 10.1: the host's grid", true, { 0, 21600, 45600 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VH_QuorilAudioProcessor p;
        p.prepareToPlay (48000.0, 512);
        setPlain (p, "note_repeat_on", 1.0f);
        setPlain (p, "note_repeat_rate", 3.0f);

        FakePlayHead playHead;
        p.setPlayHead (&playHead);

        std::set<int> strikes;
        for (int block = 0; block < 100; ++block)
        {
            const int start = block * 512;
            playHead.position = positionWith (120.0, c.reportsPosition ? juce::Optional<double> (10.1 + start / 24000.0)
                                                                       : juce::Optional<double>(), true);
            renderBlock (p, 512, block == 0 ? midiOf ({ { MidiMessage::noteOn (1, 60, 1.0f), 0 } }) : juce::MidiBuffer());
            strikes.insert (start + 512 - (int) p.getNoteRepeat().samplesSinceTrigger);
        }

        EXPECT_EQ (strikes, c.strikes);
        p.setPlayHead (nullptr);
    }
}

//==============================================================================
namespace
{
struct RepeatProcessor
{
    RepeatProcessor()
    {
        p.prepareToPlay (48000.0, 512);
        setPlain (p, "note_repeat_on", 1.0f);
        setPlain (p, "note_repeat_rate", 5.0f);  // 6000 samples
        setPlain (p, "note_repeat_latch", 1.0f);
    }

    void play (int blocks = 1)
    {
        for (int b = 0; b < blocks; ++b)
            renderBlock (p, 512);
    }

    void play (const MidiMessage& message, int blocks = 1)
    {
        renderBlock (p, 512, midiOf ({ { message, 10 } }));
        play (blocks - 1);
    }

    /** Presses and releases a key, then lets the latched repeat run for a while. */
    void pressAndRelease (int note)
    {
        play (MidiMessage::noteOn (1, note, 1.0f), 20);
        play (MidiMessage::noteOff (1, note), 30);
    }

    /** Still striking: a repeat within the last interval and the voice's pitch at the note. */
    bool repeating (int note) const
    {
        return repeat.active && engine.gate && repeat.samplesSinceTrigger <= 6000.0
            && engine.currentFrequency == noteToFrequency (note);
    }

    VH_QuorilAudioProcessor p;
    const MonoSynthEngine& engine = p.getEngine();
    const NoteRepeatState& repeat = p.getNoteRepeat();
};
} // namespace

TEST (NoteRepeat, LatchKeepsRepeatingAfterTheKeysAreReleased)
{
    RepeatProcessor r;
    r.pressAndRelease (60);
    EXPECT_TRUE (r.repeating (60));
    EXPECT_TRUE (r.engine.heldNotes.empty());

    // A new key takes over and is latched in its turn.
    r.pressAndRelease (64);
    EXPECT_TRUE (r.repeating (64));

    // Switched off it stops and releases, the gate held; switched on it goes on.
    setPlain (r.p, "note_repeat_on", 0.0f);
    r.play();
    EXPECT_FALSE (r.repeat.active);
    EXPECT_TRUE (r.engine.gate);
    EXPECT_EQ (r.engine.ampEnvelope.stage, EnvelopeState::release);
    setPlain (r.p, "note_repeat_on", 1.0f);
    r.play (30);
    EXPECT_TRUE (r.repeating (64));

    // All notes off ends it.
    r.play (MidiMessage::allNotesOff (1));
    EXPECT_FALSE (r.repeat.active);
    EXPECT_FALSE (r.engine.gate);

    // So does a factory preset, which also switches the note repeat and its latch off.
    r.pressAndRelease (62);
    ASSERT_TRUE (r.repeating (62));
    r.p.loadFactoryPreset (1);
    r.play();
    EXPECT_FALSE (r.repeat.active);
    EXPECT_FALSE (r.engine.gate);
    setPlain (r.p, { { "note_repeat_on", 1.0f }, { "note_repeat_latch", 1.0f } });

    // So does prepareToPlay.
    r.pressAndRelease (62);
    ASSERT_TRUE (r.repeating (62));
    r.p.prepareToPlay (48000.0, 512);
    EXPECT_FALSE (r.repeat.active);
    EXPECT_EQ (r.repeat.repeatedNote, -1);
    r.play (30);
    EXPECT_FALSE (r.engine.gate);

    // And a note-off once the latch no longer holds.
    r.pressAndRelease (62);
    ASSERT_TRUE (r.repeating (62));
    setPlain (r.p, "note_repeat_latch", 0.0f);
    r.play (MidiMessage::noteOff (1, 62));
    EXPECT_FALSE (r.engine.gate);
    EXPECT_FALSE (r.repeat.active);
}

TEST (NoteRepeat, HasNoLatchInArpeggiatorMode)
{
    RepeatProcessor r;
    setPlain (r.p, "step_arp_on", 1.0f);
    setPlain (r.p, "step_arp_rate", 5.0f);

    r.play (MidiMessage::noteOn (1, 60, 1.0f), 20);
    ASSERT_TRUE (r.repeat.active);
    r.play (MidiMessage::noteOff (1, 60));
    EXPECT_FALSE (r.engine.gate);
    EXPECT_FALSE (r.repeat.active);
}

//==============================================================================
namespace
{
/** Everything the clocks and the note state hold, compared exactly. */
auto clockState (const VH_QuorilAudioProcessor& p)
{
    const auto& a = p.getArp();
    const auto& r = p.getNoteRepeat();
    const auto& e = p.getEngine();
    return std::make_tuple (a.note, a.notes, a.stepIndex, a.octaveIndex, a.octaveDirection, a.samplesSinceStep,
                            a.stepStarted, a.stepGateClosed, a.noteListIndex,
                            r.samplesSinceTrigger, r.freeBeatPosition, r.active, r.repeatedNote, r.octaveStep,
                            r.octaveStepDirection, r.gateClosed,
                            e.currentFrequency, e.targetFrequency, e.gate, e.currentNote, e.heldNotes,
                            e.arpVelocityGain, e.ampEnvelope.stage, e.filterEnvelope.stage);
}

using ClockState = decltype (clockState (std::declval<VH_QuorilAudioProcessor&>()));

/** The arpeggiator, swung, walking octaves, with a step off, and the note repeat beside it. */
void setUpBothClocks (VH_QuorilAudioProcessor& p)
{
    setPlain (p, { { "drift", 0.0f }, { "noise_level", 0.0f },
                   { "step_arp_on", 1.0f }, { "step_arp_rate", 11.0f }, { "step_arp_swing", 30.0f },
                   { "step_arp_gate", 60.0f }, { "step_arp_octaves", 3.0f }, { "step_arp_direction", 2.0f },
                   { "step_arp_steps", 7.0f }, { "step_on_3", 0.0f }, { "step_vel_2", 40.0f }, { "step_pitch_1", 5.0f },
                   { "note_repeat_on", 1.0f }, { "note_repeat_rate", 13.0f }, { "note_repeat_octave", 2.0f },
                   { "note_repeat_gate", 50.0f } });
}

juce::MidiBuffer phrase()
{
    return midiOf ({ { MidiMessage::noteOn (1, 60, 1.0f), 777 }, { MidiMessage::noteOn (1, 64, 1.0f), 5003 },
                     { MidiMessage::noteOn (1, 67, 1.0f), 20011 }, { MidiMessage::noteOff (1, 64), 31000 },
                     { MidiMessage::pitchWheel (1, 9000), 40000 }, { MidiMessage::noteOff (1, 60), 52345 },
                     { MidiMessage::noteOff (1, 67), 61000 }, { MidiMessage::noteOn (1, 55, 1.0f), 70000 },
                     { MidiMessage::controllerEvent (1, 123, 0), 90001 }, { MidiMessage::noteOn (1, 50, 1.0f), 95000 } });
}

constexpr int phraseLength = 110000;

/** Renders the phrase in blocks of the given sizes; the host plays from beat 3.3 at 90 bpm, or is stopped. */
juce::AudioBuffer<float> renderPhrase (const std::vector<int>& blockSizes, bool hostPlaying,
                                       std::vector<std::pair<int, ClockState>>* statesAtBlockEnds = nullptr)
{
    VH_QuorilAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    p.seedRandom (3);
    setUpBothClocks (p);

    FakePlayHead playHead;
    p.setPlayHead (&playHead);

    const auto midi = phrase();
    juce::AudioBuffer<float> out (2, phraseLength);
    int start = 0;

    for (const int size : blockSizes)
    {
        playHead.position = positionWith (90.0, 3.3 + start * (90.0 / 60.0 / 44100.0), hostPlaying);

        juce::MidiBuffer blockMidi;
        for (const auto event : midi)
            if (event.samplePosition >= start && event.samplePosition < start + size)
                blockMidi.addEvent (event.getMessage(), event.samplePosition - start);

        auto block = renderBlock (p, size, blockMidi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, block, ch, 0, size);

        start += size;
        if (statesAtBlockEnds != nullptr)
            statesAtBlockEnds->emplace_back (start, clockState (p));
    }

    p.setPlayHead (nullptr);
    return out;
}
} // namespace

TEST (NoteRepeat, AnyBlockSplitGivesTheSameTriggersAndAudio)
{
    std::mt19937 rng (77);

    for (const bool hostPlaying : { false, true })
    {
        SCOPED_TRACE (hostPlaying ? "host playing" : "host stopped");

        // One sample per block: the state after every sample, for reference.
        std::vector<std::pair<int, ClockState>> reference;
        const auto referenceAudio = renderPhrase (std::vector<int> (phraseLength, 1), hostPlaying, &reference);

        std::vector<std::pair<int, ClockState>> whole;
        const auto wholeAudio = renderPhrase ({ phraseLength }, hostPlaying, &whole);

        std::vector<int> sizes;
        for (int total = 0; total < phraseLength;)
        {
            sizes.push_back (std::min (std::uniform_int_distribution<int> (1, 900) (rng), phraseLength - total));
            total += sizes.back();
        }
        std::vector<std::pair<int, ClockState>> split;
        const auto splitAudio = renderPhrase (sizes, hostPlaying, &split);

        ASSERT_GT (referenceAudio.getMagnitude (0, 0, phraseLength), 0.01f);  // the phrase is heard
        EXPECT_TRUE (whole.back().second == reference.back().second);
        for (const auto& [end, state] : split)
            ASSERT_TRUE (state == reference[(size_t) end - 1].second) << "block ending at " << end;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < phraseLength; ++i)
            {
                ASSERT_EQ (wholeAudio.getSample (ch, i), referenceAudio.getSample (ch, i)) << i;
                ASSERT_EQ (splitAudio.getSample (ch, i), referenceAudio.getSample (ch, i)) << i;
            }
    }
}
