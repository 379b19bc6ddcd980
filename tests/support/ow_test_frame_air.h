// Two measures of a panel's look that need no drawing, for the screen checks
// and the art's own tests:
//  - expectOneWordSize: the words of one panel's buttons at one height.
//  - airToFrame / expectAirToFrame: a piece laid in (or beside) a frame keeps
//    visible air to the frame's edge, whichever side of it it lies.
// Header only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "CGGeometry.h"

namespace owtest {

// The words of one panel's buttons (each a name and its capitals' height in
// window points) are drawn at one size: the tallest and the smallest within
// `tolerance` points.
inline void expectOneWordSize(const std::vector<std::pair<std::string, float>>& words, const std::string& where,
                              float tolerance = 0.5f) {
    if (words.size() < 2) return;
    auto [low, high] = std::minmax_element(words.begin(), words.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_LE(high->second - low->second, tolerance)
        << where << ": the buttons' words differ in size: \"" << low->first << "\" " << low->second << " points beside \""
        << high->first << "\" " << high->second;
}

// How far a piece (a box) stands from a frame's edge (a box whose corners
// round off with `radius`), in the same units: inside the frame, its least
// distance to the edge (a corner of the piece measured to the rounded
// corner); outside it, the gap between the two; negative where the piece
// crosses the edge.
inline float airToFrame(const CGRect& frame, float radius, const CGRect& piece) {
    const float fx0 = frame.origin.x, fy0 = frame.origin.y, fx1 = fx0 + frame.size.width, fy1 = fy0 + frame.size.height;
    const float px0 = piece.origin.x, py0 = piece.origin.y, px1 = px0 + piece.size.width, py1 = py0 + piece.size.height;
    const bool outside = px1 <= fx0 || fx1 <= px0 || py1 <= fy0 || fy1 <= py0;
    if (outside) return std::max({fx0 - px1, px0 - fx1, fy0 - py1, py0 - fy1});
    float air = std::min({px0 - fx0, fx1 - px1, py0 - fy0, fy1 - py1});
    radius = std::clamp(radius, 0.f, std::min(frame.size.width, frame.size.height) / 2);
    if (air < 0 || radius <= 0) return air;
    for (float cx : {px0, px1})
        for (float cy : {py0, py1}) {
            // A corner of the piece in a corner of the frame: measured to the arc.
            const float ax = cx < fx0 + radius ? fx0 + radius : cx > fx1 - radius ? fx1 - radius : cx;
            const float ay = cy < fy0 + radius ? fy0 + radius : cy > fy1 - radius ? fy1 - radius : cy;
            if (ax == cx || ay == cy) continue;
            air = std::min(air, radius - std::hypot(cx - ax, cy - ay));
        }
    return air;
}

// A piece keeps at least `air` to its frame's edge (window points).
inline void expectAirToFrame(const CGRect& frame, float radius, const CGRect& piece, float air, const std::string& what) {
    const float got = airToFrame(frame, radius, piece);
    EXPECT_GE(got, air) << what << ": " << got << " points from its frame's edge; the piece at (" << piece.origin.x << ", "
                        << piece.origin.y << ") " << piece.size.width << "x" << piece.size.height << ", the frame at ("
                        << frame.origin.x << ", " << frame.origin.y << ") " << frame.size.width << "x" << frame.size.height;
}

}  // namespace owtest
