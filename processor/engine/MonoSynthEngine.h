/*
    The one voice of the synthesizer: its note state and its per-sample signal chain.

    The render owns it on the audio thread. Note handlers change the note state
    between samples; prepareBlock() takes the block's parameter values once, and
    processSample() produces one stereo sample from them while the voice is active.
    Nothing here allocates or locks after prepare().

    The note state (the frequencies, the note in charge, the gate, the held keys,
    the envelopes' triggers and the step level) is written only by the voice's own
    operations below: the held-note handlers, and the few moves the arpeggiator,
    the note repeat and a preset's restart make.

    Per rendered sample, in this order: glide, LFO, pitch, the oscillator bank
    (unison voices with drift), the sub oscillator, noise, the mixer, the filter
    and amplifier envelopes, and the amplitude stage.
*/
#pragma once

#include "BlockSnapshot.h"
#include "Envelope.h"
#include "FilterAndOutput.h"
#include "HostContext.h"
#include "Lfo.h"
#include "Maths.h"
#include "Noise.h"
#include "Oscillator.h"
#include "RandomSequence.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace quoril
{

struct StereoSample
{
    double left = 0.0, right = 0.0;
};

/** One rendered sample at the filter output, with what the stages after the filter
    take from the voice at that sample. */
struct FilteredSample
{
    __m128d filtered;         // lane 0 left, lane 1 right
    double ampLevel;          // amplifier envelope level, 0..1
    double lfoOut;            // LFO output, -1..1 (0 when not in use)
    double arpVelocityGain;   // the arpeggiator's step level
};

class MonoSynthEngine
{
public:
    MonoSynthEngine();

    /** Room for every MIDI note in the note lists, so playing never allocates. */
    static constexpr size_t noteListCapacity = 128;

    /** Unison voices per oscillator that the bank holds slots for, and that may sound. */
    static constexpr int unisonSlots = 4;
    static constexpr int maxUnison = 2;

    /** Slot of the sub oscillator in the bank; oscillator 1 uses slots 0..3, oscillator 2 slots 4..7. */
    static constexpr int subSlot = 8;

    /** Sets the sample rate (> 0) in every unit and clears the voice: notes stop,
        phases, envelopes, LFO, drift and the sub level restart. The noise filters,
        the frequencies, the LFO's rate and shape and the random sequences are kept. */
    void prepare (double sampleRate);

    /** Takes the block's values; called once per block before the sample loop. */
    void prepareBlock (const BlockSnapshot& snapshot, const HostContext& host) noexcept;

    /** Seeds the drift, noise and sample-and-hold generators, so renders repeat exactly. */
    void seedRandom (juce::int64 seed) noexcept;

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

    /** True while a key is held in held-note mode. */
    bool keysHeld() const noexcept { return ! heldNotes.empty(); }

    //==============================================================================
    // The moves of the arpeggiator, the note repeat and a preset's restart

    /** A note takes charge at its own pitch, without glide: both frequencies jump to
        it, the gate opens and both envelopes restart in attack from their levels. */
    void playNote (int note) noexcept;

    /** Both frequencies jump to a note's pitch (without glide) and both envelopes
        restart in attack; the note in charge and the gate stay as they are. */
    void strikePitch (int note) noexcept;

    /** The gate closes and both envelopes release (an idle one stays idle). */
    void releaseGate() noexcept
    {
        gate = false;
        releaseEnvelopes();
    }

    /** Sends both envelopes to release and leaves the gate on (a step's or a repeat's
        gate length ending: the next one restarts them). An idle envelope stays idle. */
    void releaseEnvelopes() noexcept
    {
        ampEnvelope.startRelease();
        filterEnvelope.startRelease();
    }

    /** The arpeggiator's step level, 0..1; 1 outside arpeggiator mode. */
    void setStepLevel (double gain) noexcept { arpVelocityGain = gain; }

    /** A preset's restart: the voice releases, then the newest held key, if any
        and the gate is on, plays again at its own pitch (no glide from the old
        one) with the new sound; the envelopes attack from whatever level they have
        reached. A latched note has no held key and stays released. */
    void restartNewestHeldKey() noexcept;

    //==============================================================================
    /** True while the voice has something to render: a gate, or a sounding release. */
    bool isActive() const noexcept { return gate || ! ampEnvelope.isIdle(); }

    /** One stereo sample of the voice; call only while isActive(). */
    StereoSample processSample() noexcept
    {
        FilteredSample sample;
        renderToFilter (sample);
        return renderOutputStage (sample);
    }

    /** The voice split in two at the filter output, for a render that runs the stages
        after the filter behind the rest (processSample does both for one sample).
        The stages after the filter keep states of their own and read nothing else of
        the voice, so rendering some samples to the filter and then running the output
        stage on them in the same order gives exactly what processSample gives.
        renderToFilter writes straight into the caller's run of samples: a copy through
        a temporary would hold the render up until the filter's result is in. */
    void renderToFilter (FilteredSample& out) noexcept;
    StereoSample renderOutputStage (const FilteredSample& sample) noexcept;

    /** The output stage on a run of samples, in order; returns the stereo samples in out. */
    void renderOutputStage (const FilteredSample* samples, StereoSample* out, int numSamples) noexcept;

    //==============================================================================
    double sampleRate = 0.0;  // Hz; none until prepare()

    std::array<OscillatorState, 9> oscillators {};  // 0..3 oscillator 1, 4..7 oscillator 2, 8 sub

    /** Overdrive, cutoff, the two ladders with the bass-lock split, and every stage after them. */
    FilterAndOutput filterAndOutput;

    EnvelopeState ampEnvelope, filterEnvelope;
    LfoState lfo;

    double currentFrequency = 440.0;   // Hz, what sounds now (after glide)
    double targetFrequency = 440.0;    // Hz, the note in charge
    double glideCoefficient = 1.0;     // per-sample fraction of the way to the target
    bool gate = false;                 // a key is held (or latched, or an arpeggiator step plays)
    int currentNote = -1;              // MIDI note in charge, -1 for none
    std::vector<int> heldNotes;        // held keys, oldest first, each at most once

    std::array<double, unisonSlots> driftOsc1 {}, driftOsc2 {};  // drift walks, -1..1, per unison voice
    double driftSub = 0.0;                                       // drift walk of the sub oscillator
    RandomSequence driftRandom;                                  // source of every drift walk

    NoiseState noise;                  // its random source, pink filter states and brown walk

    float pitchBendSemitones = 0.0f;   // -2 .. +1.99976
    double arpVelocityGain = 1.0;      // the arpeggiator's step level, 1 outside arpeggiator mode

    /** The sub oscillator's level, ramped linearly over 20 ms. */
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> subLevelSmoother;

    /** The values the per-sample chain reads, taken from the snapshot once per block. */
    struct BlockValues
    {
        double tuneRatio = 1.0;                   // master tune (and its -50 cent switch) as a ratio
        double osc1Ratio = 1.0, osc2Ratio = 1.0;  // coarse and fine tuning as ratios
        double osc1Level = 1.0, osc2Level = 0.5;
        int unisonVoices = 1;                     // 1..maxUnison
        double unisonGain = 1.0;                  // 1 / sqrt (voices)
        std::array<double, unisonSlots> detuneRatio { 1.0, 1.0, 1.0, 1.0 };
        std::array<double, unisonSlots> gainLeft {}, gainRight {};  // constant-power spread

        bool driftActive = false;
        double driftDepth = 0.0;                  // drift x 0.003 x (1.5 with glide, else 1)

        bool subActive = false;

        bool noiseActive = false;
        int noiseType = NoiseState::white;
        double noiseLevel = 0.0;

        bool lfoActive = false;
        double lfoDepth = 1.0, lfoPitch = 0.0;    // lfoPitch in units of 48 semitones

        bool filterEnvelopeActive = false;
        double fenvPitch = 0.0;                   // semitones at full filter envelope
    };

    /** The current block's values, for inspection. */
    const BlockValues& getBlockValues() const noexcept { return block; }

private:
    /** Restarts both envelopes in attack from their current levels. */
    void startEnvelopes() noexcept
    {
        ampEnvelope.start();
        filterEnvelope.start();
    }

    BlockValues block;

    // The pitch ratio of the last rendered sample and the semitones it belongs to.
    double lastPitchSemitones = 0.0, pitchRatio = 1.0;
};

} // namespace quoril
