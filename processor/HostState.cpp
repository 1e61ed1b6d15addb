#include "HostState.h"
#include "UntrustedXml.h"

#include <cfloat>
#include <charconv>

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
