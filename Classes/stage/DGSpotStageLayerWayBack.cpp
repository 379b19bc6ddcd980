// The way back into play: the boss intro of a first-land level and its
// Continue, the end panel's Next, Replay and Play (each button disables
// itself, the panel fades, then the chosen picture loads), and the resume
// dialog of a Classic level left unfinished (Play, Replay, Back).
#include <array>
#include <cstdio>

#include "DGDapplegroveAppDelegate.h"
#include "DGMenuItemScale.h"
#include "DGSceneRegistry.h"
#include "DGSpotStageLayer.h"
#include "DGUserProfileData.h"
#include "OWActionEase.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWDirector.h"
#include "OWLabelBMFont.h"
#include "OWLocalizedStrings.h"
#include "OWMenu.h"
#include "OWSceneGame.h"
#include "OWSprite.h"
#include "OWSpriteFrame.h"
#include "OWTextureCache.h"
#include "OWTransition.h"
#include "SNSoundSource.h"
#include "SimpleAudioEngine.h"
#include "UIDevice.h"

namespace {

// Both the boss title and all frame pieces in this file are requested from this sheet, including
// the boss tip text frame after addSheet has loaded the level's own tip sheet.
constexpr const char* kFrameSheet = "StageFrameRes.plist";

// The panel tags here (96, 97, 98, 100, 117) are also written as plain numbers in
// kClassicPanelTags, so a changed value must be changed there too. kTagCongratulations and
// kTagFailTitle are the nodes whose fade ends in the chosen next step.
enum : int32_t {
    kTagPassTip = 96,
    kTagFailTip = 97,
    kTagCongratulations = 98,
    kTagTheBoss = 99,
    kTagFailTitle = 100,
    kTagBossTipHeader = 124,
    kTagPassNext = 117,
};

// Every node a Classic end panel may have made (the captions, numbers,
// stamps, stars, tips and buttons).
constexpr std::array<int32_t, 33> kClassicPanelTags = {
    96,  97,  98,  100, 108, 109, 110, 114, 115, 116, 117, 118, 119, 120, 121, 127, 128,
    130, 131, 132, 133, 135, 136, 137, 138, 139, 140, 174, 175, 176, 185, 186, 189};

// Where the boss tip's header (Chinese and other languages) and text stand, per level.
constexpr CGPoint kBossTipHeaderChinese[8] = {{512, 470}, {512, 470}, {512, 470}, {512, 470},
                                              {512, 470}, {512, 470}, {512, 470}, {512, 470}};
// Each table has one entry per level from 1 to 8 and is indexed by level - 1. showBossIntro checks
// that range before it reads them.
constexpr CGPoint kBossTipHeader[8] = {{512, 475}, {512, 475}, {512, 475}, {512, 475},
                                       {512, 475}, {512, 475}, {512, 475}, {512, 475}};
constexpr CGPoint kBossTipText[8] = {{262, 430}, {262, 430}, {262, 430}, {262, 430},
                                     {262, 430}, {262, 430}, {262, 430}, {262, 430}};

// The device is asked again on each call, not cached.
bool tablet() { return UIDevice::currentDevice()->isTablet(); }

// With no audio engine there is nothing to stop, and the call does nothing.
void stopMusic() {
    if (SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine()) audio->stopBackgroundMusic();
}

// Disabling the tapped button keeps a second tap from starting the same leave again while the
// panel fades. Senders that are not menu items are left alone.
void disable(OWObject* sender) {
    if (auto* item = dynamic_cast<OWMenuItem*>(sender)) item->setIsEnabled(false);
}

}  // namespace

// ================================================================ the boss intro

void DGSpotStageLayer::showBossIntro() {
    // The pass panel's tip is removed so it does not stay under the boss title.
    removeChildByTag(kTagPassTip, true);
    const CGPoint centre = windowCentreInLayer();
    // The title starts invisible at scale 0.9. Its 0.5 s fade-in ends in theBossTitleAnimBegan, so
    // the alarm and the pulse start only once the title is fully shown.
    if (OWSprite* title = frameSprite("TheBoss.png", kFrameSheet)) {
        title->setPositionInPixels(CGPointMake(centre.x, 597));
        title->setScale(0.9f);
        title->setOpacity(0);
        addChild(title, 10, kTagTheBoss);
        title->runAction(OWSequence::actions(
            OWFadeIn::actionWithDuration(0.5f),
            OWCallFunc::actionWithTarget(this, owCallFunc(DGSpotStageLayer::theBossTitleAnimBegan))));
    }
    const int32_t level = _currentLevelIndex;
    const std::string n = std::to_string(level);
    // Outside levels 1 to 8, or when the level's tip sheet does not load, the tip pieces are
    // skipped. The boss picture below still loads.
    if (level >= 1 && level <= 8 && addSheet(DGStage::bossTipSheet(level) + ".plist", DGStage::bossTipTextFrame(level))) {
        const bool chinese = OWLocalization::sharedLocalization()->language() == "zh-Hans";
        const bool isTablet = tablet();
        // The header's row depends on the language: Chinese stands at y 470, every other language
        // at 475. The text uses one table for all languages.
        const CGPoint header = chinese ? kBossTipHeaderChinese[level - 1] : kBossTipHeader[level - 1];
        const CGPoint text = kBossTipText[level - 1];
        if (OWSprite* h = addFramePiece("BossTipHeader" + n + ".png", kFrameSheet, header, CGPointMake(0.5f, 0.5f),
                                        this, 11, kTagBossTipHeader, true);
            h && !isTablet) {
            // On phones the header grows to 1.2 and moves up and left. For example, (512, 475)
            // becomes (472, 505).
            h->setScale(1.2f);
            h->setPositionInPixels(CGPointMake(header.x - 40, header.y + 30));
        }
        if (OWSprite* t = addFramePiece(DGStage::bossTipTextFrame(level), kFrameSheet, text, CGPointMake(0, 1), this, 11,
                                        kTagBossTipText, true);
            t && !isTablet) {
            // The text is anchored at its top left, so scaling grows it down and right from that
            // corner. On phones (262, 430) moves to (192, 460).
            t->setScale(1.2f);
            t->setPositionInPixels(CGPointMake(text.x - 70, text.y + 30));
        }
    }
    // The boss picture follows the level's normal pictures in the sequence.
    _gameModelStatus = kModelBossPicture;
    // The boss sequence starts at its first picture. Continue only appears in
    // loadBossResAsyncCallback, after the picture has loaded, so the player cannot leave the intro
    // before the picture is ready.
    _currentStageIndex = 0;
    loadStageRes(currentPicturePath(), owCallFunc(DGSpotStageLayer::loadBossResAsyncCallback));
}

// Runs when the title's fade-in ends. The title then pulses for as long as it exists: 0.15 s up to
// 1.0, then 0.55 s back down to 0.9.
void DGSpotStageLayer::theBossTitleAnimBegan() {
    OWSceneGame::playBackgroundMusicFadeIn(SimpleAudioEngine::sharedEngine(), "BossAlarm.wav", 1.0f, 0.35f);
    if (OWNode* title = getChildByTag(kTagTheBoss))
        title->runAction(OWRepeatForever::actionWithAction(static_cast<OWActionInterval*>(OWSequence::actions(
            OWScaleTo::actionWithDuration(0.15f, 1.0f), OWScaleTo::actionWithDuration(0.55f, 0.9f)))));
}

// The Ready status set here, together with the Continue button, is how
// leavesCoverAfterStageTerminalMenuCall tells the boss intro apart from an end panel.
void DGSpotStageLayer::loadBossResAsyncCallback() {
    const CGPoint centre = windowCentreInLayer();
    OWSceneGame::createMenuButton("Continue.png", CGPointMake(centre.x, 152),
                                  owCallFuncN(DGSpotStageLayer::startSelectedCallback), this, kTagBossContinue, 10,
                                  this, 0, nullptr, true, tablet() ? 1.0f : 1.2f, true, true);
    // The HUD shows the boss title and the level's count of boss pictures, not its normal
    // pictures.
    initWorkAfterLevelOrBossResCallBackWithTitle("BossTitle.png", DGStage::bossPictureCount(_currentLevelIndex));
    _stageStatus = kDGStageStatusReady;
}

// ================================================================ leaving the panel

void DGSpotStageLayer::nextLevelSelectedCallback(OWObject* sender) {
    // Next and Replay take the same leaving path; only the step that runs after the fade differs.
    leavePanelThen(sender, owCallFunc(DGSpotStageLayer::nextLevelCall));
}

void DGSpotStageLayer::replaySelectedCallback(OWObject* sender) {
    leavePanelThen(sender, owCallFunc(DGSpotStageLayer::replayCurrentLevelWithRemoveResouce));
}

// Everything audible and the ad stop before the fade starts. The given step runs only when the
// panel has faded, or at once when nothing was left to fade.
void DGSpotStageLayer::leavePanelThen(OWObject* sender, OWSelectorCallFunc next) {
    disable(sender);
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    if (m_isNeedDisplayAds && app) app->hiddeniAd();
    if (_countScoreSoundSource) _countScoreSoundSource->stop();
    stopMusic();
    leavesCoverAfterStageTerminalMenuCall(next);
}

// Continue on the boss intro fades the intro away, then startBossLevel clears its nodes and opens
// the leaves.
void DGSpotStageLayer::startSelectedCallback(OWObject* sender) {
    disable(sender);
    stopMusic();
    leavesCoverAfterStageTerminalMenuCall(owCallFunc(DGSpotStageLayer::startBossLevel));
}

// Replay on the fail panel does not fade. The panel goes at once and the level restarts on the
// resources that are already loaded.
void DGSpotStageLayer::replayLevelAtLevelFailSelectedCallback(OWObject* sender) {
    disable(sender);
    if (_countScoreSoundSource) _countScoreSoundSource->stop();
    stopMusic();
    removeAllLeavesCoverAfterStageTerminalResource();
    replayCurrentLevelWithoutRemoveResouce();
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    if (m_isNeedDisplayAds && app) app->hiddeniAd();
}

// Play again removes the panel at once, without a fade, and restarts according to the play type.
// _spotIndexArray is emptied before any branch loads.
void DGSpotStageLayer::playAgainSelectedCallback(OWObject* sender) {
    disable(sender);
    stopMusic();
    removeAllLeavesCoverAfterStageTerminalResource();
    _spotIndexArray.clear();
    switch (_gameType) {
        case kDGPlayTypeClassic:
            // The picture where the level was lost, in a newly shuffled order.
            createRandomPictureIndex();
            loadStageRes(currentPicturePath(), owCallFunc(DGSpotStageLayer::loadLevelResAsyncCallback));
            break;
        case kDGPlayTypeZen:
            loadStageRes(DGStage::zenPackagePath(_currentLevelIndex),
                         owCallFunc(DGSpotStageLayer::loadLevelResAsyncCallback));
            break;
        // With false and no best time, the best line's visibility is left as it was. nextLevelCall
        // passes true instead, which hides it.
        case kDGPlayTypeBoss: startBossModeLevel(false); break;  // the same picture again
        case kDGPlayTypeTimeSpot:
        case kDGPlayTypeEndless: timedModesPlayAgain(); break;
        default:
            // Unknown play types only log here; the panel is already gone and nothing new loads.
            std::fprintf(stderr, "stage: play type %d cannot start again yet\n", _gameType);
            break;
    }
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    if (m_isNeedDisplayAds && app) app->hiddeniAd();
}

// The stored step is cleared before it is called. A later fade callback, or a step that starts a
// new fade, therefore cannot run the old step a second time.
void DGSpotStageLayer::panelFadedOut(OWObject*) {
    OWSelectorCallFunc selector = _panelFadedSelector;
    _panelFadedSelector = nullptr;
    if (selector) (this->*selector)();
}

// Each tag in others fades with no callback, and only callbackTag's fade ends in panelFadedOut, so
// the step runs once. A negative callbackTag only fades and stores nothing. A missing callback
// node runs the step at once instead of never.
void DGSpotStageLayer::fadePanelNodes(int32_t callbackTag, const std::vector<int32_t>& others,
                                      OWSelectorCallFunc selector) {
    for (int32_t tag : others) fadeoutThenCallbackWith(nullptr, tag);
    if (callbackTag < 0) return;
    _panelFadedSelector = selector;
    if (getChildByTag(callbackTag))
        fadeoutThenCallbackWith(owCallFuncN(DGSpotStageLayer::panelFadedOut), callbackTag);
    else
        panelFadedOut(nullptr);  // without its node the next step still comes
}

// Three cases are tried in order: the boss intro (Ready status with Continue shown), a Classic
// pass or fail panel, and then a Zen or Boss result screen. If none matches, only the share
// buttons fade and the step runs at once.
void DGSpotStageLayer::leavesCoverAfterStageTerminalMenuCall(OWSelectorCallFunc selector) {
    const std::vector<int32_t> share = {kTagShareFacebook, kTagShareTwitter, kTagShareMicroblog};
    if (_stageStatus == kDGStageStatusReady && getChildByTag(kTagBossContinue)) {
        // The boss tip text ends the fade. When the level had no tip, fadePanelNodes finds no node
        // and runs the step immediately.
        fadePanelNodes(kTagBossTipText, {kTagBossContinue, kTagTheBoss, kTagBossTipHeader, kTagBossIntroTitle}, selector);
        return;
    }
    if (_gameType == kDGPlayTypeClassic &&
        (_stageStatus == kDGStageStatusPassed || _stageStatus == kDGStageStatusFailed)) {
        DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
        if (m_isNeedDisplayAds && app) app->hiddeniAd();
        // Nodes 127 and 128 are removed at once rather than faded, and the three layer pointers
        // are cleared with them.
        for (int32_t tag : {127, 128}) removeChildByTag(tag, true);
        _yourCarrotsLayer = _timeLeftLayer = _hintLeftLayer = nullptr;
        std::vector<int32_t> others;
        // A passed panel fades its stars, stamps and Next set and ends on the Congratulations
        // title. A failed panel fades a smaller set and ends on the fail title. Both also fade the
        // share buttons.
        if (_stageStatus == kDGStageStatusPassed)
            others = {135, 136, 137, 138, 139, 140, 117, 114, 115, 116, 108, 109, 110, 130, 131, 132};
        else
            others = {118, 119, 120, 108, 109, 110, 130, 131, 132};
        others.insert(others.end(), share.begin(), share.end());
        fadePanelNodes(_stageStatus == kDGStageStatusPassed ? kTagCongratulations : kTagFailTitle, others, selector);
        return;
    }
    if (fadeZenOrBossResultThen(selector)) return;
    // The side modes' screens fade with those modes.
    fadePanelNodes(-1, share, nullptr);
    if (selector) (this->*selector)();
}

// Removes at once everything the boss intro and the end panels may have made, whichever of them is
// present.
void DGSpotStageLayer::removeAllLeavesCoverAfterStageTerminalResource() {
    if (getChildByTag(kTagBossContinue) || getChildByTag(kTagTheBoss)) {
        for (int32_t tag : std::initializer_list<int32_t>{kTagTheBoss, kTagBossContinue, kTagBossTipText,
                                                          kTagBossTipHeader, kTagBossIntroTitle})
            removeChildByTag(tag, true);
        // The boss tip sheet's frames and texture are unloaded only in Classic play, and only when
        // intro nodes were still found above.
        if (_gameType == kDGPlayTypeClassic) {
            const std::string sheet = DGStage::bossTipSheet(_currentLevelIndex);
            OWSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFramesFromFile(sheet + ".plist");
            OWTextureCache::sharedTextureCache()->removeTextureForKey(sheet + ".png");
        }
    }
    for (int32_t tag : kClassicPanelTags) removeChildByTag(tag, true);
    removeZenOrBossResultScreen();
    _yourCarrotsLayer = _timeLeftLayer = _hintLeftLayer = nullptr;
    _bigCarrotLeftByScore = nullptr;
    _congratulationsTitle = nullptr;
    // The steps of the end that have not come yet stay away.
    for (OWSelector s : {owSelector(DGSpotStageLayer::displayFullStar), owSelector(DGSpotStageLayer::drawNewRecord),
                         owSelector(DGSpotStageLayer::drawZenSpotUnlock), owSelector(DGSpotStageLayer::drawBossSpotUnlock),
                         owSelector(DGSpotStageLayer::createCongratulationsParticleAndSound)})
        unschedule(s);
}

// ================================================================ the next step

void DGSpotStageLayer::nextLevelCall() {
    removeAllLeavesCoverAfterStageTerminalResource();
    // The level index is advanced before the switch, so every branch below loads the following
    // level.
    _currentLevelIndex += 1;
    switch (_gameType) {
        case kDGPlayTypeClassic: {
            _currentStageIndex = 0;
            // Classic starts the new level at its first normal picture, with the base index
            // recomputed for that level.
            _stageBaseIndex = getStageBaseIndex(_currentLevelIndex);
            _gameModelStatus = kModelNormalPicture;
            // A game saved in the next level is offered again, as when the
            // level is entered from its land.
            DGUserProfileData* data = profile();
            // A value of -1 means nothing is saved, which is also used when there is no profile.
            // Otherwise the resume dialog is offered at the saved picture, or at the boss when the
            // boss was saved, and nothing loads yet.
            const int32_t saved = data ? data->getStageProgressAtLevel(_currentLevelIndex) : -1;
            if (saved != -1) {
                _currentStageIndex = saved;
                if (data->getProgressBossStatus(_currentLevelIndex)) _gameModelStatus = kModelBossPicture;
                offerSavedLevel();
                return;
            }
            loadStageRes(currentPicturePath(), owCallFunc(DGSpotStageLayer::loadLevelResAsyncCallback));
            break;
        }
        case kDGPlayTypeZen:
            loadStageRes(DGStage::zenPackagePath(_currentLevelIndex),
                         owCallFunc(DGSpotStageLayer::loadLevelResAsyncCallback));
            break;
        // True hides the best line when the new level has no best time yet.
        case kDGPlayTypeBoss: startBossModeLevel(true); break;
        default: break;
    }
}

void DGSpotStageLayer::startBossModeLevel(bool hideWithoutBest) {
    showBossBestTimeLine(hideWithoutBest);
    loadBossModePicture(owCallFunc(DGSpotStageLayer::loadLevelResAsyncCallback));
}

void DGSpotStageLayer::replayCurrentLevelWithRemoveResouce() {
    removeAllLeavesCoverAfterStageTerminalResource();
    replayCurrentLevelWithoutRemoveResouce();
}

void DGSpotStageLayer::replayCurrentLevelWithoutRemoveResouce() {
    // The restarting status is set before saveGameProgress runs. Play then restarts at picture 0
    // of a newly shuffled order, with the base index taken from the same level.
    _stageStatus = kDGStageStatusRestarting;
    saveGameProgress();
    _gameModelStatus = kModelNormalPicture;
    _currentStageIndex = 0;
    _spotIndexArray.clear();
    createRandomPictureIndex();
    _stageBaseIndex = getStageBaseIndex(_currentLevelIndex);
    loadStageRes(currentPicturePath(), owCallFunc(DGSpotStageLayer::loadLevelResAsyncCallback));
}

void DGSpotStageLayer::startBossLevel() {
    removeAllLeavesCoverAfterStageTerminalResource();
    // The leaves open after 0.1 s. beginOpenLeavesAndPlayMusic unschedules itself first, so it
    // runs only once.
    schedule(owSelector(DGSpotStageLayer::beginOpenLeavesAndPlayMusic), 0.1f);
}

void DGSpotStageLayer::beginOpenLeavesAndPlayMusic(owSeconds) {
    unschedule(owSelector(DGSpotStageLayer::beginOpenLeavesAndPlayMusic));
    openLeavesAndPlayMusic();
}

// ================================================================ the resume dialog

void DGSpotStageLayer::offerSavedLevel() {
    // The order matters: music first, then the scene freezes, the HUD shows the saved state, and
    // last the dialog is built over it.
    OWSceneGame::playBackgroundMusicFadeIn(SimpleAudioEngine::sharedEngine(), "GameProgressBgMusic.caf", 0.8f, 0.5f);
    frozenScene();
    showSavedLevelInHud();
    loadGameProgressScene();
}

void DGSpotStageLayer::showSavedLevelInHud() {
    // Behind the dialog the HUD stands as the level was left: its carrots,
    // the saved picture of its pictures (or the boss), a full clock.
    DGUserProfileData* data = profile();
    // The carrot score falls back to 0 when there is no profile.
    _currentLevelCarrotScore = data ? data->getScoreProgressAtLevel(_currentLevelIndex) : 0;
    if (_scoreLabel) _scoreLabel->setString(std::to_string(_currentLevelCarrotScore));
    const bool boss = _gameModelStatus == kModelBossPicture;
    showLevelStartInHud(boss ? "BossTitle.png" : "StageTitle.png",
                        boss ? DGStage::bossPictureCount(_currentLevelIndex)
                             : DGStage::normalPictureCount(_currentLevelIndex));
    stageIndexChange();
}

// The bunny stands at x 300 (330 on a tablet). The pieces follow from 90 px to its right, each
// advancing x by its scaled width plus 8. For example, a 100 px title on a phone, scaled to 1.2,
// starts at 390 and the next piece starts at 518.
void DGSpotStageLayer::loadGameProgressScene() {
    const bool isTablet = tablet();
    const float y = 470;
    // The running bunny, then the title and the numbers in one row.
    const float bunnyX = isTablet ? 330 : 300;
    OWSceneGame::createAnimationSprite("BigBunnyRun%d.png", "BigBunnyRun1.png", 9, this, CGPointMake(0.5f, 0.5f),
                                       CGPointMake(bunnyX, y), 0.08f, 10, kTagResumeBunny, isTablet ? 0.8f : 0.96f);
    float x = bunnyX + 90;
    auto place = [&](const std::string& frame, int32_t tag) {
        OWSprite* s = addFramePiece(frame, kFrameSheet, CGPointMake(x, y), CGPointMake(0, 0.5f), this, 10, tag, true);
        if (!s) return;
        if (!isTablet) s->setScale(1.2f);
        x += s->contentSizeInPixels().width * s->scale() + 8;
    };
    if (_gameModelStatus == kModelBossPicture) {
        place("ProgressBossTitle.png", kTagResumeTitle);
        place("ProgressNumber" + std::to_string(_currentLevelIndex) + ".png", kTagResumeBossLevel);
    } else {
        place("ProgressStageTitle.png", kTagResumeTitle);
        // The saved picture index is shown 1-based: a saved index of 2 reads as 3 over the level's
        // total.
        place("ProgressNumber" + std::to_string(_currentStageIndex + 1) + ".png", kTagResumePicture);
        place("BigSlash.png", kTagResumeSlash);
        place("ProgressNumber" + std::to_string(DGStage::normalPictureCount(_currentLevelIndex)) + ".png",
              kTagResumeTotal);
    }
    const float size = isTablet ? 1.0f : 1.1f;
    const float by = isTablet ? 280 : 250;
    const float gap = isTablet ? 257 : 290;
    // The buttons stand at 512 minus gap, 512, and 512 plus gap. That is x 222, 512 and 802 on a
    // phone, and 255, 512 and 769 on a tablet.
    OWSceneGame::createMenuButton("Back.png", CGPointMake(512 - gap, by),
                                  owCallFuncN(DGSpotStageLayer::backArrowSelectedCallback), this, kTagResumeBack, 10,
                                  this, 0.1f, nullptr, true, size, true, true);
    DGMenuItemScale* play = OWSceneGame::createMenuButton(
        "Play.png", CGPointMake(512, by), owCallFuncN(DGSpotStageLayer::continueProgressSelectedCallback), this,
        kTagResumePlay, 10, this, 0.1f, nullptr, true, size, true, true);
    OWSceneGame::createMenuButton("Replay.png", CGPointMake(512 + gap, by),
                                  owCallFuncN(DGSpotStageLayer::restartSelectedCallback), this, kTagResumeReplay, 10,
                                  this, 0.1f, nullptr, true, size, true, true);
    // Play starts pulsing one second after it appears.
    if (play)
        play->runAction(OWSequence::actions(
            OWDelayTime::actionWithDuration(1.0f),
            OWCallFuncN::actionWithTarget(this, owCallFuncN(DGSpotStageLayer::pulseResumePlay))));
}

// The button pulses between 1.2 times its size and its own size, 0.55 s each way. On a phone that
// is 1.32 and 1.1.
void DGSpotStageLayer::pulseResumePlay(OWObject* sender) {
    auto* item = dynamic_cast<OWNode*>(sender);
    if (!item) return;
    const float size = tablet() ? 1.0f : 1.1f;
    item->runAction(OWRepeatForever::actionWithAction(static_cast<OWActionInterval*>(OWSequence::actions(
        OWScaleTo::actionWithDuration(0.55f, 1.2f * size), OWScaleTo::actionWithDuration(0.55f, size)))));
}

// The dialog's fade and the picture load start together. The boss status is read from the profile
// again before the load, so the picture path follows the saved mode.
void DGSpotStageLayer::continueProgressSelectedCallback(OWObject* sender) {
    disable(sender);
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    if (m_isNeedDisplayAds && app) app->hiddeniAd();
    stopMusic();
    fadeoutGameProgressResouce(owCallFunc(DGSpotStageLayer::removeGameProgressResouce));
    DGUserProfileData* data = profile();
    if (data && data->getProgressBossStatus(_currentLevelIndex)) _gameModelStatus = kModelBossPicture;
    loadStageRes(currentPicturePath(), owCallFunc(DGSpotStageLayer::loadLevelResAsyncCallback));
}

// Replay fades the dialog and restarts the level from its first picture in a new order.
void DGSpotStageLayer::restartSelectedCallback(OWObject* sender) {
    disable(sender);
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    if (m_isNeedDisplayAds && app) app->hiddeniAd();
    stopMusic();
    fadeoutGameProgressResouce(owCallFunc(DGSpotStageLayer::removeGameProgressResouce));
    replayCurrentLevelWithoutRemoveResouce();
}

// Back leaves the stage for the first land's scene, built with the current level and 1 as its
// arguments.
void DGSpotStageLayer::backArrowSelectedCallback(OWObject* sender) {
    disable(sender);
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    if (m_isNeedDisplayAds && app) app->hiddeniAd();
    stopMusic();
    // Back leads to the first land's level selection, whatever the level.
    leaveStageFor(DGSceneRegistry::makeScene(kDGSceneFirstLand, DGSceneArgs{_currentLevelIndex, 1}));
}

// The set faded here matches what loadGameProgressScene placed for the current mode. Back's fade
// ends in the step, which runs at once if Back is missing.
void DGSpotStageLayer::fadeoutGameProgressResouce(OWSelectorCallFunc selector) {
    std::vector<int32_t> others = {kTagResumeTitle};
    if (_gameModelStatus == kModelBossPicture)
        others.push_back(kTagResumeBossLevel);
    else
        others.insert(others.end(), {kTagResumeSlash, kTagResumePicture, kTagResumeTotal});
    others.insert(others.end(), {kTagResumeBunny, kTagResumePlay, kTagResumeReplay});
    fadePanelNodes(kTagResumeBack, others, selector);
}

// Every tag of both layouts is removed, including tags the other mode's layout never made.
void DGSpotStageLayer::removeGameProgressResouce() {
    for (int32_t tag : {kTagResumeTitle, kTagResumeSlash, kTagResumePicture, kTagResumeTotal, kTagResumeBossLevel,
                        kTagResumeBunny, kTagResumePlay, kTagResumeReplay, kTagResumeBack})
        removeChildByTag(tag, true);
}
