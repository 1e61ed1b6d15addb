// The guard in front of the framework's recursive XML parser: it must take the
// parser's own turns (comments inside tags, a gap after '<', close tags of any
// name, entities), measure the depth the parser will reach, and refuse whatever
// would make the parser report an error or loop, so that every text it lets
// through is read cleanly to exactly the depth it measured.
#include "processor/HostState.h"

#include <gtest/gtest.h>

#include <random>

using quoril::state::elementDepth;
using quoril::state::maxElementDepth;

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
