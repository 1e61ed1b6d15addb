/*
 * Keeps a hosted plug-in editor in a desktop component of its own, with a private X connection,
 * and hands every public method on to that component. Pointer events take one of two routes. Sent
 * events go from targetAt (editor point to X window) to sendPointerEvent on that connection. User
 * input goes through UserInput to the real pointer and keys. A timer armed by userClick watches
 * for the plug-in taking the keyboard focus and may give it back to the host's window. Closing
 * must remove the editor before the component leaves the desktop, and the display is closed only
 * after that.
 */
#include "EditorWindow.h"
#include "XWindowTree.h"

#include "UserInput.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>
#include <vector>

namespace quoril::host
{

//==============================================================================
/** The top-level window: a bare desktop component that holds the host's editor,
    below the host's bar when it has one, and follows its size. */
struct EditorWindow::Pimpl : public juce::Component,
                             private juce::Timer
{
    // The display is opened before the editor is made; if either is missing the constructor
    // returns with nothing on the desktop, so isOpen() is false and topWindow() gives 0.
    Pimpl (juce::AudioPluginInstance& pluginToShow, juce::Point<int> screenPosition, float hostScale, int hostBarHeight)
        : plugin (pluginToShow), barHeight (hostBarHeight)
    {
        display = XOpenDisplay (nullptr);
        editor.reset (plugin.createEditorIfNeeded());

        if (editor == nullptr || display == nullptr)
            return;

        // Only a scale other than 1 is passed to the editor, and before it is added and sized into
        // the window.
        if (hostScale != 1.0f)
            editor->setScaleFactor (hostScale);

        setOpaque (true);
        addAndMakeVisible (*editor);
        editor->setTopLeftPosition (0, barHeight);
        // The window is the editor's size plus the bar above it: an 800 by 600 editor with a
        // 30-pixel bar gives an 800 by 630 window at screenPosition.
        setBounds (juce::Rectangle<int> (editor->getWidth(), editor->getHeight() + barHeight).withPosition (screenPosition));
        addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        setVisible (true);
    }

    ~Pimpl() override
    {
        // The timer stops first because its callback uses the display, which is closed last, after
        // close() has taken the editor down.
        stopTimer();
        close();

        if (display != nullptr)
            XCloseDisplay (display);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::black);
        g.setColour (juce::Colours::darkgrey);
        // Only the bar strip is grey; with a bar height of 0 the rectangle is empty and nothing is
        // drawn.
        g.fillRect (getLocalBounds().removeFromTop (barHeight));
    }

    void childBoundsChanged (juce::Component* child) override
    {
        // Only the editor's changes resize the window, keeping the bar's height on top of it.
        if (child == editor.get())
            setSize (editor->getWidth(), editor->getHeight() + barHeight);
    }

    void close()
    {
        // The editor goes first, while its window still exists: the plug-in takes
        // its own window down before the host's window disappears around it.
        if (editor != nullptr)
        {
            // The framework's embedding component answers some events of the
            // plug-in's window (a resize) with a message to itself that does not
            // check it still lives: let those arrive before it goes.
            runMessageLoop (20);
            removeChildComponent (editor.get());
            editor.reset();
        }

        // With the editor already gone and the component off the desktop, a second call does
        // nothing.
        if (isOnDesktop())
            removeFromDesktop();
    }

    ::Window topWindow() const
    {
        auto* peer = getPeer();
        // The peer exists only while the component is on the desktop, so this gives 0 after
        // close() or a failed construction.
        return peer != nullptr ? (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
    }

    /** The host's window holds the embedding window, which holds the plug-in's window. */
    ::Window pluginWindow() const
    {
        if (display == nullptr || topWindow() == 0)
            return 0;

        // The outer loop skips embedding windows with no children; the first child found is taken.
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
        // Maps the window's origin into the reference window; the size comes from the attributes
        // above.
        XTranslateCoordinates (display, window, reference, 0, 0, &x, &y, &child);
        return { x, y, attributes.width, attributes.height };
    }

    std::optional<XTarget> targetAt (juce::Point<int> pointInEditor) const
    {
        const auto top = topWindow();

        if (display == nullptr || editor == nullptr || top == 0)
            return {};

        const auto scale = getPeer()->getPlatformScaleFactor();
        // The editor point is moved into the window's coordinates (adding the bar) and scaled to
        // physical pixels: (10, 20) with a 30-pixel bar at scale 2 becomes (20, 100). getPeer is
        // non-null because top was checked.
        const auto local = (getLocalPoint (editor.get(), pointInEditor).toDouble() * scale).roundToInt();

        const auto target = deepestWindowAt (display, top, local.x, local.y);

        // The host's own window: no part of the editor is there.
        if (! target.has_value() || target->window == top)
            return {};

        return target;
    }

    /** True while the X keyboard focus is on the plug-in's window or inside it. */
    bool pluginWindowHasFocus() const
    {
        return user.hasFocusIn (pluginWindow());
    }

    /** Watches for the focus entering the plug-in's window after a click (for a
        second at most), and takes it back to the host's window once, a while after
        it did. */
    void armFocusTheft()
    {
        // A negative delay, the default, leaves the watch off.
        if (focusTheftDelayMs < 0)
            return;

        // focusEnteredAt of 0 means the focus has not entered yet; the timer polls every 2 ms
        // until the watch ends.
        theftWatchEnd = juce::Time::getMillisecondCounter() + 1000;
        focusEnteredAt = 0;
        startTimer (2);
    }

    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounter();

        // First phase: wait for the focus to enter, or give up when the one-second watch runs out
        // without it.
        if (focusEnteredAt == 0)
        {
            if (pluginWindowHasFocus())
                focusEnteredAt = now;
            else if (now >= theftWatchEnd)
                stopTimer();

            return;
        }

        // Unsigned difference of millisecond counters: focus seen at 5000 with a delay of 100 is
        // taken back at 5100 or later.
        if (now - focusEnteredAt >= (juce::uint32) focusTheftDelayMs)
        {
            // XSync makes the server handle the focus change before it is counted and the timer
            // stops.
            XSetInputFocus (display, topWindow(), RevertToParent, CurrentTime);
            XSync (display, False);
            ++timesFocusTakenBack;
            stopTimer();
        }
    }

    bool send (int type, juce::Point<int> pointInEditor)
    {
        const auto target = targetAt (pointInEditor);

        if (! target.has_value())
            return false;

        // Presses a second apart: never a double click.
        eventTime += (type == ButtonPress) ? 1000 : 1;

        // The button state before this event: a release still reports the button held, and a move
        // after a press reports a drag.
        const bool held = buttonDown;

        // Motion leaves the button state as it is.
        if (type != MotionNotify)
            buttonDown = (type == ButtonPress);

        return sendPointerEvent (display, *target, type, eventTime, held);
    }

    juce::AudioPluginInstance& plugin;
    const int barHeight;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    ::Display* display = nullptr;
    UserInput user;
    ::Time eventTime = (::Time) juce::Time::getMillisecondCounter();
    bool buttonDown = false;
    // -1 keeps focus taking-back off until takeFocusBackAfterClicks sets a delay.
    int focusTheftDelayMs = -1, timesFocusTakenBack = 0;
    juce::uint32 theftWatchEnd = 0, focusEnteredAt = 0;
};

//==============================================================================
EditorWindow::EditorWindow (juce::AudioPluginInstance& plugin, juce::Point<int> screenPosition, float hostScale,
                            int hostBarHeight)
    : pimpl (std::make_unique<Pimpl> (plugin, screenPosition, hostScale, hostBarHeight))
{
    // Only an open window waits, until the plug-in's window and all its ancestors are viewable.
    if (isOpen())
        runMessageLoopUntil ([this] { return isPluginWindowShowing(); });
}

EditorWindow::~EditorWindow() = default;

bool EditorWindow::isOpen() const noexcept { return pimpl->editor != nullptr && pimpl->display != nullptr; }

juce::AudioProcessorEditor* EditorWindow::getEditor() const noexcept { return pimpl->editor.get(); }

juce::Rectangle<int> EditorWindow::getEditorBounds() const
{
    return pimpl->editor != nullptr ? pimpl->editor->getLocalBounds() : juce::Rectangle<int>();
}

juce::Rectangle<int> EditorWindow::getPluginWindowBounds() const
{
    const auto inTopWindow = pimpl->pluginWindowIn (pimpl->topWindow());

    if (inTopWindow.isEmpty())
        return {};

    const auto scale = pimpl->getPeer()->getPlatformScaleFactor();
    // The editor's origin in physical pixels: a 30-pixel bar at scale 2 puts it at (0, 60), which
    // is subtracted so the result is relative to the editor.
    const auto editorOrigin = (pimpl->editor->getPosition().toDouble() * scale).roundToInt();
    return inTopWindow - editorOrigin;
}

unsigned long EditorWindow::getTopLevelWindow() const
{
    return pimpl->topWindow();
}

unsigned long EditorWindow::getPluginWindow() const
{
    return pimpl->pluginWindow();
}

bool EditorWindow::isPluginWindowShowing() const
{
    const auto window = pimpl->pluginWindow();
    return window != 0 && isViewable (pimpl->display, window);
}

void EditorWindow::hideTopLevelWindow()
{
    const auto top = pimpl->topWindow();

    if (top == 0)
        return;

    // The host's own framework is not told either: its window keeps counting as
    // visible, as a host's toolkit keeps its own account of a window it hides.
    XWithdrawWindow (pimpl->display, top, DefaultScreen (pimpl->display));
    // Flushes the withdraw to the server before returning, since nothing else here waits for it.
    XSync (pimpl->display, False);
}

bool EditorWindow::showTopLevelWindow()
{
    const auto top = pimpl->topWindow();

    if (top == 0)
        return false;

    // Under a window manager the window is framed and placed before it is mapped.
    XMapRaised (pimpl->display, top);
    XSync (pimpl->display, False);
    return runMessageLoopUntil ([this] { return isPluginWindowShowing(); });
}

void EditorWindow::setHostScale (float scale)
{
    if (pimpl->editor == nullptr)
        return;

    pimpl->editor->setScaleFactor (scale);

    // The plug-in answers with a new size, and the host resizes its window to it.
    auto lastSize = getPluginWindowBounds();
    int unchanged = 0;
    // The size has settled once ten polls in a row give the same plug-in window bounds, which
    // leaves time for the plug-in's reply and the host's resize.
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
    return pimpl->pluginWindowHasFocus();
}

void EditorWindow::takeFocusBackAfterClicks (int delayMilliseconds)
{
    pimpl->focusTheftDelayMs = delayMilliseconds;
}

int EditorWindow::getTimesFocusTakenBack() const noexcept
{
    return pimpl->timesFocusTakenBack;
}

bool EditorWindow::mouseMove (juce::Point<int> p) { return pimpl->send (MotionNotify, p); }
bool EditorWindow::mouseDown (juce::Point<int> p) { return pimpl->send (ButtonPress, p); }
bool EditorWindow::mouseUp (juce::Point<int> p)   { return pimpl->send (ButtonRelease, p); }

bool EditorWindow::click (juce::Point<int> p)
{
    if (! mouseMove (p))
        return false;

    runMessageLoop (20);
    // The release is sent even when the press found no window, so the button state never stays
    // down; both must succeed.
    const auto pressed = mouseDown (p);
    runMessageLoop (50);
    return mouseUp (p) && pressed;
}

bool EditorWindow::userClick (juce::Point<int> p)
{
    const auto target = pimpl->targetAt (p);

    if (! target.has_value())
        return false;

    // Armed before the click so the timer is already watching when the focus enters the plug-in's
    // window.
    pimpl->armFocusTheft();
    // The plug-in's window is read before the click, and the wait succeeds on focus anywhere in
    // that window's process, menus included.
    const auto plugin = pimpl->pluginWindow();
    auto& user = pimpl->user;
    return user.click ({ target->rootX, target->rootY })
           && UserInput::waitForFocus ([&] { return user.hasFocusInProcessOf (plugin); });
}

bool EditorWindow::waitForKeyboardFocus() const
{
    const auto top = pimpl->topWindow();
    // Waits for focus on the host's window or on any window inside it.
    return UserInput::waitForFocus ([&] { return pimpl->user.hasFocusIn (top); });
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
    // The editor area is moved into window coordinates, scaled, rounded outwards to whole pixels
    // and clipped to the component's bounds.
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
        // Finds the mask's lowest set bit: a mask of 0xF800 gives a shift of 11 and a mask of
        // 0x1F, so a field value of 31 scales to 255.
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

    // The X image is freed only after every pixel has been copied into the image returned.
    XDestroyImage (shot);
    return image;
}

juce::Rectangle<int> EditorWindow::getPluginWindowScreenBounds() const
{
    return pimpl->display != nullptr ? pimpl->pluginWindowIn (DefaultRootWindow (pimpl->display))
                                     : juce::Rectangle<int>();
}

juce::Rectangle<int> EditorWindow::getFramedWindowScreenBounds() const
{
    const auto top = pimpl->topWindow();
    XWindowAttributes attributes {};

    if (pimpl->display == nullptr || top == 0 || XGetWindowAttributes (pimpl->display, top, &attributes) == 0)
        return {};

    const auto position = pimpl->user.screenPositionOf (top);
    const juce::Rectangle<int> window (position.x, position.y, attributes.width, attributes.height);
    // Without the property, or with fewer than four values, the unframed window is returned.
    const auto extents = cardinalsOf (pimpl->display, top, "_NET_FRAME_EXTENTS", 0, 4);   // left, right, top, bottom

    if (extents.size() != 4)
        return window;

    // BorderSize takes top, left, bottom, right, so the extents, stored left, right, top, bottom,
    // are reordered.
    return juce::BorderSize<int> ((int) extents[2], (int) extents[0], (int) extents[3], (int) extents[1]).addedTo (window);
}

juce::Rectangle<int> EditorWindow::getWorkArea() const
{
    auto* display = pimpl->display;

    if (display == nullptr)
        return {};

    const auto root = DefaultRootWindow (display);
    const auto desktop = cardinalsOf (display, root, "_NET_CURRENT_DESKTOP", 0, 1);
    // _NET_WORKAREA holds four values per desktop, so the current desktop's starts at four times
    // its index; without a current desktop the first is read.
    const auto area = cardinalsOf (display, root, "_NET_WORKAREA", desktop.size() == 1 ? 4 * desktop[0] : 0, 4);

    if (area.size() == 4)
        return { (int) area[0], (int) area[1], (int) area[2], (int) area[3] };

    // Without a window manager's work area, the whole default screen is returned.
    return { DisplayWidth (display, DefaultScreen (display)), DisplayHeight (display, DefaultScreen (display)) };
}

void EditorWindow::close()
{
    pimpl->close();
}

} // namespace quoril::host
