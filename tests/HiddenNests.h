/*
    Hostile XML for the state and preset readers: deep element nests hidden
    behind close tags that sit where the parser reads no markup, markup written
    in overlong UTF-8, documents too wide to save again, and the state block
    wrapper around a text. Shared by the unit tests and the host-level tests
    (framework code only).
*/
#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace quoril::test
{

/** A state block as the processor writes it: "VC2!", the little-endian text length, the text, a zero byte. */
inline juce::MemoryBlock stateBlockFromBytes (const std::string& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    out.flush();
    return block;
}

inline juce::MemoryBlock stateBlockFromText (const juce::String& xmlText)
{
    return stateBlockFromBytes (xmlText.toStdString());
}

/** A document as bytes (which need not be valid UTF-8) and what it tries. */
struct CraftedInput
{
    juce::String what;
    std::string bytes;
};

inline std::string repeated (const std::string& piece, int times)
{
    std::string text;
    text.reserve (piece.size() * (size_t) times);

    for (int i = 0; i < times; ++i)
        text += piece;

    return text;
}

/** An ASCII character in the overlong UTF-8 form of two, three or four bytes,
    which the framework's decoder reads as that character. */
inline std::string overlong (char c, int numBytes)
{
    const auto high = (char) (0x80 | ((c >> 6) & 0x3f)), low = (char) (0x80 | (c & 0x3f));

    switch (numBytes)
    {
        case 2:  return { (char) (0xc0 | ((c >> 6) & 0x1f)), low };
        case 3:  return { (char) 0xe0, high, low };
        default: return { (char) 0xf0, (char) 0x80, high, low };
    }
}

/**
    PARAMETERS documents in which each of < > / ? - ! stands in overlong forms
    of two, three and four bytes where a reader of bytes sees text, and the
    parser markup: opening a nest `levels` deep, ending a comment, CDATA or an
    instruction early in front of such a nest, or turning text into an
    instruction on which the parser never comes to an end.
*/
inline std::vector<CraftedInput> overlongInputs (int levels = 30000)
{
    const std::string nest = repeated ("<a>", levels) + repeated ("</a>", levels);
    const std::string end = "</PARAMETERS>";
    std::vector<CraftedInput> inputs;

    for (int numBytes = 2; numBytes <= 4; ++numBytes)
    {
        const auto o = [numBytes] (char c) { return overlong (c, numBytes); };
        const auto add = [&] (char c, const char* what, std::string bytes)
        {
            inputs.push_back ({ "'" + juce::String::charToString (c) + "' in " + juce::String (numBytes) + " bytes, " + what,
                                std::move (bytes) });
        };

        add ('<', "opening a nest", "<PARAMETERS>" + repeated (o ('<') + "a>", levels) + end);
        add ('<', "turning text into an instruction", "<PARAMETERS>x" + o ('<') + "?p?>y" + end);
        add ('>', "ending a comment early", "<PARAMETERS><!-- --" + o ('>') + nest + " -->" + end);
        add ('>', "ending CDATA early", "<PARAMETERS><![CDATA[ ]]" + o ('>') + nest + " ]]>" + end);
        add ('>', "opening a nest", "<PARAMETERS>" + repeated ("<a" + o ('>'), levels) + end);
        add ('-', "ending a comment early", "<PARAMETERS><!-- -" + o ('-') + ">" + nest + " -->" + end);
        add ('?', "ending an instruction early", "<PARAMETERS><?p " + o ('?') + ">" + nest + " ?>" + end);
        add ('!', "opening a comment over close tags", "<PARAMETERS><" + o ('!') + "--" + repeated ("</>", levels) + "-->" + nest + end);
        add ('/', "in close tags hidden in a comment", "<PARAMETERS><!--" + repeated ("<" + o ('/') + ">", levels) + "-->" + nest + end);
    }

    return inputs;
}

/** A distinct attribute name for each number: a letter, then letters and digits. */
inline std::string attributeName (int n)
{
    static const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static const std::string more = letters + "0123456789";
    std::string name (1, letters[(size_t) n % letters.size()]);

    for (n /= (int) letters.size(); n > 0; n /= (int) more.size())
        name += more[(size_t) n % more.size()];

    return name;
}

/**
    PARAMETERS documents under 1 MiB that are cheap to read as bytes but wide to
    build, keep and save again: many attributes, many distinct names, long
    values of entities, long names (given in the attribute named), many elements,
    and one that reaches every bound of the XML guard at once. Each also sets
    glide to 0.25.
*/
inline std::vector<CraftedInput> wideInputs (const std::string& nameAttribute)
{
    const std::string glide = "<PARAM id=\"glide\" value=\"0.25\"/>";
    const auto document = [&] (const std::string& rootAttributes, const std::string& children = {})
    {
        return "<PARAMETERS" + rootAttributes + ">" + glide + children + "</PARAMETERS>";
    };
    const auto attributes = [] (int count, const std::string& value)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += " " + attributeName (i) + "=\"" + value + "\"";
        return text;
    };
    const auto named = [&] (const std::string& name) { return " " + nameAttribute + "=\"" + name + "\""; };

    std::string distinctNames;
    for (int element = 0; element < 4000; ++element)
    {
        distinctNames += "<b";
        for (int i = 0; i < 30; ++i)
            distinctNames += " " + attributeName (element * 30 + i) + "=\"\"";
        distinctNames += "/>";
    }

    return {
        { "131,000 attributes on the root", document (attributes (131000, "")) },
        { "85,000 attributes with values on the root", document (attributes (85000, "1")) },
        { "120,000 distinct attribute names", document ({}, distinctNames) },
        { "an attribute of 1 MiB of entities", document (named (repeated ("&amp;", 209000))) },
        { "1 MiB of entities in text", document ({}, repeated ("&lt;", 260000)) },
        { "250,000 empty elements", document ({}, repeated ("<b/>", 250000)) },
        { "a name of 500,000 x e-acute", document (named (repeated ("\xc3\xa9", 500000))) },
        { "a name of 5,000 x e-acute", document (named (repeated ("\xc3\xa9", 5000))) },
        { "a name of 1,024 characters written as references", document (named (repeated ("&#128512;", 1024))) },
        { "2,000 children naming one parameter", document ({}, repeated ("<PARAM id=\"drive\" value=\"0.5\"/>", 2000)) },
        { "every bound reached at once, 2,000 children naming one parameter",
          document (named (repeated ("x&lt;", 3276)) + attributes (31, std::string (16384, 'v')),
                    repeated ("<PARAM id=\"drive\" value=\"0.5\"/>", 2000)) },
    };
}

/** A character repeated. */
inline juce::String repeatedCharacter (juce::juce_wchar c, int times)
{
    return juce::String::repeatedString (juce::String::charToString (c), times);
}

/**
    Preset names as a user may type or paste them, each with the name the
    plug-in keeps (the same, but for a name past the longest kept, which is cut,
    and a string holding malformed UTF-8, whose characters are made valid).
*/
inline std::vector<std::pair<juce::String, juce::String>> namesAsTypedAndKept (int maxNameCharacters)
{
    static const std::string malformed = "\xc0\xbc" "a\xed\xa0\x80";
    const juce::String asTyped[] = {
        "Odd <name> & \"quotes\" 'x' ]]> --> <?p?> <!-- &amp; &#60;",
        juce::String::fromUTF8 ("Tab\tNew\nline\r\x01\x1f\x7f end"),
        juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9 Keys \xc3\xa9\xe2\x82\xac \xef\xbf\xbf"),
        repeatedCharacter (0x1f3b9, 120),                          // 480 bytes
        juce::String::repeatedString ("<&\">", 120),               // 480 bytes, all escaped
        repeatedCharacter (0x10ffff, maxNameCharacters),           // the longest kept
    };

    std::vector<std::pair<juce::String, juce::String>> names;

    for (const auto& name : asTyped)
        names.push_back ({ name, name });

    names.push_back ({ repeatedCharacter ('x', 3000), repeatedCharacter ('x', maxNameCharacters) });
    names.push_back ({ juce::String (juce::CharPointer_UTF8 (malformed.data()), juce::CharPointer_UTF8 (malformed.data() + malformed.size())),
                       juce::String ("<a") + juce::String::charToString ((juce::juce_wchar) 0xfffd) });
    return names;
}

/** How much slower than a release build this build runs a bound on time: the
    sanitizers' checks cost several times the work. */
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr double timeScale = 10.0;
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr double timeScale = 10.0;
 #else
inline constexpr double timeScale = 1.0;
 #endif
#else
inline constexpr double timeScale = 1.0;
#endif

struct HiddenNest
{
    juce::String what;
    juce::String xml;
};

/**
    PARAMETERS documents in which `levels` close tags sit in a comment, in CDATA,
    in a processing instruction, in an attribute value, or spread over all of
    these (behind a stray quote in a comment inside the root tag), followed by a
    real nest `levels + 8` elements deep under the root. A depth count that takes
    the hidden close tags for real ones sees fewer than ten levels; the parser
    recurses through all of them. At 27000 levels and more the framework's
    parser overflows the stack. Every document stays under 1 MiB up to 100000
    levels.
*/
inline std::vector<HiddenNest> hiddenNests (int levels)
{
    const auto closers = [] (int n) { return juce::String::repeatedString ("</>", n); };
    const auto realDepth = levels + 8;
    const auto nest = juce::String::repeatedString ("<a>", realDepth) + closers (realDepth) + "</PARAMETERS>";
    const auto quarter = levels / 4;

    return {
        { "in a comment", "<PARAMETERS><!--" + closers (levels) + "-->" + nest },
        { "in CDATA", "<PARAMETERS><![CDATA[" + closers (levels) + "]]>" + nest },
        { "in a processing instruction", "<PARAMETERS><?p " + closers (levels) + "?>" + nest },
        { "in an attribute value", "<PARAMETERS v='" + closers (levels) + "'>" + nest },
        { "mixed", "<PARAMETERS <!-- \" --> v=\"" + closers (quarter) + "\"><?p " + closers (quarter) + "?><![CDATA["
                       + closers (quarter) + "]]><!--" + closers (levels - 3 * quarter) + "-->" + nest },
    };
}

/** The shortest of three runs of a call, in milliseconds: a stall shows in every
    run, a pause of a busy machine in one at most. The preparation runs untimed
    before each run (so that each run does the whole work again, not a kept answer). */
template <typename Call, typename Preparation>
double shortestTimeMs (Call&& call, Preparation&& prepare)
{
    double shortest = std::numeric_limits<double>::max();

    for (int run = 0; run < 3; ++run)
    {
        prepare();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        call();
        shortest = std::min (shortest, juce::Time::getMillisecondCounterHiRes() - start);
    }

    return shortest;
}

template <typename Call>
double shortestTimeMs (Call&& call)
{
    return shortestTimeMs (std::forward<Call> (call), [] {});
}

/** The time a refusal may take before it counts as a stall. */
inline constexpr double stallBoundMs = 50.0 * timeScale;

/** The nest sizes the tests run: from a few levels past the limit to far past a stack overflow. */
inline const std::vector<int>& hiddenNestLevels()
{
    static const std::vector<int> levels { 10, 1000, 27000, 100000 };
    return levels;
}

} // namespace quoril::test
