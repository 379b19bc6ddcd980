/*
 * Builds a node that owns one ribbon child and, from an update scheduled every frame, feeds that
 * ribbon the node's world position each time it has moved past the threshold. The update is
 * scheduled only after the ribbon is created and added, so update() can use ribbon_ without a
 * check.
 */
#include "OWMotionStreak.h"

#include "OWPointExtension.h"

OWMotionStreak* OWMotionStreak::streakWithFade(float fade, float minSeg, const std::string& image, float width,
                                               float length, owColor4B color) {
    return owMake(new OWMotionStreak,
                  [&](OWMotionStreak* s) { return s->initWithFade(fade, minSeg, image, width, length, color); });
}

bool OWMotionStreak::initWithFade(float fade, float minSeg, const std::string& image, float width, float length,
                                  owColor4B color) {
    if (!OWNode::init()) return false;
    segThreshold_ = minSeg;
    width_ = width;
    // Starting at the origin means the first point is added only once the node's world position
    // lies farther than minSeg from (0, 0).
    lastLocation_ = CGPointZero;
    OWRibbon* ribbon = OWRibbon::ribbonWithWidth(width, image, length, color, fade);
    if (!ribbon) return false;
    ribbon_ = ribbon;
    addChild(ribbon);
    schedule(owSelector(OWMotionStreak::update), 0);
    return true;
}

void OWMotionStreak::update(owSeconds dt) {
    const CGPoint wp = convertToWorldSpace(CGPointZero);
    // Moving the ribbon by minus the node's world position cancels the node's own translation, so
    // points stored in world coordinates draw where they were sampled.
    ribbon_->setPosition(CGPointMake(-wp.x, -wp.y));
    if (owpDistance(wp, lastLocation_) > segThreshold_) {
        ribbon_->addPointAt(wp, width_);
        lastLocation_ = wp;
    }
    ribbon_->update(dt);
}
