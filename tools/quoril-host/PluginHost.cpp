/*
 * Wraps the framework's VST3 hosting in free functions. loadPlugin describes a bundle and
 * instantiates its first class. findParameter and setParameterFromText reach parameters by id text
 * through the VST3 hash. render prepares the plug-in, drives it block by block with an
 * OfflinePlayHead that it advances after each block, and then releases it. demoPhrase and
 * readMidiFile supply sequences timed in seconds, which render converts to sample offsets. measure
 * and writeWav then work on the rendered buffer, and the state functions work on the plug-in.
 */
#include "PluginHost.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace quoril::host
{

juce::String vst3ParameterId (const juce::String& parameterId)
{
    // The framework's VST3 wrapper publishes each parameter under the hash of its
    // id text, with the top bit cleared for hosts that dislike negative ids.
    auto hash = (juce::uint32) parameterId.hashCode();
    // Example: a hashCode of -5 becomes 4294967291 as uint32, and the mask turns it into
    // 2147483643, so the id text is never negative.
    hash &= 0x7fffffffu;
    return juce::String (hash);
}

juce::OwnedArray<juce::PluginDescription> describeBundle (const juce::File& bundle)
{
    juce::OwnedArray<juce::PluginDescription> descriptions;
    juce::VST3PluginFormat format;
    format.findAllTypesForFile (descriptions, bundle.getFullPathName());
    return descriptions;
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                       juce::String& error)
{
    if (! bundle.exists())
    {
        error = "no such bundle: " + bundle.getFullPathName();
        return {};
    }

    const auto descriptions = describeBundle (bundle);

    if (descriptions.isEmpty())
    {
        error = "the bundle holds no VST3 plug-in: " + bundle.getFullPathName();
        return {};
    }

    juce::VST3PluginFormat format;
    // Only the first description is used, so a bundle with several classes loads the first one
    // found; error is passed through for the format to fill.
    return format.createInstanceFromDescription (*descriptions.getFirst(), sampleRate, blockSize, error);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& parameterId)
{
    const auto wanted = vst3ParameterId (parameterId);

    // Parameters that are not HostedAudioProcessorParameter are skipped; the first whose id equals
    // the hashed text is returned.
    for (auto* p : plugin.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (withId->getParameterID() == wanted)
                return p;

    return nullptr;
}

bool setParameterFromText (juce::AudioPluginInstance& plugin, const juce::String& parameterId, const juce::String& text)
{
    auto* parameter = findParameter (plugin, parameterId);

    if (parameter == nullptr)
        return false;

    // getValueForText turns the display text into a normalised value. Text the parameter can't
    // parse still sets whatever that returns, so true only means the parameter exists.
    parameter->setValueNotifyingHost (parameter->getValueForText (text));
    return true;
}

juce::MidiMessageSequence demoPhrase()
{
    // Two bars of a bass line at 120 bpm, eighth notes with a held note at the end.
    constexpr double eighth = 0.25;
    const int notes[] = { 36, 36, 48, 36, 43, 36, 46, 48, 36, 36, 48, 36, 41, 43, 39 };

    juce::MidiMessageSequence sequence;
    double time = 0.0;

    for (size_t i = 0; i < std::size (notes); ++i)
    {
        const bool last = i + 1 == std::size (notes);
        // Each note sounds for 0.2 s of its 0.25 s slot, leaving a gap before the next; the last
        // lasts 1 s, so the phrase ends at 3.5 + 1.0 = 4.5 s.
        const double length = last ? 4 * eighth : 0.8 * eighth;

        sequence.addEvent (juce::MidiMessage::noteOn (1, notes[i], (juce::uint8) 100), time);
        sequence.addEvent (juce::MidiMessage::noteOff (1, notes[i]), time + length);
        time += eighth;
    }

    sequence.updateMatchedPairs();
    return sequence;
}

juce::MidiMessageSequence readMidiFile (const juce::File& file, juce::String& error)
{
    juce::FileInputStream in (file);
    juce::MidiFile midiFile;

    if (! in.openedOk() || ! midiFile.readFrom (in))
    {
        error = "can't read a standard MIDI file from " + file.getFullPathName();
        return {};
    }

    // Converting before merging uses the file's tempo map, so all tracks share one timeline in
    // seconds; the offset 0.0 below keeps each track's own times.
    midiFile.convertTimestampTicksToSeconds();

    juce::MidiMessageSequence merged;

    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        merged.addSequence (*midiFile.getTrack (t), 0.0);

    merged.updateMatchedPairs();
    return merged;
}

//==============================================================================
OfflinePlayHead::OfflinePlayHead (double bpmToUse, bool isPlayingNow, double sampleRateToUse)
    : bpm (bpmToUse), sampleRate (sampleRateToUse), playing (isPlayingNow)
{
}

juce::Optional<juce::AudioPlayHead::PositionInfo> OfflinePlayHead::getPosition() const
{
    PositionInfo info;
    info.setBpm (bpm);
    info.setIsPlaying (playing);
    info.setTimeInSamples (samplePosition);
    info.setTimeInSeconds ((double) samplePosition / sampleRate);
    // Beats elapsed at a fixed tempo: at 48000 Hz and 120 bpm, sample 96000 is 2 s and 4 quarter
    // notes.
    info.setPpqPosition ((double) samplePosition / sampleRate * bpm / 60.0);
    info.setTimeSignature (TimeSignature {});
    return info;
}

juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, const juce::MidiMessageSequence& sequence,
                                 const RenderOptions& options)
{
    const auto blockSize = std::max (1, options.blockSize);
    // An empty sequence renders just the tail, for example 1 s at 48000 Hz gives 48000 samples;
    // ceil rounds a fractional end up to a whole sample.
    const auto endTime = (sequence.getNumEvents() > 0 ? sequence.getEndTime() : 0.0) + options.tailSeconds;
    const auto totalSamples = (int) std::ceil (endTime * options.sampleRate);

    plugin.enableAllBuses();
    plugin.setRateAndBufferSizeDetails (options.sampleRate, blockSize);
    plugin.prepareToPlay (options.sampleRate, blockSize);

    OfflinePlayHead playHead (options.bpm, options.playing, options.sampleRate);
    plugin.setPlayHead (&playHead);

    // The block must hold the larger of the input and output channel counts because processBlock
    // works in place, and it keeps at least one channel. Only the first two block channels are
    // copied out, so a mono plug-in leaves the second output channel silent.
    const auto numChannels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> output (2, totalSamples);
    output.clear();

    juce::AudioBuffer<float> block (std::max (1, numChannels), blockSize);
    juce::MidiBuffer midi;
    int nextEvent = 0;

    for (int start = 0; start < totalSamples; start += blockSize)
    {
        const auto length = std::min (blockSize, totalSamples - start);
        // Resizing with avoidReallocating keeps the allocation when the last block is shorter.
        block.setSize (block.getNumChannels(), length, false, false, true);
        block.clear();
        midi.clear();

        // nextEvent carries over between blocks, so each event is sent once; an event at or past
        // this block's end stops the scan until a later block. Example: with 512-sample blocks at
        // 48000 Hz, an event at 0.25 s rounds to sample 12000 and lands in the block starting at
        // 11776, at offset 224. A negative offset is clamped to 0.
        for (; nextEvent < sequence.getNumEvents(); ++nextEvent)
        {
            const auto& message = sequence.getEventPointer (nextEvent)->message;
            const auto position = (int) std::llround (message.getTimeStamp() * options.sampleRate) - start;

            if (position >= length)
                break;

            midi.addEvent (message, std::max (0, position));
        }

        plugin.processBlock (block, midi);
        // Advancing after processBlock makes the play head report the block's first sample while
        // the plug-in processes it.
        playHead.advance (length);

        for (int ch = 0; ch < std::min (2, block.getNumChannels()); ++ch)
            output.copyFrom (ch, start, block, ch, 0, length);
    }

    // The play head is a local, so it is detached before it goes out of scope.
    plugin.setPlayHead (nullptr);
    plugin.releaseResources();
    return output;
}

Levels measure (const juce::AudioBuffer<float>& buffer)
{
    Levels levels;
    double sumOfSquares = 0.0;
    // The rms divides by every sample, non-finite ones included, though those add nothing to the
    // sum; peak and the subnormal flag see only finite samples.
    const auto count = (double) buffer.getNumChannels() * buffer.getNumSamples();

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto x = data[i];

            if (! std::isfinite (x))
            {
                levels.allFinite = false;
                continue;
            }

            levels.anySubnormal = levels.anySubnormal || std::fpclassify (x) == FP_SUBNORMAL;
            levels.peak = std::max (levels.peak, std::abs (x));
            sumOfSquares += (double) x * x;
        }
    }

    levels.rms = count > 0 ? (float) std::sqrt (sumOfSquares / count) : 0.0f;
    return levels;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, juce::String& error)
{
    // The old file is deleted first, because FileOutputStream appends to an existing file.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
    {
        error = "can't write " + file.getFullPathName();
        return false;
    }

    juce::WavAudioFormat wav;
    // Writes 24-bit PCM with no metadata, and the channel count follows the buffer.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 24, {}, 0));

    // On this failure the unique_ptr still owns the stream and deletes it.
    if (writer == nullptr)
    {
        error = "can't make a WAV writer";
        return false;
    }

    stream.release();  // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

bool saveState (juce::AudioPluginInstance& plugin, const juce::File& file)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return file.replaceWithData (state.getData(), state.getSize());
}

bool restoreState (juce::AudioPluginInstance& plugin, const juce::File& file)
{
    juce::MemoryBlock state;

    if (! file.loadFileAsData (state))
        return false;

    // The plug-in gives no report back, so true only means the file was read.
    plugin.setStateInformation (state.getData(), (int) state.getSize());
    return true;
}

} // namespace quoril::host
