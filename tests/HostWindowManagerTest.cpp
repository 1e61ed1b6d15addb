// The plug-in's window as a desktop shows it: the built bundle loaded through the
// framework's VST3 hosting, its editor in a real window that a window manager
// (openbox) places, decorates and focuses, driven by a user's input through the
// X server's test extension. The window manager sees each click before the
// plug-in does, and the keys go wherever the X keyboard focus is, so these tests
// catch what a bare X server hides: the arrow keys going to another control than
// the one clicked last, or to the host when it takes the focus back after a
// click, and a window too large for the screen.
//
// Run through tests/with-window-manager.sh, which gives them an X server of their
// own with openbox on it; they skip on a server without a window manager.
#include "HostedPluginOnScreen.h"
#include "XStacking.h"
#include "test-host/EditorWindow.h"
#include "test-host/XWindowTree.h"

#include <iostream>
#include <memory>
#include <optional>
#include <utility>

using namespace quoril::host;

namespace
{
// Centres of controls in the window's layout (at a scale of 1).
const juce::Point<int> resonanceKnob { 492, 312 };
const juce::Point<int> nextPresetButton { 652, 85 };
const juce::Point<int> presetsButton { 110, 85 };
const juce::Point<int> colourButton { 917, 85 };
const juce::Point<int> saveButton { 700, 85 };
const juce::Rectangle<int> colourButtonArea { 872, 71, 90, 28 };
const juce::Rectangle<int> scaleSelectorArea { 1388, 656, 70, 20 };
constexpr int layoutWidth = 1536;
constexpr int numThemes = 10;

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

/** The frame the window manager put around the host's window; none before it has. */
juce::BorderSize<int> frameAround (const EditorWindow& window)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    const auto extents = cardinalsOf (display, (::Window) window.getTopLevelWindow(), "_NET_FRAME_EXTENTS", 0, 4);
    XCloseDisplay (display);

    // left, right, top, bottom
    return extents.size() == 4 ? juce::BorderSize<int> ((int) extents[2], (int) extents[0], (int) extents[3], (int) extents[1])
                               : juce::BorderSize<int>();
}

class HostUnderWindowManager : public quoril::test::HostedPluginOnScreen
{
protected:
    HostUnderWindowManager() : HostedPluginOnScreen (Needs::aWindowManager) {}

    /** The hosted parameter's normalised value, or -1 when there is none. */
    float valueOf (const char* parameterId)
    {
        auto* parameter = findParameter (*plugin, parameterId);
        return parameter != nullptr ? parameter->getValue() : -1.0f;
    }

    /** Waits until the hosted parameter's value leaves the given one. */
    bool changes (const char* parameterId, float from)
    {
        return runMessageLoopUntil ([&] { return valueOf (parameterId) != from; }, 2000);
    }

    /** A user's click at a point of the resonance knob, then Up: the knob steps up. */
    void clickTheKnobAndPressUp (EditorWindow& window, juce::Point<int> pointOnTheKnob)
    {
        const auto before = valueOf ("filter_reso");
        ASSERT_TRUE (window.userClick (pointOnTheKnob));
        ASSERT_TRUE (window.userKey ("Up"));
        EXPECT_TRUE (changes ("filter_reso", before));
        EXPECT_GT (valueOf ("filter_reso"), before);
    }

    /** A user's click on a button that opens a menu, which Escape closes without a
        pick: the button keeps the keyboard focus once the window has it back. */
    static void focusThroughItsMenu (EditorWindow& window, juce::Point<int> button)
    {
        ASSERT_TRUE (window.userClick (button));
        ASSERT_TRUE (window.userKey ("Escape"));
        ASSERT_TRUE (window.waitForKeyboardFocus());   // back from the menu
    }

    /** Waits until the saved preset is the given one ("index name"). */
    bool presetBecomes (const juce::String& expected)
    {
        return runMessageLoopUntil ([&] { return savedPreset() == expected; }, 3000);
    }

    /** The plug-in's window size once it has stopped changing. */
    static juce::Rectangle<int> settledSize (const EditorWindow& window)
    {
        auto last = window.getPluginWindowBounds();
        int unchanged = 0;
        runMessageLoopUntil ([&]
        {
            const auto now = window.getPluginWindowBounds();
            unchanged = (now == last) ? unchanged + 1 : 0;
            last = now;
            return unchanged >= 10;
        });
        return last;
    }

    /** What the screen shows of an area of the editor once two looks 50 ms apart
        agree (a repaint may still be on its way after a menu closes). */
    static juce::Image settledCapture (const EditorWindow& window, juce::Rectangle<int> area)
    {
        auto last = window.capture (area);
        auto lookedAt = juce::Time::getMillisecondCounter();
        runMessageLoopUntil ([&]
        {
            if (juce::Time::getMillisecondCounter() - lookedAt < 50)
                return false;

            auto now = window.capture (area);
            lookedAt = juce::Time::getMillisecondCounter();
            return samePixels (std::exchange (last, now), now);
        });
        return last;
    }

    /** Waits until what the screen shows of an area is (or is no longer) an image. */
    static bool showsAgain (const EditorWindow& window, juce::Rectangle<int> area, const juce::Image& image, bool same)
    {
        return runMessageLoopUntil ([&] { return samePixels (window.capture (area), image) == same; }, 3000);
    }
};
} // namespace

// The knob clicked last takes the arrow keys: in a window that did not hold the
// keyboard focus before the click, and after a change of the preset box (which
// takes the focus itself). Up steps the knob and leaves the preset alone.
TEST_F (HostUnderWindowManager, TheKnobClickedLastTakesTheArrowKeys)
{
    EditorWindow window (*plugin);
    ASSERT_TRUE (window.isOpen());

    // What comes before the click on the knob, and the preset it leaves.
    struct Case
    {
        const char* what;
        std::optional<juce::Point<int>> clickFirst;
        const char* presetAfterIt;   // nullptr: whatever the window opened with
    };

    const Case cases[] = {
        { "a window just opened", {}, nullptr },
        { "after \">\"", nextPresetButton, "1 Sub Bass" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.clickFirst.has_value())
        {
            ASSERT_TRUE (window.userClick (*c.clickFirst));
            ASSERT_TRUE (presetBecomes (c.presetAfterIt));
        }

        const auto preset = savedPreset();
        ASSERT_NO_FATAL_FAILURE (clickTheKnobAndPressUp (window, resonanceKnob));
        EXPECT_EQ (savedPreset(), preset);
    }
}

// A host that takes the X focus back to its own window a moment after each click
// in the plug-in's (as some DAWs do, sooner or later after the release): the
// plug-in asks for it again, so the knob clicked takes Up every time.
TEST_F (HostUnderWindowManager, AClickedKnobTakesUpAlsoWhenTheHostTakesTheFocusBack)
{
    EditorWindow window (*plugin);
    ASSERT_TRUE (window.isOpen());

    const int delaysMs[] = { 5, 30, 60, 120, 250 };
    constexpr int tries = 50;
    juce::StringArray failures;

    for (int i = 0; i < tries; ++i)
    {
        const auto delay = delaysMs[i % juce::numElementsInArray (delaysMs)];
        window.takeFocusBackAfterClicks (delay);
        const auto before = valueOf ("filter_reso");
        const auto taken = window.getTimesFocusTakenBack();

        // On either side of the knob's centre in turn: clicks in one place make a
        // double click, which sets the knob to its default, when the server's
        // time stamps run close together.
        ASSERT_TRUE (window.userClick (resonanceKnob + juce::Point<int> (i % 2 == 0 ? -12 : 12, 0)));

        // The host has taken the focus; then the plug-in has it again.
        const auto tookIt = runMessageLoopUntil ([&] { return window.getTimesFocusTakenBack() > taken; }, 2000);
        const auto backInPlugin = runMessageLoopUntil ([&] { return window.pluginWindowHasKeyboardFocus(); }, 2000);

        ASSERT_TRUE (window.userKey ("Up"));
        const auto stepped = changes ("filter_reso", before) && valueOf ("filter_reso") > before;

        if (! (tookIt && backInPlugin && stepped))
            failures.add ("try " + juce::String (i) + " (" + juce::String (delay) + " ms): taken " + (tookIt ? "yes" : "no")
                          + ", back " + (backInPlugin ? "yes" : "no") + ", stepped " + (stepped ? "yes" : "no"));
    }

    EXPECT_TRUE (failures.isEmpty()) << failures.size() << " of " << tries << " failed:\n"
                                     << failures.joinIntoString ("\n");
}

// SAVE's dialog opens on top of a host's window that is kept above all others (as
// some hosts keep their plug-in windows), as a window that belongs to it, and
// takes the name typed at once.
TEST_F (HostUnderWindowManager, SavesDialogOpensOnTopOfAHostWindowKeptAboveOthers)
{
    const auto presetFolder = userPresetFolderInAHomeOfItsOwn ("quoril-host-save");

    EditorWindow window (*plugin);
    ASSERT_TRUE (window.isOpen());

    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const std::unique_ptr<::Display, int (*) (::Display*)> closer (display, XCloseDisplay);

    const auto hostWindow = (::Window) window.getTopLevelWindow();
    quoril::test::keepAboveOthers (display, hostWindow);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return quoril::test::isKeptAboveOthers (display, hostWindow); }));

    ASSERT_TRUE (window.userClick (saveButton));
    ::Window dialog = 0;
    std::string above;
    EXPECT_TRUE (runMessageLoopUntil ([&]
    {
        dialog = quoril::test::topmostManagedWindow (display);
        above = dialog == hostWindow ? "the host's window is the topmost" : quoril::test::whatIsAbove (display, dialog);
        return above.empty();
    }, 3000)) << above;
    EXPECT_EQ (quoril::test::listProperty (display, dialog, "WM_TRANSIENT_FOR", XA_WINDOW),
               std::vector<unsigned long> { hostWindow });

    // The name field has the keys; tab goes on to "Save", which return presses.
    EXPECT_TRUE (runMessageLoopUntil ([&]
    {
        ::Window focus = 0;
        int revertTo = 0;
        XGetInputFocus (display, &focus, &revertTo);

        for (auto current = focus; current > PointerRoot; current = parentOf (display, current))
            if (current == dialog)
                return true;

        return false;
    }, 3000));

    for (const auto* key : { "h", "o", "s", "t", "Tab", "Return" })
        ASSERT_TRUE (window.userKey (key));

    const auto saved = presetFolder.getChildFile ("host.xml");
    EXPECT_TRUE (runMessageLoopUntil ([&] { return saved.existsAsFile(); }, 3000));
}

// The preset box, once it was the last thing used, steps through the presets with
// the arrow keys and stops at the first; a focused PRESETS button steps too, and
// wraps from the first to the last.
TEST_F (HostUnderWindowManager, TheArrowKeysBrowsePresetsFromThePresetBoxAndThePresetsButton)
{
    EditorWindow window (*plugin);
    ASSERT_TRUE (window.isOpen());

    // ">" changes the box, which takes the focus.
    ASSERT_TRUE (window.userClick (nextPresetButton));
    ASSERT_TRUE (presetBecomes ("1 Sub Bass"));
    ASSERT_TRUE (window.userKey ("Down"));
    EXPECT_TRUE (presetBecomes ("2 Reese Loud")) << savedPreset();

    // Up three times from the third preset stops at the first (a wrap to the last
    // would show below, as the PRESETS button's step from there).
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (window.userKey ("Up"));

    EXPECT_TRUE (presetBecomes ("0 Tamsk Bass")) << savedPreset();

    // A click on PRESETS focuses it (its menu, closed with escape, picks nothing).
    ASSERT_NO_FATAL_FAILURE (focusThroughItsMenu (window, presetsButton));
    ASSERT_TRUE (window.userKey ("Up"));
    EXPECT_TRUE (presetBecomes ("49 Night Life")) << savedPreset();
}

// A focused COLOUR button cycles the themes with the arrow keys, round all ten.
TEST_F (HostUnderWindowManager, TheArrowKeysCycleTheThemesFromTheColourButton)
{
    EditorWindow window (*plugin);
    ASSERT_TRUE (window.isOpen());
    const auto preset = savedPreset();

    // A click on COLOUR focuses it and opens its menu, which escape closes.
    ASSERT_NO_FATAL_FAILURE (focusThroughItsMenu (window, colourButton));
    const auto firstTheme = settledCapture (window, colourButtonArea);
    ASSERT_TRUE (firstTheme.isValid());

    ASSERT_TRUE (window.userKey ("Up"));
    EXPECT_TRUE (showsAgain (window, colourButtonArea, firstTheme, false)) << "up did not change the theme";

    // Nine more steps up come round to the first theme; down steps back.
    for (int i = 1; i < numThemes; ++i)
        ASSERT_TRUE (window.userKey ("Up"));

    EXPECT_TRUE (showsAgain (window, colourButtonArea, firstTheme, true)) << "ten steps up did not wrap round";

    ASSERT_TRUE (window.userKey ("Down"));
    EXPECT_TRUE (showsAgain (window, colourButtonArea, firstTheme, false)) << "down did not change the theme";
    EXPECT_EQ (savedPreset(), preset);
}

// The window's scale is the host's times the user's choice, but never more than
// fits on the screen: at a host scale of 1.5 on a 2560 x 1600 screen, 150 % would
// make the window 3456 x 1935. It grows as far as fits, with the selector on the
// screen, and the selector keeps the choice: two steps back are 100 % again.
TEST_F (HostUnderWindowManager, TheChosenScaleNeverTakesTheWindowPastTheScreen)
{
    EditorWindow window (*plugin);
    ASSERT_TRUE (window.isOpen());

    const juce::Rectangle<int> screen (2560, 1600);
    const juce::Rectangle<int> atHundredPercent (2304, 1290);
    window.setHostScale (1.5f);
    ASSERT_EQ (window.getPluginWindowBounds(), atHundredPercent);

    // A click on the selector focuses it (its menu, closed with escape, picks
    // nothing); down twice is 150 %.
    const auto selector = (scaleSelectorArea.getCentre().toFloat() * 1.5f).roundToInt();
    ASSERT_NO_FATAL_FAILURE (focusThroughItsMenu (window, selector));
    ASSERT_TRUE (window.userKey ("Down"));
    ASSERT_TRUE (window.userKey ("Down"));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window.getPluginWindowBounds() != atHundredPercent; }));

    const auto grown = settledSize (window);
    const auto onScreen = window.getPluginWindowScreenBounds();
    EXPECT_GT (grown.getWidth(), atHundredPercent.getWidth());
    EXPECT_EQ (onScreen.getWidth(), grown.getWidth());
    EXPECT_TRUE (screen.contains (onScreen)) << onScreen.toString();

    const auto scale = (float) grown.getWidth() / (float) layoutWidth;
    const auto selectorOnScreen = (scaleSelectorArea.toFloat() * scale).getSmallestIntegerContainer()
                                      + onScreen.getPosition();
    EXPECT_TRUE (screen.contains (selectorOnScreen)) << selectorOnScreen.toString();

    // 125 % does not fit either; 100 % does.
    ASSERT_TRUE (window.userKey ("Up"));
    EXPECT_EQ (settledSize (window), grown);
    ASSERT_TRUE (window.userKey ("Up"));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window.getPluginWindowBounds() == atHundredPercent; }));
}

// The window opens within the work area of its screen: at the host's scale (set
// before the window is shown, as a host on a scaled display does) where that fits,
// else at the largest scale that fits, with the frame and the host's own bar above
// the view in its window (as Ardour has). Already on its first showing the view is
// no larger than the work area; the host's framed window ends up inside it, as
// large as fits, and holds that size while the fit keeps looking. In the shrunken
// window a click on a knob and Up still step that knob. Each screen size has an X
// server of its own (tests/CMakeLists.txt); the rows of the screen this one has
// are run.
TEST_F (HostUnderWindowManager, TheWindowOpensInsideTheWorkArea)
{
    struct Case
    {
        juce::Rectangle<int> screen;
        float hostScale;
        int hostBar;                     // the host's bar above the view, in pixels
        juce::Rectangle<int> expected;   // empty: shrunk to whatever fits
    };

    const Case cases[] = {
        { { 1280, 800 }, 1.0f, 0, {} },
        { { 1280, 800 }, 1.0f, 34, {} },
        { { 1280, 800 }, 1.0f, 60, {} },
        { { 1366, 768 }, 1.0f, 0, {} },
        { { 1366, 768 }, 1.0f, 34, {} },
        { { 1366, 768 }, 1.0f, 60, {} },
        { { 1920, 1080 }, 1.5f, 0, {} },
        { { 1920, 1080 }, 1.5f, 34, {} },
        { { 1920, 1080 }, 1.5f, 60, {} },
        { { 2560, 1600 }, 1.0f, 0, { 1536, 860 } },
        { { 2560, 1600 }, 1.0f, 60, { 1536, 860 } },
        { { 2560, 1600 }, 1.5f, 0, { 2304, 1290 } },
    };

    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    int rowsRun = 0;

    for (const auto& c : cases)
    {
        if (c.screen != screen)
            continue;

        SCOPED_TRACE (screen.toString() + " at a host scale of " + juce::String (c.hostScale) + " with a bar of "
                      + juce::String (c.hostBar));
        ++rowsRun;

        EditorWindow window (*plugin, {}, c.hostScale, c.hostBar);
        ASSERT_TRUE (window.isOpen());
        const auto workArea = window.getWorkArea();
        const auto first = window.getPluginWindowBounds();
        EXPECT_LE (first.getWidth(), workArea.getWidth()) << first.toString();
        EXPECT_LE (first.getHeight(), workArea.getHeight()) << first.toString();

        // Framed, it fits in the work area: where its corner lies inside, it lies
        // inside. (Where the corner goes is the window manager's and the host's
        // affair: the framework's hosting may move its window's corner off the
        // screen as it follows the view's size before the window manager has told
        // it where it put the window.)
        const auto inside = [&workArea] (juce::Rectangle<int> framed)
        {
            return ! framed.isEmpty() && framed.getWidth() <= workArea.getWidth() && framed.getHeight() <= workArea.getHeight()
                   && (! workArea.contains (framed.getTopLeft()) || workArea.contains (framed));
        };

        EXPECT_TRUE (runMessageLoopUntil ([&] { return inside (window.getFramedWindowScreenBounds()); }))
            << window.getFramedWindowScreenBounds().toString() << " past " << workArea.toString();
        const auto size = settledSize (window);
        const auto framed = window.getFramedWindowScreenBounds();
        EXPECT_TRUE (inside (framed)) << framed.toString() << " past " << workArea.toString();

        // The host's window wrapping the view, framed: the view with the host's bar
        // and the window manager's frame. (The host's window itself may lag behind:
        // the framework's hosting at times takes back a size of its window that
        // the window manager had not applied yet.)
        const auto wrapped = frameAround (window).addedTo ({ size.getWidth(), size.getHeight() + c.hostBar });
        EXPECT_LE (wrapped.getWidth(), workArea.getWidth()) << wrapped.toString();
        EXPECT_LE (wrapped.getHeight(), workArea.getHeight()) << wrapped.toString();

        std::cout << "opens at " << size.getWidth() << " x " << size.getHeight() << " (framed with the host's bar "
                  << wrapped.getWidth() << " x " << wrapped.getHeight() << ") on a " << screen.getWidth() << " x "
                  << screen.getHeight() << " screen at a host scale of " << c.hostScale << std::endl;

        if (! c.expected.isEmpty())
        {
            EXPECT_EQ (size, c.expected);
        }
        else
        {
            EXPECT_LT (size.getWidth(), juce::roundToInt (layoutWidth * c.hostScale));

            // As large as fits: the work area's width or height, give or take rounding.
            EXPECT_TRUE (wrapped.getWidth() >= workArea.getWidth() - 2 || wrapped.getHeight() >= workArea.getHeight() - 2)
                << wrapped.toString() << " in " << workArea.toString();
        }

        // The fit looks again at each tick for two seconds after the window opens.
        runMessageLoop (2200);
        EXPECT_EQ (window.getPluginWindowBounds(), size) << "the window changed its size after it settled";

        const auto scale = (float) size.getWidth() / (float) layoutWidth;
        ASSERT_NO_FATAL_FAILURE (clickTheKnobAndPressUp (window, (resonanceKnob.toFloat() * scale).roundToInt()));
    }

    if (rowsRun == 0)
        GTEST_SKIP() << "no row for a " << screen.getWidth() << " x " << screen.getHeight() << " screen";
}
