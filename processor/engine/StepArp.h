/*
    The step arpeggiator: a 16-step pattern player in front of the voice.

    While arpeggiator mode is on (the arpeggiator switch on and a rate index
    above 0) it keeps its own list of the keys held, and at every step plays the
    newest key (or, in the direction upThroughKeys, the held keys in turn), moved
    by the step's pitch offset and by an octave that changes once per pass
    through the pattern, at the step's velocity. Steps are counted in samples at
    the block's tempo; the host's transport and position play no part: a phrase
    starts with its first key.

    The render calls beginBlock() once per block, the note handlers at their
    events' sample positions, then processSample() once per sample before the
    note repeat. All of it runs on the audio thread and never allocates: the note
    list has room for every MIDI note from construction on.
*/
#pragma once

#include "BlockSnapshot.h"
#include "HostContext.h"
#include "MonoSynthEngine.h"
#include "RandomSequence.h"

#include <array>
#include <vector>

namespace quoril
{

/** How the octave moves from one pass through the pattern to the next; the
    values are the arpeggiator direction parameter's indices 0..5. */
enum class ArpDirection : int
{
    up = 0,             // 0, 1, .. octaves - 1, 0, 1, ..
    down = 1,           // 0, octaves - 1, .. 1, 0, ..
    upDown = 2,         // up then down, the ends not repeated
    downUp = 3,         // the same walk, reading its direction the other way round
    random = 4,         // any octave of the range, the same one may come twice
    upThroughKeys = 5   // as up, and each step that is on takes the next held key
};

class StepArpState
{
public:
    StepArpState();

    /** Every field back to its initial value, except the random generator;
        the note list keeps its room. */
    void reset() noexcept;

    /** Takes the block's values: the mode, the step lengths from the rate index
        and tempo, swing, gate, octaves, direction and the 16 steps.

        When arpeggiator mode has just ended while the arpeggiator's steps hold
        the gate and no key is held in held-note mode, the voice is released: held-note
        mode never keeps a gate on without a key (or its latch). */
    void beginBlock (const BlockSnapshot& snapshot, const HostContext& host,
                     double sampleRate, MonoSynthEngine& engine) noexcept;

    //==============================================================================
    // Note handlers (arpeggiator mode)

    /** A key goes down: it becomes the newest in the list. The first key of a
        phrase restarts the pattern; later keys are heard from the next step. */
    void noteOn (int note) noexcept;

    /** A key goes up. When the last key leaves, the arpeggiator stops and the voice releases. */
    void noteOff (int note, MonoSynthEngine& engine) noexcept;

    /** Takes a key out of the list without touching the voice: a key released
        in held-note mode must not stay behind for when arpeggiator mode returns. */
    void forgetNote (int note) noexcept;

    /** Controllers 120 and 123: the list and the voice's held keys are emptied,
        the voice released and the bend reset. */
    void allNotesOff (MonoSynthEngine& engine) noexcept;

    //==============================================================================
    /** True when the clock has work in this block: arpeggiator mode is on. Outside
        it, processSample only sets the step level to 1. */
    bool isRunning() const noexcept { return block.modeOn; }

    /** One sample of the step clock, after that sample's MIDI events. Outside
        arpeggiator mode it only sets the step level to 1. */
    void processSample (MonoSynthEngine& engine) noexcept;

    //==============================================================================
    int note = -1;                 // newest held key, -1 when none (the clock stands still)
    std::vector<int> notes;        // held keys, oldest first, each at most once
    int stepIndex = 0;             // step now playing, 0..15
    int octaveIndex = 0;           // octave of the current pass, 0..octaves - 1
    int octaveDirection = 1;       // +1 or -1, for the up-down and down-up walks
    double samplesSinceStep = 0.0; // since the current step began, with the fraction carried over
    bool stepStarted = false;      // false: the next sample triggers step stepIndex at once
    bool stepGateClosed = false;   // the current step's gate has released the envelopes
    int noteListIndex = 0;         // position in notes for direction upThroughKeys
    RandomSequence random;         // octave choice in direction random; seeded from the system

private:
    struct BlockValues
    {
        bool modeOn = false;
        double evenStepSamples = 0.0;  // steps 0, 2, 4.. (shortened by swing), at least 1
        double oddStepSamples = 0.0;   // steps 1, 3, 5.. (lengthened by swing), at least 1
        double gateFraction = 0.75;    // 0.05..1 of the step; 0.99 or more never releases
        int numSteps = 8;              // 1..16
        int octaves = 1;               // 1..4
        ArpDirection direction = ArpDirection::up;
        std::array<StepValues, param::numSteps> steps {};
    };

    double currentStepSamples() const noexcept
    {
        return (stepIndex & 1) != 0 ? block.oddStepSamples : block.evenStepSamples;
    }

    /** Step 0 at octave 0, triggered on the next sample. */
    void restartPattern() noexcept;
    void triggerStep (MonoSynthEngine& engine) noexcept;
    void moveOctave() noexcept;
    void removeNote (int note) noexcept;

    BlockValues block;
    bool modeWasOn = false;
};

} // namespace quoril
