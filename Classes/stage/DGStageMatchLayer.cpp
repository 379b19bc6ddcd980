/*
 * Builds the matching picture: a grey canvas of item images, two rows per group, cut into tiles
 * that are dealt out in shuffled places. Tapping two tiles with the same group and item fades both
 * out. A wrong pair shakes both tiles, plays the error sound and advances the stage's clock. A
 * touch that hits no tile goes to DGStageBaseLayer as an ordinary find or miss, while a touch on
 * any tile, including a fading one, never does.
 */
#include "DGStageMatchLayer.h"

#include <cmath>
#include <string>
#include <vector>

#include "DGJigSawPiece.h"
#include "DGStageCoverTexture.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWDirector.h"
#include "OWRenderTexture.h"
#include "OWSceneGame.h"
#include "OWScrollLayer.h"
#include "OWSprite.h"
#include "OWSpriteFrame.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"
#include "UIDevice.h"

namespace {

// The constructor and the destructor both choose the sheet by device, so they name the same files.
const char* sheet() {
    return UIDevice::currentDevice()->isTablet() ? "MatchPictureRes.plist" : "MatchPictureRes_iPhone.plist";
}
const char* sheetTexture() {
    return UIDevice::currentDevice()->isTablet() ? "MatchPictureRes.png" : "MatchPictureRes_iPhone.png";
}

}  // namespace

// Gives the item (1 to 5) for a cell; each pair of rows shifts it one place left. Adding 5 before
// the second % keeps negative remainders in range. For example, row 2, column 0 gives (-1 % 5 + 5)
// % 5 + 1 = 5, and row 0, column 0 gives 1.
int32_t DGMatchItemAt(int32_t row, int32_t column) { return ((column - row / 2) % 5 + 5) % 5 + 1; }

DGStageMatchLayer* DGStageMatchLayer::layerWithSize(CGSize size, CGPoint offset, OWSprite* sprite) {
    return owMake(new DGStageMatchLayer, [&](DGStageMatchLayer* l) { return l->initWithSize(size, offset, sprite); });
}

bool DGStageMatchLayer::initWithSize(CGSize size, CGPoint offset, OWSprite* sprite) {
    if (!DGStageBaseLayer::initWithSize(size, offset, sprite)) return false;
    isSpotGameBegan_ = false;
    clickTag_ = -1;
    matchPictureCount_ = kTileCount;
    OWSceneGame::createRandomNumberInArray(indexArray_.data(), kTileCount, kTileCount);
    OWSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(sheet());
    // Rows r and r + 1 (for even r) share groups_[r / 2], so they draw from the same image group.
    OWSceneGame::createRandomNumberInArray(groups_.data(), kGroupCount, 3);
    // A layer made without a sprite gets no tiles.
    if (!sprite) return true;

    const CGSize px = sprite->contentSizeInPixels();
    squareWidth_ = px.width / kColumns;
    squareHeight_ = px.height / kRows;
    // A grey canvas with every tile's image drawn in its home cell.
    OWRenderTexture* canvas = DGMakeCoverTexture(px);
    if (!canvas) return true;
    // Cells without an image frame stay this grey.
    canvas->beginWithClear(0.69f, 0.69f, 0.69f, 1.0f);
    for (int32_t r = 0; r < kRows; ++r)
        for (int32_t c = 0; c < kColumns; ++c) {
            const std::string frame =
                "Match" + std::to_string(groups_[r / 2] + 1) + "-" + std::to_string(DGMatchItemAt(r, c)) + ".png";
            if (OWSprite* image = OWSprite::spriteWithSpriteFrameName(frame)) {
                image->setAnchorPoint(CGPointZero);
                // The images are anchored at a corner, so cell (r, c) starts at pixel (c × width,
                // r × height).
                image->setPositionInPixels(CGPointMake(c * squareWidth_, r * squareHeight_));
                image->visit();
            }
        }
    canvas->end();
    DGCutPieces(this, canvas, px, kColumns, kRows, DGJigSawPiece::kTypeMatchTile, kZTile, kTagFirstTile,
                [this](DGJigSawPiece* t, int32_t r, int32_t c) {
                    t->setGroupId(groups_[r / 2] + 1);
                    t->setItemId(DGMatchItemAt(r, c));
                });
    for (int32_t j = 0; j < kTileCount; ++j) {
        DGJigSawPiece* cell = tile(j);
        DGJigSawPiece* drawn = tile(indexArray_[j]);
        // Tile indexArray_[j] is placed on cell j. Unlike the jigsaw, nothing here checks for home
        // slots.
        if (cell && drawn) drawn->setPositionInPixels(cell->targetPosition());
    }
    return true;
}

DGStageMatchLayer::~DGStageMatchLayer() {
    OWSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFramesFromFile(sheet());
    OWTextureCache::sharedTextureCache()->removeTextureForKey(sheetTexture());
}

DGJigSawPiece* DGStageMatchLayer::tile(int32_t k) const {
    return dynamic_cast<DGJigSawPiece*>(getChildByTag(kTagFirstTile + k));
}

void DGStageMatchLayer::fadePreviousPieceEnd(OWObject* object) {
    // A matched tile leaves only after its fade, and until then it stays locked.
    if (auto* t = dynamic_cast<DGJigSawPiece*>(object)) removeChild(t, true);
}

void DGStageMatchLayer::fadeCurrentPieceEnd(OWObject* object) {
    if (auto* t = dynamic_cast<DGJigSawPiece*>(object)) removeChild(t, true);
}

void DGStageMatchLayer::shake(DGJigSawPiece* t, float direction) {
    // The offsets 4, −8, 7, −6 and 3 add up to 0, so the tile ends where it started. Here k turns
    // those pixels into points, with direction ±1 mirroring the shake.
    const float k = direction / (owContentScaleFactor > 0 ? owContentScaleFactor : 1.0f);  // pixels to points
    t->runAction(OWSequence::actions(OWMoveBy::actionWithDuration(0.05f, CGPointMake(4 * k, 0)),
                                     OWMoveBy::actionWithDuration(0.05f, CGPointMake(-8 * k, 0)),
                                     OWMoveBy::actionWithDuration(0.05f, CGPointMake(7 * k, 0)),
                                     OWMoveBy::actionWithDuration(0.05f, CGPointMake(-6 * k, 0)),
                                     OWMoveBy::actionWithDuration(1.0f / 60, CGPointMake(3 * k, 0))));
}

void DGStageMatchLayer::owTouchesBegan(const UITouchSet& touches, UIEvent* event) {
    // isSpotGameBegan_ is decided again on every touch: true until the touch hits any tile, and
    // then false.
    isSpotGameBegan_ = true;
    CGPoint p;
    const bool outside = touches.empty() || getTouchPoint(p, touches.front());
    if (!outside && isTouchEnabled()) {
        std::vector<OWRef<DGJigSawPiece>> tiles;
        for (OWNode* child : owEach<OWNode>(children()))
            if (auto* t = dynamic_cast<DGJigSawPiece*>(child)) tiles.emplace_back(t);
        for (const OWRef<DGJigSawPiece>& ref : tiles) {
            DGJigSawPiece* c = ref.get();
            if (c->parent() != this || !rectContainsTouchPoint(c->touchRect(), p)) continue;
            isSpotGameBegan_ = false;
            // A matched tile fading out is no tile any more.
            if (c->isLocked()) continue;
            if (clickTag_ == -1) {
                DGSelectPiece(c, clickTag_);
                continue;
            }
            auto* s = dynamic_cast<DGJigSawPiece*>(getChildByTag(clickTag_));
            // A second tap on the selected tile simply deselects it.
            const bool same = clickTag_ == c->tag();
            if (s) s->closeBlinkEffect();
            clickTag_ = -1;
            if (same) continue;
            // A pair matches on equal group and item. Both tiles lock at once, so neither can be
            // tapped during the fade.
            if (s && s->groupId() == c->groupId() && s->itemId() == c->itemId()) {
                s->setIsLocked(true);
                c->setIsLocked(true);
                s->runAction(OWSequence::actions(
                    OWFadeOut::actionWithDuration(kFade),
                    OWCallFuncN::actionWithTarget(this, owCallFuncN(DGStageMatchLayer::fadePreviousPieceEnd))));
                c->runAction(OWSequence::actions(
                    OWFadeOut::actionWithDuration(kFade),
                    OWCallFuncN::actionWithTarget(this, owCallFuncN(DGStageMatchLayer::fadeCurrentPieceEnd))));
                DGShowPieceBurst(this, c);
                DGPlayPieceSound("JigSawCorrectSound.wav", 0.35f);
                continue;
            }
            DGPlayPieceSound("MatchErrorSound.wav", 1.0f);
            if (s) shake(s, 1);
            shake(c, -1);
            // A wrong pair costs kWrongPairSeconds on the game clock.
            if (DGStageHost* stage = host()) stage->updateTimer(kWrongPairSeconds);
        }
    }
    if (isSpotGameBegan_) DGStageBaseLayer::owTouchesBegan(touches, event);
}

void DGStageMatchLayer::owTouchesMoved(const UITouchSet& touches, UIEvent* event) {
    // Moves and ends follow what the last touch-began decided.
    if (isSpotGameBegan_) DGStageBaseLayer::owTouchesMoved(touches, event);
}

void DGStageMatchLayer::owTouchesEnded(const UITouchSet& touches, UIEvent* event) {
    if (isSpotGameBegan_) DGStageBaseLayer::owTouchesEnded(touches, event);
}
