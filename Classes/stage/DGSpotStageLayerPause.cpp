// The pause: the pause button, the freeze and the leaves closing, the pause
// menu ("Paused" with Continue, Back, Help and the music and sound
// switches), the help page of each play type, the way back into play and
// out of the stage; and the stage's part of the application's lifecycle (the
// save on resign, the pause on becoming active, Esc on a desktop).
#include <cstdio>

#include "DGDapplegroveAppDelegate.h"
#include "DGMenuItemScale.h"
#include "DGSceneRegistry.h"
#include "DGSpotStageLayer.h"
#include "DGUserProfileDoc.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWDirector.h"
#include "OWMenu.h"
#include "OWSceneGame.h"
#include "OWSprite.h"
#include "OWTextureCache.h"
#include "OWTransition.h"
#include "SNSoundSource.h"
#include "SimpleAudioEngine.h"
#include "UIDevice.h"

namespace {

template <class T>
OWSelectorCallFuncN senderCallback(void (T::*m)(OWObject*)) {
    return static_cast<OWSelectorCallFuncN>(m);
}
template <class T>
OWSelector timerCallback(void (T::*m)(owSeconds)) {
    return static_cast<OWSelector>(m);
}

constexpr float kTabletMenuRow = 348;  // Continue, Back and Help
constexpr owColor3B kLeaveColour{32, 32, 32};

// The item of a one-item menu kept under `tag` in `parent`.
DGMenuItemScale* menuItem(OWNode* parent, int32_t tag) {
    auto* menu = dynamic_cast<OWMenu*>(parent ? parent->getChildByTag(tag) : nullptr);
    if (!menu || !menu->children() || menu->children()->count() == 0) return nullptr;
    return dynamic_cast<DGMenuItemScale*>(menu->children()->objectAtIndex(0));
}

void disableItem(OWObject* sender) {
    if (auto* item = dynamic_cast<OWMenuItem*>(sender)) item->setIsEnabled(false);
}

}  // namespace

// ================================================================ the lifecycle

void DGSpotStageLayer::pauseSceneWhenEnterForeground() {
    // In a race the race's presence decides (the pause menu, or play).
    if (_gameType == kDGPlayTypeBattle) {
        battleBecameActive();
        return;
    }
    // Between pictures the Classic pause panel (Back, Next) is already up.
    if (!getChildByTag(kTagClassicPanelNext) && _hasBeenEnterSpotStageNow &&
        (_stageStatus == kDGStageStatusReady || _stageStatus == kDGStageStatusPlaying)) {
        if (m_isNeedDisplayAds) setBanner(false);
        _pauseType = 1;
        pauseButtonCallback(nullptr);
    }
}

void DGSpotStageLayer::saveGameProgressWhenEnterForeground() {
    switch (_gameType) {
        case kDGPlayTypeClassic:
            if (!_isTutorialDisplay && _stageStatus != kDGStageStatusCreated) savePictureProgress();
            break;
        case kDGPlayTypeBattle: battleResignActive(); break;
        default: break;
    }
}

// ================================================================ the pause

void DGSpotStageLayer::pauseButtonCallback(OWObject*) {
    handlePauseWorksAfterUserPressPauseOrCamera(_pauseType == 2 ? 2 : 1);
}

void DGSpotStageLayer::handlePauseWorksAfterUserPressPauseOrCamera(int32_t pauseType) {
    if (_hasBeenHandledPause) return;
    // In a race the pause menu comes up at once as the race's presence
    // answers (the posting panel through the leaves below).
    if (_gameType == kDGPlayTypeBattle && pauseType == 1) return battleOwnPause(1);
    _pauseType = pauseType;
    _stageStatus = kDGStageStatusPaused;
    _hasBeenHandledPause = true;
    // What each play type stops beyond the freeze.
    switch (_gameType) {
        case kDGPlayTypeTimeBomb: timeBombPaused(); break;
        case kDGPlayTypeBattle: battleOwnPause(pauseType); break;
        case kDGPlayTypeTimeSpot:
        case kDGPlayTypeEndless: timedModesPauseStops(); break;
        default: break;  // Classic, Zen and Boss: the freeze stops them
    }
    frozenScene();
    schedule(timerCallback(&DGSpotStageLayer::leavesReverseRotateActionAfterPause), 0.1f);
}

void DGSpotStageLayer::leavesReverseRotateActionAfterPause(owSeconds) {
    unschedule(timerCallback(&DGSpotStageLayer::leavesReverseRotateActionAfterPause));
    handleLeavesRotationAndCallBack(static_cast<OWSelectorCallFunc>(&DGSpotStageLayer::pauseLeafRotationEndCallBack));
}

void DGSpotStageLayer::pauseLeafRotationEndCallBack() {
    if (_pauseType == 2) {
        displayPostToSocialDialog();
        return;
    }
    if (m_isNeedDisplayAds) setBanner(true);
    showPauseMenuTitle();
    schedule(timerCallback(&DGSpotStageLayer::checkToDisplayMenu), 1.0f / 60);
}

void DGSpotStageLayer::showPauseMenuTitle() {
    const bool tablet = isTablet();
    // The title panel keeps its size on phones too: grown, it would reach
    // down over Continue, Back and Help.
    OWSceneGame::createStageStuff("Paused.png", CGPointMake(512, 543), CGPointMake(0.5f, 0.5f), 10, kTagPausedTitle,
                                  true, this, true, 0.5f);
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    const bool musicOn = app && app->isGameMusicOn(), soundOn = app && app->isGameSoundOn();
    // The switches sit at the top right, below the pause and camera
    // buttons; the phones' bigger ones stand lower and further left, inside
    // the screen.
    const CGPoint musicAt = tablet ? CGPointMake(856, 670) : CGPointMake(830, 640);
    const CGPoint soundAt = tablet ? CGPointMake(940, 670) : CGPointMake(935, 640);
    OWSceneGame::createSwitchButtonWithOn(musicOn ? "MusicButtonOn.png" : "MusicButtonOff.png",
                                          musicOn ? "MusicButtonOff.png" : "MusicButtonOn.png", musicAt,
                                          senderCallback(&DGSpotStageLayer::musicButtonSwitchCallback),
                                          kTagMusicSwitch, this);
    OWSceneGame::createSwitchButtonWithOn(soundOn ? "SoundButtonOn.png" : "SoundButtonOff.png",
                                          soundOn ? "SoundButtonOff.png" : "SoundButtonOn.png", soundAt,
                                          senderCallback(&DGSpotStageLayer::soundButtonSwitchCallback),
                                          kTagSoundSwitch, this);
    if (!tablet)
        for (int32_t tag : {kTagMusicSwitch, kTagSoundSwitch})
            if (DGMenuItemScale* item = menuItem(this, tag)) item->setScale(1.3f);
}

void DGSpotStageLayer::checkToDisplayMenu(owSeconds) {
    // A pause during the sliding transition between pictures waits for its end.
    if (!_transitionAnimOver) return;
    unschedule(timerCallback(&DGSpotStageLayer::checkToDisplayMenu));
    showPauseMenuButtons(0.1f);
}

void DGSpotStageLayer::showPauseMenuButtons(float delay) {
    const bool tablet = isTablet();
    const float size = tablet ? 1.0f : 1.2f;
    const float c = tablet ? 0 : 30;
    // The phones' bigger buttons stand a little lower, clear of the title.
    const float row = tablet ? kTabletMenuRow : kTabletMenuRow - 16;
    OWSceneGame::createMenuButton("Continue.png", CGPointMake(512, row),
                                  senderCallback(&DGSpotStageLayer::resumeSelectedCallback), this, kTagPauseContinue,
                                  10, this, delay, nullptr, true, size, true);
    OWSceneGame::createMenuButton("Back.png", CGPointMake(260 - c, row),
                                  senderCallback(&DGSpotStageLayer::pauseBackSelected), this, kTagPauseBack, 10, this,
                                  delay, nullptr, true, size, true);
    OWSceneGame::createMenuButton("Help.png", CGPointMake(762 + c, row),
                                  senderCallback(&DGSpotStageLayer::helpSelectedCallback), this, kTagPauseHelp, 10,
                                  this, delay, nullptr, true, size, true);
}

// ================================================================ Continue and Back

void DGSpotStageLayer::resumeSelectedCallback(OWObject* sender) {
    disableItem(sender);
    if (m_isNeedDisplayAds) setBanner(false);
    if (_gameType == kDGPlayTypeBattle) battleOwnResume();
    for (int32_t tag = kTagPausedTitle; tag < kTagSoundSwitch; ++tag) fadeoutThenCallbackWith(nullptr, tag);
    if (getChildByTag(kTagSoundSwitch))
        fadeoutThenCallbackWith(senderCallback(&DGSpotStageLayer::removeAllPauseButton), kTagSoundSwitch);
    else
        removeAllPauseButton(nullptr);
}

void DGSpotStageLayer::removeAllPauseButton(OWObject*) {
    for (int32_t tag = kTagPausedTitle; tag <= kTagSoundSwitch; ++tag) removeChildByTag(tag, true);
    // In a race: play, the hold behind the counting dialog, or the menu
    // again, as the race answers now.
    if (_gameType == kDGPlayTypeBattle && _battleRace) return battlePauseMenuGone();
    leavesRotateAction();
    setPauseAndCameraButtonEnable(true);
}

void DGSpotStageLayer::pauseBackSelected(OWObject* sender) {
    switch (_gameType) {
        case kDGPlayTypeZen:
        case kDGPlayTypeBoss: backToZenOrBossSpotMenuSelectedCallback(sender); break;
        case kDGPlayTypeBattle: backToMenuAtBattleOverSelectedCallback(sender); break;
        case kDGPlayTypeTimeBomb:
            // Time Bomb's way out (to the two-player menu, where it starts)
            // takes this place once built.
            disableItem(sender);
            if (m_isNeedDisplayAds) setBanner(false);
            leaveStageTo(kDGSceneMultiplayer, 0);
            break;
        default: backToMapSelectedCallback(sender); break;  // Classic, Time Spot and Endless
    }
}

void DGSpotStageLayer::backToZenOrBossSpotMenuSelectedCallback(OWObject* sender) {
    disableItem(sender);
    setBanner(false);
    leaveStageTo(kDGSceneZenAndBossMenu, _gameType == kDGPlayTypeZen ? 1 : 2);
}

void DGSpotStageLayer::leaveStageTo(const char* scene, int32_t level) {
    if (_leaving) return;
    if (SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine()) audio->stopBackgroundMusic();
    // Without a scene (logged by the registry) the pause menu stays.
    leaveStageFor(DGSceneRegistry::makeScene(scene, DGSceneArgs{level, _gameType}));
}

bool DGSpotStageLayer::leaveStageFor(OWScene* next, float fade, const owColor3B* colour) {
    if (_leaving || !next) return false;
    _leaving = true;
    OWDirector* director = OWDirector::sharedDirector();
    if (OWTransitionFade* t = OWTransitionFade::transitionWithDuration(fade, next, colour ? *colour : kLeaveColour))
        director->replaceScene(t);
    else
        director->replaceScene(next);
    return true;
}

// ================================================================ help

std::string DGSpotStageLayer::helpPageFor(int32_t playType, bool tablet) {
    switch (playType) {
        case kDGPlayTypeZen: return tablet ? "HelpZenSpot.jpg" : "HelpZenSpot_iPhone.jpg";
        case kDGPlayTypeTimeBomb: return "HelpTimeBomb.jpg";
        case kDGPlayTypeBattle: return "HelpBattleOnline.jpg";
        case kDGPlayTypeTimeSpot: return "HelpTimeSpot.jpg";
        case kDGPlayTypeBoss: return "HelpBossSpot.jpg";
        case kDGPlayTypeEndless: return "HelpEndlessSpot.jpg";
        default: return "HelpClassicSpot.jpg";
    }
}

void DGSpotStageLayer::helpSelectedCallback(OWObject*) {
    if (getChildByTag(kTagHelpPage)) return;
    setBanner(false);
    setPauseLayerTouchEnable(false);
    const bool tablet = isTablet();
    _currentHelpImageName = helpPageFor(_gameType, tablet);
    const CGSize window = OWDirector::sharedDirector()->winSizeInPixels();
    CGPoint pageAt = CGPointMake(window.width / 2, window.height / 2);
    if (!tablet) {
        const bool wide = window.width == 960.0f;
        pageAt.x += wide ? 25 : 265;
        pageAt.y += wide ? 40 : 200;
    }
    OWSceneGame::createStageStuff(_currentHelpImageName, pageAt, CGPointMake(0.5f, 0.5f), 11, kTagHelpPage, false,
                                  this, true, 0.5f);
    OWNode* page = getChildByTag(kTagHelpPage);
    if (!page) {
        std::fprintf(stderr, "stage: help page %s is missing\n", _currentHelpImageName.c_str());
        setPauseLayerTouchEnable(true);
        return;
    }
    if (!tablet) page->setScale(1.2f);
    // The page covers the pause menu: the music and sound switches, which it
    // would cut in half, go while it shows.
    for (int32_t tag : {kTagMusicSwitch, kTagSoundSwitch})
        if (OWNode* menu = getChildByTag(tag)) menu->setVisible(false);
    // The back button stands at one place of the page on every device, in
    // its lower left corner: where the double-density phone has it (at (113,
    // 75) moved by (-8, 42)), as shares of the page's width and height. The
    // tablet's place would hang it under the page, the small phone's a little
    // lower on it.
    const CGSize ps = page->contentSize();
    const CGPoint backAt = convertToNodeSpace(page->convertToWorldSpace(CGPointMake(0.1393f * ps.width, 0.1384f * ps.height)));
    OWSceneGame::createMenuButton("HelpBack.png", backAt, senderCallback(&DGSpotStageLayer::helpBackCallback), this,
                                  kTagHelpBack, 11, this, 0.1f, nullptr, true, tablet ? 1.0f : 1.2f, true, false);
}

void DGSpotStageLayer::helpBackCallback(OWObject* sender) {
    disableItem(sender);
    if (m_isNeedDisplayAds) setBanner(true);
    removeChildByTag(kTagHelpBack, true);
    if (OWNode* page = getChildByTag(kTagHelpPage)) {
        page->stopAllActions();
        page->runAction(OWSequence::actions(
            OWFadeOut::actionWithDuration(0.3f),
            OWCallFuncN::actionWithTarget(this, senderCallback(&DGSpotStageLayer::helpFadeOutCallBack))));
    } else {
        helpFadeOutCallBack(nullptr);
    }
}

void DGSpotStageLayer::helpFadeOutCallBack(OWObject*) {
    setPauseLayerTouchEnable(true);
    for (int32_t tag : {kTagMusicSwitch, kTagSoundSwitch})
        if (OWNode* menu = getChildByTag(tag)) menu->setVisible(true);
    removeChildByTag(kTagHelpPage, true);
    if (!_currentHelpImageName.empty())
        OWTextureCache::sharedTextureCache()->removeTextureForKey(_currentHelpImageName);
}

void DGSpotStageLayer::setPauseLayerTouchEnable(bool enable) {
    for (int32_t tag = kTagPauseContinue; tag <= kTagSoundSwitch; ++tag)
        if (auto* menu = dynamic_cast<OWMenu*>(getChildByTag(tag))) menu->setIsTouchEnabled(enable);
}

// ================================================================ the switches

void DGSpotStageLayer::musicButtonSwitchCallback(OWObject*) {
    if (DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get()) app->musicButtonSwitch();
}

void DGSpotStageLayer::soundButtonSwitchCallback(OWObject*) {
    if (DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get()) app->soundButtonSwitch();
}

// ================================================================ Esc

bool DGSpotStageLayer::escapeKeyPressed() {
    if (_leaving) return false;
    auto usable = [this](int32_t tag) {
        auto* menu = dynamic_cast<OWMenu*>(getChildByTag(tag));
        DGMenuItemScale* item = menuItem(this, tag);
        return menu && menu->isTouchEnabled() && item && item->isEnabled() && item->visible() ? item : nullptr;
    };
    if (getChildByTag(kTagHelpPage)) {
        if (DGMenuItemScale* back = usable(kTagHelpBack)) helpBackCallback(back);
        return true;
    }
    if (_hasBeenHandledPause && _stageStatus == kDGStageStatusPaused) {
        // Continue once the menu is up; nothing while it is on its way.
        if (_pauseType == 1)
            if (DGMenuItemScale* go = usable(kTagPauseContinue)) resumeSelectedCallback(go);
        return true;
    }
    // Play: Esc is the pause button, while the button takes touches.
    auto* pause = dynamic_cast<OWMenu*>(getChildByTag(kTagPause));
    if (pause && pause->isTouchEnabled() && _hasBeenEnterSpotStageNow &&
        (_stageStatus == kDGStageStatusReady || _stageStatus == kDGStageStatusPlaying) &&
        !getChildByTag(kTagClassicPanelNext)) {
        pauseButtonCallback(nullptr);
        return true;
    }
    return false;
}

// ================================================================ helpers

void DGSpotStageLayer::setBanner(bool shown) {
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    if (!app) return;
    if (shown) app->displayiAd();
    else app->hiddeniAd();
}
