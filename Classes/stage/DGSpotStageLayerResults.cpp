// The result screens of the side modes: the Zen and Boss screens (this run's
// time, the stored best, the record rule, the titles and buttons), the
// record particles every side mode shares, and the HUD's best line drawn as
// an orange text over a blurred dark copy of itself.
#include <algorithm>
#include <cstdio>

#include "DGDigitalWithStroke.h"
#include "DGSpotStageLayer.h"
#include "DGStageProgress.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "DGZenBossResults.h"
#include "OWMenu.h"
#include "OWParticleSystemQuad.h"
#include "OWSceneGame.h"
#include "OWSprite.h"
#include "OWTexture2DMutable.h"
#include "OWTextureFilter.h"
#include "SimpleAudioEngine.h"
#include "SimpleAudioEngineGame.h"
#include "UIDevice.h"

namespace {

constexpr owColor3B kWhite{255, 255, 255};
constexpr owColor3B kBestOutline{0x43, 0x76, 0x00};
constexpr int32_t kTagCongratulations = 98;

bool tablet() { return UIDevice::currentDevice()->isTablet(); }

// An image of the result screens: a frame of the loaded sheets, faded in
// over 0.5 s, anchored at its top-left corner unless said otherwise.
void resultImage(OWNode* parent, const char* frame, CGPoint at, int32_t tag, CGPoint anchor = CGPointMake(0, 1)) {
    parent->removeChildByTag(tag, true);
    OWSceneGame::createStageStuff(frame, at, anchor, 10, tag, true, parent, true, 0.5f);
}

// A sprite's texture becomes `texture`, shown whole.
void showWholeTexture(OWSprite* sprite, OWTexture2D* texture) {
    if (!sprite || !texture) return;
    sprite->setTexture(texture);
    const CGSize size = texture->contentSize();
    sprite->setTextureRect(CGRectMake(0, 0, size.width, size.height));
}

// The blurred copy made five times as dense: a dark halo round the orange
// text that holds it apart from the wooden bar, not a faint glow.
OWTexture2DMutable* darkened(OWTexture2DMutable* texture) {
    if (!texture) return nullptr;
    const CGSize size = texture->contentSizeInPixels();
    for (int y = 0; y < static_cast<int>(size.height); ++y)
        for (int x = 0; x < static_cast<int>(size.width); ++x) {
            const CGPoint at = CGPointMake(static_cast<float>(x), static_cast<float>(y));
            owColor4B c = texture->pixelAt(at);
            if (c.a == 0) continue;
            auto boost = [](GLubyte v) { return static_cast<GLubyte>(std::min(255, v * 5)); };
            texture->setPixelAt(at, owColor4B{boost(c.r), boost(c.g), boost(c.b), boost(c.a)});
        }
    texture->apply();
    return texture;
}

}  // namespace

// ================================================================ the HUD's best line

namespace {
// The Boss best's font size; a phone draws the stage at about 0.42 of its
// layout, so its digits are larger there to read 10 points high.
constexpr float kBossBestSize = 25, kBossBestPhoneSize = 34;
}  // namespace

float DGSpotStageLayer::shadowTextFontSize() const {
    if (_gameType != kDGPlayTypeTimeSpot && _gameType != kDGPlayTypeEndless)
        return _gameType == kDGPlayTypeBoss && !isTablet() ? kBossBestPhoneSize : kBossBestSize;
    return isTablet() ? 30 : 40;
}

void DGSpotStageLayer::setShadowText(const std::string& text) {
    auto* front = dynamic_cast<OWSprite*>(getChildByTag(kTagBestShadowFront));
    auto* back = dynamic_cast<OWSprite*>(getChildByTag(kTagBestShadowBack));
    const float size = shadowTextFontSize();
    OWTexture2DMutable* shape = owMake(new OWTexture2DMutable, [&](OWTexture2DMutable* t) {
        return t->initWithString(text, "SweetAsCandy", size);
    });
    if (!shape) {
        std::fprintf(stderr, "stage: the best line's text could not be drawn\n");
        return;
    }
    if (front) {
        OWTexture2D* plain = shape->copyMutable(false);
        showWholeTexture(front, plain);
        if (plain) plain->release();
    }
    if (back) showWholeTexture(back, darkened(OWTextureFilter::blur(shape, 8)));
    if (_gameType != kDGPlayTypeBoss) return;
    // "secs" follows the number.
    OWNode* secs = getChildByTag(kTagSecsTitle);
    DGUserProfileData* data = profile();
    if (!secs || !data) return;
    CGPoint at = CGPointMake(DGZenBoss::bossSecsTitleX(data->getBossSpotBestTime(_currentLevelIndex)), 754);
    if (!isTablet()) {
        // The table follows a number of the tablet's size: "secs" moves on
        // by what the phone's larger digits add to its width.
        const float wider = front ? front->contentSizeInPixels().width * (1 - kBossBestSize / kBossBestPhoneSize) : 0;
        at = CGPointMake(at.x - 2 + wider, at.y + 7);
    }
    secs->setPositionInPixels(at);
}

// ================================================================ the Zen and Boss screens

void DGSpotStageLayer::displayZenOrBossSpotOverStuff(owSeconds) {
    unschedule(owSelector(DGSpotStageLayer::displayZenOrBossSpotOverStuff));
    if (_gameType != kDGPlayTypeZen && _gameType != kDGPlayTypeBoss) return;
    const bool zen = _gameType == kDGPlayTypeZen;
    addSheet(zen ? "ZenSpotOverRes.plist" : "BossSpotOverRes.plist", zen ? "LotusWithStars.png" : "DuckMakesPerfect.png");
    const int32_t outline = tablet() ? 4 : 3;
    DGUserProfileData* data = profile();

    if (_stageStatus == kDGStageStatusPassed) {
        const int32_t seconds = _timer > 0 ? static_cast<int32_t>(_timer) : 0;
        if (zen) _zenSpotCurrentTime = DGZenBoss::zenCode(_timer);
        displayCongratulations(247, 673);
        createCongratulationsParticleAndSound(0);
        DGDigitalWithStroke* time = nullptr;
        if (zen) {
            resultImage(this, "ZenSpotDisplayTimeBg.png", CGPointMake(281, 466), kTagResultZenTimeBg);
            resultImage(this, "LotusWithStars.png", CGPointMake(382, 596), kTagResultLotus);
            time = DGDigitalWithStroke::initWithTime(_zenSpotCurrentTime, "SweetNumber35TimeRed.fnt",
                                                     CGPointMake(DGZenBoss::zenRunTimeX(_zenSpotCurrentTime), 428),
                                                     "SweetNumber35TimeWhite.fnt", kWhite, outline);
        } else {
            resultImage(this, "BossSpotDisplayTimeBg.png", CGPointMake(283, 576), kTagResultBossTimeBg);
            time = DGDigitalWithStroke::initWithNumber(seconds, "SweetNumber35TimeRed.fnt",
                                                       CGPointMake(DGZenBoss::bossRunTimeX(seconds), 411),
                                                       "SweetNumber35TimeWhite.fnt", kWhite, outline);
        }
        removeChildByTag(kTagResultRunTime, true);
        if (time) addChild(time, 11, kTagResultRunTime);

        const bool record = zen ? DGZenBoss::isZenRecord(data ? data->getZenSpotBestTime(_currentLevelIndex) : -1.0f,
                                                         _zenSpotCurrentTime)
                                : DGZenBoss::isBossRecord(data ? data->getBossSpotBestTime(_currentLevelIndex) : -1,
                                                          seconds);
        if (record && data) {
            if (zen)
                data->setZenSpotBestTime(_zenSpotCurrentTime, _currentLevelIndex);
            else
                data->setBossSpotBestTime(seconds, _currentLevelIndex);
            DGStageProgress(_userProfileDoc, DGStageGameService::shared()).save();
            schedule(owSelector(DGSpotStageLayer::handleWinParticle), 0.3f);
        } else {
            displayBestTimeAtZenOrBossSpot();
        }
        displaySocialMenuAtStageover();
        return;
    }

    // Failed: too many misses in Zen, the time up in Boss.
    resultImage(this, "GameOverTitle.png", CGPointMake(512, 618), kTagResultGameOver, CGPointMake(0.5f, 0.5f));
    if (zen) {
        resultImage(this, "PracticeMakesPerfect.png", CGPointMake(282, 453), kTagResultPractice);
        resultImage(this, "LotusWithStars.png", CGPointMake(377, 585), kTagResultLotus);
    } else {
        resultImage(this, "DuckMakesPerfect.png", CGPointMake(258, 565), kTagResultDuck);
    }
    const bool nextUnlocked = data && _currentLevelIndex >= 1 && _currentLevelIndex < DGStage::kLevelsPerWorld &&
                              !data->isZenOrBossSpotLocked(_currentLevelIndex + 1, zen ? 1 : 2);
    const DGZenBoss::FailButtons row = DGZenBoss::failButtons(_currentLevelIndex, nextUnlocked, tablet());
    for (const DGZenBoss::FailButtonSpot& b : row.buttons) {
        OWSelectorCallFuncN selector = nullptr;
        switch (b.button) {
            case DGZenBoss::FailButton::Back:
                selector = owCallFuncN(DGSpotStageLayer::backToZenOrBossSpotMenuSelectedCallback);
                break;
            case DGZenBoss::FailButton::Play: selector = owCallFuncN(DGSpotStageLayer::playAgainSelectedCallback); break;
            case DGZenBoss::FailButton::Next: selector = owCallFuncN(DGSpotStageLayer::nextLevelSelectedCallback); break;
        }
        removeChildByTag(b.tag, true);
        OWSceneGame::createMenuButton(b.image, b.at, selector, this, b.tag, 10, this, 0.1f, nullptr, true, row.size,
                                      true, true);
    }
}

void DGSpotStageLayer::displayBestTimeAtZenOrBossSpot() {
    DGUserProfileData* data = profile();
    if (!data) return;
    const int32_t outline = tablet() ? 4 : 3;
    DGDigitalWithStroke* best = nullptr;
    if (_gameType == kDGPlayTypeZen) {
        const float code = data->getZenSpotBestTime(_currentLevelIndex);
        best = DGDigitalWithStroke::initWithTime(code, "SweetNumber35TimeGreen.fnt",
                                                 CGPointMake(DGZenBoss::zenBestTimeX(code), 428),
                                                 "SweetNumber35TimeWhite.fnt", kBestOutline, outline);
    } else if (_gameType == kDGPlayTypeBoss) {
        const int32_t seconds = data->getBossSpotBestTime(_currentLevelIndex);
        best = DGDigitalWithStroke::initWithNumber(seconds, "SweetNumber35TimeGreen.fnt",
                                                   CGPointMake(DGZenBoss::bossBestTimeX(seconds), 411),
                                                   "SweetNumber35TimeWhite.fnt", kBestOutline, outline);
    }
    removeChildByTag(kTagResultBestTime, true);
    if (best) addChild(best, 11, kTagResultBestTime);
}

// ================================================================ a record

void DGSpotStageLayer::handleWinParticle(owSeconds) {
    unschedule(owSelector(DGSpotStageLayer::handleWinParticle));
    removeChildByTag(kTagRecordParticles, true);
    if (OWParticleSystemQuad* stars = OWParticleSystemQuad::particleWithFile("BestScoreParticle.plist")) {
        CGPoint at = CGPointMake(618, 344);  // Zen and Boss
        if (_gameType == kDGPlayTypeBattle) at = CGPointMake(386, 496);
        if (_gameType == kDGPlayTypeTimeSpot || _gameType == kDGPlayTypeEndless) at = CGPointMake(620, 416);
        if (!isTablet()) {
            stars->setScale(0.8f / _retinaScaleSize);
            at = CGPointMake(at.x + 7, at.y + 2);
        }
        stars->setPositionInPixels(at);
        addChild(stars, 12, kTagRecordParticles);
    }
    schedule(owSelector(DGSpotStageLayer::displayBestScoreDelay), 0.1f);
}

void DGSpotStageLayer::displayBestScoreDelay(owSeconds) {
    unschedule(owSelector(DGSpotStageLayer::displayBestScoreDelay));
    SimpleAudioEngineGame::playEffectEx(SimpleAudioEngine::sharedEngine(), "StarDing.wav", 1.0f, 0, 0.8f);
    switch (_gameType) {
        case kDGPlayTypeBattle: displayMyScoreOnBattleOnline(); break;
        case kDGPlayTypeTimeSpot:
        case kDGPlayTypeEndless: timedModesRecordShown(0); break;  // the best, then the stamp
        case kDGPlayTypeZen:
        case kDGPlayTypeBoss: displayBestTimeAtZenOrBossSpot(); break;
        default: break;
    }
}

// ================================================================ leaving the screens

bool DGSpotStageLayer::fadeZenOrBossResultThen(OWSelectorCallFunc selector) {
    if (_gameType != kDGPlayTypeZen && _gameType != kDGPlayTypeBoss) return false;
    const bool passed = _stageStatus == kDGStageStatusPassed;
    std::vector<int32_t> others;
    int32_t carrier = 0;
    if (_gameType == kDGPlayTypeBoss) {
        carrier = kTagOverBack;
        others = {kTagOverPlay, kTagOverNext};
        if (passed)
            others.insert(others.end(), {kTagResultBossTimeBg, kTagCongratulations});
        else
            others.insert(others.end(), {kTagResultDuck, kTagResultGameOver});
    } else {
        carrier = kTagResultLotus;
        others = {kTagOverBack, kTagOverPlay, kTagOverNext};
        if (passed)
            others.insert(others.end(), {kTagCongratulations, kTagResultZenTimeBg});
        else
            others.insert(others.end(), {kTagResultPractice, kTagResultGameOver});
    }
    others.insert(others.end(), {kTagShareFacebook, kTagShareTwitter, kTagShareMicroblog});
    // The numbers and the particles go at once; the rest fades.
    for (int32_t tag : {kTagResultRunTime, kTagResultBestTime, kTagRecordParticles}) removeChildByTag(tag, true);
    fadePanelNodes(carrier, others, selector);
    return true;
}

void DGSpotStageLayer::removeZenOrBossResultScreen() {
    for (int32_t tag : {kTagResultGameOver, kTagResultLotus, kTagResultDuck, kTagResultBossTimeBg, kTagResultPractice,
                        kTagResultZenTimeBg, kTagResultBestTime, kTagResultRunTime, kTagOverBack,
                        kTagOverPlay, kTagOverNext, kTagRecordParticles})
        removeChildByTag(tag, true);
    for (OWSelector s : {owSelector(DGSpotStageLayer::handleWinParticle),
                         owSelector(DGSpotStageLayer::displayBestScoreDelay),
                         owSelector(DGSpotStageLayer::displayZenOrBossSpotOverStuff)})
        unschedule(s);
}
