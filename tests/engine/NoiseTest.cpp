// The noise source: white, pink and brown, their ranges, spectra and draws.
#include "Spectrum.h"
#include "processor/engine/Noise.h"

#include <gtest/gtest.h>

using namespace quoril;

namespace
{
// Calls processSample once per output slot, in order, so the draws continue from whatever state
// the noise already holds. The pink test renders pink and then white from one object, so the white
// samples follow on from the same random stream.
std::vector<double> render (NoiseState& noise, int type, int count)
{
    std::vector<double> out ((size_t) count);
    for (auto& x : out)
        x = noise.processSample (type);
    return out;
}

/** Mean power per octave band [lowHz, 2 lowHz), averaged over 16 spectra at 48 kHz. */
double octavePower (const std::vector<double>& signal, double lowHz)
{
    // Order 13 gives 8192-point frames with bins of 48000 / 8192 ≈ 5.86 Hz. Sixteen frames need 16
    // * 8192 samples, which is exactly what the pink test renders.
    constexpr int order = 13, size = 1 << order, frames = 16;
    const double binHz = 48000.0 / size;
    double sum = 0.0;

    for (int f = 0; f < frames; ++f)
    {
        const std::vector<double> frame (signal.begin() + f * size, signal.begin() + (f + 1) * size);
        const auto power = quoril::test::powerSpectrum (frame, order);
        // Takes the bins from ceil(low / binHz) up to, but not including, (int)(2 low / binHz).
        // For low = 150 that is ceil(25.6) = 26 to 51, so bins 26..50.
        for (int k = (int) std::ceil (lowHz / binHz); k < (int) (2.0 * lowHz / binHz); ++k)
            sum += power[(size_t) k];
    }

    // Only ratios between octaves are compared, so the frame count cancels.
    return sum;
}
} // namespace

TEST (Noise, WhiteIsUniformInMinusOneToOne)
{
    NoiseState noise;
    // A fixed seed makes every run draw the same samples.
    noise.random.setSeed (7);
    const auto white = render (noise, NoiseState::white, 200000);

    double sum = 0.0, squares = 0.0;
    for (const double x : white)
    {
        ASSERT_GE (x, -1.0);
        ASSERT_LT (x, 1.0);
        sum += x;
        squares += x * x;
    }

    EXPECT_NEAR (sum / (double) white.size(), 0.0, 0.01);
    // The mean is near zero, so the mean square stands for the variance.
    EXPECT_NEAR (squares / (double) white.size(), 1.0 / 3.0, 0.01);  // variance of a uniform [-1, 1)
}

TEST (Noise, PinkHasEqualPowerPerOctaveWhereWhiteDoublesIt)
{
    NoiseState noise;
    noise.random.setSeed (11);
    const auto pink = render (noise, NoiseState::pink, 16 * 8192);
    const auto white = render (noise, NoiseState::white, 16 * 8192);

    // Octaves from 150 Hz to 9.6 kHz: pink stays level (-3 dB per octave in density).
    const double pinkLow = octavePower (pink, 150.0);
    for (const double low : { 300.0, 600.0, 1200.0, 2400.0, 4800.0 })
        EXPECT_NEAR (10.0 * std::log10 (octavePower (pink, low) / pinkLow), 0.0, 1.0) << low;

    // White has a flat density, so octave power grows with octave width. The 4800 Hz octave is 32
    // times as wide as the 150 Hz one, and 10 log10 32 ≈ 15.05 dB.
    EXPECT_NEAR (10.0 * std::log10 (octavePower (white, 4800.0) / octavePower (white, 150.0)), 15.05, 1.0);

    for (const double x : pink)
        ASSERT_LT (std::abs (x), 1.0);
}

TEST (Noise, BrownStaysWithinItsRangeAndWalksSlowly)
{
    NoiseState noise;
    noise.random.setSeed (3);
    const auto brown = render (noise, NoiseState::brown, 500000);

    double previous = 0.0, peak = 0.0;
    for (const double x : brown)
    {
        ASSERT_LE (std::abs (x), 3.5);
        // Each sample may move at most 2% of the 3.5 clamp (0.07). The first sample is measured
        // against 0.
        ASSERT_LE (std::abs (x - previous), 3.5 * 0.02 + 1e-12);
        previous = x;
        peak = std::max (peak, std::abs (x));
    }

    EXPECT_GT (peak, 3.0);  // it does reach its clamp
}

TEST (Noise, EveryTypeDrawsOnceAndSeedsRepeat)
{
    for (const int type : { 0, 1, 2, 3 })
    {
        NoiseState a, b;
        a.random.setSeed (42);
        b.random.setSeed (42);
        juce::Random reference (42);

        // Two states with the same seed must give identical output for each type.
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (a.processSample (type), b.processSample (type));

        for (int i = 0; i < 1000; ++i)
            reference.nextFloat();

        // After 1000 samples the next draw must match a fresh generator advanced by 1000 nextFloat
        // calls, which shows each sample takes exactly one draw.
        EXPECT_EQ (a.random.nextFloat(), reference.nextFloat()) << type;
    }

    NoiseState other;
    other.random.setSeed (42);
    // Type 5 is outside the tested range and returns 0.
    EXPECT_EQ (other.processSample (5), 0.0);  // an unknown type is silent
}
