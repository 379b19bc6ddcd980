#include "DGStagePanelLayer.h"

#include <cmath>

#include "OWDirector.h"
#include "OWScrollLayer.h"
#include "OWSprite.h"
#include "OWTextureCache.h"

namespace {

// The offsets the stage gives its pictures: in play, and the prepared
// positions of the next picture (the right one below, the left one above).
constexpr float kInPlayY = 65;
constexpr float kPreparedRightY = -1245;
constexpr float kPreparedLeftY = 1375;

}  // namespace

DGStagePanelLayer* DGStagePanelLayer::layerWithSize(CGSize size, CGPoint offset, OWSprite* sprite) {
    return owMake(new DGStagePanelLayer, [&](DGStagePanelLayer* l) { return l->initWithSize(size, offset, sprite); });
}

bool DGStagePanelLayer::initWithSize(CGSize size, CGPoint offset, OWSprite* sprite) {
    if (!DGStageBaseLayer::initWithSize(size, offset, sprite)) return false;
    isDragPanel_ = false;
    OWSprite* a = OWSprite::spriteWithFile(kPanelImage);
    OWSprite* b = OWSprite::spriteWithFile(kPanelImage);
    if (!a || !b) return true;  // a plain picture without panels
    const float h = a->contentSizeInPixels().height;
    const float x = std::floor(kPictureWidth / 2);
    const float y = std::floor(kPictureHeight / 2);
    if (offset.x == kRightOffsetX && (offset.y == kInPlayY || offset.y == kPreparedRightY)) {
        // B covers the picture; A waits a whole belt gap above it.
        currentPanelTag_ = kPanelTagRight;
        a->setPositionInPixels(CGPointMake(x, y + 2 * h));
        b->setPositionInPixels(CGPointMake(x, y));
    } else if (offset.x == kLeftOffsetX && (offset.y == kInPlayY || offset.y == kPreparedLeftY)) {
        // Just above and just below the picture.
        currentPanelTag_ = kPanelTagLeft;
        a->setPositionInPixels(CGPointMake(x, y + h));
        b->setPositionInPixels(CGPointMake(x, y - h));
    }
    panelSprite_[0] = a;
    panelSprite_[1] = b;
    addChild(a, 1);
    addChild(b, 1);
    return true;
}

DGStagePanelLayer::~DGStagePanelLayer() {
    OWTextureCache::sharedTextureCache()->removeTextureForKey(kPanelImage);
}

CGRect DGStagePanelLayer::getPanelRect(const OWSprite* panel) const {
    const CGPoint p = panel->positionInPixels();
    const CGSize s = panel->contentSizeInPixels();
    return CGRect{{p.x - s.width / 2, p.y + s.height / 2}, {s.width, s.height}};
}

bool DGStagePanelLayer::checkPanelDrag(const UITouch* touch) {
    // The point is the drag's start only when it drags: a touch that stays
    // a tap keeps its own down point for the slop test.
    CGPoint p;
    if (getTouchPoint(p, touch) || !panelSprite_[0]) return false;
    for (const OWSprite* panel : panelSprite_)
        if (rectContainsTouchPoint(getPanelRect(panel), p)) {
            isDragPanel_ = true;
            startTouchPoint_ = p;
            currentPoint_ = p;
            return true;
        }
    return false;
}

void DGStagePanelLayer::owTouchesBegan(const UITouchSet& touches, UIEvent* event) {
    isDragPanel_ = false;
    const UITouch* touch = followedTouch(touches, UITouchPhase::Began);
    if (!touch) return;
    if (checkPanelDrag(touch)) {
        isTouchOutside_ = false;
        return;
    }
    DGStageBaseLayer::owTouchesBegan(touches, event);
}

void DGStagePanelLayer::owTouchesMoved(const UITouchSet& touches, UIEvent* event) {
    const UITouch* touch = followedTouch(touches, UITouchPhase::Moved);
    if (!touch) return;
    if (isDragPanel_) {
        CGPoint p;
        if (getTouchPoint(p, touch)) return;
        currentPoint_ = p;
        movePanelTo(currentPoint_, startTouchPoint_);
        startTouchPoint_ = currentPoint_;
        return;
    }
    // A touch that slides onto a panel drags from there.
    if (checkPanelDrag(touch)) return;
    DGStageBaseLayer::owTouchesMoved(touches, event);
}

void DGStagePanelLayer::owTouchesEnded(const UITouchSet& touches, UIEvent* event) {
    if (!isDragPanel_) return DGStageBaseLayer::owTouchesEnded(touches, event);
    const UITouch* touch = followedTouch(touches, UITouchPhase::Ended);
    if (!touch) return;
    // The base sees no up: a drag is never a find or a miss.
    followed_ = nullptr;
    CGPoint p;
    if (!getTouchPoint(p, touch)) {
        currentPoint_ = p;
        movePanelTo(currentPoint_, startTouchPoint_);
    }
    isDragPanel_ = false;
    isTouchBegan_ = false;
}

void DGStagePanelLayer::owTouchesCancelled(const UITouchSet& touches, UIEvent* event) {
    for (UITouch* t : touches)
        if (t == followed_.get()) isDragPanel_ = false;
    DGStageBaseLayer::owTouchesCancelled(touches, event);
}

void DGStagePanelLayer::movePanelTo(CGPoint to, CGPoint from) {
    const double dx = static_cast<double>(to.x) - from.x, dy = static_cast<double>(to.y) - from.y;
    const double length = std::hypot(dx, dy);
    const auto distance = static_cast<float>(length);
    // A step of no length has no direction (and moves nothing).
    const CGPoint direction = length > 0 ? CGPointMake(static_cast<float>(dx / length), static_cast<float>(dy / length))
                                         : CGPointZero;
    handlePanelMoving(distance, direction);
    if (DGStageHost* stage = host()) stage->handleMaskPanel(distance, direction, currentPanelTag_);
}

void DGStagePanelLayer::movePanel(float distance, CGPoint direction) { handlePanelMoving(distance, direction); }

void DGStagePanelLayer::handlePanelMoving(float distance, CGPoint direction) {
    OWSprite* a = panelSprite_[0];
    OWSprite* b = panelSprite_[1];
    if (!a || !b) return;
    if (!(distance > kMinStep) || !(std::fabs(direction.x) < std::fabs(direction.y))) return;
    const float h = a->contentSizeInPixels().height;
    const float halfA = a->contentSizeInPixels().height / 2, halfB = b->contentSizeInPixels().height / 2;
    CGPoint pa = a->positionInPixels(), pb = b->positionInPixels();
    const float step = direction.y >= 0 ? distance : -distance;
    pa.y += step;
    pb.y += step;
    if (direction.y >= 0) {
        // At most one panel jumps round the belt per step.
        if (pa.y > halfA + kPictureHeight + kJumpMargin)
            pa.y = pb.y - 2 * h;
        else if (pb.y > halfB + kPictureHeight + kJumpMargin)
            pb.y = pa.y - 2 * h;
    } else {
        if (pa.y < -halfA - kJumpMargin)
            pa.y = pb.y + 2 * h;
        else if (pb.y < -halfB - kJumpMargin)
            pb.y = pa.y + 2 * h;
    }
    a->setPositionInPixels(pa);
    b->setPositionInPixels(pb);
}
