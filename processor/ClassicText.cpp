/*
 * Writes doubles as text the way the framework does in a classic locale, using std::to_chars into
 * a stack buffer. format gives the raw digits, fixed and serialised cut them to the framework's
 * 48-character limit, and serialised also trims them through shortened. textOf and createXml send
 * every double property of a ValueTree through serialised, so building the XML never consults a
 * stream locale. decimalPlacesForInterval is separate and picks a display precision from a step
 * size.
 */
#include "ClassicText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace quoril::classic
{

namespace
{
    // The framework writes a double into a buffer of this many characters and
    // drops whatever does not fit.
    constexpr size_t frameworkDoubleChars = 48;

    // Room for any double in full: 309 integer digits, a sign, a point, 100 decimals.
    using Buffer = std::array<char, 420>;

    std::string_view format (Buffer& buffer, double value, std::chars_format style, int precision)
    {
        jassert (precision >= 0 && precision <= 100);
        // Precision is clamped to 0..100 so the 420-character buffer always has room, and the
        // asserts catch misuse in debug builds.
        const auto result = std::to_chars (buffer.data(), buffer.data() + buffer.size(), value, style,
                                           juce::jlimit (0, 100, precision));
        jassert (result.ec == std::errc());
        return { buffer.data(), (size_t) (result.ptr - buffer.data()) };
    }

    juce::String stringOf (std::string_view text)
    {
        // The length is passed explicitly because a substr view is not zero-terminated.
        return juce::String (juce::CharPointer_UTF8 (text.data()), text.size());
    }

    // What the framework makes of a fixed or scientific text it serialises: the
    // zeros that end the fraction go, but for one digit after the point; the
    // exponent loses its '+' and its leading zeros, and goes whole when it is 0
    // ("1.500000000000000e+03" becomes "1.5e3", "0.000000000000000e+00" "0.0").
    juce::String shortened (std::string_view text)
    {
        // When there is no 'e' or 'E', npos is capped to the size, so the exponent part comes out
        // empty.
        const auto exponentAt = std::min (text.find_first_of ("eE"), text.size());
        auto mantissa = text.substr (0, exponentAt);
        auto exponent = text.substr (exponentAt);

        if (const auto point = mantissa.find ('.'); point != std::string_view::npos && point > 0)
        {
            // Keeping at least point + 1 leaves one digit after the point, so "1.500" gives "1.5"
            // and "8000.000" gives "8000.0".
            const auto lastKept = std::max (mantissa.find_last_not_of ('0'), point + 1);
            mantissa = mantissa.substr (0, std::min (lastKept + 1, mantissa.size()));
        }

        std::string_view exponentSign, exponentDigits;

        if (! exponent.empty())
        {
            auto rest = exponent.substr (1);

            if (! rest.empty() && (rest.front() == '-' || rest.front() == '+'))
            {
                // Only a minus sign is kept, so "e+03" loses its '+'.
                exponentSign = rest.front() == '-' ? rest.substr (0, 1) : std::string_view();
                rest.remove_prefix (1);
            }

            const auto firstDigit = rest.find_first_not_of ('0');
            // An all-zero exponent leaves no digits, and the whole exponent is then dropped.
            exponentDigits = firstDigit == std::string_view::npos ? std::string_view() : rest.substr (firstDigit);
        }

        std::string result (mantissa);

        if (! exponentDigits.empty())
            result.append (exponent.substr (0, 1)).append (exponentSign).append (exponentDigits);

        return stringOf (result);
    }
} // namespace

juce::String fixed (double value, int decimalPlaces)
{
    Buffer buffer;
    // A decimalPlaces of zero or below switches to six significant digits in general form, which
    // matches the header's "%g" case.
    const auto text = decimalPlaces > 0 ? format (buffer, value, std::chars_format::fixed, decimalPlaces)
                                        : format (buffer, value, std::chars_format::general, 6);
    return stringOf (text.substr (0, frameworkDoubleChars));
}

juce::String serialised (double value)
{
    const auto magnitude = std::abs (value);

    // Zero falls in this branch because its magnitude is at most 1e-5, so 0.0 becomes
    // "0.000000000000000e+00" and then "0.0".
    if (magnitude >= 1.0e6 || magnitude <= 1.0e-5)
    {
        Buffer buffer;
        return shortened (format (buffer, value, std::chars_format::scientific, 15).substr (0, frameworkDoubleChars));
    }

    // The decimals that make about 16 significant digits (the framework's table, by
    // magnitude); shortened, a whole number keeps one ("8000.0").
    const auto decimals = [magnitude]
    {
        // Example: 1234.5 lies in [1e3, 1e4), so it gets 12 decimals, giving "1234.500000000000"
        // and then "1234.5" after shortening.
        if (magnitude < 1.0)
        {
            if (magnitude >= 1.0e-3)
            {
                if (magnitude >= 1.0e-1) return 16;
                if (magnitude >= 1.0e-2) return 17;
                return 18;
            }

            if (magnitude >= 1.0e-4) return 19;
            return 20;
        }

        if (magnitude < 1.0e3)
        {
            if (magnitude < 1.0e1) return 15;
            if (magnitude < 1.0e2) return 14;
            return 13;
        }

        if (magnitude < 1.0e4) return 12;
        if (magnitude < 1.0e5) return 11;
        return 10;
    }();

    Buffer buffer;
    return shortened (format (buffer, value, std::chars_format::fixed, decimals).substr (0, frameworkDoubleChars));
}

juce::String textOf (const juce::var& value)
{
    // Only doubles go through serialised; every other var type keeps the framework's own text.
    return value.isDouble() ? serialised ((double) value) : value.toString();
}

std::unique_ptr<juce::XmlElement> createXml (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return {};

    auto xml = std::make_unique<juce::XmlElement> (tree.getType());

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = tree.getProperty (name);

        // Binary properties are written as base64 under a "base64:"-prefixed attribute name
        // instead of as plain text.
        if (const auto* data = value.getBinaryData())
            xml->setAttribute ("base64:" + name.toString(), data->toBase64Encoding());
        else
            xml->setAttribute (name, textOf (value));
    }

    for (const auto& child : tree)
        xml->addChildElement (createXml (child).release());

    return xml;
}

int decimalPlacesForInterval (float interval)
{
    int decimalPlaces = 7;

    if (interval != 0.0f)
    {
        // A whole-number step such as 1 or 5 shows no decimals.
        if (juce::approximatelyEqual (std::abs (interval - std::floor (interval)), 0.0f))
            return 0;

        // Example: 0.25 gives 2500000 steps, five trailing zeros are stripped to reach 25, and 7 -
        // 5 leaves 2 decimals.
        auto steps = std::abs (juce::roundToInt (interval * std::pow (10, decimalPlaces)));

        while ((steps % 10) == 0 && decimalPlaces > 0)
        {
            --decimalPlaces;
            steps /= 10;
        }
    }

    return decimalPlaces;
}

} // namespace quoril::classic
