/*
 * Implements the editor's knob: a click asks for keyboard focus before the slider's own mouse
 * handling, the arrow keys step the value, and two setup functions give every knob the same drag
 * feel, with velocity mode switched on only for the length of a drag.
 */
#include "VHPKnob.h"

#include "editor/window/KeyboardFocusKeeper.h"

#include <cmath>

VHPKnob::VHPKnob()
{
    setWantsKeyboardFocus (true);
}

void VHPKnob::mouseDown (const juce::MouseEvent& e)
{
    quoril::editor::requestKeyboardFocus (*this);
    juce::Slider::mouseDown (e);
}

bool VHPKnob::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const bool up = code == juce::KeyPress::upKey;
    const bool down = code == juce::KeyPress::downKey;
    const bool right = code == juce::KeyPress::rightKey;
    const bool left = code == juce::KeyPress::leftKey;

    if (! (up || down || right || left))
        return false;

    const auto value = getValue();
    const auto lo = getMinimum();
    const auto hi = getMaximum();
    const auto span = hi - lo;

    const auto direction = (up || right) ? 1.0 : -1.0;
    const bool fine = up || down;

    // The smallest meaningful move: one interval, or 0.1 % of a continuous range.
    const auto baseStep = getInterval() > 0.0 ? getInterval() : 0.001 * span;
    // For a continuous range of 0 to 1000, baseStep is 1, so a fine step is max (0.5, 1) = 1 and a
    // coarse step is 5.
    const auto linearStep = std::max ((fine ? 0.0005 : 0.005) * span, baseStep);
    auto target = juce::jlimit (lo, hi, value + direction * linearStep);

    // In the middle of the travel, step the position instead (0.5 % or 2 %), so a
    // skewed range moves evenly; only when that moves by at least half a base step.
    const auto position = valueToProportionOfLength (value);

    // Near either end the linear step is kept, and jlimit lands it exactly on lo or hi.
    if (position > 0.05 && position < 0.95)
    {
        const auto movedPosition = juce::jlimit (0.0, 1.0, position + direction * (fine ? 0.005 : 0.02));
        const auto proportional = proportionOfLengthToValue (movedPosition);

        if (std::abs (proportional - value) >= 0.5 * baseStep)
            target = proportional;
    }

    // Listeners are notified synchronously, so they have all run before focus is asked for again.
    setValue (target, juce::sendNotificationSync);
    quoril::editor::requestKeyboardFocus (*this);
    return true;
}

void applyKnobStyle (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setMouseDragSensitivity (200);
    slider.setVelocityBasedMode (true);
    slider.setVelocityModeParameters (1.0, 1, 0.1, false);
}

void prepareKnob (VHPKnob& knob)
{
    applyKnobStyle (knob);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    knob.setScrollWheelEnabled (true);
    knob.setMouseClickGrabsKeyboardFocus (true);
    knob.setWantsKeyboardFocus (true);
    // At rest velocity mode is off; onDragStart turns it on with gentler parameters than
    // applyKnobStyle's, and onDragEnd turns it off.
    knob.setVelocityBasedMode (false);

    // The lambdas hold a raw pointer, but they are stored in the knob itself and end with it.
    auto* k = &knob;
    knob.onDragStart = [k]
    {
        quoril::editor::requestKeyboardFocus (*k);
        k->setVelocityBasedMode (true);
        k->setVelocityModeParameters (0.8, 1, 0.08, false);
    };
    knob.onDragEnd = [k] { k->setVelocityBasedMode (false); };

    knob.setTextBoxIsEditable (false);
}
