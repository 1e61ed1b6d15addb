/*
 * Replaces fstatat, statx, fdopendir and readdir in the test binary. Each replacement looks up the
 * system's own function with dlsym(RTLD_NEXT) once and passes the call on. Only while a
 * FileSystemSeam is alive does it count the call and rewrite what it returns. The shared state
 * sits in file-local globals: the kind of file system, the inode map and atomic counters. The
 * counters are atomic because a listing stats on helper threads too. The constructor fills this
 * state before setting the active flag, and the destructor clears the flag before resetting the
 * rest.
 */
#include "FileSystemSeam.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <utility>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace quoril::test
{
namespace
{
    std::atomic<bool> active { false };
    std::atomic<FileSystemKind> seenAs { FileSystemKind::asItIs };
    std::vector<InodeShownAs> inodesShown;  // set before the seam is active, read while it is
    std::atomic<int> folderStats { 0 }, nameReads { 0 }, entryStats { 0 };

    // Finds the definition that this binary's replacement hides. Each wrapper keeps the result in
    // a function-local static, so the lookup runs once per function.
    template <typename Function>
    Function next (const char* name)
    {
        return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
    }

    /** A time as the file system the stats are seen from keeps it. */
    template <typename Time>
    void see (Time& time, bool isChangeTime)
    {
        // With noChangeTimes only a change time is zeroed, whole. With wholeSeconds every time
        // passed here loses its nanoseconds, so 12.345 s becomes 12 s. asItIs and noBirthTimes
        // leave times as returned.
        if (seenAs == FileSystemKind::noChangeTimes && isChangeTime)
            time = {};
        else if (seenAs == FileSystemKind::wholeSeconds)
            time.tv_nsec = 0;
    }

    template <typename Inode>
    void see (Inode& inode)
    {
        // Linear search in which the first entry whose actual inode matches wins. With duplicate
        // actual inodes only the first applies, and an inode that is not listed is left as
        // returned.
        const auto shown = std::find_if (inodesShown.begin(), inodesShown.end(), [&] (const auto& i) { return i.actual == inode; });

        if (shown != inodesShown.end())
            inode = shown->shown;
    }
} // namespace

FileSystemSeam::FileSystemSeam (FileSystemKind kind, std::vector<InodeShownAs> inodes)
{
    assert (! active);
    seenAs = kind;
    inodesShown = std::move (inodes);
    folderStats = nameReads = entryStats = 0;
    // Set last, so the wrappers never rewrite with the kind or map only partly set; the counters
    // restart at zero just before.
    active = true;
}

FileSystemSeam::~FileSystemSeam()
{
    // Cleared first, so the wrappers stop counting and rewriting before the kind and map are
    // reset.
    active = false;
    seenAs = FileSystemKind::asItIs;
    inodesShown.clear();
}

FileSystemCalls FileSystemSeam::calls() const noexcept
{
    // Reads the three atomics one by one, so the snapshot is not taken as one atomic whole.
    return { folderStats, nameReads, entryStats };
}

} // namespace quoril::test

using namespace quoril::test;

extern "C" int fstatat (int fd, const char* __restrict path, struct stat* __restrict info, int flags) noexcept
{
    static const auto system = next<int (*) (int, const char*, struct stat*, int)> ("fstatat");
    const auto result = system (fd, path, info, flags);

    // A failed call is counted too, but its buffer is left untouched because it may hold nothing.
    if (active)
    {
        ++entryStats;

        if (result == 0)
        {
            see (info->st_ino);
            see (info->st_mtim, false);
            see (info->st_ctim, true);
        }
    }

    return result;
}

extern "C" int statx (int fd, const char* __restrict path, int flags, unsigned int mask, struct statx* __restrict info) noexcept
{
    static const auto system = next<int (*) (int, const char*, int, unsigned int, struct statx*)> ("statx");
    const auto result = system (fd, path, flags, mask, info);

    if (active)
    {
        ++folderStats;

        // This kind only drops the birth time: clearing STATX_BTIME from the mask tells a reader
        // it is absent, and see() changes no other time for noBirthTimes.
        if (result == 0 && seenAs == FileSystemKind::noBirthTimes)
        {
            info->stx_mask &= ~STATX_BTIME;
            info->stx_btime = {};
        }

        if (result == 0)
        {
            see (info->stx_ino);
            see (info->stx_mtime, false);
            see (info->stx_ctime, true);
            // The birth time is not a change time, so noChangeTimes keeps it while wholeSeconds
            // truncates it.
            see (info->stx_btime, false);
        }
    }

    return result;
}

extern "C" DIR* fdopendir (int fd)
{
    static const auto system = next<DIR* (*) (int)> ("fdopendir");

    // Counted before the call, so a failing fdopendir still counts as a name read.
    if (active)
        ++nameReads;

    return system (fd);
}

extern "C" struct dirent* readdir (DIR* directory)
{
    static const auto system = next<struct dirent* (*) (DIR*)> ("readdir");
    auto* item = system (directory);

    // Inodes in listings are rewritten with the same map, so d_ino agrees with the st_ino and
    // stx_ino the stats show. readdir calls themselves are not counted.
    if (active && item != nullptr)
        see (item->d_ino);

    return item;
}
