// The GL view: the window's drawing surface. It owns the renderer (context
// and buffers), lays its buffers out for its size, presents each finished
// frame and hands raw touches to its touch delegate (the shared touch
// dispatcher, set by the director when it takes the view).
#pragma once

#include <string>
#include <vector>

#include "ES1Renderer.h"
#include "UITouch.h"
#include "UIView.h"

// Receives a GL view's touches, one set per phase.
class EAGLTouchDelegate {
public:
    virtual ~EAGLTouchDelegate() = default;
    virtual void touchesBegan(const UITouchSet& touches, UIEvent* event) = 0;
    virtual void touchesMoved(const UITouchSet& touches, UIEvent* event) = 0;
    virtual void touchesEnded(const UITouchSet& touches, UIEvent* event) = 0;
    virtual void touchesCancelled(const UITouchSet& touches, UIEvent* event) = 0;
};

class EAGLView : public UIView {
public:
    // Autoreleased views; missing arguments default to RGB565, no depth
    // buffer, no retained backing, no share group, no multisampling.
    static EAGLView* viewWithFrame(CGRect frame);
    static EAGLView* viewWithFrame(CGRect frame, const std::string& format);
    static EAGLView* viewWithFrame(CGRect frame, const std::string& format, GLenum depth);
    static EAGLView* viewWithFrame(CGRect frame, const std::string& format, GLenum depth, bool retained,
                                   EAGLContext* sharegroup, bool multisampling, unsigned samples);

    EAGLView() = default;
    ~EAGLView() override;
    std::string className() const override { return "EAGLView"; }

    bool initWithFrame(CGRect frame) override;
    bool initWithFrame(CGRect frame, const std::string& format);
    // The designated initializer. Answers false when no surface or context can be made.
    bool initWithFrame(CGRect frame, const std::string& format, GLenum depth, bool retained, EAGLContext* sharegroup,
                       bool multisampling, unsigned samples);
    bool setupSurfaceWithSharegroup(EAGLContext* sharegroup);

    // Rebuilds the buffers for the current size, re-applies the director's
    // projection and draws one frame at once.
    void layoutSubviews() override;
    // Presents the finished frame.
    void swapBuffers();
    // Shows the window and lays the view out.
    void show();

    // Double density: the drawable gets scale x the frame's size in pixels.
    bool respondsToContentScaleFactor() const override { return true; }
    void setContentScaleFactor(float scale) override;

    uint32_t windowID() const override { return layer_ ? layer_->windowID() : 0; }

    static GLenum convertPixelFormat(const std::string& pixelFormat);
    CGPoint convertPointFromViewToSurface(CGPoint point) const;
    CGRect convertRectFromViewToSurface(CGRect rect) const;

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

    const std::string& pixelFormat() const { return pixelformat_; }
    GLenum depthFormat() const { return depthFormat_; }
    CGSize surfaceSize() const { return size_; }
    EAGLContext* context() const { return context_; }
    ES1Renderer* renderer() const { return renderer_.get(); }
    CAEAGLLayer* layer() const { return layer_.get(); }
    bool multiSampling() const { return multiSampling_; }
    void setMultiSampling(bool on) { multiSampling_ = on; }
    EAGLTouchDelegate* touchDelegate() const { return touchDelegate_; }
    void setTouchDelegate(EAGLTouchDelegate* delegate) { touchDelegate_ = delegate; }
    bool discardFramebufferSupported() const { return discardFramebufferSupported_; }
    // The attachments the last present discarded (none when nothing was).
    const std::vector<GLenum>& lastDiscardedAttachments() const { return lastDiscarded_; }

private:
    OWRef<ES1Renderer> renderer_;
    EAGLContext* context_ = nullptr;  // not retained: the renderer holds it
    std::string pixelformat_;
    GLenum depthFormat_ = 0;
    bool preserveBackbuffer_ = false;
    CGSize size_;
    bool discardFramebufferSupported_ = false;
    EAGLTouchDelegate* touchDelegate_ = nullptr;  // not retained
    bool multisampling_ = false;                  // unused
    unsigned requestedSamples_ = 0;
    bool multiSampling_ = false;
    OWRef<CAEAGLLayer> layer_;
    std::vector<GLenum> lastDiscarded_;
};
