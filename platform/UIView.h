// A rectangle on screen that receives touches: the base of the GL view.
//
// Frames and bounds are in points with the origin at the top-left. The
// platform layer sends a view the touches that start inside it, and lays it
// out (layoutSubviews) when its size changes.
//
// Views form a tree: a view retains its subviews and knows its superview
// (not retained). A view's window is the OWWindow at the top of its tree; a
// view at the top that draws into a desktop window of its own (the GL view)
// is held by a window made for it on first use, so views added to that
// window sit over it. The desktop draws only GL views: the other views keep
// their geometry, transform, alpha and hidden flag for whoever reads them,
// and nothing shows them on screen.
#pragma once

#include <cstdint>
#include <vector>

#include "CGGeometry.h"
#include "OWObject.h"
#include "UITouch.h"

class OWWindow;

class UIView : public OWObject {
public:
    UIView() = default;
    // A view that goes away stops receiving touches; its subviews lose their
    // superview.
    ~UIView() override;
    std::string className() const override { return "UIView"; }

    virtual bool initWithFrame(CGRect frame) {
        setFrameAndBounds(frame);
        return true;
    }

    CGRect frame() const { return frame_; }
    // The bounds take the frame's size.
    virtual void setFrame(CGRect frame) { setFrameAndBounds(frame); }
    // The view's own space: origin (0, 0) unless set, the frame's size.
    CGRect bounds() const { return bounds_; }
    // The frame takes the bounds' size around the same centre.
    void setBounds(CGRect bounds);

    // Applied around the centre of the bounds when the view is shown.
    CGAffineTransform transform() const { return transform_; }
    void setTransform(CGAffineTransform t) { transform_ = t; }
    float alpha() const { return alpha_; }
    // Clamped to 0...1.
    void setAlpha(float alpha) { alpha_ = alpha < 0 ? 0 : alpha > 1 ? 1 : alpha; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }

    // ---- The view tree (main thread) ----
    UIView* superview() const { return superview_; }
    // Back to front.
    const std::vector<OWRef<UIView>>& subviews() const { return subviews_; }
    // Moves `view` from its old superview to the front of this one's
    // subviews. A view cannot become a subview of itself or of its own
    // subviews: such a call changes nothing.
    void addSubview(UIView* view);
    void removeFromSuperview();
    bool isDescendantOfView(const UIView* view) const;
    // The window the view is in, nullptr when none.
    OWWindow* window() const;
    virtual bool isWindow() const { return false; }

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
    void setFrameAndBounds(CGRect frame);

    CGRect frame_;
    CGRect bounds_;
    CGAffineTransform transform_ = CGAffineTransformIdentity;
    float alpha_ = 1.0f;
    bool hidden_ = false;
    UIView* superview_ = nullptr;  // not retained
    std::vector<OWRef<UIView>> subviews_;
    // The window made to hold this view when it draws into a desktop window
    // of its own.
    OWRef<OWWindow> hostWindow_;
    float contentScaleFactor_ = 1.0f;
    bool multipleTouchEnabled_ = false;
};

// The top of a view tree: the screen area that the views in it share.
class OWWindow : public UIView {
public:
    std::string className() const override { return "OWWindow"; }
    bool isWindow() const override { return true; }
    // The top-level view this window was made to hold (not retained; nullptr
    // once that view has gone or for a window made on its own).
    UIView* hostedView() const { return hostedView_; }

private:
    friend class UIView;
    UIView* hostedView_ = nullptr;
};
