/*
    XML text from outside (a host's state block, a user preset file) read safely:
    valid shortest-form UTF-8, no document type, and never handed to the
    framework's recursive parser unless a trace of the parser's own path, made
    without recursion, finds that it reads the text without an error, no deeper
    than maxElementDepth and within the bounds below, which keep the parser's
    work (and what is built from its result) close to linear in the text.
*/
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace quoril::state
{

/** Deepest element nesting we parse; our own state is two levels deep. */
inline constexpr int maxElementDepth = 16;

/*
    Bounds on a document, each far above what the plug-in writes: 126 elements
    of at most four attributes (254 in all), names of at most 18 characters, and
    attribute values of at most 10,240 bytes (a name of 1,024 characters, each
    written as a character reference such as "&#128512;"), with at most 3,072
    entity references (three such names in a preset file). The parser copies an
    attribute value whole at each entity reference, and every attribute name it
    meets is kept for good in the framework's pool of identifiers.
*/
inline constexpr int maxElements = 2048;
inline constexpr int maxAttributesPerElement = 32;
inline constexpr int maxAttributes = 4096;
inline constexpr int maxNameBytes = 128;                 // an element's or an attribute's name
inline constexpr int maxAttributeValueBytes = 16384;     // as written, between its quotes
inline constexpr int maxEntityReferences = 4096;

/**
    True when the bytes, up to the first zero byte or numBytes, are UTF-8 in
    which every character takes the one shortest form that the standard allows:
    no overlong form, no surrogate, nothing above U+10FFFF, no stray or missing
    continuation byte. The framework's decoder reads each of these differently
    (C0 BC is '<' to it, a lone BC is '<' too), so only in such text does every
    byte below 0x80 stand for itself and every other byte for part of a
    character of U+0080 or above, exactly as the parser's characters.
*/
bool isShortestFormUtf8 (const char* utf8, size_t numBytes) noexcept;

/**
    The element depth of the document the framework's XML parser builds from a
    text, found without recursion by following the parser's own path; -1 past
    maxElementDepth or any bound above, and -1 for any text that is not
    shortest-form UTF-8, on which the parser would report an error or not come
    to an end, or that uses markup, entities or (in markup) non-ASCII characters
    that this reading does not follow for sure.
*/
int elementDepth (const juce::String& text) noexcept;

/**
    Parses XML text that came from outside (a state block, a preset file):
    shortest-form UTF-8 (checked before anything else reads it), no document
    type (so no entity is defined and no outside file is read), nested at most
    maxElementDepth deep, within the bounds above, read by the parser without
    an error (see elementDepth). Returns nothing for anything else.
*/
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const char* utf8, size_t numBytes);

/** The depth of the document that parseUntrustedXml would parse from these
    bytes, or -1 when it refuses them. Nothing is parsed. */
int guardedDepth (const char* utf8, size_t numBytes);

} // namespace quoril::state
