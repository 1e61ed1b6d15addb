// The window on a (virtual) screen, driven with the mouse: every knob drags in
// velocity mode and a wheel step focuses it; the on-screen keyboard plays
// without taking the focus; and a window closed while the mouse holds a key
// leaves no note hanging.
#include "EditorControls.h"
#include "EditorFixture.h"
#include "GuiTestHelpers.h"

namespace quoril::test
{
namespace
{

using Access = EditorTestAccess;

class EditorWindowOnScreen : public EditorFixture
{
protected:
    void SetUp() override
    {
        QUORIL_SKIP_WITHOUT_DISPLAY();
        resetXPointerAndFocus();
        EditorFixture::SetUp();
    }

    static juce::Point<float> centreOf (juce::Component& c) { return c.getLocalBounds().getCentre().toFloat(); }

    /** A point low on the n-th white key (the black keys do not reach it). */
    static juce::Point<float> onWhiteKey (juce::MidiKeyboardComponent& keyboard, int n)
    {
        return { ((float) n + 0.5f) * keyboard.getKeyWidth(), (float) keyboard.getHeight() - 8.0f };
    }

    gui::EventInjector events;
};

TEST_F (EditorWindowOnScreen, EveryKnobDragsInVelocityModeAndAWheelStepFocusesIt)
{
    auto& e = openEditor();
    gui::OnDesktop window (e);
    ASSERT_TRUE (window.isMapped());
    auto& elsewhere = Access::colourButton (e);

    for (const auto& c : boundControls())
    {
        if (c.kind != ControlKind::knob)
            continue;

        SCOPED_TRACE (c.name);
        auto& knob = static_cast<juce::Slider&> (c.get (e));

        // At rest: the normal drag mode, the wheel on, focus on click.
        EXPECT_FALSE (knob.getVelocityBasedMode());
        EXPECT_TRUE (knob.isScrollWheelEnabled());
        EXPECT_TRUE (knob.getMouseClickGrabsKeyboardFocus());
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);

        if (isParked (c.name) || ! knob.isVisible())
            continue;   // out of the mouse's reach

        // A drag upwards: velocity mode while it lasts, the normal mode after.
        const auto from = centreOf (knob);
        events.down (knob, from);
        for (int i = 1; i <= 8; ++i)
            events.drag (knob, from - juce::Point<float> (0.0f, 4.0f * (float) i));

        EXPECT_TRUE (knob.getVelocityBasedMode());
        EXPECT_DOUBLE_EQ (knob.getVelocitySensitivity(), 0.8);
        EXPECT_EQ (knob.getVelocityThreshold(), 1);
        EXPECT_DOUBLE_EQ (knob.getVelocityOffset(), 0.08);
        EXPECT_FALSE (knob.getVelocityModeIsSwappable());
        EXPECT_TRUE (knob.hasKeyboardFocus (false));

        events.up (knob, from - juce::Point<float> (0.0f, 32.0f));
        EXPECT_FALSE (knob.getVelocityBasedMode());

        // Focus elsewhere, then one wheel step over the knob brings it back (a step
        // towards the far end: one that cannot move the value does nothing at all).
        elsewhere.grabKeyboardFocus();
        ASSERT_FALSE (knob.hasKeyboardFocus (false));
        events.move (knob, from);
        events.wheel (knob, from, knob.valueToProportionOfLength (knob.getValue()) < 0.5 ? 0.25f : -0.25f);
        EXPECT_TRUE (knob.hasKeyboardFocus (false));
        EXPECT_FALSE (knob.getVelocityBasedMode());
    }
}

TEST_F (EditorWindowOnScreen, AKeyOfTheKeyboardPlaysAndLeavesTheFocusWhereItWas)
{
    auto& e = openEditor();
    gui::OnDesktop window (e);
    ASSERT_TRUE (window.isMapped());

    auto& knob = Access::cutoffKnob (e);
    knob.grabKeyboardFocus();
    ASSERT_TRUE (knob.hasKeyboardFocus (false));

    auto& keyboard = Access::keyboard (e);
    const auto at = onWhiteKey (keyboard, 23);
    const auto note = keyboard.getNoteAndVelocityAtPosition (at).note;
    ASSERT_GE (note, 21);

    events.move (keyboard, at);
    events.down (keyboard, at);
    EXPECT_TRUE (processor->keyboardState.isNoteOn (1, note));
    events.up (keyboard, at);
    EXPECT_FALSE (processor->keyboardState.isNoteOn (1, note));
    EXPECT_TRUE (knob.hasKeyboardFocus (false));

    // Typing never plays the keyboard.
    events.key (e, juce::KeyPress ('a'));
    for (int n = 0; n < 128; ++n)
        EXPECT_FALSE (processor->keyboardState.isNoteOn (1, n)) << n;

    // Nor can the tab key give it the focus (where typing would play it): once
    // round the window's controls, it is never a stop.
    int stops = 0;
    do
    {
        events.key (e, juce::KeyPress (juce::KeyPress::tabKey));
        ASSERT_FALSE (keyboard.hasKeyboardFocus (false)) << "tab stop " << stops;
    } while (! knob.hasKeyboardFocus (false) && ++stops < 1000);

    EXPECT_TRUE (knob.hasKeyboardFocus (false)) << "the tab key never came round";
    EXPECT_GT (stops, 0) << "the tab key did not move the focus";
}

// A host may close the window while the mouse holds a key: that key is
// released, the notes the host plays are not.
TEST_F (EditorWindowOnScreen, ClosingReleasesTheKeyTheMouseHoldsAndNoOther)
{
    auto& state = processor->keyboardState;
    processor->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer hostNotes;
    hostNotes.addEvent (juce::MidiMessage::noteOn (1, 30, 0.9f), 0);
    processor->processBlock (buffer, hostNotes);
    ASSERT_TRUE (state.isNoteOn (1, 30));

    auto& e = openEditor();
    int note = -1;
    {
        gui::OnDesktop window (e);
        ASSERT_TRUE (window.isMapped());
        auto& keyboard = Access::keyboard (e);
        const auto at = onWhiteKey (keyboard, 40);
        note = keyboard.getNoteAndVelocityAtPosition (at).note;
        ASSERT_GT (note, 30);

        events.move (keyboard, at);
        events.down (keyboard, at);
        ASSERT_TRUE (state.isNoteOn (1, note));
    }   // the host takes the window off the screen, the button still down...

    editor.reset();   // ...and deletes the editor

    EXPECT_FALSE (state.isNoteOn (1, note)) << "the note would sound on with no window to release it";
    EXPECT_TRUE (state.isNoteOn (1, 30));
    processor->releaseResources();
}

} // namespace
} // namespace quoril::test
