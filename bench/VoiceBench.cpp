// Times the voice alone, one second of audio at 48 kHz in 512-sample blocks,
// the way the render drives it: the block's values once, then one call per sample.
// The "realtime" counter is seconds of audio rendered per second of wall time.
#include "processor/engine/MonoSynthEngine.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocksPerSecond = (int) (sampleRate / blockSize);

void renderVoice (benchmark::State& state, const quoril::BlockSnapshot& snapshot)
{
    quoril::MonoSynthEngine engine;
    engine.prepare (sampleRate);
    engine.seedRandom (1);

    const quoril::HostContext host;
    engine.prepareBlock (snapshot, host);
    engine.noteOn (45, snapshot.legato, snapshot.glide);

    double sink = 0.0;

    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            engine.prepareBlock (snapshot, host);

            for (int s = 0; s < blockSize; ++s)
            {
                const auto out = engine.processSample();
                sink += out.left + out.right;
            }
        }
        benchmark::DoNotOptimize (sink);
    }

    state.counters["realtime"] = benchmark::Counter ((double) blocksPerSecond * blockSize / sampleRate,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

void BM_VoiceDefaultSound (benchmark::State& state)
{
    renderVoice (state, quoril::BlockSnapshot {});
}

void BM_VoiceWorstCase (benchmark::State& state)
{
    // Two unison voices of triangles and squares (two residuals each), drift on every
    // voice, the sub oscillator, pink noise, and an LFO on all three destinations.
    quoril::BlockSnapshot s;
    s.unison = 2;
    s.spread = 1.0f;
    s.osc1Wave = 2;
    s.osc2Wave = 1;
    s.drift = 1.0f;
    s.glide = 0.1f;
    s.subLevel = 0.8f;
    s.noiseLevel = 0.3f;
    s.noiseType = 1;
    s.lfoWave = 2;
    s.lfoDepth = 1.0f;
    s.lfoPitch = 0.1f;
    s.lfoFilter = 0.5f;
    s.lfoAmp = 0.5f;
    s.filterEnvAmt = 0.8f;
    s.fenvPitch = 12.0f;
    renderVoice (state, s);
}
} // namespace

BENCHMARK (BM_VoiceDefaultSound)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_VoiceWorstCase)->Unit (benchmark::kMillisecond);
