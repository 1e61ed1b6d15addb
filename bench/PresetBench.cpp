// Times the preset work that runs on the message thread: applying a factory
// preset (55 parameter writes, then all 125 parameters reported to the host),
// listing a folder of user presets as the editor's box and menus do (the listing
// is kept between calls: files that did not change are not read again), and
// saving one over an existing file (written whole, synchronised to the disk,
// renamed over it).
// The "perFrame" counter is how many of them fit into one 33 ms editor frame.
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double editorFrameSeconds = 0.033;

/** A folder of a new name in the system's temporary folder (not created yet). */
juce::File freshPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("quoril-preset-bench-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
}

void BM_LoadFactoryPreset (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VH_QuorilAudioProcessor p;
    int index = 0;

    for (auto _ : state)
    {
        p.loadFactoryPreset (index);
        index = (index + 1) % 50;
    }

    state.counters["perFrame"] = benchmark::Counter (editorFrameSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ListUserPresets (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = freshPresetFolder();

    {
        VH_QuorilAudioProcessor p;
        p.getPresetManager().setUserPresetFolder (folder);
        for (int i = 0; i < state.range (0); ++i)
            p.saveUserPreset ("Preset " + juce::String (i), "User");
    }

    VH_QuorilAudioProcessor p;
    p.getPresetManager().setUserPresetFolder (folder);

    for (auto _ : state)
        benchmark::DoNotOptimize (p.getUserPresets());

    state.counters["perFrame"] = benchmark::Counter (editorFrameSeconds, benchmark::Counter::kIsIterationInvariantRate);
    folder.deleteRecursively();
}

void BM_SaveUserPreset (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = freshPresetFolder();

    VH_QuorilAudioProcessor p;
    p.getPresetManager().setUserPresetFolder (folder);

    for (auto _ : state)
        if (p.saveUserPreset ("Bass 1", "User").failed())
            state.SkipWithError ("the save failed");

    state.counters["perFrame"] = benchmark::Counter (editorFrameSeconds, benchmark::Counter::kIsIterationInvariantRate);
    folder.deleteRecursively();
}
} // namespace

BENCHMARK (BM_LoadFactoryPreset)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ListUserPresets)->Arg (10)->Arg (100)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SaveUserPreset)->Unit (benchmark::kMillisecond)->UseRealTime();  // most of it is waiting for the disk
