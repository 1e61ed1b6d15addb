/*
    The voice's envelope: attack, decay, sustain, release.

    Note handling, the arpeggiator, the note repeat and preset loads start and
    release it by setting its stage; the voice steps it once per rendered sample.
*/
#pragma once

namespace quoril
{

struct EnvelopeState
{
    enum Stage : int { idle = 0, attack = 1, decay = 2, sustain = 3, release = 4 };

    double sampleRate = 44100.0;
    float attackSeconds = 0.01f;   // overwritten every block, at least 0.001
    float decaySeconds = 0.3f;     // overwritten every block, at least 0.001
    float sustainLevel = 0.8f;     // 0..1, overwritten every block
    float releaseSeconds = 0.3f;   // overwritten every block, at least 0.001
    int stage = idle;
    double level = 0.0;            // 0..1, the envelope's output

    /** Restarts the attack from the current level. */
    void start() noexcept { stage = attack; }

    /** Goes to release unless idle (an idle envelope stays idle). */
    void startRelease() noexcept
    {
        if (stage != idle)
            stage = release;
    }

    /** Idle at level 0. */
    void reset() noexcept
    {
        stage = idle;
        level = 0.0;
    }

    bool isIdle() const noexcept { return stage == idle; }
};

} // namespace quoril
