// The built bundle as a DAW sees it, loaded through the framework's own VST3
// hosting: its description, its parameters, its state and its rendering.
#include "HiddenNests.h"
#include "HostedStates.h"
#include "test-host/MessageLoop.h"
#include "quoril-host/PluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace quoril::host;
using namespace quoril::test;

namespace
{
// The first parameters a host sees, in order, with their display names.
std::vector<std::pair<juce::String, juce::String>> expectedParameters()
{
    std::vector<std::pair<juce::String, juce::String>> list = {
        { "osc1_wave", "Osc1 Wave" }, { "osc1_coarse", "Osc1 Coarse" }, { "osc1_fine", "Osc1 Fine" },
        { "osc2_wave", "Osc2 Wave" }, { "osc2_coarse", "Osc2 Coarse" }, { "osc2_fine", "Osc2 Fine" },
        { "osc1_level", "Osc1 Level" }, { "osc2_level", "Osc2 Level" }, { "osc_mix", "Osc Mix" },
        { "sub_level", "Sub Level" }, { "noise_level", "Noise Level" }, { "noise_type", "Noise Type" },
        { "unison", "Unison" }, { "unison_detune", "Uni Detune" }, { "filter_cutoff", "Cutoff" },
        { "filter_reso", "Resonance" }, { "filter_env_amt", "Env Amt" }, { "filter_key_track", "Key Track" },
        { "filter_attack", "Flt Attack" }, { "filter_decay", "Flt Decay" }, { "filter_sustain", "Flt Sustain" },
        { "filter_release", "Flt Release" }, { "amp_attack", "Amp Attack" }, { "amp_decay", "Amp Decay" },
        { "amp_sustain", "Amp Sustain" }, { "amp_release", "Amp Release" }, { "lfo_rate", "LFO Rate" },
        { "lfo_wave", "LFO Wave" }, { "lfo_filter", "LFO>Filter" }, { "lfo_pitch", "LFO>Pitch" },
        { "lfo_amp", "LFO>Amp" }, { "lfo_sync", "LFO Sync" }, { "lfo_division", "LFO Division" },
        { "glide", "Glide" }, { "legato", "Legato" }, { "drive", "Drive" }, { "master_vol", "Volume" },
        { "drift", "Drift" }, { "fenv_pitch", "FEnv>Pitch" }, { "overdrive", "Overdrive" }, { "amp_gain", "Gain" },
        { "lfo_depth", "LFO Depth" }, { "limiter", "Limiter" }, { "sub_boost", "Sub Boost" }, { "sub_freq", "Sub Freq" },
        { "master_tune", "Master Tune" }, { "screw", "Screw" }, { "bass_lock", "Bass Lock" },
        { "bass_lock_xover", "BL Xover" }, { "bass_lock_drive", "BL Drive" }, { "delay_on", "Delay On" },
        { "delay_sync", "Delay Sync" }, { "delay_time", "Delay Time" }, { "delay_division", "Delay Division" },
        { "delay_feedback", "Delay Feedback" }, { "delay_mix", "Delay Mix" }, { "delay_tone", "Delay Tone" },
        { "delay_hpf", "Delay HPF" }, { "delay_spread", "Delay Spread" }, { "delay_detune", "Delay Detune" },
        { "delay_diffusion", "Delay Diffusion" }, { "delay_time_mult", "Delay Time Mult" }, { "pan", "Pan" },
        { "width", "Width" }, { "spread", "Spread" }, { "step_arp_on", "Step Arp On" }, { "step_arp_steps", "Arp Steps" },
        { "step_arp_rate", "Arp Rate" }, { "step_arp_swing", "Arp Swing" }, { "step_arp_octaves", "Arp Octaves" },
        { "step_arp_direction", "Arp Direction" }, { "step_arp_gate", "Arp Gate" },
        { "note_repeat_on", "Note Repeat On" }, { "note_repeat_rate", "NR Rate" }, { "note_repeat_octave", "NR Octave" },
        { "note_repeat_gate", "NR Gate" }, { "note_repeat_latch", "NR Latch" },
    };

    // Sixteen steps, each adding its on, velocity and pitch entries in that order, so step s takes
    // indices 77 + 3s to 79 + 3s after the 77 fixed entries above; step 15's pitch lands last, at
    // index 124, for 125 entries in all.
    for (int s = 0; s < 16; ++s)
    {
        // A juce::String built from an int is plain decimal with no padding, so the ids run
        // "step_on_0" to "step_on_15" and the names "Step 0 On" to "Step 15 On".
        const juce::String n (s);
        list.push_back ({ "step_on_" + n, "Step " + n + " On" });
        list.push_back ({ "step_vel_" + n, "Step " + n + " Vel" });
        list.push_back ({ "step_pitch_" + n, "Step " + n + " Pitch" });
    }

    return list;
}

bool isClean (const juce::AudioBuffer<float>& buffer)
{
    const auto levels = measure (buffer);
    // Clean means every sample is finite and none is subnormal, as the measure flags report them.
    return levels.allFinite && ! levels.anySubnormal;
}

// Every parameter at a random normalised value, as automation or a host's generic
// sliders leave them: switches and choices at values between their steps.
void setRandomValues (juce::AudioPluginInstance& plugin, juce::int64 seed)
{
    // A fixed seed gives the same sequence on every run, so a failing seed reproduces exactly.
    juce::Random random (seed);

    // Only the first numHostParameters entries are touched; any parameters the wrapper appends
    // after them keep their values. Each gets a value from 0 up to 1, so stepped parameters
    // usually land between their steps.
    for (int i = 0; i < numHostParameters; ++i)
        plugin.getParameters()[i]->setValueNotifyingHost (random.nextFloat());

    // Lets queued messages from the value changes be handled before the caller reads or saves the
    // plug-in.
    runMessageLoop (20);
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state;
}

void restore (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    // The message loop runs after the restore so that host-side values are read only once the
    // restore has been handed through.
    plugin.setStateInformation (state.getData(), (int) state.getSize());
    runMessageLoop (50);
}

juce::String nameOf (juce::AudioPluginInstance& plugin, int index)
{
    // Names longer than 64 characters come back cut to that length.
    return plugin.getParameters()[index]->getName (64);
}

/** The time a restore of a state with this text takes in the bundle beyond the time
    the host and the framework take to hand over a state of its size (the same bytes
    under another magic, which the plug-in drops at once). Timed in turns, again
    while the difference is past the bound (up to five times, each time the shortest
    so far): a stall shows every time, a pause of a busy machine not. */
double restoreBeyondHandOverMs (juce::AudioPluginInstance& plugin, const std::string& text, double boundMs)
{
    // Only setStateInformation is inside the timed span; the message loop run afterwards is kept
    // out of the figure.
    const auto timedRestore = [&plugin] (const juce::MemoryBlock& state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        plugin.setStateInformation (state.getData(), (int) state.getSize());
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        runMessageLoop (20);
        return elapsed;
    };

    auto foreign = quoril::test::stateBlockFromBytes (text);
    // The foreign copy differs from the real one in its first byte only, so both have the same
    // size and cost the host the same hand-over, while the plug-in drops the foreign one.
    static_cast<char*> (foreign.getData())[0] = 'X';
    const auto foreignState = hostStateHolding (foreign), state = hostStateHolding (quoril::test::stateBlockFromBytes (text));
    // Both minima start at the largest double, so the first timings always replace them.
    auto handOver = std::numeric_limits<double>::max(), elapsed = handOver;

    // Run 0 always happens; later runs happen only while the difference still reaches the bound,
    // up to five. With a bound of 100 ms, run 0 at 3 ms hand-over and 250 ms restore gives 247, so
    // another run follows; if that restore takes 40 ms, the minimum drops to 40, the difference to
    // 37, and the loop stops.
    for (int run = 0; run < 5 && (run == 0 || elapsed - handOver >= boundMs); ++run)
    {
        // Foreign and real restores alternate, so both see much the same load on the machine.
        handOver = std::min (handOver, timedRestore (foreignState));
        elapsed = std::min (elapsed, timedRestore (state));
    }

    // The result can be negative when the shortest real restore beat the shortest hand-over.
    return elapsed - handOver;
}
} // namespace

TEST (HostLevel, TheBundleDescribesOneInstrumentWithOurIdentity)
{
    // A missing Linux x86_64 binary fails here with a plain assertion instead of an empty
    // description list below.
    ASSERT_TRUE (builtBundle().getChildFile ("Contents/x86_64-linux/Quoril Free.so").existsAsFile());

    const auto descriptions = describeBundle (builtBundle());
    // Exactly one description: the bundle must hold a single plug-in.
    ASSERT_EQ (descriptions.size(), 1);
    const auto& d = *descriptions.getFirst();

    EXPECT_EQ (d.name, juce::String ("Quoril"));
    EXPECT_EQ (d.manufacturerName, juce::String ("VHP"));
    EXPECT_EQ (d.version, juce::String ("1.1.16"));
    EXPECT_TRUE (d.category.contains ("Instrument"));
    EXPECT_TRUE (d.category.contains ("Synth"));
    EXPECT_TRUE (d.isInstrument);
    // An instrument with no audio input and a stereo output.
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);
    EXPECT_EQ (d.pluginFormatName, juce::String ("VST3"));

    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getBusCount (true), 0);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), juce::String ("Output"));
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());
}

TEST (HostLevel, TheParametersComeFirstInTableOrderWithTheirIdsAndNames)
{
    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);

    const auto& parameters = plugin->getParameters();
    const auto expected = expectedParameters();
    // At least, not equal: the wrapper appends parameters after ours.
    ASSERT_GE (parameters.size(), (int) expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Only the hosted parameter type exposes the parameter ID; a failed cast stops the test
        // before a null is dereferenced.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[(int) i]);
        ASSERT_NE (hosted, nullptr);
        // The host-side ID is compared with what vst3ParameterId gives for our string id, so both
        // order and identity are checked.
        EXPECT_EQ (hosted->getParameterID(), vst3ParameterId (expected[i].first)) << expected[i].first;
        EXPECT_EQ (hosted->getName (128), expected[i].second) << i;
        EXPECT_TRUE (hosted->isAutomatable()) << expected[i].first;
    }

    // The wrapper adds its own bypass (and hidden controller parameters) after ours.
    bool hasBypass = false;
    // The search starts past our own entries, so one of ours named "Bypass" could not satisfy it.
    for (int i = (int) expected.size(); i < parameters.size(); ++i)
        hasBypass = hasBypass || parameters[i]->getName (64) == "Bypass";
    EXPECT_TRUE (hasBypass);
}

TEST (HostLevel, StateSavedByTheHostRestoresEveryParameter)
{
    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);

    ASSERT_TRUE (setParameterFromText (*plugin, "filter_cutoff", "1234.5"));
    ASSERT_TRUE (setParameterFromText (*plugin, "osc2_wave", "Triangle"));
    // "-7" on step 15's pitch sets the last of our entries, so the end of the table is covered
    // too.
    ASSERT_TRUE (setParameterFromText (*plugin, "step_pitch_15", "-7"));
    ASSERT_TRUE (setParameterFromText (*plugin, "delay_on", "1"));

    juce::MemoryBlock saved, savedAgain;
    plugin->getStateInformation (saved);
    plugin->getStateInformation (savedAgain);
    // Two saves with nothing changed in between must give identical bytes.
    EXPECT_EQ (saved, savedAgain);

    std::vector<float> before;
    for (auto* p : plugin->getParameters())
        before.push_back (p->getValue());

    auto other = loadBundle();
    ASSERT_NE (other, nullptr);
    // The restore is read straight back with no message loop run, so the values must already be in
    // place when setStateInformation returns.
    other->setStateInformation (saved.getData(), (int) saved.getSize());

    const auto expected = expectedParameters();
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (other->getParameters()[(int) i]->getValue(), before[i], 1e-6f) << expected[i].first;

    // The cutoff must come back as the exact text typed, not just as a nearby value.
    EXPECT_EQ (findParameter (*other, "filter_cutoff")->getCurrentValueAsText(), juce::String ("1234.5"));
    EXPECT_EQ (findParameter (*other, "osc2_wave")->getCurrentValueAsText(), juce::String ("Triangle"));
}

TEST (HostLevel, RendersCleanlyAtCommonRatesAndBlockSizes)
{
    // Three rates by five block sizes give fifteen fresh instances. Block 1 renders one sample at
    // a time, and 333 is a size that is not a power of two.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const int block : { 1, 64, 512, 1024, 333 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (block));
            auto plugin = loadBundle (rate, block);
            ASSERT_NE (plugin, nullptr);

            RenderOptions options;
            options.sampleRate = rate;
            options.blockSize = block;
            options.tailSeconds = 0.25;
            // Only the 333-sample runs render with the transport playing, so that path gets one
            // case at each rate.
            options.playing = block == 333;

            const auto audio = render (*plugin, demoPhrase(), options);
            EXPECT_EQ (audio.getNumChannels(), 2);
            // More than three seconds of output, e.g. more than 132300 samples at 44100 Hz.
            EXPECT_GT (audio.getNumSamples(), (int) (3.0 * rate));
            EXPECT_TRUE (isClean (audio));
        }
    }
}

TEST (HostLevel, AZeroSampleBlockIsHarmless)
{
    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    plugin->enableAllBuses();
    // Buses are enabled and the plug-in is prepared before any block, in the order a host uses.
    plugin->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    // A zero-length buffer that still carries a note-on at offset 0; this call only has to return.
    plugin->processBlock (empty, midi);

    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    midi.clear();
    // A cleared buffer and empty MIDI, so anything in the output comes from state left by the
    // zero-sample call.
    plugin->processBlock (block, midi);
    EXPECT_TRUE (isClean (block));
    plugin->releaseResources();
}

TEST (HostLevel, AfterARestoreEveryValueTheHostSeesIsTheSavedOneWhateverItHeldBefore)
{
    for (const juce::int64 seed : { 1, 2, 3, 4, 5 })
    {
        SCOPED_TRACE ("seed " + juce::String (seed));

        auto source = loadBundle();
        ASSERT_NE (source, nullptr);
        setRandomValues (*source, seed);
        const auto saved = stateOf (*source);

        // The saved values as a host sees them after restoring into a fresh instance,
        // where every parameter starts from its exact default.
        auto fresh = loadBundle();
        ASSERT_NE (fresh, nullptr);
        restore (*fresh, saved);
        // The reference is a fresh instance, where every parameter starts from its default,
        // restored with the same state.
        const auto expected = hostValues (*fresh);

        // The same state restored over other values, between the steps of every switch and choice.
        setRandomValues (*source, seed + 100);
        restore (*source, saved);
        const auto seen = hostValues (*source);

        for (int i = 0; i < numHostParameters; ++i)
        {
            // Exact equality: a restore over other values must land on the very same floats.
            EXPECT_EQ (seen[(size_t) i], expected[(size_t) i]) << nameOf (*source, i);

            // A switch or a choice sits on one of its steps.
            auto* parameter = source->getParameters()[i];
            if (parameter->isDiscrete() && parameter->getNumSteps() > 1)
            {
                // Scaling by the number of intervals gives the step index. For a four-step choice
                // the values are 0, 1/3, 2/3 and 1; a seen 0.6667 gives 2.0001, which rounds to 2
                // within 1e-4.
                const auto step = seen[(size_t) i] * (float) (parameter->getNumSteps() - 1);
                EXPECT_NEAR (step, std::round (step), 1.0e-4f) << nameOf (*source, i);
            }
        }

        // Saving again gives the same values back.
        auto again = loadBundle();
        ASSERT_NE (again, nullptr);
        // A third instance restored from source's fresh save must match the reference, so saving
        // after a restore is stable.
        restore (*again, stateOf (*source));
        EXPECT_EQ (hostValues (*again), expected);
    }
}

TEST (HostLevel, HiddenNestsAndOverlongMarkupInARestoredStateAreRefusedQuicklyAndChangeNothing)
{

    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    setRandomValues (*plugin, 6);
    // A self-restore puts the values in their restored form, so the exact comparisons after each
    // refused input are fair.
    restore (*plugin, stateOf (*plugin));  // the values as the host sees them after any restore
    const auto before = hostValues (*plugin);
    const auto savedBefore = stateOf (*plugin);

    std::vector<CraftedInput> inputs = overlongInputs();

    for (const auto levels : hiddenNestLevels())
        for (const auto& [what, xml] : hiddenNests (levels))
            inputs.push_back ({ what + ", " + juce::String (levels) + " levels", xml.toStdString() });

    double slowest = 0.0;

    for (const auto& [what, bytes] : inputs)
    {
        SCOPED_TRACE (what);
        const auto elapsed = restoreBeyondHandOverMs (*plugin, bytes, stallBoundMs);
        slowest = std::max (slowest, elapsed);

        EXPECT_LT (elapsed, stallBoundMs);  // a bound for a stall, not a measure of speed
        // A refused state must leave the values the host sees unchanged.
        EXPECT_EQ (hostValues (*plugin), before);
        // The saved bytes must be unchanged as well.
        EXPECT_EQ (stateOf (*plugin), savedBefore);
    }

    std::cout << "refusal of a hidden nest or overlong markup through the bundle, slowest case: " << slowest
              << " ms beyond the host's hand-over" << std::endl;

    // The same path carries a readable state to the plug-in, decoys or not.
    auto reference = loadBundle();
    ASSERT_NE (reference, nullptr);
    restore (*reference, hostStateHolding (stateBlockFromText ("<PARAMETERS><PARAM id=\"glide\" value=\"0.25\"/></PARAMETERS>")));
    restore (*plugin, hostStateHolding (stateBlockFromText ("<PARAMETERS><!--</></>--><?p </>?><![CDATA[</>]]>"
                                                            "<PARAM id=\"glide\" value=\"0.25\"/></PARAMETERS>")));
    // The reference must differ from the values before, otherwise the equality below would also
    // pass if the plug-in refused the decoy state and kept its old values.
    EXPECT_NE (hostValues (*reference), before);
    EXPECT_EQ (hostValues (*plugin), hostValues (*reference));
}

TEST (HostLevel, WideStatesRestoreQuicklyAndWhatIsSavedThenAFreshInstanceReadsBack)
{

    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    double slowest = 0.0;

    for (const auto& [what, bytes] : wideInputs ("currentPresetName"))
    {
        SCOPED_TRACE (what);
        setRandomValues (*plugin, 7);
        // Each input starts from the same random values in their restored form.
        restore (*plugin, stateOf (*plugin));  // the values as the host sees them after any restore

        // The bound is 200 ms scaled by timeScale, and the same bound is used for the save below.
        const auto elapsed = restoreBeyondHandOverMs (*plugin, bytes, 200.0 * timeScale);
        slowest = std::max (slowest, elapsed);
        EXPECT_LT (elapsed, 200.0 * timeScale);

        // Saved quickly, and small: far inside what the plug-in reads.
        juce::MemoryBlock saved;
        EXPECT_LT (shortestTimeMs ([&] { saved = stateOf (*plugin); }), 200.0 * timeScale);
        // The component state must lie between 1000 bytes and 16 KiB (16u << 10 is 16384).
        EXPECT_LT (componentStateIn (saved).getSize(), 16u << 10);
        EXPECT_GT (componentStateIn (saved).getSize(), 1000u);

        auto fresh = loadBundle();
        ASSERT_NE (fresh, nullptr);
        restore (*fresh, saved);
        EXPECT_EQ (hostValuesWithBypass (*fresh), hostValuesWithBypass (*plugin));
        // The bypass is included, so the count is one more than numHostParameters.
        EXPECT_EQ ((int) hostValuesWithBypass (*fresh).size(), numHostParameters + 1);
    }

    std::cout << "restore of a wide state through the bundle, slowest case: " << slowest
              << " ms beyond the host's hand-over" << std::endl;
}
