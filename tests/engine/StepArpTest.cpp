// The step arpeggiator on a bare voice: step timing against exact arithmetic,
// swing, gate, octave walks, direction modes, the step switches, velocities
// and pitches. (Through the processor: StepArpRenderTest.cpp.)
#include "ClockRig.h"

#include <algorithm>
#include <set>

using namespace quoril;
using namespace quoril::test;

namespace
{
/** An arpeggiator on a bare voice; each step s plays pitch offset s unless set otherwise. */
ClockRig arpRig (double sampleRate, double bpm, int rate, float gate)
{
    ClockRig rig (sampleRate);
    rig.bpm = bpm;
    rig.snapshot.stepArpOn = true;
    rig.snapshot.stepArpRate = rate;
    rig.snapshot.stepArpGate = gate;

    for (int s = 0; s < param::numSteps; ++s)
        rig.snapshot.steps[(size_t) s].pitch = (float) s;

    return rig;
}

/** One step per pattern, 3000 samples long, so that each step is a pass and shows the pass's octave. */
ClockRig passPerStepRig (int direction, int octaves)
{
    auto rig = arpRig (48000.0, 120.0, 6, 0.5f);
    rig.snapshot.stepArpSteps = 1;
    rig.snapshot.stepArpDirection = direction;
    rig.snapshot.stepArpOctaves = octaves;
    rig.arpKeyDown (0, 48);
    return rig;
}

std::vector<int> octavesOf (const ClockRig& rig, int baseNote)
{
    std::vector<int> octaves;
    for (const auto note : rig.onsetNotes())
        octaves.push_back ((note - baseNote) / 12);
    return octaves;
}
} // namespace

TEST (StepArp, StepsStartAndReleaseOnTheSamplesTheirLengthsAddUpTo)
{
    // Step length = beats / (bpm / 60) * rate, even steps shortened and odd ones
    // lengthened by half the swing; a step starts on the first sample at or after
    // the sum of the lengths before it and releases at gate * its length.
    struct Row { int rate, beatsNum, beatsDen, swingPercent, gatePercent; };
    const Row rows[] = {
        { 5, 1, 4, 0, 75 },     // sixteenth
        { 3, 1, 1, 0, 50 },     // quarter
        { 6, 1, 8, 0, 100 },    // thirty-second, a gate that never releases
        { 8, 3, 4, 0, 75 },     // dotted eighth
        { 9, 3, 8, 0, 25 },     // dotted sixteenth
        { 10, 2, 3, 0, 75 },    // quarter triplet
        { 11, 1, 3, 0, 50 },    // eighth triplet
        { 12, 1, 6, 0, 75 },    // sixteenth triplet
        { 5, 1, 4, 50, 75 },    // swung sixteenths
        { 4, 1, 2, 20, 50 },
        { 11, 1, 3, 100, 75 },  // even steps half, odd steps one and a half
        { 9, 3, 8, 35, 25 },
    };

    constexpr int keySample = 1000, numSteps = 8, numOnsets = 18;

    for (const int bpm : { 120, 90 })
        for (const int sampleRate : { 44100, 48000, 96000 })
            for (const bool hostPlaying : { false, true })
                for (const auto& row : rows)
                {
                    SCOPED_TRACE (juce::String (bpm) + " bpm, " + juce::String (sampleRate) + " Hz, rate " + juce::String (row.rate)
                                  + ", swing " + juce::String (row.swingPercent) + (hostPlaying ? ", host playing" : ""));

                    // Exact lengths as whole-number ratios over one denominator.
                    const std::int64_t den = (std::int64_t) row.beatsDen * bpm * 200 * 100;
                    const auto length = [&] (int step)
                    {
                        const int swing = (step % 2 == 1) ? row.swingPercent : -row.swingPercent;
                        return (std::int64_t) row.beatsNum * 60 * sampleRate * (200 + swing) * 100;
                    };

                    std::vector<int> onsets, releases, notes;
                    std::int64_t start = 0;
                    for (int k = 0; k < numOnsets; ++k)
                    {
                        onsets.push_back (keySample + (int) ceilDiv (start, den));
                        notes.push_back (60 + k % numSteps);
                        if (row.gatePercent < 99)
                            releases.push_back (keySample + (int) ceilDiv (start + length (k) * row.gatePercent / 100, den));
                        start += length (k);
                    }

                    auto rig = arpRig (sampleRate, bpm, row.rate, (float) row.gatePercent * 0.01f);
                    rig.snapshot.stepArpSteps = numSteps;
                    rig.snapshot.stepArpSwing = (float) row.swingPercent;
                    rig.hostPlaying = rig.hostHasPosition = hostPlaying;  // the transport plays no part
                    rig.startBeat = 10.1;
                    rig.arpKeyDown (keySample, 60);
                    rig.run (keySample + (int) ceilDiv (start, den));

                    EXPECT_EQ (rig.onsetSamples(), onsets);
                    EXPECT_EQ (rig.releases, releases);
                    EXPECT_EQ (rig.onsetNotes(), notes);
                    EXPECT_DOUBLE_EQ (rig.onsets.back().gain, 100.0 / 127.0);
                    EXPECT_DOUBLE_EQ (rig.onsets.back().frequency, noteToFrequency (notes.back()));
                }
}

TEST (StepArp, AShrinkingStepLengthDropsTheStepsItWouldOweInsteadOfABurst)
{
    // 90000 samples into a whole-note step (96000 samples at 120 bpm and 48 kHz)
    // the rate becomes thirty-seconds (3000 samples): the next step comes at
    // once and the pattern goes on at the new rate, one step further along.
    auto rig = arpRig (48000.0, 120.0, 1, 0.75f);
    rig.arpKeyDown (0, 60);
    rig.run (90000);
    rig.snapshot.stepArpRate = 6;
    rig.run (12000);

    EXPECT_EQ (rig.onsetSamples(), (std::vector<int> { 0, 90000, 93000, 96000, 99000 }));
    EXPECT_EQ (rig.onsetNotes(), (std::vector<int> { 60, 61, 62, 63, 64 }));
}

TEST (StepArp, OctaveWalksFollowTheirDirection)
{
    struct Row { int direction, octaves; std::vector<int> expected; };
    const Row rows[] = {
        { 0, 1, { 0, 0, 0, 0, 0, 0, 0 } },
        { 0, 3, { 0, 1, 2, 0, 1, 2, 0 } },
        { 0, 4, { 0, 1, 2, 3, 0, 1, 2 } },
        { 1, 1, { 0, 0, 0, 0, 0, 0, 0 } },
        { 1, 3, { 0, 2, 1, 0, 2, 1, 0 } },
        { 1, 4, { 0, 3, 2, 1, 0, 3, 2 } },
        { 2, 2, { 0, 1, 0, 1, 0, 1, 0 } },
        { 2, 3, { 0, 1, 2, 1, 0, 1, 2 } },
        { 2, 4, { 0, 1, 2, 3, 2, 1, 0 } },
        { 3, 2, { 0, 1, 0, 1, 0, 1, 0 } },
        { 3, 3, { 0, 1, 2, 1, 0, 1, 2 } },
        { 3, 4, { 0, 1, 2, 3, 2, 1, 0 } },
        { 4, 1, { 0, 0, 0, 0, 0, 0, 0 } },
        { 5, 3, { 0, 1, 2, 0, 1, 2, 0 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("direction " + juce::String (row.direction) + ", octaves " + juce::String (row.octaves));
        auto rig = passPerStepRig (row.direction, row.octaves);
        rig.run (7 * 3000);

        EXPECT_EQ (octavesOf (rig, 48), row.expected);
    }

    // Directions 2 and 3 read the walk's direction the opposite way round: a
    // switch from 2 to 3 after two passes turns the walk back down.
    auto rig = passPerStepRig (2, 3);
    rig.run (2 * 3000);
    rig.snapshot.stepArpDirection = 3;
    rig.run (5 * 3000);
    EXPECT_EQ (octavesOf (rig, 48), (std::vector<int> { 0, 1, 0, 1, 2, 1, 0 }));

    // Direction 4 picks any octave of the range, more than one of them over a while.
    auto random = passPerStepRig (4, 4);
    random.run (40 * 3000);

    const auto octaves = octavesOf (random, 48);
    ASSERT_EQ (octaves.size(), 40u);
    EXPECT_EQ (octaves.front(), 0);
    EXPECT_TRUE (std::all_of (octaves.begin(), octaves.end(), [] (int o) { return o >= 0 && o < 4; }));
    EXPECT_GT (std::set<int> (octaves.begin(), octaves.end()).size(), 2u);
}

TEST (StepArp, PlaysTheNewestKeyOrInDirectionFiveTheKeysInTurn)
{
    {
        SCOPED_TRACE ("newest key");
        auto rig = arpRig (48000.0, 120.0, 5, 0.75f);  // 6000-sample steps
        for (auto& step : rig.snapshot.steps)
            step.pitch = 0.0f;

        rig.arpKeyDown (0, 60);
        rig.arpKeyDown (1000, 64);    // heard from the next step, no restart
        rig.arpKeyDown (7000, 60);    // pressed again: the newest once more...
        rig.arpKeyUp (8000, 60);      // ...and gone again: 64 is newest
        rig.arpKeyUp (13000, 64);     // the last key: the voice releases at once
        rig.arpKeyDown (14000, 62);   // a new phrase: the pattern restarts at once
        rig.arpKeyUp (17000, 62);
        rig.run (30000);

        EXPECT_EQ (rig.onsetSamples(), (std::vector<int> { 0, 6000, 12000, 14000 }));
        EXPECT_EQ (rig.onsetNotes(), (std::vector<int> { 60, 64, 64, 62 }));
        EXPECT_EQ (rig.releases, (std::vector<int> { 4500, 10500, 13000, 17000 }));
        EXPECT_FALSE (rig.engine.gate);
        EXPECT_EQ (rig.arp.note, -1);
    }
    {
        SCOPED_TRACE ("direction 5");
        auto rig = arpRig (48000.0, 120.0, 5, 0.75f);
        rig.snapshot.stepArpDirection = 5;
        for (auto& step : rig.snapshot.steps)
            step.pitch = 0.0f;
        rig.snapshot.steps[1].on = false;
        rig.snapshot.steps[3].on = false;

        for (const int note : { 60, 64, 67 })
            rig.arpKeyDown (0, note);
        rig.run (10 * 6000);

        // Steps 0, 2, 4, 5, 6, 7, then 0 of the next pass; the off steps take no key.
        EXPECT_EQ (rig.onsetSamples(), (std::vector<int> { 0, 12000, 24000, 30000, 36000, 42000, 48000 }));
        EXPECT_EQ (rig.onsetNotes(), (std::vector<int> { 60, 64, 67, 60, 64, 67, 60 }));
    }
}

TEST (StepArp, StepSwitchVelocityAndPitchActOnTheirOwnSteps)
{
    // Four steps: full velocity two octaves up; off; velocity 64 two octaves
    // down; velocity 100 a fifth up. Gate 100 %, so only the off step releases.
    auto rig = arpRig (48000.0, 120.0, 5, 1.0f);
    rig.blockSize = [] { return 100; };
    rig.snapshot.stepArpSteps = 4;
    rig.snapshot.steps[0] = { true, 127.0f, 24.0f };
    rig.snapshot.steps[1] = { false, 127.0f, 0.0f };
    rig.snapshot.steps[2] = { true, 64.0f, -24.0f };
    rig.snapshot.steps[3] = { true, 100.0f, 7.0f };

    rig.arpKeyDown (0, 120);
    rig.arpKeyUp (24000 + 100, 120);
    rig.arpKeyDown (30000, 10);

    std::vector<std::pair<bool, double>> duringOffStep, duringQuietStep;
    for (const int sample : { 6001, 9000, 11999 })
        rig.at (sample, [&] { duringOffStep.emplace_back (rig.engine.gate, rig.engine.arpVelocityGain); });
    for (const int sample : { 12001, 15050, 17999 })
        rig.at (sample, [&] { duringQuietStep.emplace_back (rig.engine.gate, rig.engine.arpVelocityGain); });
    rig.run (30000 + 24000);

    EXPECT_EQ (rig.onsetSamples(), (std::vector<int> { 0, 12000, 18000, 24000, 30000, 42000, 48000 }));
    EXPECT_EQ (rig.onsetNotes(), (std::vector<int> { 127, 96, 127, 127, 34, 0, 17 }));  // limited to 0..127
    EXPECT_EQ (rig.releases, (std::vector<int> { 6000, 24100, 36000 }));

    const std::vector<double> gains { 1.0, 64.0 / 127.0, 100.0 / 127.0, 1.0, 1.0, 64.0 / 127.0, 100.0 / 127.0 };
    for (size_t i = 0; i < gains.size(); ++i)
        EXPECT_DOUBLE_EQ (rig.onsets[i].gain, gains[i]) << i;

    // The off step is silent for its whole length; the quiet one holds its level across blocks.
    for (const auto& [gate, gain] : duringOffStep)
        EXPECT_TRUE (! gate && gain == 0.0);
    for (const auto& [gate, gain] : duringQuietStep)
        EXPECT_TRUE (gate && gain == 64.0 / 127.0);
}
