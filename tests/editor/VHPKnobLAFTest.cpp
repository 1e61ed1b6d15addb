// The knob look-and-feel: its colour table, and pixels of rendered knobs at places
// without text (arcs, pointer, cap, body, shadow), the value text only while the
// mouse is over the knob or drags it, and small knobs without arcs.
#include "GuiTestHelpers.h"
#include "KnobPanel.h"

using namespace quoril::test;

namespace
{
const juce::Colour background (0xFF0A0A0A);
const juce::Colour trackColour (0xFF1A1A1A);
const juce::Colour capColour (0xFF1A1A1A);

/** A knob drawn straight through the look-and-feel, with the slider's default
    rotary angles, on a canvas filled with the given colour. */
juce::Image drawKnob (VHPKnobLAF& laf, juce::Rectangle<int> bounds, float proportion,
                      juce::Rectangle<int> canvas, juce::Colour fill = background)
{
    juce::Slider slider;  // never under the mouse: no value text
    const auto angles = slider.getRotaryParameters();

    juce::Image image (juce::Image::ARGB, canvas.getWidth(), canvas.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (fill);
    laf.drawRotarySlider (g, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), proportion,
                          angles.startAngleRadians, angles.endAngleRadians, slider);
    return image;
}

// A 104 x 104 knob: disc size 100, centre (52, 52), body radius 44, arcs at radius
// 40, pointer dot at radius 38.
const juce::Rectangle<int> knobBounds (0, 0, 104, 104);

juce::Image drawStandardKnob (VHPKnobLAF& laf, float proportion)
{
    return drawKnob (laf, knobBounds, proportion, knobBounds);
}

/** The pixels at 12 o'clock on the arcs' centre line, wholly covered by both arcs. */
const juce::Point<int> twelveOClock[] = { { 51, 11 }, { 52, 11 }, { 51, 12 }, { 52, 12 } };
} // namespace

TEST (VHPKnobLAF, AFreshLookAndFeelHasTheGreenAccentAndItsColourTable)
{
    VHPKnobLAF laf;
    const juce::Colour green (0xFF00FF66);
    EXPECT_EQ (laf.accentColour, green);

    const std::pair<int, juce::uint32> table[] = {
        { juce::Slider::rotarySliderFillColourId, 0xFF00FF66 },       { juce::Slider::rotarySliderOutlineColourId, 0xFF0A1A10 },
        { juce::Slider::thumbColourId, 0xFF00FF66 },                  { juce::Slider::textBoxOutlineColourId, 0xFF0A1A10 },
        { juce::ComboBox::backgroundColourId, 0xFF1A2A1E },           { juce::ComboBox::textColourId, 0xFFE0E0E0 },
        { juce::ComboBox::outlineColourId, 0xFF243828 },              { juce::ComboBox::arrowColourId, 0xFF00FF66 },
        { juce::PopupMenu::backgroundColourId, 0xFF1A2A1E },          { juce::PopupMenu::textColourId, 0xFFE0E0E0 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x4C00FF66 }, { juce::TextButton::buttonColourId, 0xFF1A2A1E },
        { juce::TextButton::textColourOffId, 0xFFE0E0E0 },            { juce::ToggleButton::textColourId, 0xFFE0E0E0 },
        { juce::ToggleButton::tickColourId, 0xFF00FF66 },
    };

    for (const auto& [id, argb] : table)
        EXPECT_EQ (laf.findColour (id).getARGB(), argb) << "colour id 0x" << juce::String::toHexString (id);

    // The table keeps the accent it was given; a later accent reaches the knobs only.
    laf.accentColour = juce::Colours::red;
    EXPECT_EQ (laf.findColour (juce::Slider::thumbColourId), green);
}

TEST (VHPKnobLAF, TheValueArcCoversTheTrackUpToTheValueInTheCurrentAccent)
{
    VHPKnobLAF laf;

    // Above half way the value arc passes 12 o'clock; below it only the track is there.
    const auto above = drawStandardKnob (laf, 0.75f);
    const auto below = drawStandardKnob (laf, 0.25f);

    for (const auto p : twelveOClock)
    {
        EXPECT_EQ (above.getPixelAt (p.x, p.y), laf.accentColour) << p.toString();
        EXPECT_EQ (below.getPixelAt (p.x, p.y), trackColour) << p.toString();
    }

    // Nothing is cached: a new accent shows at the next paint.
    laf.accentColour = juce::Colour (0xFFFF3366);
    const auto recoloured = drawStandardKnob (laf, 0.75f);

    for (const auto p : twelveOClock)
        EXPECT_EQ (recoloured.getPixelAt (p.x, p.y), juce::Colour (0xFFFF3366)) << p.toString();
}

TEST (VHPKnobLAF, PointerCapBodyAndShadowSitWhereTheGeometryPutsThem)
{
    VHPKnobLAF laf;
    const auto image = drawStandardKnob (laf, 0.25f);

    // At a quarter of the travel the pointer dot is 72 degrees anticlockwise from
    // 12 o'clock, 38 pixels out: centred near (15.9, 40.3).
    EXPECT_EQ (image.getPixelAt (15, 40), laf.accentColour);

    // The cap covers the centre.
    EXPECT_EQ (image.getPixelAt (52, 52), capColour);

    // The body is a neutral grey, lighter at the top than at the bottom.
    const auto top = image.getPixelAt (52, 22);
    const auto bottom = image.getPixelAt (52, 82);

    for (const auto c : { top, bottom })
    {
        EXPECT_TRUE (gui::isNear (c, juce::Colour::greyLevel (c.getFloatRed()), 2)) << c.toDisplayString (true);
        EXPECT_LT (c.getRed(), 0x40);
    }

    EXPECT_GT (top.getRed(), bottom.getRed() + 15);

    // Below the body, the shadow (half-transparent black, offset down) darkens the background.
    const auto shadow = image.getPixelAt (52, 97);
    EXPECT_TRUE (gui::isNear (shadow, juce::Colour (0xFF050505), 1)) << shadow.toDisplayString (true);
    EXPECT_EQ (image.getPixelAt (52, 101), background);
}

TEST (VHPKnobLAF, AWideKnobIsCentredInItsBoundsAndSizedByTheShorterSide)
{
    VHPKnobLAF laf;

    // 60 x 30: reduced bounds 56 x 26, disc size 26, centre (30, 15).
    const auto image = drawKnob (laf, { 0, 0, 60, 30 }, 0.5f, { 0, 0, 60, 30 });
    EXPECT_EQ (image.getPixelAt (30, 15), capColour);

    // Left and right of the disc only the background shows.
    EXPECT_EQ (image.getPixelAt (3, 15), background);
    EXPECT_EQ (image.getPixelAt (56, 15), background);
}

TEST (VHPKnobLAF, AKnobTooSmallForItsArcsDrawsNone)
{
    VHPKnobLAF laf;
    const juce::Colour white (0xFFFFFFFF);

    // Bounds of 4 x 4 centred at (20, 20) on a white canvas: disc size 0, so the arcs'
    // radius is -4. Where an arc of radius 4 would lie (away from the pointer's glow)
    // the canvas stays white, at either end of the travel.
    struct Case { float proportion; juce::Point<int> whereAnArcWouldBe; };

    for (const auto& c : { Case { 0.0f, { 15, 19 } }, Case { 0.0f, { 15, 20 } },
                           Case { 1.0f, { 23, 19 } }, Case { 1.0f, { 23, 20 } } })
    {
        SCOPED_TRACE (c.proportion);
        const auto image = drawKnob (laf, { 18, 18, 4, 4 }, c.proportion, { 0, 0, 40, 40 }, white);

        EXPECT_EQ (image.getPixelAt (c.whereAnArcWouldBe.x, c.whereAnArcWouldBe.y), white);
        EXPECT_EQ (gui::countPixels (image, image.getBounds(), [] (juce::Colour p) { return p == trackColour; }), 0);
    }

    // Just below the size where the arcs appear, and degenerate bounds: no crash.
    for (const auto size : { 13, 3, 0 })
        drawKnob (laf, { 5, 5, size, size }, 0.5f, { 0, 0, 30, 30 });
}

//==============================================================================
TEST (VHPKnobOnScreen, TheValueTextShowsWhileTheMouseIsOverTheKnobOrDragsIt)
{
    QUORIL_SKIP_WITHOUT_DISPLAY();

    KnobPanel panel;
    auto& knob = panel.knob;
    knob.setRange (0.0, 1.0);
    knob.setValue (0.5);

    gui::OnDesktop window (panel);
    ASSERT_TRUE (window.isMapped());
    ASSERT_EQ (knob.getLocalBounds(), knobBounds);
    gui::EventInjector events;

    // Pixels in the text box (disc size 100: font 18, box (16, 41, 70, 22)) that the
    // knob on screen draws much greener than the same knob drawn without text.
    const juce::Rectangle<int> textBox (16, 41, 70, 22);
    const auto textPixels = [&]
    {
        const auto shown = gui::snapshot (knob);
        const auto plain = drawKnob (panel.laf, knobBounds, (float) knob.valueToProportionOfLength (knob.getValue()),
                                     knobBounds, juce::Colours::transparentBlack);
        int count = 0;
        for (int y = textBox.getY(); y < textBox.getBottom(); ++y)
            for (int x = textBox.getX(); x < textBox.getRight(); ++x)
                if (shown.getPixelAt (x, y).getGreen() > plain.getPixelAt (x, y).getGreen() + 60)
                    ++count;
        return count;
    };

    EXPECT_EQ (textPixels(), 0);

    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    events.move (knob, centre);
    EXPECT_TRUE (knob.isMouseOverOrDragging());
    EXPECT_GT (textPixels(), 40);

    events.move (panel, { 122.0f, 60.0f });  // between the two knobs
    EXPECT_FALSE (knob.isMouseOverOrDragging());
    EXPECT_EQ (textPixels(), 0);

    // A drag that leaves the knob keeps the text.
    events.down (knob, centre);
    events.drag (knob, centre - juce::Point<float> (0.0f, 90.0f));
    EXPECT_FALSE (knob.getLocalBounds().toFloat().contains (centre - juce::Point<float> (0.0f, 90.0f)));
    EXPECT_GT (textPixels(), 40);
    events.up (knob, centre - juce::Point<float> (0.0f, 90.0f));
}
