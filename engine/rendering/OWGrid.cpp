/*
 * Builds and draws the meshes behind grid effects. OWGrabber points a framebuffer object at a
 * texture. Each frame, beforeDraw switches to a window-pixel projection and into that framebuffer,
 * and the target draws its subtree there. afterDraw then returns to the earlier framebuffer, sets
 * up the perspective view and draws the captured texture over the mesh. OWGridBase owns four
 * malloc'd arrays (current vertices, undeformed copies, texture coordinates, 16-bit indices),
 * which the two subclasses fill in calculateVertexPoints and draw through blitMesh. initWithSize
 * must succeed before any draw, since it creates the grabber and lays out the mesh.
 */
#include "OWGrid.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "EAGLView.h"
#include "ES1Renderer.h"
#include "OWDirector.h"
#include "OWDirectorIOS.h"
#include "OWTexture2D.h"

namespace {

// 16-bit indices bound the meshes.
constexpr uint64_t kMaxGridPoints = 65536;
// Each tile owns four vertices, so 16384 tiles use indices up to 65535 exactly.
constexpr uint64_t kMaxTiles = 16384;

template <class Grid>
Grid* makeGrid(owGridSize size, OWTexture2D* texture, bool flipped, bool withTexture) {
    return owMake(new Grid, [&](Grid* g) {
        return withTexture ? g->initWithSize(size, texture, flipped) : g->initWithSize(size);
    });
}

}  // namespace

// ---- Grabber ----

OWGrabber::OWGrabber() { owGLGenFramebuffers(1, &fbo_); }

OWGrabber::~OWGrabber() {
    if (fbo_) owGLDeleteFramebuffers(1, &fbo_);
}

// The previous binding is restored before the status check can throw, so a failed attach still
// leaves the caller's framebuffer bound. A null texture attaches name 0.
void OWGrabber::grab(OWTexture2D* texture) {
    oldFBO_ = owGLCurrentFramebuffer();
    owGLBindFramebuffer(fbo_);
    owGLFramebufferTexture2D(GL_COLOR_ATTACHMENT0_OES, texture ? texture->name() : 0, 0);
    const GLenum status = owGLCheckFramebufferStatus();
    owGLBindFramebuffer(GLuint(oldFBO_));
    if (status != GL_FRAMEBUFFER_COMPLETE_OES)
        throw ow::Exception("Frame Grabber", "Could not attach texture to framebuffer");
}

// Remembers the bound framebuffer for afterRender, so the two calls must pair: a second
// beforeRender before afterRender would overwrite the saved binding with the grabber's own. The
// clear leaves every pixel the target does not draw transparent black in the captured texture.
void OWGrabber::beforeRender(OWTexture2D*) {
    oldFBO_ = owGLCurrentFramebuffer();
    owGLBindFramebuffer(fbo_);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void OWGrabber::afterRender(OWTexture2D*) { owGLBindFramebuffer(GLuint(oldFBO_)); }

// ---- Grid base ----

OWGridBase::~OWGridBase() {
    // Leaves the director's projection as it was before the grid drew.
    if (active_) setActive(false);
    freeMesh();
}

// Can run on an empty or already freed mesh, since free of a null pointer does nothing; the zeroed
// sizes make a later reuseMesh copy zero bytes.
void OWGridBase::freeMesh() {
    std::free(vertices_);
    std::free(originalVertices_);
    std::free(texCoordinates_);
    std::free(indices_);
    vertices_ = originalVertices_ = nullptr;
    texCoordinates_ = nullptr;
    indices_ = nullptr;
    vertexBytes_ = indexCount_ = 0;
}

// Drops any previous mesh first, so calculateVertexPoints can rebuild in place; calloc leaves
// everything zero until the subclass fills it. One failed allocation releases all four arrays
// before the exception.
void OWGridBase::allocateMesh(std::size_t vertexBytes, std::size_t texCoordFloats, std::size_t indexCount) {
    freeMesh();
    vertices_ = std::calloc(vertexBytes, 1);
    originalVertices_ = std::calloc(vertexBytes, 1);
    texCoordinates_ = static_cast<GLfloat*>(std::calloc(texCoordFloats, sizeof(GLfloat)));
    indices_ = static_cast<GLushort*>(std::calloc(indexCount, sizeof(GLushort)));
    if (!vertices_ || !originalVertices_ || !texCoordinates_ || !indices_) {
        freeMesh();
        throw ow::Exception("GridBase", "Out of memory");
    }
    vertexBytes_ = vertexBytes;
    indexCount_ = indexCount;
}

// Positions and texture coordinates are tightly packed (stride 0) and drawn as indexed triangles.
// The color array is switched off for the draw because the mesh supplies no colors, then switched
// back on.
void OWGridBase::blitMesh() {
    glDisableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, vertices_);
    glTexCoordPointer(2, GL_FLOAT, 0, texCoordinates_);
    glDrawElements(GL_TRIANGLES, GLsizei(indexCount_), GL_UNSIGNED_SHORT, indices_);
    glEnableClientState(GL_COLOR_ARRAY);
}

// While reuseGrid_ is positive, each call copies the current, deformed vertices over the
// undeformed ones and counts down: with reuseGrid_ = 2 the first two calls copy and the third does
// nothing.
void OWGridBase::reuseMesh() {
    if (reuseGrid_ <= 0) return;
    std::memcpy(originalVertices_, vertices_, vertexBytes_);
    --reuseGrid_;
}

// Without framebuffer objects nothing can be grabbed, so init fails. The texture's sides come from
// owNextPowerOfTwo of the window size, with the window size as its content. An RGB565 view gets an
// RGB565 texture, every other view RGBA8888. A failed allocation of the zero buffer returns false
// instead of throwing.
bool OWGridBase::initWithSize(owGridSize gridSize) {
    if (!owGLHasFramebufferObjects()) {
        std::fprintf(stderr, "OWGridBase: no framebuffer objects; grid effects are off\n");
        return false;
    }
    OWDirector* director = OWDirector::sharedDirector();
    const CGSize s = director->winSizeInPixels();
    const uint32_t W = owNextPowerOfTwo(uint32_t(s.width)), H = owNextPowerOfTwo(uint32_t(s.height));
    OWTexture2DPixelFormat format = kOWPixelFormatRGBA8888;
    if (EAGLView* view = director->openGLView())
        if (view->pixelFormat() == kEAGLColorFormatRGB565) format = kOWPixelFormatRGB565;
    std::vector<uint8_t> zeros;
    try {
        zeros.assign(std::size_t(W) * H * 4, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    OWRef<OWTexture2D> texture = OWRef<OWTexture2D>::adopt(new OWTexture2D);
    if (!texture->initWithData(zeros.data(), format, W, H, s)) return false;
    return initWithSize(gridSize, texture.get(), false);
}

// The fields are set before grab and calculateVertexPoints because both read them. step_ is one
// cell in pixels: content 480 x 320 on a 15 x 10 grid gives 32 x 32. grab can still throw after
// the fields have changed.
bool OWGridBase::initWithSize(owGridSize gridSize, OWTexture2D* texture, bool flipped) {
    if (!texture || gridSize.x < 1 || gridSize.y < 1 || !sizeFits(gridSize)) return false;
    active_ = false;
    reuseGrid_ = 0;
    gridSize_ = gridSize;
    texture_ = texture;
    isTextureFlipped_ = flipped;
    const CGSize content = texture->contentSizeInPixels();
    step_ = CGPointMake(content.width / float(gridSize.x), content.height / float(gridSize.y));
    grabber_ = OWRef<OWGrabber>::adopt(new OWGrabber);
    grabber_->grab(texture);
    calculateVertexPoints();
    return true;
}

std::string OWGridBase::description() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, " = %p | Dimensions = %ix%i>", static_cast<const void*>(this), gridSize_.x,
                  gridSize_.y);
    return "<" + className() + buf;
}

// Only deactivation does anything beyond the flag: re-applying the director's projection replaces
// the matrices the grid set up.
void OWGridBase::setActive(bool active) {
    active_ = active;
    if (!active) {
        OWDirector* director = OWDirector::sharedDirector();
        director->setProjection(director->projection());
    }
}

// An unchanged value returns early. A change rebuilds a flat mesh and drops any deformation, since
// calculateVertexPoints rewrites both vertex arrays.
void OWGridBase::setIsTextureFlipped(bool flipped) {
    if (isTextureFlipped_ == flipped) return;
    isTextureFlipped_ = flipped;
    calculateVertexPoints();
}

// Changes only the texture bound in afterDraw; the grabber stays attached to the texture given at
// init, and texture coordinates are not recomputed.
void OWGridBase::setTexture(OWTexture2D* t) { texture_ = t; }

void OWGridBase::beforeDraw() {
    set2DProjection();
    grabber_->beforeRender(texture_.get());
}

// The earlier framebuffer comes back before the screen projection is set. A dirty camera's locate
// runs between a translation to the target's anchor point and back, so it acts about the anchor
// rather than the origin.
void OWGridBase::afterDraw(OWNode* target) {
    grabber_->afterRender(texture_.get());
    set3DProjection();
    applyLandscape();
    if (target) {
        OWCamera* camera = target->camera();
        if (camera->dirty()) {
            const CGPoint a = target->anchorPointInPixels();
            glTranslatef(a.x, a.y, 0);
            camera->locate();
            glTranslatef(-a.x, -a.y, 0);
        }
    }
    glBindTexture(GL_TEXTURE_2D, texture_->name());
    blit();
}

void OWGridBase::set2DProjection() {
    const CGSize s = OWDirector::sharedDirector()->winSizeInPixels();
    glLoadIdentity();
    glViewport(0, 0, GLsizei(s.width), GLsizei(s.height));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, s.width, 0, s.height, -1024, 1024);
    glMatrixMode(GL_MODELVIEW);
}

void OWGridBase::set3DProjection() {
    OWDirector* director = OWDirector::sharedDirector();
    const CGSize s = director->displaySizeInPixels();
    glViewport(0, 0, GLsizei(s.width), GLsizei(s.height));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    owApplyPerspective(60, s.width / s.height, 0.5f, 1500.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    owApplyLookAt(s.width / 2, s.height / 2, director->getZEye(), s.width / 2, s.height / 2, 0, 0, 1, 0);
}

void OWGridBase::applyLandscape() {
    OWDirector* director = OWDirector::sharedDirector();
    owApplyDeviceOrientation(director->deviceOrientation(), director->displaySizeInPixels());
}

void OWGridBase::blit() { throw ow::Exception("GridBase", "Abstract class needs implementation"); }
void OWGridBase::reuse() { throw ow::Exception("GridBase", "Abstract class needs implementation"); }
void OWGridBase::calculateVertexPoints() { throw ow::Exception("GridBase", "Abstract class needs implementation"); }

// ---- 3D grid ----

OWGrid3D* OWGrid3D::gridWithSize(owGridSize gridSize) { return makeGrid<OWGrid3D>(gridSize, nullptr, false, false); }

OWGrid3D* OWGrid3D::gridWithSize(owGridSize gridSize, OWTexture2D* texture, bool flipped) {
    return makeGrid<OWGrid3D>(gridSize, texture, flipped, true);
}

// Counts grid points in 64 bits so large sizes cannot wrap: 255 x 255 gives 65536 points and fits,
// while 256 x 255 gives 65792 and is refused.
bool OWGrid3D::sizeFits(owGridSize s) const { return uint64_t(s.x + 1) * uint64_t(s.y + 1) <= kMaxGridPoints; }

// Grid point (x, y) lives at x * (gy + 1) + y. Each cell writes its four corners and two
// triangles, (a, b, d) and (b, c, d). Corners shared with neighbouring cells are written again
// with the same values. For gx = gy = 2, cell (1, 0) has a = 3, b = 6, c = 7, d = 4.
void OWGrid3D::calculateVertexPoints() {
    const int gx = gridSize_.x, gy = gridSize_.y;
    const uint64_t count = uint64_t(gx + 1) * uint64_t(gy + 1);
    const float Tw = float(texture_->pixelsWide()), Th = float(texture_->pixelsHigh());
    const float ch = texture_->contentSizeInPixels().height;
    allocateMesh(count * sizeof(owVertex3F), count * 2, std::size_t(gx) * gy * 6);
    owVertex3F* vertices = points();
    for (int x = 0; x < gx; ++x)
        for (int y = 0; y < gy; ++y) {
            const int idx = (y * gx) + x;
            const float x1 = x * step_.x, x2 = x1 + step_.x;
            const float y1 = y * step_.y, y2 = y1 + step_.y;
            const GLushort a = GLushort(x * (gy + 1) + y), b = GLushort((x + 1) * (gy + 1) + y),
                           c = GLushort((x + 1) * (gy + 1) + (y + 1)), d = GLushort(x * (gy + 1) + (y + 1));
            const GLushort tri[6] = {a, b, d, b, c, d};
            std::memcpy(&indices_[idx * 6], tri, sizeof tri);
            const GLushort l1[4] = {a, b, c, d};
            const owVertex3F e[4] = {{x1, y1, 0}, {x2, y1, 0}, {x2, y2, 0}, {x1, y2, 0}};
            for (int i = 0; i < 4; ++i) {
                vertices[l1[i]] = e[i];
                texCoordinates_[l1[i] * 2] = e[i].x / Tw;
                // Texture coordinates divide by the full texture size, so the mesh covers only the
                // content part. Flipped rows are measured down from the content top: with content
                // height 320 and texture height 512, y = 0 gives v = 0.625.
                texCoordinates_[l1[i] * 2 + 1] = isTextureFlipped_ ? (ch - e[i].y) / Th : e[i].y / Th;
            }
        }
    std::memcpy(originalVertices_, vertices_, vertexBytes_);
}

void OWGrid3D::blit() { blitMesh(); }
void OWGrid3D::reuse() { reuseMesh(); }

owVertex3F OWGrid3D::vertex(owGridSize pos) const { return points()[pos.x * (gridSize_.y + 1) + pos.y]; }
owVertex3F OWGrid3D::originalVertex(owGridSize pos) const {
    return originalPoints()[pos.x * (gridSize_.y + 1) + pos.y];
}
void OWGrid3D::setVertex(owGridSize pos, owVertex3F v) { points()[pos.x * (gridSize_.y + 1) + pos.y] = v; }

// ---- Tiled grid ----

OWTiledGrid3D* OWTiledGrid3D::gridWithSize(owGridSize gridSize) {
    return makeGrid<OWTiledGrid3D>(gridSize, nullptr, false, false);
}

OWTiledGrid3D* OWTiledGrid3D::gridWithSize(owGridSize gridSize, OWTexture2D* texture, bool flipped) {
    return makeGrid<OWTiledGrid3D>(gridSize, texture, flipped, true);
}

bool OWTiledGrid3D::sizeFits(owGridSize s) const { return uint64_t(s.x) * uint64_t(s.y) <= kMaxTiles; }

// Tile i = x * gy + y owns vertices 4i to 4i + 3, ordered (x1, y1), (x2, y1), (x1, y2), (x2, y2),
// with its eight texture coordinates in the same order. Its triangles are (4i, 4i+1, 4i+2) and
// (4i+1, 4i+2, 4i+3), so tile 3 uses 12, 13, 14 and 13, 14, 15.
void OWTiledGrid3D::calculateVertexPoints() {
    const int gx = gridSize_.x, gy = gridSize_.y;
    const uint64_t tiles = uint64_t(gx) * uint64_t(gy);
    const float Tw = float(texture_->pixelsWide()), Th = float(texture_->pixelsHigh());
    const float ch = texture_->contentSizeInPixels().height;
    allocateMesh(tiles * sizeof(owQuad3), tiles * 8, tiles * 6);
    owQuad3* vertices = quads();
    for (int x = 0; x < gx; ++x)
        for (int y = 0; y < gy; ++y) {
            const int i = x * gy + y;
            const float x1 = x * step_.x, x2 = x1 + step_.x;
            const float y1 = y * step_.y, y2 = y1 + step_.y;
            vertices[i] = owQuad3{{x1, y1, 0}, {x2, y1, 0}, {x1, y2, 0}, {x2, y2, 0}};
            const float vb = isTextureFlipped_ ? (ch - y1) / Th : y1 / Th;
            const float vt = isTextureFlipped_ ? (ch - y2) / Th : y2 / Th;
            const GLfloat tc[8] = {x1 / Tw, vb, x2 / Tw, vb, x1 / Tw, vt, x2 / Tw, vt};
            std::memcpy(&texCoordinates_[i * 8], tc, sizeof tc);
        }
    for (uint64_t i = 0; i < tiles; ++i) {
        const GLushort b = GLushort(i * 4);
        const GLushort tri[6] = {b, GLushort(b + 1), GLushort(b + 2), GLushort(b + 1), GLushort(b + 2), GLushort(b + 3)};
        std::memcpy(&indices_[i * 6], tri, sizeof tri);
    }
    std::memcpy(originalVertices_, vertices_, vertexBytes_);
}

void OWTiledGrid3D::blit() { blitMesh(); }
void OWTiledGrid3D::reuse() { reuseMesh(); }

// Same column-major order as the layout, with no bounds check on pos.
owQuad3 OWTiledGrid3D::tile(owGridSize pos) const { return quads()[pos.x * gridSize_.y + pos.y]; }
owQuad3 OWTiledGrid3D::originalTile(owGridSize pos) const { return originalQuads()[pos.x * gridSize_.y + pos.y]; }
void OWTiledGrid3D::setTile(owGridSize pos, owQuad3 coords) { quads()[pos.x * gridSize_.y + pos.y] = coords; }
