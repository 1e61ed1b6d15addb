/*
    The current sound: factory and user presets, INIT, the host state, the
    current preset's index and name, and the note restart a factory preset asks
    of the render.

    Every call runs on the message thread, except getCurrentName (also from a
    host's saving thread) and takeRestartRequest (the audio thread). Parameter
    writes go through the framework's atomic per-parameter values. After the last
    write of a preset, INIT or a restore, every parameter (written or not) is put
    on its step and reported to the host and the listeners with the normalised
    value it holds, so the host's view of every parameter equals the plug-in's.
*/
#pragma once

#include "FactoryPresets.h"
#include "Parameters.h"
#include "PresetFolderCache.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace quoril
{

class PresetManager
{
public:
    /** Works on the given parameter tree, which must outlive it. */
    explicit PresetManager (juce::AudioProcessorValueTreeState& parameterTree);

    //==============================================================================
    /** A new list of the 50 factory presets, in their fixed order. */
    static std::vector<FactoryPreset> getFactoryPresets();

    /** Applies factory preset 0..49: its values and the fixed extra writes; records
        its index and name; then asks the render to restart a held key with the new
        sound. Any other index changes nothing. */
    void loadFactoryPreset (int index);

    //==============================================================================
    /** The readable preset files of the user presets folder as it stands now, sorted
        by full path without regard to case; only name and category are filled. Every
        file is examined; those unchanged since an earlier listing are not read again
        (see PresetFolderCache). */
    std::vector<FactoryPreset> getUserPresets() const;

    /** The same listing as getUserPresets, with each preset's file and parameter
        writes, shared and never changed. Examination::folder looks only at the
        folder (files added, removed or replaced), for callers that load what they
        find (a load looks at its file again). */
    std::shared_ptr<const userpresets::Listing> getUserPresetListing (userpresets::Examination how = userpresets::Examination::everyFile) const;

    /** Applies the parameters named in the index-th entry of getUserPresets() and takes
        its name; the index, the other parameters and the voice stay as they are. */
    void loadUserPreset (int index);

    /** Loads an entry of a listing taken from getUserPresetListing, as loadUserPreset
        does, as its file stands now. When it can no longer be read (gone, or no
        longer a preset file), nothing is loaded and the result says so. */
    juce::Result loadUserPreset (const userpresets::ListedPreset& preset);

    /** Writes the current parameters as a preset file named after the preset (made safe
        as a file name) into the user presets folder, replacing a file of that name whole.
        Fails, with the system's reason (or why there is no presets folder), when the
        file was not written; an existing file of that name then stays as it was. The
        name and the category are written as state::storableName makes them, the
        numbers in the classic form whatever the process's locale. */
    juce::Result saveUserPreset (const juce::String& name, const juce::String& category);

    /** The user presets folder: by default Presets in the per-user application data
        folder (see userpresets::defaultPresetsFolder); an invalid File when there is
        none (then nothing is listed, loaded or saved). */
    juce::File getUserPresetFolder() const;

    /** Replaces the user presets folder (tests keep their files in a folder of their
        own). An empty File stands for a system without a usable folder. */
    void setUserPresetFolder (const juce::File& folder);

    //==============================================================================
    /** Every parameter to its default (INIT); the index, the name and the voice stay. */
    void resetToDefaults();

    //==============================================================================
    /** The parameter tree as XML with the current index and name on its root, its
        numbers in the classic form whatever the process's locale; nothing when the
        tree can't be copied. */
    std::unique_ptr<juce::XmlElement> createStateXml() const;

    /** Makes a state read from the host (root "PARAMETERS", values finite) the
        parameter state, takes its index and name, and reports every parameter. */
    void restoreState (const juce::XmlElement& state);

    //==============================================================================
    /** Index of the last factory preset applied or restored; written whole, read
        with one atomic load. No range test: readers bounds-check it. */
    std::atomic<int> currentIndex { 0 };

    /** Name of the current sound; safe to call from any thread but the audio thread.
        It is kept as state::storableName makes it. */
    juce::String getCurrentName() const;
    void setCurrentName (const juce::String& name);

    /** Counts the changes of the current sound: each factory or user preset applied,
        each INIT and each restore adds one (wrapping), after the index and the name
        are set. A window compares it with the count it last showed to follow
        changes that came from elsewhere (a host's restore, a load through the API).
        One atomic load; never read or written by the audio thread. */
    juce::uint32 getSoundChangeCount() const noexcept { return soundChanges.load (std::memory_order_acquire); }

    //==============================================================================
    /** True once after each factory preset load: the render then releases the voice
        and restarts the newest held key. One atomic exchange; for the audio thread. */
    bool takeRestartRequest() noexcept { return restartRequested.exchange (false, std::memory_order_acquire); }

private:
    /** The user presets folder, or why there is none. */
    userpresets::FolderLocation findUserPresetFolder() const;

    /** Writes a plain value (snapped and clamped by the range) to a parameter, if any,
        without telling anyone; reportEveryParameter follows the last write. Values
        that are not finite are skipped. */
    void setPlainValue (juce::RangedAudioParameter* parameter, float plainValue);

    /** Puts every switch and choice on its step and reports every parameter's value. */
    void reportEveryParameter();

    /** One more change of the current sound, after its index and name are set. */
    void countSoundChange() noexcept { soundChanges.fetch_add (1, std::memory_order_release); }

    juce::AudioProcessorValueTreeState& tree;
    std::vector<juce::RangedAudioParameter*> parameters;  // all of them, in layout order
    std::array<juce::RangedAudioParameter*, param::count> parameterAtIndex {};  // by layout index

    juce::String currentName;
    juce::CriticalSection currentNameLock;

    // Posted after a factory preset's last parameter write (release), taken at the
    // start of the next block (acquire), so the render sees the new values whole.
    std::atomic<bool> restartRequested { false };

    std::optional<juce::File> userPresetFolderOverride;

    // Bumped after the last write of a load, INIT or restore (release; read with acquire).
    std::atomic<juce::uint32> soundChanges { 0 };

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};

} // namespace quoril
