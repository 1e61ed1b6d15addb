// Times the editor on the message thread: opening the window (construction with
// its 55 bindings and the preset box's listing, then destruction), and one full
// repaint of the 1536 x 860 window with all its children into an image, at
// 100 % and 150 % and in each of the ten colour themes. The window repaints at
// most once per 33 ms timer tick; "perFrame" is how many of them fit into that
// frame (its inverse is the share of the frame one of them takes).
#include "editor/window/PluginEditor.h"
#include "tests/editor/EditorTestAccess.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double editorFrameSeconds = 0.033;

/** A processor whose user presets folder is empty, so the listing is the factory's only. */
struct BenchProcessor
{
    BenchProcessor()
    {
        processor.getPresetManager().setUserPresetFolder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                           .getNonexistentChildFile ("quoril-editor-bench", "", false));
    }

    VH_QuorilAudioProcessor processor;
};

benchmark::Counter perFrame()
{
    return benchmark::Counter (editorFrameSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_OpenAndCloseEditor (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    BenchProcessor p;

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.processor.createEditor());
        benchmark::DoNotOptimize (editor.get());
    }

    state.counters["perFrame"] = perFrame();
}

// Arguments: the scale in percent, the theme index.
void BM_RepaintEditor (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    BenchProcessor p;
    std::unique_ptr<juce::AudioProcessorEditor> created (p.processor.createEditor());
    auto& editor = dynamic_cast<VH_QuorilAudioProcessorEditor&> (*created);

    const auto scale = (float) state.range (0) / 100.0f;
    EditorTestAccess::applyTheme (editor, (int) state.range (1));

    // The window's own pixels: an opaque image of the scaled size, as a peer paints.
    juce::Image image (juce::Image::RGB, juce::roundToInt (1536 * scale), juce::roundToInt (860 * scale), false);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor.paintEntireComponent (g, true);
    }

    state.counters["perFrame"] = perFrame();
}

void repaintArguments (benchmark::internal::Benchmark* b)
{
    for (const int scale : { 100, 150 })
        for (int theme = 0; theme < 10; ++theme)
            b->Args ({ scale, theme });
}

} // namespace

BENCHMARK (BM_OpenAndCloseEditor)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RepaintEditor)->Apply (repaintArguments)->ArgNames ({ "scale", "theme" })->Unit (benchmark::kMillisecond);
