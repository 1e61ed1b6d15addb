/*
    The editor's children by name: the 55 controls bound to a parameter (with the
    parameter each one carries) and the 14 children that carry none. Tables for
    the binding, layout and lifetime tests.
*/
#pragma once

#include "EditorTestAccess.h"

#include <vector>

namespace quoril::test
{

using Editor = VH_QuorilAudioProcessorEditor;

// Chooses the class the binding tests cast the component to: Slider for knob, ComboBox for box and
// Button for button.
enum class ControlKind { knob, box, button };

// One row per bound control. name is the member's name as text, parameterId is the parameter
// tree's id, and get returns that member of any editor passed to it.
struct BoundControl
{
    const char* name;
    const char* parameterId;
    ControlKind kind;
    // A plain function pointer: the macros' lambdas capture nothing, so they convert to it, and
    // the table can be a static const shared by every editor.
    juce::Component& (*get) (Editor&);
};

// The same row without the parameter. allChildren turns each BoundControl into one of these by
// dropping parameterId and kind.
struct NamedChild
{
    const char* name;
    juce::Component& (*get) (Editor&);
};

// Expands to the first two initialisers of a row. For example, QUORIL_CHILD (scaleBox) gives
// "scaleBox" and a lambda returning EditorTestAccess::scaleBox (e), so it must sit inside the
// row's braces.
#define QUORIL_CHILD(member) #member, [] (Editor& e) -> juce::Component& { return EditorTestAccess::member (e); }
// Inserts id and kind between them to match the field order name, parameterId, kind, get. kind is
// pasted after ControlKind::, so it must be knob, box or button.
#define QUORIL_BOUND(member, id, kind) #member, id, ControlKind::kind, \
    [] (Editor& e) -> juce::Component& { return EditorTestAccess::member (e); }

/** Every control with an attachment and the parameter it carries, in the order
    the attachments are declared. */
inline const std::vector<BoundControl>& boundControls()
{
    // Built once, on the first call. A parameter id may appear twice: noise_level is carried by
    // both noiseLevelKnob and noiseLevelKnob2, so a test must not treat ids as unique.
    static const std::vector<BoundControl> table {
        { QUORIL_BOUND (osc1WaveBox, "osc1_wave", box) },
        { QUORIL_BOUND (osc2WaveBox, "osc2_wave", box) },
        { QUORIL_BOUND (lfoWaveBox, "lfo_wave", box) },
        { QUORIL_BOUND (osc1LevelKnob, "osc1_level", knob) },
        { QUORIL_BOUND (osc2LevelKnob, "osc2_level", knob) },
        { QUORIL_BOUND (subLevelKnob, "sub_level", knob) },
        { QUORIL_BOUND (noiseLevelKnob, "noise_level", knob) },
        { QUORIL_BOUND (osc2CoarseKnob, "osc2_coarse", knob) },
        { QUORIL_BOUND (osc2FineKnob, "osc2_fine", knob) },
        { QUORIL_BOUND (unisonKnob, "unison", knob) },
        { QUORIL_BOUND (unisonDetuneKnob, "unison_detune", knob) },
        { QUORIL_BOUND (cutoffKnob, "filter_cutoff", knob) },
        { QUORIL_BOUND (resoKnob, "filter_reso", knob) },
        { QUORIL_BOUND (envAmtKnob, "filter_env_amt", knob) },
        { QUORIL_BOUND (keyTrackKnob, "filter_key_track", knob) },
        { QUORIL_BOUND (filterAttackKnob, "filter_attack", knob) },
        { QUORIL_BOUND (filterDecayKnob, "filter_decay", knob) },
        { QUORIL_BOUND (filterSustainKnob, "filter_sustain", knob) },
        { QUORIL_BOUND (filterReleaseKnob, "filter_release", knob) },
        { QUORIL_BOUND (ampAttackKnob, "amp_attack", knob) },
        { QUORIL_BOUND (ampDecayKnob, "amp_decay", knob) },
        { QUORIL_BOUND (ampSustainKnob, "amp_sustain", knob) },
        { QUORIL_BOUND (ampReleaseKnob, "amp_release", knob) },
        { QUORIL_BOUND (lfoRateKnob, "lfo_rate", knob) },
        { QUORIL_BOUND (lfoFilterKnob, "lfo_filter", knob) },
        { QUORIL_BOUND (lfoPitchKnob, "lfo_pitch", knob) },
        { QUORIL_BOUND (lfoAmpKnob, "lfo_amp", knob) },
        { QUORIL_BOUND (lfoSyncButton, "lfo_sync", button) },
        { QUORIL_BOUND (lfoDivisionKnob, "lfo_division", knob) },
        { QUORIL_BOUND (noiseTypeBox, "noise_type", box) },
        { QUORIL_BOUND (glideKnob, "glide", knob) },
        { QUORIL_BOUND (driveKnob, "drive", knob) },
        { QUORIL_BOUND (masterVolKnob, "master_vol", knob) },
        { QUORIL_BOUND (driftKnob, "drift", knob) },
        { QUORIL_BOUND (masterTuneKnob, "master_tune", knob) },
        { QUORIL_BOUND (overdriveKnob, "overdrive", knob) },
        { QUORIL_BOUND (ampGainKnob, "amp_gain", knob) },
        { QUORIL_BOUND (lfoDepthKnob, "lfo_depth", knob) },
        { QUORIL_BOUND (limiterKnob, "limiter", knob) },
        { QUORIL_BOUND (noiseLevelKnob2, "noise_level", knob) },
        { QUORIL_BOUND (fenvPitchKnob, "fenv_pitch", knob) },
        { QUORIL_BOUND (osc1CoarseKnob, "osc1_coarse", knob) },
        { QUORIL_BOUND (osc1FineKnob, "osc1_fine", knob) },
        { QUORIL_BOUND (legatoButton, "legato", button) },
        { QUORIL_BOUND (panKnob, "pan", knob) },
        { QUORIL_BOUND (widthKnob, "width", knob) },
        { QUORIL_BOUND (spreadKnob, "spread", knob) },
        { QUORIL_BOUND (bassLockDriveKnob, "bass_lock_drive", knob) },
        { QUORIL_BOUND (subBoostKnob, "sub_boost", knob) },
        { QUORIL_BOUND (subFreqKnob, "sub_freq", knob) },
        { QUORIL_BOUND (repeatOnButton, "note_repeat_on", button) },
        { QUORIL_BOUND (repeatRateBox, "note_repeat_rate", box) },
        { QUORIL_BOUND (repeatLatchButton, "note_repeat_latch", button) },
        { QUORIL_BOUND (repeatOctaveKnob, "note_repeat_octave", knob) },
        { QUORIL_BOUND (repeatGateKnob, "note_repeat_gate", knob) },
    };
    // Returns a reference to the static, which stays valid until the program ends.
    return table;
}

/** The children that carry no parameter. */
inline const std::vector<NamedChild>& unboundChildren()
{
    // Fourteen rows, listed in no order that the code depends on.
    static const std::vector<NamedChild> table {
        { QUORIL_CHILD (scaleBox) }, { QUORIL_CHILD (keyboard) }, { QUORIL_CHILD (categoryBox) },
        { QUORIL_CHILD (presetBox) }, { QUORIL_CHILD (prevPresetButton) }, { QUORIL_CHILD (nextPresetButton) },
        { QUORIL_CHILD (presetsButton) }, { QUORIL_CHILD (saveButton) }, { QUORIL_CHILD (initButton) },
        { QUORIL_CHILD (submitButton) }, { QUORIL_CHILD (firstPresetButton) }, { QUORIL_CHILD (taglineButton) },
        { QUORIL_CHILD (proButton) }, { QUORIL_CHILD (colourButton) },
    };
    return table;
}

/** All children of the window, bound or not. */
inline std::vector<NamedChild> allChildren()
{
    // Builds a fresh vector on each call: the 55 bound controls in table order, then the 14
    // unbound children, 69 entries in all.
    std::vector<NamedChild> all;
    for (const auto& c : boundControls())
        all.push_back ({ c.name, c.get });
    for (const auto& c : unboundChildren())
        all.push_back (c);
    return all;
}

/** The children that lie outside the window, never seen. */
inline bool isParked (const char* name)
{
    // Matches by text through juce::String, so any pointer to an equal string matches. Four of the
    // six names are bound controls (bassLockDriveKnob, panKnob, masterTuneKnob, noiseLevelKnob2)
    // and two are unbound (categoryBox, firstPresetButton).
    for (const auto* parked : { "categoryBox", "bassLockDriveKnob", "panKnob", "masterTuneKnob",
                                "noiseLevelKnob2", "firstPresetButton" })
        if (juce::String (name) == parked)
            return true;
    // Any name not in the list, including a misspelt one, counts as on screen.
    return false;
}

#undef QUORIL_CHILD
#undef QUORIL_BOUND

} // namespace quoril::test
