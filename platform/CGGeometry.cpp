/*
 * Plain-value geometry on points, sizes, rectangles and row-vector affine transforms. Every
 * rectangle test and combination except CGRectOffset first standardizes its inputs, so a negative
 * width or height covers the same area spanning the other way. CGAffineTransformTranslate, Scale
 * and Rotate all build on CGAffineTransformConcat, putting their new step before the given
 * transform. The FromString readers share one scanner that takes numbers in order and leaves
 * missing ones at 0.
 */
#include "CGGeometry.h"

#include <algorithm>

CGRect CGRectStandardize(CGRect r) {
    // A negative extent moves the origin to the far edge: x 5 with width -10 becomes x -5 with
    // width 10.
    if (r.size.width < 0) { r.origin.x += r.size.width; r.size.width = -r.size.width; }
    if (r.size.height < 0) { r.origin.y += r.size.height; r.size.height = -r.size.height; }
    return r;
}

bool CGRectContainsPoint(CGRect r, CGPoint p) {
    r = CGRectStandardize(r);
    // Half-open test: for (0,0,10,10), the point (10,5) is outside while (0,5) is inside.
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y && p.y < r.origin.y + r.size.height;
}

bool CGRectContainsRect(CGRect outer, CGRect inner) {
    outer = CGRectStandardize(outer);
    inner = CGRectStandardize(inner);
    return inner.origin.x >= outer.origin.x && inner.origin.y >= outer.origin.y &&
           inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width &&
           inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height;
}

bool CGRectIntersectsRect(CGRect a, CGRect b) {
    a = CGRectStandardize(a);
    b = CGRectStandardize(b);
    // Strict comparisons, so (0,0,10,10) and (10,0,5,5), which share only the edge x = 10, do not
    // intersect.
    return a.origin.x < b.origin.x + b.size.width && b.origin.x < a.origin.x + a.size.width &&
           a.origin.y < b.origin.y + b.size.height && b.origin.y < a.origin.y + a.size.height;
}

CGRect CGRectIntersection(CGRect a, CGRect b) {
    a = CGRectStandardize(a);
    b = CGRectStandardize(b);
    CGFloat x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
    CGFloat x1 = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
    CGFloat y1 = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
    // Only a true gap returns the empty rectangle at a's origin; rectangles that merely touch get
    // a zero-width or zero-height rectangle on the shared edge.
    if (x1 < x0 || y1 < y0) return CGRect{a.origin, CGSizeZero};
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGRect CGRectUnion(CGRect a, CGRect b) {
    a = CGRectStandardize(a);
    b = CGRectStandardize(b);
    CGFloat x0 = std::min(a.origin.x, b.origin.x), y0 = std::min(a.origin.y, b.origin.y);
    CGFloat x1 = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width);
    CGFloat y1 = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height);
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGRect CGRectOffset(CGRect r, CGFloat dx, CGFloat dy) {
    r.origin.x += dx;
    r.origin.y += dy;
    return r;
}

CGRect CGRectInset(CGRect r, CGFloat dx, CGFloat dy) {
    r = CGRectStandardize(r);
    return CGRectMake(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy);
}

CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle) {
    CGFloat s = std::sin(angle), c = std::cos(angle);
    // Under [x y] * M this gives x' = cos*x - sin*y and y' = sin*x + cos*y.
    return CGAffineTransform{c, s, -s, c, 0, 0};
}

CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2) {
    // Row-vector product t1 * t2: translating by (10, 0) then scaling by 2 gives tx = 10 * 2 = 20,
    // so (0, 0) lands on (20, 0).
    return CGAffineTransform{
        t1.a * t2.a + t1.b * t2.c,
        t1.a * t2.b + t1.b * t2.d,
        t1.c * t2.a + t1.d * t2.c,
        t1.c * t2.b + t1.d * t2.d,
        t1.tx * t2.a + t1.ty * t2.c + t2.tx,
        t1.tx * t2.b + t1.ty * t2.d + t2.ty,
    };
}

CGAffineTransform CGAffineTransformTranslate(CGAffineTransform t, CGFloat tx, CGFloat ty) {
    return CGAffineTransformConcat(CGAffineTransformMakeTranslation(tx, ty), t);
}
CGAffineTransform CGAffineTransformScale(CGAffineTransform t, CGFloat sx, CGFloat sy) {
    return CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), t);
}
CGAffineTransform CGAffineTransformRotate(CGAffineTransform t, CGFloat angle) {
    return CGAffineTransformConcat(CGAffineTransformMakeRotation(angle), t);
}

CGAffineTransform CGAffineTransformInvert(CGAffineTransform t) {
    CGFloat det = t.a * t.d - t.b * t.c;
    if (det == 0) return t;
    CGFloat inv = 1.0f / det;
    // For scale 2 with tx 4 (x -> 2x + 4), det is 4 and the result has a = 0.5 and tx = (0 - 2 *
    // 4) / 4 = -2, that is x -> (x - 4) / 2.
    return CGAffineTransform{
        t.d * inv, -t.b * inv, -t.c * inv, t.a * inv,
        (t.c * t.ty - t.d * t.tx) * inv,
        (t.b * t.tx - t.a * t.ty) * inv,
    };
}

CGRect CGRectApplyAffineTransform(CGRect r, CGAffineTransform t) {
    r = CGRectStandardize(r);
    // All four corners are mapped because a rotation or skew can make any of them an extreme.
    CGPoint p[4] = {
        CGPointApplyAffineTransform(r.origin, t),
        CGPointApplyAffineTransform(CGPointMake(r.origin.x + r.size.width, r.origin.y), t),
        CGPointApplyAffineTransform(CGPointMake(r.origin.x, r.origin.y + r.size.height), t),
        CGPointApplyAffineTransform(CGPointMake(r.origin.x + r.size.width, r.origin.y + r.size.height), t),
    };
    CGFloat x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (auto& q : p) {
        x0 = std::min(x0, q.x); x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y); y1 = std::max(y1, q.y);
    }
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

#include <cstdlib>

namespace {
// Reads up to `n` numbers from the text, skipping anything that cannot start one.
int scanNumbers(const char* text, float* out, int n) {
    int found = 0;
    if (!text) return 0;
    const char* p = text;
    while (*p && found < n) {
        char c = *p;
        // A sign or dot counts only when a digit or dot follows, so the '-' in 'a-b' is passed
        // over.
        bool starts = (c >= '0' && c <= '9') || ((c == '-' || c == '+' || c == '.') && p[1] && ((p[1] >= '0' && p[1] <= '9') || p[1] == '.'));
        if (!starts) { ++p; continue; }
        char* end = nullptr;
        float v = std::strtof(p, &end);
        // strtof may still reject a candidate such as '-.' before a non-digit; the scanner then
        // steps one character and goes on.
        if (end == p) { ++p; continue; }
        out[found++] = v;
        p = end;
    }
    return found;
}
}  // namespace

CGPoint CGPointFromString(const char* text) {
    float v[2] = {0, 0};
    scanNumbers(text, v, 2);
    return CGPointMake(v[0], v[1]);
}

CGSize CGSizeFromString(const char* text) {
    float v[2] = {0, 0};
    scanNumbers(text, v, 2);
    return CGSizeMake(v[0], v[1]);
}

// '{{1,2},{3,4}}' reads 1, 2, 3, 4 in order as x, y, width and height; braces and commas are
// skipped.
CGRect CGRectFromString(const char* text) {
    float v[4] = {0, 0, 0, 0};
    scanNumbers(text, v, 4);
    return CGRectMake(v[0], v[1], v[2], v[3]);
}
