/*
    Quoril's audio processor: the class the VST3 wrapper instantiates.

    It owns the parameter tree, the keyboard state shared with the on-screen
    keyboard, the preset manager (presets, INIT, the host state and the current
    sound's index and name), and the render (engine/SynthRenderer.h, with the
    voice, the arpeggiator and the note repeat). The host's audio thread
    calls processBlock; everything else runs on the message thread.
*/
#pragma once

#include "ControllerMap.h"
#include "Parameters.h"
#include "PresetManager.h"
#include "engine/SynthRenderer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

class VH_QuorilAudioProcessor : public juce::AudioProcessor
{
public:
    VH_QuorilAudioProcessor();
    ~VH_QuorilAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    // Presets and the current sound (message thread): entries into the preset
    // manager, which documents them.

    static std::vector<FactoryPreset> getFactoryPresets() { return quoril::PresetManager::getFactoryPresets(); }
    void loadFactoryPreset (int index) { presets.loadFactoryPreset (index); }
    std::vector<FactoryPreset> getUserPresets() const { return presets.getUserPresets(); }
    void loadUserPreset (int index) { presets.loadUserPreset (index); }
    juce::Result saveUserPreset (const juce::String& name, const juce::String& category) { return presets.saveUserPreset (name, category); }

    /** Name of the current sound; safe to call from any thread but the audio thread. */
    juce::String getCurrentPresetName() const { return presets.getCurrentName(); }
    void setCurrentPresetName (const juce::String& name) { presets.setCurrentName (name); }

    /** Presets, INIT and the current sound, for the editor and for tests. */
    quoril::PresetManager& getPresetManager() noexcept { return presets; }

    //==============================================================================
    /** The voice, for inspection; owned by the audio thread while processing runs. */
    const quoril::MonoSynthEngine& getEngine() const noexcept { return renderer.getEngine(); }

    /** The sample rate of the last prepareToPlay (44100 before the first). */
    double getCurrentSampleRate() const noexcept { return currentSampleRate; }

    /** The arpeggiator and the note repeat, for inspection; owned by the audio thread. */
    const quoril::StepArpState& getArp() const noexcept { return renderer.getArp(); }
    const quoril::NoteRepeatState& getNoteRepeat() const noexcept { return renderer.getNoteRepeat(); }

    /** Seeds every random generator of the render (drift, noise, sample-and-hold, the
        arpeggiator's random octave) so that renders repeat exactly; for tests and
        benchmarks, call while no block runs. */
    void seedRandom (juce::int64 seed) noexcept { renderer.seedRandom (seed); }

    /** The host context of the last rendered block. */
    const quoril::HostContext& getLastHostContext() const noexcept { return renderer.getLastHostContext(); }

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;
    juce::MidiKeyboardState keyboardState;

private:
    // Here, after the tree it writes and before the index it holds.
    quoril::PresetManager presets { apvts };

public:
    /** Index of the last factory preset applied or restored: one atomic load. */
    std::atomic<int>& currentPresetIndex { presets.currentIndex };

private:
    quoril::HostContext readHostContext() const;

    quoril::ParameterReader params { apvts };
    quoril::ControllerMapWriter controllerMap { params };
    quoril::SynthRenderer renderer;
    double currentSampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VH_QuorilAudioProcessor)
};
