// The knob: arrow-key stepping over linear, stepped and skewed ranges, keys it
// leaves alone, focus on click, wheel and key, and velocity mode during a drag.
#include "GuiTestHelpers.h"
#include "KnobPanel.h"
#include "TestHelpers.h"

#include <cmath>

using namespace quoril::test;

namespace
{
const int up = juce::KeyPress::upKey, down = juce::KeyPress::downKey,
              right = juce::KeyPress::rightKey, left = juce::KeyPress::leftKey;

const char* keyName (int key)
{
    return key == up ? "up" : key == down ? "down" : key == right ? "right" : "left";
}

struct StepCase
{
    double start;
    int key;
    double expected;
};

/** Presses one arrow key on a fresh knob over the range, from the start value. */
double stepOnce (const juce::NormalisableRange<double>& range, double start, const juce::KeyPress& key)
{
    VHPKnob knob;
    knob.setNormalisableRange (range);
    knob.setValue (start, juce::dontSendNotification);
    EXPECT_TRUE (knob.keyPressed (key));
    return knob.getValue();
}

void expectSteps (const juce::NormalisableRange<double>& range, std::initializer_list<StepCase> cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " " + keyName (c.key));
        EXPECT_NEAR (stepOnce (range, c.start, juce::KeyPress (c.key)), c.expected, 1.0e-9 * range.getRange().getLength());
    }
}
} // namespace

TEST (VHPKnobKeys, AContinuousRangeStepsByItsTravelInTheMiddleAndLinearlyNearTheEnds)
{
    // 0..1 without interval: 0.1 % of the span is the base step; fine steps are
    // 0.5 % of the travel, coarse 2 %, inside (0.05, 0.95) only.
    expectSteps ({ 0.0, 1.0 }, {
        { 0.5, up, 0.505 }, { 0.5, down, 0.495 }, { 0.5, right, 0.52 }, { 0.5, left, 0.48 },
        { 0.0, up, 0.001 }, { 0.0, right, 0.005 }, { 0.0, down, 0.0 }, { 0.0, left, 0.0 },
        { 1.0, up, 1.0 }, { 1.0, right, 1.0 }, { 1.0, down, 0.999 }, { 1.0, left, 0.995 },
        { 0.03, up, 0.031 }, { 0.97, down, 0.969 },
        // The band's bounds are exclusive.
        { 0.05, up, 0.051 }, { 0.05, right, 0.055 }, { 0.95, down, 0.949 }, { 0.95, left, 0.945 },
        { 0.06, up, 0.065 }, { 0.94, left, 0.92 },
    });
}

TEST (VHPKnobKeys, ASteppedRangeMovesByWholeIntervals)
{
    // 0..14 in ones: the travel steps move less than half an interval, so every key
    // moves by one interval.
    expectSteps ({ 0.0, 14.0, 1.0 }, {
        { 7.0, up, 8.0 }, { 7.0, down, 6.0 }, { 7.0, right, 8.0 }, { 7.0, left, 6.0 },
        { 0.0, up, 1.0 }, { 0.0, down, 0.0 }, { 14.0, up, 14.0 }, { 14.0, left, 13.0 },
    });

    // 1..2 in ones (a switch-like range).
    expectSteps ({ 1.0, 2.0, 1.0 }, { { 1.0, up, 2.0 }, { 2.0, down, 1.0 }, { 2.0, right, 2.0 } });

    // 0..1000 in ones: in the middle the travel steps are whole numbers of intervals.
    expectSteps ({ 0.0, 1000.0, 1.0 }, {
        { 500.0, up, 505.0 }, { 500.0, down, 495.0 }, { 500.0, right, 520.0 }, { 500.0, left, 480.0 },
        { 0.0, up, 1.0 }, { 0.0, right, 5.0 }, { 1000.0, down, 999.0 }, { 1000.0, left, 995.0 },
    });
}

TEST (VHPKnobKeys, ASkewedRangeStepsEvenlyAlongItsTravel)
{
    const juce::NormalisableRange<double> cutoff (20.0, 20000.0, 0.1, 0.3);

    struct TravelCase { double start; int key; double travelStep; };

    for (const auto& c : { TravelCase { 1000.0, up, 0.005 }, TravelCase { 1000.0, down, -0.005 },
                           TravelCase { 1000.0, right, 0.02 }, TravelCase { 1000.0, left, -0.02 },
                           TravelCase { 25.0, up, 0.005 }, TravelCase { 8000.0, right, 0.02 } })
    {
        SCOPED_TRACE (juce::String (c.start) + " " + keyName (c.key));
        const auto after = stepOnce (cutoff, c.start, juce::KeyPress (c.key));

        // The position moved by the travel step, then the value snapped to 0.1 Hz.
        const auto moved = cutoff.convertFrom0to1 (cutoff.convertTo0to1 (c.start) + c.travelStep);
        EXPECT_DOUBLE_EQ (after, cutoff.snapToLegalValue (moved));
        EXPECT_NE (after, c.start);
    }

    // Near the ends the linear steps apply: 9.99 Hz fine, 99.9 Hz coarse, snapped to 0.1 Hz.
    expectSteps (cutoff, {
        { 20.0, up, 30.0 }, { 20.0, right, 119.9 }, { 20.0, down, 20.0 },
        { 20000.0, down, 19990.0 }, { 20000.0, left, 19900.1 }, { 19000.0, up, 19010.0 },
    });

    // A continuous skewed range whose travel step is below half the base step near
    // the bottom takes the linear step there (0.1 % of the span).
    const juce::NormalisableRange<double> steep (0.0, 1.0, 0.0, 0.3);
    const auto start = std::pow (0.06, 1.0 / 0.3);
    expectSteps (steep, { { start, up, start + 0.001 } });
}

TEST (VHPKnobKeys, ModifiersActAsTheBareArrowAndOtherKeysPassThrough)
{
    const juce::NormalisableRange<double> range (0.0, 1.0);
    using juce::ModifierKeys;

    for (const auto& [key, bare] : { std::pair { up, 0.505 }, std::pair { right, 0.52 }, std::pair { down, 0.495 }, std::pair { left, 0.48 } })
        for (const int mods : { (int) ModifierKeys::shiftModifier, (int) ModifierKeys::ctrlModifier, (int) ModifierKeys::altModifier,
                                 ModifierKeys::shiftModifier | ModifierKeys::ctrlModifier | ModifierKeys::altModifier })
        {
            SCOPED_TRACE (juce::String (keyName (key)) + " with modifiers " + juce::String (mods));
            EXPECT_NEAR (stepOnce (range, 0.5, juce::KeyPress (key, ModifierKeys (mods), 0)), bare, 1.0e-12);
        }

    for (const auto& key : { juce::KeyPress ('a'), juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::pageUpKey),
                             juce::KeyPress (juce::KeyPress::pageDownKey), juce::KeyPress (juce::KeyPress::homeKey),
                             juce::KeyPress (juce::KeyPress::endKey), juce::KeyPress (juce::KeyPress::spaceKey),
                             juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress ('+', juce::ModifierKeys::shiftModifier, '+') })
    {
        SCOPED_TRACE (key.getTextDescription());
        VHPKnob knob;
        knob.setRange (0.0, 1.0);
        knob.setValue (0.5, juce::dontSendNotification);
        EXPECT_FALSE (knob.keyPressed (key));
        EXPECT_EQ (knob.getValue(), 0.5);
    }
}

TEST (VHPKnobKeys, TheAttachedParameterHoldsTheNewValueWhenTheKeyReturns)
{
    VH_QuorilAudioProcessor processor;
    resetToDefaults (processor);

    struct Case { const char* id; float start; int key; float expected; };

    for (const auto& c : { Case { "lfo_division", 3.0f, up, 4.0f }, Case { "unison", 2.0f, down, 1.0f },
                           Case { "filter_cutoff", 20.0f, right, 119.9f }, Case { "osc1_level", 0.5f, left, 0.48f } })
    {
        SCOPED_TRACE (c.id);
        setPlain (processor, c.id, c.start);

        VHPKnob knob;
        juce::AudioProcessorValueTreeState::SliderAttachment attachment (processor.apvts, c.id, knob);
        ASSERT_FLOAT_EQ ((float) knob.getValue(), c.start);

        EXPECT_TRUE (knob.keyPressed (juce::KeyPress (c.key)));
        EXPECT_NEAR (getPlain (processor, c.id), c.expected, 1.0e-4f);
        EXPECT_FLOAT_EQ (getPlain (processor, c.id), (float) knob.getValue());
    }
}

//==============================================================================
// In a window: focus and drags.

TEST (VHPKnobOnScreen, MouseDownAWheelStepAndArrowKeysGiveTheKnobFocus)
{
    QUORIL_SKIP_WITHOUT_DISPLAY();

    KnobPanel panel;
    panel.knob.setRange (0.0, 1.0);
    panel.knob.setValue (0.5);
    panel.other.setRange (0.0, 1.0);
    panel.other.setValue (0.5);

    gui::OnDesktop window (panel);
    ASSERT_TRUE (window.isMapped());
    gui::EventInjector events;
    const auto centre = [] (juce::Component& c) { return c.getLocalBounds().getCentre().toFloat(); };

    // The knob's own mouse-down takes focus: here it is the only thing that does,
    // with click-to-focus off and no drag callback.
    panel.other.setMouseClickGrabsKeyboardFocus (false);
    panel.other.onDragStart = nullptr;
    events.click (panel.other, centre (panel.other));
    EXPECT_TRUE (panel.other.hasKeyboardFocus (false));

    // Arrow keys now step that knob, through the window.
    EXPECT_TRUE (events.key (panel, juce::KeyPress (up)));
    EXPECT_NEAR (panel.other.getValue(), 0.505, 1.0e-9);

    // A wheel step over the editor-prepared knob moves it and gives it focus; the
    // arrows follow.
    events.move (panel.knob, centre (panel.knob));
    events.wheel (panel.knob, centre (panel.knob), 0.25f);
    EXPECT_TRUE (panel.knob.hasKeyboardFocus (false));
    EXPECT_GT (panel.knob.getValue(), 0.5);

    const auto beforeKey = panel.knob.getValue();
    EXPECT_TRUE (events.key (panel, juce::KeyPress (down)));
    EXPECT_LT (panel.knob.getValue(), beforeKey);
    EXPECT_NEAR (panel.other.getValue(), 0.505, 1.0e-9);

    // A handled arrow key pressed on a knob directly takes focus from the other.
    EXPECT_TRUE (panel.other.keyPressed (juce::KeyPress (right)));
    EXPECT_TRUE (panel.other.hasKeyboardFocus (false));

    // Keys the knob leaves alone travel on to the parent.
    EXPECT_FALSE (events.key (panel, juce::KeyPress ('q')));
}

TEST (VHPKnobOnScreen, ADragRunsInVelocityModeAndTheKnobReturnsToNormalModeAfter)
{
    QUORIL_SKIP_WITHOUT_DISPLAY();

    KnobPanel panel;
    panel.knob.setRange (0.0, 1.0);
    panel.knob.setValue (0.5);

    gui::OnDesktop window (panel);
    ASSERT_TRUE (window.isMapped());
    gui::EventInjector events;

    const auto from = panel.knob.getLocalBounds().getCentre().toFloat();
    EXPECT_FALSE (panel.knob.getVelocityBasedMode());

    int changes = 0, changesInVelocityMode = 0;
    panel.knob.onValueChange = [&]
    {
        ++changes;
        changesInVelocityMode += panel.knob.getVelocityBasedMode() ? 1 : 0;
    };

    // The framework starts the drag with the press, before any movement.
    events.down (panel.knob, from);
    EXPECT_TRUE (panel.knob.getVelocityBasedMode());

    for (int i = 1; i <= 20; ++i)
    {
        events.drag (panel.knob, from - juce::Point<float> (0.0f, 3.0f * (float) i));
        EXPECT_TRUE (panel.knob.getVelocityBasedMode()) << i;
    }

    EXPECT_TRUE (panel.knob.hasKeyboardFocus (false));
    events.up (panel.knob, from - juce::Point<float> (0.0f, 60.0f));

    EXPECT_FALSE (panel.knob.getVelocityBasedMode());
    EXPECT_GT (changes, 0);
    EXPECT_EQ (changesInVelocityMode, changes);
    EXPECT_GT (panel.knob.getValue(), 0.5);  // dragging up turns the knob up
}
