// The kept listing of a presets folder: every kind of change made between two
// listings is seen, whether the cache follows file events or stats every entry,
// and with file times as fine as the file system keeps them or as coarse as one
// hour (where only the rule for recent times can tell a same-size change).
// After each change the kept listing must equal the listing of a new cache.
#include "FileEvents.h"
#include "TemporaryFolders.h"
#include "processor/PresetFolderCache.h"
#include "processor/UserPresets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quoril::test;
namespace up = quoril::userpresets;
using namespace std::chrono_literals;

namespace
{
/** A presets folder inside a parent of its own, and a folder outside it for link targets. */
struct Sandbox
{
    Sandbox()
    {
        folder.createDirectory();
        outside.createDirectory();
    }

    /** One line, so that every way of writing it gives the same size. */
    static juce::String presetText (const juce::String& presetName)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PARAMETERS presetName=\"" + presetName
             + "\" presetCategory=\"Mine\"><PARAM id=\"drive\" value=\"0.5\"/></PARAMETERS>";
    }

    /** Writes a preset through a temporary file, as most programs save (the
        framework's temporary name ends in .xml too, and is gone afterwards). */
    void write (const juce::String& fileName, const juce::String& presetName) const
    {
        folder.createDirectory();
        ASSERT_TRUE (folder.getChildFile (fileName).replaceWithText (presetText (presetName)));
    }

    /** Writes a preset as SAVE does: through a temporary file that no listing takes. */
    void save (const juce::String& fileName, const juce::String& presetName) const
    {
        const auto xml = juce::parseXML (presetText (presetName));
        ASSERT_NE (xml, nullptr);
        ASSERT_TRUE (up::writeReplacing (folder.getChildFile (fileName), *xml));
    }

    /** Rewrites a file in place (same inode); with keepTime, its modification time
        is put back afterwards, so only the change time can tell. */
    static void rewriteInPlace (const juce::File& file, const juce::String& text, bool keepTime)
    {
        struct stat before {};
        ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &before), 0);

        {
            std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
            out << text.toStdString();
        }

        if (keepTime)
        {
            const timespec times[2] = { { 0, UTIME_OMIT }, before.st_mtim };
            ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
        }
    }

    void link (const juce::String& name, const juce::File& target) const
    {
        ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), folder.getChildFile (name).getFullPathName().toRawUTF8()), 0);
    }

    /** A preset t.xml outside the folder, and link.xml in the folder pointing to it. */
    void linkToPresetOutside (const juce::String& presetName) const
    {
        ASSERT_TRUE (outside.getChildFile ("t.xml").replaceWithText (presetText (presetName)));
        link ("link.xml", outside.getChildFile ("t.xml"));
    }

    TemporaryFolder root { "quoril-folder-cache" };
    juce::File parent = root.getChildFile ("appdata");
    juce::File folder = parent.getChildFile ("Presets");
    juce::File outside = root.getChildFile ("outside");
};

juce::String namesOf (const up::Listing& listing)
{
    juce::StringArray names;
    for (const auto& preset : listing)
        names.add (preset.name);
    return names.joinIntoString (" | ");
}

juce::String describe (const up::Listing& listing)
{
    juce::StringArray lines;
    for (const auto& preset : listing)
        lines.add (preset.file.getFileName() + "=" + preset.name + "/" + preset.category);
    return lines.joinIntoString ("\n");
}

struct Mode
{
    const char* name;
    up::PresetFolderCache::Options options;
};

void PrintTo (const Mode& mode, std::ostream* out) { *out << mode.name; }

const Mode modes[] = {
    { "Events", { true, 1ns } },
    { "EventsWithHourlyTimes", { true, 1h } },
    { "Stats", { false, 1ns } },
    { "StatsWithHourlyTimes", { false, 1h } },
};

std::string modeName (const ::testing::TestParamInfo<Mode>& mode) { return mode.param.name; }

class PresetFolderCacheModes : public ::testing::TestWithParam<Mode>
{
protected:
    void SetUp() override
    {
        if (GetParam().options.useFileEvents)
            QUORIL_SKIP_WITHOUT_FILE_EVENTS (juce::File::getSpecialLocation (juce::File::tempDirectory));
    }
};
} // namespace

TEST_P (PresetFolderCacheModes, EveryChangeBetweenTwoListingsIsSeen)
{
    using Step = std::function<void (Sandbox&)>;
    struct Case { const char* what; Step prepare, change; const char* before; const char* after; };

    const Case cases[] = {
        { "a file rewritten in place at another size",
          [] (Sandbox& s) { s.write ("a.xml", "A"); },
          [] (Sandbox& s) { Sandbox::rewriteInPlace (s.folder.getChildFile ("a.xml"), Sandbox::presetText ("A longer"), false); },
          "A", "A longer" },
        { "a file rewritten in place at the same size within the same second, its time put back",
          [] (Sandbox& s) { s.write ("a.xml", "A1"); },
          [] (Sandbox& s) { Sandbox::rewriteInPlace (s.folder.getChildFile ("a.xml"), Sandbox::presetText ("A2"), true); },
          "A1", "A2" },
        { "a file added",
          [] (Sandbox& s) { s.write ("b.xml", "B"); },
          [] (Sandbox& s) { s.write ("A.xml", "A"); },
          "B", "A | B" },
        { "a file removed",
          [] (Sandbox& s) { s.write ("a.xml", "A"); s.write ("b.xml", "B"); },
          [] (Sandbox& s) { s.folder.getChildFile ("a.xml").deleteFile(); },
          "A | B", "B" },
        { "a file renamed (its name is its stem, and its place moves)",
          [] (Sandbox& s) { s.folder.getChildFile ("a.xml").replaceWithText ("<PARAMETERS/>"); s.write ("b.xml", "B"); },
          [] (Sandbox& s) { s.folder.getChildFile ("a.xml").moveFileTo (s.folder.getChildFile ("c.xml")); },
          "a | B", "B | c" },
        { "a file renamed to another extension",
          [] (Sandbox& s) { s.write ("a.xml", "A"); },
          [] (Sandbox& s) { s.folder.getChildFile ("a.xml").moveFileTo (s.folder.getChildFile ("a.txt")); },
          "A", "" },
        { "a file broken, another mended",
          [] (Sandbox& s) { s.write ("a.xml", "A"); s.folder.getChildFile ("b.xml").replaceWithText ("<PARAMETERS><PARAM"); },
          [] (Sandbox& s)
          {
              Sandbox::rewriteInPlace (s.folder.getChildFile ("a.xml"), "<PARAMETERS><PARAM", false);
              Sandbox::rewriteInPlace (s.folder.getChildFile ("b.xml"), Sandbox::presetText ("B"), false);
          },
          "A", "B" },
        { "a file replaced by a folder of its name",
          [] (Sandbox& s) { s.write ("a.xml", "A"); s.write ("b.xml", "B"); },
          [] (Sandbox& s) { s.folder.getChildFile ("a.xml").deleteFile(); s.folder.getChildFile ("a.xml").createDirectory(); },
          "A | B", "B" },
        { "a file written through its other name outside the folder",
          [] (Sandbox& s)
          {
              s.outside.getChildFile ("h.xml").replaceWithText (Sandbox::presetText ("H1"));
              ASSERT_EQ (::link (s.outside.getChildFile ("h.xml").getFullPathName().toRawUTF8(),
                                 s.folder.getChildFile ("h.xml").getFullPathName().toRawUTF8()), 0);
          },
          [] (Sandbox& s) { Sandbox::rewriteInPlace (s.outside.getChildFile ("h.xml"), Sandbox::presetText ("H2"), true); },
          "H1", "H2" },
        { "a linked file written where it lies",
          [] (Sandbox& s) { s.linkToPresetOutside ("T1"); },
          [] (Sandbox& s) { Sandbox::rewriteInPlace (s.outside.getChildFile ("t.xml"), Sandbox::presetText ("T2"), true); },
          "T1", "T2" },
        { "a linked file replaced where it lies",
          [] (Sandbox& s) { s.linkToPresetOutside ("T1"); },
          [] (Sandbox& s) { s.outside.getChildFile ("t.xml").replaceWithText (Sandbox::presetText ("T2")); },
          "T1", "T2" },
        { "a link's target removed",
          [] (Sandbox& s) { s.linkToPresetOutside ("T1"); },
          [] (Sandbox& s) { s.outside.getChildFile ("t.xml").deleteFile(); },
          "T1", "" },
        { "the folder deleted",
          [] (Sandbox& s) { s.write ("a.xml", "A"); },
          [] (Sandbox& s) { s.folder.deleteRecursively(); },
          "A", "" },
        { "the folder replaced under its path",
          [] (Sandbox& s) { s.write ("a.xml", "A"); },
          [] (Sandbox& s)
          {
              s.folder.moveFileTo (s.parent.getChildFile ("Old"));
              s.write ("b.xml", "B");
          },
          "A", "B" },
        { "the folder moved away, changed and moved back",
          [] (Sandbox& s) { s.write ("a.xml", "A"); },
          [] (Sandbox& s)
          {
              const auto away = s.parent.getChildFile ("Away");
              s.folder.moveFileTo (away);
              away.getChildFile ("b.xml").replaceWithText (Sandbox::presetText ("B"));
              away.moveFileTo (s.folder);
          },
          "A", "A | B" },
        { "a parent folder replaced",
          [] (Sandbox& s) { s.write ("a.xml", "A"); },
          [] (Sandbox& s)
          {
              s.parent.moveFileTo (s.root.getChildFile ("old appdata"));
              s.folder.createDirectory();
              s.write ("b.xml", "B");
          },
          "A", "B" },
        { "the folder created after a listing found none",
          [] (Sandbox& s) { s.folder.deleteRecursively(); },
          [] (Sandbox& s) { s.folder.createDirectory(); s.write ("a.xml", "A"); },
          "", "A" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Sandbox sandbox;
        c.prepare (sandbox);

        up::PresetFolderCache cache (sandbox.folder, GetParam().options);
        EXPECT_EQ (namesOf (*cache.list()), c.before);
        EXPECT_EQ (cache.isFollowingEvents(), GetParam().options.useFileEvents && sandbox.folder.isDirectory());

        c.change (sandbox);

        const auto listing = cache.list();
        EXPECT_EQ (namesOf (*listing), c.after);
        EXPECT_EQ (describe (*listing), describe (*up::PresetFolderCache (sandbox.folder).list()));
        EXPECT_EQ (describe (*cache.list()), describe (*listing));
    }
}

TEST_P (PresetFolderCacheModes, TheListingKeepsTheFolderRulesAndOrder)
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

    up::PresetFolderCache cache (s.folder, GetParam().options);
    const auto expected = "..xml=dots/Mine\nA.xml=A/Mine\nb.xml=b/Mine\nBass.xml=Bass/Mine\nbass.xml=bass/Mine\nc.XML=c/Mine\nstem.xml=stem/User";
    EXPECT_EQ (describe (*cache.list()), expected);

    // An entry that leaves and comes back takes its place again.
    s.folder.getChildFile ("b.xml").moveFileTo (s.outside.getChildFile ("b.xml"));
    cache.list();
    s.outside.getChildFile ("b.xml").moveFileTo (s.folder.getChildFile ("b.xml"));
    EXPECT_EQ (describe (*cache.list()), expected);
}

INSTANTIATE_TEST_SUITE_P (, PresetFolderCacheModes, ::testing::ValuesIn (modes), modeName);

//==============================================================================
TEST (PresetFolderCache, FollowingEventsAnUnchangedFolderIsNotReadAgainAndAChangeReadsOnlyItsFile)
{
    Sandbox s;
    QUORIL_SKIP_WITHOUT_FILE_EVENTS (s.folder);
    for (int i = 0; i < 20; ++i)
        s.write ("p" + juce::String (i) + ".xml", "P" + juce::String (i));

    up::PresetFolderCache cache (s.folder);
    ASSERT_EQ (cache.list()->size(), 20u);
    ASSERT_TRUE (cache.isFollowingEvents());

    for (int i = 0; i < 3; ++i)
        cache.list();

    EXPECT_EQ (cache.getActivity().fullScans, 1);
    EXPECT_EQ (cache.getActivity().filesParsed, 20);

    Sandbox::rewriteInPlace (s.folder.getChildFile ("p7.xml"), Sandbox::presetText ("Seven"), false);
    s.write ("new.xml", "New");
    s.folder.getChildFile ("notes.txt").replaceWithText ("not a preset");

    const auto listing = cache.list();
    EXPECT_EQ (listing->size(), 21u);
    EXPECT_EQ (cache.getActivity().fullScans, 1);
    EXPECT_EQ (cache.getActivity().filesParsed, 22);
}

TEST (PresetFolderCache, FollowingEventsALostEventQueueMeansAFullScan)
{
    Sandbox s;
    QUORIL_SKIP_WITHOUT_FILE_EVENTS (s.folder);
    s.write ("a.xml", "A1");
    up::PresetFolderCache cache (s.folder);
    ASSERT_EQ (namesOf (*cache.list()), "A1");
    ASSERT_TRUE (cache.isFollowingEvents());

    // More events than the kernel queues: each rename is two.
    const auto limit = juce::File ("/proc/sys/fs/inotify/max_queued_events").loadFileAsString().getIntValue();
    ASSERT_GT (limit, 0);

    const auto one = s.folder.getChildFile ("x1.txt"), other = s.folder.getChildFile ("x2.txt");
    ASSERT_TRUE (one.create());

    for (int i = 0; i < limit / 4 + 10; ++i)
    {
        ASSERT_EQ (::rename (one.getFullPathName().toRawUTF8(), other.getFullPathName().toRawUTF8()), 0);
        ASSERT_EQ (::rename (other.getFullPathName().toRawUTF8(), one.getFullPathName().toRawUTF8()), 0);
    }

    // The last events are lost: only a full scan can see this change.
    Sandbox::rewriteInPlace (s.folder.getChildFile ("a.xml"), Sandbox::presetText ("A2"), true);

    EXPECT_EQ (namesOf (*cache.list()), "A2");
    EXPECT_EQ (cache.getActivity().fullScans, 2);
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

    const auto lister = [&]
    {
        while (! done)
        {
            const auto listing = up::currentListing (s.folder);
            ASSERT_EQ (listing->size(), 1u);
            ASSERT_TRUE ((*listing)[0].name.startsWith ("A"));
        }
    };

    std::thread first (lister), second (lister);
    writer.join();
    first.join();
    second.join();

    EXPECT_EQ (namesOf (*up::currentListing (s.folder)), "A200");
}
