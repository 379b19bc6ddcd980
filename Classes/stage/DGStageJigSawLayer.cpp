/*
 * Turns a picture layer into a jigsaw that has to be solved before its differences can be looked
 * for. suffixWorkAfterInit (from the stage, or from buildFromPartner on the first frame) renders
 * the left picture into a canvas and cuts it into tagged pieces laid out as indexArray_ says. A
 * pair of taps swaps two pieces. When both moves end, checkAndHandleJigSawCorrect locks any piece
 * that is home and counts it down. At zero it loads the shutter art asynchronously, then runs
 * handleSpotNowMask, closeSpotNowEnd, openSpotNow and openSpotNowEnd in turn. The last of these
 * sets isSpotGameBegan_, and after that the touch handlers pass every touch to DGStageBaseLayer.
 */
#include "DGStageJigSawLayer.h"

#include <cmath>
#include <vector>

#include "DGJigSawPiece.h"
#include "DGStageCoverTexture.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWDirector.h"
#include "OWPointExtension.h"
#include "OWRenderTexture.h"
#include "OWSceneGame.h"
#include "OWScrollLayer.h"
#include "OWSprite.h"
#include "OWSpriteFrame.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"
#include "UIDevice.h"

namespace {

constexpr const char* kShutterSheet = "SpotNowRes.plist";
constexpr const char* kShutterTexture = "SpotNowRes.png";
constexpr float kShutterMove = 0.05f;
constexpr float kShutterRest = 0.7f;
constexpr float kShutterPoll = 0.8f;

}  // namespace

// The test is inclusive on each axis. For example, a piece at x 121.0 with its slot at 121.25 is
// 0.25 away, which is within 0.5, so it counts as home.
bool DGJigSawPieceIsHome(CGPoint at, CGPoint target) {
    return std::fabs(at.x - target.x) <= DGStageJigSawLayer::kHomeTolerance &&
           std::fabs(at.y - target.y) <= DGStageJigSawLayer::kHomeTolerance;
}

DGStageJigSawLayer* DGStageJigSawLayer::layerWithSize(CGSize size, CGPoint offset, OWSprite* sprite) {
    return owMake(new DGStageJigSawLayer,
                  [&](DGStageJigSawLayer* l) { return l->initWithSize(size, offset, sprite); });
}

bool DGStageJigSawLayer::initWithSize(CGSize size, CGPoint offset, OWSprite* sprite) {
    if (!DGStageBaseLayer::initWithSize(size, offset, sprite)) return false;
    isSpotGameBegan_ = false;
    isLastBlinkHandled_ = false;
    // The count starts at all pieces and drops once for each piece that stands home; reaching zero
    // starts the finale.
    jigSawCorrectCount_ = kPieceCount;
    OWSceneGame::createRandomNumberInArray(indexArray_.data(), kPieceCount, kPieceCount);
    return true;
}

// Drops the shutter sheet and texture even when the finale never loaded them.
DGStageJigSawLayer::~DGStageJigSawLayer() {
    OWSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFramesFromFile(kShutterSheet);
    OWTextureCache::sharedTextureCache()->removeTextureForKey(kShutterTexture);
}

// Pieces are found by tag, so this returns nullptr for every n once closeSpotNowEnd has removed
// them.
DGJigSawPiece* DGStageJigSawLayer::piece(int32_t n) const {
    return dynamic_cast<DGJigSawPiece*>(getChildByTag(kTagFirstPiece + n));
}

// ---- building

void DGStageJigSawLayer::onEnter() {
    DGStageBaseLayer::onEnter();
    // The schedule fires on the next frame, so the stage has a chance to call suffixWorkAfterInit
    // first.
    if (!built_) schedule(owSelector(DGStageJigSawLayer::buildFromPartner));
}

void DGStageJigSawLayer::buildFromPartner(owSeconds) {
    // Unscheduling at once makes this a one-shot call.
    unschedule(owSelector(DGStageJigSawLayer::buildFromPartner));
    if (built_ || !parent()) return;
    // Only a right-hand layer (34 or 36) names a partner to take its picture from.
    int32_t partnerTag = 0;
    if (tag() == kDGRightSpotLayerTag) partnerTag = kDGLeftSpotLayerTag;
    if (tag() == kDGNextRightSpotLayerTag) partnerTag = kDGNextLeftSpotLayerTag;
    if (auto* partner = dynamic_cast<DGStageBaseLayer*>(parent()->getChildByTag(partnerTag)))
        suffixWorkAfterInit(partner->normalStageSprite());
}

void DGStageJigSawLayer::suffixWorkAfterInit(OWSprite* picture) {
    // built_ is set before the canvas is made, so a failed canvas is not tried again.
    if (built_ || !picture) return;
    built_ = true;
    const CGSize px = picture->contentSizeInPixels();
    // The picture's whole pixels.
    const CGSize whole = CGSizeMake(std::trunc(px.width), std::trunc(px.height));
    OWRenderTexture* canvas = DGMakeCoverTexture(whole);
    if (!canvas) return;
    canvas->begin();
    picture->visit();
    canvas->end();

    // The square size is left fractional. At 485 pixels wide, each column is 121.25.
    squareWidth_ = px.width / kColumns;
    squareHeight_ = px.height / kRows;
    DGCutPieces(this, canvas, px, kColumns, kRows, DGJigSawPiece::kTypeJigSaw, kZPiece, kTagFirstPiece, {});

    // Slot i receives piece indexArray_[i]. Every piece is placed on a slot's target rather than
    // its current spot, so the order of the loop does not matter. A piece dealt onto its own slot
    // counts as home from the start and loses its outline.
    for (int32_t i = 0; i < kPieceCount; ++i) {
        DGJigSawPiece* slot = piece(i);
        DGJigSawPiece* drawn = piece(indexArray_[i]);
        if (!slot || !drawn) continue;
        const CGPoint home = drawn->targetPosition(), at = slot->targetPosition();
        if (home.x == at.x && home.y == at.y) {
            --jigSawCorrectCount_;
            drawn->removeLine();
        }
        drawn->setPositionInPixels(slot->targetPosition());
    }
    clickTag_ = -1;

    // The black ground under the pieces hides this layer's own picture.
    const CGSize points = picture->contentSize();
    // The backdrop is sized in points but placed in pixels, at the picture's position less half
    // its pixel size. That is the picture's lower-left corner when the picture is anchored at its
    // middle.
    if (OWLayerColor* backdrop = OWLayerColor::layerWithColor(owColor4B{0, 0, 0, 255}, points.width, points.height)) {
        backdrop->setPositionInPixels(CGPointMake(picture->positionInPixels().x - px.width / 2,
                                                  picture->positionInPixels().y - px.height / 2));
        addChild(backdrop, kZBackdrop, kTagBackdrop);
    }
}

// ---- taps and swaps

void DGStageJigSawLayer::owTouchesBegan(const UITouchSet& touches, UIEvent* event) {
    // Once the shutters have opened, touches are ordinary finds and misses.
    if (isSpotGameBegan_) {
        DGStageBaseLayer::owTouchesBegan(touches, event);
        return;
    }
    if (touches.empty() || !isTouchEnabled()) return;
    CGPoint p;
    // A true return means the touch can't be used on this layer.
    if (getTouchPoint(p, touches.front())) return;
    // The walk goes over the pieces as they stood when the finger came down
    // (a swap reorders the children).
    std::vector<OWRef<DGJigSawPiece>> pieces;
    // The snapshot holds references, because reorderChild changes children() during the walk.
    for (OWNode* child : owEach<OWNode>(children()))
        if (auto* piece = dynamic_cast<DGJigSawPiece*>(child)) pieces.emplace_back(piece);
    for (const OWRef<DGJigSawPiece>& ref : pieces) {
        DGJigSawPiece* c = ref.get();
        // Locked pieces are skipped, and so are the two pieces still moving (z 3 and 4), so a
        // piece in flight can't be picked again.
        if (c->parent() != this || c->isLocked() || c->zOrder() == kZMovingFirst || c->zOrder() == kZMovingSecond)
            continue;
        if (!rectContainsTouchPoint(c->touchRect(), p)) continue;
        // The first tap only selects: the piece is marked and its tag becomes clickTag_.
        if (clickTag_ == -1) {
            DGSelectPiece(c, clickTag_);
            continue;
        }
        auto* s = dynamic_cast<DGJigSawPiece*>(getChildByTag(clickTag_));
        if (!s) {
            clickTag_ = -1;
            continue;
        }
        // The z-orders are saved here so that each move's end can put its piece back at its old
        // depth.
        previousOrder_ = s->zOrder();
        currentOrder_ = c->zOrder();
        reorderChild(s, kZMovingFirst);
        reorderChild(c, kZMovingSecond);
        const bool tablet = UIDevice::currentDevice()->isTablet();
        // Pieces less than two squares apart swap in 0.15 × retinaScaleSize_ seconds; otherwise
        // the swap takes 0.3 s on a tablet or 0.15 s on a phone. With 121.25-pixel squares,
        // neighbours 121.25 apart take the short time.
        const owSeconds d = owpDistance(s->positionInPixels(), c->positionInPixels()) < 2 * squareWidth_
                                ? 0.15f * retinaScaleSize_
                                : (tablet ? 0.3f : 0.15f);
        // Touch stays off until a move ends and checkAndHandleJigSawCorrect turns it back on.
        setIsTouchEnabled(false);
        clickTag_ = -1;
        isCorrectSoundPlayed_ = false;
        s->closeBlinkEffect();
        // Both targets are read before either move starts, and in points, which is what OWMoveTo
        // uses.
        const CGPoint sAt = s->position(), cAt = c->position();
        s->runAction(OWSequence::actions(
            OWMoveTo::actionWithDuration(d, cAt),
            OWCallFuncN::actionWithTarget(this, owCallFuncN(DGStageJigSawLayer::movePreviousPieceEnd))));
        c->runAction(OWSequence::actions(
            OWMoveTo::actionWithDuration(d, sAt),
            OWCallFuncN::actionWithTarget(this, owCallFuncN(DGStageJigSawLayer::moveCurrentPieceEnd))));
    }
}

void DGStageJigSawLayer::owTouchesMoved(const UITouchSet& touches, UIEvent* event) {
    if (isSpotGameBegan_) DGStageBaseLayer::owTouchesMoved(touches, event);
}

void DGStageJigSawLayer::owTouchesEnded(const UITouchSet& touches, UIEvent* event) {
    if (isSpotGameBegan_) DGStageBaseLayer::owTouchesEnded(touches, event);
}

void DGStageJigSawLayer::movePreviousPieceEnd(OWObject* object) {
    auto* p = dynamic_cast<DGJigSawPiece*>(object);
    if (!p) return;
    reorderChild(p, previousOrder_);
    checkAndHandleJigSawCorrect(p);
}

void DGStageJigSawLayer::moveCurrentPieceEnd(OWObject* object) {
    auto* p = dynamic_cast<DGJigSawPiece*>(object);
    if (!p) return;
    reorderChild(p, currentOrder_);
    checkAndHandleJigSawCorrect(p);
}

// Each of the two moves calls this, so touch is re-enabled after whichever ends first.
void DGStageJigSawLayer::checkAndHandleJigSawCorrect(OWObject* object) {
    setIsTouchEnabled(true);
    auto* p = dynamic_cast<DGJigSawPiece*>(object);
    if (!p || p->isLocked() || !DGJigSawPieceIsHome(p->positionInPixels(), p->targetPosition())) return;
    // The piece snaps exactly onto its slot, which removes the stop within half a pixel.
    p->setPositionInPixels(p->targetPosition());
    --jigSawCorrectCount_;
    p->removeLine();
    if (jigSawCorrectCount_ != 0) {
        DGShowPieceBurst(this, p);
        // The correct sound plays at most once per swap, and only while two or more pieces are
        // still out.
        if (!isCorrectSoundPlayed_ && jigSawCorrectCount_ >= 2) {
            isCorrectSoundPlayed_ = true;
            DGPlayPieceSound("JigSawCorrectSound.wav", 0.35f);
        }
        return;
    }
    // This guard keeps the finale from starting twice.
    if (isLastBlinkHandled_) return;
    isSpotNowResLoaded_ = false;
    OWTextureCache::sharedTextureCache()->addImageAsync(kShutterTexture, this,
                                                        owCallFuncO(DGStageJigSawLayer::loadSpotNowAsync));
    isLastBlinkHandled_ = true;
    DGPlayPieceSound("JigSawAllRight.wav", 0.6f);
    // The shutters wait for the texture: this polls every 0.8 s until loadSpotNowAsync has run.
    schedule(owSelector(DGStageJigSawLayer::handleSpotNowMask), kShutterPoll);
    for (int32_t n = 0; n < kPieceCount; ++n)
        if (DGJigSawPiece* each = piece(n)) each->blinkOnceEffect();
}

// ---- the shutters

void DGStageJigSawLayer::loadSpotNowAsync(OWObject* loaded) {
    auto* texture = dynamic_cast<OWTexture2D*>(loaded);
    if (!texture) return;
    // The sheet's frames are bound to the texture that has just loaded.
    OWSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(kShutterSheet, texture);
    isSpotNowResLoaded_ = true;
}

void DGStageJigSawLayer::handleSpotNowMask(owSeconds) {
    // If the texture has not loaded yet, this returns and the poll tries again.
    if (!isSpotNowResLoaded_) return;
    unschedule(owSelector(DGStageJigSawLayer::handleSpotNowMask));
    const float height = stageBaseLayerSize_.height;
    // The top shutter starts 1.5 × the layer height up and the bottom one at 0, both anchored at
    // their top-left. Each shutter then slides its own height toward the other.
    OWSceneGame::createStageStuff("SpotNowTop.png", CGPointMake(0, 1.5f * height), CGPointMake(0, 1), kZShutter,
                                  kTagShutterTop, true, this, false, 0);
    OWSceneGame::createStageStuff("SpotNowBottom.png", CGPointMake(0, 0), CGPointMake(0, 1), kZShutter,
                                  kTagShutterBottom, true, this, false, 0);
    OWNode* top = getChildByTag(kTagShutterTop);
    OWNode* bottom = getChildByTag(kTagShutterBottom);
    if (!top || !bottom) {
        // Without the shutters' art the picture opens at once.
        closeSpotNowEnd();
        return;
    }
    const float by = top->contentSize().height;
    top->runAction(OWSequence::actions(OWMoveBy::actionWithDuration(kShutterMove, CGPointMake(0, -by)),
                                       OWCallFunc::actionWithTarget(this, owCallFunc(DGStageJigSawLayer::closeSpotNowEnd))));
    bottom->runAction(OWMoveBy::actionWithDuration(kShutterMove, CGPointMake(0, by)));
    DGPlayPieceSound("SpotNowCloseSound.wav", 1.0f);
}

void DGStageJigSawLayer::closeSpotNowEnd() {
    // While the shutters are closed, the pieces and the black ground go, which leaves the layer's
    // own picture underneath.
    for (int32_t n = 0; n < kPieceCount; ++n) removeChildByTag(kTagFirstPiece + n, true);
    removeChildByTag(kTagBackdrop, true);
    // The shutters rest closed for 0.7 s before they open.
    schedule(owSelector(DGStageJigSawLayer::openSpotNow), kShutterRest);
}

void DGStageJigSawLayer::openSpotNow(owSeconds) {
    unschedule(owSelector(DGStageJigSawLayer::openSpotNow));
    OWNode* top = getChildByTag(kTagShutterTop);
    OWNode* bottom = getChildByTag(kTagShutterBottom);
    if (!top || !bottom) {
        openSpotNowEnd();
        return;
    }
    const float by = top->contentSize().height;
    // These are the closing moves in reverse.
    top->runAction(OWSequence::actions(OWMoveBy::actionWithDuration(kShutterMove, CGPointMake(0, by)),
                                       OWCallFunc::actionWithTarget(this, owCallFunc(DGStageJigSawLayer::openSpotNowEnd))));
    bottom->runAction(OWMoveBy::actionWithDuration(kShutterMove, CGPointMake(0, -by)));
    DGPlayPieceSound("SpotNowCloseSound.wav", 1.0f);
}

void DGStageJigSawLayer::openSpotNowEnd() {
    removeChildByTag(kTagShutterTop, true);
    removeChildByTag(kTagShutterBottom, true);
    // From here on, every touch goes to DGStageBaseLayer.
    isSpotGameBegan_ = true;
}
