// Pan and width: the constant-power law and the side split at about 120 Hz.
#include "SignalMeasure.h"
#include "StereoPair.h"
#include "processor/engine/PanWidth.h"

#include <gtest/gtest.h>

#include <complex>

using namespace quoril;
using namespace quoril::test;

TEST (PanWidth, PanAndSpreadFollowTheConstantPowerLaw)
{
    struct Case { double position, left, right; };
    const auto half = std::sqrt (0.5);

    for (const auto c : { Case { -1.0, 1.0, 0.0 }, Case { 0.0, half, half }, Case { 1.0, 0.0, 1.0 },
                          Case { 0.5, std::cos (0.375 * 3.141592653589793), std::sin (0.375 * 3.141592653589793) },
                          Case { -0.3, std::cos (0.175 * 3.141592653589793), std::sin (0.175 * 3.141592653589793) } })
    {
        SCOPED_TRACE (c.position);

        // Unison spread: voice i of two at position spread x (-1, +1).
        const auto gains = constantPowerGains (c.position);
        EXPECT_NEAR (gains.left, c.left, 2.0e-6);
        EXPECT_NEAR (gains.right, c.right, 2.0e-6);

        // Pan, measured through the width stage at 100 %, which leaves the image as it is.
        PanWidth pan;
        pan.prepare (48000.0);
        pan.setPan ((float) c.position);
        pan.setWidth (100.0f);

        for (int n = 0; n < 100; ++n)
        {
            const auto x = std::sin (n * 0.3);
            double left = x, right = x;
            processPair (pan, left, right);
            ASSERT_NEAR (left, c.left * x, 2.0e-6);
            ASSERT_NEAR (right, c.right * x, 2.0e-6);
        }
    }
}

// The side signal is split by a 120 Hz one-pole low-pass LP; width w scales only the rest:
// side' = w side + (1 - w) LP (side). The mid signal passes untouched.
TEST (PanWidth, WidthScalesOnlyTheSideAboveAbout120Hz)
{
    struct Case { double frequency; float width; };

    for (const auto c : { Case { 30.0, 0.0f }, Case { 30.0, 200.0f }, Case { 120.0, 0.0f }, Case { 1000.0, 0.0f },
                          Case { 1000.0, 200.0f }, Case { 5000.0, 0.0f }, Case { 5000.0, 200.0f }, Case { 5000.0, 50.0f } })
    {
        SCOPED_TRACE (testing::Message() << c.frequency << " Hz, width " << c.width);
        constexpr double sampleRate = 48000.0;
        PanWidth stage;
        stage.prepare (sampleRate);
        stage.setPan (0.0f);
        stage.setWidth (c.width);

        std::vector<double> side, mid;

        for (int n = 0; n < 48000; ++n)
        {
            const auto s = std::sin (twoPi * c.frequency * n / sampleRate), m = 0.5 * std::sin (n * 0.001);
            double left = m + s, right = m - s;
            processPair (stage, left, right);
            side.push_back (0.5 * (left - right));
            mid.push_back (0.5 * (left + right));
            ASSERT_NEAR (mid.back(), std::sqrt (0.5) * m, 1.0e-6);
        }

        const auto c1 = stage.sideLowCoefficient;
        const auto lowPass = c1 / (1.0 - (1.0 - c1) * std::polar (1.0, -twoPi * c.frequency / sampleRate));
        const auto w = c.width * 0.01;
        const auto expected = std::abs (w + (1.0 - w) * lowPass);
        EXPECT_NEAR (amplitudeAt (side, c.frequency, sampleRate, 24000) / std::sqrt (0.5), expected, 2.0e-3);

        // Well above 120 Hz the width rules the side; well below it hardly matters.
        if (c.frequency >= 5000.0)
        {
            EXPECT_NEAR (expected, w, 0.03);
        }

        if (c.frequency <= 30.0)
        {
            EXPECT_NEAR (expected, 1.0, 0.1 * std::abs (1.0 - w) + 1.0e-9);
        }
    }
}
