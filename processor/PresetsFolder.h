/*
    Where the user presets folder is: VARNHOLTPLUGINS/QUORIL/Presets in the
    per-user application data folder, found from the user's home folder.

    On Linux the home folder is read here from the environment, not through the
    framework's "~", which takes HOME as it stands and reads its bytes as UTF-8
    without a check:
    - HOME when it is set and not empty, else the home folder of the user's
      entry in the system's user database. An empty HOME counts as an unset one
      (as for the XDG folders): taken as it stands it put the folder at
      /.config, at the root of the file system.
    - A home folder whose name is not UTF-8 text gives no presets folder at all,
      and says why. The framework's paths are text: such bytes come out of its
      path handling as other names (the parent of a file in the folder is no
      longer the folder, so a listed preset could not be loaded and nothing
      could be saved), and some of them (a Latin-1 'à' before other bytes) end
      its reading of the text early, so that the copy it makes overruns its
      buffer. So is one that is not an absolute path.
*/
#pragma once

#include <juce_core/juce_core.h>

namespace quoril::userpresets
{

/** A folder, or why there is none. */
struct FolderLocation
{
    juce::File folder;    // an invalid File when there is none
    juce::String reason;  // why there is none; empty when there is one
};

/** The user's home folder: HOME when it is set and not empty, else the user's
    entry in the user database; none (with the reason) when neither names one,
    or the one named is not UTF-8 text or not an absolute path. */
FolderLocation homeFolder();

/** The per-user application data folder of a home folder, by the framework's
    rule on Linux: the folder that an XDG_CONFIG_HOME line of
    .config/user-dirs.dirs names ("$HOME" standing for the home folder), when
    it is an absolute path to a folder, else .config. */
juce::File applicationDataFolderIn (const juce::File& home);

/** VARNHOLTPLUGINS/QUORIL/Presets under an application data folder; an invalid File
    when that folder is empty or not an absolute path. */
juce::File presetsFolderIn (const juce::File& applicationDataFolder);

/** The presets folder in the per-user application data folder (on Linux, that
    of homeFolder(); elsewhere the framework's), or why there is none. */
FolderLocation defaultPresetsFolder();

} // namespace quoril::userpresets
