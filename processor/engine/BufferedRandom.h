/*
    The voice's random sources: a juce::Random whose values are drawn ahead in
    runs of 64, so the per-sample chain reads a buffer instead of calling into
    the framework's compiled code (a call in the middle of the chain makes the
    compiler spill every register it holds).

    The values come out in the generator's own order, so a source seeded with
    setSeed gives exactly the sequence juce::Random gives from that seed; only
    the generator itself runs up to a run ahead of what has been read.
*/
#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace quoril
{

class BufferedRandom
{
public:
    /** Seeded randomly, as a default-constructed juce::Random is. */
    BufferedRandom() = default;

    /** Restarts the sequence from the seed; values drawn ahead are dropped. */
    void setSeed (juce::int64 newSeed) noexcept
    {
        random.setSeed (newSeed);
        next = runLength;
    }

    /** The next value of juce::Random::nextFloat, in [0, 1). */
    float nextFloat() noexcept
    {
        if (next == runLength)
            refill();

        return values[(size_t) next++];
    }

private:
    static constexpr int runLength = 64;

    void refill() noexcept
    {
        for (auto& v : values)
            v = random.nextFloat();

        next = 0;
    }

    juce::Random random;
    std::array<float, runLength> values {};
    int next = runLength;
};

} // namespace quoril
