#include "FactoryPresets.h"

namespace quoril::presets
{

namespace
{
    // Written before the oscillator levels (order of the host's notifications).
    constexpr PlainValue fixedBeforeLevels[] = {
        { "overdrive", 0.0f },
        { "lfo_depth", 1.0f },
        { "limiter", 0.0f },
    };

    constexpr PlainValue fixedAfterLevels[] = {
        { "bass_lock", 0.0f },
        { "bass_lock_drive", 0.5f },
        { "bass_lock_xover", 100.0f },
        { "master_tune", 0.0f },
        { "screw", 0.0f },
        { "sub_boost", 0.0f },
        { "sub_freq", 0.0f },     // 20 Hz
        { "noise_type", 0.0f },   // White
        { "delay_on", 0.0f },
    };

    // Every preset leaves the performance modes off.
    constexpr PlainValue performanceModesOff[] = {
        { "note_repeat_on", 0.0f },
        { "note_repeat_latch", 0.0f },
        { "step_arp_on", 0.0f },
        { "lfo_sync", 0.0f },
    };

    struct DrumSweep
    {
        const char* presetName;
        float semitones;  // filter-envelope pitch sweep at full envelope
    };

    constexpr DrumSweep drumPitchSweeps[] = {
        { "Kick", 48.0f },
        { "Snare", 24.0f },
        { "Hi-Hat", 30.2f },
        { "Open Hat", 24.0f },
        { "Tom", 25.7f },
        { "Clap", 35.7f },
    };

    constexpr float otherDrumPitchSweep = 20.0f;  // "Shaker", "Rim Shot"
    constexpr float drumGainDb = 4.0f;

    float drumPitchSweep (const juce::String& presetName)
    {
        for (const auto& drum : drumPitchSweeps)
            if (presetName == drum.presetName)
                return drum.semitones;

        return otherDrumPitchSweep;
    }
} // namespace

int valuePosition (const juce::String& parameterId) noexcept
{
    for (int i = 0; i < numPresetValues; ++i)
        if (parameterId == valueOrder[(size_t) i])
            return i;

    return -1;
}

std::vector<FactoryPreset> buildFactoryPresets()
{
    std::vector<FactoryPreset> list;
    list.reserve (factoryPresetRows.size());

    for (const auto& row : factoryPresetRows)
        list.push_back ({ row.name, row.category, row.values });

    return list;
}

juce::String firstPresetName()
{
    return factoryPresetRows.front().name;
}

std::vector<PlainValue> presetWrites (const FactoryPreset& preset)
{
    std::vector<PlainValue> writes;

    for (int i = 0; i < numPresetValues; ++i)
        writes.push_back ({ valueOrder[(size_t) i], preset.values[(size_t) i] });

    const auto append = [&writes] (const auto& table) { writes.insert (writes.end(), std::begin (table), std::end (table)); };

    append (fixedBeforeLevels);

    // The voice mixes the oscillators by their two levels; the record's mix sets both.
    const auto recordValue = [&preset] (const char* id) { return preset.values[(size_t) valuePosition (id)]; };
    const auto mix = recordValue ("osc_mix");
    writes.push_back ({ "osc1_level", 1.0f - mix });
    writes.push_back ({ "osc2_level", mix * recordValue ("osc2_level") });

    append (fixedAfterLevels);

    // Drums sweep their pitch with the filter envelope and sound 4 dB hotter; every
    // other sound clears both. ("Kick" ends at 4 dB like the others: no passing
    // 8.1 dB is announced to the host on the way.)
    const bool isDrum = preset.category == drumsCategory;
    writes.push_back ({ "fenv_pitch", isDrum ? drumPitchSweep (preset.name) : 0.0f });
    writes.push_back ({ "amp_gain", isDrum ? drumGainDb : 0.0f });

    append (performanceModesOff);
    return writes;
}

} // namespace quoril::presets
