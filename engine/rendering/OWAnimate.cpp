/*
 * Builds and runs OWAnimate actions. Each factory hands an init lambda to owMake, and every init
 * path ends in initWithDuration, which stores the animation and the restore flag. startWithTarget
 * remembers the sprite's displayed frame when restoring is on, update turns the elapsed fraction
 * into a frame index, and stop shows the remembered frame again before the base stop runs. reverse
 * builds a fresh animation from copied frames in reverse order.
 */
#include "OWAnimate.h"

#include <vector>

#include "OWSprite.h"
#include "OWSpriteFrame.h"

OWAnimate* OWAnimate::actionWithAnimation(OWAnimation* animation) {
    return owMake(new OWAnimate, [&](OWAnimate* a) { return a->initWithAnimation(animation); });
}

OWAnimate* OWAnimate::actionWithAnimation(OWAnimation* animation, bool restoreOriginalFrame) {
    return owMake(new OWAnimate, [&](OWAnimate* a) { return a->initWithAnimation(animation, restoreOriginalFrame); });
}

OWAnimate* OWAnimate::actionWithDuration(owSeconds d, OWAnimation* animation, bool restoreOriginalFrame) {
    return owMake(new OWAnimate,
                  [&](OWAnimate* a) { return a->initWithDuration(d, animation, restoreOriginalFrame); });
}

bool OWAnimate::initWithAnimation(OWAnimation* animation) { return initWithAnimation(animation, true); }

bool OWAnimate::initWithAnimation(OWAnimation* animation, bool restoreOriginalFrame) {
    if (!animation) return false;
    // The duration is the frame count times the delay, so 8 frames at 0.1 s give 0.8 s; an
    // animation with no frames gives 0.
    const auto d = static_cast<owSeconds>(static_cast<float>(animation->frames().size()) * animation->delay());
    return initWithDuration(d, animation, restoreOriginalFrame);
}

bool OWAnimate::initWithDuration(owSeconds d, OWAnimation* animation, bool restoreOriginalFrame) {
    if (!animation) return false;
    if (!OWActionInterval::initWithDuration(d)) return false;
    restoreOriginalFrame_ = restoreOriginalFrame;
    animation_ = animation;
    // Drops any frame remembered from an earlier run of this object.
    origFrame_ = nullptr;
    return true;
}

OWAnimate* OWAnimate::copy() const {
    auto* a = new OWAnimate;
    a->initWithDuration(duration_, animation_.get(), restoreOriginalFrame_);
    return a;
}

void OWAnimate::startWithTarget(OWObject* target) {
    OWActionInterval::startWithTarget(target);
    // Cleared first, so a frame remembered from an earlier run is never restored when this target
    // is not a sprite or restoring is off.
    origFrame_ = nullptr;
    if (restoreOriginalFrame_) {
        if (auto* sprite = dynamic_cast<OWSprite*>(target)) origFrame_ = sprite->displayedFrame();
    }
}

void OWAnimate::stop() {
    // origFrame_ is set only when restoring was on and the target was a sprite at start, so other
    // targets are left untouched here.
    if (restoreOriginalFrame_ && origFrame_) {
        if (auto* sprite = dynamic_cast<OWSprite*>(target_)) sprite->setDisplayFrame(origFrame_.get());
    }
    OWActionInterval::stop();
}

void OWAnimate::update(owSeconds t) {
    auto* sprite = dynamic_cast<OWSprite*>(target_);
    if (!animation_) return;
    const auto& frames = animation_->frames();
    const std::size_t n = frames.size();
    if (!sprite || n == 0) return;
    // The integer part of t x n, kept in 0 .. n - 1 (also for t outside 0..1 or not a number).
    const float f = t * static_cast<float>(n);
    std::size_t i = 0;
    // Example: with n = 4 and t = 0.6, f = 2.4 and i = 2. At t = 1, f = 4 is clamped to 3. With t
    // negative or NaN, both tests fail and i stays 0.
    if (f >= static_cast<float>(n)) i = n - 1;
    else if (f > 0) i = static_cast<std::size_t>(f);
    OWSpriteFrame* frame = frames[i].get();
    // The frame is set only when it differs, so the many updates inside one frame's span do no
    // repeated work.
    if (!sprite->isFrameDisplayed(frame)) sprite->setDisplayFrame(frame);
}

OWAnimate* OWAnimate::reverse() const {
    if (!animation_) return nullptr;
    std::vector<OWRef<OWSpriteFrame>> copies;
    std::vector<OWSpriteFrame*> reversed;
    const auto& frames = animation_->frames();
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        // Each copy is held in `copies` while animationWithFrames runs, because the raw pointers
        // in `reversed` point at these objects.
        copies.push_back(OWRef<OWSpriteFrame>::adopt((*it)->copy()));
        reversed.push_back(copies.back().get());
    }
    OWAnimation* animation = OWAnimation::animationWithFrames(reversed, animation_->delay());
    // The stored duration_ is reused rather than recomputed from the frames, so a custom duration
    // carries over to the reverse.
    return actionWithDuration(duration_, animation, restoreOriginalFrame_);
}
