// The editor in a top-level window of its own under a window manager (openbox),
// driven by a user's input through the X server's test extension: the window
// manager sees each click first and focuses the window, and the keys go wherever
// the X keyboard focus is. The knob clicked last takes the arrow keys, also after
// a change of the preset box (which takes the focus itself). The window here is a
// top-level one, which the window manager focuses before the press reaches it:
// it never gains the X focus in the middle of a click, so these tests do not
// reach the keyboard focus keeper's hand-back (the host-level tests do, with the
// plug-in's window inside the host's, and EditorKeysOnScreen replays that order
// of events). A dialog opened by SAVE
// takes what the user types into its name field at once, although its window gets
// the X focus only after the window manager has mapped it; SAVE's dialog and the
// about panel open above the editor's window, also when that window is kept above
// all others (as some hosts keep theirs).
//
// Run through tests/with-window-manager.sh; they skip without a window manager.
#include "EditorFixture.h"
#include "GuiTestHelpers.h"
#include "test-host/UserInput.h"
#include "XStacking.h"

#include <memory>
#include <string>

namespace quoril::test
{
namespace
{
    using Access = EditorTestAccess;

    ::Window windowOf (const juce::Component& c)
    {
        auto* peer = c.getPeer();
        return peer != nullptr ? (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
    }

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

    /** The centre of a control on the screen, wherever the window manager put the
        window it is in. */
    juce::Point<int> screenCentreOf (juce::Component& control) const
    {
        auto* top = control.getTopLevelComponent();
        return user.screenPositionOf (windowOf (control)) + top->getLocalPoint (&control, control.getLocalBounds().getCentre());
    }

    /** A user's click on the centre of a control; returns once the X keyboard focus
        has settled on a window of this process (the clicked one, or one the click
        opened), where the window manager hands it on the click. */
    bool clickOn (juce::Component& control)
    {
        const auto xWindow = windowOf (control);
        return xWindow != 0 && user.click (screenCentreOf (control))
               && host::UserInput::waitForFocus ([&] { return user.hasFocusInProcessOf (xWindow); });
    }

    /** Clicks the button and waits until the alert window it opens is on screen. */
    juce::Component::SafePointer<juce::AlertWindow> openDialogWith (juce::Button& button)
    {
        juce::Component::SafePointer<juce::AlertWindow> dialog;

        if (! clickOn (button))
            return dialog;

        gui::pumpUntil ([&]
        {
            dialog = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
            return dialog != nullptr && isXWindowViewable (windowOf (*dialog));
        });

        return dialog;
    }

    /** Types a name into the dialog (where its focus is, without a click into the
        field), presses its "Save" and waits until it has closed. */
    void typeNameAndSave (juce::Component::SafePointer<juce::AlertWindow> dialog, std::initializer_list<const char*> keys)
    {
        const auto dialogWindow = windowOf (*dialog);   // the window manager hands it the X focus
        ASSERT_TRUE (host::UserInput::waitForFocus ([&] { return user.hasFocusIn (dialogWindow); }));

        for (const auto* key : keys)
            ASSERT_TRUE (user.key (key));

        juce::Button* saveInDialog = nullptr;

        for (auto* child : dialog->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == "Save")
                saveInDialog = button;

        ASSERT_NE (saveInDialog, nullptr);
        ASSERT_TRUE (user.click (screenCentreOf (*saveInDialog)));   // the dialog closes: the focus goes elsewhere
        ASSERT_TRUE (gui::pumpUntil ([&] { return dialog == nullptr; }));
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

    // What comes before the click on the knob, and the preset it leaves.
    struct Case
    {
        const char* what;
        juce::Button* clickFirst;
        int presetAfterIt;
    };

    const Case cases[] = {
        { "a window just opened", nullptr, 0 },
        { "after \">\"", &Access::nextPresetButton (*editor), 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.clickFirst != nullptr)
        {
            ASSERT_TRUE (clickOn (*c.clickFirst));
            ASSERT_TRUE (gui::pumpUntil ([&] { return presetIndex() == c.presetAfterIt; }));
        }

        const auto before = knob.getValue();
        ASSERT_TRUE (clickOn (knob));
        ASSERT_TRUE (user.key ("Up"));
        EXPECT_TRUE (leaves (knob, before));
        EXPECT_GT (knob.getValue(), before);
        EXPECT_EQ (presetIndex(), c.presetAfterIt);
    }
}

TEST_F (EditorUnderWindowManager, ANameTypedRightAfterSaveOpensIsTheOneSaved)
{
    auto dialog = openDialogWith (Access::saveButton (*editor));
    ASSERT_NE (dialog, nullptr);

    // Typed at once: the keys go where the X focus is.
    typeNameAndSave (dialog, { "t", "y", "p", "e", "d", "space", "n", "a", "m", "e" });

    const auto files = presetFolder.findChildFiles (juce::File::findFiles, false, "*.xml");
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0].getFileName(), "typed name.xml");
}

TEST_F (EditorUnderWindowManager, DialogsOpenOnTopOfAWindowKeptAboveOthers)
{
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const std::unique_ptr<::Display, int (*) (::Display*)> closer (display, XCloseDisplay);

    const auto editorWindow = windowOf (*editor);
    keepAboveOthers (display, editorWindow);
    ASSERT_TRUE (gui::pumpUntil ([&] { return isKeptAboveOthers (display, editorWindow); }));

    // Opens the window with the button and waits (bounded) until it is the topmost.
    const auto openOnTop = [&] (juce::Button& button)
    {
        auto opened = openDialogWith (button);
        std::string above = "no window";
        EXPECT_TRUE (gui::pumpUntil ([&]
        {
            return opened != nullptr && (above = whatIsAbove (display, windowOf (*opened))).empty();
        }, 2000)) << above;
        return opened;
    };

    {
        SCOPED_TRACE ("SAVE");
        auto dialog = openOnTop (Access::saveButton (*editor));
        ASSERT_NE (dialog, nullptr);

        typeNameAndSave (dialog, { "o", "n", "space", "t", "o", "p" });
        const auto files = presetFolder.findChildFiles (juce::File::findFiles, false, "*.xml");
        ASSERT_EQ (files.size(), 1);
        EXPECT_EQ (files[0].getFileName(), "on top.xml");
    }

    {
        SCOPED_TRACE ("the about panel");
        auto panel = openOnTop (Access::taglineButton (*editor));
        ASSERT_NE (panel, nullptr);

        // It has the keys: Return presses its one button.
        const auto panelWindow = windowOf (*panel);
        ASSERT_TRUE (host::UserInput::waitForFocus ([&] { return user.hasFocusIn (panelWindow); }));
        ASSERT_TRUE (user.key ("Return"));
        EXPECT_TRUE (gui::pumpUntil ([&] { return panel == nullptr; }));
    }
}

} // namespace quoril::test
