/*
    Keeps the keyboard focus on the control the user chose last, also when the
    window receives the X input focus only after the click that chose it.

    On Linux the framework gives a component the keyboard focus only while its
    window holds the X focus, and when the window gains that focus it hands the
    keyboard focus back to the component that had it when the window lost it (or,
    with none, to the window's default component). Under a window manager, or in a
    host's window, a click on a window without the X focus reaches the plug-in
    before the framework has seen the focus arrive: the clicked control is passed
    over (its request fails) or takes the focus only to lose it again a moment
    later, to the control focused before. The arrow keys then step that control.

    The keeper remembers the control chosen last: the one a click focuses (the
    clicked component or its nearest ancestor that wants the focus, when the
    clicked component takes the focus on clicks) and the one asked for through
    requestKeyboardFocus. Once that control has the focus, the window's peer notes
    it as the one to hand the focus back to; and when the focus enters the window
    on another control with no such choice (the framework handing it back after a
    request that failed for want of the X focus), the chosen control takes it at
    once, inside the same focus change. The tab key leaves the choice to the
    framework's own bookkeeping until the next click or request.

    A host may take the X focus back to its own window a moment after a click in
    the plug-in's (as some DAWs do): the keys would then go to the host. So after
    a click that chose a control, the keeper watches the X focus for a while once
    the button is released, and while the pointer stays over the window it asks
    for the focus again when another window inside the same top-level window
    (the host's) holds it, a bounded number of times. It never asks without such
    a click, and stops when the focus goes to another window of the plug-in's (a
    dialog or a menu) or to another top-level window, or the control cannot take
    it.

    Message thread only. The window must call focusChanged from its
    focusOfChildComponentChanged, and give its keeper through Owner, where
    requestKeyboardFocus finds it from any control inside; every focus move its
    own code makes should go through requestKeyboardFocus, or the keeper takes it
    for a hand-back.
*/
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quoril::editor
{

class KeyboardFocusKeeper : private juce::MouseListener,
                            private juce::KeyListener,
                            private juce::Timer
{
public:
    /** The window a keeper watches gives the keeper through this, so that
        requestKeyboardFocus finds it from any control inside. */
    class Owner
    {
    public:
        virtual ~Owner() = default;
        virtual KeyboardFocusKeeper& getKeyboardFocusKeeper() noexcept = 0;
    };

    /** Watches the clicks and keys inside the window. The window must outlive the keeper. */
    explicit KeyboardFocusKeeper (juce::Component& window);
    ~KeyboardFocusKeeper() override;

    /** Makes the control the chosen one and gives it the focus now, or as soon as
        its window holds the X focus. */
    void request (juce::Component& control);

    /** Called by the window from its focusOfChildComponentChanged, which runs when
        the focus enters or leaves it (also while the framework hands the focus
        back as the window gains the X focus). */
    void focusChanged (juce::Component::FocusChangeType cause);

private:
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void holdTheChoice();
    void timerCallback() override;

    juce::Component& window;
    juce::Component::SafePointer<juce::Component> chosen;
    bool handingBack = false;
    bool clickChose = false;        // the press being handled chose a control
    int checksLeft = 0, asksLeft = 0;

    JUCE_DECLARE_NON_COPYABLE (KeyboardFocusKeeper)
};

/** Gives the component the keyboard focus: through the keeper of the window it is
    in (the nearest Owner among the component and its parents), when it has one,
    so that the choice survives the window gaining the X focus; otherwise as
    grabKeyboardFocus does. */
void requestKeyboardFocus (juce::Component& component);

} // namespace quoril::editor
