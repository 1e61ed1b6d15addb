/*
    Applying a factory preset: its 36 values, the fixed and derived extra writes,
    the current preset index and name, and the restart of a held key.

    Parameter writes happen on the message thread through the framework's atomic
    per-parameter values, with host notification and without the audio callback
    lock (the host and the editor's attachments are called back synchronously
    from each write). The voice belongs to the audio thread: the restart is
    posted as a request that the render takes up at the start of its next block.
*/
#include "PluginProcessor.h"

namespace
{
    struct NamedValue
    {
        const char* name;  // a parameter id, or a preset name in drumPitchSweeps
        float value;
    };

    // Written before the oscillator levels (order of the host's notifications).
    constexpr NamedValue fixedBeforeLevels[] = {
        { "overdrive", 0.0f },
        { "lfo_depth", 1.0f },
        { "limiter", 0.0f },
    };

    constexpr NamedValue fixedAfterLevels[] = {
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
    constexpr NamedValue performanceModesOff[] = {
        { "note_repeat_on", 0.0f },
        { "note_repeat_latch", 0.0f },
        { "step_arp_on", 0.0f },
        { "lfo_sync", 0.0f },
    };

    // Filter-envelope pitch sweep of the drum sounds, in semitones at full envelope.
    constexpr NamedValue drumPitchSweeps[] = {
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
            if (presetName == drum.name)
                return drum.value;

        return otherDrumPitchSweep;
    }
} // namespace

std::vector<FactoryPreset> VH_QuorilAudioProcessor::getFactoryPresets()
{
    return quoril::presets::buildFactoryPresets();
}

void VH_QuorilAudioProcessor::setPlainValue (const juce::String& parameterId, float plainValue)
{
    // The range snaps and clamps the value; a value that is not a number would pass
    // through it unchanged, so it is never written.
    if (auto* parameter = apvts.getParameter (parameterId); parameter != nullptr && std::isfinite (plainValue))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void VH_QuorilAudioProcessor::applyPresetRecord (const FactoryPreset& preset)
{
    using namespace quoril::presets;

    for (int i = 0; i < numPresetValues; ++i)
        setPlainValue (valueOrder[(size_t) i], preset.values[(size_t) i]);

    const auto writeAll = [this] (const auto& writes)
    {
        for (const auto& write : writes)
            setPlainValue (write.name, write.value);
    };

    writeAll (fixedBeforeLevels);

    // The voice mixes the oscillators by their two levels; the record's mix sets both.
    const auto recordValue = [&preset] (const char* id) { return preset.values[(size_t) valuePosition (id)]; };
    const auto mix = recordValue ("osc_mix");
    setPlainValue ("osc1_level", 1.0f - mix);
    setPlainValue ("osc2_level", mix * recordValue ("osc2_level"));

    writeAll (fixedAfterLevels);

    // Drums sweep their pitch with the filter envelope and sound 4 dB hotter; every
    // other sound clears both. ("Kick" ends at 4 dB like the others: no passing
    // 8.1 dB is announced to the host on the way.)
    const bool isDrum = preset.category == drumsCategory;
    setPlainValue ("fenv_pitch", isDrum ? drumPitchSweep (preset.name) : 0.0f);
    setPlainValue ("amp_gain", isDrum ? drumGainDb : 0.0f);

    writeAll (performanceModesOff);
}

void VH_QuorilAudioProcessor::loadFactoryPreset (int index)
{
    const auto presets = getFactoryPresets();

    if (index < 0 || index >= (int) presets.size())
        return;

    const auto& preset = presets[(size_t) index];

    applyPresetRecord (preset);
    currentPresetIndex.store (index);
    setCurrentPresetName (preset.name);

    presetRestartRequested.store (true, std::memory_order_release);
}

void VH_QuorilAudioProcessor::applyPresetRestartRequest() noexcept
{
    if (presetRestartRequested.exchange (false, std::memory_order_acquire))
        renderer.restartHeldNote();
}
