/*
 * Shows a clipped window onto a container node. Children added to the view go into the container,
 * and scrolling or zooming moves or scales that container. One finger drags it within
 * minInset_..maxInset_, which are the content's limits widened by kBounceMargin of the view size.
 * Two fingers pinch-zoom, and the mouse wheel zooms about the pointer. After a drag,
 * deaccelerateScrolling glides the container each frame, and relocateContainer then animates it
 * back inside the content's limits. computeInsets must run after the view size, content size or
 * scale changes, because dragging and gliding clamp against its results.
 */
#include "OWScrollView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWDirector.h"
#include "OWMenu.h"
#include "OWMouseWheel.h"
#include "OWTouchDispatcher.h"

namespace {

constexpr float kBounceMargin = 0.3f;      // of the view size, past the content's edges
constexpr float kDeceleration = 0.95f;     // glide speed kept from one frame to the next
constexpr float kMenuScrollThreshold = 5;  // points a drag step must exceed to mark menus
constexpr owSeconds kAnimationDuration = 0.25f;
constexpr float kWheelZoomStep = 1.1f;     // zoom factor of one wheel notch

// Clamps each axis on its own. When min exceeds max the result is min: a view 100 high over
// content 60 high has min.y 40 and max.y 0, so y becomes 40 and the content's top lines up with
// the view's top.
CGPoint clampPoint(CGPoint p, CGPoint min, CGPoint max) {
    return CGPointMake(std::max(min.x, std::min(p.x, max.x)), std::max(min.y, std::min(p.y, max.y)));
}

float length(CGPoint p) { return std::sqrt(p.x * p.x + p.y * p.y); }

CGPoint worldLocation(UITouch* touch) {
    return OWDirector::sharedDirector()->convertToGL(touch->locationInView(touch->view()));
}

}  // namespace

OWScrollView* OWScrollView::viewWithViewSize(CGSize size) { return viewWithViewSize(size, nullptr); }

// With a null container, initWithViewSize makes a new OWLayer to serve as one.
OWScrollView* OWScrollView::viewWithViewSize(CGSize size, OWNode* container) {
    return owMake(new OWScrollView, [&](OWScrollView* v) { return v->initWithViewSize(size, container); });
}

// Always asserts and fails; a view must be made through initWithViewSize.
bool OWScrollView::init() {
    OWAssert(false, "OWScrollView: DO NOT initialize OWScrollView directly.");
    return false;
}

bool OWScrollView::initWithViewSize(CGSize size, OWNode* container) {
    if (!OWLayer::init()) return false;
    container_ = container;
    // setViewSize runs before any default container exists, and computeInsets returns early
    // without one. The container's content size below is set on the container directly, so the
    // insets are first worked out by a later setContentSize, a new view size or a zoom.
    setViewSize(size);
    if (!container_) container_ = OWLayer::node();
    setIsTouchEnabled(true);
    touches_.clear();
    delegate_ = nullptr;
    bounces_ = true;
    clipsToBounds_ = true;
    container_->setContentSize(CGSizeZero);
    direction_ = OWScrollViewDirectionVertical;
    container_->setPosition(CGPointZero);
    touchLength_ = 0;
    // This goes through the overridden addChild, which adds the container to the layer itself
    // rather than into the container.
    addChild(container_.get(), 0, container_->tag());
    // With minScale_ and maxScale_ both 1, every zoom is clamped to 1 until they change.
    minScale_ = maxScale_ = 1.0f;
    return true;
}

void OWScrollView::registerWithTouchDispatcher() {
    OWTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, 0, false);
}

// Disabling drops every tracked touch and the drag flags, so re-enabling never resumes a
// half-finished gesture.
void OWScrollView::setIsTouchEnabled(bool enabled) {
    OWLayer::setIsTouchEnabled(enabled);
    if (!enabled) {
        isDragging_ = false;
        touchMoved_ = false;
        touches_.clear();
    }
}

// Maps the view into the container's space by undoing the offset and zoom. An offset of (-200, 0),
// zoom 2 and view 320x480 give (100, 0, 160, 240). The test fits nodes whose parent is the
// container.
bool OWScrollView::isNodeVisible(OWNode* node) {
    const CGPoint offset = contentOffset();
    const float zoom = zoomScale();
    const CGRect viewRect = CGRectMake(-offset.x / zoom, -offset.y / zoom, viewSize_.width / zoom,
                                       viewSize_.height / zoom);
    return CGRectIntersectsRect(viewRect, node->boundingBox());
}

// Pauses the container, then each pausable child; resume goes in the opposite order.
void OWScrollView::pause(OWObject* sender) {
    container_->pauseSchedulerAndActions();
    for (OWNode* child : owEach<OWNode>(container_->children()))
        if (auto* p = dynamic_cast<OWPausable*>(child)) p->pause(sender);
}

void OWScrollView::resume(OWObject* sender) {
    for (OWNode* child : owEach<OWNode>(container_->children()))
        if (auto* p = dynamic_cast<OWPausable*>(child)) p->resume(sender);
    container_->resumeSchedulerAndActions();
}

// ---- Offset ----

void OWScrollView::setContentOffset(CGPoint offset, bool animated) {
    // The animated path does no clamping. The immediate path clamps only when bouncing is off, and
    // tells the delegate of every offset it sets.
    if (animated) return setContentOffsetInDuration(offset, kAnimationDuration);
    if (!bounces_) offset = clampPoint(offset, minContainerOffset(), maxContainerOffset());
    container_->setPosition(offset);
    if (delegate_) delegate_->scrollViewDidScroll(this);
}

// The trailing call ends the per-frame delegate notices started by the schedule below.
void OWScrollView::setContentOffsetInDuration(CGPoint offset, owSeconds d) {
    container_->runAction(OWSequence::actions(
        OWMoveTo::actionWithDuration(d, offset),
        OWCallFuncN::actionWithTarget(this, owCallFuncN(OWScrollView::stoppedAnimatedScroll))));
    schedule(owSelector(OWScrollView::performedAnimatedScroll));
}

void OWScrollView::performedAnimatedScroll(owSeconds) {
    // A new drag stops the per-frame notices.
    if (isDragging_) {
        unschedule(owSelector(OWScrollView::performedAnimatedScroll));
        return;
    }
    if (delegate_) delegate_->scrollViewDidScroll(this);
}

void OWScrollView::stoppedAnimatedScroll(OWObject*) { unschedule(owSelector(OWScrollView::performedAnimatedScroll)); }

CGPoint OWScrollView::contentOffset() const { return container_->position(); }

// ---- Zoom ----

float OWScrollView::zoomScale() const { return container_->scale(); }

void OWScrollView::setZoomScale(float s) {
    if (container_->scale() == s) return;
    // The pivot is touchPoint_ while a pinch distance is recorded, else the view's centre in world
    // space.
    zoomAbout(s, touchLength_ != 0
                     ? touchPoint_
                     : convertToWorldSpace(CGPointMake(viewSize_.width * 0.5f, viewSize_.height * 0.5f)));
}

// Finds the content point under centre before scaling, clamps the scale to [minScale_, maxScale_],
// then shifts the container so that point stays under centre. At position (0, 0), going from scale
// 1 to 2 about (100, 100) moves that point to (200, 200), so the new offset is (-100, -100).
// Insets are recomputed for the new scale before the offset is set.
void OWScrollView::zoomAbout(float s, CGPoint centre) {
    const CGPoint content = container_->convertToNodeSpace(centre);
    container_->setScale(std::max(minScale_, std::min(maxScale_, s)));
    const CGPoint moved = container_->convertToWorldSpace(content);
    if (delegate_) delegate_->scrollViewDidZoom(this);
    computeInsets();
    const CGPoint pos = container_->position();
    setContentOffset(CGPointMake(centre.x - moved.x + pos.x, centre.y - moved.y + pos.y));
}

void OWScrollView::setZoomScale(float s, bool animated) {
    if (animated) setZoomScaleInDuration(s, kAnimationDuration);
    else setZoomScale(s);
}

void OWScrollView::setZoomScaleInDuration(float s, owSeconds d) {
    if (d > 0) {
        // The tween drives the "zoomScale" key, which setValueForKey turns into setZoomScale on
        // each step. There is no tween when the scale already equals s.
        if (container_->scale() != s) runAction(OWActionTween::actionWithDuration(d, "zoomScale", container_->scale(), s));
    } else {
        setZoomScale(s);
    }
}

void OWScrollView::onEnter() {
    OWLayer::onEnter();
    // The wheel zooms about the pointer, as a pinch would about the fingers.
    wheelToken_ = OWMouseWheel::addHandler([this](float steps, CGPoint location) {
        if (!visible_ || !isTouchEnabled()) return false;
        const CGPoint world = OWDirector::sharedDirector()->convertToGL(location);
        if (!insideView(world)) return false;
        const float s = container_->scale() * std::pow(kWheelZoomStep, steps);
        if (container_->scale() != s) zoomAbout(s, world);
        return true;
    });
}

void OWScrollView::onExit() {
    OWMouseWheel::removeHandler(wheelToken_);
    wheelToken_ = 0;
    OWLayer::onExit();
}

bool OWScrollView::setValueForKey(float value, const std::string& key) {
    // Only the key the zoom tween uses is handled.
    if (key != "zoomScale") return false;
    setZoomScale(value);
    return true;
}

// ---- Size and insets ----

void OWScrollView::setViewSize(CGSize size) {
    // An equal size returns before recomputing the insets.
    if (size == viewSize_) return;
    viewSize_ = size;
    computeInsets();
}

// A view of 320x480 over content of 320x960 at scale 1 gives limits (0, -480) to (0, 0); margins
// of 96 and 144 widen these to (-96, -624) and (96, 144).
void OWScrollView::computeInsets() {
    if (!container_) return;
    const CGPoint max = maxContainerOffset(), min = minContainerOffset();
    maxInset_ = CGPointMake(max.x + viewSize_.width * kBounceMargin, max.y + viewSize_.height * kBounceMargin);
    minInset_ = CGPointMake(min.x - viewSize_.width * kBounceMargin, min.y - viewSize_.height * kBounceMargin);
}

// At offset zero the content's bottom-left sits on the view's bottom-left.
CGPoint OWScrollView::maxContainerOffset() const { return CGPointZero; }

// The lowest offset puts the scaled content's far edges on the view's far edges.
CGPoint OWScrollView::minContainerOffset() const {
    const CGSize c = container_->contentSize();
    return CGPointMake(viewSize_.width - c.width * container_->scaleX(),
                       viewSize_.height - c.height * container_->scaleY());
}

// Clamps only along the scroll direction, and moves the container only when it lies outside.
void OWScrollView::relocateContainer(bool animated) {
    const CGPoint pos = container_->position();
    const CGPoint min = minContainerOffset(), max = maxContainerOffset();
    CGPoint target = pos;
    if (direction_ == OWScrollViewDirectionHorizontal || direction_ == OWScrollViewDirectionBoth)
        target.x = std::max(min.x, std::min(target.x, max.x));
    if (direction_ == OWScrollViewDirectionVertical || direction_ == OWScrollViewDirectionBoth)
        target.y = std::max(min.y, std::min(target.y, max.y));
    if (target.x != pos.x || target.y != pos.y) setContentOffset(target, animated);
}

// Each frame adds scrollDistance_ to the position and clamps it to the insets, or to the content's
// limits when bouncing is off. The velocity is then corrected by the clamp and multiplied by 0.95.
// Without clamping a step of 10 becomes 9.5, and after 45 frames it is under 1. The glide stops
// then or at any limit, and the container is then animated back inside.
void OWScrollView::deaccelerateScrolling(owSeconds) {
    if (isDragging_) {
        unschedule(owSelector(OWScrollView::deaccelerateScrolling));
        return;
    }
    CGPoint pos = container_->position();
    pos = CGPointMake(pos.x + scrollDistance_.x, pos.y + scrollDistance_.y);
    const CGPoint min = bounces_ ? minInset_ : minContainerOffset();
    const CGPoint max = bounces_ ? maxInset_ : maxContainerOffset();
    const CGPoint clamped = clampPoint(pos, min, max);
    scrollDistance_ = CGPointMake((scrollDistance_.x - (clamped.x - pos.x)) * kDeceleration,
                                  (scrollDistance_.y - (clamped.y - pos.y)) * kDeceleration);
    setContentOffset(clamped);
    if (scrollDistance_.x * scrollDistance_.x + scrollDistance_.y * scrollDistance_.y <= 1 || clamped.x == max.x ||
        clamped.x == min.x || clamped.y == max.y || clamped.y == min.y) {
        unschedule(owSelector(OWScrollView::deaccelerateScrolling));
        relocateContainer(true);
    }
}

// Ignored, so the anchor stays as OWLayer set it.
void OWScrollView::setAnchorPoint(CGPoint) {}

void OWScrollView::layoutChildren() { relocateContainer(false); }

CGSize OWScrollView::contentSize() const { return container_ ? container_->contentSize() : CGSizeZero; }

// Before a container exists this sets the layer's own size; after that it sets the container's
// size and recomputes the insets.
void OWScrollView::setContentSize(CGSize size) {
    if (!container_) return OWLayer::setContentSize(size);
    container_->setContentSize(size);
    computeInsets();
}

void OWScrollView::addChild(OWNode* child, int32_t z, int32_t tag) {
    if (!child) return;
    // A zero anchor with relative anchoring makes each child's position its bottom-left corner.
    child->setIsRelativeAnchorPoint(true);
    child->setAnchorPoint(CGPointZero);
    if (child == container_.get()) OWLayer::addChild(child, z, tag);
    else container_->addChild(child, z, tag);
}

// ---- Drawing ----

void OWScrollView::beforeDraw() {
    if (!clipsToBounds_) return;
    // The scissor rectangle is in pixels: position and view size are multiplied by 4 in a
    // 960-pixel-wide window, otherwise by 2. Position (10, 20) and view 300x200 at 960 give (40,
    // 80, 1200, 800).
    const float f = OWDirector::sharedDirector()->winSizeInPixels().width == 960 ? 4.0f : 2.0f;
    glEnable(GL_SCISSOR_TEST);
    const CGPoint p = position();
    glScissor(GLint(f * p.x), GLint(f * p.y), GLsizei(f * viewSize_.width), GLsizei(f * viewSize_.height));
}

void OWScrollView::afterDraw(OWNode*) {
    if (clipsToBounds_) glDisable(GL_SCISSOR_TEST);
}

void OWScrollView::enableAllMenu(bool enabled) {
    // Only menus directly under the child tagged kOWScrollViewMenuHolderTag are affected; without
    // that holder nothing changes.
    OWNode* holder = container_->getChildByTag(kOWScrollViewMenuHolderTag);
    if (!holder) return;
    for (OWNode* child : owEach<OWNode>(holder->children()))
        if (auto* menu = dynamic_cast<OWMenu*>(child)) menu->setIsTouchEnabled(enabled);
}

void OWScrollView::setMenusScrolling(bool scrolling) {
    OWNode* holder = container_->getChildByTag(kOWScrollViewMenuHolderTag);
    if (!holder) return;
    for (OWNode* child : owEach<OWNode>(holder->children()))
        if (auto* menu = dynamic_cast<OWMenu*>(child)) menu->setIsSwScrollNow(scrolling);
}

// ---- Touches ----

bool OWScrollView::tracks(const UITouch* touch) const {
    return std::any_of(touches_.begin(), touches_.end(), [&](const OWRef<UITouch>& t) { return t.get() == touch; });
}

void OWScrollView::forget(const UITouch* touch) {
    // Removes every entry for this touch.
    touches_.erase(std::remove_if(touches_.begin(), touches_.end(),
                                  [&](const OWRef<UITouch>& t) { return t.get() == touch; }),
                   touches_.end());
}

bool OWScrollView::insideView(CGPoint world) const {
    const CGPoint p = position();
    // Compares world coordinates with the view's position and size, edges included.
    return world.x >= p.x && world.x <= p.x + viewSize_.width && world.y >= p.y && world.y <= p.y + viewSize_.height;
}

bool OWScrollView::owTouchBegan(UITouch* touch, UIEvent*) {
    // A touch is refused when the view is hidden, when more than two are tracked, after the
    // current gesture has moved, or when it lands outside the view.
    if (!visible_ || touches_.size() > 2 || touchMoved_) return false;
    if (!insideView(worldLocation(touch))) return false;
    if (!tracks(touch)) touches_.emplace_back(touch);
    if (touches_.size() == 1) {
        touchPoint_ = convertTouchToNodeSpace(touch);
        touchMoved_ = false;
        isDragging_ = true;
        scrollDistance_ = CGPointZero;
        touchLength_ = 0;
    } else if (touches_.size() == 2) {
        const CGPoint a = convertTouchToNodeSpace(touches_[0].get()), b = convertTouchToNodeSpace(touches_[1].get());
        touchPoint_ = CGPointMake((a.x + b.x) / 2, (a.y + b.y) / 2);
        const CGPoint ca = container_->convertTouchToNodeSpace(touches_[0].get());
        const CGPoint cb = container_->convertTouchToNodeSpace(touches_[1].get());
        touchLength_ = length(CGPointMake(ca.x - cb.x, ca.y - cb.y));
        isDragging_ = false;
    }
    return true;
}

void OWScrollView::owTouchMoved(UITouch* touch, UIEvent*) {
    if (!visible_ || !tracks(touch)) return;
    if (touches_.size() == 1 && isDragging_) {
        touchMoved_ = true;
        const CGPoint now = convertTouchToNodeSpace(touches_[0].get());
        const CGPoint raw = CGPointMake(now.x - touchPoint_.x, now.y - touchPoint_.y);
        // touchPoint_ is updated before the inside test, so a finger that leaves the view and
        // comes back does not jump.
        touchPoint_ = now;
        if (!insideView(convertToWorldSpace(now))) return;
        CGPoint step = raw;
        if (direction_ == OWScrollViewDirectionHorizontal) step.y = 0;
        else if (direction_ == OWScrollViewDirectionVertical) step.x = 0;
        const CGPoint pos = container_->position();
        const CGPoint moved = CGPointMake(pos.x + step.x, pos.y + step.y);
        // The step is zeroed on the locked axis and the position is clamped to the insets.
        // scrollDistance_ is then worked out from the step and the clamp's correction, and it
        // seeds the glide.
        const CGPoint clamped = clampPoint(moved, minInset_, maxInset_);
        scrollDistance_ = CGPointMake(step.x - (clamped.x - moved.x), step.y - (clamped.y - moved.y));
        setContentOffset(clamped);
        if (length(raw) > kMenuScrollThreshold) setMenusScrolling(true);
    } else if (touches_.size() == 2 && !isDragging_) {
        touchMoved_ = true;
        const CGPoint a = container_->convertTouchToNodeSpace(touches_[0].get());
        const CGPoint b = container_->convertTouchToNodeSpace(touches_[1].get());
        // New scale = current finger distance × zoomScale / starting distance. The positive-length
        // guard avoids dividing by zero when both fingers began at the same point.
        if (touchLength_ > 0) setZoomScale(length(CGPointMake(a.x - b.x, a.y - b.y)) * zoomScale() / touchLength_);
    }
}

void OWScrollView::owTouchEnded(UITouch* touch, UIEvent*) {
    if (!visible_) {
        forget(touch);
        return;
    }
    // A tracked touch that moved starts the glide. A hidden view only forgets the touch and leaves
    // the flags and menus as they are.
    if (tracks(touch)) {
        if (touchMoved_) schedule(owSelector(OWScrollView::deaccelerateScrolling));
        forget(touch);
    }
    if (touches_.empty()) {
        isDragging_ = false;
        touchMoved_ = false;
    }
    setMenusScrolling(false);
}

// Unlike an end, a cancel never starts a glide.
void OWScrollView::owTouchCancelled(UITouch* touch, UIEvent*) {
    forget(touch);
    if (!visible_) return;
    if (touches_.empty()) {
        isDragging_ = false;
        touchMoved_ = false;
    }
    setMenusScrolling(false);
}
