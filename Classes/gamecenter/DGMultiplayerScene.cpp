/*
 * Builds the multiplayer mode menu and moves it between two states. init starts background music
 * if none is playing and loads the menu texture asynchronously. The load callback adds the sprite
 * frames, a batch node holding the background, and the Time Bomb, Battle and Back buttons. Picking
 * a mode swaps those buttons for a tip sprite with Start and Back, and the dialog's Back puts them
 * back. Starting Time Bomb and leaving the menu both go through a 0.1 s scheduled step that
 * unschedules itself and fades to a scene from the registry, while Battle hands off to
 * GameKitHelper.
 */
#include "DGMultiplayerScene.h"

#include <cstdio>


#include "DGDapplegroveAppDelegate.h"
#include "DGMenuItemScale.h"
#include "DGSceneRegistry.h"
#include "GameKitHelper.h"
#include "GameSoundManager.h"
#include "OWAnalytics.h"
#include "OWDirector.h"
#include "OWLocalizedStrings.h"
#include "OWMenuItem.h"
#include "OWSceneGame.h"
#include "OWSprite.h"
#include "OWSpriteBatchNode.h"
#include "OWSpriteFrame.h"
#include "OWTextureCache.h"
#include "OWTransition.h"
#include "SNXPropertyModifierAction.h"
#include "SimpleAudioEngine.h"
#include "UIAlertViewQuick.h"
#include "UIDevice.h"

namespace {

constexpr float kFade = 1.0f;
constexpr uint8_t kFadeGrey = 32;

// Casts a layer member that takes the sender to the menu callback type, so each button can name
// its handler directly.
template <class T>
OWSelectorCallFuncN sel(void (T::*m)(OWObject*)) {
    return static_cast<OWSelectorCallFuncN>(m);
}

// These are kept as constants so each scheduled replacement can unschedule the very selector it
// was scheduled with.
constexpr OWSelector kReplaceToSpotScene = static_cast<OWSelector>(&DGMultiplayerLayer::ReplaceToSpotScene);
constexpr OWSelector kReplaceToPreScene = static_cast<OWSelector>(&DGMultiplayerLayer::ReplaceToPreScene);

bool isTablet() { return UIDevice::currentDevice()->isTablet(); }

// 1.0 on tablets and on phones whose window is 960 pixels wide, else 0.5.
float phoneScale() {
    if (isTablet()) return 1.0f;
    return OWDirector::sharedDirector()->winSizeInPixels().width == 960.0f ? 1.0f : 0.5f;
}

// The sound manager's facade once its start-up is done, else nullptr.
SimpleAudioEngine* soundEngine() {
    GameSoundManager* gsm = GameSoundManager::sharedManager();
    return gsm->state() == kGSMStateMade ? nullptr : gsm->soundEngine();
}

// A null scene does nothing, so a target the registry cannot build leaves the current scene up. If
// the fade cannot be made, the scene is replaced at once.
void fadeTo(OWScene* next) {
    if (!next) return;
    OWDirector* director = OWDirector::sharedDirector();
    if (OWTransitionFade* fade =
            OWTransitionFade::transitionWithDuration(kFade, next, owColor3B{kFadeGrey, kFadeGrey, kFadeGrey}))
        director->replaceScene(fade);
    else
        director->replaceScene(next);
}

// Greys out the pressed menu item so a second tap cannot fire its handler again before the menu
// changes; senders that are not menu items are ignored.
void disable(OWObject* sender) {
    if (auto* item = dynamic_cast<OWMenuItem*>(sender)) item->setIsEnabled(false);
}

}  // namespace

// ================================================================ scene

DGMultiplayerScene* DGMultiplayerScene::node() {
    return owMake(new DGMultiplayerScene, [](DGMultiplayerScene* s) { return s->init(); });
}

bool DGMultiplayerScene::init() {
    if (!OWScene::init()) return false;
    DGMultiplayerLayer* layer = DGMultiplayerLayer::node();
    if (!layer) return false;
    if (!isTablet()) {
        layer->setScale(phoneScale());
        layer->setAnchorPoint(CGPointZero);
        layer->setPosition(CGPointZero);
    }
    addChild(layer, 1, kTagLayer);
    return true;
}

DGMultiplayerLayer* DGMultiplayerScene::layer() const {
    return dynamic_cast<DGMultiplayerLayer*>(getChildByTag(kTagLayer));
}

// ================================================================ layer

DGMultiplayerLayer* DGMultiplayerLayer::node() {
    return owMake(new DGMultiplayerLayer, [](DGMultiplayerLayer* l) { return l->init(); });
}

bool DGMultiplayerLayer::init() {
    if (!OWLayer::init()) return false;
    tablet_ = isTablet();
    // These are the phone factors used by place(), so for example (512, 539) becomes (480, about
    // 449).
    _universalScaleWidth = tablet_ ? 1.0f : 0.9375f;
    _universalScaleHeight = tablet_ ? 1.0f : 0.8333f;
    SimpleAudioEngine* engine = soundEngine();
    // The first track of the sound table starts only when no background music is already playing,
    // so coming back here keeps the current track.
    if (engine && !engine->isBackgroundMusicPlaying())
        OWSceneGame::playBackgroundMusicFadeIn(engine, kDGSoundTable[0], 2.0f, 0.3f);
    GameKitHelper::sharedGameKitHelper()->resetMatchStart();
    // The texture loads in the background. Its callback builds the sprites and buttons, so until
    // it runs the layer has none.
    OWTextureCache::sharedTextureCache()->addImageAsync(
        tablet_ ? kTabletTexture : kPhoneTexture, this,
        static_cast<OWSelectorCallFuncO>(&DGMultiplayerLayer::loadMultiplayerResAsync));
    return true;
}

DGMultiplayerLayer::~DGMultiplayerLayer() {
    // The same tablet_ choice made in init picks the sheet and texture to release, so the keys
    // match what was loaded.
    OWSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFramesFromFile(tablet_ ? kTabletSheet : kPhoneSheet);
    OWTextureCache::sharedTextureCache()->removeTextureForKey(tablet_ ? kTabletTexture : kPhoneTexture);
    OWDirector::sharedDirector()->purgeCachedData();
}

CGPoint DGMultiplayerLayer::place(float x, float y) const {
    return CGPointMake(x * _universalScaleWidth, y * _universalScaleHeight);
}

void DGMultiplayerLayer::loadMultiplayerResAsync(OWObject*) {
    // Returns when the batch already exists, so a repeated load callback cannot build a second
    // menu.
    if (_multiplayerBatchNode) return;
    OWSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(tablet_ ? kTabletSheet : kPhoneSheet);
    OWSpriteBatchNode* batch = OWSpriteBatchNode::batchNodeWithFile(tablet_ ? kTabletTexture : kPhoneTexture, 8);
    // Without the batch there is no background and there are no buttons; the failure is only
    // logged.
    if (!batch) {
        std::fprintf(stderr, "multiplayer: the sheet %s did not load\n", tablet_ ? kTabletSheet : kPhoneSheet);
        return;
    }
    addChild(batch, 1, kTagBatch);
    _multiplayerBatchNode = batch;
    if (OWSprite* bg = OWSprite::spriteWithSpriteFrameName("MultiplayerSelectionBg.png")) {
        bg->setAnchorPoint(CGPointZero);
        bg->setPositionInPixels(CGPointZero);
        batch->addChild(bg, 0, kTagBackground);
    } else {
        std::fprintf(stderr, "multiplayer: no frame MultiplayerSelectionBg.png in %s\n",
                     tablet_ ? kTabletSheet : kPhoneSheet);
    }
    // The first buttons appear after a 0.1 s delay, while rebuilds from the tip dialog use 0.
    createModeButtons(0.1f);
}

void DGMultiplayerLayer::createModeButtons(float delay) {
    OWSceneGame::createMenuButton("TimeBombMenu.png", place(512, 539), sel(&DGMultiplayerLayer::timeBombSelectedCallback),
                                  this, kTagTimeBomb, 1, this, delay, nullptr, false, 1.0f, true, true);
    OWSceneGame::createMenuButton("BattleMenu.png", place(512, 372), sel(&DGMultiplayerLayer::battleOnlineSelectedCallback),
                                  this, kTagBattle, 1, this, delay, nullptr, false, 1.0f, true, true);
    OWSceneGame::createMenuButton("MultiplayerBackMenu.png", place(512, 206), sel(&DGMultiplayerLayer::backSelectedCallback),
                                  this, kTagBack, 1, this, delay, nullptr, false, 0.95f, true, true);
}

void DGMultiplayerLayer::loadMenuTipDialog(const std::string& tipName,
                                           void (DGMultiplayerLayer::*startSelector)(OWObject*)) {
    // Removes the three mode buttons before the dialog's own Start and Back go up. Back reuses
    // kTagBack, which the dialog's back handler removes again.
    for (int32_t tag : {kTagTimeBomb, kTagBattle, kTagBack}) removeChildByTag(tag, true);
    if (OWSprite* tip = OWSprite::spriteWithSpriteFrameName(tipName)) {
        tip->setAnchorPoint(CGPointMake(0.5f, 0.5f));
        tip->setPositionInPixels(place(512, 463));
        addChild(tip, 1, kTagTip);
    }
    // On phones both buttons drop 30 more units: Start's place(615, 180) gives about (577, 150),
    // which becomes 120.
    const float lower = tablet_ ? 0.0f : 30.0f;
    CGPoint start = place(615, 180), back = place(392, 180);
    start.y -= lower;
    back.y -= lower;
    OWSceneGame::createMenuButton("MultiplayModeStart.png", start, sel(startSelector), this, kTagStart, 1, this, 0,
                                  nullptr, false, 1.0f, true, true);
    OWSceneGame::createMenuButton("MultiplayerBackMenu.png", back, sel(&DGMultiplayerLayer::dialogTipBackSelectedCallback),
                                  this, kTagBack, 1, this, 0, nullptr, false, 1.0f, true, true);
}

void DGMultiplayerLayer::timeBombSelectedCallback(OWObject* sender) {
    disable(sender);
    loadMenuTipDialog("TimeBombTip.png", &DGMultiplayerLayer::timeBombStartCallback);
}

void DGMultiplayerLayer::battleOnlineSelectedCallback(OWObject* sender) {
    disable(sender);
    loadMenuTipDialog("BattleOnlineTip.png", &DGMultiplayerLayer::battleOnlineStartCallback);
}

void DGMultiplayerLayer::dialogTipBackSelectedCallback(OWObject* sender) {
    disable(sender);
    for (int32_t tag : {kTagTip, kTagStart, kTagBack}) removeChildByTag(tag, true);
    createModeButtons(0);
}

void DGMultiplayerLayer::timeBombStartCallback(OWObject* sender) {
    disable(sender);
    OWAnalytics::sharedAnalytics()->logEvent("Time Bomb Spot");
    // The scene change happens 0.1 s later in ReplaceToSpotScene rather than inside the button's
    // callback.
    schedule(kReplaceToSpotScene, 0.1f);
}

void DGMultiplayerLayer::battleOnlineStartCallback(OWObject*) {
    // Never disabled: every press either opens the matchmaker or says why not.
    OWAnalytics::sharedAnalytics()->logEvent("Zazudo Rizazi Spot");
    GameKitHelper* gk = GameKitHelper::sharedGameKitHelper();
    // There are three outcomes: matchmaking when Game Center is available and the player is signed
    // in, a check-connection alert when it is available but the player is not signed in, and an
    // unsupported alert otherwise.
    if (gk->isGameCenterAvailable() && gk->isAuthenticated())
        gk->findMatchToBattle();
    else if (gk->isGameCenterAvailable())
        UIAlertViewHelper::UIAlertViewQuick(OWLocalizedString("CheckConnection"),
                                           OWLocalizedString("NotAuthenticated"), "OK");
    else
        UIAlertViewHelper::UIAlertViewQuick(OWLocalizedString("NotSupportGameCenterTitle"),
                                           OWLocalizedString("NotSupportGameCenterMessage"), "OK");
}

void DGMultiplayerLayer::backSelectedCallback(OWObject* sender) {
    disable(sender);
    // Touches are also turned off, so nothing on the layer responds in the 0.1 s before the menu
    // scene replaces this one.
    setIsTouchEnabled(false);
    schedule(kReplaceToPreScene, 0.1f);
}

void DGMultiplayerLayer::ReplaceToSpotScene(owSeconds) {
    // The step is unscheduled first so that the selector does its work only this once.
    unschedule(kReplaceToSpotScene);
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    // Music fades out over 1.2 s only when game music is on. The registry is then asked for the
    // spot stage at level 0.
    if (app && app->isGameMusicOn()) SNXPropertyModifierAction::fadeBackgroundMusic(1.2f, 0.0f, 0, true);
    DGSceneArgs args;
    args.level = 0;
    args.playType = 3;  // Time Bomb
    fadeTo(DGSceneRegistry::makeScene(kDGSceneSpotStage, args));
}

void DGMultiplayerLayer::ReplaceToPreScene(owSeconds) {
    unschedule(kReplaceToPreScene);
    fadeTo(DGSceneRegistry::makeScene(kDGSceneMenu));
}
