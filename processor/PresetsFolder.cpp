#include "PresetsFolder.h"
#include "UntrustedXml.h"
#include "UserPresets.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#if JUCE_LINUX || JUCE_BSD
 #include <pwd.h>
 #include <unistd.h>
#endif

namespace quoril::userpresets
{

namespace
{
    /** The bytes as text to show: printable ASCII as it is, every other byte as \xNN. */
    juce::String printable (const std::string& bytes)
    {
        juce::String text;

        for (const auto byte : bytes)
        {
            const auto c = (unsigned char) byte;
            text += c >= 0x20 && c < 0x7f ? juce::String::charToString ((juce::juce_wchar) c)
                                          : "\\x" + juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
        }

        return text;
    }

    /** A home folder named by these bytes, or why they name none (the reason
        starts with what named it). */
    FolderLocation homeFolderNamed (const std::string& bytes, const juce::String& namedBy)
    {
        // Checked before the framework reads the bytes as text at all.
        if (! state::isShortestFormUtf8 (bytes.c_str(), bytes.size()))
            return { {}, namedBy + " is not UTF-8 text (" + printable (bytes) + ")" };

        const auto path = juce::String::fromUTF8 (bytes.c_str(), (int) bytes.size());

        if (! juce::File::isAbsolutePath (path))
            return { {}, namedBy + " is not an absolute path (" + path + ")" };

        return { juce::File (path), {} };
    }

   #if JUCE_LINUX || JUCE_BSD
    /** The home folder of this process's user's entry in the user database. */
    std::optional<std::string> homeOfUsersEntry()
    {
        const auto suggested = ::sysconf (_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer ((size_t) (suggested > 0 ? suggested : 4096));

        for (;;)
        {
            struct passwd entry {};
            struct passwd* found = nullptr;
            const auto error = ::getpwuid_r (::getuid(), &entry, buffer.data(), buffer.size(), &found);

            if (error == ERANGE && buffer.size() < (1u << 20))
            {
                buffer.resize (buffer.size() * 2);
                continue;
            }

            if (error != 0 || found == nullptr || found->pw_dir == nullptr)
                return {};

            return std::string (found->pw_dir);
        }
    }
   #endif
} // namespace

FolderLocation homeFolder()
{
   #if JUCE_LINUX || JUCE_BSD
    // Copied at once: the host may change its environment on another thread.
    if (const auto* home = std::getenv ("HOME"); home != nullptr && *home != 0)
        return homeFolderNamed (home, "HOME");

    const auto entry = homeOfUsersEntry();

    if (! entry.has_value() || entry->empty())
        return { {}, "HOME is empty or not set, and the user database gives no home folder" };

    return homeFolderNamed (*entry, "HOME is empty or not set, and the user database's home folder");
   #else
    return { juce::File::getSpecialLocation (juce::File::userHomeDirectory), {} };
   #endif
}

juce::File applicationDataFolderIn (const juce::File& home)
{
    const auto config = home.getChildFile (".config");

    // The user's own small text file, read only as a regular file (never a pipe
    // that would stall) and only when it is UTF-8 text.
    constexpr juce::int64 maxBytes = 64 * 1024;
    const auto data = readRegularFile (config.getChildFile ("user-dirs.dirs"), maxBytes);

    if (data.has_value() && state::isShortestFormUtf8 (data->c_str(), data->size()))
    {
        const auto text = juce::String::fromUTF8 (data->c_str(), (int) std::strlen (data->c_str()));

        for (const auto& line : juce::StringArray::fromLines (text))
        {
            if (! line.trimStart().startsWith ("XDG_CONFIG_HOME"))
                continue;

            const auto path = line.replace ("$HOME", home.getFullPathName())
                                  .fromFirstOccurrenceOf ("=", false, false)
                                  .trim()
                                  .unquoted();

            if (juce::File::isAbsolutePath (path) && juce::File (path).isDirectory())
                return juce::File (path);
        }
    }

    return config;
}

juce::File presetsFolderIn (const juce::File& applicationDataFolder)
{
    const auto base = applicationDataFolder.getFullPathName();

    // Without a real base the path would land at the file system's root.
    if (base.isEmpty() || ! juce::File::isAbsolutePath (base))
        return {};

    return applicationDataFolder.getChildFile ("VARNHOLTPLUGINS").getChildFile ("QUORIL").getChildFile ("Presets");
}

FolderLocation defaultPresetsFolder()
{
   #if JUCE_LINUX || JUCE_BSD
    const auto home = homeFolder();

    if (home.folder == juce::File())
        return { {}, "There is no user presets folder: " + home.reason };

    return { presetsFolderIn (applicationDataFolderIn (home.folder)), {} };
   #else
    return { presetsFolderIn (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)), {} };
   #endif
}

} // namespace quoril::userpresets
