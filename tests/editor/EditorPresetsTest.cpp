// The preset bar in an open editor: what the box lists, previous and next, the
// PRESETS menu's results, INIT, the hidden first-preset button, user presets
// found by the name they were shown with after files were saved, and the box
// following changes of the sound made outside the window.
#include "EditorFixture.h"
#include "GuiTestHelpers.h"
#include "TestHelpers.h"
#include "editor/window/PresetMenus.h"

using namespace quoril::test;
using gui::pumpUntil;
using Access = EditorTestAccess;
using Items = std::vector<std::pair<int, juce::String>>;

namespace
{
/** The factory presets with ids first..last, as the box lists them. */
Items factoryItems (int first, int last)
{
    const auto factory = VH_QuorilAudioProcessor::getFactoryPresets();
    Items items;
    for (int id = first; id <= last; ++id)
        items.emplace_back (id, factory[(size_t) id - 1].name);
    return items;
}

Items operator+ (Items a, const Items& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

struct Tagline
{
    juce::String text;
    float alpha, progress, flash;

    static Tagline of (VH_QuorilAudioProcessorEditor& e)
    {
        return { Access::taglineText (e), Access::taglineAlpha (e), Access::taglineProgress (e), Access::flashAlpha (e) };
    }

    bool operator== (const Tagline& o) const
    {
        return text == o.text && alpha == o.alpha && progress == o.progress && flash == o.flash;
    }
};

/** Counts what the processor reports to its host: parameter values and other changes. */
class HostReports : private juce::AudioProcessorListener
{
public:
    explicit HostReports (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostReports() override { processor.removeListener (this); }

    int count = 0;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++count; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { ++count; }

    juce::AudioProcessor& processor;
};

/** A host state block of a processor whose current preset has this index and name. */
juce::MemoryBlock stateNaming (int index, const juce::String& name)
{
    VH_QuorilAudioProcessor source;
    source.loadFactoryPreset (juce::jlimit (0, 49, index));
    source.currentPresetIndex = index;
    source.setCurrentPresetName (name);

    juce::MemoryBlock block;
    source.getStateInformation (block);
    return block;
}

/** What the box shows: its text, or with nothing selected its nothing-selected text. */
juce::String shownText (const juce::ComboBox& box)
{
    return box.getText().isNotEmpty() ? box.getText() : box.getTextWhenNothingSelected();
}

class EditorPresets : public EditorFixture
{
protected:
    /** Saves the current sound as a user preset with its own cutoff, to tell it apart. */
    void saveUser (const juce::String& name, float cutoffHz)
    {
        setPlain (*processor, "filter_cutoff", cutoffHz);
        saveUserPreset (name);
    }

    /** The user presets "A", "" and "Zed": the empty name sits at position 1. */
    void saveThreeUserPresets()
    {
        saveUser ("A", 500.0f);
        saveUser ("", 600.0f);   // listed from its file "Preset.xml"
        saveUser ("Zed", 700.0f);
    }

    /** Opens the editor with its timer stopped, so only the test moves the tagline. */
    VH_QuorilAudioProcessorEditor& openStill()
    {
        auto& e = openEditor();
        e.stopTimer();
        return e;
    }

    /** A still editor opened on the first factory preset, its box filled for the filter. */
    VH_QuorilAudioProcessorEditor& openOnFirstPreset (const char* filter)
    {
        processor->loadFactoryPreset (0);
        auto& e = openStill();
        Access::populatePresetBox (e, filter);
        return e;
    }

    Items boxItems()
    {
        auto& box = Access::presetBox (*editor);
        Items items;
        for (int i = 0; i < box.getNumItems(); ++i)
            items.emplace_back (box.getItemId (i), box.getItemText (i));
        return items;
    }

    /** Forgets which preset was loaded, so the next load shows. */
    void forgetLoadedPreset()
    {
        processor->setCurrentPresetName ("-");
        processor->currentPresetIndex = -1;
    }

    juce::String loadedName() const { return processor->getCurrentPresetName(); }
    float cutoff() { return getPlain (*processor, "filter_cutoff"); }
};
} // namespace

TEST_F (EditorPresets, TheBoxListsTheFilterCategoryThenTheUserPresetsUnderAllAndUser)
{
    struct Case { const char* category; bool withUsers; Items expected; };
    const Items users { { 10000, "A" }, { 10002, "Zed" } };  // the empty name is skipped, "Zed" keeps its position

    const Case cases[] = {
        { "All", false, factoryItems (1, 50) },
        { "All", true, factoryItems (1, 50) + users },
        { "Bass", true, factoryItems (1, 10) },
        { "Tamsk", true, factoryItems (40, 50) },
        { "User", true, users },
        { "User", false, {} },
        { "", true, {} },   // no factory preset without a category
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.category) + (c.withUsers ? " with user presets" : ""));
        presetFolder.deleteRecursively();
        presetFolder.createDirectory();

        if (c.withUsers)
            saveThreeUserPresets();

        auto& e = openStill();
        auto& box = Access::presetBox (e);
        box.setTextWhenNothingSelected ("INIT");
        Access::populatePresetBox (e, c.category);

        EXPECT_EQ (boxItems(), c.expected);
        EXPECT_EQ (box.getSelectedId(), 0);
        EXPECT_EQ (box.getTextWhenNothingSelected(), "Select Preset...");
    }
}

TEST_F (EditorPresets, PreviousAndNextWrapWithinTheBoxAndLoadThroughItsNotification)
{
    saveThreeUserPresets();
    auto& e = openStill();
    auto& box = Access::presetBox (e);
    const auto factory = VH_QuorilAudioProcessor::getFactoryPresets();

    struct Case { const char* filter; int startId; int direction; int expectedId; };

    const Case cases[] = {
        { "All", 0, +1, 1 },          // nothing selected: ">" to the first item
        { "All", 0, -1, 10002 },      // "<" to the last, a user preset
        { "All", 1, -1, 10002 },      // wrap from the first to the last
        { "All", 10002, +1, 1 },      // and from the last to the first
        { "All", 50, +1, 10000 },     // the user presets follow the factory presets
        { "All", 10000, -1, 50 },
        { "Bass", 10, +1, 1 },
        { "Bass", 1, -1, 10 },
        { "Lead", 15, +1, 16 },
        { "User", 10000, +1, 10002 },
        { "User", 10002, +1, 10000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.filter) + " from " + juce::String (c.startId) + (c.direction > 0 ? " >" : " <"));
        Access::populatePresetBox (e, c.filter);
        box.setSelectedId (c.startId, juce::dontSendNotification);
        forgetLoadedPreset();
        Access::flashAlpha (e) = 0.0f;

        Access::stepPresetBox (e, c.direction);
        EXPECT_EQ (box.getSelectedId(), c.expectedId);

        const bool user = c.expectedId >= quoril::editor::firstUserBoxId;
        const auto expectedName = user ? box.getText() : factory[(size_t) c.expectedId - 1].name;
        EXPECT_TRUE (pumpUntil ([&] { return loadedName() == expectedName; })) << loadedName();
        EXPECT_EQ (processor->currentPresetIndex.load(), user ? -1 : c.expectedId - 1);
        EXPECT_EQ (Access::flashAlpha (e), user ? 0.0f : 0.7f);  // only a factory pick starts the flash
    }
}

TEST_F (EditorPresets, PreviousAndNextInABoxOfOneItemDoNothing)
{
    saveUser ("Only", 500.0f);
    auto& e = openStill();
    auto& box = Access::presetBox (e);
    Access::populatePresetBox (e, "User");
    box.setSelectedId (10000, juce::dontSendNotification);
    forgetLoadedPreset();

    for (const int direction : { -1, +1 })
    {
        Access::stepPresetBox (e, direction);
        gui::pump (50);
        EXPECT_EQ (box.getSelectedId(), 10000);
        EXPECT_EQ (loadedName(), "-");
    }
}

TEST_F (EditorPresets, MenuResultsLoadAndShowThePresetWithoutNotifyingTheBox)
{
    saveUser ("A", 500.0f);
    saveUser ("Kick", 640.0f);   // named like a factory preset
    const juce::StringArray shown { "A", "Kick" };

    struct Case
    {
        const char* what;
        const char* filter;
        int selectedBefore;
        int result;
        const char* expectedName;     // nullptr: nothing loaded
        int expectedIndex;
        float expectedCutoff;         // 0: not checked
        Items expectedItems;
        int expectedSelectedId;
        const char* expectedText;
    };

    const Case cases[] = {
        { "dismissed", "All", 6, 0, nullptr, -1, 0.0f,
          factoryItems (1, 50) + Items { { 10000, "A" }, { 10001, "Kick" } }, 6, "Growl Bass" },
        { "a factory preset: the box lists its category", "All", 6, 12, "Screamer", 11, 0.0f,
          factoryItems (11, 20), 12, "Screamer" },
        { "a user preset the box lists: selected, not loaded again", "All", 6, 30000, "A", -1, 500.0f,
          factoryItems (1, 50) + Items { { 10000, "A" }, { 10001, "Kick" } }, 10000, "A" },
        { "a user preset the box does not list: its name, nothing selected", "Lead", 12, 30000, "A", -1, 500.0f,
          factoryItems (11, 20), 0, "A" },
        { "a user preset named like the shown factory preset: the factory item stays selected", "Drums", 21, 30001,
          "Kick", -1, 640.0f, factoryItems (21, 28), 21, "Kick" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& e = openStill();
        auto& box = Access::presetBox (e);
        Access::populatePresetBox (e, c.filter);
        box.setSelectedId (c.selectedBefore, juce::dontSendNotification);
        forgetLoadedPreset();
        const auto tagline = Tagline::of (e);

        Access::handlePresetsMenuResult (e, c.result, shown);
        EXPECT_EQ (loadedName(), c.expectedName != nullptr ? juce::String (c.expectedName) : juce::String ("-"));
        EXPECT_EQ (processor->currentPresetIndex.load(), c.expectedIndex);

        if (c.expectedCutoff > 0.0f)
        {
            EXPECT_NEAR (cutoff(), c.expectedCutoff, 0.01f);
        }

        EXPECT_EQ (boxItems(), c.expectedItems);
        EXPECT_EQ (box.getSelectedId(), c.expectedSelectedId);
        EXPECT_EQ (box.getText(), c.expectedText);

        // Neither branch lets the box notify: nothing more loads and the tagline stays.
        forgetLoadedPreset();
        gui::pump (30);
        EXPECT_EQ (loadedName(), "-");
        EXPECT_TRUE (Tagline::of (e) == tagline);
    }
}

TEST_F (EditorPresets, UserPicksLoadThePresetShownEvenAfterSavesMovedThePositions)
{
    saveUser ("Bass", 300.0f);
    saveUser ("Lead", 400.0f);
    auto& e = openStill();
    auto& box = Access::presetBox (e);
    const juce::StringArray shownInMenu { "Bass", "Lead" };

    // A name that sorts first moves every listed preset one place on; the box
    // and the menu keep the positions they were filled with.
    saveUser ("Aardvark", 200.0f);
    ASSERT_EQ (processor->getUserPresets()[1].name, "Bass");

    struct Case { const char* what; std::function<void()> pick; const char* expectedName; float expectedCutoff; };

    const Case cases[] = {
        { "box: Bass", [&] { box.setSelectedId (10000, juce::sendNotificationSync); }, "Bass", 300.0f },
        { "box: Lead", [&] { box.setSelectedId (10001, juce::sendNotificationSync); }, "Lead", 400.0f },
        { "menu: Bass", [&] { Access::handlePresetsMenuResult (e, 30000, shownInMenu); }, "Bass", 300.0f },
        { "menu: Lead", [&] { Access::handlePresetsMenuResult (e, 30001, shownInMenu); }, "Lead", 400.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        box.setSelectedId (1, juce::dontSendNotification);
        setPlain (*processor, "filter_cutoff", 1000.0f);
        forgetLoadedPreset();

        c.pick();
        EXPECT_EQ (loadedName(), c.expectedName);
        EXPECT_NEAR (cutoff(), c.expectedCutoff, 0.01f);
    }

    // A preset whose file has gone loads nothing, not whatever took its place, and
    // says so: EditorDialogsOnScreen.APresetThatCannotBeLoadedSaysWhyAndLoadsNothing.
}

TEST_F (EditorPresets, InitSetsEveryParameterToItsDefaultAndTheNextStepLoadsTheFirstItem)
{
    auto& e = openStill();
    auto& box = Access::presetBox (e);
    processor->loadFactoryPreset (5);
    box.setSelectedId (6, juce::dontSendNotification);
    randomise (*processor, 7);
    const auto tagline = Tagline::of (e);

    Access::resetAllParameters (e);

    ASSERT_EQ (processor->getParameters().size(), 125);
    for (auto* parameter : processor->getParameters())
        EXPECT_NEAR (parameter->getValue(), parameter->getDefaultValue(), 1.0e-6f) << parameter->getName (64);

    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getText(), "");
    EXPECT_EQ (box.getTextWhenNothingSelected(), "INIT");
    EXPECT_EQ (processor->currentPresetIndex.load(), 5);
    EXPECT_EQ (loadedName(), "Growl Bass");
    EXPECT_TRUE (Tagline::of (e) == tagline);

    Access::stepPresetBox (e, +1);
    EXPECT_TRUE (pumpUntil ([&] { return processor->currentPresetIndex.load() == 0; }));
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (loadedName(), "Tamsk Bass");

    // The next fill brings the usual text back.
    Access::populatePresetBox (e, "All");
    EXPECT_EQ (box.getTextWhenNothingSelected(), "Select Preset...");
}

TEST_F (EditorPresets, TheHiddenFirstPresetButtonLoadsTheFirstPresetAndSelectsItsItem)
{
    struct Case { const char* filter; int selectedBefore; int expectedSelected; bool picksTagline; };

    const Case cases[] = {
        { "All", 7, 1, true },      // the selection changes: the notification loads it again and picks a line
        { "All", 1, 1, false },     // already selected: nothing more happens
        { "Lead", 12, 0, false },   // no item 1: nothing selected, nothing more loaded
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.filter) + " " + juce::String (c.selectedBefore));
        auto& e = openStill();
        auto& box = Access::presetBox (e);
        Access::populatePresetBox (e, c.filter);
        box.setSelectedId (c.selectedBefore, juce::dontSendNotification);
        forgetLoadedPreset();

        Access::loadFirstPreset (e);
        EXPECT_EQ (processor->currentPresetIndex.load(), 0);
        EXPECT_EQ (loadedName(), "Tamsk Bass");

        gui::pump (50);
        EXPECT_EQ (box.getSelectedId(), c.expectedSelected);
        EXPECT_EQ (Access::flashAlpha (e), c.picksTagline ? 0.7f : 0.0f);
    }
}

TEST_F (EditorPresets, TheNextTimerStepShowsAPresetSetFromOutsideTheWindowAndTellsNoOne)
{
    saveUser ("A", 500.0f);
    saveUser ("Zed", 700.0f);
    const auto factory = VH_QuorilAudioProcessor::getFactoryPresets();

    using Editor = VH_QuorilAudioProcessorEditor;

    const auto restore = [this] (int index, const juce::String& name)
    {
        return [this, block = stateNaming (index, name)]
        { processor->setStateInformation (block.getData(), (int) block.getSize()); };
    };

    const auto select = [] (int id)
    { return [id] (Editor& e) { Access::presetBox (e).setSelectedId (id, juce::dontSendNotification); }; };
    const auto windowInit = [] (Editor& e) { Access::resetAllParameters (e); };
    const auto menuPickOfA = [] (Editor& e) { Access::handlePresetsMenuResult (e, 30000, juce::StringArray { "A", "Zed" }); };

    struct Case
    {
        const char* what;
        const char* filter;
        std::function<void (Editor&)> before;   // what the window did first
        std::function<void()> change;           // from outside the window
        int expectedId;
        juce::String expectedText;
        bool duringHold = false;
    };

    const Case cases[] = {
        { "restore of another factory preset", "All", select (1), restore (1, "Sub Bass"), 2, "Sub Bass" },
        { "restore of a user preset", "All", select (1), restore (1, "Zed"), 10001, "Zed" },
        { "restore after the window's INIT", "All", windowInit, restore (11, "Screamer"), 12, "Screamer" },
        { "restore while the box shows a user preset it does not list", "Lead", menuPickOfA,
          restore (15, factory[15].name), 16, factory[15].name },
        { "restore of a factory preset outside the box's filter: its name, items kept", "Lead", select (12),
          restore (1, "Sub Bass"), 0, "Sub Bass" },
        { "restore of a name the box does not hold", "All", select (5), restore (0, "Gone"), 0, "Gone" },
        { "the same while the box shows a name it does not list", "Lead", menuPickOfA, restore (0, "Gone"), 0, "Gone" },
        { "restore during the tagline's opening hold", "All", select (1), restore (30, factory[30].name), 31,
          factory[30].name, true },
        { "factory preset loaded through the processor", "All", select (1), [this] { processor->loadFactoryPreset (5); },
          6, factory[5].name },
        { "user preset loaded through the processor", "All", select (1), [this] { processor->loadUserPreset (0); },
          10000, "A" },
        { "INIT not from the window: the preset the processor still names", "All", windowInit,
          [this] { processor->getPresetManager().resetToDefaults(); }, 1, "Tamsk Bass" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& e = openOnFirstPreset (c.filter);
        auto& box = Access::presetBox (e);
        c.before (e);
        const auto items = boxItems();

        c.change();
        const auto index = processor->currentPresetIndex.load();
        const auto name = loadedName();

        // The tagline at rest (or held), where a plain timer step leaves it as it is.
        Access::taglineHoldTicks() = c.duringHold ? 5 : 0;
        Access::taglineText (e) = "line";
        Access::taglineProgress (e) = c.duringHold ? 0.55f : 0.97f;
        Access::taglineAlpha (e) = c.duringHold ? 1.0f : 0.15f;
        Access::flashAlpha (e) = 0.0f;
        const auto tagline = Tagline::of (e);

        HostReports reports (*processor);
        e.timerCallback();

        EXPECT_EQ (box.getSelectedId(), c.expectedId);
        EXPECT_EQ (shownText (box), c.expectedText);
        EXPECT_EQ (boxItems(), items);

        // Shown, not loaded: no report, no box notification (it would load and pick a line).
        e.timerCallback();
        gui::pump (30);
        EXPECT_EQ (reports.count, 0);
        EXPECT_EQ (processor->currentPresetIndex.load(), index);
        EXPECT_EQ (loadedName(), name);
        EXPECT_TRUE (Tagline::of (e) == tagline);
        EXPECT_EQ (box.getSelectedId(), c.expectedId);
    }

    Access::taglineHoldTicks() = 0;
}

TEST_F (EditorPresets, WhatTheWindowLoadsItselfKeepsShowingAsTheWindowShowsIt)
{
    struct Case
    {
        const char* what;
        const char* filter;
        bool restoreFirst;   // a host's restore just before, not yet shown
        std::function<void (VH_QuorilAudioProcessorEditor&)> act;
        int expectedId;
        const char* expectedText;
    };

    const Case cases[] = {
        { "INIT", "All", false, [] (auto& e) { Access::resetAllParameters (e); }, 0, "INIT" },
        { "INIT right after a restore", "All", true, [] (auto& e) { Access::resetAllParameters (e); }, 0, "INIT" },
        { "first preset where the box has no item 1", "Lead", false, [] (auto& e) { Access::loadFirstPreset (e); },
          0, "Select Preset..." },
    };

    const auto block = stateNaming (1, "Sub Bass");
    Access::taglineHoldTicks() = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& e = openOnFirstPreset (c.filter);
        auto& box = Access::presetBox (e);
        box.setSelectedId (12, juce::dontSendNotification);

        if (c.restoreFirst)
            processor->setStateInformation (block.getData(), (int) block.getSize());

        c.act (e);
        gui::pump (30);
        e.timerCallback();

        EXPECT_EQ (box.getSelectedId(), c.expectedId);
        EXPECT_EQ (shownText (box), c.expectedText);
    }
}
