// The PRO button's link: the built-in page goes to the launcher, and tests
// start no browser. The default browser is started detached: after a click the
// host has no child process of the plug-in's left, running or defunct.
#include "editor/desktop/FullEditionLink.h"
#include "TemporaryFolders.h"
#include "test-host/MessageLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fe = quoril::fulledition;

namespace
{
TEST (FullEditionLink, HandsTheBuiltInPageToTheLauncherOnce)
{
    std::vector<juce::String> opened;
    bool launcherResult = true;
    fe::setBrowserLauncherForTesting ([&] (const juce::URL& page)
                                      {
                                          opened.push_back (page.toString (true));
                                          return launcherResult;
                                      });

    EXPECT_TRUE (fe::openPage());
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_TRUE (opened[0].startsWith ("https://")) << opened[0];
    EXPECT_TRUE (opened[0].endsWith ("/quoril-pro")) << opened[0];
    EXPECT_EQ (opened[0], fe::address().toString (true));

    // A browser that cannot start is passed on as false; nothing else happens.
    launcherResult = false;
    EXPECT_FALSE (fe::openPage());
    EXPECT_EQ (opened.size(), 2u);

    fe::setBrowserLauncherForTesting ({});
}

#if JUCE_LINUX
/** The child processes of this one, as "pid state" (Z: defunct, never reaped). */
juce::StringArray childProcesses()
{
    juce::StringArray children;
    const auto self = juce::String ((int) getpid());

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        // "pid (name) state ppid ...": the name may hold spaces, so read after its
        // last bracket. (The files have no size, so the framework's readers see none.)
        std::ifstream file (entry.getFile().getChildFile ("stat").getFullPathName().toStdString());
        std::string line;
        std::getline (file, line);
        const auto stat = juce::String (line);
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");

        if (fields.size() > 2 && fields[1] == self)
            children.add (entry.getFile().getFileName() + " " + fields[0]);
    }

    return children;
}

/** Runs the default browser launch with a stand-in for xdg-open first on the PATH,
    which writes down the address it was given. */
class FullEditionBrowser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        opened = folder.get().getChildFile ("opened");
        auto fake = folder.get().getChildFile ("xdg-open");
        ASSERT_TRUE (fake.replaceWithText ("#!/bin/sh\nsleep 0.1\nprintf '%s' \"$1\" > \"" + opened.getFullPathName()
                                           + ".part\"\nmv \"" + opened.getFullPathName() + ".part\" \""
                                           + opened.getFullPathName() + "\"\n",
                                           false, false, "\n"));
        ASSERT_TRUE (fake.setExecutePermission (true));

        if (const auto* path = std::getenv ("PATH"))
            oldPath = path;

        setenv ("PATH", (folder.get().getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    void TearDown() override { setenv ("PATH", oldPath.toRawUTF8(), 1); }

    quoril::test::TemporaryFolder folder;
    juce::File opened;
    juce::String oldPath;
};

TEST_F (FullEditionBrowser, AClickLeavesNoChildProcessRunningOrDefunct)
{
    ASSERT_TRUE (childProcesses().isEmpty()) << childProcesses().joinIntoString (", ");

    for (int click = 0; click < 3; ++click)
    {
        SCOPED_TRACE (click);
        opened.deleteFile();
        EXPECT_TRUE (fe::openPage());

        // Returned at once, with the browser still starting, and no child of ours.
        EXPECT_TRUE (childProcesses().isEmpty()) << childProcesses().joinIntoString (", ");
        ASSERT_TRUE (quoril::host::runMessageLoopUntil ([this] { return opened.existsAsFile(); }, 5000));
        EXPECT_EQ (opened.loadFileAsString(), fe::address().toString (true));

        // Nothing turns up defunct once the browser command has ended.
        EXPECT_FALSE (quoril::host::runMessageLoopUntil ([] { return ! childProcesses().isEmpty(); }, 300))
            << childProcesses().joinIntoString (", ");
    }
}
#endif
} // namespace
