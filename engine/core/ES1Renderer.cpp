#include "ES1Renderer.h"

#include <EGL/egl.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "OWDisplayConnection.h"
#include "OWLoaderGLContext.h"

namespace {

// SDL's calls on the display's connection, left where the connection breaks
// inside them (OWDisplayConnection): SDL would go on with the failed calls'
// empty answers, and some of the X library's calls write through them. The
// call must keep nothing of its own to destroy.
template <typename Call>
bool onDisplay(Call call) {
    return OWDisplayConnection::callGuarded([](void* c) { (*static_cast<Call*>(c))(); }, &call);
}

}  // namespace

namespace {

// Prints every pending GL error, naming the operation that left it.
void reportGLErrors(const char* where) {
    for (GLenum err = glGetError(); err != GL_NO_ERROR; err = glGetError()) {
        std::printf("OpenGL error 0x%04X in %s\n", err, where);
    }
}

struct SurfaceBits {
    int r, g, b, a;
};

SurfaceBits bitsFor(const std::string& colorFormat) {
    if (colorFormat == kEAGLColorFormatRGB565) return {5, 6, 5, 0};
    return {8, 8, 8, 8};
}

int depthBitsFor(GLenum depthFormat) {
    switch (depthFormat) {
        case 0: return 0;
        case GL_DEPTH_COMPONENT16_OES: return 16;
        case GL_DEPTH_COMPONENT24_OES: return 24;
        case GL_DEPTH24_STENCIL8_OES: return 24;
        default: return 16;
    }
}

// The next smaller sample count worth trying.
unsigned fewerSamples(unsigned samples) {
    if (samples > 4) return 4;
    if (samples > 2) return 2;
    return 0;
}

using PFNCheckFramebufferStatus = GLenum (*)(GLenum);

}  // namespace

// ---------------------------------------------------------------------------
// CAEAGLLayer

namespace {

// Whether the offscreen video driver was named (environment or hint).
bool offscreenRequested() {
    const char* asks[] = {SDL_getenv("SDL_VIDEODRIVER"), SDL_GetHint(SDL_HINT_VIDEODRIVER)};
    for (const char* asked : asks)
        if (asked && std::string(asked).find("offscreen") != std::string::npos) return true;
    return false;
}

}  // namespace

CAEAGLLayer::~CAEAGLLayer() {
    // A display whose connection is lost takes no more requests (the X
    // library fails them, some by writing through a null buffer): its
    // windows and the video system are left to the process's end.
    if (OWDisplayConnection::isLost()) return;
    dropRetiredWindow();
    SDL_Window* window = window_;
    if (window) onDisplay([window] { SDL_DestroyWindow(window); });
    if (sdlVideoStarted_ && !OWDisplayConnection::isLost()) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool CAEAGLLayer::initWithSize(CGSize pixels, const std::string& colorFormat, GLenum depthFormat, unsigned samples,
                               bool retainedBacking) {
    colorFormat_ = colorFormat;
    depthFormat_ = depthFormat;
    retainedBacking_ = retainedBacking;
    // The context must be an EGL one so that loader threads can share with it.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
    OWDisplayConnection::startWatching();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error_ = std::string("cannot start the video system: ") + SDL_GetError();
        return false;
    }
    sdlVideoStarted_ = true;
    // With no display SDL falls back to its offscreen driver and the program
    // would run unseen until killed: only take that driver when asked for.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::string(driver) == "offscreen" && !offscreenRequested()) {
        error_ = "no display was found (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                 "set SDL_VIDEODRIVER=offscreen to run without one";
        return false;
    }
    for (unsigned tryS = samples;; tryS = fewerSamples(tryS)) {
        window_ = makeWindow(pixels, tryS);
        if (window_) {
            samples_ = tryS;
            return true;
        }
        if (tryS == 0) return false;
    }
}

SDL_Window* CAEAGLLayer::makeWindow(CGSize pixels, unsigned samples) {
    const int w = static_cast<int>(pixels.width), h = static_cast<int>(pixels.height);
    if (w <= 0 || h <= 0) {
        error_ = "the drawable needs a positive size";
        return nullptr;
    }
    if (OWDisplayConnection::isLost()) {
        error_ = "the connection to the display was lost";
        return nullptr;
    }
    const SurfaceBits bits = bitsFor(colorFormat_);
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, bits.r);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, bits.g);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, bits.b);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, bits.a);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBitsFor(depthFormat_));
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, depthFormat_ == GL_DEPTH24_STENCIL8_OES ? 8 : 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, static_cast<int>(samples));
    Uint32 flags = SDL_WINDOW_OPENGL | (shown_ ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    SDL_Window* window = nullptr;
    if (!onDisplay([&window, w, h, flags] {
            window = SDL_CreateWindow("Dapplegrove", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
        })) {
        error_ = "the connection to the display was lost";
        return nullptr;
    }
    if (!window) error_ = std::string("cannot create the window: ") + SDL_GetError();
    // A display server that goes away under the game ends it cleanly.
    OWDisplayConnection::watchWindow(window);
    return window;
}

CGSize CAEAGLLayer::drawableSize() const {
    if (!window_) return CGSizeZero;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return CGSizeMake(static_cast<float>(w), static_cast<float>(h));
}

bool CAEAGLLayer::setDrawableSize(CGSize pixels) {
    if (!window_) return false;
    if (drawableSize() == CGSizeMake(std::floor(pixels.width), std::floor(pixels.height))) return true;
    // Not every video driver resizes a GL surface with its window, so the
    // drawable gets a new window of the same configuration; the old one stays
    // until the context has moved over (dropRetiredWindow).
    SDL_Window* fresh = makeWindow(pixels, samples_);
    if (!fresh) return false;
    dropRetiredWindow();
    retired_ = window_;
    window_ = fresh;
    return true;
}

void CAEAGLLayer::dropRetiredWindow() {
    SDL_Window* retired = retired_;
    if (retired && !OWDisplayConnection::isLost()) onDisplay([retired] { SDL_DestroyWindow(retired); });
    retired_ = nullptr;
}

void CAEAGLLayer::show() {
    shown_ = true;
    SDL_Window* window = window_;
    if (window && !OWDisplayConnection::isLost()) onDisplay([window] { SDL_ShowWindow(window); });
}

uint32_t CAEAGLLayer::windowID() const { return window_ ? SDL_GetWindowID(window_) : 0; }

// ---------------------------------------------------------------------------
// EAGLContext

namespace {
thread_local EAGLContext* tCurrentContext = nullptr;
}

EAGLContext::~EAGLContext() {
    if (glContext_) {
        // Loader contexts shared with this one go first, while its display lives.
        OWLoaderGLContext::mainContextEnding(eglDisplay_, eglContext_);
        if (tCurrentContext == this) {
            if (layer_ && layer_->window()) SDL_GL_MakeCurrent(layer_->window(), nullptr);
            tCurrentContext = nullptr;
        }
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(glContext_));
    }
}

bool EAGLContext::initWithAPI(int api, CAEAGLLayer* layer, EAGLContext* sharegroup) {
    if (api != kEAGLRenderingAPIOpenGLES1) {
        error_ = "only the OpenGL ES 1 API is available";
        return false;
    }
    if (!layer || !layer->window()) {
        error_ = "a context needs a drawable";
        return false;
    }
    layer_ = layer;
    EAGLContext* previous = tCurrentContext;
    if (sharegroup) {
        if (!setCurrentContext(sharegroup)) {
            error_ = "cannot make the share group's context current";
            return false;
        }
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    } else {
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    }
    SDL_Window* window = layer->window();
    SDL_GLContext made = nullptr;
    if (!OWDisplayConnection::isLost()) onDisplay([window, &made] { made = SDL_GL_CreateContext(window); });
    glContext_ = made;
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (!glContext_) {
        error_ = std::string("cannot create an OpenGL ES 1.1 context: ") + SDL_GetError();
        if (previous) setCurrentContext(previous);
        return false;
    }
    // SDL_GL_CreateContext leaves the new context current.
    tCurrentContext = this;
    readSurface();
    return true;
}

bool EAGLContext::drawableChanged() {
    if (!glContext_ || !layer_ || !layer_->window()) return false;
    if (SDL_GL_MakeCurrent(layer_->window(), static_cast<SDL_GLContext>(glContext_)) != 0) {
        error_ = std::string("cannot move the context to the new drawable: ") + SDL_GetError();
        return false;
    }
    tCurrentContext = this;
    readSurface();
    return true;
}

void EAGLContext::readSurface() {
    eglDisplay_ = eglGetCurrentDisplay();
    eglContext_ = eglGetCurrentContext();
    eglSurface_ = eglGetCurrentSurface(EGL_DRAW);
    if (eglDisplay_ == EGL_NO_DISPLAY || eglContext_ == EGL_NO_CONTEXT) return;
    OWLoaderGLContext::noteMainContext({eglDisplay_, eglContext_});
    EGLint configId = 0;
    if (!eglConfig_ && eglQueryContext(eglDisplay_, eglContext_, EGL_CONFIG_ID, &configId)) {
        const EGLint attribs[] = {EGL_CONFIG_ID, configId, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (eglChooseConfig(eglDisplay_, attribs, &config, 1, &count) && count == 1) eglConfig_ = config;
    }
    if (layer_->retainedBacking() && eglSurface_ != EGL_NO_SURFACE) {
        static std::atomic<bool> told{false};
        if (!eglSurfaceAttrib(eglDisplay_, eglSurface_, EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED) && !told.exchange(true)) {
            std::fprintf(stderr, "EAGLContext: the drawable cannot keep its contents (EGL error 0x%04X)\n",
                         eglGetError());
        }
    }
}

EAGLContext* EAGLContext::currentContext() { return tCurrentContext; }

bool EAGLContext::setCurrentContext(EAGLContext* context) {
    if (!context) {
        if (tCurrentContext && tCurrentContext->layer_) SDL_GL_MakeCurrent(tCurrentContext->layer_->window(), nullptr);
        tCurrentContext = nullptr;
        return true;
    }
    if (!context->glContext_ || !context->layer_) return false;
    if (SDL_GL_MakeCurrent(context->layer_->window(), static_cast<SDL_GLContext>(context->glContext_)) != 0) {
        return false;
    }
    tCurrentContext = context;
    return true;
}

bool EAGLContext::presentRenderbuffer(GLenum target) {
    (void)target;
    if (!layer_ || !layer_->window()) return false;
    SDL_GL_SwapWindow(layer_->window());
    // The offscreen driver swaps a pbuffer, which does not even flush: the
    // software renderer would pile up the commands of many frames. Wait for
    // the frame as a window's present does.
    static const bool swapWaits = [] {
        const char* driver = SDL_GetCurrentVideoDriver();
        return !(driver && std::strcmp(driver, "offscreen") == 0);
    }();
    if (!swapWaits) glFinish();
    return true;
}

// ---------------------------------------------------------------------------
// ES1Renderer

ES1Renderer::~ES1Renderer() {
    // The window surface's own framebuffer has nothing to delete; names made
    // here would be deleted while the context is current.
    if (context_ && EAGLContext::currentContext() == context_.get()) EAGLContext::setCurrentContext(nullptr);
    context_ = nullptr;
}

bool ES1Renderer::initWithDepthFormat(CAEAGLLayer* layer, GLenum depthFormat, GLenum pixelFormat,
                                      EAGLContext* sharegroup, bool multiSampling, unsigned requestedSamples) {
    auto* ctx = new EAGLContext;
    context_ = OWRef<EAGLContext>::adopt(ctx);
    if (!ctx->initWithAPI(kEAGLRenderingAPIOpenGLES1, layer, sharegroup)) {
        std::fprintf(stderr, "ES1Renderer: %s\n", ctx->error().c_str());
        context_ = nullptr;
        return false;
    }
    if (!EAGLContext::setCurrentContext(ctx)) {
        std::fprintf(stderr, "ES1Renderer: cannot make the context current: %s\n", SDL_GetError());
        context_ = nullptr;
        return false;
    }
    // The shown framebuffer and its colour buffer belong to the window surface.
    defaultFramebuffer_ = 0;
    colorRenderbuffer_ = 0;
    depthFormat_ = depthFormat;
    pixelFormat_ = pixelFormat;
    multiSampling_ = multiSampling;
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    depthBits_ = depthBits;
    if (multiSampling_) {
        GLint samples = 0;
        glGetIntegerv(GL_SAMPLES, &samples);
        samplesToUse_ = std::min<unsigned>(static_cast<unsigned>(samples > 0 ? samples : 0), requestedSamples);
    }
    reportGLErrors(
        "-[ES1Renderer initWithDepthFormat:withPixelFormat:withSharegroup:withMultiSampling:withNumberOfSamples:]");
    return true;
}

bool ES1Renderer::resizeFromLayer(CAEAGLLayer* layer) {
    if (!layer) return false;
    const CGSize size = layer->drawableSize();
    backingWidth_ = static_cast<int32_t>(size.width);
    backingHeight_ = static_cast<int32_t>(size.height);
    bool complete = backingWidth_ > 0 && backingHeight_ > 0;
    // The surface's framebuffer must be complete; the check goes through the
    // framebuffer-object extension where the driver has it.
    static auto checkStatus =
        reinterpret_cast<PFNCheckFramebufferStatus>(eglGetProcAddress("glCheckFramebufferStatusOES"));
    static auto bindFramebuffer = reinterpret_cast<void (*)(GLenum, GLuint)>(eglGetProcAddress("glBindFramebufferOES"));
    if (bindFramebuffer) bindFramebuffer(GL_FRAMEBUFFER_OES, defaultFramebuffer_);
    if (checkStatus && checkStatus(GL_FRAMEBUFFER_OES) != GL_FRAMEBUFFER_COMPLETE_OES) complete = false;
    reportGLErrors("-[ES1Renderer resizeFromLayer:]");
    return complete;
}

CGSize ES1Renderer::backingSize() const {
    return CGSizeMake(static_cast<float>(backingWidth_), static_cast<float>(backingHeight_));
}

std::string ES1Renderer::description() const {
    char buf[128];
    std::snprintf(buf, sizeof buf, "<%s = %p | size = %ix%i>", className().c_str(), static_cast<const void*>(this),
                  backingWidth_, backingHeight_);
    return buf;
}

// ---------------------------------------------------------------------------
// Projection helpers

void owApplyPerspective(GLfloat fovy, GLfloat aspect, GLfloat zNear, GLfloat zFar) {
    const GLfloat ymax = zNear * tanf(fovy * 3.1415927f / 360.0f);
    const GLfloat xmax = ymax * aspect;
    glFrustumf(-xmax, xmax, -ymax, ymax, zNear, zFar);
}

void owLookAtMatrix(GLfloat m[16], GLfloat eyex, GLfloat eyey, GLfloat eyez, GLfloat centerx, GLfloat centery,
                    GLfloat centerz, GLfloat upx, GLfloat upy, GLfloat upz) {
    GLfloat z[3] = {eyex - centerx, eyey - centery, eyez - centerz};
    GLfloat mag = sqrtf(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
    if (mag != 0.0f) {
        z[0] /= mag;
        z[1] /= mag;
        z[2] /= mag;
    }
    const GLfloat yup[3] = {upx, upy, upz};
    // x = up cross z; y = z cross x (from the x not yet normalized).
    GLfloat x[3] = {yup[1] * z[2] - yup[2] * z[1], -yup[0] * z[2] + yup[2] * z[0], yup[0] * z[1] - yup[1] * z[0]};
    GLfloat y[3] = {z[1] * x[2] - z[2] * x[1], -z[0] * x[2] + z[2] * x[0], z[0] * x[1] - z[1] * x[0]};
    mag = sqrtf(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    if (mag != 0.0f) {
        x[0] /= mag;
        x[1] /= mag;
        x[2] /= mag;
    }
    mag = sqrtf(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
    if (mag != 0.0f) {
        y[0] /= mag;
        y[1] /= mag;
        y[2] /= mag;
    }
    // Rows x, y, z; stored column-major.
    m[0] = x[0]; m[4] = x[1]; m[8] = x[2];  m[12] = 0.0f;
    m[1] = y[0]; m[5] = y[1]; m[9] = y[2];  m[13] = 0.0f;
    m[2] = z[0]; m[6] = z[1]; m[10] = z[2]; m[14] = 0.0f;
    m[3] = 0.0f; m[7] = 0.0f; m[11] = 0.0f; m[15] = 1.0f;
}

void owApplyLookAt(GLfloat eyex, GLfloat eyey, GLfloat eyez, GLfloat centerx, GLfloat centery, GLfloat centerz,
                   GLfloat upx, GLfloat upy, GLfloat upz) {
    GLfloat m[16];
    owLookAtMatrix(m, eyex, eyey, eyez, centerx, centery, centerz, upx, upy, upz);
    glMultMatrixf(m);
    glTranslatef(-eyex, -eyey, -eyez);
}
