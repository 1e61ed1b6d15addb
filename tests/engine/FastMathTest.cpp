// The saturation curve and the ladder's fast tanh.
#include "processor/engine/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace quoril;

namespace
{
// Reads one double out of an SSE pair; lane 0 is the low lane, which _mm_set_pd takes as its
// second argument.
double lane (__m128d v, int index)
{
    alignas (16) double values[2];
    _mm_store_pd (values, v);
    return values[index];
}

constexpr auto infinity = std::numeric_limits<double>::infinity();
constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();
} // namespace

TEST (TanhPade, HitsItsDefiningValues)
{
    struct Case { double x, expected; };

    // tanhPade gives 0, 7/9, 62/63 and 1 at x = 0 to 3, rises to 65/63 at 5, and returns plus or
    // minus 1 for anything beyond 5 in size, infinities included.
    for (const auto c : { Case { 0.0, 0.0 }, Case { 1.0, 7.0 / 9.0 }, Case { 2.0, 62.0 / 63.0 }, Case { 3.0, 1.0 },
                          Case { 5.0, 65.0 / 63.0 }, Case { std::nextafter (5.0, 6.0), 1.0 }, Case { -6.0, -1.0 },
                          Case { -1.0, -7.0 / 9.0 }, Case { 1.0e300, 1.0 }, Case { -infinity, -1.0 } })
    {
        SCOPED_TRACE (c.x);
        EXPECT_NEAR (tanhPade (c.x), c.expected, 1.0e-15);
    }

    EXPECT_DOUBLE_EQ (tanhPadeMaximum, tanhPade (5.0));
}

TEST (TanhPade, NeverExceedsItsMaximum)
{
    // The 0.001 sweep crosses the rise above 1 between 3 and 5 and the drop back to 1 past 5, on
    // both signs.
    for (double x = -10.0; x <= 10.0; x += 0.001)
        ASSERT_LE (std::abs (tanhPade (x)), tanhPadeMaximum) << x;
}

// The ladder's tanh may replace std::tanh only while the difference stays
// below 1e-7 over every value a ladder can see, small signals included.
TEST (FastTanh, StaysWithinOneTenMillionthOfStdTanh)
{
    struct Range { double from, to, step; };

    for (const auto r : { Range { -1.0, 1.0, 1.0e-5 }, Range { -12.0, 12.0, 1.1e-4 }, Range { -40.0, 40.0, 3.3e-3 } })
    {
        double worst = 0.0;

        // Each call checks two neighbours, x in lane 0 and x + step in lane 1, so x advances by
        // two steps.
        for (double x = r.from; x <= r.to; x += 2.0 * r.step)
        {
            const auto y = fastmath::tanh (_mm_set_pd (x + r.step, x));
            worst = std::max ({ worst, std::abs (lane (y, 0) - std::tanh (x)), std::abs (lane (y, 1) - std::tanh (x + r.step)) });
            // The scalar overload on -x must equal the negated vector lane bit for bit.
            ASSERT_EQ (fastmath::tanh (-x), -lane (y, 0)) << x;   // exactly odd
        }

        SCOPED_TRACE (r.to);
        EXPECT_LT (worst, 1.0e-7);
        // Stores the worst error in the test report under worst_1, worst_12 and worst_40.
        RecordProperty ("worst_" + std::to_string ((int) r.to), std::to_string (worst));
    }

    // Random lanes, each against its own reference, and the scalar form.
    std::mt19937_64 random (7);
    // The range reaches well into saturation, past the 20 where the next test expects 1.
    std::uniform_real_distribution<double> wide (-25.0, 25.0);

    for (int i = 0; i < 100000; ++i)
    {
        const auto a = wide (random), b = wide (random);
        const auto y = fastmath::tanh (_mm_set_pd (b, a));
        ASSERT_LT (std::abs (lane (y, 0) - std::tanh (a)), 1.0e-7) << a;
        ASSERT_LT (std::abs (lane (y, 1) - std::tanh (b)), 1.0e-7) << b;
        // The scalar form must give exactly lane 0's value.
        ASSERT_EQ (fastmath::tanh (a), lane (y, 0));
    }
}

TEST (FastTanh, KeepsSmallSignalsInProportion)
{
    // Decaying filter states must behave as with std::tanh: relative, not only absolute, accuracy.
    for (double x = 1.0e-300; x < 1.0e-2; x *= 1.7)
    {
        // A ratio test from 1e-300 upward by factors of 1.7: an absolute 1e-7 bound would pass any
        // output near zero.
        EXPECT_NEAR (fastmath::tanh (x) / std::tanh (x), 1.0, 1.0e-7) << x;
        EXPECT_NEAR (fastmath::tanh (-x) / std::tanh (-x), 1.0, 1.0e-7) << x;
    }

    EXPECT_EQ (fastmath::tanh (0.0), 0.0);
}

TEST (FastTanh, SaturatesOnExtremeArgumentsAndNeverExceedsOne)
{
    struct Case { double x, expected; };

    // NaN is expected to come out as +1, not as NaN.
    for (const auto c : { Case { 20.0, 1.0 }, Case { 1.0e6, 1.0 }, Case { infinity, 1.0 }, Case { -infinity, -1.0 },
                          Case { -1.0e300, -1.0 }, Case { notANumber, 1.0 } })
    {
        SCOPED_TRACE (c.x);
        EXPECT_NEAR (fastmath::tanh (c.x), c.expected, 1.0e-7);
    }

    for (double x = 0.0; x < 30.0; x += 1.0e-4)
        ASSERT_LE (fastmath::tanh (x), 1.0) << x;
}

TEST (FastMathLanes, ClearNonFiniteAndClampWithoutHidingNaN)
{
    struct Case { double x, zeroed, clamped; };

    // zeroNonFinite maps NaN and both infinities to 0 but keeps 1e300; clampSymmetric limits to
    // plus or minus 10 and lets NaN through as NaN.
    for (const auto c : { Case { 1.5, 1.5, 1.5 }, Case { -12.0, -12.0, -10.0 }, Case { 1.0e300, 1.0e300, 10.0 },
                          Case { infinity, 0.0, 10.0 }, Case { -infinity, 0.0, -10.0 }, Case { notANumber, 0.0, notANumber } })
    {
        SCOPED_TRACE (c.x);
        // Lane 1 holds 0.25, to check that the other lane is left alone.
        const auto v = _mm_set_pd (0.25, c.x);
        EXPECT_EQ (lane (fastmath::zeroNonFinite (v), 0), c.zeroed);
        EXPECT_EQ (lane (fastmath::zeroNonFinite (v), 1), 0.25);

        const auto clamped = lane (fastmath::clampSymmetric (v, 10.0), 0);
        // NaN never compares equal, so that case is checked with isnan.
        if (std::isnan (c.clamped))
        {
            EXPECT_TRUE (std::isnan (clamped));
        }
        else
        {
            EXPECT_EQ (clamped, c.clamped);
        }
    }
}
