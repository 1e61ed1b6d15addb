#include "PluginEditor.h"

#include "PresetMenus.h"

using namespace quoril::editor;

namespace
{
    // What the box shows with nothing selected after a fill.
    const char* const selectPresetText = "Select Preset...";
}

void VH_QuorilAudioProcessorEditor::populatePresetBox (const juce::String& category)
{
    // The factory presets of the category in list order, then, for "All" and
    // "User", every user preset in listing order. Empty names are left out; a
    // user preset's id stays 10000 + its position in the listing.
    presetBox.clear (juce::dontSendNotification);

    const auto factory = VH_QuorilAudioProcessor::getFactoryPresets();

    for (size_t i = 0; i < factory.size(); ++i)
        if ((category == "All" || factory[i].category == category) && factory[i].name.isNotEmpty())
            presetBox.addItem (factory[i].name, (int) i + 1);

    if (category == "All" || category == "User")
    {
        const auto user = audioProcessor.getPresetManager().getUserPresetListing();

        for (size_t j = 0; j < user->size(); ++j)
            if ((*user)[j].name.isNotEmpty())
                presetBox.addItem ((*user)[j].name, firstUserBoxId + (int) j);
    }

    presetBox.setTextWhenNothingSelected (selectPresetText);
}

void VH_QuorilAudioProcessorEditor::comboBoxChanged (juce::ComboBox* box)
{
    // Runs after a pick in the drop-down, after each step of the box's own arrow
    // keys and after a selection made with notification by previous/next or the
    // first-preset button. Only a factory pick here changes the tagline.
    if (box != &presetBox)
        return;

    const int id = presetBox.getSelectedId();
    const auto name = presetBox.getText();
    auto loaded = juce::Result::ok();

    if (id >= firstUserBoxId)
    {
        loaded = loadUserPresetShownAs (audioProcessor, id - firstUserBoxId, name);
        rememberOwnPresetChange();
    }
    else if (id >= 1 && id <= (int) VH_QuorilAudioProcessor::getFactoryPresets().size())
    {
        audioProcessor.loadFactoryPreset (id - 1);
        rememberOwnPresetChange();
        pickTagline (id - 1);
    }

    // From now on the arrow keys step through the box by its own key handling.
    if (presetBox.isShowing())
        requestKeyboardFocus (presetBox);

    // Last, so that the message keeps the focus. The box stays on the item, so
    // that the next step goes on past it.
    showIfLoadFailed (name, loaded);
}

void VH_QuorilAudioProcessorEditor::stepPresetBox (int direction)
{
    // Wraps at both ends, within the box's current filter; the box's notification
    // loads the preset afterwards. A box of one item has nowhere to go.
    const int selected = presetBox.getSelectedItemIndex();
    const int target = steppedPosition (selected, presetBox.getNumItems(), direction);

    if (target < 0 || target == selected)
        return;

    presetBox.setSelectedId (presetBox.getItemId (target), juce::sendNotificationAsync);
}

void VH_QuorilAudioProcessorEditor::showPresetsMenu()
{
    const auto user = audioProcessor.getUserPresets();
    auto menu = buildPresetsMenu (VH_QuorilAudioProcessor::getFactoryPresets(), user, presetBox.getSelectedId());

    // The names the user items showed, to find the chosen one again when it comes back.
    juce::StringArray userNames;
    for (const auto& preset : user)
        userNames.add (preset.name);

    showMenuAt (std::move (menu), presetsButton,
                [this, userNames] (int result) { handlePresetsMenuResult (result, userNames); });
}

void VH_QuorilAudioProcessorEditor::handlePresetsMenuResult (int result, const juce::StringArray& userNamesShown)
{
    // A pick from the menu never notifies the box: the tagline and the keyboard
    // focus stay as they are.
    if (result <= 0)
        return;

    if (result < firstUserMenuId)
    {
        const int index = result - 1;
        audioProcessor.loadFactoryPreset (index);
        rememberOwnPresetChange();

        const auto factory = VH_QuorilAudioProcessor::getFactoryPresets();

        if (index < (int) factory.size())
        {
            // The box now lists the preset's own category (the empty text for "Other").
            populatePresetBox (factory[(size_t) index].category);
            presetBox.setSelectedId (result, juce::dontSendNotification);
        }

        return;
    }

    const int position = result - firstUserMenuId;

    if (position >= userNamesShown.size())
        return;

    const auto& name = userNamesShown[position];

    // The box is not refilled: it selects its first item of that name, else shows
    // the name with nothing selected.
    const auto loaded = loadUserPresetShownAs (audioProcessor, position, name);

    if (loaded.wasOk())
    {
        rememberOwnPresetChange();
        presetBox.setText (name, juce::dontSendNotification);
    }

    showIfLoadFailed (name, loaded);
}

void VH_QuorilAudioProcessorEditor::resetAllParameters()
{
    // Every parameter back to its default, each reported to the host as it now
    // holds it; no preset is loaded, so the processor still names the last one loaded.
    audioProcessor.getPresetManager().resetToDefaults();
    rememberOwnPresetChange();

    presetBox.setTextWhenNothingSelected ("INIT");
    presetBox.setSelectedId (0, juce::dontSendNotification);
}

void VH_QuorilAudioProcessorEditor::loadFirstPreset()
{
    // When item 1 becomes selected, the box's notification loads it once more and
    // picks a tagline.
    audioProcessor.loadFactoryPreset (0);
    rememberOwnPresetChange();
    presetBox.setSelectedId (1, juce::sendNotification);
}

void VH_QuorilAudioProcessorEditor::rememberOwnPresetChange()
{
    // This window shows what it loaded itself (its INIT shows "INIT", not the
    // preset the processor still names), so its own changes count as shown.
    shownSoundChanges = audioProcessor.getPresetManager().getSoundChangeCount();
}

void VH_QuorilAudioProcessorEditor::followCurrentPreset()
{
    // A host's restore (undo, a project snapshot, a compare), or a preset load or
    // INIT that did not come from this window, moved the count on: the box shows
    // the processor's current preset as a new window would, within its current
    // items. Nothing is loaded and the box does not notify, so the host hears of
    // nothing and the tagline stays.
    if (audioProcessor.getPresetManager().getSoundChangeCount() == shownSoundChanges)
        return;

    presetBox.setSelectedId (0, juce::dontSendNotification);
    presetBox.setTextWhenNothingSelected (selectPresetText);
    showCurrentPreset();
}
