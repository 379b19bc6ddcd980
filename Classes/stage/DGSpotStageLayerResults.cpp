// The result screens of the side modes: the Zen and Boss screens (this run's
// time, the stored best, the record rule, the titles and buttons), the
// record particles every side mode shares, and the HUD's best line drawn as
// an orange text over a dark copy of itself grown by a rim.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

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
#include "SimpleAudioEngine.h"
#include "SimpleAudioEngineGame.h"
#include "UIDevice.h"

namespace {

// The numbers of the result boards: a coloured fill with a dark rim, both
// from their font, and a white outline round the rim. The outline is drawn
// by adding up twelve copies of the number, so that any colour but white
// (or black) would grow lighter towards the digits: the best and this run's
// number take the same white one.
constexpr owColor3B kWhite{255, 255, 255};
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

}  // namespace

// ================================================================ the HUD's best line

namespace {
// The best's font size: about as tall as "Best" beside it, which a phone
// shows larger (it draws the stage at about 0.42 of its layout): there the
// digits read 10 points high.
constexpr float kBossBestSize = 25, kBossBestPhoneSize = 34;
constexpr float kTimedBestSize = 27, kTimedBestPhoneSize = 33;
// The art draws "Best" (TimeSpotBestTitle.png) with its baseline this far
// below its frame's middle, and "secs" (secsTitle.png) with its baseline this
// far below its frame's top (frame pixels, before the frames' scale).
constexpr float kBestWordBaseline = 14.5f;
constexpr float kSecsWordBaseline = 23.8f;
// The dark copy under the number is its letters grown by a rim of about a
// twelfth of the size, as the top bar's other numbers have, and drawn at
// this share of the back node's colour: dark enough to hold the orange
// apart from the wood.
constexpr float kBestRimShare = 0.08f;
constexpr float kBestRimShade = 0.55f;

// An RGBA texture of `w` x `h` texels (content), its texels from `texel`.
OWTexture2DMutable* rgbaTexture(int w, int h, const std::function<owColor4B(int, int)>& texel) {
    const uint32_t potW = owNextPowerOfTwo(static_cast<uint32_t>(w)), potH = owNextPowerOfTwo(static_cast<uint32_t>(h));
    OWTexture2DMutable* t = owMake(new OWTexture2DMutable, [&](OWTexture2DMutable* m) {
        return m->initWithData(nullptr, kOWPixelFormatRGBA8888, potW, potH,
                               CGSizeMake(static_cast<float>(w), static_cast<float>(h)));
    });
    if (!t) return nullptr;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t->setPixelAt(CGPointMake(static_cast<float>(x), static_cast<float>(y)), texel(x, y));
    t->apply();
    return t;
}
}  // namespace

float DGSpotStageLayer::shadowTextFontSize() const {
    if (_gameType != kDGPlayTypeTimeSpot && _gameType != kDGPlayTypeEndless)
        return _gameType == kDGPlayTypeBoss && !isTablet() ? kBossBestPhoneSize : kBossBestSize;
    return isTablet() ? kTimedBestSize : kTimedBestPhoneSize;
}

float DGSpotStageLayer::bestWordBaseline() const {
    OWNode* word = getChildByTag(kTagBestTitle);
    if (!word) return -1;
    // "Best" is placed by its middle.
    const float middle = word->positionInPixels().y + (0.5f - word->anchorPoint().y) * word->contentSizeInPixels().height;
    return middle - kBestWordBaseline * word->scaleY();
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
    _shadowText = text;
    // The text's ink, laid in a texture of its own: clear of its edges by
    // the rim and a texel, its digits' foot on the baseline of "Best" beside
    // it (the texture hangs from the node's top at its place).
    const CGSize px = shape->contentSizeInPixels();
    const int sw = static_cast<int>(px.width), sh = static_cast<int>(px.height);
    auto ink = [&](int x, int y) -> int {
        if (x < 0 || y < 0 || x >= sw || y >= sh) return 0;
        return shape->pixelAt(CGPointMake(static_cast<float>(x), static_cast<float>(y))).a;
    };
    int x0 = sw, x1 = -1, y0 = sh, y1 = -1;
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
            if (ink(x, y) >= 8) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) x0 = x1 = y0 = y1 = 0;  // nothing drawn: a texel of room
    const int rim = std::max(2, static_cast<int>(std::lround(size * kBestRimShare)));
    const int margin = rim + 1, inkH = y1 - y0 + 1;
    int top = margin;
    if (const float baseline = bestWordBaseline(); baseline > 0 && front)
        top = std::max(margin, static_cast<int>(std::lround(front->positionInPixels().y - baseline)) - inkH);
    const int w = x1 - x0 + 1 + 2 * margin, h = top + inkH + margin;
    const int dx = x0 - margin, dy = y0 - top;
    if (front) {
        OWTexture2DMutable* fill = rgbaTexture(w, h, [&](int x, int y) {
            return owColor4B{255, 255, 255, static_cast<GLubyte>(ink(x + dx, y + dy))};
        });
        OWTexture2D* plain = fill ? fill->copyMutable(false) : nullptr;
        showWholeTexture(front, plain);
        if (plain) plain->release();
    }
    if (back) {
        // The letters grown by the rim: each texel takes the most ink within
        // the rim's reach.
        const auto shade = static_cast<GLubyte>(255 * kBestRimShade);
        const float reach = (static_cast<float>(rim) + 0.5f) * (static_cast<float>(rim) + 0.5f);
        showWholeTexture(back, rgbaTexture(w, h, [&](int x, int y) {
            int most = 0;
            for (int oy = -rim; oy <= rim; ++oy)
                for (int ox = -rim; ox <= rim; ++ox)
                    if (static_cast<float>(ox * ox + oy * oy) <= reach) most = std::max(most, ink(x + dx + ox, y + dy + oy));
            return owColor4B{shade, shade, shade, static_cast<GLubyte>(most)};
        }));
    }
    if (_gameType != kDGPlayTypeBoss) return;
    // "secs" follows the number, on the line of "Best".
    OWNode* secs = getChildByTag(kTagSecsTitle);
    DGUserProfileData* data = profile();
    if (!secs || !data) return;
    CGPoint at = CGPointMake(DGZenBoss::bossSecsTitleX(data->getBossSpotBestTime(_currentLevelIndex)), 754);
    if (!isTablet()) {
        // The table follows a number of the tablet's size: "secs" moves on
        // by what the phone's larger digits add to its width.
        const float wider = front ? front->contentSizeInPixels().width * (1 - kBossBestSize / kBossBestPhoneSize) : 0;
        at = CGPointMake(at.x - 2 + wider, at.y + 7);
    } else if (const float baseline = bestWordBaseline(); baseline > 0) {
        // A tablet shows "Best" and "secs" at one scale but lays them 14
        // pixels apart in height where a phone lays them 13 at 1.4 times:
        // "secs" comes down onto the line of "Best".
        at.y = baseline + kSecsWordBaseline * secs->scaleY();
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
                                                 "SweetNumber35TimeWhite.fnt", kWhite, outline);
    } else if (_gameType == kDGPlayTypeBoss) {
        const int32_t seconds = data->getBossSpotBestTime(_currentLevelIndex);
        best = DGDigitalWithStroke::initWithNumber(seconds, "SweetNumber35TimeGreen.fnt",
                                                   CGPointMake(DGZenBoss::bossBestTimeX(seconds), 411),
                                                   "SweetNumber35TimeWhite.fnt", kWhite, outline);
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
