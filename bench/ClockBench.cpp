// Times the arpeggiator and the note repeat: the two clocks alone on a bare
// voice, and processBlock with both running on a held chord, over one second
// of audio at 48 kHz in 512-sample blocks. "realtime" is seconds of audio per
// second of wall time: how many times faster than real time it runs on one core.
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocksPerSecond = (int) (sampleRate / blockSize);

void reportRealtime (benchmark::State& state)
{
    state.counters["realtime"] = benchmark::Counter ((double) blocksPerSecond * blockSize / sampleRate,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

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
                arp.advance (engine);
                repeat.advance (engine, s);
            }
        }
        benchmark::DoNotOptimize (engine.currentFrequency);
    }

    reportRealtime (state);
}

void BM_ProcessBlockArpAndRepeat (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VH_QuorilAudioProcessor p;

    for (const auto& [id, value] : std::initializer_list<std::pair<const char*, float>> {
             { "step_arp_on", 1.0f }, { "step_arp_rate", 6.0f }, { "step_arp_swing", 40.0f },
             { "step_arp_octaves", 4.0f }, { "step_arp_direction", 5.0f },
             { "note_repeat_on", 1.0f }, { "note_repeat_rate", 7.0f }, { "note_repeat_octave", 3.0f } })
    {
        auto* parameter = p.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    p.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (const int note : { 48, 52, 55, 59 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);
    p.processBlock (buffer, midi);

    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            midi.clear();
            p.processBlock (buffer, midi);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRealtime (state);
}
} // namespace

BENCHMARK (BM_ClocksAlone)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProcessBlockArpAndRepeat)->Unit (benchmark::kMillisecond);
