/*
 * Wraps a spot sprite as a tappable item. The sprite is placed at a pixel position with its
 * bottom-left corner as anchor. selected() reports the tap to a target and selector while the item
 * is enabled. Items are built only through itemWithSpot; plain init always fails.
 */
#include "DGSpotItemObject.h"

#include <cstdio>

DGSpotItemObject* DGSpotItemObject::itemWithSpot(OWSprite* spot, OWObject* target, OWSelectorCallFuncN selector,
                                                 const std::string& sound, CGPoint position, int32_t bindIndex) {
    return owMake(new DGSpotItemObject, [&](DGSpotItemObject* item) {
        return item->initWithSpot(spot, target, selector, sound, position, bindIndex);
    });
}

bool DGSpotItemObject::init() {
    std::fprintf(stderr, "DGSpotItemObject: init is not supported, an item is made with its spot\n");
    return false;
}

bool DGSpotItemObject::initWithSpot(OWSprite* spot, OWObject* target, OWSelectorCallFuncN selector,
                                    const std::string& sound, CGPoint position, int32_t bindIndex) {
    (void)sound;
    if (!spot || !OWLayer::init()) return false;
    isEnabled_ = true;
    setBindIndex(bindIndex);
    spotSprite_ = spot;
    spot->setAnchorPoint(CGPointMake(0, 0));
    spot->setPositionInPixels(position);
    // The callback is stored only when target and selector are both given; otherwise selected()
    // does nothing.
    if (target && selector) {
        target_ = target;
        selector_ = selector;
    }
    addChild(spot);
    return true;
}

void DGSpotItemObject::selected() {
    if (isEnabled_ && target_ && selector_) (target_->*selector_)(this);
}

CGRect DGSpotItemObject::getBoundingRect() const {
    const CGPoint p = spotSprite_->positionInPixels();
    const CGSize s = spotSprite_->contentSizeInPixels();
    // The y grows upward, so the rect's origin is the sprite's top-left corner, as in
    // DGJigSawPiece::touchRect.
    return CGRectMake(p.x, p.y + s.height, s.width, s.height);
}
