#include "PluginEditor.h"

#include "Captions.h"
#include "Themes.h"
#include "VersionText.h"

namespace
{
    constexpr juce::uint32 backgroundColour = 0xFF0A0A0A;

    // Panel outlines and indicator dots keep the first theme's green in every theme.
    constexpr juce::uint32 panelOutlineColour = 0x2600FF66;
    constexpr juce::uint32 indicatorGlowColour = 0x4C00FF66;
    constexpr juce::uint32 indicatorDotColour = 0xFF00FF66;

    const juce::Justification centred = juce::Justification::centred;

    juce::Font monospaced (float height)
    {
        return { juce::Font::getDefaultMonospacedFontName(), height, juce::Font::bold };
    }

    void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                   juce::Justification justification)
    {
        g.drawText (text, area, justification, true);
    }

    /** The glowing rule's opacity at step i of its 500: 0.7 in the middle, 0 at both ends. */
    float ruleOpacity (int i) noexcept
    {
        return juce::jlimit (0.0f, 1.0f, 0.7f - 1.4f * std::abs (0.002f * (float) i - 0.5f));
    }

    /** The empty ARP and DELAY panels' mark: a small box with a half ring on top. */
    void drawSectionMark (juce::Graphics& g, juce::Colour accent, int x, int width)
    {
        const int cx = x + width / 2;
        g.setColour (accent.withAlpha (0.15f));
        g.drawRoundedRectangle ((float) (cx - 8), 700.0f, 16.0f, 12.0f, 2.0f, 1.5f);

        juce::Path arc;
        arc.addCentredArc ((float) cx, 698.0f, 5.0f, 6.0f, 0.0f, juce::MathConstants<float>::pi, 0.0f, true);
        g.strokePath (arc, juce::PathStrokeType (1.5f));
    }
} // namespace

void VH_QuorilAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The panels' gradients make the window's own drawing costly, and it depends
    // only on the theme, the SYNC caption, the size and the scale it is drawn at.
    // It is drawn once into an opaque image at the device's resolution and copied
    // from there, pixel for pixel, until one of those changes.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (! (scale > 0.0f && std::isfinite (scale)))   // a degenerate transform: nothing to keep
    {
        paintWindow (g);
        return;
    }

    const bool synced = lfoSyncButton.getToggleState();
    const auto size = (getLocalBounds().toFloat() * scale).getSmallestIntegerContainer();

    if (paintedWindow.getBounds() != size || paintedScale != scale
        || paintedTheme != themeIndex || paintedSynced != synced)
    {
        // The drawing covers every pixel with its opaque background first.
        if (paintedWindow.getBounds() != size)
            paintedWindow = juce::Image (juce::Image::RGB, juce::jmax (1, size.getWidth()),
                                         juce::jmax (1, size.getHeight()), false);

        juce::Graphics painter (paintedWindow);
        painter.addTransform (juce::AffineTransform::scale (scale));
        paintWindow (painter);
        paintedScale = scale;
        paintedTheme = themeIndex;
        paintedSynced = synced;
    }

    const juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::scale (1.0f / scale));
    g.drawImageAt (paintedWindow, 0, 0);
}

void VH_QuorilAudioProcessorEditor::paintWindow (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const int panel = (w - 96) / 3;   // each of the three bottom panels
    const auto accent = themeAccent (themeIndex);

    g.fillAll (juce::Colour (backgroundColour));

    // The header: name, glowing rule, maker.
    g.setColour (accent);
    g.setFont (juce::Font (36.0f).boldened());
    drawText (g, "QUORIL", { 0.0f, 6.0f, (float) w, 40.0f }, centred);

    const int ruleLeft = (w - 500) / 2;
    for (int i = 0; i < 500; ++i)
    {
        g.setColour (accent.withAlpha (ruleOpacity (i)));
        g.fillRect (ruleLeft + i, 46, 1, 2);
    }

    g.setColour (accent);
    g.setFont (monospaced (12.0f));
    drawText (g, "V A R N H O L T", { 0.0f, 48.0f, (float) w, 18.0f }, centred);

    // The bar behind the preset controls.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF181818), 24.0f, 68.0f,
                                             juce::Colour (0xFF121212), 24.0f, 102.0f, false));
    g.fillRect (24, 68, w - 48, 34);
    g.setColour (juce::Colour (0xFF2A2A2A));
    g.drawLine (24.0f, 102.0f, (float) (w - 24), 102.0f, 1.0f);

    // The section panels: five columns, the mixer to the right edge, three bottom panels.
    const std::pair<const char*, juce::Rectangle<int>> sections[] = {
        { "OSCILLATOR", { 24, 110, 330, 520 } },
        { "FILTER", { 378, 110, 228, 520 } },
        { "FILTER ENV", { 630, 110, 130, 520 } },
        { "AMP ENV", { 784, 110, 130, 520 } },
        { "LFO", { 938, 110, 228, 520 } },
        { "MIXER", { 1190, 110, w - 1214, 520 } },
        { "ARP", { 24, 654, panel, 96 } },
        { "DELAY", { panel + 48, 654, panel, 96 } },
        { "NOTE REPEAT", { 2 * panel + 72, 654, panel, 96 } },
    };

    for (const auto& [title, area] : sections)
        drawSection (g, area, title);

    drawSectionMark (g, accent, 24, panel);
    drawSectionMark (g, accent, panel + 48, panel);

    // Captions; the note-repeat ones go over the dark field behind its buttons.
    const auto smallFont = monospaced (11.0f);
    const auto cutoffFont = juce::Font (18.0f).boldened();
    const bool synced = lfoSyncButton.getToggleState();

    const auto drawCaption = [&] (const Caption& c)
    {
        const bool large = c.style == CaptionStyle::cutoff;
        g.setColour (large ? accent : accent.withAlpha ((juce::uint8) 204));
        g.setFont (large ? cutoffFont : smallFont);
        drawText (g, synced && c.syncedText != nullptr ? c.syncedText : c.text, captionArea (c, w), centred);
    };

    for (const auto& c : captionTable)
        if (c.place != CaptionPlace::noteRepeat)
            drawCaption (c);

    g.setColour (juce::Colour (0xFF0E0E0E));
    g.fillRect (2 * panel + 84, 674, 120, 42);

    for (const auto& c : captionTable)
        if (c.place == CaptionPlace::noteRepeat)
            drawCaption (c);

    // The footer, just above the on-screen keyboard.
    g.setColour (accent);
    g.setFont (smallFont);
    drawText (g, quoril::editor::footerText(), { 24.0f, (float) (h - 96), 500.0f, 14.0f },
              juce::Justification::centredLeft);
}

void VH_QuorilAudioProcessorEditor::drawSection (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title)
{
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto bounds = area.toFloat();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF171717), (float) x, (float) y,
                                             juce::Colour (0xFF0E0E0E), (float) x, (float) (y + area.getHeight()), false));
    g.fillRoundedRectangle (bounds, 3.0f);

    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.drawHorizontalLine (y, (float) (x + 3), (float) (x + w - 3));

    g.setColour (juce::Colour (panelOutlineColour));
    g.drawRoundedRectangle (bounds, 3.0f, 1.0f);

    g.setColour (juce::Colour (indicatorGlowColour));
    g.fillEllipse ((float) (x + 6), (float) (y + 6), 8.0f, 8.0f);
    g.setColour (juce::Colour (indicatorDotColour));
    g.fillEllipse ((float) x + 7.5f, (float) y + 7.5f, 5.0f, 5.0f);

    g.setColour (themeAccent (themeIndex));
    g.setFont (monospaced (14.0f));
    drawText (g, title.toUpperCase(), { (float) (x + 20), (float) (y + 4), (float) (w - 28), 14.0f },
              juce::Justification::centredLeft);
}
