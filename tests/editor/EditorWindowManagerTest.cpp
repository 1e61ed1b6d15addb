// The editor in a top-level window of its own under a window manager (openbox),
// driven by a user's input through the X server's test extension: the window
// manager sees each click first and focuses the window, and the keys go wherever
// the X keyboard focus is. The knob clicked last takes the arrow keys, also after
// a change of the preset box (which takes the focus itself) made the window hand
// the focus back to the box when it regains the X focus. A dialog opened by SAVE
// takes what the user types into its name field at once, although its window gets
// the X focus only after the window manager has mapped it.
//
// Run through tests/with-window-manager.sh; they skip without a window manager.
#include "EditorFixture.h"
#include "GuiTestHelpers.h"
#include "tools/host/UserInput.h"

namespace quoril::test
{
namespace
{
    using Access = EditorTestAccess;

class EditorUnderWindowManager : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        QUORIL_SKIP_WITHOUT_DISPLAY();

        if (! hasWindowManager())
            GTEST_SKIP() << "needs a window manager (run through tests/with-window-manager.sh)";

        ASSERT_TRUE (user.isAvailable());
        auto& e = openEditor();
        e.setTopLeftPosition (0, 0);
        window = std::make_unique<gui::OnDesktop> (e);
        ASSERT_TRUE (window->isMapped());
    }

    void TearDown() override
    {
        window.reset();
        EditorFixture::TearDown();
    }

    /** The X window of the top-level window a component is in; 0 while it has none. */
    static unsigned long xWindowOf (juce::Component& component)
    {
        auto* peer = component.getTopLevelComponent()->getPeer();
        return peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
    }

    /** The centre of a control on the screen, wherever the window manager put the
        window it is in. */
    juce::Point<int> screenCentreOf (juce::Component& control) const
    {
        auto* top = control.getTopLevelComponent();
        return user.screenPositionOf (xWindowOf (control)) + top->getLocalPoint (&control, control.getLocalBounds().getCentre());
    }

    /** A user's click on the centre of a control; returns once the X keyboard focus
        has settled on a window of this process (the clicked one, or one the click
        opened), where the window manager hands it on the click. */
    bool clickOn (juce::Component& control)
    {
        const auto xWindow = xWindowOf (control);
        return xWindow != 0 && user.click (screenCentreOf (control))
               && host::UserInput::waitForFocus ([&] { return user.hasFocusInProcessOf (xWindow); });
    }

    /** Waits for the knob's value to leave the given one. */
    static bool leaves (juce::Slider& knob, double from)
    {
        return gui::pumpUntil ([&] { return knob.getValue() != from; }, 2000);
    }

    host::UserInput user;
    std::unique_ptr<gui::OnDesktop> window;
};
} // namespace

TEST_F (EditorUnderWindowManager, TheKnobClickedLastTakesTheArrowKeys)
{
    auto& knob = Access::resoKnob (*editor);
    const auto presetIndex = [this] { return processor->currentPresetIndex.load(); };

    {
        SCOPED_TRACE ("a window just opened");
        const auto before = knob.getValue();
        ASSERT_TRUE (clickOn (knob));
        ASSERT_TRUE (user.key ("Up"));
        EXPECT_TRUE (leaves (knob, before));
        EXPECT_GT (knob.getValue(), before);
        EXPECT_EQ (presetIndex(), 0);
    }

    {
        SCOPED_TRACE ("after \">\"");
        ASSERT_TRUE (clickOn (Access::nextPresetButton (*editor)));
        ASSERT_TRUE (gui::pumpUntil ([&] { return presetIndex() == 1; }));
        const auto before = knob.getValue();

        ASSERT_TRUE (clickOn (knob));
        ASSERT_TRUE (user.key ("Up"));
        EXPECT_TRUE (leaves (knob, before));
        EXPECT_GT (knob.getValue(), before);
        EXPECT_EQ (presetIndex(), 1);
    }
}

TEST_F (EditorUnderWindowManager, ANameTypedRightAfterSaveOpensIsTheOneSaved)
{
    ASSERT_TRUE (clickOn (Access::saveButton (*editor)));

    juce::Component::SafePointer<juce::AlertWindow> dialog;
    ASSERT_TRUE (gui::pumpUntil ([&]
    {
        dialog = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
        auto* peer = dialog != nullptr ? dialog->getPeer() : nullptr;
        return peer != nullptr && isXWindowViewable ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());
    }));
    const auto dialogWindow = xWindowOf (*dialog);   // the window manager hands it the X focus
    ASSERT_TRUE (host::UserInput::waitForFocus ([&] { return user.hasFocusIn (dialogWindow); }));

    // Typed at once, without a click into the field: the keys go where the X focus is.
    for (const auto* key : { "t", "y", "p", "e", "d", "space", "n", "a", "m", "e" })
        ASSERT_TRUE (user.key (key));

    juce::Button* saveInDialog = nullptr;

    for (auto* child : dialog->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == "Save")
            saveInDialog = button;

    ASSERT_NE (saveInDialog, nullptr);
    ASSERT_TRUE (user.click (screenCentreOf (*saveInDialog)));   // the dialog closes: the focus goes elsewhere
    ASSERT_TRUE (gui::pumpUntil ([&] { return dialog == nullptr; }));

    const auto files = presetFolder.findChildFiles (juce::File::findFiles, false, "*.xml");
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0].getFileName(), "typed name.xml");
}

} // namespace quoril::test
