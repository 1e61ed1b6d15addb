/*
 * Editor handlers for dialogs and buttons, all empty except closeOpenWindows, which deletes each
 * window still alive and then empties the list.
 */
#include "PluginEditor.h"

void VH_QuorilAudioProcessorEditor::buttonClicked (juce::Button*)
{
}

void VH_QuorilAudioProcessorEditor::savePresetResult (int, juce::AlertWindow*)
{
}

void VH_QuorilAudioProcessorEditor::submitPresetRequest (int, juce::AlertWindow*)
{
}

void VH_QuorilAudioProcessorEditor::showAboutPanel()
{
}

void VH_QuorilAudioProcessorEditor::openFullEdition()
{
}

void VH_QuorilAudioProcessorEditor::closeOpenWindows()
{
    // Entries whose window has already gone are skipped.
    for (auto& window : openWindows)
        if (auto* w = window.getComponent())
            delete w;

    openWindows.clear();
}
