#include "HostState.h"

#include <cfloat>
#include <charconv>
#include <cstring>

namespace quoril::state
{

int parseLeadingInt (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();

    while (p.isWhitespace())
        ++p;

    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    juce::int64 value = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min<juce::int64> (value * 10 + (*p - '0'), (juce::int64) std::numeric_limits<int>::max() + 1);

    value = negative ? -value : value;
    return (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), value);
}

namespace
{
    struct ScannedNumber
    {
        const char* end = nullptr;  // just past the number; the start when there is none
        double value = 0.0;
        bool finite = false;        // finite and within the float range
    };

    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

    // Scans [+-]digits[.digits][(e|E)[+-]digits] (at least one mantissa digit)
    // without the C library, whose number parsing follows the locale's decimal
    // separator and whose exponent arithmetic in JUCE's parser can overflow.
    ScannedNumber scanDecimal (const char* p, const char* end) noexcept
    {
        ScannedNumber scan;
        scan.end = p;

        const char* q = p;
        if (q < end && (*q == '+' || *q == '-'))
            ++q;

        int digits = 0, integerDigits = 0, leadingFractionZeros = 0, significantDigits = 0;

        for (; q < end && isDigit (*q); ++q, ++digits)
            if (significantDigits > 0 || *q != '0')
                ++significantDigits, ++integerDigits;

        if (q < end && *q == '.')
        {
            for (++q; q < end && isDigit (*q); ++q, ++digits)
            {
                if (significantDigits == 0 && *q == '0')
                    ++leadingFractionZeros;
                else
                    ++significantDigits;
            }
        }

        if (digits == 0)
            return scan;

        long exponent = 0;

        if (q < end && (*q == 'e' || *q == 'E'))
        {
            const char* e = q + 1;
            bool negative = false;

            if (e < end && (*e == '+' || *e == '-'))
                negative = *e++ == '-';

            if (e < end && isDigit (*e))
            {
                for (; e < end && isDigit (*e); ++e)
                    exponent = std::min (exponent * 10 + (*e - '0'), 1000000L);

                exponent = negative ? -exponent : exponent;
                q = e;
            }
        }

        scan.end = q;

        if (significantDigits == 0)
        {
            scan.value = 0.0;
            scan.finite = true;
            return scan;
        }

        const char* start = (*p == '+') ? p + 1 : p;
        double value = 0.0;
        const auto result = std::from_chars (start, q, value);

        if (result.ec == std::errc::result_out_of_range)
        {
            // Out of range either way: decide by the decimal magnitude of the first significant digit.
            const long magnitude = (integerDigits > 0 ? integerDigits - 1 : -(leadingFractionZeros + 1)) + exponent;

            if (magnitude >= 0)
                return scan;

            value = 0.0;
        }
        else if (result.ec != std::errc() || result.ptr != q)
        {
            return scan;
        }

        scan.value = value;
        scan.finite = std::isfinite (value) && std::abs (value) <= (double) FLT_MAX;
        return scan;
    }
} // namespace

bool parseFiniteNumber (const juce::String& text, double& result) noexcept
{
    const auto trimmed = text.trim();
    const auto* start = trimmed.toRawUTF8();
    const auto* end = start + trimmed.getNumBytesAsUTF8();
    const auto scan = scanDecimal (start, end);

    if (scan.end == start || scan.end != end || ! scan.finite)
        return false;

    result = scan.value;
    return true;
}

bool readLeadingNumber (const juce::String& text, double& result) noexcept
{
    const auto trimmed = text.trimStart();
    const auto* start = trimmed.toRawUTF8();
    const auto scan = scanDecimal (start, start + trimmed.getNumBytesAsUTF8());

    if (scan.end == start)
    {
        // No number: the text reads as 0, unless it spells a non-finite one.
        auto word = trimmed.trimCharactersAtStart ("+-");
        if (word.startsWithIgnoreCase ("nan") || word.startsWithIgnoreCase ("inf"))
            return false;

        result = 0.0;
        return true;
    }

    if (! scan.finite)
        return false;

    result = scan.value;
    return true;
}

namespace
{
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
    // element is ignored, as the parser ignores it.
    //
    // The text is the UTF-8 of a juce::String, so it ends at the first zero
    // byte exactly as the parser's input does; searching it byte by byte finds
    // the same ASCII delimiters as the parser's search by character.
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

        void skipName() noexcept
        {
            while (isNameChar (*p))
                ++p;
        }

        // An element's start tag, from its '<'.
        Tag readTag() noexcept
        {
            ++p;

            if (! isNameChar (*p) && ! skipGap())  // the parser allows a gap before the name
                return Tag::refused;

            if (! isNameStart (*p))
                return Tag::refused;

            skipName();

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

                if (! isNameStart (*p))
                    return Tag::refused;

                skipName();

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

            for (;;)
            {
                const auto c = *p;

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
    };
} // namespace

int elementDepth (const juce::String& text) noexcept
{
    return ParserTrace (text.toRawUTF8()).run();
}

static void pruneForTree (juce::XmlElement& element)
{
    for (auto* child = element.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();

        if (child->isTextElement())
        {
            element.removeChildElement (child, true);
        }
        else
        {
            if (child->hasAttribute ("value"))
            {
                // Rewrite a good value in the framework's own number format, so its
                // parser never meets an exponent that overflows its arithmetic.
                double value = 0.0;

                if (parseFiniteNumber (child->getStringAttribute ("value"), value))
                    child->setAttribute ("value", value);
                else
                    child->removeAttribute ("value");
            }

            pruneForTree (*child);
        }

        child = next;
    }
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const char* utf8, size_t numBytes)
{
    if (utf8 == nullptr || numBytes > (size_t) std::numeric_limits<int>::max())
        return {};

    if (! juce::CharPointer_UTF8::isValidString (utf8, (int) numBytes))
        return {};

    const auto xmlText = juce::String::fromUTF8 (utf8, (int) numBytes);

    // No document type: nothing defines entities or pulls in outside files.
    if (containsDocumentType (xmlText.toRawUTF8()) || elementDepth (xmlText) < 0)
        return {};

    return juce::parseXML (xmlText);
}

std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    const auto available = std::min (sizeInBytes - 8, length);

    if (available > maxBlockBytes)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, (size_t) available));  // a zero byte ends the text
    const auto textLength = zero != nullptr ? (int) (zero - text) : available;

    auto xml = parseUntrustedXml (text, (size_t) textLength);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (rootTag))
        return {};

    xml->setTagName (rootTag);

    // Prune what the parameter tree can't hold: text nodes, and values that are
    // not numbers (the parameter then takes its default).
    pruneForTree (*xml);
    return xml;
}

} // namespace quoril::state
