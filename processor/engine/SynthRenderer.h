/*
    The render of one block: the voice, the arpeggiator and the note repeat,
    driven by the block's MIDI events at their sample positions.

    Per sample, in this order: the MIDI events due at that sample (in buffer
    order), the arpeggiator's clock, the note repeat's clock, and then, while the
    voice is active, the voice; the last of them to set the pitch decides it.

    The host glue stays outside: the caller clears the buffer, merges the
    on-screen keyboard's notes into the MIDI, reads the parameters into a
    snapshot and the play head into a host context. Controllers that move
    parameters are handed to a ControllerListener, since the engine knows no
    parameter tree. Everything here runs on the audio thread and never
    allocates or locks after prepare().
*/
#pragma once

#include "BlockSnapshot.h"
#include "HostContext.h"
#include "MonoSynthEngine.h"
#include "NoteRepeat.h"
#include "StepArp.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace quoril
{

/** Receives the MIDI controllers the render does not handle itself. */
class ControllerListener
{
public:
    virtual ~ControllerListener() = default;

    /** A controller message outside arpeggiator mode, other than all notes off
        (120 and 123): controller number and value, 0..127. Audio thread. */
    virtual void controllerMoved (int controller, int value) = 0;
};

class SynthRenderer
{
public:
    /** Sets the sample rate (> 0) and clears the voice, the arpeggiator and the note
        repeat (see MonoSynthEngine::prepare for what the voice keeps). Not while a
        block renders. */
    void prepare (double sampleRate);

    /** Seeds every random source (drift, noise, sample-and-hold, the arpeggiator's
        random octave), so that renders repeat exactly; not while a block renders. */
    void seedRandom (juce::int64 seed) noexcept;

    /** Where controllers go; nullptr (the default) drops them. */
    void setControllerListener (ControllerListener* listener) noexcept { controllerListener = listener; }

    /** A preset's restart of the voice, at the start of a block: the voice releases
        and the newest held key plays again with the new sound. */
    void restartHeldNote() noexcept { engine.restartNewestHeldKey(); }

    /** Renders one block into channels 0 and 1 of a cleared buffer (one channel gets
        the average of left and right, further channels stay silent). Events at or
        after the block's end are not dispatched.

        A block of 0 samples runs no clock and renders nothing, but dispatches every
        event (notes, all notes off, pitch bend and controllers) as at its first
        sample: each of them changes state that stays until the next such message,
        so one that is dropped leaves a key sounding, a pitch bent or a controller's
        parameter behind until the player touches it again. */
    void render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                 const BlockSnapshot& snapshot, const HostContext& host) noexcept;

    //==============================================================================
    const MonoSynthEngine& getEngine() const noexcept { return engine; }
    const StepArpState& getArp() const noexcept { return arp; }
    const NoteRepeatState& getNoteRepeat() const noexcept { return noteRepeat; }

    /** The host context of the last block. */
    const HostContext& getLastHostContext() const noexcept { return hostContext; }

private:
    void dispatch (const juce::MidiMessageMetadata& event, const BlockSnapshot& snapshot) noexcept;

    MonoSynthEngine engine;
    StepArpState arp;
    NoteRepeatState noteRepeat;
    HostContext hostContext;
    double sampleRate = 0.0;  // Hz; none until prepare()
    ControllerListener* controllerListener = nullptr;
};

} // namespace quoril
