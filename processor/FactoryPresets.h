/*
    The 50 built-in sounds and the record that carries a preset.

    The values live in processor/presets/factory-presets.md; the C++ table
    (FactoryPresetTable.cpp) is generated from it by tools/gen_factory_presets.py
    and a unit test fails when the two drift apart.
*/
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

/**
    A preset: its name, its category and 36 plain parameter values in the record
    order of quoril::presets::valueOrder. Choice parameters hold their item index.
    Values are stored as written, not clamped (lfo_rate 0 stays 0); applying the
    preset snaps and clamps them into their ranges.

    User preset list entries use the same record with only name and category filled.
*/
struct FactoryPreset
{
    juce::String name;
    juce::String category;
    std::array<float, 36> values {};
};

namespace quoril::presets
{

constexpr int numFactoryPresets = 50;
constexpr int numPresetValues = (int) std::tuple_size<decltype (FactoryPreset::values)>::value;

/** The category names, exactly as presets carry them. */
inline constexpr const char* drumsCategory = "Drums";
inline constexpr const char* userCategory = "User";

/** One row of the generated table (plain data, no strings built at start-up). */
struct FactoryPresetRow
{
    const char* name;
    const char* category;
    std::array<float, numPresetValues> values;
};

/** The parameter id each record position sets. */
extern const std::array<const char*, numPresetValues> valueOrder;

/** The generated table, in list order. */
extern const std::array<FactoryPresetRow, numFactoryPresets> factoryPresetRows;

/** The record position of a parameter id, or -1 when the record holds no such value. */
int valuePosition (const juce::String& parameterId) noexcept;

/** A new list of the 50 factory presets in table order. */
std::vector<FactoryPreset> buildFactoryPresets();

/** The name of the sound the plug-in starts with: factory preset 0's. */
juce::String firstPresetName();

/** One parameter write of a preset: a parameter id and a plain value. */
struct PlainValue
{
    const char* id;
    float value;
};

/**
    Every write that applying the preset makes, in the order the host is told of
    them: its 36 values; overdrive, LFO depth and limiter; the two oscillator
    levels from the record's mix; the bass lock, tuning, sub boost, noise type and
    delay switch; the drum pitch sweep and gain (both 0 outside "Drums"); and the
    performance modes off. Values are plain and unclamped, like the record's.
*/
std::vector<PlainValue> presetWrites (const FactoryPreset& preset);

} // namespace quoril::presets
