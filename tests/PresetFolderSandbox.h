/*
    A presets folder for the listing's tests, changed as users and other programs
    change theirs (written in place, through a mapping, through hard and symbolic
    links, renamed, replaced at the inode it had, mounted over), and what the tests
    read off listings: the names, the entries, and the files parsed since an
    earlier listing.
*/
#pragma once

#include "FileSystemSeam.h"
#include "TemporaryFolders.h"
#include "processor/PresetFolderCache.h"
#include "processor/UserPresets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quoril::test
{

/** Longer than the listing's settling time (two seconds): files written before
    it are judged by their stats alone. */
inline constexpr std::chrono::milliseconds pastSettlingTime { 2100 };

inline ino_t inodeOf (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : 0;
}

/** A presets folder inside a parent of its own, and a folder outside it for link targets. */
struct Sandbox
{
    Sandbox() { layOut (root.get(), {}); }

    ~Sandbox()
    {
        for (auto mount = mounts.rbegin(); mount != mounts.rend(); ++mount)
            ::umount2 (mount->getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    /** One line, so that every way of writing it gives the same size; padded to
        a size when one is given. */
    static juce::String presetText (const juce::String& presetName, int size = 0)
    {
        const auto text = [&] (const juce::String& padding)
        {
            return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PARAMETERS presetName=\"" + presetName
                 + "\" presetCategory=\"Mine\"" + padding + "><PARAM id=\"drive\" value=\"0.5\"/></PARAMETERS>";
        };

        const auto padding = juce::jmax (0, size - text (" pad=\"\"").length());
        return text (size > 0 ? " pad=\"" + juce::String::repeatedString ("x", padding) + "\"" : juce::String());
    }

    /** The presets folder and the folder outside under a root, and a preset a.xml
        in it when named: on a new file system, the same inodes each time. */
    static void layOut (const juce::File& under, const juce::String& presetName)
    {
        under.getChildFile ("appdata/Presets").createDirectory();
        under.getChildFile ("outside").createDirectory();

        if (presetName.isNotEmpty())
            writeDirectly (under.getChildFile ("appdata/Presets/a.xml"), presetText (presetName));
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
        ASSERT_TRUE (userpresets::writeReplacing (folder.getChildFile (fileName), *xml));
    }

    /** Writes a file where it is, made first if missing (so it takes the first inode free). */
    static void writeDirectly (const juce::File& file, const juce::String& text)
    {
        std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
        out << text.toStdString();
    }

    static timespec modifiedTime (const juce::File& file)
    {
        struct stat info {};
        EXPECT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &info), 0);
        return info.st_mtim;
    }

    static void setModifiedTime (const juce::File& file, const timespec& time)
    {
        const timespec times[2] = { { 0, UTIME_OMIT }, time };
        ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

    /** Rewrites a file in place (same inode); with keepTime, its modification time
        is put back afterwards, so only the change time can tell. */
    static void rewriteInPlace (const juce::File& file, const juce::String& text, bool keepTime)
    {
        const auto before = modifiedTime (file);
        writeDirectly (file, text);

        if (keepTime)
            setModifiedTime (file, before);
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
        const auto one = folder.getChildFile ("x1.txt"), two = folder.getChildFile ("x2.txt");
        ASSERT_TRUE (one.create());

        for (int i = 0; i < juce::jmax (limit, 16384) / 4 + 10; ++i)
        {
            ASSERT_EQ (::rename (one.getFullPathName().toRawUTF8(), two.getFullPathName().toRawUTF8()), 0);
            ASSERT_EQ (::rename (two.getFullPathName().toRawUTF8(), one.getFullPathName().toRawUTF8()), 0);
        }

        one.deleteFile();
    }

    /** From now on the listing sees that file or folder with the inode given
        (see InodeShownAs), as if the file system had handed it out again. */
    void showWithInode (const juce::File& file, ino_t inode)
    {
        inodesShown.push_back ({ inodeOf (file), inode });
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

    /** A new, empty file system at that folder, gone with the sandbox. */
    void mountFileSystem (const juce::File& at)
    {
        ASSERT_EQ (::mount ("quoril-test", at.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=1m"), 0) << std::strerror (errno);
        mounts.push_back (at);
    }

    void bindMount (const juce::File& source, const juce::File& target)
    {
        ASSERT_EQ (::mount (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8(), nullptr, MS_BIND, nullptr), 0)
            << std::strerror (errno);
        mounts.push_back (target);
    }

    static void unmount (const juce::File& target)
    {
        ASSERT_EQ (::umount2 (target.getFullPathName().toRawUTF8(), MNT_DETACH), 0) << std::strerror (errno);
    }

    /** The sandbox again on a file system of its own with a.xml in it, and a
        second file system laid out alike in "other", its a.xml of the same size
        and time. A new file system numbers its inodes alike from the first one
        on; should it not, each shows with the first one's inode. */
    void layOutOnTwoFileSystems (const juce::String& presetName, const juce::String& otherPresetName)
    {
        mountFileSystem (root.get());
        layOut (root.get(), presetName);
        other.createDirectory();
        mountFileSystem (other);
        layOut (other, otherPresetName);
        setModifiedTime (other.getChildFile ("appdata/Presets/a.xml"), modifiedTime (folder.getChildFile ("a.xml")));
        showWithInode (other.getChildFile ("appdata/Presets"), inodeOf (folder));
        showWithInode (other.getChildFile ("appdata/Presets/a.xml"), inodeOf (folder.getChildFile ("a.xml")));
    }

    TemporaryFolder root { "quoril-folder-cache" };
    juce::File parent = root.getChildFile ("appdata");
    juce::File folder = parent.getChildFile ("Presets");
    juce::File outside = root.getChildFile ("outside");
    juce::File other = root.getChildFile ("other");
    std::vector<juce::File> mounts;
    std::vector<InodeShownAs> inodesShown;
};

inline juce::String namesOf (const userpresets::Listing& listing)
{
    juce::StringArray names;
    for (const auto& preset : listing)
        names.add (preset.name);
    return names.joinIntoString (" | ");
}

inline juce::String describe (const userpresets::Listing& listing)
{
    juce::StringArray lines;
    for (const auto& preset : listing)
        lines.add (preset.file.getFileName() + "=" + preset.name + "/" + preset.category);
    return lines.joinIntoString ("\n");
}

/** The files of a listing parsed since another listing was taken: each parse
    makes the writes anew, and the earlier listing, still held, keeps its own. */
inline juce::String filesParsedSince (const userpresets::Listing& listing, const userpresets::Listing& earlier)
{
    std::set<const void*> kept;
    for (const auto& preset : earlier)
        kept.insert (preset.writes.get());

    juce::StringArray parsed;
    for (const auto& preset : listing)
        if (kept.count (preset.writes.get()) == 0)
            parsed.add (preset.file.getFileName());

    return parsed.joinIntoString (" ");
}

/** Those of the files named that a listing holds. */
inline juce::String onlyFilesIn (const char* fileNames, const userpresets::Listing& listing)
{
    juce::StringArray held;
    for (const auto& name : juce::StringArray::fromTokens (fileNames, " ", {}))
        if (std::any_of (listing.begin(), listing.end(), [&] (const auto& preset) { return preset.file.getFileName() == name; }))
            held.add (name);
    return held.joinIntoString (" ");
}

/** Each listed preset as a load would find it now. */
inline userpresets::Listing refreshedEntries (userpresets::PresetFolderCache& cache, const userpresets::Listing& listing)
{
    userpresets::Listing refreshed;
    for (const auto& preset : listing)
        if (auto now = cache.refreshed (preset); now.writes != nullptr)
            refreshed.push_back (std::move (now));
    return refreshed;
}

/** The entries of a listing whose files another listing holds too. */
inline userpresets::Listing filesListedIn (const userpresets::Listing& listing, const userpresets::Listing& other)
{
    userpresets::Listing kept;
    for (const auto& preset : listing)
        if (std::any_of (other.begin(), other.end(), [&] (const auto& o) { return o.file == preset.file; }))
            kept.push_back (preset);
    return kept;
}

} // namespace quoril::test
