/*
    Quoril's 125 automatable parameters.

    The table in Parameters.cpp is the single source of the ids, names, kinds,
    ranges and defaults; the index of an entry is its place in the layout, which
    is also the order in which the host sees the parameters. Hosts and saved
    projects find parameters by id, so ids never change.

    Everything the render needs is copied once per block into a BlockSnapshot of
    plain values (engine/BlockSnapshot.h, with the layout positions), so the
    engine's blocks never touch the parameter tree.
*/
#pragma once

#include "engine/BlockSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <utility>

namespace quoril
{

enum class ParameterKind { Float, Choice, Bool };

/** One row of the parameter table. */
struct ParameterInfo
{
    juce::String id;
    juce::String name;
    ParameterKind kind = ParameterKind::Float;
    float start = 0.0f, end = 1.0f, interval = 0.0f, skew = 1.0f; // plain range (Choice: 0..n-1, Bool: 0..1)
    float defaultValue = 0.0f;                                     // plain value (Choice: item index, Bool: 0 or 1)
    juce::StringArray items;                                       // Choice items, empty otherwise
};

/** All 125 parameters in layout order. Built once, on first use (message thread). */
const std::array<ParameterInfo, param::count>& parameterTable();

/** The parameter id at a layout index. */
inline const juce::String& parameterId (int index) { return parameterTable()[(size_t) index].id; }

/** The layout index of a parameter id, or -1 for an id of no parameter. */
int parameterIndex (const juce::String& id);

/** The layout handed to the parameter tree. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/**
    Reads the parameter tree's values for the render without touching strings.

    The value pointers are looked up once, at construction. A value that is not
    finite becomes the parameter's default and every value is clamped into its
    range, so an index taken from the snapshot always selects a table entry.
*/
class ParameterReader
{
public:
    explicit ParameterReader (juce::AudioProcessorValueTreeState& tree);

    /** Plain value of one parameter, made finite and clamped to its range. */
    float value (int index) const noexcept;

    /** The snapshot of the current values. Never allocates, never locks. */
    BlockSnapshot read() const noexcept;

    /** The parameter object at a layout index, for writes with host notification. */
    juce::RangedAudioParameter& parameter (int index) const noexcept { return *parameters[(size_t) index]; }

private:
    // Every position in layout order, each a call with a constant position, so
    // the snapshot's conversion compiles to one straight run of assignments.
    // The delay parameters change no sound and are not read.
    template <int... index>
    void readInto (BlockSnapshot& s, std::integer_sequence<int, index...>) const noexcept
    {
        ((index < param::delayOn || index > param::delayTimeMult ? s.setPlainValue (index, value (index)) : void()), ...);
    }

    std::array<std::atomic<float>*, param::count> values {};
    std::array<juce::RangedAudioParameter*, param::count> parameters {};
    std::array<float, param::count> defaults {}, minima {}, maxima {};
};

} // namespace quoril
