/*
 * Two instant mirroring actions: each stores a flag when initialised, applies it to a sprite
 * target when started, copies itself with the same flag and reverses to the negated flag.
 */
#include "OWSpriteActions.h"

#include "OWSprite.h"

OWFlipX* OWFlipX::actionWithFlipX(bool flipX) {
    return owMake(new OWFlipX, [&](OWFlipX* a) { return a->initWithFlipX(flipX); });
}
bool OWFlipX::initWithFlipX(bool flipX) {
    flipX_ = flipX;
    return true;
}
OWFlipX* OWFlipX::copy() const {
    auto* a = new OWFlipX;
    a->initWithFlipX(flipX_);
    return a;
}
void OWFlipX::startWithTarget(OWObject* target) {
    OWActionInstant::startWithTarget(target);
    // The base start still runs for any target, but for a target that is not an OWSprite the cast
    // gives null and nothing is mirrored.
    if (auto* sprite = dynamic_cast<OWSprite*>(target)) sprite->setFlipX(flipX_);
}
OWFiniteTimeAction* OWFlipX::reverse() const { return actionWithFlipX(!flipX_); }

OWFlipY* OWFlipY::actionWithFlipY(bool flipY) {
    return owMake(new OWFlipY, [&](OWFlipY* a) { return a->initWithFlipY(flipY); });
}
bool OWFlipY::initWithFlipY(bool flipY) {
    flipY_ = flipY;
    return true;
}
OWFlipY* OWFlipY::copy() const {
    auto* a = new OWFlipY;
    a->initWithFlipY(flipY_);
    return a;
}
void OWFlipY::startWithTarget(OWObject* target) {
    OWActionInstant::startWithTarget(target);
    if (auto* sprite = dynamic_cast<OWSprite*>(target)) sprite->setFlipY(flipY_);
}
OWFiniteTimeAction* OWFlipY::reverse() const { return actionWithFlipY(!flipY_); }
