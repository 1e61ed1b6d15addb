// Feeds thousands of damaged state blocks to the processor (random bytes, cuts,
// damaged numbers and markup, markup in overlong UTF-8): it must never crash,
// and every parameter must end finite and inside its range. Run it in
// the sanitizer build to catch memory and undefined-behaviour faults.
#include "TestHelpers.h"

#include <random>

using namespace quoril::test;

namespace
{
void expectAllParametersSane (VH_QuorilAudioProcessor& p)
{
    for (const auto& info : quoril::parameterTable())
    {
        const auto v = getPlain (p, info.id);
        ASSERT_TRUE (std::isfinite (v)) << info.id;
        ASSERT_GE (v, info.start) << info.id;
        ASSERT_LE (v, info.end) << info.id;
    }
}

juce::MemoryBlock mutate (const juce::MemoryBlock& original, std::mt19937& rng)
{
    auto block = original;
    const auto edits = 1 + (int) (rng() % 8);

    for (int e = 0; e < edits && block.getSize() > 9; ++e)
    {
        auto* bytes = static_cast<juce::uint8*> (block.getData());
        const auto size = block.getSize();
        const auto anywhere = (size_t) rng() % size;
        const auto inText = 8 + (size_t) rng() % (size - 8);

        switch (rng() % 7)
        {
            case 0: bytes[anywhere] = (juce::uint8) rng(); break;                            // random byte
            case 1: bytes[anywhere] ^= (juce::uint8) (1u << (rng() % 8)); break;              // bit flip
            case 2: block.setSize (std::max<size_t> (1, anywhere), false); break;             // truncate
            case 3: bytes[inText] = (juce::uint8) "0123456789.-+eE"[rng() % 15]; break;       // damage a number
            case 4: bytes[inText] = (juce::uint8) "<>/\"=&;!?"[rng() % 9]; break;            // damage the markup
            case 5:                                                                          // overlong markup
                if (inText + 1 < size)
                {
                    const auto c = (juce::uint8) "<>/?-!"[rng() % 6];
                    bytes[inText] = (juce::uint8) (0xc0 | (c >> 6));
                    bytes[inText + 1] = (juce::uint8) (0x80 | (c & 0x3f));
                }
                break;
            default: break;
        }
    }

    return block;
}
} // namespace

TEST (StateFuzz, DamagedBlocksNeverCrashAndLeaveEveryParameterSane)
{
    VH_QuorilAudioProcessor source;
    juce::Random random (3);
    for (auto* parameter : source.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());

    juce::MemoryBlock good;
    source.getStateInformation (good);

    VH_QuorilAudioProcessor p;
    p.prepareToPlay (48000.0, 64);
    std::mt19937 rng (42);

    for (int i = 0; i < 10000; ++i)
    {
        const auto block = mutate (good, rng);
        p.setStateInformation (block.getData(), (int) block.getSize());

        if (i % 500 == 0)
        {
            expectAllParametersSane (p);
            ASSERT_TRUE (isClean (renderBlock (p, 64, midiOf ({ { juce::MidiMessage::noteOn (1, 60, 1.0f), 0 } }))));
        }
    }

    expectAllParametersSane (p);

    // Pure noise, of every small size.
    for (int size = 0; size < 64; ++size)
    {
        juce::MemoryBlock noise ((size_t) size);
        for (size_t k = 0; k < noise.getSize(); ++k)
            static_cast<juce::uint8*> (noise.getData())[k] = (juce::uint8) rng();
        if (size >= 4)
            static_cast<juce::uint32*> (noise.getData())[0] = 0x21324356;
        p.setStateInformation (noise.getData(), size);
    }

    expectAllParametersSane (p);
}
