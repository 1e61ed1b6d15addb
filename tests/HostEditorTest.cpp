// The plug-in's editor as a DAW shows it: the built bundle loaded through the
// framework's VST3 hosting, its editor in a real top-level window on the (virtual)
// X server, the host's display scale, a mouse click into the plug-in's own
// window, and closing while an audio thread renders.
//
// Written against whatever editor the plug-in gives: they check sizes relative to
// the editor's own and effects every framework window shows.
#include "HostedPluginOnScreen.h"
#include "test-host/EditorWindow.h"
#include "test-host/RenderThread.h"

using namespace quoril::host;

namespace
{
class HostEditorOnScreen : public quoril::test::HostedPluginOnScreen {};
} // namespace

TEST_F (HostEditorOnScreen, TheEditorOpensInAWindowOfItsOwnSizeAndClosesCleanly)
{
    juce::Rectangle<int> firstSize;

    for (int opening = 0; opening < 2; ++opening)
    {
        SCOPED_TRACE (opening);
        EditorWindow window (*plugin);
        ASSERT_TRUE (window.isOpen());
        ASSERT_TRUE (window.isPluginWindowShowing());
        EXPECT_EQ (plugin->getActiveEditor(), window.getEditor());

        // The plug-in's window fills the host's editor, one pixel per unit at a host scale of 1.
        const auto size = window.getEditorBounds();
        EXPECT_GE (size.getWidth(), 100);
        EXPECT_GE (size.getHeight(), 100);
        EXPECT_EQ (window.getPluginWindowBounds(), size);

        if (opening == 0)
            firstSize = size;
        else
            EXPECT_EQ (size, firstSize);  // reopened at the same size

        window.close();
        EXPECT_FALSE (window.isOpen());
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
        window.close();  // twice is harmless
    }
}

TEST_F (HostEditorOnScreen, TheHostsDisplayScaleResizesThePluginsWindow)
{
    EditorWindow window (*plugin);
    ASSERT_TRUE (window.isOpen());
    const auto atOne = window.getPluginWindowBounds();

    window.setHostScale (1.5f);
    const auto atOneAndAHalf = window.getPluginWindowBounds();
    EXPECT_NEAR (atOneAndAHalf.getWidth(), 1.5 * atOne.getWidth(), 1.0);
    EXPECT_NEAR (atOneAndAHalf.getHeight(), 1.5 * atOne.getHeight(), 1.0);
    EXPECT_EQ (window.getEditorBounds().getWidth(), atOneAndAHalf.getWidth());  // the host's window follows
    EXPECT_EQ (window.getEditorBounds().getHeight(), atOneAndAHalf.getHeight());

    window.setHostScale (1.0f);
    EXPECT_EQ (window.getPluginWindowBounds(), atOne);
}

TEST_F (HostEditorOnScreen, AClickInsideThePluginsWindowReachesThePlugin)
{
    EditorWindow window (*plugin);
    ASSERT_TRUE (window.isOpen());

    const auto centre = window.getEditorBounds().getCentre();
    EXPECT_FALSE (window.pluginWindowHasKeyboardFocus());

    // Moving over the window is no press; the press itself is handled by the
    // plug-in's own framework, whose window then takes the keyboard focus.
    ASSERT_TRUE (window.mouseMove (centre));
    runMessageLoop (50);
    EXPECT_FALSE (window.pluginWindowHasKeyboardFocus());

    ASSERT_TRUE (window.mouseDown (centre));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return window.pluginWindowHasKeyboardFocus(); }, 3000));
    EXPECT_TRUE (window.mouseUp (centre));
    runMessageLoop (50);

    // Outside the editor there is nothing of it to click.
    EXPECT_FALSE (window.click (window.getEditorBounds().getBottomRight() + juce::Point<int> (20, 20)));
}

TEST_F (HostEditorOnScreen, ClosingTheWindowWhileAnAudioThreadRendersIsClean)
{
    RenderThread audio (*plugin);
    audio.start();

    for (int opening = 0; opening < 5; ++opening)
    {
        SCOPED_TRACE (opening);
        EditorWindow window (*plugin);
        ASSERT_TRUE (window.isOpen());
        EXPECT_TRUE (audio.waitForBlockCount (audio.getBlockCount() + 3));

        window.click (window.getEditorBounds().getCentre());
        EXPECT_TRUE (audio.waitForBlockCount (audio.getBlockCount() + 2));

        window.close();
        EXPECT_TRUE (audio.waitForBlockCount (audio.getBlockCount() + 2));
    }

    audio.stop();
    EXPECT_TRUE (audio.allFinite());
    EXPECT_GE (audio.getBlockCount(), 35);
}
