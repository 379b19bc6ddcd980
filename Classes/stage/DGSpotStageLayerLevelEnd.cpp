// The level end: entered once from the finds, the misses, the clock or the
// other player's messages. The pass or fail tip, the leaves closing, then by
// the stage status the boss intro, the pass panel or the fail panel: the
// title, star slots, the carrots and seconds counting up to the level's final
// score, the stars, stamps, unlock tips, fireworks, the panel's buttons and
// the two rating alerts.
#include <algorithm>
#include <cstdio>

#include "DGDapplegroveAppDelegate.h"
#include "DGDigitalWithStroke.h"
#include "DGMenuItemScale.h"
#include "DGRemoteSettings.h"
#include "DGSceneRegistry.h"
#include "DGSpotStageLayer.h"
#include "DGStageProgress.h"
#include "DGStageScoring.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "GameSoundManager.h"
#include "OWActionEase.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWAnimate.h"
#include "OWDirector.h"
#include "OWLabelBMFont.h"
#include "OWLocalizedStrings.h"
#include "OWMenu.h"
#include "OWParticleSystemQuad.h"
#include "OWSceneGame.h"
#include "OWSprite.h"
#include "OWSpriteFrame.h"
#include "OWTextureCache.h"
#include "OWTransition.h"
#include "OWURLOpener.h"
#include "OWUserDefaults.h"
#include "Quillhaven.h"
#include "SNSoundSource.h"
#include "SNXPropertyModifierAction.h"
#include "SimpleAudioEngine.h"
#include "SimpleAudioEngineGame.h"
#include "UIAlertView.h"
#include "UIAlertViewQuick.h"
#include "UIDevice.h"

namespace {

// Runs a level's end, from the moment it is won or lost to the panel's buttons. notifyLevelPass or
// notifyLevelFail saves or preloads by play type and shows the pass or fail tip through
// stageTerminal. Two scheduled hops then close the leaves, and
// leafRotationEndCallBackAsStageTerminal picks what follows by _stageStatus. A Classic panel is
// built in steps, each a one-shot scheduled selector that unschedules itself and schedules the
// next: captions and snapshots, numbers and saving, the seconds then the hints counting up, stars
// or fail buttons, stamps, and fireworks with the pass buttons. Answers to the rating alerts reach
// the layer through a RatingAlerts delegate kept in _ratingAlerts.
constexpr const char* kFrameSheet = "StageFrameRes.plist";
// Colour of the outline drawn behind both the carrots number and the seconds number.
constexpr owColor3B kNumberOutline{0x66, 0x3B, 0x31};

// End-panel tags (children of the layer).
enum : int32_t {
    // Each panel piece is removed and found again only by its tag, so these values must stay
    // distinct from each other and from the layer's other children's tags.
    kTagPassTip = 96,
    kTagFailTip = 97,
    kTagCongratulations = 98,
    kTagFailTitle = 100,
    kTagCaptionCarrots = 108,
    kTagPanelCarrot = 109,
    kTagCaptionTime = 110,
    kTagPassBack = 114,
    kTagEndlessButton = 116,
    kTagAllMissions = 121,
    kTagCarrotsNumber = 127,
    kTagTimeNumber = 128,
    kTagStampNewRecord = 130,
    kTagStampZen = 131,
    kTagStampBoss = 132,
    kTagFireworks = 133,
    // The slots use kTagStarBlank + i and kTagStarFull + i for i from 0 to 2, so the two ranges
    // must not overlap.
    kTagStarBlank = 135,  // 135-137
    kTagStarFull = 138,   // 138-140
    kTagHintReward = 185,
    kTagTimeSpotUnlocked = 186,
    kTagValleyUnlocked = 189,
    kTagHintButton = 48,
    kTagHintMenu = 500,
    kTagHintNumber = 501,
};

// The panel's layout (layout pixels). The captions, numbers, stamps and
// the hint reward stand where the panel's design puts them; the art is drawn
// to fit those places: each caption's words sit low in its frame, level with
// the number beside it; the stamps are as wide as their spacing allows. The
// board behind them hangs from the title and reaches from the captions to
// the Boss stamp, which stands furthest right.
constexpr const char* kPanelBoard = "LevelEndBoard.png";
// The fail panel's board: its paper's right part, which the pass panel's
// stamps take, carries the downcast bunny.
constexpr const char* kFailPanelBoard = "LevelEndBoardFail.png";
// The board's centre sits 28 px higher on the fail panel (388 against 360), because that panel's
// rows stand 30 px higher.
constexpr float kBoardCentreX = 528;
constexpr float kBoardCentreYPassed = 360;
constexpr float kBoardCentreYFailed = 388;
// Both numbers share this left edge; the carrot icon follows the end of the carrots number
// instead.
constexpr float kNumberX = 530;
// The captions and numbers: a failed level's stand 30 higher (no stars).
CGPoint carrotsCaptionAt(bool passed) { return CGPointMake(273, passed ? 493 : 523); }
CGPoint timeCaptionAt(bool passed) { return CGPointMake(271, passed ? 378 : 408); }
// These are top edges, because the numbers hang from their tops. For example, the carrots number's
// top is 485 on a pass and 515 on a fail.
float carrotsNumberTop(bool passed) { return passed ? 485 : 515; }
float carrotIconTop(bool passed) { return passed ? 495 : 525; }
float timeNumberTop(bool passed) { return passed ? 367 : 397; }
// The stamps (30 lower when the level was passed); the level's number on
// an unlock stamp, in the stamp's own pixels.
constexpr CGPoint kStampNewRecord{658, 373};
// Used in place of kStampNewRecord in Time Spot and Endless; see drawNewRecord.
constexpr CGPoint kStampNewRecordTimed{755, 372};
constexpr CGPoint kStampZen{791, 377};
constexpr CGPoint kStampBoss{923, 377};
// These two are offsets inside the stamp sprite, because drawUnlockStamp adds the number as the
// stamp's child.
constexpr CGPoint kZenLevelAt{67, 54};
constexpr CGPoint kBossLevelAt{82, 45};

// Alert tags of the two rating offers.
constexpr int32_t kAlertRateMe = 4;
constexpr int32_t kAlertRateForHints = 5;

bool tablet() { return UIDevice::currentDevice()->isTablet(); }

void playEffect(const std::string& file, float gain) {
    SimpleAudioEngineGame::playEffectEx(SimpleAudioEngine::sharedEngine(), file, 1.0f, 0, gain);
}

// Returns null for a missing file after printing a note to stderr, and each caller checks for null
// before using it.
OWSprite* fileSprite(const std::string& name) {
    OWSprite* s = OWSprite::spriteWithFile(name);
    if (!s) std::fprintf(stderr, "stage: image %s is missing; not drawn\n", name.c_str());
    return s;
}

// An image that grows in with an elastic ease, stays, fades and calls `done`.
void popTip(OWSprite* tip, OWNode* parent, CGPoint at, int32_t tag, OWObject* target, OWSelectorCallFuncN done) {
    // A missing image draws nothing, and done is never called.
    if (!tip) return;
    tip->setPositionInPixels(at);
    tip->setScale(0.2f);
    // Removing any earlier tip with the same tag keeps only one on screen.
    parent->removeChildByTag(tag, true);
    parent->addChild(tip, 100, tag);
    // It grows from 0.2 to 1.1 over 0.9 s, holds for 1.2 s and fades over 0.2 s, so done runs
    // about 2.3 s after the start.
    tip->runAction(OWSequence::actions(
        OWEaseElasticOut::actionWithAction(OWScaleTo::actionWithDuration(0.9f, 1.1f)), OWDelayTime::actionWithDuration(1.2f),
        OWFadeOut::actionWithDuration(0.2f), OWCallFuncN::actionWithTarget(target, done)));
}

// The panel's board: a child of the panel's title, drawn behind it, so that
// it comes, fades and goes with the title. Centred at `centre` (layout pixels).
void hangBoard(OWNode* layer, OWNode* title, CGPoint centre, const char* picture) {
    if (!layer || !title) return;
    OWSprite* board = fileSprite(picture);
    if (!board) return;
    // centre is in layout pixels, so dividing by the content scale gives points (528 at scale 2 is
    // 264). The point then goes through world space into the title's own space.
    const float k = OWDirector::sharedDirector()->contentScaleFactor();
    const CGPoint world = layer->convertToWorldSpace(CGPointMake(centre.x / k, centre.y / k));
    board->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    board->setPosition(title->convertToNodeSpace(world));
    board->setOpacity(0);
    // At z -1 under the title the board is drawn behind it, and as the title's child it is removed
    // along with it.
    title->addChild(board, -1);
    board->runAction(OWFadeIn::actionWithDuration(0.5f));
}

void stopMusic() {
    if (SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine()) audio->stopBackgroundMusic();
}

// The answers of the stage's rating alerts go to the stage while it is up.
class RatingAlerts final : public UIAlertViewDelegate {
public:
    explicit RatingAlerts(DGSpotStageLayer* stage) : stage_(stage) {}
    // Clears itself as delegate of every visible alert that points to it, so no answer arrives
    // after it is destroyed.
    ~RatingAlerts() override {
        for (UIAlertView* a : UIAlertView::visibleAlerts())
            if (a->delegate() == this) a->setDelegate(nullptr);
    }
    void alertView(UIAlertView* alert, int32_t buttonIndex) override {
        // The alert's tag is passed on so the stage can tell the two offers apart.
        if (stage_ && alert) stage_->ratingAlertAnswered(alert->tag(), buttonIndex);
    }

private:
    // Not owned; the stage keeps this object in _ratingAlerts.
    DGSpotStageLayer* stage_;
};

}  // namespace

// ================================================================ entering the end

void DGSpotStageLayer::notifyLevelPass() {
    cancelPictureSwitch();
    // A pass already headed for the boss keeps kDGStageStatusToBoss, so the dispatch shows the
    // boss intro instead of the panel.
    if (_stageStatus != kDGStageStatusToBoss) _stageStatus = kDGStageStatusPassed;
    _hasBeenEnterSpotStageNow = false;
    switch (_gameType) {
        // Classic saves its progress here, ahead of the score saving that initOriginalCarrotsScore
        // does later.
        case kDGPlayTypeClassic: saveGameProgress(); break;
        case kDGPlayTypeZen:
        case kDGPlayTypeBoss:
            // Loads the over-screen art into the texture cache asynchronously while the tip and
            // the leaves play.
            OWTextureCache::sharedTextureCache()->addImageAsync(
                _gameType == kDGPlayTypeZen ? "ZenSpotOverRes.png" : "BossSpotOverRes.png", this,
                owCallFuncO(DGSpotStageLayer::loadResDoNothingResAsync));
            break;
        case kDGPlayTypeTimeSpot: {
            DGStageProgress progress(_userProfileDoc, DGStageGameService::shared());
            progress.setArchievementsTimeSpot(progressFields());
            break;
        }
        default: break;  // the race's result comes with the race
    }
    if (SimpleAudioEngineGame::isGameMusicOn()) SNXPropertyModifierAction::fadeBackgroundMusic(1.5f, 0, 0, true);
    OWSprite* tip = nullptr;
    switch (_gameType) {
        case kDGPlayTypeZen: tip = fileSprite("ZenSpotVeryGood.png"); break;
        case kDGPlayTypeBoss: tip = fileSprite("BossSpotVeryGood.png"); break;
        case kDGPlayTypeTimeSpot: tip = fileSprite("TimeUpTip.png"); break;
        // Classic and every type not listed above use the framed pass tip from the sheet; the
        // others use image files.
        default: tip = frameSprite("LevelPassTip.png", kFrameSheet); break;
    }
    // prepareReverseRotateLeaves is given as the next step, and it starts the leaves closing.
    stageTerminal(tip, kTagPassTip, 3.0f, "PassLevelSound.wav", 1.0f,
                  owSelector(DGSpotStageLayer::prepareReverseRotateLeaves));
}

void DGSpotStageLayer::notifyLevelFail() {
    cancelPictureSwitch();
    // A fail overrides any earlier status, including kDGStageStatusToBoss.
    _stageStatus = kDGStageStatusFailed;
    _hasBeenEnterSpotStageNow = false;
    switch (_gameType) {
        case kDGPlayTypeClassic: saveGameProgress(); break;
        case kDGPlayTypeZen:
        case kDGPlayTypeBoss:
        // Endless also preloads its art on a fail, which the pass path does not do.
        case kDGPlayTypeEndless:
            OWTextureCache::sharedTextureCache()->addImageAsync(
                _gameType == kDGPlayTypeZen    ? "ZenSpotOverRes.png"
                : _gameType == kDGPlayTypeBoss ? "BossSpotOverRes.png"
                                               : "EndlessSpotRes.png",
                this, owCallFuncO(DGSpotStageLayer::loadResDoNothingResAsync));
            break;
        default: break;
    }
    if (SimpleAudioEngineGame::isGameMusicOn()) SNXPropertyModifierAction::fadeBackgroundMusic(1.5f, 0, 0, true);
    stageTerminal(frameSprite("LevelFail.png", kFrameSheet), kTagFailTip, 3.0f, kDGSoundTable[9], 1.0f,
                  owSelector(DGSpotStageLayer::prepareReverseRotateLeaves));
}

void DGSpotStageLayer::prepareReverseRotateLeaves(owSeconds) {
    // Unscheduling first makes this a one-shot. The leaves then close from a separate selector 0.1
    // s later.
    unschedule(owSelector(DGSpotStageLayer::prepareReverseRotateLeaves));
    schedule(owSelector(DGSpotStageLayer::leavesReverseRotateActionAfterStageTerminal), 0.1f);
}

void DGSpotStageLayer::leavesReverseRotateActionAfterStageTerminal(owSeconds) {
    unschedule(owSelector(DGSpotStageLayer::leavesReverseRotateActionAfterStageTerminal));
    // When the leaves have turned, leafRotationEndCallBackAsStageTerminal decides what follows.
    handleLeavesRotationAndCallBack(owCallFunc(DGSpotStageLayer::leafRotationEndCallBackAsStageTerminal));
}

// ================================================================ the dispatch

void DGSpotStageLayer::leafRotationEndCallBackAsStageTerminal() {
    // The picture layers are cleared before anything is drawn over the stage.
    cleanupLeftSpotLayerTag(_currentLeftSpotLayerTag, _currentRightSpotLayerTag);
    if (_gameType == kDGPlayTypeZen || _gameType == kDGPlayTypeBoss) {
        // Zen and Boss drop their hint controls and null the pointers to them, so no later code
        // reaches the removed nodes.
        for (int32_t tag : {kTagHintButton, kTagHintMenu, kTagHintNumber}) removeChildByTag(tag, true);
        _spotHintSprite = nullptr;
        _spotHelpCountLabel = nullptr;
    }
    // Modes that isTimedMode accepts go to their own over screen and never reach the status
    // switch.
    if (isTimedMode()) return displayTimeAndEndlessSpotOverStuff();
    // The side modes' result screens come with those modes.
    if (_gameType == kDGPlayTypeBattle) return battleLevelEndLeavesClosed();
    // Time Spot and Endless end here with no panel at all.
    if (_gameType == kDGPlayTypeTimeSpot || _gameType == kDGPlayTypeEndless) return;
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    switch (_stageStatus) {
        case kDGStageStatusToBoss: showBossIntro(); break;
        case kDGStageStatusPassed:
            // displayiAd is called only when the layer needs ads and the app delegate exists.
            if (m_isNeedDisplayAds && app) app->displayiAd();
            OWSceneGame::playBackgroundMusicFadeIn(SimpleAudioEngine::sharedEngine(), "CongratulationsMusic.caf", 1.2f,
                                                   0.35f);
            // The pass tip is removed now, and the panel starts on the next tick.
            removeChildByTag(kTagPassTip, true);
            schedule(owSelector(DGSpotStageLayer::displayPassLevelStuff), 0);
            break;
        case kDGStageStatusFailed:
            if (m_isNeedDisplayAds && app) app->displayiAd();
            OWSceneGame::playBackgroundMusicFadeIn(SimpleAudioEngine::sharedEngine(), "LevelFailBackgroundMusic.caf", 0,
                                                   0.5f);
            removeChildByTag(kTagFailTip, true);
            // Only Classic gets the fail title, board and panel here. Zen and Boss get their over
            // screen 0.1 s later.
            if (_gameType == kDGPlayTypeClassic) {
                OWSceneGame::createStageStuff("GroveOver.png", CGPointMake(267, 663), CGPointMake(0.5f, 0.5f), 10,
                                              kTagFailTitle, true, this, true, 0.5f);
                // The board hangs from the fail title just made, found by its tag. If the title
                // was not made, hangBoard draws nothing.
                hangBoard(this, getChildByTag(kTagFailTitle), CGPointMake(kBoardCentreX, kBoardCentreYFailed),
                          kFailPanelBoard);
                createStuffAsLevelFailOrPassAndCleanHints();
            }
            if (_gameType == kDGPlayTypeZen || _gameType == kDGPlayTypeBoss)
                schedule(owSelector(DGSpotStageLayer::displayZenOrBossSpotOverStuff), 0.1f);
            break;
        default: break;
    }
}

// ================================================================ the panel

void DGSpotStageLayer::displayPassLevelStuff(owSeconds) {
    // Zen and Boss go on to their over screen; only Classic continues to the panel.
    unschedule(owSelector(DGSpotStageLayer::displayPassLevelStuff));
    if (_gameType == kDGPlayTypeZen || _gameType == kDGPlayTypeBoss)
        schedule(owSelector(DGSpotStageLayer::displayZenOrBossSpotOverStuff), 0);
    if (_gameType != kDGPlayTypeClassic) return;
    // The title hangs from its top-left corner at (250, 688), and the board is then hung from it.
    displayCongratulations(250, 688);
    hangBoard(this, _congratulationsTitle, CGPointMake(kBoardCentreX, kBoardCentreYPassed), kPanelBoard);
    for (int32_t i = 0; i < 3; ++i) {
        // The slots stand 110 px apart around x 512, at 402, 512 and 622, all at y 538.
        const CGPoint at = CGPointMake(512 + (i - 1) * 110.0f, 538);
        if (OWSprite* blank = frameSprite("CarrotStarBlank.png", kFrameSheet)) {
            blank->setPositionInPixels(at);
            blank->setOpacity(0);
            blank->runAction(OWFadeIn::actionWithDuration(0.5f));
            // Blank slots fade in now. The full stars stay hidden until displayFullStar swaps them
            // in, one slot at a time.
            addChild(blank, 12, kTagStarBlank + i);
        }
        if (OWSprite* full = frameSprite("CarrotStarFull.png", kFrameSheet)) {
            full->setPositionInPixels(at);
            full->setVisible(false);
            addChild(full, 12, kTagStarFull + i);
        }
    }
    createStuffAsLevelFailOrPassAndCleanHints();
}

void DGSpotStageLayer::displayCongratulations(float x, float y) {
    // Removing the earlier title keeps _congratulationsTitle as the only one on the layer.
    removeChildByTag(kTagCongratulations, true);
    _congratulationsTitle = frameSprite("Congratulations2.png", kFrameSheet);
    if (!_congratulationsTitle) return;
    // The anchor is the top-left corner, so (x, y) places that corner.
    _congratulationsTitle->setAnchorPoint(CGPointMake(0, 1));
    _congratulationsTitle->setPositionInPixels(CGPointMake(x, y));
    _congratulationsTitle->setOpacity(0);
    addChild(_congratulationsTitle, 10, kTagCongratulations);
    // The frame animation starts only after the 0.5 s fade-in has finished.
    _congratulationsTitle->runAction(OWSequence::actions(
        OWFadeIn::actionWithDuration(0.5f),
        OWCallFunc::actionWithTarget(this, owCallFunc(DGSpotStageLayer::congratulationsTitleAnimBegan))));
}

void DGSpotStageLayer::congratulationsTitleAnimBegan() {
    if (!_congratulationsTitle) return;
    std::vector<OWSpriteFrame*> frames;
    for (int32_t i : {2, 3})
        if (OWSpriteFrame* f = OWSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(
                "Congratulations" + std::to_string(i) + ".png"))
            frames.push_back(f);
    // If either frame is missing, the title stays on Congratulations2 without animating.
    if (frames.size() != 2) return;
    _congratulationsTitle->runAction(
        OWRepeatForever::actionWithAction(OWAnimate::actionWithAnimation(OWAnimation::animationWithFrames(frames, 0.4f))));
}

void DGSpotStageLayer::createStuffAsLevelFailOrPassAndCleanHints() {
    // The status sets the layout: a failed panel's rows sit 30 px higher because there are no
    // stars.
    const bool passed = _stageStatus == kDGStageStatusPassed;
    const bool isTablet = tablet();
    // 1. The captions; phones draw them larger, further left and a little
    // higher (less so in Chinese, whose captions are drawn taller).
    struct Caption {
        const char* frame;
        CGPoint at;
        int32_t tag;
    };
    // For example, the carrots caption at (273, 493) moves on a phone to (223, 503), or to (223,
    // 498) in Chinese.
    const float phoneLift = isCurrentLanguageChinese() ? 5 : 10;
    for (const Caption& c : {Caption{"YourCarrots.png", carrotsCaptionAt(passed), kTagCaptionCarrots},
                             Caption{"TimeLeft.png", timeCaptionAt(passed), kTagCaptionTime}}) {
        OWSceneGame::createStageStuff(c.frame, c.at, CGPointMake(0.5f, 0.5f), 10, c.tag, true, this, true, 0.5f);
        // The caption is found by its tag after createStageStuff; if it was not made, nothing is
        // moved.
        if (OWNode* caption = getChildByTag(c.tag); caption && !isTablet) {
            caption->setScale(1.2f);
            caption->setPositionInPixels(CGPointMake(c.at.x - 50, c.at.y + phoneLift));
        }
    }
    // 2. The snapshots and the count-up's speed.
    _timeLeftOrigin = _timeLeft;
    _hintLeftOrigin = _hintLeft;
    _originLevelCarrotScore = _currentLevelCarrotScore;
    // The count-up speed comes from the seconds left, and countUpStep reads it on every tick.
    _timeLeftDecreaseOffset = DGStageScoring::countUpSpeed(_timeLeftOrigin);
    // 3. No hint controls on the panel; the share buttons.
    for (int32_t tag : {kTagHintButton, kTagHintMenu, kTagHintNumber}) removeChildByTag(tag, true);
    displaySocialMenuAtStageover();
    // 4. A first pass's hint reward, before the next level opens.
    DGUserProfileData* data = profile();
    // The next level counts as locked when its lock status is 1. When the current index is at or
    // past kLevelCount, it is not checked and counts as unlocked.
    const bool nextLocked = data && _currentLevelIndex < DGStage::kLevelCount &&
                            data->getLevelLockStatus(_currentLevelIndex + 1) == 1;
    const int32_t reward = DGStageScoring::passHintReward(_gameType, _stageStatus, _currentLevelIndex, nextLocked);
    // With no reward there is no grant, no sound and no tip.
    if (reward > 0) {
        DGStageProgress progress(_userProfileDoc, DGStageGameService::shared());
        // The sound and the tip come only if grantHints reports success.
        if (progress.grantHints(reward)) {
            playEffect("PassLevelGetHints.caf", 0.8f);
            popTip(fileSprite(DGStageScoring::passHintRewardImage(reward)), this,
                   CGPointMake(isTablet ? 512 : 527, 405), kTagHintReward, this,
                   owCallFuncN(DGSpotStageLayer::passLevelGetHintsOver));
        }
    }
    // 5.
    schedule(owSelector(DGSpotStageLayer::initOriginalCarrotsScore), 0.1f);
}

void DGSpotStageLayer::passLevelGetHintsOver(OWObject* node) {
    // Removes the tip when popTip's sequence ends; a sender that is not a node is ignored.
    if (auto* n = dynamic_cast<OWNode*>(node)) n->removeFromParentAndCleanup(true);
}

void DGSpotStageLayer::initOriginalCarrotsScore(owSeconds) {
    unschedule(owSelector(DGSpotStageLayer::initOriginalCarrotsScore));
    const bool passed = _stageStatus == kDGStageStatusPassed;
    // Clearing the earlier numbers and icon keeps a second run from stacking copies.
    for (int32_t tag : {kTagCarrotsNumber, kTagPanelCarrot, kTagTimeNumber}) removeChildByTag(tag, true);
    // Each number hangs from its top-left corner (the label and its outline
    // on the same point); the carrot icon hangs 7 px after the carrots.
    _yourCarrotsLayer = DGDigitalWithStroke::initWithNumber(
        _originLevelCarrotScore, "SweetNumber45.fnt", CGPointMake(kNumberX, carrotsNumberTop(passed)),
        "SweetNumber45White.fnt", kNumberOutline, _strokeSizeUniversal);
    if (_yourCarrotsLayer) addChild(_yourCarrotsLayer, 10, kTagCarrotsNumber);
    if (OWSprite* carrot = frameSprite("BigCarrot.png", kFrameSheet)) {
        carrot->setAnchorPoint(CGPointMake(0, 1));
        // Without a carrots number, the icon goes at kNumberX + 7.
        const float end = _yourCarrotsLayer ? _yourCarrotsLayer->getLableEndPosX() : kNumberX;
        carrot->setPositionInPixels(CGPointMake(end + 7, carrotIconTop(passed)));
        addChild(carrot, 10, kTagPanelCarrot);
        _bigCarrotLeftByScore = carrot;
    }
    // The seconds number starts from _timeLeftOrigin, the value from before counting.
    _timeLeftLayer = DGDigitalWithStroke::initWithNumber(_timeLeftOrigin, "SweetNumber40.fnt",
                                                         CGPointMake(kNumberX, timeNumberTop(passed)),
                                                         "SweetNumber40White.fnt", kNumberOutline, _strokeSizeUniversal);
    if (_timeLeftLayer) addChild(_timeLeftLayer, 10, kTagTimeNumber);
    // The final score goes to saving; the panel counts up to it from the carrots.
    const int32_t shown = _currentLevelCarrotScore;
    _isDisplayZenSpotUnlock = _isDisplayBossSpotUnlock = _isDisplayNewRecord = false;
    _currentLevelCarrotScore = DGStageScoring::finalScore(_originLevelCarrotScore, _timeLeftOrigin, _hintLeft);
    saveGameScores();
    _currentLevelCarrotScore = shown;
    schedule(owSelector(DGSpotStageLayer::displayOriginalCarrotsScore), 0.5f);
}

void DGSpotStageLayer::displayOriginalCarrotsScore(owSeconds) {
    unschedule(owSelector(DGSpotStageLayer::displayOriginalCarrotsScore));
    // Seconds are counted first and hints after. With neither left, the stars or the fail buttons
    // come at once.
    if (_timeLeft > 0)
        schedule(owSelector(DGSpotStageLayer::countCarrotsScoreByTimeLeft), 0.01f);
    else if (_hintLeft > 0)
        schedule(owSelector(DGSpotStageLayer::countCarrotsScoreByHintLeftStep1), 0.01f);
    else
        displaySuccessOrFailStuff();
}

namespace {

void startTick(SNSoundSource* tick) {
    if (tick && !tick->isPlaying() && SimpleAudioEngineGame::isGameSoundOn()) tick->play();
}

}  // namespace

void DGSpotStageLayer::countCarrotsScoreByTimeLeft(owSeconds dt) {
    // Each tick moves at least one second on, so short frames never stall it.
    const int32_t n = DGStageScoring::countUpStep(dt, _timeLeftDecreaseOffset);
    // Each second is worth 10 carrots, so a tick that moves 4 seconds adds 40.
    _timeLeft -= n;
    _currentLevelCarrotScore += 10 * n;
    startTick(_countScoreSoundSource.get());
    // The last step can take _timeLeft below 0. It is clamped to 0, and the score is set to the
    // exact final score without hints, so no overshoot stays on screen.
    if (_timeLeft < 1) {
        unschedule(owSelector(DGSpotStageLayer::countCarrotsScoreByTimeLeft));
        if (_countScoreSoundSource) _countScoreSoundSource->stop();
        _timeLeft = 0;
        _currentLevelCarrotScore = DGStageScoring::finalScore(_originLevelCarrotScore, _timeLeftOrigin, 0);
        if (_hintLeft > 0)
            schedule(owSelector(DGSpotStageLayer::countCarrotsScoreByHintLeftStep1), 0.25f);
        else
            displaySuccessOrFailStuff();
    }
    // The numbers are redrawn on every tick, including the last one.
    if (_timeLeftLayer) _timeLeftLayer->updateNumber(_timeLeft);
    if (_yourCarrotsLayer) _yourCarrotsLayer->updateNumber(_currentLevelCarrotScore);
    // The icon follows the number's growing width, keeping the 7 px gap.
    if (_bigCarrotLeftByScore && _yourCarrotsLayer)
        _bigCarrotLeftByScore->setPositionInPixels(
            CGPointMake(_yourCarrotsLayer->getLableEndPosX() + 7, _bigCarrotLeftByScore->positionInPixels().y));
}

void DGSpotStageLayer::countCarrotsScoreByHintLeftStep1(owSeconds) {
    // This runs after a 0.25 s pause following the time count, or a 0.01 s one when there was no
    // time to count. The hint count then repeats as its own selector.
    unschedule(owSelector(DGSpotStageLayer::countCarrotsScoreByHintLeftStep1));
    schedule(owSelector(DGSpotStageLayer::countCarrotsScoreByHintLeftStep2), 0.01f);
}

void DGSpotStageLayer::countCarrotsScoreByHintLeftStep2(owSeconds) {
    // The check comes before anything is added, so with 0 hints the score is unchanged.
    if (_hintLeft < 1) {
        unschedule(owSelector(DGSpotStageLayer::countCarrotsScoreByHintLeftStep2));
        if (_countScoreSoundSource) _countScoreSoundSource->stop();
        displaySuccessOrFailStuff();
        return;
    }
    // Each hint is worth 1000 carrots, one hint per tick, so 3 hints take three ticks and add
    // 3000.
    _currentLevelCarrotScore += 1000;
    _hintLeft -= 1;
    startTick(_countScoreSoundSource.get());
    if (_yourCarrotsLayer) _yourCarrotsLayer->updateNumber(_currentLevelCarrotScore);
    if (_bigCarrotLeftByScore && _yourCarrotsLayer)
        _bigCarrotLeftByScore->setPositionInPixels(
            CGPointMake(_yourCarrotsLayer->getLableEndPosX() + 7, _bigCarrotLeftByScore->positionInPixels().y));
}

// ================================================================ success or fail

void DGSpotStageLayer::displaySuccessOrFailStuff() {
    // The tick sound is stopped on every path, including when the counting was skipped.
    if (_countScoreSoundSource) _countScoreSoundSource->stop();
    const bool isTablet = tablet();
    if (_stageStatus == kDGStageStatusFailed) {
        OWUserDefaults* defaults = OWUserDefaults::standardUserDefaults();
        // On a fail, the rating offer for hints shows only if this remote setting is on and the
        // current version has not been rated.
        if (defaults->boolForKey(DGRemoteSettingsKeys::kDafenPerFail) &&
            !defaults->boolForKey(kQuillhavenRatedCurrentVersion))
            rateForHintsTip();
        const DGStageScoring::PanelButtons row = DGStageScoring::failPanelButtons(isTablet);
        for (const DGStageScoring::Button& b : row.buttons) {
            // Each button defaults to going back to the map, and the row's action picks the other
            // two handlers.
            OWSelectorCallFuncN selector = owCallFuncN(DGSpotStageLayer::backToMapSelectedCallback);
            if (b.action == DGStageScoring::ButtonAction::PlayAgain)
                selector = owCallFuncN(DGSpotStageLayer::playAgainSelectedCallback);
            else if (b.action == DGStageScoring::ButtonAction::ReplayLevelAtLevelFail)
                selector = owCallFuncN(DGSpotStageLayer::replayLevelAtLevelFailSelectedCallback);
            DGMenuItemScale* item = OWSceneGame::createMenuButton(b.image, CGPointMake(b.x, row.y), selector, this,
                                                                  b.tag, 10, this, b.delay, nullptr, true, row.size,
                                                                  b.isFrame, true);
            // The middle button pulses for ever once it has popped in.
            if (item && b.pulses)
                item->runAction(OWSequence::actions(
                    OWDelayTime::actionWithDuration(b.delay + 0.9f),
                    OWCallFuncN::actionWithTarget(this, owCallFuncN(DGSpotStageLayer::scaleMenuAction))));
        }
    } else {
        // The flag is cleared first, so the Time Spot unlocked tip shows only once.
        if (_isTimeSpotFirstUnlocked) {
            _isTimeSpotFirstUnlocked = false;
            if (OWSprite* tip = fileSprite("TimeSpotUnlocked.png")) {
                tip->setPositionInPixels(CGPointMake(512, 399));
                if (!isTablet) tip->setScale(1.5f);
                addChild(tip, 15, kTagTimeSpotUnlocked);
                // The tip stays for 1.8 s, fades over 0.8 s, and is then removed by
                // timeSpotUnlockedDisappear.
                tip->runAction(OWSequence::actions(
                    OWDelayTime::actionWithDuration(1.8f), OWFadeOut::actionWithDuration(0.8f),
                    OWCallFuncN::actionWithTarget(this, owCallFuncN(DGSpotStageLayer::timeSpotUnlockedDisappear))));
            }
        }
        countStarAndDisplay(_currentLevelIndex);
    }
    // Each stamp time is a delay before that stamp is drawn; a negative time means the stamp is
    // not drawn.
    const DGStageScoring::StampTimes t =
        DGStageScoring::stampTimes(_isDisplayNewRecord, _isDisplayZenSpotUnlock, _isDisplayBossSpotUnlock);
    if (t.newRecord >= 0) schedule(owSelector(DGSpotStageLayer::drawNewRecord), t.newRecord);
    if (t.zenSpot >= 0) schedule(owSelector(DGSpotStageLayer::drawZenSpotUnlock), t.zenSpot);
    if (t.bossSpot >= 0) schedule(owSelector(DGSpotStageLayer::drawBossSpotUnlock), t.bossSpot);
}

void DGSpotStageLayer::scaleMenuAction(OWObject* sender) {
    auto* item = dynamic_cast<OWNode*>(sender);
    if (!item) return;
    // Pulses between b and 1.2 × b, taking 0.6 s each way, which on a phone is 1.1 and 1.32.
    const float b = tablet() ? 1.0f : 1.1f;
    item->runAction(OWRepeatForever::actionWithAction(static_cast<OWActionInterval*>(OWSequence::actions(
        OWScaleTo::actionWithDuration(0.6f, 1.2f * b), OWScaleTo::actionWithDuration(0.6f, b)))));
}

void DGSpotStageLayer::timeSpotUnlockedDisappear(OWObject* node) {
    if (auto* n = dynamic_cast<OWNode*>(node)) n->removeFromParentAndCleanup(true);
}

// ================================================================ stars

int32_t DGSpotStageLayer::getStarCount(int32_t level) const {
    // The stars come from the seconds left before counting, not from _timeLeft, which the count-up
    // has brought down to 0.
    return DGStageScoring::levelStarCount(level, _timeLeftOrigin);
}

void DGSpotStageLayer::countStarAndDisplay(int32_t level) {
    _currentStarCount = getStarCount(level);
    _starDisplayIndex = 0;
    // With no stars, it goes straight to the valley tip, if due, and then the fireworks.
    if (_currentStarCount < 1) {
        if (_isDisplayFantasyValleyUnlock) displayValleyUnlocked();
        schedule(owSelector(DGSpotStageLayer::createCongratulationsParticleAndSound), 0.5f);
        return;
    }
    // displayFullStar shows one star per 0.35 s tick.
    schedule(owSelector(DGSpotStageLayer::displayFullStar), 0.35f);
}

void DGSpotStageLayer::displayFullStar(owSeconds) {
    playEffect(kDGSoundTable[14], 0.8f);
    if (OWNode* blank = getChildByTag(kTagStarBlank + _starDisplayIndex)) blank->setVisible(false);
    if (OWNode* full = getChildByTag(kTagStarFull + _starDisplayIndex)) full->setVisible(true);
    _currentStarCount -= 1;
    _starDisplayIndex += 1;
    // It keeps going while stars remain and slots are left, so at most three stars show, whatever
    // the count.
    if (_currentStarCount > 0 && _starDisplayIndex < 3) return;
    unschedule(owSelector(DGSpotStageLayer::displayFullStar));
    // The valley unlock tip comes after the last star and before the fireworks.
    if (_isDisplayFantasyValleyUnlock) displayValleyUnlocked();
    schedule(owSelector(DGSpotStageLayer::createCongratulationsParticleAndSound), 0.5f);
}

void DGSpotStageLayer::displayValleyUnlocked() {
    playEffect("BigLevelUnlocked.caf", 0.7f);
    popTip(fileSprite("FantasyValleyUnlocked.png"), this, CGPointMake(tablet() ? 512 : 527, 405), kTagValleyUnlocked,
           this, owCallFuncN(DGSpotStageLayer::tipValleyUnlockedOver));
}

void DGSpotStageLayer::tipValleyUnlockedOver(OWObject* node) {
    if (auto* n = dynamic_cast<OWNode*>(node)) n->removeFromParentAndCleanup(true);
}

// ================================================================ stamps

void DGSpotStageLayer::drawStamp(OWSprite* stamp, int32_t tag, float x, float y) {
    if (!stamp) return;
    const float b = tablet() ? 1.0f : 1.05f;
    // Stamps stand 30 px lower on a pass panel, so the New Record stamp at y 373 goes to 343.
    if (_stageStatus == kDGStageStatusPassed) y -= 30;
    // Removing any earlier stamp with the same tag keeps only one.
    removeChildByTag(tag, true);
    stamp->setPositionInPixels(CGPointMake(x, y));
    // Pressed on: from large and clear to a little small, then springing to
    // its size. The stamp and each sprite on it (the level's number) run the
    // same, to the same scale.
    auto stampIn = [](OWSprite* n, float size) {
        // It starts transparent at 2.2 times the size, shrinks to 0.8 times while fading in over
        // 0.1 s, then springs to full size over 0.8 s.
        n->setScale(2.2f * size);
        n->setOpacity(0);
        n->runAction(OWSequence::actions(
            OWSpawn::actions(OWScaleTo::actionWithDuration(0.1f, 0.8f * size), OWFadeIn::actionWithDuration(0.1f)),
            OWEaseElasticOut::actionWithAction(OWScaleTo::actionWithDuration(0.8f, size))));
    };
    addChild(stamp, 11, tag);
    stampIn(stamp, b);
    for (OWSprite* child : owEach<OWSprite>(stamp->children())) stampIn(child, b);
    playEffect("NewRecord.wav", 0.7f);
}

void DGSpotStageLayer::drawNewRecord(owSeconds) {
    unschedule(owSelector(DGSpotStageLayer::drawNewRecord));
    // Time Spot and Endless put the stamp further right and add timedModesSealUnderStamp after it.
    const bool side = _gameType == kDGPlayTypeTimeSpot || _gameType == kDGPlayTypeEndless;
    const CGPoint at = side ? kStampNewRecordTimed : kStampNewRecord;
    drawStamp(frameSprite("NewRecord.png", kFrameSheet), kTagStampNewRecord, at.x, at.y);
    if (side) timedModesSealUnderStamp();
}

void DGSpotStageLayer::drawZenSpotUnlock(owSeconds) {
    unschedule(owSelector(DGSpotStageLayer::drawZenSpotUnlock));
    drawUnlockStamp("ZenSpotLevelUnlock.png", "ZenSpotUnlockLevel", kZenLevelAt, kTagStampZen, kStampZen);
}

void DGSpotStageLayer::drawBossSpotUnlock(owSeconds) {
    unschedule(owSelector(DGSpotStageLayer::drawBossSpotUnlock));
    drawUnlockStamp("DuckUnlockStamp.png", "BossSpotUnlockLevel", kBossLevelAt, kTagStampBoss, kStampBoss);
}

void DGSpotStageLayer::drawUnlockStamp(const std::string& frame, const std::string& levelFrame, CGPoint levelAt,
                                       int32_t tag, CGPoint at) {
    OWSprite* stamp = frameSprite(frame, kFrameSheet);
    if (!stamp) return;
    // The level's number, in the room the stamp's art leaves for it.
    if (OWSprite* n = frameSprite(levelFrame + std::to_string(_currentLevelIndex) + ".png", kFrameSheet)) {
        n->setPositionInPixels(levelAt);
        stamp->addChild(n);
    }
    drawStamp(stamp, tag, at.x, at.y);
}

// ================================================================ congratulations and the buttons

void DGSpotStageLayer::createCongratulationsParticleAndSound(owSeconds) {
    unschedule(owSelector(DGSpotStageLayer::createCongratulationsParticleAndSound));
    const bool isTablet = tablet();
    OWUserDefaults* defaults = OWUserDefaults::standardUserDefaults();
    // After a pass, the rating offer follows the same rule as the fail offer, under its own remote
    // setting.
    if (defaults->boolForKey(DGRemoteSettingsKeys::kDafenPerLevel) &&
        !defaults->boolForKey(kQuillhavenRatedCurrentVersion))
        rateMeTip();
    playEffect(kDGSoundTable[16], 0.8f);
    removeChildByTag(kTagFireworks, true);
    // Zen and Boss fireworks stand 25 px lower. Phones scale them by 0.5 over _retinaScaleSize and
    // place them at x 527, 20 px lower.
    if (OWParticleSystemQuad* fireworks = OWParticleSystemQuad::particleWithFile("CongratulationFireworks.plist")) {
        const bool side = _gameType == kDGPlayTypeZen || _gameType == kDGPlayTypeBoss;
        CGPoint at = CGPointMake(512, side ? 575 : 600);
        if (!isTablet) {
            fireworks->setScale(0.5f / _retinaScaleSize);
            at = CGPointMake(527, side ? 555 : 580);
        }
        fireworks->setPositionInPixels(at);
        addChild(fireworks, 11, kTagFireworks);
    }

    DGStageScoring::PassPanel panel;
    panel.playType = _gameType;
    panel.level = _currentLevelIndex;
    panel.world = m_gameWorldType;
    DGUserProfileData* data = profile();
    // Only Zen and Boss check whether the next spot is open, passing 1 for Zen and 2 for Boss.
    // Past the last level, the field keeps the value PassPanel gives it.
    if ((_gameType == kDGPlayTypeZen || _gameType == kDGPlayTypeBoss) && data &&
        _currentLevelIndex < DGStage::kLevelCount)
        panel.nextSpotUnlocked =
            !data->isZenOrBossSpotLocked(_currentLevelIndex + 1, _gameType == kDGPlayTypeZen ? 1 : 2);
    panel.allMissionsCompleted = _isNormalAllMissionsCompleted;
    panel.adsMayShow = m_isNeedDisplayAds;
    panel.tablet = isTablet;
    const DGStageScoring::PanelButtons row = DGStageScoring::passPanelButtons(panel);
    // When all missions are done, no buttons are made. Instead, hiddeniAd is called, a completed
    // sign springs in, the music fades over 3 s, and enterEndlessMode runs 3.5 s later.
    if (row.allMissionsCompleted) {
        // The flag stays set, so later panels are built with it.
        _isNormalAllMissionsCompleted = true;
        DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
        if (m_isNeedDisplayAds && app) app->hiddeniAd();
        if (OWSprite* done = fileSprite("AllMissionsCompleted.png")) {
            const float b = isTablet ? 1.0f : 1.3f;
            done->setPositionInPixels(CGPointMake(isTablet ? 512 : 527, 136));
            done->setScale(1.2f * b);
            addChild(done, 10, kTagAllMissions);
            done->runAction(OWEaseElasticOut::actionWithAction(OWScaleTo::actionWithDuration(0.7f, b)));
        }
        if (SimpleAudioEngineGame::isGameMusicOn()) SNXPropertyModifierAction::fadeBackgroundMusic(3.0f, 0, 0, true);
        runAction(OWSequence::actions(OWDelayTime::actionWithDuration(3.5f),
                                      OWCallFuncN::actionWithTarget(this, owCallFuncN(DGSpotStageLayer::enterEndlessMode))));
        return;
    }
    for (const DGStageScoring::Button& b : row.buttons) {
        // Each action maps to one handler; an action outside these cases leaves the selector null.
        OWSelectorCallFuncN selector = nullptr;
        switch (b.action) {
            case DGStageScoring::ButtonAction::BackToMap: selector = owCallFuncN(DGSpotStageLayer::backToMapSelectedCallback); break;
            case DGStageScoring::ButtonAction::NextLevel: selector = owCallFuncN(DGSpotStageLayer::nextLevelSelectedCallback); break;
            case DGStageScoring::ButtonAction::Replay: selector = owCallFuncN(DGSpotStageLayer::replaySelectedCallback); break;
            case DGStageScoring::ButtonAction::PlayAgain: selector = owCallFuncN(DGSpotStageLayer::playAgainSelectedCallback); break;
            case DGStageScoring::ButtonAction::EnterEndlessMode: selector = owCallFuncN(DGSpotStageLayer::enterEndlessMode); break;
            case DGStageScoring::ButtonAction::ReplayLevelAtLevelFail:
                selector = owCallFuncN(DGSpotStageLayer::replayLevelAtLevelFailSelectedCallback);
                break;
            case DGStageScoring::ButtonAction::BackToZenOrBossSpotMenu:
                selector = owCallFuncN(DGSpotStageLayer::backToZenOrBossSpotMenuSelectedCallback);
                break;
        }
        OWSceneGame::createMenuButton(b.image, CGPointMake(b.x, row.y), selector, this, b.tag, 10, this, b.delay,
                                      nullptr, true, row.size, b.isFrame, true);
    }
}

void DGSpotStageLayer::enterEndlessMode(OWObject* sender) {
    // The pressed button is disabled so a second tap cannot enter twice. When the timed action
    // calls this, the sender is the layer and nothing is disabled.
    if (auto* item = dynamic_cast<OWMenuItem*>(sender)) item->setIsEnabled(false);
    // The second land's third button opens the hub; the first land's leads
    // to the Endless menu.
    const char* where = m_gameWorldType == 2 ? kDGSceneHub : kDGSceneEndlessMenu;
    // With no such scene registered, the stage stays as it is and only a note goes to stderr.
    if (!DGSceneRegistry::hasScene(where)) {
        std::fprintf(stderr, "stage: no scene %s to enter\n", where);
        return;
    }
    // The banner goes with the stage.
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    if (m_isNeedDisplayAds && app) app->hiddeniAd();
    // The tick sound and the music stop before the stage is left.
    if (_countScoreSoundSource) _countScoreSoundSource->stop();
    stopMusic();
    // Either way through a second's fade via dark grey, as every scene change of the game.
    leaveStageFor(DGSceneRegistry::makeScene(where, DGSceneArgs{_currentLevelIndex, kDGPlayTypeEndless}));
}

// ================================================================ the rating alerts

namespace {

UIAlertView* showRatingAlert(UIAlertViewDelegate* delegate, const char* title, const char* message, int32_t tag) {
    // The localised "no thanks" text is the cancel button and "rate now" is the only other one,
    // which ratingAlertAnswered receives as index 1.
    UIAlertView* alert = UIAlertView::alertWithTitle(OWLocalizedString(title), OWLocalizedString(message), delegate,
                                                     OWLocalizedString("QuillhavenNoThanks"),
                                                     {OWLocalizedString("QuillhavenRateNow")});
    if (!alert) return nullptr;
    alert->setTag(tag);
    alert->show();
    return alert;
}

}  // namespace

void DGSpotStageLayer::rateMeTip() {
    // One delegate is made on first use and kept for both offers.
    if (!_ratingAlerts) _ratingAlerts = std::make_shared<RatingAlerts>(this);
    showRatingAlert(_ratingAlerts.get(), "LoveThisAppTitle", "LoveThisAppMessage", kAlertRateMe);
}

void DGSpotStageLayer::rateForHintsTip() {
    if (!_ratingAlerts) _ratingAlerts = std::make_shared<RatingAlerts>(this);
    showRatingAlert(_ratingAlerts.get(), "RateAppGotHintTitle", "RateAppGotHintMessage", kAlertRateForHints);
}

void DGSpotStageLayer::ratingAlertAnswered(int32_t tag, int32_t buttonIndex) {
    // Only the accept button counts, and nothing happens once the stage is torn down.
    if (buttonIndex != 1 || _tornDown) return;
    if (tag == kAlertRateMe) {
        Quillhaven::setHaveRatedApp();
        Quillhaven::openReviewPage();
    } else if (tag == kAlertRateForHints) {
        Quillhaven::setHaveRatedApp();
        OWUserDefaults* defaults = OWUserDefaults::standardUserDefaults();
        // kGetFreeBubble1 is set and synchronized so that it is stored at once.
        defaults->setBool(true, "kGetFreeBubble1");
        defaults->synchronize();
        DGStageProgress progress(_userProfileDoc, DGStageGameService::shared());
        // Three hints are granted, and the review page opens whether or not they were saved.
        const bool saved = progress.grantHints(3);
        Quillhaven::openReviewPage();
        // Only hints that were kept are announced.
        if (saved)
            UIAlertViewHelper::UIAlertViewQuick(OWLocalizedString("Congratulations"), OWLocalizedString("GotFreeHints"),
                                                "OK");
    }
}
