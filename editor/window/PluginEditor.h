/*
    Quoril's window: one fixed 1536 x 860 panel that owns every control, binds
    the controls to the processor's parameters and hosts the callbacks of the
    preset bar, the colour themes, the tagline, the dialogs and the about panel.

    Members are declared in the order the window is built from: the keyboard
    focus keeper (which outlives every control), the scale selector, the
    processor, the look-and-feel (before every control, which it outlives), the
    keyboard, the controls, the theme, the 55 parameter attachments (after the
    controls, so every binding goes before its control), and last the tagline's
    animation state.

    Where the member functions live:
        PluginEditor.cpp        construction, destruction, scale, keyboard focus, first preset display, knob set-up
        EditorLayout.cpp        resized
        EditorPainting.cpp      paint and the section panels
        EditorTagline.cpp       the tagline: pick, timer step, overlay
        EditorThemes.cpp        colour themes, the COLOUR menu and the arrow keys
        EditorPresets.cpp       preset box, previous/next, the PRESETS menu, INIT, following the processor's preset
        EditorValueTexts.cpp    the cutoff and LFO division texts and the SYNC switch
        EditorDialogs.cpp       SAVE and SUBMIT dialogs, a failed save's message, the about panel, PRO,
                                menus, closing what was opened (also when the window goes off screen)

    Everything here runs on the message thread. The on-screen keyboard reaches
    the audio thread only through the processor's keyboard state.
*/
#pragma once

#include "KeyboardFocusKeeper.h"
#include "WindowFit.h"
#include "processor/PluginProcessor.h"
#include "editor/widgets/VHPKnob.h"
#include "editor/widgets/VHPKnobLAF.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>

class VH_QuorilAudioProcessorEditor : public juce::AudioProcessorEditor,
                                      public juce::ComboBox::Listener,
                                      public juce::Button::Listener,
                                      public juce::Timer,
                                      public quoril::editor::KeyboardFocusKeeper::Owner
{
public:
    explicit VH_QuorilAudioProcessorEditor (VH_QuorilAudioProcessor& p);
    ~VH_QuorilAudioProcessorEditor() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;

    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;
    void timerCallback() override;

    /** The host's display scale. The window's scale is the host's times the user's
        choice in the scale selector; the framework is given the product, or the
        largest scale below it at which the window fits on its display. */
    void setScaleFactor (float newScale) override;

    /** The window is put in another window or on the desktop: once it is on a
        display, its scale is fitted to that display's work area. */
    void parentHierarchyChanged() override;

private:
    friend struct EditorTestAccess;   // defined by the tests only

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    // Construction and scale
    void setupKnob (VHPKnob& knob);
    void showCurrentPreset();
    void scaleSelectionChanged();
    void applyScale();
    void keepTheLayoutsSize();
    void fitToScreen();
    quoril::editor::ScreenRoom roomOnScreen();

    // Painting and the tagline
    void drawSection (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title);
    void pickTagline (int factoryIndex);
    void paintWindow (juce::Graphics& g);
    static int& taglineHoldTicks() noexcept;

    // Colour themes
    void applyTheme (int index);
    void showColourMenu();
    void handleColourMenuResult (int result);

    // Preset browsing
    void populatePresetBox (const juce::String& category);
    void stepPresetBox (int direction);
    void showPresetsMenu();
    void handlePresetsMenuResult (int result, const juce::StringArray& userNamesShown);
    void resetAllParameters();
    void loadFirstPreset();
    void followCurrentPreset();
    void rememberOwnPresetChange();

    // Value texts and the LFO sync switch
    void installValueTexts();
    void lfoSyncChanged();

    // Dialogs, the about panel and the full-edition link
    void savePresetResult (int result, juce::AlertWindow* dialog);
    void submitPresetRequest (int result, juce::AlertWindow* dialog);
    void showIfSaveFailed (const juce::String& name, const juce::Result& saved);
    void showIfLoadFailed (const juce::String& name, const juce::Result& loaded);
    void showFailure (const juce::String& title, const juce::String& text);
    void showAboutPanel();
    void openFullEdition();
    void showMenuAt (juce::PopupMenu menu, juce::Component& target, std::function<void (int result)> handler);
    void closeOpenWindows();
    void closeOpenWindowsOffScreen();

    //==============================================================================
    // Keeps the keyboard focus on the control chosen last when the window gains
    // the X focus only after the click that chose it.
    quoril::editor::KeyboardFocusKeeper focusKeeper { *this };
    quoril::editor::KeyboardFocusKeeper& getKeyboardFocusKeeper() noexcept override { return focusKeeper; }

    juce::ComboBox scaleBox;
    VH_QuorilAudioProcessor& audioProcessor;
    VHPKnobLAF knobLAF;
    juce::MidiKeyboardComponent keyboard;

    juce::ComboBox categoryBox;
    juce::ComboBox presetBox;
    juce::TextButton prevPresetButton { "<" };
    juce::TextButton nextPresetButton { ">" };
    juce::TextButton presetsButton { "PRESETS" };
    juce::TextButton saveButton { "SAVE" };
    juce::TextButton initButton { "INIT" };

    juce::ComboBox osc1WaveBox;
    juce::ComboBox osc2WaveBox;
    VHPKnob osc1LevelKnob, osc2LevelKnob, subLevelKnob, noiseLevelKnob;
    VHPKnob osc1CoarseKnob, osc1FineKnob, osc2CoarseKnob, osc2FineKnob;
    VHPKnob unisonKnob, unisonDetuneKnob;
    VHPKnob cutoffKnob, resoKnob, envAmtKnob, keyTrackKnob;
    VHPKnob filterAttackKnob, filterDecayKnob, filterSustainKnob, filterReleaseKnob;
    VHPKnob ampAttackKnob, ampDecayKnob, ampSustainKnob, ampReleaseKnob;
    VHPKnob lfoRateKnob;
    juce::ComboBox lfoWaveBox;
    VHPKnob lfoFilterKnob, lfoPitchKnob, lfoAmpKnob;
    juce::ToggleButton lfoSyncButton { "SYNC" };
    VHPKnob lfoDivisionKnob;
    juce::ComboBox noiseTypeBox;
    VHPKnob bassLockDriveKnob;
    VHPKnob subBoostKnob, subFreqKnob;
    VHPKnob panKnob, widthKnob, spreadKnob;
    VHPKnob glideKnob, driveKnob, masterVolKnob, driftKnob;
    VHPKnob masterTuneKnob;
    VHPKnob limiterKnob;
    VHPKnob noiseLevelKnob2;
    VHPKnob overdriveKnob, ampGainKnob, lfoDepthKnob, fenvPitchKnob;
    juce::TextButton legatoButton { "LEGATO" };
    juce::TextButton submitButton { "SUBMIT" };
    juce::TextButton firstPresetButton { "INIT" };
    juce::TextButton taglineButton;
    juce::TextButton proButton { "PRO" };
    juce::TextButton colourButton { "COLOUR" };
    int themeIndex = 0;
    juce::TextButton repeatOnButton { "ON" };
    juce::TextButton repeatLatchButton { "LATCH" };
    juce::ComboBox repeatRateBox;
    VHPKnob repeatOctaveKnob, repeatGateKnob;

    // Bindings to the parameter tree, released before any control goes.
    std::unique_ptr<ComboBoxAttachment> osc1WaveAttachment, osc2WaveAttachment, lfoWaveAttachment;
    std::unique_ptr<SliderAttachment> osc1LevelAttachment, osc2LevelAttachment, subLevelAttachment, noiseLevelAttachment;
    std::unique_ptr<SliderAttachment> osc2CoarseAttachment, osc2FineAttachment, unisonAttachment, unisonDetuneAttachment;
    std::unique_ptr<SliderAttachment> cutoffAttachment, resoAttachment, envAmtAttachment, keyTrackAttachment;
    std::unique_ptr<SliderAttachment> filterAttackAttachment, filterDecayAttachment, filterSustainAttachment, filterReleaseAttachment;
    std::unique_ptr<SliderAttachment> ampAttackAttachment, ampDecayAttachment, ampSustainAttachment, ampReleaseAttachment;
    std::unique_ptr<SliderAttachment> lfoRateAttachment, lfoFilterAttachment, lfoPitchAttachment, lfoAmpAttachment;
    std::unique_ptr<ButtonAttachment> lfoSyncAttachment;
    std::unique_ptr<SliderAttachment> lfoDivisionAttachment;
    std::unique_ptr<ComboBoxAttachment> noiseTypeAttachment;
    std::unique_ptr<SliderAttachment> glideAttachment, driveAttachment, masterVolAttachment, driftAttachment;
    std::unique_ptr<SliderAttachment> masterTuneAttachment, overdriveAttachment, ampGainAttachment, lfoDepthAttachment;
    std::unique_ptr<SliderAttachment> limiterAttachment, noiseLevelAttachment2, fenvPitchAttachment;
    std::unique_ptr<SliderAttachment> osc1CoarseAttachment, osc1FineAttachment;
    std::unique_ptr<ButtonAttachment> legatoAttachment;
    std::unique_ptr<SliderAttachment> panAttachment, widthAttachment, spreadAttachment;
    std::unique_ptr<SliderAttachment> bassLockDriveAttachment, subBoostAttachment, subFreqAttachment;
    std::unique_ptr<ButtonAttachment> repeatOnAttachment;
    std::unique_ptr<ComboBoxAttachment> repeatRateAttachment;
    std::unique_ptr<ButtonAttachment> repeatLatchAttachment;
    std::unique_ptr<SliderAttachment> repeatOctaveAttachment, repeatGateAttachment;

    juce::String taglineText;
    float taglineAlpha = 1.0f;
    float taglineProgress = 0.5f;
    float flashAlpha = 0.0f;

    //==============================================================================
    // Beyond the window's own state: the scale's two factors, the generator the
    // tagline draws from (a test may hand in a seeded one), and the dialogs, panel
    // and menus this window opened, which it closes before its look-and-feel goes.
    float userScale = 1.0f;
    float hostScale = 1.0f;

    // The panel's size at a scale of 1, whatever size a host gives the view, and
    // how many more times in a row the panel takes it back from a host that
    // imposed another (keepTheLayoutsSize).
    static constexpr int layoutWidth = 1536, layoutHeight = 860, maxSizeRestores = 5;
    static juce::Rectangle<int> layoutSize() noexcept { return { layoutWidth, layoutHeight }; }
    int sizeRestoresLeft = maxSizeRestores;

    // The scale the framework was last given, and how many more timer ticks look
    // again at the room the screen leaves the window: the window manager frames a
    // window (and tells its frame) only some time after it is on a display, and a
    // host fits its own window around the view some time after the view's size
    // changes (what that window adds around the view is read as it holds still).
    float givenScale = 1.0f;
    int screenChecksLeft = 0;
    quoril::editor::HostSurround hostSurround;
    juce::Random* taglineRandom = &juce::Random::getSystemRandom();
    juce::Array<juce::Component::SafePointer<juce::Component>> openWindows;

    // What paint draws, at the scale it was drawn at; drawn again when the theme,
    // the SYNC switch (its caption), the size or the scale changes.
    juce::Image paintedWindow;
    float paintedScale = 0.0f;
    int paintedTheme = -1;
    bool paintedSynced = false;

    // The processor's count of sound changes as of the preset the box last showed
    // or this window last loaded; the timer step shows the current preset when the
    // count has moved on since.
    juce::uint32 shownSoundChanges = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VH_QuorilAudioProcessorEditor)
};
