#include "PluginEditor.h"

#include "editor/desktop/FullEditionLink.h"
#include "editor/desktop/NativeWindows.h"
#include "editor/submission/PresetSubmission.h"
#include "VersionText.h"

namespace
{
    using Editor = VH_QuorilAudioProcessorEditor;
    using OpenWindowList = juce::Array<juce::Component::SafePointer<juce::Component>>;

    /** The about panel's text: one line per entry, each ending in a line break. */
    juce::String aboutText()
    {
        const juce::String lines[] = {
            "QUORIL",
            quoril::editor::versionText(),
            "",
            "Varnholt Plugins",
            "by Tamsk",
            "",
            "Special thanks to",
            "Contributor One, Contributor Two",
            "Contributor Three, Contributor Four",
            "for their invaluable input",
            "",
            "varnholt-plugins.example",
            "@varnholt",
            "",
            "",
        };

        juce::String text;
        for (const auto& line : lines)
            text << line << "\n";

        return text;
    }

    /**
        An alert window whose keyboard focus starts in its first text field, when it
        has one (the framework's alert window selects a field's whole text when the
        field gains the focus), so that typing replaces it. The framework's own choice
        would be the first button.

        This is the window's default focus, not a one-off grab: under a window manager
        (or in a host's window) the window gets the system's input focus only after it
        has opened, and the framework then focuses the default component.
    */
    class FieldFirstAlertWindow : public juce::AlertWindow
    {
    public:
        using juce::AlertWindow::AlertWindow;

        std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override
        {
            return std::make_unique<FirstFieldTraverser>();
        }

    private:
        struct FirstFieldTraverser : public juce::KeyboardFocusTraverser
        {
            juce::Component* getDefaultComponent (juce::Component* parent) override
            {
                for (auto* c : getAllComponents (parent))
                    if (dynamic_cast<juce::TextEditor*> (c) != nullptr)
                        return c;

                return juce::KeyboardFocusTraverser::getDefaultComponent (parent);
            }
        };
    };

    /** The windows on the desktop drawn with the look-and-feel other than the
        window's own top-level one: the dialogs it opened, and pop-up menus and
        their submenus, which belong to the framework. */
    OpenWindowList windowsDrawnWith (const juce::LookAndFeel& lookAndFeel, const Editor& editor)
    {
        auto& desktop = juce::Desktop::getInstance();
        OpenWindowList windows;

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != nullptr && &c->getLookAndFeel() == &lookAndFeel
                                                     && c != &editor && ! c->isParentOf (&editor))
                windows.add (c);

        return windows;
    }

    /** An alert window with no icon and no associated component, drawn with the
        window's look-and-feel (and its colours). */
    juce::AlertWindow* makeAlertWindow (const juce::String& title, const juce::String& message,
                                        juce::LookAndFeel& lookAndFeel)
    {
        auto* window = new FieldFirstAlertWindow (title, message, juce::MessageBoxIconType::NoIcon, nullptr);

        if (&window->getLookAndFeel() != &lookAndFeel)
            window->setLookAndFeel (&lookAndFeel);

        return window;
    }

    /**
        Makes the window modal (taking the focus, not deleted by the framework) and
        registers it with the editor's open windows, which the editor deletes when it
        closes. It belongs to the top-level window the editor is in, so the window
        manager keeps it above that window (a host may keep its own window above
        all others): never hidden behind, with the keyboard focus inside it.

        The callback runs the handler only while the editor exists, then deletes the
        window. The framework still calls it, with 0, after the window was deleted
        by someone else (the closing editor): both are held as safe pointers, so it
        then does nothing.
    */
    void showModally (juce::AlertWindow* window, Editor& editor, OpenWindowList& openWindows,
                      std::function<void (int result, juce::AlertWindow* window)> handler)
    {
        juce::Component::SafePointer<Editor> editorRef (&editor);
        juce::Component::SafePointer<juce::AlertWindow> windowRef (window);

        openWindows.removeIf ([] (const auto& w) { return w == nullptr; });
        openWindows.add (window);

        // Before the window is shown, so the window manager places it as the owner's.
        quoril::editor::makeTransientFor (*window, editor);

        window->enterModalState (true,
                                 juce::ModalCallbackFunction::create (
                                     [editorRef, windowRef, handler = std::move (handler)] (int result)
                                     {
                                         if (editorRef != nullptr && handler != nullptr)
                                             handler (result, windowRef.getComponent());

                                         delete windowRef.getComponent();
                                     }),
                                 false);
    }
} // namespace

//==============================================================================
void VH_QuorilAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    const bool save = button == &saveButton;

    if (! save && button != &submitButton)
        return;

    auto* dialog = makeAlertWindow (save ? "Save Preset" : "Submit Preset",
                                    save ? "Enter preset name:" : "Share your preset with the community!",
                                    knobLAF);

    // The name starts as the sound's current name, as it is at this moment.
    const auto currentName = audioProcessor.getCurrentPresetName();

    if (save)
    {
        dialog->addTextEditor ("name", currentName, "Name:");
    }
    else
    {
        dialog->addTextEditor ("name", currentName, "Preset Name:");
        dialog->addTextEditor ("producer", {}, "Your Name:");
        dialog->addTextEditor ("email", {}, "Email:");
        dialog->addTextEditor ("socials", {}, "Socials (@handle):");
    }

    dialog->addButton (save ? "Save" : "Submit", 1);
    dialog->addButton ("Cancel", 0);

    showModally (dialog, *this, openWindows,
                 [this, save] (int result, juce::AlertWindow* window)
                 {
                     if (save)
                         savePresetResult (result, window);
                     else
                         submitPresetRequest (result, window);
                 });
}

void VH_QuorilAudioProcessorEditor::savePresetResult (int result, juce::AlertWindow* dialog)
{
    if (result != 1 || dialog == nullptr)
        return;

    // Spaces only count as a name; the category box never holds text, so the
    // preset's category is empty.
    const auto name = dialog->getTextEditorContents ("name");

    if (name.isNotEmpty())
        showIfSaveFailed (name, audioProcessor.saveUserPreset (name, categoryBox.getText()));
}

void VH_QuorilAudioProcessorEditor::submitPresetRequest (int result, juce::AlertWindow* dialog)
{
    if (result != 1 || dialog == nullptr)
        return;

    // The fields are sent as typed. The producer's name, the e-mail and the
    // handles go into the request only: never into the local preset or a log.
    const auto name = dialog->getTextEditorContents ("name");
    const auto email = dialog->getTextEditorContents ("email");

    if (name.isEmpty() || email.isEmpty())
        return;

    // A local copy that could not be written is shown; the submission still goes.
    showIfSaveFailed (name, audioProcessor.saveUserPreset (name, "Submitted"));

    juce::MemoryBlock state;
    audioProcessor.getStateInformation (state);

    // Returns at once: the POST runs on a thread of its own, and its outcome is not reported.
    quoril::submission::submitPreset (quoril::submission::buildSubmissionForm (
        name, dialog->getTextEditorContents ("producer"), email, dialog->getTextEditorContents ("socials"), state));
}

void VH_QuorilAudioProcessorEditor::showIfSaveFailed (const juce::String& name, const juce::Result& saved)
{
    if (saved.failed())
        showFailure ("Preset Not Saved", "\"" + name + "\" could not be saved:\n" + saved.getErrorMessage());
}

void VH_QuorilAudioProcessorEditor::showIfLoadFailed (const juce::String& name, const juce::Result& loaded)
{
    if (loaded.failed())
        showFailure ("Preset Not Loaded", "\"" + name + "\" could not be loaded:\n" + loaded.getErrorMessage());
}

void VH_QuorilAudioProcessorEditor::showFailure (const juce::String& title, const juce::String& text)
{
    auto* message = makeAlertWindow (title, text, knobLAF);
    message->addButton ("OK", 0);

    // The callback only deletes the window ("OK", Return or Escape all close it).
    showModally (message, *this, openWindows, nullptr);
}

void VH_QuorilAudioProcessorEditor::showAboutPanel()
{
    auto* panel = makeAlertWindow ({}, {}, knobLAF);
    panel->setMessage (aboutText());
    panel->addButton ("OK", 0);

    // The callback only deletes the panel ("OK", Return or Escape all close it).
    showModally (panel, *this, openWindows, nullptr);
}

void VH_QuorilAudioProcessorEditor::openFullEdition()
{
    // Whether a browser started is not shown.
    quoril::fulledition::openPage();
}

void VH_QuorilAudioProcessorEditor::showMenuAt (juce::PopupMenu menu, juce::Component& target,
                                                std::function<void (int result)> handler)
{
    // Drawn with this window's look-and-feel and shown at the button; the handler
    // runs only while the window exists. The menu's own window belongs to the
    // framework: closeOpenWindows dismisses it, never deletes it.
    menu.setLookAndFeel (&knobLAF);

    juce::Component::SafePointer<VH_QuorilAudioProcessorEditor> editor (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target),
                        [editor, handler = std::move (handler)] (int result)
                        {
                            if (editor != nullptr)
                                handler (result);
                        });
}

void VH_QuorilAudioProcessorEditor::closeOpenWindows()
{
    // The windows registered here (the dialogs and the about panel this window
    // opened). Deleting one ends its modal state; its callback runs later with 0
    // and finds it gone.
    for (auto& window : openWindows)
        delete window.getComponent();

    openWindows.clear();

    // Any other window drawn with this look-and-feel (a pop-up menu and its
    // submenus) belongs to the framework, which deletes it once it has ended. It
    // is hidden at once, drops the look-and-feel that goes with this window, and
    // is dismissed (its callback gets 0) if it is still open.
    for (auto& window : windowsDrawnWith (knobLAF, *this))
    {
        if (auto* w = window.getComponent())
        {
            w->setLookAndFeel (nullptr);
            w->setVisible (false);
            w->exitModalState (0);
        }
    }
}

void VH_QuorilAudioProcessorEditor::closeOpenWindowsOffScreen()
{
    // Asking the X server costs a round trip: only while something is open.
    if (windowsDrawnWith (knobLAF, *this).isEmpty())
        return;

    // A host may take this window off the screen without deleting it, and tell it
    // nothing: some hide their own top-level window with this one inside when the
    // user closes it, and show the same one again later. What this window opened
    // then goes as it goes when the window is deleted (a dialog as its Cancel
    // would: nothing saved, nothing sent), so that it neither stays on the screen
    // without the window nor comes back behind it, where the next click into the
    // window would only bring it forward.
    if (auto* peer = getPeer(); isShowing() && peer != nullptr && quoril::editor::isOnScreen (*peer))
        return;

    closeOpenWindows();
}
