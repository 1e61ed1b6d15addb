/*
    Quoril's audio processor: the class the VST3 wrapper instantiates.

    It owns the parameter tree, the keyboard state shared with the on-screen
    keyboard, the state and the presets, and the render (engine/SynthRenderer.h,
    with the voice, the arpeggiator and the note repeat). The host's audio thread
    calls processBlock; everything else runs on the message thread.
*/
#pragma once

#include "ControllerMap.h"
#include "FactoryPresets.h"
#include "Parameters.h"
#include "engine/SynthRenderer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <optional>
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

    /** Name of the current sound; safe to call from any thread. */
    juce::String getCurrentPresetName() const;
    void setCurrentPresetName (const juce::String& name);

    //==============================================================================
    // Presets (message thread)

    /** A new list of the 50 factory presets, in their fixed order; reads no processor state. */
    static std::vector<FactoryPreset> getFactoryPresets();

    /** Applies factory preset 0..49: its values and the fixed extra writes, with host
        notification; records index and name; a held key restarts with the new sound at
        the start of the next block. Any other index changes nothing. */
    void loadFactoryPreset (int index);

    /** The readable preset files of the user presets folder, sorted by full path without
        regard to case; only name and category are filled. */
    std::vector<FactoryPreset> getUserPresets() const;

    /** Applies the parameters named in the index-th entry of getUserPresets() and takes
        its name; the index, the other parameters and the voice stay as they are. */
    void loadUserPreset (int index);

    /** Writes the current parameters as a preset file named after the preset (made safe
        as a file name) into the user presets folder, replacing a file of that name whole. */
    void saveUserPreset (const juce::String& name, const juce::String& category);

    /** The user presets folder: by default Presets in the per-user application data
        folder; an invalid File when there is none (then nothing is listed, loaded or saved). */
    juce::File getUserPresetFolder() const;

    /** Replaces the user presets folder (tests keep their files in a folder of their own).
        An empty File stands for a system without a usable folder. */
    void setUserPresetFolder (const juce::File& folder);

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
    std::atomic<int> currentPresetIndex { 0 };

private:
    quoril::HostContext readHostContext() const;

    // Presets (Presets.cpp, UserPresets.cpp)
    void applyPresetRecord (const FactoryPreset& preset);
    void setPlainValue (const juce::String& parameterId, float plainValue);
    void applyPresetRestartRequest() noexcept;

    quoril::ParameterReader params { apvts };
    quoril::ControllerMapWriter controllerMap { params };
    quoril::SynthRenderer renderer;
    double currentSampleRate = 44100.0;

    juce::String currentPresetName { "Tamsk Bass" };
    juce::CriticalSection presetNameLock;

    // A factory preset's note restart, posted by the message thread after its last
    // parameter write and taken up by the render at the start of its next block, so
    // the voice changes between two samples and only the audio thread touches it.
    // The render reads the held key from its own note list; the parameter values
    // are already in place (release store here, acquire exchange there).
    std::atomic<bool> presetRestartRequested { false };

    std::optional<juce::File> userPresetFolderOverride;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VH_QuorilAudioProcessor)
};
