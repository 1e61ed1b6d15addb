/*
    A bench for the arpeggiator and the note repeat without the processor: it
    runs them on a bare voice in blocks, in the render's order (the sample's
    events, then the arpeggiator, then the note repeat), and records on which
    samples the envelopes restart and release.

    The voice's envelopes are not stepped here, so a restart would not show
    while an envelope already sits in attack: after each sample an attack is
    recorded and moved on to decay, as a running envelope would be.
*/
#pragma once

#include "processor/engine/NoteRepeat.h"
#include "processor/engine/StepArp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace quoril::test
{

/** Integer ceiling of a / b for b > 0: exact sample positions from whole-number ratios. */
constexpr std::int64_t ceilDiv (std::int64_t a, std::int64_t b) noexcept
{
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

struct ClockRig
{
    struct Onset
    {
        int sample;
        int note;           // the voice's note when the envelopes restarted
        double frequency;   // Hz
        double gain;        // the arpeggiator's step level
    };

    explicit ClockRig (double rate = 48000.0) : sampleRate (rate)
    {
        engine.prepare (sampleRate);
        arp.random.setSeed (1);
    }

    /** Runs an action just before the clocks on an absolute sample (in the order added). */
    void at (int sample, std::function<void()> action)
    {
        events.emplace (sample, [action] (ClockRig&) { action(); });
    }

    /** Held-note mode's key handling, as the render does it, without the latch. */
    void heldKeyDown (int sample, int note)
    {
        events.emplace (sample, [note] (ClockRig& r)
        {
            r.engine.noteOn (note, r.snapshot.legato, r.snapshot.glide);
            r.repeat.follow (note, r.snapshot);
        });
    }

    void arpKeyDown (int sample, int note) { events.emplace (sample, [note] (ClockRig& r) { r.arp.noteOn (note); }); }
    void arpKeyUp (int sample, int note) { events.emplace (sample, [note] (ClockRig& r) { r.arp.noteOff (note, r.engine); }); }

    /** Renders samples in blocks whose sizes come from blockSize(). */
    void run (int numSamples)
    {
        const int end = now + numSamples;

        while (now < end)
        {
            const int size = std::min (std::max (1, blockSize()), end - now);

            HostContext host;
            host.bpm = bpm;
            host.isPlaying = hostPlaying;
            host.hasPosition = hostHasPosition;
            host.ppqPosition = hostHasPosition ? startBeat + now * (bpm / 60.0 / sampleRate) : 0.0;

            arp.beginBlock (snapshot, host, sampleRate, engine);
            repeat.beginBlock (snapshot, host, sampleRate);

            for (int s = 0; s < size; ++s, ++now)
            {
                for (auto [first, last] = events.equal_range (now); first != last; ++first)
                    first->second (*this);

                arp.processSample (engine);
                repeat.processSample (engine, s);
                observe();
            }
        }
    }

    std::vector<int> onsetSamples() const
    {
        std::vector<int> samples;
        for (const auto& o : onsets)
            samples.push_back (o.sample);
        return samples;
    }

    std::vector<int> onsetNotes() const
    {
        std::vector<int> notes;
        for (const auto& o : onsets)
            notes.push_back (o.note);
        return notes;
    }

    double sampleRate;
    double bpm = 120.0;
    bool hostPlaying = false, hostHasPosition = false;
    double startBeat = 0.0;                       // host position at sample 0, quarter notes
    std::function<int()> blockSize = [] { return 512; };

    BlockSnapshot snapshot;
    MonoSynthEngine engine;
    StepArpState arp;
    NoteRepeatState repeat;

    std::vector<Onset> onsets;
    std::vector<int> releases;
    int now = 0;

private:
    void observe()
    {
        auto& stage = engine.ampEnvelope.stage;

        if (stage == EnvelopeState::attack)
        {
            onsets.push_back ({ now, engine.currentNote, engine.currentFrequency, engine.arpVelocityGain });
            stage = EnvelopeState::decay;
        }
        else if (stage == EnvelopeState::release && previousStage != EnvelopeState::release)
        {
            releases.push_back (now);
        }

        previousStage = stage;
    }

    std::multimap<int, std::function<void (ClockRig&)>> events;
    int previousStage = EnvelopeState::idle;
};

} // namespace quoril::test
