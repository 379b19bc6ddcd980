// The interval actions that change one property of their target over time.
#include <cmath>

#include "OWActionInterval.h"
#include "OWNode.h"
#include "OWRGBAProtocol.h"

namespace {

// Makes the difference lie in -180..180: one subtraction of 360 when above
// 180, one addition when below -180, in that order.
float shorterWay(float diff) {
    // Only one correction is made per side, so a difference of 340 becomes -20 and -200 becomes
    // 160, but 600 comes back as 240, still outside the range.
    if (diff > 180) diff -= 360;
    if (diff < -180) diff += 360;
    return diff;
}

// Truncates toward zero into an 8-bit channel; out-of-range values (easing
// overshoot, large tints) are clamped, and a value that is not a number gives 0.
uint8_t toChannel(float v) {
    // Written as a negated comparison because a NaN fails every comparison, so NaN and every
    // negative value both return 0.
    if (!(v >= 0)) return 0;
    if (v >= 255) return 255;
    // The cast through int truncates toward zero: 127.9 becomes 127.
    return static_cast<uint8_t>(static_cast<int>(v));
}

// Creates a T with new and hands it, together with the init callable, to owMake; every factory
// below builds its action through this helper.
template <class T, class Init>
T* make(Init&& init) {
    return owMake(new T, std::forward<Init>(init));
}

}  // namespace

// ----------------------------------------------------------------- rotation

OWRotateTo* OWRotateTo::actionWithDuration(owSeconds d, float angle) {
    return make<OWRotateTo>([&](OWRotateTo* a) { return a->initWithDuration(d, angle); });
}
bool OWRotateTo::initWithDuration(owSeconds d, float angle) {
    OWActionInterval::initWithDuration(d);
    // The goal angle is kept exactly as given; only the start angle is reduced at each start.
    dstAngle_ = angle;
    return true;
}
OWRotateTo* OWRotateTo::copy() const {
    // Copies call init directly on a plain new object instead of going through make, so the copy
    // is built from the stored creation values and is never passed to owMake.
    auto* a = new OWRotateTo;
    a->initWithDuration(duration_, dstAngle_);
    return a;
}
void OWRotateTo::startWithTarget(OWObject* target) {
    OWActionInterval::startWithTarget(target);
    // A target that is not an OWNode leaves node_ null, and update then does nothing for the whole
    // run.
    node_ = dynamic_cast<OWNode*>(target);
    if (!node_) return;
    // For example, a rotation of 730 gives 10 and -370 gives -10. With a goal of 350 and a start
    // of 10, the difference 340 becomes -20, so the node turns 20 degrees backwards to -10, the
    // same heading as 350.
    startAngle_ = std::fmod(node_->rotation(), 360.0f);  // keeps the rotation's sign
    diffAngle_ = shorterWay(dstAngle_ - startAngle_);
}
void OWRotateTo::update(owSeconds t) {
    // At t = 1 the rotation equals the goal only modulo 360, as in the -10 versus 350 case above.
    if (node_) node_->setRotation(startAngle_ + diffAngle_ * t);
}

OWRotateBy* OWRotateBy::actionWithDuration(owSeconds d, float angle) {
    return make<OWRotateBy>([&](OWRotateBy* a) { return a->initWithDuration(d, angle); });
}
bool OWRotateBy::initWithDuration(owSeconds d, float angle) {
    OWActionInterval::initWithDuration(d);
    angle_ = angle;
    return true;
}
OWRotateBy* OWRotateBy::copy() const {
    auto* a = new OWRotateBy;
    a->initWithDuration(duration_, angle_);
    return a;
}
void OWRotateBy::startWithTarget(OWObject* target) {
    OWActionInterval::startWithTarget(target);
    node_ = dynamic_cast<OWNode*>(target);
    // The start angle is not reduced, so a rotate-by restarted n times adds n times its angle in
    // total.
    if (node_) startAngle_ = node_->rotation();
}
void OWRotateBy::update(owSeconds t) {
    if (node_) node_->setRotation(startAngle_ + angle_ * t);
}
// The reverse keeps the duration and negates the angle, and it is built through the factory.
OWRotateBy* OWRotateBy::reverse() const { return actionWithDuration(duration_, -angle_); }

// ------------------------------------------------------------------- moving

OWMoveTo* OWMoveTo::actionWithDuration(owSeconds d, CGPoint position) {
    return make<OWMoveTo>([&](OWMoveTo* a) { return a->initWithDuration(d, position); });
}
bool OWMoveTo::initWithDuration(owSeconds d, CGPoint position) {
    OWActionInterval::initWithDuration(d);
    endPosition_ = position;
    return true;
}
OWMoveTo* OWMoveTo::copy() const {
    auto* a = new OWMoveTo;
    a->initWithDuration(duration_, endPosition_);
    return a;
}
void OWMoveTo::startWithTarget(OWObject* target) {
    OWActionInterval::startWithTarget(target);
    node_ = dynamic_cast<OWNode*>(target);
    if (!node_) return;
    startPosition_ = node_->position();
    // The delta is taken from the position at each start, so restarting the action when the node
    // is already at its goal gives a zero delta and no movement.
    delta_ = CGPointMake(endPosition_.x - startPosition_.x, endPosition_.y - startPosition_.y);
}
void OWMoveTo::update(owSeconds t) {
    if (node_) node_->setPosition(CGPointMake(startPosition_.x + delta_.x * t, startPosition_.y + delta_.y * t));
}

OWMoveBy* OWMoveBy::actionWithDuration(owSeconds d, CGPoint offset) {
    return make<OWMoveBy>([&](OWMoveBy* a) { return a->initWithDuration(d, offset); });
}
bool OWMoveBy::initWithDuration(owSeconds d, CGPoint offset) {
    OWActionInterval::initWithDuration(d);
    offset_ = offset;
    // delta_ is set here as well, so it holds the offset even before any start.
    delta_ = offset;
    return true;
}
OWMoveBy* OWMoveBy::copy() const {
    auto* a = new OWMoveBy;
    a->initWithDuration(duration_, offset_);
    return a;
}
void OWMoveBy::startWithTarget(OWObject* target) {
    OWMoveTo::startWithTarget(target);
    // OWMoveTo's start has just computed a delta toward endPosition_; it is overwritten here so
    // that every run moves by the stored offset from wherever the node is.
    delta_ = offset_;
}
OWMoveBy* OWMoveBy::reverse() const { return actionWithDuration(duration_, CGPointMake(-offset_.x, -offset_.y)); }

// --------------------------------------------------------------------- skew

OWSkewTo* OWSkewTo::actionWithDuration(owSeconds d, float skewX, float skewY) {
    return make<OWSkewTo>([&](OWSkewTo* a) { return a->initWithDuration(d, skewX, skewY); });
}
bool OWSkewTo::initWithDuration(owSeconds d, float skewX, float skewY) {
    OWActionInterval::initWithDuration(d);
    endSkewX_ = skewX;
    endSkewY_ = skewY;
    return true;
}
OWSkewTo* OWSkewTo::copy() const {
    auto* a = new OWSkewTo;
    a->initWithDuration(duration_, endSkewX_, endSkewY_);
    return a;
}
void OWSkewTo::startWithTarget(OWObject* target) {
    OWActionInterval::startWithTarget(target);
    node_ = dynamic_cast<OWNode*>(target);
    if (!node_) return;
    // The two axes use different moduli.
    startSkewX_ = std::fmod(node_->skewX(), 180.0f);
    // Both start angles keep the sign of the node's skew. For example, with a start skewX of 170
    // and a goal of -170, the difference -340 becomes 20, so the skew goes from 170 to 190.
    startSkewY_ = std::fmod(node_->skewY(), 360.0f);
    deltaX_ = shorterWay(endSkewX_ - startSkewX_);
    deltaY_ = shorterWay(endSkewY_ - startSkewY_);
}
void OWSkewTo::update(owSeconds t) {
    if (!node_) return;
    node_->setSkewX(startSkewX_ + deltaX_ * t);
    node_->setSkewY(startSkewY_ + deltaY_ * t);
}

OWSkewBy* OWSkewBy::actionWithDuration(owSeconds d, float deltaSkewX, float deltaSkewY) {
    return make<OWSkewBy>([&](OWSkewBy* a) { return a->initWithDuration(d, deltaSkewX, deltaSkewY); });
}
bool OWSkewBy::initWithDuration(owSeconds d, float deltaSkewX, float deltaSkewY) {
    // The base init stores the relative angles in endSkew_ as well; the shorter-way deltas that
    // start computes from them are then replaced.
    OWSkewTo::initWithDuration(d, deltaSkewX, deltaSkewY);
    skewX_ = deltaSkewX;
    skewY_ = deltaSkewY;
    return true;
}
OWSkewBy* OWSkewBy::copy() const {
    auto* a = new OWSkewBy;
    a->initWithDuration(duration_, skewX_, skewY_);
    return a;
}
void OWSkewBy::startWithTarget(OWObject* target) {
    // The start angles are still reduced by the base start: a node with skewX 200 starts a skew-by
    // of 30 from 20 and ends at 50.
    OWSkewTo::startWithTarget(target);
    // The relative angles stay as made; only the run's deltas change.
    deltaX_ = skewX_;
    deltaY_ = skewY_;
}
// The reverse keeps the duration and negates both relative angles.
OWSkewBy* OWSkewBy::reverse() const { return actionWithDuration(duration_, -skewX_, -skewY_); }

// -------------------------------------------------------------------- jumps

OWJumpBy* OWJumpBy::actionWithDuration(owSeconds d, CGPoint position, float height, unsigned jumps) {
    return make<OWJumpBy>([&](OWJumpBy* a) { return a->initWithDuration(d, position, height, jumps); });
}
bool OWJumpBy::initWithDuration(owSeconds d, CGPoint position, float height, unsigned jumps) {
    OWActionInterval::initWithDuration(d);
    position_ = position;
    // delta_ is set here too, so it already holds the offset before the first start.
    delta_ = position;
    height_ = height;
    jumps_ = jumps;
    return true;
}
OWJumpBy* OWJumpBy::copy() const {
    auto* a = new OWJumpBy;
    a->initWithDuration(duration_, position_, height_, jumps_);
    return a;
}
void OWJumpBy::startWithTarget(OWObject* target) {
    OWActionInterval::startWithTarget(target);
    node_ = dynamic_cast<OWNode*>(target);
    if (node_) startPosition_ = node_->position();
    // The run's offset is reset from the creation value at every start, even when the target is
    // not a node.
    delta_ = position_;
}
void OWJumpBy::update(owSeconds t) {
    if (!node_) return;
    // The arc adds height x 4 x f x (1 - f), f being the part of the current jump.
    float frac = std::fmod(t * static_cast<float>(jumps_), 1.0f);
    // Because fmod at t = 1 gives 0, the last step places the node exactly at start plus the
    // offset, with no arc left over.
    float y = delta_.y * t + (1 - frac) * (frac * (height_ * 4));
    float x = delta_.x * t;
    node_->setPosition(CGPointMake(startPosition_.x + x, startPosition_.y + y));
}
OWJumpBy* OWJumpBy::reverse() const {
    // The reverse keeps the height and jump count and negates the offset.
    return actionWithDuration(duration_, CGPointMake(-position_.x, -position_.y), height_, jumps_);
}

OWJumpTo* OWJumpTo::actionWithDuration(owSeconds d, CGPoint position, float height, unsigned jumps) {
    return make<OWJumpTo>([&](OWJumpTo* a) { return a->initWithDuration(d, position, height, jumps); });
}
OWJumpTo* OWJumpTo::copy() const {
    auto* a = new OWJumpTo;
    a->initWithDuration(duration_, position_, height_, jumps_);
    return a;
}
void OWJumpTo::startWithTarget(OWObject* target) {
    // The base start sets delta_ to position_, which here is the destination; the line after it
    // replaces that with the offset from the start position.
    OWJumpBy::startWithTarget(target);
    // The destination stays as made; the run's offset is computed from it.
    delta_ = CGPointMake(position_.x - startPosition_.x, position_.y - startPosition_.y);
}
OWJumpTo* OWJumpTo::reverse() const {
    return actionWithDuration(duration_, CGPointMake(-position_.x, -position_.y), height_, jumps_);
}

// ------------------------------------------------------------------- curves

namespace {
// One coordinate of the cubic curve from 0 through c1 and c2 to e.
float bezierAt(float e, float c1, float c2, float t) {
    // This is the cubic Bernstein form with the first point at 0. At t = 0.5 it gives e/8 + 3c1/8
    // + 3c2/8; t = 0 gives 0 and t = 1 gives e.
    return e * t * t * t + (3 * t * t * (1 - t) * c2 + 3 * t * (1 - t) * (1 - t) * c1);
}
CGPoint minus(CGPoint a, CGPoint b) { return CGPointMake(a.x - b.x, a.y - b.y); }
}  // namespace

OWBezierBy* OWBezierBy::actionWithDuration(owSeconds d, owBezierConfig config) {
    return make<OWBezierBy>([&](OWBezierBy* a) { return a->initWithDuration(d, config); });
}
bool OWBezierBy::initWithDuration(owSeconds d, owBezierConfig config) {
    OWActionInterval::initWithDuration(d);
    config_ = config;
    runConfig_ = config;
    return true;
}
OWBezierBy* OWBezierBy::copy() const {
    auto* a = new OWBezierBy;
    a->initWithDuration(duration_, config_);
    return a;
}
void OWBezierBy::startWithTarget(OWObject* target) {
    OWActionInterval::startWithTarget(target);
    node_ = dynamic_cast<OWNode*>(target);
    if (node_) startPosition_ = node_->position();
    // The run's offsets are reset to the creation values at every start, so the conversion done by
    // OWBezierTo never builds on a previous run.
    runConfig_ = config_;
}
void OWBezierBy::update(owSeconds t) {
    if (!node_) return;
    const owBezierConfig& c = runConfig_;
    float x = bezierAt(c.endPosition.x, c.controlPoint_1.x, c.controlPoint_2.x, t);
    float y = bezierAt(c.endPosition.y, c.controlPoint_1.y, c.controlPoint_2.y, t);
    node_->setPosition(CGPointMake(startPosition_.x + x, startPosition_.y + y));
}
OWBezierBy* OWBezierBy::reverse() const {
    owBezierConfig r;
    // Reversing the curve makes the old end the new origin: the new end is -e, and the controls
    // are c2 - e and c1 - e, swapped so that the same path is traced backwards.
    r.endPosition = CGPointMake(-config_.endPosition.x, -config_.endPosition.y);
    r.controlPoint_1 = minus(config_.controlPoint_2, config_.endPosition);
    r.controlPoint_2 = minus(config_.controlPoint_1, config_.endPosition);
    return actionWithDuration(duration_, r);
}

OWBezierTo* OWBezierTo::actionWithDuration(owSeconds d, owBezierConfig config) {
    return make<OWBezierTo>([&](OWBezierTo* a) { return a->initWithDuration(d, config); });
}
OWBezierTo* OWBezierTo::copy() const {
    auto* a = new OWBezierTo;
    a->initWithDuration(duration_, config_);
    return a;
}
void OWBezierTo::startWithTarget(OWObject* target) {
    // After the base start, startPosition_ holds the node's position. For example, an end of (100,
    // 50) from a start of (40, 20) gives a run offset of (60, 30).
    OWBezierBy::startWithTarget(target);
    // The absolute points stay as made; the run uses offsets from the start.
    runConfig_.endPosition = minus(config_.endPosition, startPosition_);
    runConfig_.controlPoint_1 = minus(config_.controlPoint_1, startPosition_);
    runConfig_.controlPoint_2 = minus(config_.controlPoint_2, startPosition_);
}
OWBezierTo* OWBezierTo::reverse() const {
    owBezierConfig r;
    r.endPosition = CGPointMake(-config_.endPosition.x, -config_.endPosition.y);
    r.controlPoint_1 = minus(config_.controlPoint_2, config_.endPosition);
    r.controlPoint_2 = minus(config_.controlPoint_1, config_.endPosition);
    return actionWithDuration(duration_, r);
}

// ------------------------------------------------------------------ scaling

OWScaleTo* OWScaleTo::actionWithDuration(owSeconds d, float scale) {
    return make<OWScaleTo>([&](OWScaleTo* a) { return a->initWithDuration(d, scale); });
}
OWScaleTo* OWScaleTo::actionWithDuration(owSeconds d, float scaleX, float scaleY) {
    return make<OWScaleTo>([&](OWScaleTo* a) { return a->initWithDuration(d, scaleX, scaleY); });
}
// A single factor applies to both axes.
bool OWScaleTo::initWithDuration(owSeconds d, float scale) { return initWithDuration(d, scale, scale); }
bool OWScaleTo::initWithDuration(owSeconds d, float scaleX, float scaleY) {
    OWActionInterval::initWithDuration(d);
    endScaleX_ = scaleX;
    endScaleY_ = scaleY;
    return true;
}
OWScaleTo* OWScaleTo::copy() const {
    auto* a = new OWScaleTo;
    a->initWithDuration(duration_, endScaleX_, endScaleY_);
    return a;
}
void OWScaleTo::startWithTarget(OWObject* target) {
    OWActionInterval::startWithTarget(target);
    node_ = dynamic_cast<OWNode*>(target);
    if (!node_) return;
    startScaleX_ = node_->scaleX();
    startScaleY_ = node_->scaleY();
    // For example, a scale of 2 going to 0.5 gives a delta of -1.5; restarting at the goal gives
    // 0.
    deltaX_ = endScaleX_ - startScaleX_;
    deltaY_ = endScaleY_ - startScaleY_;
}
void OWScaleTo::update(owSeconds t) {
    if (!node_) return;
    node_->setScaleX(startScaleX_ + deltaX_ * t);
    node_->setScaleY(startScaleY_ + deltaY_ * t);
}

OWScaleBy* OWScaleBy::actionWithDuration(owSeconds d, float scale) {
    return make<OWScaleBy>([&](OWScaleBy* a) { return a->initWithDuration(d, scale); });
}
OWScaleBy* OWScaleBy::actionWithDuration(owSeconds d, float scaleX, float scaleY) {
    return make<OWScaleBy>([&](OWScaleBy* a) { return a->initWithDuration(d, scaleX, scaleY); });
}
OWScaleBy* OWScaleBy::copy() const {
    auto* a = new OWScaleBy;
    a->initWithDuration(duration_, endScaleX_, endScaleY_);
    return a;
}
void OWScaleBy::startWithTarget(OWObject* target) {
    // The base start reads the node's current scale into startScale_. For example, a start of 2
    // with a factor of 1.5 gives a delta of 1 and ends at 3; a second run starts from 3 and ends
    // at 4.5.
    OWScaleTo::startWithTarget(target);
    // The end values are factors here.
    deltaX_ = startScaleX_ * endScaleX_ - startScaleX_;
    deltaY_ = startScaleY_ * endScaleY_ - startScaleY_;
}
OWScaleBy* OWScaleBy::reverse() const {
    // 1 / 0 would scale by infinity (and 0 x infinity is NaN).
    if (endScaleX_ == 0 || endScaleY_ == 0) return nullptr;
    // For example, factors of 2 and 4 reverse to 0.5 and 0.25.
    return actionWithDuration(duration_, 1 / endScaleX_, 1 / endScaleY_);
}

// -------------------------------------------------------------------- blink

OWBlink* OWBlink::actionWithDuration(owSeconds d, unsigned blinks) {
    return make<OWBlink>([&](OWBlink* a) { return a->initWithDuration(d, blinks); });
}
bool OWBlink::initWithDuration(owSeconds d, unsigned blinks) {
    OWActionInterval::initWithDuration(d);
    times_ = blinks;
    return true;
}
OWBlink* OWBlink::copy() const {
    auto* a = new OWBlink;
    a->initWithDuration(duration_, times_);
    return a;
}
void OWBlink::startWithTarget(OWObject* target) {
    OWActionInterval::startWithTarget(target);
    node_ = dynamic_cast<OWNode*>(target);
}
void OWBlink::update(owSeconds t) {
    // The isDone() check skips the step that ends the run, and zero blinks are skipped before the
    // division by times_ below.
    if (!node_ || isDone() || times_ == 0) return;
    float slice = 1.0f / static_cast<float>(times_);
    float m = std::fmod(t, slice);
    // For example, with 2 blinks the slice is 0.5. At t = 0.1, m is 0.1 and the node is hidden; at
    // t = 0.3, m is 0.3, above 0.25, and the node is shown.
    node_->setVisible(m > slice / 2);
}
// Blinking has no direction, so the reverse is a new blink with the same duration and count.
OWBlink* OWBlink::reverse() const { return actionWithDuration(duration_, times_); }

// ------------------------------------------------------------------- fading

OWFadeIn* OWFadeIn::actionWithDuration(owSeconds d) {
    // The init is qualified because fades have no init of their own and only the duration needs
    // setting.
    return make<OWFadeIn>([&](OWFadeIn* a) { return a->OWActionInterval::initWithDuration(d); });
}
OWFadeIn* OWFadeIn::copy() const {
    auto* a = new OWFadeIn;
    a->OWActionInterval::initWithDuration(duration_);
    return a;
}
void OWFadeIn::startWithTarget(OWObject* target) {
    OWActionInterval::startWithTarget(target);
    rgba_ = dynamic_cast<OWRGBAProtocol*>(target);
}
void OWFadeIn::update(owSeconds t) {
    // For example, t = 0.5 gives 127.5, which truncates to 127.
    if (rgba_) rgba_->setOpacity(toChannel(t * 255));
}
OWActionInterval* OWFadeIn::reverse() const { return OWFadeOut::actionWithDuration(duration_); }

OWFadeOut* OWFadeOut::actionWithDuration(owSeconds d) {
    return make<OWFadeOut>([&](OWFadeOut* a) { return a->OWActionInterval::initWithDuration(d); });
}
OWFadeOut* OWFadeOut::copy() const {
    auto* a = new OWFadeOut;
    a->OWActionInterval::initWithDuration(duration_);
    return a;
}
void OWFadeOut::startWithTarget(OWObject* target) {
    OWActionInterval::startWithTarget(target);
    rgba_ = dynamic_cast<OWRGBAProtocol*>(target);
}
void OWFadeOut::update(owSeconds t) {
    // For example, t = 0.25 gives 191.25, which becomes 191.
    if (rgba_) rgba_->setOpacity(toChannel((1 - t) * 255));
}
OWActionInterval* OWFadeOut::reverse() const { return OWFadeIn::actionWithDuration(duration_); }

OWFadeTo* OWFadeTo::actionWithDuration(owSeconds d, uint8_t opacity) {
    return make<OWFadeTo>([&](OWFadeTo* a) { return a->initWithDuration(d, opacity); });
}
bool OWFadeTo::initWithDuration(owSeconds d, uint8_t opacity) {
    OWActionInterval::initWithDuration(d);
    toOpacity_ = opacity;
    return true;
}
OWFadeTo* OWFadeTo::copy() const {
    auto* a = new OWFadeTo;
    a->initWithDuration(duration_, toOpacity_);
    return a;
}
void OWFadeTo::startWithTarget(OWObject* target) {
    OWActionInterval::startWithTarget(target);
    rgba_ = dynamic_cast<OWRGBAProtocol*>(target);
    // The starting opacity is read at each start, so a restart fades from wherever the opacity is
    // at that moment.
    if (rgba_) fromOpacity_ = rgba_->opacity();
}
void OWFadeTo::update(owSeconds t) {
    // The uint8_t values are promoted to int, so a fall is negative rather than wrapping: from 200
    // to 50 at t = 0.5 gives 200 - 150 x 0.5 = 125.
    if (rgba_) rgba_->setOpacity(toChannel(fromOpacity_ + (toOpacity_ - fromOpacity_) * t));
}

// ------------------------------------------------------------------ tinting

OWTintTo* OWTintTo::actionWithDuration(owSeconds d, uint8_t red, uint8_t green, uint8_t blue) {
    return make<OWTintTo>([&](OWTintTo* a) { return a->initWithDuration(d, red, green, blue); });
}
bool OWTintTo::initWithDuration(owSeconds d, uint8_t red, uint8_t green, uint8_t blue) {
    OWActionInterval::initWithDuration(d);
    to_ = owc3(red, green, blue);
    return true;
}
OWTintTo* OWTintTo::copy() const {
    auto* a = new OWTintTo;
    a->initWithDuration(duration_, to_.r, to_.g, to_.b);
    return a;
}
void OWTintTo::startWithTarget(OWObject* target) {
    OWActionInterval::startWithTarget(target);
    rgba_ = dynamic_cast<OWRGBAProtocol*>(target);
    // The starting colour is captured at each start, so every run tints from the colour current at
    // that moment.
    if (rgba_) from_ = rgba_->color();
}
void OWTintTo::update(owSeconds t) {
    if (!rgba_) return;
    // Each channel is interpolated on its own, and the int difference allows a channel to fall.
    rgba_->setColor(owc3(toChannel(from_.r + (to_.r - from_.r) * t), toChannel(from_.g + (to_.g - from_.g) * t),
                         toChannel(from_.b + (to_.b - from_.b) * t)));
}

OWTintBy* OWTintBy::actionWithDuration(owSeconds d, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue) {
    return make<OWTintBy>([&](OWTintBy* a) { return a->initWithDuration(d, deltaRed, deltaGreen, deltaBlue); });
}
bool OWTintBy::initWithDuration(owSeconds d, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue) {
    OWActionInterval::initWithDuration(d);
    deltaR_ = deltaRed;
    deltaG_ = deltaGreen;
    deltaB_ = deltaBlue;
    return true;
}
OWTintBy* OWTintBy::copy() const {
    auto* a = new OWTintBy;
    a->initWithDuration(duration_, deltaR_, deltaG_, deltaB_);
    return a;
}
void OWTintBy::startWithTarget(OWObject* target) {
    OWActionInterval::startWithTarget(target);
    rgba_ = dynamic_cast<OWRGBAProtocol*>(target);
    if (!rgba_) return;
    // The channels are held in int16_t, so adding a signed delta to them cannot wrap.
    owColor3B c = rgba_->color();
    fromR_ = c.r;
    fromG_ = c.g;
    fromB_ = c.b;
}
void OWTintBy::update(owSeconds t) {
    if (!rgba_) return;
    // For example, a red of 250 with a delta of 20 reaches 270 at t = 1 and is clamped to 255.
    rgba_->setColor(owc3(toChannel(fromR_ + deltaR_ * t), toChannel(fromG_ + deltaG_ * t), toChannel(fromB_ + deltaB_ * t)));
}
OWTintBy* OWTintBy::reverse() const {
    // The negated deltas are cast back to int16_t because unary minus promotes them to int.
    return actionWithDuration(duration_, static_cast<int16_t>(-deltaR_), static_cast<int16_t>(-deltaG_),
                              static_cast<int16_t>(-deltaB_));
}
