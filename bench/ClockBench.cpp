// Times the arpeggiator and the note repeat alone on a bare voice (whose sound
// is not rendered), one second of audio at 48 kHz in 512-sample blocks, on a held
// chord. "realtime" is seconds of audio per second of wall time: how many times
// faster than real time the two clocks run on one core. (processBlock with both
// clocks and the voice is timed in ProcessBlockBench.cpp.)
#include "processor/engine/NoteRepeat.h"
#include "processor/engine/StepArp.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocksPerSecond = (int) (sampleRate / blockSize);

void BM_ClocksAlone (benchmark::State& state)
{
    quoril::BlockSnapshot snapshot;
    snapshot.stepArpOn = true;
    snapshot.stepArpRate = 6;         // thirty-seconds
    snapshot.stepArpSwing = 40.0f;
    snapshot.stepArpOctaves = 4;
    snapshot.stepArpDirection = 5;
    snapshot.noteRepeatOn = true;
    snapshot.noteRepeatRate = 7;      // 1/64
    snapshot.noteRepeatOctave = 3;

    quoril::HostContext host;
    quoril::MonoSynthEngine engine;
    quoril::StepArpState arp;
    quoril::NoteRepeatState repeat;
    engine.prepare (sampleRate);

    for (const int note : { 48, 52, 55, 59 })
        arp.noteOn (note);

    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            arp.beginBlock (snapshot, host, sampleRate, engine);
            repeat.beginBlock (snapshot, host, sampleRate);

            for (int s = 0; s < blockSize; ++s)
            {
                arp.processSample (engine);
                repeat.processSample (engine, s);
            }
        }
        benchmark::DoNotOptimize (engine.currentFrequency);
    }

    state.counters["realtime"] = benchmark::Counter ((double) blocksPerSecond * blockSize / sampleRate,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK (BM_ClocksAlone)->Unit (benchmark::kMillisecond);
