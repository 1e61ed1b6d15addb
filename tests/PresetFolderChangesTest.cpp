// Every kind of change made to a presets folder between two listings is seen by
// a listing that examines every file, and by a listing that looks only at the
// folder where the change is one to the folder (a file added, removed, renamed or
// replaced); a change made inside a file is seen by the load that stats it. The
// files are older than the listing's settling time when first listed, so that
// each change is seen by the stat it was made for, not by the rule that parses
// recent files again; and only the changed files are parsed again. Some rows see
// the stats as a file system that keeps no change or birth time would give them,
// where only the other fields can tell, or one that hands a freed inode out again
// (FileSystemSeam). After each change the kept listing must equal the listing of
// a new cache.
#include "FileSystemSeam.h"
#include "PresetFolderSandbox.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace quoril::test;
namespace up = quoril::userpresets;

namespace
{
using Step = std::function<void (Sandbox&)>;

/** A change between two listings, and the files parsed again to see it (by the
    listing of every file, and by the loads of what the folder lists). A change
    to the folder (a name added, removed, renamed or pointing elsewhere) is seen
    by a listing that looks only at the folder; a change inside a file by the
    load that stats it. Some rows then make one more change and list again. */
struct Row
{
    const char* what;
    Step prepare, change;
    const char* before;
    const char* after;
    const char* parsed;
    bool changesTheFolder;
    FileSystemKind seenAs = FileSystemKind::asItIs;
    Step then = {};
    const char* afterThen = nullptr;
    const char* parsedThen = nullptr;
};

/** A row's sandbox and its two caches: one looks only at the folder and loads
    what it lists, the other examines every file; with what each showed last. */
struct RowRun
{
    explicit RowRun (const Row& r) : row (r) { row.prepare (sandbox); }

    /** Lists and loads, taking in the parses due to the times of the last change. */
    void listBoth()
    {
        const FileSystemSeam seam (row.seenAs, sandbox.inodesShown);
        loaded = std::make_shared<up::Listing> (refreshedEntries (byFolder, *byFolder.list (up::Examination::folder)));
        listed = byFile.list (up::Examination::everyFile);
    }

    void expectSeen (const juce::String& expected, const char* parsed)
    {
        SCOPED_TRACE (row.what);
        const FileSystemSeam seam (row.seenAs, sandbox.inodesShown);
        const auto freshListing = up::PresetFolderCache (sandbox.folder).list();
        const auto fresh = describe (*freshListing);

        // A file made readable in place is listed from the next examination of every file on.
        const auto folderListing = byFolder.list (up::Examination::folder);
        if (row.changesTheFolder)
        {
            EXPECT_EQ (describe (*folderListing), fresh) << "listing the folder only";
        }

        const auto nowLoaded = std::make_shared<up::Listing> (refreshedEntries (byFolder, *folderListing));
        EXPECT_EQ (describe (*nowLoaded), describe (filesListedIn (*freshListing, *folderListing))) << "loading what the folder lists";
        EXPECT_EQ (filesParsedSince (*nowLoaded, *loaded), onlyFilesIn (parsed, *nowLoaded)) << "parsed to list the folder and load";

        const auto listing = byFile.list (up::Examination::everyFile);
        EXPECT_EQ (namesOf (*listing), expected);
        EXPECT_EQ (describe (*listing), fresh);
        EXPECT_EQ (filesParsedSince (*listing, *listed), juce::String (parsed)) << "parsed to list every file";
        EXPECT_EQ (describe (*byFile.list()), describe (*listing));

        loaded = nowLoaded;
        listed = listing;
    }

    const Row& row;
    Sandbox sandbox;
    up::PresetFolderCache byFolder { sandbox.folder }, byFile { sandbox.folder };
    std::shared_ptr<const up::Listing> loaded, listed;
};

/** Lays out every row, waits once past the settling time, lists, makes every
    row's change and checks what each cache sees; then the same for the rows'
    second change. */
template <typename Rows>
void expectEveryChangeSeen (const Rows& rows)
{
    std::vector<std::unique_ptr<RowRun>> runs;
    for (const auto& row : rows)
        runs.push_back (std::make_unique<RowRun> (row));

    std::this_thread::sleep_for (pastSettlingTime);

    for (auto& run : runs)
    {
        SCOPED_TRACE (run->row.what);
        run->listBoth();
        EXPECT_EQ (namesOf (*run->loaded), juce::String (run->row.before));
        EXPECT_EQ (namesOf (*run->listed), juce::String (run->row.before));
    }

    for (auto& run : runs)
        run->row.change (run->sandbox);

    for (auto& run : runs)
        run->expectSeen (run->row.after, run->row.parsed);

    runs.erase (std::remove_if (runs.begin(), runs.end(), [] (const auto& run) { return ! run->row.then; }), runs.end());

    if (runs.empty())
        return;

    std::this_thread::sleep_for (pastSettlingTime);

    for (auto& run : runs)
        run->listBoth();

    for (auto& run : runs)
        run->row.then (run->sandbox);

    for (auto& run : runs)
        run->expectSeen (run->row.afterThen, run->row.parsedThen);
}

const Row fileChanges[] = {
    { "a file rewritten in place at another size",
      [] (Sandbox& s) { s.write ("a.xml", "A"); },
      [] (Sandbox& s) { Sandbox::rewriteInPlace (s.folder.getChildFile ("a.xml"), Sandbox::presetText ("A longer"), false); },
      "A", "A longer", "a.xml", false },
    { "a file rewritten in place at the same size, its time put back",
      [] (Sandbox& s) { s.write ("a.xml", "A1"); s.write ("b.xml", "B"); },
      [] (Sandbox& s) { Sandbox::rewriteInPlace (s.folder.getChildFile ("a.xml"), Sandbox::presetText ("A2"), true); },
      "A1 | B", "A2 | B", "a.xml", false },
    { "a file rewritten through a shared mapping",
      [] (Sandbox& s) { s.write ("a.xml", "A1"); s.write ("b.xml", "B"); },
      [] (Sandbox& s) { Sandbox::rewriteThroughMapping (s.folder.getChildFile ("a.xml"), Sandbox::presetText ("A2")); },
      "A1 | B", "A2 | B", "a.xml", false },
    { "a file added",
      [] (Sandbox& s) { s.write ("b.xml", "B"); },
      [] (Sandbox& s) { s.write ("A.xml", "A"); },
      "B", "A | B", "A.xml", true },
    { "a file added, the folder's modification time put back",
      [] (Sandbox& s) { s.write ("b.xml", "B"); },
      [] (Sandbox& s)
      {
          const auto folderTime = Sandbox::modifiedTime (s.folder);
          s.write ("A.xml", "A");
          Sandbox::setModifiedTime (s.folder, folderTime);
      },
      "B", "A | B", "A.xml", true },
    { "a file removed",
      [] (Sandbox& s) { s.write ("a.xml", "A"); s.write ("b.xml", "B"); },
      [] (Sandbox& s) { s.folder.getChildFile ("a.xml").deleteFile(); },
      "A | B", "B", "", true },
    { "a file saved over another of its name",
      [] (Sandbox& s) { s.save ("a.xml", "A1"); s.save ("b.xml", "B"); },
      [] (Sandbox& s) { s.save ("a.xml", "A2"); },
      "A1 | B", "A2 | B", "a.xml", true },
    { "a file renamed (its name is its stem, and its place moves)",
      [] (Sandbox& s) { s.folder.getChildFile ("a.xml").replaceWithText ("<PARAMETERS/>"); s.write ("b.xml", "B"); },
      [] (Sandbox& s) { s.folder.getChildFile ("a.xml").moveFileTo (s.folder.getChildFile ("c.xml")); },
      "a | B", "B | c", "c.xml", true },
    { "a file renamed to another extension",
      [] (Sandbox& s) { s.write ("a.xml", "A"); },
      [] (Sandbox& s) { s.folder.getChildFile ("a.xml").moveFileTo (s.folder.getChildFile ("a.txt")); },
      "A", "", "", true },
    { "a file broken, another mended",
      [] (Sandbox& s) { s.write ("a.xml", "A"); s.folder.getChildFile ("b.xml").replaceWithText ("<PARAMETERS><PARAM"); },
      [] (Sandbox& s)
      {
          Sandbox::rewriteInPlace (s.folder.getChildFile ("a.xml"), "<PARAMETERS><PARAM", false);
          Sandbox::rewriteInPlace (s.folder.getChildFile ("b.xml"), Sandbox::presetText ("B"), false);
      },
      "A", "B", "b.xml", false },
    { "a file replaced by a folder of its name at its inode",
      [] (Sandbox& s) { s.write ("a.xml", "A"); s.write ("b.xml", "B"); },
      [] (Sandbox& s)
      {
          const auto file = s.folder.getChildFile ("a.xml");
          const auto inode = inodeOf (file);
          ASSERT_TRUE (file.deleteFile());
          ASSERT_TRUE (file.createDirectory());
          s.showWithInode (file, inode);
      },
      "A | B", "B", "", true },
    { "a file written through its other name outside the folder",
      [] (Sandbox& s)
      {
          s.outside.getChildFile ("h.xml").replaceWithText (Sandbox::presetText ("H1"));
          ASSERT_EQ (::link (s.outside.getChildFile ("h.xml").getFullPathName().toRawUTF8(),
                             s.folder.getChildFile ("h.xml").getFullPathName().toRawUTF8()), 0);
      },
      [] (Sandbox& s) { Sandbox::rewriteInPlace (s.outside.getChildFile ("h.xml"), Sandbox::presetText ("H2"), true); },
      "H1", "H2", "h.xml", true },
    { "a hard link made outside after the listing, the file written through it",
      [] (Sandbox& s) { s.write ("h.xml", "H1"); },
      [] (Sandbox& s)
      {
          ASSERT_EQ (::link (s.folder.getChildFile ("h.xml").getFullPathName().toRawUTF8(),
                             s.outside.getChildFile ("h.xml").getFullPathName().toRawUTF8()), 0);
          Sandbox::rewriteInPlace (s.outside.getChildFile ("h.xml"), Sandbox::presetText ("H2"), true);
      },
      "H1", "H2", "h.xml", false },
    { "a linked file written where it lies",
      [] (Sandbox& s) { s.linkToPresetOutside ("T1"); },
      [] (Sandbox& s) { Sandbox::rewriteInPlace (s.outside.getChildFile ("t.xml"), Sandbox::presetText ("T2"), true); },
      "T1", "T2", "link.xml", true },
    { "a linked file replaced where it lies",
      [] (Sandbox& s) { s.linkToPresetOutside ("T1"); },
      [] (Sandbox& s) { s.outside.getChildFile ("t.xml").replaceWithText (Sandbox::presetText ("T2")); },
      "T1", "T2", "link.xml", true },
    { "a link's target removed",
      [] (Sandbox& s) { s.linkToPresetOutside ("T1"); },
      [] (Sandbox& s) { s.outside.getChildFile ("t.xml").deleteFile(); },
      "T1", "", "", true },
    { "the folder deleted",
      [] (Sandbox& s) { s.write ("a.xml", "A"); },
      [] (Sandbox& s) { s.folder.deleteRecursively(); },
      "A", "", "", true },
    { "the folder replaced under its path",
      [] (Sandbox& s) { s.write ("a.xml", "A"); },
      [] (Sandbox& s)
      {
          s.folder.moveFileTo (s.parent.getChildFile ("Old"));
          s.write ("b.xml", "B");
      },
      "A", "B", "b.xml", true },
    { "the event queues overflowed, then the folder deleted and made again with its inode, its file written again "
      "at its inode; then a save",
      [] (Sandbox& s) { Sandbox::writeDirectly (s.folder.getChildFile ("a.xml"), Sandbox::presetText ("A1")); },
      [] (Sandbox& s)
      {
          const auto preset = s.folder.getChildFile ("a.xml");
          const auto folderInode = inodeOf (s.folder), presetInode = inodeOf (preset);
          s.overflowEventQueues();
          ASSERT_TRUE (s.folder.deleteRecursively());
          Sandbox::layOut (s.root.get(), "A2");
          s.showWithInode (s.folder, folderInode);
          s.showWithInode (preset, presetInode);
      },
      "A1", "A2", "a.xml", true, FileSystemKind::asItIs,
      [] (Sandbox& s) { s.save ("c.xml", "C"); },
      "A2 | C", "c.xml" },
    { "the folder moved away, changed and moved back",
      [] (Sandbox& s) { s.write ("a.xml", "A"); },
      [] (Sandbox& s)
      {
          const auto away = s.parent.getChildFile ("Away");
          s.folder.moveFileTo (away);
          away.getChildFile ("b.xml").replaceWithText (Sandbox::presetText ("B"));
          away.moveFileTo (s.folder);
      },
      "A", "A | B", "b.xml", true },
    { "a parent folder replaced",
      [] (Sandbox& s) { s.write ("a.xml", "A"); },
      [] (Sandbox& s)
      {
          s.parent.moveFileTo (s.root.getChildFile ("old appdata"));
          s.folder.createDirectory();
          s.write ("b.xml", "B");
      },
      "A", "B", "b.xml", true },
    { "the folder created after a listing found none",
      [] (Sandbox& s) { s.folder.deleteRecursively(); },
      [] (Sandbox& s) { s.folder.createDirectory(); s.write ("a.xml", "A"); },
      "", "A", "a.xml", true },

    // Where the change time does not tell, each other field of a file's stat must.
    { "no change times: a file rewritten in place at the same size",
      [] (Sandbox& s) { s.write ("a.xml", "A1"); s.write ("b.xml", "B"); },
      [] (Sandbox& s) { Sandbox::rewriteInPlace (s.folder.getChildFile ("a.xml"), Sandbox::presetText ("A2"), false); },
      "A1 | B", "A2 | B", "a.xml", false, FileSystemKind::noChangeTimes },
    { "no change times: a file rewritten in place at another size, its time put back",
      [] (Sandbox& s) { s.write ("a.xml", "A"); },
      [] (Sandbox& s) { Sandbox::rewriteInPlace (s.folder.getChildFile ("a.xml"), Sandbox::presetText ("A longer"), true); },
      "A", "A longer", "a.xml", false, FileSystemKind::noChangeTimes },
    { "no change times: a hard link made outside after the listing, the file written through it at the same size, "
      "its time put back",
      [] (Sandbox& s) { s.write ("h.xml", "H1"); },
      [] (Sandbox& s)
      {
          ASSERT_EQ (::link (s.folder.getChildFile ("h.xml").getFullPathName().toRawUTF8(),
                             s.outside.getChildFile ("h.xml").getFullPathName().toRawUTF8()), 0);
          Sandbox::rewriteInPlace (s.outside.getChildFile ("h.xml"), Sandbox::presetText ("H2"), true);
      },
      "H1", "H2", "h.xml", false, FileSystemKind::noChangeTimes },
    { "no change times: a file replaced by one of the same size and time",
      [] (Sandbox& s)
      {
          s.write ("a.xml", "A1");
          s.outside.getChildFile ("twin.xml").replaceWithText (Sandbox::presetText ("A2"));
          Sandbox::setModifiedTime (s.outside.getChildFile ("twin.xml"), Sandbox::modifiedTime (s.folder.getChildFile ("a.xml")));
      },
      [] (Sandbox& s)
      {
          ASSERT_EQ (::rename (s.outside.getChildFile ("twin.xml").getFullPathName().toRawUTF8(),
                               s.folder.getChildFile ("a.xml").getFullPathName().toRawUTF8()), 0);
      },
      "A1", "A2", "a.xml", true, FileSystemKind::noChangeTimes },
    { "no change times: a broken link replaced by a preset at its inode, size and time",
      [] (Sandbox& s)
      {
          // The link's size is the length of the path it holds: the preset's.
          const auto size = Sandbox::presetText ("A").length();
          s.link ("a.xml", s.outside.getChildFile (juce::String::repeatedString ("n", size - s.outside.getFullPathName().length() - 1)));
          s.write ("b.xml", "B");
      },
      [] (Sandbox& s)
      {
          const auto file = s.folder.getChildFile ("a.xml");
          const auto inode = inodeOf (file);
          const auto time = Sandbox::modifiedTime (file);
          ASSERT_EQ (::unlink (file.getFullPathName().toRawUTF8()), 0);
          Sandbox::writeDirectly (file, Sandbox::presetText ("A"));
          Sandbox::setModifiedTime (file, time);
          s.showWithInode (file, inode);
      },
      "B", "A | B", "a.xml", true, FileSystemKind::noChangeTimes },
    { "no change times: a file added",
      [] (Sandbox& s) { s.write ("b.xml", "B"); },
      [] (Sandbox& s) { s.write ("A.xml", "A"); },
      "B", "A | B", "A.xml", true, FileSystemKind::noChangeTimes },

    // Where no birth time tells a folder from another, the inode must.
    { "no birth times: the folder replaced under its path, its file written again in the new one at its inode",
      [] (Sandbox& s) { Sandbox::writeDirectly (s.folder.getChildFile ("a.xml"), Sandbox::presetText ("A1")); },
      [] (Sandbox& s)
      {
          const auto old = s.parent.getChildFile ("Old");
          const auto inode = inodeOf (s.folder.getChildFile ("a.xml"));
          ASSERT_TRUE (s.folder.moveFileTo (old));
          ASSERT_TRUE (s.folder.createDirectory());
          ASSERT_TRUE (old.getChildFile ("a.xml").deleteFile());
          Sandbox::writeDirectly (s.folder.getChildFile ("a.xml"), Sandbox::presetText ("A2"));
          s.showWithInode (s.folder.getChildFile ("a.xml"), inode);
      },
      "A1", "A2", "a.xml", true, FileSystemKind::noBirthTimes },
};
} // namespace

TEST (PresetFolderCache, EveryChangeBetweenTwoListingsIsSeenByTheStatsAndParsesOnlyTheChangedFiles)
{
    expectEveryChangeSeen (fileChanges);
}

TEST (PresetFolderCache, AFileOrFolderMountedOverThePresetsIsSeen)
{
    // Mounting needs rights that a test run often lacks (no root, or a container
    // without the capability): a trial mount first, to skip with its reason.
    {
        Sandbox trial;
        trial.other.createDirectory();

        if (::mount ("quoril-test", trial.other.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "no right to mount here: " << std::strerror (errno);

        ::umount2 (trial.other.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    const auto presetA = [] (Sandbox& s) { return s.folder.getChildFile ("a.xml"); };
    const auto otherFolder = [] (Sandbox& s) { return s.other.getChildFile ("appdata/Presets"); };

    // Each is unmounted again as the row's second change.
    const Row mounts[] = {
        { "a file bind-mounted over a preset, then unmounted",
          [] (Sandbox& s)
          {
              s.write ("a.xml", "A1");
              s.write ("b.xml", "B");
              ASSERT_TRUE (s.outside.getChildFile ("m.xml").replaceWithText (Sandbox::presetText ("M")));
          },
          [=] (Sandbox& s) { s.bindMount (s.outside.getChildFile ("m.xml"), presetA (s)); },
          "A1 | B", "M | B", "a.xml", false, FileSystemKind::asItIs,
          [=] (Sandbox& s) { Sandbox::unmount (presetA (s)); },
          "A1 | B", "a.xml" },

        // Another file system's file at the same inode: only the device tells.
        { "no change times: a file of another file system at the preset's inode, size and time mounted over it, then unmounted",
          [] (Sandbox& s) { s.layOutOnTwoFileSystems ("A1", "M1"); },
          [=] (Sandbox& s) { s.bindMount (otherFolder (s).getChildFile ("a.xml"), presetA (s)); },
          "A1", "M1", "a.xml", false, FileSystemKind::noChangeTimes,
          [=] (Sandbox& s) { Sandbox::unmount (presetA (s)); },
          "A1", "a.xml" },
        { "no birth times: a folder of another file system at the folder's inode mounted over it, its file at the "
          "preset's inode, then unmounted",
          [] (Sandbox& s) { s.layOutOnTwoFileSystems ("A1", "A2"); },
          [=] (Sandbox& s) { s.bindMount (otherFolder (s), s.folder); },
          "A1", "A2", "a.xml", true, FileSystemKind::noBirthTimes,
          [] (Sandbox& s) { Sandbox::unmount (s.folder); },
          "A1", "a.xml" },
    };

    expectEveryChangeSeen (mounts);
}
