// The PRESETS menu as a window: a click on its button opens it, the choice it
// reports later is acted on, and it closes with the editor without touching it.
// The menu's own window is not driven: the test ends its modal state with the id
// a choice would report, which is what the menu does when an item is chosen.
#include "EditorFixture.h"
#include "GuiTestHelpers.h"

using namespace quoril::test;
using Access = EditorTestAccess;

namespace
{
class PresetsMenuOnScreen : public EditorFixture
{
protected:
    static juce::ModalComponentManager& modal() { return *juce::ModalComponentManager::getInstance(); }

    static bool menuIsOpen() { return modal().getNumModalComponents() == 1; }

    /** Ends the open menu as a choice of this id (0: dismissed) would, and lets its callback run. */
    static void choose (int result)
    {
        modal().getModalComponent (0)->exitModalState (result);
        EXPECT_TRUE (gui::pumpUntil ([] { return modal().getNumModalComponents() == 0; }));
        gui::pump (20);
    }

    void forgetLoadedPreset() { processor->setCurrentPresetName ("-"); }

    /** The windows on the desktop drawn with this look-and-feel. */
    static int windowsDrawnWith (juce::LookAndFeel& lookAndFeel)
    {
        auto& desktop = juce::Desktop::getInstance();
        int count = 0;

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            count += &desktop.getComponent (i)->getLookAndFeel() == &lookAndFeel ? 1 : 0;

        return count;
    }
};
} // namespace

TEST_F (PresetsMenuOnScreen, AClickOnTheButtonOpensTheMenuAndItsChoiceIsLoaded)
{
    QUORIL_SKIP_WITHOUT_DISPLAY();
    saveUserPreset ("Mine");
    auto& e = openEditor();
    e.stopTimer();
    gui::OnDesktop shown (e);
    ASSERT_TRUE (shown.isMapped());

    gui::EventInjector mouse;
    auto& button = Access::presetsButton (e);
    auto& box = Access::presetBox (e);

    struct Case { int result; const char* loaded; int selectedId; juce::String text; };

    for (const auto& c : { Case { 12, "Screamer", 12, "Screamer" },   // the box then lists "Lead"
                           Case { 0, "-", 12, "Screamer" },           // dismissed: nothing
                           Case { 30000, "Mine", 0, "Mine" } })       // not in the box: its name
    {
        SCOPED_TRACE (c.result);
        mouse.click (button, button.getLocalBounds().getCentre().toFloat());
        ASSERT_TRUE (gui::pumpUntil (menuIsOpen));

        // The menu opens at its button, drawn by the window's look-and-feel.
        auto* menu = modal().getModalComponent (0);
        EXPECT_LT (menu->getScreenBounds().getTopLeft().getDistanceFrom (button.getScreenBounds().getBottomLeft()), 40);
        EXPECT_EQ (&menu->getLookAndFeel(), &Access::knobLAF (e));

        forgetLoadedPreset();
        choose (c.result);
        EXPECT_EQ (processor->getCurrentPresetName(), c.loaded);
        EXPECT_EQ (box.getSelectedId(), c.selectedId);
        EXPECT_EQ (box.getText(), c.text);
    }

    // Every menu that ended has left the desktop: only the editor's own window is left.
    gui::pump (50);
    EXPECT_EQ (windowsDrawnWith (Access::knobLAF (e)), 1);
}

// Each way of ending runs in a process of its own, as every test does under ctest:
// a menu closes itself when the process has lost the keyboard focus (as when the
// user switches to another application), and on a bare X server the focus does
// not come back to the process once an earlier menu's window has taken it away.
enum class MenuEnding { openWindowsClosed, editorClosed, editorClosedAfterAChoice };

class PresetsMenuClosingOnScreen : public PresetsMenuOnScreen,
                                   public ::testing::WithParamInterface<MenuEnding>
{
};

TEST_P (PresetsMenuClosingOnScreen, TheMenuClosesWithTheEditorAndALateChoiceTouchesNothing)
{
    QUORIL_SKIP_WITHOUT_DISPLAY();

    const auto ending = GetParam();
    auto& e = openEditor();
    auto& lookAndFeel = Access::knobLAF (e);
    const int desktopWindows = juce::Desktop::getInstance().getNumComponents();
    Access::showPresetsMenu (e);
    ASSERT_TRUE (gui::pumpUntil (menuIsOpen));

    // With the "All" sub-menu open, as when the user is choosing.
    auto* menu = modal().getModalComponent (0);
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    gui::pump (20);
    ASSERT_EQ (windowsDrawnWith (lookAndFeel), 2);
    forgetLoadedPreset();

    if (ending == MenuEnding::editorClosedAfterAChoice)
        modal().getModalComponent (0)->exitModalState (12);

    if (ending == MenuEnding::openWindowsClosed)
    {
        // What the editor does first when it closes: the menu ends at once, as dismissed.
        // No window keeps the look-and-feel that is about to go.
        Access::closeOpenWindows (e);
        EXPECT_EQ (modal().getNumModalComponents(), 0);
        EXPECT_EQ (windowsDrawnWith (lookAndFeel), 0);
    }
    else
    {
        editor.reset();   // the host closes the window
    }

    EXPECT_TRUE (gui::pumpUntil ([] { return modal().getNumModalComponents() == 0; }));
    gui::pump (50);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());   // no menu window is left
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopWindows);
    EXPECT_EQ (processor->getCurrentPresetName(), "-");
}

INSTANTIATE_TEST_SUITE_P (Endings, PresetsMenuClosingOnScreen,
                          ::testing::Values (MenuEnding::openWindowsClosed, MenuEnding::editorClosed,
                                             MenuEnding::editorClosedAfterAChoice),
                          [] (const auto& info) -> std::string
                          {
                              switch (info.param)
                              {
                                  case MenuEnding::openWindowsClosed: return "OpenWindowsClosed";
                                  case MenuEnding::editorClosed:      return "EditorClosed";
                                  default:                            return "EditorClosedAfterAChoice";
                              }
                          });
