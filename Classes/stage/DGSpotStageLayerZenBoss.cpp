// Zen and Boss play. A Zen level is one picture with ten differences: its
// clock counts the minutes up, each find opens a lotus, and misses count
// against a limit (3 on a tablet, 5 on a phone) that loses the level. A Boss
// level is one mini-game picture against the clock, opened by its intro; the
// HUD's best line shows the level's best time.
//
// A Boss level plays entry L - 1 of the stage's Boss picture sequence, on
// its first play, on Play again and after Next; the sequence is made once
// per stage, so Play again shows the picture just played.
#include <cstdio>
#include <string>

#include "DGSpotStageLayer.h"
#include "DGUserProfileData.h"
#include "DGZenBossResults.h"
#include "OWLabelBMFont.h"
#include "OWSprite.h"
#include "OWSpriteBatchNode.h"
#include "UIDevice.h"

namespace {

constexpr const char* kFrameSheet = "StageFrameRes.plist";
constexpr float kTopRow = 740;  // the middle of the top frame's row
// The mode's title stands in the top row, scaled to its height.
constexpr float kTitleRow = 744;
constexpr float kTitleScale = 0.6f;
// The Zen clock's number on phones, over its scale of 0.7.
constexpr float kZenClockPhoneScale = 1.65f;

}  // namespace

// ================================================================ Zen

void DGSpotStageLayer::buildZenHud() {
    const bool tablet = isTablet();
    const float phone = tablet ? 1.0f : 1.3f;
    // The clock at the bottom left: the watch, the minutes, "min".
    if (OWSprite* watch = addFramePiece("Watch.png", kFrameSheet, CGPointMake(40, 38), CGPointMake(0.5f, 0.5f), this, 3,
                                        kTagWatch))
        watch->setScale(phone);
    _timerLabel = OWLabelBMFont::labelWithString("", "SweetNumber25.fnt");
    if (_timerLabel) {
        _timerLabel->setAnchorPoint(CGPointMake(0, 1));
        // Its digits read on the small phone's scaled-down layer.
        _timerLabel->setScale(0.7f * (tablet ? 1.0f : kZenClockPhoneScale));
        _timerLabel->setPositionInPixels(CGPointMake(tablet ? 66 : 72, 52));
        addChild(_timerLabel, 3, kTagZenClock);
    }
    if (OWSprite* min = addFramePiece("MinText.png", kFrameSheet, CGPointMake(82, 45), CGPointMake(0, 1),
                                      _spotStageBatchNode, 2, kTagMinutesText))
        min->setScale(phone);
    // The title in the middle of the top row, the misses at its left; the
    // ten lotus dots along the bottom, between the clock and the hint.
    if (OWSprite* title = addFramePiece("ZenSpotTitle.png", kFrameSheet, CGPointMake(512, kTitleRow),
                                        CGPointMake(0.5f, 0.5f), this, 3, kTagZenTitle))
        title->setScale(kTitleScale);
    buildMissIcons(DGZenBoss::zenMissLimit(tablet));
    if (!tablet) layOutZenMissRowOnPhone();
    const float gap = tablet ? 60 : 66;
    for (int32_t j = 0; j < 10; ++j) {
        const CGPoint at = CGPointMake(200 + gap * static_cast<float>(j), 35);
        addFramePiece("LotusLeaves.png", kFrameSheet, at, CGPointMake(0.5f, 0.5f), this, 3, kTagLotusLeaves + j);
        if (OWSprite* lotus =
                addFramePiece("Lotus.png", kFrameSheet, at, CGPointMake(0.5f, 0.5f), this, 4, kTagLotusFlower + j))
            lotus->setVisible(false);
    }
    zenClockTick();
}

void DGSpotStageLayer::layOutZenMissRowOnPhone() {
    // The scaled-down layer of a phone leaves "Misses" too small to read: the
    // title and its icons grow, the icons following the title, and the row
    // still ends before the mode's title in the middle of the bar.
    OWNode* title = getChildByTag(kTagMissesTitle);
    if (!title || !_spotStageBatchNode) return;
    title->setScale(kBattleMissTitlePhoneScale);
    const float iconScale = 1.2f;
    float x = title->positionInPixels().x + title->contentSizeInPixels().width * kBattleMissTitlePhoneScale + 8;
    for (int32_t i = 0; i < DGZenBoss::zenMissLimit(false); ++i) {
        float w = 0;
        for (int32_t tag : {kTagMissGrey + i, kTagMissColour + i}) {
            OWNode* icon = _spotStageBatchNode->getChildByTag(tag);
            if (!icon) continue;
            w = icon->contentSizeInPixels().width * iconScale;
            icon->setScale(iconScale);
            icon->setPositionInPixels(CGPointMake(x + w / 2, icon->positionInPixels().y));
        }
        x += w + 3;
    }
}

void DGSpotStageLayer::zenClockTick() {
    const float seconds = _timer > 0 ? _timer : 0;
    const int32_t minutes = static_cast<int32_t>(seconds) / 60;
    if (_timerLabel) _timerLabel->setString(std::to_string(minutes));
    OWNode* min = _spotStageBatchNode ? _spotStageBatchNode->getChildByTag(kTagMinutesText) : nullptr;
    if (!min) return;
    CGPoint at = DGZenBoss::zenMinutesTextAt(seconds, isTablet());
    if (!isTablet()) {
        const CGSize s = min->contentSizeInPixels();
        at = CGPointMake(at.x + 18 - 0.3f * s.width, at.y + 0.3f * s.height - 6);
    }
    min->setPositionInPixels(at);
}

void DGSpotStageLayer::zenMissCounted() {
    // Misses count only in play, and only up to the level's loss.
    const int32_t limit = DGZenBoss::zenMissLimit(isTablet());
    if (_stageStatus != kDGStageStatusPlaying || _isFrozen || _spotMissesCount >= limit) return;
    if (_spotStageBatchNode) {
        if (OWNode* grey = _spotStageBatchNode->getChildByTag(kTagMissGrey + _spotMissesCount)) grey->setVisible(false);
        if (OWNode* colour = _spotStageBatchNode->getChildByTag(kTagMissColour + _spotMissesCount))
            colour->setVisible(true);
    }
    _spotMissesCount += 1;
    if (_spotMissesCount < limit) return;
    frozenScene();
    _stageStatus = kDGStageStatusFailed;
    notifyLevelFail();
}

// ================================================================ Boss

void DGSpotStageLayer::buildBossBestTimeLine() {
    const bool tablet = isTablet();
    OWSprite* best = addFramePiece("TimeSpotBestTitle.png", kFrameSheet, CGPointMake(100, kTopRow),
                                   CGPointMake(0.5f, 0.5f), this, 3, kTagBestTitle, true);
    // Two coloured sprites take the text: the front and its dark shadow.
    for (auto [tag, colour, z, dx] : {std::tuple{kTagBestShadowFront, owColor3B{246, 152, 2}, 4, 0.0f},
                                      std::tuple{kTagBestShadowBack, owColor3B{116, 54, 31}, 3, 1.0f}}) {
        OWSprite* text = OWSprite::sprite();
        if (!text) continue;
        text->setColor(colour);
        text->setAnchorPoint(CGPointMake(0, 1));
        text->setPositionInPixels(CGPointMake(190 + dx, 760 - dx));
        addChild(text, z, tag);
    }
    OWSprite* secs = addFramePiece("secsTitle.png", kFrameSheet, CGPointMake(DGZenBoss::bossSecsTitleX(0), 754),
                                   CGPointMake(0, 1), this, 3, kTagSecsTitle);
    if (!tablet) {
        if (best) {
            best->setPositionInPixels(CGPointMake(100 - 33, kTopRow + 8));
            best->setScale(1.4f);
        }
        if (secs) secs->setScale(1.4f);
    }
    showBossBestTimeLine(true);
}

void DGSpotStageLayer::showBossBestTimeLine(bool hideWithoutBest) {
    DGUserProfileData* data = profile();
    const int32_t best = data ? data->getBossSpotBestTime(_currentLevelIndex) : 0;
    if (best >= 1 || hideWithoutBest) setBossSpotBestTimeStuffVisible(best >= 1);
    if (best >= 1) setShadowText(std::to_string(best));
}

void DGSpotStageLayer::loadBossModePicture(OWSelectorCallFunc selector) {
    _currentStageIndex = 0;
    _stageBaseIndex = _currentLevelIndex - 1;
    loadStageRes(currentPicturePath(), selector);
}
