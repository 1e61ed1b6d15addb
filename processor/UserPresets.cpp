#include "UserPresets.h"
#include "HostState.h"
#include "Parameters.h"
#include "UntrustedXml.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quoril::userpresets
{

namespace
{
    bool isDeviceName (const juce::String& base)
    {
        static const juce::StringArray plain { "CON", "PRN", "AUX", "NUL" };

        if (plain.contains (base, true))
            return true;

        return base.length() == 4
            && (base.startsWithIgnoreCase ("COM") || base.startsWithIgnoreCase ("LPT"))
            && base[3] >= '1' && base[3] <= '9';
    }

    bool isForbiddenInFileName (juce::juce_wchar c)
    {
        return c < 0x20 || c == 0x7f || juce::CharPointer_ASCII ("/\\:*?\"<>|").indexOf (c) >= 0;
    }
} // namespace

juce::String fileStemFor (const juce::String& presetName)
{
    juce::String stem;

    for (auto p = presetName.getCharPointer(); ! p.isEmpty();)
    {
        const bool first = stem.isEmpty();
        const auto c = p.getAndAdvance();

        // A leading '~' reads as a home folder, a leading '.' hides the file or climbs.
        stem += (isForbiddenInFileName (c) || (first && (c == '~' || c == '.'))) ? juce::juce_wchar ('_') : c;
    }

    // Device names stay devices on some systems whatever their extension: "CON.txt" -> "CON_.txt".
    const auto base = stem.upToFirstOccurrenceOf (".", false, false);

    if (isDeviceName (base))
        stem = base + "_" + stem.substring (base.length());

    // Cut to the byte limit on a character boundary.
    if ((int) stem.getNumBytesAsUTF8() > maxFileStemBytes)
    {
        juce::String cut;
        int bytes = 0;

        for (auto p = stem.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            bytes += (int) juce::CharPointer_UTF8::getBytesRequiredFor (c);

            if (bytes > maxFileStemBytes)
                break;

            cut += c;
        }

        stem = cut;
    }

    return stem.isEmpty() ? juce::String ("Preset") : stem;
}

juce::File presetFileFor (const juce::File& folder, const juce::String& presetName)
{
    if (folder == juce::File())
        return {};

    const auto target = folder.getChildFile (fileStemFor (presetName) + ".xml");

    // The stem holds no separator, so this always holds; it is the last guard.
    return target.getParentDirectory() == folder ? target : juce::File();
}

namespace
{
    /** A file descriptor closed when it goes, unless it was closed and checked first. */
    struct FileDescriptor
    {
        explicit FileDescriptor (int descriptor) noexcept : fd (descriptor) {}
        ~FileDescriptor() { if (fd >= 0) ::close (fd); }

        /** Closes now; the error number when that fails (a late write error shows here), else 0. */
        int close() noexcept
        {
            const auto result = ::close (std::exchange (fd, -1));
            return result == 0 || errno == EINTR ? 0 : errno;
        }

        int fd;

        JUCE_DECLARE_NON_COPYABLE (FileDescriptor)
    };
} // namespace

// The file is opened without blocking, so a pipe or a device swapped in under the
// name after the listing cannot stall the caller (the message thread); what was
// opened is then checked and read through the same descriptor, so it cannot be
// swapped in between either.
std::optional<std::string> readRegularFile (const juce::File& file, juce::int64 maxBytes)
{
    const FileDescriptor opened (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    const int fd = opened.fd;

    if (fd < 0)
        return {};

    struct stat info {};

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size > maxBytes)
        return {};

    std::string data;
    data.reserve ((size_t) info.st_size);
    char chunk[16384];

    // The file may have grown since: read one byte past the limit to see it.
    while ((juce::int64) data.size() <= maxBytes)
    {
        const auto wanted = std::min (sizeof (chunk), (size_t) (maxBytes + 1 - (juce::int64) data.size()));
        const auto got = ::read (fd, chunk, wanted);

        if (got == 0)
            return data;

        if (got < 0 && errno != EINTR)
            return {};

        if (got > 0)
            data.append (chunk, (size_t) got);
    }

    return {};
}

std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file)
{
    const auto data = readRegularFile (file, maxPresetFileBytes);

    if (! data.has_value())
        return {};

    auto* text = data->data();
    auto numBytes = data->size();

    if (numBytes >= 3 && (juce::uint8) text[0] == 0xef && (juce::uint8) text[1] == 0xbb && (juce::uint8) text[2] == 0xbf)
    {
        text += 3;
        numBytes -= 3;
    }

    auto root = quoril::state::parseUntrustedXml (text, numBytes);

    // The name and the category are cut as they are read: a name of a megabyte would
    // cost seconds at every showing, and make every later save too large to read back.
    if (root != nullptr)
        for (const auto* attribute : { presetNameAttribute, presetCategoryAttribute })
            if (root->hasAttribute (attribute))
                root->setAttribute (attribute, state::storableName (root->getStringAttribute (attribute)));

    return root;
}

std::vector<ParameterWrite> parameterWritesOf (const juce::XmlElement& root)
{
    std::array<std::optional<float>, param::count> values;

    for (const auto* child : root.getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");
        const auto text = child->getStringAttribute ("value");
        double value = 0.0;

        if (id.isEmpty() || text.isEmpty() || ! state::readLeadingNumber (text, value))
            continue;

        // A value past the float range reads as infinite: never written.
        const auto plainValue = (float) value;
        const auto index = parameterIndex (id);

        if (index >= 0 && std::isfinite (plainValue))
            values[(size_t) index] = plainValue;
    }

    std::vector<ParameterWrite> writes;

    for (int i = 0; i < param::count; ++i)
        if (values[(size_t) i].has_value())
            writes.push_back ({ i, *values[(size_t) i] });

    return writes;
}

juce::String presetNameOf (const juce::File& file, const juce::XmlElement& root)
{
    return root.hasAttribute (presetNameAttribute) ? root.getStringAttribute (presetNameAttribute)
                                                   : file.getFileNameWithoutExtension();
}

namespace
{
    juce::Result systemError (int errorNumber)
    {
        return juce::Result::fail (juce::String (std::strerror (errorNumber)));
    }

    /** Writes every byte, going on after a partial write; 0 or the error number. A
        write that makes no progress and reports no error counts as a full disk. */
    int writeAll (int fd, const char* data, size_t numBytes) noexcept
    {
        while (numBytes > 0)
        {
            const auto written = ::write (fd, data, numBytes);

            if (written < 0 && errno == EINTR)
                continue;

            if (written < 0)
                return errno;

            if (written == 0)
                return ENOSPC;

            data += written;
            numBytes -= (size_t) written;
        }

        return 0;
    }

    /** Creates a temporary file of a fresh name in the folder and writes the text into
        it, synchronised to the disk; 0 or the error number. The name is set even on
        failure once the file exists, so the caller can remove it. */
    int writeTemporary (int folderFd, const juce::String& targetName, const juce::MemoryBlock& text, std::string& name)
    {
        // A name that does not end in ".xml", so a file left by a crash is never listed.
        // O_EXCL: never into a file (or a link) that is already there.
        int fd = -1;

        for (int attempt = 0; attempt < 8 && fd < 0; ++attempt)
        {
            name = (targetName + ".tmp" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())).toStdString();
            fd = ::openat (folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

            if (fd < 0 && errno != EEXIST)
                break;
        }

        if (fd < 0)
        {
            const auto error = errno;
            name.clear();
            return error;
        }

        FileDescriptor file (fd);

        if (const auto error = writeAll (fd, static_cast<const char*> (text.getData()), text.getSize()))
            return error;

        if (::fsync (fd) != 0)
            return errno;

        // Every byte must be in the file before it replaces the target.
        struct stat info {};

        if (::fstat (fd, &info) != 0)
            return errno;

        if ((size_t) info.st_size != text.getSize())
            return EIO;

        return file.close();
    }
    /** True for the name of a temporary file that writeTemporary made: "<stem>.xml.tmp"
        and the hex digits of a 64-bit number. */
    bool isOwnTemporaryName (const char* name) noexcept
    {
        static constexpr char marker[] = ".xml.tmp";
        const auto length = std::strlen (name);
        const auto* found = std::strstr (name, marker);

        // The last ".xml.tmp" in the name is the one the suffix follows.
        for (const auto* next = found; next != nullptr; next = std::strstr (next + 1, marker))
            found = next;

        if (found == nullptr || found == name)
            return false;

        const auto* digits = found + sizeof (marker) - 1;
        const auto numDigits = (size_t) (name + length - digits);

        return numDigits >= 1 && numDigits <= 16
            && std::all_of (digits, name + length, [] (char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    }

    /** Removes the temporary files of saves that never finished (the program was
        killed or the machine went down between the write and the rename): ours by
        their name, regular files only, last written more than an hour ago, so a
        save under way in another instance keeps its file. */
    void removeStaleTemporaries (int folderFd)
    {
        constexpr time_t staleAfterSeconds = 60 * 60;
        const auto copy = ::fcntl (folderFd, F_DUPFD_CLOEXEC, 0);
        auto* directory = copy >= 0 ? ::fdopendir (copy) : nullptr;

        if (directory == nullptr)
        {
            if (copy >= 0)
                ::close (copy);

            return;
        }

        std::vector<std::string> stale;
        const auto now = ::time (nullptr);

        while (const auto* item = ::readdir (directory))
        {
            struct stat info {};

            if (isOwnTemporaryName (item->d_name)
                && ::fstatat (folderFd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISREG (info.st_mode) && info.st_mtime < now - staleAfterSeconds)
                stale.emplace_back (item->d_name);
        }

        ::closedir (directory);

        // A left-over that cannot be removed is no reason to refuse the save.
        for (const auto& name : stale)
            ::unlinkat (folderFd, name.c_str(), 0);
    }
} // namespace

juce::Result writeReplacing (const juce::File& target, const juce::XmlElement& xml)
{
    // The whole text first, exactly as the framework writes it to a file.
    juce::MemoryOutputStream textStream;
    xml.writeTo (textStream);
    const auto& text = textStream.getMemoryBlock();

    // Opening the folder for reading also refuses one whose listing is closed: a
    // preset saved there could never be listed again.
    const auto folder = target.getParentDirectory().getFullPathName().toStdString();
    const FileDescriptor folderFd (::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

    if (folderFd.fd < 0)
        return systemError (errno);

    // First, so that the room old left-overs take is free for this save.
    removeStaleTemporaries (folderFd.fd);

    const auto targetName = target.getFileName();
    std::string temporaryName;
    auto error = writeTemporary (folderFd.fd, targetName, text, temporaryName);

    // The rename replaces the target in one step: readers see the old file or the new one.
    if (error == 0 && ::renameat (folderFd.fd, temporaryName.c_str(), folderFd.fd, targetName.toRawUTF8()) != 0)
        error = errno;

    if (error == 0)
    {
        // The rename is on the disk only once the folder is: before that, a power
        // cut can bring back the old file, or none. A file system that cannot
        // synchronise a folder (EINVAL) keeps nothing to synchronise.
        if (::fsync (folderFd.fd) != 0 && errno != EINVAL)
            return systemError (errno);

        return juce::Result::ok();
    }

    if (! temporaryName.empty())
        ::unlinkat (folderFd.fd, temporaryName.c_str(), 0);

    return systemError (error);
}

} // namespace quoril::userpresets
