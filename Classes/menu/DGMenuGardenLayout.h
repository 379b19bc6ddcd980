// Where the main menu's garden stands, in tablet pixels (y up, 1024 x 768).
// The menu grows the garden from these places on its first showing; the
// bundle generator draws the finished garden of later showings
// ("FrontCompleteBacground.png") from the same places, so the two agree.
// Sprites stand at their top-left corner (anchor (0, 1)) unless said otherwise.
#pragma once

#include <cmath>
#include <cstdint>

#include "CGGeometry.h"

namespace dgGarden {

inline constexpr int32_t kBranchCount = 37, kTopBranchCount = 26, kBottomBranchCount = 16, kLeavesCount = 12;

// A point of a quadratic curve.
inline CGPoint quad(CGPoint a, CGPoint c, CGPoint b, float t) {
    const float u = 1 - t;
    return CGPointMake(u * u * a.x + 2 * u * t * c.x + t * t * b.x, u * u * a.y + 2 * u * t * c.y + t * t * b.y);
}

// The main branch enters at the left edge and sags across the garden; the
// top branch rises from its third segment; the bottom branch leaves near its
// end and carries the bird.
inline CGPoint branchAt(int32_t i) {  // 1..37
    return quad(CGPointMake(-30, 500), CGPointMake(330, 40), CGPointMake(1000, 260), (i - 1) / 36.0f);
}
inline CGPoint topBranchAt(int32_t i) {  // 1..26
    const CGPoint from = branchAt(3);
    return quad(from, CGPointMake(from.x + 40, from.y + 200), CGPointMake(250, 700), (i - 1) / 25.0f);
}
inline CGPoint bottomBranchAt(int32_t i) {  // 1..16
    // It droops from the main branch and runs on to the right under the
    // bird's two perches (the bird's feet at about y 155-160).
    return quad(branchAt(29), CGPointMake(790, 105), CGPointMake(950, 128), (i - 1) / 15.0f);
}

// A twig's turn in degrees (clockwise, as nodes turn) so that it follows its
// branch: the main branch's twigs are drawn pointing right (drawn at 0), those
// of the side branches pointing down (90 for the top branch, -90 for the bottom).
inline float twigRotation(CGPoint (*at)(int32_t), int32_t i, int32_t count, float drawnDegrees) {
    const CGPoint a = at(i > 1 ? i - 1 : i), b = at(i < count ? i + 1 : i);
    return drawnDegrees - std::atan2(b.y - a.y, b.x - a.x) * 180.0f / 3.14159265f;
}

// A sunlight ray's frame holds a wedge: its foot, at the bottom edge where
// the sun is, spans these fractions of the frame's width; its faded end
// spans the whole width.
inline constexpr float kRayFootLeft = 0.46f, kRayFootRight = 0.54f;

// The twelve leaves: where each unfolds (over the branch) and where it settles.
inline CGPoint leafStart(int32_t n) {  // 1..12
    static constexpr int32_t kStep[12] = {5, 7, 13, 20, 24, 17, 20, 27, 30, 32, 35, 35};
    return branchAt(kStep[n - 1]);
}
// A leaf settles as a clump on a branch: its top-left corner a little left
// of and above a point of its branch (the clumps are 70 x 70), never out in
// the sky.
inline CGPoint leafTarget(int32_t n) {  // 1..12
    struct On {
        CGPoint (*at)(int32_t);
        int32_t i;
    };
    static const On kOn[12] = {{topBranchAt, 9},  {topBranchAt, 17}, {branchAt, 7},  {branchAt, 12},
                               {branchAt, 16},     {topBranchAt, 23}, {branchAt, 20}, {branchAt, 24},
                               {branchAt, 28},     {bottomBranchAt, 6}, {branchAt, 33}, {bottomBranchAt, 14}};
    const On& on = kOn[(n < 1 ? 1 : n > 12 ? 12 : n) - 1];
    const CGPoint p = on.at(on.i);
    return CGPointMake(p.x - 30, p.y + 20);
}
// A settled leaf's drawing order: leaves 3 and 5 move in front of the side branches.
inline int32_t leafZ(int32_t n) { return n == 3 ? 9 : n == 5 ? 10 : 8; }

// The five animals start hidden behind the grassland and jump out above it:
// by `first`, then by `second`.
struct Animal {
    const char* frame;
    int32_t z, tag;
    CGPoint start, first, second;
    float delay;
};
inline constexpr Animal kAnimals[] = {
    {"Rabbit.png", 5, 111, {820, 200}, {0, 120}, {0, -10}, 0.0f},
    {"Pig.png", 4, 112, {985, 205}, {-85, 108}, {20, -10}, 0.05f},
    {"Cat.png", 4, 113, {600, 215}, {97, 68}, {-46, -14}, 0.1f},
    {"Mouse.png", 3, 114, {850, 190}, {-88, 111}, {6, -19}, 0.05f},
    {"Chicken.png", 3, 115, {560, 95}, {41, 222}, {-4, -13}, 0.1f},
};
inline CGPoint animalEnd(const Animal& a) {
    return CGPointMake(a.start.x + a.first.x + a.second.x, a.start.y + a.first.y + a.second.y);
}

// The ground: the grassland and the bushes (top-left corners) and the water
// ball (its centre), with their drawing orders.
inline constexpr CGPoint kGrasslandAt = {0, 300}, kBushesAt = {0, 330}, kWaterBallAt = {900, 560};
inline constexpr int32_t kBushesZ = 2, kGrasslandZ = 6, kWaterBallZ = 6, kBranchZ = 7, kSideBranchZ = 9;

}  // namespace dgGarden
