/*
 * Checks SNFloatInterpolator, which maps a factor t onto a value between start and end along a
 * chosen curve. The tests cover values on the linear, S-curve and exponential curves, and the
 * exact end value for t of 1 or more. They also cover the arithmetic precision of each curve and
 * setters that change a curve after init. The helper at builds a fresh interpolator for each
 * value.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "SNFloatInterpolator.h"

namespace {

float at(int type, float s, float e, float t) {
    SNFloatInterpolator i;
    i.init(type, s, e);
    return i.interpolate(t);
}

TEST(FloatInterpolator, CurveValues) {
    // Worked S-curve value at t = 0.25: 0.0625 × (3 − 0.5) = 0.15625. Falling from 1 to 0, this
    // gives 1 − 0.15625 = 0.84375. The rising exponential at t = 0.5 is 2^−5 − 0.001.
    struct Case { int type; float s, e, t, want; };
    const Case cases[] = {
        {SN_INTERPOLATION_LINEAR, 1.0f, 0.0f, 0.25f, 0.75f},
        {SN_INTERPOLATION_LINEAR, 2.0f, 4.0f, 0.0f, 2.0f},
        {SN_INTERPOLATION_SCURVE, 0.0f, 1.0f, 0.5f, 0.5f},
        {SN_INTERPOLATION_SCURVE, 0.0f, 1.0f, 0.25f, 0.15625f},
        {SN_INTERPOLATION_SCURVE, 1.0f, 0.0f, 0.25f, 0.84375f},
        {SN_INTERPOLATION_EXPONENTIAL, 0.0f, 1.0f, 0.0f, 0.0f},
        {SN_INTERPOLATION_EXPONENTIAL, 0.0f, 1.0f, 0.5f, 0.03125f - 0.001f},
        {SN_INTERPOLATION_EXPONENTIAL, 1.0f, 0.0f, 0.1f, 0.5f},
        {SN_INTERPOLATION_EXPONENTIAL, 1.0f, 0.0f, 0.0f, 1.0f},
        // A fade to the same value takes the falling branch and stays put.
        {SN_INTERPOLATION_EXPONENTIAL, 0.5f, 0.5f, 0.3f, 0.5f},
        // Unknown curves answer 0 below the end.
        {7, 0.3f, 0.9f, 0.5f, 0.0f},
        {-1, 0.3f, 0.9f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(at(c.type, c.s, c.e, c.t), c.want) << "type " << c.type << " " << c.s << "->" << c.e << " t " << c.t;
    }
}

TEST(FloatInterpolator, EndIsExactAtAndBeyondOne) {
    // Known and unknown types alike must give the end exactly. EXPECT_EQ allows no tolerance here.
    for (int type : {0, 1, 2, 9}) {
        for (float t : {1.0f, 1.5f, 100.0f}) {
            EXPECT_EQ(at(type, 0.2f, 0.7f, t), 0.7f) << "type " << type << " t " << t;
            EXPECT_EQ(at(type, 0.7f, 0.0f, t), 0.0f) << "type " << type << " t " << t;
        }
    }
}

TEST(FloatInterpolator, RisingExponentialDipsJustAfterStartAndNearlyArrivesBeforeEnd) {
    // The factor is 2^(10(t-1)) - 0.001: slightly below 0 just after 0,
    // about 0.999 just below 1.
    EXPECT_LT(at(SN_INTERPOLATION_EXPONENTIAL, 0.0f, 1.0f, 0.001f), 0.0f);
    EXPECT_NEAR(at(SN_INTERPOLATION_EXPONENTIAL, 0.0f, 1.0f, 0.99999f), 0.999f, 1e-3f);
    // Single-precision arithmetic throughout, except the S-curve factor.
    const float t = 0.3f;
    // Exact equality holds only if the exponential is computed in single precision, with exp2f.
    EXPECT_EQ(at(SN_INTERPOLATION_EXPONENTIAL, 0.25f, 0.75f, t),
              0.25f + 0.5f * (std::exp2f(10.0f * (t - 1.0f)) - 0.001f));
    // The S-curve factor is computed in double and then narrowed to float.
    EXPECT_EQ(at(SN_INTERPOLATION_SCURVE, 0.25f, 0.75f, t),
              0.25f + 0.5f * static_cast<float>(double(t) * double(t) * (3.0 - 2.0 * double(t))));
}

TEST(FloatInterpolator, AccessorsChangeTheCurve) {
    SNFloatInterpolator i;
    i.init(SN_INTERPOLATION_LINEAR, 0.0f, 1.0f);
    i.setStart(1.0f);
    // Start and end set after init replace the init values: halfway from 1 to 3 is 2.
    i.setEnd(3.0f);
    EXPECT_FLOAT_EQ(i.interpolate(0.5f), 2.0f);
    i.setInterpolationType(SN_INTERPOLATION_SCURVE);
    EXPECT_EQ(i.interpolationType(), SN_INTERPOLATION_SCURVE);
    EXPECT_FLOAT_EQ(i.interpolate(0.25f), 1.0f + 2.0f * 0.15625f);
}

}  // namespace
