// The plug-in's window opened and closed over and over by a host that ends the
// process on any X error, as GTK's handler does (Ardour's, for one). The handler is
// the process's before the plug-in's module is loaded, so it would see every error
// of every connection: the framework installs no handler of its own in a plug-in.
// The plug-in's shield takes the errors of its own connection in front of it (its
// requests on windows the host destroyed under it fail, as they must), so what
// this shows is that none of them reaches the host's handler, not that the
// plug-in makes none.
//
// Each cycle embeds the view in a new window of the host's, changes the host's
// display scale, clicks a knob and closes the view, with the host destroying the
// window it was embedded in right after the detach, a moment later, or while the
// view is still attached (as another client may), the scale changed once more
// after that.
//
// Like GTK's XEmbed socket (Ardour's), this host also does not keep the plug-in's
// window at the size the plug-in asked for when something else resizes it.
#include "BareModuleHost.h"
#include "XDisplaySetup.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <dlfcn.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using quoril::test::BareModuleHost;
using quoril::test::isLibraryMapped;

namespace
{
const std::string libraryPath = std::string (QUORIL_BUNDLE_PATH) + "/Contents/x86_64-linux/Quoril Free.so";

// The cycle under way, for the report of an error.
int cycleUnderWay = -1;

int abortOnAnyXError (::Display* display, XErrorEvent* error)
{
    char text[128] = {};
    XGetErrorText (display, error->error_code, text, sizeof (text));
    std::fprintf (stderr, "X error in cycle %d on connection %p: %s (error %d, request %d.%d, resource 0x%lx, serial %lu)\n",
                  cycleUnderWay, (void*) display, text, (int) error->error_code, (int) error->request_code,
                  (int) error->minor_code, error->resourceid, error->serial);
    std::abort();
}

// The cutoff knob's centre in the window at scale 1.
constexpr int cutoffKnobX = 492, cutoffKnobY = 189;
constexpr int editorWidth = 1536;

TEST (WindowChurn, OpeningAndClosingTheWindowPassesNoXErrorToTheHost)
{
    if (! quoril::test::hasXDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    quoril::test::resetXPointerAndFocus();

    constexpr int cycles = 300;
    // Mostly small scales, as the window is painted anew at each; 2.0 takes the
    // window past a 2560-pixel screen, where it takes the largest scale that fits.
    // Ten scales against three ways to close: every pairing comes round.
    constexpr std::array<float, 10> hostScales { 0.5f, 1.0f, 0.75f, 0.5f, 1.25f, 0.5f, 0.75f, 0.5f, 1.0f, 2.0f };

    {
        BareModuleHost host (libraryPath);
        ASSERT_TRUE (host.isLoaded()) << host.error();

        for (int cycle = 0; cycle < cycles; ++cycle)
        {
            SCOPED_TRACE ("cycle " + std::to_string (cycle));
            cycleUnderWay = cycle;
            ASSERT_TRUE (host.openEditor());
            ASSERT_TRUE (host.setContentScale (hostScales[(size_t) cycle % hostScales.size()]));
            host.runLoop (10);

            // The knob, wherever the scale put it.
            const auto width = host.windowSize (host.editorWindow()).first;
            const auto scale = (double) width / editorWidth;
            EXPECT_TRUE (host.click (host.editorWindow(), (int) std::lround (cutoffKnobX * scale),
                                     (int) std::lround (cutoffKnobY * scale), 5));

            switch (cycle % 3)
            {
                case 0:
                    host.closeEditor (BareModuleHost::ParentWindowEnd::rightAfterDetach);
                    break;

                case 1:
                    host.closeEditor (BareModuleHost::ParentWindowEnd::aMomentAfterDetach);
                    break;

                default:
                    host.destroyEditorWindow();
                    host.runLoop (5);
                    EXPECT_TRUE (host.setContentScale (1.0f));
                    host.closeEditor (BareModuleHost::ParentWindowEnd::rightAfterDetach);
                    break;
            }
        }

        // Errors of the last requests are reported when the plug-in's connection
        // is next read: the next window, or here the unload.
        ASSERT_TRUE (host.openEditor());
        host.runLoop (100);
        host.unload();
    }

    EXPECT_FALSE (isLibraryMapped (libraryPath));

    // Nothing of the module's is left in the process's error handler.
    const auto inForce = XSetErrorHandler (abortOnAnyXError);
    XSetErrorHandler (inForce);
    Dl_info where {};
    EXPECT_NE (dladdr (reinterpret_cast<void*> (inForce), &where), 0) << "the handler in force is in unmapped code";
}

// An XEmbed socket sizes the window it holds to its own allocation, 1 x 1 before
// it is laid out; the framework's wrapper then resizes the plug-in's panel to
// match. The window is not resizable: it takes its size back and tells the host,
// which resizes its window around it again.
TEST (WindowChurn, TheWindowTakesItsSizeBackWhenTheHostSizesItOtherwise)
{
    if (! quoril::test::hasXDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    BareModuleHost host (libraryPath);
    ASSERT_TRUE (host.isLoaded()) << host.error();
    ASSERT_TRUE (host.openEditor());

    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    ASSERT_NE (XQueryTree (display, host.editorWindow(), &root, &parent, &children, &count), 0);
    ASSERT_EQ (count, 1u);
    const auto pluginWindow = children[0];
    XFree (children);

    const std::pair<int, int> atOne { editorWidth, 860 };

    for (const auto size : { std::pair<int, int> { 1, 1 }, std::pair<int, int> { 392, 2 } })
    {
        SCOPED_TRACE (std::to_string (size.first) + " x " + std::to_string (size.second));
        XResizeWindow (display, pluginWindow, (unsigned int) size.first, (unsigned int) size.second);
        XSync (display, False);

        EXPECT_TRUE (host.runLoopUntil ([&]
        {
            return host.windowSize (pluginWindow) == atOne && host.windowSize (host.editorWindow()) == atOne;
        }, 3000)) << host.windowSize (pluginWindow).first << " x " << host.windowSize (pluginWindow).second;
    }

    XCloseDisplay (display);
    host.unload();
}

} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Before the plug-in's first connection to the X server.
    quoril::test::prepareXDisplayForTests();
    XSetErrorHandler (abortOnAnyXError);

    return RUN_ALL_TESTS();
}
