/*
 * Shows the Time Bomb lost screen as a scene holding one layer; on phones that layer is scaled and
 * shifted. The layer asks for its sheet texture asynchronously. The answer draws the bunny (or
 * logs what is missing) and, 0.5 s later, plays the failure sound and adds Back and Replay. The
 * music follows 1.5 s after that. A press goes through leaveFor(), which disables both buttons,
 * stops the music and replaces the scene with a fade. _leaving stops every later press and any
 * pending music, and _sheetAnswered makes the load answer act once.
 */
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

// The leaving fade lasts 1 s through this dark grey.
constexpr float kLeaveFade = 1.0f;
constexpr owColor3B kLeaveColour{32, 32, 32};

// The same cast is used to schedule and to unschedule each timer method.
OWSelector timer(void (DGBunnyExplodeLayer::*m)(owSeconds)) { return static_cast<OWSelector>(m); }
OWSelectorCallFuncN pressed(void (DGBunnyExplodeLayer::*m)(OWObject*)) {
    return static_cast<OWSelectorCallFuncN>(m);
}

void setButtonEnabled(OWNode* parent, int32_t tag, bool on) {
    auto* menu = dynamic_cast<OWMenu*>(parent->getChildByTag(tag));
    // With no menu under the tag, or one with no children, nothing changes.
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
        // s is 1.0 on 960-pixel-wide windows and 0.5 otherwise; for s = 0.5 the layer's corner
        // goes to (-14, -35).
        const float s = OWDirector::sharedDirector()->winSizeInPixels().width == 960 ? 1.0f : 0.5f;
        layer->setAnchorPoint(CGPointZero);
        layer->setPositionInPixels(CGPointMake(-28 * s, -70 * s));
        layer->setScale(s);
    }
    // The tag lets layer() find it again.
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
    // The layer appears at once, empty; the bunny and buttons wait for the texture's answer.
    OWTextureCache::sharedTextureCache()->addImageAsync(
        kSheetTexture, this, static_cast<OWSelectorCallFuncO>(&DGBunnyExplodeLayer::loadExplodeBunnyResAsync));
    return true;
}

DGBunnyExplodeLayer::~DGBunnyExplodeLayer() {
    OWSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFramesFromFile(kSheet);
    OWTextureCache::sharedTextureCache()->removeTextureForKey(kSheetTexture);
    // The director's data is purged only when there is a current director.
    if (OWDirector* director = OWDirector::currentDirector()) director->purgeCachedData();
}

void DGBunnyExplodeLayer::loadExplodeBunnyResAsync(OWObject* texture) {
    // Ignores a second answer, and any answer once the bunny is already drawn.
    if (getChildByTag(kTagBunny) || _sheetAnswered) return;
    _sheetAnswered = true;
    // A failed load still schedules the sound, so the buttons come. Because the frames were never
    // added, addButton then draws them as words.
    if (!dynamic_cast<OWTexture2D*>(texture)) {
        // Without the picture the screen still offers its two ways on.
        std::fprintf(stderr, "time bomb: %s did not load; the lost screen is drawn without its art\n", kSheetTexture);
        schedule(timer(&DGBunnyExplodeLayer::playFailSoundEffect), 0.5f);
        return;
    }
    // The sheet's frames are registered only once its texture is known to exist.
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
    // The timer repeats unless removed, so it is stopped first to run once.
    unschedule(timer(&DGBunnyExplodeLayer::playFailSoundEffect));
    SimpleAudioEngineGame::playEffectEx(SimpleAudioEngine::sharedEngine(), "LevelFail.caf", 1.0f, 0, 0.7f);
    // The music starts 1.5 s after the sound.
    schedule(timer(&DGBunnyExplodeLayer::playBackgroundMusic), 1.5f);
    // The tags are what setButtonEnabled later looks up to disable the buttons.
    addButton("BackTimeBomb.png", "Back", CGPointMake(385, 171),
              pressed(&DGBunnyExplodeLayer::menuMultiPlayerSelectedCallback), kTagBack);
    addButton("ReplayTimeBomb.png", "Replay", CGPointMake(614, 171),
              pressed(&DGBunnyExplodeLayer::menuReplaySelectedCallback), kTagReplay);
}

void DGBunnyExplodeLayer::addButton(const char* frame, const char* words, CGPoint at, OWSelectorCallFuncN selector,
                                    int32_t tag) {
    if (OWSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(frame)) {
        OWSceneGame::createMenuButton(frame, at, selector, this, tag, 1, this, 0.1f, nullptr, true, 1.0f, true, true);
        return;
    }
    // No art: the button's words, large and light on the dark screen.
    std::fprintf(stderr, "time bomb: frame %s is missing; its button is drawn as words\n", frame);
    OWMenuItemFont* item = OWMenuItemFont::itemFromString(words, this, selector);
    if (!item) return;
    // 48 pixels of the layout, whatever the screen's points.
    const float perPoint = OWDirector::sharedDirector()->contentScaleFactor();
    // The size is in points, so 48 pixels becomes 24 at a factor of 2. A factor of zero or less is
    // treated as 1.
    item->setItemFontSize(static_cast<uint32_t>(48 / (perPoint > 0 ? perPoint : 1)));
    item->setColor(owColor3B{255, 236, 180});
    OWMenu* menu = OWMenu::menuWithItems({item});
    if (!menu) return;
    menu->setPositionInPixels(at);
    // The same tag as the framed button, so enabling and disabling work on either kind.
    addChild(menu, 1, tag);
}

void DGBunnyExplodeLayer::playBackgroundMusic(owSeconds) {
    unschedule(timer(&DGBunnyExplodeLayer::playBackgroundMusic));
    // A press before this timer fires keeps the music from starting.
    if (_leaving) return;
    OWSceneGame::playBackgroundMusicFadeIn(SimpleAudioEngine::sharedEngine(), "LevelFailBackgroundMusic.caf", 0.5f,
                                           0.5f);
}

void DGBunnyExplodeLayer::menuMultiPlayerSelectedCallback(OWObject*) {
    if (_leaving) return;
    // If no scene is made, leaveFor gives the buttons back.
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
    // The music may still be pending; unscheduling it here keeps it from starting over the fade.
    unschedule(timer(&DGBunnyExplodeLayer::playBackgroundMusic));
    if (SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine()) audio->stopBackgroundMusic();
    if (!next) {
        // Logged by the maker; the buttons come back so the player is not stuck.
        setButtonEnabled(this, kTagBack, true);
        setButtonEnabled(this, kTagReplay, true);
        return;
    }
    // Set only once there is a scene to go to, so a failed make leaves the screen usable.
    _leaving = true;
    OWDirector* director = OWDirector::sharedDirector();
    // Without a transition the scene is replaced at once.
    if (OWTransitionFade* fade = OWTransitionFade::transitionWithDuration(kLeaveFade, next, kLeaveColour))
        director->replaceScene(fade);
    else
        director->replaceScene(next);
}
