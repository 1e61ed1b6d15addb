// The note repeat on a bare voice: its timing on the host's grid and on the
// free clock against exact arithmetic, its gate, the octave walk, its life
// beside the arpeggiator, and the same triggers whatever the block sizes.
// (Through the processor: NoteRepeatRenderTest.cpp.)
#include "ClockRig.h"
#include "processor/engine/SynthRenderer.h"

#include <random>

using namespace quoril;
using namespace quoril::test;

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

/** The phrase of the processor's block-split test, in samples at 44.1 kHz. */
constexpr int phraseLength = 110000;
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
    BlockSnapshot snapshot;
    snapshot.stepArpOn = true;
    snapshot.stepArpRate = 5;
    snapshot.stepArpGate = 1.0f;
    snapshot.steps[1].pitch = 4.0f;
    snapshot.noteRepeatOn = true;
    snapshot.noteRepeatRate = 6;

    HostContext host;  // 120 bpm from beat 0
    host.isPlaying = host.hasPosition = true;

    SynthRenderer renderer;
    renderer.prepare (48000.0);
    juce::AudioBuffer<float> buffer (2, 6001);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    renderer.render (buffer, midi, snapshot, host);

    EXPECT_EQ (renderer.getEngine().currentNote, 64);
    EXPECT_EQ (renderer.getEngine().currentFrequency, noteToFrequency (60));
}

TEST (NoteRepeat, BothClocksGiveTheSameTriggersWhateverTheBlockSizes)
{
    // The phrase of the processor's block-split test (NoteRepeatRenderTest.cpp)
    // on the bench, where every strike is seen on its sample.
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
