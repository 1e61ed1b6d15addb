#include "HostState.h"
#include "ClassicText.h"
#include "Parameters.h"
#include "UntrustedXml.h"

#include <array>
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


juce::String storableName (const juce::String& name)
{
    const auto* raw = name.toRawUTF8();
    const auto numBytes = std::strlen (raw);

    if (isShortestFormUtf8 (raw, numBytes) && (numBytes <= (size_t) maxNameCharacters || name.length() <= maxNameCharacters))
        return name;

    juce::String result;
    result.preallocateBytes (std::min (numBytes, (size_t) maxNameCharacters * 4));
    int count = 0;

    for (auto p = name.getCharPointer(); ! p.isEmpty() && count < maxNameCharacters; ++count)
    {
        const auto c = p.getAndAdvance();
        const bool scalarValue = c > 0 && c <= 0x10ffff && ! (c >= 0xd800 && c <= 0xdfff);
        result += scalarValue ? c : (juce::juce_wchar) 0xfffd;
    }

    return result;
}

namespace
{
    // What the parameter tree is given on a restore: what the plug-in writes, and
    // nothing else, so no junk is carried into the next save.
    std::unique_ptr<juce::XmlElement> ownContentOf (const juce::XmlElement& root)
    {
        auto own = std::make_unique<juce::XmlElement> (rootTag);

        for (int i = 0; i < root.getNumAttributes(); ++i)
        {
            const auto name = root.getAttributeName (i);

            if (name == presetIndexAttribute)
                own->setAttribute (name, root.getAttributeValue (i));
            else if (name == presetNameAttribute)
                own->setAttribute (name, storableName (root.getAttributeValue (i)));
        }

        // The tree follows the last child that names a parameter, whatever its tag.
        std::array<const juce::XmlElement*, param::count> named {};

        for (const auto* child : root.getChildIterator())
        {
            const auto index = child->isTextElement() ? -1 : parameterIndex (child->getStringAttribute ("id"));

            if (index >= 0)
                named[(size_t) index] = child;
        }

        for (const auto* child : root.getChildIterator())
        {
            const auto index = child->isTextElement() ? -1 : parameterIndex (child->getStringAttribute ("id"));

            if (index < 0 || named[(size_t) index] != child)
                continue;

            auto* param = own->createNewChildElement ("PARAM");
            param->setAttribute ("id", parameterId (index));

            // A good value in the framework's own number format (in its classic form,
            // which the tree's parser reads in any locale), so that parser never
            // meets an exponent that overflows its arithmetic.
            double value = 0.0;

            if (child->hasAttribute ("value") && parseFiniteNumber (child->getStringAttribute ("value"), value))
                param->setAttribute ("value", classic::serialised (value));
        }

        return own;
    }
} // namespace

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

    return ownContentOf (*xml);
}

} // namespace quoril::state
