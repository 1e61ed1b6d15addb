/*
 * Runs the step arpeggiator's clock one sample at a time between the voice's MIDI events.
 * beginBlock turns the block's rate, tempo, swing and gate into step lengths in samples, and it
 * must run before processSample reads them. The note handlers keep the held-key list and `note`,
 * which processSample uses to start or halt the clock. processSample counts samplesSinceStep
 * against the current step's length, triggers each step on the engine and releases the envelopes
 * at the gate point. moveOctave shifts the octave each time stepIndex wraps past numSteps.
 */
#include "StepArp.h"

#include "Maths.h"
#include "TempoDivisions.h"

#include <algorithm>

namespace quoril
{

StepArpState::StepArpState()
{
    // Reserved once here, so that noteOn's push_back never allocates on the audio thread; noteOn's
    // range check and de-duplication keep the list at 128 entries or fewer.
    notes.reserve (MonoSynthEngine::noteListCapacity);
}

void StepArpState::restartPattern() noexcept
{
    stepIndex = 0;
    octaveIndex = 0;
    octaveDirection = 1;
    samplesSinceStep = 0.0;
    stepStarted = false;
}

void StepArpState::reset() noexcept
{
    note = -1;
    notes.clear();
    restartPattern();
    stepGateClosed = false;
    noteListIndex = 0;
    modeWasOn = false;
}

void StepArpState::beginBlock (const BlockSnapshot& snapshot, const HostContext& host,
                               double sampleRate, MonoSynthEngine& engine) noexcept
{
    jassert (sampleRate > 0.0);
    block.modeOn = snapshot.arpMode();

    const auto samplesPerStep = beatsToSamples (arpStepBeats (snapshot.stepArpRate), host.bpm, sampleRate);
    const auto swing = (double) snapshot.stepArpSwing * 0.01;
    // Swing shortens even steps and lengthens odd ones by the same amount: a swing of 50 and 1000
    // samples per step give 750 and 1250, so each pair still lasts 2000. The floor of 1 keeps
    // every step length positive.
    block.evenStepSamples = std::max (1.0, samplesPerStep * (1.0 - 0.5 * swing));
    block.oddStepSamples = std::max (1.0, samplesPerStep * (1.0 + 0.5 * swing));
    block.gateFraction = (double) snapshot.stepArpGate;
    block.numSteps = snapshot.stepArpSteps;
    block.octaves = snapshot.stepArpOctaves;
    block.direction = static_cast<ArpDirection> (snapshot.stepArpDirection);  // any other index: no octave move
    block.steps = snapshot.steps;

    // Leaving arpeggiator mode: a gate that the last step left on belongs to no
    // key of held-note mode and would sound until some later note-off.
    if (modeWasOn && ! block.modeOn && stepStarted && engine.gate && ! engine.keysHeld())
        engine.releaseGate();

    // Recorded every block, so the release above happens only in the block where the mode turns
    // off.
    modeWasOn = block.modeOn;
}

//==============================================================================
void StepArpState::removeNote (int noteNumber) noexcept
{
    const auto it = std::find (notes.begin(), notes.end(), noteNumber);

    if (it != notes.end())
        notes.erase (it);
}

void StepArpState::noteOn (int noteNumber) noexcept
{
    if (noteNumber < 0 || noteNumber > 127)
        return;

    // A key pressed again moves to the newest place instead of being listed twice.
    removeNote (noteNumber);
    notes.push_back (noteNumber);  // at most 128 distinct notes: within the reserved room
    note = noteNumber;

    if (notes.size() == 1)  // the first key of a phrase
        restartPattern();
}

void StepArpState::forgetNote (int noteNumber) noexcept
{
    removeNote (noteNumber);

    if (notes.empty())
    {
        note = -1;
        stepStarted = false;
    }
    else
    {
        // The newest remaining key is played from the next step; the clock keeps running.
        note = notes.back();
    }
}

void StepArpState::noteOff (int noteNumber, MonoSynthEngine& engine) noexcept
{
    forgetNote (noteNumber);

    // Only the last key's release ends the sound; earlier releases only change which key plays.
    if (notes.empty())
        engine.releaseGate();
}

void StepArpState::allNotesOff (MonoSynthEngine& engine) noexcept
{
    notes.clear();
    note = -1;
    stepStarted = false;
    engine.allNotesOff();
}

//==============================================================================
void StepArpState::processSample (MonoSynthEngine& engine) noexcept
{
    if (! block.modeOn)
    {
        engine.setStepLevel (1.0);
        return;
    }

    // With no key held the clock stands still: samplesSinceStep does not advance.
    if (note < 0)
        return;

    auto length = currentStepSamples();

    if (! stepStarted || samplesSinceStep >= length - clockToleranceSamples)
    {
        if (stepStarted)
        {
            // Subtracting the length keeps the fraction: at 751 with a length of 750.5, 0.5
            // remains, then 1.5 after this sample's increment.
            samplesSinceStep -= length;

            if (++stepIndex >= block.numSteps)
            {
                stepIndex = 0;
                moveOctave();
            }

            // The new step may be even or odd, and its length differs under swing.
            length = currentStepSamples();

            // Normally less than a sample is carried over. More than a whole new
            // step means the step length has just shrunk (a rate, tempo or swing
            // change): the steps it would owe are dropped rather than fired back
            // to back on consecutive samples.
            if (samplesSinceStep >= length)
                samplesSinceStep = 0.0;
        }

        triggerStep (engine);
    }

    // With gateFraction 0.5 and a step of 1000 samples the envelopes release near sample 500;
    // stepGateClosed limits this to once per step.
    if (! stepGateClosed && block.gateFraction < 0.99 && engine.gate
        && samplesSinceStep >= block.gateFraction * length - clockToleranceSamples)
    {
        engine.releaseEnvelopes();  // the gate stays on: the next step restarts the envelopes
        stepGateClosed = true;
    }

    samplesSinceStep += 1.0;
}

void StepArpState::triggerStep (MonoSynthEngine& engine) noexcept
{
    const auto& step = block.steps[(size_t) stepIndex];

    if (step.on)
    {
        auto baseNote = note;

        if (block.direction == ArpDirection::upThroughKeys && ! notes.empty())
        {
            // The list may have shrunk since the last step, so the index wraps to its start.
            if (noteListIndex >= (int) notes.size())
                noteListIndex = 0;

            baseNote = notes[(size_t) noteListIndex];

            if (++noteListIndex >= (int) notes.size())
                noteListIndex = 0;
        }

        // Key 120 two octaves up would be 144; the clamp plays it as 127.
        const auto stepNote = std::clamp (baseNote + 12 * octaveIndex + (int) step.pitch, 0, 127);

        engine.playNote (stepNote);
        engine.setStepLevel ((double) step.velocity / 127.0);
    }
    else
    {
        if (engine.gate)
            engine.releaseGate();

        engine.setStepLevel (0.0);  // silent for the whole step, release tail included
    }

    stepStarted = true;
    stepGateClosed = false;
}

void StepArpState::moveOctave() noexcept
{
    const auto n = block.octaves;

    // With one octave the index always stays at 0.
    if (n <= 1)
    {
        octaveIndex = 0;
        return;
    }

    switch (block.direction)
    {
        case ArpDirection::up:
        case ArpDirection::upThroughKeys:
            octaveIndex = (octaveIndex + 1) % n;
            break;

        case ArpDirection::down:
            if (--octaveIndex < 0)
                octaveIndex = n - 1;
            break;

        case ArpDirection::upDown:
            octaveIndex += octaveDirection;

            if (octaveIndex >= n)
            {
                // For three octaves the walk goes 0, 1, 2, 1, 0, 1: reaching 3 turns it back to 1,
                // and reaching -1 turns it back to 1.
                octaveIndex = std::max (n - 2, 0);
                octaveDirection = -1;
            }
            else if (octaveIndex < 0)
            {
                octaveIndex = std::min (n - 1, 1);
                octaveDirection = 1;
            }
            break;

        case ArpDirection::downUp:
            octaveIndex -= octaveDirection;

            if (octaveIndex < 0)
            {
                octaveIndex = std::min (n - 1, 1);
                octaveDirection = -1;
            }
            else if (octaveIndex >= n)
            {
                octaveIndex = std::max (n - 2, 0);
                octaveDirection = 1;
            }
            break;

        case ArpDirection::random:
            // Any octave from 0 to n - 1; the same one can follow itself.
            octaveIndex = random.nextInt (n);
            break;

        default:
            break;
    }
}

} // namespace quoril
