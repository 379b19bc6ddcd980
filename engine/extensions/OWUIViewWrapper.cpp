/*
 * Keeps a platform view in step with a sprite node. Gaining a parent adds the view to the window
 * of the director's GL view, and losing it removes the view from its superview. Each geometry
 * setter runs the sprite's setter first, then rebuilds the view's affine transform by walking from
 * this node to the root. Opacity, visibility and content size are copied straight onto the view.
 */
#include "OWUIViewWrapper.h"

#include <cmath>

#include "EAGLView.h"
#include "OWDirector.h"
#include "OWTexture2D.h"
#include "UIScreen.h"

namespace {

// Pi / 180, used to turn node rotations given in degrees into radians.
constexpr float kDegreesToRadians = 0.017453292f;

}  // namespace

OWUIViewWrapper* OWUIViewWrapper::wrapperForUIView(UIView* view) {
    return owMake(new OWUIViewWrapper, [&](OWUIViewWrapper* w) { return w->initForUIView(view); });
}

bool OWUIViewWrapper::initForUIView(UIView* view) {
    if (!OWSprite::init()) return false;
    setUiItem(view);
    return true;
}

OWUIViewWrapper::~OWUIViewWrapper() { setUiItem(nullptr); }

void OWUIViewWrapper::setParent(OWNode* parent) {
    // A null parent means the node is being detached, so the view leaves its superview.
    if (!parent) {
        if (uiItem_) uiItem_->removeFromSuperview();
    } else if (uiItem_) {
        OWDirector* director = OWDirector::currentDirector();
        EAGLView* glView = director ? director->openGLView() : nullptr;
        // Without a director, GL view or window, the view is simply not added.
        if (OWWindow* window = glView ? glView->window() : nullptr) window->addSubview(uiItem_.get());
    }
    OWNode::setParent(parent);
}

void OWUIViewWrapper::updateUIViewTransform() {
    // The view system's y grows downward from the top of the screen.
    CGAffineTransform t = CGAffineTransformMakeTranslation(0, UIScreen::mainScreen()->bounds().size.height);
    // Each node in the chain, this one first, adds its anchor shift, position, rotation, scale and
    // anchor offset to the transform.
    for (OWNode* n = this; n; n = n->parent()) {
        const float r = n->rotation() * kDegreesToRadians;
        const CGPoint ap = n->anchorPointInPixels();
        if (!n->isRelativeAnchorPoint()) t = CGAffineTransformTranslate(t, ap.x, ap.y);
        const CGPoint p = n->position();
        if (OWNode* parent = n->parent()) {
            const float a = parent->rotation() * kDegreesToRadians;
            // The position is turned by the parent's rotation, and its y is negated for the
            // downward-growing view axis.
            t = CGAffineTransformTranslate(t, p.x * std::cos(a) + p.y * std::sin(a), p.x * std::sin(a) - p.y * std::cos(a));
        } else {
            t = CGAffineTransformTranslate(t, p.x, -p.y);
        }
        t = CGAffineTransformRotate(t, r);
        t = CGAffineTransformScale(t, n->scaleX(), n->scaleY());
        // Shifting back by the anchor makes the rotation and the scale pivot about the anchor
        // point.
        t = CGAffineTransformTranslate(t, -ap.x, -ap.y);
    }
    if (uiItem_) uiItem_->setTransform(t);
}

void OWUIViewWrapper::setVisible(bool visible) {
    OWSprite::setVisible(visible);
    if (uiItem_) uiItem_->setHidden(!visible);
}

void OWUIViewWrapper::setRotation(float degrees) {
    OWSprite::setRotation(degrees);
    updateUIViewTransform();
}

void OWUIViewWrapper::setScaleX(float s) {
    OWSprite::setScaleX(s);
    updateUIViewTransform();
}

void OWUIViewWrapper::setScaleY(float s) {
    OWSprite::setScaleY(s);
    updateUIViewTransform();
}

void OWUIViewWrapper::setOpacity(uint8_t opacity) {
    // Opacity 0..255 becomes alpha 0..1; for example, 128 gives about 0.502.
    if (uiItem_) uiItem_->setAlpha(static_cast<float>(opacity / 255.0));
    OWSprite::setOpacity(opacity);
}

void OWUIViewWrapper::setContentSize(CGSize size) {
    OWSprite::setContentSize(size);
    if (uiItem_) {
        // Frame and bounds both sit at zero origin, so the view's placement comes only from the
        // transform.
        uiItem_->setFrame(CGRectMake(0, 0, size.width, size.height));
        uiItem_->setBounds(CGRectMake(0, 0, size.width, size.height));
    }
}

void OWUIViewWrapper::setAnchorPoint(CGPoint anchor) {
    OWSprite::setAnchorPoint(anchor);
    updateUIViewTransform();
}

void OWUIViewWrapper::setPosition(CGPoint position) {
    OWSprite::setPosition(position);
    updateUIViewTransform();
}
