// Every control of the window is bound to its parameter both ways: a parameter
// change (automation, a preset) moves the control, and a user's change of the
// control moves the parameter and is reported to the host.
#include "EditorControls.h"
#include "EditorFixture.h"
#include "EditorProbes.h"

namespace quoril::test
{
namespace
{

using Access = EditorTestAccess;

class EditorBinding : public EditorFixture {};

/** What the control shows, in the parameter's plain units (a choice's index, 0 or 1 for a switch). */
double shownValue (const BoundControl& c, Editor& e)
{
    auto& component = c.get (e);

    switch (c.kind)
    {
        case ControlKind::knob:   return static_cast<juce::Slider&> (component).getValue();
        case ControlKind::box:    return static_cast<juce::ComboBox&> (component).getSelectedItemIndex();
        case ControlKind::button: return static_cast<juce::Button&> (component).getToggleState() ? 1.0 : 0.0;
    }
    return -1.0;
}

/** Moves the control to the parameter's plain value v as a user would (synchronous notification). */
void moveControl (const BoundControl& c, Editor& e, double v)
{
    auto& component = c.get (e);

    switch (c.kind)
    {
        case ControlKind::knob:
            static_cast<juce::Slider&> (component).setValue (v, juce::sendNotificationSync);
            break;
        case ControlKind::box:
            static_cast<juce::ComboBox&> (component).setSelectedItemIndex ((int) v, juce::sendNotificationSync);
            break;
        case ControlKind::button:
            static_cast<juce::Button&> (component).setToggleState (v >= 0.5, juce::sendNotificationSync);
            break;
    }
}

/** A tolerance of a millionth of the parameter's span (the control holds a double). */
double toleranceFor (juce::RangedAudioParameter& p)
{
    return 1.0e-6 * (p.getNormalisableRange().end - p.getNormalisableRange().start);
}

TEST_F (EditorBinding, EachControlFollowsItsParameterAndMovesIt)
{
    auto& e = openEditor();
    HostNotifications notifications (*processor);

    for (const auto& c : boundControls())
    {
        SCOPED_TRACE (juce::String (c.name) + " / " + c.parameterId);
        auto* parameter = processor->apvts.getParameter (c.parameterId);
        ASSERT_NE (parameter, nullptr);
        const auto tolerance = toleranceFor (*parameter);

        // The parameter moves, the control follows (both controls of noise_level).
        const auto previous = getPlain (*processor, c.parameterId);
        const float towards = parameter->getValue() < 0.5f ? 0.8f : 0.2f;
        parameter->setValueNotifyingHost (towards);
        const auto set = getPlain (*processor, c.parameterId);
        ASSERT_NE (set, previous);

        for (const auto& other : boundControls())
        {
            if (juce::String (other.parameterId) != c.parameterId)
                continue;
            EXPECT_NEAR (shownValue (other, e), set, tolerance) << other.name;
        }

        // The control moves, the parameter follows and the host is told.
        const auto back = (double) parameter->convertFrom0to1 (towards > 0.5f ? 0.1f : 0.9f);
        notifications.clear();
        moveControl (c, e, back);
        const auto moved = getPlain (*processor, c.parameterId);

        EXPECT_NE (moved, set);
        EXPECT_NEAR (moved, shownValue (c, e), tolerance);
        EXPECT_GE (notifications.of (parameter->getParameterIndex()), 1);
        EXPECT_EQ (notifications.total(), notifications.of (parameter->getParameterIndex()))
            << "another parameter moved with it";
    }
}

// Each selector lists its parameter's choices, one item each with ids from 1
// (the LFO's shows two of them shortened).
TEST_F (EditorBinding, EachSelectorHasOneItemPerChoice)
{
    auto& e = openEditor();

    const std::map<juce::String, juce::StringArray> shortForms {
        { "lfo_wave", { "Sine", "Tri", "Sq", "S&H" } },
    };

    for (const auto& c : boundControls())
    {
        if (c.kind != ControlKind::box)
            continue;

        SCOPED_TRACE (c.name);
        auto& box = static_cast<juce::ComboBox&> (c.get (e));
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor->apvts.getParameter (c.parameterId));
        ASSERT_NE (choice, nullptr);

        const auto it = shortForms.find (c.parameterId);
        const auto& expected = it != shortForms.end() ? it->second : choice->choices;
        ASSERT_EQ (box.getNumItems(), choice->choices.size());

        for (int i = 0; i < box.getNumItems(); ++i)
        {
            EXPECT_EQ (box.getItemText (i), expected[i]);
            EXPECT_EQ (box.getItemId (i), i + 1);
        }
    }
}

// Knobs show their parameter's own text, except cutoff and division, whose texts
// are the window's own, and master tune, which keeps its unit after binding.
TEST_F (EditorBinding, KnobsTakeTheirParametersRangesAndTexts)
{
    auto& e = openEditor();

    for (const auto& c : boundControls())
    {
        if (c.kind != ControlKind::knob)
            continue;

        SCOPED_TRACE (c.name);
        auto& knob = static_cast<juce::Slider&> (c.get (e));
        auto* parameter = processor->apvts.getParameter (c.parameterId);
        const auto range = parameter->getNormalisableRange();

        EXPECT_EQ (knob.getMinimum(), range.start);
        EXPECT_EQ (knob.getMaximum(), range.end);
        EXPECT_EQ (knob.getInterval(), range.interval);

        const juce::String name (c.name);
        if (name == "cutoffKnob" || name == "lfoDivisionKnob")
            continue;

        const auto text = parameter->getText (parameter->getValue(), 0);
        EXPECT_EQ (knob.getTextFromValue (knob.getValue()), name == "masterTuneKnob" ? text + " ct" : text);
    }
}

} // namespace
} // namespace quoril::test
