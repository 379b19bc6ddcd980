/*
 * Implements the base action, two wrappers around an interval action, and the follow action.
 * OWAction::startWithTarget records the target and original target, while the base step and update
 * only print a note to stderr. OWRepeatForever and OWSpeed hold an inner interval action and pass
 * start and step on to it. OWRepeatForever restarts the inner action when it ends; OWSpeed scales
 * each frame's time. OWFollow moves the node running it so that the followed node appears at the
 * screen centre, optionally clamped to limits worked out once from a world rectangle.
 */
#include "OWAction.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "OWActionInterval.h"
#include "OWDirector.h"
#include "OWNode.h"

// ---------------------------------------------------------------- OWAction

OWAction* OWAction::action() { return owAutorelease(new OWAction); }

OWAction::~OWAction() = default;

// Anything past 255 characters is cut off by snprintf.
std::string OWAction::description() const {
    char buf[256];
    std::snprintf(buf, sizeof buf, "<%s = %p | Tag = %i>", className().c_str(), static_cast<const void*>(this), tag_);
    return buf;
}

OWAction* OWAction::copy() const {
    auto* a = new OWAction;
    a->setTag(tag_);
    return a;
}

void OWAction::startWithTarget(OWObject* target) {
    originalTarget_ = target;
    target_ = target;
}

void OWAction::stop() { target_ = nullptr; }

// A plain action reports done at once, so in the manager's cycle it ends after its first frame.
bool OWAction::isDone() const { return true; }

void OWAction::step(owSeconds) { std::fprintf(stderr, "[Action step]. override me\n"); }

void OWAction::update(owSeconds) { std::fprintf(stderr, "[Action update]. override me\n"); }

// ------------------------------------------------------ OWFiniteTimeAction

OWFiniteTimeAction* OWFiniteTimeAction::reverse() const { return nullptr; }

// Duration and tag are carried over; the target is not, so the copy is unstarted.
OWFiniteTimeAction* OWFiniteTimeAction::copy() const {
    auto* a = new OWFiniteTimeAction;
    a->setTag(tag_);
    a->duration_ = duration_;
    return a;
}

// --------------------------------------------------------- OWRepeatForever

OWRepeatForever* OWRepeatForever::actionWithAction(OWActionInterval* action) {
    return owMake(new OWRepeatForever, [&](OWRepeatForever* a) { return a->initWithAction(action); });
}

bool OWRepeatForever::initWithAction(OWActionInterval* action) {
    // Without an inner action there is nothing to repeat: refuse.
    if (!action) return false;
    innerAction_ = action;
    return true;
}

OWRepeatForever* OWRepeatForever::copy() const {
    auto* a = new OWRepeatForever;
    // copy() hands back a +1 reference; the owRelease below gives it up once innerAction_ holds
    // the copy. The new wrapper keeps tag -1.
    OWActionInterval* inner = innerAction_ ? innerAction_->copy() : nullptr;
    a->innerAction_ = inner;
    owRelease(inner);
    return a;
}

void OWRepeatForever::startWithTarget(OWObject* target) {
    OWAction::startWithTarget(target);
    if (innerAction_) innerAction_->startWithTarget(target);
}

void OWRepeatForever::step(owSeconds dt) {
    if (!innerAction_) return;
    innerAction_->step(dt);
    if (innerAction_->isDone()) {
        // With dt 0.1, duration 1 and an inner elapsed time of 1.08 after the step, diff is 0.1 +
        // 1 - 1.08 = 0.02.
        owSeconds diff = dt + innerAction_->duration() - innerAction_->elapsed();
        innerAction_->startWithTarget(target_);
        // The first step after a start counts nothing: the frame that ends a
        // run leaves the target in the inner action's starting state.
        innerAction_->step(diff);
    }
}

// Never done, so the manager never ends it by itself; it runs until it is removed.
bool OWRepeatForever::isDone() const { return false; }

OWRepeatForever* OWRepeatForever::reverse() const {
    if (!innerAction_) return nullptr;
    // This is nullptr when the inner action has no reverse or its reverse is not an interval
    // action. Either way, no wrapper is made.
    auto* r = dynamic_cast<OWActionInterval*>(innerAction_->reverse());
    return r ? actionWithAction(r) : nullptr;
}

OWActionInterval* OWRepeatForever::innerAction() const { return innerAction_.get(); }
void OWRepeatForever::setInnerAction(OWActionInterval* action) { innerAction_ = action; }

// ------------------------------------------------------------------ OWSpeed

OWSpeed* OWSpeed::actionWithAction(OWActionInterval* action, float speed) {
    return owMake(new OWSpeed, [&](OWSpeed* a) { return a->initWithAction(action, speed); });
}

bool OWSpeed::initWithAction(OWActionInterval* action, float speed) {
    if (!action) return false;
    innerAction_ = action;
    // At init a non-finite speed falls back to 1, whereas setSpeed keeps the old value.
    speed_ = std::isfinite(speed) ? speed : 1.0f;
    return true;
}

OWSpeed* OWSpeed::copy() const {
    auto* a = new OWSpeed;
    OWActionInterval* inner = innerAction_ ? innerAction_->copy() : nullptr;
    a->innerAction_ = inner;
    owRelease(inner);
    a->speed_ = speed_;
    return a;
}

void OWSpeed::startWithTarget(OWObject* target) {
    OWAction::startWithTarget(target);
    if (innerAction_) innerAction_->startWithTarget(target);
}

// The inner action is stopped first, then the base clears this action's target.
void OWSpeed::stop() {
    if (innerAction_) innerAction_->stop();
    OWAction::stop();
}

void OWSpeed::step(owSeconds dt) {
    // With speed 2 and dt 0.016, the inner action advances by 0.032. A negative finite speed
    // passes a negative time.
    if (innerAction_) innerAction_->step(dt * speed_);
}

// Without an inner action, the wrapper counts as done.
bool OWSpeed::isDone() const { return innerAction_ ? innerAction_->isDone() : true; }

OWSpeed* OWSpeed::reverse() const {
    if (!innerAction_) return nullptr;
    auto* r = dynamic_cast<OWActionInterval*>(innerAction_->reverse());
    return r ? actionWithAction(r, speed_) : nullptr;
}

void OWSpeed::setSpeed(float speed) {
    if (std::isfinite(speed)) speed_ = speed;
}

OWActionInterval* OWSpeed::innerAction() const { return innerAction_.get(); }
void OWSpeed::setInnerAction(OWActionInterval* action) { innerAction_ = action; }

// ------------------------------------------------------------------ OWFollow

OWFollow* OWFollow::actionWithTarget(OWNode* followedNode) {
    return owMake(new OWFollow, [&](OWFollow* a) { return a->initWithTarget(followedNode); });
}

OWFollow* OWFollow::actionWithTarget(OWNode* followedNode, CGRect rect) {
    return owMake(new OWFollow, [&](OWFollow* a) { return a->initWithTarget(followedNode, rect); });
}

bool OWFollow::initWithTarget(OWNode* followedNode) {
    if (!followedNode) return false;
    followedNode_ = followedNode;
    boundarySet_ = false;
    boundaryFullyCovered_ = false;
    // The window size is read only here, so a later size change is not seen. For a 480x320 window,
    // halfScreenSize_ is (240, 160).
    CGSize win = OWDirector::sharedDirector()->winSize();
    fullScreenSize_ = CGPointMake(win.width, win.height);
    halfScreenSize_ = CGPointMake(win.width * 0.5f, win.height * 0.5f);
    return true;
}

bool OWFollow::initWithTarget(OWNode* followedNode, CGRect rect) {
    if (!initWithTarget(followedNode)) return false;
    boundarySet_ = true;
    boundaryFullyCovered_ = false;

    // These are limits on the moving node's position. For a 480x320 screen and the world (0, 0,
    // 960, 640): left -480, right 0, top 0, bottom -320.
    leftBoundary_ = fullScreenSize_.x - (rect.origin.x + rect.size.width);
    rightBoundary_ = -rect.origin.x;
    topBoundary_ = -rect.origin.y;
    bottomBoundary_ = fullScreenSize_.y - (rect.origin.y + rect.size.height);

    // A world narrower (or lower) than the screen collapses to its middle.
    if (!(leftBoundary_ <= rightBoundary_)) leftBoundary_ = rightBoundary_ = (leftBoundary_ + rightBoundary_) / 2;
    // For the world (0, 0, 400, 320) on 480x320, left is 80 and right is 0, so both collapse to
    // 40. Top and bottom are both 0.
    if (!(bottomBoundary_ <= topBoundary_)) topBoundary_ = bottomBoundary_ = (topBoundary_ + bottomBoundary_) / 2;
    // In that example both axes collapse, so the flag is set and step never moves the node.
    if (topBoundary_ == bottomBoundary_ && leftBoundary_ == rightBoundary_) boundaryFullyCovered_ = true;
    return true;
}

OWFollow::~OWFollow() = default;

OWFollow* OWFollow::copy() const {
    auto* a = new OWFollow;
    a->followedNode_ = followedNode_;
    a->boundarySet_ = boundarySet_;
    a->boundaryFullyCovered_ = boundaryFullyCovered_;
    a->halfScreenSize_ = halfScreenSize_;
    a->fullScreenSize_ = fullScreenSize_;
    a->leftBoundary_ = leftBoundary_;
    a->rightBoundary_ = rightBoundary_;
    a->topBoundary_ = topBoundary_;
    a->bottomBoundary_ = bottomBoundary_;
    return a;
}

namespace {
// Clamps with the smaller limit as the lower end.
float clampBetween(float v, float a, float b) {
    // Swapping lets the limits be passed in either order.
    if (a > b) std::swap(a, b);
    return v < a ? a : (v > b ? b : v);
}
}  // namespace

void OWFollow::step(owSeconds) {
    // Nothing happens unless the running target is a node and a followed node exists.
    auto* node = dynamic_cast<OWNode*>(target_);
    if (!node || !followedNode_) return;
    if (boundarySet_) {
        // A fully covered world leaves the node where it is.
        if (boundaryFullyCovered_) return;
        CGPoint p = followedNode_->position();
        // With half size (240, 160), a followed node at (300, 100) and the limits above, x = -60
        // stays inside [-480, 0], and y = 60 is clamped to 0.
        node->setPosition(CGPointMake(clampBetween(halfScreenSize_.x - p.x, leftBoundary_, rightBoundary_),
                                      clampBetween(halfScreenSize_.y - p.y, bottomBoundary_, topBoundary_)));
    } else {
        CGPoint p = followedNode_->position();
        node->setPosition(CGPointMake(halfScreenSize_.x - p.x, halfScreenSize_.y - p.y));
    }
}

// The action also ends when the followed node is gone.
bool OWFollow::isDone() const { return !followedNode_ || !followedNode_->isRunning(); }

void OWFollow::stop() {
    target_ = nullptr;
    OWAction::stop();
}

OWNode* OWFollow::followedNode() const { return followedNode_.get(); }
