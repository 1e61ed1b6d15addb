// Times the preset bar with a library of user presets against the same bar with
// none: opening the editor (its box lists every user preset and shows the current
// sound, a factory preset or the last user preset), a ">" step through the box's
// notification (landing on a user preset when there are any), the "<" wrap from
// the first item to the last, opening the PRESETS menu, picking the last user
// preset from it, and listing an unchanged folder (the folder only, or every file). The argument is the number of
// user presets, each a file of about 5 KB as SAVE writes it.
//
// Opening the menu needs an X display (run under xvfb-run); it is skipped
// without one.
#include "editor/window/PluginEditor.h"
#include "editor/window/PresetMenus.h"
#include "processor/PresetFolderCache.h"
#include "tests/XDisplaySetup.h"
#include "tests/editor/EditorTestAccess.h"

#include <benchmark/benchmark.h>

#include <map>

namespace
{
using Access = EditorTestAccess;

constexpr int libraryArguments[] = { 0, 2000 };

// A bare X server lacks the window-manager atoms the framework asks for when it
// opens a window; they must exist before its first connection.
const bool hasDisplay = quoril::test::prepareXDisplayForTests();

/** A folder of user presets, written once per process and deleted at its end. */
class UserPresetLibrary
{
public:
    static const juce::File& withPresets (int count)
    {
        static std::map<int, UserPresetLibrary> libraries;
        return libraries.try_emplace (count, count).first->second.folder;
    }

    explicit UserPresetLibrary (int count)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("quoril-browsing-bench-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
    {
        folder.createDirectory();

        if (count == 0)
            return;

        // One file as SAVE writes it, then copies of its text under other names.
        VH_QuorilAudioProcessor p;
        p.getPresetManager().setUserPresetFolder (folder);
        p.saveUserPreset ("Template", "User");
        const auto templateFile = folder.getChildFile ("Template.xml");
        const auto text = templateFile.loadFileAsString();
        templateFile.deleteFile();

        for (int i = 0; i < count; ++i)
        {
            const auto name = "Preset " + juce::String (i).paddedLeft ('0', 4);
            folder.getChildFile (name + ".xml")
                .replaceWithText (text.replace ("presetName=\"Template\"", "presetName=\"" + name + "\""), false, false, "\r\n");
        }

        // As a user's library is: written longer ago than the listing's settling
        // time, within which files just written are read again at each look.
        juce::Thread::sleep (2500);
    }

    ~UserPresetLibrary() { folder.deleteRecursively(); }

    UserPresetLibrary (UserPresetLibrary&&) = delete;

private:
    juce::File folder;
};

/** A processor on a library of user presets and an editor opened on it, its timer
    stopped so that only the benchmark moves it. */
struct OpenEditor
{
    explicit OpenEditor (int userPresets)
    {
        processor.getPresetManager().setUserPresetFolder (UserPresetLibrary::withPresets (userPresets));
        created.reset (processor.createEditor());
        editor().stopTimer();
    }

    VH_QuorilAudioProcessorEditor& editor() { return dynamic_cast<VH_QuorilAudioProcessorEditor&> (*created); }
    juce::ComboBox& box() { return Access::presetBox (editor()); }

    /** Dispatches messages until the preset the box shows is the one loaded. */
    void dispatchUntilBoxLoaded()
    {
        while (processor.getCurrentPresetName() != box().getText())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    }

    VH_QuorilAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> created;
};

// The current sound is a factory preset, or the last user preset (when there are
// any), which the new box then finds among its items by name.
void BM_OpenEditor (benchmark::State& state, bool onTheLastUserPreset)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VH_QuorilAudioProcessor p;
    p.getPresetManager().setUserPresetFolder (UserPresetLibrary::withPresets ((int) state.range (0)));

    if (const auto user = p.getUserPresets(); onTheLastUserPreset && ! user.empty())
        p.loadUserPreset ((int) user.size() - 1);

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
        benchmark::DoNotOptimize (editor.get());
    }
}

void BM_StepToNextPreset (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    OpenEditor open ((int) state.range (0));
    auto& box = open.box();

    // With user presets every step lands on one: from the last user preset the
    // box goes back to the first without loading.
    const int firstId = state.range (0) > 0 ? quoril::editor::firstUserBoxId : 1;
    box.setSelectedId (firstId, juce::dontSendNotification);
    const int stepsToTheEnd = box.getNumItems() - 1 - box.getSelectedItemIndex();
    int stepsLeft = stepsToTheEnd;

    for (auto _ : state)
    {
        if (stepsLeft-- == 0)
        {
            box.setSelectedId (firstId, juce::dontSendNotification);
            stepsLeft = stepsToTheEnd - 1;
        }

        Access::stepPresetBox (open.editor(), +1);
        open.dispatchUntilBoxLoaded();
    }
}

void BM_StepBackFromTheFirstToTheLastItem (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    OpenEditor open ((int) state.range (0));
    auto& box = open.box();

    for (auto _ : state)
    {
        box.setSelectedId (1, juce::dontSendNotification);
        Access::stepPresetBox (open.editor(), -1);
        open.dispatchUntilBoxLoaded();
        open.processor.setCurrentPresetName ({});
    }
}

/** Closes the menu and dispatches until its window has gone, outside the timing. */
void closeMenu (benchmark::State& state)
{
    state.PauseTiming();

    while (juce::PopupMenu::dismissAllActiveMenus())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);

    state.ResumeTiming();
}

void BM_ShowPresetsMenu (benchmark::State& state)
{
    if (! hasDisplay)
    {
        state.SkipWithError ("needs an X display");
        return;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    OpenEditor open ((int) state.range (0));

    for (auto _ : state)
    {
        Access::showPresetsMenu (open.editor());
        closeMenu (state);
    }
}

void BM_PickTheLastUserPresetFromTheMenu (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    OpenEditor open ((int) state.range (0));

    juce::StringArray shown;
    for (const auto& preset : open.processor.getUserPresets())
        shown.add (preset.name);

    for (auto _ : state)
    {
        Access::handlePresetsMenuResult (open.editor(), quoril::editor::firstUserMenuId + shown.size() - 1, shown);
        open.processor.setCurrentPresetName ({});
    }
}

// A listing of an unchanged folder: one stat of the folder (box steps and loads),
// or a stat of every file as well (opening the window or the PRESETS menu).
void BM_ListUnchangedFolder (benchmark::State& state, quoril::userpresets::Examination how)
{
    juce::ScopedJuceInitialiser_GUI juce;
    quoril::userpresets::PresetFolderCache cache (UserPresetLibrary::withPresets ((int) state.range (0)));
    cache.list (how);

    for (auto _ : state)
        benchmark::DoNotOptimize (cache.list (how));
}

void withLibraries (benchmark::internal::Benchmark* b)
{
    b->ArgName ("userPresets");

    for (const auto count : libraryArguments)
        b->Arg (count);
}

} // namespace

BENCHMARK_CAPTURE (BM_OpenEditor, onAFactoryPreset, false)->Apply (withLibraries)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_OpenEditor, onTheLastUserPreset, true)->Apply (withLibraries)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StepToNextPreset)->Apply (withLibraries)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StepBackFromTheFirstToTheLastItem)->Apply (withLibraries)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ShowPresetsMenu)->Apply (withLibraries)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_ListUnchangedFolder, folder, quoril::userpresets::Examination::folder)->Apply (withLibraries)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_ListUnchangedFolder, everyFile, quoril::userpresets::Examination::everyFile)->Apply (withLibraries)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PickTheLastUserPresetFromTheMenu)->Arg (2000)->ArgName ("userPresets")->Unit (benchmark::kMillisecond);
