// The GL calls of the engine's draws, recorded during a capture (see
// gl_capture.h). These definitions take the place of the library's for the
// whole program; each forwards to the library's own function.
#include "gl_capture.h"

#include <dlfcn.h>

#include <cmath>
#include <cstddef>
#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace owbench {
namespace {

// Looks up the next definition of `name` after this program's own in symbol search order
// (RTLD_NEXT), so each definition below reaches the library's function instead of calling itself.
// Every caller keeps the result in a function-local static, so the lookup happens once, on the
// first call.
template <class F>
F real(const char* name) {
    void* f = dlsym(RTLD_NEXT, name);
    return reinterpret_cast<F>(f);
}

// One client array as last set by its pointer call. The defaults (four floats, tightly packed) are
// GL's own initial array state. When `buffer` is nonzero, `pointer` holds a byte offset into that
// buffer's copy, not an address.
struct Pointer {
    GLint size = 4;
    GLenum type = GL_FLOAT;
    GLsizei stride = 0;
    const void* pointer = nullptr;
    GLuint buffer = 0;  // the array buffer bound when it was set
};

// Shared by every GL definition below and by record(). Buffer bindings, buffer bytes and array
// pointers are tracked even outside a capture, so a capture that begins after the engine set up
// its arrays and uploaded its buffers still finds them.
struct State {
    bool capturing = false;
    CapturedFrame frame;
    GLuint arrayBuffer = 0, elementBuffer = 0;
    std::unordered_map<GLuint, std::vector<uint8_t>> buffers;  // every buffer's bytes, kept always
    Pointer vertex, color, texCoord;
};

// Built on first use, whichever GL call or capture call comes first.
State& state() {
    static State s;
    return s;
}

// For a client-memory array this is the pointer itself. For a buffer-backed array it is the saved
// copy plus the offset: buffer 7 with pointer 24 gives byte 24 of buffer 7's copy. It is null when
// that buffer never went through glBufferData here.
const uint8_t* resolve(const Pointer& p) {
    if (!p.buffer) return static_cast<const uint8_t*>(p.pointer);
    auto it = state().buffers.find(p.buffer);
    if (it == state().buffers.end()) return nullptr;
    return it->second.data() + reinterpret_cast<std::uintptr_t>(p.pointer);
}

// Bytes per component. GL_FIXED is 16.16 fixed point in four bytes, and unknown types also count
// as four.
std::size_t typeSize(GLenum type) {
    switch (type) {
    case GL_FLOAT: return 4;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT: return 2;
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: return 1;
    case GL_FIXED: return 4;
    default: return 4;
    }
}

// Reads one component through memcpy, so no alignment is assumed. Integer types come back
// unnormalised (an unsigned byte of 200 gives 200.0). GL_FIXED is divided by 65536, so 0x00018000
// gives 1.5.
float component(const uint8_t* at, GLenum type) {
    switch (type) {
    case GL_FLOAT: { float f; std::memcpy(&f, at, 4); return f; }
    case GL_SHORT: { int16_t v; std::memcpy(&v, at, 2); return v; }
    case GL_UNSIGNED_SHORT: { uint16_t v; std::memcpy(&v, at, 2); return v; }
    case GL_BYTE: return static_cast<int8_t>(*at);
    case GL_UNSIGNED_BYTE: return *at;
    case GL_FIXED: { int32_t v; std::memcpy(&v, at, 4); return v / 65536.f; }
    default: return 0;
    }
}

// The vertex `i` of the current arrays, into window pixels.
struct Context {
    // Projection times model-view, column-major; viewport holds x, y, width and height as GL
    // reports them.
    float mvp[16];
    GLint viewport[4];
    // Whether the colour and texture-coordinate arrays are enabled; `current` is GL's current
    // colour, used when the colour array is off.
    bool colorArray, texArray;
    float current[4];
    // The resolved array bases and their strides in bytes.
    const uint8_t *vtx, *col, *tex;
    std::size_t vtxStride, colStride, texStride;
};

// Element (row r, column c) sits at index c*4+r, GL's layout. Called with the projection first, so
// the result applies model-view and then projection.
void multiply(const float* a, const float* b, float* out) {  // column-major a * b
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = s;
        }
}

// Missing position components default to 0, 0, 0, 1, so a two-component array gets z 0 and w 1.
// After the w divide, normalised coordinates map onto the viewport. With viewport 0,0,1024,768, an
// x/w of 0 gives x 512 and -1 gives 0.
CapturedVertex vertexAt(const Context& c, std::size_t i) {
    const State& s = state();
    float in[4] = {0, 0, 0, 1};
    for (int k = 0; k < s.vertex.size && k < 4; ++k)
        in[k] = component(c.vtx + i * c.vtxStride + k * typeSize(s.vertex.type), s.vertex.type);
    float clip[4];
    for (int r = 0; r < 4; ++r)
        clip[r] = c.mvp[r] * in[0] + c.mvp[4 + r] * in[1] + c.mvp[8 + r] * in[2] + c.mvp[12 + r] * in[3];
    // A w of 0 is taken as 1, so the divide stays finite.
    const float w = clip[3] != 0 ? clip[3] : 1;
    CapturedVertex v{};
    v.x = c.viewport[0] + (clip[0] / w + 1) * 0.5f * c.viewport[2];
    v.y = c.viewport[1] + (clip[1] / w + 1) * 0.5f * c.viewport[3];
    v.z = 0;
    // Per-vertex colour only when the colour array is enabled and resolved; otherwise GL's current
    // colour.
    if (c.colorArray && c.col) {
        const uint8_t* at = c.col + i * c.colStride;
        uint8_t rgba[4];
        for (int k = 0; k < 4; ++k) {
            const float f = component(at + k * typeSize(s.color.type), s.color.type);
            // Unsigned-byte colours are kept as they are (0 to 255). Any other type is read as 0
            // to 1, clamped and scaled: a float 0.5 gives lround(127.5) = 128.
            rgba[k] = s.color.type == GL_UNSIGNED_BYTE ? static_cast<uint8_t>(f)
                                                        : static_cast<uint8_t>(std::lround(std::fmin(std::fmax(f, 0.f), 1.f) * 255));
        }
        v.r = rgba[0], v.g = rgba[1], v.b = rgba[2], v.a = rgba[3];
    } else {
        // The current colour is 0 to 1 floats, so 1.0 gives 255.
        v.r = static_cast<uint8_t>(std::lround(c.current[0] * 255));
        v.g = static_cast<uint8_t>(std::lround(c.current[1] * 255));
        v.b = static_cast<uint8_t>(std::lround(c.current[2] * 255));
        v.a = static_cast<uint8_t>(std::lround(c.current[3] * 255));
    }
    // u and v are the array's first two components; both stay 0 when the texture array is off or
    // unresolved.
    if (c.texArray && c.tex) {
        v.u = component(c.tex + i * c.texStride, s.texCoord.type);
        v.v = component(c.tex + i * c.texStride + typeSize(s.texCoord.type), s.texCoord.type);
    }
    return v;
}

// Records the triangles of one draw: `index(k)` is the k-th vertex used.
template <class Index>
void record(GLenum mode, GLsizei count, Index index) {
    // Only the three triangle modes are kept; any other mode only raises skippedDraws.
    State& s = state();
    if (mode != GL_TRIANGLES && mode != GL_TRIANGLE_STRIP && mode != GL_TRIANGLE_FAN) {
        ++s.frame.skippedDraws;
        return;
    }
    // Matrices, viewport, enabled arrays and current colour are read back from GL at each draw, so
    // each draw's vertices use the state in force for that draw.
    Context c{};
    float mv[16], proj[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_PROJECTION_MATRIX, proj);
    multiply(proj, mv, c.mvp);
    glGetIntegerv(GL_VIEWPORT, c.viewport);
    // The frame's size is the viewport of the latest recorded draw.
    s.frame.width = c.viewport[2];
    s.frame.height = c.viewport[3];
    c.colorArray = glIsEnabled(GL_COLOR_ARRAY);
    c.texArray = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
    glGetFloatv(GL_CURRENT_COLOR, c.current);
    c.vtx = resolve(s.vertex);
    c.col = resolve(s.color);
    c.tex = resolve(s.texCoord);
    // Without vertex data nothing is recorded: the draw is neither counted in `draws` nor listed.
    if (!c.vtx) return;
    // A stride of 0 means tightly packed, so size times type size is used: two floats give 8
    // bytes.
    c.vtxStride = s.vertex.stride ? s.vertex.stride : s.vertex.size * typeSize(s.vertex.type);
    c.colStride = s.color.stride ? s.color.stride : s.color.size * typeSize(s.color.type);
    c.texStride = s.texCoord.stride ? s.texCoord.stride : s.texCoord.size * typeSize(s.texCoord.type);

    // With texturing off the texture is stored as 0. With blending off, src and dst become ONE and
    // ZERO, so two unblended draws with different leftover blend functions still share a batch.
    CapturedBatch key{};
    key.textured = glIsEnabled(GL_TEXTURE_2D);
    GLint tex = 0, src = GL_ONE, dst = GL_ZERO;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &tex);
    key.texture = key.textured ? static_cast<GLuint>(tex) : 0;
    key.blend = glIsEnabled(GL_BLEND);
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    key.src = key.blend ? static_cast<GLenum>(src) : GL_ONE;
    key.dst = key.blend ? static_cast<GLenum>(dst) : GL_ZERO;
    auto& batches = s.frame.batches;
    // A new batch starts only when the key differs from the last batch's. Draws merge only with
    // the one before them and are never reordered, so textures 3, 3, 5, 3 give three batches.
    if (batches.empty() || batches.back().texture != key.texture || batches.back().textured != key.textured ||
        batches.back().blend != key.blend || batches.back().src != key.src || batches.back().dst != key.dst)
        batches.push_back(key);
    CapturedBatch& batch = batches.back();
    ++s.frame.draws;
    CapturedDraw line{key.texture, key.textured, key.blend, key.src, key.dst};
    // `first` lets the first vertex set the box, which the zero defaults would otherwise pull
    // toward the origin. The alpha range starts at min 255 and max 0, so the first vertex sets
    // both.
    bool first = true;
    auto grow = [&](const CapturedVertex& v) {
        line.minX = first ? v.x : std::fmin(line.minX, v.x);
        line.maxX = first ? v.x : std::fmax(line.maxX, v.x);
        line.minY = first ? v.y : std::fmin(line.minY, v.y);
        line.maxY = first ? v.y : std::fmax(line.maxY, v.y);
        line.minAlpha = std::min(line.minAlpha, v.a);
        line.maxAlpha = std::max(line.maxAlpha, v.a);
        first = false;
    };
    auto triangle = [&](std::size_t a, std::size_t b, std::size_t d) {
        const CapturedVertex va = vertexAt(c, a), vb = vertexAt(c, b), vd = vertexAt(c, d);
        // Half the absolute cross product of two edges: (0,0), (10,0), (0,10) gives 50 pixels.
        // Overlaps are not removed.
        const double area = std::fabs((vb.x - va.x) * (vd.y - va.y) - (vd.x - va.x) * (vb.y - va.y)) * 0.5;
        s.frame.coveredPixels += area;
        line.area += area;
        ++line.triangles;
        grow(va), grow(vb), grow(vd);
        batch.vertices.push_back(va);
        batch.vertices.push_back(vb);
        batch.vertices.push_back(vd);
    };
    // GL_TRIANGLES drops leftover vertices past the last full three. A strip swaps the first two
    // vertices of odd triangles to keep the winding: count 5 gives (0,1,2), (2,1,3), (2,3,4). A
    // fan shares vertex 0: (0,1,2), (0,2,3), (0,3,4).
    if (mode == GL_TRIANGLES)
        for (GLsizei k = 0; k + 2 < count; k += 3) triangle(index(k), index(k + 1), index(k + 2));
    else if (mode == GL_TRIANGLE_STRIP)
        for (GLsizei k = 0; k + 2 < count; ++k)
            k % 2 ? triangle(index(k + 1), index(k), index(k + 2)) : triangle(index(k), index(k + 1), index(k + 2));
    else
        for (GLsizei k = 1; k + 1 < count; ++k) triangle(index(0), index(k), index(k + 1));
    // Listed even when count was too small for any triangle; it then shows zero triangles and a
    // box of 0.
    s.frame.drawList.push_back(line);
}

}  // namespace

// Counted from the batches' vertices, three per triangle.
std::size_t CapturedFrame::triangles() const {
    std::size_t n = 0;
    for (const CapturedBatch& b : batches) n += b.vertices.size() / 3;
    return n;
}

// Resets the frame, call counters included; buffer copies and array pointers are kept.
void beginCapture() {
    state().capturing = true;
    state().frame = CapturedFrame{};
}

// Recording stops before the frame is moved out; the next beginCapture resets what is left behind.
CapturedFrame endCapture() {
    state().capturing = false;
    return std::move(state().frame);
}

// All non-empty batches are joined into one vertex array, and each Run keeps its state plus first
// and count in it: batches of 6 and 3 vertices give runs (0,6) and (6,3).
FloorFrame::FloorFrame(const CapturedFrame& frame) : width_(frame.width), height_(frame.height) {
    for (const CapturedBatch& b : frame.batches) {
        if (b.vertices.empty()) continue;
        runs_.push_back({b.texture, b.textured, b.blend, b.src, b.dst, static_cast<GLint>(vertices_.size()),
                         static_cast<GLsizei>(b.vertices.size())});
        vertices_.insert(vertices_.end(), b.vertices.begin(), b.vertices.end());
    }
}

// Captured vertices are already in window pixels, so an orthographic projection over the viewport
// with identity model-view maps them one to one.
void FloorFrame::draw() const {
    glViewport(0, 0, width_, height_);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrthof(0, static_cast<float>(width_), 0, static_cast<float>(height_), -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // With no array buffer bound, the pointers below are addresses into vertices_.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // One interleaved array: each attribute reads the same struct with stride
    // sizeof(CapturedVertex), colour at the offset of r and texture coordinates at the offset of
    // u.
    const char* p = reinterpret_cast<const char*>(vertices_.data());
    glVertexPointer(3, GL_FLOAT, sizeof(CapturedVertex), p);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(CapturedVertex), p + offsetof(CapturedVertex, r));
    glTexCoordPointer(2, GL_FLOAT, sizeof(CapturedVertex), p + offsetof(CapturedVertex, u));
    bool textured = false, blend = false;
    GLuint texture = 0;
    GLenum src = GL_ONE, dst = GL_ZERO;
    // Both start off and `first` makes the first run set each state anyway. After that a state
    // changes only when a run differs from the one before it, so runs on textures 3, 5, 3 bind
    // three times but enable texturing once.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    bool first = true;
    for (const Run& r : runs_) {
        if (first || r.textured != textured) (r.textured ? glEnable : glDisable)(GL_TEXTURE_2D);
        if (r.textured && (first || r.texture != texture)) glBindTexture(GL_TEXTURE_2D, r.texture);
        if (first || r.blend != blend) (r.blend ? glEnable : glDisable)(GL_BLEND);
        if (r.blend && (first || r.src != src || r.dst != dst)) glBlendFunc(r.src, r.dst);
        textured = r.textured, blend = r.blend, texture = r.texture, src = r.src, dst = r.dst;
        first = false;
        glDrawArrays(GL_TRIANGLES, r.first, r.count);
    }
    // Leaves the state the engine expects, as the header lists it.
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Restores the two matrices pushed at the start.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

}  // namespace owbench

using owbench::state;

extern "C" {

// Remembers the bound array and element buffers, so uploads land in the right copy and pointers
// and indices can be resolved later.
void glBindBuffer(GLenum target, GLuint buffer) {
    static auto f = owbench::real<void (*)(GLenum, GLuint)>("glBindBuffer");
    if (target == GL_ARRAY_BUFFER) state().arrayBuffer = buffer;
    else if (target == GL_ELEMENT_ARRAY_BUFFER) state().elementBuffer = buffer;
    f(target, buffer);
}

// Replaces the bound buffer's copy with `size` bytes, zero-filled when data is null. Any target
// other than GL_ARRAY_BUFFER is taken as the element buffer.
void glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    static auto f = owbench::real<void (*)(GLenum, GLsizeiptr, const void*, GLenum)>("glBufferData");
    const GLuint b = target == GL_ARRAY_BUFFER ? state().arrayBuffer : state().elementBuffer;
    auto& bytes = state().buffers[b];
    bytes.assign(static_cast<std::size_t>(size), 0);
    if (data) std::memcpy(bytes.data(), data, static_cast<std::size_t>(size));
    f(target, size, data, usage);
}

// Copies only when the range fits inside the copy's current size; otherwise the copy stays as it
// was, and the call still goes to GL.
void glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    static auto f = owbench::real<void (*)(GLenum, GLintptr, GLsizeiptr, const void*)>("glBufferSubData");
    const GLuint b = target == GL_ARRAY_BUFFER ? state().arrayBuffer : state().elementBuffer;
    auto& bytes = state().buffers[b];
    if (data && offset >= 0 && static_cast<std::size_t>(offset + size) <= bytes.size())
        std::memcpy(bytes.data() + offset, data, static_cast<std::size_t>(size));
    f(target, offset, size, data);
}

// Stores the array buffer bound now, since the array belongs to the buffer bound at this call, not
// the one bound at the draw. The counter grows by one only while capturing, as the bool converts
// to 0 or 1.
void glVertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    static auto f = owbench::real<void (*)(GLint, GLenum, GLsizei, const void*)>("glVertexPointer");
    state().vertex = {size, type, stride, pointer, state().arrayBuffer};
    state().frame.calls.pointers += state().capturing;
    f(size, type, stride, pointer);
}

void glColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    static auto f = owbench::real<void (*)(GLint, GLenum, GLsizei, const void*)>("glColorPointer");
    state().color = {size, type, stride, pointer, state().arrayBuffer};
    state().frame.calls.pointers += state().capturing;
    f(size, type, stride, pointer);
}

void glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    static auto f = owbench::real<void (*)(GLint, GLenum, GLsizei, const void*)>("glTexCoordPointer");
    state().texCoord = {size, type, stride, pointer, state().arrayBuffer};
    state().frame.calls.pointers += state().capturing;
    f(size, type, stride, pointer);
}

// Vertex k of the draw is array element first + k; it is recorded before the call goes on to GL.
void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    static auto f = owbench::real<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    if (state().capturing) owbench::record(mode, count, [first](GLsizei k) { return static_cast<std::size_t>(first + k); });
    f(mode, first, count);
}

// Indices are a client pointer unless an element buffer is bound; then they are an offset into its
// copy. With no copy the draw reaches GL unrecorded.
void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    static auto f = owbench::real<void (*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
    if (state().capturing) {
        const uint8_t* at = static_cast<const uint8_t*>(indices);
        if (state().elementBuffer) {
            auto it = state().buffers.find(state().elementBuffer);
            at = it == state().buffers.end() ? nullptr : it->second.data() + reinterpret_cast<std::uintptr_t>(indices);
        }
        if (at)
            owbench::record(mode, count, [at, type](GLsizei k) -> std::size_t {
                // Unsigned byte, unsigned short, and otherwise read as a four-byte unsigned int.
                if (type == GL_UNSIGNED_BYTE) return at[k];
                if (type == GL_UNSIGNED_SHORT) {
                    uint16_t v;
                    std::memcpy(&v, at + 2 * k, 2);
                    return v;
                }
                uint32_t v;
                std::memcpy(&v, at + 4 * k, 4);
                return v;
            });
    }
    f(mode, count, type, indices);
}

// State changes, read-backs and uploads, counted while capturing.
#define OWBENCH_COUNTED(ret, name, field, params, args)                                  \
    ret name params {                                                                    \
        static auto f = owbench::real<ret(*) params>(#name);                             \
        state().frame.calls.field += state().capturing;                                  \
        return f args;                                                                   \
    }
// Each expansion defines a function that adds one to its counter while capturing and then
// forwards. Enables and disables of capabilities and client states share one counter.
OWBENCH_COUNTED(void, glBindTexture, bindTexture, (GLenum target, GLuint texture), (target, texture))
OWBENCH_COUNTED(void, glBlendFunc, blendFunc, (GLenum src, GLenum dst), (src, dst))
OWBENCH_COUNTED(void, glEnable, enableDisable, (GLenum cap), (cap))
OWBENCH_COUNTED(void, glDisable, enableDisable, (GLenum cap), (cap))
OWBENCH_COUNTED(void, glEnableClientState, enableDisable, (GLenum array), (array))
OWBENCH_COUNTED(void, glDisableClientState, enableDisable, (GLenum array), (array))
OWBENCH_COUNTED(void, glClear, clear, (GLbitfield mask), (mask))
OWBENCH_COUNTED(void, glReadPixels, readPixels,
                (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels),
                (x, y, w, h, format, type, pixels))
OWBENCH_COUNTED(void, glTexImage2D, texUpload,
                (GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border, GLenum format,
                 GLenum type, const void* pixels),
                (target, level, internal, w, h, border, format, type, pixels))
OWBENCH_COUNTED(void, glTexSubImage2D, texUpload,
                (GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,
                 const void* pixels),
                (target, level, x, y, w, h, format, type, pixels))
OWBENCH_COUNTED(void, glPushMatrix, matrix, (), ())
OWBENCH_COUNTED(void, glPopMatrix, matrix, (), ())
OWBENCH_COUNTED(void, glMultMatrixf, matrix, (const GLfloat* m), (m))
OWBENCH_COUNTED(void, glTranslatef, matrix, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))
#undef OWBENCH_COUNTED

}  // extern "C"
