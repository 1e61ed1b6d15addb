// The plug-in's dialogs when the host takes its window off the screen, under a
// window manager (openbox): the built bundle loaded through the framework's VST3
// hosting, its editor in a real top-level window, driven by a user's input
// through the X server's test extension.
//
// A host may close a plug-in's window in two ways: it deletes the editor, or (as
// some DAWs do) it hides its own top-level window with the editor kept inside,
// and shows the same window again when the user reopens it; the plug-in is then
// told nothing, only an ancestor of its window is unmapped. Either way, a dialog
// the plug-in opened (SAVE's, SUBMIT's, a failed save's message, the about
// panel) must not stay on screen without the window it belongs to, nor come back
// behind it, where the next click into the plug-in would only bring it forward.
//
// Run through tests/with-window-manager.sh; they skip without a window manager.
#include "HostedPluginOnScreen.h"
#include "test-host/EditorWindow.h"
#include "test-host/UserInput.h"
#include "test-host/XWindowTree.h"

#include <functional>
#include <memory>
#include <vector>

using namespace quoril::host;

namespace
{
// Centres of controls in the window's layout (at a scale of 1).
const juce::Point<int> resonanceKnob { 492, 312 };
const juce::Point<int> saveButton { 700, 85 };
const juce::Point<int> submitButton { 833, 85 };
const juce::Point<int> header { 768, 30 };   // opens the about panel

class HostDialogsUnderWindowManager : public quoril::test::HostedPluginOnScreen
{
protected:
    HostDialogsUnderWindowManager() : HostedPluginOnScreen (Needs::aWindowManager) {}

    void SetUp() override
    {
        HostedPluginOnScreen::SetUp();

        if (IsSkipped() || HasFatalFailure())
            return;

        display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr);
    }

    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay (display);

        HostedPluginOnScreen::TearDown();
    }

    /** The plug-in's windows on screen (mapped with all their ancestors) other
        than the one given (its view): the dialogs and menus it opened. With no
        window given, all of them. Found by the X client that made the view. */
    std::vector<::Window> otherPluginWindowsShowing (::Window view, ::Window except = 0) const
    {
        std::vector<::Window> showing;

        for (auto window : windowsOfTheClientThatMade (display, view))
            if (window != except && isViewable (display, window))
                showing.push_back (window);

        return showing;
    }

    /** Waits until exactly one window of the plug-in's other than its view (and
        other than one given) is on screen, and returns it; 0 when none comes. */
    ::Window waitForOneDialog (::Window view, ::Window other = 0) const
    {
        ::Window dialog = 0;
        runMessageLoopUntil ([&]
        {
            const auto showing = otherPluginWindowsShowing (view, view);
            dialog = showing.size() == 1 && showing.front() != other ? showing.front() : 0;
            return dialog != 0;
        }, 3000);
        return dialog;
    }

    /** True once the X keyboard focus has settled on the window or inside it. */
    bool focusSettlesIn (::Window window) const
    {
        return UserInput::waitForFocus ([&] { return user.hasFocusIn (window); });
    }

    /** Types keys into a dialog once it holds the X keyboard focus. */
    void typeInto (EditorWindow& window, ::Window dialog, std::initializer_list<const char*> keys) const
    {
        ASSERT_TRUE (focusSettlesIn (dialog));

        for (const auto* key : keys)
            ASSERT_TRUE (window.userKey (key));
    }

    float valueOf (const char* parameterId)
    {
        auto* parameter = findParameter (*plugin, parameterId);
        return parameter != nullptr ? parameter->getValue() : -1.0f;
    }

    /** A user's click on the resonance knob, then Up: the knob steps up at once. */
    void clickTheKnobAndPressUp (EditorWindow& window)
    {
        const auto before = valueOf ("filter_reso");
        ASSERT_TRUE (window.userClick (resonanceKnob));
        ASSERT_TRUE (window.userKey ("Up"));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return valueOf ("filter_reso") != before; }, 2000))
            << "the click and Up did not reach the knob";
        EXPECT_GT (valueOf ("filter_reso"), before);
    }

    ::Display* display = nullptr;
    UserInput user;
};
} // namespace

// For each dialog, and each way a host takes the window away: while the window is
// away no window of the plug-in's is on screen, the dialog does not come back
// with the window, and the first click on a knob and Up step that knob. A name
// typed into SAVE's dialog is not saved (the dialog closes as Cancel would).
TEST_F (HostDialogsUnderWindowManager, ADialogGoesWithTheWindowAndTheFirstClickAfterReachesTheKnob)
{
    const auto presetFolder = userPresetFolderInAHomeOfItsOwn ("quoril-host-dialogs");
    const auto typedName = presetFolder.getChildFile ("hidden.xml");

    struct Dialog
    {
        const char* name;
        std::function<::Window (EditorWindow&, ::Window view)> open;   // returns the dialog's window
    };

    const Dialog dialogs[] = {
        { "SAVE",
          [&] (EditorWindow& window, ::Window view)
          {
              EXPECT_TRUE (window.userClick (saveButton));
              const auto dialog = waitForOneDialog (view);
              typeInto (window, dialog, { "h", "i", "d", "d", "e", "n" });
              return dialog;
          } },
        { "SUBMIT",
          [&] (EditorWindow& window, ::Window view)
          {
              EXPECT_TRUE (window.userClick (submitButton));
              return waitForOneDialog (view);
          } },
        { "about panel",
          [&] (EditorWindow& window, ::Window view)
          {
              EXPECT_TRUE (window.userClick (header));
              return waitForOneDialog (view);
          } },
        { "a failed save's message",
          [&] (EditorWindow& window, ::Window view)
          {
              // A file where the presets folder would go: the save fails.
              presetFolder.getParentDirectory().createDirectory();
              EXPECT_TRUE (presetFolder.replaceWithText ("not a folder"));
              EXPECT_TRUE (window.userClick (saveButton));
              const auto saveDialog = waitForOneDialog (view);
              typeInto (window, saveDialog, { "x", "Tab", "Return" });
              return waitForOneDialog (view, saveDialog);
          } },
    };

    enum class HostCloses { byHidingItsWindow, byDeletingTheEditor };

    for (const auto way : { HostCloses::byHidingItsWindow, HostCloses::byDeletingTheEditor })
    {
        for (const auto& d : dialogs)
        {
            SCOPED_TRACE (juce::String (d.name) + (way == HostCloses::byHidingItsWindow ? ", the host hides its window"
                                                                                      : ", the host deletes the editor"));
            presetFolder.deleteRecursively();
            auto window = std::make_unique<EditorWindow> (*plugin);
            ASSERT_TRUE (window->isOpen());
            const auto view = (::Window) window->getPluginWindow();
            ASSERT_NE (view, 0u);

            const auto dialog = d.open (*window, view);
            ASSERT_NE (dialog, 0u) << "the dialog did not open";
            ASSERT_FALSE (HasFatalFailure());

            if (way == HostCloses::byHidingItsWindow)
                window->hideTopLevelWindow();
            else
                window->close();

            EXPECT_TRUE (runMessageLoopUntil ([&] { return otherPluginWindowsShowing (view).empty(); }, 3000))
                << otherPluginWindowsShowing (view).size() << " window(s) of the plug-in's still on screen";

            if (way == HostCloses::byHidingItsWindow)
            {
                ASSERT_TRUE (window->showTopLevelWindow());
                ASSERT_EQ (window->getPluginWindow(), view) << "the same view comes back";
            }
            else
            {
                window = std::make_unique<EditorWindow> (*plugin);
                ASSERT_TRUE (window->isOpen());
            }

            ASSERT_NO_FATAL_FAILURE (clickTheKnobAndPressUp (*window));
            EXPECT_TRUE (otherPluginWindowsShowing (view, (::Window) window->getPluginWindow()).empty())
                << "a dialog came back";
            EXPECT_FALSE (typedName.exists()) << "the name typed was saved";
        }
    }
}
