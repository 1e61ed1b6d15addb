#include "VHPKnobLAF.h"

#include <cmath>

VHPKnobLAF::VHPKnobLAF()
{
    // The colour table takes the accent of the moment, copied.
    const auto accent = accentColour;

    setColour (juce::Slider::rotarySliderFillColourId, accent);
    setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xFF0A1A10));
    setColour (juce::Slider::thumbColourId, accent);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xFF0A1A10));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xFF1A2A1E));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xFFE0E0E0));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xFF243828));
    setColour (juce::ComboBox::arrowColourId, accent);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xFF1A2A1E));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xFFE0E0E0));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accent.withAlpha (0.3f));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xFF1A2A1E));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xFFE0E0E0));
    setColour (juce::ToggleButton::textColourId, juce::Colour (0xFFE0E0E0));
    setColour (juce::ToggleButton::tickColourId, accent);
}

void VHPKnobLAF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                   float sliderPosProportional, float rotaryStartAngle,
                                   float rotaryEndAngle, juce::Slider& slider)
{
    constexpr auto pi = juce::MathConstants<float>::pi;

    // The disc sits in the bounds reduced by 2 on every side, centred, sized by the
    // smaller side; the reduced bounds need not be square.
    const auto w = (float) std::max (width - 4, 0);
    const auto h = (float) std::max (height - 4, 0);
    const auto s = std::min (w, h);
    const auto cx = (float) x + 2.0f + w / 2.0f;
    const auto cy = (float) y + 2.0f + h / 2.0f;
    const auto r = 0.44f * s;
    const auto theta = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    // Drop shadow, offset down and to the right.
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillEllipse (cx - r + 2.0f, cy - r + 3.0f, 2.0f * r, 2.0f * r);

    // Body: light at the top, dark at the bottom.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF2A2A2A), cx, cy - r,
                                             juce::Colour (0xFF0C0C0C), cx, cy + r, false));
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);

    // Soft highlight up and to the left of the centre.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.12f), cx - 0.11f * s, cy - 0.11f * s,
                                             juce::Colour (0x00000000), cx + 0.22f * s, cy + 0.22f * s, true));
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);

    // Three fine rings, half a pixel apart, the outer one darker.
    for (int i = 0; i < 3; ++i)
    {
        const auto ri = r - 0.5f * (float) i;
        const auto k = (int) (70.0 + 40.0 * std::sin ((double) i * juce::MathConstants<double>::pi / 3.0));
        g.setColour (juce::Colour ((juce::uint8) k, (juce::uint8) (k + 5), (juce::uint8) (k + 3), (juce::uint8) 200));
        g.drawEllipse (cx - ri, cy - ri, 2.0f * ri, 2.0f * ri, 0.8f);
    }

    // Track and value arcs share one radius; a radius that is not positive adds
    // nothing to a path, so knobs below about 9 pixels show no arcs.
    const auto arcRadius = 0.44f * s - 4.0f;

    juce::Path track;
    track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (juce::Colour (0xFF1A1A1A));
    g.strokePath (track, juce::PathStrokeType (2.5f));

    juce::Path valueArc;
    valueArc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, theta, true);
    g.setColour (accentColour);
    g.strokePath (valueArc, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Pointer: a glowing dot just inside the arcs, and a faint line from the cap.
    const auto pointerRadius = 0.44f * s - 6.0f;
    const auto phi = theta - pi / 2.0f;
    const auto cosPhi = std::cos (phi);
    const auto sinPhi = std::sin (phi);
    const auto px = cx + pointerRadius * cosPhi;
    const auto py = cy + pointerRadius * sinPhi;

    g.setColour (accentColour.withAlpha (0.3f));
    g.fillEllipse (px - 5.0f, py - 5.0f, 10.0f, 10.0f);
    g.setColour (accentColour);
    g.fillEllipse (px - 3.0f, py - 3.0f, 6.0f, 6.0f);
    g.setColour (accentColour.withAlpha (0.5f));
    g.drawLine (cx + 0.066f * s * cosPhi, cy + 0.066f * s * sinPhi,
                cx + 0.242f * s * cosPhi, cy + 0.242f * s * sinPhi, 1.5f);

    // Centre cap.
    const auto capRadius = 0.0792f * s;
    g.setColour (juce::Colour (0xFF1A1A1A));
    g.fillEllipse (cx - capRadius, cy - capRadius, 2.0f * capRadius, 2.0f * capRadius);
    g.setColour (juce::Colour (0xFF333333));
    g.drawEllipse (cx - capRadius, cy - capRadius, 2.0f * capRadius, 2.0f * capRadius, 0.8f);

    if (! slider.isMouseOverOrDragging())
        return;

    // The value text, over the cap, while the mouse is over the knob or drags it;
    // never smaller than 9 pixels, however small the knob.
    const auto fontHeight = std::max (0.18f * s, 9.0f);
    const juce::Rectangle<int> box ((int) (cx - 0.352f * s), (int) (cy - (fontHeight + 4.0f) / 2.0f),
                                    (int) (0.704f * s), (int) (fontHeight + 4.0f));

    g.setFont (juce::Font (fontHeight));
    g.setColour (accentColour.withAlpha (0.9f));
    g.drawText (slider.getTextFromValue (slider.getValue()), box, juce::Justification::centred, false);
}
