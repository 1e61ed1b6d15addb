/*
    The host state block: the parameter tree as single-line XML in the
    framework's binary wrapper ("VC2!", little-endian text length, text, a zero
    byte), with the current preset index and name on the root.

    A block from a host is outside input: it may be truncated, corrupted or
    crafted. Reading it never crashes, never lets a value through that is not
    a finite number, and keeps only what the plug-in itself writes, so that
    whatever it accepts it saves again quickly and reads back.
*/
#pragma once

#include "UntrustedXml.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace quoril::state
{

/** The tree type of the parameter state, and the root tag of its XML. */
inline constexpr const char* rootTag = "PARAMETERS";

/** Attributes the processor adds to the root. */
inline constexpr const char* presetIndexAttribute = "currentPresetIndex";
inline constexpr const char* presetNameAttribute = "currentPresetName";

/** Largest state block we read; our own blocks are a few kilobytes. */
inline constexpr int maxBlockBytes = 1 << 20;

/** Longest preset name (or category) kept, in characters: far above any real
    name, and short enough that every state and preset written stays small. */
inline constexpr int maxNameCharacters = 1024;

/**
    A preset name (or category) as the plug-in keeps and writes it: cut to
    maxNameCharacters whole characters, and every character that is no Unicode
    scalar value (a surrogate, a value past U+10FFFF, or what malformed UTF-8
    in the string decodes to) replaced by U+FFFD, so that whatever is written
    with it reads back. An ordinary name comes back unchanged.
*/
juce::String storableName (const juce::String& name);

/**
    Unwraps and parses a state block. Returns nothing for anything that is not a
    well-formed block whose root is "PARAMETERS" (compared without regard to
    case). The result holds only what the plug-in writes: the root, with the
    canonical tag and of its attributes only the preset index and name (the
    name as storableName makes it), in their order; and one PARAM per known
    parameter id, with its id and value, taken from the last child of any tag
    that names it (the one the parameter tree would follow), in document order.
    A value that is not a finite number is left out, so the parameter falls
    back to its default.
*/
std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, int sizeInBytes);

/**
    Reads a decimal integer the way the state's index attribute is read: leading
    spaces, then an optional sign, then digits up to the first other character.
    No digits gives 0; values beyond the int range saturate.
*/
int parseLeadingInt (const juce::String& text) noexcept;

/**
    True when the text, trimmed, is a plain decimal number ([+-]digits[.digits]
    [e[+-]digits]) that fits a finite float. Read the same way in every locale;
    an exponent too small to represent reads as 0.
*/
bool parseFiniteNumber (const juce::String& text, double& result) noexcept;

/**
    Reads the number at the start of a text the way a preset file's values are
    read: leading spaces, then a plain decimal number; the rest is ignored, and
    text that starts with no number reads as 0. Returns false when the number is
    not finite as a float ("nan", "inf", 1e39), so the caller can skip it.
*/
bool readLeadingNumber (const juce::String& text, double& result) noexcept;


} // namespace quoril::state
