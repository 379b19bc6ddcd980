// Plain functions on points and floats: length, distance, normalising,
// angles, interpolation, clamping, rotation about a pivot and the intersection
// of two lines. Single precision throughout; angles in radians.
#pragma once

#include "CGGeometry.h"

// sqrtf(v.x * v.x + v.y * v.y).
float owpLength(CGPoint v);
// The length of a - b.
float owpDistance(CGPoint a, CGPoint b);
// v scaled to length 1. The zero vector gives non-finite components.
CGPoint owpNormalize(CGPoint v);
// (cosf(a), sinf(a)).
CGPoint owpUnitVectorFromAngle(float angle);
// atan2f(v.y, v.x).
float owpAngleOfVector(CGPoint v);
// a * (1 - t) + b * t, per component.
CGPoint owpLerp(CGPoint a, CGPoint b, float t);
// value held between the two bounds, which may come in either order. A value
// that does not compare (NaN) gives the lower bound.
float owClampf(float value, float bound1, float bound2);
// (a.x * b.x, a.y * b.y).
CGPoint owpComponentMultiply(CGPoint a, CGPoint b);
// v turned counter-clockwise by `angle` about `pivot`.
CGPoint owpRotateAboutPivot(CGPoint v, CGPoint pivot, float angle);
// The lines through A, B and through C, D. Answers true when they meet and
// stores s and t such that the meeting point is A + s (B - A) = C + t (D - C).
// Coincident lines answer true with s and t undivided; parallel distinct
// lines and degenerate lines (A == B or C == D) answer false. A degenerate
// line stores nothing; null out pointers are skipped.
bool owpIntersectionOfLines(CGPoint A, CGPoint B, CGPoint C, CGPoint D, float* s, float* t);
