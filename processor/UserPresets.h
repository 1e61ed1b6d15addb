/*
    User preset files: one XML file per preset in a per-user presets folder.

    A preset file is outside input (users share them, and a preset name can come
    from a host's saved project): names become file names only in a safe form,
    files are read only when they are regular and small, and their text is parsed
    without a document type. Listing the folder is PresetFolderCache's work.
*/
#pragma once

#include "PresetsFolder.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quoril::userpresets
{

/** Largest preset file read; our own files are about 7 KB. */
inline constexpr juce::int64 maxPresetFileBytes = 1 << 20;

/** Longest file name stem in UTF-8 bytes: room for ".xml" and a temporary suffix. */
inline constexpr int maxFileStemBytes = 200;

/** Root attributes of a preset file. */
inline constexpr const char* presetNameAttribute = "presetName";
inline constexpr const char* presetCategoryAttribute = "presetCategory";

/**
    The file name stem for a preset name. Ordinary names map unchanged ("Bass 1");
    characters that no file system takes (/ \ : * ? " < > | and control
    characters) and a leading '~' or '.' become '_', device names (CON, NUL,
    COM1...) get a '_', the stem is cut to maxFileStemBytes on a character
    boundary, and an empty name becomes "Preset".
*/
juce::String fileStemFor (const juce::String& presetName);

/** The file a preset of this name is saved to: directly inside the folder, or an
    invalid File when the folder is invalid. */
juce::File presetFileFor (const juce::File& folder, const juce::String& presetName);

/** The bytes of a regular file (a link to one is fine) of at most maxBytes, or
    nothing. Opened without blocking, so a pipe or a device under the name never
    stalls the caller, and checked and read through the same descriptor. */
std::optional<std::string> readRegularFile (const juce::File& file, juce::int64 maxBytes);

/** Reads and parses one preset file: a regular file of at most maxPresetFileBytes
    in UTF-8 (a byte-order mark is allowed) without a document type. The root's
    presetName and presetCategory come as state::storableName makes them. */
std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file);

/** One parameter a preset file sets: its index in the parameter layout and its plain value. */
struct ParameterWrite
{
    int index;
    float plainValue;
};

/** What loading a preset file writes: every direct child of the root, whatever its
    tag, names a parameter by its `id` and gives a `value` read as its leading
    number; children without an id or a value, of an unknown id, or whose value is
    no finite float are passed over one by one. A parameter named twice takes the
    later value. In layout order, at most one write per parameter. */
std::vector<ParameterWrite> parameterWritesOf (const juce::XmlElement& root);

/** The name a preset file shows: its presetName (even empty) or the file's stem. */
juce::String presetNameOf (const juce::File& file, const juce::XmlElement& root);

/** Writes the XML (the framework's default text form) to the target through a
    temporary file beside it (<target's name>.tmp<hex>): every byte written and
    synchronised to the disk, then renamed over the target, then the folder
    synchronised so that the rename lasts. On any failure before the rename the
    temporary file is removed, the target stays as it was, and the result carries
    the system's reason; a folder that cannot be synchronised afterwards is
    reported the same way, the new file in place. A folder that cannot be read is
    refused too: what is saved there could not be listed. Each save first removes
    such temporary files that saves cut short left in the folder more than an
    hour ago. */
juce::Result writeReplacing (const juce::File& target, const juce::XmlElement& xml);

} // namespace quoril::userpresets
