// Times the arpeggiator and the note repeat alone on a bare voice (whose sound
// is not rendered), about one second of audio in 512-sample blocks per
// iteration, on a held chord. (processBlock with both clocks and the voice is
// timed in ProcessBlockBench.cpp.)
#include "BenchCommon.h"
#include "processor/engine/NoteRepeat.h"
#include "processor/engine/StepArp.h"

namespace
{
using namespace quoril::bench;
constexpr int blockSize = usualBlockSize;

void BM_ClocksAlone (benchmark::State& state)
{
    quoril::BlockSnapshot snapshot;
    snapshot.stepArpOn = true;
    snapshot.stepArpRate = 6;         // thirty-seconds
    snapshot.stepArpSwing = 40.0f;
    snapshot.stepArpOctaves = 4;
    snapshot.stepArpDirection = (int) quoril::ArpDirection::upThroughKeys;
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
        for (int b = 0; b < blocksPerSecond (blockSize); ++b)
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

    setRealtimeCounter (state, blocksPerSecond (blockSize) * blockSize);
}

} // namespace

BENCHMARK (BM_ClocksAlone)->Unit (benchmark::kMillisecond);
