#include "DGBunnyExplodeScene.h"

#include <cstdio>

#include "DGMenuItemScale.h"
#include "DGSceneRegistry.h"
#include "DGSpotStageScene.h"
#include "DGStageHost.h"
#include "OWDirector.h"
#include "OWMenu.h"
#include "OWSceneGame.h"
#include "OWSprite.h"
#include "OWSpriteFrame.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"
#include "OWTransition.h"
#include "SimpleAudioEngine.h"
#include "SimpleAudioEngineGame.h"
#include "UIDevice.h"

namespace {

constexpr float kLeaveFade = 1.0f;
constexpr owColor3B kLeaveColour{32, 32, 32};

OWSelector timer(void (DGBunnyExplodeLayer::*m)(owSeconds)) { return static_cast<OWSelector>(m); }
OWSelectorCallFuncN pressed(void (DGBunnyExplodeLayer::*m)(OWObject*)) {
    return static_cast<OWSelectorCallFuncN>(m);
}

void setButtonEnabled(OWNode* parent, int32_t tag, bool on) {
    auto* menu = dynamic_cast<OWMenu*>(parent->getChildByTag(tag));
    if (!menu || !menu->children()) return;
    for (uint32_t i = 0; i < menu->children()->count(); ++i)
        if (auto* item = dynamic_cast<OWMenuItem*>(menu->children()->objectAtIndex(i))) item->setIsEnabled(on);
}

}  // namespace

// ================================================================ scene

DGBunnyExplodeScene* DGBunnyExplodeScene::node() {
    return owMake(new DGBunnyExplodeScene, [](DGBunnyExplodeScene* s) { return s->init(); });
}

bool DGBunnyExplodeScene::init() {
    if (!OWScene::init()) return false;
    DGBunnyExplodeLayer* layer = DGBunnyExplodeLayer::node();
    if (!layer) return false;
    if (!UIDevice::currentDevice()->isTablet()) {
        const float s = OWDirector::sharedDirector()->winSizeInPixels().width == 960 ? 1.0f : 0.5f;
        layer->setAnchorPoint(CGPointZero);
        layer->setPositionInPixels(CGPointMake(-28 * s, -70 * s));
        layer->setScale(s);
    }
    addChild(layer, 1, kTagLayer);
    return true;
}

DGBunnyExplodeLayer* DGBunnyExplodeScene::layer() const {
    return dynamic_cast<DGBunnyExplodeLayer*>(getChildByTag(kTagLayer));
}

// ================================================================ layer

DGBunnyExplodeLayer* DGBunnyExplodeLayer::node() {
    return owMake(new DGBunnyExplodeLayer, [](DGBunnyExplodeLayer* l) { return l->init(); });
}

bool DGBunnyExplodeLayer::init() {
    if (!OWLayer::init()) return false;
    OWTextureCache::sharedTextureCache()->addImageAsync(
        kSheetTexture, this, static_cast<OWSelectorCallFuncO>(&DGBunnyExplodeLayer::loadExplodeBunnyResAsync));
    return true;
}

DGBunnyExplodeLayer::~DGBunnyExplodeLayer() {
    OWSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFramesFromFile(kSheet);
    OWTextureCache::sharedTextureCache()->removeTextureForKey(kSheetTexture);
    if (OWDirector* director = OWDirector::currentDirector()) director->purgeCachedData();
}

void DGBunnyExplodeLayer::loadExplodeBunnyResAsync(OWObject* texture) {
    if (!dynamic_cast<OWTexture2D*>(texture) || getChildByTag(kTagBunny)) return;
    OWSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(kSheet);
    if (OWSprite* bunny = OWSprite::spriteWithSpriteFrameName("ExplodeBunny.png")) {
        bunny->setAnchorPoint(CGPointZero);
        bunny->setPositionInPixels(CGPointZero);
        addChild(bunny, 0, kTagBunny);
    } else {
        std::fprintf(stderr, "time bomb: frame ExplodeBunny.png of %s is missing; not drawn\n", kSheet);
    }
    schedule(timer(&DGBunnyExplodeLayer::playFailSoundEffect), 0.5f);
}

void DGBunnyExplodeLayer::playFailSoundEffect(owSeconds) {
    unschedule(timer(&DGBunnyExplodeLayer::playFailSoundEffect));
    SimpleAudioEngineGame::playEffectEx(SimpleAudioEngine::sharedEngine(), "LevelFail.caf", 1.0f, 0, 0.7f);
    schedule(timer(&DGBunnyExplodeLayer::playBackgroundMusic), 1.5f);
    OWSceneGame::createMenuButton("BackTimeBomb.png", CGPointMake(385, 171),
                                  pressed(&DGBunnyExplodeLayer::menuMultiPlayerSelectedCallback), this, kTagBack, 1,
                                  this, 0.1f, nullptr, true, 1.0f, true, true);
    OWSceneGame::createMenuButton("ReplayTimeBomb.png", CGPointMake(614, 171),
                                  pressed(&DGBunnyExplodeLayer::menuReplaySelectedCallback), this, kTagReplay, 1, this,
                                  0.1f, nullptr, true, 1.0f, true, true);
}

void DGBunnyExplodeLayer::playBackgroundMusic(owSeconds) {
    unschedule(timer(&DGBunnyExplodeLayer::playBackgroundMusic));
    if (_leaving) return;
    OWSceneGame::playBackgroundMusicFadeIn(SimpleAudioEngine::sharedEngine(), "LevelFailBackgroundMusic.caf", 0.5f,
                                           0.5f);
}

void DGBunnyExplodeLayer::menuMultiPlayerSelectedCallback(OWObject*) {
    if (_leaving) return;
    leaveFor(DGSceneRegistry::makeScene(kDGSceneMultiplayer));
}

void DGBunnyExplodeLayer::menuReplaySelectedCallback(OWObject*) {
    if (_leaving) return;
    // A new game, whatever level the lost one had.
    leaveFor(DGSpotStageScene::initWithLevelIndex(0, kDGPlayTypeTimeBomb));
}

void DGBunnyExplodeLayer::leaveFor(OWScene* next) {
    // Both buttons go off at once: the other one pressed during the fade
    // would leave a second time.
    setButtonEnabled(this, kTagBack, false);
    setButtonEnabled(this, kTagReplay, false);
    unschedule(timer(&DGBunnyExplodeLayer::playBackgroundMusic));
    if (SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine()) audio->stopBackgroundMusic();
    if (!next) {
        // Logged by the maker; the buttons come back so the player is not stuck.
        setButtonEnabled(this, kTagBack, true);
        setButtonEnabled(this, kTagReplay, true);
        return;
    }
    _leaving = true;
    OWDirector* director = OWDirector::sharedDirector();
    if (OWTransitionFade* fade = OWTransitionFade::transitionWithDuration(kLeaveFade, next, kLeaveColour))
        director->replaceScene(fade);
    else
        director->replaceScene(next);
}
