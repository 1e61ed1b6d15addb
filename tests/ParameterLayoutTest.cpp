// The parameter layout is a contract with hosts, saved projects and preset
// files: ids, names, kinds, ranges, defaults and order must never drift.
#include "TestHelpers.h"

#include <gtest/gtest.h>

using quoril::test::setPlain;
using quoril::test::getPlain;

namespace
{
// One expected row of the layout. The kind letter picks the parameter class the test requires;
// items is read only for 'C' rows.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    char kind;  // 'F'loat, 'C'hoice, 'B'ool
    // Start, end, interval and skew are compared exactly with the parameter's NormalisableRange.
    // An interval of 0 means continuous and a skew of 1 means linear. defaultValue is in plain
    // units, not normalised.
    float start, end, interval, skew, defaultValue;
    const char* items;  // choice items separated by '|'
};

// The 77 named parameters in host order; the generated step rows follow them, which makes 125 in
// total. Each choice row's end equals its item count minus one: noise_type has 3 items on 0..2,
// and note_repeat_rate has 21 items on 0..20. Bool rows use 0..1 with interval 1.
const ExpectedParameter namedParameters[] = {
    { "osc1_wave", "Osc1 Wave", 'C', 0, 3, 1, 1, 0, "Saw|Square|Triangle|Sine" },
    { "osc1_coarse", "Osc1 Coarse", 'F', -24, 24, 1, 1, 0, "" },
    { "osc1_fine", "Osc1 Fine", 'F', -100, 100, 0.1, 1, 0, "" },
    { "osc2_wave", "Osc2 Wave", 'C', 0, 3, 1, 1, 0, "Saw|Square|Triangle|Sine" },
    { "osc2_coarse", "Osc2 Coarse", 'F', -24, 24, 1, 1, 0, "" },
    { "osc2_fine", "Osc2 Fine", 'F', -100, 100, 0.1, 1, 0, "" },
    { "osc1_level", "Osc1 Level", 'F', 0, 1, 0, 1, 1, "" },
    { "osc2_level", "Osc2 Level", 'F', 0, 1, 0, 1, 0.5, "" },
    { "osc_mix", "Osc Mix", 'F', 0, 1, 0, 1, 0.5, "" },
    { "sub_level", "Sub Level", 'F', 0, 1, 0, 1, 0, "" },
    { "noise_level", "Noise Level", 'F', 0, 1, 0, 1, 0, "" },
    { "noise_type", "Noise Type", 'C', 0, 2, 1, 1, 0, "White|Pink|Brown" },
    { "unison", "Unison", 'F', 1, 2, 1, 1, 1, "" },
    { "unison_detune", "Uni Detune", 'F', 0, 50, 0.1, 1, 15, "" },
    { "filter_cutoff", "Cutoff", 'F', 20, 20000, 0.1, 0.3, 8000, "" },
    { "filter_reso", "Resonance", 'F', 0, 1, 0, 1, 0, "" },
    { "filter_env_amt", "Env Amt", 'F', -1, 1, 0, 1, 0.5, "" },
    { "filter_key_track", "Key Track", 'F', 0, 1, 0, 1, 0.5, "" },
    { "filter_attack", "Flt Attack", 'F', 0.001, 20, 0.001, 0.4, 0.01, "" },
    { "filter_decay", "Flt Decay", 'F', 0.001, 20, 0.001, 0.4, 0.3, "" },
    { "filter_sustain", "Flt Sustain", 'F', 0, 1, 0, 1, 0.5, "" },
    { "filter_release", "Flt Release", 'F', 0.001, 20, 0.001, 0.4, 0.3, "" },
    { "amp_attack", "Amp Attack", 'F', 0.001, 20, 0.001, 0.4, 0.005, "" },
    { "amp_decay", "Amp Decay", 'F', 0.001, 20, 0.001, 0.4, 0.3, "" },
    { "amp_sustain", "Amp Sustain", 'F', 0, 1, 0, 1, 0.8, "" },
    { "amp_release", "Amp Release", 'F', 0.001, 20, 0.001, 0.4, 0.3, "" },
    { "lfo_rate", "LFO Rate", 'F', 0.01, 150, 0.01, 0.3, 3, "" },
    { "lfo_wave", "LFO Wave", 'C', 0, 3, 1, 1, 0, "Sine|Triangle|Square|S&H" },
    { "lfo_filter", "LFO>Filter", 'F', -1, 1, 0, 1, 0, "" },
    { "lfo_pitch", "LFO>Pitch", 'F', -1, 1, 0, 1, 0, "" },
    { "lfo_amp", "LFO>Amp", 'F', 0, 1, 0, 1, 0, "" },
    { "lfo_sync", "LFO Sync", 'B', 0, 1, 1, 1, 0, "" },
    { "lfo_division", "LFO Division", 'F', 0, 14, 1, 1, 3, "" },
    { "glide", "Glide", 'F', 0, 1, 0.001, 1, 0, "" },
    { "legato", "Legato", 'B', 0, 1, 1, 1, 0, "" },
    { "drive", "Drive", 'F', 0, 1, 0, 1, 0, "" },
    { "master_vol", "Volume", 'F', -24, 6, 0.1, 1, 0, "" },
    { "drift", "Drift", 'F', 0, 1, 0, 1, 0.2, "" },
    { "fenv_pitch", "FEnv>Pitch", 'F', -48, 48, 0.1, 1, 0, "" },
    { "overdrive", "Overdrive", 'F', 0, 1, 0, 1, 0, "" },
    { "amp_gain", "Gain", 'F', -12, 12, 0.1, 1, 0, "" },
    { "lfo_depth", "LFO Depth", 'F', 0, 1, 0, 1, 1, "" },
    { "limiter", "Limiter", 'F', 0, 1, 0, 1, 0, "" },
    { "sub_boost", "Sub Boost", 'F', 0, 12, 0.01, 1, 0, "" },
    { "sub_freq", "Sub Freq", 'C', 0, 3, 1, 1, 0, "20 Hz|30 Hz|60 Hz|100 Hz" },
    { "master_tune", "Master Tune", 'F', -100, 100, 0.1, 1, 0, "" },
    { "screw", "Screw", 'B', 0, 1, 1, 1, 0, "" },
    { "bass_lock", "Bass Lock", 'B', 0, 1, 1, 1, 0, "" },
    { "bass_lock_xover", "BL Xover", 'F', 60, 200, 0.1, 1, 100, "" },
    { "bass_lock_drive", "BL Drive", 'F', 0, 1, 0, 1, 0.5, "" },
    { "delay_on", "Delay On", 'B', 0, 1, 1, 1, 0, "" },
    { "delay_sync", "Delay Sync", 'B', 0, 1, 1, 1, 1, "" },
    { "delay_time", "Delay Time", 'F', 50, 2000, 0, 0.4, 500, "" },
    { "delay_division", "Delay Division", 'F', 0, 13, 1, 1, 3, "" },
    { "delay_feedback", "Delay Feedback", 'F', 0, 200, 0.1, 1, 35, "" },
    { "delay_mix", "Delay Mix", 'F', 0, 100, 0.1, 1, 25, "" },
    { "delay_tone", "Delay Tone", 'F', 200, 8000, 0, 0.35, 4000, "" },
    { "delay_hpf", "Delay HPF", 'F', 20, 2000, 0, 0.35, 80, "" },
    { "delay_spread", "Delay Spread", 'F', 0, 100, 0.1, 1, 25, "" },
    { "delay_detune", "Delay Detune", 'F', 0, 200, 0.1, 1, 100, "" },
    { "delay_diffusion", "Delay Diffusion", 'F', 0, 100, 0.1, 1, 0, "" },
    { "delay_time_mult", "Delay Time Mult", 'C', 0, 3, 1, 1, 1, "0.5x|1x|2x|4x" },
    { "pan", "Pan", 'F', -1, 1, 0.01, 1, 0, "" },
    { "width", "Width", 'F', 0, 200, 0.1, 1, 100, "" },
    { "spread", "Spread", 'F', 0, 1, 0.01, 1, 0, "" },
    { "step_arp_on", "Step Arp On", 'B', 0, 1, 1, 1, 0, "" },
    { "step_arp_steps", "Arp Steps", 'F', 1, 16, 1, 1, 8, "" },
    { "step_arp_rate", "Arp Rate", 'F', 0, 12, 1, 1, 3, "" },
    { "step_arp_swing", "Arp Swing", 'F', 0, 100, 0.1, 1, 0, "" },
    { "step_arp_octaves", "Arp Octaves", 'F', 1, 4, 1, 1, 1, "" },
    { "step_arp_direction", "Arp Direction", 'F', 0, 5, 1, 1, 0, "" },
    { "step_arp_gate", "Arp Gate", 'F', 5, 100, 0.1, 1, 75, "" },
    { "note_repeat_on", "Note Repeat On", 'B', 0, 1, 1, 1, 0, "" },
    { "note_repeat_rate", "NR Rate", 'C', 0, 20, 1, 1, 3, "FREE|1/1|1/2|1/4|1/8|1/16|1/32|1/64|1/128|1/1 T|1/2 T|1/4 T|1/8 T|1/16 T|1/32 T|1/1 D|1/2 D|1/4 D|1/8 D|1/16 D|1/32 D" },
    { "note_repeat_octave", "NR Octave", 'F', 0, 4, 1, 1, 0, "" },
    { "note_repeat_gate", "NR Gate", 'F', 5, 100, 0.1, 1, 75, "" },
    { "note_repeat_latch", "NR Latch", 'B', 0, 1, 1, 1, 0, "" },
};

std::vector<ExpectedParameter> expectedLayout()
{
    // Copying the named rows first gives them indices 0..76, ahead of every step row.
    std::vector<ExpectedParameter> all (std::begin (namedParameters), std::end (namedParameters));
    // The rows store c_str() pointers into these strings, so they must outlive the returned
    // vector; being static keeps them alive after the function returns.
    static std::vector<std::string> texts;  // keeps the generated step texts alive

    // Appends six strings per step as id/name pairs for on, vel and pitch. For s = 3 that is
    // step_on_3, "Step 3 On", step_vel_3, "Step 3 Vel", step_pitch_3 and "Step 3 Pitch".
    for (int s = 0; s < 16; ++s)
    {
        const auto n = std::to_string (s);
        for (const auto& t : { "step_on_" + n, "Step " + n + " On", "step_vel_" + n, "Step " + n + " Vel",
                               "step_pitch_" + n, "Step " + n + " Pitch" })
            texts.push_back (t);
    }

    // This is a separate loop so that pointers are taken only after this call has finished
    // appending to texts. Any reallocation caused by push_back has already happened before a
    // c_str() is stored.
    for (int s = 0; s < 16; ++s)
    {
        // Each step's six strings start at s * 6; for example, step 2 starts at texts[12].
        const auto* t = &texts[(size_t) s * 6];
        // Step s takes indices 77 + 3s through 79 + 3s in the order on, vel, pitch, so step 15's
        // pitch is index 124, the last. The on switch defaults to 1, velocity runs 0..127 with
        // default 100, and pitch runs ±24 with default 0.
        all.push_back ({ t[0].c_str(), t[1].c_str(), 'B', 0, 1, 1, 1, 1, "" });
        all.push_back ({ t[2].c_str(), t[3].c_str(), 'F', 0, 127, 1, 1, 100, "" });
        all.push_back ({ t[4].c_str(), t[5].c_str(), 'F', -24, 24, 1, 1, 0, "" });
    }

    return all;
}
} // namespace

TEST (ParameterLayout, MatchesTheTableInOrderWithEveryRangeAndDefault)
{
    VH_QuorilAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    const auto expected = expectedLayout();

    // ASSERT stops the test on a count mismatch, so the loop below never indexes past either list.
    ASSERT_EQ (parameters.size(), 125);
    ASSERT_EQ (expected.size(), 125u);

    for (int i = 0; i < 125; ++i)
    {
        const auto& e = expected[(size_t) i];
        // Failures then report the index and id of the offending row.
        SCOPED_TRACE (juce::String (i) + " " + e.id);

        // ASSERT_NE leaves the whole test at the first parameter that is not ranged, because the
        // lines after it would dereference null.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterIndex(), i);
        EXPECT_EQ (ranged->paramID, juce::String (e.id));
        // Asking for up to 100 characters lets the full name be compared rather than a shortened
        // one.
        EXPECT_EQ (ranged->getName (100), juce::String (e.name));
        EXPECT_EQ (ranged->getVersionHint(), 0);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_EQ (ranged->getLabel(), juce::String());

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.start);
        EXPECT_FLOAT_EQ (range.end, e.end);
        EXPECT_FLOAT_EQ (range.interval, e.interval);
        EXPECT_FLOAT_EQ (range.skew, e.skew);
        EXPECT_FALSE (range.symmetricSkew);
        // The default is held normalised, so it is converted back to plain units first. The
        // tolerance is relative plus absolute: for cutoff's 8000 it is 8000 × 1e-6 + 1e-6 ≈ 0.008,
        // and for a 0 default it is 1e-6.
        EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getDefaultValue()), e.defaultValue, 1e-6f * std::max (1.0f, std::abs (e.defaultValue)) + 1e-6f);

        // Checks that the parameter's class matches the row's kind. For choices it also checks the
        // item texts joined with '|'. Any other letter in the table fails the test.
        switch (e.kind)
        {
            case 'F': EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (ranged), nullptr); break;
            case 'B': EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr); break;
            case 'C':
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged);
                ASSERT_NE (choice, nullptr);
                EXPECT_EQ (choice->choices.joinIntoString ("|"), juce::String (e.items));
                break;
            }
            default: FAIL();
        }
    }
}

// Samples index constants across every part of the table, including the step helpers, and checks
// that each one maps back to its id through parameterId.
TEST (ParameterLayout, IndexNamesAgreeWithTheIds)
{
    using namespace quoril::param;
    const std::pair<int, const char*> cases[] = {
        { osc1Wave, "osc1_wave" }, { unisonDetune, "unison_detune" }, { filterCutoff, "filter_cutoff" },
        { ampRelease, "amp_release" }, { lfoDivision, "lfo_division" }, { glide, "glide" },
        { masterVol, "master_vol" }, { fenvPitch, "fenv_pitch" }, { subFreq, "sub_freq" },
        { masterTune, "master_tune" }, { screw, "screw" }, { bassLockDrive, "bass_lock_drive" },
        { delayTimeMult, "delay_time_mult" }, { pan, "pan" }, { spread, "spread" },
        { stepArpGate, "step_arp_gate" }, { noteRepeatLatch, "note_repeat_latch" },
        { stepOn (0), "step_on_0" }, { stepVel (9), "step_vel_9" }, { stepPitch (15), "step_pitch_15" },
    };

    for (const auto& [index, id] : cases)
        EXPECT_EQ (quoril::parameterId (index), juce::String (id));
}

TEST (ParameterLayout, ValuesSnapClampAndMapThroughTheirRanges)
{
    VH_QuorilAudioProcessor processor;

    struct Case { const char* id; float set; float expected; };
    const Case cases[] = {
        { "osc1_coarse", 2.6f, 3.0f },   { "osc1_coarse", 2.4f, 2.0f },
        { "osc1_coarse", 30.0f, 24.0f }, { "osc1_coarse", -30.0f, -24.0f },
        { "glide", 0.0014f, 0.001f },    { "osc1_level", 0.37f, 0.37f },
        { "note_repeat_rate", 20.0f, 20.0f }, { "step_vel_3", 126.6f, 127.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        setPlain (processor, c.id, c.set);
        EXPECT_NEAR (getPlain (processor, c.id), c.expected, 1e-5f);
    }

    auto* cutoff = processor.apvts.getParameter ("filter_cutoff");
    // With skew 0.3 on 20..20000, 8000 normalises to ((8000 − 20) / 19980)^0.3 = 0.3994^0.3 ≈
    // 0.759.
    EXPECT_NEAR (cutoff->convertTo0to1 (8000.0f), 0.759f, 0.001f);
    // Going the other way, 0.5^(1 / 0.3) ≈ 0.0992, and 0.0992 × 19980 + 20 ≈ 2002 Hz, so
    // mid-travel sits far below the range's linear midpoint.
    EXPECT_NEAR (cutoff->convertFrom0to1 (0.5f), 2002.0f, 1.0f);
}

// The expected float texts carry as many decimals as the interval has. Pan at 0.01 shows "0.00",
// glide at 0.001 shows "0.000", master_vol at 0.1 shows "0.0", and unison at 1 shows "1". Choices
// show the item at the default index, e.g. item 3 "1/4" and item 1 "1x". Bools show "Off" for 0
// and "On" for 1.
TEST (ParameterLayout, HostsSeeTheFrameworksDefaultValueTexts)
{
    VH_QuorilAudioProcessor processor;

    const std::pair<const char*, const char*> cases[] = {
        { "unison", "1" }, { "pan", "0.00" }, { "glide", "0.000" }, { "master_vol", "0.0" },
        { "note_repeat_rate", "1/4" }, { "delay_time_mult", "1x" }, { "lfo_sync", "Off" }, { "delay_sync", "On" },
    };

    for (const auto& [id, text] : cases)
    {
        auto* p = processor.apvts.getParameter (id);
        // A length of 1024 keeps the text from being cut short, and streaming the id names the
        // parameter that failed.
        EXPECT_EQ (p->getText (p->getDefaultValue(), 1024), juce::String (text)) << id;
    }
}
