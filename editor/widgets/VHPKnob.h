/*
    The editor's rotary control: a slider that takes keyboard focus when clicked
    and steps its value with the arrow keys (up and down fine, right and left
    coarse), evenly along the knob's travel in the middle of a skewed range. It
    asks for the focus through its window's focus keeper, so that it keeps the
    focus when the window gains the X focus only after the click.
*/
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VHPKnob : public juce::Slider
{
public:
    VHPKnob();

    void mouseDown (const juce::MouseEvent&) override;

    /** Steps the value for the four arrow keys (modifiers make no difference) and
        returns true; any other key returns false and travels on to the parent. */
    bool keyPressed (const juce::KeyPress&) override;
};

/** The rotary style every knob gets: vertical drags, no text box, velocity mode
    with the framework's modifier set but no modifier swap. */
void applyKnobStyle (juce::Slider&);

/** Everything the editor does to each of its knobs after adding it: the style, no
    editable text box, wheel and click focus, and drags (and wheel steps) in
    velocity mode, back to the normal drag mode at rest. */
void prepareKnob (VHPKnob&);
