// The per-sample cutoff: key tracking with its cache, envelope and LFO modulation, clamps.
#include "processor/engine/Cutoff.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quoril;

// Expected values are traced in semitones from the cutoff. The envelope adds envAmount x envLevel
// x 48 semitones: 1 x 1 is four octaves, 500 to 8000 Hz. Key tracking adds keyTrack x (note - 60).
// The LFO adds lfoAmount x lfoOut x 120: -0.1 x 1 is -12. Results clamp to 20 Hz and 0.45 x the
// sample rate, 19845 Hz at 44.1 kHz.
TEST (FilterCutoff, CombinesKeyTrackingAndModulationWithinItsClamps)
{
    struct Case
    {
        double sampleRate;
        float cutoff, envAmount, keyTrack, lfoAmount;
        int note;
        double envLevel, lfoOut, expected;
    };

    // Only the last case uses it: a NaN cutoff must still come out at the 20 Hz floor.
    const auto notANumberF = std::numeric_limits<float>::quiet_NaN();

    for (const auto c : {
             // The combined row sums +12 key, +12 envelope and -6 LFO semitones, 1000 x 2^(18/12),
             // written as 2000 x 2^(6/12).
             Case { 48000.0, 1000.0f, 0.0f, 0.0f, 0.0f, 60, 0.0, 0.0, 1000.0 },
             Case { 44100.0, 20000.0f, 0.0f, 0.0f, 0.0f, 60, 0.0, 0.0, 19845.0 },           // 0.45 fs
             Case { 48000.0, 20.0f, -1.0f, 0.0f, 0.0f, 60, 1.0, 0.0, 20.0 },                // stays at the floor
             Case { 48000.0, 500.0f, 1.0f, 0.0f, 0.0f, 60, 1.0, 0.0, 8000.0 },              // four octaves
             Case { 48000.0, 500.0f, 0.5f, 0.0f, 0.0f, 60, 0.5, 0.0, 500.0 * std::pow (2.0, 1.0) },
             Case { 48000.0, 500.0f, -1.0f, 0.0f, 0.0f, 60, 0.25, 0.0, 250.0 },
             Case { 48000.0, 100.0f, 0.0f, 0.0f, 1.0f, 60, 0.0, 1.0, 100.0 * std::pow (2.0, 63.0 / 12.0) },   // saturates near +64 st
             Case { 48000.0, 8000.0f, 0.0f, 0.0f, -0.1f, 60, 0.0, 1.0, 8000.0 * 0.5 },      // -12 semitones
             Case { 48000.0, 1000.0f, 0.0f, 1.0f, 0.0f, 72, 0.0, 0.0, 2000.0 },
             Case { 48000.0, 1000.0f, 0.0f, 1.0f, 0.0f, 48, 0.0, 0.0, 500.0 },
             Case { 48000.0, 1000.0f, 0.0f, 0.5f, 0.0f, 72, 0.0, 0.0, 1000.0 * std::sqrt (2.0) },
             Case { 48000.0, 1000.0f, 0.0f, 1.0f, 0.0f, -1, 0.0, 0.0, 1000.0 },             // no note: note 60
             Case { 48000.0, 1000.0f, 0.5f, 1.0f, 0.1f, 72, 0.5, -0.5, 2000.0 * std::pow (2.0, (12.0 - 6.0) / 12.0) },
             Case { 48000.0, notANumberF, 0.5f, 0.0f, 0.0f, 60, 0.5, 0.0, 20.0 },                   // NaN never escapes
         })
    {
        SCOPED_TRACE (testing::Message() << c.cutoff << " Hz, env " << c.envAmount << "x" << c.envLevel
                                         << ", lfo " << c.lfoAmount << "x" << c.lfoOut << ", note " << c.note);
        // A fresh cutoff per case, so no key-track cache carries from an earlier row.
        FilterCutoff cutoff;
        cutoff.prepare (c.sampleRate);
        cutoff.setParameters (c.cutoff, c.envAmount, c.keyTrack, c.lfoAmount);
        // Compared as a ratio, so the 1e-7 tolerance is relative, alike at 20 Hz and 19845 Hz.
        EXPECT_NEAR (cutoff.processSample (c.note, c.envLevel, c.lfoOut) / c.expected, 1.0, 1.0e-7);
    }
}

TEST (FilterCutoff, KeyTrackCacheFollowsTheNoteAndRenewsEachBlock)
{
    FilterCutoff cutoff;
    cutoff.prepare (48000.0);
    cutoff.setParameters (1000.0f, 0.0f, 1.0f, 0.0f);
    // After setParameters the cached note holds -999.
    EXPECT_EQ (cutoff.keyTrackNote, -999);

    EXPECT_NEAR (cutoff.processSample (72, 0.0, 0.0), 2000.0, 1.0e-6);
    EXPECT_EQ (cutoff.keyTrackNote, 72);

    // A new note within the block recomputes at once.
    EXPECT_NEAR (cutoff.processSample (84, 0.0, 0.0), 4000.0, 1.0e-6);
    EXPECT_EQ (cutoff.keyTrackNote, 84);

    // The next block's key-track amount applies from its first sample, same note or not.
    cutoff.setParameters (1000.0f, 0.0f, 0.5f, 0.0f);
    // setParameters drops the cache, so note 84 is recomputed with tracking 0.5: 24 x 0.5 = 12
    // semitones, ratio 2, 2000 Hz.
    EXPECT_EQ (cutoff.keyTrackNote, -999);
    EXPECT_NEAR (cutoff.processSample (84, 0.0, 0.0), 2000.0, 1.0e-6);
    EXPECT_NEAR (cutoff.keyTrackRatio, 2.0, 1.0e-9);
}
