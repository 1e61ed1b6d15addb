// The kept listing of a presets folder: what it stats and parses when nothing or
// one file changed, the rule that parses again files whose times are too recent
// to tell, a large folder statted on several threads, the listing's rules and
// order, the process-wide listing, and listings made on several threads at once.
#include "FileSystemSeam.h"
#include "PresetFolderSandbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quoril::test;
namespace up = quoril::userpresets;
using namespace std::chrono_literals;

TEST (PresetFolderCache, AChangeTheTimesCannotShowIsSeenWhileTheyAreRecent)
{
    // Times in whole seconds, and every step within one: the stats of the file
    // and of the folder come out alike after the changes, and only the rule on
    // recent times sees them.
    for (int attempt = 0;; ++attempt)
    {
        ASSERT_LT (attempt, 5) << "no second passed without a change of second between the steps";
        const auto second = juce::Time::currentTimeMillis() / 1000 + 1;
        std::this_thread::sleep_until (std::chrono::system_clock::time_point (std::chrono::seconds (second)) + 20ms);

        Sandbox s;
        const FileSystemSeam seam (FileSystemKind::wholeSeconds);
        up::PresetFolderCache cache (s.folder);
        s.write ("a.xml", "A1");
        EXPECT_EQ (namesOf (*cache.list()), "A1");

        Sandbox::rewriteInPlace (s.folder.getChildFile ("a.xml"), Sandbox::presetText ("A2"), true);
        s.write ("b.xml", "B");

        if (juce::Time::currentTimeMillis() / 1000 != second)
            continue;

        // The folder's names, and then the file on its load.
        const auto listing = cache.list (up::Examination::folder);
        ASSERT_EQ (namesOf (*listing), "A1 | B");
        EXPECT_EQ (cache.refreshed (listing->front()).name, "A2");
        EXPECT_EQ (namesOf (*cache.list()), "A2 | B");

        // Once the times are settled, a file is parsed once more, then no more.
        std::this_thread::sleep_for (pastSettlingTime);
        const auto settled = cache.list();
        EXPECT_EQ (filesParsedSince (*cache.list(), *settled), "");
        return;
    }
}

TEST (PresetFolderCache, AnUnchangedFolderIsStattedOnceAndAChangeReadsOnlyItsFile)
{
    Sandbox s;
    for (int i = 0; i < 20; ++i)
        s.write ("p" + juce::String (i) + ".xml", "P" + juce::String (i));

    std::this_thread::sleep_for (pastSettlingTime);
    const FileSystemSeam seam;
    up::PresetFolderCache cache (s.folder);

    const auto first = cache.list (up::Examination::folder);
    ASSERT_EQ (first->size(), 20u);
    EXPECT_EQ (seam.calls().nameReads, 1);
    EXPECT_EQ (seam.calls().entryStats, 20);

    // Listing only the folder: one stat, nothing read.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (cache.list (up::Examination::folder), first);

    EXPECT_EQ (seam.calls().folderStats, 4);
    EXPECT_EQ (seam.calls().nameReads, 1);
    EXPECT_EQ (seam.calls().entryStats, 20);

    // Every file: a stat each, nothing parsed.
    EXPECT_EQ (filesParsedSince (*cache.list (up::Examination::everyFile), *first), "");
    EXPECT_EQ (seam.calls().nameReads, 1);
    EXPECT_EQ (seam.calls().entryStats, 40);

    Sandbox::rewriteInPlace (s.folder.getChildFile ("p7.xml"), Sandbox::presetText ("Seven"), false);
    s.write ("new.xml", "New");
    s.folder.getChildFile ("notes.txt").replaceWithText ("not a preset");

    // The folder changed: its names are read and only the new file is statted and parsed.
    const auto calls = seam.calls();
    const auto listing = cache.list (up::Examination::folder);
    EXPECT_EQ (listing->size(), 21u);
    EXPECT_EQ (seam.calls().nameReads, calls.nameReads + 1);
    EXPECT_EQ (seam.calls().entryStats, calls.entryStats + 1);
    EXPECT_EQ (filesParsedSince (*listing, *first), "new.xml");

    // Loading p7 stats it and reads it again.
    const auto p7 = std::find_if (listing->begin(), listing->end(), [] (const auto& p) { return p.file.getFileName() == "p7.xml"; });
    ASSERT_NE (p7, listing->end());
    EXPECT_EQ (p7->name, "P7");
    EXPECT_EQ (cache.refreshed (*p7).name, "Seven");
    EXPECT_EQ (seam.calls().entryStats, calls.entryStats + 2);
}

TEST (PresetFolderCache, AFolderLargeEnoughToBeStattedOnSeveralThreadsIsListedWholeAndInOrder)
{
    Sandbox s;
    constexpr int count = 1200;
    juce::StringArray expected;

    for (int i = 0; i < count; ++i)
    {
        const auto name = "P" + juce::String (i).paddedLeft ('0', 4);
        s.write (name + ".xml", name);
        expected.add (name);
    }

    std::this_thread::sleep_for (pastSettlingTime);
    up::PresetFolderCache cache (s.folder);
    const auto first = cache.list();
    EXPECT_EQ (namesOf (*first), expected.joinIntoString (" | "));

    // Changes no look at the folder can see, spread over every thread's share.
    juce::StringArray changed;

    for (int i = 0; i < count; i += 97)
    {
        const auto name = "P" + juce::String (i).paddedLeft ('0', 4);
        Sandbox::rewriteThroughMapping (s.folder.getChildFile (name + ".xml"), Sandbox::presetText ("Q" + name.substring (1)));
        expected.set (i, "Q" + name.substring (1));
        changed.add (name + ".xml");
    }

    s.folder.getChildFile ("P0500.xml").deleteFile();
    expected.remove (500);

    const FileSystemSeam seam;
    const auto listing = cache.list();
    EXPECT_EQ (seam.calls().entryStats, count - 1);
    EXPECT_EQ (namesOf (*listing), expected.joinIntoString (" | "));
    EXPECT_EQ (filesParsedSince (*listing, *first), changed.joinIntoString (" "));
    EXPECT_EQ (describe (*listing), describe (*up::PresetFolderCache (s.folder).list()));
}

TEST (PresetFolderCache, TheListingKeepsTheFolderRulesAndOrder)
{
    Sandbox s;
    const std::pair<const char*, const char*> files[] = {
        { "b.xml", "b" }, { "A.xml", "A" }, { "bass.xml", "bass" }, { "Bass.xml", "Bass" }, { "c.XML", "c" },
        { "notes.txt", "notes" }, { "..xml", "dots" }, { "a.xml.tmp1f", "temporary" },
    };

    for (const auto& [fileName, presetName] : files)
        s.write (fileName, presetName);

    s.folder.getChildFile ("stem.xml").replaceWithText ("<PRESET/>");
    s.folder.getChildFile ("old.xml").createDirectory();
    ASSERT_EQ (::mkfifo (s.folder.getChildFile ("fifo.xml").getFullPathName().toRawUTF8(), 0600), 0);
    s.link ("zero.xml", juce::File ("/dev/zero"));
    s.link ("dangling.xml", s.outside.getChildFile ("none.xml"));

    up::PresetFolderCache cache (s.folder);
    const auto expected = "..xml=dots/Mine\nA.xml=A/Mine\nb.xml=b/Mine\nBass.xml=Bass/Mine\nbass.xml=bass/Mine\nc.XML=c/Mine\nstem.xml=stem/User";
    EXPECT_EQ (describe (*cache.list()), expected);

    // An entry that leaves and comes back takes its place again.
    s.folder.getChildFile ("b.xml").moveFileTo (s.outside.getChildFile ("b.xml"));
    cache.list();
    s.outside.getChildFile ("b.xml").moveFileTo (s.folder.getChildFile ("b.xml"));
    EXPECT_EQ (describe (*cache.list()), expected);
}

TEST (PresetFolderCache, TheProcessWideListingFollowsEveryFolderItWasAskedFor)
{
    // More folders than the process keeps: each is still listed as it stands.
    std::vector<std::unique_ptr<Sandbox>> sandboxes;
    for (int i = 0; i < 12; ++i)
        sandboxes.push_back (std::make_unique<Sandbox>());

    for (int round = 0; round < 3; ++round)
    {
        for (size_t i = 0; i < sandboxes.size(); ++i)
        {
            const auto expected = "F" + juce::String ((int) i) + " round " + juce::String (round);
            sandboxes[i]->write ("f.xml", expected);
            EXPECT_EQ (namesOf (*up::currentListing (sandboxes[i]->folder)), expected);
        }
    }

    EXPECT_TRUE (up::currentListing (juce::File())->empty());
}

TEST (PresetConcurrency, ListingsFromSeveralThreadsSeeWholeFiles)
{
    Sandbox s;
    s.save ("a.xml", "A0");
    std::atomic<bool> done { false };

    std::thread writer ([&]
    {
        for (int i = 1; i <= 200; ++i)
            s.save ("a.xml", "A" + juce::String (i));

        done = true;
    });

    // Listings of every file, and listings of the folder with the load's look at its file.
    const auto lister = [&]
    {
        for (int i = 0; ! done; ++i)
        {
            const auto listing = up::currentListing (s.folder, i % 2 == 0 ? up::Examination::everyFile : up::Examination::folder);
            ASSERT_EQ (listing->size(), 1u);
            ASSERT_TRUE ((*listing)[0].name.startsWith ("A"));

            const auto loaded = up::refreshedPreset (s.folder, (*listing)[0]);
            ASSERT_TRUE (loaded.name.startsWith ("A"));
            ASSERT_NE (loaded.writes, nullptr);
        }
    };

    std::thread first (lister), second (lister);
    writer.join();
    first.join();
    second.join();

    EXPECT_EQ (namesOf (*up::currentListing (s.folder)), "A200");
}
