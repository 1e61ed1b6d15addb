/*
 * Paints the editor background one solid near-black colour; drawSection draws nothing.
 */
#include "PluginEditor.h"

void VH_QuorilAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF0A0A0A));
}

void VH_QuorilAudioProcessorEditor::drawSection (juce::Graphics&, juce::Rectangle<int>, const juce::String&)
{
}
