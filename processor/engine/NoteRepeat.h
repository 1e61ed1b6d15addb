/*
    The note repeat: re-strikes the sounding note at a division of the tempo
    for as long as the voice's gate is on.

    Repeats fall on the host's grid of multiples of the interval (counted from
    beat 0) while the host is playing and reports its position; otherwise a free
    clock counts beats from the moment the repeat starts. Each repeat sets the
    voice's pitch (the repeated note plus an octave that walks up and down
    through 0..octaves) and restarts both envelopes; a gate length releases them
    within each repeat. It never changes the voice's note or gate: held-note
    mode keeps the gate on through its latch, the arpeggiator through its steps.

    The render calls beginBlock() once per block and processSample() once per
    sample, after the arpeggiator. Nothing here allocates or locks.
*/
#pragma once

#include "BlockSnapshot.h"
#include "HostContext.h"
#include "MonoSynthEngine.h"

namespace quoril
{

class NoteRepeatState
{
public:
    /** Every field back to its initial value. */
    void reset() noexcept;

    /** Takes the block's values: switch, interval, gate, octaves, the tempo and
        whether the host's grid or the free clock times the repeats. */
    void beginBlock (const BlockSnapshot& snapshot, const HostContext& host, double sampleRate) noexcept;

    /** True when the clock has work in this block: the repeat is switched on, or
        it is still running and must stop at the block's first sample. Otherwise
        processSample changes nothing. */
    bool isRunning() const noexcept { return block.on || active; }

    /** One sample of the repeat clock; sampleInBlock is the sample's index in the block. */
    void processSample (MonoSynthEngine& engine, int sampleInBlock) noexcept;

    //==============================================================================
    // Hooks for held-note mode's note handling

    /** True when the release of the last held key must leave the gate on: the
        repeat is switched on, latched and running. */
    bool latchHolds (const BlockSnapshot& snapshot) const noexcept
    {
        return snapshot.noteRepeatOn && snapshot.noteRepeatLatch && active;
    }

    /** The key now in charge becomes the repeated note while the repeat runs. */
    void follow (int note, const BlockSnapshot& snapshot) noexcept
    {
        if (snapshot.noteRepeatOn && active)
            repeatedNote = note;
    }

    //==============================================================================
    double samplesSinceTrigger = 0.0;  // since the last repeat, or since the repeat became active
    double freeBeatPosition = 0.0;     // beats of the free clock; 0 while inactive
    bool active = false;               // the repeat is running
    int repeatedNote = -1;             // MIDI note being repeated
    int octaveStep = 0;                // octave offset of the next repeat, 0..octaves
    int octaveStepDirection = 1;       // +1 or -1
    bool gateClosed = false;           // the current repeat's gate has released the envelopes

private:
    struct BlockValues
    {
        bool on = false;
        bool hostGrid = false;         // the host plays and reports a position
        double hostStartBeat = 0.0;    // host position at the block's first sample, quarter notes
        double beatsPerSample = 0.0;
        double beatsPerInterval = 0.5;
        double intervalsPerBeat = 2.0;
        double nudgeBeats = 0.0;       // the clocks' tolerance, in beats
        double repeatSamples = 0.0;    // one interval in samples
        double gateFraction = 0.75;    // 0.05..1 of the interval; 0.99 or more never releases
        int octaves = 0;               // 0..4; 0: no octave walk and no offset
    };

    bool crossesGridLine (double beat) const noexcept;
    void trigger (MonoSynthEngine& engine) noexcept;

    BlockValues block;
    double freeBeatRoundingError = 0.0;  // what the free clock's last addition lost to rounding
};

} // namespace quoril
