// Time Spot and Endless, the two score-attack modes. Time Spot: 60 seconds
// for the run and at most 12 a picture, with a 3-2-1 countdown before a
// picture is skipped (a skipped picture is not counted). Endless: a 120-second
// bar that every find extends by 3 seconds (never past 120), over a sequence
// of 120 pictures drawn again when it is used up. Both show the pictures done
// next to the best and end on their score screen.
#include <algorithm>
#include <cstdio>
#include <string>

#include "DGDapplegroveAppDelegate.h"
#include "DGDigitalWithStroke.h"
#include "DGSpotStageLayer.h"
#include "DGStageBaseLayer.h"
#include "DGStageProgress.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWLabelBMFont.h"
#include "OWSceneGame.h"
#include "OWSprite.h"
#include "OWSpriteFrame.h"
#include "SimpleAudioEngine.h"
#include "SimpleAudioEngineGame.h"
#include "UIDevice.h"

namespace {

constexpr const char* kTimeSpotSheet = "TimeSpotRes.plist";
constexpr const char* kEndlessSheet = "EndlessSpotRes.plist";
constexpr const char* kFrameSheet = "StageFrameRes.plist";
constexpr int32_t kTimeSpotSeconds = 60;
constexpr int32_t kEndlessSeconds = 120;
constexpr float kEndlessSecondsPerFind = 3.0f;
// Seconds on a Time Spot picture: the countdown from 9, the skip at 12.
constexpr int32_t kCountdownFrom = 9;
constexpr int32_t kPictureLimit = 12;
constexpr float kTipLeast = 1.2f;
constexpr int32_t kEndlessGloryScore = 50;
// The score screen's mascots and board, by their top-left corners.
constexpr CGPoint kTimedOverFlowerAt{350, 614};
constexpr CGPoint kTimedOverCarrotHeadAt{326, 696};
constexpr CGPoint kTimedOverBoardAt{277, 491};
// The top bar's best: orange text over a dark copy one pixel right and down,
// by its top-left corner.
constexpr CGPoint kBestLineTablet{216, 760};
constexpr CGPoint kBestLinePhone{239, 760};

// Tags of the end's tips and the hint controls.
enum : int32_t {
    kTagPassTip = 96,
    kTagFailTip = 97,
    kTagHintButton = 48,
    kTagHintMenu = 500,
    kTagHintNumber = 501,
    kTagStampNewRecord = 130,
};

bool tablet() { return UIDevice::currentDevice()->isTablet(); }

void playEffect(const char* file, float gain) {
    SimpleAudioEngineGame::playEffectEx(SimpleAudioEngine::sharedEngine(), file, 1.0f, 0, gain);
}

}  // namespace

// ================================================================ the start

void DGSpotStageLayer::timeAndEndlessSpotBaseWorks() {
    createRandomPictureIndex();
    _stageBaseIndex = 0;
    _currentStageIndex = 0;
    _timer = -1;
    _timeAndEndlessSpotCurrentScore = 0;
    if (_stageIndexInTimeAndEndlessSpot) _stageIndexInTimeAndEndlessSpot->setString("0");
    // The best, after the HUD's "Best": orange over a dark copy one pixel
    // right and down.
    const CGPoint at = tablet() ? kBestLineTablet : kBestLinePhone;
    for (auto [tag, colour, z, dx] : {std::tuple{kTagBestShadowFront, owColor3B{246, 152, 2}, 4, 0.0f},
                                      std::tuple{kTagBestShadowBack, owColor3B{116, 54, 31}, 3, 1.0f}}) {
        if (getChildByTag(tag)) continue;
        OWSprite* node = OWSprite::sprite();
        if (!node) continue;
        node->setAnchorPoint(CGPointMake(0, 1));
        node->setColor(colour);
        node->setPositionInPixels(CGPointMake(at.x + dx, at.y - dx));
        addChild(node, z, tag);
    }
    DGUserProfileData* data = profile();
    const int32_t best =
        !data ? 0 : _gameType == kDGPlayTypeTimeSpot ? data->timeSpotBestScore() : data->endlessSpotBestScore();
    setShadowText(std::to_string(best));
    loadStageRes(currentPicturePath(), owCallFunc(DGSpotStageLayer::loadLevelResAsyncCallback));
}

void DGSpotStageLayer::startTimeSpotWorks() {
    timeAndEndlessSpotBaseWorks();
    removeChildByTag(kTagSixtySecondsTip, true);
    if (OWSprite* tip = frameSprite("60SecsTip.png", kTimeSpotSheet)) {
        tip->setAnchorPoint(CGPointMake(0.5f, 0.5f));
        tip->setPositionInPixels(windowCentreInLayer());
        addChild(tip, 10, kTagSixtySecondsTip);
    }
    _timeSpotTotalSeconds = kTimeSpotSeconds;
    _60SecsTipTime = 0;
    schedule(owSelector(DGSpotStageLayer::check60SecsTipDisplayEnought), 1.0f / 60);
}

void DGSpotStageLayer::check60SecsTipDisplayEnought(owSeconds dt) {
    _60SecsTipTime += dt;
    // The tip stays at least 1.2 s and until the first picture has arrived.
    if (_60SecsTipTime < kTipLeast || _stageStatus != kDGStageStatusReady) return;
    unschedule(owSelector(DGSpotStageLayer::check60SecsTipDisplayEnought));
    letGoAndLeavesAnimBegin();
}

void DGSpotStageLayer::initWorkAfterLevelBeganAtTimeSpot() {
    _hintLeft = 0;
    loadSpotHelperProps();
    _timeSpotTotalSeconds = kTimeSpotSeconds;
    if (_timerLabel) _timerLabel->setString(std::to_string(kTimeSpotSeconds));
    const float keep = tablet() ? 36.0f : 18.0f / _retinaScaleSize;
    _timerChangeVal = (_originalTimerBarRect.size.width - keep) / kTimeSpotSeconds;
    _timerBarRect = _originalTimerBarRect;
    if (_progressBarFrontSprite) _progressBarFrontSprite->setTextureRect(_timerBarRect);
    if (_bugWalkSprite) _bugWalkSprite->setPositionInPixels(_bugStartPosition);
    loadSpotImageStuff();
    // The opening tip's check starts the intro.
}

void DGSpotStageLayer::initWorkAfterLevelBeganAtEndless() {
    _isExtendTimeWorking = false;
    _endlessSpotTotalSeconds = kEndlessSeconds;
    const float keep = tablet() ? 36.0f : 18.0f / _retinaScaleSize;
    _timerChangeVal = (_originalTimerBarRect.size.width - keep) / kEndlessSeconds;
    resetBunnyIndicators();
    resetProgressTimeBarAndBugAnim();
    _hintLeft = 0;
    loadSpotHelperProps();
    loadSpotImageStuff();
}

// ================================================================ a picture's start and resume

bool DGSpotStageLayer::isTimeSpotTimeUp() const {
    return _gameType == kDGPlayTypeTimeSpot && _timer >= static_cast<float>(_timeSpotTotalSeconds);
}

void DGSpotStageLayer::timedModesPictureStart() {
    const bool hintOn = !_initStageAtPauseMode;
    if (_gameType == kDGPlayTypeTimeSpot) {
        // The run's clock starts with the first picture and runs on through
        // the switches between pictures.
        if (_timer == -1) {
            _timer = 0;
            resetProgressTimeBarAndBugAnim();
            schedule(owSelector(DGSpotStageLayer::updateTimer), 1.0f);
            startBugWalk();
        }
        if (hintOn) setSpotHintEnable(true);
        _timeSpotCheckDifficultImage = 0;
        if (!isTimeSpotTimeUp() && !_initStageAtPauseMode)
            schedule(owSelector(DGSpotStageLayer::checkTimeSpotDifficultImage), 1.0f);
    } else if (_gameType == kDGPlayTypeEndless) {
        resetBunnyIndicators();
        if (hintOn) setSpotHintEnable(true);
        if (_timer == -1) {
            _timer = 0;
            resetProgressTimeBarAndBugAnim();
            schedule(owSelector(DGSpotStageLayer::updateTimer), 1.0f);
            startBugWalk();
        } else if (_isFrozen && !_initStageAtPauseMode) {
            unfrozenEndlessSpot();
        }
        _isEndlessSpotStageOver = false;
    }
}

void DGSpotStageLayer::timedModesPictureResume() {
    if (!isTimedMode()) return;
    DGUserProfileData* data = profile();
    if (_spotHelpCountLabel) _spotHelpCountLabel->updateNumber(_hintLeft + (data ? data->vipHintCount() : 0));
    setSpotHintEnable(true);
    if (_gameType == kDGPlayTypeTimeSpot) {
        schedule(owSelector(DGSpotStageLayer::checkTimeSpotDifficultImage), 1.0f);
        schedule(owSelector(DGSpotStageLayer::updateTimer), 1.0f);
        startBugWalk();
    } else if (_isExtendTimeWorking) {
        schedule(owSelector(DGSpotStageLayer::extendBarAndBugAnim), 1.0f / 60);
    } else {
        schedule(owSelector(DGSpotStageLayer::updateTimer), 1.0f);
        startBugWalk();
    }
}

void DGSpotStageLayer::timedModesPauseStops() {
    if (_gameType == kDGPlayTypeTimeSpot) {
        unschedule(owSelector(DGSpotStageLayer::updateTimer));
        unschedule(owSelector(DGSpotStageLayer::checkTimeSpotDifficultImage));
        stopBugWalk();
    } else if (_gameType == kDGPlayTypeEndless) {
        // A running extension stops where it is and goes on after the pause.
        if (_isExtendTimeWorking) {
            unschedule(owSelector(DGSpotStageLayer::extendBarAndBugAnim));
        } else {
            unschedule(owSelector(DGSpotStageLayer::updateTimer));
            stopBugWalk();
        }
        setSpotHintEnable(false);
    }
}

// ================================================================ Time Spot's limit per picture

void DGSpotStageLayer::checkTimeSpotDifficultImage(owSeconds dt) {
    _timeSpotCheckDifficultImage += static_cast<int32_t>(dt);
    if (_timeSpotCheckDifficultImage < kCountdownFrom) return;
    // A long step after a stall may jump past 12: it shows 0 and skips.
    countDownSecondInTimeSpot(std::min(_timeSpotCheckDifficultImage, kPictureLimit));
    if (_timeSpotCheckDifficultImage < kPictureLimit) return;
    // The picture is skipped: its one difference is dropped, it does not
    // count, and the next one loads while the countdown's 0 shows.
    unschedule(owSelector(DGSpotStageLayer::checkTimeSpotDifficultImage));
    frozenScene();
    _switchStageInterval = 0;
    _hasFinishTimeSpotMiniDelay = false;
    _transitionAnimOver = false;
    _currentStageIndex += 1;
    _spotIndexArray.clear();
    schedule(owSelector(DGSpotStageLayer::waitForSwitchStage), 1.0f / 60);
    loadStageRes(currentPicturePath(), owCallFunc(DGSpotStageLayer::loadStageResAsyncCallback));
}

void DGSpotStageLayer::countDownSecondInTimeSpot(int32_t seconds) {
    const int32_t shown = std::clamp(kPictureLimit - seconds, 0, 3);
    removeChildByTag(kTagTimeSpotCountdown, true);
    if (OWSprite* digit = frameSprite("TimeSpotSec" + std::to_string(shown) + ".png", kTimeSpotSheet)) {
        digit->setPositionInPixels(windowCentreInLayer());
        digit->setScale(0.5f);
        addChild(digit, 3, kTagTimeSpotCountdown);
        digit->runAction(OWScaleTo::actionWithDuration(0.1f, 1.0f));
        digit->runAction(OWSequence::actions(
            OWDelayTime::actionWithDuration(0.55f),
            OWCallFuncN::actionWithTarget(this, owCallFuncN(DGSpotStageLayer::removeNodeCallback))));
    }
    playEffect("TimeSpotSecondSound.wav", 0.5f);
}

// ================================================================ Endless's extension

void DGSpotStageLayer::extendTime(float seconds) {
    _extentTotalTime = seconds;
    // The time left never passes the bar's length.
    const float left = static_cast<float>(_endlessSpotTotalSeconds) - _timer;
    if (seconds + left > static_cast<float>(kEndlessSeconds)) _extentTotalTime -= seconds + left - kEndlessSeconds;
    if (_extentTotalTime > 0) {
        frozenScene();
        _timer = std::max(0.0f, _timer - _extentTotalTime);
        _originalBarWidth = _timerBarRect.size.width;
        // In points, as the bar's rectangle.
        _originalBugPos = _bugWalkSprite ? _bugWalkSprite->position() : CGPointZero;
        _currentExtendTime = _extentTotalTime;
        _unitExtendTime = _extentTotalTime / 60;
        unschedule(owSelector(DGSpotStageLayer::updateTimer));
        stopBugWalk();
        if (_bugWalkSprite)
            if (OWSpriteFrame* f = OWSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("BugWalk1.png"))
                _bugWalkSprite->setDisplayFrame(f);
        _isExtendTimeWorking = true;
        schedule(owSelector(DGSpotStageLayer::extendBarAndBugAnim), 1.0f / 60);
        return;
    }
    // The bar is full: the last find of a picture stops the clock and the
    // bug until the next picture starts.
    if (_isEndlessSpotStageOver) {
        unschedule(owSelector(DGSpotStageLayer::updateTimer));
        stopBugWalk();
    }
}

void DGSpotStageLayer::extendBarAndBugAnim(owSeconds dt) {
    if (_currentExtendTime > 0) {
        // 2.5 times the unit a frame: any extension takes 0.4 s.
        const float a = dt * _unitExtendTime * 60 * 2.5f;
        _timerBarRect.size.width += _timerChangeVal * a;
        if (_progressBarFrontSprite) _progressBarFrontSprite->setTextureRect(_timerBarRect);
        if (_bugWalkSprite) {
            const CGPoint p = _bugWalkSprite->position();
            _bugWalkSprite->setPosition(CGPointMake(p.x + _timerChangeVal * a, p.y));
        }
        _currentExtendTime -= a;
        if (_currentExtendTime > 0) return;
    }
    unschedule(owSelector(DGSpotStageLayer::extendBarAndBugAnim));
    // The exact end, whatever the steps were.
    const float grown = _timerChangeVal * _extentTotalTime;
    _timerBarRect.size.width = _originalBarWidth + grown;
    if (_progressBarFrontSprite) _progressBarFrontSprite->setTextureRect(_timerBarRect);
    if (_bugWalkSprite) _bugWalkSprite->setPosition(CGPointMake(_originalBugPos.x + grown, _originalBugPos.y));
    _isExtendTimeWorking = false;
    // A completed picture unfreezes when the next one starts.
    if (_stageStatus == kDGStageStatusPlaying && !_isEndlessSpotStageOver) unfrozenEndlessSpot();
}

void DGSpotStageLayer::unfrozenEndlessSpot() {
    _isFrozen = false;
    schedule(owSelector(DGSpotStageLayer::updateTimer), 1.0f);
    startBugWalk();
    for (int32_t tag : {_currentLeftSpotLayerTag, _currentRightSpotLayerTag})
        if (auto* layer = dynamic_cast<DGStageBaseLayer*>(getChildByTag(tag))) layer->setIsTouchEnabled(true);
    setSpotHintEnable(true);
    setPauseAndCameraButtonEnable(true);
}

// ================================================================ pictures done

void DGSpotStageLayer::handleBestScoreAction() {
    if (!_stageIndexInTimeAndEndlessSpot) {
        ++_timeAndEndlessSpotCurrentScore;
        return;
    }
    // The label grows to the right, where the HUD leaves room for more digits.
    ++_timeAndEndlessSpotCurrentScore;
    _stageIndexInTimeAndEndlessSpot->setString(std::to_string(_timeAndEndlessSpotCurrentScore));
    const float s = _stageIndexInTimeAndEndlessSpot->scale();
    _stageIndexInTimeAndEndlessSpot->stopAllActions();
    _stageIndexInTimeAndEndlessSpot->runAction(OWSequence::actions(OWScaleTo::actionWithDuration(0.15f, 1.5f * s),
                                                                   OWScaleTo::actionWithDuration(0.15f, s)));
}

void DGSpotStageLayer::timedModesPictureDone() {
    if (!isTimedMode()) return;
    handleBestScoreAction();
    if (_gameType == kDGPlayTypeEndless && _timeAndEndlessSpotCurrentScore == kEndlessGloryScore)
        DGStageProgress(_userProfileDoc, DGStageGameService::shared()).report({kDGAchievementEndlessGlory, 100});
}

void DGSpotStageLayer::timedModesWaitForNextPicture() {
    // Straight to the switch after at least 0.6 s: no tip, no cheer.
    _switchStageInterval = 0;
    _hasFinishTimeSpotMiniDelay = false;
    schedule(owSelector(DGSpotStageLayer::waitForSwitchStage), 1.0f / 60);
}

void DGSpotStageLayer::restartEndlessSequence() {
    // The sequence is used up: a new one, from its first picture.
    createRandomPictureIndex();
    _currentStageIndex = 0;
    _stageBaseIndex = 0;
    _transitionAnimOver = false;
    loadStageRes(currentPicturePath(), owCallFunc(DGSpotStageLayer::loadStageResAsyncCallback));
    schedule(owSelector(DGSpotStageLayer::passStageTip), 1.0f);
}

// ================================================================ the score screen

void DGSpotStageLayer::displayTimeAndEndlessSpotOverStuff() {
    OWSceneGame::playBackgroundMusicFadeIn(SimpleAudioEngine::sharedEngine(), "CongratulationsMusic.caf", 1.2f, 0.35f);
    const bool isTablet = tablet();
    const bool timeSpot = _gameType == kDGPlayTypeTimeSpot;
    const char* sheet = timeSpot ? kTimeSpotSheet : kEndlessSheet;
    if (!timeSpot) addSheet(kEndlessSheet, "CarrotHead.png");
    removeChildByTag(timeSpot ? kTagPassTip : kTagFailTip, true);
    // The mode's mascot (the Time Spot flower, Endless's carrot head) stands
    // behind the board of the pictures done and the best, both by their
    // top-left corners; a phone shows both 1.2 times as large about their
    // centres, the mascot 27 px higher.
    OWSprite* title = addFramePiece(timeSpot ? "TimeSpotFlowerBg.png" : "CarrotHead.png", sheet,
                                    timeSpot ? kTimedOverFlowerAt : kTimedOverCarrotHeadAt, CGPointMake(0, 1), this, 10,
                                    kTagTimedOverTitle, true);
    OWSprite* board = addFramePiece(timeSpot ? "TimeSpotScoreBg.png" : "EndlessSpotScoreBg.png", sheet,
                                    kTimedOverBoardAt, CGPointMake(0, 1), this, 10, kTagTimedOverScoreBg, true);
    if (!isTablet) {
        for (auto [sprite, rise] : {std::pair{title, 27.0f}, std::pair{board, 0.0f}}) {
            if (!sprite) continue;
            const CGSize size = sprite->contentSizeInPixels();
            const CGPoint at = sprite->positionInPixels();
            sprite->setScale(1.2f);
            sprite->setPositionInPixels(CGPointMake(at.x - size.width * 0.1f, at.y + size.height * 0.1f + rise));
        }
    }
    schedule(owSelector(DGSpotStageLayer::displayCurrentScoreAtTimeAndEndlessSpotOver), 0.1f);
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    if (m_isNeedDisplayAds && app) app->displayiAd();
    const float y = m_isNeedDisplayAds ? 204 : 181;
    OWSceneGame::createMenuButton("Back.png", CGPointMake(273, y), owCallFuncN(DGSpotStageLayer::backArrowSelectedCallback),
                                  this, kTagTimedOverBack, 10, this, 0.1f, nullptr, true, 1.0f, true, true);
    OWSceneGame::createMenuButton("Play.png", CGPointMake(746, y), owCallFuncN(DGSpotStageLayer::playAgainSelectedCallback),
                                  this, kTagTimedOverPlay, 10, this, 0.1f, nullptr, true, 1.0f, true, true);
    displaySocialMenuAtStageover();
    for (int32_t tag : {kTagHintButton, kTagHintMenu, kTagHintNumber}) removeChildByTag(tag, true);
    _spotHintSprite = nullptr;
    _spotHelpCountLabel = nullptr;
}

void DGSpotStageLayer::displayCurrentScoreAtTimeAndEndlessSpotOver(owSeconds) {
    unschedule(owSelector(DGSpotStageLayer::displayCurrentScoreAtTimeAndEndlessSpotOver));
    const bool isTablet = tablet();
    const int32_t score = _timeAndEndlessSpotCurrentScore;
    const float x = (score < 10 ? 370.0f : 344.0f) - (isTablet ? 0 : 18);
    removeChildByTag(kTagTimedOverScore, true);
    // Both numbers of the board in one style: a fill with a dark rim (their
    // fonts) and a white outline round it.
    if (DGDigitalWithStroke* n =
            DGDigitalWithStroke::initWithNumber(score, "SweetNumber70Yellow.fnt", CGPointMake(x, 463),
                                                "SweetNumber70White.fnt", owColor3B{255, 255, 255}, isTablet ? 7 : 3))
        addChild(n, 11, kTagTimedOverScore);
    DGUserProfileData* data = profile();
    const bool timeSpot = _gameType == kDGPlayTypeTimeSpot;
    const int32_t best = !data ? score : timeSpot ? data->timeSpotBestScore() : data->endlessSpotBestScore();
    if (best >= score) {
        displayBestScore();
        return;
    }
    // A record: kept at once, then the particles and the stamp.
    if (timeSpot)
        data->setTimeSpotBestScore(score);
    else
        data->setEndlessSpotBestScore(score);
    DGStageProgress(_userProfileDoc, DGStageGameService::shared()).save();
    // The HUD's best line says it too.
    setShadowText(std::to_string(score));
    schedule(owSelector(DGSpotStageLayer::handleWinParticle), 0.3f);
}

void DGSpotStageLayer::timedModesRecordShown(owSeconds) {
    unschedule(owSelector(DGSpotStageLayer::timedModesRecordShown));
    displayBestScore();
    schedule(owSelector(DGSpotStageLayer::drawNewRecord), 0.4f);
}

void DGSpotStageLayer::timedModesSealUnderStamp() {
    // The award a new best earns: a gold seal drawn apart from the board
    // (which reads as finished without it), its rosette's middle where the
    // stamp's is on every device, fading in as the stamp is pressed on it.
    // Its art lays the rosette's centre half the frame's width below its top.
    OWNode* stamp = getChildByTag(kTagStampNewRecord);
    const bool timeSpot = _gameType == kDGPlayTypeTimeSpot;
    OWSprite* seal = stamp ? frameSprite(timeSpot ? "TimeSpotSeal.png" : "EndlessSpotSeal.png",
                                         timeSpot ? kTimeSpotSheet : kEndlessSheet)
                           : nullptr;
    if (!seal) return;
    removeChildByTag(kTagTimedOverSeal, true);
    const CGSize size = seal->contentSizeInPixels();
    seal->setAnchorPoint(CGPointMake(0.5f, 1 - size.width / 2 / size.height));
    seal->setPositionInPixels(stamp->positionInPixels());
    seal->setOpacity(0);
    // Over the board (same z, added after it), under the stamp.
    addChild(seal, 10, kTagTimedOverSeal);
    seal->runAction(OWFadeIn::actionWithDuration(0.1f));
}

void DGSpotStageLayer::displayBestScore() {
    DGUserProfileData* data = profile();
    if (!data) return;
    const int32_t best = _gameType == kDGPlayTypeTimeSpot ? data->timeSpotBestScore() : data->endlessSpotBestScore();
    const float x = (best < 10 ? 592.0f : 571.0f) + (tablet() ? 0 : 18);
    removeChildByTag(kTagTimedOverBest, true);
    if (DGDigitalWithStroke* n =
            DGDigitalWithStroke::initWithNumber(best, "SweetNumber50Green.fnt", CGPointMake(x, 437),
                                                "SweetNumber50White.fnt", owColor3B{255, 255, 255},
                                                _strokeSizeUniversal))
        // Over the new-record stamp, whose corner a phone lays on a two-digit best.
        addChild(n, 12, kTagTimedOverBest);
}

void DGSpotStageLayer::timedModesPlayAgain() {
    // The score screen goes; the run starts again from a new sequence.
    for (int32_t tag : std::initializer_list<int32_t>{kTagTimedOverTitle, kTagTimedOverScoreBg, kTagTimedOverScore, kTagTimedOverBest,
                        kTagTimedOverPlay, kTagTimedOverBack, kTagRecordParticles, kTagStampNewRecord, kTagTimedOverSeal,
                        kTagShareFacebook, kTagShareTwitter, kTagShareMicroblog})
        removeChildByTag(tag, true);
    for (OWSelector s : {owSelector(DGSpotStageLayer::displayCurrentScoreAtTimeAndEndlessSpotOver),
                         owSelector(DGSpotStageLayer::handleWinParticle), owSelector(DGSpotStageLayer::displayBestScoreDelay),
                         owSelector(DGSpotStageLayer::timedModesRecordShown), owSelector(DGSpotStageLayer::drawNewRecord)})
        unschedule(s);
    if (_gameType == kDGPlayTypeTimeSpot)
        startTimeSpotWorks();
    else
        timeAndEndlessSpotBaseWorks();
}
