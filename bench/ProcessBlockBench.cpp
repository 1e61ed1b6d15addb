// Times processBlock, the whole plug-in as a host runs it, over about one second
// of audio at 48 kHz per iteration, for the default sound (the sound the plug-in
// starts with) and the worst case:
//   - HeldNote: one note held throughout, at each block size;
//   - NoteStream: a new note every 0.25 s (the previous one released on the same
//     sample), as a player plays, in 512-sample blocks;
// and the arpeggiator and the note repeat at their busiest on a held note.
#include "BenchCommon.h"
#include "processor/PluginProcessor.h"

#include <memory>

namespace
{
using namespace quoril::bench;

enum class Sound { defaultSound, worstCase, arpAndRepeat };

void setPlain (VH_QuorilAudioProcessor& p, int index, float value)
{
    auto* parameter = p.apvts.getParameter (quoril::parameterId (index));
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

std::unique_ptr<VH_QuorilAudioProcessor> makeProcessor (Sound sound, int blockSize)
{
    auto p = std::make_unique<VH_QuorilAudioProcessor>();

    if (sound == Sound::worstCase)
    {
        for (const auto& [index, value] : worstCasePatch)
            setPlain (*p, index, value);
    }
    else if (sound == Sound::arpAndRepeat)
    {
        // Thirty-second steps with swing and a four-octave walk, 1/64 repeats beside them.
        using namespace quoril::param;
        for (const auto& [index, value] : std::initializer_list<std::pair<Index, float>> { { stepArpOn, 1.0f }, { stepArpRate, 6.0f }, { stepArpSwing, 40.0f },
                                            { stepArpOctaves, 4.0f }, { stepArpDirection, 2.0f }, { noteRepeatOn, 1.0f },
                                            { noteRepeatRate, 7.0f }, { noteRepeatOctave, 3.0f } })
            setPlain (*p, index, value);
    }

    p->prepareToPlay (sampleRate, blockSize);
    return p;
}

void heldNote (benchmark::State& state, Sound sound)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto blockSize = (int) state.range (0);
    const auto p = makeProcessor (sound, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (256);

    // The note goes down outside the timed loop.
    midi.addEvent (juce::MidiMessage::noteOn (1, 45, 1.0f), 0);
    p->processBlock (buffer, midi);

    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerSecond (blockSize); ++b)
        {
            midi.clear();
            p->processBlock (buffer, midi);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    setRealtimeCounter (state, blocksPerSecond (blockSize) * blockSize);
}

void noteStream (benchmark::State& state, Sound sound)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int blockSize = usualBlockSize;
    constexpr int noteSpacing = (int) (0.25 * sampleRate);
    constexpr int melody[] = { 45, 48, 52, 55, 57, 60, 55, 52 };
    const auto p = makeProcessor (sound, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (256);

    juce::int64 now = 0;
    int notesPlayed = 0, sounding = -1;

    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerSecond (blockSize); ++b, now += blockSize)
        {
            midi.clear();
            const auto position = (int) ((noteSpacing - now % noteSpacing) % noteSpacing);

            if (position < blockSize)
            {
                if (sounding >= 0)
                    midi.addEvent (juce::MidiMessage::noteOff (1, sounding), position);

                sounding = melody[notesPlayed++ % (int) std::size (melody)];
                midi.addEvent (juce::MidiMessage::noteOn (1, sounding, 1.0f), position);
            }

            p->processBlock (buffer, midi);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    setRealtimeCounter (state, blocksPerSecond (blockSize) * blockSize);
}

void BM_ProcessBlockDefaultSoundHeldNote (benchmark::State& state) { heldNote (state, Sound::defaultSound); }
void BM_ProcessBlockWorstCaseHeldNote (benchmark::State& state)    { heldNote (state, Sound::worstCase); }
void BM_ProcessBlockDefaultSoundNoteStream (benchmark::State& state) { noteStream (state, Sound::defaultSound); }
void BM_ProcessBlockWorstCaseNoteStream (benchmark::State& state)    { noteStream (state, Sound::worstCase); }
void BM_ProcessBlockArpAndRepeat (benchmark::State& state) { heldNote (state, Sound::arpAndRepeat); }
} // namespace

BENCHMARK (BM_ProcessBlockDefaultSoundHeldNote)->Apply (withBlockSizes)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProcessBlockWorstCaseHeldNote)->Apply (withBlockSizes)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProcessBlockDefaultSoundNoteStream)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProcessBlockWorstCaseNoteStream)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProcessBlockArpAndRepeat)->Arg (usualBlockSize)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
