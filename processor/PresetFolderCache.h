/*
    The listing of a user presets folder, kept from one call to the next: each
    preset file's name, category and parameter writes with the file's identity
    (device, inode, type, size, modification and change times), so that a listing
    reads and parses only the files that are new or changed.

    The listing's rules: the names directly in the folder that match "*.xml"
    without regard to case, in ascending order of their full paths compared
    without regard to case (ties by case, so the order is total); of these, the
    regular files (a link to one is fine) that readPresetFile accepts. An entry's
    name is its presetName (even empty) or the file's stem; its category is its
    presetCategory or "User"; its parameter writes are parameterWritesOf its root
    (about 1 KB per preset), so that loading a listed preset reads no file.

    How changes are seen:
    - Through the kernel's file events (inotify) on the folder, watched from before
      the first scan. Each listing drains them with non-blocking reads (one read
      that finds nothing when nothing happened) and examines only the files they
      name. A lost event queue (overflow) or a lost watch (the folder deleted, moved
      or unmounted) means a full scan.
    - Where events cannot be had (no inotify instance or watch left) or trusted
      (network, FUSE and 9p file systems, which do not report changes made
      elsewhere), or where the caller asks for none, every listing reads the
      folder and examines every entry.
    - Symbolic links, and files with other names elsewhere, change without an event
      in this folder: they are examined on every listing.
    - A stat of the folder itself on every listing catches a folder deleted, or
      replaced under the same path.
    Examining is a stat: a file whose identity differs, or that an event named, is
    parsed again. A file whose times lie within the file system's timestamp
    resolution plus two seconds of the listing that parsed it may change again
    without a visible difference, so it is parsed again the next time it is
    examined.

    Each cache holds one inotify instance while it watches. Every call is guarded
    by the cache's own mutex. The message thread lists; the audio thread never
    does (file I/O).
*/
#pragma once

#include "UserPresets.h"

#include <juce_core/juce_core.h>

#include <chrono>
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

class PresetFolderCache
{
public:
    struct Options
    {
        /** Follows the folder through file events where they can be trusted; when
            false, every listing reads the folder and stats every entry. */
        bool useFileEvents = true;

        /** How finely the file system keeps file times: identities compare the
            times in steps of this size, and a file parsed within it (plus two
            seconds) of its times is parsed again when next examined. */
        std::chrono::nanoseconds timestampResolution { 1 };
    };

    /** What the cache has done so far: full scans of the folder and files parsed. */
    struct Activity
    {
        int fullScans = 0;
        int filesParsed = 0;
    };

    explicit PresetFolderCache (const juce::File& folder, Options options);
    explicit PresetFolderCache (const juce::File& folder) : PresetFolderCache (folder, Options()) {}
    ~PresetFolderCache();

    /** The folder's readable presets as they stand now, in listing order; empty when
        the folder is missing or not a folder. The listing is never changed later. */
    std::shared_ptr<const Listing> list();

    /** True when the last listing followed the folder through file events. */
    bool isFollowingEvents() const;

    Activity getActivity() const;

    const juce::File& getFolder() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (PresetFolderCache)
};

/** The readable presets of a folder as they stand now, from a cache per folder
    kept for the whole process (the most recently listed folders only). An
    invalid File lists nothing. */
std::shared_ptr<const Listing> currentListing (const juce::File& folder);

} // namespace quoril::userpresets
