// Times the ladder pair and the chain from overdrive to soft clip, one stereo
// sample at a time as the voice runs them, at 48 kHz in 512-sample blocks.
// Counters: "realtime" is seconds of audio per second of wall time (times
// faster than real time on one core); "per_sample" is the time per stereo sample.
#include "BenchCommon.h"
#include "processor/engine/FilterAndOutput.h"
#include "tests/engine/ReferenceLadder.h"

#include <random>

namespace
{
using namespace quoril::bench;
constexpr int blockSize = usualBlockSize;
constexpr int blocksPerRun = 94;   // about one second
constexpr int samplesPerRun = blockSize * blocksPerRun;

struct Signals
{
    std::vector<double> left, right, cutoff, envelope, lfo;

    Signals()
    {
        std::mt19937 random (1);
        std::uniform_real_distribution<double> noise (-0.05, 0.05);

        for (int n = 0; n < samplesPerRun; ++n)
        {
            // Two detuned saws with a little noise; a cutoff swept by an envelope and an LFO.
            left.push_back (2.0 * std::fmod (n * 110.0 / sampleRate, 1.0) - 1.0 + noise (random));
            right.push_back (2.0 * std::fmod (n * 110.6 / sampleRate, 1.0) - 1.0 + noise (random));
            envelope.push_back (std::exp (-(double) (n % 12000) / 6000.0));
            lfo.push_back (std::sin (6.283185307179586 * 3.0 * n / sampleRate));
            cutoff.push_back (800.0 * std::pow (2.0, 3.0 * envelope.back() + lfo.back()));
        }
    }
};

// Built when the program starts, so that neither timings nor instruction counts
// of the benchmarks include it.
const Signals allSignals;

const Signals& signals()
{
    return allSignals;
}

void setCounters (benchmark::State& state)
{
    setRealtimeCounter (state, samplesPerRun);
    state.counters["per_sample"] = benchmark::Counter (samplesPerRun, benchmark::Counter::kIsIterationInvariantRate
                                                                          | benchmark::Counter::kInvert);
}

//==============================================================================
// The ladder pair alone. Argument 0: a fixed cutoff; 1: the cutoff moves every sample.
void BM_LadderPair (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    const auto& s = signals();
    const bool modulated = state.range (0) != 0;
    quoril::LadderFilter ladder;
    ladder.prepare (sampleRate);

    for (auto _ : state)
    {
        for (int n = 0; n < samplesPerRun; ++n)
        {
            const auto y = ladder.processSample (quoril::stereoLanes (s.left[(size_t) n], s.right[(size_t) n]),
                                                 modulated ? s.cutoff[(size_t) n] : 1200.0, 0.9);
            benchmark::DoNotOptimize (y);
        }
    }

    setCounters (state);
}

// The same work written plainly with std::tanh, one channel after the other: the baseline.
void BM_LadderPairPlainStdTanh (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    const auto& s = signals();
    const bool modulated = state.range (0) != 0;
    quoril::test::ReferenceLadder left { sampleRate }, right { sampleRate };

    for (auto _ : state)
    {
        for (int n = 0; n < samplesPerRun; ++n)
        {
            const auto cutoff = modulated ? s.cutoff[(size_t) n] : 1200.0;
            benchmark::DoNotOptimize (left.processSample (s.left[(size_t) n], cutoff, 0.9));
            benchmark::DoNotOptimize (right.processSample (s.right[(size_t) n], cutoff, 0.9));
        }
    }

    setCounters (state);
}

//==============================================================================
// The whole chain of the blocks, as the voice calls it. Kept out of line so a
// profiler can single it out.
[[gnu::noinline]] void renderChain (benchmark::State& state, quoril::BlockSnapshot settings, bool rampSubBoost)
{
    juce::ScopedNoDenormals noDenormals;
    const auto& s = signals();
    quoril::FilterAndOutput chain;
    chain.prepare (sampleRate);

    for (auto _ : state)
    {
        for (int block = 0; block < blocksPerRun; ++block)
        {
            // The sub boost swings between 0 and 12 dB every block: its 10 ms ramp and the
            // shelf redesigns run through 480 of every 512 samples.
            if (rampSubBoost)
                settings.subBoost = block % 2 == 0 ? 12.0f : 0.0f;

            chain.setParameters (settings);

            for (int i = 0; i < blockSize; ++i)
            {
                const auto n = (size_t) (block * blockSize + i);
                double left = s.left[n], right = s.right[n];
                chain.processOverdrive (left, right);
                const auto filtered = chain.processFilter (left, right, 45, s.envelope[n], s.lfo[n]);
                benchmark::DoNotOptimize (chain.processOutput (filtered, 0.8, s.lfo[n], 1.0));
            }
        }
    }

    setCounters (state);
}

// The parameter defaults: filter envelope amount 0.5 (the cutoff moves every sample
// while the envelope does), key tracking 0.5, bass lock on at 0.5, all else neutral.
void BM_ChainDefaultSound (benchmark::State& state)
{
    renderChain (state, quoril::BlockSnapshot {}, false);
}

// The worst-case patch: every stage on and the cutoff modulated by envelope and LFO.
void BM_ChainWorstCase (benchmark::State& state)
{
    renderChain (state, worstCaseSnapshot(), true);
}
} // namespace

BENCHMARK (BM_LadderPair)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_LadderPairPlainStdTanh)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ChainDefaultSound)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ChainWorstCase)->Unit (benchmark::kMicrosecond);
