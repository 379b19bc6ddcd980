/*
 * Implements the bouncing-ball picture on top of the base layer. The sheet's texture loads
 * asynchronously; its callback adds the ball once, places it from two random draws and launches it
 * towards the picture's middle. The stage's start and resume hooks schedule doStep at 1/60 s and
 * the pause hook unschedules it. A down on the ball sets isBallPopped_, which keeps the base
 * layer's touch handling away until the next down.
 */
#include "DGStageBounceBallLayer.h"

#include <algorithm>

#include "DGBounceBall.h"
#include "DGRandom.h"
#include "OWScrollLayer.h"
#include "OWSpriteFrame.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"

namespace {

constexpr const char* kSheet = "BounceBall.plist";
constexpr const char* kSheetTexture = "BounceBall.png";

// r mod (limit - size), the range held at 1 or more.
float drawInRange(uint32_t r, float limit, float size) {
    // Worked: a 60-pixel ball gives a range of 405 − 60 = 345, draws 0 to 344 and, after adding
    // 30, a centre from 30 to 374. A ball 405 or more wide gets range 1, so the draw is always 0.
    const auto range = std::max<int64_t>(1, static_cast<int64_t>(limit - size));
    return static_cast<float>(r % static_cast<uint64_t>(range));
}

}  // namespace

CGPoint DGBounceBallStart(uint32_t rx, uint32_t ry, CGSize ball) {
    return CGPointMake(drawInRange(rx, 405, ball.width) + ball.width / 2,
                       drawInRange(ry, 546, ball.height) + ball.height / 2);
}

CGPoint DGBounceBallLaunchVelocity(CGPoint p) {
    // Quarters of the 485 × 655 picture, top edge given: top-left moves right-down, top-right
    // left-down, bottom-left right-up.
    if (rectContainsTouchPoint(CGRect{{0, 655}, {242, 327}}, p)) return CGPointMake(80, -80);
    if (rectContainsTouchPoint(CGRect{{242, 655}, {242, 327}}, p)) return CGPointMake(-80, -80);
    if (rectContainsTouchPoint(CGRect{{0, 327}, {242, 327}}, p)) return CGPointMake(80, 80);
    // Any point in none of the three rects, including the bottom-right quarter, moves left-up.
    return CGPointMake(-80, 80);
}

DGStageBounceBallLayer* DGStageBounceBallLayer::layerWithSize(CGSize size, CGPoint offset, OWSprite* sprite) {
    return owMake(new DGStageBounceBallLayer,
                  [&](DGStageBounceBallLayer* l) { return l->initWithSize(size, offset, sprite); });
}

bool DGStageBounceBallLayer::initWithSize(CGSize size, CGPoint offset, OWSprite* sprite) {
    if (!DGStageBaseLayer::initWithSize(size, offset, sprite)) return false;
    isBallPopped_ = false;
    OWTextureCache::sharedTextureCache()->addImageAsync(
        kSheetTexture, this, owCallFuncO(DGStageBounceBallLayer::loadBounceBallResAsync));
    return true;
}

DGStageBounceBallLayer::~DGStageBounceBallLayer() {
    OWSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFramesFromFile(kSheet);
    OWTextureCache::sharedTextureCache()->removeTextureForKey(kSheetTexture);
}

void DGStageBounceBallLayer::loadBounceBallResAsync(OWObject* loaded) {
    // Ignores a callback without a texture, and any later callback once the ball exists.
    if (!dynamic_cast<OWTexture2D*>(loaded) || bounceBallLayer_) return;
    DGBounceBall* ball = DGBounceBall::ballWithType(DGBounceBall::kTypeBall);
    if (!ball) return;
    addChild(ball, kZBall);
    bounceBallLayer_ = ball;
    const CGSize px = ball->contentSizeInPixels();
    // x is drawn before y, in a fixed order, so a given stage seed yields the same start.
    const uint32_t rx = DGRandom::next();
    const uint32_t ry = DGRandom::next();
    const CGPoint start = DGBounceBallStart(rx, ry, px);
    ball->setPositionInPixels(start);
    ball->setVelocity(DGBounceBallLaunchVelocity(start));
}

void DGStageBounceBallLayer::doStep(owSeconds dt) {
    // Before the sheet loads there is no ball and a step does nothing.
    if (bounceBallLayer_) bounceBallLayer_->move(dt);
}

void DGStageBounceBallLayer::startSomeWorksIfNeed() {
    schedule(owSelector(DGStageBounceBallLayer::doStep), kStepInterval);
}

void DGStageBounceBallLayer::resumeSomeWorksIfNeed() {
    schedule(owSelector(DGStageBounceBallLayer::doStep), kStepInterval);
}

void DGStageBounceBallLayer::pauseSomeWorksIfNeed() { unschedule(owSelector(DGStageBounceBallLayer::doStep)); }

void DGStageBounceBallLayer::owTouchesBegan(const UITouchSet& touches, UIEvent* event) {
    // Cleared on every down so an earlier pop cannot swallow this gesture. Only the first touch is
    // tested against the ball. A hit returns before the base down, so no start point is recorded.
    isBallPopped_ = false;
    if (touches.empty()) return;
    CGPoint p;
    const bool outside = getTouchPoint(p, touches.front());
    if (!outside && bounceBallLayer_ && rectContainsTouchPoint(bounceBallLayer_->rect(), p)) {
        isBallPopped_ = true;
        return;
    }
    DGStageBaseLayer::owTouchesBegan(touches, event);
}

void DGStageBounceBallLayer::owTouchesMoved(const UITouchSet& touches, UIEvent* event) {
    // The flag lasts until the next down, so a popped gesture's moves and up never reach the base
    // layer.
    if (!isBallPopped_) DGStageBaseLayer::owTouchesMoved(touches, event);
}

void DGStageBounceBallLayer::owTouchesEnded(const UITouchSet& touches, UIEvent* event) {
    if (!isBallPopped_) DGStageBaseLayer::owTouchesEnded(touches, event);
}
