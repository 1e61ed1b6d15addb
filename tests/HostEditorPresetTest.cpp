// Presets chosen in the plug-in's window, as a DAW user would: the built bundle
// loaded through the framework's VST3 hosting, its editor on screen, clicks on
// "<" and ">" in the plug-in's own window, a key held meanwhile; and the window
// stepping on from the preset a host's restore brought back.
#include "HiddenNests.h"
#include "HostedPluginOnScreen.h"
#include "test-host/EditorWindow.h"

#include <map>

using namespace quoril::host;

namespace
{
// Where "<" and ">" sit in the window (their centres, at a host scale of 1).
const juce::Point<int> previousPresetButton { 52, 85 };
const juce::Point<int> nextPresetButton { 652, 85 };

class HostPresetsOnScreen : public quoril::test::HostedPluginOnScreen
{
protected:
    HostPresetsOnScreen() : HostedPluginOnScreen (Needs::blocksRenderedHere) {}
};
} // namespace

TEST_F (HostPresetsOnScreen, APresetChosenInTheWindowIsHeardInTheNextBlockAndSavedByTheHost)
{
    // The first preset with no sustain: once its quick decay is over, the held key is silent.
    ASSERT_TRUE (setParameterFromText (*plugin, "amp_sustain", "0"));
    ASSERT_TRUE (setParameterFromText (*plugin, "amp_decay", "0.01"));

    EditorWindow window (*plugin);
    ASSERT_TRUE (window.isOpen());

    juce::MidiBuffer keyDown;
    keyDown.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
    EXPECT_GT (renderBlock (keyDown), 0.01f);

    for (int i = 0; i < 40; ++i)
        renderBlock();

    ASSERT_LT (renderBlock(), 1.0e-4f);

    // ">" selects the box's next item, "Sub Bass", which loads through the box's
    // notification; its sustain is full.
    auto* sustain = findParameter (*plugin, "amp_sustain");
    ASSERT_NE (sustain, nullptr);
    ASSERT_TRUE (window.click (nextPresetButton));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return sustain->getValue() == 1.0f; }, 5000));
    runMessageLoop (20);

    // The key, still held, sounds with the new preset from the next block on.
    EXPECT_GT (renderBlock(), 0.01f);
    EXPECT_GT (renderBlock(), 0.01f);

    // The host's saved state names it.
    const auto state = savedPluginState();
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("currentPresetIndex"), "1");
    EXPECT_EQ (state->getStringAttribute ("currentPresetName"), "Sub Bass");
}

TEST_F (HostPresetsOnScreen, AfterTheHostRestoresAStateTheWindowStepsOnFromThePresetItNames)
{
    // Two user presets, in a home folder of the test's own; under "All" the
    // window lists them after the factory presets.
    const auto presetFolder = userPresetFolderInAHomeOfItsOwn ("quoril-host-presets");
    ASSERT_TRUE (presetFolder.createDirectory());

    for (const auto* name : { "Mine 1", "Mine 2" })
        ASSERT_TRUE (presetFolder.getChildFile (juce::String (name) + ".xml")
                         .replaceWithText ("<PARAMETERS presetName=\"" + juce::String (name) + "\">"
                                           "<PARAM id=\"filter_cutoff\" value=\"500\"/></PARAMETERS>"));

    EditorWindow window (*plugin);
    ASSERT_TRUE (window.isOpen());
    ASSERT_EQ (savedPresetName(), "Tamsk Bass");

    // The user browses in the window; the host keeps a snapshot after each step,
    // as it does for undo.
    std::map<juce::String, juce::MemoryBlock> snapshots;
    const auto stepInTheWindow = [&] (juce::Point<int> button)
    {
        const auto before = savedPresetName();
        EXPECT_TRUE (window.click (button));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return savedPresetName() != before; }, 5000));
        const auto name = savedPresetName();
        plugin->getStateInformation (snapshots[name]);
        return name;
    };

    // "<" from the first item wraps to the user presets at the end of the box.
    ASSERT_EQ (stepInTheWindow (previousPresetButton), "Mine 2");
    ASSERT_EQ (stepInTheWindow (previousPresetButton), "Mine 1");
    const auto lastFactory = stepInTheWindow (previousPresetButton);
    ASSERT_EQ (stepInTheWindow (nextPresetButton), "Mine 1");
    ASSERT_EQ (stepInTheWindow (nextPresetButton), "Mine 2");
    ASSERT_EQ (stepInTheWindow (nextPresetButton), "Tamsk Bass");
    ASSERT_EQ (stepInTheWindow (nextPresetButton), "Sub Bass");
    const auto third = stepInTheWindow (nextPresetButton);

    // The host restores earlier snapshots; each time the window steps on from the
    // preset the restored state names, not from the one it showed before.
    struct Case { juce::String restored; juce::Point<int> button; juce::String expected; };

    const Case cases[] = {
        { "Mine 1", nextPresetButton, "Mine 2" },
        { "Sub Bass", nextPresetButton, third },
        { lastFactory, nextPresetButton, "Mine 1" },
        { "Mine 2", nextPresetButton, "Tamsk Bass" },
        { "Sub Bass", previousPresetButton, "Tamsk Bass" },
        { "Mine 1", previousPresetButton, lastFactory },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("restored " + c.restored + (c.button == nextPresetButton ? ", then >" : ", then <"));
        const auto& snapshot = snapshots.at (c.restored);
        plugin->setStateInformation (snapshot.getData(), (int) snapshot.getSize());

        // The window's timer steps follow the restore without loading anything.
        runMessageLoop (150);
        ASSERT_EQ (savedPresetName(), c.restored);

        ASSERT_TRUE (window.click (c.button));
        runMessageLoopUntil ([&] { return savedPresetName() != c.restored; }, 5000);
        EXPECT_EQ (savedPresetName(), c.expected);
    }
}

// Hostile preset files in the folder, with the window open: overlong markup that
// the parser would read as a deep nest or an endless instruction, and documents
// too wide to save again. The window opens over all of them; the wide ones it
// lists are picked quickly, and the state saved then reads back whole.
TEST_F (HostPresetsOnScreen, HostilePresetFilesNeitherCrashNorStallTheWindow)
{
    using namespace quoril::test;

    const auto presetFolder = userPresetFolderInAHomeOfItsOwn ("quoril-host-hostile-presets");
    ASSERT_TRUE (presetFolder.createDirectory());

    int n = 0;
    for (const auto& [what, bytes] : overlongInputs())
        ASSERT_TRUE (presetFolder.getChildFile ("o" + juce::String (n++).paddedLeft ('0', 2) + ".xml").replaceWithData (bytes.data(), bytes.size()));

    n = 0;
    for (const auto& [what, bytes] : wideInputs ("presetName"))
        ASSERT_TRUE (presetFolder.getChildFile ("w" + juce::String (n++) + ".xml").replaceWithData (bytes.data(), bytes.size()));

    EditorWindow window (*plugin);
    ASSERT_TRUE (window.isOpen());
    ASSERT_EQ (savedPresetName(), "Tamsk Bass");

    // "<" from the first item wraps to the user presets at the end of the box: the
    // wide ones that are listed, last first. Each pick is timed from the click until
    // the host sees the new name, best of three (stepping back with ">" between).
    const auto emoji = repeatedCharacter (0x1f600, 1024);
    const auto cutName = repeatedCharacter (0xe9, 1024);

    for (const auto& expected : { juce::String ("w9"), emoji, cutName })
    {
        SCOPED_TRACE (expected.substring (0, 8));
        const auto from = savedPresetName();
        auto fastest = std::numeric_limits<double>::max();

        for (int run = 0; run < 3; ++run)
        {
            if (run > 0)
            {
                ASSERT_TRUE (window.click (nextPresetButton));
                ASSERT_TRUE (runMessageLoopUntil ([&] { return savedPresetName() == from; }, 5000));
            }

            const auto start = juce::Time::getMillisecondCounterHiRes();
            ASSERT_TRUE (window.click (previousPresetButton));
            ASSERT_TRUE (runMessageLoopUntil ([&] { return savedPresetName() != from; }, 5000));
            fastest = std::min (fastest, juce::Time::getMillisecondCounterHiRes() - start);
        }

        EXPECT_EQ (savedPresetName(), expected);
        EXPECT_LT (fastest, 200.0 * timeScale);

        // The state the host saves now is read back whole by a fresh instance.
        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);
        juce::String error;
        auto fresh = loadPlugin (juce::File (QUORIL_BUNDLE_PATH), sampleRate, blockSize, error);
        ASSERT_NE (fresh, nullptr) << error;
        fresh->setStateInformation (saved.getData(), (int) saved.getSize());
        runMessageLoop (50);

        for (int i = 0; i < plugin->getParameters().size(); ++i)
            EXPECT_EQ (fresh->getParameters()[i]->getValue(), plugin->getParameters()[i]->getValue()) << plugin->getParameters()[i]->getName (64);
    }
}
