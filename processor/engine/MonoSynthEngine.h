/*
    The one voice of the synthesizer: its note state and its per-sample signal chain.

    The render owns it on the audio thread. Note handlers change the note state
    between samples; renderSample() produces one stereo sample while the voice
    is active. Nothing here allocates after prepare().
*/
#pragma once

#include "../Parameters.h"
#include "Envelope.h"
#include "HostContext.h"

#include <vector>

namespace quoril
{

struct StereoSample
{
    double left = 0.0, right = 0.0;
};

/** f(n) = 440 * 2^((n - 69) / 12) Hz. */
inline double noteToFrequency (int note) noexcept
{
    return 440.0 * std::pow (2.0, (note - 69) * (1.0 / 12.0));
}

class MonoSynthEngine
{
public:
    MonoSynthEngine();

    /** Room for every MIDI note in the note lists, so playing never allocates. */
    static constexpr size_t noteListCapacity = 128;

    /** Sets the sample rate and clears the voice (notes stop). */
    void prepare (double sampleRate);

    /** Takes the block's values; called once per block before the sample loop. */
    void prepareBlock (const BlockSnapshot& snapshot, const HostContext& host) noexcept;

    //==============================================================================
    // Note handling (held-note mode)

    /** A key goes down: it takes charge (last-note priority). The envelopes restart
        unless legato is on and a key was already held; with glide off the pitch jumps. */
    void noteOn (int note, bool legato, float glideSeconds) noexcept;

    /** A key goes up. When the last key leaves, the voice releases, unless the note
        repeat's latch holds it; otherwise the newest remaining key takes charge. */
    void noteOff (int note, bool latchHolds) noexcept;

    /** Controllers 120 and 123: every key up, the voice released, the bend reset. */
    void allNotesOff() noexcept;

    /** 14-bit pitch-bend value from its two data bytes: +-2 semitones around 8192. */
    void pitchBend (int lsb, int msb) noexcept;

    /** Takes a key out of the held-note list and nothing else (a key released
        while the arpeggiator has the notes). */
    void removeHeldNote (int note) noexcept;

    //==============================================================================
    //==============================================================================
    // Envelope triggers: both envelopes always receive the same one.

    /** Restarts both envelopes in attack from their current levels. */
    void startEnvelopes() noexcept
    {
        ampEnvelope.start();
        filterEnvelope.start();
    }

    /** Sends both envelopes to release (an idle one stays idle). */
    void releaseEnvelopes() noexcept
    {
        ampEnvelope.startRelease();
        filterEnvelope.startRelease();
    }

    //==============================================================================
    /** True while the voice has something to render: a gate, or a sounding release. */
    bool isActive() const noexcept { return gate || ! ampEnvelope.isIdle(); }

    /** One stereo sample of the voice; call only while isActive(). */
    StereoSample renderSample() noexcept;

    //==============================================================================
    double sampleRate = 44100.0;

    EnvelopeState ampEnvelope, filterEnvelope;

    double currentFrequency = 440.0;   // Hz, what sounds now (after glide)
    double targetFrequency = 440.0;    // Hz, the note in charge
    double glideCoefficient = 1.0;     // per-sample fraction of the way to the target
    bool gate = false;                 // a key is held (or latched, or an arpeggiator step plays)
    int currentNote = -1;              // MIDI note in charge, -1 for none
    std::vector<int> heldNotes;        // held keys, oldest first, each at most once
    float pitchBendSemitones = 0.0f;   // -2 .. +1.99976
    double arpVelocityGain = 1.0;      // the arpeggiator's step level, 1 outside arpeggiator mode
};

} // namespace quoril
