/*
    The preset bar's pieces that need no window: the ids the preset box and the
    PRESETS menu give presets, the menu's structure, the previous/next step and
    the way a user preset picked by its shown name is found again in the folder.

    A factory preset at index i is item i + 1 in both the box and the menu; a user
    preset at position j of the sorted folder listing is item 10000 + j in the box
    and 30000 + j in the menu. Message thread only.
*/
#pragma once

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace quoril::editor
{

constexpr int firstUserBoxId = 10000;
constexpr int firstUserMenuId = 30000;

/** The PRESETS menu: "All", then "Tamsk", then the other factory categories in
    code-point order (an empty category listed as "Other"), then "User" when there
    are user presets. The factory preset whose id is currentBoxId is ticked, in
    "All" and in its category, and so is its category's entry. */
juce::PopupMenu buildPresetsMenu (const std::vector<FactoryPreset>& factory,
                                  const std::vector<FactoryPreset>& user,
                                  int currentBoxId);

/** The position previous (direction < 0) or next (direction > 0) steps to in a list
    of numItems items whose selected position is selected (-1 for none), wrapping
    at both ends; -1 when the list is empty. */
int steppedPosition (int selected, int numItems, int direction) noexcept;

/** Where the user preset shown as `name`, which stood at `position` when it was
    listed, stands in `listing` now: that position when its name still matches,
    else the first entry of that name, else -1. Files saved since the listing was
    taken move later entries, so a position alone can name another preset. */
int findUserPreset (const quoril::userpresets::Listing& listing, int position, const juce::String& name);

/** Loads the user preset shown as `name` that stood at `position` (see
    findUserPreset) from the folder's current listing. When no preset of that name
    is there any more, or its file can no longer be read, nothing is loaded and the
    result says why. */
juce::Result loadUserPresetShownAs (VH_QuorilAudioProcessor& processor, int position, const juce::String& name);

} // namespace quoril::editor
