// A menu item that shrinks or grows while pressed and clicks. It draws its
// images itself (they are not its children): the normal image, and for a
// two-state item a toggle image shown instead after each activation.
#pragma once

#include <cstdint>

#include "OWMenuItem.h"
#include "OWRGBAProtocol.h"

// The tag of the press scaling action.
inline constexpr int32_t kDGMenuItemScalePressTag = static_cast<int32_t>(0xC0C03019u);
// Press scaling time, in seconds.
inline constexpr float kDGMenuItemScalePressTime = 0.07f;

class DGMenuItemScale : public OWMenuItem, public OWRGBAProtocol {
public:
    // Press factor 1.25.
    static DGMenuItemScale* itemFromNormalSprite(OWNode* normal, OWNode* toggle, OWObject* target,
                                                 OWSelectorCallFuncN selector, const char* sound);
    static DGMenuItemScale* itemFromNormalSprite(OWNode* normal, OWNode* toggle, OWObject* target,
                                                 OWSelectorCallFuncN selector, const char* sound,
                                                 float pressScaleSize);
    // `sound` is an effect file played on press (nullptr: none); the name is
    // not copied and must outlive the item (the game passes its sound table).
    bool initFromNormalSprite(OWNode* normal, OWNode* toggle, OWObject* target, OWSelectorCallFuncN selector,
                              const char* sound, float pressScaleSize);

    std::string className() const override { return "DGMenuItemScale"; }

    void selected() override;
    void unselected() override;
    void activate() override;
    // Two-state items only: back to the normal image and enabled, or to the
    // toggle image and disabled.
    void reset();
    void disable();
    void draw() override;

    owColor3B color() const override;
    void setColor(owColor3B color) override;
    uint8_t opacity() const override;
    void setOpacity(uint8_t opacity) override;

    OWNode* normalImage() const { return normalImage_.get(); }
    void setNormalImage(OWNode* image) { normalImage_ = image; }
    OWNode* toggleImage() const { return toggleImage_.get(); }
    void setToggleImage(OWNode* image) { toggleImage_ = image; }
    bool isSwitch() const { return isSwitch_; }
    const char* sound() const { return sound_; }
    float pressScaleSize() const { return pressScaleSize_; }
    float originalScale() const { return originalScale_; }
    bool isUseful() const { return isUseful_; }
    void setIsUseful(bool v) { isUseful_ = v; }
    uint8_t currentIndex() const { return currentIndex_; }
    void setCurrentIndex(uint8_t v) { currentIndex_ = v; }

private:
    OWRef<OWNode> normalImage_;
    OWRef<OWNode> toggleImage_;
    bool isSwitch_ = false;
    const char* sound_ = nullptr;  // not owned
    float pressScaleSize_ = 0.0f;
    float originalScale_ = 0.0f;
    bool isUseful_ = false;
    uint8_t currentIndex_ = 0;
};
