// What one frame asks of GL, kept to be drawn again as the frame's floor.
//
// The program that links gl_capture.cpp routes the GL ES 1.1 calls the
// engine draws with through it (its definitions come before the library's).
// Between beginCapture() and endCapture() every triangle draw is recorded:
// its vertices in window pixels (the model-view and projection matrices and
// the viewport applied), their colours and texture coordinates, the texture
// bound, whether texturing and blending were on and the blend function,
// and each draw call is listed (drawList) with its box and alpha range;
// texture binds, blend functions, enables, clears, read-backs, uploads,
// array pointers and matrix calls are counted. Outside a capture the calls
// go straight to the library.
//
// The floor then draws those triangles with raw GL ES 1.1: one interleaved
// array per run of draws that share texture and blend state, as few draw
// calls and state changes as the frame's own order allows.
#pragma once

#include <GLES/gl.h>

#include <cstdint>
#include <vector>

namespace owbench {

struct CapturedVertex {
    float x, y, z;
    uint8_t r, g, b, a;
    float u, v;
};

// A run of triangles drawn with one state.
struct CapturedBatch {
    GLuint texture = 0;
    bool textured = false;
    bool blend = false;
    GLenum src = GL_ONE, dst = GL_ZERO;
    std::vector<CapturedVertex> vertices;  // three per triangle
};

// One of the frame's own draw calls, as a line of the frame's draw list.
struct CapturedDraw {
    GLuint texture = 0;
    bool textured = false, blend = false;
    GLenum src = GL_ONE, dst = GL_ZERO;
    int triangles = 0;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;  // the box of its vertices, window pixels
    uint8_t minAlpha = 255, maxAlpha = 0;          // of its vertex colours
    double area = 0;                               // pixels covered, overlaps counted
};

// GL calls other than draws, counted over the capture.
struct CapturedCalls {
    int bindTexture = 0, blendFunc = 0, enableDisable = 0, clear = 0;
    int readPixels = 0, texUpload = 0, pointers = 0, matrix = 0;
};

struct CapturedFrame {
    std::vector<CapturedBatch> batches;
    std::vector<CapturedDraw> drawList;  // every triangle draw, in order
    CapturedCalls calls;
    int draws = 0;           // the frame's own draw calls that drew triangles
    int skippedDraws = 0;    // lines, points: not in the floor
    int width = 0, height = 0;
    // Covered pixels, overlaps counted (the fill the frame asks for).
    double coveredPixels = 0;
    std::size_t triangles() const;
};

void beginCapture();
CapturedFrame endCapture();

// Draws the captured frame with raw GL: clear, the batches, nothing else.
// The state left is the one the engine expects (client arrays of vertex,
// colour and texture coordinates on, texturing on, blending ONE /
// ONE_MINUS_SRC_ALPHA, identity matrices restored).
class FloorFrame {
public:
    explicit FloorFrame(const CapturedFrame& frame);
    void draw() const;

private:
    struct Run {
        GLuint texture;
        bool textured, blend;
        GLenum src, dst;
        GLint first;
        GLsizei count;  // vertices, three a triangle
    };
    int width_, height_;
    std::vector<CapturedVertex> vertices_;
    std::vector<Run> runs_;
};

}  // namespace owbench
