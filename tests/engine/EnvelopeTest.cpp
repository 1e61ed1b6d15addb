// The envelope: stage timing, curve shapes, restarts, releases and minimum times.
#include "processor/engine/Envelope.h"

#include <gtest/gtest.h>

using namespace quoril;

namespace
{
EnvelopeState envelopeAt (double sampleRate, float attack, float decay, float sustain, float release)
{
    EnvelopeState e;
    e.prepare (sampleRate);
    e.setParameters (attack, decay, sustain, release);
    return e;
}

/** Steps until the stage changes; returns the number of steps taken. */
int stepsInStage (EnvelopeState& e, int limit = 10000000)
{
    const int stage = e.stage;
    int steps = 0;
    while (e.stage == stage && steps < limit)
    {
        e.processSample();
        ++steps;
    }
    return steps;
}
} // namespace

TEST (Envelope, StagesTakeTheirTimes)
{
    // Attack 0.01 s at 44.1 kHz reaches 1 on the 441st step and decays from the next.
    auto e = envelopeAt (44100.0, 0.01f, 0.3f, 0.5f, 0.3f);
    e.start();
    for (int i = 1; i < 441; ++i)
        ASSERT_LT (e.processSample(), 1.0) << i;
    EXPECT_EQ (e.processSample(), 1.0);
    EXPECT_EQ (e.stage, EnvelopeState::decay);
    EXPECT_LT (e.processSample(), 1.0);

    // Decay: after 0.3 x decay seconds the distance to sustain has fallen to 1/e.
    const int timeConstant = (int) std::lround (0.3 * 0.3 * 44100.0);
    for (int i = 1; i < timeConstant; ++i)
        e.processSample();
    EXPECT_NEAR ((e.level - 0.5) / 0.5, std::exp (-1.0), 1e-3);

    stepsInStage (e);
    EXPECT_EQ (e.stage, EnvelopeState::sustain);
    EXPECT_FLOAT_EQ ((float) e.level, 0.5f);

    // Release from 1 ends at idle after about 0.3 ln (10000) x release seconds.
    struct Case { double rate; float release; };
    for (const auto c : { Case { 44100.0, 0.3f }, Case { 48000.0, 1.0f }, Case { 96000.0, 0.05f } })
    {
        auto r = envelopeAt (c.rate, 0.001f, 0.3f, 1.0f, c.release);
        r.stage = EnvelopeState::sustain;
        r.level = 1.0;
        r.startRelease();
        const double expected = 0.3 * std::log (10000.0) * c.release * c.rate;
        EXPECT_NEAR (stepsInStage (r), expected, 1.5) << c.rate;
        EXPECT_EQ (r.stage, EnvelopeState::idle);
        EXPECT_EQ (r.level, 0.0);
    }
}

TEST (Envelope, SustainAtItsExtremes)
{
    // Sustain 1: the decay ends on its first step.
    auto full = envelopeAt (48000.0, 0.001f, 2.0f, 1.0f, 0.3f);
    full.start();
    stepsInStage (full);
    EXPECT_EQ (stepsInStage (full), 1);
    EXPECT_EQ (full.stage, EnvelopeState::sustain);

    // Sustain 0: the envelope sits in sustain at level 0 and is not idle.
    auto none = envelopeAt (48000.0, 0.001f, 0.01f, 0.0f, 0.3f);
    none.start();
    stepsInStage (none);
    stepsInStage (none);
    EXPECT_EQ (none.stage, EnvelopeState::sustain);
    EXPECT_EQ (none.processSample(), 0.0);
    EXPECT_FALSE (none.isIdle());

    // A changed sustain reaches a sustaining envelope at once.
    none.setParameters (0.001f, 0.01f, 0.7f, 0.3f);
    EXPECT_FLOAT_EQ ((float) none.processSample(), 0.7f);
}

TEST (Envelope, TriggersKeepTheLevel)
{
    const double rate = 44100.0;

    // A release during the attack at 0.5 releases from 0.5.
    auto e = envelopeAt (rate, 0.01f, 0.3f, 0.8f, 0.3f);
    e.start();
    while (e.level < 0.5)
        e.processSample();
    const double atRelease = e.level;
    e.startRelease();
    EXPECT_NEAR (e.processSample(), atRelease * std::exp (-1.0 / (0.3f * rate * 0.3)), 1e-12);

    // A start during a release at 0.3 rises linearly from 0.3 at the attack's slope.
    while (e.level > 0.3)
        e.processSample();
    const double from = e.level;
    e.start();
    const double slope = 1.0 / (0.01f * rate);
    for (int i = 1; i <= 10; ++i)
        EXPECT_NEAR (e.processSample(), from + i * slope, 1e-12);

    // A release trigger leaves an idle envelope idle; idle holds level 0.
    EnvelopeState idle;
    idle.startRelease();
    EXPECT_TRUE (idle.isIdle());
    EXPECT_EQ (idle.processSample(), 0.0);
}

TEST (Envelope, TimesBelowTheMinimumUseTheMinimum)
{
    for (const float t : { 0.0f, -5.0f, 1e-9f, std::numeric_limits<float>::quiet_NaN() })
    {
        auto e = envelopeAt (48000.0, t, t, 0.5f, t);
        EXPECT_EQ (e.attackSeconds, 0.001f);
        EXPECT_EQ (e.decaySeconds, 0.001f);
        EXPECT_EQ (e.releaseSeconds, 0.001f);

        e.start();
        EXPECT_NEAR (stepsInStage (e), 48, 1);  // 1 ms attack
        for (int i = 0; i < 1000; ++i)
            ASSERT_TRUE (std::isfinite (e.processSample()));
    }
}

TEST (Envelope, PrepareGoesIdleAndKeepsTheSettings)
{
    auto e = envelopeAt (44100.0, 0.2f, 0.4f, 0.6f, 0.8f);
    e.start();
    for (int i = 0; i < 100; ++i)
        e.processSample();

    e.prepare (96000.0);
    EXPECT_TRUE (e.isIdle());
    EXPECT_EQ (e.level, 0.0);
    EXPECT_EQ (e.attackSeconds, 0.2f);
    EXPECT_EQ (e.sustainLevel, 0.6f);

    // The new rate takes effect at once: 0.2 s of attack is 19200 steps at 96 kHz.
    e.start();
    EXPECT_NEAR (stepsInStage (e), 19200, 1);
}
