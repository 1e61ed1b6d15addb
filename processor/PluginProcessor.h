/*
    Quoril's audio processor: the class the VST3 wrapper instantiates.

    It owns the parameter tree, the keyboard state shared with the on-screen
    keyboard, the voice and all render-time state. The host's audio thread calls
    processBlock; everything else runs on the message thread.
*/
#pragma once

#include "Parameters.h"
#include "engine/HostContext.h"
#include "engine/MonoSynthEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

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

    /** Name of the current sound; safe to call from any thread. */
    juce::String getCurrentPresetName() const;
    void setCurrentPresetName (const juce::String& name);

    /** The voice, for inspection; owned by the audio thread while processing runs. */
    const quoril::MonoSynthEngine& getEngine() const noexcept { return engine; }

    /** The sample rate of the last prepareToPlay (44100 before the first). */
    double getCurrentSampleRate() const noexcept { return currentSampleRate; }

    /** Seeds the voice's random generators (drift, noise, sample-and-hold) so that
        renders repeat exactly; for tests and benchmarks, call while no block runs. */
    void seedRandom (juce::int64 seed) noexcept { engine.seedRandom (seed); }

    /** The host context of the last rendered block. */
    const quoril::HostContext& getLastHostContext() const noexcept { return hostContext; }

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;
    juce::MidiKeyboardState keyboardState;
    std::atomic<int> currentPresetIndex { 0 };

private:
    quoril::HostContext readHostContext() const;
    void dispatch (const juce::MidiMessageMetadata& event, const quoril::BlockSnapshot& snapshot);
    void applyControllerMap (int controller, int value);
    void processEmptyBlock (juce::MidiBuffer& midiMessages);

    quoril::ParameterReader params { apvts };
    quoril::MonoSynthEngine engine;
    double currentSampleRate = 44100.0;
    quoril::HostContext hostContext;

    juce::String currentPresetName { "Tamsk Bass" };
    juce::CriticalSection presetNameLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VH_QuorilAudioProcessor)
};
