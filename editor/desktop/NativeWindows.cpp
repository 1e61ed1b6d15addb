// The framework's X declarations (its display connection, its dynamically loaded
// Xlib functions) are needed here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "NativeWindows.h"
#include "XErrorShield.h"

#include <cstring>

namespace quoril::editor
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
    using namespace juce;

    ::Window windowOf (const ComponentPeer& peer)
    {
        return (::Window) (pointer_sized_uint) peer.getNativeHandle();
    }

    /** True when the window and all its ancestors are mapped; false when they are
        not or the server refused. */
    bool isViewable (::Display* display, ScopedXErrorTrap& trap, ::Window window)
    {
        XWindowAttributes attributes {};
        return X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) != 0
               && trap.noErrors() && attributes.map_state == IsViewable;
    }

    /** The window's parent, or 0 when it has none or the server refused. */
    ::Window parentOf (::Display* display, ScopedXErrorTrap& trap, ::Window window)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        const auto answered = X11Symbols::getInstance()->xQueryTree (display, window, &root, &parent, &children, &count) != 0;

        if (children != nullptr)
            X11Symbols::getInstance()->xFree (children);

        return answered && trap.noErrors() ? parent : 0;
    }

    /** True when the window manager manages the window (it has WM_STATE). */
    bool isManaged (::Display* display, ScopedXErrorTrap& trap, ::Window window, Atom wmState)
    {
        if (wmState == None)
            return false;

        XWindowSystemUtilities::GetXProperty state (display, window, wmState, 0, 2, false, wmState);
        return trap.noErrors() && state.success && state.actualType == wmState;
    }

    /** The window's ancestor just below the root (its frame, under a window
        manager that frames windows); 0 when the walk fails. */
    ::Window outermostOf (::Display* display, ScopedXErrorTrap& trap, ::Window window)
    {
        const auto root = X11Symbols::getInstance()->xDefaultRootWindow (display);

        for (int depth = 0; depth < 64 && window != 0 && window != root; ++depth)
        {
            const auto parent = parentOf (display, trap, window);

            if (parent == root)
                return window;

            window = parent;
        }

        return 0;
    }

    /** The top-level window the window is in, as the window manager knows it: the
        nearest window from this one up that the window manager manages, or, with no
        window manager, the one just below the root; 0 when the walk fails. */
    ::Window topLevelOf (::Display* display, ScopedXErrorTrap& trap, ::Window window)
    {
        const auto root = X11Symbols::getInstance()->xDefaultRootWindow (display);
        const auto wmState = XWindowSystemUtilities::Atoms::getIfExists (display, "WM_STATE");
        auto below = window;

        // Bounded: a window tree is not deeper than this in practice.
        for (int depth = 0; depth < 64 && below != 0; ++depth)
        {
            if (isManaged (display, trap, below, wmState))
                return below;

            const auto parent = parentOf (display, trap, below);

            if (parent == 0)
                return 0;

            if (parent == root)
                return below;

            below = parent;
        }

        return 0;
    }
    /** Four 32-bit cardinals of a window property, starting at the given index. */
    std::optional<std::array<long, 4>> fourCardinals (::Display* display, ScopedXErrorTrap& trap, ::Window window,
                                                      const char* name, long firstIndex = 0)
    {
        const auto atom = XWindowSystemUtilities::Atoms::getIfExists (display, name);

        if (atom == None)
            return {};

        XWindowSystemUtilities::GetXProperty property (display, window, atom, firstIndex, 4, false, XA_CARDINAL);

        if (! trap.noErrors() || ! property.success || property.actualFormat != 32 || property.numItems < 4
            || property.data == nullptr)
            return {};

        std::array<long, 4> values {};
        std::memcpy (values.data(), property.data, sizeof (values));
        return values;
    }
} // namespace

bool makeTransientFor (juce::Component& dialog, const juce::Component& owner)
{
    auto* dialogPeer = dialog.getPeer();
    auto* ownerComponent = owner.getTopLevelComponent();
    auto* ownerPeer = ownerComponent != nullptr ? ownerComponent->getPeer() : nullptr;
    auto* display = XWindowSystem::getInstance()->getDisplay();

    if (dialogPeer == nullptr || ownerPeer == nullptr || display == nullptr)
        return false;

    XWindowSystemUtilities::ScopedXLock lock;
    ScopedXErrorTrap trap;

    const auto top = topLevelOf (display, trap, windowOf (*ownerPeer));

    if (top == 0 || top == windowOf (*dialogPeer))
        return false;

    // The property only names the owner: it stays valid (and harmless) if the
    // host destroys that window while the dialog is open.
    X11Symbols::getInstance()->xChangeProperty (display, windowOf (*dialogPeer), XA_WM_TRANSIENT_FOR, XA_WINDOW, 32,
                                                PropModeReplace, (const unsigned char*) &top, 1);
    return trap.noErrors();
}

XFocus whereIsTheXFocus (const juce::ComponentPeer& peer)
{
    auto* display = XWindowSystem::getInstance()->getDisplay();

    if (display == nullptr)
        return XFocus::elsewhere;

    ::Window focus = 0;
    int revertTo = 0;

    {
        XWindowSystemUtilities::ScopedXLock lock;
        X11Symbols::getInstance()->xGetInputFocus (display, &focus, &revertTo);
    }

    if (focus == windowOf (peer))
        return XFocus::inWindow;

    for (int i = 0; i < ComponentPeer::getNumPeers(); ++i)
        if (auto* other = ComponentPeer::getPeer (i); other != nullptr && focus == windowOf (*other))
            return XFocus::inOtherWindow;

    if (focus == None || focus == PointerRoot)
        return XFocus::elsewhere;

    // The focused window may be the host's, destroyed a moment ago.
    XWindowSystemUtilities::ScopedXLock lock;
    ScopedXErrorTrap trap;
    const auto outermost = outermostOf (display, trap, windowOf (peer));

    return outermost != 0 && outermostOf (display, trap, focus) == outermost ? XFocus::inHostWindow
                                                                             : XFocus::elsewhere;
}

bool isOnScreen (const juce::ComponentPeer& peer)
{
    auto* display = XWindowSystem::getInstance()->getDisplay();

    if (display == nullptr)
        return false;

    // The plug-in's own window, destroyed with the host's around it when the host
    // destroys that one.
    XWindowSystemUtilities::ScopedXLock lock;
    ScopedXErrorTrap trap;
    return isViewable (display, trap, windowOf (peer));
}

bool askForTheXFocus (const juce::ComponentPeer& peer)
{
    auto* display = XWindowSystem::getInstance()->getDisplay();

    if (display == nullptr)
        return false;

    XWindowSystemUtilities::ScopedXLock lock;
    ScopedXErrorTrap trap;

    // The plug-in's own window, which the host may have unmapped (or destroyed,
    // with its parent) a moment ago.
    if (! isViewable (display, trap, windowOf (peer)))
        return false;

    X11Symbols::getInstance()->xSetInputFocus (display, windowOf (peer), RevertToParent, CurrentTime);
    return trap.noErrors();
}

WindowManagerView askTheWindowManager (const juce::ComponentPeer& peer)
{
    WindowManagerView view;
    auto* display = XWindowSystem::getInstance()->getDisplay();

    if (display == nullptr)
        return view;

    // The walk reads windows of the host's and the window manager's, which they
    // may destroy at any moment.
    XWindowSystemUtilities::ScopedXLock lock;
    ScopedXErrorTrap trap;
    const auto root = X11Symbols::getInstance()->xDefaultRootWindow (display);

    long desktop = 0;

    if (const auto atom = XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_CURRENT_DESKTOP"); atom != None)
    {
        XWindowSystemUtilities::GetXProperty current (display, root, atom, 0, 1, false, XA_CARDINAL);

        if (trap.noErrors() && current.success && current.actualFormat == 32 && current.numItems == 1
            && current.data != nullptr)
            std::memcpy (&desktop, current.data, sizeof (long));
    }

    if (const auto area = fourCardinals (display, trap, root, "_NET_WORKAREA", 4 * desktop); area.has_value())
        view.workArea = Rectangle<int> ((int) (*area)[0], (int) (*area)[1], (int) (*area)[2], (int) (*area)[3]);

    // One walk up from the peer's window: the frame extents are on the top-level
    // window the window manager frames, which is also the one the host puts its
    // own controls in around the view.
    const auto own = windowOf (peer);
    const auto wmState = XWindowSystemUtilities::Atoms::getIfExists (display, "WM_STATE");
    ::Window topLevel = 0, belowRoot = 0;
    auto window = own;

    for (int depth = 0; depth < 64 && window != 0 && window != root; ++depth)
    {
        if (const auto extents = fourCardinals (display, trap, window, "_NET_FRAME_EXTENTS"); extents.has_value())
        {
            view.frame = extents;

            if (topLevel == 0)
                topLevel = window;

            break;
        }

        if (topLevel == 0 && isManaged (display, trap, window, wmState))
            topLevel = window;

        belowRoot = window;
        window = parentOf (display, trap, window);
    }

    // Without a window manager, the window just below the root (the walk reached
    // the root; a failed walk ends at 0).
    if (topLevel == 0 && window == root)
        topLevel = belowRoot;

    if (topLevel != 0)
    {
        XWindowAttributes viewAttributes {}, topAttributes {};
        int x = 0, y = 0;
        ::Window child = 0;
        auto* x11 = X11Symbols::getInstance();

        if (x11->xGetWindowAttributes (display, own, &viewAttributes) != 0
            && x11->xGetWindowAttributes (display, topLevel, &topAttributes) != 0
            && x11->xTranslateCoordinates (display, own, topLevel, 0, 0, &x, &y, &child) != 0
            && trap.noErrors())
        {
            view.topLevel = Rectangle<int> (topAttributes.width, topAttributes.height);
            view.viewInTopLevel = { x, y, viewAttributes.width, viewAttributes.height };
        }
    }

    return view;
}

#else

WindowManagerView askTheWindowManager (const juce::ComponentPeer&) { return {}; }
bool makeTransientFor (juce::Component&, const juce::Component&) { return false; }
XFocus whereIsTheXFocus (const juce::ComponentPeer&) { return XFocus::elsewhere; }
bool isOnScreen (const juce::ComponentPeer& peer) { return peer.getComponent().isShowing(); }
bool askForTheXFocus (const juce::ComponentPeer&) { return false; }

#endif

} // namespace quoril::editor
