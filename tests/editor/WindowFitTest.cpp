// The largest scale at which the window fits in the room its screen leaves it,
// with the frame and what the host's own window adds around the view, up to the
// scale wanted; and the fit settling with a host that follows the view late.
#include "editor/window/WindowFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace quoril::editor;

const juce::Rectangle<int> window (1536, 860);

TEST (WindowFit, TheLargestScaleUpToTheWantedOneAtWhichTheWindowFits)
{
    struct Case
    {
        const char* what;
        float wanted;
        ScreenRoom room;
        float expected;
    };

    const juce::BorderSize<int> titleBar (20, 1, 1, 1);   // top, left, bottom, right

    const Case cases[] = {
        { "fits as wanted", 1.5f, { { 2560, 1600 }, {} }, 1.5f },
        { "exactly the screen's width", 2560.0f / 1536.0f, { { 2560, 1600 }, {} }, 1.6666f },
        { "150 % at a host scale of 1.5, width-bound", 2.25f, { { 2560, 1600 }, {} }, 1.6666f },
        { "the frame counts", 2.25f, { { 2560, 1600 }, titleBar }, 1.6653f },
        { "a panel leaves less height", 1.5f, { { 0, 32, 1920, 1048 }, titleBar }, 1.1941f },
        { "smaller than wanted is kept", 0.5f, { { 1280, 800 }, titleBar }, 0.5f },
        { "no room known: as wanted", 3.0f, { {}, {} }, 3.0f },
        { "never below a quarter", 1.0f, { { 200, 100 }, {} }, 0.25f },
        { "a host's bar above the view counts", 1.0f, { { 1366, 768 }, titleBar, true, { 34, 0, 0, 0 } }, 0.8290f },
        { "a host's bar below the view counts", 1.0f, { { 1366, 768 }, titleBar, true, { 0, 0, 60, 0 } }, 0.7988f },
        { "a host's panels beside the view count", 1.0f, { { 1366, 768 }, {}, true, { 0, 150, 0, 150 } }, 0.6940f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto scale = largestScaleThatFits (c.wanted, window, c.room);
        EXPECT_NEAR (scale, c.expected, 1.0e-4f);
        EXPECT_LE (scale, c.wanted);

        // Rounded up to whole pixels, the window and its frame stay inside.
        if (! c.room.workArea.isEmpty() && scale > 0.25f)
        {
            const auto inside = c.room.hostSurround.subtractedFrom (c.room.frame.subtractedFrom (c.room.workArea));
            EXPECT_LE (std::ceil ((float) window.getWidth() * scale), (float) inside.getWidth());
            EXPECT_LE (std::ceil ((float) window.getHeight() * scale), (float) inside.getHeight());
        }
    }
}

// A host's top-level window around the view, as the fit sees it read after read:
// the host adds its bar, and resizes its window to wrap the view some reads after
// the view's size changes (or never), in one step or through sizes on its way, and
// never below its smallest size.
struct ModelHost
{
    const char* what;
    juce::BorderSize<int> bar;          // top, left, bottom, right
    int followsAfterReads;              // -1: never
    int stepsOnTheWay = 1;              // reads its window takes to get to the new size
    juce::Point<int> smallest { 0, 0 }; // its window's smallest size
    juce::Rectangle<int> startsAt {};   // its window's size at first when not wrapping the view
};

struct FitRun
{
    std::vector<float> scales;          // every scale the fit gave, the first included
    juce::Rectangle<int> topLevel;      // the host's window at the end
};

// Reads, fits and resizes the view as the window does at each timer tick, with the
// host's window following as the model says, for two seconds of ticks.
FitRun fitInside (const ModelHost& host, juce::Rectangle<int> workArea, float wanted,
                  const juce::BorderSize<int>& frame)
{
    const auto viewAt = [] (float scale)
    {
        return (window.toFloat() * scale).getSmallestIntegerContainer();
    };
    const auto wrapping = [&host] (juce::Rectangle<int> view)
    {
        return juce::Rectangle<int> (std::max (host.smallest.x, view.getWidth() + host.bar.getLeftAndRight()),
                                     std::max (host.smallest.y, view.getHeight() + host.bar.getTopAndBottom()));
    };

    HostSurround surround;
    FitRun run;
    auto scale = wanted;
    auto view = viewAt (scale);
    auto topLevel = host.startsAt.isEmpty() ? wrapping (view) : host.startsAt;
    auto from = topLevel;
    auto wrapped = view;   // the view's size the host's window wraps or heads for
    int waited = 0, step = 0;

    for (int read = 0; read < 60; ++read)
    {
        if (view != wrapped && host.followsAfterReads >= 0 && waited++ >= host.followsAfterReads)
        {
            const auto target = wrapping (view);
            const auto part = (float) ++step / (float) host.stepsOnTheWay;
            topLevel = { juce::roundToInt ((float) from.getWidth() + part * (float) (target.getWidth() - from.getWidth())),
                         juce::roundToInt ((float) from.getHeight() + part * (float) (target.getHeight() - from.getHeight())) };

            if (step >= host.stepsOnTheWay)
                wrapped = view;
        }

        const ScreenRoom room { workArea, frame, true,
                                surround.update (topLevel, view.withPosition (host.bar.getLeft(), host.bar.getTop())) };
        const auto fitting = largestScaleThatFits (wanted, window, room);

        if (run.scales.empty() || fitting != scale)
        {
            scale = fitting;
            run.scales.push_back (scale);
            view = viewAt (scale);
            from = topLevel;
            waited = step = 0;
        }
    }

    run.topLevel = topLevel;
    return run;
}

// The fit settles at once on the largest scale at which the host's window, framed,
// fits in the work area: never smaller on its way (no shrinking spiral) and never
// back and forth, whether the host follows the view in the same tick, ticks later
// or through sizes on its way, and wherever its bar is. A host that never follows
// (its window does not wrap the view) has the window shrink for the bar it shows
// above the view, and no further.
TEST (WindowFit, SettlesOnTheLargestScaleAtWhichTheHostsWindowFits)
{
    const juce::BorderSize<int> frame (20, 1, 1, 1);
    const juce::BorderSize<int> barAbove (34, 0, 0, 0), barBelow (0, 0, 60, 0), panelsBeside (0, 150, 0, 150);

    struct Case
    {
        ModelHost host;
        juce::Rectangle<int> workArea;
        float wanted;
    };

    const Case cases[] = {
        { { "follows in the same tick", barAbove, 0 }, { 1366, 768 }, 1.0f },
        { { "follows a tick later", barAbove, 1 }, { 1366, 768 }, 1.0f },
        { { "follows three ticks later", barAbove, 3 }, { 1366, 768 }, 1.0f },
        { { "follows ten ticks later", barAbove, 10 }, { 0, 0, 1920, 1050 }, 1.5f },
        { { "follows through sizes on its way", barAbove, 1, 4 }, { 1366, 768 }, 1.0f },
        { { "a bar below, following late", barBelow, 3 }, { 1366, 768 }, 1.0f },
        { { "a bar below, through sizes on its way", barBelow, 0, 3 }, { 1920, 1080 }, 1.5f },
        { { "panels beside, following late", panelsBeside, 3 }, { 1366, 768 }, 1.0f },
        { { "no narrower than its own bar", barAbove, 2, 1, { 1300, 0 } }, { 1366, 768 }, 1.0f },
        { { "never follows", barAbove, -1 }, { 1366, 768 }, 1.0f },
        { { "never follows, a window past the screen", barAbove, -1, 1, {}, { 1600, 900 } }, { 1366, 768 }, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.host.what);
        const auto run = fitInside (c.host, c.workArea, c.wanted, frame);
        const auto largest = largestScaleThatFits (c.wanted, window, { c.workArea, frame, true, c.host.bar });
        ASSERT_FALSE (run.scales.empty());

        EXPECT_NEAR (run.scales.back(), largest, 1.0e-4f);
        EXPECT_LE (run.scales.size(), 2u) << "the scale went back and forth";

        for (const auto scale : run.scales)
            EXPECT_GE (scale, largest - 1.0e-4f) << "shrunk past the largest scale that fits";

        if (c.host.followsAfterReads >= 0)
        {
            const auto framed = frame.addedTo (run.topLevel);
            EXPECT_LE (framed.getWidth(), c.workArea.getWidth()) << framed.toString();
            EXPECT_LE (framed.getHeight(), c.workArea.getHeight()) << framed.toString();
        }
    }
}
} // namespace
