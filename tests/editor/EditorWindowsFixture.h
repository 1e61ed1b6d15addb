/*
    The editor inside a host-like top-level window on the (virtual) X server, with
    the submission's sender replaced by a recorder, and the means to find, read and
    finish the alert windows it opens. Suites that use it end in "OnScreen".
*/
#pragma once

#include "EditorFixture.h"
#include "GuiTestHelpers.h"
#include "editor/submission/PresetSubmission.h"

#include <memory>
#include <string>
#include <vector>

namespace quoril::test
{

//==============================================================================
/** The topmost modal component when it is an alert window, else nullptr. */
inline juce::AlertWindow* topAlertWindow()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    return modal.getNumModalComponents() > 0 ? dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (0))
                                             : nullptr;
}

/** The alert windows on the desktop, shown or not. */
inline int numAlertWindowsOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();
    int count = 0;

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)) != nullptr)
            ++count;

    return count;
}

/** The window's message (the framework describes it as "<title>. <message>"). */
inline juce::String messageOf (const juce::AlertWindow& window)
{
    const auto description = window.getDescription();
    const auto prefix = window.getName() + ". ";
    return description.startsWith (prefix) ? description.substring (prefix.length()) : "<no message>";
}

/** The text editors in order, as "name=initial text". */
inline std::vector<std::string> textEditorsOf (const juce::AlertWindow& window)
{
    std::vector<std::string> editors;

    for (auto* child : window.getChildren())
        if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
            editors.push_back ((editor->getName() + "=" + editor->getText()).toStdString());

    return editors;
}

/** The buttons in order, as "text=return value". */
inline std::vector<std::string> buttonsOf (const juce::AlertWindow& window)
{
    std::vector<std::string> buttons;

    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            buttons.push_back ((button->getButtonText() + "=" + juce::String (button->getCommandID())).toStdString());

    return buttons;
}

/** The window's button that closes it with this return value. */
inline juce::Button* buttonReturning (const juce::AlertWindow& window, int result)
{
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getCommandID() == result)
            return button;

    return nullptr;
}

//==============================================================================
class EditorWindowsFixture : public EditorFixture
{
protected:
    struct Sent
    {
        juce::String address, body;
    };

    void SetUp() override
    {
        QUORIL_SKIP_WITHOUT_DISPLAY();
        EditorFixture::SetUp();

        submission::setSenderForTesting ([this] (const juce::URL& address, const juce::String& body)
                                         { sent.push_back ({ address.toString (true), body }); });

        // The host's window, which outlives the editor inside it.
        hostWindow.setBounds (0, 0, 1536, 860);
        hostWindow.addAndMakeVisible (openEditor());
        onDesktop = std::make_unique<gui::OnDesktop> (hostWindow);
        ASSERT_TRUE (onDesktop->isMapped());
    }

    void TearDown() override
    {
        if (! hasXDisplay())
            return;

        EditorFixture::TearDown();   // the editor first, with whatever it still has open
        onDesktop.reset();
        gui::pump (20);
        submission::setSenderForTesting ({});
    }

    /** Clicks a button of the editor with injected mouse events, as a user would. */
    void click (juce::Component& c) { events.click (c, c.getLocalBounds().getCentre().toFloat()); }

    /** Opens a dialog with the editor's SAVE or SUBMIT button and returns it once
        it is on screen. */
    juce::AlertWindow* open (juce::Button& button)
    {
        click (button);
        juce::AlertWindow* window = nullptr;
        EXPECT_TRUE (gui::pumpUntil ([&] { return (window = topAlertWindow()) != nullptr; }));
        return window != nullptr && waitUntilViewable (*window) ? window : nullptr;
    }

    static bool waitUntilViewable (juce::Component& window)
    {
        return gui::pumpUntil ([&]
        {
            auto* peer = window.getPeer();
            return peer != nullptr && isXWindowViewable ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());
        });
    }

    /** Pumps until the window is gone (its callback has run); false if it stays. */
    static bool pumpUntilDeleted (juce::Component::SafePointer<juce::AlertWindow> window)
    {
        return gui::pumpUntil ([&] { return window == nullptr; });
    }

    /** The preset files in the processor's user presets folder. */
    juce::Array<juce::File> presetFiles() const
    {
        return presetFolder.findChildFiles (juce::File::findFiles, false, "*.xml");
    }

    juce::Component hostWindow;
    std::unique_ptr<gui::OnDesktop> onDesktop;
    gui::EventInjector events;
    std::vector<Sent> sent;
};

} // namespace quoril::test
