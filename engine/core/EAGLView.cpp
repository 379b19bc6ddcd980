/*
 * Implements the GL view. The designated initializer stores the requested format, depth, retained
 * flag and samples, then setupSurfaceWithSharegroup builds a layer (the SDL window) and a renderer
 * whose context the view borrows. layoutSubviews reads the backing size back from the renderer
 * and, when this view belongs to the current director, reshapes the projection and draws a frame
 * on the main thread. setContentScaleFactor resizes the drawable, moves the context onto it and
 * lays out again. swapBuffers may discard depth before presenting, and the touch methods forward
 * to the delegate.
 */
#include "EAGLView.h"

#include <EGL/egl.h>

#include <cstdio>

#include "OWConfiguration.h"
#include "OWDirector.h"
#include "OWRunLoop.h"

namespace {
using PFNDiscardFramebuffer = void (*)(GLenum target, GLsizei count, const GLenum* attachments);
// Attachment names of a window surface's framebuffer for the discard call.
constexpr GLenum kDiscardDepthOfSurface = 0x1801;  // GL_DEPTH_EXT
}  // namespace

EAGLView* EAGLView::viewWithFrame(CGRect frame) {
    return owMake(new EAGLView, [&](EAGLView* v) { return v->initWithFrame(frame); });
}

EAGLView* EAGLView::viewWithFrame(CGRect frame, const std::string& format) {
    return owMake(new EAGLView, [&](EAGLView* v) { return v->initWithFrame(frame, format); });
}

EAGLView* EAGLView::viewWithFrame(CGRect frame, const std::string& format, GLenum depth) {
    return owMake(new EAGLView,
                  [&](EAGLView* v) { return v->initWithFrame(frame, format, depth, false, nullptr, false, 0); });
}

EAGLView* EAGLView::viewWithFrame(CGRect frame, const std::string& format, GLenum depth, bool retained,
                                  EAGLContext* sharegroup, bool multisampling, unsigned samples) {
    return owMake(new EAGLView, [&](EAGLView* v) {
        return v->initWithFrame(frame, format, depth, retained, sharegroup, multisampling, samples);
    });
}

EAGLView::~EAGLView() {
    // The renderer goes first: its context must not outlive the view's state.
    renderer_ = nullptr;
    context_ = nullptr;
}

bool EAGLView::initWithFrame(CGRect frame) {
    return initWithFrame(frame, kEAGLColorFormatRGB565, 0, false, nullptr, false, 0);
}

bool EAGLView::initWithFrame(CGRect frame, const std::string& format) {
    return initWithFrame(frame, format, 0, false, nullptr, false, 0);
}

bool EAGLView::initWithFrame(CGRect frame, const std::string& format, GLenum depth, bool retained,
                             EAGLContext* sharegroup, bool multisampling, unsigned samples) {
    if (!UIView::initWithFrame(frame)) return false;
    pixelformat_ = format;
    depthFormat_ = depth;
    multiSampling_ = multisampling;
    requestedSamples_ = samples;
    preserveBackbuffer_ = retained;
    // setupSurfaceWithSharegroup reads every field set above, so they must be stored before it
    // runs.
    return setupSurfaceWithSharegroup(sharegroup);
}

bool EAGLView::setupSurfaceWithSharegroup(EAGLContext* sharegroup) {
    // Frame size times scale: a 480x320 frame at scale 2 asks for a 960x640 drawable.
    const CGSize pixels = CGSizeMake(frame().size.width * contentScaleFactor(), frame().size.height * contentScaleFactor());
    auto* layer = new CAEAGLLayer;
    // The layer is held in layer_ before its init, so each failure path below clears it by
    // resetting the member.
    layer_ = OWRef<CAEAGLLayer>::adopt(layer);
    layer->setOpaque(true);
    // Samples are passed only when multisampling is on; the layer falls back through 4, 2 and 0
    // samples until a window is made.
    if (!layer->initWithSize(pixels, pixelformat_, depthFormat_, multiSampling_ ? requestedSamples_ : 0,
                             preserveBackbuffer_)) {
        std::fprintf(stderr, "EAGLView: %s\n", layer->error().c_str());
        layer_ = nullptr;
        return false;
    }
    auto* renderer = new ES1Renderer;
    renderer_ = OWRef<ES1Renderer>::adopt(renderer);
    if (!renderer->initWithDepthFormat(layer, depthFormat_, convertPixelFormat(pixelformat_), sharegroup,
                                       multiSampling_, requestedSamples_)) {
        // The renderer is cleared before the layer because its context is bound to the layer's
        // window.
        renderer_ = nullptr;
        layer_ = nullptr;
        return false;
    }
    context_ = renderer->context();
    // Read once at setup; swapBuffers relies on this cached flag.
    discardFramebufferSupported_ = OWConfiguration::sharedConfiguration()->supportsDiscardFramebuffer();
    return true;
}

GLenum EAGLView::convertPixelFormat(const std::string& pixelFormat) {
    // Any name other than RGB565 maps to RGBA8.
    return pixelFormat == kEAGLColorFormatRGB565 ? GL_RGB565_OES : GL_RGBA8_OES;
}

void EAGLView::layoutSubviews() {
    // No renderer means setup failed or has not run, so there are no buffers to rebuild.
    if (!renderer_) return;
    renderer_->resizeFromLayer(layer_.get());
    size_ = renderer_->backingSize();
    // Only a director that exists already is told; the view never makes one.
    if (OWDirector* director = OWDirector::currentDirector()) {
        if (director->openGLView() == this) {
            director->reshapeProjection(size_);
            // The resized surface shows a frame at once, drawn on the main thread.
            OWRef<OWDirector> keep = director;
            // The lambda captures an OWRef copy instead of the raw pointer, so the director stays
            // referenced until the draw runs.
            owPerformOnMainThread([keep] { keep->drawScene(); }, true);
        }
    }
}

void EAGLView::show() {
    if (!layer_) return;
    layer_->show();
    // Showing first means the visible window's size drives the rebuilt buffers and the first
    // frame.
    layoutSubviews();
}

void EAGLView::setContentScaleFactor(float scale) {
    // A non-positive or unchanged scale is ignored, so no window is rebuilt needlessly.
    if (scale <= 0 || scale == contentScaleFactor()) return;
    UIView::setContentScaleFactor(scale);
    if (layer_) {
        // A 320x240 frame at scale 2 asks for 640x480. This may replace the window, leaving the
        // old one retired.
        if (!layer_->setDrawableSize(CGSizeMake(frame().size.width * scale, frame().size.height * scale))) {
            std::fprintf(stderr, "EAGLView: %s\n", layer_->error().c_str());
        }
        // The context moves to the new window before the retired window is destroyed; in the other
        // order it would be bound to a destroyed window. Errors are only printed, and layout still
        // follows.
        if (context_ && !context_->drawableChanged()) std::fprintf(stderr, "EAGLView: %s\n", context_->error().c_str());
        layer_->dropRetiredWindow();
        layoutSubviews();
    }
}

void EAGLView::swapBuffers() {
    // Cleared first, so lastDiscardedAttachments stays empty when there is no context or no
    // discard happens.
    lastDiscarded_.clear();
    if (!context_) return;
    // The surface resolves its samples itself when it is shown, so only the
    // depth buffer is dropped before the present, and only where the driver
    // offers the discard.
    if (discardFramebufferSupported_ && depthFormat_ != 0) {
        // Static, so the entry point is looked up once per process and shared by every view.
        static auto discard =
            reinterpret_cast<PFNDiscardFramebuffer>(eglGetProcAddress("glDiscardFramebufferEXT"));
        if (discard) {
            const GLenum attachments[] = {kDiscardDepthOfSurface};
            discard(GL_FRAMEBUFFER_OES, 1, attachments);
            lastDiscarded_.assign(std::begin(attachments), std::end(attachments));
        }
    }
    // Per presentRenderbuffer, this fails only when the layer has no window.
    if (!context_->presentRenderbuffer(GL_RENDERBUFFER_OES)) {
        std::fprintf(stderr, "EAGLView: failed to present the frame\n");
    }
}

CGPoint EAGLView::convertPointFromViewToSurface(CGPoint point) const {
    const CGRect b = bounds();
    // Zero-size bounds yield the zero point instead of a division by zero.
    if (b.size.width == 0 || b.size.height == 0) return CGPointZero;
    // With bounds 480x320 at the origin and a 960x640 surface, the point (240,160) becomes
    // (480,320).
    return CGPointMake((point.x - b.origin.x) / b.size.width * size_.width,
                       (point.y - b.origin.y) / b.size.height * size_.height);
}

CGRect EAGLView::convertRectFromViewToSurface(CGRect rect) const {
    const CGRect b = bounds();
    if (b.size.width == 0 || b.size.height == 0) return CGRectZero;
    // The origin is offset and scaled, while the size is only scaled.
    return CGRect{convertPointFromViewToSurface(rect.origin),
                  CGSizeMake(rect.size.width * size_.width / b.size.width,
                             rect.size.height * size_.height / b.size.height)};
}

void EAGLView::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    // Without a delegate, the touches are dropped.
    if (touchDelegate_) touchDelegate_->touchesBegan(touches, event);
}

void EAGLView::touchesMoved(const UITouchSet& touches, UIEvent* event) {
    if (touchDelegate_) touchDelegate_->touchesMoved(touches, event);
}

void EAGLView::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    if (touchDelegate_) touchDelegate_->touchesEnded(touches, event);
}

void EAGLView::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
    if (touchDelegate_) touchDelegate_->touchesCancelled(touches, event);
}
