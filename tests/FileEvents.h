/*
    Whether the kernel's file events (inotify) can follow a folder on this
    machine: tests of a listing that follows them skip, with the reason, where
    they cannot (no inotify instance or watch left, or a temporary folder on a
    network, FUSE or 9p file system, whose files may change without an event).
*/
#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace quoril::test
{

/** Why file events cannot follow the folder here; empty when they can. */
inline juce::String fileEventsUnavailableFor (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    const int queue = inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);

    if (queue < 0)
        return "no inotify instance: " + juce::String (std::strerror (errno));

    const int watch = inotify_add_watch (queue, path.toRawUTF8(), IN_CREATE);
    const auto watchError = errno;
    close (queue);

    if (watch < 0)
        return "no inotify watch on " + path + ": " + juce::String (std::strerror (watchError));

    struct statfs info {};

    if (statfs (path.toRawUTF8(), &info) != 0)
        return "the file system of " + path + " cannot be told: " + juce::String (std::strerror (errno));

    // The file systems whose files may change without an event here.
    static const std::pair<unsigned long, const char*> unreported[] = {
        { 0x6969, "NFS" }, { 0x517b, "SMB" }, { 0xff534d42, "CIFS" }, { 0xfe534d42, "SMB2" },
        { 0x65735546, "FUSE" }, { 0x01021997, "9p" }, { 0x00c36400, "Ceph" }, { 0x5346414f, "AFS" },
        { 0x6b414653, "kAFS" }, { 0x73757245, "Coda" }, { 0x564c, "NCP" }, { 0x7461636f, "OCFS2" },
        { 0x01161970, "GFS2" }, { 0x786f4256, "a VirtualBox shared folder" }, { 0x20030528, "OrangeFS" },
        { 0x0bd00bd0, "Lustre" }, { 0x47504653, "GPFS" },
    };

    const auto type = (unsigned long) (unsigned int) info.f_type;

    for (const auto& [magic, name] : unreported)
        if (type == magic)
            return path + " is on " + name + ", whose files may change without an event here";

    return {};
}

} // namespace quoril::test

/** Skips the test, with the reason, where file events cannot follow the folder. */
#define QUORIL_SKIP_WITHOUT_FILE_EVENTS(folder)                                                     \
    if (const auto whyNot = quoril::test::fileEventsUnavailableFor (folder); whyNot.isNotEmpty()) \
        GTEST_SKIP() << whyNot
