/*
 * Draws into an offscreen texture through a framebuffer object and reads the result back as
 * pixels, an image or an encoded file. initWithWidth makes a zeroed power-of-two texture whose
 * content size is the requested size times the content scale, attaches it to a new framebuffer and
 * shows it through a vertically flipped child sprite. begin and end bracket drawing: begin saves
 * the matrix, viewport and bound framebuffer, maps the drawing space onto the content area and
 * binds the target; end undoes this. readPixels reads inside such a bracket; the image getters
 * turn the bottom-up rows top-down, and saveBuffer resolves a path, makes its folders and writes
 * the encoded bytes atomically.
 */
#include "OWRenderTexture.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "OWDirector.h"
#include "OWImage.h"
#include "OWPaths.h"
#include "OWPropertyList.h"
#include "OWSprite.h"

namespace {

// Straight (not premultiplied) RGBA of premultiplied pixels.
void unpremultiply(const uint8_t* src, std::size_t pixels, uint8_t* dst) {
    // Rounds to nearest and clamps: colour 64 at alpha 128 gives (64 * 255 + 64) / 128 = 128; zero
    // alpha gives black.
    for (std::size_t i = 0; i < pixels; ++i, src += 4, dst += 4) {
        const unsigned a = src[3];
        for (int c = 0; c < 3; ++c) {
            dst[c] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (src[c] * 255u + a / 2) / a));
        }
        dst[3] = static_cast<uint8_t>(a);
    }
}

// The display size in pixels, truncated; zero when there is no director.
void displaySize(GLint& w, GLint& h) {
    w = h = 0;
    if (OWDirector* d = OWDirector::currentDirector()) {
        const CGSize s = d->displaySizeInPixels();
        w = static_cast<GLint>(s.width);
        h = static_cast<GLint>(s.height);
    }
}

// Writes the bytes through a temporary file and a rename, making the folder first.
bool writeAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path target(path);
    // Missing parent folders are made first; a failure there fails the write.
    if (target.has_parent_path() && !owMakeDirectories(target.parent_path().string())) return false;
    return OWWriteFileAtomically(path, bytes.data(), bytes.size());
}

}  // namespace

// ---------------------------------------------------------------- encoders

bool owEncodePNG(const uint8_t* premultipliedRGBA, int width, int height, std::vector<uint8_t>& out) {
    // PNG stores straight alpha, so the premultiplied input is converted into a copy; running out
    // of memory yields false.
    if (!premultipliedRGBA || width <= 0 || height <= 0) return false;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<uint8_t> straight;
    try {
        straight.resize(pixels * 4);
    } catch (const std::bad_alloc&) {
        return false;
    }
    unpremultiply(premultipliedRGBA, pixels, straight.data());
    return owEncodeStraightPNG(straight.data(), width, height, static_cast<std::size_t>(width) * 4, out);
}

bool owEncodeJPEG(const uint8_t* premultipliedRGBA, int width, int height, int quality, std::vector<uint8_t>& out) {
    if (!premultipliedRGBA || width <= 0 || height <= 0) return false;
    tjhandle handle = tjInitCompress();
    if (!handle) return false;
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // TJPF_RGBX ignores the fourth byte, so alpha is dropped and the colours are compressed still
    // premultiplied.
    const int rc = tjCompress2(handle, premultipliedRGBA, width, width * 4, height, TJPF_RGBX, &jpeg, &size,
                               TJSAMP_444, quality, TJFLAG_ACCURATEDCT);
    // The library buffer is freed and the handle destroyed on every path after the handle is made,
    // including a failed copy.
    bool ok = rc == 0 && jpeg;
    if (ok) {
        try {
            out.assign(jpeg, jpeg + size);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    if (jpeg) tjFree(jpeg);
    tjDestroy(handle);
    return ok;
}

// ------------------------------------------------------------ construction

OWRenderTexture* OWRenderTexture::renderTextureWithWidth(int32_t width, int32_t height,
                                                         OWTexture2DPixelFormat format) {
    // If initialisation throws, as it does for an incomplete framebuffer, the new object is
    // released and the exception passes on.
    auto* r = new OWRenderTexture;
    try {
        return owMake(r, [&](OWRenderTexture* t) { return t->initWithWidth(width, height, format); });
    } catch (...) {
        r->release();
        throw;
    }
}

OWRenderTexture* OWRenderTexture::renderTextureWithWidth(int32_t width, int32_t height) {
    return renderTextureWithWidth(width, height, kOWPixelFormatRGBA8888);
}

bool OWRenderTexture::initWithWidth(int32_t width, int32_t height) {
    return initWithWidth(width, height, kOWPixelFormatRGBA8888);
}

bool OWRenderTexture::initWithWidth(int32_t width, int32_t height, OWTexture2DPixelFormat format) {
    if (!OWNode::init()) return false;
    // Negative sizes are refused here; zero is refused once scaled.
    if (width < 0 || height < 0) return false;
    // Without framebuffer objects there is nothing to draw into.
    if (!owGLHasFramebufferObjects()) return false;

    // The framebuffer bound now is rebound at the end, so creating a target leaves the current
    // binding as it was.
    oldFBO_ = owGLCurrentFramebuffer();
    // Scaled by the content scale and truncated; the texture gets power-of-two sides, while its
    // content size keeps these values for drawing and read-back.
    const auto w = static_cast<uint32_t>(static_cast<float>(width) * owContentScaleFactor);
    const auto h = static_cast<uint32_t>(static_cast<float>(height) * owContentScaleFactor);
    // Nothing to draw into: refused like a negative size rather than raised
    // as a framebuffer that cannot be completed.
    if (w == 0 || h == 0) return false;
    const uint32_t potW = owNextPowerOfTwo(w), potH = owNextPowerOfTwo(h);

    const std::size_t bytes = static_cast<std::size_t>(potW) * potH * 4;
    // Zeroed so texels outside the content area start transparent black.
    void* zeros = std::calloc(bytes ? bytes : 1, 1);
    if (!zeros) return false;
    pixelFormat_ = format;
    auto* texture = new OWTexture2D;
    try {
        texture->initWithData(zeros, format, potW, potH,
                              CGSizeMake(static_cast<float>(w), static_cast<float>(h)));
    } catch (...) {
        std::free(zeros);
        texture->release();
        throw;
    }
    std::free(zeros);

    owGLGenFramebuffers(1, &fbo_);
    owGLBindFramebuffer(fbo_);
    owGLFramebufferTexture2D(GL_COLOR_ATTACHMENT0_OES, texture->name(), 0);
    // On an incomplete framebuffer the old binding, the framebuffer and the texture are all given
    // back before throwing.
    if (owGLCheckFramebufferStatus() != GL_FRAMEBUFFER_COMPLETE_OES) {
        owGLBindFramebuffer(static_cast<GLuint>(oldFBO_));
        owGLDeleteFramebuffers(1, &fbo_);
        fbo_ = 0;
        texture->release();
        throw ow::Exception("Render Texture", "Could not attach texture to framebuffer");
    }
    texture->setAliasTexParameters();

    sprite_ = OWSprite::spriteWithTexture(texture);
    texture_ = texture;
    texture->release();  // the sprite owns it now
    // The sprite shows the texture flipped vertically.
    sprite_->setScaleY(-1);
    addChild(sprite_);
    // The target holds premultiplied colour, so the sprite blends with GL_ONE as source factor.
    sprite_->setBlendFunc(owBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA});

    owGLBindFramebuffer(static_cast<GLuint>(oldFBO_));
    return true;
}

OWRenderTexture::~OWRenderTexture() {
    if (fbo_) owGLDeleteFramebuffers(1, &fbo_);
}

// ----------------------------------------------------------------- drawing

void OWRenderTexture::begin() {
    // Pushed before glOrthof so end's pop removes the projection change.
    glPushMatrix();
    const CGSize texSize = texture_->contentSizeInPixels();
    GLint dw, dh;
    displaySize(dw, dh);
    glGetIntegerv(GL_VIEWPORT, oldViewport_);
    // The display-sized drawing space mapped onto the content area, so that a
    // window pixel lands on the same pixel of the target. Without a display
    // size the drawing space is the content area itself.
    const float wr = dw > 0 ? static_cast<float>(dw) / texSize.width : 1.f;
    const float hr = dh > 0 ? static_cast<float>(dh) / texSize.height : 1.f;
    // A zero content size would make the ranges zero-width, so the projection is left alone then.
    if (texSize.width > 0 && texSize.height > 0) glOrthof(-1 / wr, 1 / wr, -1 / hr, 1 / hr, -1, 1);
    glViewport(0, 0, static_cast<GLsizei>(texSize.width), static_cast<GLsizei>(texSize.height));

    // Read at every begin, so end returns to whatever target was bound, whether the screen or
    // another render texture.
    oldFBO_ = owGLCurrentFramebuffer();
    owGLBindFramebuffer(fbo_);

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
}

void OWRenderTexture::beginWithClear(float r, float g, float b, float a) {
    begin();
    GLfloat saved[4];
    // The clear colour is saved and restored so clearing the target does not change the caller's
    // clear colour; depth is cleared too.
    glGetFloatv(GL_COLOR_CLEAR_VALUE, saved);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(saved[0], saved[1], saved[2], saved[3]);
}

void OWRenderTexture::end() {
    owGLBindFramebuffer(static_cast<GLuint>(oldFBO_));
    glPopMatrix();
    GLint dw, dh;
    displaySize(dw, dh);
    // The viewport goes back to the whole display when its size is known, else to the one begin
    // saved.
    if (dw > 0 && dh > 0)
        glViewport(0, 0, dw, dh);
    else
        glViewport(oldViewport_[0], oldViewport_[1], oldViewport_[2], oldViewport_[3]);
}

void OWRenderTexture::clear(float r, float g, float b, float a) {
    beginWithClear(r, g, b, a);
    end();
}

// --------------------------------------------------------------- read-back

bool OWRenderTexture::readPixels(std::vector<uint8_t>& out, int& width, int& height) {
    // The content size, not the power-of-two texture size, so only the drawn area is read.
    const CGSize s = texture_->contentSizeInPixels();
    width = static_cast<int>(s.width);
    height = static_cast<int>(s.height);
    try {
        out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // begin binds the framebuffer, so glReadPixels reads the target and not the screen.
    begin();
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // Rows of width * 4 bytes have no padding at alignment 4; the caller's alignment is restored
    // after the read.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);  // rows of RGBA texels are whole words
    if (!out.empty()) glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    end();
    return true;
}

std::optional<std::vector<uint8_t>> OWRenderTexture::getUIImageAsDataFromBuffer(int32_t format) {
    std::vector<uint8_t> bottomUp, topDown;
    int w = 0, h = 0;
    // The read rows come bottom row first; they are copied in reverse: with h = 3, output row 0 is
    // read row 2.
    if (!readPixels(bottomUp, w, h)) return std::nullopt;
    try {
        topDown.resize(bottomUp.size());
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    for (int y = 0; y < h; ++y)
        std::memcpy(topDown.data() + row * static_cast<std::size_t>(y),
                    bottomUp.data() + row * static_cast<std::size_t>(h - 1 - y), row);
    // Raw data is the flipped pixels, still premultiplied.
    if (format == kOWImageFormatRawData) return topDown;
    std::vector<uint8_t> encoded;
    // Any format other than raw data or PNG is encoded as JPEG at quality 100.
    const bool ok = format == kOWImageFormatPNG ? owEncodePNG(topDown.data(), w, h, encoded)
                                                : owEncodeJPEG(topDown.data(), w, h, 100, encoded);
    if (!ok) return std::nullopt;
    return encoded;
}

OWImage* OWRenderTexture::getUIImageFromBuffer() {
    std::vector<uint8_t> bottomUp, upright;
    int w = 0, h = 0;
    if (!readPixels(bottomUp, w, h)) return nullptr;
    try {
        upright.resize(bottomUp.size());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    // Flips and unpremultiplies in one pass, a row at a time.
    for (int y = 0; y < h; ++y)
        unpremultiply(bottomUp.data() + row * static_cast<std::size_t>(h - 1 - y), static_cast<std::size_t>(w),
                      upright.data() + row * static_cast<std::size_t>(y));
    return owMake(new OWImage, [&](OWImage* image) {
        return image->initWithPixels(static_cast<uint32_t>(w), static_cast<uint32_t>(h), upright.data(), true,
                                     kOWImageAlphaPremultipliedLast);
    });
}

// ------------------------------------------------------------------ saving

std::string OWRenderTexture::saveFolder() { return owDataDirectory(); }

std::string OWRenderTexture::savePath(const std::string& name) {
    // Empty names and names holding a NUL character give no path.
    if (name.empty() || name.find('\0') != std::string::npos) return "";
    if (name.front() == '/') return name;  // a full path, on purpose
    // A relative name stays inside the save folder.
    if (!owIsContainedRelativePath(name)) return "";
    return saveFolder() + "/" + name;
}

bool OWRenderTexture::saveBuffer(const std::string& name) { return saveBuffer(name, kOWImageFormatJPG); }

bool OWRenderTexture::saveBuffer(const std::string& name, int32_t format) {
    const std::string path = savePath(name);
    if (path.empty()) return false;
    // Only relative names have their folders made here; an absolute path's folder is made by
    // writeAtomically.
    if (name.front() != '/') {
        // A relative name's folders, from the save folder down, may not lead out of it.
        const std::size_t slash = name.rfind('/');
        std::string why;
        // The part of the name before its last slash, or nothing when it has no slash, is created
        // below the save folder.
        if (!owMakeContainedDirectories(saveFolder(), slash == std::string::npos ? "" : name.substr(0, slash), &why)) {
            std::fprintf(stderr, "OWRenderTexture: cannot save %s: %s\n", name.c_str(), why.c_str());
            return false;
        }
    }
    std::optional<std::vector<uint8_t>> data = getUIImageAsDataFromBuffer(format);
    if (!data) return false;
    // The encoded bytes reach the file through a temporary file and a rename.
    return writeAtomically(path, *data);
}
