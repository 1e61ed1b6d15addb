/*
    What the editor tests watch: the processor's whole sound state, the
    parameter changes a host would be told about, and the framework's debug
    assertions (written to the standard error stream in a Debug build; a Release
    build compiles them out, so there the capture stays empty).
*/
#pragma once

#include "../TestHelpers.h"

#include <iostream>
#include <map>
#include <sstream>

namespace quoril::test
{

/** All 125 parameter values, the preset index and name, and the saved state. */
struct SoundState
{
    std::vector<float> values;
    int presetIndex = 0;
    juce::String presetName;
    juce::MemoryBlock savedState;

    static SoundState of (VH_QuorilAudioProcessor& p)
    {
        SoundState s;
        s.values = allValues (p);
        s.presetIndex = p.currentPresetIndex.load();
        s.presetName = p.getCurrentPresetName();
        p.getStateInformation (s.savedState);
        return s;
    }

    bool operator== (const SoundState& o) const
    {
        return values == o.values && presetIndex == o.presetIndex && presetName == o.presetName
            && savedState == o.savedState;
    }
};

/** Counts the parameter changes reported to the host, per parameter index. */
class HostNotifications : private juce::AudioProcessorListener
{
public:
    explicit HostNotifications (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostNotifications() override { processor.removeListener (this); }

    int total() const
    {
        int n = 0;
        for (const auto& [index, count] : counts)
            n += count;
        return n;
    }

    int of (int parameterIndex) const
    {
        const auto it = counts.find (parameterIndex);
        return it == counts.end() ? 0 : it->second;
    }

    void clear() { counts.clear(); }

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++counts[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    std::map<int, int> counts;
};

/** Collects the framework's assertion reports while it exists (message thread only). */
class AssertionCapture
{
public:
    AssertionCapture() : previous (std::cerr.rdbuf (captured.rdbuf())) {}
    ~AssertionCapture() { std::cerr.rdbuf (previous); }

    /** The assertion lines written so far ("JUCE Assertion failure in <file>:<line>"). */
    juce::String reports() const
    {
        juce::StringArray lines;
        lines.addLines (captured.str());
        lines.removeEmptyStrings();
        juce::StringArray found;
        for (const auto& line : lines)
            if (line.contains ("JUCE Assertion failure"))
                found.add (line);
        return found.joinIntoString ("\n");
    }

private:
    std::ostringstream captured;
    std::streambuf* previous;
};

} // namespace quoril::test
