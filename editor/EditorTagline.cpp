/*
 * The editor's tagline pick, timer tick and overlay painting do nothing here.
 */
#include "PluginEditor.h"

#include "Quotes.h"

void VH_QuorilAudioProcessorEditor::pickTagline (int)
{
}

void VH_QuorilAudioProcessorEditor::timerCallback()
{
}

void VH_QuorilAudioProcessorEditor::paintOverChildren (juce::Graphics&)
{
}
