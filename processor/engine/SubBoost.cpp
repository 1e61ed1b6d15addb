#include "SubBoost.h"

namespace quoril
{

SubBoost::SubBoost()
{
    // One coefficient object for both shelves, given second-order storage now, on
    // the message thread, by the framework's own design; later designs overwrite it.
    // Any valid rate does here: prepare designs the shelf for the real one.
    subBoostFilterRight.coefficients = subBoostFilterLeft.coefficients;
    *subBoostFilterLeft.coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeLowShelf (48000.0, shelfFrequencies[0], 0.707f, 1.0f);
    subBoostFilterLeft.reset();
    subBoostFilterRight.reset();
}

void SubBoost::prepare (double newSampleRate)
{
    jassert (newSampleRate > 0.0);
    sampleRate = newSampleRate;

    for (size_t i = 0; i < shelfAngles.size(); ++i)
    {
        // As the framework's design computes its angle, in single precision.
        const auto omega = (2 * juce::MathConstants<float>::pi * juce::jmax (shelfFrequencies[i], 2.0f)) / static_cast<float> (sampleRate);
        shelfAngles[i] = { std::cos (omega), std::sin (omega) };
    }

    subBoostSmoother.reset ((int) std::floor (0.01 * sampleRate));   // 10 ms ramp
    subBoostSmoother.setCurrentAndTargetValue (0.0f);

    // The flat shelf is designed before the filters are reset: a filter whose
    // coefficient order changed re-allocates its state on the next reset (or,
    // without one, on its first sample), and that must happen here.
    lastSubFreqIndex = -1;
    lastSubBoostDb = -999.0f;
    updateSubBoost (0.0f, 0);
    subBoostFilterLeft.reset();
    subBoostFilterRight.reset();
}

void SubBoost::designShelf (float gainDb, int freqIndex) noexcept
{
    lastSubFreqIndex = freqIndex;
    lastSubBoostDb = gainDb;

    const auto angle = shelfAngles[(size_t) juce::jlimit (0, 3, freqIndex)];
    const auto gain = gainDb > -100.0f ? std::pow (10.0f, gainDb * 0.05f) : 0.0f;

    // ArrayCoefficients<float>::makeLowShelf (sampleRate, f, 0.707, gain), step by step.
    const auto A = juce::jmax (0.0f, std::sqrt (gain));
    const auto aminus1 = A - 1;
    const auto aplus1 = A + 1;
    const auto beta = angle.sine * std::sqrt (A) / 0.707f;
    const auto aminus1TimesCoso = aminus1 * angle.cosine;

    const float b0 = A * (aplus1 - aminus1TimesCoso + beta);
    const float b1 = A * 2 * (aminus1 - aplus1 * angle.cosine);
    const float b2 = A * (aplus1 - aminus1TimesCoso - beta);
    const float a0 = aplus1 + aminus1TimesCoso + beta;
    const float a1 = -2 * (aminus1 + aplus1 * angle.cosine);
    const float a2 = aplus1 + aminus1TimesCoso - beta;

    // Normalised by a0 as Coefficients::operator= stores them: b0, b1, b2, a1, a2.
    const auto a0Inv = a0 != 0.0f ? 1.0f / a0 : 0.0f;
    auto* c = subBoostFilterLeft.coefficients->getRawCoefficients();
    jassert (subBoostFilterLeft.coefficients->coefficients.size() == 5);
    c[0] = b0 * a0Inv;
    c[1] = b1 * a0Inv;
    c[2] = b2 * a0Inv;
    c[3] = a1 * a0Inv;
    c[4] = a2 * a0Inv;
}

} // namespace quoril
