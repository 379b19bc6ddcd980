/*
 * Helpers for building scenes. They place sprites in pixels with an optional fade-in, and wrap
 * buttons each in a one-item menu with an optional delayed elastic pop-in. They also make pulsing
 * buttons, on/off switches, looping frame animations and music that fades in. All the button
 * makers pass through button() and addInMenu(). Both random helpers share draw(), which takes
 * distinct indices using DGRandom.
 */
#include "OWSceneGame.h"

#include <cstdio>
#include <vector>

#include "DGMenuItemScale.h"
#include "DGRandom.h"
#include "GameSoundManager.h"
#include "OWActionEase.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWAnimate.h"
#include "OWMenu.h"
#include "OWSprite.h"
#include "OWSpriteFrame.h"
#include "SNXPropertyModifierAction.h"
#include "SimpleAudioEngine.h"
#include "SimpleAudioEngineGame.h"

namespace {

// isFrame picks a lookup in the sprite-frame cache by name. Otherwise the name is loaded as an
// image file.
OWSprite* spriteFor(const std::string& name, bool isFrame) {
    return isFrame ? OWSprite::spriteWithSpriteFrameName(name) : OWSprite::spriteWithFile(name);
}

// Each item gets its own menu, positioned either in pixels or in points. Without a parent, nothing
// adds the menu to the scene.
void addInMenu(DGMenuItemScale* item, CGPoint pos, bool isPixels, OWNode* parent, int32_t z, int32_t tag) {
    OWMenu* menu = OWMenu::menuWithItems({item});
    if (!menu) return;
    if (isPixels) menu->setPositionInPixels(pos);
    else menu->setPosition(pos);
    if (parent) parent->addChild(menu, z, tag);
}

// A null sound falls back to kDGSoundTable[1]. popInStart is the fraction of `size` that the
// pop-in starts from. Example: size 1 with 0.6 starts at scale 0.6 and grows elastically to 1 in
// 0.9 s.
DGMenuItemScale* button(const std::string& name, CGPoint pos, OWSelectorCallFuncN selector, OWObject* target,
                        int32_t tag, int32_t z, OWNode* parent, float delay, const char* sound, bool popIn,
                        float size, bool isFrame, bool isPixels, float press, float popInStart) {
    OWSprite* sprite = spriteFor(name, isFrame);
    DGMenuItemScale* item =
        DGMenuItemScale::itemFromNormalSprite(sprite, nullptr, target, selector, sound ? sound : kDGSoundTable[1], press);
    if (!item) return nullptr;
    if (popIn) {
        item->setScale(size * popInStart);
        OWFiniteTimeAction* grow = OWEaseElasticOut::actionWithAction(OWScaleTo::actionWithDuration(0.9, size));
        // With a delay, the item is hidden at once, before the sequence runs. It then stays hidden
        // for the delay, shows, and grows.
        if (delay != 0.0f) {
            item->setVisible(false);
            item->runAction(static_cast<OWAction*>(OWSequence::actions(OWHide::action(), OWDelayTime::actionWithDuration(delay),
                                                                       OWShow::action(), grow)));
        } else {
            item->runAction(grow);
        }
    } else {
        item->setScale(size);
    }
    addInMenu(item, pos, isPixels, parent, z, tag);
    return item;
}

// Writes k distinct values from 0..n-1, in random order. Each pick moves the last live pool entry
// into the chosen slot, so the pool stays packed. Example, n=5, k=2: r%5=1 picks 1 and the pool
// becomes 0,4,2,3. Then r%4=3 picks 3. k is capped at n, and n or k below 1 writes nothing.
template <class T>
void draw(T* out, int32_t n, int32_t k) {
    if (n < 1 || k < 1) return;
    if (k > n) k = n;
    std::vector<int32_t> pool(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) pool[size_t(i)] = i;
    for (int32_t j = 0; j < k; ++j) {
        const uint32_t r = DGRandom::next();
        const uint32_t idx = r % static_cast<uint32_t>(n - j);
        out[j] = static_cast<T>(pool[idx]);
        pool[idx] = pool[size_t(n - j - 1)];
    }
}

}  // namespace

// The point is in pixels. When fading in, the sprite starts fully transparent and fades in over
// `duration`.
void OWSceneGame::createStageStuff(const std::string& name, CGPoint point, CGPoint anchor, int32_t z, int32_t tag,
                                   bool isFrame, OWNode* parent, bool isFadeIn, float duration) {
    OWSprite* sprite = spriteFor(name, isFrame);
    if (!sprite) return;
    sprite->setAnchorPoint(anchor);
    sprite->setPositionInPixels(point);
    if (isFadeIn) {
        sprite->setOpacity(0);
        sprite->runAction(OWFadeIn::actionWithDuration(duration));
    }
    if (parent) parent->addChild(sprite, z, tag);
}

// The press value is 1.25, and the pop-in starts at 0.6 of `size`.
DGMenuItemScale* OWSceneGame::createMenuButton(const std::string& name, CGPoint pos, OWSelectorCallFuncN selector,
                                               OWObject* target, int32_t tag, int32_t z, OWNode* parent, float delay,
                                               const char* sound, bool popIn, float size, bool isFrame,
                                               bool isPixels) {
    return button(name, pos, selector, target, tag, z, parent, delay, sound, popIn, size, isFrame, isPixels, 1.25f,
                  0.6f);
}

// This overload always positions in pixels.
DGMenuItemScale* OWSceneGame::createMenuButton(const std::string& name, CGPoint pos, OWSelectorCallFuncN selector,
                                               OWObject* target, int32_t tag, int32_t z, OWNode* parent, float delay,
                                               const char* sound, bool popIn, float size, bool isFrame) {
    return createMenuButton(name, pos, selector, target, tag, z, parent, delay, sound, popIn, size, isFrame, true);
}

// The big button always uses pixels, a press value of 1.15 and a pop-in from 0.82 of `size`, so it
// moves less than the normal button.
DGMenuItemScale* OWSceneGame::createBigMenuButton(const std::string& name, CGPoint pos, OWSelectorCallFuncN selector,
                                                  OWObject* target, int32_t tag, int32_t z, OWNode* parent,
                                                  float delay, const char* sound, bool popIn, float size,
                                                  bool isFrame) {
    return button(name, pos, selector, target, tag, z, parent, delay, sound, popIn, size, isFrame, true, 1.15f,
                  0.82f);
}

// The parent also serves as the callback target. The item pulses between 1.15 x size and size,
// 0.35 s each way, forever.
DGMenuItemScale* OWSceneGame::createMenuWithScaleAction(const std::string& frameName, CGPoint point, int32_t tag,
                                                        OWSelectorCallFuncN selector, int32_t z, OWNode* parent,
                                                        float size) {
    OWSprite* sprite = OWSprite::spriteWithSpriteFrameName(frameName);
    DGMenuItemScale* item = DGMenuItemScale::itemFromNormalSprite(sprite, nullptr, parent, selector, kDGSoundTable[1], 1.25f);
    if (!item) return nullptr;
    auto* pulse = static_cast<OWActionInterval*>(OWSequence::actions(OWScaleTo::actionWithDuration(0.35, size * 1.15f),
                                                                     OWScaleTo::actionWithDuration(0.35, size)));
    item->runAction(OWRepeatForever::actionWithAction(pulse));
    addInMenu(item, point, true, parent, z, tag);
    return item;
}

// The off frame is passed as the item's second sprite. The menu goes in at z 10, and the item
// fades in over 0.5 s.
void OWSceneGame::createSwitchButtonWithOn(const std::string& onFrame, const std::string& offFrame, CGPoint pos,
                                           OWSelectorCallFuncN selector, int32_t tag, OWNode* target) {
    DGMenuItemScale* item = DGMenuItemScale::itemFromNormalSprite(OWSprite::spriteWithSpriteFrameName(onFrame),
                                                                  OWSprite::spriteWithSpriteFrameName(offFrame),
                                                                  target, selector, kDGSoundTable[1], 1.25f);
    if (!item) return;
    item->setOpacity(0);
    item->runAction(OWFadeIn::actionWithDuration(0.5));
    addInMenu(item, pos, true, target, 10, tag);
}

// Frames missing from the cache are skipped, so the animation can have fewer than `count` frames.
// The shown sprite comes from firstSpriteName, separately from the frames.
void OWSceneGame::createAnimationSprite(const std::string& format, const std::string& firstSpriteName, int32_t count,
                                        OWNode* target, CGPoint anchor, CGPoint position, float delay, int32_t z,
                                        int32_t tag, float scale) {
    std::vector<OWSpriteFrame*> frames;
    OWSpriteFrameCache* cache = OWSpriteFrameCache::sharedSpriteFrameCache();
    for (int32_t i = 1; i <= count; ++i) {
        // The format is the caller's constant with one "%d".
        char name[512];
        // Names longer than 511 characters are truncated.
        std::snprintf(name, sizeof name, format.c_str(), i);
        if (OWSpriteFrame* f = cache->spriteFrameByName(name)) frames.push_back(f);
    }
    OWAnimation* animation = OWAnimation::animationWithFrames(frames, delay);
    OWSprite* sprite = OWSprite::spriteWithSpriteFrameName(firstSpriteName);
    if (!sprite || !animation) return;
    sprite->setScale(scale);
    sprite->setAnchorPoint(anchor);
    sprite->setPositionInPixels(position);
    sprite->runAction(OWRepeatForever::actionWithAction(OWAnimate::actionWithAnimation(animation, false)));
    if (target) target->addChild(sprite, z, tag);
}

// The volume drops to 0.1 and the music rewinds before playback, and then the fade raises it to
// endVol over fadeTime. With the game's music switch off, the track is started and stopped at
// once.
void OWSceneGame::playBackgroundMusicFadeIn(SimpleAudioEngine* engine, const std::string& music, float fadeTime,
                                            float endVol) {
    if (!engine) return;
    engine->setBackgroundMusicVolume(0.1f);
    engine->rewindBackgroundMusic();
    SNXPropertyModifierAction::fadeBackgroundMusic(fadeTime, endVol, 0, false);
    engine->playBackgroundMusic(music, true);
    if (!SimpleAudioEngineGame::isGameMusicOn()) engine->stopBackgroundMusic();
}

// `out` needs room for min(n, k) entries.
void OWSceneGame::createRandomNumberInArray(int32_t* out, int32_t n, int32_t k) { draw(out, n, k); }

void OWSceneGame::createRandomNumberInArray_uint8(uint8_t* out, int32_t n, int32_t k) { draw(out, n, k); }
