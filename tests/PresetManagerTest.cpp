// The preset manager as its callers see it: after every way of replacing the
// sound, a host that listens to the parameters holds exactly the values the
// plug-in holds; only a factory preset asks the render for a restart; and the
// count of sound changes moves once for each change and for nothing else.
#include "TemporaryFolders.h"
#include "TestHelpers.h"

#include <cmath>

using namespace quoril::test;

namespace
{
// What a host knows of the parameters: the number it last sent for each, or the
// last number the plug-in reported to it.
class HostView : private juce::AudioProcessorListener
{
public:
    // Records every parameter's current normalised value before it starts listening, so the view
    // begins equal to the plug-in and only later reports can change it.
    explicit HostView (VH_QuorilAudioProcessor& p) : processor (p)
    {
        // The vector is filled in the order getParameters returns, and later indexed by
        // getParameterIndex, so the two orders are taken to agree.
        for (auto* parameter : processor.getParameters())
            values.push_back (parameter->getValue());

        // Registering only after the vector is full means a report can never index into an empty
        // vector.
        processor.addListener (this);
    }

    // Each loop iteration in the tests builds a new view, so it must unregister or the processor
    // would keep calling a destroyed listener.
    ~HostView() override { processor.removeListener (this); }

    // Compares floats exactly. A value the plug-in changed without reporting it, or reported as a
    // different number, leaves the view's old number and fails here, labelled with the parameter's
    // name.
    void expectEqualsThePlugIns() const
    {
        for (auto* parameter : processor.getParameters())
            EXPECT_EQ (values[(size_t) parameter->getParameterIndex()], parameter->getValue()) << parameter->getName (64);
    }

    float operator[] (int index) const { return values[(size_t) index]; }

private:
    // After construction this is the only place the stored numbers change. A parameter that moves
    // silently therefore keeps its stale value in the view.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { values[(size_t) index] = value; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    VH_QuorilAudioProcessor& processor;
    std::vector<float> values;
};

// Serialises the processor's whole state. Tests use it as a block to restore, and as an action
// that must not count as a sound change.
juce::MemoryBlock stateOf (VH_QuorilAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// A user preset file with a random plain value, off any step, for every parameter.
juce::String randomPresetFile (VH_QuorilAudioProcessor& p, int seed)
{
    // Seeding makes each seed produce the same file on every run.
    juce::Random random (seed);
    juce::String children;

    for (int i = 0; i < quoril::param::count; ++i)
    {
        const auto& id = quoril::parameterId (i);
        const auto& range = p.apvts.getParameter (id)->getNormalisableRange();
        // Draws uniformly over the full plain range, ignoring steps. A choice with range 0 to 3
        // may get a value such as 1.734, between its steps.
        const auto value = range.start + random.nextFloat() * (range.end - range.start);
        children << "<PARAM id=\"" << id << "\" value=\"" << juce::String (value, 6) << "\"/>";
    }

    // The root carries only a name, for example "Random 7" for seed 7, and no category attribute.
    return "<PARAMETERS presetName=\"Random " + juce::String (seed) + "\">" + children + "</PARAMETERS>";
}

class PresetManagerTest : public ::testing::Test
{
protected:
    // Runs before each test. The manager lists only the files a test writes into the empty
    // temporary folder, so position 0 is the single preset written.
    void SetUp() override { processor.getPresetManager().setUserPresetFolder (folder.get()); }

    // Declared before the processor, so it is built first and removed after the processor that
    // points at it.
    TemporaryFolder folder { "quoril-preset-manager" };
    VH_QuorilAudioProcessor processor;
};
} // namespace

TEST_F (PresetManagerTest, TheHostHoldsThePlugInsValuesAfterEveryWayOfReplacingTheSound)
{
    auto& presets = processor.getPresetManager();

    VH_QuorilAudioProcessor source;
    randomise (source, 77);
    const auto savedState = stateOf (source);

    struct Case
    {
        const char* what;
        std::function<void (int seed)> replace;
    };

    const Case cases[] = {
        { "factory preset", [&] (int seed) { presets.loadFactoryPreset (seed % 50); } },
        { "user preset", [&] (int seed)
          {
              // The folder is emptied and refilled each time, so whatever earlier seeds wrote,
              // position 0 is this seed's file.
              folder.get().deleteRecursively();
              folder.get().createDirectory();
              ASSERT_TRUE (folder.getChildFile ("random.xml").replaceWithText (randomPresetFile (processor, seed)));
              presets.loadUserPreset (0);
          } },
        { "INIT", [&] (int) { presets.resetToDefaults(); } },
        { "state restore", [&] (int) { processor.setStateInformation (savedState.getData(), (int) savedState.getSize()); } },
    };

    // Four cases times twenty seeds gives eighty runs, each with a fresh view.
    for (const auto& c : cases)
    {
        for (int seed = 1; seed <= 20; ++seed)
        {
            SCOPED_TRACE (juce::String (c.what) + ", seed " + juce::String (seed));
            // The host's own writes, as automation or a generic slider leave them:
            // switches and choices between their steps.
            HostView host (processor);
            // The view already exists, so it hears these writes and starts the replacement equal
            // to the plug-in.
            randomise (processor, seed);

            c.replace (seed);

            host.expectEqualsThePlugIns();
        }
    }
}

TEST_F (PresetManagerTest, ARestoredStatePutsEverySwitchAndChoiceOnItsStep)
{
    VH_QuorilAudioProcessor source;
    randomise (source, 5);
    const auto saved = stateOf (source);

    // The saved values as a fresh processor, whose parameters all start on their steps, restores them.
    VH_QuorilAudioProcessor fresh;
    // Restoring onto an untouched processor gives the reference values that a restore over
    // randomised values must match.
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());

    for (int seed = 1; seed <= 5; ++seed)
    {
        SCOPED_TRACE (seed);
        // A new view for each seed starts from whatever the previous restore left.
        HostView host (processor);
        randomise (processor, seed);

        processor.setStateInformation (saved.getData(), (int) saved.getSize());

        for (auto* parameter : processor.getParameters())
        {
            const auto index = parameter->getParameterIndex();
            // The host's number must equal the fresh processor's. This shows that the restore
            // reported every value it set, including values unchanged from the randomised ones.
            EXPECT_EQ (host[index], fresh.getParameters()[index]->getValue()) << parameter->getName (64);

            if (parameter->isDiscrete())
            {
                // Normalised values run from 0 to 1, so this turns them into step numbers. For a
                // three-step choice, 0.5 gives step 1.0, which passes, while 0.4 gives 0.8, which
                // fails.
                const auto step = parameter->getValue() * (float) (parameter->getNumSteps() - 1);
                EXPECT_EQ (step, std::round (step)) << parameter->getName (64);
            }
        }
    }
}

TEST_F (PresetManagerTest, OnlyAFactoryPresetAsksTheRenderForARestartAndOnlyOnce)
{
    auto& presets = processor.getPresetManager();
    EXPECT_FALSE (presets.takeRestartRequest());  // the first preset's was taken at construction

    // One user file gives loadUserPreset (0) something to load.
    ASSERT_TRUE (folder.getChildFile ("mine.xml").replaceWithText (randomPresetFile (processor, 1)));
    const auto state = stateOf (processor);

    const std::pair<const char*, std::function<void()>> noRestart[] = {
        { "index -1", [&] { presets.loadFactoryPreset (-1); } },
        { "index 50", [&] { presets.loadFactoryPreset (50); } },
        { "user preset", [&] { presets.loadUserPreset (0); } },
        { "INIT", [&] { presets.resetToDefaults(); } },
        { "state restore", [&] { processor.setStateInformation (state.getData(), (int) state.getSize()); } },
    };

    // Each request is taken right after its change, so a stray request is blamed on the case that
    // made it.
    for (const auto& [what, change] : noRestart)
    {
        change();
        EXPECT_FALSE (presets.takeRestartRequest()) << what;
    }

    presets.loadFactoryPreset (3);
    presets.loadFactoryPreset (4);  // two loads before a block: one restart, with the last sound
    // The second take returning false shows that taking clears the request.
    EXPECT_TRUE (presets.takeRestartRequest());
    EXPECT_FALSE (presets.takeRestartRequest());
}

TEST_F (PresetManagerTest, InitSetsEveryDefaultAndKeepsTheSoundsIdentity)
{
    // Loads through the processor, not the manager, so INIT has a named factory preset whose
    // identity it must keep.
    processor.loadFactoryPreset (12);
    randomise (processor, 4);

    processor.getPresetManager().resetToDefaults();

    // Exact equality: INIT must land on each default, not near it.
    for (auto* parameter : processor.getParameters())
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (64);

    // Index and name stay those of preset 12 even though every value was reset.
    EXPECT_EQ (processor.currentPresetIndex.load(), 12);
    EXPECT_EQ (processor.getCurrentPresetName(), VH_QuorilAudioProcessor::getFactoryPresets()[12].name);
}

TEST_F (PresetManagerTest, TheSoundChangeCountMovesOnceForEachChangeOfTheSoundAndForNothingElse)
{
    auto& presets = processor.getPresetManager();
    ASSERT_TRUE (folder.getChildFile ("mine.xml").replaceWithText (randomPresetFile (processor, 2)));
    const auto state = stateOf (processor);
    auto strangerState = state;
    static_cast<char*> (strangerState.getData())[0] ^= 0x01;  // another magic

    struct Case { const char* what; std::function<void()> act; juce::uint32 moves; };

    // Cases run in order on one processor. "The same factory preset again" follows the load of 3
    // and still counts once. With a single file in the folder, position 1 is past the listing.
    const Case cases[] = {
        { "factory preset", [&] { presets.loadFactoryPreset (3); }, 1 },
        { "the same factory preset again", [&] { presets.loadFactoryPreset (3); }, 1 },
        { "user preset", [&] { presets.loadUserPreset (0); }, 1 },
        { "INIT", [&] { presets.resetToDefaults(); }, 1 },
        { "state restore", [&] { processor.setStateInformation (state.getData(), (int) state.getSize()); }, 1 },
        { "factory index -1", [&] { presets.loadFactoryPreset (-1); }, 0 },
        { "factory index 50", [&] { presets.loadFactoryPreset (50); }, 0 },
        { "user position past the listing", [&] { presets.loadUserPreset (1); }, 0 },
        { "a block with another magic", [&] { processor.setStateInformation (strangerState.getData(), (int) strangerState.getSize()); }, 0 },
        { "a block of 8 bytes", [&] { processor.setStateInformation (state.getData(), 8); }, 0 },
        { "saving a user preset", [&] { presets.saveUserPreset ("Saved", {}); }, 0 },
        { "saving the state", [&] { stateOf (processor); }, 0 },
        { "naming the sound", [&] { presets.setCurrentName ("Renamed"); }, 0 },
        { "a parameter change", [&] { setPlain (processor, "filter_cutoff", 800.0f); }, 0 },
        { "a rendered block", [&] { processor.prepareToPlay (48000.0, 256); renderBlock (processor, 256); }, 0 },
    };

    for (const auto& c : cases)
    {
        const auto before = presets.getSoundChangeCount();
        c.act();
        // Only the difference across one action is checked, so the absolute count never matters.
        EXPECT_EQ (presets.getSoundChangeCount() - before, c.moves) << c.what;
    }
}
