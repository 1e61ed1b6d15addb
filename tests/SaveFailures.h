/*
    Making a save into a presets folder fail as it fails on users' machines: the
    folder is a file, may not be written, may not be read, or the disk fills up
    part-way through the write. Each is set up around a folder that already holds
    the files a failed save must leave alone, and undone when the object goes.

    Tests run as root here and in CI, and root passes every permission check. A
    ScopedPermissionChecks around the save makes the permission bits count for the
    calling thread (the message thread, where saves run).

    A machine may not allow what a failure needs (mounting a file system, changing
    a thread's capabilities inside a container that forbids capset): the failure
    then says why (unavailableBecause), and the test skips that row with the reason
    (SkippedRows) instead of failing or passing over it in silence.

    Linux only: file-size limits, capabilities and mounts are the kernel's own calls.
*/
#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quoril::test
{

//==============================================================================
/** Every file under a folder (sub-folders too) with its bytes, by path relative to it. */
inline std::map<juce::String, juce::MemoryBlock> filesUnder (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*"))
        file.loadFileAsData (files[file.getRelativePathFrom (folder)]);

    return files;
}

//==============================================================================
/** While it lives, the calling thread is held to the file permission bits even as
    root: CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH and CAP_FOWNER leave its effective
    capabilities (they stay permitted, so they come back afterwards). Capabilities
    belong to each thread; other threads keep theirs. */
class ScopedPermissionChecks
{
public:
    ScopedPermissionChecks()
    {
        if (syscall (SYS_capget, &header, saved) != 0)
        {
            unavailable = "capget: " + juce::String (std::strerror (errno));
            return;
        }

        __user_cap_data_struct reduced[_LINUX_CAPABILITY_U32S_3];
        std::copy (std::begin (saved), std::end (saved), std::begin (reduced));
        bool holdsAny = false;

        for (const int capability : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER })
        {
            holdsAny = holdsAny || (reduced[CAP_TO_INDEX (capability)].effective & CAP_TO_MASK (capability)) != 0;
            reduced[CAP_TO_INDEX (capability)].effective &= ~CAP_TO_MASK (capability);
        }

        // Without them (not root), the permission bits count already.
        if (! holdsAny)
            return;

        dropped = syscall (SYS_capset, &header, reduced) == 0;

        if (! dropped)
            unavailable = "capset: " + juce::String (std::strerror (errno));
    }

    ~ScopedPermissionChecks()
    {
        if (dropped)
        {
            EXPECT_EQ (syscall (SYS_capset, &header, saved), 0) << std::strerror (errno);
        }
    }

    /** Why the permission bits do not count for this thread (empty when they do). */
    const juce::String& unavailableBecause() const noexcept { return unavailable; }

private:
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct saved[_LINUX_CAPABILITY_U32S_3] {};
    bool dropped = false;
    juce::String unavailable;

    JUCE_DECLARE_NON_COPYABLE (ScopedPermissionChecks)
};

//==============================================================================
/** The rows of a table of cases that this machine cannot set up, with the reason
    for each: the test runs the other rows, then ends skipped with this list. */
class SkippedRows
{
public:
    void add (const juce::String& row, const juce::String& reason) { rows.add (row + ": " + reason); }

    bool isEmpty() const noexcept { return rows.isEmpty(); }

    std::string describe() const
    {
        return ("rows not run on this machine: " + rows.joinIntoString ("; ")).toStdString();
    }

private:
    juce::StringArray rows;
};

//==============================================================================
/** While it lives, no file of this process grows past the given size: a write
    across the limit writes what fits and the next one fails (EFBIG), as a write
    onto a nearly full disk does. SIGXFSZ, which would end the process, is ignored
    meanwhile. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        EXPECT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);

        auto limit = previous;
        limit.rlim_cur = bytes;
        EXPECT_EQ (setrlimit (RLIMIT_FSIZE, &limit), 0) << std::strerror (errno);
    }

    ~ScopedFileSizeLimit()
    {
        EXPECT_EQ (setrlimit (RLIMIT_FSIZE, &previous), 0);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous {};
    void (*previousHandler) (int) = SIG_DFL;

    JUCE_DECLARE_NON_COPYABLE (ScopedFileSizeLimit)
};

//==============================================================================
/** How a save fails. */
enum class SaveFailure
{
    folderIsAFile,     // a file stands where the folder should be
    readOnlyFolder,    // r-x: listed, but nothing can be written into it
    unreadableFolder,  // -wx: written into, but never listed
    fileSizeLimit,     // the write stops after 4,096 bytes (EFBIG)
    fullDisk           // a full file system with one page free (ENOSPC); needs mounting rights
};

inline const char* nameOf (SaveFailure failure)
{
    switch (failure)
    {
        case SaveFailure::folderIsAFile:    return "folder is a file";
        case SaveFailure::readOnlyFolder:   return "read-only folder";
        case SaveFailure::unreadableFolder: return "unreadable folder";
        case SaveFailure::fileSizeLimit:    return "write stops part-way";
        case SaveFailure::fullDisk:         return "full disk";
    }
    return "?";
}

/**
    Sets a failure up around a presets folder that holds some preset files. Save
    into folder(), not into the folder given: for a folder that is a file it is a
    file inside the given folder, and for a full disk a small file system mounted
    inside it that holds copies of its preset files. Either way filesUnder (the
    given folder) sees everything a save could touch.
*/
class ScopedSaveFailure
{
public:
    ScopedSaveFailure (SaveFailure kind, const juce::File& presetsFolder)
        : failure (kind), target (presetsFolder)
    {
        switch (failure)
        {
            case SaveFailure::folderIsAFile:
                target = presetsFolder.getChildFile ("Presets");
                EXPECT_TRUE (target.replaceWithText ("a file where the folder should be"));
                break;

            case SaveFailure::readOnlyFolder:   setModeChecked (0555); break;
            case SaveFailure::unreadableFolder: setModeChecked (0333); break;
            case SaveFailure::fileSizeLimit:    sizeLimit = std::make_unique<ScopedFileSizeLimit> (4096); break;
            case SaveFailure::fullDisk:         mountFullDisk (presetsFolder); break;
        }
    }

    ~ScopedSaveFailure()
    {
        sizeLimit.reset();

        if (changedMode)
            chmod (target.getFullPathName().toRawUTF8(), 0755);

        if (mounted)
        {
            EXPECT_EQ (umount2 (target.getFullPathName().toRawUTF8(), MNT_DETACH), 0) << std::strerror (errno);
        }
    }

    /** Where to save. */
    const juce::File& folder() const noexcept { return target; }

    /** Why this machine cannot set the failure up (empty when it could). */
    const juce::String& unavailableBecause() const noexcept { return unavailable; }

    /** The error number a save reports. */
    int expectedError() const noexcept
    {
        switch (failure)
        {
            case SaveFailure::folderIsAFile:    return ENOTDIR;
            case SaveFailure::readOnlyFolder:
            case SaveFailure::unreadableFolder: return EACCES;
            case SaveFailure::fileSizeLimit:    return EFBIG;
            case SaveFailure::fullDisk:         return ENOSPC;
        }
        return 0;
    }

private:
    /** A folder mode that only counts where this thread is held to the permission
        bits (see ScopedPermissionChecks, which the save runs inside). */
    void setModeChecked (mode_t mode)
    {
        if (const ScopedPermissionChecks probe; probe.unavailableBecause().isNotEmpty())
        {
            unavailable = "cannot hold this thread to the permission bits: " + probe.unavailableBecause();
            return;
        }

        setMode (mode);
    }

    void setMode (mode_t mode)
    {
        changedMode = chmod (target.getFullPathName().toRawUTF8(), mode) == 0;
        EXPECT_TRUE (changedMode) << std::strerror (errno);
    }

    /** A file system of 64 KB inside the folder, in a mount namespace of this thread's
        own (so the mount never shows elsewhere and goes with the process), holding
        copies of the folder's presets and a filler that leaves one page free. */
    void mountFullDisk (const juce::File& presetsFolder)
    {
        target = presetsFolder.getChildFile ("Full disk");
        EXPECT_TRUE (target.createDirectory());
        const auto path = target.getFullPathName().toStdString();

        if (unshare (CLONE_NEWNS) != 0
            || mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || mount ("quoril-test", path.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
        {
            unavailable = "cannot mount a small file system: " + juce::String (std::strerror (errno));
            return;
        }

        mounted = true;

        for (const auto& file : presetsFolder.findChildFiles (juce::File::findFiles, false, "*.xml"))
            EXPECT_TRUE (file.copyFileTo (target.getChildFile (file.getFileName())));

        // Fill it in whole pages, then free one.
        const auto filler = target.getChildFile ("filler").getFullPathName().toStdString();
        const int fd = open (filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE (fd, 0);
        const auto page = (off_t) sysconf (_SC_PAGESIZE);
        const std::vector<char> block ((size_t) page, 'f');
        off_t size = 0;

        while (write (fd, block.data(), block.size()) == (ssize_t) block.size())
            size += page;

        EXPECT_EQ (errno, ENOSPC);
        EXPECT_EQ (ftruncate (fd, size - page), 0);
        close (fd);
    }

    SaveFailure failure;
    juce::File target;
    juce::String unavailable;
    std::unique_ptr<ScopedFileSizeLimit> sizeLimit;
    bool changedMode = false;
    bool mounted = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedSaveFailure)
};

} // namespace quoril::test
