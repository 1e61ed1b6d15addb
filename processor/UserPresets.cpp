#include "UserPresets.h"
#include "HostState.h"

#include <filesystem>

namespace quoril::userpresets
{

juce::File presetsFolderIn (const juce::File& applicationDataFolder)
{
    const auto base = applicationDataFolder.getFullPathName();

    // Without a real base the path would land at the file system's root.
    if (base.isEmpty() || ! juce::File::isAbsolutePath (base))
        return {};

    return applicationDataFolder.getChildFile ("VARNHOLTPLUGINS").getChildFile ("QUORIL").getChildFile ("Presets");
}

juce::File defaultPresetsFolder()
{
    return presetsFolderIn (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
}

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

juce::Array<juce::File> listPresetFiles (const juce::File& folder)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return {};

    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.xml");

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        const auto& pathA = a.getFullPathName();
        const auto& pathB = b.getFullPathName();
        const auto byLetters = pathA.compareIgnoreCase (pathB);
        return byLetters != 0 ? byLetters < 0 : pathA.compare (pathB) < 0;
    });

    return files;
}

std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file)
{
    // Only a regular file (a link to one is fine): never a device, a pipe or a folder.
    std::error_code error;
    const std::filesystem::path path (file.getFullPathName().toStdString());

    if (! std::filesystem::is_regular_file (path, error) || error)
        return {};

    const auto size = std::filesystem::file_size (path, error);

    if (error || size > (std::uintmax_t) maxPresetFileBytes)
        return {};

    juce::FileInputStream in (file);

    if (in.failedToOpen())
        return {};

    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data, maxPresetFileBytes + 1);  // the file may have grown since

    if ((juce::int64) data.getSize() > maxPresetFileBytes)
        return {};

    auto* text = static_cast<const char*> (data.getData());
    auto numBytes = data.getSize();

    if (numBytes >= 3 && (juce::uint8) text[0] == 0xef && (juce::uint8) text[1] == 0xbb && (juce::uint8) text[2] == 0xbf)
    {
        text += 3;
        numBytes -= 3;
    }

    return quoril::state::parseUntrustedXml (text, numBytes);
}

void forEachReadablePreset (const juce::File& folder,
                            const std::function<bool (const juce::File&, const juce::XmlElement&)>& callback)
{
    for (const auto& file : listPresetFiles (folder))
        if (const auto xml = readPresetFile (file))
            if (! callback (file, *xml))
                return;
}

juce::String presetNameOf (const juce::File& file, const juce::XmlElement& root)
{
    return root.hasAttribute (presetNameAttribute) ? root.getStringAttribute (presetNameAttribute)
                                                   : file.getFileNameWithoutExtension();
}

bool writeReplacing (const juce::File& target, const juce::XmlElement& xml)
{
    // The temporary name does not end in ".xml", so a file left by a crash is never listed.
    const auto temporary = target.getSiblingFile (target.getFileName() + ".tmp"
                                                  + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
    temporary.deleteFile();

    juce::TemporaryFile file (target, temporary);

    {
        juce::FileOutputStream out (file.getFile());

        if (! out.openedOk())
            return false;

        xml.writeTo (out);
        out.flush();  // synchronises the data to the disk before the rename

        if (out.getStatus().failed())
            return false;
    }

    return file.overwriteTargetFileWithTemporary();
}

} // namespace quoril::userpresets
