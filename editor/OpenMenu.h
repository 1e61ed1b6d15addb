/*
    The pop-up menu a window has open, closed when the window goes.

    A menu shown with juce::PopupMenu::showMenuAsync lives in a window of its
    own, owned by the framework's completion callback (so it must never be
    deleted by anyone else), and it stays open when the component it was shown
    at is deleted. The editor keeps one of these for the menu it opened last
    (only one menu is open at a time) and declares it after the look-and-feel
    the menu is drawn with, so it is closed before that look-and-feel goes.
*/
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class OpenMenu
{
public:
    OpenMenu() = default;
    ~OpenMenu() { close(); }

    /** Shows the menu (asynchronously: the callback gets the chosen item's id, or 0)
        and watches its window, which is then the newest modal component. */
    void show (juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
               std::function<void (int)> callback)
    {
        close();
        auto& modal = *juce::ModalComponentManager::getInstance();
        const int openBefore = modal.getNumModalComponents();
        menu.showMenuAsync (options, std::move (callback));
        window = modal.getNumModalComponents() > openBefore ? modal.getModalComponent (0) : nullptr;
    }

    /** Closes the watched menu as a dismissal: its callback runs later with 0. */
    void close()
    {
        if (auto* w = window.getComponent())
        {
            w->setLookAndFeel (nullptr);
            w->setVisible (false);
            w->exitModalState (0);
        }

        window = nullptr;
    }

    /** The watched menu's window while it is open, else nullptr. */
    juce::Component* getWindow() const noexcept { return window.getComponent(); }

private:
    juce::Component::SafePointer<juce::Component> window;

    JUCE_DECLARE_NON_COPYABLE (OpenMenu)
};
