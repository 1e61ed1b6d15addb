// The editor in a real window: the arrow keys on the COLOUR and PRESETS buttons
// and on a knob, also after a click while the window regains the X focus (on a
// knob, on the on-screen keyboard), the COLOUR menu, and a click on the LFO's
// SYNC switch.
#include "EditorFixture.h"
#include "GuiTestHelpers.h"
#include "editor/window/Themes.h"

namespace quoril::test
{
namespace
{
    using Access = EditorTestAccess;
    using juce::KeyPress;
    using juce::ModifierKeys;

    KeyPress arrow (int keyCode, int modifiers = 0) { return KeyPress (keyCode, ModifierKeys (modifiers), 0); }

    juce::Point<float> centreOf (juce::Component& c) { return c.getLocalBounds().getCentre().toFloat(); }

    // An open pop-up menu is the newest modal component while it is shown.
    juce::Component* openMenuWindow() { return juce::ModalComponentManager::getInstance()->getModalComponent (0); }
} // namespace

class EditorKeysOnScreen : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        QUORIL_SKIP_WITHOUT_DISPLAY();

        auto& e = openEditor();
        e.setTopLeftPosition (0, 0);
        window = std::make_unique<gui::OnDesktop> (e);
        ASSERT_TRUE (window->isMapped());

        // The framework's one mouse may still hold a button from a window closed
        // before it was let go: release it over the background before any click.
        input.up (e, { 4.0f, 400.0f });
    }

    void TearDown() override
    {
        window.reset();
        EditorFixture::TearDown();
    }

    void focus (juce::Component& c)
    {
        c.grabKeyboardFocus();
        ASSERT_TRUE (c.hasKeyboardFocus (false));
    }

    std::unique_ptr<gui::OnDesktop> window;
    gui::EventInjector input;
};

TEST_F (EditorKeysOnScreen, ArrowsOnTheColourButtonStepThroughTheThemesAndWrap)
{
    auto& e = *editor;
    focus (Access::colourButton (e));
    Access::applyTheme (e, 8);

    struct Case { KeyPress key; bool handled; int themeAfter; };
    const Case cases[] = {
        { arrow (KeyPress::upKey), true, 9 },
        { arrow (KeyPress::rightKey), true, 0 },     // 9 wraps to 0
        { arrow (KeyPress::downKey), true, 9 },      // 0 wraps back to 9
        { arrow (KeyPress::leftKey), true, 8 },
        { arrow (KeyPress::upKey, ModifierKeys::shiftModifier), false, 8 },
        { arrow (KeyPress::rightKey, ModifierKeys::ctrlModifier), false, 8 },
        { arrow (KeyPress::downKey, ModifierKeys::altModifier), false, 8 },
        { KeyPress ('a'), false, 8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        EXPECT_EQ (input.key (e, c.key), c.handled);
        EXPECT_EQ (Access::themeIndex (e), c.themeAfter);
        EXPECT_EQ (Access::colourButton (e).getButtonText(), juce::String (themeTable[(size_t) c.themeAfter].name));
    }
}

TEST_F (EditorKeysOnScreen, ArrowsOnThePresetsButtonClickTheArrowButtonsLater)
{
    auto& e = *editor;
    int previous = 0, next = 0;
    Access::prevPresetButton (e).onClick = [&previous] { ++previous; };
    Access::nextPresetButton (e).onClick = [&next] { ++next; };

    struct Case { KeyPress key; bool handled; int previous, next; };
    const Case cases[] = {
        { arrow (KeyPress::upKey), true, 1, 0 },
        { arrow (KeyPress::leftKey), true, 1, 0 },
        { arrow (KeyPress::downKey), true, 0, 1 },
        { arrow (KeyPress::rightKey), true, 0, 1 },
        { arrow (KeyPress::downKey, ModifierKeys::shiftModifier), false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        focus (Access::presetsButton (e));
        previous = next = 0;

        EXPECT_EQ (input.key (e, c.key), c.handled);
        EXPECT_EQ (previous + next, 0);     // the click is posted, not made at once
        gui::pump (50);
        EXPECT_EQ (previous, c.previous);
        EXPECT_EQ (next, c.next);
    }
}

TEST_F (EditorKeysOnScreen, FocusedKnobKeepsItsOwnArrowSteps)
{
    auto& e = *editor;
    auto& knob = Access::cutoffKnob (e);
    Access::applyTheme (e, 3);
    focus (knob);

    for (const auto key : { KeyPress::upKey, KeyPress::rightKey, KeyPress::downKey, KeyPress::leftKey })
    {
        const auto before = knob.getValue();
        EXPECT_TRUE (input.key (e, arrow (key)));
        EXPECT_NE (knob.getValue(), before);
        EXPECT_EQ (Access::themeIndex (e), 3);
    }
}

// Under a window manager or in a host's window, a click into the window reaches
// it before the framework has seen the window regain the X focus, which it lost
// for a moment to the window manager; when it sees the focus come back (during
// the press or after the release), it gives the keyboard focus to the control
// that had it at the loss. Here ">" has focused the preset box first. A knob
// clicked meanwhile keeps the focus, and Up steps the knob; a click on the
// on-screen keyboard, which never takes the focus, leaves it on the preset box,
// and Up steps the preset.
TEST_F (EditorKeysOnScreen, AClickWhileTheWindowRegainsTheFocusLeavesTheArrowKeysWhereTheClickPutThem)
{
    auto& e = *editor;
    auto& knob = Access::resoKnob (e);
    auto& next = Access::nextPresetButton (e);
    auto& presetBox = Access::presetBox (e);
    auto& peer = window->peer();

    struct Case
    {
        const char* what;
        juce::Component& clicked;
        juce::Point<float> at;
        bool backDuringThePress;    // else after the release
        bool knobTakesTheKeys;      // else the preset box keeps them
    };

    const Case cases[] = {
        { "a knob, focus back during the press", knob, centreOf (knob), true, true },
        { "a knob, focus back after the release", knob, centreOf (knob), false, true },
        { "the on-screen keyboard, focus back during the press", Access::keyboard (e), { 300.0f, 70.0f }, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const int before = processor->currentPresetIndex.load();
        input.click (next, centreOf (next));
        ASSERT_TRUE (gui::pumpUntil ([&presetBox] { return presetBox.hasKeyboardFocus (false); }));
        const int preset = processor->currentPresetIndex.load();
        ASSERT_EQ (preset, before + 1);

        peer.handleFocusLoss();
        input.down (c.clicked, c.at);

        if (c.backDuringThePress)
            peer.handleFocusGain();

        input.up (c.clicked, c.at);

        if (! c.backDuringThePress)
            peer.handleFocusGain();

        if (c.knobTakesTheKeys)
        {
            EXPECT_TRUE (knob.hasKeyboardFocus (false));

            const auto knobBefore = knob.getValue();
            EXPECT_TRUE (input.key (e, arrow (KeyPress::upKey)));
            EXPECT_GT (knob.getValue(), knobBefore);
            gui::pump (50);
            EXPECT_EQ (processor->currentPresetIndex.load(), preset);
        }
        else
        {
            EXPECT_TRUE (presetBox.hasKeyboardFocus (false));

            EXPECT_TRUE (input.key (e, arrow (KeyPress::upKey)));
            EXPECT_TRUE (gui::pumpUntil ([this, preset] { return processor->currentPresetIndex.load() == preset - 1; }));
        }
    }
}

TEST_F (EditorKeysOnScreen, ColourMenuOpensAtTheButtonAndAppliesThePickedTheme)
{
    auto& e = *editor;
    auto& button = Access::colourButton (e);
    input.click (button, centreOf (button));

    ASSERT_TRUE (gui::pumpUntil ([] { return openMenuWindow() != nullptr; }));
    EXPECT_TRUE (button.hasKeyboardFocus (false));

    // Down to the seventh item ("WHITE", id 7) and Return picks it.
    auto* menu = openMenuWindow();
    for (int i = 0; i < 7; ++i)
        menu->getPeer()->handleKeyPress (KeyPress (KeyPress::downKey));
    menu->getPeer()->handleKeyPress (KeyPress (KeyPress::returnKey));

    EXPECT_TRUE (gui::pumpUntil ([&e] { return Access::themeIndex (e) == 6; }));
    EXPECT_EQ (openMenuWindow(), nullptr);
}

TEST_F (EditorKeysOnScreen, ClosingTheWindowClosesItsOpenMenu)
{
    auto& e = *editor;
    input.click (Access::colourButton (e), centreOf (Access::colourButton (e)));
    ASSERT_TRUE (gui::pumpUntil ([] { return openMenuWindow() != nullptr; }));

    juce::Component::SafePointer<juce::Component> menu (openMenuWindow());
    window.reset();
    editor.reset();

    EXPECT_TRUE (gui::pumpUntil ([&menu] { return menu == nullptr; }));
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F (EditorKeysOnScreen, ClickingSyncSwapsTheKnobsBothWays)
{
    auto& e = *editor;
    auto& sync = Access::lfoSyncButton (e);
    auto* parameter = processor->apvts.getRawParameterValue ("lfo_sync");

    for (const bool on : { true, false })
    {
        input.click (sync, centreOf (sync));
        gui::pump (20);
        EXPECT_EQ (parameter->load() > 0.5f, on);
        EXPECT_EQ (Access::lfoDivisionKnob (e).isVisible(), on);
        EXPECT_EQ (Access::lfoRateKnob (e).isVisible(), ! on);
    }
}

} // namespace quoril::test
