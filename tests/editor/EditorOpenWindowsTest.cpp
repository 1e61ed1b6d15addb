// Closing the editor while one of its windows is open (a host may close it at any
// moment, a failed save's message included), or hiding the host's window around
// it without telling it (as some hosts do when the user closes a plug-in's
// window): the window goes with it, its late callback saves and sends nothing,
// and nothing is left drawn with the editor's look-and-feel. Run under
// AddressSanitizer too.
#include "EditorWindowsFixture.h"

#include <X11/Xlib.h>

#include <memory>

using namespace quoril::test;

namespace
{
using EditorOpenWindowsOnScreen = EditorWindowsFixture;

TEST_F (EditorOpenWindowsOnScreen, ClosingTheEditorOrHidingItsHostWindowClosesItsDialogsPanelAndListsAndTheirCallbacksDoNothing)
{
    struct Case
    {
        const char* name;
        std::function<void (VH_QuorilAudioProcessorEditor&)> open;
    };

    std::vector<int> menuResults;

    const Case cases[] = {
        { "SAVE", [this] (auto& e) { click (EditorTestAccess::saveButton (e)); } },
        { "SUBMIT", [this] (auto& e) { click (EditorTestAccess::submitButton (e)); } },
        { "about panel", [this] (auto& e) { events.click (e, { 768.0f, 30.0f }); } },
        { "preset box list", [] (auto& e) { EditorTestAccess::presetBox (e).showPopup(); } },
        { "menu drawn with the editor's look-and-feel",
          [&menuResults] (auto& e)
          {
              juce::PopupMenu menu;
              menu.addItem (1, "One");
              menu.setLookAndFeel (&EditorTestAccess::knobLAF (e));
              menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&EditorTestAccess::colourButton (e)),
                                  [&menuResults] (int result) { menuResults.push_back (result); });
          } },
        { "a failed save's message",
          [this] (auto& e)
          {
              const auto notAFolder = presetFolder.getChildFile ("not a folder");
              notAFolder.replaceWithText ({});
              processor->getPresetManager().setUserPresetFolder (notAFolder);

              if (auto* dialog = open (EditorTestAccess::saveButton (e)))
                  dialog->exitModalState (1);

              gui::pumpUntil ([] { auto* top = topAlertWindow(); return top != nullptr && top->getName() == "Preset Not Saved"; });
          } },
    };

    // The host's two ways of taking the window away: it deletes the editor, or it
    // hides its own window with the editor kept inside (unmapped behind the
    // framework's back: the editor is told nothing) and shows it again later.
    enum class Away { editorDeleted, hostWindowHidden };

    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const std::unique_ptr<::Display, int (*) (::Display*)> closer (display, XCloseDisplay);
    const auto hostXWindow = (::Window) (juce::pointer_sized_uint) onDesktop->peer().getNativeHandle();

    for (const auto& c : cases)
    {
        for (const auto away : { Away::editorDeleted, Away::hostWindowHidden })
        {
            SCOPED_TRACE (juce::String (c.name) + (away == Away::editorDeleted ? ", editor deleted" : ", host's window hidden"));

            if (editor == nullptr)
                hostWindow.addAndMakeVisible (openEditor());

            c.open (*editor);
            auto& modal = *juce::ModalComponentManager::getInstance();
            ASSERT_TRUE (gui::pumpUntil ([&] { return modal.getNumModalComponents() == 1; }));
            juce::Component::SafePointer<juce::Component> window (modal.getModalComponent (0));
            ASSERT_TRUE (waitUntilViewable (*window));

            // Fields that would save and send if the dialog were confirmed.
            if (auto* dialog = dynamic_cast<juce::AlertWindow*> (window.getComponent()))
                for (const auto* field : { "name", "email" })
                    if (auto* text = dialog->getTextEditor (field))
                        text->setText ("closing");

            if (away == Away::editorDeleted)
            {
                editor.reset();
                EXPECT_TRUE (window == nullptr || ! window->isVisible()) << "still shown after the editor went";
            }
            else
            {
                XUnmapWindow (display, hostXWindow);
                XSync (display, False);
            }

            ASSERT_TRUE (gui::pumpUntil ([&] { return window == nullptr; })) << "the window outlived the editor's";
            gui::pump (50);   // the late callbacks, with 0

            EXPECT_EQ (modal.getNumModalComponents(), 0);
            EXPECT_EQ (numAlertWindowsOnDesktop(), 0);
            EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 1) << "only the host's window is left";
            EXPECT_EQ (presetFiles().size(), 0);
            EXPECT_TRUE (sent.empty());

            if (away == Away::hostWindowHidden)
            {
                XMapWindow (display, hostXWindow);
                XSync (display, False);
                ASSERT_TRUE (waitUntilViewable (hostWindow));
                EXPECT_EQ (modal.getNumModalComponents(), 0) << "a window came back";
            }
        }
    }

    EXPECT_EQ (menuResults, (std::vector<int> { 0, 0 })) << "the menu reports a dismissal each time";
}
} // namespace
