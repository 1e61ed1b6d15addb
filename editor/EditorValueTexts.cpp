#include "PluginEditor.h"

void VH_QuorilAudioProcessorEditor::installValueTexts()
{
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
