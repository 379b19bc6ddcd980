/*
 * Draws untextured GL primitives from point coordinates. The shape functions build vertex lists.
 * drawPoints scales them by the content scale into a per-thread scratch buffer, or passes them
 * straight through at scale 1. drawVertices issues the draw between turning the texture state off
 * and back on.
 */
#include "OWDrawingPrimitives.h"

#include <cmath>
#include <vector>

#include "owGL.h"
#include "owTypes.h"

namespace {

// The largest number of vertices one call draws (longer inputs are cut).
constexpr uint32_t kMaxVertices = 1u << 20;

// Scaled vertices of a call; one reused buffer per thread, never on the stack.
std::vector<GLfloat>& scratch(std::size_t vertices) {
    // thread_local keeps threads from sharing one buffer; resize never shrinks capacity, so a
    // large call keeps its memory for later calls on that thread.
    thread_local std::vector<GLfloat> buffer;
    buffer.resize(vertices * 2);
    return buffer;
}

// Draws `count` pixel vertices (x, y pairs) with the given mode, the engine's
// texturing state switched off around it.
void drawVertices(GLenum mode, const GLfloat* xy, uint32_t count) {
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    if (count) {
        glVertexPointer(2, GL_FLOAT, 0, xy);
        glDrawArrays(mode, 0, static_cast<GLsizei>(count));
    }
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
}

void drawPoints(GLenum mode, const CGPoint* points, uint32_t count) {
    if (count > kMaxVertices) count = kMaxVertices;
    const float s = owContentScaleFactor;
    // At scale 1 the CGPoint array goes to GL unchanged, which needs CGPoint to be two packed
    // floats. Otherwise each coordinate is multiplied into the scratch buffer; at scale 2, (10, 5)
    // is sent as (20, 10).
    if (s == 1.f && sizeof(CGPoint) == 2 * sizeof(GLfloat) && count) {
        drawVertices(mode, reinterpret_cast<const GLfloat*>(points), count);
        return;
    }
    std::vector<GLfloat>& v = scratch(count);
    for (uint32_t i = 0; i < count; ++i) {
        v[2 * i] = points[i].x * s;
        v[2 * i + 1] = points[i].y * s;
    }
    drawVertices(mode, v.data(), count);
}

}  // namespace

void owDrawSinglePoint(CGPoint point) { drawPoints(GL_POINTS, &point, 1); }

// A null array is drawn as zero points instead of being read.
void owDrawPointArray(const CGPoint* points, uint32_t count) { drawPoints(GL_POINTS, points, points ? count : 0); }

void owDrawLine(CGPoint origin, CGPoint destination) {
    const CGPoint line[2] = {origin, destination};
    drawPoints(GL_LINES, line, 2);
}

void owDrawPoly(const CGPoint* points, uint32_t count, bool closePolygon) {
    drawPoints(closePolygon ? GL_LINE_LOOP : GL_LINE_STRIP, points, points ? count : 0);
}

void owDrawCircle(CGPoint center, float radius, float angle, uint32_t segments, bool drawLineToCenter) {
    // Capped at kMaxVertices - 2 so that the segments + 1 rim points plus an optional centre stay
    // within the vertex limit.
    if (segments > kMaxVertices - 2) segments = kMaxVertices - 2;
    std::vector<CGPoint> v;
    v.reserve(segments + 2);
    const float step = segments ? 2.f * OW_PI / static_cast<float>(segments) : 0.f;
    // The loop runs up to i = segments, so the last point repeats the first at angle + 2π and
    // closes the strip. With 4 segments the points are at angle, +π/2, +π, +3π/2 and +2π. The
    // spoke runs from that closing point to the centre.
    for (uint32_t i = 0; i <= segments; ++i) {
        const float a = angle + step * static_cast<float>(i);
        v.push_back(CGPointMake(center.x + radius * std::cos(a), center.y + radius * std::sin(a)));
    }
    if (drawLineToCenter) v.push_back(center);
    // Zero segments still builds one point but passes a count of 0, so nothing is drawn.
    drawPoints(GL_LINE_STRIP, v.data(), segments ? static_cast<uint32_t>(v.size()) : 0);
}

void owDrawQuadBezier(CGPoint o, CGPoint c, CGPoint d, uint32_t segments) {
    if (segments > kMaxVertices - 1) segments = kMaxVertices - 1;
    std::vector<CGPoint> v(segments + 1);
    for (uint32_t i = 0; i <= segments; ++i) {
        // t steps evenly from 0 to 1, so the end vertices are exactly the origin and the
        // destination. The weights u², 2ut and t² always sum to 1.
        const float t = segments ? static_cast<float>(i) / static_cast<float>(segments) : 0.f;
        const float u = 1 - t;
        v[i] = CGPointMake(u * u * o.x + 2 * u * t * c.x + t * t * d.x, u * u * o.y + 2 * u * t * c.y + t * t * d.y);
    }
    drawPoints(GL_LINE_STRIP, v.data(), segments ? segments + 1 : 0);
}

void owDrawCubicBezier(CGPoint o, CGPoint c1, CGPoint c2, CGPoint d, uint32_t segments) {
    if (segments > kMaxVertices - 1) segments = kMaxVertices - 1;
    std::vector<CGPoint> v(segments + 1);
    for (uint32_t i = 0; i <= segments; ++i) {
        const float t = segments ? static_cast<float>(i) / static_cast<float>(segments) : 0.f;
        const float u = 1 - t;
        const float a = u * u * u, b = 3 * u * u * t, e = 3 * u * t * t, f = t * t * t;
        v[i] = CGPointMake(a * o.x + b * c1.x + e * c2.x + f * d.x, a * o.y + b * c1.y + e * c2.y + f * d.y);
    }
    drawPoints(GL_LINE_STRIP, v.data(), segments ? segments + 1 : 0);
}
