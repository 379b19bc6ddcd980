// Untextured drawing with the current GL colour, point size and line width,
// which the caller sets: points, lines, polygons, circles and Bezier curves.
// Positions are in points; they are drawn in pixels (times the content
// scale). Each call turns texturing and the colour and texture-coordinate
// arrays off for its draw and back on afterwards (the engine's standing
// state).
#pragma once

#include <cstdint>

#include "CGGeometry.h"

void owDrawSinglePoint(CGPoint point);
// `count` points; a count of 0 draws nothing (the GL state is still switched).
void owDrawPointArray(const CGPoint* points, uint32_t count);

void owDrawLine(CGPoint origin, CGPoint destination);
// An open polyline through the points, or a closed outline.
void owDrawPoly(const CGPoint* points, uint32_t count, bool closePolygon);
// A circle of `segments` sides starting at `angle` (radians), with a spoke
// from the centre to the start when `drawLineToCenter`.
void owDrawCircle(CGPoint center, float radius, float angle, uint32_t segments, bool drawLineToCenter);
// Curves as polylines of `segments` pieces.
void owDrawQuadBezier(CGPoint origin, CGPoint control, CGPoint destination, uint32_t segments);
void owDrawCubicBezier(CGPoint origin, CGPoint control1, CGPoint control2, CGPoint destination, uint32_t segments);
