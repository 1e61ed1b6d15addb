// The amplitude stage: envelope, tremolo, volume, step level and gain in one product.
#include "StereoPair.h"
#include "processor/engine/AmplitudeStage.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quoril;
using namespace quoril::test;

namespace
{
constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();
} // namespace

TEST (AmplitudeStage, AppliesEnvelopeTremoloVolumeAndGain)
{
    // Each case sets the levels (tremolo depth, volume and gain in dB), then feeds one sample pair
    // with an envelope level, tremolo output and step level; factor is what both channels should
    // be multiplied by.
    struct Case { float lfoAmp, volumeDb, gainDb; double ampLevel, lfoOut, arpGain, factor; };

    // Each factor is 0.631 at unity, times 10^(dB/20) for volume and gain (-24 dB gives 10^-1.2).
    // The tremolo cases fit 1 - depth x (1 - lfoOut) / 2: depth 0.4 at lfoOut 0 gives 0.8. The
    // last case is 0.25 x 0.5 = 0.125.
    for (const auto c : { Case { 0.0f, 0.0f, 0.0f, 1.0, 0.0, 1.0, 0.631 },
                          Case { 0.0f, -24.0f, 0.0f, 1.0, 0.0, 1.0, 0.631 * std::pow (10.0, -1.2) },   // about 0.040
                          Case { 0.0f, 6.0f, 0.0f, 1.0, 0.0, 1.0, 0.631 * std::pow (10.0, 0.3) },     // about 1.26
                          Case { 0.0f, 0.0f, 12.0f, 1.0, 0.0, 1.0, 0.631 * std::pow (10.0, 0.6) },    // x 3.98
                          Case { 0.0f, 0.0f, -12.0f, 1.0, 0.0, 1.0, 0.631 * std::pow (10.0, -0.6) },  // x 0.25
                          Case { 1.0f, 0.0f, 0.0f, 1.0, -1.0, 1.0, 0.0 },                             // tremolo trough
                          Case { 1.0f, 0.0f, 0.0f, 1.0, 1.0, 1.0, 0.631 },                            // tremolo crest
                          Case { 0.4f, 0.0f, 0.0f, 1.0, 0.0, 1.0, 0.631 * 0.8 },
                          Case { 0.0f, 0.0f, 0.0f, 0.25, 0.0, 0.5, 0.631 * 0.125 } })
    {
        SCOPED_TRACE (testing::Message() << c.lfoAmp << " " << c.volumeDb << " dB " << c.gainDb << " dB " << c.lfoOut);
        AmplitudeStage amplitude;
        amplitude.setLevels (c.lfoAmp, c.volumeDb, c.gainDb);
        double left = 1.0, right = -0.5;
        processPair (amplitude, left, right, c.ampLevel, c.lfoOut, c.arpGain);
        EXPECT_NEAR (left, c.factor, 1.0e-8);
        // Right starts at -0.5, so it must come out scaled by the same factor with its sign kept.
        EXPECT_NEAR (right, -0.5 * c.factor, 1.0e-8);
    }

    // At +18 dB in all, 1e308 times about 2.5 overflows to infinity; it and the NaN must both come
    // out as exactly 0.
    AmplitudeStage amplitude;
    amplitude.setLevels (0.0f, 6.0f, 12.0f);
    double left = notANumber, right = 1.0e308;
    processPair (amplitude, left, right, 1.0, 0.0, 1.0);
    EXPECT_EQ (left, 0.0);
    EXPECT_EQ (right, 0.0);
}
