// The voice heard through the processor: timing of a note, pitch measured from
// the output, the amplitude path, reproducible renders, an idle voice that keeps
// its state, and extreme settings that must neither blow up nor stick.
#include "TestHelpers.h"

#include <random>

using namespace quoril::test;
using juce::MidiMessage;

namespace
{
void setAll (VH_QuorilAudioProcessor& p, std::initializer_list<std::pair<const char*, float>> values)
{
    for (const auto& [id, value] : values)
        setPlain (p, id, value);
}

/** Renders the processor in blocks of 512 and returns the left channel. */
std::vector<double> renderLeft (VH_QuorilAudioProcessor& p, int samples, juce::MidiBuffer firstBlockMidi = {})
{
    std::vector<double> out;
    for (int done = 0; done < samples; done += 512)
    {
        const auto block = renderBlock (p, std::min (512, samples - done), done == 0 ? firstBlockMidi : juce::MidiBuffer {});
        for (int i = 0; i < block.getNumSamples(); ++i)
            out.push_back (block.getSample (0, i));
    }
    return out;
}

/** Frequency from the rising zero crossings, linearly interpolated between samples. */
double measuredFrequency (const std::vector<double>& x, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < x.size(); ++i)
    {
        if (x[i - 1] < 0.0 && x[i] >= 0.0)
        {
            const double at = (double) (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * sampleRate / (last - first) : 0.0;
}

double peak (const std::vector<double>& x, size_t from = 0)
{
    double m = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        m = std::max (m, std::abs (x[i]));
    return m;
}
} // namespace

TEST (VoiceRender, ANoteSoundsFromTheSampleItArrivesAt)
{
    VH_QuorilAudioProcessor p;
    resetToDefaults (p);  // each test sets what it needs on top of the defaults
    setAll (p, { { "noise_level", 0.5f } });  // every oscillator starts its cycle at 0; noise does not
    p.prepareToPlay (48000.0, 512);
    p.seedRandom (5);

    const auto out = renderBlock (p, 512, midiOf ({ { MidiMessage::noteOn (1, 60, 1.0f), 100 } }));

    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f) << i;
    EXPECT_NE (out.getSample (0, 100), 0.0f);
    EXPECT_NE (out.getSample (1, 100), 0.0f);
    EXPECT_GT (out.getMagnitude (0, 101, 411), 0.0f);
}

TEST (VoiceRender, PitchMeasuredFromTheOutputMatchesNoteAndTuning)
{
    struct Case { int note; float masterTune; bool screw; float coarse, fine; int wave; double rate; double hz; };
    const Case cases[] = {
        { 69, 0.0f, false, 0.0f, 0.0f, 3, 48000.0, 440.0 },
        { 60, 0.0f, false, 0.0f, 0.0f, 0, 44100.0, 261.6255653005986 },
        { 45, 37.5f, false, 0.0f, 0.0f, 3, 96000.0, 110.0 * std::pow (2.0, 37.5 / 1200.0) },
        { 64, 100.0f, true, 0.0f, 0.0f, 0, 48000.0, 329.6275569128699 * std::pow (2.0, 50.0 / 1200.0) },
        { 57, 0.0f, true, 12.0f, -30.0f, 3, 44100.0, 220.0 * std::pow (2.0, (1200.0 - 30.0 - 50.0) / 1200.0) },
        { 96, -100.0f, false, 0.0f, 0.0f, 3, 48000.0, 2093.004522404789 * std::pow (2.0, -1.0 / 12.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.note) + " tuned " + juce::String (c.masterTune) + (c.screw ? " screwed" : ""));
        VH_QuorilAudioProcessor p;
        resetToDefaults (p);
        setAll (p, { { "drift", 0.0f }, { "osc2_level", 0.0f }, { "master_tune", c.masterTune }, { "screw", c.screw ? 1.0f : 0.0f },
                     { "osc1_coarse", c.coarse }, { "osc1_fine", c.fine }, { "osc1_wave", (float) c.wave } });
        p.prepareToPlay (c.rate, 512);

        const auto out = renderLeft (p, (int) c.rate, midiOf ({ { MidiMessage::noteOn (1, c.note, 1.0f), 0 } }));
        const std::vector<double> steady (out.begin() + (int) (0.1 * c.rate), out.end());
        const double cents = 1200.0 * std::log2 (measuredFrequency (steady, c.rate) / c.hz);
        EXPECT_NEAR (cents, 0.0, 0.1);
    }
}

TEST (VoiceRender, AmplitudeFollowsVolumeGainAndTremoloDepth)
{
    // A quiet lone sine through an open filter, against the same sine at 0 dB volume
    // and gain: the level follows the gains (quiet enough that the final soft clip
    // stays linear within the tolerance).
    const auto level = [] (float volume, float gain, float lfoAmp)
    {
        VH_QuorilAudioProcessor p;
        resetToDefaults (p);
        setAll (p, { { "drift", 0.0f }, { "osc1_level", 0.02f }, { "osc2_level", 0.0f }, { "osc1_wave", 3.0f },
                     { "amp_sustain", 1.0f }, { "filter_cutoff", 20000.0f }, { "filter_env_amt", 0.0f },
                     { "filter_key_track", 0.0f }, { "master_vol", volume }, { "amp_gain", gain },
                     { "lfo_amp", lfoAmp }, { "lfo_depth", 0.0f } });
        p.prepareToPlay (48000.0, 512);
        return peak (renderLeft (p, 24000, midiOf ({ { MidiMessage::noteOn (1, 69, 1.0f), 0 } })), 4800);
    };

    const auto reference = level (0.0f, 0.0f, 0.0f);

    struct Case { float volume, gain, lfoAmp; double factor; };
    for (const auto c : { Case { -24.0f, 0.0f, 0.0f, std::pow (10.0, -1.2) }, Case { 6.0f, 12.0f, 0.0f, std::pow (10.0, 0.9) },
                          Case { 0.0f, -12.0f, 0.0f, std::pow (10.0, -0.6) },
                          Case { 0.0f, 0.0f, 0.6f, 0.7 } })  // LFO at depth 0: the tremolo factor is 1 - lfo_amp / 2
    {
        SCOPED_TRACE (juce::String (c.volume) + " dB, gain " + juce::String (c.gain) + " dB, tremolo " + juce::String (c.lfoAmp));
        EXPECT_NEAR (level (c.volume, c.gain, c.lfoAmp) / reference / c.factor, 1.0, 1e-3);
    }

    // Full tremolo with a full-depth square LFO swings the level between 0 and full.
    VH_QuorilAudioProcessor p;
    resetToDefaults (p);
    setAll (p, { { "drift", 0.0f }, { "osc2_level", 0.0f }, { "amp_sustain", 1.0f }, { "lfo_amp", 1.0f },
                 { "lfo_wave", 2.0f }, { "lfo_rate", 2.0f }, { "noise_level", 1.0f } });
    p.prepareToPlay (48000.0, 512);
    p.seedRandom (3);
    const auto out = renderLeft (p, 24000, midiOf ({ { MidiMessage::noteOn (1, 69, 1.0f), 0 } }));
    EXPECT_GT (peak (out, 1000), 0.3);
    // The second half of the cycle is silent but for the DC blocker's slow tail.
    EXPECT_LT (peak (std::vector<double> (out.begin() + 19000, out.begin() + 23500)), 1e-3);
}

TEST (VoiceRender, SeededRendersRepeatAndVelocityMakesNoDifference)
{
    const auto render = [] (juce::int64 seed, float velocity)
    {
        VH_QuorilAudioProcessor p;
        resetToDefaults (p);
        setAll (p, { { "unison", 2.0f }, { "noise_level", 0.4f }, { "noise_type", 1.0f }, { "sub_level", 0.7f }, { "drift", 1.0f },
                     { "lfo_wave", 3.0f }, { "lfo_rate", 20.0f }, { "lfo_pitch", 0.05f }, { "glide", 0.05f } });
        p.prepareToPlay (44100.0, 512);
        p.seedRandom (seed);
        return renderLeft (p, 20000, midiOf ({ { MidiMessage::noteOn (1, 48, velocity), 0 }, { MidiMessage::noteOn (1, 55, velocity), 300 } }));
    };

    const auto first = render (9, 1.0f);
    EXPECT_EQ (first, render (9, 1.0f));
    EXPECT_EQ (first, render (9, 1.0f / 127.0f));
    EXPECT_NE (first, render (10, 1.0f));
}

TEST (VoiceRender, TheProcessorsRunsGiveExactlyTheVoiceRenderedSampleBySample)
{
    // The processor renders the voice up to the filter sample by sample and runs the
    // stages after it over runs of samples. Its output must be bit for bit that of the
    // whole chain rendered one sample at a time, through runs cut by notes, a silent
    // stretch and blocks that are no multiple of the run length, with every stage on.
    VH_QuorilAudioProcessor p;  // factory preset 0
    setAll (p, { { "drive", 0.4f }, { "overdrive", 0.3f }, { "limiter", 0.5f }, { "sub_boost", 6.0f }, { "sub_freq", 2.0f },
                 { "width", 150.0f }, { "pan", -0.3f }, { "lfo_amp", 0.4f }, { "lfo_filter", 0.2f }, { "noise_level", 0.1f },
                 { "amp_release", 0.02f } });
    p.prepareToPlay (44100.0, 1000);
    p.seedRandom (3);

    quoril::MonoSynthEngine voice;
    voice.prepare (44100.0);
    voice.seedRandom (3);
    const auto snapshot = quoril::ParameterReader (p.apvts).read();

    struct Note { int block, position, note; bool on; };
    const Note notes[] = { { 0, 10, 45, true }, { 3, 999, 52, true }, { 5, 700, 52, false }, { 6, 300, 45, false }, { 10, 3, 57, true } };
    int silentSamples = 0;

    for (int b = 0; b < 12; ++b)
    {
        juce::MidiBuffer midi;
        for (const auto& n : notes)
            if (n.block == b)
                midi.addEvent (n.on ? MidiMessage::noteOn (1, n.note, 1.0f) : MidiMessage::noteOff (1, n.note), n.position);

        const auto out = renderBlock (p, 1000, midi);
        voice.prepareBlock (snapshot, p.getLastHostContext());

        for (int i = 0; i < 1000; ++i)
        {
            for (const auto& n : notes)
            {
                if (n.block == b && n.position == i)
                {
                    if (n.on)
                        voice.noteOn (n.note, snapshot.legato, snapshot.glide);
                    else
                        voice.noteOff (n.note, false);
                }
            }

            silentSamples += voice.isActive() ? 0 : 1;
            const auto expected = voice.isActive() ? voice.processSample() : quoril::StereoSample {};
            ASSERT_EQ (out.getSample (0, i), (float) expected.left) << "block " << b << ", sample " << i;
            ASSERT_EQ (out.getSample (1, i), (float) expected.right) << "block " << b << ", sample " << i;
        }
    }

    EXPECT_GT (silentSamples, 1000);  // the release after block 6 fell silent before the last note
}

TEST (VoiceRender, AnIdleVoiceKeepsEveryStateAndContinuesFromIt)
{
    VH_QuorilAudioProcessor p;
    resetToDefaults (p);
    setAll (p, { { "unison", 2.0f }, { "sub_level", 0.5f }, { "noise_level", 0.3f }, { "drift", 0.5f }, { "lfo_pitch", 0.01f },
                 { "amp_release", 0.01f }, { "osc1_wave", 2.0f } });
    p.prepareToPlay (48000.0, 512);
    p.seedRandom (4);
    const auto& e = p.getEngine();

    renderLeft (p, 4096, midiOf ({ { MidiMessage::noteOn (1, 60, 1.0f), 0 }, { MidiMessage::noteOff (1, 60), 400 } }));
    ASSERT_FALSE (e.isActive());

    const auto slots = e.oscillators;
    const auto lfoPhase = e.lfo.phase;
    const auto drift = e.driftOsc1;
    const auto brown = e.noise.brownState;
    const auto sub = e.subLevelSmoother.getCurrentValue();
    auto driftCopy = e.driftRandom;
    auto noiseCopy = e.noise.random;

    const auto silent = renderLeft (p, 4096);
    EXPECT_EQ (peak (silent), 0.0);

    for (size_t i = 0; i < slots.size(); ++i)
    {
        EXPECT_EQ (e.oscillators[i].phase, slots[i].phase) << i;
        EXPECT_EQ (e.oscillators[i].triangleState, slots[i].triangleState) << i;
    }
    EXPECT_EQ (e.lfo.phase, lfoPhase);
    EXPECT_EQ (e.driftOsc1, drift);
    EXPECT_EQ (e.noise.brownState, brown);
    EXPECT_EQ (e.subLevelSmoother.getCurrentValue(), sub);
    auto driftNow = e.driftRandom;
    auto noiseNow = e.noise.random;
    EXPECT_EQ (driftNow.nextFloat(), driftCopy.nextFloat());
    EXPECT_EQ (noiseNow.nextFloat(), noiseCopy.nextFloat());

    // The next note continues the oscillators from where they stood.
    renderBlock (p, 1, midiOf ({ { MidiMessage::noteOn (1, 60, 1.0f), 0 } }));
    const double step = e.oscillators[0].phaseIncrement;
    EXPECT_NEAR (e.oscillators[0].phase, slots[0].phase + step - std::floor (slots[0].phase + step), 1e-12);
}

TEST (VoiceRender, ExtremeSettingsStayBoundedAndRecoverAtOnce)
{
    std::mt19937 rng (77);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const auto extreme = [&] { return unit (rng) < 0.5f ? 0.0f : 1.0f; };

    const char* pitchIds[] = { "osc1_coarse", "osc2_coarse", "osc1_fine", "osc2_fine", "fenv_pitch", "lfo_pitch", "master_tune",
                               "unison_detune", "lfo_rate" };
    const char* otherIds[] = { "osc1_wave", "osc2_wave", "unison", "spread", "drift", "sub_level", "noise_level", "noise_type",
                               "lfo_wave", "lfo_depth", "lfo_amp", "lfo_sync", "lfo_division", "glide", "legato", "screw",
                               "amp_attack", "amp_decay", "amp_sustain", "filter_attack", "filter_sustain", "master_vol", "amp_gain" };

    for (const double rate : { 22050.0, 44100.0, 192000.0 })
    {
        for (int round = 0; round < 12; ++round)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, round " + juce::String (round));
            VH_QuorilAudioProcessor p;
            resetToDefaults (p);
            p.prepareToPlay (rate, 512);
            p.seedRandom (round);

            // Pitch settings at the ends of their ranges (the first round all at the top),
            // everything else anywhere, high notes.
            for (auto* id : pitchIds)
                p.apvts.getParameter (id)->setValueNotifyingHost (round == 0 ? 1.0f : extreme());
            for (auto* id : otherIds)
                p.apvts.getParameter (id)->setValueNotifyingHost (unit (rng));
            if (round == 0)
                setAll (p, { { "amp_sustain", 1.0f }, { "filter_attack", 0.001f }, { "filter_sustain", 1.0f }, { "osc1_wave", 2.0f } });

            bool reachedTheCap = false;
            for (int b = 0; b < 24; ++b)
            {
                const int note = 96 + (int) (unit (rng) * 31.99f);
                const auto out = renderBlock (p, 512, midiOf ({ { MidiMessage::noteOn (1, note, 1.0f), b % 7 == 0 ? 0 : 511 } }));
                ASSERT_TRUE (isClean (out));
                ASSERT_LE (out.getMagnitude (0, 512), 256.0f);  // both channels
                reachedTheCap = reachedTheCap || p.getEngine().oscillators[0].phaseIncrement == quoril::OscillatorState::maxPhaseIncrement;
            }

            if (round == 0)
            {
                EXPECT_TRUE (reachedTheCap);  // the slot really ran at or above the sample rate
            }

            // Back to a normal pitch: the next note sounds at its usual level at once
            // (the triangle's integrator forgets within a few cycles).
            for (auto* id : pitchIds)
                p.apvts.getParameter (id)->setValueNotifyingHost (p.apvts.getParameter (id)->getDefaultValue());
            setAll (p, { { "amp_attack", 0.001f }, { "amp_sustain", 1.0f }, { "master_vol", 0.0f }, { "amp_gain", 0.0f },
                         { "noise_level", 0.0f }, { "sub_level", 0.0f }, { "glide", 0.0f }, { "lfo_amp", 0.0f } });
            renderBlock (p, 512, midiOf ({ { MidiMessage::allNotesOff (1), 0 }, { MidiMessage::noteOn (1, 60, 1.0f), 1 } }));
            renderLeft (p, (int) (0.05 * rate));
            const auto out = renderBlock (p, 512);
            ASSERT_TRUE (isClean (out));
            EXPECT_LE (out.getMagnitude (0, 512), 1.6f);  // two sawtooth oscillators and unison at their loudest
            EXPECT_GT (out.getMagnitude (0, 512), 0.05f);

            for (const auto& slot : p.getEngine().oscillators)
                EXPECT_TRUE (slot.phase >= 0.0 && slot.phase < 1.0 && std::abs (slot.triangleState) <= 3.0);
        }
    }
}
