// A node that leaves a fading textured trail behind it as it moves: every
// frame it samples its own world position and, once it has moved farther
// than a threshold from the last sample, adds a point to its ribbon, which
// it keeps aligned with world space (as long as its ancestors only
// translate).
#pragma once

#include <string>

#include "OWNode.h"
#include "OWRibbon.h"
#include "OWTextureProtocol.h"

class OWMotionStreak : public OWNode, public OWTextureProtocol {
public:
    // A new autoreleased streak, or nullptr.
    static OWMotionStreak* streakWithFade(float fade, float minSeg, const std::string& image, float width,
                                          float length, owColor4B color);

    OWMotionStreak() = default;
    // fade: seconds a point takes to fade out; minSeg: distance (points) to
    // move before a new point; image: texture path; width: strip width;
    // length: texture length along the strip.
    bool initWithFade(float fade, float minSeg, const std::string& image, float width, float length,
                      owColor4B color);
    std::string className() const override { return "OWMotionStreak"; }

    void update(owSeconds dt) override;

    OWTexture2D* texture() const override { return ribbon_ ? ribbon_->texture() : nullptr; }
    void setTexture(OWTexture2D* texture) override {
        if (ribbon_) ribbon_->setTexture(texture);
    }
    owBlendFunc blendFunc() const override { return ribbon_ ? ribbon_->blendFunc() : owBlendFunc{}; }
    void setBlendFunc(owBlendFunc b) override {
        if (ribbon_) ribbon_->setBlendFunc(b);
    }
    OWRibbon* ribbon() const { return ribbon_; }

protected:
    OWRibbon* ribbon_ = nullptr;  // held by the child list
    float segThreshold_ = 0;
    float width_ = 0;
    CGPoint lastLocation_;
};
