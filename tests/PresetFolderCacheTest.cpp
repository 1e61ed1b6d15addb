// The kept listing of a presets folder: every kind of change made between two
// listings is seen by a listing that examines every file, and by a listing that
// looks only at the folder where the change is one to the folder (a file added,
// removed, renamed or replaced); a change made inside a file is seen by the load
// that stats it. With file times as fine as the file system keeps them or as
// coarse as one hour (where only the rule for recent times can tell a same-size
// change). After each change the kept listing must equal the listing of a new cache.
#include "TemporaryFolders.h"
#include "processor/PresetFolderCache.h"
#include "processor/UserPresets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/mount.h>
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

    /** Rewrites a file of the same size through a shared mapping, its descriptor
        closed before the first write: no file event tells of such a write. */
    static void rewriteThroughMapping (const juce::File& file, const juce::String& text)
    {
        const auto bytes = text.toStdString();
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);
        ASSERT_GE (fd, 0);
        struct stat info {};
        ASSERT_EQ (::fstat (fd, &info), 0);
        ASSERT_EQ ((size_t) info.st_size, bytes.size());
        auto* mapped = ::mmap (nullptr, bytes.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close (fd);
        ASSERT_NE (mapped, MAP_FAILED);
        std::memcpy (mapped, bytes.data(), bytes.size());
        ASSERT_EQ (::msync (mapped, bytes.size(), MS_SYNC), 0);
        ::munmap (mapped, bytes.size());
    }

    /** More changes than the kernel queues as file events (each rename is two). */
    void overflowEventQueues() const
    {
        const auto limit = juce::File ("/proc/sys/fs/inotify/max_queued_events").loadFileAsString().getIntValue();
        const auto one = folder.getChildFile ("x1.txt"), other = folder.getChildFile ("x2.txt");
        ASSERT_TRUE (one.create());

        for (int i = 0; i < juce::jmax (limit, 16384) / 4 + 10; ++i)
        {
            ASSERT_EQ (::rename (one.getFullPathName().toRawUTF8(), other.getFullPathName().toRawUTF8()), 0);
            ASSERT_EQ (::rename (other.getFullPathName().toRawUTF8(), one.getFullPathName().toRawUTF8()), 0);
        }

        one.deleteFile();
    }

    /** Deletes the folder and makes it again, as far as the file system lets us with
        the inode it had (ext4 mostly hands the freed inode out again). */
    void recreateFolderWithItsInode() const
    {
        struct stat before {};
        ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &before), 0);
        ASSERT_TRUE (folder.deleteRecursively());

        // Folders that got another inode are kept aside meanwhile, so the next try does not get theirs.
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            ASSERT_TRUE (folder.createDirectory());
            struct stat now {};
            ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &now), 0);

            if (now.st_ino == before.st_ino)
                break;

            ASSERT_TRUE (folder.moveFileTo (root.getChildFile ("aside " + juce::String (attempt))));
        }

        folder.createDirectory();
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
    { "FineTimes", { 1ns, 2s } },
    { "HourlyTimes", { 1h, 2s } },
};

std::string modeName (const ::testing::TestParamInfo<Mode>& mode) { return mode.param.name; }

class PresetFolderCacheModes : public ::testing::TestWithParam<Mode> {};

using Step = std::function<void (Sandbox&)>;

/** A change between two listings. A change to the folder (a name added, removed,
    renamed or pointing elsewhere) is seen by a listing that looks only at the
    folder; a change inside a file by the load that stats it. Some rows then make
    one more change (the plug-in's own save) and list again. */
struct Case
{
    const char* what;
    Step prepare, change;
    const char* before;
    const char* after;
    bool changesTheFolder;
    Step then = {};
    const char* afterThen = nullptr;
};

/** Each listed preset as a load would find it now. */
up::Listing refreshedEntries (up::PresetFolderCache& cache, const up::Listing& listing)
{
    up::Listing refreshed;
    for (const auto& preset : listing)
        if (auto now = cache.refreshed (preset); now.writes != nullptr)
            refreshed.push_back (std::move (now));
    return refreshed;
}

/** The entries of a listing whose files another listing holds too. */
up::Listing filesListedIn (const up::Listing& listing, const up::Listing& other)
{
    up::Listing kept;
    for (const auto& preset : listing)
        if (std::any_of (other.begin(), other.end(), [&] (const auto& o) { return o.file == preset.file; }))
            kept.push_back (preset);
    return kept;
}

/** Two caches list the folder before the change; after it, one looks only at the
    folder (and loads what it lists), the other examines every file. */
void expectSeen (const Case& c, const up::PresetFolderCache::Options& options)
{
    SCOPED_TRACE (c.what);
    Sandbox sandbox;
    c.prepare (sandbox);

    up::PresetFolderCache byFolder (sandbox.folder, options), byFile (sandbox.folder, options);
    EXPECT_EQ (namesOf (*byFolder.list (up::Examination::folder)), c.before);
    EXPECT_EQ (namesOf (*byFile.list (up::Examination::everyFile)), c.before);

    const auto check = [&] (const char* expected, bool changesTheFolder)
    {
        const auto freshListing = up::PresetFolderCache (sandbox.folder).list();
        const auto fresh = describe (*freshListing);

        // A file made readable in place is listed from the next examination of every file on.
        const auto folderListing = byFolder.list (up::Examination::folder);
        if (changesTheFolder)
        {
            EXPECT_EQ (describe (*folderListing), fresh) << "listing the folder only";
        }
        EXPECT_EQ (describe (refreshedEntries (byFolder, *folderListing)), describe (filesListedIn (*freshListing, *folderListing)))
            << "loading what the folder lists";

        const auto listing = byFile.list (up::Examination::everyFile);
        EXPECT_EQ (namesOf (*listing), expected);
        EXPECT_EQ (describe (*listing), fresh);
        EXPECT_EQ (describe (*byFile.list()), describe (*listing));
    };

    c.change (sandbox);
    check (c.after, c.changesTheFolder);

    if (c.then)
    {
        c.then (sandbox);
        check (c.afterThen, c.changesTheFolder);
    }
}

const Case fileChanges[] = {
    { "a file rewritten in place at another size",
      [] (Sandbox& s) { s.write ("a.xml", "A"); },
      [] (Sandbox& s) { Sandbox::rewriteInPlace (s.folder.getChildFile ("a.xml"), Sandbox::presetText ("A longer"), false); },
      "A", "A longer", false },
    { "a file rewritten in place at the same size within the same second, its time put back",
      [] (Sandbox& s) { s.write ("a.xml", "A1"); },
      [] (Sandbox& s) { Sandbox::rewriteInPlace (s.folder.getChildFile ("a.xml"), Sandbox::presetText ("A2"), true); },
      "A1", "A2", false },
    { "a file rewritten through a shared mapping",
      [] (Sandbox& s) { s.write ("a.xml", "A1"); s.write ("b.xml", "B"); },
      [] (Sandbox& s) { Sandbox::rewriteThroughMapping (s.folder.getChildFile ("a.xml"), Sandbox::presetText ("A2")); },
      "A1 | B", "A2 | B", false },
    { "a file added",
      [] (Sandbox& s) { s.write ("b.xml", "B"); },
      [] (Sandbox& s) { s.write ("A.xml", "A"); },
      "B", "A | B", true },
    { "a file removed",
      [] (Sandbox& s) { s.write ("a.xml", "A"); s.write ("b.xml", "B"); },
      [] (Sandbox& s) { s.folder.getChildFile ("a.xml").deleteFile(); },
      "A | B", "B", true },
    { "a file saved over another of its name",
      [] (Sandbox& s) { s.save ("a.xml", "A1"); },
      [] (Sandbox& s) { s.save ("a.xml", "A2"); },
      "A1", "A2", true },
    { "a file renamed (its name is its stem, and its place moves)",
      [] (Sandbox& s) { s.folder.getChildFile ("a.xml").replaceWithText ("<PARAMETERS/>"); s.write ("b.xml", "B"); },
      [] (Sandbox& s) { s.folder.getChildFile ("a.xml").moveFileTo (s.folder.getChildFile ("c.xml")); },
      "a | B", "B | c", true },
    { "a file renamed to another extension",
      [] (Sandbox& s) { s.write ("a.xml", "A"); },
      [] (Sandbox& s) { s.folder.getChildFile ("a.xml").moveFileTo (s.folder.getChildFile ("a.txt")); },
      "A", "", true },
    { "a file broken, another mended",
      [] (Sandbox& s) { s.write ("a.xml", "A"); s.folder.getChildFile ("b.xml").replaceWithText ("<PARAMETERS><PARAM"); },
      [] (Sandbox& s)
      {
          Sandbox::rewriteInPlace (s.folder.getChildFile ("a.xml"), "<PARAMETERS><PARAM", false);
          Sandbox::rewriteInPlace (s.folder.getChildFile ("b.xml"), Sandbox::presetText ("B"), false);
      },
      "A", "B", false },
    { "a file replaced by a folder of its name",
      [] (Sandbox& s) { s.write ("a.xml", "A"); s.write ("b.xml", "B"); },
      [] (Sandbox& s) { s.folder.getChildFile ("a.xml").deleteFile(); s.folder.getChildFile ("a.xml").createDirectory(); },
      "A | B", "B", true },
    { "a file written through its other name outside the folder",
      [] (Sandbox& s)
      {
          s.outside.getChildFile ("h.xml").replaceWithText (Sandbox::presetText ("H1"));
          ASSERT_EQ (::link (s.outside.getChildFile ("h.xml").getFullPathName().toRawUTF8(),
                             s.folder.getChildFile ("h.xml").getFullPathName().toRawUTF8()), 0);
      },
      [] (Sandbox& s) { Sandbox::rewriteInPlace (s.outside.getChildFile ("h.xml"), Sandbox::presetText ("H2"), true); },
      "H1", "H2", true },
    { "a hard link made outside after the listing, the file written through it",
      [] (Sandbox& s) { s.write ("h.xml", "H1"); },
      [] (Sandbox& s)
      {
          ASSERT_EQ (::link (s.folder.getChildFile ("h.xml").getFullPathName().toRawUTF8(),
                             s.outside.getChildFile ("h.xml").getFullPathName().toRawUTF8()), 0);
          Sandbox::rewriteInPlace (s.outside.getChildFile ("h.xml"), Sandbox::presetText ("H2"), true);
      },
      "H1", "H2", false },
    { "a linked file written where it lies",
      [] (Sandbox& s) { s.linkToPresetOutside ("T1"); },
      [] (Sandbox& s) { Sandbox::rewriteInPlace (s.outside.getChildFile ("t.xml"), Sandbox::presetText ("T2"), true); },
      "T1", "T2", true },
    { "a linked file replaced where it lies",
      [] (Sandbox& s) { s.linkToPresetOutside ("T1"); },
      [] (Sandbox& s) { s.outside.getChildFile ("t.xml").replaceWithText (Sandbox::presetText ("T2")); },
      "T1", "T2", true },
    { "a link's target removed",
      [] (Sandbox& s) { s.linkToPresetOutside ("T1"); },
      [] (Sandbox& s) { s.outside.getChildFile ("t.xml").deleteFile(); },
      "T1", "", true },
    { "the folder deleted",
      [] (Sandbox& s) { s.write ("a.xml", "A"); },
      [] (Sandbox& s) { s.folder.deleteRecursively(); },
      "A", "", true },
    { "the folder replaced under its path",
      [] (Sandbox& s) { s.write ("a.xml", "A"); },
      [] (Sandbox& s)
      {
          s.folder.moveFileTo (s.parent.getChildFile ("Old"));
          s.write ("b.xml", "B");
      },
      "A", "B", true },
    { "the event queues overflowed, then the folder deleted and made again with its inode; then a save",
      [] (Sandbox& s) { s.write ("a.xml", "A"); },
      [] (Sandbox& s)
      {
          s.overflowEventQueues();
          s.recreateFolderWithItsInode();
          s.write ("b.xml", "B");
      },
      "A", "B", true,
      [] (Sandbox& s) { s.save ("c.xml", "C"); },
      "B | C" },
    { "the folder moved away, changed and moved back",
      [] (Sandbox& s) { s.write ("a.xml", "A"); },
      [] (Sandbox& s)
      {
          const auto away = s.parent.getChildFile ("Away");
          s.folder.moveFileTo (away);
          away.getChildFile ("b.xml").replaceWithText (Sandbox::presetText ("B"));
          away.moveFileTo (s.folder);
      },
      "A", "A | B", true },
    { "a parent folder replaced",
      [] (Sandbox& s) { s.write ("a.xml", "A"); },
      [] (Sandbox& s)
      {
          s.parent.moveFileTo (s.root.getChildFile ("old appdata"));
          s.folder.createDirectory();
          s.write ("b.xml", "B");
      },
      "A", "B", true },
    { "the folder created after a listing found none",
      [] (Sandbox& s) { s.folder.deleteRecursively(); },
      [] (Sandbox& s) { s.folder.createDirectory(); s.write ("a.xml", "A"); },
      "", "A", true },
};
} // namespace

TEST_P (PresetFolderCacheModes, EveryChangeBetweenTwoListingsIsSeen)
{
    for (const auto& c : fileChanges)
        expectSeen (c, GetParam().options);
}

TEST_P (PresetFolderCacheModes, AFileMountedOverAPresetIsSeen)
{
    // Mounting needs rights that a test run often lacks (no root, or a container
    // without the capability): a trial mount first, to skip with its reason.
    {
        Sandbox trial;
        trial.write ("a.xml", "A");

        if (::mount (trial.outside.getFullPathName().toRawUTF8(), trial.root.get().getFullPathName().toRawUTF8(), nullptr, MS_BIND, nullptr) != 0
            || ::umount2 (trial.root.get().getFullPathName().toRawUTF8(), MNT_DETACH) != 0)
            GTEST_SKIP() << "no right to mount here: " << std::strerror (errno);
    }

    // Unmounted again as the row's second change, before its sandbox goes.
    const auto mount = [] (Sandbox& s)
    {
        ASSERT_EQ (::mount (s.outside.getChildFile ("m.xml").getFullPathName().toRawUTF8(),
                            s.folder.getChildFile ("a.xml").getFullPathName().toRawUTF8(), nullptr, MS_BIND, nullptr), 0)
            << std::strerror (errno);
    };

    const auto unmount = [] (Sandbox& s)
    {
        ASSERT_EQ (::umount2 (s.folder.getChildFile ("a.xml").getFullPathName().toRawUTF8(), MNT_DETACH), 0);
    };

    const Case mounted {
        "a file bind-mounted over a preset, then unmounted",
        [] (Sandbox& s)
        {
            s.write ("a.xml", "A1");
            s.write ("b.xml", "B");
            ASSERT_TRUE (s.outside.getChildFile ("m.xml").replaceWithText (Sandbox::presetText ("M")));
        },
        mount, "A1 | B", "M | B", false,
        unmount, "A1 | B" };

    expectSeen (mounted, GetParam().options);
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
TEST (PresetFolderCache, AnUnchangedFolderIsStattedOnceAndAChangeReadsOnlyItsFile)
{
    Sandbox s;
    for (int i = 0; i < 20; ++i)
        s.write ("p" + juce::String (i) + ".xml", "P" + juce::String (i));

    // No settling time, so that times a few milliseconds old count as settled.
    up::PresetFolderCache cache (s.folder, { std::chrono::nanoseconds (1), std::chrono::nanoseconds (0) });
    std::this_thread::sleep_for (50ms);

    ASSERT_EQ (cache.list (up::Examination::folder)->size(), 20u);
    EXPECT_EQ (cache.getActivity().folderReads, 1);
    EXPECT_EQ (cache.getActivity().filesParsed, 20);

    // Listing only the folder: one stat, nothing read.
    for (int i = 0; i < 3; ++i)
        cache.list (up::Examination::folder);

    EXPECT_EQ (cache.getActivity().folderReads, 1);
    EXPECT_EQ (cache.getActivity().filesExamined, 20);

    // Every file: a stat each, nothing parsed.
    cache.list (up::Examination::everyFile);
    EXPECT_EQ (cache.getActivity().folderReads, 1);
    EXPECT_EQ (cache.getActivity().filesExamined, 40);
    EXPECT_EQ (cache.getActivity().filesParsed, 20);

    Sandbox::rewriteInPlace (s.folder.getChildFile ("p7.xml"), Sandbox::presetText ("Seven"), false);
    s.write ("new.xml", "New");
    s.folder.getChildFile ("notes.txt").replaceWithText ("not a preset");

    // The folder changed: its names are read and only the new file is parsed.
    const auto listing = cache.list (up::Examination::folder);
    EXPECT_EQ (listing->size(), 21u);
    EXPECT_EQ (cache.getActivity().folderReads, 2);
    EXPECT_EQ (cache.getActivity().filesParsed, 21);

    // Loading p7 stats it and reads it again.
    const auto p7 = std::find_if (listing->begin(), listing->end(), [] (const auto& p) { return p.file.getFileName() == "p7.xml"; });
    ASSERT_NE (p7, listing->end());
    EXPECT_EQ (p7->name, "P7");
    EXPECT_EQ (cache.refreshed (*p7).name, "Seven");
    EXPECT_EQ (cache.getActivity().filesParsed, 22);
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

    up::PresetFolderCache cache (s.folder);
    EXPECT_EQ (namesOf (*cache.list()), expected.joinIntoString (" | "));

    // Changes no look at the folder can see, spread over every thread's share.
    for (int i = 0; i < count; i += 97)
    {
        const auto name = "P" + juce::String (i).paddedLeft ('0', 4);
        Sandbox::rewriteThroughMapping (s.folder.getChildFile (name + ".xml"), Sandbox::presetText ("Q" + name.substring (1)));
        expected.set (i, "Q" + name.substring (1));
    }

    s.folder.getChildFile ("P0500.xml").deleteFile();
    expected.remove (500);

    const auto listing = cache.list();
    EXPECT_EQ (namesOf (*listing), expected.joinIntoString (" | "));
    EXPECT_EQ (describe (*listing), describe (*up::PresetFolderCache (s.folder).list()));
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
