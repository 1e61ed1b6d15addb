#include "PluginEditor.h"

namespace
{
    // A child that must exist but is never seen sits one pixel square above the window.
    const juce::Rectangle<int> parked { 0, -100, 1, 1 };
}

void VH_QuorilAudioProcessorEditor::resized()
{
    // Fixed pixel positions on the 1536 x 860 panel; the few that depend on the
    // size follow the width w and height h. The painted panels and captions are
    // drawn to match these rectangles.
    const int w = getWidth();
    const int h = getHeight();
    const int third = (w - 96) / 3;      // one of the three bottom panels: 480
    const int half = (w - 1270) / 2;     // one mixer column: 133

    taglineButton.setBounds (w / 2 - 200, 6, 400, 60);
    taglineButton.toFront (false);       // the header's click area lies over everything
    categoryBox.setBounds (parked);

    // The preset bar.
    prevPresetButton.setBounds (38, 71, 28, 28);
    presetsButton.setBounds (70, 71, 80, 28);
    presetBox.setBounds (154, 71, 480, 28);
    nextPresetButton.setBounds (638, 71, 28, 28);
    saveButton.setBounds (670, 71, 60, 28);
    initButton.setBounds (734, 71, 60, 28);
    submitButton.setBounds (798, 71, 70, 28);
    colourButton.setBounds (872, 71, 90, 28);
    firstPresetButton.setBounds (parked);

    // The on-screen keyboard: its 52 white keys span the width.
    keyboard.setBounds (0, h - 80, w, 80);
    keyboard.setKeyWidth ((float) w * 0.01923077f);

    // Oscillators.
    osc1WaveBox.setBounds (44, 134, 137, 26);
    osc2WaveBox.setBounds (197, 134, 137, 26);
    osc1LevelKnob.setBounds (44, 223, 86, 52);
    osc2LevelKnob.setBounds (146, 223, 86, 52);
    subLevelKnob.setBounds (248, 223, 86, 52);
    osc1CoarseKnob.setBounds (44, 312, 86, 52);
    osc2CoarseKnob.setBounds (146, 312, 86, 52);
    noiseLevelKnob.setBounds (248, 312, 86, 52);
    osc1FineKnob.setBounds (44, 401, 86, 52);
    osc2FineKnob.setBounds (146, 401, 86, 52);
    unisonKnob.setBounds (248, 401, 86, 52);
    noiseTypeBox.setBounds (44, 503, 86, 26);
    unisonDetuneKnob.setBounds (163, 490, 52, 52);

    // Filter.
    cutoffKnob.setBounds (437, 134, 110, 110);
    resoKnob.setBounds (460, 280, 64, 64);
    envAmtKnob.setBounds (398, 371, 86, 64);
    keyTrackKnob.setBounds (500, 371, 86, 64);
    overdriveKnob.setBounds (398, 488, 86, 64);
    driveKnob.setBounds (500, 488, 86, 64);
    bassLockDriveKnob.setBounds (parked);

    // The two envelopes.
    filterAttackKnob.setBounds (667, 134, 56, 56);
    filterDecayKnob.setBounds (667, 238, 56, 56);
    filterSustainKnob.setBounds (667, 342, 56, 56);
    filterReleaseKnob.setBounds (667, 446, 56, 56);
    fenvPitchKnob.setBounds (667, 550, 56, 56);
    ampAttackKnob.setBounds (821, 134, 56, 56);
    ampDecayKnob.setBounds (821, 238, 56, 56);
    ampSustainKnob.setBounds (821, 342, 56, 56);
    ampReleaseKnob.setBounds (821, 446, 56, 56);
    ampGainKnob.setBounds (821, 550, 56, 56);

    // LFO and sub boost; rate and division share one place.
    lfoWaveBox.setBounds (958, 134, 128, 26);
    lfoSyncButton.setBounds (1090, 134, 56, 26);
    lfoRateKnob.setBounds (958, 223, 86, 64);
    lfoDivisionKnob.setBounds (958, 223, 86, 64);
    lfoDepthKnob.setBounds (1060, 223, 86, 64);
    lfoFilterKnob.setBounds (958, 312, 86, 64);
    lfoPitchKnob.setBounds (1060, 312, 86, 64);
    lfoAmpKnob.setBounds (1020, 401, 64, 64);
    subBoostKnob.setBounds (958, 490, 86, 64);
    subFreqKnob.setBounds (1060, 490, 86, 64);
    panKnob.setBounds (parked);
    noiseLevelKnob2.setBounds (parked);

    // Mixer: two columns.
    widthKnob.setBounds (1210, 134, half, 64);
    spreadKnob.setBounds (1226 + half, 134, half, 64);
    glideKnob.setBounds (1210, 282, half, 64);
    driftKnob.setBounds (1226 + half, 282, half, 64);
    masterVolKnob.setBounds (1210, 430, half, 64);
    limiterKnob.setBounds (1226 + half, 430, half, 64);
    legatoButton.setBounds (1210, 578, w - 1254, 28);
    masterTuneKnob.setBounds (parked);

    // The third bottom panel: note repeat, PRO and the scale selector.
    repeatOnButton.setBounds (2 * third + 88, 680, 40, 28);
    repeatLatchButton.setBounds (2 * third + 132, 680, 56, 28);
    repeatRateBox.setBounds (2 * third + 196, 684, 80, 24);
    repeatOctaveKnob.setBounds (2 * third + 282, 678, 48, 48);
    repeatGateKnob.setBounds (2 * third + 336, 678, 48, 48);
    proButton.setBounds (3 * third + 22, 656, 42, 20);
    scaleBox.setBounds (3 * third - 52, 656, 70, 20);
}
