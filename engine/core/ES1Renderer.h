// The OpenGL ES 1.1 context and the buffers the GL view draws into.
//
// The drawable (CAEAGLLayer) is an SDL window: its surface is the colour
// buffer that is shown, with the colour format, depth buffer and samples the
// view asked for. The context (EAGLContext) is an SDL GL context backed by
// EGL, so loader threads can make contexts in its share group with EGL.
#pragma once

#include <cstdint>
#include <string>

#include "CGGeometry.h"
#include "OWObject.h"
#include "owGL.h"

struct SDL_Window;

// The two colour formats a drawable can have.
inline constexpr const char* kEAGLColorFormatRGB565 = "EAGLColorFormat565";
inline constexpr const char* kEAGLColorFormatRGBA8 = "EAGLColorFormatRGBA8";

inline constexpr int kEAGLRenderingAPIOpenGLES1 = 1;

// The window surface a GL view draws into.
class CAEAGLLayer : public OWObject {
public:
    ~CAEAGLLayer() override;
    std::string className() const override { return "CAEAGLLayer"; }

    // Makes the SDL window, hidden, `pixels` in size. The colour format,
    // depth format and sample count pick the surface configuration; when the
    // driver has no configuration with the samples asked for, fewer are
    // tried down to none. Answers false (with error()) when no window can be made.
    bool initWithSize(CGSize pixels, const std::string& colorFormat, GLenum depthFormat, unsigned samples,
                      bool retainedBacking);

    SDL_Window* window() const { return window_; }
    // The size of the drawable in pixels.
    CGSize drawableSize() const;
    // Gives the drawable a new size. The window is replaced (not every video
    // driver resizes a GL surface), so the context must follow it
    // (EAGLContext::drawableChanged) before dropRetiredWindow().
    bool setDrawableSize(CGSize pixels);
    void dropRetiredWindow();
    void show();
    // The SDL id of the window (0 without one).
    uint32_t windowID() const;
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    bool retainedBacking() const { return retainedBacking_; }
    const std::string& colorFormat() const { return colorFormat_; }
    // The samples the surface was made with (0 without multisampling).
    unsigned samples() const { return samples_; }
    const std::string& error() const { return error_; }

private:
    SDL_Window* makeWindow(CGSize pixels, unsigned samples);

    SDL_Window* window_ = nullptr;
    SDL_Window* retired_ = nullptr;
    bool shown_ = false;
    GLenum depthFormat_ = 0;
    bool opaque_ = false;
    bool retainedBacking_ = false;
    std::string colorFormat_;
    unsigned samples_ = 0;
    std::string error_;
    bool sdlVideoStarted_ = false;
};

// An OpenGL ES 1.1 context on a drawable. Any context names its share group.
class EAGLContext : public OWObject {
public:
    ~EAGLContext() override;
    std::string className() const override { return "EAGLContext"; }

    // Makes a context of API version `api` (only 1) for `layer`'s surface, in
    // the share group of `sharegroup` when given. Answers false with error().
    bool initWithAPI(int api, CAEAGLLayer* layer, EAGLContext* sharegroup = nullptr);

    static EAGLContext* currentContext();
    // Makes `context` current on the calling thread (nullptr: none). Answers false when it fails.
    static bool setCurrentContext(EAGLContext* context);

    // Makes the context current on its layer's (new) window.
    bool drawableChanged();
    // Shows the colour buffer (swaps the window surface).
    bool presentRenderbuffer(GLenum target);

    CAEAGLLayer* layer() const { return layer_; }
    void* sdlContext() const { return glContext_; }
    // The EGL objects behind the context, for contexts made in its share group.
    void* eglDisplay() const { return eglDisplay_; }
    void* eglContext() const { return eglContext_; }
    void* eglConfig() const { return eglConfig_; }
    void* eglSurface() const { return eglSurface_; }
    const std::string& error() const { return error_; }

private:
    void readSurface();

    OWRef<CAEAGLLayer> layer_;
    void* glContext_ = nullptr;
    void* eglDisplay_ = nullptr;
    void* eglContext_ = nullptr;
    void* eglConfig_ = nullptr;
    void* eglSurface_ = nullptr;
    std::string error_;
};

// How a view holds its renderer.
class ESRenderer {
public:
    virtual ~ESRenderer() = default;
    virtual bool initWithDepthFormat(CAEAGLLayer* layer, GLenum depthFormat, GLenum pixelFormat,
                                     EAGLContext* sharegroup, bool multiSampling, unsigned requestedSamples) = 0;
    virtual bool resizeFromLayer(CAEAGLLayer* layer) = 0;
    virtual EAGLContext* context() const = 0;
    virtual CGSize backingSize() const = 0;
    virtual GLuint colorRenderBuffer() const = 0;
    virtual GLuint defaultFrameBuffer() const = 0;
    virtual GLuint msaaFrameBuffer() const = 0;
    virtual GLuint msaaColorBuffer() const = 0;
};

// The renderer of the GL view. The framebuffer that is shown is the window
// surface's own (name 0), so the colour buffer name is 0 as well; with
// multisampling the surface itself is multisampled and resolves when shown.
class ES1Renderer : public OWObject, public ESRenderer {
public:
    ~ES1Renderer() override;
    std::string className() const override { return "ES1Renderer"; }
    std::string description() const override;

    bool initWithDepthFormat(CAEAGLLayer* layer, GLenum depthFormat, GLenum pixelFormat, EAGLContext* sharegroup,
                             bool multiSampling, unsigned requestedSamples) override;
    bool resizeFromLayer(CAEAGLLayer* layer) override;
    EAGLContext* context() const override { return context_.get(); }
    CGSize backingSize() const override;
    GLuint colorRenderBuffer() const override { return colorRenderbuffer_; }
    GLuint defaultFrameBuffer() const override { return defaultFramebuffer_; }
    GLuint msaaFrameBuffer() const override { return msaaFramebuffer_; }
    GLuint msaaColorBuffer() const override { return msaaColorbuffer_; }

    unsigned samplesToUse() const { return samplesToUse_; }
    bool multiSampling() const { return multiSampling_; }
    GLenum depthFormat() const { return depthFormat_; }
    GLenum pixelFormat() const { return pixelFormat_; }
    // Depth bits of the surface (0 without a depth buffer).
    int depthBits() const { return depthBits_; }

private:
    int32_t backingWidth_ = 0;
    int32_t backingHeight_ = 0;
    unsigned samplesToUse_ = 0;
    bool multiSampling_ = false;
    GLenum depthFormat_ = 0;
    GLenum pixelFormat_ = 0;
    GLuint defaultFramebuffer_ = 0;
    GLuint colorRenderbuffer_ = 0;
    GLuint msaaFramebuffer_ = 0;
    GLuint msaaColorbuffer_ = 0;
    OWRef<EAGLContext> context_;
    int depthBits_ = 0;
};

// Multiplies the current GL matrix by a perspective frustum (fovy in degrees).
void owApplyPerspective(GLfloat fovy, GLfloat aspect, GLfloat zNear, GLfloat zFar);
// Multiplies the current GL matrix by a viewing transform looking from the
// eye at the centre, with `up` as the up direction.
void owApplyLookAt(GLfloat eyex, GLfloat eyey, GLfloat eyez, GLfloat centerx, GLfloat centery, GLfloat centerz,
                   GLfloat upx, GLfloat upy, GLfloat upz);
// The look-at matrix itself, column-major (what owApplyLookAt multiplies by
// before its translation).
void owLookAtMatrix(GLfloat m[16], GLfloat eyex, GLfloat eyey, GLfloat eyez, GLfloat centerx, GLfloat centery,
                    GLfloat centerz, GLfloat upx, GLfloat upy, GLfloat upz);
