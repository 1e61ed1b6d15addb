/*
    Folders that tests write into and that vanish with them: a fresh temporary
    folder, HOME pointed somewhere else for a while, and a processor's user presets
    kept in a folder of their own.
*/
#pragma once

#include "processor/PluginProcessor.h"
#include "processor/UserPresets.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace quoril::test
{

/** A new, empty folder in the system's temporary folder; deleted with its contents
    when the object goes. */
class TemporaryFolder
{
public:
    explicit TemporaryFolder (const juce::String& prefix = "quoril-test")
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile (prefix + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    const juce::File& get() const noexcept { return folder; }
    juce::File getChildFile (const juce::String& path) const { return folder.getChildFile (path); }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
};

/** Points HOME at another folder for the object's lifetime (the framework resolves
    "~" from HOME on every call), then restores it, or unsets it if it was unset. */
class ScopedHome
{
public:
    explicit ScopedHome (const juce::File& home)
    {
        if (const auto* old = std::getenv ("HOME"))
            previous = old;

        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        if (previous.has_value())
            setenv ("HOME", previous->c_str(), 1);
        else
            unsetenv ("HOME");
    }

private:
    std::optional<std::string> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedHome)
};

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
