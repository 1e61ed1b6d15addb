/*
    XML text from outside (a host's state block, a user preset file) read safely:
    valid UTF-8, no document type, and never handed to the framework's recursive
    parser unless a trace of the parser's own path, made without recursion, finds
    that it reads the text without an error and no deeper than maxElementDepth.
*/
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace quoril::state
{

/** Deepest element nesting we parse; our own state is two levels deep. */
inline constexpr int maxElementDepth = 16;

/**
    The element depth of the document the framework's XML parser builds from a
    text, found without recursion by following the parser's own path; -1 past
    maxElementDepth, and -1 for any text on which the parser would report an
    error or not come to an end, or that uses markup, entities or (in markup)
    non-ASCII characters that this reading does not follow for sure.
*/
int elementDepth (const juce::String& text) noexcept;

/**
    Parses XML text that came from outside (a state block, a preset file): valid
    UTF-8, no document type (so no entity is defined and no outside file is
    read), nested at most maxElementDepth deep, read by the parser without an
    error (see elementDepth). Returns nothing for anything else.
*/
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const char* utf8, size_t numBytes);

} // namespace quoril::state
