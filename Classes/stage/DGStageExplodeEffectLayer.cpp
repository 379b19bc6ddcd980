#include "DGStageExplodeEffectLayer.h"

#include <cstdio>
#include <string>

#include "OWActionInterval.h"
#include "OWDirector.h"
#include "OWSprite.h"
#include "OWSpriteFrame.h"
#include "OWTextureCache.h"
#include "SimpleAudioEngine.h"
#include "SimpleAudioEngineGame.h"
#include "UIDevice.h"

namespace {

constexpr owColor3B kRed{255, 0, 0};
constexpr owColor3B kOrange{255, 153, 0};
constexpr owColor3B kYellow{255, 255, 0};

// The stage layer's scale and shift on phones (the scene's placement).
constexpr float kPhoneLayoutScale = 0.8333f;
constexpr float kPhoneShift = 54;

OWSprite* frameSprite(const std::string& name) {
    OWSprite* sprite = OWSprite::spriteWithSpriteFrameName(name);
    if (!sprite)
        std::fprintf(stderr, "time bomb: frame %s of %s is missing; not drawn\n", name.c_str(),
                     DGStageExplodeEffectLayer::kSheet);
    return sprite;
}

}  // namespace

DGStageExplodeEffectLayer* DGStageExplodeEffectLayer::node() {
    return owMake(new DGStageExplodeEffectLayer, [](DGStageExplodeEffectLayer* l) { return l->init(); });
}

CGPoint DGStageExplodeEffectLayer::centrePoint() {
    const CGSize w = OWDirector::sharedDirector()->winSizeInPixels();
    if (UIDevice::currentDevice()->isTablet()) return CGPointMake(w.width / 2, w.height / 2);
    // The stage layer stands on phones at a x 0.8333 of its size, shifted
    // right by a x 54 pixels (a = 1 on 960-pixel-wide windows, else 0.5).
    const float a = w.width == 960 ? 1.0f : 0.5f;
    return CGPointMake((w.width / 2 - kPhoneShift * a) / kPhoneLayoutScale / a, w.height / 2 / kPhoneLayoutScale / a);
}

bool DGStageExplodeEffectLayer::init() {
    if (!OWLayer::init()) return false;
    OWSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(kSheet);
    const CGPoint centre = centrePoint();
    // The layer scales about its anchor, the middle of its content: the centre.
    setContentSizeInPixels(CGSizeMake(2 * centre.x, 2 * centre.y));
    for (int32_t frame : {3, 2, 1}) addFlame(frame, centre);
    if (OWSprite* boom = frameSprite("BoomFont.png")) {
        boom->setPositionInPixels(centre);
        addChild(boom, 0, kTagBoom);
    }
    SimpleAudioEngineGame::playEffectEx(SimpleAudioEngine::sharedEngine(), "Booom.wav", 1.0f, 0, 0.4f);
    return true;
}

void DGStageExplodeEffectLayer::addFlame(int32_t frame, CGPoint at) {
    OWSprite* flame = frameSprite("Explode" + std::to_string(frame) + ".png");
    if (!flame) return;
    // Each flame runs through the three colours, each starting on its own.
    static const owColor3B kTurns[3][3] = {
        {kRed, kOrange, kYellow},     // frame 1
        {kOrange, kYellow, kRed},     // frame 2
        {kYellow, kRed, kOrange},     // frame 3
    };
    const owColor3B* turns = kTurns[frame - 1];
    flame->setPositionInPixels(at);
    addChild(flame, 0, kTagFlameFirst + frame - 1);
    auto tint = [](owColor3B c) { return OWTintTo::actionWithDuration(kTintSeconds, c.r, c.g, c.b); };
    flame->runAction(OWRepeatForever::actionWithAction(
        static_cast<OWActionInterval*>(OWSequence::actions(tint(turns[0]), tint(turns[1]), tint(turns[2])))));
}

DGStageExplodeEffectLayer::~DGStageExplodeEffectLayer() {
    OWSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFramesFromFile(kSheet);
    OWTextureCache::sharedTextureCache()->removeTextureForKey(kSheetTexture);
    if (OWDirector* director = OWDirector::currentDirector()) director->purgeCachedData();
}
