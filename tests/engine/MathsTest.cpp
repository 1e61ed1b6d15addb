// The voice's shared maths: note to frequency, semitones to ratio, the sine
// tables with their lookups and the PolyBLEP residual.
#include "processor/engine/Maths.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <limits>

using namespace quoril;

namespace
{
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
}

// Equal temperament: note 69 is 440 Hz and each step multiplies by 2^(1/12), so 60 is 440 ×
// 2^(-9/12) ≈ 261.63. Notes 0 and 127 are the ends of the MIDI range, and the tolerance scales
// with the frequency.
TEST (Maths, NoteToFrequencyIsEqualTemperedAroundA440)
{
    struct Case { int note; double hz; };
    for (const auto c : { Case { 69, 440.0 }, Case { 81, 880.0 }, Case { 57, 220.0 }, Case { 60, 261.6255653005986 },
                          Case { 0, 8.175798915643707 }, Case { 127, 12543.853951415975 } })
        EXPECT_NEAR (noteToFrequency (c.note), c.hz, c.hz * 1e-12) << c.note;
}

TEST (Maths, SemitonesToRatioMatchesPowAndSaturatesOutsideItsTable)
{
    for (const double x : { 0.0, 12.0, -12.0, -0.5, 0.37, 0.9999, -0.9999, 63.9, -64.0, -63.5, 1.99976, 47.3, -48.0 })
        EXPECT_NEAR (semitonesToRatio (x) / std::pow (2.0, x / 12.0), 1.0, 1e-8) << x;

    // 0.0137 does not divide 1, so the sweep meets a different fractional part in each whole
    // semitone from -64 to just under 64.
    for (double x = -64.0; x < 64.0; x += 0.0137)
        ASSERT_NEAR (semitonesToRatio (x) / std::pow (2.0, x / 12.0), 1.0, 1e-8) << x;

    EXPECT_EQ (semitonesToRatio (0.0), 1.0);

    // Whole parts beyond the table take its end entries; a non-finite input never
    // reads outside the table: NaN leaves the pitch alone, infinities saturate.
    struct Case { double semitones, ratio; };
    // Top end 2^(63/12) and bottom 2^(-64/12) for ±100, ±1e300 and ±infinity alike.
    for (const auto c : { Case { 100.0, std::pow (2.0, 63.0 / 12.0) }, Case { -100.0, std::pow (2.0, -64.0 / 12.0) },
                          Case { 1e300, std::pow (2.0, 63.0 / 12.0) }, Case { -1e300, std::pow (2.0, -64.0 / 12.0) },
                          Case { infinity, std::pow (2.0, 63.0 / 12.0) }, Case { -infinity, std::pow (2.0, -64.0 / 12.0) },
                          Case { notANumber, 1.0 } })
        EXPECT_NEAR (semitonesToRatio (c.semitones), c.ratio, c.ratio * 1e-12) << c.semitones;
}

TEST (Maths, SineTablesAndLookups)
{
    EXPECT_EQ (oscillatorSineTable()[0], 0.0);
    // The peak at 512 and the trough at 1536 put one cycle of the oscillator table in 2048
    // entries.
    EXPECT_EQ (oscillatorSineTable()[512], 1.0);
    EXPECT_NEAR (oscillatorSineTable()[1536], -1.0, 1e-15);
    EXPECT_NEAR (getSineTable()[2048], 0.0, 1e-15);
    EXPECT_EQ (oscillatorSine (0.25), 1.0);
    // 0.4 of an entry past the peak still gives exactly 1, so oscillatorSine returns one entry
    // without blending in its neighbour.
    EXPECT_EQ (oscillatorSine (0.25 + 0.4 / 2048.0), 1.0);  // no interpolation

    struct Case { double phase, sine; };
    // sineLookup wraps phase in cycles and maps NaN and infinity to 0 instead of reading outside
    // the table.
    for (const auto c : { Case { 0.0, 0.0 }, Case { 0.25, 1.0 }, Case { 1.25, 1.0 }, Case { -0.25, -1.0 },
                          Case { -1e-20, 0.0 }, Case { 0.5, 0.0 }, Case { 12345.678, std::sin (juce::MathConstants<double>::twoPi * 0.678) },
                          Case { 0.1, std::sin (juce::MathConstants<double>::twoPi * 0.1) }, Case { notANumber, 0.0 }, Case { infinity, 0.0 } })
        EXPECT_NEAR (sineLookup (c.phase), c.sine, 2e-6) << c.phase;

    // Cosine runs a quarter cycle ahead of sine: phases 0, 0.125 and 0.25 give 1, √0.5 and 0.
    EXPECT_NEAR (cosineLookup (0.0), 1.0, 1e-15);
    EXPECT_NEAR (cosineLookup (0.125), std::sqrt (0.5), 1e-6);
    EXPECT_NEAR (cosineLookup (0.25), 0.0, 1e-15);

    // Linear interpolation stays within its error bound over a whole cycle.
    for (double p = 0.0; p < 1.0; p += 0.000731)
        ASSERT_NEAR (sineLookup (p), std::sin (juce::MathConstants<double>::twoPi * p), 1.3e-6) << p;
}

TEST (Maths, PolyBlepResidual)
{
    // A zero or negative second argument turns the residual off at every phase.
    for (const double t : { 0.0, 0.005, 0.5, 0.995, 1.0 })
    {
        EXPECT_EQ (polyBlep (t, 0.0), 0.0) << t;
        EXPECT_EQ (polyBlep (t, -0.1), 0.0) << t;
    }

    struct Case { double t, residual; };
    // With 0.01 the expected values fit two parabolas: below 0.01, x = t/0.01 gives 2x - x² - 1,
    // so 0.005 gives -0.25; above 0.99, x = (t-1)/0.01 gives x² + 2x + 1, so 0.995 gives 0.25; in
    // between the residual is 0.
    for (const auto c : { Case { 0.0, -1.0 }, Case { 0.005, -0.25 }, Case { 0.01, 0.0 }, Case { 0.5, 0.0 },
                          Case { 0.99, 0.0 }, Case { 0.995, 0.25 }, Case { 0.999999, 0.9998 } })
        EXPECT_NEAR (polyBlep (c.t, 0.01), c.residual, 1e-4) << c.t;
}
