/*
    A knob prepared as the editor prepares each of its knobs (style, focus,
    velocity-mode drag callbacks), next to a second knob, in a small panel drawn
    with the knob look-and-feel.
*/
#pragma once

#include "editor/widgets/VHPKnob.h"
#include "editor/widgets/VHPKnobLAF.h"

namespace quoril::test
{

struct KnobPanel : juce::Component
{
    KnobPanel()
    {
        setLookAndFeel (&laf);

        for (auto* k : { &knob, &other })
        {
            addAndMakeVisible (*k);
            prepareKnob (*k);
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
