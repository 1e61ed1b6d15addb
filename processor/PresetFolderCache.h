/*
    The listing of a user presets folder, kept from one call to the next: each
    preset file's name, category and parameter writes with the file's identity
    (device, inode, type, size, link count, modification and change times), so
    that a listing reads and parses only the files that are new or changed.

    The listing's rules: the names directly in the folder that match "*.xml"
    without regard to case and are UTF-8 text, in ascending order of their full paths compared
    without regard to case (ties by case, so the order is total); of these, the
    regular files (a link to one is fine) that readPresetFile accepts. An entry's
    name is its presetName (even empty) or the file's stem; its category is its
    presetCategory or "User"; its parameter writes are parameterWritesOf its root
    (about 1 KB per preset), so that loading a listed preset reads no file when it
    has not changed.

    How changes are seen, with one rule on every file system (no file events:
    they miss writes through mmap, through other names and under bind mounts, and
    are lost with their queue):
    - A listing stats the folder once. When the folder is another one (device,
      inode or birth time differ), or its times differ from the last reading, or
      were too recent then to prove that nothing followed, its names are read
      again: a name added, removed or renamed, or pointing to another inode (a
      file replaced by a rename), is examined. Symbolic links, and files with
      other names elsewhere, are examined on every listing: they change without
      a change in the folder.
    - A listing that examines every file (when the window or the PRESETS menu
      opens) stats each entry as well, and sees changes made in place, through
      mmap, through a hard link made later, or by a file mounted over a preset.
      A large folder's entries are statted by up to four threads at once (a
      system call each is the whole cost); the calling thread waits for them.
    - Loading a listed preset stats its file first (refreshedPreset): what is
      loaded is what the file holds then.
    Examining is a stat: a file whose identity differs is parsed again. A file
    whose times lie within two seconds of the listing that parsed it may change
    again without a visible difference (file systems keep times as coarse as two
    seconds, and writes within one step of the clock leave them alike), so it is
    parsed again the next time it is examined; so are the folder's names.

    Every call is guarded by the cache's own mutex. The message thread lists; the
    audio thread never does (file I/O).
*/
#pragma once

#include "UserPresets.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace quoril::userpresets
{

/** One readable preset file of a listing, with what loading it writes. */
struct ListedPreset
{
    juce::File file;
    juce::String name;
    juce::String category;
    std::shared_ptr<const std::vector<ParameterWrite>> writes;
};

using Listing = std::vector<ListedPreset>;

/** How much a listing looks at. */
enum class Examination
{
    /** One stat of the folder; its names when it changed (box steps, loads). */
    folder,

    /** The folder and a stat of every entry (opening the window or the menu). */
    everyFile
};

class PresetFolderCache
{
public:
    explicit PresetFolderCache (const juce::File& folder);
    ~PresetFolderCache();

    /** The folder's readable presets, in listing order; empty when the folder is
        missing or not a folder. The listing is never changed later. */
    std::shared_ptr<const Listing> list (Examination how = Examination::everyFile);

    /** The preset at that entry's file as the file stands now: the same entry when
        the file is unchanged, else the file parsed again; no writes when it can no
        longer be read. */
    ListedPreset refreshed (const ListedPreset& preset);

    const juce::File& getFolder() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (PresetFolderCache)
};

/** The readable presets of a folder, from a cache per folder kept for the whole
    process (the most recently listed folders only). An invalid File lists nothing. */
std::shared_ptr<const Listing> currentListing (const juce::File& folder, Examination how = Examination::everyFile);

/** An entry of currentListing (folder) as its file stands now (see
    PresetFolderCache::refreshed). */
ListedPreset refreshedPreset (const juce::File& folder, const ListedPreset& preset);

} // namespace quoril::userpresets
