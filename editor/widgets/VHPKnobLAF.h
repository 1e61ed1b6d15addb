/*
    The look-and-feel shared by every knob, menu, button and dialog of the editor.

    A knob is drawn as a dark disc with three fine rings, a track arc, a value arc
    and pointer in the accent colour, a centre cap and, while the mouse is over the
    knob or drags it, the value text in its centre. Angles are radians, clockwise
    from twelve o'clock; coordinates are the slider's own, in single precision.
*/
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VHPKnobLAF : public juce::LookAndFeel_V4
{
public:
    VHPKnobLAF();
    ~VHPKnobLAF() override = default;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;

    /** The theme's accent, read on every paint (arcs, pointer, value text). The
        colour ids set by the constructor keep the accent they were given then. */
    juce::Colour accentColour { 0xFF00FF66 };
};
