/*
    A hosted plug-in's editor in a real top-level window, as a DAW shows it: the
    host's editor (the framework's VST3 hosting) embeds the plug-in's own X window,
    which the plug-in's copy of the framework draws and serves.

    Mouse events reach the plug-in's window in one of two ways, both on an X
    connection of our own. Sent events (XSendEvent) go straight to the plug-in's
    connection as if a user had clicked, without moving the real pointer and
    unseen by any window manager. User input (the server's XTEST extension) moves
    the real pointer and presses the real button and keys: the server delivers it
    as it would a user's, so a window manager sees the click first (and raises and
    focuses the window), and keys go wherever the X keyboard focus is. Either way
    the plug-in handles them on the host's message thread while the host runs its
    message loop.

    Everything here runs on the message thread. Under a bare virtual X server the
    process must first intern the window-manager atoms and count as a stand-alone
    application (so that the framework's X error handler, not Xlib's, which ends
    the process, sees the server's complaints): see the tests' TestMain.cpp.
*/
#pragma once

#include "MessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace quoril::host
{

class EditorWindow
{
public:
    /** Creates the plug-in's editor (createEditorIfNeeded) and shows it in a new
        top-level window with a title bar, as a DAW shows a plug-in, whose top-left
        corner is at the given screen position (a window manager may place it
        elsewhere and frame it), then runs the message loop until the plug-in's
        window is on screen. A host scale other than 1 is set on the editor before
        it is shown, as a host on a scaled display does. With a bar height, the
        window holds a bar of the host's own of that many pixels above the editor,
        as some DAWs put their controls there (the window is that much taller than
        the editor). isOpen() is false when the plug-in gives no editor. The plug-in
        must outlive the window. */
    explicit EditorWindow (juce::AudioPluginInstance& plugin, juce::Point<int> screenPosition = {},
                           float hostScale = 1.0f, int hostBarHeight = 0);

    /** Closes the window (see close()). */
    ~EditorWindow();

    bool isOpen() const noexcept;

    /** The host's editor component (its size follows the plug-in's), or nullptr. */
    juce::AudioProcessorEditor* getEditor() const noexcept;

    /** The host's editor's size in the host's logical pixels. */
    juce::Rectangle<int> getEditorBounds() const;

    /** The plug-in's own X window (the one the plug-in draws into), in physical
        pixels relative to the host's editor; empty while there is none. */
    juce::Rectangle<int> getPluginWindowBounds() const;

    /** The host's top-level X window (inside any frame a window manager puts
        round it), or 0 while there is none. */
    unsigned long getTopLevelWindow() const;

    /** The plug-in's own X window (inside the host's window and its embedding
        one), or 0 while there is none. */
    unsigned long getPluginWindow() const;

    /** True once the plug-in's window is mapped and all its ancestors are. */
    bool isPluginWindowShowing() const;

    /** Hides the host's top-level window with the editor kept inside, as some
        hosts do when the user closes a plug-in's window (withdrawn, so that a
        window manager forgets it): the plug-in is told nothing, only an ancestor
        of its window is unmapped. */
    void hideTopLevelWindow();

    /** Shows the hidden top-level window again, raised, with the same editor and
        the same plug-in window inside, and runs the message loop until the
        plug-in's window is on screen; false when it does not come back. */
    bool showTopLevelWindow();

    /** True while the X keyboard focus is on the plug-in's window or inside it.
        The framework's windows take the focus on every mouse press they handle, so
        this tells that a press reached the plug-in, whatever its editor shows. */
    bool pluginWindowHasKeyboardFocus() const;

    /** Sets the host's display scale for this editor (the hosted editor's
        setScaleFactor, which the VST3 hosting hands to the plug-in), then runs the
        message loop until the size has settled. */
    void setHostScale (float scale);

    /** Mouse events at a point in the host's editor (host logical pixels), sent to
        the deepest X window there: normally the plug-in's own window or one of its
        children. Each press is stamped a second after the previous event, so two
        clicks never make a double click. They return false when no window of the
        editor lies under the point. The message loop is not run: call
        runMessageLoop (or wait for something) before checking the effect. */
    bool mouseMove (juce::Point<int> pointInEditor);
    bool mouseDown (juce::Point<int> pointInEditor);
    bool mouseUp (juce::Point<int> pointInEditor);

    /** mouseMove, mouseDown and mouseUp at one point, running the message loop for
        a moment between them, as a user's click would. */
    bool click (juce::Point<int> pointInEditor);

    /** A user's click through XTEST: the real pointer moves to the point (found on
        screen from the window's position, wherever a window manager has put it),
        the button goes down and up, and the message loop runs until the X keyboard
        focus has settled on a window of this process (the plug-in's own, a menu
        it opened, or the host's window that holds it). False when the server has
        no XTEST, no editor is there or the focus does not arrive. */
    bool userClick (juce::Point<int> pointInEditor);

    /** Makes the host's window take the X keyboard focus back to itself after each
        user click (userClick) that put the focus into the plug-in's window, the
        given time after the plug-in took it, as some DAWs do: the keys then go to
        the host unless the plug-in asks for the focus again. Once per click; a
        negative delay turns it off (the default). */
    void takeFocusBackAfterClicks (int delayMilliseconds);

    /** How many times the host's window has taken the focus back so far. */
    int getTimesFocusTakenBack() const noexcept;

    /** Runs the message loop until the X keyboard focus has settled in the host's
        window (on it or on the plug-in's window inside it), as after a menu of the
        plug-in's closes; false when it does not within three seconds. */
    bool waitForKeyboardFocus() const;

    /** A user's key press and release through XTEST, by X key symbol name ("Up",
        "Down", "Escape"). The key goes to the window holding the X keyboard focus,
        as a user's would, and is handled when the message loop next runs. */
    bool userKey (const char* keySymbolName);

    /** What the X server shows of an area of the host's editor (host logical
        pixels): the plug-in's painting there. An invalid image when the area lies
        off the editor or the screen. */
    juce::Image capture (juce::Rectangle<int> areaInEditor) const;

    /** The plug-in's own window on the screen (root-window coordinates, physical
        pixels); empty while there is none. */
    juce::Rectangle<int> getPluginWindowScreenBounds() const;

    /** The host's top-level window on the screen with the frame a window manager
        put around it (root-window coordinates, physical pixels). */
    juce::Rectangle<int> getFramedWindowScreenBounds() const;

    /** The part of the screen a window manager leaves windows (its work area for
        the current desktop), or the whole screen without one; physical pixels. */
    juce::Rectangle<int> getWorkArea() const;

    /** Takes the window off the desktop and deletes the editor, as a host does when
        the user closes it; the plug-in instance lives on. Safe to call twice. */
    void close();

private:
    struct Pimpl;
    std::unique_ptr<Pimpl> pimpl;

    JUCE_DECLARE_NON_COPYABLE (EditorWindow)
};

} // namespace quoril::host
