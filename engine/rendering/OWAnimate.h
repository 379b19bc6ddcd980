// Plays an animation on a sprite: over the duration, frame i of n is shown
// from t = i / n on (the last one from (n - 1) / n), set only when it changes.
// When restoring, stopping shows again the frame the sprite showed at start.
// On a target that is not a sprite, or with an animation without frames, the
// action runs for its duration and changes nothing.
#pragma once

#include "OWActionInterval.h"

class OWAnimation;
class OWSpriteFrame;

class OWAnimate : public OWActionInterval {
public:
    // Duration = frame count x the animation's delay; restores the original frame.
    static OWAnimate* actionWithAnimation(OWAnimation* animation);
    static OWAnimate* actionWithAnimation(OWAnimation* animation, bool restoreOriginalFrame);
    static OWAnimate* actionWithDuration(owSeconds d, OWAnimation* animation, bool restoreOriginalFrame);

    // Each refuses a null animation.
    bool initWithAnimation(OWAnimation* animation);
    bool initWithAnimation(OWAnimation* animation, bool restoreOriginalFrame);
    using OWActionInterval::initWithDuration;
    bool initWithDuration(owSeconds d, OWAnimation* animation, bool restoreOriginalFrame);

    // Shares the animation (not copied).
    OWAnimate* copy() const override;
    void startWithTarget(OWObject* target) override;
    void stop() override;
    void update(owSeconds t) override;
    // The frames (copies) in reverse order with the same delay, duration and
    // restore flag; nullptr once the animation was set to nullptr.
    OWAnimate* reverse() const override;

    OWAnimation* animation() const { return animation_.get(); }
    void setAnimation(OWAnimation* animation) { animation_ = animation; }
    bool restoreOriginalFrame() const { return restoreOriginalFrame_; }

private:
    OWRef<OWAnimation> animation_;
    OWRef<OWSpriteFrame> origFrame_;
    bool restoreOriginalFrame_ = false;
};
