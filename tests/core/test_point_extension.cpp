/*
 * Checks the 2D point helpers against hand-worked values: length, distance, normalizing, angles,
 * interpolation, component products, rotation about a pivot, a float clamp whose bounds may arrive
 * in either order, and the intersection of two lines given by point pairs, together with the
 * parameters where they meet.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "OWPointExtension.h"

namespace {

constexpr float kPi = 3.14159265f;

TEST(PointMath, VectorFunctions) {
    EXPECT_FLOAT_EQ(owpLength({3, 4}), 5);
    // The difference between the points is (3, 4), a 3-4-5 triangle, so the distance is 5.
    EXPECT_FLOAT_EQ(owpDistance({1, 1}, {4, 5}), 5);
    CGPoint n = owpNormalize({0, -7});
    EXPECT_FLOAT_EQ(n.x, 0);
    EXPECT_FLOAT_EQ(n.y, -1);
    CGPoint z = owpNormalize({0, 0});
    // A zero vector has no direction, and the test expects a non-finite x rather than a guarded
    // result.
    EXPECT_FALSE(std::isfinite(z.x));
    CGPoint u = owpUnitVectorFromAngle(kPi / 2);
    EXPECT_NEAR(u.x, 0, 1e-6);
    EXPECT_NEAR(u.y, 1, 1e-6);
    EXPECT_FLOAT_EQ(owpAngleOfVector({-1, 0}), kPi);
    EXPECT_FLOAT_EQ(owpAngleOfVector({0, -2}), -kPi / 2);
    // x: 0 + 0.25 × (10 − 0) = 2.5; y: 10 + 0.25 × (30 − 10) = 15.
    CGPoint l = owpLerp({0, 10}, {10, 30}, 0.25f);
    EXPECT_FLOAT_EQ(l.x, 2.5f);
    EXPECT_FLOAT_EQ(l.y, 15);
    EXPECT_EQ(owpComponentMultiply({2, -3}, {4, 5}), (CGPoint{8, -15}));
    CGPoint r = owpRotateAboutPivot({1, 0}, {0, 0}, kPi / 2);
    EXPECT_NEAR(r.x, 0, 1e-6);
    EXPECT_NEAR(r.y, 1, 1e-6);
    CGPoint q = owpRotateAboutPivot({3, 2}, {2, 2}, kPi);  // half turn about (2,2)
    EXPECT_NEAR(q.x, 1, 1e-6);
    EXPECT_NEAR(q.y, 2, 1e-6);
}

TEST(PointMath, ClampTakesBoundsInEitherOrder) {
    struct Case { float v, b1, b2, want; } cases[] = {
        {5, 10, 0, 5}, {-1, 10, 0, 0}, {11, 0, 10, 10}, {10, 0, 10, 10}, {0, 0, 10, 0}, {NAN, 3, 7, 3},
    };
    for (const auto& c : cases) EXPECT_EQ(owClampf(c.v, c.b1, c.b2), c.want) << c.v << " in " << c.b1 << "," << c.b2;
}

TEST(PointMath, IntersectionOfLines) {
    struct Case {
        CGPoint A, B, C, D;
        bool meets;
        float s, t;
    } cases[] = {
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true, 0.5f, 0.5f},     // crossing diagonals
        {{0, 0}, {1, 0}, {3, -1}, {3, 1}, true, 3.0f, 0.5f},    // meeting beyond the segment
        {{0, 0}, {1, 0}, {0, 1}, {1, 1}, false, 0, 0},          // parallel, distinct
        {{0, 0}, {1, 1}, {2, 2}, {3, 3}, true, 0, 0},           // coincident: undivided zeros
    };
    for (const auto& c : cases) {
        // Preset to -99 so the test can tell whether the call wrote them.
        float s = -99, t = -99;
        EXPECT_EQ(owpIntersectionOfLines(c.A, c.B, c.C, c.D, &s, &t), c.meets);
        if (c.meets) {
            EXPECT_FLOAT_EQ(s, c.s);
            EXPECT_FLOAT_EQ(t, c.t);
        }
    }
    // Degenerate lines answer false and store nothing; null outputs are allowed.
    float s = -99, t = -99;
    EXPECT_FALSE(owpIntersectionOfLines({1, 1}, {1, 1}, {0, 0}, {1, 0}, &s, &t));
    EXPECT_EQ(s, -99);
    EXPECT_EQ(t, -99);
    EXPECT_TRUE(owpIntersectionOfLines({0, 0}, {2, 2}, {0, 2}, {2, 0}, nullptr, nullptr));
}

}  // namespace
