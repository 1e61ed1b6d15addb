/*
 * Loads a plug-in's shared library with dlopen and drives it the way a bare VST3 host on Linux
 * would. The constructor calls the module's entry function, takes its factory and builds an
 * initialised component and edit controller wired together through their connection points.
 * openEditor embeds the view in an X window of its own and hands the plug-in a HostFrame as its
 * run loop. The test then pumps that loop with runLoopFor and runLoopUntil, and click and
 * typeLetters send it synthetic X events. Teardown runs in reverse: closeEditor, then
 * releaseInstance, then unload, and ModuleExit and dlclose come last. The process-wide
 * hostDisplays table and one installed Xlib error handler are shared by every host.
 */
#include "BareModuleHost.h"

#include "test-host/XWindowTree.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

using namespace Steinberg;

namespace quoril::test
{

using host::childrenOf;
using host::isViewable;
using host::deepestWindowAt;

namespace
{
using Clock = std::chrono::steady_clock;

// Every queryInterface in this file matches interface IDs through this, never by comparing
// pointers.
bool sameId (const TUID a, const TUID b) { return FUnknownPrivate::iidEqual (a, b); }

/** The host's own objects live as long as the host: no reference counting. */
#define QUORIL_HOST_OBJECT_REFCOUNT                     \
    uint32 PLUGIN_API addRef() override  { return 1; }  \
    uint32 PLUGIN_API release() override { return 1; }

// Answers only FUnknown and IHostApplication. It is a Pimpl member, so it outlives the component
// and controller it is given to.
class HostApplication final : public Vst::IHostApplication
{
public:
    // On a miss it stores nullptr, so a caller never reads a stale pointer.
    tresult PLUGIN_API queryInterface (const TUID id, void** object) override
    {
        if (sameId (id, FUnknown_iid) || sameId (id, Vst::IHostApplication_iid))
        {
            *object = this;
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    QUORIL_HOST_OBJECT_REFCOUNT

    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        // std::begin and std::end span the terminating null as well, so 24 chars are widened into
        // the char16 String128, which holds 128.
        const char text[] = "Quoril module test host";
        std::copy (std::begin (text), std::end (text), name);
        return kResultOk;
    }

    // The component and the controller are connected directly: no messages.
    tresult PLUGIN_API createInstance (TUID, TUID, void** object) override
    {
        *object = nullptr;
        // Returning nothing means the plug-in cannot get message objects from the host; component
        // and controller talk only through the direct connect below.
        return kNoInterface;
    }
};

/** The editor's frame, which is also the run loop the plug-in registers its file
    descriptors and timers with. */
class HostFrame final : public IPlugFrame, public Linux::IRunLoop
{
public:
    // The display and window are kept only so resizeView can resize the host window.
    HostFrame (::Display* displayToUse, ::Window windowToUse) : display (displayToUse), window (windowToUse) {}

    tresult PLUGIN_API queryInterface (const TUID id, void** object) override
    {
        if (sameId (id, FUnknown_iid) || sameId (id, IPlugFrame_iid))
        {
            *object = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }

        // With two bases, the static_casts pick the right subobject pointer for each interface.
        if (sameId (id, Linux::IRunLoop_iid))
        {
            *object = static_cast<Linux::IRunLoop*> (this);
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    QUORIL_HOST_OBJECT_REFCOUNT

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* size) override
    {
        if (view == nullptr || size == nullptr)
            return kInvalidArgument;

        // X rejects a zero width or height, so each side is at least 1: a requested 0x300 becomes
        // 1x300.
        XResizeWindow (display, window, (unsigned int) std::max (1, size->getWidth()),
                       (unsigned int) std::max (1, size->getHeight()));
        // The resize reaches the server before the view is told its new size, and the view's own
        // answer is returned.
        XSync (display, False);
        return view->onSize (size);
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        // Duplicates are kept: one handler with two descriptors gets two entries, and each is
        // polled separately.
        handlers.push_back ({ handler, fd });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        // Drops every entry of the handler, whatever its descriptor.
        removeEntriesOf (handlers, handler);
        return kResultOk;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        // An interval below 1 ms becomes 1 ms. The first call comes one interval after
        // registration.
        const auto interval = std::chrono::milliseconds (std::max<Linux::TimerInterval> (1, milliseconds));
        timers.push_back ({ handler, interval, Clock::now() + interval });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        removeEntriesOf (timers, handler);
        return kResultOk;
    }

    /** One turn of the loop: waits at most maxWait for a descriptor to become
        readable, then calls the handlers of the readable ones and the due timers.
        A handler may register or unregister others meanwhile. */
    void runOnce (std::chrono::milliseconds maxWait)
    {
        // The poll set is rebuilt every turn because handlers can change during a turn.
        std::vector<pollfd> fds;

        for (const auto& h : handlers)
            fds.push_back ({ h.fd, POLLIN, 0 });

        auto wait = maxWait;

        // Shortens the wait to the earliest timer, never below zero. With maxWait 5 ms and a timer
        // due in 2 ms, poll waits 2 ms; an overdue timer makes it 0.
        for (const auto& t : timers)
            wait = std::min (wait, std::max (std::chrono::milliseconds (0),
                                             std::chrono::duration_cast<std::chrono::milliseconds> (t.due - Clock::now())));

        // With no descriptors, poll just sleeps. A timeout or an error skips the descriptor
        // handlers, but the timers below still run.
        if (poll (fds.data(), (nfds_t) fds.size(), (int) wait.count()) > 0)
        {
            for (const auto& ready : fds)
            {
                // Hang-ups and errors are passed on too, so a handler learns that its descriptor
                // closed.
                if ((ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                    continue;

                // Loops over a copy because onFDIsSet may register or unregister handlers and
                // invalidate iterators; isRegistered skips entries removed earlier in the same
                // turn.
                for (const auto& h : std::vector<Handler> (handlers))
                    if (h.fd == ready.fd && isRegistered (h))
                        h.handler->onFDIsSet (h.fd);
            }
        }

        // One timestamp for the whole turn, so every timer is compared and rescheduled against the
        // same instant.
        const auto now = Clock::now();

        // Also a copy, since onTimer may change the timer list.
        for (const auto& t : std::vector<Timer> (timers))
        {
            if (t.due > now)
                continue;

            // Reschedules from now rather than from the old due time, so a late turn does not
            // bring a burst of catch-up calls. It happens before the call, so a handler that
            // re-registers inside onTimer keeps its own schedule.
            for (auto& registered : timers)
                if (registered.handler == t.handler)
                    registered.due = now + registered.interval;

            t.handler->onTimer();
        }
    }

private:
    // One registered descriptor and the handler to call when it is readable.
    struct Handler
    {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };

    // One registered timer; due is the next time it fires.
    struct Timer
    {
        Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point due;
    };

    // Erase-remove over either list, matching on the handler pointer only.
    template <typename Entry, typename HandlerType>
    static void removeEntriesOf (std::vector<Entry>& entries, HandlerType* handler)
    {
        entries.erase (std::remove_if (entries.begin(), entries.end(),
                                       [handler] (const Entry& e) { return e.handler == handler; }),
                       entries.end());
    }

    // An entry counts only if both handler and descriptor still match a live registration.
    bool isRegistered (const Handler& h) const
    {
        return std::any_of (handlers.begin(), handlers.end(),
                            [&h] (const auto& other) { return other.handler == h.handler && other.fd == h.fd; });
    }

    ::Display* display;
    ::Window window;
    // Kept in registration order, which is the order handlers of the same descriptor are called
    // in.
    std::vector<Handler> handlers;
    std::vector<Timer> timers;
};

#undef QUORIL_HOST_OBJECT_REFCOUNT

/** The connections of the hosts in this process (a test may run several), whose
    errors about windows that are gone pass. */
std::array<std::atomic<::Display*>, 8> hostDisplays {};

// A null display never matches, so the empty (null) slots never excuse anything.
bool isHostDisplay (::Display* display)
{
    return display != nullptr
        && std::any_of (hostDisplays.begin(), hostDisplays.end(), [display] (const auto& d) { return d.load() == display; });
}

// Swaps the first slot holding from for to. setHostDisplay(nullptr, d) claims a free slot and
// setHostDisplay(d, nullptr) frees it. If all eight slots are taken, nothing is stored. expected
// is re-initialised for each slot because a failed compare_exchange overwrites it.
void setHostDisplay (::Display* from, ::Display* to)
{
    for (auto& d : hostDisplays)
        if (auto expected = from; d.compare_exchange_strong (expected, to))
            return;
}

/** Lets errors about windows that are gone pass on the hosts' own connections, as
    hosts do: a window of another client can go at any time between listing the
    windows and reading one. Any other error, and every error on another
    connection (the plug-in's), goes to the handler that was there before (by
    default Xlib's, which ends the process). */
void tolerateVanishedWindows()
{
    // Static because the capture-less lambda below must convert to a plain function pointer and
    // still reach the saved handler.
    static XErrorHandler previous = nullptr;
    static std::once_flag once;

    // Installed once per process, so the handler is never chained to itself.
    std::call_once (once, []
    {
        previous = XSetErrorHandler ([] (::Display* display, XErrorEvent* error)
        {
            // Returning 0 tells Xlib the error was handled and is ignored.
            if (error->error_code == BadWindow && isHostDisplay (display))
                return 0;

            return previous == nullptr ? 0 : previous (display, error);
        });
    });
}

// Null for a null object or a failed query. A success carries a reference that the caller must
// release.
template <typename Interface>
Interface* queryInterface (FUnknown* object, const TUID id)
{
    void* result = nullptr;
    return object != nullptr && object->queryInterface (id, &result) == kResultOk ? static_cast<Interface*> (result)
                                                                                   : nullptr;
}

// Nulling the pointer lets releaseInstance and unload run more than once without releasing twice.
template <typename Interface>
void releaseAndClear (Interface*& object)
{
    if (object != nullptr)
        object->release();

    object = nullptr;
}

} // namespace

//==============================================================================
struct BareModuleHost::Pimpl
{
    using EntryFunction = bool (*) (void*);
    using ExitFunction = bool (*)();
    using FactoryFunction = IPluginFactory* (*)();

    // Each failure records error and returns, leaving the remaining members null so unload skips
    // them. RTLD_NOW makes unresolved symbols fail here rather than later; RTLD_LOCAL keeps the
    // module's symbols out of the global namespace.
    explicit Pimpl (const std::string& libraryPath)
    {
        library = dlopen (libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (library == nullptr)
        {
            error = std::string ("dlopen: ") + dlerror();
            return;
        }

        const auto entry = reinterpret_cast<EntryFunction> (dlsym (library, "ModuleEntry"));
        moduleExit = reinterpret_cast<ExitFunction> (dlsym (library, "ModuleExit"));
        const auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (library, "GetPluginFactory"));

        if (entry == nullptr || moduleExit == nullptr || getFactory == nullptr)
        {
            error = "the library lacks ModuleEntry, ModuleExit or GetPluginFactory";
            return;
        }

        // On failure the exit function is dropped, so unload does not call ModuleExit for a module
        // that never entered.
        if (! entry (library))
        {
            error = "ModuleEntry failed";
            moduleExit = nullptr;
            return;
        }

        factory = getFactory();

        // Keeps the message that createComponentAndController set; "no factory" is used only when
        // the factory itself is null.
        if (factory == nullptr || ! createComponentAndController())
            error = error.empty() ? "no factory" : error;
    }

    ~Pimpl() { unload(); }

    // Takes the first audio-effect class that the factory can instantiate as IComponent; a class
    // that fails to instantiate is skipped.
    bool createComponentAndController()
    {
        for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
        {
            PClassInfo info;

            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                void* object = nullptr;

                if (factory->createInstance (info.cid, Vst::IComponent_iid, &object) == kResultOk)
                    component = static_cast<Vst::IComponent*> (object);
            }
        }

        if (component == nullptr || component->initialize (&hostApplication) != kResultOk)
        {
            error = "no component";
            return false;
        }

        // The controller class comes from the component, not from scanning the factory.
        TUID controllerId {};
        void* object = nullptr;

        if (component->getControllerClassId (controllerId) != kResultOk
            || factory->createInstance (controllerId, Vst::IEditController_iid, &object) != kResultOk)
        {
            error = "no edit controller";
            return false;
        }

        controller = static_cast<Vst::IEditController*> (object);

        if (controller->initialize (&hostApplication) != kResultOk)
        {
            error = "the edit controller did not initialise";
            return false;
        }

        // Each pointer holds a reference until releaseInstance.
        componentConnection = queryInterface<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
        controllerConnection = queryInterface<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);

        if (componentConnection == nullptr || controllerConnection == nullptr)
        {
            error = "no connection points";
            return false;
        }

        // Connected in both directions, so each side can reach the other.
        componentConnection->connect (controllerConnection);
        controllerConnection->connect (componentConnection);
        return true;
    }

    // The X connection is opened on the first call and kept until unload. The error handler goes
    // in before the connection exists, and the connection claims a hostDisplays slot.
    bool openEditor()
    {
        if (display == nullptr)
        {
            tolerateVanishedWindows();
            display = XOpenDisplay (nullptr);
            setHostDisplay (nullptr, display);
        }

        // Refuses a second view while one is open, and refuses when there is no display or
        // controller.
        if (display == nullptr || controller == nullptr || view != nullptr)
            return false;

        view = controller->createView (Vst::ViewType::kEditor);

        if (view == nullptr || view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
            return false;

        ViewRect size;
        view->getSize (&size);

        // Host window at the view's reported size, at least 1x1, placed at the root origin.
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0,
                                      (unsigned int) std::max (1, size.getWidth()),
                                      (unsigned int) std::max (1, size.getHeight()), 0, 0, 0);
        XMapWindow (display, window);
        // The window must exist on the server before the plug-in, on its own connection, embeds
        // into it.
        XSync (display, False);

        // The frame, and with it the run loop, is set before attached, so the view can reach the
        // loop while it attaches.
        frame = std::make_unique<HostFrame> (display, window);
        view->setFrame (frame.get());

        if (view->attached (reinterpret_cast<void*> (window), kPlatformTypeX11EmbedWindowID) != kResultTrue)
            return false;

        // The plug-in's window shows only after its events are handled, so the loop is pumped for
        // up to 5 s until the host window's first child is viewable.
        return runLoopUntil ([this]
        {
            const auto children = childrenOf (display, window);
            return ! children.empty() && isViewable (display, children.front());
        }, 5000);
    }

    // A null view makes queryInterface return null, so this is false; only kResultTrue counts as
    // success.
    bool setContentScale (float scale)
    {
        auto* scaling = queryInterface<IPlugViewContentScaleSupport> (view, IPlugViewContentScaleSupport_iid);

        if (scaling == nullptr)
            return false;

        const auto result = scaling->setContentScaleFactor (scale);
        // Drops the extra reference that queryInterface added.
        scaling->release();
        return result == kResultTrue;
    }

    // Resets window to 0 so a later closeEditor does not destroy it a second time; XSync makes the
    // destroy reach the server before returning.
    void destroyHostWindow()
    {
        if (display != nullptr && window != 0)
        {
            XDestroyWindow (display, window);
            XSync (display, False);
        }

        window = 0;
    }

    // removed comes before setFrame(nullptr) and the release. In the delayed case, the 40 ms loop
    // still runs through the live frame, so the plug-in's handlers and timers fire while the
    // parent window exists. The frame goes only after the view that pointed at it.
    void closeEditor (ParentWindowEnd end)
    {
        if (view != nullptr)
        {
            view->removed();
            view->setFrame (nullptr);
            releaseAndClear (view);
        }

        if (end == ParentWindowEnd::aMomentAfterDetach)
            runLoopFor (40);

        destroyHostWindow();
        frame.reset();
    }

    // Order: editor, disconnection both ways, connection references, terminate the controller and
    // then the component, and release them last.
    void releaseInstance()
    {
        closeEditor (ParentWindowEnd::rightAfterDetach);

        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->disconnect (controllerConnection);
            controllerConnection->disconnect (componentConnection);
        }

        releaseAndClear (componentConnection);
        releaseAndClear (controllerConnection);

        if (controller != nullptr)
            controller->terminate();

        if (component != nullptr)
            component->terminate();

        releaseAndClear (controller);
        releaseAndClear (component);
    }

    // Only after releaseInstance, when a factory is kept and no component exists. The old error is
    // cleared so isLoaded can be true again.
    bool createInstance()
    {
        if (factory == nullptr || component != nullptr)
            return false;

        error.clear();
        return createComponentAndController();
    }

    // The display is closed and its slot freed before the instance goes. The library's code is
    // still needed by every release and by ModuleExit, so dlclose runs last.
    void unload()
    {
        closeEditor (ParentWindowEnd::rightAfterDetach);

        if (display != nullptr)
        {
            XCloseDisplay (display);
            setHostDisplay (display, nullptr);
        }

        display = nullptr;
        releaseInstance();
        releaseAndClear (factory);

        if (moduleExit != nullptr)
            moduleExit();

        moduleExit = nullptr;

        if (library != nullptr)
            dlclose (library);

        library = nullptr;
    }

    // The condition is checked before every turn of at most about 5 ms, and once more at the
    // deadline. A 5000 ms timeout allows roughly 1000 turns.
    bool runLoopUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (timeoutMilliseconds);

        while (! condition())
        {
            if (Clock::now() >= end)
                return condition();

            runLoopOnce();
        }

        return true;
    }

    // Without an editor frame it only sleeps 5 ms, so the loops still measure time.
    void runLoopOnce()
    {
        if (frame != nullptr)
            frame->runOnce (std::chrono::milliseconds (5));
        else
            poll (nullptr, 0, 5);
    }

    // Targets the deepest window under the point inside top.
    bool sendPointerEvent (int type, ::Window top, int x, int y)
    {
        const auto target = deepestWindowAt (display, top, x, y);

        // The host's own window holds nothing of the plug-in.
        if (! target.has_value() || target->window == window)
            return false;

        // Presses a second apart: never a double click.
        eventTime += (type == ButtonPress) ? 1000 : 1;
        return host::sendPointerEvent (display, *target, type, eventTime, false);
    }

    // The press is sent only if the move found a plug-in window. The release is sent even when the
    // press failed, and the result needs both press and release to be delivered.
    bool click (::Window top, int x, int y, int pauseMs)
    {
        if (! sendPointerEvent (MotionNotify, top, x, y))
            return false;

        runLoopFor (std::min (20, pauseMs));
        const auto pressed = sendPointerEvent (ButtonPress, top, x, y);
        runLoopFor (pauseMs);
        const auto released = sendPointerEvent (ButtonRelease, top, x, y);
        runLoopFor (pauseMs);
        return pressed && released;
    }

    // Stops at the first bad letter, after the earlier ones were already sent. Keysyms a to z are
    // consecutive, so 'c' maps to XK_a + 2.
    bool typeLetters (::Window target, const std::string& letters)
    {
        for (const auto letter : letters)
        {
            const auto keycode = XKeysymToKeycode (display, (KeySym) (XK_a + (letter - 'a')));

            // The range check comes after the lookup, so a letter outside a to z is refused
            // whatever its keycode.
            if (letter < 'a' || letter > 'z' || keycode == 0)
                return false;

            for (const auto type : { KeyPress, KeyRelease })
            {
                XEvent event {};
                auto& key = event.xkey;
                key.type = type;
                key.display = display;
                key.window = target;
                key.root = DefaultRootWindow (display);
                key.time = ++eventTime;
                key.keycode = keycode;
                key.same_screen = True;

                // With an empty event mask and no propagation, the server delivers the event to
                // the client that created target, which is the plug-in's connection.
                if (XSendEvent (display, target, False, NoEventMask, &event) == 0)
                    return false;

                // Each press and each release is synced and followed by 20 ms of loop, about 40 ms
                // per letter.
                XSync (display, False);
                runLoopFor (20);
            }
        }

        return true;
    }

    // Zero or negative milliseconds run no turn at all.
    void runLoopFor (int milliseconds)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);

        while (Clock::now() < end)
            runLoopOnce();
    }

    // Empty means every step succeeded; isLoaded also needs the library.
    std::string error;
    HostApplication hostApplication;
    void* library = nullptr;
    ExitFunction moduleExit = nullptr;
    // Each interface pointer below holds one reference, which releaseAndClear drops.
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentConnection = nullptr;
    Vst::IConnectionPoint* controllerConnection = nullptr;
    IPlugView* view = nullptr;
    // Owned here so the view's frame pointer stays valid until closeEditor resets it.
    std::unique_ptr<HostFrame> frame;
    ::Display* display = nullptr;
    ::Window window = 0;
    ::Time eventTime = 1;
};

//==============================================================================
BareModuleHost::BareModuleHost (const std::string& libraryPath) : pimpl (std::make_unique<Pimpl> (libraryPath)) {}
// The Pimpl destructor calls unload, which does nothing for parts already unloaded.
BareModuleHost::~BareModuleHost() = default;

// After unload, library is null, so this turns false.
bool BareModuleHost::isLoaded() const { return pimpl->library != nullptr && pimpl->error.empty(); }
const std::string& BareModuleHost::error() const { return pimpl->error; }

bool BareModuleHost::openEditor() { return pimpl->openEditor(); }
bool BareModuleHost::setContentScale (float scale) { return pimpl->setContentScale (scale); }
void BareModuleHost::closeEditor (ParentWindowEnd end) { pimpl->closeEditor (end); }
void BareModuleHost::destroyEditorWindow() { pimpl->destroyHostWindow(); }
void BareModuleHost::runLoop (int milliseconds) { pimpl->runLoopFor (milliseconds); }

bool BareModuleHost::runLoopUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    return pimpl->runLoopUntil (condition, timeoutMilliseconds);
}

// 0 while no editor window exists.
unsigned long BareModuleHost::editorWindow() const { return pimpl->window; }

// Returns 0 until openEditor has opened the display. Only direct children of the root are
// searched, and the first viewable match wins.
unsigned long BareModuleHost::findTopLevelWindow (const std::string& title) const
{
    if (pimpl->display == nullptr)
        return 0;

    for (auto candidate : childrenOf (pimpl->display, DefaultRootWindow (pimpl->display)))
    {
        // The title's bytes, whatever encoding the property is in (an ASCII
        // title reads the same in all of them).
        XTextProperty name {};

        // Windows with no name property are skipped.
        if (XGetWMName (pimpl->display, candidate, &name) == 0 || name.value == nullptr)
            continue;

        // Compares exactly nitems bytes, without relying on a terminating null, and frees the
        // property after copying.
        const bool matches = title == std::string (reinterpret_cast<const char*> (name.value), name.nitems);
        XFree (name.value);

        if (matches && isViewable (pimpl->display, candidate))
            return candidate;
    }

    return 0;
}

// A window that is gone gives a BadWindow that the error handler swallows on this connection, so
// the result is {0, 0}.
std::pair<int, int> BareModuleHost::windowSize (unsigned long window) const
{
    XWindowAttributes attributes {};

    if (pimpl->display == nullptr || XGetWindowAttributes (pimpl->display, (::Window) window, &attributes) == 0)
        return { 0, 0 };

    return { attributes.width, attributes.height };
}

// Without a display, openEditor was never called, and the answer is false.
bool BareModuleHost::click (unsigned long window, int x, int y, int pauseMs)
{
    return pimpl->display != nullptr && pimpl->click ((::Window) window, x, y, pauseMs);
}

bool BareModuleHost::typeLetters (unsigned long window, const std::string& letters)
{
    return pimpl->display != nullptr && pimpl->typeLetters ((::Window) window, letters);
}

// RTLD_NOLOAD returns a handle only for a library already mapped, and never loads it. The handle
// adds a reference, which dlclose drops again.
bool isLibraryMapped (const std::string& libraryPath)
{
    auto* handle = dlopen (libraryPath.c_str(), RTLD_NOW | RTLD_NOLOAD);

    if (handle != nullptr)
        dlclose (handle);

    return handle != nullptr;
}

// These three forward to the Pimpl, whose members are nulled as they go, so repeated calls do not
// release anything twice.
void BareModuleHost::releaseInstance() { pimpl->releaseInstance(); }
bool BareModuleHost::createInstance() { return pimpl->createInstance(); }
void BareModuleHost::unload() { pimpl->unload(); }

} // namespace quoril::test
