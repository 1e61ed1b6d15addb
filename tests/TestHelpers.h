/*
    Small helpers for driving the processor directly in tests.
*/
#pragma once

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace quoril::test
{

/** Sets a parameter's plain value the way a host or preset does (normalised, with notification). */
inline void setPlain (VH_QuorilAudioProcessor& p, const juce::String& id, float plainValue)
{
    auto* parameter = p.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

/** Sets several parameters' plain values in turn. */
inline void setPlain (VH_QuorilAudioProcessor& p, std::initializer_list<std::pair<const char*, float>> values)
{
    for (const auto& [id, value] : values)
        setPlain (p, id, value);
}

inline float getPlain (VH_QuorilAudioProcessor& p, const juce::String& id)
{
    auto* value = p.apvts.getRawParameterValue (id);
    return value != nullptr ? value->load() : std::numeric_limits<float>::quiet_NaN();
}

/** Every parameter at its default, as the editor's INIT sets them: the clean slate
    for a test of single settings (a new processor starts with factory preset 0). */
inline void resetToDefaults (VH_QuorilAudioProcessor& p)
{
    p.getPresetManager().resetToDefaults();
}

/** The plain values of all 125 parameters, in layout order. */
inline std::vector<float> allValues (VH_QuorilAudioProcessor& p)
{
    std::vector<float> values;
    for (int i = 0; i < quoril::param::count; ++i)
        values.push_back (getPlain (p, quoril::parameterId (i)));
    return values;
}

/** Sets every parameter to a random normalised value (with notification). */
inline void randomise (VH_QuorilAudioProcessor& p, int seed)
{
    juce::Random random (seed);
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
}

/** Renders one block of the given length and channel count with the given MIDI. */
inline juce::AudioBuffer<float> renderBlock (VH_QuorilAudioProcessor& p, int numSamples,
                                             juce::MidiBuffer midi = {}, int numChannels = 2)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    buffer.clear();
    p.processBlock (buffer, midi);
    return buffer;
}

inline juce::MidiBuffer midiOf (std::initializer_list<std::pair<juce::MidiMessage, int>> events)
{
    juce::MidiBuffer midi;
    for (const auto& [message, position] : events)
        midi.addEvent (message, position);
    return midi;
}

/** A host's play head whose position the test sets. */
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

inline juce::AudioPlayHead::PositionInfo positionWith (juce::Optional<double> bpm, juce::Optional<double> ppq, bool playing)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (bpm);
    info.setPpqPosition (ppq);
    info.setIsPlaying (playing);
    return info;
}

/** True when every sample is finite and none is subnormal. */
inline bool isClean (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto x = buffer.getSample (ch, i);
            if (! std::isfinite (x) || std::fpclassify (x) == FP_SUBNORMAL)
                return false;
        }
    return true;
}

} // namespace quoril::test
