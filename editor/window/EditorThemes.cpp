#include "PluginEditor.h"

#include "Themes.h"

void VH_QuorilAudioProcessorEditor::applyTheme (int index)
{
    themeIndex = clampThemeIndex (index);
    const auto& theme = themeTable[(size_t) themeIndex];
    const juce::Colour accent (theme.accent);

    knobLAF.accentColour = accent;
    colourButton.setButtonText (theme.name);

    const auto recolour = [] (juce::Component& c, std::initializer_list<int> ids, juce::Colour colour)
    {
        for (auto id : ids)
            c.setColour (id, colour);
    };

    using Box = juce::ComboBox;
    using Text = juce::TextButton;

    recolour (colourButton, { Text::textColourOffId }, accent);
    recolour (presetBox, { Box::textColourId }, accent);
    recolour (presetsButton, { Text::textColourOffId }, accent);

    for (auto* arrow : { &prevPresetButton, &nextPresetButton })
        recolour (*arrow, { Text::textColourOffId }, accent.withAlpha (0.5f));   // half-lit: alpha 128

    for (auto* box : { &osc1WaveBox, &osc2WaveBox, &lfoWaveBox, &noiseTypeBox, &repeatRateBox })
        recolour (*box, { Box::textColourId, Box::arrowColourId }, accent);

    for (auto* button : { &saveButton, &initButton, &submitButton, &firstPresetButton })
        recolour (*button, { Text::textColourOffId }, accent);

    recolour (legatoButton, { Text::textColourOffId, Text::buttonOnColourId }, accent);
    recolour (proButton, { Text::textColourOffId }, accent);

    for (auto* toggle : { &repeatOnButton, &repeatLatchButton })
        recolour (*toggle, { Text::buttonOnColourId }, accent);

    recolour (lfoSyncButton, { juce::ToggleButton::textColourId, juce::ToggleButton::tickColourId }, accent);
    recolour (scaleBox, { Box::textColourId, Box::arrowColourId }, accent);

    // The menus, dialogs and text fields drawn with this look-and-feel.
    for (int id : std::initializer_list<int> { juce::PopupMenu::textColourId, juce::PopupMenu::headerTextColourId,
                                               Box::textColourId, Box::arrowColourId, juce::AlertWindow::textColourId,
                                               juce::TextEditor::textColourId, Text::textColourOffId })
        knobLAF.setColour (id, accent);

    // Children included: the knobs' arcs and the painted header and captions follow.
    repaint();
}

void VH_QuorilAudioProcessorEditor::showColourMenu()
{
    // The arrow keys cycle the themes once the button has the focus.
    quoril::editor::requestKeyboardFocus (colourButton);

    showMenuAt (buildColourMenu (themeIndex), colourButton, [this] (int result) { handleColourMenuResult (result); });
}

void VH_QuorilAudioProcessorEditor::handleColourMenuResult (int result)
{
    if (const int theme = themeForMenuResult (result); theme >= 0)
        applyTheme (theme);
}

bool VH_QuorilAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Only plain arrows: with shift, ctrl or alt the key is left to the framework.
    const auto mods = key.getModifiers();
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    const int code = key.getKeyCode();
    const bool up = code == juce::KeyPress::upKey, down = code == juce::KeyPress::downKey;
    const bool left = code == juce::KeyPress::leftKey, right = code == juce::KeyPress::rightKey;
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    // Themes: up and right step forward, down and left back, wrapping round.
    if (focused == &colourButton && (up || right || down || left))
    {
        applyTheme ((themeIndex + (up || right ? 1 : numThemes - 1)) % numThemes);
        return true;
    }

    // Presets: up and left step back, down and right forward, as clicks on the
    // arrow buttons that their handlers receive later.
    if (focused == &presetsButton && (up || right || down || left))
    {
        (up || left ? prevPresetButton : nextPresetButton).triggerClick();
        return true;
    }

    return false;
}
