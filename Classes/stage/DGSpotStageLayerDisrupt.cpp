// Two players beyond the race itself: a pause on either side (the other side
// frozen behind a counting dialog until the resume), the application leaving
// and coming back during a battle, the rematch from the result screen (Play,
// the dialogs counting from 12 and 15, the bobbing hand, the screen back to
// the preparing screen, the tally kept), and the disrupt items a trailing
// player sends to the leader.
//
// The kind this side sent (`_disruptItemType`) and the kind it received
// (`_disruptReceivedType`) are kept apart, and so are the sender's icon
// clock and the receiver's effect clock: a player may show its own icon and
// suffer the opponent's effect on the same picture.
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

#include "DGBattleLook.h"
#include "DGDapplegroveAppDelegate.h"
#include "DGDisruptItemLayer.h"
#include "DGMenuItemScale.h"
#include "DGSpotStageLayer.h"
#include "DGStageBaseLayer.h"
#include "OWAction.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWArray.h"
#include "OWDirector.h"
#include "OWMenu.h"
#include "OWSceneGame.h"
#include "OWSprite.h"
#include "OWSpriteBatchNode.h"
#include "SimpleAudioEngine.h"

namespace {

constexpr const char* kBattleSheet = "BattleOnlineStageRes.plist";
// The pause menu fades in (its title) in this long; from then on the player has seen it.
constexpr float kBattleMenuFadeIn = 0.5f;
constexpr int32_t kActionBattleMenuSeen = 0x5e3d;
constexpr float kSnowExtra = 3.0f;  // seconds snow lasts beyond the lead's

OWSelectorCallFuncN callN(void (DGSpotStageLayer::*m)(OWObject*)) { return static_cast<OWSelectorCallFuncN>(m); }
OWSelector sel(void (DGSpotStageLayer::*m)(owSeconds)) { return static_cast<OWSelector>(m); }

// The item of a one-item menu kept under `tag` in `parent`.
OWMenuItem* menuItemOf(OWNode* parent, int32_t tag) {
    auto* menu = dynamic_cast<OWMenu*>(parent ? parent->getChildByTag(tag) : nullptr);
    if (!menu || !menu->children() || menu->children()->count() == 0) return nullptr;
    return dynamic_cast<OWMenuItem*>(menu->children()->objectAtIndex(0));
}

}  // namespace

// ================================================================ presence: the race's table decides, the stage shows

void DGSpotStageLayer::battleOwnPause(int32_t pauseType) {
    if (!_battleRace) return;
    // The posting panel comes up through the pause's own leaves; the pause
    // menu comes up at once as the race answers.
    if (pauseType == 2) _battleLook = BattleLook::Menu;
    _battleRace->pause();
    _battleOnlineGameState = _battleRace->state();
    pauseDisruptTimers();
}

void DGSpotStageLayer::battleOwnResume() {
    if (!_battleRace) return;
    // The pause menu (or the posting panel) fades out while the stage shows
    // what the race answers.
    _battleMenuFading = true;
    _battleRace->resume();
    _battleOnlineGameState = _battleRace->state();
}

void DGSpotStageLayer::battleResignActive() {
    if (!_battleRace) return;
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    if (app && app->isSpotStageEnterSpotStage()) return;  // a new battle replaces this one
    _battleRace->focusLost();
    _battleOnlineGameState = _battleRace->state();
}

void DGSpotStageLayer::battleBecameActive() {
    if (!_battleRace) return;
    _battleRace->focusBack();
    _battleOnlineGameState = _battleRace->state();
}

bool DGSpotStageLayer::battlePictureTakesTaps() const {
    auto* left = dynamic_cast<DGStageBaseLayer*>(getChildByTag(_currentLeftSpotLayerTag));
    return left && left->isTouchEnabled() && !_isFrozen;
}

void DGSpotStageLayer::battleShowPresence() {
    if (!_battleRace || _tornDown) return;
    _battleOnlineGameState = _battleRace->state();
    const DGBattlePresence& unit = _battleRace->presence();
    switch (_battleRace->screen()) {
        case DGBattleScreen::Over:
            // The race's end shows its alert (or the result); nothing more is found.
            if (battlePictureTakesTaps()) frozenScene();
            return;
        case DGBattleScreen::Away:
            // The window is away: frozen; what runs stops with the director,
            // the disrupt clocks here. A menu not yet seen is seen anew.
            if (battlePictureTakesTaps()) frozenScene();
            if (_battleLook == BattleLook::Open) {
                pauseDisruptTimers();
                _battleLook = BattleLook::Away;
            }
            stopActionByTag(kActionBattleMenuSeen);
            return;
        case DGBattleScreen::Menu:
            if (_battleLook != BattleLook::Menu || _battleMenuFading) {
                battleOpenPauseMenu();
            } else if (unit.own() == DGPresenceOwn::MenuOpening && (_pauseType == 1 || getChildByTag(kTagPostPanel)) &&
                       !getActionByTag(kActionBattleMenuSeen)) {
                // Back to the menu (or posting panel) left up while away: seen once faded in again.
                battleMenuFadingIn();
            }
            return;
        case DGBattleScreen::Held:
            if (_battleLook != BattleLook::Held) battleHold();
            return;
        case DGBattleScreen::Play:
            if (_battleLook != BattleLook::Open)
                battleReleaseHold();
            else if (!battlePictureTakesTaps())
                battleOpenPlayIfDue();
            else if (!unit.takesTaps())
                frozenScene();
            return;
    }
}

void DGSpotStageLayer::battleOpenPauseMenu() {
    // A menu fading out after Continue, or a menu the race no longer wants
    // left up, goes at once: the new one comes up whole.
    if (_battleMenuFading || getChildByTag(kTagPausedTitle)) battleRemovePauseMenu();
    _battleLook = BattleLook::Menu;
    _battleMenuFading = false;
    pauseDisruptTimers();
    battlePauseMissFreeze(true);
    // A "Go" under way stops, to play again once the menu has gone.
    if (!_hasBeenEnterSpotStageNow) battleHoldGo();
    if (_hasBeenEnterSpotStageNow && _stageStatus != kDGStageStatusPassed && _stageStatus != kDGStageStatusFailed)
        _stageStatus = kDGStageStatusPaused;
    _hasBeenHandledPause = true;
    _pauseType = 1;
    frozenScene();
    unschedule(sel(&DGSpotStageLayer::leavesReverseRotateActionAfterPause));
    unschedule(sel(&DGSpotStageLayer::checkToDisplayMenu));
    if (!_isLeavesClosed) handleLeavesRotationAndCallBack(nullptr);
    if (m_isNeedDisplayAds) setBanner(true);
    showPauseMenuTitle();
    showPauseMenuButtons(0);
    battleMenuFadingIn();
}

void DGSpotStageLayer::battleHoldGo() {
    if (OWNode* go = getChildByTag(kTagGo)) {
        go->stopAllActions();
        removeChildByTag(kTagGo, true);
        _battleGoHeld = true;
    }
}

void DGSpotStageLayer::battleMenuFadingIn() {
    stopActionByTag(kActionBattleMenuSeen);
    runAfter(kBattleMenuFadeIn, &DGSpotStageLayer::battleMenuSeen, kActionBattleMenuSeen);
}

void DGSpotStageLayer::battleMenuSeen() {
    if (_battleRace && _battleLook == BattleLook::Menu && !_battleMenuFading) _battleRace->menuShown();
}

void DGSpotStageLayer::battleRemovePauseMenu() {
    stopActionByTag(kActionBattleMenuSeen);
    unschedule(sel(&DGSpotStageLayer::checkToDisplayMenu));
    for (int32_t tag = kTagPausedTitle; tag <= kTagHelpBack; ++tag) removeChildByTag(tag, true);
    _battleMenuFading = false;
}

void DGSpotStageLayer::battleHold() {
    if (_battleLook == BattleLook::Menu) battleRemovePauseMenu();
    _battleLook = BattleLook::Held;
    pauseDisruptTimers();
    battlePauseMissFreeze(true);
    if (!_hasBeenEnterSpotStageNow) {
        // Play has not opened: the hold only holds the start. A "Go" under
        // way stops and plays again when the hold ends; before it the race
        // begins play once both sides are ready again.
        battleHoldGo();
    } else {
        if (_stageStatus != kDGStageStatusPassed && _stageStatus != kDGStageStatusFailed)
            _stageStatus = kDGStageStatusPaused;
        _hasBeenHandledPause = true;
        frozenScene();
    }
    // The leaves close behind the dialog the race has opened.
    if (!_isLeavesClosed) handleLeavesRotationAndCallBack(nullptr);
}

void DGSpotStageLayer::battleReleaseHold() {
    if (_battleLook == BattleLook::Menu && !_battleMenuFading) battleRemovePauseMenu();
    _battleLook = BattleLook::Open;
    battlePauseMissFreeze(false);
    // The level end keeps its own leaves.
    const DGPresencePhase phase = _battleRace ? _battleRace->presence().phase() : DGPresencePhase::Play;
    if (phase == DGPresencePhase::Result || phase == DGPresencePhase::Rematch ||
        _stageStatus == kDGStageStatusPassed || _stageStatus == kDGStageStatusFailed)
        return;
    if (!_hasBeenEnterSpotStageNow) {
        // Play opens only through "Go" and its leaves: one the hold stopped
        // starts again; before it the race begins play when both are ready.
        if (std::exchange(_battleGoHeld, false)) letGoAndLeavesAnimBegin();
        return;
    }
    // The leaves open (unless they are opening or open); play opens once
    // they have, and the race still says it may.
    if (_isLeavesClosed)
        leavesRotateAction();
    else
        battleOpenPlayIfDue();
}

void DGSpotStageLayer::battlePauseMenuGone() {
    // The pause menu or the posting panel has faded out: the stage shows
    // what the race answers now.
    _battleMenuFading = false;
    if (_battleLook == BattleLook::Menu && _battleRace && _battleRace->screen() != DGBattleScreen::Menu)
        _battleLook = BattleLook::Open;
    battleShowPresence();
}

void DGSpotStageLayer::battleOpenPlayIfDue() {
    if (!_battleRace || _tornDown || _leaving || _battleRace->isOver()) return;
    // The stage's own flow has the picture ready.
    if (!_hasBeenEnterSpotStageNow || !_leavesOpen || !_transitionAnimOver || _battleMissFreeze ||
        _battleLook != BattleLook::Open || _battleMenuFading || battlePictureTakesTaps())
        return;
    if (_stageStatus == kDGStageStatusPassed || _stageStatus == kDGStageStatusFailed) return;
    // The race's presence decides.
    if (_battleRace->screen() != DGBattleScreen::Play) return;
    auto* l = dynamic_cast<DGStageBaseLayer*>(getChildByTag(_currentLeftSpotLayerTag));
    auto* r = dynamic_cast<DGStageBaseLayer*>(getChildByTag(_currentRightSpotLayerTag));
    if (_battleRace->pictureStartPending()) {
        // A new picture: the race starts it (its play opens), then the stage.
        if (!battlePictureBegan()) return;
        _selectedSpotIndex = -1;
        if (l) l->startSomeWorksIfNeed();
        if (r) r->startSomeWorksIfNeed();
    } else {
        if (!_battleRace->presence().takesTaps() || _battleRace->pictureTaken()) return;
        if (l) l->resumeSomeWorksIfNeed();
        if (r) r->resumeSomeWorksIfNeed();
    }
    _hasBeenHandledPause = false;
    _stageStatus = kDGStageStatusPlaying;
    if (l) l->setIsTouchEnabled(true);
    if (r) r->setIsTouchEnabled(true);
    _isFrozen = false;
    setPauseAndCameraButtonEnable(true);
    disruptPlayOpened();
}

void DGSpotStageLayer::battlePauseMissFreeze(bool paused) {
    if (!_battleMissFreeze || paused == _battleMissFreezePaused) return;
    _battleMissFreezePaused = paused;
    for (int32_t tag : {kTagMissCover, kTagMissPanel})
        if (OWNode* node = getChildByTag(tag)) node->setVisible(!paused);
    if (paused)
        unschedule(sel(&DGSpotStageLayer::missed3TimeWarningDigitalChange));
    else
        schedule(sel(&DGSpotStageLayer::missed3TimeWarningDigitalChange), 1.0f);
}

// ================================================================ the rematch

void DGSpotStageLayer::addBattleRematchButton() {
    OWSceneGame::createMenuButton("Play.png", CGPointMake(826, 143),
                                  callN(&DGSpotStageLayer::playAgainAtBattleOverSelectedCallback), this, kTagResultPlay,
                                  12, this, 0, nullptr, false, 1.0f, true, true);
}

void DGSpotStageLayer::showRematchHand() {
    removeChildByTag(kTagRematchHand, true);
    OWSprite* hand = addFramePiece("TinyHand.png", kBattleSheet, CGPointMake(796, 297), CGPointMake(0, 1), this, 10,
                                   kTagRematchHand, true);
    if (!hand) return;
    const float k = OWDirector::sharedDirector()->contentScaleFactor();
    hand->runAction(OWRepeatForever::actionWithAction(static_cast<OWActionInterval*>(
        OWSequence::actions(OWMoveBy::actionWithDuration(0.5f, CGPointMake(0, 25 / k)),
                            OWMoveBy::actionWithDuration(0.5f, CGPointMake(0, -25 / k))))));
}

void DGSpotStageLayer::playAgainAtBattleOverSelectedCallback(OWObject* sender) {
    if (!_battleRace || !_battleRace->isOver() || _battleRace->lostOpponent() || _battleRace->rematchPressed()) return;
    if (auto* item = dynamic_cast<OWMenuItem*>(sender)) item->setIsEnabled(false);
    _stageStatus = kDGStageStatusLoading;
    _spotIndexArray.clear();
    // The result screen goes; the last of it takes the rest away.
    for (int32_t tag : std::initializer_list<int32_t>{kTagResultUnhappyBunny, kTagResultYouLose, kTagResultHappyBunny, kTagResultYouWin,
                        kTagResultScoreBg, kTagResultOwnName, kTagResultOwnNameShadow, kTagResultOpponentName,
                        kTagResultOpponentNameShadow, kTagResultPlay, kTagResultBack, kTagRematchHand,
                        kTagResultWinCountBg, kTagShareFacebook, kTagShareTwitter, kTagShareMicroblog})
        fadeoutThenCallbackWith(nullptr, tag);
    for (int32_t tag : std::initializer_list<int32_t>{kTagResultOwnFinds, kTagResultOpponentFinds, kTagResultWins,
                                                      kTagResultLosses, kTagRecordParticles, kTagResultWinsCaption,
                                                      kTagResultWinsCaptionShadow, kTagResultLossesCaption,
                                                      kTagResultLossesCaptionShadow})
        removeChildByTag(tag, true);
    unschedule(sel(&DGSpotStageLayer::handleWinParticle));
    unschedule(sel(&DGSpotStageLayer::displayBestScoreDelay));
    if (getChildByTag(kTagResultLoseCountBg))
        fadeoutThenCallbackWith(callN(&DGSpotStageLayer::removeAllStuffAtBattleOverBeforeReplay), kTagResultLoseCountBg);
    else
        removeAllStuffAtBattleOverBeforeReplay(nullptr);
    cleanupLeftSpotLayerTag(_currentLeftSpotLayerTag, _currentRightSpotLayerTag);
    cleanupLeftSpotLayerTag(_prepareLeftSpotLayerTag, _prepareRightSpotLayerTag);
    _isBattleOnlineWin = _hasBeenDisplayPreparingGameForSecs = _atomSpotAlready = false;
    _hasBeenDisplayBattleOverDialog = _hasBeenReceivedSequence = _hasBeenReceivedSpotIndex = false;
    _hasBeenUsedDisruptItem = false;
    _stageBaseIndex = _currentStageIndex = 0;
    _timer = 0;
    _foundSpotCountInBattleOnline = _opponentFoundSpotCountInBattleOnline = _battleOpponentSteps = 0;
    _spotMissesCount = 0;
    _shouldHandleFoundSpotBeforeGetSpotIndex = true;
    _battleResultShown = false;
    _hasBeenHandledPause = false;
    _battleLook = BattleLook::Open;
    _battleMenuFading = false;
    resetIconSpriteWithVisible(kTagMissGrey, kTagMissColour, 3, _spotStageBatchNode);
    // The bunnies and the arrow at the start, the preparing screen again.
    for (auto [tag, x] : {std::pair{kTagTinyBunny1, 88.0f}, std::pair{kTagTinyBunny2, 93.0f}})
        if (OWNode* bunny = getChildByTag(tag)) bunny->setPositionInPixels(CGPointMake(x, 3));
    if (OWNode* arrow = getChildByTag(kTagRedArrow))
        arrow->setPositionInPixels(CGPointMake(88 - 10 - (_battleRace->isPlayer1() ? 5 : 0), 3 + 56));
    showPreparingBunnyAndTitle();
    _battlePreparingClock = 0;  // the preparing screen's 2 s count again, from its first drawn frame
    _battlePreparingSkipStep = true;
    if (SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine()) audio->stopBackgroundMusic();
    _hasBeenPressReplay = true;
    _battleRace->requestRematch();
    _battleOnlineGameState = _battleRace->state();
}

void DGSpotStageLayer::removeAllStuffAtBattleOverBeforeReplay(OWObject*) {
    for (int32_t tag = kTagResultUnhappyBunny; tag <= kTagResultLoseCountBg; ++tag) removeChildByTag(tag, true);
    for (int32_t tag = kTagResultOwnName; tag <= kTagResultBack; ++tag) removeChildByTag(tag, true);
    removeChildByTag(kTagRematchHand, true);
    for (int32_t tag : {kTagShareFacebook, kTagShareTwitter, kTagShareMicroblog}) removeChildByTag(tag, true);
}

void DGSpotStageLayer::battleRematchStarted() {
    _hasBeenPressReplay = _hasBeenReceivedOpponentReplay = false;
    _battleOnlineGameState = _battleRace ? _battleRace->state() : kDGBattleStateRolesKnown;
    removeChildByTag(kTagRematchHand, true);
    std::fprintf(stderr, "battle: both sides play again\n");
}

// ================================================================ disrupt items: the buttons

void DGSpotStageLayer::buildDisruptItems() {
    const bool tablet = isTablet();
    static constexpr OWSelectorCallFuncN kCallbacks[3] = {
        static_cast<OWSelectorCallFuncN>(&DGSpotStageLayer::discruptWithFlashCallback),
        static_cast<OWSelectorCallFuncN>(&DGSpotStageLayer::discruptWithFuzzyCallback),
        static_cast<OWSelectorCallFuncN>(&DGSpotStageLayer::discruptWithPopCallback)};
    // The items stand in a row right of the items' title, 1.1 times the size
    // on phones.
    for (int32_t i = 0; i < kDGBattleDisruptKinds; ++i) {
        const DGBattleLook::Place place = DGBattleLook::disruptItem(DGBattleLook::Device::of(tablet, _retinaScaleSize), i);
        const CGPoint at = place.at;
        const std::string n = std::to_string(i + 1);
        if (OWSprite* grey = addFramePiece("DisruptItem" + n + "Gray.png", kBattleSheet, at, place.anchor, this, 3,
                                           kTagDisruptGray + i))
            grey->setScale(place.scale);
        DGMenuItemScale* item = OWSceneGame::createMenuButton("DisruptItem" + n + ".png", at, kCallbacks[i], this,
                                                              kTagDisruptItem + i, 4, this, 0.1f, nullptr, false,
                                                              place.scale, true, true);
        if (!item) continue;
        if (_disruptItems) _disruptItems->addObject(item);
        if (OWSprite* cover = frameSprite("DisruptItemBlack.png", kBattleSheet)) {
            const CGSize size = item->contentSizeInPixels();
            cover->setAnchorPoint(CGPointMake(0.5f, 0.5f));
            cover->setPositionInPixels(CGPointMake(size.width / 2, size.height / 2));
            cover->setOpacity(0);
            cover->runAction(OWRepeatForever::actionWithAction(static_cast<OWActionInterval*>(OWSequence::actions(
                OWFadeTo::actionWithDuration(0.5f, 150), OWFadeTo::actionWithDuration(0.5f, 0)))));
            item->addChild(cover, 1, kTagDisruptCover + i);
        }
    }
    resetDisruptItem(kTagDisruptGray, kTagDisruptItem, kDGBattleDisruptKinds);
}

void DGSpotStageLayer::resetDisruptItem(int32_t firstShown, int32_t firstHidden, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (OWNode* shown = getChildByTag(firstShown + i)) shown->setVisible(true);
        if (OWNode* hidden = getChildByTag(firstHidden + i)) hidden->setVisible(false);
        if (OWMenuItem* item = menuItemOf(this, kTagDisruptItem + i))
            item->setIsEnabled(firstShown == kTagDisruptItem);
    }
}

void DGSpotStageLayer::discruptWithFlashCallback(OWObject*) { handleDisruptItem(0); }
void DGSpotStageLayer::discruptWithFuzzyCallback(OWObject*) { handleDisruptItem(1); }
void DGSpotStageLayer::discruptWithPopCallback(OWObject*) { handleDisruptItem(2); }

// ================================================================ disrupt items: sending and the icon

void DGSpotStageLayer::handleDisruptItem(int32_t kind) {
    if (OWMenuItem* item = menuItemOf(this, kTagDisruptItem + kind)) item->setIsEnabled(false);
    if (!_battleRace || _hasBeenUsedDisruptItem || !_battleRace->sendDisrupt(kind)) {
        resetDisruptItem(kTagDisruptGray, kTagDisruptItem, kDGBattleDisruptKinds);
        return;
    }
    _disruptItemType = kind;
    _hasBeenUsedDisruptItem = true;
    resetDisruptItem(kTagDisruptGray, kTagDisruptItem, kDGBattleDisruptKinds);
    // The icon blinks over the opponent's bunny.
    OWNode* bunny = getChildByTag(_battleRace->isPlayer1() ? kTagTinyBunny2 : kTagTinyBunny1);
    removeChildByTag(kTagDisruptIcon + kind, true);
    if (bunny) {
        const CGPoint b = bunny->positionInPixels();
        if (OWSprite* icon = addFramePiece("DisruptItem" + std::to_string(kind + 1) + ".png", kBattleSheet,
                                           CGPointMake(b.x - 10, b.y + 50), CGPointMake(1, 0), this, 7,
                                           kTagDisruptIcon + kind))
            icon->setScale(0.4f);
    }
    _disruptIconTime = 0;
    _timerBase1 = 0;
    _disruptTinyIconDisplayed = true;
    schedule(sel(&DGSpotStageLayer::disruptTinyIconStarted), 1.0f / 60);
}

void DGSpotStageLayer::disruptTinyIconStarted(owSeconds dt) {
    _timerBase1 += dt;
    _disruptIconTime += dt;
    const int32_t gap = _battleRace ? _battleRace->opponentCount() - _battleRace->ownCount() : 0;
    if (_disruptIconTime > 2.0f * static_cast<float>(gap)) {
        _disruptTinyIconDisplayed = false;
        unschedule(sel(&DGSpotStageLayer::disruptTinyIconStarted));
        removeChildByTag(kTagDisruptIcon + _disruptItemType, true);
        return;
    }
    if (_timerBase1 > 0.5f) {
        _timerBase1 = 0;
        if (OWNode* icon = getChildByTag(kTagDisruptIcon + _disruptItemType)) icon->setVisible(!icon->visible());
    }
}

// ================================================================ disrupt items: the effect on this side

void DGSpotStageLayer::startDisruptEffect(int32_t kind) {
    // In play means the picture is not frozen nor already won either.
    const bool playing = _stageStatus == kDGStageStatusPlaying && !_isFrozen && _battleRace &&
                         !_battleRace->pictureTaken();
    if (!playing || _disruptItemEffected) {
        std::fprintf(stderr, "battle: a disrupt item while %s has no effect\n",
                     _disruptItemEffected ? "another runs" : "not in play");
        return;
    }
    const int32_t lead = _battleRace ? _battleRace->ownCount() - _battleRace->opponentCount() : 0;
    if (lead <= 0) {
        // Items go to the leader; a side that does not lead has no length to suffer.
        std::fprintf(stderr, "battle: a disrupt item while this side does not lead has no effect\n");
        return;
    }
    auto* right = dynamic_cast<DGStageBaseLayer*>(getChildByTag(_currentRightSpotLayerTag));
    auto* picture = right ? dynamic_cast<OWSprite*>(right->getChildByTag(DGStageBaseLayer::kTagPicture)) : nullptr;
    if (!picture) return;
    _disruptReceivedType = kind;
    _totalDisrupptedTime = 2.0f * static_cast<float>(lead) + (kind == 2 ? kSnowExtra : 0.0f);
    right->reorderLayer();
    right->removeChildByTag(kTagDisruptEffect, true);
    if (DGDisruptItemLayer* effect =
            DGDisruptItemLayer::initWithSprite(picture, static_cast<int32_t>(_totalDisrupptedTime), kind))
        right->addChild(effect, 300, kTagDisruptEffect);
    _disruptItemEffected = true;
    _disruptEffectTime = 0;
    schedule(sel(&DGSpotStageLayer::checkDisruptItemEffectTime), 1.0f / 60);
}

void DGSpotStageLayer::checkDisruptItemEffectTime(owSeconds dt) {
    _disruptEffectTime += dt;
    if (_disruptEffectTime <= _totalDisrupptedTime) return;
    unschedule(sel(&DGSpotStageLayer::checkDisruptItemEffectTime));
    _disruptItemEffected = false;
    cleanDisruptEffect();
}

void DGSpotStageLayer::cleanDisruptEffect() {
    if (OWNode* right = getChildByTag(_currentRightSpotLayerTag)) right->removeChildByTag(kTagDisruptEffect, true);
}

// ================================================================ disrupt items: with the picture's play

void DGSpotStageLayer::disruptPlayOpened() {
    if (!_battleRace) return;
    // The race knows whether an item went on this picture (a new picture clears it).
    _hasBeenUsedDisruptItem = _battleRace->disruptUsed();
    if (_battleRace->mayDisrupt())
        resetDisruptItem(kTagDisruptItem, kTagDisruptGray, kDGBattleDisruptKinds);
    else
        resetDisruptItem(kTagDisruptGray, kTagDisruptItem, kDGBattleDisruptKinds);
    if (_disruptTinyIconDisplayed) schedule(sel(&DGSpotStageLayer::disruptTinyIconStarted), 1.0f / 60);
    if (_disruptItemEffected) schedule(sel(&DGSpotStageLayer::checkDisruptItemEffectTime), 1.0f / 60);
}

void DGSpotStageLayer::disruptFrozen() { resetDisruptItem(kTagDisruptGray, kTagDisruptItem, kDGBattleDisruptKinds); }

void DGSpotStageLayer::endDisruptDisplay() {
    if (_disruptTinyIconDisplayed) {
        _disruptTinyIconDisplayed = false;
        unschedule(sel(&DGSpotStageLayer::disruptTinyIconStarted));
        removeChildByTag(kTagDisruptIcon + _disruptItemType, true);
    }
    if (_disruptItemEffected) {
        _disruptItemEffected = false;
        unschedule(sel(&DGSpotStageLayer::checkDisruptItemEffectTime));
        cleanDisruptEffect();
    }
}

void DGSpotStageLayer::pauseDisruptTimers() {
    unschedule(sel(&DGSpotStageLayer::disruptTinyIconStarted));
    unschedule(sel(&DGSpotStageLayer::checkDisruptItemEffectTime));
}

void DGSpotStageLayer::disruptBattleEnded() {
    endDisruptDisplay();
    disruptFrozen();
    // A pause menu or help page still up goes with the battle.
    battleRemovePauseMenu();
    _hasBeenHandledPause = false;
    _battleLook = BattleLook::Open;
    _battleMissFreezePaused = false;
}
