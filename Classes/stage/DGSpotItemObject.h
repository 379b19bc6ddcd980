// One tappable difference of a picture: the spot's sprite placed at its pixel
// position inside the picture, its bind index (which difference of the level
// it is, the same on both pictures), whether it can still be found, and the
// stage's call-back for a find.
#pragma once

#include <cstdint>
#include <string>

#include "OWLayer.h"
#include "OWSprite.h"

class DGSpotItemObject : public OWLayer {
public:
    // A new autoreleased item (nullptr without a sprite). The sprite is
    // anchored at its bottom-left corner and placed at `position` (pixels of
    // the picture). With a target and a selector, `selected` calls the
    // selector on the target with the item. The sound name is not used.
    static DGSpotItemObject* itemWithSpot(OWSprite* spot, OWObject* target, OWSelectorCallFuncN selector,
                                          const std::string& sound, CGPoint position, int32_t bindIndex);
    bool initWithSpot(OWSprite* spot, OWObject* target, OWSelectorCallFuncN selector, const std::string& sound,
                      CGPoint position, int32_t bindIndex);
    // An item needs its spot: plain initialisation is refused.
    bool init() override;

    // Calls the call-back while the item is enabled.
    void selected();

    // The spot's exact box in picture pixels as (left, top, width, height),
    // y upward: the sprite's pixel position and its size in pixels.
    CGRect getBoundingRect() const;

    bool isEnabled() const { return isEnabled_; }
    void setIsEnabled(bool enabled) { isEnabled_ = enabled; }
    // Kept in 8 bits, unsigned: a package holds up to 255 spots.
    int32_t bindIndex() const { return bindIndex_; }
    void setBindIndex(int32_t index) { bindIndex_ = static_cast<uint8_t>(index); }
    OWSprite* spotSprite() const { return spotSprite_.get(); }
    void setSpotSprite(OWSprite* sprite) { spotSprite_ = sprite; }

    std::string className() const override { return "DGSpotItemObject"; }

private:
    bool isEnabled_ = true;
    uint8_t bindIndex_ = 0;
    OWRef<OWSprite> spotSprite_;
    OWObject* target_ = nullptr;  // the stage, which outlives its items
    OWSelectorCallFuncN selector_ = nullptr;
};
