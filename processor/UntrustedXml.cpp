#include "UntrustedXml.h"

#include <cstring>
#include <limits>
#include <utility>

namespace quoril::state
{

bool isShortestFormUtf8 (const char* utf8, size_t numBytes) noexcept
{
    const auto* p = reinterpret_cast<const juce::uint8*> (utf8);
    const auto* const end = p + numBytes;

    // One character at a time, as the parser reads them: the lead byte gives the
    // number of continuation bytes, and the value they make must be one that
    // needs exactly that many.
    while (p < end && *p != 0)
    {
        const auto lead = *p++;

        if (lead < 0x80)
            continue;

        int extra = 0;
        juce::uint32 value = 0, smallest = 0;

        if ((lead & 0xe0) == 0xc0)       { extra = 1; value = lead & 0x1fu; smallest = 0x80; }
        else if ((lead & 0xf0) == 0xe0)  { extra = 2; value = lead & 0x0fu; smallest = 0x800; }
        else if ((lead & 0xf8) == 0xf0)  { extra = 3; value = lead & 0x07u; smallest = 0x10000; }
        else                             return false;  // a continuation byte, or a lead of five bytes or more

        if (end - p < extra)
            return false;

        for (; extra > 0; --extra)
        {
            const auto next = *p++;

            if ((next & 0xc0) != 0x80)
                return false;

            value = (value << 6) | (next & 0x3fu);
        }

        if (value < smallest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;
    }

    return true;
}

namespace
{
    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

    // Compares ASCII letters without regard to case; the pattern is lower case.
    bool startsWithIgnoringCase (const char* text, const char* pattern) noexcept
    {
        for (; *pattern != 0; ++text, ++pattern)
        {
            const auto c = (*text >= 'A' && *text <= 'Z') ? (char) (*text + ('a' - 'A')) : *text;

            if (c != *pattern)
                return false;
        }

        return true;
    }

    // "<!DOCTYPE" in any case, anywhere in a zero-terminated text.
    bool containsDocumentType (const char* text) noexcept
    {
        for (const auto* p = std::strstr (text, "<!"); p != nullptr; p = std::strstr (p + 2, "<!"))
            if (startsWithIgnoringCase (p + 2, "doctype"))
                return true;

        return false;
    }

    // Follows, without recursion, the path the framework's XML parser
    // (juce::XmlDocument) takes through a text, counting how deep its recursion
    // would go. That parser reads more than XML: comments and processing
    // instructions wherever it skips white space (inside a tag too), a gap after
    // '<', a close tag of any name that closes the current element, entities
    // resolved by searching for the next ';' anywhere in the text. The trace
    // takes the same turns, and refuses every text on which the parser would
    // report an error, loop for ever, or turn on something the trace cannot
    // follow for sure: markup it does not know, entities other than the five
    // predefined ones and character references, names that do not start with
    // a letter, '_' or ':' (the framework asserts on those), and non-ASCII
    // characters in markup, which the parser classifies through the locale.
    // Text and attribute values may hold any character. What follows the root
    // element is ignored, as the parser ignores it. Elements, attributes and
    // entity references are counted over the whole document, names and values
    // one by one, against the bounds in the header.
    //
    // The text is the UTF-8 of a juce::String, so it ends at the first zero
    // byte exactly as the parser's input does. It is shortest-form UTF-8, so
    // searching it byte by byte finds the same ASCII delimiters as the parser's
    // search by character.
    class ParserTrace
    {
    public:
        explicit ParserTrace (const char* utf8) noexcept : p (utf8) {}

        /** The depth of the deepest element, or -1 when refused or past maxElementDepth. */
        int run() noexcept
        {
            // Before the root: white space, comments and processing instructions (the
            // XML declaration is one). A document type is refused here too.
            if (! skipGap() || *p != '<')
                return -1;

            auto tag = readTag();

            if (tag != Tag::open)
                return tag == Tag::empty ? 1 : -1;

            int depth = 1, deepest = 1;

            while (depth > 0)
            {
                const auto* const gapStart = p;

                if (! skipGap())
                    return -1;  // the input ends inside an element

                if (*p == '<')
                {
                    if (p[1] == '/')
                    {
                        // A close tag of any name closes the current element.
                        const auto* end = std::strchr (p, '>');

                        if (end == nullptr)
                            return -1;

                        p = end + 1;
                        --depth;
                    }
                    else if (p[1] == '!')
                    {
                        if (! startsWith (p + 2, "[CDATA["))
                            return -1;

                        if (! skipPast (p + 9, "]]>"))
                            return -1;
                    }
                    else
                    {
                        tag = readTag();
                        deepest = std::max (deepest, depth + 1);

                        if (tag == Tag::refused || deepest > maxElementDepth)
                            return -1;

                        if (tag == Tag::open)
                            ++depth;
                    }

                    continue;
                }

                // Text: the parser goes back to where the gap began and reads up to the
                // next markup that is not a comment. When that is a processing
                // instruction right there, it skips it, meets the text again, goes back
                // again, and never gets any further.
                p = gapStart;

                if (! readText() || p == gapStart)
                    return -1;
            }

            return deepest;
        }

    private:
        enum class Tag { refused, empty, open };

        static bool isSpace (char c) noexcept      { return c == ' ' || (c >= 9 && c <= 13); }
        static bool isLetter (char c) noexcept     { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
        static bool isNameStart (char c) noexcept  { return isLetter (c) || c == '_' || c == ':'; }
        static bool isNameChar (char c) noexcept   { return isNameStart (c) || isDigit (c) || c == '-' || c == '.'; }

        static int hexValue (char c) noexcept
        {
            if (isDigit (c))           return c - '0';
            if (c >= 'a' && c <= 'f')  return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')  return c - 'A' + 10;
            return -1;
        }

        static bool startsWith (const char* text, const char* prefix) noexcept
        {
            return std::strncmp (text, prefix, std::strlen (prefix)) == 0;
        }

        // Moves past the first occurrence of the delimiter at or after the start.
        bool skipPast (const char* start, const char* delimiter) noexcept
        {
            const auto* found = std::strstr (start, delimiter);

            if (found == nullptr)
                return false;

            p = found + std::strlen (delimiter);
            return true;
        }

        // The parser's white space skip: white space, comments (whose end is searched
        // for after the "<!--") and processing instructions, as often as they come.
        // False where the parser runs out of input.
        bool skipGap() noexcept
        {
            for (;;)
            {
                while (isSpace (*p))
                    ++p;

                if (*p == 0)
                    return false;

                if (startsWith (p, "<!--"))
                {
                    if (! skipPast (p + 4, "-->"))
                        return false;
                }
                else if (p[0] == '<' && p[1] == '?')
                {
                    if (! skipPast (p + 2, "?>"))
                        return false;
                }
                else
                {
                    return true;
                }
            }
        }

        // False for a name longer than maxNameBytes.
        bool skipName() noexcept
        {
            const auto* const start = p;

            while (isNameChar (*p))
                ++p;

            return p - start <= maxNameBytes;
        }

        // An element's start tag, from its '<'.
        Tag readTag() noexcept
        {
            ++p;

            if (! isNameChar (*p) && ! skipGap())  // the parser allows a gap before the name
                return Tag::refused;

            if (! isNameStart (*p) || ! skipName() || ++elements > maxElements)
                return Tag::refused;

            int attributesHere = 0;

            for (;;)
            {
                if (! skipGap())
                    return Tag::refused;

                if (p[0] == '/' && p[1] == '>')
                {
                    p += 2;
                    return Tag::empty;
                }

                if (*p == '>')
                {
                    ++p;
                    return Tag::open;
                }

                if (! isNameStart (*p) || ! skipName()
                    || ++attributesHere > maxAttributesPerElement || ++attributes > maxAttributes)
                    return Tag::refused;

                if (! skipGap() || *p != '=')
                    return Tag::refused;

                ++p;

                // Without a quote the parser ends the element there, without an error.
                if (! skipGap() || (*p != '"' && *p != '\''))
                    return Tag::refused;

                if (! readQuoted())
                    return Tag::refused;
            }
        }

        bool readQuoted() noexcept
        {
            const auto quote = *p++;
            const auto* const start = p;

            for (;;)
            {
                const auto c = *p;

                if (p - start > maxAttributeValueBytes)
                    return false;

                if (c == quote)
                {
                    ++p;
                    return true;
                }

                if (c == 0)
                    return false;

                if (c == '&')
                {
                    if (! readEntity())
                        return false;
                }
                else
                {
                    ++p;
                }
            }
        }

        // Character data up to the next markup that is not a comment; comments in it
        // are skipped.
        bool readText() noexcept
        {
            for (;;)
            {
                const auto c = *p;

                if (c == '<')
                {
                    if (! startsWith (p, "<!--"))
                        return true;

                    if (! skipPast (p + 4, "-->"))
                        return false;
                }
                else if (c == 0)
                {
                    return false;
                }
                else if (c == '&')
                {
                    if (! readEntity())
                        return false;
                }
                else
                {
                    ++p;
                }
            }
        }

        // The predefined entities (any case, as the parser takes them) and character
        // references to a Unicode scalar value. Any other name would make the parser
        // search for its ';' anywhere ahead and expand the name as text, or as
        // elements.
        bool readEntity() noexcept
        {
            if (++entities > maxEntityReferences)
                return false;

            const auto* e = p + 1;

            for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                if (startsWithIgnoringCase (e, name))
                {
                    p = e + std::strlen (name);
                    return true;
                }
            }

            if (*e++ != '#')
                return false;

            const bool hex = *e == 'x' || *e == 'X';
            const int base = hex ? 16 : 10, maxDigits = hex ? 8 : 12;

            if (hex)
                ++e;

            juce::uint64 code = 0;
            int digits = 0;

            for (; hexValue (*e) >= 0 && hexValue (*e) < base; ++e)
            {
                if (++digits > maxDigits)
                    return false;

                code = code * (juce::uint64) base + (juce::uint64) hexValue (*e);
            }

            if (digits == 0 || *e != ';' || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return false;

            p = e + 1;
            return true;
        }

        const char* p;
        int elements = 0, attributes = 0, entities = 0;
    };
} // namespace

int elementDepth (const juce::String& text) noexcept
{
    const auto* utf8 = text.toRawUTF8();

    if (! isShortestFormUtf8 (utf8, std::strlen (utf8)))
        return -1;

    return ParserTrace (utf8).run();
}

namespace
{
    // The text as the parser would get it, and the depth the guard found in it;
    // an empty text and -1 when refused.
    std::pair<juce::String, int> guarded (const char* utf8, size_t numBytes)
    {
        if (utf8 == nullptr || numBytes > (size_t) std::numeric_limits<int>::max())
            return { {}, -1 };

        // Before anything reads the text as characters: the framework's decoder would
        // read other characters than this guard does in anything else.
        if (! isShortestFormUtf8 (utf8, numBytes))
            return { {}, -1 };

        auto xmlText = juce::String::fromUTF8 (utf8, (int) numBytes);

        // No document type: nothing defines entities or pulls in outside files.
        if (containsDocumentType (xmlText.toRawUTF8()))
            return { {}, -1 };

        const auto depth = elementDepth (xmlText);
        return { depth >= 0 ? std::move (xmlText) : juce::String(), depth };
    }
} // namespace

int guardedDepth (const char* utf8, size_t numBytes)
{
    return guarded (utf8, numBytes).second;
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const char* utf8, size_t numBytes)
{
    const auto [xmlText, depth] = guarded (utf8, numBytes);
    return depth >= 0 ? juce::parseXML (xmlText) : nullptr;
}

} // namespace quoril::state
