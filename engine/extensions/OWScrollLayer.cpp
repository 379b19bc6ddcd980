/*
 * Lays out the given layers side by side, one scrollWidth_ apart, draws page dots over them, and
 * turns touches into page changes. A touch begins by recording its start point and starting a
 * per-frame timer. A move past minimumTouchLengthToSlide_ switches the layer to sliding, takes the
 * touch from every other handler and drags the row with the finger. At the end the row settles on
 * the next, previous or same page; a touch that never moved is read as a tap on one of three zones
 * instead. currentScreen_ counts from 1 and is shared by drawing, dragging and tap handling.
 */
#include "OWScrollLayer.h"

#include <cmath>
#include <cstdio>

#include "OWActionInterval.h"
#include "OWDirector.h"
#include "OWDrawingPrimitives.h"
#include "OWTouchDispatcher.h"
#include "OWTouchHandler.h"
#include "UIDevice.h"

namespace {

// Values of state_: a touch starts idle and turns sliding once it moves past the slide threshold.
enum { kStateIdle = 0, kStateSliding = 1 };

bool isTablet() { return UIDevice::currentDevice()->isTablet(); }

// The tap zones as (left, top, width, height), y upward, in tap coordinates.
const CGRect kPreviousZone = CGRectMake(-180.5f, 564.5f, 361, 361);
const CGRect kNextZone = CGRectMake(843.5f, 564.5f, 361, 361);
const CGRect kIconZone = CGRectMake(331.5f, 564.5f, 361, 361);

}  // namespace

// For example, with kIconZone the point (500, 400) is inside: 331.5 ≤ 500 ≤ 692.5 and 564.5 - 361
// = 203.5 ≤ 400 ≤ 564.5.
bool rectContainsTouchPoint(CGRect r, CGPoint p) {
    const float left = r.origin.x, top = r.origin.y;
    return left <= p.x && p.x <= left + r.size.width && top - r.size.height <= p.y && p.y <= top;
}

OWScrollLayer* OWScrollLayer::nodeWithLayers(const std::vector<OWLayer*>& layers, int32_t widthOffset,
                                             int32_t currentScreen, int32_t sceneType) {
    return owMake(new OWScrollLayer, [&](OWScrollLayer* l) {
        return l->initWithLayers(layers, widthOffset, currentScreen, sceneType);
    });
}

bool OWScrollLayer::initWithLayers(const std::vector<OWLayer*>& layers, int32_t widthOffset, int32_t currentScreen,
                                   int32_t sceneType) {
    if (!OWLayer::init()) return false;
    OWAssert(!layers.empty(), "OWScrollLayer#initWithLayers:widthOffset: you must provide at least one layer!");
    setIsTouchEnabled(true);
    const float winWidth = OWDirector::sharedDirector()->winSizeInPixels().width;
    // A 960-pixel-wide window or a tablet gives 1, anything else 0.5. scrollWidth_ is divided by
    // it, so a 480-pixel-wide window with widthOffset 0 gives scrollWidth_ 960.
    retinaScaleSize_ = (winWidth == 960 || isTablet()) ? 1.0f : 0.5f;
    minimumTouchLengthToSlide_ = 3;
    minimumTouchLengthToChangePage_ = 6;
    showPagesIndicator_ = true;
    sceneType_ = sceneType;
    isMoved_ = false;
    scrollWidth_ = (winWidth - float(widthOffset)) / retinaScaleSize_;
    int32_t i = 0;
    // Each layer's tag is its index from 0. Page n (counted from 1) sits at (n - 1) *
    // scrollWidth_, so showing it puts this layer at (1 - n) * scrollWidth_.
    for (OWLayer* l : layers) {
        l->setAnchorPoint(CGPointZero);
        l->setPositionInPixels(CGPointMake(float(i) * scrollWidth_, 0));
        addChild(l, 1, i);
        ++i;
    }
    totalScreens_ = int32_t(layers.size());
    // A page outside the list is taken as the nearest one, so the dots never read past it.
    currentScreen_ = std::max(1, std::min(currentScreen, totalScreens_));
    // The row is moved only for a page in range. For 3 layers and currentScreen 5, currentScreen_
    // becomes 3 but the row stays at 0.
    if (currentScreen >= 1 && currentScreen <= totalScreens_)
        setPositionInPixels(CGPointMake(float(1 - currentScreen) * scrollWidth_, 0));
    return true;
}

void OWScrollLayer::registerWithTouchDispatcher() {
    OWTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, -129, false);
}

// Dots are 16 apart and centred on the content width, then divided by the scale. For 3 pages,
// width 320 and scale 0.5, x is 288, 320 and 352; a height of 480 gives y = ceil(480 / 8 / 0.5) =
// 120.
std::vector<CGPoint> OWScrollLayer::pageDotPositions() const {
    const CGSize size = contentSize();
    const float s = retinaScaleSize_;
    std::vector<CGPoint> dots;
    for (int32_t i = 0; i < totalScreens_; ++i)
        dots.push_back(CGPointMake((size.width / 2 + (float(i) - float(totalScreens_ - 1) / 2) * 16) / s,
                                   std::ceil(size.height / 8 / s)));
    return dots;
}

void OWScrollLayer::visit() {
    OWLayer::visit();
    // The guard ensures dots[currentScreen_ - 1] below is read only when there is at least one
    // page.
    if (!showPagesIndicator_ || totalScreens_ < 1) return;
    const std::vector<CGPoint> dots = pageDotPositions();
    glEnable(GL_POINT_SMOOTH);
    // Blending is restored to its earlier state; point smoothing is switched off in every case.
    const GLboolean blendWasOn = glIsEnabled(GL_BLEND);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPointSize(6 * owContentScaleFactor);
    // sceneType 1 draws every dot blue and any other value draws them pink; the current page's dot
    // is then drawn again in white.
    if (sceneType_ == 1) glColor4ub(86, 188, 254, 255);
    else glColor4ub(234, 80, 172, 255);
    owDrawPointArray(dots.data(), uint32_t(dots.size()));
    glColor4ub(255, 255, 255, 255);
    owDrawSinglePoint(dots[size_t(currentScreen_ - 1)]);
    glPointSize(1);
    glDisable(GL_POINT_SMOOTH);
    if (!blendWasOn) glDisable(GL_BLEND);
}

// The MoveTo target is in points, while the rest of this file sets positions in pixels. On a
// tablet the target is -x. Otherwise, on a 480-wide phone (scale 0.5, scrollWidth_ 960), page 2
// gives 960 * -0.5 / 0.5 = -960.
void OWScrollLayer::moveToPage(int32_t page, float) {
    const float x = scrollWidth_ * float(page - 1);
    const float target = isTablet() ? -x : x * -0.5f / retinaScaleSize_;
    runAction(OWMoveTo::actionWithDuration(0.3f, CGPointMake(target, 0)));
    currentScreen_ = page;
}

// Adds the touch to the claimed set of this layer's own targeted handler. It does nothing when the
// dispatcher holds no handler for this layer.
void OWScrollLayer::claimTouch(UITouch* touch) {
    for (OWTouchHandler* h : owEach<OWTouchHandler>(OWTouchDispatcher::sharedDispatcher()->targetedHandlers())) {
        auto* handler = dynamic_cast<OWTargetedTouchHandler*>(h);
        if (handler && handler->delegate() == this) {
            handler->claimedTouches().addObject(touch);
            return;
        }
    }
}

// Cancelling first tells every handler that the touch ended; claiming it again afterwards keeps
// this layer's own handler tracking it.
void OWScrollLayer::cancelAndStoleTouch(UITouch* touch, UIEvent* event) {
    OWTouchDispatcher::sharedDispatcher()->touchesCancelled(UITouchSet{touch}, event);
    claimTouch(touch);
}

void OWScrollLayer::countTouchDelay(owSeconds dt) { touchDelay_ += dt; }

CGPoint OWScrollLayer::touchPointGL(UITouch* touch) const {
    return OWDirector::sharedDirector()->convertToGL(touch->locationInView(touch->view()));
}

// Every touch is accepted, and all per-touch state is reset here.
bool OWScrollLayer::owTouchBegan(UITouch* touch, UIEvent*) {
    startPoint_ = touchPointGL(touch);
    startSwipe_ = startPoint_.x;
    touchDelay_ = 0;
    isMoved_ = false;
    schedule(owSelector(OWScrollLayer::countTouchDelay));
    state_ = kStateIdle;
    return true;
}

void OWScrollLayer::owTouchMoved(UITouch* touch, UIEvent* event) {
    const float x = touchPointGL(touch).x;
    isMoved_ = true;
    // Once sliding starts, startSwipe_ moves to the current x, so the drag begins from zero
    // offset. With threshold 3, a touch from 100 to 104 starts sliding with no jump.
    if (state_ != kStateSliding && std::fabs(x - startSwipe_) >= minimumTouchLengthToSlide_) {
        state_ = kStateSliding;
        startSwipe_ = x;
        cancelAndStoleTouch(touch, event);
    }
    if (state_ == kStateSliding)
        setPositionInPixels(CGPointMake(float(1 - currentScreen_) * scrollWidth_ + (x - startSwipe_), 0));
}

void OWScrollLayer::owTouchEnded(UITouch* touch, UIEvent*) {
    CGPoint p = touchPointGL(touch);
    if (isMoved_) {
        unschedule(owSelector(OWScrollLayer::countTouchDelay));
        // The end x is truncated first. With m = 6 and startSwipe_ = 200, an end at 190.7 gives d
        // = -10, so the next page is chosen if there is one; otherwise the row returns to the
        // current page.
        const float d = float(int(p.x)) - startSwipe_;
        const float m = minimumTouchLengthToChangePage_;
        const float speed = std::fabs(p.x - startPoint_.x);
        if (d < -m && currentScreen_ + 1 <= totalScreens_) moveToPage(currentScreen_ + 1, speed);
        else if (d > m && currentScreen_ - 1 >= 1) moveToPage(currentScreen_ - 1, speed);
        else moveToPage(currentScreen_, speed);
    } else {
        // On phones the tap is doubled into the zones' coordinates; on tablets it is compared as
        // it is.
        if (!isTablet()) p = CGPointMake(p.x * 2, p.y * 2);
        // The zones do not overlap. Previous works only from page 2 and next only before the last
        // page.
        if (currentScreen_ >= 2 && rectContainsTouchPoint(kPreviousZone, p)) {
            moveToPage(currentScreen_ - 1, 150);
        } else if (currentScreen_ < totalScreens_ && rectContainsTouchPoint(kNextZone, p)) {
            moveToPage(currentScreen_ + 1, 150);
        } else if (rectContainsTouchPoint(kIconZone, p)) {
            if (auto* owner = dynamic_cast<OWScrollLayerParent*>(parent_)) owner->iconSelectedCallback(currentScreen_);
            else std::fprintf(stderr, "OWScrollLayer: the parent does not take page taps\n");
        }
    }
    isMoved_ = false;
}
