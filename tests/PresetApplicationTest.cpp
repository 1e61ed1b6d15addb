// Applying factory presets: every value and every extra write, what is left
// alone, the restart of a held key through the render, thread safety, and how
// each preset sounds.
#include "TestHelpers.h"

#include <climits>
#include <set>
#include <thread>

using namespace quoril::test;
using juce::MidiMessage;

namespace
{
// Plain values compare within a hair of the range (normalising loses a little).
float toleranceFor (VH_QuorilAudioProcessor& p, const juce::String& id)
{
    const auto& range = p.apvts.getParameter (id)->getNormalisableRange();
    return 1.0e-5f * (range.end - range.start) + 1.0e-6f;
}

float clampedToRange (VH_QuorilAudioProcessor& p, const juce::String& id, float value)
{
    const auto& range = p.apvts.getParameter (id)->getNormalisableRange();
    return juce::jlimit (range.start, range.end, value);
}

// Every parameter away from anything a preset writes.
void dirty (VH_QuorilAudioProcessor& p, float normalised)
{
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (normalised);
}

// What a preset writes beyond its 36 values, worked out from the record.
std::map<juce::String, float> expectedExtraWrites (const FactoryPreset& preset)
{
    const auto value = [&preset] (const char* id) { return preset.values[(size_t) quoril::presets::valuePosition (id)]; };
    const std::map<juce::String, float> drumSweeps {
        { "Kick", 48.0f }, { "Snare", 24.0f }, { "Hi-Hat", 30.2f }, { "Open Hat", 24.0f },
        { "Tom", 25.7f }, { "Clap", 35.7f }, { "Shaker", 20.0f }, { "Rim Shot", 20.0f },
    };
    const bool drum = preset.category == "Drums";

    return {
        { "overdrive", 0.0f }, { "lfo_depth", 1.0f }, { "limiter", 0.0f },
        { "osc1_level", 1.0f - value ("osc_mix") }, { "osc2_level", value ("osc_mix") * value ("osc2_level") },
        { "bass_lock", 0.0f }, { "bass_lock_drive", 0.5f }, { "bass_lock_xover", 100.0f },
        { "master_tune", 0.0f }, { "screw", 0.0f }, { "sub_boost", 0.0f }, { "sub_freq", 0.0f },
        { "noise_type", 0.0f }, { "delay_on", 0.0f },
        { "fenv_pitch", drum ? drumSweeps.at (preset.name) : 0.0f }, { "amp_gain", drum ? 4.0f : 0.0f },
        { "note_repeat_on", 0.0f }, { "note_repeat_latch", 0.0f }, { "step_arp_on", 0.0f }, { "lfo_sync", 0.0f },
    };
}

struct VoiceState
{
    bool gate;
    int currentNote;
    double currentFrequency, targetFrequency;
    int ampStage, filterStage;
    std::vector<int> heldNotes;

    bool operator== (const VoiceState& o) const
    {
        return gate == o.gate && currentNote == o.currentNote && currentFrequency == o.currentFrequency
            && targetFrequency == o.targetFrequency && ampStage == o.ampStage && filterStage == o.filterStage
            && heldNotes == o.heldNotes;
    }
};

VoiceState voiceOf (const VH_QuorilAudioProcessor& p)
{
    const auto& e = p.getEngine();
    return { e.gate, e.currentNote, e.currentFrequency, e.targetFrequency, e.ampEnvelope.stage, e.filterEnvelope.stage, e.heldNotes };
}

void renderSeconds (VH_QuorilAudioProcessor& p, double seconds, int blockSize = 512)
{
    const auto blocks = (int) std::ceil (seconds * p.getCurrentSampleRate() / blockSize);
    for (int b = 0; b < blocks; ++b)
        renderBlock (p, blockSize);
}

constexpr int glideBass = 7;   // glide 0.1 s, attack 5 ms on both envelopes
using Stage = quoril::EnvelopeState::Stage;
} // namespace

TEST (PresetApplication, EveryPresetWritesItsValuesAndExtrasAndLeavesTheRestAlone)
{
    using namespace quoril::presets;

    const auto presets = VH_QuorilAudioProcessor::getFactoryPresets();
    VH_QuorilAudioProcessor p;

    for (int index = 0; index < (int) presets.size(); ++index)
    {
        const auto& preset = presets[(size_t) index];
        SCOPED_TRACE (preset.name);

        // Alternate the dirt so every switch and choice differs from one of the two rounds.
        dirty (p, index % 2 == 0 ? 0.9f : 0.1f);
        const auto before = allValues (p);

        p.loadFactoryPreset (index);

        std::map<juce::String, float> expected;
        for (int i = 0; i < numPresetValues; ++i)
            expected[valueOrder[(size_t) i]] = preset.values[(size_t) i];
        for (const auto& [id, value] : expectedExtraWrites (preset))
            expected[id] = value;  // osc2_level: the derived level replaces the record's

        ASSERT_EQ (expected.size(), 55u);

        for (int i = 0; i < quoril::param::count; ++i)
        {
            const auto& id = quoril::parameterId (i);
            const auto it = expected.find (id);

            if (it == expected.end())
                EXPECT_EQ (getPlain (p, id), before[(size_t) i]) << id << " should keep its value";
            else
                EXPECT_NEAR (getPlain (p, id), clampedToRange (p, id, it->second), toleranceFor (p, id)) << id;
        }

        EXPECT_EQ (p.currentPresetIndex.load(), index);
        EXPECT_EQ (p.getCurrentPresetName(), preset.name);
    }

    // Loading the same preset twice leaves the same identity; lfo_rate 0 ends at the range's start.
    p.loadFactoryPreset (0);
    p.loadFactoryPreset (0);
    EXPECT_EQ (p.currentPresetIndex.load(), 0);
    EXPECT_EQ (p.getCurrentPresetName(), juce::String ("Tamsk Bass"));
    EXPECT_FLOAT_EQ (getPlain (p, "lfo_rate"), 0.01f);
    EXPECT_FLOAT_EQ (getPlain (p, "osc1_level"), 0.5f);
    EXPECT_FLOAT_EQ (getPlain (p, "osc2_level"), 0.4f);
}

TEST (PresetApplication, TheProcessorStartsWithTheFirstPreset)
{
    VH_QuorilAudioProcessor p;

    EXPECT_EQ (p.currentPresetIndex.load(), 0);
    EXPECT_EQ (p.getCurrentPresetName(), juce::String ("Tamsk Bass"));
    EXPECT_FLOAT_EQ (getPlain (p, "filter_cutoff"), 600.0f);
    EXPECT_FLOAT_EQ (getPlain (p, "unison"), 2.0f);
    EXPECT_FLOAT_EQ (getPlain (p, "width"), 80.0f);
    EXPECT_FLOAT_EQ (getPlain (p, "step_arp_rate"), 3.0f);  // not a preset's: its default
    EXPECT_FALSE (p.getEngine().gate);
    EXPECT_EQ (p.getEngine().ampEnvelope.stage, Stage::idle);
}

TEST (PresetApplication, IndicesOutsideTheListChangeNothing)
{
    // Two processors playing the same; only one is asked for the bad indices.
    VH_QuorilAudioProcessor p, twin;
    for (auto* q : { &p, &twin })
    {
        q->prepareToPlay (48000.0, 512);
        q->seedRandom (9);
        q->loadFactoryPreset (12);
        randomise (*q, 3);
        q->setCurrentPresetName ("Mine");
        renderBlock (*q, 512, midiOf ({ { MidiMessage::noteOn (1, 60, 1.0f), 0 } }));
    }

    for (const int index : { -1, 50, INT_MIN, INT_MAX })
    {
        SCOPED_TRACE (index);
        p.loadFactoryPreset (index);

        renderBlock (p, 64);
        renderBlock (twin, 64);

        EXPECT_EQ (allValues (p), allValues (twin));
        EXPECT_EQ (p.currentPresetIndex.load(), 12);
        EXPECT_EQ (p.getCurrentPresetName(), juce::String ("Mine"));
        EXPECT_TRUE (voiceOf (p) == voiceOf (twin));
        EXPECT_EQ (p.getEngine().ampEnvelope.level, twin.getEngine().ampEnvelope.level);
    }
}

TEST (PresetApplication, AHeldKeyRestartsWithTheNewSoundAfterOneBlock)
{
    struct Case { std::vector<int> pressed, released; int restarted; };
    const Case cases[] = {
        { { 60 }, {}, 60 },
        { { 60, 64 }, {}, 64 },        // the newest of two held keys
        { { 60, 64 }, { 64 }, 60 },    // the newest released: the one still held
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.restarted);
        VH_QuorilAudioProcessor p;
        p.prepareToPlay (48000.0, 512);

        // A slow glide keeps the pitch away from the key unless the restart sets it.
        setPlain (p, "glide", 1.0f);
        juce::MidiBuffer keys;
        for (const auto note : c.pressed)
            keys.addEvent (MidiMessage::noteOn (1, note, 1.0f), 0);
        for (const auto note : c.released)
            keys.addEvent (MidiMessage::noteOff (1, note), 1);
        renderBlock (p, 512, keys);
        renderSeconds (p, 0.25);  // the envelopes leave their attack once the voice sounds

        const auto& engine = p.getEngine();
        ASSERT_TRUE (engine.gate);
        ASSERT_NE (engine.currentFrequency, quoril::noteToFrequency (c.restarted));
        const auto held = engine.heldNotes;
        const auto ampLevel = engine.ampEnvelope.level, filterLevel = engine.filterEnvelope.level;

        p.loadFactoryPreset (glideBass);
        renderBlock (p, 8);  // shorter than what is left of the new 5 ms attacks

        EXPECT_TRUE (engine.gate);
        EXPECT_EQ (engine.currentNote, c.restarted);
        EXPECT_EQ (engine.heldNotes, held);
        EXPECT_DOUBLE_EQ (engine.currentFrequency, quoril::noteToFrequency (c.restarted));
        EXPECT_DOUBLE_EQ (engine.targetFrequency, quoril::noteToFrequency (c.restarted));
        EXPECT_EQ (engine.ampEnvelope.stage, Stage::attack);
        EXPECT_EQ (engine.filterEnvelope.stage, Stage::attack);
        EXPECT_GE (engine.ampEnvelope.level, ampLevel);  // attack from where it stood, not from 0
        EXPECT_GE (engine.filterEnvelope.level, filterLevel * 0.999);
    }
}

TEST (PresetApplication, WithNoKeyHeldTheVoiceOnlyReleases)
{
    VH_QuorilAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    renderBlock (p, 512, midiOf ({ { MidiMessage::noteOn (1, 60, 1.0f), 0 }, { MidiMessage::noteOff (1, 60), 256 } }));

    p.loadFactoryPreset (glideBass);
    renderBlock (p, 64);

    const auto& engine = p.getEngine();
    EXPECT_FALSE (engine.gate);
    EXPECT_TRUE (engine.heldNotes.empty());
    EXPECT_NE (engine.ampEnvelope.stage, Stage::attack);
    EXPECT_NE (engine.filterEnvelope.stage, Stage::attack);

    // It stays silent: later blocks start nothing either.
    renderSeconds (p, 0.5);
    EXPECT_FALSE (engine.gate);
    EXPECT_NE (engine.ampEnvelope.stage, Stage::attack);
}

TEST (PresetApplication, APresetLoadedBeforePlaybackDoesNotSwallowTheFirstNote)
{
    VH_QuorilAudioProcessor p;
    p.loadFactoryPreset (20);  // before prepareToPlay: the restart waits for the first block
    p.prepareToPlay (44100.0, 256);

    renderBlock (p, 256, midiOf ({ { MidiMessage::noteOn (1, 36, 1.0f), 0 } }));

    EXPECT_TRUE (p.getEngine().gate);
    EXPECT_EQ (p.getEngine().currentNote, 36);
    EXPECT_EQ (p.getCurrentPresetName(), juce::String ("Kick"));
}

// Rendering, preset loads, INIT and state restores on another thread and a state
// save on a worker thread at once. Meant for the ThreadSanitizer build
// (run-tests.sh), where any data race fails it.
TEST (PresetConcurrency, RenderingPresetLoadsAndStateSavesRunTogether)
{
    VH_QuorilAudioProcessor p;
    p.prepareToPlay (48000.0, 256);

    juce::MemoryBlock savedState;
    randomise (p, 21);
    p.getStateInformation (savedState);

    std::atomic<bool> done { false }, clean { true };
    std::atomic<int> blocksRendered { 0 }, statesSaved { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.ensureSize (256);

        for (int block = 0; ! done.load() || block < 64; ++block)
        {
            midi.clear();
            if (block % 6 == 0)
                midi.addEvent (MidiMessage::noteOn (1, 40 + block % 24, 1.0f), 10);
            if (block % 6 == 4)
                midi.addEvent (MidiMessage::noteOff (1, 40 + (block - 4) % 24), 100);

            p.processBlock (buffer, midi);
            clean = clean && isClean (buffer);
            ++blocksRendered;
        }
    });

    std::thread saver ([&]
    {
        while (! done.load())
        {
            juce::MemoryBlock state;
            p.getStateInformation (state);
            ++statesSaved;
        }
    });

    // The loads start once both threads are under way, so they overlap the saves and blocks.
    while (statesSaved.load() == 0 || blocksRendered.load() == 0)
        std::this_thread::yield();

    for (int round = 0; round < 3; ++round)
    {
        p.setStateInformation (savedState.getData(), (int) savedState.getSize());
        p.getPresetManager().resetToDefaults();

        for (int index = 0; index < 50; ++index)
            p.loadFactoryPreset (index);
    }

    done = true;
    audio.join();
    saver.join();

    EXPECT_TRUE (clean.load());
    EXPECT_GT (blocksRendered.load(), 0);
    EXPECT_GT (statesSaved.load(), 0);
    EXPECT_EQ (p.currentPresetIndex.load(), 49);
    EXPECT_EQ (p.getCurrentPresetName(), juce::String ("Night Life"));
}

TEST (PresetSound, EveryPresetPlaysCleanlyWithinTheSoftClipBound)
{
    constexpr double rate = 48000.0;
    constexpr int block = 480;                  // 10 ms
    constexpr float softClipBound = 65.0f / 63.0f;

    // One second of a held C3, then a phrase of four notes (legato off), then a tail.
    juce::MidiBuffer song;
    song.addEvent (MidiMessage::noteOn (1, 48, 1.0f), 0);
    song.addEvent (MidiMessage::noteOff (1, 48), 48000);
    int at = 48000;
    for (const auto note : { 55, 60, 63, 67 })
    {
        song.addEvent (MidiMessage::noteOn (1, note, 0.8f), at);
        song.addEvent (MidiMessage::noteOff (1, note), at + 9000);
        at += 12000;
    }
    const int length = at + 24000;

    for (int index = 0; index < 50; ++index)
    {
        VH_QuorilAudioProcessor p;
        p.loadFactoryPreset (index);
        p.prepareToPlay (rate, block);
        SCOPED_TRACE (p.getCurrentPresetName());

        float peak = 0.0f;
        bool finite = true;

        for (int start = 0; start < length; start += block)
        {
            juce::MidiBuffer midi;
            midi.addEvents (song, start, block, -start);
            const auto out = renderBlock (p, block, midi);

            finite = finite && isClean (out);
            for (int ch = 0; ch < out.getNumChannels(); ++ch)
                peak = std::max (peak, out.getMagnitude (ch, 0, block));
        }

        EXPECT_TRUE (finite);
        EXPECT_GT (peak, 1.0e-3f) << "silent";
        EXPECT_LE (peak, softClipBound);
    }
}
