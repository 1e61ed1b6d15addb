/*
    A small VST3 host built on the framework's own hosting: loads a bundle,
    describes it, renders MIDI through it offline, and saves, restores and edits
    its state the way a DAW does. Used by the quoril-host tool and by the
    host-level tests.

    Everything here runs on the calling thread, which must be the message thread.
*/
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace quoril::host
{

/** What a host needs to play a plug-in offline. */
struct RenderOptions
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    double bpm = 120.0;
    bool playing = false;       // the transport runs (with a position) while rendering
    double tailSeconds = 1.0;   // rendered after the sequence's last event
};

struct Levels
{
    float peak = 0.0f;
    float rms = 0.0f;
    bool allFinite = true;
    bool anySubnormal = false;
};

/** The plug-in's VST3 parameter id for a parameter id text (the framework's hash). */
juce::String vst3ParameterId (const juce::String& parameterId);

/** Loads the first plug-in class of a VST3 bundle; nullptr with an error text on failure. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                       juce::String& error);

/** The descriptions a host reads from the bundle. */
juce::OwnedArray<juce::PluginDescription> describeBundle (const juce::File& bundle);

/** The hosted parameter for a parameter id text, or nullptr. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& parameterId);

/** Sets a parameter from its display text (plain value or item name), as a host's text entry does. */
bool setParameterFromText (juce::AudioPluginInstance& plugin, const juce::String& parameterId, const juce::String& text);

/** A built-in phrase of a few bars (times in seconds). */
juce::MidiMessageSequence demoPhrase();

/** All tracks of a standard MIDI file merged into one sequence in seconds; empty on failure. */
juce::MidiMessageSequence readMidiFile (const juce::File& file, juce::String& error);

/** Prepares the plug-in and renders the sequence (times in seconds) block by block. */
juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, const juce::MidiMessageSequence& sequence,
                                 const RenderOptions& options);

Levels measure (const juce::AudioBuffer<float>& buffer);

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, juce::String& error);

bool saveState (juce::AudioPluginInstance& plugin, const juce::File& file);
bool restoreState (juce::AudioPluginInstance& plugin, const juce::File& file);

/** A transport for offline rendering: fixed tempo, position advanced per block. */
class OfflinePlayHead : public juce::AudioPlayHead
{
public:
    OfflinePlayHead (double bpmToUse, bool isPlayingNow, double sampleRateToUse);

    void advance (int numSamples) noexcept { samplePosition += numSamples; }
    juce::Optional<PositionInfo> getPosition() const override;

private:
    double bpm, sampleRate;
    bool playing;
    juce::int64 samplePosition = 0;
};

} // namespace quoril::host
