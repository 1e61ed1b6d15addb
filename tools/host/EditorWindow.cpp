/*
 * Shows a hosted plug-in's editor in a desktop window of its own and lets a test find, size,
 * click, type into and capture it through Xlib. Pimpl is that top-level component and keeps its
 * own display connection for walking the tree below its peer: the top window holds the embedding
 * window, which holds the plug-in's window. Points in editor coordinates become physical pixels of
 * the top window through the peer's platform scale factor. send posts synthetic pointer events
 * straight to the deepest window under a point without moving the pointer, while userClick and
 * userKey make real input through UserInput.
 */
#include "EditorWindow.h"
#include "XWindowTree.h"

#include "UserInput.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>

namespace quoril::host
{

//==============================================================================
namespace
{
/** An X window and a point in it, with the same point on the root window. */
struct XTarget
{
    ::Window window = 0;
    int x = 0, y = 0, rootX = 0, rootY = 0;
};
} // namespace

//==============================================================================
/** The top-level window: a bare desktop component that holds the host's editor
    and follows its size. */
struct EditorWindow::Pimpl : public juce::Component
{
    Pimpl (juce::AudioPluginInstance& pluginToShow, juce::Point<int> screenPosition)
        : plugin (pluginToShow)
    {
        // When this or the editor fails, the constructor returns before addToDesktop, so there is
        // no peer, topWindow gives 0 and isOpen is false.
        display = XOpenDisplay (nullptr);
        editor.reset (plugin.createEditorIfNeeded());

        if (editor == nullptr || display == nullptr)
            return;

        setOpaque (true);
        addAndMakeVisible (*editor);
        // The window takes the editor's size at the given screen position; the editor sits at its
        // origin.
        setBounds (juce::Rectangle<int> (editor->getWidth(), editor->getHeight()).withPosition (screenPosition));
        addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        setVisible (true);
    }

    ~Pimpl() override
    {
        // Runs before the display closes; the UserInput member is destroyed after this body and
        // closes its own connection.
        close();

        if (display != nullptr)
            XCloseDisplay (display);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void childBoundsChanged (juce::Component* child) override
    {
        // Keeps the window the editor's size, e.g. after the plug-in answers a new host scale with
        // a new size.
        if (child == editor.get())
            setSize (editor->getWidth(), editor->getHeight());
    }

    void close()
    {
        // The editor goes first, while its window still exists: the plug-in takes
        // its own window down before the host's window disappears around it.
        if (editor != nullptr)
        {
            removeChildComponent (editor.get());
            editor.reset();
        }

        if (isOnDesktop())
            removeFromDesktop();
    }

    ::Window topWindow() const
    {
        auto* peer = getPeer();
        // On X the peer's native handle is the X window id.
        return peer != nullptr ? (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
    }

    /** The host's window holds the embedding window, which holds the plug-in's window. */
    ::Window pluginWindow() const
    {
        if (display == nullptr || topWindow() == 0)
            return 0;

        // Returns the first child of the first embedding child that has any.
        for (auto embedding : childrenOf (display, topWindow()))
            for (auto child : childrenOf (display, embedding))
                return child;

        return 0;
    }

    /** The plug-in's window in another window's coordinates (physical pixels); empty while there is none. */
    juce::Rectangle<int> pluginWindowIn (::Window reference) const
    {
        const auto window = pluginWindow();
        XWindowAttributes attributes {};

        if (window == 0 || reference == 0 || XGetWindowAttributes (display, window, &attributes) == 0)
            return {};

        int x = 0, y = 0;
        ::Window child = 0;
        // Translating the origin gives the window's offset in the reference window, however many
        // windows lie between.
        XTranslateCoordinates (display, window, reference, 0, 0, &x, &y, &child);
        return { x, y, attributes.width, attributes.height };
    }

    std::optional<XTarget> targetAt (juce::Point<int> pointInEditor) const
    {
        const auto top = topWindow();

        if (display == nullptr || editor == nullptr || top == 0)
            return {};

        // getPeer is not null here, since topWindow was not 0. E.g. at scale 2, editor point (10,
        // 20) with the editor at (0, 0) becomes (20, 40).
        const auto scale = getPeer()->getPlatformScaleFactor();
        const auto local = (getLocalPoint (editor.get(), pointInEditor).toDouble() * scale).roundToInt();

        XTarget target;
        ::Window child = 0;
        XTranslateCoordinates (display, top, DefaultRootWindow (display), local.x, local.y,
                               &target.rootX, &target.rootY, &child);

        // Down the tree to the deepest mapped window under the point, as the server
        // would pick it for a real click.
        for (auto current = top;;)
        {
            int x = 0, y = 0;

            if (XTranslateCoordinates (display, top, current, local.x, local.y, &x, &y, &child) == 0)
                return {};

            if (child == 0)
            {
                if (current == top)
                    return {};  // the host's own window: no part of the editor is there

                target.window = current;
                target.x = x;
                target.y = y;
                return target;
            }

            current = child;
        }
    }

    bool send (int type, juce::Point<int> pointInEditor)
    {
        const auto target = targetAt (pointInEditor);

        if (! target.has_value())
            return false;

        // Presses a second apart: never a double click.
        eventTime += (type == ButtonPress) ? 1000 : 1;

        // eventTime only grows, by a second per press and a millisecond otherwise.
        XEvent event {};
        auto& common = event.xbutton;
        common.type = type;
        common.display = display;
        common.window = target->window;
        common.root = DefaultRootWindow (display);
        common.subwindow = 0;
        common.time = eventTime;
        common.x = target->x;
        common.y = target->y;
        common.x_root = target->rootX;
        common.y_root = target->rootY;
        common.same_screen = True;

        if (type == MotionNotify)
        {
            event.xmotion.state = buttonDown ? Button1Mask : 0;
            event.xmotion.is_hint = NotifyNormal;
            event.xmotion.same_screen = True;
        }
        else
        {
            // The state is the one before the event: the button is down only at release.
            common.state = (type == ButtonRelease) ? Button1Mask : 0;
            common.button = Button1;
            // Motions sent between a press and its release then carry Button1Mask, as a drag.
            buttonDown = (type == ButtonPress);
        }

        // An empty event mask sends the event to the client that made the window: the
        // plug-in's own connection for the plug-in's windows.
        const auto sent = XSendEvent (display, target->window, False, NoEventMask, &event) != 0;
        // Returns once the server has taken the event; the plug-in handles it when its own event
        // loop runs.
        XSync (display, False);
        return sent;
    }

    juce::AudioPluginInstance& plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    ::Display* display = nullptr;
    UserInput user;
    ::Time eventTime = (::Time) juce::Time::getMillisecondCounter();
    // Set by each press, cleared by each release sent through send.
    bool buttonDown = false;
};

//==============================================================================
EditorWindow::EditorWindow (juce::AudioPluginInstance& plugin, juce::Point<int> screenPosition)
    : pimpl (std::make_unique<Pimpl> (plugin, screenPosition))
{
    // Waits up to five seconds for the plug-in's window to be viewable; the result is not kept, so
    // a test checks isPluginWindowShowing itself.
    if (isOpen())
        runMessageLoopUntil ([this] { return isPluginWindowShowing(); });
}

EditorWindow::~EditorWindow() = default;

// Both the editor and the display connection are needed for any X call below.
bool EditorWindow::isOpen() const noexcept { return pimpl->editor != nullptr && pimpl->display != nullptr; }

juce::AudioProcessorEditor* EditorWindow::getEditor() const noexcept { return pimpl->editor.get(); }

juce::Rectangle<int> EditorWindow::getEditorBounds() const
{
    return pimpl->editor != nullptr ? pimpl->editor->getLocalBounds() : juce::Rectangle<int>();
}

juce::Rectangle<int> EditorWindow::getPluginWindowBounds() const
{
    // Empty while there is no plug-in window, which also means the peer exists when it is not
    // empty.
    const auto inTopWindow = pimpl->pluginWindowIn (pimpl->topWindow());

    if (inTopWindow.isEmpty())
        return {};

    const auto scale = pimpl->getPeer()->getPlatformScaleFactor();
    // Subtracting the editor's origin in physical pixels gives bounds relative to the editor; e.g.
    // at scale 1.5 an editor at (4, 0) shifts them by (6, 0).
    const auto editorOrigin = (pimpl->editor->getPosition().toDouble() * scale).roundToInt();
    return inTopWindow - editorOrigin;
}

bool EditorWindow::isPluginWindowShowing() const
{
    const auto window = pimpl->pluginWindow();
    return window != 0 && isViewable (pimpl->display, window);
}

void EditorWindow::setHostScale (float scale)
{
    if (pimpl->editor == nullptr)
        return;

    pimpl->editor->setScaleFactor (scale);

    // The plug-in answers with a new size, and the host resizes its window to it.
    auto lastSize = getPluginWindowBounds();
    int unchanged = 0;
    // Settled once ten polls in a row, each after about 5 ms of message loop, see the same bounds;
    // it gives up after five seconds.
    runMessageLoopUntil ([&]
    {
        const auto size = getPluginWindowBounds();
        unchanged = (size == lastSize) ? unchanged + 1 : 0;
        lastSize = size;
        return unchanged >= 10;
    });
}

bool EditorWindow::pluginWindowHasKeyboardFocus() const
{
    const auto window = pimpl->pluginWindow();
    ::Window focus = 0;
    int revertTo = 0;

    if (window == 0)
        return false;

    XGetInputFocus (pimpl->display, &focus, &revertTo);

    // The focus may sit on the plug-in's window or on a window inside it.
    for (auto current = focus; current > PointerRoot;)
    {
        if (current == window)
            return true;

        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        // A window that has gone stops the walk up the tree.
        if (XQueryTree (pimpl->display, current, &root, &parent, &children, &count) == 0)
            return false;

        if (children != nullptr)
            XFree (children);

        current = parent;
    }

    return false;
}

bool EditorWindow::mouseMove (juce::Point<int> p) { return pimpl->send (MotionNotify, p); }
bool EditorWindow::mouseDown (juce::Point<int> p) { return pimpl->send (ButtonPress, p); }
bool EditorWindow::mouseUp (juce::Point<int> p)   { return pimpl->send (ButtonRelease, p); }

bool EditorWindow::click (juce::Point<int> p)
{
    if (! mouseMove (p))
        return false;

    // The pauses let the plug-in handle the motion before the press and the press before the
    // release.
    runMessageLoop (20);
    const auto pressed = mouseDown (p);
    runMessageLoop (50);
    // The release is sent even when the press failed, so the plug-in does not keep the button
    // down.
    return mouseUp (p) && pressed;
}

bool EditorWindow::userClick (juce::Point<int> p)
{
    const auto target = pimpl->targetAt (p);
    // Shares targetAt's rules: a point over the host's window alone, outside the plug-in's
    // windows, is no click.
    return target.has_value() && pimpl->user.click ({ target->rootX, target->rootY });
}

bool EditorWindow::userKey (const char* keySymbolName)
{
    return pimpl->user.key (keySymbolName);
}

juce::Image EditorWindow::capture (juce::Rectangle<int> areaInEditor) const
{
    const auto top = pimpl->topWindow();

    if (pimpl->editor == nullptr || top == 0)
        return {};

    const auto scale = pimpl->getPeer()->getPlatformScaleFactor();
    // The area becomes whole physical pixels around the editor rectangle, clipped to this
    // component's bounds; nothing is read outside them.
    const auto area = (pimpl->getLocalArea (pimpl->editor.get(), areaInEditor).toDouble() * scale)
                          .getSmallestIntegerContainer()
                          .getIntersection (pimpl->getLocalBounds());

    if (area.isEmpty())
        return {};

    auto* shot = XGetImage (pimpl->display, top, area.getX(), area.getY(), (unsigned int) area.getWidth(),
                            (unsigned int) area.getHeight(), AllPlanes, ZPixmap);

    if (shot == nullptr)
        return {};

    // A true-colour server: each pixel's red, green and blue under the image's masks.
    const auto channel = [] (unsigned long pixel, unsigned long mask)
    {
        int shift = 0;
        // E.g. mask 0x00ff00 gives shift 8 and mask 0xff, so the value is scaled by 255/255; a
        // five-bit mask 0x1f maps 31 to 255.
        while (mask != 0 && (mask & 1) == 0) { mask >>= 1; ++shift; }
        return (juce::uint8) (mask != 0 ? ((pixel >> shift) & mask) * 255 / mask : 0);
    };

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);

    for (int y = 0; y < area.getHeight(); ++y)
    {
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto pixel = XGetPixel (shot, x, y);
            image.setPixelAt (x, y, juce::Colour (channel (pixel, shot->red_mask), channel (pixel, shot->green_mask),
                                                  channel (pixel, shot->blue_mask)));
        }
    }

    // The XImage holds its own pixel copy and must be freed here.
    XDestroyImage (shot);
    return image;
}

juce::Rectangle<int> EditorWindow::getPluginWindowScreenBounds() const
{
    // Root-window coordinates, physical pixels: where a window manager has put the plug-in's
    // window on the screen.
    return pimpl->display != nullptr ? pimpl->pluginWindowIn (DefaultRootWindow (pimpl->display))
                                     : juce::Rectangle<int>();
}

void EditorWindow::close()
{
    // Leaves Pimpl and its display connection alive, so the calls above return empty results or
    // false afterwards.
    pimpl->close();
}

} // namespace quoril::host
