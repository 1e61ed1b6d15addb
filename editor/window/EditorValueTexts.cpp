#include "PluginEditor.h"

#include "processor/engine/TempoDivisions.h"

#include <cmath>

namespace
{
    /** The cutoff in Hz: whole hertz below 1 kHz (truncated), kilohertz to one decimal from there. */
    juce::String cutoffText (double hz)
    {
        if (hz >= 1000.0)
            return juce::String (hz * 0.001, 1) + " kHz";

        const auto whole = std::isfinite (hz) ? (int) juce::jmax (hz, -1.0e9) : 0;
        return juce::String (whole) + " Hz";
    }

    /** The LFO division's name: the value truncated to a whole index, limited to the table. */
    juce::String lfoDivisionText (double value)
    {
        const auto index = std::isfinite (value) ? (int) juce::jlimit (-1.0, 15.0, value) : 0;
        return quoril::lfoDivisionName (index);
    }
} // namespace

void VH_QuorilAudioProcessorEditor::installValueTexts()
{
    // Runs after the two knobs' attachments, which install their parameters' own
    // texts: a conversion set before them would be replaced.
    cutoffKnob.textFromValueFunction = cutoffText;
    lfoDivisionKnob.textFromValueFunction = lfoDivisionText;
}

void VH_QuorilAudioProcessorEditor::lfoSyncChanged()
{
    // The rate and division knobs share one place: the switch decides which is seen,
    // and the caption under them follows on the repaint.
    const bool on = lfoSyncButton.getToggleState();
    lfoRateKnob.setVisible (! on);
    lfoDivisionKnob.setVisible (on);
    repaint();
}
