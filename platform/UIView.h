// A rectangle on screen that receives touches: the base of the GL view.
//
// Frames and bounds are in points with the origin at the top-left. The
// platform layer sends a view the touches that start inside it, and lays it
// out (layoutSubviews) when its size changes.
#pragma once

#include <cstdint>

#include "CGGeometry.h"
#include "OWObject.h"
#include "UITouch.h"

class UIView : public OWObject {
public:
    UIView() = default;
    // A view that goes away stops receiving touches.
    ~UIView() override;
    std::string className() const override { return "UIView"; }

    virtual bool initWithFrame(CGRect frame) { frame_ = frame; return true; }

    CGRect frame() const { return frame_; }
    virtual void setFrame(CGRect frame) { frame_ = frame; }
    // The view's own space: origin (0, 0), the frame's size.
    CGRect bounds() const { return CGRect{CGPointZero, frame_.size}; }

    // Pixels per point of the view's drawable.
    float contentScaleFactor() const { return contentScaleFactor_; }
    virtual void setContentScaleFactor(float scale) { contentScaleFactor_ = scale; }
    // Whether the view takes a content scale factor (a drawable that can
    // have more pixels than points).
    virtual bool respondsToContentScaleFactor() const { return false; }

    // The SDL id of the window the view draws into (0: none of its own).
    virtual uint32_t windowID() const { return 0; }

    // Lays the view out for its current size.
    virtual void layoutSubviews() {}

    // The touches of this view, one set per phase.
    virtual void touchesBegan(const UITouchSet& touches, UIEvent* event) { (void)touches; (void)event; }
    virtual void touchesMoved(const UITouchSet& touches, UIEvent* event) { (void)touches; (void)event; }
    virtual void touchesEnded(const UITouchSet& touches, UIEvent* event) { (void)touches; (void)event; }
    virtual void touchesCancelled(const UITouchSet& touches, UIEvent* event) { (void)touches; (void)event; }

    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool on) { multipleTouchEnabled_ = on; }

private:
    CGRect frame_;
    float contentScaleFactor_ = 1.0f;
    bool multipleTouchEnabled_ = false;
};
