#include "StepArp.h"

#include "Maths.h"

#include <algorithm>

namespace quoril
{

StepArpState::StepArpState()
{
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
    block.modeOn = snapshot.arpMode();

    const auto samplesPerStep = beatsToSamples (arpStepBeats (snapshot.stepArpRate), host.bpm, sampleRate);
    const auto swing = (double) snapshot.stepArpSwing * 0.01;
    block.evenStepSamples = std::max (1.0, samplesPerStep * (1.0 - 0.5 * swing));
    block.oddStepSamples = std::max (1.0, samplesPerStep * (1.0 + 0.5 * swing));
    block.gateFraction = (double) snapshot.stepArpGate;
    block.numSteps = snapshot.stepArpSteps;
    block.octaves = snapshot.stepArpOctaves;
    block.direction = snapshot.stepArpDirection;
    block.steps = snapshot.steps;

    // Leaving arpeggiator mode: a gate that the last step left on belongs to no
    // key of held-note mode and would sound until some later note-off.
    if (modeWasOn && ! block.modeOn && stepStarted && engine.gate && engine.heldNotes.empty())
    {
        engine.gate = false;
        engine.releaseEnvelopes();
    }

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
        note = notes.back();
    }
}

void StepArpState::noteOff (int noteNumber, MonoSynthEngine& engine) noexcept
{
    forgetNote (noteNumber);

    if (notes.empty())
    {
        engine.gate = false;
        engine.releaseEnvelopes();
    }
}

void StepArpState::allNotesOff (MonoSynthEngine& engine) noexcept
{
    notes.clear();
    note = -1;
    stepStarted = false;
    engine.allNotesOff();
}

//==============================================================================
void StepArpState::advance (MonoSynthEngine& engine) noexcept
{
    if (! block.modeOn)
    {
        engine.arpVelocityGain = 1.0;
        return;
    }

    if (note < 0)
        return;

    auto length = currentStepSamples();

    if (! stepStarted || samplesSinceStep >= length - clockToleranceSamples)
    {
        if (stepStarted)
        {
            samplesSinceStep -= length;

            if (++stepIndex >= block.numSteps)
            {
                stepIndex = 0;
                moveOctave();
            }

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

        if (block.direction == 5 && ! notes.empty())
        {
            if (noteListIndex >= (int) notes.size())
                noteListIndex = 0;

            baseNote = notes[(size_t) noteListIndex];

            if (++noteListIndex >= (int) notes.size())
                noteListIndex = 0;
        }

        const auto stepNote = std::clamp (baseNote + 12 * octaveIndex + (int) step.pitch, 0, 127);

        engine.currentFrequency = engine.targetFrequency = noteToFrequency (stepNote);
        engine.currentNote = stepNote;
        engine.startEnvelopes();
        engine.gate = true;
        engine.arpVelocityGain = (double) step.velocity / 127.0;
    }
    else
    {
        if (engine.gate)
        {
            engine.releaseEnvelopes();
            engine.gate = false;
        }

        engine.arpVelocityGain = 0.0;  // silent for the whole step, release tail included
    }

    stepStarted = true;
    stepGateClosed = false;
}

void StepArpState::moveOctave() noexcept
{
    const auto n = block.octaves;

    if (n <= 1)
    {
        octaveIndex = 0;
        return;
    }

    switch (block.direction)
    {
        case 0:  // up
        case 5:  // up, with the held keys in turn
            octaveIndex = (octaveIndex + 1) % n;
            break;

        case 1:  // down
            if (--octaveIndex < 0)
                octaveIndex = n - 1;
            break;

        case 2:  // up and down, the ends not repeated
            octaveIndex += octaveDirection;

            if (octaveIndex >= n)
            {
                octaveIndex = std::max (n - 2, 0);
                octaveDirection = -1;
            }
            else if (octaveIndex < 0)
            {
                octaveIndex = std::min (n - 1, 1);
                octaveDirection = 1;
            }
            break;

        case 3:  // the same walk reading the direction the other way round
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

        case 4:  // random, the same octave may come twice
            octaveIndex = random.nextInt (n);
            break;

        default:
            break;
    }
}

} // namespace quoril
