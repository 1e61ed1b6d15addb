#include "OutputStages.h"

namespace quoril
{

SubBoost::SubBoost()
{
    // One coefficient object for both shelves, given second-order storage now,
    // on the message thread; every later design only overwrites it.
    subBoostFilterRight.coefficients = subBoostFilterLeft.coefficients;
    designShelf (0.0f, 0);
    subBoostFilterLeft.reset();
    subBoostFilterRight.reset();
    lastSubFreqIndex = -1;
    lastSubBoostDb = -999.0f;
}

void SubBoost::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;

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

    const auto frequency = shelfFrequencies[juce::jlimit (0, 3, freqIndex)];
    const auto gain = gainDb > -100.0f ? std::pow (10.0f, gainDb * 0.05f) : 0.0f;

    // Assigning the array form writes into the shared coefficient object's own
    // storage (room for eight values, reserved at construction): no allocation.
    *subBoostFilterLeft.coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeLowShelf (sampleRate, frequency, 0.707f, gain);
}

void OutputStages::prepare (double sampleRate)
{
    subBoost.prepare (sampleRate);
    panWidth.prepare (sampleRate);
    dcBlocker.reset();
}

} // namespace quoril
