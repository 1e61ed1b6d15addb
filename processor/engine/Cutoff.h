/*
    The ladder cutoff of each rendered sample: key tracking, filter envelope and
    LFO modulation, clamps.

        keyTrackRatio = 2^((note - 60) x keyTrack / 12)         (note 60 when none sounds)
        modulation    = 48 x envAmount x envLevel + 120 x lfoAmount x lfoOut   (semitones)
        cutoff        = filterCutoff x keyTrackRatio x 2^(modulation / 12)
    clamped to 20 Hz .. 0.45 fs (NaN counts as 20 Hz). Full envelope amount spans
    four octaves, full LFO amount ten; the table-based semitone ratio saturates
    beyond about +-64 semitones.

    The key-track ratio is cached with its note and recomputed when the note
    changes; setting the block's values forgets the cached note, so the first
    sample of every block recomputes it with that block's key-track amount.
    The modulation's ratio is kept with its semitones too: an envelope that
    sustains and an LFO that is off leave it unchanged for whole notes.
*/
#pragma once

#include "Maths.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace quoril
{

class FilterCutoff
{
public:
    /** Sets the sample rate (Hz, > 0), which bounds the cutoff. The key-track cache is kept.
        Builds the semitone table here, so the audio thread never waits for it. */
    void prepare (double sampleRate) noexcept
    {
        jassert (sampleRate > 0.0);
        maximumCutoff = 0.45 * sampleRate;
        semitonesToRatio (0.0);
    }

    /** Per block: filter_cutoff (Hz, 20..20000), filter_env_amt (-1..1),
        filter_key_track (0..1) and lfo_filter (-1..1). */
    void setParameters (float cutoffHz, float envAmount, float keyTrack, float lfoAmount) noexcept
    {
        baseCutoff = (double) cutoffHz;
        envSemitones = 48.0 * (double) envAmount;
        lfoSemitones = 120.0 * (double) lfoAmount;
        keyTrackAmount = (double) keyTrack;
        keyTrackNote = -999;
    }

    /** The cutoff in Hz for this sample. currentNote: the sounding MIDI note or -1;
        envLevel: the filter envelope's level of this sample (0 when not in use);
        lfoOut: the LFO output of this sample (0 when not in use). */
    double processSample (int currentNote, double envLevel, double lfoOut) noexcept
    {
        jassert (maximumCutoff > 0.0);   // 0 until prepared

        const auto note = currentNote < 0 ? 60 : currentNote;

        if (note != keyTrackNote)
        {
            keyTrackRatio = semitonesToRatio ((double) (note - 60) * keyTrackAmount);
            keyTrackNote = note;
        }

        const auto modulation = envSemitones * envLevel + lfoSemitones * lfoOut;

        if (modulation != lastModulation)
        {
            modulationRatio = semitonesToRatio (modulation);
            lastModulation = modulation;
        }

        const auto raw = baseCutoff * keyTrackRatio * modulationRatio;

        return raw >= 20.0 ? std::min (raw, maximumCutoff) : 20.0;
    }

    //==============================================================================
    int keyTrackNote = -999;      // note keyTrackRatio belongs to; -999: none
    double keyTrackRatio = 1.0;   // cached key-track ratio

private:
    double maximumCutoff = 0.0;   // 0.45 fs; 0 until prepared
    double baseCutoff = 8000.0, envSemitones = 0.0, lfoSemitones = 0.0, keyTrackAmount = 0.0;
    double lastModulation = 0.0, modulationRatio = 1.0;   // semitones and their ratio (1 at 0)
};

} // namespace quoril
