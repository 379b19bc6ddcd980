/*
 * Implements the picture layer. Initialisation sets the drag tolerance and the burst's scale from
 * the device and window width, then adds the picture and a hidden burst. The touch handlers follow
 * one finger through followedTouch and convert each position with getTouchPoint. An up that lands
 * inside this picture, after moves and a total drag within the tolerance, goes to
 * hitTestAndReport. That tests the items in order and reports a find or a miss to the host stage.
 * The wrong-tap mark turns touches off until its action sequence calls clickErrorTipOverCallBack.
 */
#include "DGStageBaseLayer.h"

#include <cmath>

#include "DGSpotItemObject.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWDirectorIOS.h"
#include "OWParticleSystemQuad.h"
#include "OWPointExtension.h"
#include "OWScrollLayer.h"
#include "OWSprite.h"
#include "SimpleAudioEngine.h"
#include "SimpleAudioEngineGame.h"
#include "UIDevice.h"

namespace {

// The pictures' areas as (left, top, width, height): on a tablet in GL
// points of the 1024 x 768 window, on a phone on the 960 x 640 pixel grid
// (the tablet rows scaled by 0.8333, x shifted by 54 first).
constexpr CGRect kTabletLeftArea{{20, 720}, {485, 655}};
constexpr CGRect kTabletRightArea{{521, 720}, {485, 655}};
// Worked: the left x is (20 + 54) × 0.8333 = 61.6642, y is 720 × 0.8333 = 599.976, the width is
// 485 × 0.8333 = 404.1505, and the right x is (521 + 54) × 0.8333 = 479.1475.
constexpr CGRect kPhoneLeftArea{{61.6642f, 599.976f}, {404.1505f, 545.8115f}};
constexpr CGRect kPhoneRightArea{{479.1475f, 599.976f}, {404.1505f, 545.8115f}};
// getTouchPoint divides the doubled phone GL point by this to get back to tablet-sized picture
// pixels.
constexpr float kPhoneScale = 0.8333f;

void playEffect(const char* file) {
    SimpleAudioEngineGame::playEffectEx(SimpleAudioEngine::sharedEngine(), file, 1.0f, 0, 0.5f);
}

}  // namespace

DGStageBaseLayer* DGStageBaseLayer::layerWithSize(CGSize size, CGPoint offset, OWSprite* sprite) {
    return owMake(new DGStageBaseLayer, [&](DGStageBaseLayer* l) { return l->initWithSize(size, offset, sprite); });
}

bool DGStageBaseLayer::initWithSize(CGSize size, CGPoint offset, OWSprite* sprite) {
    if (!OWLayer::init()) return false;
    OWDirector* director = OWDirector::currentDirector();
    // With no director the window is zero-sized, so on a phone the width test below also picks the
    // 0.5 scale.
    const CGSize window = director ? director->winSizeInPixels() : CGSizeZero;
    retinaScaleSize_ = 1.0f;
    // A tablet allows 20 pixels of drag before a tap is dropped, a phone 50. A phone window that
    // is not 960 pixels wide gets retinaScaleSize_ 0.5, which later doubles the burst's scale (1 /
    // 0.5 = 2).
    if (UIDevice::currentDevice()->isTablet()) {
        moveTooLongLength_ = 20;
    } else {
        moveTooLongLength_ = 50;
        if (window.width != 960) retinaScaleSize_ = 0.5f;
    }
    normalStageSprite_ = sprite;
    stageBaseLayerSize_ = size;
    stageBaseLayerOffset_ = offset;
    isTouchBegan_ = false;
    setPositionInPixels(offset);
    setContentSize(size);
    spotObjects_ = OWRef<OWArray>::adopt(new OWArray(5));
    // The picture sits at z 1, under the burst (z 6), the score popup (z 7) and the wrong-tap mark
    // (z 301).
    if (sprite) addChild(sprite, kZPicture, kTagPicture);
    // If the particle file fails to load, spotEmitter_ stays null; finds still play their sound
    // and popup.
    spotEmitter_ = OWParticleSystemQuad::particleWithFile("SpotFireworks.plist");
    if (spotEmitter_) {
        spotEmitter_->setVisible(false);
        addChild(spotEmitter_, kZEmitter, kTagEmitter);
    }
    return true;
}

DGStageBaseLayer::~DGStageBaseLayer() {
    spotObjects_ = nullptr;
    if (OWDirector* director = OWDirector::currentDirector()) director->purgeCachedData();
}

// This is nullptr when the layer has no parent or its parent is not a DGStageHost; every report
// path then stops early.
DGStageHost* DGStageBaseLayer::host() const { return dynamic_cast<DGStageHost*>(parent()); }

// ---- touches ----

const UITouch* DGStageBaseLayer::followedOrAdoptedMove(const UITouchSet& touches) {
    // followedTouch with Moved clears a finger that has ended and returns nullptr when nothing is
    // followed. In that case, and only then, the first touch of the set is adopted.
    const UITouch* touch = followedTouch(touches, UITouchPhase::Moved);
    if (!touch && !followed_ && !touches.empty()) {
        followed_ = touches.front();
        touch = touches.front();
    }
    return touch;
}

const UITouch* DGStageBaseLayer::followedTouch(const UITouchSet& touches, UITouchPhase phase) {
    // An empty set changes nothing.
    if (touches.empty()) return nullptr;
    for (UITouch* t : touches)
        if (t == followed_.get()) return t;
    // A followed finger whose up never reached this layer (its touches were
    // off meanwhile) is over.
    const bool following = followed_ && followed_->phase() != UITouchPhase::Ended &&
                           followed_->phase() != UITouchPhase::Cancelled;
    // Another finger is still down and followed, so this set belongs to a finger that is ignored.
    if (following) return nullptr;
    followed_ = nullptr;
    // A down adopts the first touch. An up with nothing followed is returned without being
    // adopted, which covers a finger that went down before this layer was there. A move gets
    // nullptr.
    if (phase == UITouchPhase::Began) {
        followed_ = touches.front();
        return touches.front();
    }
    return phase == UITouchPhase::Ended ? touches.front() : nullptr;
}

bool DGStageBaseLayer::getTouchPoint(CGPoint& point, const UITouch* touch) {
    auto* director = dynamic_cast<OWDirectorIOS*>(OWDirector::currentDirector());
    DGStageHost* stage = host();
    // With no iOS director or no touch, the point is zero and counts as outside, so no report
    // follows.
    if (!director || !touch) {
        point = CGPointZero;
        return true;
    }
    const CGPoint location = touch->locationInView(touch->view());
    const bool tablet = UIDevice::currentDevice()->isTablet();
    CGPoint area;  // the point the area test uses
    if (tablet) {
        // On a tablet, `point` is shifted by the layer's offset before GL conversion, while the
        // area test uses the plain GL location.
        point = director->convertToTouchGL(CGPointMake(location.x - stageBaseLayerOffset_.x, location.y - 48));
        area = director->convertToGL(location);
    } else {
        // Worked, phone, left layer at offset x 20: GL (100, 200) doubles to (200, 400). The
        // picture point is (200 / 0.8333 − 20 − 54, 400 / 0.8333 − 65) ≈ (166.0, 415.0). (200,
        // 400) lies inside the left area, so the tap counts as inside.
        const CGPoint g = director->convertToGL(location);
        area = CGPointMake(2 * g.x, 2 * g.y);
        point = CGPointMake(area.x / kPhoneScale - stageBaseLayerOffset_.x - 54, area.y / kPhoneScale - 65);
    }
    // Without a stage, or for a layer tagged as neither current pair member, every touch counts as
    // outside.
    if (!stage) return true;
    if (tag() == stage->currentLeftSpotLayerTag())
        return !rectContainsTouchPoint(tablet ? kTabletLeftArea : kPhoneLeftArea, area);
    if (tag() == stage->currentRightSpotLayerTag())
        return !rectContainsTouchPoint(tablet ? kTabletRightArea : kPhoneRightArea, area);
    return true;
}

void DGStageBaseLayer::owTouchesBegan(const UITouchSet& touches, UIEvent*) {
    const UITouch* touch = followedTouch(touches, UITouchPhase::Began);
    if (!touch) return;
    // The down's point starts both the total-drag check and the per-move comparison.
    isTouchOutside_ = getTouchPoint(startTouchPoint_, touch);
    isTouchBegan_ = true;
    isTouchMoveTooLong_ = false;
    currentPoint_ = startTouchPoint_;
}

void DGStageBaseLayer::owTouchesMoved(const UITouchSet& touches, UIEvent*) {
    // Once one move has gone too far, later moves of the gesture are ignored.
    if (isTouchMoveTooLong_) return;
    const UITouch* touch = followedTouch(touches, UITouchPhase::Moved);
    if (!touch) return;
    prevPoint_ = currentPoint_;
    isTouchOutside_ = getTouchPoint(currentPoint_, touch);
    // Only one step is compared with the tolerance, e.g. a 25-pixel jump between two moves on a
    // tablet (limit 20). Slow drags are left to the total check at the up.
    if (owpDistance(prevPoint_, currentPoint_) > moveTooLongLength_) isTouchMoveTooLong_ = true;
}

void DGStageBaseLayer::owTouchesEnded(const UITouchSet& touches, UIEvent*) {
    const UITouch* touch = followedTouch(touches, UITouchPhase::Ended);
    if (!touch) return;
    // Following ends before any rejection, so the next down can be adopted even when this up
    // reports nothing.
    followed_ = nullptr;
    isTouchOutside_ = getTouchPoint(endTouchPoint_, touch);
    if (isTouchOutside_ || isTouchMoveTooLong_) return;
    // An up whose down this layer never saw uses the up point as its start, so the distance test
    // below passes.
    if (!isTouchBegan_) startTouchPoint_ = endTouchPoint_;
    isTouchBegan_ = false;
    // The total drag from down to up must also stay within the tolerance; e.g. a 60-pixel phone
    // drag made in small steps stops here.
    if (owpDistance(startTouchPoint_, endTouchPoint_) > moveTooLongLength_) return;
    hitTestAndReport();
}

void DGStageBaseLayer::owTouchesCancelled(const UITouchSet& touches, UIEvent*) {
    // Only the followed finger's cancel matters; other cancelled touches are ignored.
    for (UITouch* t : touches)
        if (t == followed_.get()) followed_ = nullptr;
}

void DGStageBaseLayer::hitTestAndReport() {
    DGStageHost* stage = host();
    if (!stage) return;
    const uint32_t count = spotObjects_->count();
    for (uint32_t i = 0; i < count; ++i) {
        // The first item whose bounding rect holds the point wins, so overlapping items resolve in
        // insertion order.
        if (rectContainsTouchPoint(getObjectAtIndex(i)->getBoundingRect(), endTouchPoint_)) {
            stage->setSelectedSpotIndex(static_cast<int32_t>(i));
            break;
        }
    }
    const int32_t selected = stage->selectedSpotIndex();
    // No item was hit. Unless the stage has failed, Classic, TimeSpot, Boss and Endless call
    // updateTimer(5), and every play type gets the wrong-tap mark.
    if (selected == -1) {
        if (stage->stageStatus() != kDGStageStatusFailed) {
            const int32_t type = stage->gameType();
            if (type == kDGPlayTypeClassic || type == kDGPlayTypeTimeSpot || type == kDGPlayTypeBoss ||
                type == kDGPlayTypeEndless)
                stage->updateTimer(5.0f);
            createClickErrorTip(endTouchPoint_);
        }
    } else if (selected >= 0 && static_cast<uint32_t>(selected) < count) {
        DGSpotItemObject* item = getObjectAtIndex(static_cast<uint32_t>(selected));
        // A disabled item does nothing. In Battle, once atomSpotAlready is set, further taps do
        // nothing until the stage clears it.
        if (item->isEnabled() && !(stage->gameType() == kDGPlayTypeBattle && stage->atomSpotAlready())) {
            // Keeps a counted reference on the item while the stage and the item act on it.
            OWRef<DGSpotItemObject> hold(item);
            stage->setAtomSpotAlready(true);
            createSpotParticle(endTouchPoint_);
            stage->setSpotSelectType(kDGSpotSelectByTap);
            item->selected();
            stage->displayRedCircle(item, 1);
        }
    }
    // Resets the selection after every report, so the next hit test starts from -1.
    stage->setSelectedSpotIndex(-1);
}

// ---- items ----

void DGStageBaseLayer::addObject(DGSpotItemObject* item) { spotObjects_->addObject(item); }

int32_t DGStageBaseLayer::containsBindIndex(int32_t bindIndex) const {
    const uint32_t count = spotObjects_->count();
    for (uint32_t i = 0; i < count; ++i)
        if (getObjectAtIndex(i)->bindIndex() == bindIndex) return static_cast<int32_t>(i);
    return -1;
}

DGSpotItemObject* DGStageBaseLayer::getObjectAtIndex(uint32_t index) const {
    // Assumes every element came through addObject; objectAtIndex raises past the end.
    return static_cast<DGSpotItemObject*>(spotObjects_->objectAtIndex(index));
}

void DGStageBaseLayer::setSelectedSpotUnenabled() {
    DGStageHost* stage = host();
    if (!stage) return;
    const int32_t selected = stage->selectedSpotIndex();
    // Negative (including -1) or past-the-end selections are ignored.
    if (selected < 0 || static_cast<uint32_t>(selected) >= spotObjects_->count()) return;
    getObjectAtIndex(static_cast<uint32_t>(selected))->setIsEnabled(false);
}

// ---- effects ----

void DGStageBaseLayer::createSpotParticle(CGPoint p) { createActuralSpotParticle(p); }

void DGStageBaseLayer::createActuralSpotParticle(CGPoint p) {
    // Reordering comes first so this layer's effects are placed before the burst starts.
    reorderLayer();
    if (spotEmitter_) {
        spotEmitter_->setVisible(true);
        spotEmitter_->resetSystem();
        // The scale is 1 on tablets and 960-wide phones, and 2 where retinaScaleSize_ is 0.5.
        spotEmitter_->setScale(1.0f / retinaScaleSize_);
        spotEmitter_->setPositionInPixels(p);
    }
    playEffect("SpotFireworks.wav");
    DGStageHost* stage = host();
    if (stage && stage->gameType() == kDGPlayTypeClassic) findSpotWithScoreAnim(p);
}

void DGStageBaseLayer::findSpotWithScoreAnim(CGPoint p) {
    OWSprite* score = OWSprite::spriteWithSpriteFrameName("FindCorrectScore.png");
    if (!score) return;
    addChild(score, kZScorePopup);
    score->setPositionInPixels(p);
    // The popup rises 50 pixels in 0.5 s, then 20 more while fading over 0.2 s; the callback then
    // removes it, 0.7 s in all.
    score->runAction(OWSequence::actions(
        OWMoveBy::actionWithDuration(0.5f, CGPointMake(0, 50)),
        OWSpawn::actions(OWMoveBy::actionWithDuration(0.2f, CGPointMake(0, 20)), OWFadeOut::actionWithDuration(0.2f)),
        OWCallFuncN::actionWithTarget(this, owCallFuncN(DGStageBaseLayer::findSpotWithScoreMoveOn))));
}

void DGStageBaseLayer::findSpotWithScoreMoveOn(OWObject* node) {
    // The node passed back is the popup that ran the sequence; anything that is not a node is
    // skipped.
    if (auto* n = dynamic_cast<OWNode*>(node)) removeChild(n, true);
}

void DGStageBaseLayer::createClickErrorTip(CGPoint p) { createActuralClickErrorTip(p); }

void DGStageBaseLayer::createActuralClickErrorTip(CGPoint p) {
    // Touches stay off for the mark's 0.25 + 0.25 + 0.2 = 0.7 s, or for the 0.7 s delay below when
    // the art is missing.
    setIsTouchEnabled(false);
    reorderLayer();
    if (OWSprite* mark = OWSprite::spriteWithSpriteFrameName("ClickErrorTip.png")) {
        mark->setPositionInPixels(p);
        addChild(mark, kZClickErrorTip, kTagClickErrorTip);
        mark->runAction(OWSequence::actions(
            OWScaleTo::actionWithDuration(0.25f, 0.5f), OWDelayTime::actionWithDuration(0.25f),
            OWFadeOut::actionWithDuration(0.2f),
            OWCallFunc::actionWithTarget(this, owCallFunc(DGStageBaseLayer::clickErrorTipOverCallBack))));
    } else {
        // Without the mark's art the taps still come back.
        runAction(OWSequence::actions(
            OWDelayTime::actionWithDuration(0.7f),
            OWCallFunc::actionWithTarget(this, owCallFunc(DGStageBaseLayer::clickErrorTipOverCallBack))));
    }
    playEffect("ClickError.wav");
    if (DGStageHost* stage = host()) stage->handleClickErrorIfNeed();
}

void DGStageBaseLayer::clickErrorTipOverCallBack() {
    removeChildByTag(kTagClickErrorTip, true);
    DGStageHost* stage = host();
    // Touches come back only if the stage is not frozen; without a stage they always come back.
    if (!stage || !stage->isFrozen()) setIsTouchEnabled(true);
}

void DGStageBaseLayer::reorderLayer() {
    OWNode* stage = parent();
    if (!stage) return;
    int32_t partnerTag = 0;
    // Only the four pair tags have partners; any other tag leaves z order unchanged.
    switch (tag()) {
        case kDGLeftSpotLayerTag: partnerTag = kDGRightSpotLayerTag; break;
        case kDGRightSpotLayerTag: partnerTag = kDGLeftSpotLayerTag; break;
        case kDGNextLeftSpotLayerTag: partnerTag = kDGNextRightSpotLayerTag; break;
        case kDGNextRightSpotLayerTag: partnerTag = kDGNextLeftSpotLayerTag; break;
        default: return;
    }
    stage->reorderChild(this, 0);
    if (OWNode* partner = stage->getChildByTag(partnerTag)) stage->reorderChild(partner, 1);
}
