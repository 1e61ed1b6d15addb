/*
    A processor's user presets kept in a folder of their own, with HOME pointed
    into the same temporary folder.
*/
#pragma once

#include "TemporaryFolders.h"
#include "processor/PluginProcessor.h"
#include "processor/UserPresets.h"

namespace quoril::test
{

/** Gives a processor a user presets folder of its own inside a temporary folder,
    with HOME pointed into the same temporary folder, so nothing reaches the real
    ~/.config. Declare it after the processor: it gives the processor its former
    folder back when it goes. */
class TemporaryUserPresets
{
public:
    explicit TemporaryUserPresets (VH_QuorilAudioProcessor& processorToUse)
        : processor (processorToUse),
          previousFolder (processorToUse.getPresetManager().getUserPresetFolder()),
          sandbox ("quoril-user-presets"),
          home (sandbox.getChildFile ("home")),
          presets (quoril::userpresets::presetsFolderIn (sandbox.getChildFile ("appdata")))
    {
        processor.getPresetManager().setUserPresetFolder (presets);
    }

    ~TemporaryUserPresets() { processor.getPresetManager().setUserPresetFolder (previousFolder); }

    /** The presets folder (made by the processor's first save). */
    const juce::File& folder() const noexcept { return presets; }

    /** The temporary folder that holds the presets folder and HOME. */
    const juce::File& root() const noexcept { return sandbox.get(); }

    /** Writes a file into the presets folder, making the folder if needed. */
    juce::File writeFile (const juce::String& name, const juce::String& text) const
    {
        presets.createDirectory();
        const auto file = presets.getChildFile (name);
        file.replaceWithText (text);
        return file;
    }

private:
    VH_QuorilAudioProcessor& processor;
    juce::File previousFolder;
    TemporaryFolder sandbox;
    ScopedHome home;
    juce::File presets;

    JUCE_DECLARE_NON_COPYABLE (TemporaryUserPresets)
};

} // namespace quoril::test
