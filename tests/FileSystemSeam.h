/*
    The file system calls a folder listing makes, counted, and their answers
    changed to those of a file system unlike the one the tests run on. The test
    binary replaces fstatat, statx, fdopendir and readdir, which pass each call on
    to the system's own; while a seam is alive they count the calls, change the
    times the stats return, and show some inodes as others. Process-wide (a
    listing stats on helper threads too), so one seam at a time.
*/
#pragma once

#include <sys/types.h>

#include <vector>

namespace quoril::test
{

/** The file system the stats are seen from. */
enum class FileSystemKind
{
    asItIs,

    /** Keeps no change time (stats return 0): only the other fields tell a change. */
    noChangeTimes,

    /** Keeps no birth time (statx leaves it out of its mask). */
    noBirthTimes,

    /** Keeps times in whole seconds. */
    wholeSeconds
};

/** An inode shown as another by stats and folder listings, as a file system
    that hands a freed inode out again shows a file or folder made anew (ext4
    does, when its allocator picks the same group). */
struct InodeShownAs
{
    ino_t actual, shown;
};

/** Calls made since the seam was set. */
struct FileSystemCalls
{
    int folderStats = 0;  // statx
    int nameReads = 0;    // fdopendir
    int entryStats = 0;   // fstatat
};

class FileSystemSeam
{
public:
    explicit FileSystemSeam (FileSystemKind kind = FileSystemKind::asItIs, std::vector<InodeShownAs> inodes = {});
    ~FileSystemSeam();

    FileSystemCalls calls() const noexcept;

    FileSystemSeam (const FileSystemSeam&) = delete;
    FileSystemSeam& operator= (const FileSystemSeam&) = delete;
};

} // namespace quoril::test
