// Times the voice alone, the way the render drives it: the block's values once,
// then one call per sample, over about one second of audio per iteration at each
// block size. (BenchCommon.h: rate, block sizes, the "realtime" counter.)
#include "BenchCommon.h"
#include "processor/engine/MonoSynthEngine.h"

namespace
{
using namespace quoril::bench;

void renderVoice (benchmark::State& state, const quoril::BlockSnapshot& snapshot)
{
    const auto blockSize = (int) state.range (0);
    quoril::MonoSynthEngine engine;
    engine.prepare (sampleRate);
    engine.seedRandom (1);

    const quoril::HostContext host;
    engine.prepareBlock (snapshot, host);
    engine.noteOn (45, snapshot.legato, snapshot.glide);

    double sink = 0.0;

    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerSecond (blockSize); ++b)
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

    setRealtimeCounter (state, blocksPerSecond (blockSize) * blockSize);
}

void BM_VoiceDefaultSound (benchmark::State& state)
{
    renderVoice (state, quoril::BlockSnapshot {});
}

void BM_VoiceWorstCase (benchmark::State& state)
{
    renderVoice (state, worstCaseSnapshot());
}
} // namespace

BENCHMARK (BM_VoiceDefaultSound)->Apply (withBlockSizes)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_VoiceWorstCase)->Apply (withBlockSizes)->Unit (benchmark::kMillisecond);
