#include "DGGreenValleyScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <vector>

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

// The first of `places` (the middle of what an item lays there, in the
// item's points) where a box of `size` keeps off the road; the first place
// when none does. The item stands by its foot (anchor (0.5, 0.15)) at `foot`.
CGPoint firstPlaceOffTheRoad(CGPoint foot, CGSize item, CGSize size, std::initializer_list<CGPoint> places, bool tablet) {
    for (CGPoint at : places)
        if (offTheRoad(CGRectMake(foot.x + at.x - item.width * 0.5f - size.width / 2,
                                  foot.y + at.y - item.height * 0.15f - size.height / 2, size.width, size.height),
                       tablet))
            return at;
    return *places.begin();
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
        const LevelPlace& place = kLevelPlaces[n - 9];
        const CGPoint foot = tablet_ ? place.tablet : place.phone;
        if (!data || data->getLevelLockStatus(n)) {
            if (OWSprite* lock = OWSprite::spriteWithSpriteFrameName("SmallLock")) {
                // At its place by the badge's foot, where the road runs
                // through; a lock the road's band would reach there hangs
                // beside the badge's face instead: right of it or else left,
                // by the face's upper half, or else by its lower half (level
                // 13's, whose badge stands in a bend between two roads).
                const CGSize is = item->contentSize(), ls = lock->contentSize();
                const float right = is.width + ls.width / 2 + k, left = -ls.width / 2 - k;
                lock->setPosition(firstPlaceOffTheRoad(foot, is, ls,
                                                       {CGPointMake(35 * k, h - 64 * k), CGPointMake(right, h * 0.6f),
                                                        CGPointMake(left, h * 0.6f), CGPointMake(right, h * 0.4f),
                                                        CGPointMake(left, h * 0.4f)},
                                                       tablet_));
                item->addChild(lock, 1, kTagLock);
            }
        } else if (const int32_t stars = data->getStarCountAtLevel(n); stars != -1) {
            // A row under the badge's face, where the road runs through; a
            // row the road's band would reach there crowns the face instead,
            // or else stands beside it as the locks do: right of it or else
            // left, by its upper half, or else by its lower half (level 9's,
            // whose road leaves upwards, and level 13's, in the bend).
            std::vector<OWSprite*> row;
            for (int32_t i = 0; i < 3; ++i)
                if (OWSprite* star = OWSprite::spriteWithSpriteFrameName(i < stars ? "GVStarFull" : "GVStarBlank"))
                    row.push_back(star);
            if (!row.empty()) {
                const CGSize is = item->contentSize(), ss = row[0]->contentSize();
                const CGSize rs = CGSizeMake(34 * k + ss.width, ss.height);
                const float face = std::min(is.width, is.height);  // the stone: 0.88 x 0.76 of it, round the middle
                const float beside = face * 0.44f + k + rs.width / 2;
                const CGPoint at = firstPlaceOffTheRoad(
                    foot, is, rs,
                    {CGPointMake(25 * k, h - 74 * k), CGPointMake(is.width / 2, h / 2 + face * 0.38f + k + ss.height / 2),
                     CGPointMake(is.width / 2 + beside, h * 0.6f), CGPointMake(is.width / 2 - beside, h * 0.6f),
                     CGPointMake(is.width / 2 + beside, h * 0.4f), CGPointMake(is.width / 2 - beside, h * 0.4f)},
                    tablet_);
                for (std::size_t i = 0; i < row.size(); ++i) {
                    row[i]->setPosition(CGPointMake(at.x + 17 * k * (static_cast<float>(i) - 1), at.y));
                    item->addChild(row[i], 1, kTagStarFirst + static_cast<int32_t>(i));
                }
            }
        }
        if (OWMenu* menu = OWMenu::menuWithItems({item})) {
            menu->setPosition(foot);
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
