// The largest scale at which the window fits in the room its screen leaves it,
// frame included, up to the scale wanted.
#include "editor/window/WindowFit.h"

#include <gtest/gtest.h>

#include <cmath>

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
            const auto inside = c.room.frame.subtractedFrom (c.room.workArea);
            EXPECT_LE (std::ceil ((float) window.getWidth() * scale), (float) inside.getWidth());
            EXPECT_LE (std::ceil ((float) window.getHeight() * scale), (float) inside.getHeight());
        }
    }
}
} // namespace
