#include "PluginEditor.h"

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
        const auto user = audioProcessor.getUserPresets();

        for (size_t j = 0; j < user.size(); ++j)
            if (user[j].name.isNotEmpty())
                presetBox.addItem (user[j].name, 10000 + (int) j);
    }

    presetBox.setTextWhenNothingSelected ("Select Preset...");
}

void VH_QuorilAudioProcessorEditor::comboBoxChanged (juce::ComboBox*)
{
}

void VH_QuorilAudioProcessorEditor::stepPresetBox (int)
{
}

void VH_QuorilAudioProcessorEditor::showPresetsMenu()
{
}

void VH_QuorilAudioProcessorEditor::handlePresetsMenuResult (int)
{
}

void VH_QuorilAudioProcessorEditor::resetAllParameters()
{
}

void VH_QuorilAudioProcessorEditor::loadFirstPreset()
{
}
