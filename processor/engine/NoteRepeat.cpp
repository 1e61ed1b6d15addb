#include "NoteRepeat.h"

#include "Maths.h"
#include "TempoDivisions.h"

#include <algorithm>
#include <cmath>

namespace quoril
{

void NoteRepeatState::reset() noexcept
{
    samplesSinceTrigger = 0.0;
    freeBeatPosition = 0.0;
    freeBeatRoundingError = 0.0;
    active = false;
    repeatedNote = -1;
    octaveStep = 0;
    octaveStepDirection = 1;
    gateClosed = false;
}

void NoteRepeatState::beginBlock (const BlockSnapshot& snapshot, const HostContext& host, double sampleRate) noexcept
{
    jassert (sampleRate > 0.0);
    block.on = snapshot.noteRepeatOn;

    // A host that plays without reporting where it is would put every block at
    // beat 0 and strike the note at the start of every block: without a
    // position the free clock keeps time instead.
    block.hostGrid = host.isPlaying && host.hasPosition;
    block.hostStartBeat = host.ppqPosition;

    block.beatsPerSample = host.bpm / 60.0 / sampleRate;
    block.beatsPerInterval = noteRepeatBeats (snapshot.noteRepeatRate);
    block.intervalsPerBeat = 1.0 / block.beatsPerInterval;
    block.nudgeBeats = clockToleranceSamples * block.beatsPerSample;
    block.repeatSamples = block.beatsPerInterval / (host.bpm / 60.0) * sampleRate;
    block.gateFraction = (double) snapshot.noteRepeatGate;
    block.octaves = snapshot.noteRepeatOctave;
}

bool NoteRepeatState::crossesGridLine (double beat) const noexcept
{
    // A grid line passed since the previous sample, or met at this one. The
    // nudge lets a line that rounding puts a hair after this sample count here.
    const auto now = std::floor ((beat + block.nudgeBeats) * block.intervalsPerBeat);
    const auto before = std::floor ((beat - block.beatsPerSample + block.nudgeBeats) * block.intervalsPerBeat);
    return now != before;
}

void NoteRepeatState::processSample (MonoSynthEngine& engine, int sampleInBlock) noexcept
{
    if (! block.on || ! engine.gate)
    {
        if (active)
            engine.releaseEnvelopes();

        active = false;
        freeBeatPosition = 0.0;
        freeBeatRoundingError = 0.0;
        return;
    }

    if (! active)
    {
        active = true;
        repeatedNote = engine.currentNote;
        samplesSinceTrigger = 0.0;
        gateClosed = false;
    }

    double beat;

    if (block.hostGrid)
    {
        beat = block.hostStartBeat + block.beatsPerSample * sampleInBlock;
    }
    else
    {
        // A compensated sum: however long the clock runs, its position stays
        // within a rounding of the exact sum of the increments, so the repeats
        // keep to their samples instead of drifting late.
        const auto increment = block.beatsPerSample - freeBeatRoundingError;
        const auto sum = freeBeatPosition + increment;
        freeBeatRoundingError = (sum - freeBeatPosition) - increment;
        freeBeatPosition = sum;
        beat = freeBeatPosition;
    }

    if (crossesGridLine (beat))
        trigger (engine);

    samplesSinceTrigger += 1.0;  // the sample a repeat starts on counts as its first

    if (! gateClosed && block.gateFraction < 0.99
        && samplesSinceTrigger >= block.gateFraction * block.repeatSamples - clockToleranceSamples)
    {
        engine.releaseEnvelopes();  // the gate stays on: the next repeat restarts them
        gateClosed = true;
    }
}

void NoteRepeatState::trigger (MonoSynthEngine& engine) noexcept
{
    // With the octave setting at 0 the walk is off and the repeats sound at the
    // note itself, whatever octave an earlier setting had reached.
    if (block.octaves <= 0)
    {
        octaveStep = 0;
        octaveStepDirection = 1;
    }

    engine.strikePitch (std::clamp (repeatedNote + 12 * octaveStep, 0, 127));

    if (block.octaves > 0)
    {
        octaveStep += octaveStepDirection;

        if (octaveStep >= block.octaves)
        {
            octaveStep = block.octaves;
            octaveStepDirection = -1;
        }
        else if (octaveStep <= 0)
        {
            octaveStep = 0;
            octaveStepDirection = 1;
        }
    }

    samplesSinceTrigger = 0.0;
    gateClosed = false;
}

} // namespace quoril
