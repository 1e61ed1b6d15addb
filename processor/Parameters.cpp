/*
 * Builds one fixed table describing every parameter (id, name, kind, plain range, default), then
 * derives from it the id-to-index lookup, the framework's parameter layout and a reader that
 * copies values for the render. The helpers number, choice and boolean each fill one row, and
 * buildTable lists the fixed rows before filling the per-step rows in a loop. parameterTable and
 * parameterIndex build their data on first call and keep it. ParameterReader resolves every value
 * pointer by id once; after that, value and read only load atomics, clamp each value and replace
 * non-finite ones.
 */
#include "Parameters.h"
#include "ClassicText.h"

#include <map>

namespace quoril
{

namespace
{
    ParameterInfo number (const char* id, const char* name, float start, float end,
                          float interval, float skew, float defaultValue)
    {
        // A continuous row whose range, step and skew are passed straight through; it has no
        // items.
        return { id, name, ParameterKind::Float, start, end, interval, skew, defaultValue, {} };
    }

    ParameterInfo choice (const char* id, const char* name, std::initializer_list<const char*> items, int defaultIndex)
    {
        juce::StringArray list;
        for (auto* item : items)
            list.add (item);

        // The range runs over item positions, so the four waveforms give 0..3 with a step of 1,
        // and the default is the item's index stored as a float.
        return { id, name, ParameterKind::Choice, 0.0f, (float) (list.size() - 1), 1.0f, 1.0f, (float) defaultIndex, list };
    }

    ParameterInfo boolean (const char* id, const char* name, bool defaultOn)
    {
        // A switch is stored as a 0..1 range with a step of 1, and its default is 0 or 1.
        return { id, name, ParameterKind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, defaultOn ? 1.0f : 0.0f, {} };
    }

    std::array<ParameterInfo, param::count> buildTable()
    {
        // The position of a row is its layout index. Rows past the listed ones start as a default
        // ParameterInfo until the loop below fills them at the step positions.
        std::array<ParameterInfo, param::count> table {{
            choice ("osc1_wave", "Osc1 Wave", { "Saw", "Square", "Triangle", "Sine" }, 0),
            number ("osc1_coarse", "Osc1 Coarse", -24.0f, 24.0f, 1.0f, 1.0f, 0.0f),
            number ("osc1_fine", "Osc1 Fine", -100.0f, 100.0f, 0.1f, 1.0f, 0.0f),
            choice ("osc2_wave", "Osc2 Wave", { "Saw", "Square", "Triangle", "Sine" }, 0),
            number ("osc2_coarse", "Osc2 Coarse", -24.0f, 24.0f, 1.0f, 1.0f, 0.0f),
            number ("osc2_fine", "Osc2 Fine", -100.0f, 100.0f, 0.1f, 1.0f, 0.0f),
            number ("osc1_level", "Osc1 Level", 0.0f, 1.0f, 0.0f, 1.0f, 1.0f),
            number ("osc2_level", "Osc2 Level", 0.0f, 1.0f, 0.0f, 1.0f, 0.5f),
            number ("osc_mix", "Osc Mix", 0.0f, 1.0f, 0.0f, 1.0f, 0.5f),
            number ("sub_level", "Sub Level", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f),
            number ("noise_level", "Noise Level", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f),
            choice ("noise_type", "Noise Type", { "White", "Pink", "Brown" }, 0),
            number ("unison", "Unison", 1.0f, 2.0f, 1.0f, 1.0f, 1.0f),
            number ("unison_detune", "Uni Detune", 0.0f, 50.0f, 0.1f, 1.0f, 15.0f),
            number ("filter_cutoff", "Cutoff", 20.0f, 20000.0f, 0.1f, 0.3f, 8000.0f),
            number ("filter_reso", "Resonance", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f),
            number ("filter_env_amt", "Env Amt", -1.0f, 1.0f, 0.0f, 1.0f, 0.5f),
            number ("filter_key_track", "Key Track", 0.0f, 1.0f, 0.0f, 1.0f, 0.5f),
            number ("filter_attack", "Flt Attack", 0.001f, 20.0f, 0.001f, 0.4f, 0.01f),
            number ("filter_decay", "Flt Decay", 0.001f, 20.0f, 0.001f, 0.4f, 0.3f),
            number ("filter_sustain", "Flt Sustain", 0.0f, 1.0f, 0.0f, 1.0f, 0.5f),
            number ("filter_release", "Flt Release", 0.001f, 20.0f, 0.001f, 0.4f, 0.3f),
            number ("amp_attack", "Amp Attack", 0.001f, 20.0f, 0.001f, 0.4f, 0.005f),
            number ("amp_decay", "Amp Decay", 0.001f, 20.0f, 0.001f, 0.4f, 0.3f),
            number ("amp_sustain", "Amp Sustain", 0.0f, 1.0f, 0.0f, 1.0f, 0.8f),
            number ("amp_release", "Amp Release", 0.001f, 20.0f, 0.001f, 0.4f, 0.3f),
            number ("lfo_rate", "LFO Rate", 0.01f, 150.0f, 0.01f, 0.3f, 3.0f),
            choice ("lfo_wave", "LFO Wave", { "Sine", "Triangle", "Square", "S&H" }, 0),
            number ("lfo_filter", "LFO>Filter", -1.0f, 1.0f, 0.0f, 1.0f, 0.0f),
            number ("lfo_pitch", "LFO>Pitch", -1.0f, 1.0f, 0.0f, 1.0f, 0.0f),
            number ("lfo_amp", "LFO>Amp", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f),
            boolean ("lfo_sync", "LFO Sync", false),
            number ("lfo_division", "LFO Division", 0.0f, 14.0f, 1.0f, 1.0f, 3.0f),
            number ("glide", "Glide", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f),
            boolean ("legato", "Legato", false),
            number ("drive", "Drive", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f),
            number ("master_vol", "Volume", -24.0f, 6.0f, 0.1f, 1.0f, 0.0f),
            number ("drift", "Drift", 0.0f, 1.0f, 0.0f, 1.0f, 0.2f),
            number ("fenv_pitch", "FEnv>Pitch", -48.0f, 48.0f, 0.1f, 1.0f, 0.0f),
            number ("overdrive", "Overdrive", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f),
            number ("amp_gain", "Gain", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f),
            number ("lfo_depth", "LFO Depth", 0.0f, 1.0f, 0.0f, 1.0f, 1.0f),
            number ("limiter", "Limiter", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f),
            number ("sub_boost", "Sub Boost", 0.0f, 12.0f, 0.01f, 1.0f, 0.0f),
            choice ("sub_freq", "Sub Freq", { "20 Hz", "30 Hz", "60 Hz", "100 Hz" }, 0),
            number ("master_tune", "Master Tune", -100.0f, 100.0f, 0.1f, 1.0f, 0.0f),
            boolean ("screw", "Screw", false),
            boolean ("bass_lock", "Bass Lock", false),
            number ("bass_lock_xover", "BL Xover", 60.0f, 200.0f, 0.1f, 1.0f, 100.0f),
            number ("bass_lock_drive", "BL Drive", 0.0f, 1.0f, 0.0f, 1.0f, 0.5f),
            boolean ("delay_on", "Delay On", false),
            boolean ("delay_sync", "Delay Sync", true),
            number ("delay_time", "Delay Time", 50.0f, 2000.0f, 0.0f, 0.4f, 500.0f),
            number ("delay_division", "Delay Division", 0.0f, 13.0f, 1.0f, 1.0f, 3.0f),
            number ("delay_feedback", "Delay Feedback", 0.0f, 200.0f, 0.1f, 1.0f, 35.0f),
            number ("delay_mix", "Delay Mix", 0.0f, 100.0f, 0.1f, 1.0f, 25.0f),
            number ("delay_tone", "Delay Tone", 200.0f, 8000.0f, 0.0f, 0.35f, 4000.0f),
            number ("delay_hpf", "Delay HPF", 20.0f, 2000.0f, 0.0f, 0.35f, 80.0f),
            number ("delay_spread", "Delay Spread", 0.0f, 100.0f, 0.1f, 1.0f, 25.0f),
            number ("delay_detune", "Delay Detune", 0.0f, 200.0f, 0.1f, 1.0f, 100.0f),
            number ("delay_diffusion", "Delay Diffusion", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f),
            choice ("delay_time_mult", "Delay Time Mult", { "0.5x", "1x", "2x", "4x" }, 1),
            number ("pan", "Pan", -1.0f, 1.0f, 0.01f, 1.0f, 0.0f),
            number ("width", "Width", 0.0f, 200.0f, 0.1f, 1.0f, 100.0f),
            number ("spread", "Spread", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f),
            boolean ("step_arp_on", "Step Arp On", false),
            number ("step_arp_steps", "Arp Steps", 1.0f, 16.0f, 1.0f, 1.0f, 8.0f),
            number ("step_arp_rate", "Arp Rate", 0.0f, 12.0f, 1.0f, 1.0f, 3.0f),
            number ("step_arp_swing", "Arp Swing", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f),
            number ("step_arp_octaves", "Arp Octaves", 1.0f, 4.0f, 1.0f, 1.0f, 1.0f),
            number ("step_arp_direction", "Arp Direction", 0.0f, 5.0f, 1.0f, 1.0f, 0.0f),
            number ("step_arp_gate", "Arp Gate", 5.0f, 100.0f, 0.1f, 1.0f, 75.0f),
            boolean ("note_repeat_on", "Note Repeat On", false),
            choice ("note_repeat_rate", "NR Rate", { "FREE", "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64", "1/128", "1/1 T", "1/2 T", "1/4 T", "1/8 T", "1/16 T", "1/32 T", "1/1 D", "1/2 D", "1/4 D", "1/8 D", "1/16 D", "1/32 D" }, 3),
            number ("note_repeat_octave", "NR Octave", 0.0f, 4.0f, 1.0f, 1.0f, 0.0f),
            number ("note_repeat_gate", "NR Gate", 5.0f, 100.0f, 0.1f, 1.0f, 75.0f),
            boolean ("note_repeat_latch", "NR Latch", false),
        }};

        // Each step gets three rows. For s = 3 these are "step_on_3", "step_vel_3" and
        // "step_pitch_3", named "Step 3 On" and so on.
        for (int s = 0; s < param::numSteps; ++s)
        {
            const juce::String n (s);
            // The raw UTF-8 pointers only live until the end of the statement. That is enough,
            // because the helpers copy them into juce::String members before the temporaries go.
            table[(size_t) param::stepOn (s)]    = boolean (("step_on_" + n).toRawUTF8(), ("Step " + n + " On").toRawUTF8(), true);
            table[(size_t) param::stepVel (s)]   = number (("step_vel_" + n).toRawUTF8(), ("Step " + n + " Vel").toRawUTF8(), 0.0f, 127.0f, 1.0f, 1.0f, 100.0f);
            table[(size_t) param::stepPitch (s)] = number (("step_pitch_" + n).toRawUTF8(), ("Step " + n + " Pitch").toRawUTF8(), -24.0f, 24.0f, 1.0f, 1.0f, 0.0f);
        }

        return table;
    }
} // namespace

const std::array<ParameterInfo, param::count>& parameterTable()
{
    // A function-local static: the first call builds the table and every later call returns that
    // same table.
    static const auto table = buildTable();
    return table;
}

int parameterIndex (const juce::String& id)
{
    // Built on the first lookup from every layout index. If an id appeared twice, emplace would
    // keep its first index.
    static const auto indexOfId = []
    {
        std::map<juce::String, int> indices;
        for (int i = 0; i < param::count; ++i)
            indices.emplace (parameterId (i), i);
        return indices;
    }();

    const auto found = indexOfId.find (id);
    // An id of no parameter, including an empty one, gives -1.
    return found != indexOfId.end() ? found->second : -1;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> list;
    // One parameter per table row, so a single allocation is enough.
    list.reserve (param::count);

    for (const auto& info : parameterTable())
    {
        // Parameters are found by this id, so it must match the one the value tree is later asked
        // for in ParameterReader.
        const juce::ParameterID id { info.id, 0 };

        switch (info.kind)
        {
            case ParameterKind::Float:
            {
                // The framework's own text, in the classic form whatever the process's
                // locale, so that a host reads back every text it is shown.
                const auto decimalPlaces = classic::decimalPlacesForInterval (info.interval);
                // A maximumLength of zero or less means no limit; otherwise the fixed-point text
                // is cut to that many characters.
                const auto text = [decimalPlaces] (float value, int maximumLength)
                {
                    const auto full = classic::fixed (value, decimalPlaces);
                    return maximumLength > 0 ? full.substring (0, maximumLength) : full;
                };

                // A skew below 1 gives more of the control's travel to low values. For example,
                // the cutoff spans 20..20000 with a skew of 0.3.
                list.push_back (std::make_unique<juce::AudioParameterFloat> (
                    id, info.name, juce::NormalisableRange<float> (info.start, info.end, info.interval, info.skew), info.defaultValue,
                    juce::AudioParameterFloatAttributes().withStringFromValueFunction (text)));
                break;
            }
            case ParameterKind::Choice:
                // The stored default is an item index, so it is cast back to int.
                list.push_back (std::make_unique<juce::AudioParameterChoice> (id, info.name, info.items, (int) info.defaultValue));
                break;
            case ParameterKind::Bool:
                // Only a default of 1 turns the switch on, because rows hold 0 or 1.
                list.push_back (std::make_unique<juce::AudioParameterBool> (id, info.name, info.defaultValue > 0.5f));
                break;
        }
    }

    return { list.begin(), list.end() };
}

//==============================================================================
ParameterReader::ParameterReader (juce::AudioProcessorValueTreeState& tree)
{
    // Each row's pointers are resolved here, once, so the audio thread never has to look up a
    // string.
    const auto& table = parameterTable();

    for (size_t i = 0; i < table.size(); ++i)
    {
        values[i] = tree.getRawParameterValue (table[i].id);
        parameters[i] = tree.getParameter (table[i].id);
        // This check only runs in debug builds. A row whose id the tree does not know would leave
        // a null pointer that value() dereferences.
        jassert (values[i] != nullptr && parameters[i] != nullptr);

        // Keeping copies of the default and the range lets value() work from these arrays alone,
        // without the table.
        defaults[i] = table[i].defaultValue;
        minima[i] = table[i].start;
        maxima[i] = table[i].end;
    }
}

float ParameterReader::value (int index) const noexcept
{
    const auto i = (size_t) index;
    // A relaxed load is enough, because only this single value is read and no other data is
    // ordered after it.
    const auto v = values[i]->load (std::memory_order_relaxed);

    // A NaN or infinite value reads as the row's default, for example 8000 for the cutoff.
    if (! std::isfinite (v))
        return defaults[i];

    // An out-of-range value is clamped. For example, a cutoff of 25000 reads as 20000, and a
    // choice value of 7 over four items reads as 3.
    return juce::jlimit (minima[i], maxima[i], v);
}

BlockSnapshot ParameterReader::read() const noexcept
{
    BlockSnapshot s;
    // The integer sequence expands to one constant-index step for every position from 0 to
    // param::count − 1. Positions that readInto skips keep the values of a default-constructed
    // BlockSnapshot.
    readInto (s, std::make_integer_sequence<int, param::count> {});
    return s;
}

} // namespace quoril
