/*
    A knob prepared with the same steps the editor uses for each of its knobs
    (style, focus, velocity-mode drag callbacks), next to a second knob, in a small
    panel drawn with the knob look-and-feel.
*/
#pragma once

#include "editor/widgets/VHPKnob.h"
#include "editor/widgets/VHPKnobLAF.h"

namespace quoril::test
{

inline void prepareLikeTheEditor (VHPKnob& knob)
{
    applyKnobStyle (knob);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    knob.setScrollWheelEnabled (true);
    knob.setMouseClickGrabsKeyboardFocus (true);
    knob.setWantsKeyboardFocus (true);
    knob.setVelocityBasedMode (false);

    knob.onDragStart = [k = &knob]
    {
        k->grabKeyboardFocus();
        k->setVelocityBasedMode (true);
        k->setVelocityModeParameters (0.8, 1, 0.08, false);
    };
    knob.onDragEnd = [k = &knob] { k->setVelocityBasedMode (false); };
    knob.setTextBoxIsEditable (false);
}

struct KnobPanel : juce::Component
{
    KnobPanel()
    {
        setLookAndFeel (&laf);

        for (auto* k : { &knob, &other })
        {
            addAndMakeVisible (*k);
            prepareLikeTheEditor (*k);
        }

        setBounds (0, 0, 240, 120);
        knob.setBounds (10, 10, 104, 104);
        other.setBounds (130, 10, 104, 104);
    }

    ~KnobPanel() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF0A0A0A)); }

    VHPKnobLAF laf;
    VHPKnob knob, other;
};

} // namespace quoril::test
