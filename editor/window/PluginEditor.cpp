#include "PluginEditor.h"

#include "Quotes.h"
#include "WindowFit.h"
#include "editor/desktop/XErrorShield.h"

namespace
{
    // The first theme's accent, which the window's own colours start from; the
    // theme code recolours the ids that follow the theme.
    constexpr juce::uint32 accent = 0xFF00FF66;

    constexpr float scaleFactors[] = { 0.5f, 0.7f, 1.0f, 1.25f, 1.5f };

    void addItems (juce::ComboBox& box, std::initializer_list<const char*> items)
    {
        int id = 1;
        for (auto* item : items)
            box.addItem (item, id++);
    }

    // A selector whose items are its parameter's own choice texts, ids from 1.
    void addChoiceItems (juce::ComboBox& box, juce::AudioProcessorValueTreeState& tree, const char* parameterId)
    {
        box.addItemList (tree.getParameter (parameterId)->getAllValueStrings(), 1);
    }

    void setColours (juce::Component& c, std::initializer_list<std::pair<int, juce::uint32>> colours)
    {
        for (const auto& [id, argb] : colours)
            c.setColour (id, juce::Colour (argb));
    }
} // namespace

VH_QuorilAudioProcessorEditor::VH_QuorilAudioProcessorEditor (VH_QuorilAudioProcessor& p)
    : AudioProcessorEditor (p),
      audioProcessor (p),
      keyboard (p.keyboardState, juce::KeyboardComponentBase::horizontalKeyboard)
{
    // Before the window is on screen: from then on the host may destroy the window
    // it is embedded in at any moment, and the X errors that follow on the
    // framework's connection must not reach the host's handler.
    quoril::editor::shieldTheHostFromOurXErrors();

    // 1. The scale selector: 100 % is selected before its handler exists, so the
    //    window starts at the host's scale with no choice of its own applied.
    addItems (scaleBox, { "50%", "70%", "100%", "125%", "150%" });
    scaleBox.setSelectedId (3, juce::dontSendNotification);
    setColours (scaleBox, { { juce::ComboBox::backgroundColourId, 0xFF1A2A1E },
                            { juce::ComboBox::textColourId, accent },
                            { juce::ComboBox::outlineColourId, 0xFF333333 },
                            { juce::ComboBox::arrowColourId, accent } });
    scaleBox.onChange = [this] { scaleSelectionChanged(); };
    addAndMakeVisible (scaleBox);

    // 2, 3. The look-and-feel, inherited by every child, with the window's colours.
    setLookAndFeel (&knobLAF);

    for (const auto& [id, argb] : std::initializer_list<std::pair<int, juce::uint32>> {
             { juce::PopupMenu::backgroundColourId, 0xFF0E1210 },
             { juce::PopupMenu::textColourId, accent },
             { juce::PopupMenu::highlightedBackgroundColourId, 0xFF1A2A1E },
             { juce::PopupMenu::highlightedTextColourId, 0xFFFFFFFF },
             { juce::PopupMenu::headerTextColourId, accent },
             { juce::ComboBox::backgroundColourId, 0xFF0E1210 },
             { juce::ComboBox::textColourId, accent },
             { juce::ComboBox::outlineColourId, 0xFF1A2A1E },
             { juce::ComboBox::arrowColourId, accent },
             { juce::AlertWindow::backgroundColourId, 0xFF0E1210 },
             { juce::AlertWindow::textColourId, accent },
             { juce::AlertWindow::outlineColourId, 0xFF1A2A1E },
             { juce::TextEditor::backgroundColourId, 0xFF141414 },
             { juce::TextEditor::textColourId, accent },
             { juce::TextEditor::outlineColourId, 0xFF1A2A1E },
             { juce::TextButton::buttonColourId, 0xFF1A2A1E },
             { juce::TextButton::textColourOffId, accent } })
        knobLAF.setColour (id, juce::Colour (argb));

    // 4. The on-screen keyboard: 88 keys; it never takes the keyboard focus, so
    //    typing never plays it and a click on it leaves the focus where it was.
    keyboard.setAvailableRange (21, 108);
    keyboard.setScrollButtonsVisible (false);
    setColours (keyboard, { { juce::MidiKeyboardComponent::whiteNoteColourId, 0xFFEDE5D5 },
                            { juce::MidiKeyboardComponent::blackNoteColourId, 0xFF222222 },
                            { juce::MidiKeyboardComponent::keySeparatorLineColourId, 0xFF333333 },
                            { juce::MidiKeyboardComponent::keyDownOverlayColourId, 0x8833CC55 } });
    keyboard.setWantsKeyboardFocus (false);
    keyboard.setMouseClickGrabsKeyboardFocus (false);
    addAndMakeVisible (keyboard);

    // 5-13. The preset bar.
    addAndMakeVisible (categoryBox);

    addAndMakeVisible (presetBox);
    setColours (presetBox, { { juce::ComboBox::textColourId, accent },
                             { juce::ComboBox::backgroundColourId, 0xFF141414 },
                             { juce::ComboBox::outlineColourId, 0xFF2A2A2A } });
    populatePresetBox ("All");
    presetBox.addListener (this);

    for (auto* arrow : { &prevPresetButton, &nextPresetButton })
        setColours (*arrow, { { juce::TextButton::buttonColourId, 0x00000000 },
                              { juce::TextButton::textColourOffId, 0x8000FF66 } });
    prevPresetButton.onClick = [this] { stepPresetBox (-1); };
    addAndMakeVisible (prevPresetButton);
    nextPresetButton.onClick = [this] { stepPresetBox (1); };
    addAndMakeVisible (nextPresetButton);

    setColours (presetsButton, { { juce::TextButton::buttonColourId, 0xFF1A1A1A },
                                 { juce::TextButton::textColourOffId, accent } });
    presetsButton.onClick = [this] { showPresetsMenu(); };
    addAndMakeVisible (presetsButton);

    addAndMakeVisible (saveButton);
    saveButton.addListener (this);

    initButton.onClick = [this] { resetAllParameters(); };
    addAndMakeVisible (initButton);

    setColours (submitButton, { { juce::TextButton::buttonColourId, 0xFF1A2A1E },
                                { juce::TextButton::textColourOffId, accent } });
    addAndMakeVisible (submitButton);
    submitButton.addListener (this);

    setColours (firstPresetButton, { { juce::TextButton::buttonColourId, 0xFF1A2A1E },
                                     { juce::TextButton::textColourOffId, accent } });
    firstPresetButton.onClick = [this] { loadFirstPreset(); };
    addAndMakeVisible (firstPresetButton);

    // 14-19. Oscillators, filter, envelopes and LFO.
    addChoiceItems (osc1WaveBox, audioProcessor.apvts, "osc1_wave");     // Saw, Square, Triangle, Sine
    addAndMakeVisible (osc1WaveBox);
    addChoiceItems (osc2WaveBox, audioProcessor.apvts, "osc2_wave");
    addAndMakeVisible (osc2WaveBox);

    for (auto* knob : { &osc1LevelKnob, &osc2LevelKnob, &subLevelKnob, &noiseLevelKnob, &unisonKnob,
                        &osc1CoarseKnob, &osc1FineKnob, &osc2CoarseKnob, &osc2FineKnob, &unisonDetuneKnob,
                        &cutoffKnob, &resoKnob, &envAmtKnob, &keyTrackKnob,
                        &filterAttackKnob, &filterDecayKnob, &filterSustainKnob, &filterReleaseKnob,
                        &ampAttackKnob, &ampDecayKnob, &ampSustainKnob, &ampReleaseKnob, &lfoRateKnob })
        setupKnob (*knob);

    addAndMakeVisible (lfoWaveBox);
    addItems (lfoWaveBox, { "Sine", "Tri", "Sq", "S&H" });   // short forms of the parameter's choices

    for (auto* knob : { &lfoFilterKnob, &lfoPitchKnob, &lfoAmpKnob })
        setupKnob (*knob);

    addAndMakeVisible (lfoSyncButton);
    lfoSyncButton.setClickingTogglesState (true);
    setColours (lfoSyncButton, { { juce::ToggleButton::textColourId, accent },
                                 { juce::ToggleButton::tickColourId, accent } });

    setupKnob (lfoDivisionKnob);
    lfoDivisionKnob.setVisible (false);

    // 20. The sync switch's handler exists before its attachment, whose first
    //     update runs it when the editor opens with sync on.
    lfoSyncButton.onClick = [this] { lfoSyncChanged(); };

    // 21-26. Noise type, note repeat and the remaining knobs.
    addAndMakeVisible (noiseTypeBox);
    addChoiceItems (noiseTypeBox, audioProcessor.apvts, "noise_type");   // White, Pink, Brown

    for (auto* toggle : { &repeatOnButton, &repeatLatchButton })
    {
        addAndMakeVisible (*toggle);
        toggle->setClickingTogglesState (true);
        setColours (*toggle, { { juce::TextButton::buttonColourId, 0xFF1A1A1A },
                               { juce::TextButton::buttonOnColourId, accent },
                               { juce::TextButton::textColourOffId, 0xFFFFFFFF },
                               { juce::TextButton::textColourOnId, 0xFF000000 } });
    }

    addAndMakeVisible (repeatRateBox);
    addChoiceItems (repeatRateBox, audioProcessor.apvts, "note_repeat_rate");   // "FREE", "1/1" .. "1/32 D"

    for (auto* knob : { &repeatOctaveKnob, &repeatGateKnob, &bassLockDriveKnob, &subBoostKnob, &subFreqKnob,
                        &panKnob, &widthKnob, &spreadKnob, &glideKnob, &driveKnob, &masterVolKnob, &driftKnob,
                        &limiterKnob, &noiseLevelKnob2, &overdriveKnob, &ampGainKnob, &lfoDepthKnob, &fenvPitchKnob })
        setupKnob (*knob);

    addAndMakeVisible (legatoButton);
    legatoButton.setClickingTogglesState (true);
    setColours (legatoButton, { { juce::TextButton::buttonColourId, 0xFF1E1E1E },
                                { juce::TextButton::buttonOnColourId, accent },
                                { juce::TextButton::textColourOnId, 0xFF0A0A0A },
                                { juce::TextButton::textColourOffId, accent } });

    // 27-34. The bindings to the parameter tree, in their fixed order.
    auto& tree = audioProcessor.apvts;
    const auto bindBox = [&tree] (auto& attachment, const char* id, juce::ComboBox& box)
    { attachment = std::make_unique<ComboBoxAttachment> (tree, id, box); };
    const auto bindKnob = [&tree] (auto& attachment, const char* id, juce::Slider& knob)
    { attachment = std::make_unique<SliderAttachment> (tree, id, knob); };
    const auto bindButton = [&tree] (auto& attachment, const char* id, juce::Button& button)
    { attachment = std::make_unique<ButtonAttachment> (tree, id, button); };

    bindBox (osc1WaveAttachment, "osc1_wave", osc1WaveBox);
    bindBox (osc2WaveAttachment, "osc2_wave", osc2WaveBox);
    bindBox (lfoWaveAttachment, "lfo_wave", lfoWaveBox);
    bindKnob (osc1LevelAttachment, "osc1_level", osc1LevelKnob);
    bindKnob (osc2LevelAttachment, "osc2_level", osc2LevelKnob);
    bindKnob (osc2CoarseAttachment, "osc2_coarse", osc2CoarseKnob);
    bindKnob (osc2FineAttachment, "osc2_fine", osc2FineKnob);
    bindKnob (subLevelAttachment, "sub_level", subLevelKnob);
    bindKnob (noiseLevelAttachment, "noise_level", noiseLevelKnob);
    bindKnob (unisonAttachment, "unison", unisonKnob);
    bindKnob (unisonDetuneAttachment, "unison_detune", unisonDetuneKnob);
    bindKnob (cutoffAttachment, "filter_cutoff", cutoffKnob);
    bindKnob (resoAttachment, "filter_reso", resoKnob);
    bindKnob (envAmtAttachment, "filter_env_amt", envAmtKnob);
    bindKnob (keyTrackAttachment, "filter_key_track", keyTrackKnob);
    bindKnob (filterAttackAttachment, "filter_attack", filterAttackKnob);
    bindKnob (filterDecayAttachment, "filter_decay", filterDecayKnob);
    bindKnob (filterSustainAttachment, "filter_sustain", filterSustainKnob);
    bindKnob (filterReleaseAttachment, "filter_release", filterReleaseKnob);
    bindKnob (ampAttackAttachment, "amp_attack", ampAttackKnob);
    bindKnob (ampDecayAttachment, "amp_decay", ampDecayKnob);
    bindKnob (ampSustainAttachment, "amp_sustain", ampSustainKnob);
    bindKnob (ampReleaseAttachment, "amp_release", ampReleaseKnob);
    bindKnob (lfoRateAttachment, "lfo_rate", lfoRateKnob);
    bindKnob (lfoFilterAttachment, "lfo_filter", lfoFilterKnob);
    bindKnob (lfoPitchAttachment, "lfo_pitch", lfoPitchKnob);
    bindKnob (lfoAmpAttachment, "lfo_amp", lfoAmpKnob);
    bindButton (lfoSyncAttachment, "lfo_sync", lfoSyncButton);
    bindKnob (lfoDivisionAttachment, "lfo_division", lfoDivisionKnob);

    // 28. After the cutoff and division attachments, which install the
    //     parameters' own texts on their knobs.
    installValueTexts();

    bindBox (noiseTypeAttachment, "noise_type", noiseTypeBox);
    bindKnob (glideAttachment, "glide", glideKnob);
    bindButton (legatoAttachment, "legato", legatoButton);
    bindKnob (driveAttachment, "drive", driveKnob);
    bindKnob (masterVolAttachment, "master_vol", masterVolKnob);
    bindKnob (driftAttachment, "drift", driftKnob);
    bindKnob (overdriveAttachment, "overdrive", overdriveKnob);
    bindKnob (ampGainAttachment, "amp_gain", ampGainKnob);
    bindKnob (lfoDepthAttachment, "lfo_depth", lfoDepthKnob);
    bindKnob (limiterAttachment, "limiter", limiterKnob);
    bindKnob (noiseLevelAttachment2, "noise_level", noiseLevelKnob2);
    bindKnob (fenvPitchAttachment, "fenv_pitch", fenvPitchKnob);
    bindKnob (osc1CoarseAttachment, "osc1_coarse", osc1CoarseKnob);
    bindKnob (osc1FineAttachment, "osc1_fine", osc1FineKnob);

    // 30. The suffix survives the attachment made after it.
    setupKnob (masterTuneKnob);
    masterTuneKnob.setTextValueSuffix (" ct");
    bindKnob (masterTuneAttachment, "master_tune", masterTuneKnob);

    bindKnob (panAttachment, "pan", panKnob);
    bindKnob (widthAttachment, "width", widthKnob);
    bindKnob (spreadAttachment, "spread", spreadKnob);

    // 32. The theme button, then the first theme over everything built so far.
    setColours (colourButton, { { juce::TextButton::buttonColourId, 0xFF1A1A1A },
                                { juce::TextButton::textColourOffId, accent } });
    colourButton.setWantsKeyboardFocus (true);
    colourButton.onClick = [this] { showColourMenu(); };
    addAndMakeVisible (colourButton);
    applyTheme (0);

    bindKnob (bassLockDriveAttachment, "bass_lock_drive", bassLockDriveKnob);
    bindKnob (subBoostAttachment, "sub_boost", subBoostKnob);
    bindKnob (subFreqAttachment, "sub_freq", subFreqKnob);

    bindButton (repeatOnAttachment, "note_repeat_on", repeatOnButton);
    bindBox (repeatRateAttachment, "note_repeat_rate", repeatRateBox);
    bindButton (repeatLatchAttachment, "note_repeat_latch", repeatLatchButton);
    bindKnob (repeatOctaveAttachment, "note_repeat_octave", repeatOctaveKnob);
    bindKnob (repeatGateAttachment, "note_repeat_gate", repeatGateKnob);

    // 35. The opening line: a random quote.
    taglineText = quoteList[taglineRandom->nextInt (quoteList.size())];
    taglineAlpha = 1.0f;
    taglineProgress = 0.5f;

    // 36, 37. The invisible click area over the header, and PRO. The framework's
    //         button drawing also strokes an outline in the combo-box outline
    //         colour: transparent too, so nothing is drawn over the painted header.
    setColours (taglineButton, { { juce::TextButton::buttonColourId, 0x00000000 },
                                 { juce::TextButton::buttonOnColourId, 0x00000000 },
                                 { juce::TextButton::textColourOffId, 0x00000000 },
                                 { juce::TextButton::textColourOnId, 0x00000000 },
                                 { juce::ComboBox::outlineColourId, 0x00000000 } });
    taglineButton.setOpaque (false);
    taglineButton.onClick = [this] { showAboutPanel(); };
    addAndMakeVisible (taglineButton);

    setColours (proButton, { { juce::TextButton::buttonColourId, 0xFF1A2A1E },
                             { juce::TextButton::textColourOffId, accent } });
    proButton.onClick = [this] { openFullEdition(); };
    addAndMakeVisible (proButton);

    // 38-41.
    showCurrentPreset();
    startTimer (33);
    setResizable (false, false);
    setSize (layoutWidth, layoutHeight);
}

VH_QuorilAudioProcessorEditor::~VH_QuorilAudioProcessorEditor()
{
    stopTimer();

    // A key the mouse still holds on the on-screen keyboard is released, or its
    // note would sound on after the window has gone. (The keyboard never has the
    // focus, so the framework's release on focus loss is called here directly; it
    // releases only the keys this keyboard pressed, never the host's notes.)
    keyboard.focusLost (juce::Component::focusChangedDirectly);

    // Dialogs, the about panel and menus drawn with this window's look-and-feel
    // close with it; the members then go in reverse order, bindings first.
    closeOpenWindows();
    setLookAndFeel (nullptr);
}

//==============================================================================
void VH_QuorilAudioProcessorEditor::setupKnob (VHPKnob& knob)
{
    addAndMakeVisible (knob);
    prepareKnob (knob);
}

void VH_QuorilAudioProcessorEditor::showCurrentPreset()
{
    // Shows the processor's current preset without loading anything: the factory
    // entry when index and name agree and the box lists it, else the first item
    // with that name, else the name itself as the box's text, else the first item.
    // Expects nothing selected. The change count is read first, so a change made
    // meanwhile still counts as not shown.
    shownSoundChanges = audioProcessor.getPresetManager().getSoundChangeCount();
    const int index = audioProcessor.currentPresetIndex.load();
    const auto name = audioProcessor.getCurrentPresetName();
    const auto presets = VH_QuorilAudioProcessor::getFactoryPresets();

    if (index >= 0 && index < (int) presets.size() && presets[(size_t) index].name == name
        && presetBox.indexOfItemId (index + 1) >= 0)
    {
        presetBox.setSelectedId (index + 1, juce::dontSendNotification);
        return;
    }

    // One pass over the items: the box's look-ups by position each walk the list.
    for (juce::PopupMenu::MenuItemIterator items (*presetBox.getRootMenu()); items.next();)
    {
        const auto& item = items.getItem();

        if (item.itemID != 0 && item.text == name)
        {
            presetBox.setSelectedId (item.itemID, juce::dontSendNotification);
            return;
        }
    }

    if (name.isNotEmpty())
        presetBox.setTextWhenNothingSelected (name);
    else
        presetBox.setSelectedId (1, juce::dontSendNotification);
}

void VH_QuorilAudioProcessorEditor::focusOfChildComponentChanged (FocusChangeType cause)
{
    focusKeeper.focusChanged (cause);
}

//==============================================================================
void VH_QuorilAudioProcessorEditor::scaleSelectionChanged()
{
    const auto i = juce::jlimit (0, 4, scaleBox.getSelectedId() - 1);
    userScale = scaleFactors[(size_t) i];
    applyScale();
}

void VH_QuorilAudioProcessorEditor::setScaleFactor (float newScale)
{
    hostScale = newScale;
    applyScale();
}

void VH_QuorilAudioProcessorEditor::applyScale()
{
    // The framework keeps the transform equal to the scale it was last given, so it
    // is always given the product of the host's scale and the user's choice, or the
    // largest scale below it at which the window still fits on its display (the
    // selector keeps showing the user's choice). On no display yet (a host may set
    // its scale before it shows the window), the product is given as it is, and
    // fitted once the window is on one.
    givenScale = quoril::editor::largestScaleThatFits (hostScale * userScale, layoutSize(), roomOnScreen());
    AudioProcessorEditor::setScaleFactor (givenScale);
}

quoril::editor::ScreenRoom VH_QuorilAudioProcessorEditor::roomOnScreen()
{
    auto room = quoril::editor::screenRoomFor (*this, layoutSize(), hostSurround);

    // While the window manager may still frame the window, room is left for a
    // usual frame (a title bar and borders), so that the window is not shown with
    // its frame past the work area; the window manager then places it inside.
    if (! room.frameKnown && screenChecksLeft > 0)
        room.frame = { 48, 8, 8, 8 };

    return room;
}

void VH_QuorilAudioProcessorEditor::keepTheLayoutsSize()
{
    // The window is not resizable, yet a host may size the view: an XEmbed socket
    // (GTK's, in Ardour) sizes the window it holds to its own allocation, which is
    // 1 x 1 before it is laid out, and the framework's wrapper then resizes this
    // component to match, where the host's window follows it down to its own bar.
    // The panel goes back to the layout's size, which tells the host the view's
    // size again. A host that keeps imposing a size of its own is left to it after
    // a few tries (until the window is put elsewhere).
    if (getWidth() == layoutWidth && getHeight() == layoutHeight)
    {
        sizeRestoresLeft = maxSizeRestores;
        return;
    }

    if (sizeRestoresLeft <= 0)
        return;

    --sizeRestoresLeft;
    setSize (layoutWidth, layoutHeight);
}

void VH_QuorilAudioProcessorEditor::parentHierarchyChanged()
{
    // About two seconds of ticks for the window manager to frame the window and
    // for the host to fit its own window around the view; what the host's window
    // added around the view before is no guide to the new one.
    hostSurround.reset();
    sizeRestoresLeft = maxSizeRestores;
    screenChecksLeft = 60;
    fitToScreen();
}

void VH_QuorilAudioProcessorEditor::fitToScreen()
{
    // The same fit as a change of scale makes, once the window is on a display and
    // again at each tick for two seconds (after which no frame told is taken to be
    // none): the window manager tells the frame, and the host resizes its own
    // window after the view, some time later. Where the scale fits, nothing is
    // done: the framework is not told the same scale again.
    if (screenChecksLeft <= 0 || getPeer() == nullptr)
        return;

    --screenChecksLeft;
    const auto room = roomOnScreen();

    if (room.workArea.isEmpty())
        return;

    if (const auto fitting = quoril::editor::largestScaleThatFits (hostScale * userScale, layoutSize(), room); fitting != givenScale)
    {
        givenScale = fitting;
        AudioProcessorEditor::setScaleFactor (givenScale);
    }
}
