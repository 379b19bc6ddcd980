// The in-play flow: a level's start, the leaves opening and closing, the
// play type's music, the time bar with its walking bug and the 1-second game
// clock, freezing play, and the switch from one picture to the next (pass
// tip, cheer, the Classic pause panel, the wait for the next package, the
// sliding transition).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "DGDapplegroveAppDelegate.h"
#include "DGRandom.h"
#include "DGSceneRegistry.h"
#include "DGSpotStageLayer.h"
#include "DGStageBaseLayer.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "OWActionEase.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWAnalytics.h"
#include "OWAnimate.h"
#include "OWDirector.h"
#include "OWLabelBMFont.h"
#include "OWLayer.h"
#include "OWMenu.h"
#include "OWSceneGame.h"
#include "OWSprite.h"
#include "OWSpriteBatchNode.h"
#include "OWSpriteFrame.h"
#include "OWTransition.h"
#include "OWUserDefaults.h"
#include "SNSoundSource.h"
#include "SNXPropertyModifierAction.h"
#include "SimpleAudioEngine.h"
#include "SimpleAudioEngineGame.h"
#include "UIDevice.h"

namespace {

constexpr const char* kFrameSheet = "StageFrameRes.plist";
constexpr float kPhoneLayoutScale = 0.8333f;
// The colour of the picture counter's numbers (the level's number is white).
constexpr owColor3B kCounterColour{255, 214, 51};
constexpr float kPictureHeight = 655;
constexpr float kSlideSeconds = 0.6f;

// Batch-node and layer tags of the time bar, the clock and the counter.
enum : int32_t {
    kTagCurrentStage = 61,
    kTagTotalStages = 62,
    kTagSlash = 63,
    kTagCounterIcon = 65,
    kTagStageTitle = 67,
    kTagTitleBoard = 60,
    kTagBarBack = 51,
    kTagBarFront = 52,
    kTagTimerLabel = 53,
    kTagClock = 54,
    kTagBug = 55,
    kTagPassTip = 96,
    kTagDarkCover = 112,
    kTagStripDown = 141,
    kTagStripUp = 142,
    kTagPanelBack = 187,
    kTagPanelNext = 188,
    kTagCountDown = 190,
};

void playEffect(const char* file, float gain) {
    SimpleAudioEngineGame::playEffectEx(SimpleAudioEngine::sharedEngine(), file, 1.0f, 0, gain);
}

bool tablet() { return UIDevice::currentDevice()->isTablet(); }

OWSpriteFrame* frameNamed(const std::string& name) {
    return OWSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name);
}

// A sprite of a frame, logged when the frame is missing.
OWSprite* spriteOfFrame(const std::string& name) {
    if (OWSpriteFrame* f = frameNamed(name)) return OWSprite::spriteWithSpriteFrame(f);
    std::fprintf(stderr, "stage: frame %s of %s is missing; not drawn\n", name.c_str(), kFrameSheet);
    return nullptr;
}

void setFrame(OWNode* node, const std::string& name) {
    auto* sprite = dynamic_cast<OWSprite*>(node);
    if (!sprite) return;
    if (OWSpriteFrame* f = frameNamed(name))
        sprite->setDisplayFrame(f);
    else
        std::fprintf(stderr, "stage: frame %s of %s is missing; not shown\n", name.c_str(), kFrameSheet);
}

void setMenuTouches(OWNode* node, bool on) {
    if (auto* menu = dynamic_cast<OWMenu*>(node)) menu->setIsTouchEnabled(on);
}

}  // namespace

// ================================================================ a level's start

CGPoint DGSpotStageLayer::windowCentreInLayer() const {
    const CGSize w = OWDirector::sharedDirector()->winSizeInPixels();
    if (tablet()) return CGPointMake(w.width / 2, w.height / 2);
    return CGPointMake(w.width / 2 / kPhoneLayoutScale / _retinaScaleSize - 54,
                       w.height / 2 / kPhoneLayoutScale / _retinaScaleSize);
}

void DGSpotStageLayer::initWorkAfterLevelOrBossResCallBackWithTitle(const std::string& titleFrame,
                                                                   int32_t totalStages) {
    showLevelStartInHud(titleFrame, totalStages);
    loadSpotImageStuff();
}

void DGSpotStageLayer::showLevelStartInHud(const std::string& titleFrame, int32_t totalStages) {
    if (_spotStageBatchNode) setFrame(_spotStageBatchNode->getChildByTag(kTagStageTitle), titleFrame);
    resetBunnyIndicators();
    _currentStageTime = static_cast<int32_t>(DGStage::secondsPerPicture(_currentLevelIndex));
    if (_timerLabel) _timerLabel->setString(std::to_string(_currentStageTime));
    // The bar keeps d pixels of its width when the time is up.
    const float keep = tablet() ? 36.0f : 18.0f / _retinaScaleSize;
    if (_currentStageTime > 0) _timerChangeVal = (_originalTimerBarRect.size.width - keep) / _currentStageTime;
    unschedule(owSelector(DGSpotStageLayer::resetTimerBar));
    _isResetTimeBarRunning = false;
    _timerBarRect = _originalTimerBarRect;
    if (_progressBarFrontSprite) _progressBarFrontSprite->setTextureRect(_timerBarRect);
    if (_bugWalkSprite) _bugWalkSprite->setPositionInPixels(_bugStartPosition);
    // The counter: the level, this picture, the pictures of the phase.
    const int32_t shownLevel = m_gameWorldType == 2 ? _currentLevelIndex - 8 : _currentLevelIndex;
    if (_levelIndicatorSprite) setFrame(_levelIndicatorSprite, "LevelStageDigital" + std::to_string(shownLevel) + ".png");
    if (_currentStageIndicatorSprite)
        setFrame(_currentStageIndicatorSprite, "LevelStageDigital" + std::to_string(_currentStageIndex + 1) + ".png");
    if (_totalStageIndicatorSprite && totalStages > 0)
        setFrame(_totalStageIndicatorSprite, "LevelStageDigital" + std::to_string(totalStages) + ".png");
    layoutStageCounter();
}

// ================================================================ play opens; the leaves

void DGSpotStageLayer::openLeavesAndPlayMusic() {
    _hasBeenHandledPause = false;
    _stageStatus = kDGStageStatusPlaying;
    _hasBeenEnterSpotStageNow = true;
    leavesRotateAction();
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    if (m_isNeedDisplayAds && app) app->hiddeniAd();
    std::string music = "SpotBgMusic.caf";
    switch (_gameType) {
        case kDGPlayTypeClassic:
            if (_gameModelStatus == kModelBossPicture)
                music = "BossBackgroundMusic.caf";
            else if (m_gameWorldType == 2)
                music = "ValleyGameBackgroundMusic.caf";
            break;
        case kDGPlayTypeTimeSpot:
        case kDGPlayTypeBoss: music = "BossBackgroundMusic.caf"; break;
        case kDGPlayTypeZen: music = "ClassicMusic" + std::to_string(1 + DGRandom::next() % 2) + ".caf"; break;
        case kDGPlayTypeTimeBomb: music = "TimeBombBgMusic.caf"; break;
        default: break;  // the two-player race and Endless keep the first land's tune
    }
    OWSceneGame::playBackgroundMusicFadeIn(SimpleAudioEngine::sharedEngine(), music, 0.8f, 0.5f);
}

void DGSpotStageLayer::leavesRotateAction() {
    playEffect("LeavesMoveSound.wav", 0.55f);
    static constexpr float kOpenAngles[4] = {-90, 90, -90, 90};
    for (int32_t i = 0; i < 4; ++i) {
        OWNode* leaf = getChildByTag(kTagLeafFirst + i);
        if (!leaf) continue;
        leaf->stopAllActions();
        // An open leaf lies over the frame's top: it is put away until it closes.
        OWFiniteTimeAction* turn = OWRotateTo::actionWithDuration((4 - i) * 0.1f, kOpenAngles[i]);
        if (i == 3)
            leaf->runAction(OWSequence::actions(OWDelayTime::actionWithDuration((i + 1) * 0.1f), turn,
                                                OWHide::action(),
                                                OWCallFunc::actionWithTarget(this, owCallFunc(DGSpotStageLayer::leavesOpened))));
        else
            leaf->runAction(
                OWSequence::actions(OWDelayTime::actionWithDuration((i + 1) * 0.1f), turn, OWHide::action()));
    }
    _isLeavesClosed = false;
    // Without the last leaf the picture still starts.
    if (!getChildByTag(kTagLeafFirst + 3)) leavesOpened();
}

void DGSpotStageLayer::leavesOpened() {
    ++_leavesOpenedCount;
    _leavesOpen = true;
    stageDataInitAndBegin();
}

void DGSpotStageLayer::handleLeavesRotationAndCallBack(OWSelectorCallFunc selector) {
    playEffect("LeavesMoveSound.wav", 0.55f);
    _leavesClosedSelector = selector;
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t tag = kTagLeafFirst + 3 - i;
        OWNode* leaf = getChildByTag(tag);
        if (!leaf) continue;
        leaf->stopAllActions();
        // Every leaf closes flat: hung from its picture's top corner, a tilted
        // leaf would swing its lower edge over the frame and the hint button.
        OWFiniteTimeAction* turn = OWRotateTo::actionWithDuration((4 - i) * 0.1f, 0.0f);
        if (i == 3)
            leaf->runAction(OWSequence::actions(OWDelayTime::actionWithDuration((i + 1) * 0.1f), OWShow::action(), turn,
                                                OWCallFunc::actionWithTarget(this, owCallFunc(DGSpotStageLayer::leavesClosed))));
        else
            leaf->runAction(
                OWSequence::actions(OWDelayTime::actionWithDuration((i + 1) * 0.1f), OWShow::action(), turn));
    }
    _isLeavesClosed = true;
    _leavesOpen = false;
    if (!getChildByTag(kTagLeafFirst)) leavesClosed();
}

void DGSpotStageLayer::leavesClosed() {
    OWSelectorCallFunc selector = _leavesClosedSelector;
    _leavesClosedSelector = nullptr;
    if (selector) (this->*selector)();
}

// ================================================================ the counter, the bar and the clock

void DGSpotStageLayer::loadStageInformation() {
    OWSpriteBatchNode* batch = _spotStageBatchNode;
    if (!batch) return;
    const bool isTablet = tablet();
    const float shift = _gameType == kDGPlayTypeBattle ? -115.0f : 0.0f;
    const float y = 740;
    // The race shows its own level icon at the head of the counter.
    if (_gameType == kDGPlayTypeBattle)
        addFramePiece("LevelIcon.png", kFrameSheet, CGPointMake(245 + shift, y), CGPointMake(0.5f, 0.5f), batch, 2,
                      kTagCounterIcon);
    // The counter stays clear of the carrots' board in the middle: on
    // phones, whose digits are larger, it shows the numbers without the word.
    const float x = (isTablet ? 226.0f : 282.0f) + shift;
    if (OWSprite* title = addFramePiece("StageTitle.png", kFrameSheet, CGPointMake(x, y), CGPointMake(0, 0.5f), batch,
                                        2, kTagStageTitle))
        title->setVisible(isTablet);
    const int32_t total = _gameType == kDGPlayTypeBattle ? 30 : DGStage::normalPictureCount(_currentLevelIndex);
    _currentStageIndicatorSprite = addFramePiece("LevelStageDigital1.png", kFrameSheet, CGPointMake(x, y),
                                                 CGPointMake(0, 0.5f), batch, 2, kTagCurrentStage);
    _slashIndicatorSprite = addFramePiece("Slash.png", kFrameSheet, CGPointMake(x, y), CGPointMake(0, 0.5f), batch, 2,
                                          kTagSlash);
    _totalStageIndicatorSprite =
        addFramePiece("LevelStageDigital" + std::to_string(std::max(1, total)) + ".png", kFrameSheet,
                      CGPointMake(x, y), CGPointMake(0, 0.5f), batch, 2, kTagTotalStages);
    _counterOrigin = CGPointMake(x, y);
    // The counter's numbers are the level's digits in the colour of the
    // sun: "Level 1" and "1/5" read as two things, not as "11/5".
    for (OWSprite* piece : {_currentStageIndicatorSprite, _slashIndicatorSprite, _totalStageIndicatorSprite})
        if (piece) piece->setColor(kCounterColour);
    layoutStageCounter();
}

void DGSpotStageLayer::stageIndexChange() {
    if (_currentStageIndicatorSprite)
        setFrame(_currentStageIndicatorSprite, "LevelStageDigital" + std::to_string(_currentStageIndex + 1) + ".png");
    layoutStageCounter();
}

void DGSpotStageLayer::layoutStageCounter() {
    OWSpriteBatchNode* batch = _spotStageBatchNode;
    if (!batch) return;
    // What each piece draws, in its own pixels (a trimmed frame draws less
    // than its whole width: a "1" is narrower than its cell).
    struct Drawn {
        OWSprite* sprite;
        float left, right, height;
        float scale;  // relative to the row's scale
    };
    auto drawn = [](OWNode* n) -> Drawn {
        auto* s = dynamic_cast<OWSprite*>(n);
        OWSpriteFrame* f = s ? s->displayedFrame() : nullptr;
        if (!f) return {s, 0, s ? s->contentSizeInPixels().width : 0, s ? s->contentSizeInPixels().height : 0, 1};
        const CGSize d = f->rectInPixels().size;
        const float left = (f->originalSizeInPixels().width - d.width) / 2 + f->offsetInPixels().x;
        return {s, left, left + d.width, d.height, 1};
    };
    std::vector<Drawn> pieces;
    OWNode* title = batch->getChildByTag(kTagStageTitle);
    const bool withTitle = title && title->visible();
    if (withTitle) {
        Drawn t = drawn(title);
        // Any title (the boss's is a big one) stands as high as "Picture".
        if (OWSpriteFrame* plain = frameNamed("StageTitle.png"))
            if (t.height > 0) t.scale = std::min(1.0f, plain->rectInPixels().size.height / t.height);
        pieces.push_back(t);
    }
    for (OWNode* n : {static_cast<OWNode*>(_currentStageIndicatorSprite), static_cast<OWNode*>(_slashIndicatorSprite),
                      static_cast<OWNode*>(_totalStageIndicatorSprite)})
        if (Drawn d = drawn(n); d.sprite) pieces.push_back(d);
    constexpr float kTitleGap = 8, kGap = 2;
    // After the level's number: a wider gap before bare numbers.
    const float kAfterLevel = withTitle ? 18.0f : 28.0f;
    auto gapBefore = [&](size_t i) { return i == 0 ? 0.0f : withTitle && i == 1 ? kTitleGap : kGap; };
    auto span = [&](float scale) {
        float w = 0;
        for (size_t i = 0; i < pieces.size(); ++i)
            w += (pieces[i].right - pieces[i].left) * scale * pieces[i].scale + gapBefore(i);
        return w;
    };
    // The counter starts clear of the level's number and ends clear of the
    // carrots' board (its left edge, less a margin); a counter too long for
    // that room is drawn smaller.
    float x = _counterOrigin.x;
    if (Drawn level = drawn(_levelIndicatorSprite); level.sprite)
        x = std::max(x, level.sprite->positionInPixels().x + level.right * level.sprite->scaleX() + kAfterLevel);
    float limit = 512 - 80;
    if (OWNode* board = batch->getChildByTag(kTagTitleBoard))
        limit = 512 - board->contentSizeInPixels().width * board->scaleX() / 2 - 8;
    float scale = tablet() ? 0.75f : 1.2f;
    const float room = limit - x;
    if (room > 0 && span(scale) > room) scale *= room / span(scale);
    // Numbers without their title stand in the middle of the room, well
    // apart from the level's number ("Level 1   1/5", not "11/5").
    if (!withTitle && _gameType != kDGPlayTypeBattle && room > span(scale)) x += (room - span(scale)) / 2;
    for (size_t i = 0; i < pieces.size(); ++i) {
        x += gapBefore(i);
        const Drawn& d = pieces[i];
        const float k = scale * d.scale;
        d.sprite->setScale(k);
        d.sprite->setPositionInPixels(CGPointMake(x - d.left * k, _counterOrigin.y));
        x += (d.right - d.left) * k;
    }
}

void DGSpotStageLayer::displayTimeProgress() {
    OWSpriteBatchNode* batch = _spotStageBatchNode;
    if (!batch || _progressBarFrontSprite) return;
    addFramePiece("ProgressBarBg.png", kFrameSheet, CGPointMake(285, 52), CGPointMake(0, 1), batch, 2, kTagBarBack);
    _progressBarFrontSprite =
        addFramePiece("ProgressBarFront.png", kFrameSheet, CGPointMake(287, 49), CGPointMake(0, 1), batch, 3, kTagBarFront);
    if (_progressBarFrontSprite) _originalTimerBarRect = _progressBarFrontSprite->textureRect();
    _timerBarRect = _originalTimerBarRect;
    // The bug walks on the bar's right end: the end of its rectangle (a
    // trimmed frame's rectangle is narrower than the frame).
    if (_progressBarFrontSprite)
        _bugStartPosition = CGPointMake(287 + _progressBarFrontSprite->textureRectInPixels().size.width, 33);
    _bugWalkSprite = addFramePiece("BugWalk1.png", kFrameSheet, _bugStartPosition, CGPointMake(0.5f, 0.5f), batch, 4,
                                   kTagBug);
    OWSpriteFrame* one = frameNamed("BugWalk1.png");
    OWSpriteFrame* two = frameNamed("BugWalk2.png");
    if (one && two) {
        OWAnimation* walk = OWAnimation::animationWithFrames({one, two}, 0.5f);
        _bugWalkingAction = OWRepeatForever::actionWithAction(OWAnimate::actionWithAnimation(walk, false));
    }
}

void DGSpotStageLayer::displayTimeClockAndBugBar() {
    displayTimeProgress();
    const bool isTablet = tablet();
    if (!_watchSprite && _spotStageBatchNode) {
        _watchSprite = addFramePiece("Watch.png", kFrameSheet, CGPointMake(isTablet ? 252 : 244, isTablet ? 35 : 43),
                                     CGPointMake(0.5f, 0.5f), _spotStageBatchNode, 3, kTagClock);
        if (_watchSprite && !isTablet) _watchSprite->setScale(1.2f);
    }
    if (!_timerLabel) {
        _timerLabel = OWLabelBMFont::labelWithString("", "SweetNumber25.fnt");
        if (_timerLabel) {
            _timerLabel->setAnchorPoint(CGPointMake(1, 0.5f));
            _timerLabel->setPositionInPixels(CGPointMake(isTablet ? 228 : 220, isTablet ? 35 : 43));
            if (!isTablet) _timerLabel->setScale(1.2f);
            addChild(_timerLabel, 3, kTagTimerLabel);
        }
    }
}

void DGSpotStageLayer::resetProgressTimeBarAndBugAnim() {
    unschedule(owSelector(DGSpotStageLayer::resetTimerBar));
    _isResetTimeBarRunning = false;
    _timerBarRect = _originalTimerBarRect;
    // 2 pixels short of full (the rectangle is in points).
    const float twoPixels = 2 / OWDirector::sharedDirector()->contentScaleFactor();
    _timerBarRect.size.width = std::max(0.0f, _originalTimerBarRect.size.width - twoPixels);
    if (_progressBarFrontSprite) _progressBarFrontSprite->setTextureRect(_timerBarRect);
    if (_bugWalkSprite) {
        _bugWalkSprite->setPositionInPixels(_bugStartPosition);
        _bugWalkSprite->setOpacity(255);
    }
}

void DGSpotStageLayer::startBugWalk() {
    if (!_bugWalkSprite || !_bugWalkingAction) return;
    _bugWalkSprite->stopAction(_bugWalkingAction.get());
    _bugWalkSprite->runAction(_bugWalkingAction.get());
}

void DGSpotStageLayer::stopBugWalk() {
    if (_bugWalkSprite && _bugWalkingAction) _bugWalkSprite->stopAction(_bugWalkingAction.get());
}

// ================================================================ the game clock

void DGSpotStageLayer::updateTimer(owSeconds seconds) {
    const int32_t whole = static_cast<int32_t>(seconds);
    _timer += static_cast<float>(whole);
    _timerBase10 += whole;
    switch (_gameType) {
        case kDGPlayTypeClassic:
        case kDGPlayTypeTimeSpot:
        case kDGPlayTypeBoss:
        case kDGPlayTypeEndless: timeAndBugChangingInupdateTimer(whole, seconds); break;
        case kDGPlayTypeTimeBomb: timeBombClockTicked(); break;
        case kDGPlayTypeZen: zenClockTick(); break;
        default: break;
    }
}

void DGSpotStageLayer::timeAndBugChangingInupdateTimer(int32_t wholeSeconds, owSeconds seconds) {
    int32_t budget = _currentStageTime;
    if (_gameType == kDGPlayTypeTimeSpot) budget = _timeSpotTotalSeconds;
    if (_gameType == kDGPlayTypeEndless) budget = _endlessSpotTotalSeconds;
    const int32_t remaining = static_cast<int32_t>(static_cast<float>(budget) - _timer);

    // The bar shrinks from its right end and the bug walks with it.
    const float shrink = _timerChangeVal * static_cast<float>(wholeSeconds);
    _timerBarRect.size.width = std::max(0.0f, _timerBarRect.size.width - shrink);
    if (_progressBarFrontSprite) {
        _progressBarFrontSprite->setTextureRect(_timerBarRect);
        if (seconds == 5.0f) {
            // A miss: the bar blinks.
            _progressBarFrontSprite->runAction(OWSequence::actions(
                OWFadeOut::actionWithDuration(0.08f), OWFadeIn::actionWithDuration(0.08f),
                OWFadeOut::actionWithDuration(0.08f), OWFadeIn::actionWithDuration(0.08f),
                OWFadeTo::actionWithDuration(0, 255)));
        }
    }
    // The bar's rectangle is in points: the bug moves in points too, so that
    // it keeps to the bar's end on a double-density screen as well.
    if (_bugWalkSprite) {
        const CGPoint p = _bugWalkSprite->position();
        _bugWalkSprite->setPosition(CGPointMake(p.x - shrink, p.y));
    }
    if (_stageStatus != kDGStageStatusFailed && _timerLabel) _timerLabel->setString(std::to_string(remaining));

    if (remaining == 15) {
        DGUserProfileData* data = profile();
        if (data && data->vipHintCount() != 0) tipSpotHintUse();
    }
    if (remaining >= 1 && remaining <= 5) countDownSecond(remaining);

    if (_timer < static_cast<float>(budget)) return;
    // The time is up.
    frozenScene();
    if (_stageStatus != kDGStageStatusFailed && _timerLabel) _timerLabel->setString("0");
    if (_bugWalkSprite) setFrame(_bugWalkSprite, "BugWalk1.png");
    switch (_gameType) {
        case kDGPlayTypeClassic:
        case kDGPlayTypeBoss:
            _stageStatus = kDGStageStatusFailed;
            cancelPictureSwitch();
            notifyLevelFail();
            break;
        case kDGPlayTypeTimeSpot:
            unschedule(owSelector(DGSpotStageLayer::updateTimer));
            stopBugWalk();
            cancelPictureSwitch();
            notifyLevelPass();  // Time Spot ends as a pass when its time is used
            break;
        case kDGPlayTypeEndless:
            unschedule(owSelector(DGSpotStageLayer::updateTimer));
            stopBugWalk();
            cancelPictureSwitch();
            notifyLevelFail();
            break;
        default: break;
    }
}

void DGSpotStageLayer::countDownSecond(int32_t second) {
    removeChildByTag(kTagCountDown + second, true);
    if (OWLabelBMFont* digit = OWLabelBMFont::labelWithString(std::to_string(second), "SweetNumber66.fnt")) {
        digit->setPositionInPixels(CGPointMake(100, 36));
        addChild(digit, 3, kTagCountDown + second);
        digit->runAction(OWSequence::actions(
            OWSpawn::actions(OWScaleTo::actionWithDuration(0.5f, 1.5f), OWFadeOut::actionWithDuration(0.5f)),
            OWCallFuncN::actionWithTarget(this, owCallFuncN(DGSpotStageLayer::removeNodeCallback))));
    }
    playEffect("SecondSound.wav", 0.5f);
}

void DGSpotStageLayer::removeNodeCallback(OWObject* node) {
    if (auto* n = dynamic_cast<OWNode*>(node)) n->removeFromParentAndCleanup(true);
}

// ================================================================ freezing

void DGSpotStageLayer::frozenScene() {
    for (int32_t tag : {_currentLeftSpotLayerTag, _currentRightSpotLayerTag})
        if (auto* layer = dynamic_cast<DGStageBaseLayer*>(getChildByTag(tag))) layer->setIsTouchEnabled(false);
    _isFrozen = true;
    for (int32_t tag : {_currentLeftSpotLayerTag, _currentRightSpotLayerTag})
        if (auto* layer = dynamic_cast<DGStageBaseLayer*>(getChildByTag(tag))) layer->pauseSomeWorksIfNeed();
    switch (_gameType) {
        case kDGPlayTypeClassic:
        case kDGPlayTypeBoss:
            stopBugWalk();
            unschedule(owSelector(DGSpotStageLayer::updateTimer));
            setSpotHintEnable(false);
            break;
        case kDGPlayTypeZen:
            setSpotHintEnable(false);
            unschedule(owSelector(DGSpotStageLayer::updateTimer));
            break;
        case kDGPlayTypeTimeSpot:
        case kDGPlayTypeEndless:
            setSpotHintEnable(false);
            // Time Spot's check of the picture's seconds stops; both clocks
            // run on through the switch to the next picture.
            unschedule(owSelector(DGSpotStageLayer::checkTimeSpotDifficultImage));
            break;
        case kDGPlayTypeBattle: disruptFrozen(); break;
        default:
            // Time Bomb's fuse is its play type's.
            break;
    }
    setPauseAndCameraButtonEnable(false);
}

void DGSpotStageLayer::setPauseAndCameraButtonEnable(bool enable) {
    if (enable) {
        _pauseType = 1;
        makeRoomForShareRow(false);
    }
    setMenuTouches(getChildByTag(kTagPause), enable);
    setMenuTouches(getChildByTag(kTagCamera), enable);
}

namespace {
// The fade of a top-bar bunny making room for the share row.
constexpr int32_t kActionShareRowRoom = 0x5a1e;
}  // namespace

void DGSpotStageLayer::makeRoomForShareRow(bool room) {
    // Only a corner that made room gives it back (the bunnies fade in once).
    OWNode* pause = getChildByTag(kTagPause);
    if (!room && pause && pause->visible()) return;
    for (int32_t tag : {kTagPause, kTagCamera})
        if (OWNode* menu = getChildByTag(tag)) menu->setVisible(!room);
    // The bunnies of the top bar fade (their own showing and hiding tells
    // the finds, so they are made clear rather than hidden).
    if (!_spotStageBatchNode) return;
    for (int32_t i = 0; i < 5; ++i)
        for (int32_t tag : {kTagBunnyFound + i, kTagBunnyNotFound + i})
            if (auto* bunny = dynamic_cast<OWSprite*>(_spotStageBatchNode->getChildByTag(tag))) {
                bunny->stopActionByTag(kActionShareRowRoom);
                OWAction* fade = room ? static_cast<OWAction*>(OWFadeOut::actionWithDuration(0.3f))
                                      : static_cast<OWAction*>(OWFadeIn::actionWithDuration(0.3f));
                fade->setTag(kActionShareRowRoom);
                bunny->runAction(fade);
            }
}

// ================================================================ from one picture to the next

void DGSpotStageLayer::passStageTip(owSeconds) {
    unschedule(owSelector(DGSpotStageLayer::passStageTip));
    if (_gameType == kDGPlayTypeClassic) savePictureProgress();
    if (_stageStatus == kDGStageStatusFailed) return;
    OWSprite* tip = nullptr;
    if (_gameType == kDGPlayTypeTimeBomb)
        tip = OWSprite::spriteWithFile("PassNext.png");
    else if (_gameType == kDGPlayTypeBattle && _spotSelectType == kDGSpotSelectByHint)
        tip = spriteOfFrame("HurryUpTip.png");
    else
        tip = spriteOfFrame("PassStageTip.png");
    stageTerminal(tip, kTagPassTip, 0.7f, "PassStage.wav", 0.5f, owSelector(DGSpotStageLayer::sayVocalTip));
}

void DGSpotStageLayer::stageTerminal(OWSprite* tip, int32_t tag, owSeconds life, const char* sound, float gain,
                                     OWSelector selector) {
    if (sound) playEffect(sound, gain);
    if (tip) {
        CGPoint at = windowCentreInLayer();
        if (_gameType == kDGPlayTypeClassic) at.y += 40;
        tip->setPositionInPixels(at);
        removeChildByTag(tag, true);
        addChild(tip, 4, tag);
        // Flipped in: its x scale runs from -1 to 1 in 0.3 s. While it is
        // negative the tip turns its back to the player and is not drawn, so
        // its words never show mirrored; it shows from the moment it stands
        // edge-on.
        tip->setScaleX(-1);
        tip->setVisible(false);
        tip->runAction(OWSequence::actions(OWScaleTo::actionWithDuration(0.15f, 0.0f, 1.0f), OWShow::action(),
                                           OWScaleTo::actionWithDuration(0.15f, 1.0f, 1.0f)));
    }
    if (selector) schedule(selector, life);
}

void DGSpotStageLayer::sayVocalTip(owSeconds) {
    unschedule(owSelector(DGSpotStageLayer::sayVocalTip));
    float wait = 0.7f;
    if (_gameType == kDGPlayTypeTimeBomb) {
        playEffect("SayNext.caf", 0.8f);
        wait = 1.0f;
    } else if (!(_gameType == kDGPlayTypeBattle && _spotSelectType == kDGSpotSelectByHint)) {
        playEffect("PassGreat.wav", 0.8f);
    }
    if (_gameType != kDGPlayTypeClassic) {
        schedule(owSelector(DGSpotStageLayer::waitForSwitchStageShortDelay), wait);
        return;
    }
    // Classic stops on its pause panel: Back to the land, or Next.
    const bool isTablet = tablet();
    const CGSize win = OWDirector::sharedDirector()->winSizeInPixels();
    const float contentScale = OWDirector::sharedDirector()->contentScaleFactor();
    // The cover is sized in points; on phones it spans the window in layout pixels.
    OWLayerColor* cover =
        isTablet ? OWLayerColor::layerWithColor(owColor4B{0, 0, 0, 0})
                 : OWLayerColor::layerWithColor(owColor4B{0, 0, 0, 0},
                                                win.width / kPhoneLayoutScale / _retinaScaleSize / contentScale,
                                                win.height / kPhoneLayoutScale / _retinaScaleSize / contentScale);
    if (cover) {
        removeChildByTag(kTagDarkCover, true);
        cover->setPositionInPixels(isTablet ? CGPointZero : CGPointMake(-64.8f, 0));
        addChild(cover, 3, kTagDarkCover);
        cover->runAction(OWFadeTo::actionWithDuration(0.5f, 180));
    }
    CGPoint tipAt = windowCentreInLayer();
    tipAt.y += 40;
    if (OWNode* tip = getChildByTag(kTagPassTip)) {
        tipAt = tip->positionInPixels();
        reorderChild(tip, 4);
    }
    OWSceneGame::createMenuButton("Back.png", CGPointMake(tipAt.x - 260, tipAt.y - 140),
                                  owCallFuncN(DGSpotStageLayer::backToMapSelectedCallback), this, kTagPanelBack, 4,
                                  this, 0.1f, nullptr, true, 1.0f, true, true);
    OWSceneGame::createMenuButton("Next.png", CGPointMake(tipAt.x + 245, tipAt.y - 140),
                                  owCallFuncN(DGSpotStageLayer::goNextStageAtStageOverCallback), this, kTagPanelNext,
                                  4, this, 0.1f, nullptr, true, 1.0f, true, true);
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    if (m_isNeedDisplayAds && app && OWUserDefaults::standardUserDefaults()->boolForKey("kIsAdDisplayAtStageKey"))
        app->displayiAd();
    displaySocialMenuAtStageover();
}

void DGSpotStageLayer::goNextStageAtStageOverCallback(OWObject* sender) {
    if (auto* item = dynamic_cast<OWMenuItem*>(sender)) item->setIsEnabled(false);
    for (int32_t tag : {kTagDarkCover, kTagPanelBack, kTagPanelNext}) removeChildByTag(tag, true);
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    if (m_isNeedDisplayAds && app && OWUserDefaults::standardUserDefaults()->boolForKey("kIsAdDisplayAtStageKey"))
        app->hiddeniAd();
    for (int32_t tag : {kTagShareFacebook, kTagShareTwitter, kTagShareMicroblog}) removeChildByTag(tag, true);
    schedule(owSelector(DGSpotStageLayer::waitForSwitchStageShortDelay), 0);
    const std::string label = std::to_string(_currentLevelIndex) + "-" + std::to_string(_currentStageIndex);
    OWAnalytics::sharedAnalytics()->logEventWithLabel("Pass Level:", label, kOWAnalyticsSessions);
    OWAnalytics::sharedAnalytics()->logEvent("Pass Level: " + label);
}

void DGSpotStageLayer::backToMapSelectedCallback(OWObject* sender) {
    if (auto* item = dynamic_cast<OWMenuItem*>(sender)) item->setIsEnabled(false);
    if (_countScoreSoundSource) _countScoreSoundSource->stop();
    if (_userProfileDoc) _userProfileDoc->saveData();
    if (SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine()) audio->stopBackgroundMusic();
    cancelPictureSwitch();
    const char* where = m_gameWorldType == 2 ? kDGSceneSecondLand : kDGSceneFirstLand;
    if (!leaveStageFor(DGSceneRegistry::makeScene(where, DGSceneArgs{_currentLevelIndex, 1})) && !_leaving)
        std::fprintf(stderr, "stage: no scene %s to go back to\n", where);
    // The race's way back comes with the race.
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    if (m_isNeedDisplayAds && app) app->hiddeniAd();
}

void DGSpotStageLayer::waitForSwitchStageShortDelay(owSeconds) {
    unschedule(owSelector(DGSpotStageLayer::waitForSwitchStageShortDelay));
    schedule(owSelector(DGSpotStageLayer::waitForSwitchStage), 1.0f / 60);
    // The race's check for the answer to this side's find starts after the tip and cheer.
    if (_gameType == kDGPlayTypeBattle) battleAnswerCheckStarts();
}

void DGSpotStageLayer::waitForSwitchStage(owSeconds t) {
    if (_gameType == kDGPlayTypeTimeSpot && !_hasFinishTimeSpotMiniDelay) {
        _switchStageInterval += t;
        if (_switchStageInterval >= 0.6f) _hasFinishTimeSpotMiniDelay = true;
    }
    const bool answered = _gameType != kDGPlayTypeBattle || _opponentHasBeenReceivedMyMsg;
    if (_hasBeenHandledStageLoad && _gameModelStatus == kModelNormalPicture && _hasFinishTimeSpotMiniDelay &&
        answered) {
        unschedule(owSelector(DGSpotStageLayer::waitForSwitchStage));
        _hasBeenHandledStageLoad = false;
        resetStageData();
        // (In a race the status follows play opening, which the race's presence allows.)
        if (_gameType != kDGPlayTypeBattle) _stageStatus = kDGStageStatusPlaying;
        if (_gameType == kDGPlayTypeTimeSpot) {
            passStageTipFadeoutOverCallBack();
            return;
        }
        if (OWNode* tip = getChildByTag(kTagPassTip))
            tip->runAction(OWSequence::actions(
                OWFadeOut::actionWithDuration(0.15f),
                OWCallFunc::actionWithTarget(this, owCallFunc(DGSpotStageLayer::passStageTipFadeoutOverCallBack))));
        else
            passStageTipFadeoutOverCallBack();
        return;
    }
    if (_stageStatus == kDGStageStatusToBoss && _gameModelStatus == kModelBossPicture) {
        unschedule(owSelector(DGSpotStageLayer::waitForSwitchStage));
        if (SimpleAudioEngineGame::isGameMusicOn()) SNXPropertyModifierAction::fadeBackgroundMusic(0.7f, 0, 0, true);
        // No "level passed" here: the leaves close over the pictures and the
        // boss intro follows (the picture was saved when it ended).
        leavesReverseRotateActionAfterStageTerminal(0);
    }
}

void DGSpotStageLayer::resetStageData() {
    if (_gameType != kDGPlayTypeClassic) return;
    if (_bugWalkSprite) _bugWalkSprite->runAction(OWFadeOut::actionWithDuration(0.15f));
    _resetTimerBarUnit = std::max(1.0f, (_originalTimerBarRect.size.width - _timerBarRect.size.width) / 60);
    _isResetTimeBarRunning = true;
    schedule(owSelector(DGSpotStageLayer::resetTimerBar), 0.01f);
}

void DGSpotStageLayer::resetTimerBar(owSeconds) {
    _timerBarRect.size.width = std::min(_originalTimerBarRect.size.width, _timerBarRect.size.width + _resetTimerBarUnit);
    if (_progressBarFrontSprite) _progressBarFrontSprite->setTextureRect(_timerBarRect);
    if (_timerBarRect.size.width >= _originalTimerBarRect.size.width) {
        unschedule(owSelector(DGSpotStageLayer::resetTimerBar));
        _isResetTimeBarRunning = false;
    }
}

void DGSpotStageLayer::passStageTipFadeoutOverCallBack() {
    if (_gameType != kDGPlayTypeTimeSpot) removeChildByTag(kTagPassTip, true);
    playEffect("TransitionTip.wav", 0.5f);
    // The prepared tags now name the outgoing pair, the current tags the incoming one.
    // The slide: two picture heights of the layout, given to the moves in points.
    const float pixels = 2 * kPictureHeight;
    const float contentScale = OWDirector::sharedDirector()->contentScaleFactor();
    const float d = pixels / contentScale;
    auto slide = [&](OWNode* node, float dy) {
        if (node) node->runAction(OWMoveBy::actionWithDuration(kSlideSeconds, CGPointMake(0, dy)));
    };
    slide(getChildByTag(_prepareLeftSpotLayerTag), -d);
    slide(getChildByTag(_prepareRightSpotLayerTag), d);
    if (OWSprite* strip = spriteOfFrame("TransitionLayer.png")) {
        strip->setAnchorPoint(CGPointMake(0, 0));
        strip->setPositionInPixels(CGPointMake(20, 65 + kPictureHeight));
        addChild(strip, 1, kTagStripDown);
        slide(strip, -d);
    }
    if (OWSprite* strip = spriteOfFrame("TransitionLayer.png")) {
        strip->setRotation(180);
        strip->setPositionInPixels(CGPointMake(521 + 242.5f, 65 - 327.5f));
        addChild(strip, 1, kTagStripUp);
        slide(strip, d);
    }
    if (OWNode* left = getChildByTag(_currentLeftSpotLayerTag)) {
        left->setPositionInPixels(CGPointMake(20, 65 + pixels));
        left->runAction(OWMoveTo::actionWithDuration(kSlideSeconds, CGPointMake(20 / contentScale, 65 / contentScale)));
    }
    OWNode* right = getChildByTag(_currentRightSpotLayerTag);
    if (right) {
        right->setPositionInPixels(CGPointMake(521, 65 - pixels));
        right->runAction(OWSequence::actions(
            OWMoveTo::actionWithDuration(kSlideSeconds, CGPointMake(521 / contentScale, 65 / contentScale)),
            OWCallFunc::actionWithTarget(this, owCallFunc(DGSpotStageLayer::transitionAnimOverCallBack))));
    } else {
        transitionAnimOverCallBack();
    }
}

void DGSpotStageLayer::transitionAnimOverCallBack() {
    _transitionAnimOver = true;
    _initStageAtPauseMode = _hasBeenHandledPause;
    stageDataInitAndBegin();
    if (_gameType == kDGPlayTypeClassic) schedule(owSelector(DGSpotStageLayer::showBugAndDigitalTime), 0.05f);
    cleanupLeftSpotLayerTag(_prepareLeftSpotLayerTag, _prepareRightSpotLayerTag);
    removeChildByTag(kTagStripDown, true);
    removeChildByTag(kTagStripUp, true);
}

void DGSpotStageLayer::showBugAndDigitalTime(owSeconds) {
    unschedule(owSelector(DGSpotStageLayer::showBugAndDigitalTime));
    if (_timerLabel) _timerLabel->setString(std::to_string(_currentStageTime));
    if (_bugWalkSprite) _bugWalkSprite->runAction(OWFadeIn::actionWithDuration(0));
    playEffect("BugShow.wav", 0.5f);
}

// ================================================================ a level end during a switch

void DGSpotStageLayer::cancelPictureSwitch() {
    for (OWSelector s : {owSelector(DGSpotStageLayer::passStageTip), owSelector(DGSpotStageLayer::sayVocalTip),
                         owSelector(DGSpotStageLayer::waitForSwitchStageShortDelay),
                         owSelector(DGSpotStageLayer::waitForSwitchStage)})
        unschedule(s);
    // Package answers still to come build nothing.
    ++_loadGeneration;
    for (int32_t tag : {kTagPassTip, kTagDarkCover, kTagPanelBack, kTagPanelNext, kTagStripDown, kTagStripUp})
        removeChildByTag(tag, true);
    for (int32_t tag : {kTagShareFacebook, kTagShareTwitter, kTagShareMicroblog}) removeChildByTag(tag, true);
    // A pair built for the next picture (or sliding in) goes; the pair that
    // was on screen stays in its place.
    const bool incomingBuilt = _hasBeenHandledStageLoad || !_transitionAnimOver;
    if (incomingBuilt && getChildByTag(_prepareLeftSpotLayerTag)) {
        removeChildByTag(_currentLeftSpotLayerTag, true);
        removeChildByTag(_currentRightSpotLayerTag, true);
        std::swap(_currentLeftSpotLayerTag, _prepareLeftSpotLayerTag);
        std::swap(_currentRightSpotLayerTag, _prepareRightSpotLayerTag);
    }
    if (OWNode* left = getChildByTag(_currentLeftSpotLayerTag)) {
        left->stopAllActions();
        left->setPositionInPixels(CGPointMake(20, 65));
    }
    if (OWNode* right = getChildByTag(_currentRightSpotLayerTag)) {
        right->stopAllActions();
        right->setPositionInPixels(CGPointMake(521, 65));
    }
    _hasBeenHandledStageLoad = false;
    _transitionAnimOver = true;
}
