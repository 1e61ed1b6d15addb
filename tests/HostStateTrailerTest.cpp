// The component state as the bundle's VST3 wrapper reads it from a host: the
// wrapper's own trailer (a zero word, a small tree holding its bypass, the tree's
// size, "JUCEPrivateData") at the end of the plug-in's block. Sizes and trees that
// do not fit the block must never be followed; trailers the wrapper writes read
// as they always have.
#include "HostedStates.h"
#include "test-host/MessageLoop.h"
#include "quoril-host/PluginHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

using namespace quoril::host;
using namespace quoril::test;

namespace
{
const juce::String privateDataMagic ("JUCEPrivateData");

void restoreComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& componentState)
{
    const auto hostState = hostStateHolding (componentState);
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
    runMessageLoop (20);
}

juce::MemoryBlock componentStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    return componentStateIn (hostState);
}

// Random values, as automation leaves them (switches and choices between their
// steps), then the instance's own state restored, so that the host sees each value
// as any restore leaves it.
void setValues (juce::AudioPluginInstance& plugin, juce::int64 seed, bool bypassed)
{
    juce::Random random (seed);

    for (int i = 0; i < numHostParameters; ++i)
        plugin.getParameters()[i]->setValueNotifyingHost (random.nextFloat());

    plugin.getBypassParameter()->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
    runMessageLoop (20);
    restoreComponentState (plugin, componentStateOf (plugin));
}

juce::MemoryBlock joined (std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryBlock all;

    for (const auto& part : parts)
        all.append (part.getData(), part.getSize());

    return all;
}

juce::MemoryBlock bytes (const std::vector<uint8_t>& list) { return { list.data(), list.size() }; }

/** What a trailer ends with: the size (64-bit little-endian) and the magic. */
juce::MemoryBlock trailerEnd (uint64_t size)
{
    juce::MemoryOutputStream out;
    out.writeInt64 ((juce::int64) size);
    out << privateDataMagic;
    return out.getMemoryBlock();
}

/** A trailer as the wrapper writes it: zero word, tree, the tree's size, magic. */
juce::MemoryBlock trailerHolding (const juce::MemoryBlock& tree)
{
    return joined ({ juce::MemoryBlock (8, true), tree, trailerEnd (tree.getSize()) });
}

/** The tree the wrapper keeps its bypass in, written by the framework's own tree writer. */
juce::MemoryBlock bypassTree (bool bypassed)
{
    juce::ValueTree tree (privateDataMagic);
    tree.setProperty ("Bypass", bypassed, nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

/** A tree in the stream form of the framework's tree writer, from raw parts. */
juce::MemoryBlock rawTree (std::initializer_list<juce::MemoryBlock> afterName)
{
    juce::MemoryOutputStream out;
    out.writeString (privateDataMagic);
    return joined ({ out.getMemoryBlock(), joined (afterName) });
}

juce::MemoryBlock compressedInt (int value)
{
    juce::MemoryOutputStream out;
    out.writeCompressedInt (value);
    return out.getMemoryBlock();
}
} // namespace

TEST (HostStateTrailer, SizesThatDoNotFitTheBlockAreRefusedWithoutHarm)
{
    // The good state: random values, bypass on, saved by the bundle itself.
    auto source = loadBundle();
    ASSERT_NE (source, nullptr);
    setValues (*source, 21, true);
    const auto goodState = componentStateOf (*source);
    const auto goodValues = hostValuesWithBypass (*source);

    // The plug-in's own block alone (the good state up to the wrapper's trailer).
    const juce::MemoryBlock ownBlock (goodState.getData(), goodState.getSize() - trailerHolding (bypassTree (true)).getSize());
    ASSERT_EQ (juce::String::fromUTF8 (static_cast<const char*> (ownBlock.getData()), 4), "VC2!");

    struct Before
    {
        const char* what;
        juce::MemoryBlock data;
        bool carriesTheGoodState;
    };

    const std::vector<Before> befores = {
        { "nothing", {}, false },
        { "a zero word", juce::MemoryBlock (8, true), false },
        { "16 bytes of anything", bytes ({ 'Q', 'r', 'l', 0xff, 0x80, 0, 7, '<', '>', 'x', 0xc0, 1, 2, 3, 4, 5 }), false },
        { "the plug-in's own block", ownBlock, true },
        { "a good state with its trailer", goodState, true },
    };

    for (const auto& before : befores)
    {
        const auto dataSize = (uint64_t) before.data.getSize();
        const std::vector<uint64_t> sizes = { 0, 1, dataSize, dataSize + 1, uint64_t (1) << 30, uint64_t (1) << 63,
                                              std::numeric_limits<uint64_t>::max() };

        for (const auto size : sizes)
        {
            SCOPED_TRACE (juce::String ("trailer size ") + juce::String ((juce::uint64) size) + " after " + before.what);

            auto plugin = loadBundle();
            ASSERT_NE (plugin, nullptr);
            setValues (*plugin, 5, false);
            const auto valuesBefore = hostValuesWithBypass (*plugin);

            restoreComponentState (*plugin, joined ({ before.data, trailerEnd (size) }));
            const auto seen = hostValuesWithBypass (*plugin);

            // The plug-in's block, when there is one, still reads; the trailer decides nothing.
            for (int i = 0; i < numHostParameters; ++i)
                EXPECT_EQ (seen[(size_t) i], (before.carriesTheGoodState ? goodValues : valuesBefore)[(size_t) i]) << i;

            EXPECT_EQ (seen.back(), valuesBefore.back()) << "bypass";

            // The instance takes a good state afterwards, every value and the bypass.
            restoreComponentState (*plugin, goodState);
            EXPECT_EQ (hostValuesWithBypass (*plugin), goodValues);
        }
    }
}

TEST (HostStateTrailer, TreesOtherThanTheWrappersOwnAreRefusedWithoutHarm)
{
    const auto property = [] (const char* name, const juce::MemoryBlock& value)
    {
        juce::MemoryOutputStream out;
        out.writeString (name);
        return joined ({ out.getMemoryBlock(), value });
    };

    // Values in the stream form of the framework's var: size, marker, contents.
    const auto yes = bytes ({ 1, 1, 2 });
    const auto one = bytes ({ 1, 5, 1, 1, 0, 0, 0, 0 });
    const auto twoGigabytes = joined ({ compressedInt (0x7fffffff), bytes ({ 8 }) });
    const auto noChildren = compressedInt (0);
    const auto whole = bypassTree (true);

    // Every tree below says "bypassed" to the framework's general tree reader, or
    // holds counts and sizes that reader would trust.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> trees = {
        { "2^31 - 1 properties", rawTree ({ compressedInt (0x7fffffff), property ("Bypass", yes) }) },
        { "a 2 GB binary value", rawTree ({ compressedInt (2), property ("Bypass", yes), property ("x", twoGigabytes), noChildren }) },
        { "arrays nested 20,000 deep", [&] {
              juce::MemoryOutputStream nest;
              for (int i = 0; i < 20000; ++i)
                  nest << bytes ({ 1, 2, 7, 1, 1 });  // a var of two bytes: an array of one var
              return rawTree ({ compressedInt (1), property ("x", nest.getMemoryBlock()), noChildren });
          }() },
        { "2^31 - 1 children", rawTree ({ compressedInt (1), property ("Bypass", yes), compressedInt (0x7fffffff) }) },
        { "a child", rawTree ({ compressedInt (1), property ("Bypass", yes), compressedInt (1), bypassTree (false) }) },
        { "a bypass that is a number", rawTree ({ compressedInt (1), property ("Bypass", one), noChildren }) },
        { "another name", [&] {
              auto tree = whole;
              static_cast<char*> (tree.getData())[0] = 'X';
              return tree;
          }() },
        { "bytes after the tree", joined ({ whole, bytes ({ 0 }) }) },
        { "the tree cut short", juce::MemoryBlock (whole.getData(), whole.getSize() - 2) },
    };

    auto source = loadBundle();
    ASSERT_NE (source, nullptr);
    setValues (*source, 22, false);
    const auto goodState = componentStateOf (*source);
    const auto goodValues = hostValuesWithBypass (*source);
    const juce::MemoryBlock ownBlock (goodState.getData(), goodState.getSize() - trailerHolding (bypassTree (false)).getSize());

    for (const auto& [what, tree] : trees)
    {
        SCOPED_TRACE (what);

        auto plugin = loadBundle();
        ASSERT_NE (plugin, nullptr);

        // After the plug-in's own block, with a tree that says "bypassed": the block reads, the bypass stays off.
        restoreComponentState (*plugin, joined ({ ownBlock, trailerHolding (tree) }));
        EXPECT_EQ (hostValuesWithBypass (*plugin), goodValues);
    }
}

TEST (HostStateTrailer, TrailersAsTheWrapperWritesThemReadAsBefore)
{
    for (const juce::int64 seed : { 1, 2, 3, 4 })
    {
        const bool bypassed = seed % 2 == 1;
        SCOPED_TRACE ("seed " + juce::String (seed) + (bypassed ? ", bypassed" : ", not bypassed"));

        auto source = loadBundle();
        ASSERT_NE (source, nullptr);
        setValues (*source, seed, bypassed);
        const auto saved = componentStateOf (*source);
        const auto expected = hostValuesWithBypass (*source);
        ASSERT_EQ (expected.back(), bypassed ? 1.0f : 0.0f);

        // What the bundle saves ends in the trailer of its earlier builds, byte for byte.
        const auto trailer = trailerHolding (bypassTree (bypassed));
        ASSERT_GT (saved.getSize(), trailer.getSize());
        const juce::MemoryBlock savedTrailer (static_cast<const char*> (saved.getData()) + saved.getSize() - trailer.getSize(),
                                              trailer.getSize());
        EXPECT_EQ (savedTrailer, trailer);

        // A fresh instance, and one holding other values and the other bypass, read all 126 back.
        auto fresh = loadBundle();
        ASSERT_NE (fresh, nullptr);
        restoreComponentState (*fresh, saved);
        EXPECT_EQ (hostValuesWithBypass (*fresh), expected);

        setValues (*fresh, seed + 100, ! bypassed);
        restoreComponentState (*fresh, saved);
        EXPECT_EQ (hostValuesWithBypass (*fresh), expected);

        // A block and a trailer put together by hand, as earlier builds wrote them.
        auto other = loadBundle();
        ASSERT_NE (other, nullptr);
        setValues (*other, seed + 200, ! bypassed);
        const juce::MemoryBlock ownBlock (saved.getData(), saved.getSize() - trailer.getSize());
        restoreComponentState (*other, joined ({ ownBlock, trailer }));
        EXPECT_EQ (hostValuesWithBypass (*other), expected);

        // A trailer without a tree (the wrapper writes none when a plug-in has a bypass of its own).
        setValues (*other, seed + 300, ! bypassed);
        restoreComponentState (*other, joined ({ ownBlock, trailerHolding ({}) }));
        auto bypassUntouched = expected;
        bypassUntouched.back() = bypassed ? 0.0f : 1.0f;
        EXPECT_EQ (hostValuesWithBypass (*other), bypassUntouched);
    }
}
