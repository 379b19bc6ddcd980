// A row of full-width pages side by side that the player slides between with
// a finger, with page dots under them. A short tap instead of a slide is a
// button press: the left and right zones turn the page, the middle zone tells
// the parent (an OWScrollLayerParent) which page was tapped.
//
// The layer takes every touch first (priority -129, ahead of menus) without
// swallowing it; once the finger slides far enough it cancels the touch for
// every other handler and keeps it.
#pragma once

#include <cstdint>
#include <vector>

#include "OWLayer.h"

// Whether a point lies in a rectangle given as (left, top, width, height)
// with y growing upward, all four edges included.
bool rectContainsTouchPoint(CGRect leftTopRect, CGPoint point);

// What the parent of a scroll layer answers.
class OWScrollLayerParent {
public:
    virtual ~OWScrollLayerParent() = default;
    // The page (counted from 1) whose icon was tapped.
    virtual void iconSelectedCallback(int32_t page) = 0;
};

class OWScrollLayer : public OWLayer {
public:
    // Raises "OWScrollLayer#initWithLayers:widthOffset: you must provide at
    // least one layer!" for an empty list.
    static OWScrollLayer* nodeWithLayers(const std::vector<OWLayer*>& layers, int32_t widthOffset,
                                         int32_t currentScreen, int32_t sceneType);
    bool initWithLayers(const std::vector<OWLayer*>& layers, int32_t widthOffset, int32_t currentScreen,
                        int32_t sceneType);
    std::string className() const override { return "OWScrollLayer"; }

    void registerWithTouchDispatcher() override;
    // The node visit, then the page dots (also when the layer is hidden).
    void visit() override;
    // Slides to a page (counted from 1) in 0.3 s; the current page changes at once.
    void moveToPage(int32_t page, float speed);
    void claimTouch(UITouch* touch);
    void cancelAndStoleTouch(UITouch* touch, UIEvent* event);
    void countTouchDelay(owSeconds dt);

    bool owTouchBegan(UITouch* touch, UIEvent* event) override;
    void owTouchMoved(UITouch* touch, UIEvent* event) override;
    void owTouchEnded(UITouch* touch, UIEvent* event) override;

    float minimumTouchLengthToSlide() const { return minimumTouchLengthToSlide_; }
    void setMinimumTouchLengthToSlide(float v) { minimumTouchLengthToSlide_ = v; }
    float minimumTouchLengthToChangePage() const { return minimumTouchLengthToChangePage_; }
    void setMinimumTouchLengthToChangePage(float v) { minimumTouchLengthToChangePage_ = v; }
    bool showPagesIndicator() const { return showPagesIndicator_; }
    void setShowPagesIndicator(bool v) { showPagesIndicator_ = v; }
    int32_t totalScreens() const { return totalScreens_; }
    int32_t currentScreen() const { return currentScreen_; }
    int32_t state() const { return state_; }
    float scrollWidth() const { return scrollWidth_; }
    float retinaScaleSize() const { return retinaScaleSize_; }

    // Where the page dots are drawn (in the parent's space), for the current pages.
    std::vector<CGPoint> pageDotPositions() const;

private:
    CGPoint touchPointGL(UITouch* touch) const;

    float scrollWidth_ = 0;
    int32_t currentScreen_ = 0;
    int32_t totalScreens_ = 0;
    float startSwipe_ = 0;
    CGPoint startPoint_;
    float touchDelay_ = 0;
    bool isMoved_ = false;
    float minimumTouchLengthToSlide_ = 0;
    float minimumTouchLengthToChangePage_ = 0;
    bool showPagesIndicator_ = false;
    int32_t state_ = 0;
    int32_t sceneType_ = 0;
    float retinaScaleSize_ = 1;
};
