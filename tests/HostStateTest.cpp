// The host state block: byte layout, round trips, and every kind of malformed
// block a host or a damaged project can hand back.
#include "HiddenNests.h"
#include "TestHelpers.h"
#include "processor/HostState.h"

#include <map>

using namespace quoril::test;

namespace
{
// Copies the processor's saved state into a fresh block, so each test reads the bytes a host would
// store.
juce::MemoryBlock saveState (VH_QuorilAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

// A default processor's block is checked byte by byte: four magic bytes, a 32-bit little-endian
// length at offset 4, the XML text from offset 8, then one zero byte.
TEST (HostState, BlockLayoutIsMagicLengthSingleLineXmlAndAZeroByte)
{
    VH_QuorilAudioProcessor p;
    const auto block = saveState (p);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The length counts only the text: 9 is the 8 header bytes plus the closing zero, so a block
    // of 1,009 bytes holds 1,000 here.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The text runs from offset 8 for size - 9 bytes, which leaves the closing zero out of the
    // parsed string.
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) block.getSize() - 9);
    // The declaration and the root share one line, separated by a single space, and no newline
    // appears anywhere in the text.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS"));
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_TRUE (text.endsWith ("</PARAMETERS>"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // A fresh processor carries preset index 0 and the name "Tamsk Bass", both written as root
    // attributes.
    EXPECT_EQ (xml->getStringAttribute ("currentPresetIndex"), juce::String ("0"));
    EXPECT_EQ (xml->getStringAttribute ("currentPresetName"), juce::String ("Tamsk Bass"));
    // One child element for each of the 125 parameters.
    EXPECT_EQ (xml->getNumChildElements(), 125);

    EXPECT_EQ (saveState (p), block);  // saving twice gives identical bytes
}

// Values, index and name are saved from one processor and restored into another that holds
// different random values, so every value must be overwritten and none can match by chance.
TEST (HostState, RestoreBringsBackEveryParameterIndexAndName)
{
    VH_QuorilAudioProcessor source;
    randomise (source, 7);
    source.currentPresetIndex = 17;
    // The name holds every character XML must escape, so a match after restore shows that the
    // escaping round trips.
    source.setCurrentPresetName ("Odd <name> & \"quotes\"");
    const auto block = saveState (source);

    VH_QuorilAudioProcessor target;
    randomise (target, 99);
    target.setStateInformation (block.getData(), (int) block.getSize());

    const auto restored = allValues (target), saved = allValues (source);
    for (size_t i = 0; i < saved.size(); ++i)
        EXPECT_EQ (restored[i], saved[i]) << quoril::parameterId ((int) i);
    EXPECT_EQ (target.currentPresetIndex.load(), 17);
    EXPECT_EQ (target.getCurrentPresetName(), juce::String ("Odd <name> & \"quotes\""));

    // The next save carries the restored index and name at their place, with current values.
    target.currentPresetIndex = 3;
    // The block is read with the framework's own binary-XML reader, so the saved layout is one
    // that reader accepts.
    const auto again = juce::AudioProcessor::getXmlFromBinary (saveState (target).getData(), (int) saveState (target).getSize());
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->getIntAttribute ("currentPresetIndex"), 3);
    EXPECT_EQ (again->getTagName(), juce::String ("PARAMETERS"));
}

// Names with whatever a user types or pastes: each state written with one is read back.
TEST (HostState, EveryNameThePlugInWritesIsReadBack)
{
    // Each pair is a name as typed and the form the processor keeps; the setter's result is
    // checked first, then the restored one.
    for (const auto& [name, expected] : namesAsTypedAndKept (quoril::state::maxNameCharacters))
    {
        // The trace shows only the first 40 characters, so long names don't flood the output.
        SCOPED_TRACE (expected.substring (0, 40));

        VH_QuorilAudioProcessor source;
        randomise (source, 3);
        source.setCurrentPresetName (name);
        EXPECT_EQ (source.getCurrentPresetName(), expected);
        const auto block = saveState (source);

        VH_QuorilAudioProcessor target;
        target.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (target.getCurrentPresetName(), expected);
        EXPECT_EQ (allValues (target), allValues (source));
    }
}

// Each case is a damaged or hostile block; each must leave values, index and name as they were,
// within a time bound.
TEST (HostState, MalformedBlocksChangeNothing)
{
    VH_QuorilAudioProcessor reference;
    const auto good = saveState (reference);

    // Copies only the first n bytes of the good block, for the truncated cases.
    const auto truncated = [&] (size_t n) { return juce::MemoryBlock (good.getData(), n); };
    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    auto zeroLength = good;
    // Element 1 of a uint32 view covers bytes 4 to 7, the length field.
    static_cast<juce::uint32*> (zeroLength.getData())[1] = 0;
    auto negativeLength = good;
    // -1 written as a signed word reads as 0xFFFFFFFF when the length is taken unsigned.
    static_cast<juce::int32*> (negativeLength.getData())[1] = -1;
    auto shortLength = good;
    // 40 bytes is shorter than the default text, which ends with "</PARAMETERS>" well past that.
    static_cast<juce::uint32*> (shortLength.getData())[1] = 40;

    // 100,000 open tags, then 100,000 closes: 700,000 characters of nesting.
    const auto deep = juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000);

    // Entity declarations in a DOCTYPE, with one entity built from ten copies of another, used
    // inside the name attribute.
    const auto entityBomb = juce::String ("<?xml version=\"1.0\"?><!DOCTYPE PARAMETERS [<!ENTITY a \"aaaaaaaaaa\">"
                                          "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                                          "<PARAMETERS currentPresetName=\"&b;\"/>");

    std::vector<std::pair<juce::String, juce::MemoryBlock>> cases = {
        { "empty", {} },
        { "eight bytes", truncated (8) },
        { "wrong magic", wrongMagic },
        { "length 0", zeroLength },
        { "length -1", negativeLength },
        { "length shorter than the text", shortLength },
        { "half a block", truncated (good.getSize() / 2) },
        { "not XML", stateBlockFromText ("this is not xml at all") },
        { "another root", stateBlockFromText ("<STATE currentPresetIndex=\"5\" currentPresetName=\"x\"><PARAM id=\"glide\" value=\"1\"/></STATE>") },
        { "nested 100000 deep", stateBlockFromText (deep) },
        { "entity expansion", stateBlockFromText (entityBomb) },
        { "zero byte inside the root tag", [] { juce::MemoryBlock b = stateBlockFromText ("<PARAMxETERS currentPresetIndex=\"1\"/>");
                                                // The text starts at offset 8, and index 6 of
                                                // "<PARAMxETERS" is the x, so the zero lands inside
                                                // the tag name.
                                                static_cast<char*> (b.getData())[8 + 6] = 0; return b; }() },
        { "invalid UTF-8", [] { juce::MemoryBlock b = stateBlockFromText ("<PARAMETERS currentPresetName=\"xx\"/>");
                                // Offset 31 of the text is the first x of the name value, which
                                // becomes a byte no UTF-8 sequence can hold.
                                static_cast<juce::uint8*> (b.getData())[8 + 31] = 0xff; return b; }() },
        { "an instruction before text, on which the parser never returns",
          stateBlockFromText ("<PARAMETERS><?p?>x<PARAM id=\"glide\" value=\"1\"/></PARAMETERS>") },
    };

    // The nested-tag cases are generated for each depth the helper lists, on top of the fixed
    // cases above.
    for (const auto levels : hiddenNestLevels())
    {
        for (const auto& [where, xml] : hiddenNests (levels))
        {
            // Each generated text is within the size limit, so a refusal has to come from reading
            // it.
            EXPECT_LE (xml.getNumBytesAsUTF8(), (size_t) quoril::state::maxBlockBytes);  // read, not cut off by the size
            cases.push_back ({ "close tags hidden " + where + ", then a nest " + juce::String (levels) + " deep",
                               stateBlockFromText (xml) });
        }
    }

    // Overlong inputs are raw bytes and go through the byte form of the block builder.
    for (const auto& [what, bytes] : overlongInputs())
    {
        EXPECT_LE (bytes.size(), (size_t) quoril::state::maxBlockBytes);
        cases.push_back ({ "overlong " + what, stateBlockFromBytes (bytes) });
    }

    // The largest of the per-case times, each already the best of three runs as the printout says.
    double slowest = 0.0;

    for (const auto& [what, block] : cases)
    {
        SCOPED_TRACE (what);
        VH_QuorilAudioProcessor p;
        // Non-default values, index 8 and the name "Before" make any partial write show up in the
        // checks below.
        randomise (p, 5);
        p.currentPresetIndex = 8;
        p.setCurrentPresetName ("Before");
        const auto before = allValues (p);

        const auto elapsed = shortestTimeMs ([&] { p.setStateInformation (block.getData(), (int) block.getSize()); });
        slowest = std::max (slowest, elapsed);

        EXPECT_LT (elapsed, stallBoundMs);  // a bound for a stall, not a measure of speed
        EXPECT_EQ (allValues (p), before);
        EXPECT_EQ (p.currentPresetIndex.load(), 8);
        EXPECT_EQ (p.getCurrentPresetName(), juce::String ("Before"));
    }

    std::cout << "refusal of a malformed block, slowest case (best of three runs): " << slowest << " ms" << std::endl;

    VH_QuorilAudioProcessor p;
    // Checked after the loop on a fresh processor, so "Tamsk Bass" is the default name.
    p.setStateInformation (nullptr, 100);  // a null pointer with a size is ignored too
    EXPECT_EQ (p.getCurrentPresetName(), juce::String ("Tamsk Bass"));
}

// Blocks that are unusual but readable: each one must set glide to 0.25 and yield the listed index
// and name.
TEST (HostState, AcceptsOddButReadableBlocks)
{
    // index and name are what the processor holds afterwards; "Tamsk Bass" is the fresh default,
    // kept when the block gives no name.
    struct Case { const char* what; juce::String xml; int index; const char* name; };
    const Case cases[] = {
        { "lower-case root", "<parameters currentPresetIndex=\"4\" currentPresetName=\"Lower\"><PARAM id=\"glide\" value=\"0.25\"/></parameters>", 4, "Lower" },
        { "no index or name", "<PARAMETERS><PARAM id=\"glide\" value=\"0.25\"/></PARAMETERS>", 0, "Tamsk Bass" },
        { "index 99", "<PARAMETERS currentPresetIndex=\"99\"><PARAM id=\"glide\" value=\"0.25\"/></PARAMETERS>", 99, "Tamsk Bass" },
        { "index -3", "<PARAMETERS currentPresetIndex=\"-3\"><PARAM id=\"glide\" value=\"0.25\"/></PARAMETERS>", -3, "Tamsk Bass" },
        { "index 12abc", "<PARAMETERS currentPresetIndex=\" 12abc\"><PARAM id=\"glide\" value=\"0.25\"/></PARAMETERS>", 12, "Tamsk Bass" },
        { "index abc", "<PARAMETERS currentPresetIndex=\"abc\"><PARAM id=\"glide\" value=\"0.25\"/></PARAMETERS>", 0, "Tamsk Bass" },
        { "index +5", "<PARAMETERS currentPresetIndex=\"+5\"><PARAM id=\"glide\" value=\"0.25\"/></PARAMETERS>", 5, "Tamsk Bass" },
        { "index beyond int", "<PARAMETERS currentPresetIndex=\"-99999999999\"><PARAM id=\"glide\" value=\"0.25\"/></PARAMETERS>",
          std::numeric_limits<int>::min(), "Tamsk Bass" },
        { "pretty-printed with text", "<PARAMETERS>\n  text <PARAM id=\"glide\" value=\"0.25\"/>\n</PARAMETERS>", 0, "Tamsk Bass" },
        { "close tags in a comment, an instruction, CDATA and a value", "<PARAMETERS <!-- \" --> v=\"</></>\"><?p </>?>"
          "<![CDATA[</>]]><!--</></>--><PARAM id=\"glide\" value=\"0.25\"/></PARAMETERS>", 0, "Tamsk Bass" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VH_QuorilAudioProcessor p;
        const auto block = stateBlockFromText (c.xml);
        p.setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_FLOAT_EQ (getPlain (p, "glide"), 0.25f);
        // The index is read as a leading integer: " 12abc" gives 12, "abc" gives 0, and a value
        // below int's range clamps to int's minimum.
        EXPECT_EQ (p.currentPresetIndex.load(), c.index);
        EXPECT_EQ (p.getCurrentPresetName(), juce::String (c.name));
    }

    // A length field beyond the data: the text runs to the end of the data.
    VH_QuorilAudioProcessor source;
    setPlain (source, "glide", 0.5f);
    auto block = saveState (source);
    // Element 1 of a uint32 view is the length field; 2^30 is far past the block's end.
    static_cast<juce::uint32*> (block.getData())[1] = 1u << 30;
    VH_QuorilAudioProcessor p;
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (getPlain (p, "glide"), 0.5f);
}

TEST (HostState, WideBlocksRestoreQuicklyAndWhatIsSavedThenReadsBack)
{
    // 1,024 copies of code point U+1F600, the expected name when it is written as references.
    const auto emoji = repeatedCharacter (0x1f600, 1024);
    // The kept form of the 5,000-character name: the same character cut to maxNameCharacters.
    const auto cutName = repeatedCharacter (0xe9, quoril::state::maxNameCharacters);
    // Only inputs named here are accepted, each with the name it must leave; every other wide
    // input must be refused whole.
    const std::map<juce::String, juce::String> acceptedWithName {
        { "a name of 5,000 x e-acute", cutName },
        { "a name of 1,024 characters written as references", emoji },
        { "2,000 children naming one parameter", "Tamsk Bass" },  // a state without a name
        { "every bound reached at once, 2,000 children naming one parameter", juce::String::repeatedString ("x<", 512) },
    };
    double slowest = 0.0;

    for (const auto& [what, bytes] : wideInputs ("currentPresetName"))
    {
        SCOPED_TRACE (what);
        const auto block = stateBlockFromBytes (bytes);
        // The text, size minus the 9 bytes of header and closing zero, stays within the limit, so
        // each outcome comes from parsing.
        ASSERT_LE (block.getSize() - 9, (size_t) quoril::state::maxBlockBytes);

        VH_QuorilAudioProcessor p;
        randomise (p, 8);
        p.setCurrentPresetName ("Before");
        const auto before = allValues (p);

        const auto elapsed = shortestTimeMs ([&] { p.setStateInformation (block.getData(), (int) block.getSize()); });
        slowest = std::max (slowest, elapsed);
        EXPECT_LT (elapsed, 200.0 * timeScale);

        const auto accepted = acceptedWithName.find (what);

        // A refused block leaves the random values and the name "Before".
        if (accepted == acceptedWithName.end())
        {
            EXPECT_EQ (allValues (p), before);
            EXPECT_EQ (p.getCurrentPresetName(), juce::String ("Before"));
        }
        else
        {
            EXPECT_FLOAT_EQ (getPlain (p, "glide"), 0.25f);
            // p was randomised, so drive at 0.0 shows that a parameter missing from the block goes
            // back to its default; only the 2,000-children inputs set it to 0.5.
            EXPECT_FLOAT_EQ (getPlain (p, "drive"), what.contains ("2,000 children") ? 0.5f : 0.0f);
            EXPECT_EQ (p.getCurrentPresetName(), accepted->second);
        }

        // Saved again quickly, small, and read back whole by a fresh instance.
        juce::MemoryBlock saved;
        // Whatever was restored saves within the same time bound and under 16u << 10 = 16,384
        // bytes.
        EXPECT_LT (shortestTimeMs ([&] { saved = saveState (p); }), 200.0 * timeScale);
        EXPECT_LT (saved.getSize(), 16u << 10);

        // A fresh instance with other random values must read back every value and the name from
        // that save.
        VH_QuorilAudioProcessor fresh;
        randomise (fresh, 9);
        fresh.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (allValues (fresh), allValues (p));
        EXPECT_EQ (fresh.getCurrentPresetName(), p.getCurrentPresetName());
    }

    std::cout << "restore of a wide block, slowest case (best of three runs): " << slowest << " ms" << std::endl;
}

// A block full of extras: unknown root attributes, an extra attribute and a child on a PARAM, a
// wrong tag, an unknown id, a PARAM without id and a stray element.
TEST (HostState, OnlyWhatThePlugInWritesIsKept)
{
    VH_QuorilAudioProcessor p;
    const auto block = stateBlockFromText ("<PARAMETERS junk=\"1\" currentPresetName=\"Kept\" presetName=\"x\" currentPresetIndex=\"4\">"
                                           "<PARAM id=\"glide\" value=\"0.1\" extra=\"1\"><inner/></PARAM>"
                                           "<OTHER id=\"glide\" value=\"0.25\"/><PARAM id=\"nothing\" value=\"1\"/><PARAM/>"
                                           "<STRAY/></PARAMETERS>");
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (getPlain (p, "glide"), 0.25f);  // the last child that names it, as the parameter tree follows

    const auto saved = saveState (p);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);

    // The index and the name keep the order they came in; nothing else is on the root.
    ASSERT_EQ (xml->getNumAttributes(), 2);
    // The presetName, junk and other root attributes are dropped, leaving the two the processor
    // writes.
    EXPECT_EQ (xml->getAttributeName (0), juce::String ("currentPresetName"));
    EXPECT_EQ (xml->getAttributeValue (0), juce::String ("Kept"));
    EXPECT_EQ (xml->getAttributeName (1), juce::String ("currentPresetIndex"));
    EXPECT_EQ (xml->getAttributeValue (1), juce::String ("4"));

    // One child per parameter: the unknown id, the id-less PARAM and the stray elements are gone.
    ASSERT_EQ (xml->getNumChildElements(), quoril::param::count);

    for (const auto* child : xml->getChildIterator())
    {
        // Every child is a plain PARAM with id as its first attribute and no children.
        EXPECT_EQ (child->getTagName(), juce::String ("PARAM"));
        EXPECT_EQ (child->getAttributeName (0), juce::String ("id"));
        EXPECT_LE (child->getNumAttributes(), 2);  // the framework writes no value for a parameter it added
        EXPECT_EQ (child->getNumChildElements(), 0);
    }
}

// Parameters are moved off their defaults first, so a default afterwards shows that a value was
// replaced rather than kept.
TEST (HostState, BadAndMissingValuesFallBackToDefaults)
{
    VH_QuorilAudioProcessor p;
    setPlain (p, "filter_cutoff", 300.0f);
    setPlain (p, "drive", 0.7f);
    setPlain (p, "glide", 0.3f);
    setPlain (p, "osc1_wave", 2.0f);

    // Values that are not numbers, not finite, beyond float's range or out of range, a PARAM with
    // no value, and an unknown id.
    const auto block = stateBlockFromText ("<PARAMETERS>"
                                      "<PARAM id=\"filter_cutoff\" value=\"nan\"/>"
                                      "<PARAM id=\"drive\" value=\"banana\"/>"
                                      "<PARAM id=\"note_repeat_rate\" value=\"inf\"/>"
                                      "<PARAM id=\"lfo_division\" value=\"1e39\"/>"
                                      "<PARAM id=\"osc1_coarse\" value=\"99\"/>"
                                      "<PARAM id=\"filter_reso\" value=\"5e-344999998\"/>"
                                      "<PARAM id=\"master_vol\"/>"
                                      "<PARAM id=\"no_such_parameter\" value=\"1\"/>"
                                      "</PARAMETERS>");
    p.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_FLOAT_EQ (getPlain (p, "filter_cutoff"), 8000.0f);   // default
    EXPECT_FLOAT_EQ (getPlain (p, "drive"), 0.0f);              // default
    EXPECT_FLOAT_EQ (getPlain (p, "note_repeat_rate"), 3.0f);   // default
    EXPECT_FLOAT_EQ (getPlain (p, "lfo_division"), 3.0f);       // default
    // 99 is a finite number, so it is kept but clamped to the top of the range, 24.
    EXPECT_FLOAT_EQ (getPlain (p, "osc1_coarse"), 24.0f);       // clamped to the range
    EXPECT_FLOAT_EQ (getPlain (p, "filter_reso"), 0.0f);        // a huge exponent reads as its value
    EXPECT_FLOAT_EQ (getPlain (p, "master_vol"), 0.0f);         // no value: default
    // glide is absent from the block, so it returns to its default instead of keeping 0.3.
    EXPECT_FLOAT_EQ (getPlain (p, "glide"), 0.0f);              // not in the block: default
    EXPECT_FLOAT_EQ (getPlain (p, "osc1_wave"), 0.0f);          // default
}

// The number readers used by the restore, tested directly.
TEST (HostState, ParsersFollowTheirRules)
{
    using namespace quoril::state;

    // Leading spaces and a sign are allowed, reading stops at the first non-digit, and values
    // beyond int clamp: "2147483648" gives int's maximum.
    const std::pair<const char*, int> ints[] = {
        { "99", 99 }, { "-3", -3 }, { "12abc", 12 }, { "abc", 0 }, { "  7", 7 }, { "+5", 5 }, { "", 0 },
        { "-2147483648", std::numeric_limits<int>::min() }, { "2147483648", std::numeric_limits<int>::max() },
    };
    for (const auto& [text, expected] : ints)
        EXPECT_EQ (parseLeadingInt (text), expected) << text;

    // The whole text must be a number, apart from surrounding spaces: " 0.25 " passes, "1.0x" and
    // "1e" fail.
    double v = 0.0;
    EXPECT_TRUE (parseFiniteNumber (" 0.25 ", v));
    EXPECT_DOUBLE_EQ (v, 0.25);
    EXPECT_TRUE (parseFiniteNumber ("5e-344999998", v));  // underflows to 0: finite
    EXPECT_EQ (v, 0.0);
    EXPECT_TRUE (parseFiniteNumber ("-1e3", v));
    // "1e39" fails while "3.4e38" passes below, so the finite bound lies between them, near
    // float's largest value.
    for (const auto* bad : { "nan", "inf", "-inf", "1e39", "", "1.0x", "0x", "abc", "0x10", "1e", ".", "-", "1,5" })
        EXPECT_FALSE (parseFiniteNumber (bad, v)) << bad;

    // Read by hand, not by the C library, whose decimal separator follows the locale.
    const std::pair<const char*, double> numbers[] = {
        { "+5", 5.0 }, { ".5", 0.5 }, { "5.", 5.0 }, { "-0.125e2", -12.5 }, { "1E-2", 0.01 },
        { "3.4e38", 3.4e38 },
    };
    for (const auto& [text, expected] : numbers)
    {
        EXPECT_TRUE (parseFiniteNumber (text, v)) << text;
        EXPECT_DOUBLE_EQ (v, expected) << text;
    }

    // Too small to represent, with or without an exponent: 0.
    EXPECT_TRUE (parseFiniteNumber ("0." + juce::String::repeatedString ("0", 400) + "1", v));
    // 400 zeros before the 1 make a value too small to represent, which reads as 0 and not as a
    // failure.
    EXPECT_EQ (v, 0.0);
    EXPECT_TRUE (parseFiniteNumber ("-12e-400", v));
    EXPECT_EQ (v, 0.0);

    // A preset file's value: the leading number, 0 for no number, false when not finite.
    const std::tuple<const char*, bool, double> leading[] = {
        { "12abc", true, 12.0 }, { "abc", true, 0.0 }, { "", true, 0.0 }, { "  -3.5 dB", true, -3.5 },
        { "1e3", true, 1000.0 }, { "1e", true, 1.0 }, { "1e999999999999999999", false, 0.0 },
        { "nan", false, 0.0 }, { "-Infinity", false, 0.0 }, { "1e39", false, 0.0 },
    };
    // Unlike parseFiniteNumber, a text without a leading number gives true and 0, and a dangling
    // exponent is dropped: "1e" reads as 1.
    for (const auto& [text, finite, expected] : leading)
    {
        // -1 is set first, so a result left unwritten can't pass as 0.
        v = -1.0;
        EXPECT_EQ (readLeadingNumber (text, v), finite) << text;
        if (finite)
        {
            EXPECT_DOUBLE_EQ (v, expected) << text;
        }
    }

    // Tags inside attribute values don't count: a, c and d give depth 3; the declaration and the
    // comment add nothing below.
    EXPECT_EQ (elementDepth ("<a><b x=\"<c>\"/><c><d/></c></a>"), 3);
    EXPECT_EQ (elementDepth ("<?xml version=\"1.0\"?> <!-- c --> <PARAMETERS/>"), 1);
}
