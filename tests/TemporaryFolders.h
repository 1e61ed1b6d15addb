/*
    Folders that tests write into and that vanish with them: a fresh temporary
    folder, and HOME pointed somewhere else for a while. Framework-only, so the
    host-level tests, which never see the plug-in's code, use them too.
*/
#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace quoril::test
{

/** A new, empty folder in the system's temporary folder; deleted with its contents
    when the object goes. */
class TemporaryFolder
{
public:
    explicit TemporaryFolder (const juce::String& prefix = "quoril-test")
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile (prefix + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    const juce::File& get() const noexcept { return folder; }
    juce::File getChildFile (const juce::String& path) const { return folder.getChildFile (path); }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
};

/** Points HOME at another folder for the object's lifetime (the framework resolves
    "~" from HOME on every call), then restores it, or unsets it if it was unset. */
class ScopedHome
{
public:
    explicit ScopedHome (const juce::File& home) : ScopedHome (home.getFullPathName().toStdString()) {}

    /** HOME set to these bytes as they are (UTF-8 text or not), or unset. */
    explicit ScopedHome (const std::optional<std::string>& value)
    {
        if (const auto* old = std::getenv ("HOME"))
            previous = old;

        if (value.has_value())
            setenv ("HOME", value->c_str(), 1);
        else
            unsetenv ("HOME");
    }

    ~ScopedHome()
    {
        if (previous.has_value())
            setenv ("HOME", previous->c_str(), 1);
        else
            unsetenv ("HOME");
    }

private:
    std::optional<std::string> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedHome)
};

} // namespace quoril::test
