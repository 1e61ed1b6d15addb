#include "MonoSynthEngine.h"

#include <algorithm>

namespace quoril
{

MonoSynthEngine::MonoSynthEngine()
{
    heldNotes.reserve (noteListCapacity);
}

void MonoSynthEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    heldNotes.clear();
    heldNotes.reserve (noteListCapacity);
    gate = false;
    currentNote = -1;
    pitchBendSemitones = 0.0f;

    for (auto* envelope : { &ampEnvelope, &filterEnvelope })
    {
        envelope->sampleRate = sampleRate;
        envelope->reset();
    }
}

void MonoSynthEngine::prepareBlock (const BlockSnapshot&, const HostContext&) noexcept
{
}

void MonoSynthEngine::removeHeldNote (int note) noexcept
{
    const auto it = std::find (heldNotes.begin(), heldNotes.end(), note);

    if (it != heldNotes.end())
        heldNotes.erase (it);
}

void MonoSynthEngine::noteOn (int note, bool legato, float glideSeconds) noexcept
{
    const bool keyWasHeld = ! heldNotes.empty();

    removeHeldNote (note);
    heldNotes.push_back (note);  // never grows past the reserved 128 distinct notes

    targetFrequency = noteToFrequency (note);
    currentNote = note;

    // Legato only ties a note to a key that is still down. A gate left on with no
    // key held (a latched note repeat that has stopped) must not swallow the note.
    if (! gate || ! legato || ! keyWasHeld)
    {
        if (! (glideSeconds > 0.001f))
            currentFrequency = targetFrequency;

        startEnvelopes();
    }

    gate = true;
}

void MonoSynthEngine::noteOff (int note, bool latchHolds) noexcept
{
    removeHeldNote (note);

    if (heldNotes.empty())
    {
        if (latchHolds)
            return;

        gate = false;
        releaseEnvelopes();
        pitchBendSemitones = 0.0f;
        return;
    }

    currentNote = heldNotes.back();
    targetFrequency = noteToFrequency (currentNote);
}

void MonoSynthEngine::allNotesOff() noexcept
{
    heldNotes.clear();
    gate = false;
    releaseEnvelopes();
    pitchBendSemitones = 0.0f;
}

void MonoSynthEngine::pitchBend (int lsb, int msb) noexcept
{
    const auto value = msb * 128 + lsb;
    pitchBendSemitones = (float) (value - 8192) * (1.0f / 8192.0f) * 2.0f;
}

StereoSample MonoSynthEngine::renderSample() noexcept
{
    // The signal chain is not built yet: the voice is silent.
    return {};
}

} // namespace quoril
