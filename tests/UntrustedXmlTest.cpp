// The guard in front of the framework's recursive XML parser: it must read the
// same characters as the parser (shortest-form UTF-8 only), take the parser's
// own turns (comments inside tags, a gap after '<', close tags of any name,
// entities), measure the depth the parser will reach, hold its bounds, and
// refuse whatever would make the parser report an error or loop, so that every
// text it lets through is read cleanly to exactly the depth it measured.
#include "HiddenNests.h"
#include "TestHelpers.h"
#include "processor/HostState.h"

#include <gtest/gtest.h>

#include <random>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using quoril::state::elementDepth;
using quoril::state::maxElementDepth;
namespace qs = quoril::state;

namespace
{
int depthOf (const juce::XmlElement& element)
{
    int deepest = 0;

    for (const auto* child : element.getChildIterator())
        if (! child->isTextElement())
            deepest = std::max (deepest, depthOf (*child));

    return deepest + 1;
}

// The depth of the tree the framework's parser builds, or -1 when it reports any error.
int parsedDepth (const juce::String& text)
{
    juce::XmlDocument document (text);
    const auto root = document.getDocumentElement();
    return root != nullptr && document.getLastParseError().isEmpty() ? depthOf (*root) : -1;
}

juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

juce::String nest (int depth, const juce::String& inside = {})
{
    return juce::String::repeatedString ("<a>", depth) + inside + juce::String::repeatedString ("</a>", depth);
}

// Random documents in the parser's own dialect, every one of which it reads
// without an error: comments and processing instructions wherever it skips
// white space (inside tags, between '<' and the name), close tags of any name,
// CDATA, entities, any characters in text and values, junk after the root.
class DocumentMaker
{
public:
    explicit DocumentMaker (unsigned seed) : rng (seed) {}

    juce::String document (int& depth)
    {
        target = chance (8) == 0 ? maxElementDepth - 2 + chance (5) : 1 + chance (5);
        depth = target;
        return pick ({ "", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" }) + gap() + element (1, true)
             + pick ({ "", "\r\n", " <!-- after -->", "<<&& x\xc3\xa9" });
    }

    int chance (int n) { return (int) (rng() % (unsigned) n); }

    juce::String pick (std::initializer_list<const char*> choices)
    {
        return utf8 (choices.begin()[chance ((int) choices.size())]);
    }

private:
    juce::String gap()
    {
        juce::String text;

        for (int i = chance (4); --i >= 0;)
            text << pick ({ " ", "\n", "\t", "\r\n", "<!-- c -->", "<!---->", "<!--><b>-->", "<?p x?>", "<?>?>",
                            "<!-- \" ' </a> -->" });

        return text;
    }

    juce::String separator()
    {
        const auto text = gap();
        return text.isEmpty() ? juce::String (" ") : text;
    }

    juce::String name() { return pick ({ "a", "PARAM", "b:c", "x-1", "_y.z", "PARAMETERS" }); }

    juce::String characters (std::initializer_list<const char*> pieces)
    {
        juce::String text;

        for (int i = chance (5); --i >= 0;)
            text << pick (pieces);

        return text;
    }

    juce::String attribute()
    {
        const auto quote = pick ({ "\"", "'" });
        const auto otherQuote = quote == "\"" ? "'" : "\"";
        return name() + gap() + "=" + gap() + quote
             + characters ({ "x", "<b>", "</a>", ">", "&amp;", "&#60;", "&#x3c;", "&QUOT;", "\xc3\xa9", "]]>", "-->",
                             "?>", " ", "/", "\n", "\"", "'" }).replace (quote, otherQuote)
             + quote;
    }

    juce::String text()
    {
        return characters ({ "t", " ", "\r\n", "&lt;", "&#233;", "\xc3\xa9", "<!-- <b> -->", ">", "]]>", "\"'", "?>" });
    }

    juce::String element (int level, bool descend)
    {
        juce::String text = "<";

        if (chance (5) == 0)
            text << separator();

        text << name();

        // A name runs on into the next one unless something stands between them.
        for (int i = chance (3), first = i; --i >= 0;)
            text << (i == first - 1 ? separator() : gap()) << attribute();

        text << gap();

        const bool hasChildren = level < target && (descend || chance (3) == 0);

        if (! hasChildren && chance (2) == 0)
            return text + "/>";

        text << ">";

        // A processing instruction reaches the content only in a gap right before markup.
        for (int i = hasChildren ? 1 + chance (4) : chance (2), descendAt = chance (std::max (1, i)); --i >= 0;)
        {
            switch (hasChildren && i == descendAt ? 0 : chance (3))
            {
                case 0:
                    if (hasChildren)
                        text << gap() << element (level + 1, descend && i == descendAt);
                    break;
                case 1:  text << this->text(); break;
                default: text << gap() << "<![CDATA[" << characters ({ "<b>", "</a>", "]>", "&x;", "\xc3\xa9", "--" }) << "]]>"; break;
            }
        }

        return text + gap() + "</" + pick ({ "", "a", "other", "x \" '", "\xc3\xa9" }) + ">";
    }

    std::mt19937 rng;
    int target = 1;
};

// One to three random edits with the characters that matter to the parser.
juce::String mutate (const juce::String& text, DocumentMaker& maker)
{
    auto result = text;

    for (int edits = 1 + maker.chance (3); --edits >= 0 && result.isNotEmpty();)
    {
        const auto at = maker.chance (result.length() + 1);

        switch (maker.chance (3))
        {
            case 0:
                result = result.substring (0, at)
                       + maker.pick ({ "<", ">", "/", "\"", "'", "&", ";", "=", " ", "<?p?>", "<!--", "-->", "<!", "]]>",
                                       "&foo;", "&#x41;", "&#;", "\xc3\xa9", "\xc2\xa0", "<b>", "</b>", "x" })
                       + result.substring (at);
                break;
            case 1:  result = result.substring (0, at) + result.substring (at + 1 + maker.chance (5)); break;
            default: result = result.substring (0, at); break;
        }
    }

    return result;
}
} // namespace

TEST (UntrustedXml, TheGuardTakesTheParsersTurns)
{
    const std::pair<const char*, int> cases[] = {
        { "<a/>", 1 },
        { "<a><b x=\"<c>\"/><c><d/></c></a>", 3 },
        { "<?xml version=\"1.0\"?> <!-- c --> <PARAMETERS/>", 1 },
        { "<a <!-- /> --> b=\"1\"><b/></a>", 2 },                   // a comment inside a tag
        { "<a b<!-- c -->=<?p?>'1'<?p?>/>", 1 },                    // around the '='
        { "< a><<!-- c -->b/><\n<?p?>c/></a>", 2 },                  // a gap between '<' and the name
        { "<a><!--><b>--><c/></a>", 2 },                            // "<!-->" does not end the comment
        { "<a><?><b>?><c/></a>", 2 },                               // nor does "<?>" end the instruction
        { "<a><b></x></a>", 2 },                                    // a close tag of any name
        { "<a><b></b junk='>'></a>", 2 },                           // ends at its first '>', quotes or not
        { "<a><![CDATA[<b><c>]]></a>", 1 },
        { "<a v=\"&amp;&LT;&#60;&#x3C;\"> &quot;&apos;&gt; </a>", 1 },
        { "<a v='\"<b>' w=\"'\"/>", 1 },
        { "<a v=\"\xc3\xa9\">\xc3\xbc<!-- \xe2\x99\xaa --></a>", 1 },
        { "<a><?p?><b/>x <?q?> <c/></a>", 2 },                      // instructions before markup
        { "<_x:y.z-1/><<&&", 1 },                                   // what follows the root is not read
        { "", -1 }, { "  ", -1 }, { "text", -1 }, { "<!-- only -->", -1 },
        { "<!DOCTYPE a><a/>", -1 },
        { "<a><?p?>x</a>", -1 },                                    // the parser would loop for ever
        { "<a>x<?p?> y</a>", -1 },
        { "<a>&foo;</a>", -1 }, { "<a v=\"&foo;\"/>", -1 },            // any other entity
        { "<a>&#;</a>", -1 }, { "<a>&#x;</a>", -1 }, { "<a>&#0;</a>", -1 }, { "<a>&#xD800;</a>", -1 },
        { "<a>&#x110000;</a>", -1 }, { "<a>&#x123456789;</a>", -1 }, { "<a>&#1234567890123;</a>", -1 },
        { "<a>&#12a;</a>", -1 }, { "<a>&amp</a>", -1 }, { "<a>&</a>", -1 },
        { "<a b=1><c/></a>", -1 },                                  // the parser ends the element there
        { "<a b><c/></a>", -1 }, { "<a / >", -1 }, { "< /a>", -1 },
        { "<a\xc3\xa9/>", -1 }, { "<\xc3\xa9/>", -1 }, { "<a\xc2\xa0" "b=\"1\"/>", -1 },  // non-ASCII in markup
        { "\xe3\x80\x80<a/>", -1 },
        { "<1a/>", -1 }, { "<a -b=\"x\"/>", -1 },
        { "<a><!ELEMENT x></a>", -1 }, { "<a><![cdata[x]]></a>", -1 },
        { "<a><!-- x</a>", -1 }, { "<a><?p x</a>", -1 }, { "<a><![CDATA[x</a>", -1 }, { "<a b=\"x/>", -1 },
        { "<a><b></b", -1 }, { "<a><b/>", -1 }, { "<a", -1 }, { "<a b=\"1\"", -1 },
    };

    for (const auto& [xml, expected] : cases)
    {
        const auto text = utf8 (xml);
        EXPECT_EQ (elementDepth (text), expected) << xml;

        if (expected >= 0)
        {
            EXPECT_EQ (parsedDepth (text), expected) << xml;
        }
    }

    // A document type is refused wherever it stands, in any case.
    const juce::String documentType ("<a><!-- <!doctype a> --></a>");
    EXPECT_EQ (elementDepth (documentType), 1);
    EXPECT_EQ (quoril::state::parseUntrustedXml (documentType.toRawUTF8(), documentType.getNumBytesAsUTF8()), nullptr);

    // The limit counts an empty element too.
    EXPECT_EQ (elementDepth (nest (maxElementDepth)), maxElementDepth);
    EXPECT_EQ (elementDepth (nest (maxElementDepth - 1, "<b/>")), maxElementDepth);
    EXPECT_EQ (elementDepth (nest (maxElementDepth + 1)), -1);
    EXPECT_EQ (elementDepth (nest (maxElementDepth, "<b/>")), -1);
}

TEST (UntrustedXml, OnRandomDocumentsTheGuardMeasuresTheDepthTheParserReaches)
{
    DocumentMaker maker (20240611);
    int accepted = 0, refused = 0;

    for (int i = 0; i < 3000; ++i)
    {
        int depth = 0;
        const auto document = maker.document (depth);
        SCOPED_TRACE (document);

        ASSERT_EQ (parsedDepth (document), depth);
        ASSERT_EQ (elementDepth (document), depth <= maxElementDepth ? depth : -1);

        // Damaged copies: whatever the guard lets through, the parser reads without an
        // error, to the depth the guard measured.
        for (int k = 0; k < 4; ++k)
        {
            const auto damaged = mutate (document, maker);
            const auto measured = elementDepth (damaged);

            if (measured >= 0)
            {
                ASSERT_EQ (parsedDepth (damaged), measured) << damaged;
                ++accepted;
            }
            else
            {
                ++refused;
            }
        }
    }

    // Both outcomes are well represented, or the damage tells nothing.
    EXPECT_GT (accepted, 1000);
    EXPECT_GT (refused, 1000);
}

TEST (UntrustedXml, OnlyShortestFormUtf8IsRead)
{
    const std::pair<std::string, bool> cases[] = {
        { "", true }, { "abc", true }, { "\xc3\xa9", true }, { "\xc2\x80", true }, { "\xdf\xbf", true },
        { "\xe0\xa0\x80", true }, { "\xe2\x82\xac", true }, { "\xed\x9f\xbf", true }, { "\xee\x80\x80", true },
        { "\xef\xbf\xbd", true }, { "\xef\xbf\xbf", true }, { "\xf0\x90\x80\x80", true }, { "\xf0\x9f\x98\x80", true },
        { "\xf4\x8f\xbf\xbf", true },
        { std::string ("ok\0\xff", 4), true },                       // the text ends at a zero byte, as the parser's does
        { "\xc0\xbc", false }, { "\xc1\xbf", false }, { "\xc0\x80", false },          // overlong, two bytes
        { "\xe0\x80\xbc", false }, { "\xe0\x9f\xbf", false },                        // three bytes
        { "\xf0\x80\x80\xbc", false }, { "\xf0\x8f\xbf\xbf", false },                // four bytes
        { "\xed\xa0\x80", false }, { "\xed\xbf\xbf", false },                        // surrogates
        { "\xf4\x90\x80\x80", false }, { "\xf5\x80\x80\x80", false },                // past U+10FFFF
        { "\xf8\x88\x80\x80\x80", false }, { "\xfc\x84\x80\x80\x80\x80", false }, { "\xfe", false }, { "\xff", false },
        { "\xbc", false }, { "a\x80" "b", false }, { "\xc3\xa9\xa9", false },           // stray continuation bytes
        { "\xc3", false }, { "\xe2\x82", false }, { "\xf0\x9f\x98", false },          // cut short at the end
        { "\xc3" "a", false }, { "\xe2\x82" "a", false }, { std::string ("\xc3\0", 2), false },
    };

    for (const auto& [bytes, valid] : cases)
    {
        EXPECT_EQ (qs::isShortestFormUtf8 (bytes.data(), bytes.size()), valid) << juce::String::toHexString (bytes.data(), (int) bytes.size());

        // Inside a document that is good otherwise, the same verdict.
        const auto document = "<a v=\"" + bytes.substr (0, bytes.find ('\0')) + "\">" + bytes.substr (0, bytes.find ('\0')) + "</a>";
        EXPECT_EQ (qs::guardedDepth (document.data(), document.size()), valid ? 1 : -1) << document;
    }

    // What the framework's decoder reads as markup, the guard never lets through.
    for (const auto& [what, bytes] : quoril::test::overlongInputs (30))
        EXPECT_EQ (qs::guardedDepth (bytes.data(), bytes.size()), -1) << what;
}

TEST (UntrustedXml, BoundsHoldAtTheirLimitAndRefuseOneMore)
{
    using quoril::test::repeated;
    const auto attributes = [] (int count, int first = 0)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += " " + quoril::test::attributeName (first + i) + "=\"\"";
        return text;
    };
    const auto manyAttributes = [&] (int count)
    {
        std::string text;
        for (int at = 0; at < count; at += qs::maxAttributesPerElement)
            text += "<b" + attributes (std::min (qs::maxAttributesPerElement, count - at), at) + "/>";
        return "<a>" + text + "</a>";
    };
    const auto value = [] (int numBytes, const std::string& piece)
    {
        return "<a v=\"" + repeated (piece, numBytes / (int) piece.size()) + "\"/>";
    };

    struct Case { const char* what; std::string atTheLimit, pastIt; };

    const Case cases[] = {
        { "elements", "<a>" + repeated ("<b/>", qs::maxElements - 1) + "</a>", "<a>" + repeated ("<b/>", qs::maxElements) + "</a>" },
        { "attributes of one element", "<a" + attributes (qs::maxAttributesPerElement) + "/>",
          "<a" + attributes (qs::maxAttributesPerElement + 1) + "/>" },
        { "attributes in all", manyAttributes (qs::maxAttributes), manyAttributes (qs::maxAttributes + 1) },
        { "an element's name", "<" + std::string ((size_t) qs::maxNameBytes, 'a') + "/>", "<" + std::string ((size_t) qs::maxNameBytes + 1, 'a') + "/>" },
        { "an attribute's name", "<a " + std::string ((size_t) qs::maxNameBytes, 'v') + "=\"\"/>",
          "<a " + std::string ((size_t) qs::maxNameBytes + 1, 'v') + "=\"\"/>" },
        { "a value", value (qs::maxAttributeValueBytes, "x"), value (qs::maxAttributeValueBytes + 1, "x") },
        { "a value of references", value (qs::maxAttributeValueBytes, "&#1234;"), value (qs::maxAttributeValueBytes + 7, "&#1234;") },
        { "entity references", "<a>" + repeated ("&amp;", qs::maxEntityReferences) + "</a>",
          "<a>" + repeated ("&amp;", qs::maxEntityReferences / 2) + "<b v=\"" + repeated ("&lt;", qs::maxEntityReferences / 2 + 1) + "\"/></a>" },
    };

    for (const auto& c : cases)
    {
        EXPECT_GE (qs::guardedDepth (c.atTheLimit.data(), c.atTheLimit.size()), 1) << c.what;
        EXPECT_EQ (qs::guardedDepth (c.pastIt.data(), c.pastIt.size()), -1) << c.what;
    }
}

namespace
{
// The framework's parser run on each text in a child process, one text after the
// other, each within a time limit. For each text: the depth of the tree it built,
// -1 when it reported an error, or -2 when it crashed or did not finish in time.
std::vector<int> depthsFromTheParser (const std::vector<std::string>& texts, int millisecondsEach)
{
    std::vector<int> depths;

    while (depths.size() < texts.size())
    {
        int fds[2];
        if (::pipe (fds) != 0)
            return {};

        const auto first = depths.size();
        const auto child = ::fork();

        if (child == 0)
        {
            ::close (fds[0]);

            for (auto i = first; i < texts.size(); ++i)
            {
                juce::XmlDocument document (juce::String::fromUTF8 (texts[i].data(), (int) texts[i].size()));
                const auto root = document.getDocumentElement();
                const int depth = root != nullptr && document.getLastParseError().isEmpty() ? depthOf (*root) : -1;

                if (::write (fds[1], &depth, sizeof (depth)) != (ssize_t) sizeof (depth))
                    ::_exit (1);
            }

            ::_exit (0);
        }

        ::close (fds[1]);

        while (depths.size() < texts.size())
        {
            pollfd ready { fds[0], POLLIN, 0 };
            int depth = -2;

            if (::poll (&ready, 1, millisecondsEach) <= 0 || ::read (fds[0], &depth, sizeof (depth)) != (ssize_t) sizeof (depth))
            {
                // Stuck, or gone: this text is the one; the next child goes on after it.
                ::kill (child, SIGKILL);
                depths.push_back (-2);
                break;
            }

            depths.push_back (depth);
        }

        ::close (fds[0]);
        ::waitpid (child, nullptr, 0);

        if (depths.size() == first)
            return {};
    }

    return depths;
}

// Byte-level damage: overlong forms of markup, ill-formed UTF-8, good non-ASCII
// characters, random bytes, cuts.
std::string damageBytes (std::string text, std::mt19937& rng)
{
    static const char* const illFormed[] = { "\xed\xa0\x80", "\xed\xbf\xbf", "\xf4\x90\x80\x80", "\xf8\x88\x80\x80\x80",
                                             "\xbc", "\x80", "\xff", "\xfe", "\xc3", "\xe2\x82", "\xf0\x9f\x98", "\xc1\xbf" };
    static const char* const good[] = { "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xef\xbf\xbd", "\xc2\xa0" };
    const auto pick = [&rng] (auto& list) { return std::string (list[rng() % std::size (list)]); };

    for (int edits = rng() % 4 == 0 ? 2 + (int) (rng() % 2) : 1; --edits >= 0 && ! text.empty();)
    {
        const auto at = (size_t) rng() % (text.size() + 1);

        switch (rng() % 7)
        {
            case 0:  text.insert (at, quoril::test::overlong ("<>/?-!&;\"'="[rng() % 11], 2 + (int) (rng() % 3))); break;
            case 1:  text.insert (at, pick (illFormed)); break;
            case 2:  text.insert (at, pick (good)); break;
            case 3:  if (at < text.size()) text[at] = (char) rng(); break;
            case 4:  if (at < text.size()) text[at] = "<>/?-!&;\"'= "[rng() % 12]; break;
            case 5:  text.erase (at, 1 + rng() % 8); break;
            default: text.resize (at); break;
        }
    }

    return text;
}

// Preset files as the plug-in writes them, with names that need escaping.
std::vector<std::string> ownPresetTexts()
{
    std::vector<std::string> texts;
    const char* const names[] = { "Bass 1", "<b>&amp; \"quoted\" 'x' ]]> --> ?>", "Tab\there\x01\x1f" "end",
                                  "\xf0\x9f\x8e\xb9 Keys \xc3\xa9\xe2\x82\xac", "" };
    VH_QuorilAudioProcessor processor;

    for (int i = 0; i < (int) std::size (names); ++i)
    {
        quoril::test::randomise (processor, i);
        auto xml = processor.apvts.copyState().createXml();
        xml->setAttribute ("presetName", juce::String::fromUTF8 (names[i]));
        xml->setAttribute ("presetCategory", "User");
        texts.push_back (xml->toString().toStdString());
    }

    return texts;
}
} // namespace

TEST (UntrustedXml, TheGuardNeverPassesADocumentTheParserLoopsOnCrashesOnOrReadsDeeper)
{
    // Random documents in the parser's dialect and the plug-in's own presets,
    // damaged byte by byte; the parser runs on whatever the guard lets through.
    DocumentMaker maker (20261215);
    std::mt19937 rng (7);
    std::vector<std::string> texts;

    for (int i = 0; i < 3000; ++i)
    {
        int depth = 0;
        const auto document = maker.document (depth).toStdString();
        texts.push_back (damageBytes (document, rng));
        texts.push_back (damageBytes (mutate (juce::String::fromUTF8 (document.data(), (int) document.size()), maker).toStdString(), rng));
    }

    for (const auto& own : ownPresetTexts())
    {
        EXPECT_EQ (qs::guardedDepth (own.data(), own.size()), 2);

        for (int i = 0; i < 1500; ++i)
            texts.push_back (damageBytes (own, rng));
    }

    std::vector<std::string> passed;
    std::vector<int> guardDepths;
    int refused = 0, illFormed = 0;

    for (const auto& text : texts)
    {
        const auto depth = qs::guardedDepth (text.data(), text.size());
        illFormed += qs::isShortestFormUtf8 (text.data(), text.size()) ? 0 : 1;

        if (depth < 0)
        {
            ++refused;
            continue;
        }

        passed.push_back (text);
        guardDepths.push_back (depth);
    }

    const auto parsed = depthsFromTheParser (passed, (int) (2000 * quoril::test::timeScale));
    ASSERT_EQ (parsed.size(), passed.size());

    for (size_t i = 0; i < passed.size(); ++i)
    {
        ASSERT_NE (parsed[i], -2) << "the parser crashed or did not finish on: " << passed[i];
        ASSERT_EQ (parsed[i], guardDepths[i]) << passed[i];
        ASSERT_LE (parsed[i], maxElementDepth);
    }

    // Every kind of outcome is well represented, or the damage tells nothing.
    EXPECT_GT ((int) passed.size(), 2000);
    EXPECT_GT (refused, 2000);
    EXPECT_GT (illFormed, 2000);
}
