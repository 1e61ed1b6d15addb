// The about panel opened by a click on the header, and the PRO button's link.
#include "EditorWindowsFixture.h"
#include "editor/desktop/FullEditionLink.h"

using namespace quoril::test;

namespace
{
class AboutPanelOnScreen : public EditorWindowsFixture
{
protected:
    /** A click where the header shows the product's name. */
    void clickHeader() { events.click (*editor, { 768.0f, 30.0f }); }

    // Clicks the header, then pumps events until an alert window is on top, and returns it only
    // once it is viewable. It returns null if either wait fails, so every caller must ASSERT_NE
    // before using it.
    juce::AlertWindow* openPanel()
    {
        clickHeader();
        juce::AlertWindow* panel = nullptr;
        // The lambda assigns panel as a side effect, so the pointer seen by the last successful
        // poll is the one returned. EXPECT_TRUE records a failure if the pump gives up.
        EXPECT_TRUE (gui::pumpUntil ([&] { return (panel = topAlertWindow()) != nullptr; }));
        return panel != nullptr && waitUntilViewable (*panel) ? panel : nullptr;
    }

    // Counts every modal component in the application, not only alert windows, so a result of 1
    // means the panel is the only thing holding input.
    static int numModal() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }
};

TEST_F (AboutPanelOnScreen, AClickOnTheHeaderOpensOnePanelWithTheAboutTextAndOneOkButton)
{
    auto* panel = openPanel();
    ASSERT_NE (panel, nullptr);
    // Kept as a SafePointer so the later comparison also fails if this panel was deleted and
    // replaced by a new one: a deleted panel reads as null.
    juce::Component::SafePointer<juce::AlertWindow> first (panel);

    EXPECT_EQ (panel->getName(), "");
    // The version line is the one every host is told.
    EXPECT_EQ (messageOf (*panel), "QUORIL\n"
                                   "v" JucePlugin_VersionString "\n"
                                   "\n"
                                   "Varnholt Plugins\n"
                                   "by Tamsk\n"
                                   "\n"
                                   "Special thanks to\n"
                                   "Contributor One, Contributor Two\n"
                                   "Contributor Three, Contributor Four\n"
                                   "for their invaluable input\n"
                                   "\n"
                                   "varnholt-plugins.example\n"
                                   "@varnholt\n"
                                   "\n"
                                   "\n");
    // buttonsOf lists each button as text=return value, so "OK=0" means exactly one OK button that
    // returns 0.
    EXPECT_EQ (buttonsOf (*panel), std::vector<std::string> { "OK=0" });
    EXPECT_TRUE (textEditorsOf (*panel).empty());
    EXPECT_EQ (&panel->getLookAndFeel(), &EditorTestAccess::knobLAF (*editor));

    // While it is open, the header takes no clicks: still the one panel.
    clickHeader();
    // Gives a second panel time to appear if the header had taken the click. The three checks then
    // catch an extra modal component, a replaced top window and an extra window on the desktop.
    gui::pump (100);
    EXPECT_EQ (numModal(), 1);
    EXPECT_EQ (topAlertWindow(), first.getComponent());
    EXPECT_EQ (numAlertWindowsOnDesktop(), 1);
}

TEST_F (AboutPanelOnScreen, OkReturnAndEscapeCloseThePanelAndTheNextClickOpensAFreshOne)
{
    enum class Close { ok, returnKey, escapeKey };

    // Close::ok comes again after escapeKey, so the loop also proves that a click after an Escape
    // close opens a fresh panel.
    for (const auto close : { Close::ok, Close::returnKey, Close::escapeKey, Close::ok })
    {
        // The trace shows the enum's index: 0 is ok, 1 is returnKey and 2 is escapeKey.
        SCOPED_TRACE ((int) close);
        auto* panel = openPanel();
        ASSERT_NE (panel, nullptr);
        juce::Component::SafePointer<juce::AlertWindow> window (panel);

        if (close == Close::ok)
            click (*buttonReturning (*panel, 0));
        else
            events.key (*panel, juce::KeyPress (close == Close::returnKey ? juce::KeyPress::returnKey
                                                                          : juce::KeyPress::escapeKey));

        // Waits until the panel object is destroyed, not merely hidden. The ASSERT stops the loop
        // so that the next openPanel cannot find the old panel again.
        ASSERT_TRUE (pumpUntilDeleted (window));
        EXPECT_EQ (numModal(), 0);
        EXPECT_EQ (numAlertWindowsOnDesktop(), 0);
    }
}

TEST_F (AboutPanelOnScreen, ProHandsTheBuiltInAddressToTheLauncherOnce)
{
    std::vector<juce::String> opened;
    // Records each page instead of starting a browser. Returning false reports that nothing was
    // shown, and the checks below expect no alert window for it.
    quoril::fulledition::setBrowserLauncherForTesting ([&] (const juce::URL& page)
                                                       {
                                                           opened.push_back (page.toString (true));
                                                           return false;   // no browser: nothing to show
                                                       });

    click (EditorTestAccess::proButton (*editor));
    gui::pump (50);
    // Cleared while opened is still in scope, because the installed lambda refers to opened by
    // reference.
    quoril::fulledition::setBrowserLauncherForTesting ({});

    // Expects exactly one launch, with the address compared as text including its parameters.
    EXPECT_EQ (opened, std::vector<juce::String> { quoril::fulledition::address().toString (true) });
    EXPECT_EQ (numModal(), 0);
    EXPECT_EQ (numAlertWindowsOnDesktop(), 0);
}
} // namespace
