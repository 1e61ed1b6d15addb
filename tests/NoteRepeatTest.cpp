// The note repeat: its timing on the host's grid and on the free clock against
// exact arithmetic, its gate, the octave walk, the latch, its life beside the
// arpeggiator, and the same triggers and audio whatever the block sizes.
#include "ClockRig.h"
#include "TestHelpers.h"

#include <random>
#include <set>
#include <utility>

using namespace quoril;
using namespace quoril::test;
using juce::MidiMessage;

namespace
{
/** A note repeat on a bare voice in held-note mode. */
ClockRig repeatRig (double sampleRate, double bpm, int rate, float gate, int octaves = 0)
{
    ClockRig rig (sampleRate);
    rig.bpm = bpm;
    rig.snapshot.noteRepeatOn = true;
    rig.snapshot.noteRepeatRate = rate;
    rig.snapshot.noteRepeatGate = gate;
    rig.snapshot.noteRepeatOctave = octaves;
    return rig;
}

/** Semitones above the base note of each onset's pitch. */
std::vector<int> offsetsOf (const std::vector<ClockRig::Onset>& onsets, int baseNote)
{
    std::vector<int> offsets;
    for (const auto& onset : onsets)
        offsets.push_back ((int) std::lround (12.0 * std::log2 (onset.frequency / noteToFrequency (baseNote))));
    return offsets;
}
} // namespace

TEST (NoteRepeat, RepeatsLandOnTheGridTheTempoGives)
{
    // Interval I beats, one beat = 60 / bpm seconds. Host stopped: the free clock
    // counts from the key, whose sample is the clock's first, so repeat k falls
    // on the sample where k * I is reached. Host playing from beat 10.1: repeats
    // fall on the first sample at or after each multiple of I. Every strike (the
    // key's own included) releases after gate * I, counting its first sample.
    struct Row { int rate, beatsNum, beatsDen, gatePercent; };
    const Row rows[] = {
        { 5, 1, 4, 75 },    // 1/16
        { 3, 1, 1, 100 },   // 1/4, a gate that never releases
        { 17, 3, 2, 50 },   // 1/4 D
        { 19, 3, 8, 50 },   // 1/16 D
        { 12, 1, 3, 75 },   // 1/8 T
        { 14, 1, 12, 25 },  // 1/32 T
        { 0, 1, 2, 25 },    // "FREE": every half beat
    };

    constexpr int keySample = 1000, numRepeats = 8;
    constexpr std::int64_t startNum = 101, startDen = 10;  // host position at sample 0

    for (const int bpm : { 120, 90 })
        for (const int sampleRate : { 44100, 48000, 96000 })
            for (const bool hostPlaying : { false, true })
                for (const auto& row : rows)
                {
                    SCOPED_TRACE (juce::String (bpm) + " bpm, " + juce::String (sampleRate) + " Hz, rate " + juce::String (row.rate)
                                  + (hostPlaying ? ", host playing" : ", host stopped"));

                    // Samples per interval: num / den exactly.
                    const std::int64_t num = (std::int64_t) row.beatsNum * 60 * sampleRate;
                    const std::int64_t den = (std::int64_t) row.beatsDen * bpm;

                    std::vector<int> strikes { keySample };
                    for (std::int64_t line = 1; (int) strikes.size() <= numRepeats; ++line)
                    {
                        const int sample = hostPlaying
                            ? (int) ceilDiv ((line * row.beatsNum * startDen - startNum * row.beatsDen) * 60 * sampleRate,
                                             (std::int64_t) row.beatsDen * startDen * bpm)
                            : keySample - 1 + (int) ceilDiv (line * num, den);

                        if (sample > strikes.back())  // a line on the key's own sample strikes there once
                            strikes.push_back (sample);
                    }

                    const int end = strikes.back() + 1;
                    std::vector<int> releases;
                    for (size_t i = 0; i < strikes.size() && row.gatePercent < 99; ++i)
                    {
                        const int release = strikes[i] - 1 + (int) ceilDiv (num * row.gatePercent, den * 100);
                        if (release < (i + 1 < strikes.size() ? strikes[i + 1] : end))
                            releases.push_back (release);
                    }

                    auto rig = repeatRig (sampleRate, bpm, row.rate, (float) row.gatePercent * 0.01f);
                    rig.hostPlaying = rig.hostHasPosition = hostPlaying;
                    rig.startBeat = (double) startNum / (double) startDen;
                    rig.heldKeyDown (keySample, 60);
                    rig.run (end);

                    EXPECT_EQ (rig.onsetSamples(), strikes);
                    EXPECT_EQ (rig.releases, releases);
                    EXPECT_EQ (offsetsOf (rig.onsets, 60), std::vector<int> (strikes.size(), 0));
                }
}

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

TEST (NoteRepeat, OctaveWalkClimbsAndFallsAndCarriesIntoTheNextPhrase)
{
    struct Row { int octaves; std::vector<int> offsets; };
    const Row rows[] = {
        { 0, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { 1, { 0, 12, 0, 12, 0, 12, 0, 12, 0, 12 } },
        { 2, { 0, 12, 24, 12, 0, 12, 24, 12, 0, 12 } },
        { 3, { 0, 12, 24, 36, 24, 12, 0, 12, 24, 36 } },
        { 4, { 0, 12, 24, 36, 48, 36, 24, 12, 0, 12 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.octaves);
        auto rig = repeatRig (48000.0, 120.0, 5, 0.75f, row.octaves);  // 6000-sample repeats
        rig.heldKeyDown (0, 48);
        rig.run (10 * 6000);

        const std::vector<ClockRig::Onset> repeats (rig.onsets.begin() + 1, rig.onsets.end());
        EXPECT_EQ (offsetsOf (repeats, 48), row.offsets);
    }

    // The walk goes on where the last phrase left it; an octave setting of 0
    // brings the repeats back to the note itself, and a new setting walks from there.
    auto rig = repeatRig (48000.0, 120.0, 5, 0.75f, 2);
    rig.heldKeyDown (0, 60);
    rig.at (20000, [&] { rig.engine.noteOff (60, false); });
    rig.heldKeyDown (21000, 60);
    rig.run (21000 + 3 * 6000);
    rig.snapshot.noteRepeatOctave = 0;
    rig.run (2 * 6000);
    rig.snapshot.noteRepeatOctave = 2;
    rig.run (3 * 6000);

    std::vector<ClockRig::Onset> repeats;
    for (const auto& onset : rig.onsets)
        if (onset.sample != 0 && onset.sample != 21000)
            repeats.push_back (onset);
    EXPECT_EQ (offsetsOf (repeats, 60), (std::vector<int> { 0, 12, 24, 12, 0, 12, 0, 0, 0, 12, 24 }));

    // A repeat above the top note is limited to note 127.
    auto high = repeatRig (48000.0, 120.0, 5, 0.75f, 1);
    high.heldKeyDown (0, 120);
    high.run (3 * 6000);
    EXPECT_EQ (offsetsOf (high.onsets, 120), (std::vector<int> { 0, 0, 7, 0 }));
}

TEST (NoteRepeat, RunsBesideTheArpeggiatorAndHasTheLastWord)
{
    // Arpeggiator steps every 6000 samples (120 bpm, 48 kHz), step 2 off; repeats
    // on the host's grid every 3000 samples, so every other one meets a step.
    ClockRig rig (48000.0);
    rig.hostPlaying = rig.hostHasPosition = true;
    rig.snapshot.stepArpOn = true;
    rig.snapshot.stepArpRate = 5;
    rig.snapshot.stepArpSteps = 4;
    rig.snapshot.stepArpGate = 1.0f;
    rig.snapshot.steps[1].pitch = 4.0f;
    rig.snapshot.steps[2].on = false;
    rig.snapshot.steps[3].pitch = 7.0f;
    rig.snapshot.noteRepeatOn = true;
    rig.snapshot.noteRepeatRate = 6;  // 1/32
    rig.snapshot.noteRepeatGate = 1.0f;
    rig.snapshot.noteRepeatLatch = true;  // no latch for the arpeggiator's keys

    rig.arpKeyDown (0, 60);
    rig.arpKeyUp (22000, 60);
    std::vector<int> currentNotes;
    for (const int sample : { 6001, 12001, 18001 })
        rig.at (sample, [&] { currentNotes.push_back (rig.engine.currentNote); });
    rig.run (30000);

    // The step sets the voice's note; the repeat's note sounds. After the off
    // step the repeat starts again with the next step's note.
    EXPECT_EQ (rig.onsetSamples(), (std::vector<int> { 0, 3000, 6000, 9000, 18000, 21000 }));
    EXPECT_EQ (offsetsOf (rig.onsets, 60), (std::vector<int> { 0, 0, 0, 0, 7, 7 }));
    EXPECT_EQ (currentNotes, (std::vector<int> { 64, 64, 67 }));
    EXPECT_FALSE (rig.engine.gate);
    EXPECT_FALSE (rig.repeat.active);

    // The render keeps that order: on sample 6000 the step sets note 64 and the repeat sounds 60.
    VH_QuorilAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    setPlain (p, { { "step_arp_on", 1.0f }, { "step_arp_rate", 5.0f }, { "step_arp_gate", 100.0f }, { "step_pitch_1", 4.0f },
                   { "note_repeat_on", 1.0f }, { "note_repeat_rate", 6.0f } });

    FakePlayHead playHead;
    playHead.position = positionWith (120.0, 0.0, true);
    p.setPlayHead (&playHead);
    renderBlock (p, 6001, midiOf ({ { MidiMessage::noteOn (1, 60, 1.0f), 0 } }));
    p.setPlayHead (nullptr);

    EXPECT_EQ (p.getEngine().currentNote, 64);
    EXPECT_EQ (p.getEngine().currentFrequency, noteToFrequency (60));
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

TEST (NoteRepeat, BothClocksGiveTheSameTriggersWhateverTheBlockSizes)
{
    // The same phrase on the bench, where every strike is seen on its sample.
    const auto run = [] (std::function<int()> blockSize, bool hostPlaying)
    {
        ClockRig rig (44100.0);
        rig.bpm = 90.0;
        rig.startBeat = 3.3;
        rig.hostPlaying = rig.hostHasPosition = hostPlaying;
        rig.blockSize = std::move (blockSize);
        rig.snapshot.stepArpOn = true;
        rig.snapshot.stepArpRate = 11;
        rig.snapshot.stepArpSwing = 30.0f;
        rig.snapshot.stepArpGate = 0.6f;
        rig.snapshot.stepArpOctaves = 3;
        rig.snapshot.stepArpDirection = 2;
        rig.snapshot.stepArpSteps = 7;
        rig.snapshot.steps[3].on = false;
        rig.snapshot.steps[1].pitch = 5.0f;
        rig.snapshot.noteRepeatOn = true;
        rig.snapshot.noteRepeatRate = 13;
        rig.snapshot.noteRepeatOctave = 2;
        rig.snapshot.noteRepeatGate = 0.5f;

        rig.arpKeyDown (777, 60);
        rig.arpKeyDown (5003, 64);
        rig.arpKeyDown (20011, 67);
        rig.arpKeyUp (31000, 64);
        rig.arpKeyUp (52345, 60);
        rig.arpKeyUp (61000, 67);
        rig.arpKeyDown (70000, 55);
        rig.run (phraseLength);
        return rig;
    };

    for (const bool hostPlaying : { false, true })
    {
        SCOPED_TRACE (hostPlaying ? "host playing" : "host stopped");
        std::mt19937 rng (5);

        const auto reference = run ([] { return 1; }, hostPlaying);
        ASSERT_GT (reference.onsets.size(), 20u);

        for (auto sizes : { std::function<int()> ([] { return phraseLength; }),
                            std::function<int()> ([&rng] { return std::uniform_int_distribution<int> (1, 700) (rng); }) })
        {
            const auto other = run (std::move (sizes), hostPlaying);
            ASSERT_EQ (other.onsets.size(), reference.onsets.size());

            for (size_t i = 0; i < reference.onsets.size(); ++i)
            {
                EXPECT_EQ (other.onsets[i].sample, reference.onsets[i].sample) << i;
                EXPECT_EQ (other.onsets[i].note, reference.onsets[i].note) << i;
                EXPECT_EQ (other.onsets[i].frequency, reference.onsets[i].frequency) << i;
                EXPECT_EQ (other.onsets[i].gain, reference.onsets[i].gain) << i;
            }

            EXPECT_EQ (other.releases, reference.releases);
        }
    }
}
