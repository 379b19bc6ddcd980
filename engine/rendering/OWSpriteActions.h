// Instant actions that mirror a sprite: their effect happens when they start.
// On a target that is not a sprite they do nothing.
#pragma once

#include "OWActionInstant.h"

// Sets the sprite's horizontal mirroring. Reverse: the opposite value.
class OWFlipX : public OWActionInstant {
public:
    static OWFlipX* actionWithFlipX(bool flipX);
    bool initWithFlipX(bool flipX);
    OWFlipX* copy() const override;
    void startWithTarget(OWObject* target) override;
    OWFiniteTimeAction* reverse() const override;
    bool flipX() const { return flipX_; }

private:
    bool flipX_ = false;
};

// Sets the sprite's vertical mirroring. Reverse: the opposite value.
class OWFlipY : public OWActionInstant {
public:
    static OWFlipY* actionWithFlipY(bool flipY);
    bool initWithFlipY(bool flipY);
    OWFlipY* copy() const override;
    void startWithTarget(OWObject* target) override;
    OWFiniteTimeAction* reverse() const override;
    bool flipY() const { return flipY_; }

private:
    bool flipY_ = false;
};
