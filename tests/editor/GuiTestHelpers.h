/*
    Driving components as a user would, under a real (virtual) X server: windows
    on the desktop, mouse and key events injected through the window's peer
    exactly where the window system delivers them, the message loop pumped, and
    pixels read from a rendered snapshot.

    Everything here runs on the message thread (the test's main thread). Tests
    that need a window call QUORIL_SKIP_WITHOUT_DISPLAY() first, and belong to a
    test suite whose name ends in "OnScreen": ctest runs those one at a time,
    because all test processes share one X server, with one pointer and one
    keyboard focus.

    The framework's isMouseOverOrDragging() follows the injected events; its
    isMouseOver() also reads the real pointer, which stays parked outside the
    windows. A velocity-mode drag moves the real pointer when it ends (the
    framework puts it back over the knob).
*/
#pragma once

#include "TemporaryFolders.h"
#include "XDisplaySetup.h"
#include "test-host/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>

/** Skips the current test when there is no X display (ctest runs under xvfb-run). */
#define QUORIL_SKIP_WITHOUT_DISPLAY() \
    do { if (! quoril::test::hasXDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)"; } while (false)

namespace quoril::test::gui
{

//==============================================================================
/** Runs the message loop for a while: async updates, timers, repaints, X events. */
inline void pump (int milliseconds) { host::runMessageLoop (milliseconds); }

/** Pumps until the condition holds or the time is up; returns the condition's last value. */
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 3000)
{
    return host::runMessageLoopUntil (condition, timeoutMilliseconds);
}

//==============================================================================
/** Puts a component on the desktop as a top-level window for the object's
    lifetime: at its current bounds (screen coordinates, so keep it at the top
    left, away from the parked pointer), visible, and pumped until the X server
    has mapped it, so that focus and events work. */
class OnDesktop
{
public:
    explicit OnDesktop (juce::Component& componentToShow, int windowStyleFlags = 0)
        : component (componentToShow)
    {
        resetXPointerAndFocus();
        component.addToDesktop (windowStyleFlags);
        component.setVisible (true);

        mapped = pumpUntil ([this]
        {
            auto* peer = component.getPeer();
            return peer != nullptr && isXWindowViewable ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());
        });

        pump (20);  // the exposure and first paint
    }

    ~OnDesktop()
    {
        if (component.isOnDesktop())
            component.removeFromDesktop();
    }

    /** False when the window never became viewable: fail the test. */
    bool isMapped() const noexcept { return mapped; }

    juce::ComponentPeer& peer() const { return *component.getPeer(); }

private:
    juce::Component& component;
    bool mapped = false;

    JUCE_DECLARE_NON_COPYABLE (OnDesktop)
};

//==============================================================================
/** Mouse, wheel and key events delivered to a desktop window's peer, as the window
    system would. Positions are in the coordinates of the component passed in (any
    component inside the window). Each button press is stamped a second after the
    previous event, so separate clicks never count as a double click. */
class EventInjector
{
public:
    using Mods = juce::ModifierKeys;

    void move (juce::Component& c, juce::Point<float> pos)          { send (c, pos, buttons); }
    void down (juce::Component& c, juce::Point<float> pos, Mods button = Mods (Mods::leftButtonModifier))
    {
        time += 1000;
        buttons = button;
        send (c, pos, buttons);
    }
    void drag (juce::Component& c, juce::Point<float> pos)          { send (c, pos, buttons); }
    void up (juce::Component& c, juce::Point<float> pos)
    {
        buttons = {};
        send (c, pos, buttons);
    }

    void click (juce::Component& c, juce::Point<float> pos, Mods button = Mods (Mods::leftButtonModifier))
    {
        down (c, pos, button);
        up (c, pos);
    }

    /** Press at from, drag in even steps to to, release there. */
    void dragFromTo (juce::Component& c, juce::Point<float> from, juce::Point<float> to, int steps = 10)
    {
        down (c, from);
        for (int i = 1; i <= steps; ++i)
            drag (c, from + (to - from) * ((float) i / (float) steps));
        up (c, to);
    }

    /** Moves the pointer out of the window (to its top-left, outside it). */
    void leave (juce::Component& c)
    {
        auto& top = *c.getTopLevelComponent();
        send (top, { -50.0f, -50.0f }, buttons);
    }

    /** One wheel step; deltaY > 0 moves up (0.25 is about one notch of a mouse wheel). */
    void wheel (juce::Component& c, juce::Point<float> pos, float deltaY)
    {
        juce::MouseWheelDetails details;
        details.deltaX = 0.0f;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        auto& p = peerOf (c);
        p.handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, toPeer (c, pos), ++time, details);
    }

    /** A key press, delivered to the window's focused component; returns whether
        some component used it. */
    bool key (juce::Component& anyInWindow, const juce::KeyPress& key)
    {
        return peerOf (anyInWindow).handleKeyPress (key);
    }

private:
    static juce::ComponentPeer& peerOf (juce::Component& c)
    {
        auto* p = c.getPeer();
        jassert (p != nullptr);  // the component must be inside a desktop window
        return *p;
    }

    static juce::Point<float> toPeer (juce::Component& c, juce::Point<float> pos)
    {
        return peerOf (c).getComponent().getLocalPoint (&c, pos);
    }

    void send (juce::Component& c, juce::Point<float> pos, Mods mods)
    {
        peerOf (c).handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, toPeer (c, pos), mods,
                                     juce::MouseInputSource::defaultPressure,
                                     juce::MouseInputSource::defaultOrientation, ++time);
    }

    juce::int64 time = juce::Time::currentTimeMillis();
    Mods buttons;
};

//==============================================================================
/** The component and its children rendered as they would appear on screen, at the
    given scale (1 pixel per unit by default). */
inline juce::Image snapshot (juce::Component& c, float scale = 1.0f)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
}

/** True when every channel of the two colours, alpha included, differs by at most the tolerance. */
inline bool isNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance
        && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
        && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance
        && std::abs (actual.getAlpha() - expected.getAlpha()) <= tolerance;
}

/** How many pixels of the area satisfy the predicate. */
inline int countPixels (const juce::Image& image, juce::Rectangle<int> area,
                        const std::function<bool (juce::Colour)>& predicate)
{
    area = area.getIntersection (image.getBounds());
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (predicate (data.getPixelColour (x, y)))
                ++count;

    return count;
}

/** Writes a PNG for a person to look at (test artefacts, never compared). */
inline bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace quoril::test::gui
