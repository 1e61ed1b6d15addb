// The factory preset table: 50 records in five categories, values as written.
// (That the C++ table matches its data file is checked by the generator's own
// ctest; these tests check the data against the parameter layout.)
#include "TestHelpers.h"

using namespace quoril::test;

namespace
{
// Returns the category of the first preset whose name matches. When none matches it returns a
// static "<missing>", so a reference can still be returned and the failing comparison prints a
// readable value.
const juce::String& categoryOf (const std::vector<FactoryPreset>& list, const char* name)
{
    for (const auto& preset : list)
        if (preset.name == name)
            return preset.category;

    static const juce::String none ("<missing>");
    return none;
}
} // namespace

TEST (FactoryPresets, FiftyDistinctPresetsInFiveCategoriesInTableOrder)
{
    const auto list = VH_QuorilAudioProcessor::getFactoryPresets();
    ASSERT_EQ (list.size(), 50u);

    // The first and last index of each category. Bass spans 0 to 9 (ten presets), Lead 10 to 19
    // (ten), Drums 20 to 27 (eight), FX 28 to 38 (eleven) and Tamsk 39 to 49 (eleven), which adds
    // up to 50.
    const std::tuple<int, const char*, const char*> boundaries[] = {
        { 0, "Tamsk Bass", "Bass" }, { 9, "Analog Bass", "Bass" },
        { 10, "Saw Lead", "Lead" }, { 19, "Soft Lead", "Lead" },
        { 20, "Kick", "Drums" }, { 27, "Rim Shot", "Drums" },
        { 28, "Riser", "FX" }, { 38, "Falling Stars", "FX" },
        { 39, "Concert Keys", "Tamsk" }, { 49, "Night Life", "Tamsk" },
    };
    for (const auto& [index, name, category] : boundaries)
    {
        EXPECT_EQ (list[(size_t) index].name, juce::String (name)) << index;
        EXPECT_EQ (list[(size_t) index].category, juce::String (category)) << index;
    }

    // Names that could suggest another category: Deep House belongs to Bass, and two names ending
    // in Bass belong to Tamsk.
    EXPECT_EQ (categoryOf (list, "Deep House"), juce::String ("Bass"));
    EXPECT_EQ (categoryOf (list, "Midnight Bass"), juce::String ("Tamsk"));
    EXPECT_EQ (categoryOf (list, "Rage Bass"), juce::String ("Tamsk"));

    // The preset application matches the drums by their exact names.
    for (const auto* drum : { "Kick", "Snare", "Hi-Hat", "Open Hat", "Tom", "Shaker", "Clap", "Rim Shot" })
        EXPECT_EQ (categoryOf (list, drum), juce::String ("Drums")) << drum;

    // addIfNotAlreadyThere keeps one of each equal name, so a count of 50 means no two presets
    // share a name.
    juce::StringArray names;
    for (const auto& preset : list)
        names.addIfNotAlreadyThere (preset.name);
    EXPECT_EQ (names.size(), 50);
}

TEST (FactoryPresets, EveryValueLiesInItsParametersRangeExceptTheZeroLfoRates)
{
    using namespace quoril::presets;

    const auto list = VH_QuorilAudioProcessor::getFactoryPresets();
    // Built only to look up each column's parameter and its normalisable range.
    VH_QuorilAudioProcessor p;
    int zeroLfoRates = 0;

    for (const auto& preset : list)
    {
        for (int i = 0; i < numPresetValues; ++i)
        {
            // valueOrder gives the parameter id of each column in a preset's values.
            const juce::String id (valueOrder[(size_t) i]);
            const auto* parameter = p.apvts.getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;

            const auto& range = parameter->getNormalisableRange();
            const auto value = preset.values[(size_t) i];

            // Presets that store an LFO rate of 0 are counted and skipped rather than
            // range-checked. The exact count of 22 makes an added or removed zero fail.
            if (id == "lfo_rate" && value == 0.0f)
            {
                ++zeroLfoRates;  // stored as written; applying the preset clamps it
                continue;
            }

            // Both bounds are inclusive, so a value equal to the range's start or end passes.
            EXPECT_TRUE (value >= range.start && value <= range.end) << preset.name << ": " << id << " = " << value;
        }
    }

    EXPECT_EQ (zeroLfoRates, 22);
}

TEST (FactoryPresets, RowsWithManyDistinctValuesReadAsTabled)
{
    // Rows chosen so that a swapped or shifted column changes something.
    const std::pair<int, std::array<float, 36>> rows[] = {
        { 24, { 0, 0, 0, 0, 0, 5, 0.8f, 0.5f, 0.3f, 0, 2, 20.9f,
                523, 0.63f, 0.4f, 0.2f, 0.001f, 1.31f, 0.36f, 6.75f, 0.005f, 0.45f, 0.48f, 0.38f,
                0.01f, 0, 0, 0, 0, 0, 0.2f, 0, 0, 80, 0.85f, 0.25f } },
        { 37, { 0, 0, 0, 1, 7, 5, 0.7f, 0.5f, 0, 0.2f, 2, 25,
                2000, 0.5f, 0.6f, 0.4f, 0.01f, 0.3f, 0.4f, 0.3f, 0.01f, 0.2f, 0.7f, 0.3f,
                6, 3, 0.3f, 0.15f, 0.1f, 0.05f, 0.15f, 0, 0, 120, 0.7f, 0.15f } },
        { 38, { 0, 0, 0, 0, 0, 0, 0.5f, 0.5f, 0, 0, 2, 10.6f,
                1337, 1, 0.5f, 0.5f, 0.01f, 8.3f, 0.16f, 10.7f, 0.005f, 0.3f, 0.88f, 8.7f,
                3, 0, 0, 0, 0, 0, 0.8f, 0, 0, 100, 0.93f, 0.2f } },
    };

    const auto list = VH_QuorilAudioProcessor::getFactoryPresets();
    // Each row lists all 36 values in column order. The whole std::array is compared at once, so a
    // single swapped or shifted column fails the row.
    for (const auto& [index, values] : rows)
        EXPECT_EQ (list[(size_t) index].values, values) << list[(size_t) index].name;

    // Preset 0's LFO rate is one of the tolerated zeros, found by the column's position rather
    // than a fixed index.
    EXPECT_EQ (list[0].values[(size_t) quoril::presets::valuePosition ("lfo_rate")], 0.0f);
}

TEST (FactoryPresets, EveryCallBuildsANewIndependentList)
{
    auto first = VH_QuorilAudioProcessor::getFactoryPresets();
    const auto second = VH_QuorilAudioProcessor::getFactoryPresets();

    // The name, a value and the list's length are all changed on the first copy. third is compared
    // with second, which was taken before the changes, so any state shared between calls would
    // show.
    first[0].name = "Changed";
    first[0].values[0] = 3.0f;
    first.pop_back();

    const auto third = VH_QuorilAudioProcessor::getFactoryPresets();
    ASSERT_EQ (third.size(), 50u);
    EXPECT_EQ (third[0].name, juce::String ("Tamsk Bass"));
    EXPECT_EQ (third[0].values, second[0].values);
    EXPECT_EQ (third[49].name, second[49].name);
}
