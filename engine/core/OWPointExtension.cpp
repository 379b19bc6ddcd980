/*
 * Free-standing helpers on CGPoint and a float clamp, each computed directly in single precision
 * with no shared state; the intersection test solves both parametric line equations through cross
 * products.
 */
#include "OWPointExtension.h"

#include <cmath>

float owpLength(CGPoint v) { return sqrtf(v.x * v.x + v.y * v.y); }

float owpDistance(CGPoint a, CGPoint b) { return owpLength(CGPoint{a.x - b.x, a.y - b.y}); }

CGPoint owpNormalize(CGPoint v) {
    float k = 1.0f / owpLength(v);
    return CGPoint{v.x * k, v.y * k};
}

CGPoint owpUnitVectorFromAngle(float angle) { return CGPoint{cosf(angle), sinf(angle)}; }

float owpAngleOfVector(CGPoint v) { return atan2f(v.y, v.x); }

CGPoint owpLerp(CGPoint a, CGPoint b, float t) {
    return CGPoint{a.x * (1.0f - t) + b.x * t, a.y * (1.0f - t) + b.y * t};
}

// The bounds are sorted first, so owClampf(5, 3, 1) takes lo 1 and hi 3 and answers 3.
float owClampf(float value, float bound1, float bound2) {
    float lo = bound1 < bound2 ? bound1 : bound2;
    float hi = bound1 < bound2 ? bound2 : bound1;
    if (!(value >= lo)) return lo;
    return value < hi ? value : hi;
}

CGPoint owpComponentMultiply(CGPoint a, CGPoint b) { return CGPoint{a.x * b.x, a.y * b.y}; }

CGPoint owpRotateAboutPivot(CGPoint v, CGPoint pivot, float angle) {
    // Shifts v so the pivot is the origin, applies the rotation matrix, then shifts back: v (1, 0)
    // about (0, 0) by pi/2 gives (0, 1) up to rounding.
    float rx = v.x - pivot.x, ry = v.y - pivot.y;
    float c = cosf(angle), s = sinf(angle);
    return CGPoint{rx * c - ry * s + pivot.x, rx * s + ry * c + pivot.y};
}

bool owpIntersectionOfLines(CGPoint A, CGPoint B, CGPoint C, CGPoint D, float* s, float* t) {
    if (A == B || C == D) return false;
    const float BAx = B.x - A.x, BAy = B.y - A.y;
    const float DCx = D.x - C.x, DCy = D.y - C.y;
    const float ACx = A.x - C.x, ACy = A.y - C.y;
    // d is the cross product of the two directions, zero only when they are parallel; for A (0,0),
    // B (2,0), C (1,-1), D (1,1), d = 4 and S = T = 2, so s = t = 0.5 and both meet at (1, 0).
    const float d = DCy * BAx - DCx * BAy;
    float S = DCx * ACy - DCy * ACx;
    float T = BAx * ACy - BAy * ACx;
    if (d == 0) {
        if (s) *s = S;
        if (t) *t = T;
        // Coincident lines meet everywhere; parallel distinct ones nowhere.
        return S == 0 || T == 0;
    }
    if (s) *s = S / d;
    if (t) *t = T / d;
    return true;
}
