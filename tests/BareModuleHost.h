/*
    A host made of nothing but the VST3 interfaces and Xlib, for tests that must
    see the plug-in's module itself come and go: its shared library opened with
    dlopen, its entry and exit functions called, the component and the edit
    controller made by its factory and connected directly, the editor view attached
    to an X window of the host's own, and at the end everything released, the exit
    function called and the library closed.

    Like Linux hosts, it gives the plug-in a run loop (IRunLoop, through the view's
    frame) and runs it on the thread that made the host, so the plug-in's window
    events and timers are handled there while the test runs the loop.

    Clicks and keys reach the plug-in's windows as X events sent to them (the
    server hands them to the plug-in's own connection), as a user's would.
*/
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace quoril::test
{

class BareModuleHost
{
public:
    /** Opens the library and makes a connected, initialised component and edit
        controller. Check isLoaded(); error() tells what failed. */
    explicit BareModuleHost (const std::string& libraryPath);

    /** Unloads, if unload() was not called. */
    ~BareModuleHost();

    bool isLoaded() const;
    const std::string& error() const;

    /** Creates the editor view in a host window of its own and runs the loop until
        the plug-in's window shows. The host's connection to the X server stays
        open until the unload. */
    bool openEditor();

    /** Runs the plug-in's run loop for a while, or until the condition holds (its
        last value is returned). */
    void runLoop (int milliseconds);
    bool runLoopUntil (const std::function<bool()>& condition, int timeoutMilliseconds);

    /** Tells the editor view the host's display scale (the view's content scale). */
    bool setContentScale (float scale);

    /** When the host destroys the window it embedded the view in, as the view is
        closed: right after the view is detached, or a moment later (the
        plug-in's timers could have run meanwhile). */
    enum class ParentWindowEnd { rightAfterDetach, aMomentAfterDetach };

    /** Detaches and releases the editor view and destroys the host window that
        held it (if it is still there), in the given order. openEditor may then open
        a new one. */
    void closeEditor (ParentWindowEnd end);

    /** Destroys the host window that holds the editor while the view stays
        attached, as when another client destroys it. */
    void destroyEditorWindow();

    /** The host window that holds the plug-in's editor. */
    unsigned long editorWindow() const;

    /** A top-level window of the server whose title is this, or 0. */
    unsigned long findTopLevelWindow (const std::string& title) const;

    /** The size of an X window, or {0, 0}. */
    std::pair<int, int> windowSize (unsigned long window) const;

    /** A left click at a point of a window (the deepest window under the point gets
        it), with the loop run between move, press and release (pauseMs after the
        press and after the release). False when nothing of the plug-in is there. */
    bool click (unsigned long window, int x, int y, int pauseMs = 50);

    /** Types lower-case letters into the window that has the focus inside this one. */
    bool typeLetters (unsigned long window, const std::string& letters);

    /** Closes the editor and releases the component and the controller, keeping
        the library loaded: with its last instance gone, the plug-in's framework
        shuts down. */
    void releaseInstance();

    /** After releaseInstance: a new component and edit controller from the
        factory, as a host adding the plug-in again does. */
    bool createInstance();

    /** Closes the editor, releases the component, the controller and the factory,
        calls the exit function and closes the library. */
    void unload();

private:
    struct Pimpl;
    std::unique_ptr<Pimpl> pimpl;
};

/** Whether the library at this path is mapped in this process. */
bool isLibraryMapped (const std::string& libraryPath);

} // namespace quoril::test
