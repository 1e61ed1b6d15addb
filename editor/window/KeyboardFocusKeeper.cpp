#include "KeyboardFocusKeeper.h"

#include "editor/desktop/NativeWindows.h"
#include "editor/desktop/XErrorShield.h"

#include <utility>

namespace quoril::editor
{

namespace
{
    bool canTakeFocusNow (juce::Component& c)
    {
        return c.isShowing() && c.isEnabled() && c.getWantsKeyboardFocus()
               && ! c.isCurrentlyBlockedByAnotherModalComponent();
    }

    // After a click's release: how often and for how long the X focus is watched,
    // and how many times it is asked for again. A host that takes it back does so
    // within a few tens of milliseconds, once per click.
    constexpr int focusCheckIntervalMs = 40;
    constexpr int focusChecksAfterClick = 15;
    constexpr int focusAsksAfterClick = 4;
} // namespace

KeyboardFocusKeeper::KeyboardFocusKeeper (juce::Component& windowToWatch)
    : window (windowToWatch)
{
    window.addMouseListener (this, true);
    window.addKeyListener (this);
}

KeyboardFocusKeeper::~KeyboardFocusKeeper()
{
    window.removeKeyListener (this);
    window.removeMouseListener (this);
}

void KeyboardFocusKeeper::request (juce::Component& control)
{
    chosen = &control;
    holdTheChoice();
}

void KeyboardFocusKeeper::holdTheChoice()
{
    auto* wanted = chosen.getComponent();

    if (wanted == nullptr || ! canTakeFocusNow (*wanted))
        return;

    const juce::ScopedValueSetter<bool> guard (handingBack, true);

    // Asking for the X focus, the framework reads the window that holds it and its
    // ancestors: the host's windows, which it may destroy at any moment.
    const ScopedXErrorTrap trap;

    if (! wanted->hasKeyboardFocus (false))
        wanted->grabKeyboardFocus();

    // When the window gains the X focus, the framework hands the keyboard focus
    // back to the component that had it when the window last lost it; a choice
    // made before the framework has seen the focus arrive would be undone then.
    // So the chosen control, once focused, becomes that component (the window's
    // peer notes it as it does on a loss of focus) and takes the focus again.
    // Not needed while the peer notes none: the focus then stays where it is.
    auto* peer = window.getPeer();
    auto* handedBackTo = peer != nullptr ? peer->getLastFocusedSubcomponent() : nullptr;

    if (handedBackTo != nullptr && handedBackTo != &peer->getComponent() && handedBackTo != wanted
        && wanted->hasKeyboardFocus (false))
    {
        // A button redraws its state on focus changes from where the real pointer
        // is, which need not be where the press being handled happened: it keeps
        // the state the press gave it.
        auto* button = dynamic_cast<juce::Button*> (wanted);
        const auto buttonState = button != nullptr ? button->getState() : juce::Button::buttonNormal;

        peer->handleFocusLoss();
        wanted->grabKeyboardFocus();

        if (button != nullptr)
            button->setState (buttonState);
    }
}

void KeyboardFocusKeeper::focusChanged (juce::Component::FocusChangeType cause)
{
    if (handingBack)
        return;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    // The focus left the window (or is on the window itself): the choice stays
    // for when it comes back.
    if (focused == nullptr || ! window.isParentOf (focused))
        return;

    // A click (or the tab key): the user's own choice.
    if (cause != juce::Component::focusChangedDirectly)
        chosen = focused;

    // Else moved by no choice: the framework handing the focus back as the window
    // gains the X focus, or its default component. The chosen control takes it.
    holdTheChoice();
}

void KeyboardFocusKeeper::mouseDown (const juce::MouseEvent& e)
{
    // The component a click focuses: the clicked one, or its nearest ancestor in
    // the window that wants the focus. Its own request may have failed for want of
    // the X focus, or been made before the framework handles the focus arriving.
    auto* clicked = e.eventComponent;
    clickChose = false;
    stopTimer();

    if (clicked == nullptr || ! clicked->getMouseClickGrabsKeyboardFocus())
        return;

    for (auto* c = clicked; c != nullptr && c != &window; c = c->getParentComponent())
    {
        if (c->getWantsKeyboardFocus() && c->isEnabled())
        {
            chosen = c;
            clickChose = true;
            holdTheChoice();
            return;
        }
    }
}

void KeyboardFocusKeeper::mouseUp (const juce::MouseEvent&)
{
    // The framework may have handed the focus back meanwhile, as the window
    // gained the X focus: the control chosen by the press takes it again.
    holdTheChoice();

    // Whether the window keeps the X focus shows only once the window manager and
    // the host have answered the click.
    if (std::exchange (clickChose, false))
    {
        checksLeft = focusChecksAfterClick;
        asksLeft = focusAsksAfterClick;
        startTimer (focusCheckIntervalMs);
    }
}

void KeyboardFocusKeeper::timerCallback()
{
    auto* wanted = chosen.getComponent();
    auto* peer = window.getPeer();

    // Done; or the control cannot take the focus any more (a dialog it opened is
    // modal, it was hidden); or the pointer left the window, so the user may be
    // at work elsewhere.
    if (--checksLeft < 0 || wanted == nullptr || peer == nullptr || ! canTakeFocusNow (*wanted)
        || ! window.isMouseOver (true))
    {
        stopTimer();
        return;
    }

    switch (whereIsTheXFocus (*peer))
    {
        case XFocus::inWindow:
            return;   // the host may still take it: keep watching

        case XFocus::inHostWindow:
            if (asksLeft-- > 0)
                askForTheXFocus (*peer);   // the keyboard focus follows when it arrives
            else
                stopTimer();

            return;

        case XFocus::inOtherWindow:   // a menu or dialog of the plug-in's has it
        case XFocus::elsewhere:       // the user went to another window
            stopTimer();
            return;
    }
}

bool KeyboardFocusKeeper::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // A tab key that reaches the window moves the focus on to the next control
    // once this returns: no choice of the keeper's stands against it.
    if (key.getKeyCode() == juce::KeyPress::tabKey)
        chosen = nullptr;

    return false;
}

void requestKeyboardFocus (juce::Component& component)
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (auto* owner = dynamic_cast<KeyboardFocusKeeper::Owner*> (c))
        {
            owner->getKeyboardFocusKeeper().request (component);
            return;
        }
    }

    component.grabKeyboardFocus();
}

} // namespace quoril::editor
