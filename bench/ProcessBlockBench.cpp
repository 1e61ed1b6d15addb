// Times processBlock over one second of audio at 48 kHz in 512-sample blocks.
// The "realtime" counter is seconds of audio rendered per second of wall time:
// how many times faster than real time the plug-in runs on one core.
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocksPerSecond = (int) (sampleRate / blockSize);

void setPlain (VH_QuorilAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void renderOneSecond (benchmark::State& state, VH_QuorilAudioProcessor& p)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (256);

    // A held note, set up outside the timed loop.
    midi.addEvent (juce::MidiMessage::noteOn (1, 45, 1.0f), 0);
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

    state.counters["realtime"] = benchmark::Counter ((double) blocksPerSecond * blockSize / sampleRate,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ProcessBlockDefaultSound (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VH_QuorilAudioProcessor p;
    p.prepareToPlay (sampleRate, blockSize);
    renderOneSecond (state, p);
}

void BM_ProcessBlockWorstCase (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VH_QuorilAudioProcessor p;

    for (const auto& [id, value] : std::initializer_list<std::pair<const char*, float>> {
             { "unison", 2.0f }, { "noise_level", 0.3f }, { "sub_level", 0.8f }, { "drift", 1.0f },
             { "lfo_filter", 0.5f }, { "lfo_pitch", 0.1f }, { "lfo_amp", 0.5f }, { "lfo_depth", 1.0f },
             { "filter_env_amt", 0.8f }, { "fenv_pitch", 12.0f }, { "filter_reso", 0.9f },
             { "drive", 0.7f }, { "overdrive", 0.6f }, { "limiter", 0.8f }, { "sub_boost", 9.0f },
             { "bass_lock_drive", 0.8f }, { "spread", 1.0f }, { "width", 180.0f }, { "glide", 0.1f } })
        setPlain (p, id, value);

    p.prepareToPlay (sampleRate, blockSize);
    renderOneSecond (state, p);
}

void BM_ProcessBlockArpAndRepeat (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VH_QuorilAudioProcessor p;

    // Thirty-second steps with swing and a four-octave walk, 1/64 repeats beside them.
    for (const auto& [id, value] : std::initializer_list<std::pair<const char*, float>> {
             { "step_arp_on", 1.0f }, { "step_arp_rate", 6.0f }, { "step_arp_swing", 40.0f },
             { "step_arp_octaves", 4.0f }, { "step_arp_direction", 2.0f },
             { "note_repeat_on", 1.0f }, { "note_repeat_rate", 7.0f }, { "note_repeat_octave", 3.0f } })
        setPlain (p, id, value);

    p.prepareToPlay (sampleRate, blockSize);
    renderOneSecond (state, p);
}
} // namespace

BENCHMARK (BM_ProcessBlockDefaultSound)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProcessBlockWorstCase)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProcessBlockArpAndRepeat)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
