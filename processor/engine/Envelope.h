/*
    The voice's envelope: attack, decay, sustain, release.

    Note handling, the arpeggiator, the note repeat and preset loads start and
    release it by setting its stage; the voice steps it once per rendered sample.

    The attack is a straight line from the current level to 1 taking attackSeconds
    from 0 to 1, so a restart rises from wherever the level stands. Decay and release
    are exponential with a time constant of 0.3 times their set time; decay ends
    within 0.0001 of the sustain level, release ends below 0.0001 at idle.
*/
#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace quoril
{

struct EnvelopeState
{
    enum Stage : int { idle = 0, attack = 1, decay = 2, sustain = 3, release = 4 };

    /** The shortest attack, decay and release time, in seconds: keeps every division finite. */
    static constexpr float minimumSeconds = 0.001f;

    double sampleRate = 0.0;       // Hz; none until prepare()
    float attackSeconds = 0.01f;   // overwritten every block, at least 0.001
    float decaySeconds = 0.3f;     // overwritten every block, at least 0.001
    float sustainLevel = 0.8f;     // 0..1, overwritten every block
    float releaseSeconds = 0.3f;   // overwritten every block, at least 0.001
    int stage = idle;
    double level = 0.0;            // 0..1, the envelope's output

    /** Takes the sample rate (> 0) and goes idle at level 0; times and sustain are kept. */
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        reset();
        updateCoefficients();
    }

    /** The block's times in seconds (each raised to at least 0.001) and sustain level (0..1). */
    void setParameters (float attackTime, float decayTime, float sustain0to1, float releaseTime) noexcept
    {
        attackSeconds = attackTime > minimumSeconds ? attackTime : minimumSeconds;
        decaySeconds = decayTime > minimumSeconds ? decayTime : minimumSeconds;
        sustainLevel = sustain0to1;
        releaseSeconds = releaseTime > minimumSeconds ? releaseTime : minimumSeconds;
        updateCoefficients();
    }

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

    /** One step; returns the new level. */
    double processSample() noexcept
    {
        switch (stage)
        {
            case idle:
                level = 0.0;
                break;

            case attack:
                level += attackIncrement;
                if (level >= 1.0)
                {
                    level = 1.0;
                    stage = decay;
                }
                break;

            case decay:
                level = sustainLevel + (level - sustainLevel) * decayCoefficient;
                if (std::abs (level - sustainLevel) < 0.0001)
                {
                    level = sustainLevel;
                    stage = sustain;
                }
                break;

            case sustain:
                level = sustainLevel;
                break;

            case release:
                level *= releaseCoefficient;
                if (level < 0.0001)
                {
                    level = 0.0;
                    stage = idle;
                }
                break;

            default:
                break;
        }

        return level;
    }

private:
    // Per-block values of the step: the attack's slope per sample and the per-sample
    // factors of decay and release, exp (-1 / (0.3 * time * rate)).
    void updateCoefficients() noexcept
    {
        jassert (sampleRate > 0.0);  // prepare() first
        attackIncrement = 1.0 / (attackSeconds * sampleRate);
        decayCoefficient = std::exp (-1.0 / (decaySeconds * sampleRate * 0.3));
        releaseCoefficient = std::exp (-1.0 / (releaseSeconds * sampleRate * 0.3));
    }

    double attackIncrement = 0.0, decayCoefficient = 0.0, releaseCoefficient = 0.0;
};

} // namespace quoril
