/*
 * Of the editor's theme handling, only the chosen theme index is kept; the colour menu and key
 * handling do nothing.
 */
#include "PluginEditor.h"

void VH_QuorilAudioProcessorEditor::applyTheme (int index)
{
    // Out-of-range indices are clamped, so 12 gives 9 and -1 gives 0.
    themeIndex = juce::jlimit (0, 9, index);
}

void VH_QuorilAudioProcessorEditor::showColourMenu()
{
}

void VH_QuorilAudioProcessorEditor::handleColourMenuResult (int)
{
}

bool VH_QuorilAudioProcessorEditor::keyPressed (const juce::KeyPress&)
{
    return false;
}
