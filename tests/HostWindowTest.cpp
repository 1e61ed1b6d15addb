// Quoril's own window as a DAW shows it: the built bundle loaded through the
// framework's VST3 hosting, its editor in a real window on the (virtual) X
// server. Its size at the host's display scales, a click on a key of its
// on-screen keyboard heard in the next block the host renders, and the window
// closed under a running audio thread with a key still held.
#include "HostedPluginOnScreen.h"
#include "test-host/EditorWindow.h"
#include "test-host/RenderThread.h"

using namespace quoril::host;

namespace
{
constexpr int windowWidth = 1536, windowHeight = 860;

// The n-th white key of the 88-key keyboard along the window's bottom 80 pixels
// (52 keys across the width), low in the key where the black keys do not reach.
juce::Point<int> whiteKey (int n)
{
    const auto keyWidth = (float) windowWidth * 0.01923077f;
    return { juce::roundToInt (((float) n + 0.5f) * keyWidth), windowHeight - 8 };
}

class HostWindowOnScreen : public quoril::test::HostedPluginOnScreen {};
} // namespace

TEST_F (HostWindowOnScreen, OpensAtItsSizeAndAtOneAndAHalfTimesItAtAHostScaleOfOneAndAHalf)
{
    EditorWindow window (*plugin);
    ASSERT_TRUE (window.isOpen());
    ASSERT_TRUE (window.isPluginWindowShowing());

    const juce::Rectangle<int> atOne (windowWidth, windowHeight), atOneAndAHalf (2304, 1290);
    EXPECT_EQ (window.getEditorBounds(), atOne);
    EXPECT_EQ (window.getPluginWindowBounds(), atOne);

    window.setHostScale (1.5f);
    EXPECT_EQ (window.getPluginWindowBounds(), atOneAndAHalf);
    EXPECT_EQ (window.getEditorBounds(), atOneAndAHalf);   // the host's window follows

    window.setHostScale (1.0f);
    EXPECT_EQ (window.getPluginWindowBounds(), atOne);
}

// The host renders on the message thread here, so that "the next block" is
// exactly the first one rendered after the plug-in has handled the press.
TEST_F (HostWindowOnScreen, AClickOnAKeySoundsInTheNextBlockTheHostRenders)
{
    prepareToRenderHere();

    EditorWindow window (*plugin);
    ASSERT_TRUE (window.isOpen());

    const auto key = whiteKey (23);
    ASSERT_TRUE (window.mouseMove (key));
    runMessageLoop (50);

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (renderBlock(), 0.0f) << "block " << i << " before the click";

    // The plug-in's window takes the keyboard focus when it handles a press.
    ASSERT_TRUE (window.mouseDown (key));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window.pluginWindowHasKeyboardFocus(); }, 3000));
    EXPECT_GT (renderBlock(), 1.0e-3f) << "the first block after the click";

    EXPECT_TRUE (window.mouseUp (key));
    runMessageLoop (50);
    window.close();
}

// The host closes the window while its audio thread renders: after a click, and
// with the mouse still holding a key. Closing is clean, and the held note ends.
// (The held-key close comes last: the plug-in's framework then still counts the
// button as down, and would take the first press in a new window for a drag.)
TEST_F (HostWindowOnScreen, ClosingWhileTheHostRendersIsCleanAndLeavesNoNoteHanging)
{
    ASSERT_TRUE (setParameterFromText (*plugin, "amp_release", "0.01"));
    RenderThread audio (*plugin, sampleRate, blockSize);
    audio.start();

    for (const bool keyHeldAtClose : { false, false, true })
    {
        SCOPED_TRACE (keyHeldAtClose ? "key held at close" : "after a click");
        EditorWindow window (*plugin);
        ASSERT_TRUE (window.isOpen());
        ASSERT_TRUE (audio.waitForBlockCount (audio.getBlockCount() + 3));

        const auto key = whiteKey (keyHeldAtClose ? 30 : 20);
        const auto beforePress = audio.getBlockCount();
        ASSERT_TRUE (window.mouseMove (key));
        runMessageLoop (20);
        ASSERT_TRUE (window.mouseDown (key));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return audio.getPeakSince (beforePress) > 1.0e-3f; }, 3000))
            << "the key did not sound";

        if (! keyHeldAtClose)
        {
            EXPECT_TRUE (window.mouseUp (key));
            runMessageLoop (50);
        }

        window.close();
        const auto closed = audio.getBlockCount();

        // 10 ms of release is one block; the rest is margin.
        ASSERT_TRUE (audio.waitForBlockCount (closed + 40));
        EXPECT_EQ (audio.getPeakSince (closed + 20), 0.0f) << "a note sounds on after the window closed";
    }

    audio.stop();
    EXPECT_TRUE (audio.allFinite());
}
