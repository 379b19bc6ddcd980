#include "DGGreenValleyScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "DGBirdExSprite.h"
#include "DGDapplegroveAppDelegate.h"
#include "DGLandRoad.h"
#include "DGLandShared.h"
#include "DGStageHost.h"
#include "DGMenuItemScale.h"
#include "DGMenuScene.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "GameSoundManager.h"
#include "OWActionEase.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWDirector.h"
#include "OWLabelBMFont.h"
#include "OWMenu.h"
#include "OWSceneGame.h"
#include "OWSprite.h"
#include "OWSpriteBatchNode.h"
#include "OWSpriteFrame.h"
#include "OWTextureCache.h"
#include "SimpleAudioEngine.h"

namespace {

using DGLand::sel;

constexpr OWSelector kReplaceToSpotScene = static_cast<OWSelector>(&DGGreenValleyLayer::ReplaceToSpotScene);

struct LevelPlace {
    CGPoint tablet, phone;
};
constexpr LevelPlace kLevelPlaces[8] = {
    {{179, 280}, {82, 122}},    {{84, 479}, {39, 208}},  {{394, 540}, {187, 233}}, {{747, 495}, {351, 214}},
    {{490, 437}, {227.5f, 187}}, {{934, 368}, {438, 159}}, {{337, 204}, {153, 83}},  {{854, 132}, {407, 48}},
};

// Whether a box (the land's points, which are its map's units) keeps two
// points or more off the road the map draws, its edge included.
bool offTheRoad(CGRect box, bool tablet) {
    const auto& places = tablet ? dgLandRoad::kSecondTablet : dgLandRoad::kSecondPhone;
    const double mapW = tablet ? dgLandRoad::kSecondTabletW : dgLandRoad::kSecondPhoneW;
    const double mapH = tablet ? dgLandRoad::kSecondTabletH : dgLandRoad::kSecondPhoneH;
    const double reach = dgLandRoad::kRoadWidthShare / 2 * std::min(mapW, mapH) + 2;
    for (int piece = 0; piece < 7; ++piece)
        for (int i = 0; i <= 40; ++i) {
            const dgLandRoad::Place p = dgLandRoad::roadPoint(places, piece, i / 40.0);
            const double dx = std::max({box.origin.x - p.x, 0.0, p.x - (box.origin.x + box.size.width)});
            const double dy = std::max({box.origin.y - p.y, 0.0, p.y - (box.origin.y + box.size.height)});
            if (std::hypot(dx, dy) < reach) return false;
        }
    return true;
}

}  // namespace

DGGreenValleyScene* DGGreenValleyScene::node() {
    return owMake(new DGGreenValleyScene, [](DGGreenValleyScene* s) { return s->init(); });
}

bool DGGreenValleyScene::init() {
    if (!OWScene::init()) return false;
    DGGreenValleyLayer* layer = DGGreenValleyLayer::node();
    if (!layer) return false;
    addChild(layer, 1, kTagLayer);
    return true;
}

DGGreenValleyLayer* DGGreenValleyScene::layer() const {
    return dynamic_cast<DGGreenValleyLayer*>(getChildByTag(kTagLayer));
}

DGGreenValleyLayer* DGGreenValleyLayer::node() {
    return owMake(new DGGreenValleyLayer, [](DGGreenValleyLayer* l) { return l->init(); });
}

bool DGGreenValleyLayer::init() {
    if (!OWLayer::init()) return false;
    setIsTouchEnabled(true);
    tablet_ = DGMenuLayout::isTablet();
    _retinaScaleSize = DGMenuLayout::retinaScaleSize();
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    _userProfileDoc = app ? app->profileDoc() : nullptr;
    _simpleAudioEngine = DGMenuLayout::soundEngine();
    if (_simpleAudioEngine && !_simpleAudioEngine->isBackgroundMusicPlaying())
        OWSceneGame::playBackgroundMusicFadeIn(_simpleAudioEngine, kMusic, 1.0f, 0.3f);
    OWTextureCache::sharedTextureCache()->addImageAsync(
        kAsyncTexture, this, static_cast<OWSelectorCallFuncO>(&DGGreenValleyLayer::loadLevelSelectionResAsync));
    return true;
}

DGGreenValleyLayer::~DGGreenValleyLayer() {
    OWSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFramesFromFile(tablet_ ? kTabletSheet : kPhoneSheet);
    OWTextureCache* textures = OWTextureCache::sharedTextureCache();
    textures->removeTextureForKey(tablet_ ? kTabletTexture : kPhoneTexture);
    // Phones loaded the tablet texture in the background too.
    textures->removeTextureForKey(kAsyncTexture);
    OWLabelBMFont::purgeCachedData();
}

DGMenuItemScale* DGGreenValleyLayer::levelItem(int32_t n) const {
    OWNode* menu = getChildByTag(n - 6);
    if (!menu || !menu->children()) return nullptr;
    for (OWNode* c : owEach<OWNode>(menu->children()))
        if (auto* item = dynamic_cast<DGMenuItemScale*>(c)) return item;
    return nullptr;
}

void DGGreenValleyLayer::loadLevelSelectionResAsync(OWObject*) {
    if (built_) return;
    built_ = true;
    if (tablet_)
        OWSceneGame::createMenuButton("GreenValleyBackiPad.png", CGPointMake(97.3f, 94.3f),
                                      sel(&DGGreenValleyLayer::menuBackToMenuSceneCallback), this, kTagBack, 2, this, 0,
                                      nullptr, false, 1.0f, false);
    else  // in points, as the rest of this land: on every phone it sits whole in the corner
        OWSceneGame::createMenuButton("GreenValleyBack.png",
                                      CGPointMake(44 * OWDirector::sharedDirector()->contentScaleFactor(),
                                                  34 * OWDirector::sharedDirector()->contentScaleFactor()),
                                      sel(&DGGreenValleyLayer::menuBackToMenuSceneCallback), this, kTagBack, 2, this, 0,
                                      nullptr, false, 1.0f, false);
    OWSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(tablet_ ? kTabletSheet : kPhoneSheet);
    OWSpriteBatchNode* batch = OWSpriteBatchNode::batchNodeWithFile(tablet_ ? kTabletTexture : kPhoneTexture, 4);
    if (batch) {
        addChild(batch, 1, kTagBatch);
        if (OWSprite* map = OWSprite::spriteWithSpriteFrameName("GreenValleyMap")) {
            const CGSize win = OWDirector::sharedDirector()->winSize();
            map->setPosition(CGPointMake(win.width / 2, win.height / 2));
            batch->addChild(map, 1, kTagMap);
        }
    }

    DGUserProfileData* data = _userProfileDoc ? _userProfileDoc->data() : nullptr;
    const float k = tablet_ ? 2.0f : 1.0f;
    for (int32_t n = 9; n <= 16; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "GreenValleyLevel%d", static_cast<int>(n));
        DGMenuItemScale* item = DGMenuItemScale::itemFromNormalSprite(
            OWSprite::spriteWithSpriteFrameName(name), nullptr, this, sel(&DGGreenValleyLayer::selectedCarrotCallback),
            kDGSoundTable[1]);
        if (!item) continue;
        item->setCurrentIndex(static_cast<uint8_t>(n));
        item->setAnchorPoint(CGPointMake(0.5f, 0.15f));
        const float h = item->contentSize().height;
        if (!data || data->getLevelLockStatus(n)) {
            if (OWSprite* lock = OWSprite::spriteWithSpriteFrameName("SmallLock")) {
                // At its place by the badge's foot, where the road runs
                // through; a lock the road's band would reach there hangs
                // beside the badge's face instead: right of it or else left,
                // by the face's upper half, or else by its lower half (level
                // 13's, whose badge stands in a bend between two roads).
                const LevelPlace& place = kLevelPlaces[n - 9];
                const CGPoint foot = tablet_ ? place.tablet : place.phone;
                const CGSize is = item->contentSize(), ls = lock->contentSize();
                auto boxAt = [&](CGPoint at) {
                    return CGRectMake(foot.x + at.x - is.width * 0.5f - ls.width / 2,
                                      foot.y + at.y - is.height * 0.15f - ls.height / 2, ls.width, ls.height);
                };
                const float right = is.width + ls.width / 2 + k, left = -ls.width / 2 - k;
                const CGPoint places[] = {CGPointMake(35 * k, h - 64 * k), CGPointMake(right, h * 0.6f),
                                          CGPointMake(left, h * 0.6f), CGPointMake(right, h * 0.4f),
                                          CGPointMake(left, h * 0.4f)};
                const auto clear = std::find_if(std::begin(places), std::end(places),
                                                [&](CGPoint at) { return offTheRoad(boxAt(at), tablet_); });
                const CGPoint at = clear != std::end(places) ? *clear : places[0];
                lock->setPosition(at);
                item->addChild(lock, 1, kTagLock);
            }
        } else if (const int32_t stars = data->getStarCountAtLevel(n); stars != -1) {
            for (int32_t i = 0; i < 3; ++i)
                if (OWSprite* star = OWSprite::spriteWithSpriteFrameName(i < stars ? "GVStarFull" : "GVStarBlank")) {
                    star->setPosition(CGPointMake(k * (17.0f * i + 8), h - 74 * k));
                    item->addChild(star, 1, kTagStarFirst + i);
                }
        }
        if (OWMenu* menu = OWMenu::menuWithItems({item})) {
            const LevelPlace& place = kLevelPlaces[n - 9];
            menu->setPosition(tablet_ ? place.tablet : place.phone);
            addChild(menu, 2, n - 6);
        }
    }
}

void DGGreenValleyLayer::selectedCarrotCallback(OWObject* sender) {
    auto* item = dynamic_cast<DGMenuItemScale*>(sender);
    DGUserProfileData* data = _userProfileDoc ? _userProfileDoc->data() : nullptr;
    if (!item) return;
    const int32_t n = item->currentIndex();
    if (n < 9 || n > 16) return;
    if (!data || data->getLevelLockStatus(n)) {
        // While the land is closed each tap shows one more tip.
        if (data && !data->getLevelLockStatus(9)) return;
        OWSprite* tip = OWSprite::spriteWithFile("TipCollectStarToUnlock.png");
        if (!tip) return;
        const CGSize win = OWDirector::sharedDirector()->winSize();
        tip->setPosition(CGPointMake(win.width / 2, win.height / 2));
        addChild(tip, 2, kTagTip);
        tip->runAction(OWSequence::actions(OWEaseElasticOut::actionWithAction(OWScaleTo::actionWithDuration(0.5, 1.1f)),
                                           OWDelayTime::actionWithDuration(1.0), OWFadeOut::actionWithDuration(0.3),
                                           OWCallFuncN::actionWithTarget(this, sel(&DGGreenValleyLayer::afterDialogFadeOut))));
        return;
    }
    item->setIsEnabled(false);
    _selectedLevelIndex = n;
    schedule(kReplaceToSpotScene, 0.1f);
}

void DGGreenValleyLayer::ReplaceToSpotScene(owSeconds) {
    unschedule(kReplaceToSpotScene);
    if (DGLand::openStage(_simpleAudioEngine, _selectedLevelIndex, kDGPlayTypeClassic, "Classic Spot")) return;
    if (DGMenuItemScale* item = levelItem(_selectedLevelIndex)) item->setIsEnabled(true);
}

void DGGreenValleyLayer::menuBackToMenuSceneCallback(OWObject* sender) {
    if (auto* item = dynamic_cast<OWMenuItem*>(sender)) item->setIsEnabled(false);
    setIsTouchEnabled(false);
    DGLand::stopMusic(_simpleAudioEngine);
    DGLand::fadeTo(DGMenuScene::node(), 0.5f);
}

void DGGreenValleyLayer::afterDialogFadeOut(OWObject* sender) {
    if (auto* n = dynamic_cast<OWNode*>(sender)) n->removeFromParentAndCleanup(true);
}
