// A window of viewSize onto a larger content node (the container): drag with
// one finger (with a margin past the edges and a spring back, then a damped
// glide), zoom with two fingers between a minimum and a maximum scale, and
// drawing clipped to the window with the scissor test.
//
// Menus placed under the container's child with tag 10005 do not swallow
// their touches; after a drag step of more than 5 points the scroll view
// marks them (isSwScrollNow) so that lifting the finger does not press an
// item, and clears the mark when the touch ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OWActionTween.h"
#include "OWLayer.h"

class OWScrollView;

class OWScrollViewDelegate {
public:
    virtual ~OWScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(OWScrollView* view) { (void)view; }
    virtual void scrollViewDidZoom(OWScrollView* view) { (void)view; }
};

// Children of the container that follow the scroll view's pause and resume.
class OWPausable {
public:
    virtual ~OWPausable() = default;
    virtual void pause(OWObject* sender) = 0;
    virtual void resume(OWObject* sender) = 0;
};

enum OWScrollViewDirection : int32_t {
    OWScrollViewDirectionHorizontal = 0,
    OWScrollViewDirectionVertical = 1,
    OWScrollViewDirectionBoth = 2,
};

// The tag of the container's child that holds the scroll view's menus.
inline constexpr int32_t kOWScrollViewMenuHolderTag = 10005;

class OWScrollView : public OWLayer, public OWKeyValueCoding {
public:
    static OWScrollView* viewWithViewSize(CGSize size);
    static OWScrollView* viewWithViewSize(CGSize size, OWNode* container);
    bool initWithViewSize(CGSize size, OWNode* container = nullptr);
    // Refused: a scroll view needs a view size.
    bool init() override;
    std::string className() const override { return "OWScrollView"; }

    void registerWithTouchDispatcher() override;
    void setIsTouchEnabled(bool enabled) override;
    bool isNodeVisible(OWNode* node);
    void pause(OWObject* sender);
    void resume(OWObject* sender);

    void setContentOffset(CGPoint offset) { setContentOffset(offset, false); }
    void setContentOffset(CGPoint offset, bool animated);
    void setContentOffsetInDuration(CGPoint offset, owSeconds d);
    CGPoint contentOffset() const;

    void setZoomScale(float s);
    void setZoomScale(float s, bool animated);
    void setZoomScaleInDuration(float s, owSeconds d);
    float zoomScale() const;
    float minZoomScale() const { return minScale_; }
    void setMinZoomScale(float s) { minScale_ = s; }
    float maxZoomScale() const { return maxScale_; }
    void setMaxZoomScale(float s) { maxScale_ = s; }

    CGSize viewSize() const { return viewSize_; }
    void setViewSize(CGSize size);
    void computeInsets();
    void relocateContainer(bool animated);
    CGPoint maxContainerOffset() const;
    CGPoint minContainerOffset() const;
    void deaccelerateScrolling(owSeconds dt);
    void stoppedAnimatedScroll(OWObject* node);
    void performedAnimatedScroll(owSeconds dt);

    // The scroll view keeps its anchor point.
    void setAnchorPoint(CGPoint anchor) override;
    void layoutChildren() override;
    // The container's content size.
    CGSize contentSize() const;
    void setContentSize(CGSize size) override;
    // The container goes to the scroll view; other children go into the container.
    using OWLayer::addChild;
    void addChild(OWNode* child, int32_t z, int32_t tag) override;
    void beforeDraw() override;
    void afterDraw(OWNode* node) override;
    // Touch input of the menus under the container's child with tag 10005.
    void enableAllMenu(bool enabled);

    bool owTouchBegan(UITouch* touch, UIEvent* event) override;
    void owTouchMoved(UITouch* touch, UIEvent* event) override;
    void owTouchEnded(UITouch* touch, UIEvent* event) override;
    void owTouchCancelled(UITouch* touch, UIEvent* event) override;

    // While running, the mouse wheel over the view zooms about the pointer.
    void onEnter() override;
    void onExit() override;

    // "zoomScale" for the zoom tween.
    bool setValueForKey(float value, const std::string& key) override;

    OWScrollViewDelegate* delegate() const { return delegate_; }
    void setDelegate(OWScrollViewDelegate* d) { delegate_ = d; }
    bool isDragging() const { return isDragging_; }
    bool bounces() const { return bounces_; }
    void setBounces(bool b) { bounces_ = b; }
    int32_t direction() const { return direction_; }
    void setDirection(int32_t d) { direction_ = d; }
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool c) { clipsToBounds_ = c; }
    OWNode* container() const { return container_.get(); }
    CGPoint touchPoint() const { return touchPoint_; }
    bool touchMoved() const { return touchMoved_; }
    CGPoint minInset() const { return minInset_; }
    CGPoint maxInset() const { return maxInset_; }
    CGPoint scrollDistance() const { return scrollDistance_; }
    std::size_t trackedTouches() const { return touches_.size(); }

private:
    // The zoom to `s` (clamped) keeping the content under `centre` (world) in place.
    void zoomAbout(float s, CGPoint centre);
    void setMenusScrolling(bool scrolling);
    bool tracks(const UITouch* touch) const;
    void forget(const UITouch* touch);
    bool insideView(CGPoint world) const;

    bool touchMoved_ = false;
    bool isDragging_ = false;
    bool bounces_ = false;
    bool clipsToBounds_ = false;
    OWRef<OWNode> container_;
    CGPoint maxInset_;
    CGPoint minInset_;
    CGPoint scrollDistance_;
    CGPoint touchPoint_;
    CGSize viewSize_;
    float minScale_ = 0;
    float maxScale_ = 0;
    float touchLength_ = 0;
    std::vector<OWRef<UITouch>> touches_;
    OWScrollViewDelegate* delegate_ = nullptr;
    int32_t direction_ = 0;
    uint64_t wheelToken_ = 0;
};
