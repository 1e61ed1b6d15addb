// The saturation stage shared by overdrive, drive and limiter, on its curve.
#include "StereoPair.h"
#include "processor/engine/Saturation.h"

#include <gtest/gtest.h>

using namespace quoril;
using namespace quoril::test;

TEST (SaturationStage, FollowsTheSharedCurveNormalisedToFullScale)
{
    struct Case { double scale; float amount; double input, expected; };

    // Each expected value is tanhPade (input * d) / tanhPade (d) with d = 1 + scale * amount:
    // scale 8 and amount 0.5 give d = 5, so -0.2 becomes tanhPade (-1) / tanhPade (5).
    for (const auto c : { Case { 8.0, 1.0f, 0.5, 63.0 / 62.0 },                      // overdrive 1: tanhPade (9) = 1
                          Case { 8.0, 0.5f, -0.2, tanhPade (-1.0) / tanhPade (5.0) },
                          Case { 10.0, 0.5f, 0.1, tanhPade (0.6) / tanhPade (6.0) },  // drive
                          Case { 10.0, 1.0f, 3.0, 1.0 },
                          Case { 4.0, 1.0f, 1.0, 1.0 },                                // limiter 1: full scale stays
                          Case { 4.0, 1.0f, 0.5, tanhPade (2.5) * 63.0 / 65.0 },      // about 0.968
                          Case { 4.0, 0.25f, -1.0, -1.0 } })
    {
        SCOPED_TRACE (testing::Message() << "scale " << c.scale << ", amount " << c.amount << ", in " << c.input);
        SaturationStage stage (c.scale);
        stage.setAmount (c.amount);
        // The right lane gets the negated input and must give the negated result, so every case
        // also checks that the curve is odd.
        double left = c.input, right = -c.input;
        processPair (stage, left, right);
        EXPECT_NEAR (left, c.expected, 1.0e-12);
        EXPECT_NEAR (right, -c.expected, 1.0e-12);
    }

    // Confirms the limiter row's value of about 0.968 to within 0.0005.
    EXPECT_NEAR (tanhPade (2.5) * 63.0 / 65.0, 0.968, 5.0e-4);
}
