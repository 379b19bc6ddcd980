// The stage scene in the launched game: a level opened from its land builds
// the frame, leaves, buttons and Classic HUD over the first picture's data;
// the phone layer's scale and place; the levels and play types it refuses;
// what happens when a sheet or a package does not load or a load is
// overtaken; and the tear-down that leaves no frame of the stage behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../shell/launched_menu_fixture.h"
#include "DGDapplegroveAppDelegate.h"
#include "DGGreenValleyScene.h"
#include "DGLevelSelectionLandScene.h"
#include "DGMenuItemScale.h"
#include "DGQuickAlert.h"
#include "DGRandom.h"
#include "DGSpotStageLayer.h"
#include "DGSpotStageScene.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "OWFileUtils.h"
#include "OWLabelBMFont.h"
#include "OWMenu.h"
#include "OWRandom.h"
#include "OWSpriteBatchNode.h"
#include "OWTransition.h"
#include "OWLayer.h"
#include "UIDevice.h"

namespace {

class StageScene : public dgtest::LaunchedMenuTest {
protected:
    // Launches on the main menu; the player's alerts are written down.
    DGMenuLayer* start(OWDeviceKind kind) {
        DGMenuLayer* menu = startOnMenu(kind, [] {});
        dgSetQuickAlertPresenter([this](const std::string& title, const std::string& message, const std::string&) {
            alerts.push_back(title + ": " + message);
        });
        return menu;
    }
    void TearDown() override {
        dgSetQuickAlertPresenter(nullptr);
        LaunchedMenuTest::TearDown();
    }

    // A frame of 1/60 s (left undrawn: `frame` draws what it saves), with the
    // background loads answered after it.
    void step() {
        OWScheduler::sharedScheduler()->tick(1.0f / 60);
        undrawnFrame();
        OWTextureCache::sharedTextureCache()->waitForLoaders();
        OWRunLoop::mainRunLoop()->runOnce(0);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) step();
    }
    template <class T>
    T* waitForScene(int limit = 180) {
        for (int i = 0; i < limit; ++i) {
            if (auto* s = dynamic_cast<T*>(director->runningScene())) return s;
            step();
        }
        return dynamic_cast<T*>(director->runningScene());
    }
    // Runs a stage of the level and play type (both random sources seeded)
    // and answers its layer once the frame is built and the first package
    // has come back.
    DGSpotStageLayer* runStage(int32_t level, int32_t type) {
        DGRandom::seed(20);
        owRandomSeed(20);
        DGSpotStageScene* scene = DGSpotStageScene::initWithLevelIndex(level, type);
        if (!scene) return nullptr;
        OWRef<DGSpotStageScene> kept(scene);
        director->replaceScene(scene);
        for (int i = 0; i < 120 && scene->layer() &&
                        (!scene->layer()->spotStageBatchNode() || scene->layer()->pendingLoads() > 0);
             ++i)
            step();
        return scene->layer();
    }
    static OWNode* child(OWNode* parent, int tag) { return parent ? parent->getChildByTag(tag) : nullptr; }

    std::vector<std::string> alerts;
};

using Layer = DGSpotStageLayer;

TEST_F(StageScene, PhonesScaleAndPlaceTheLayoutAndTabletsShowItAsItIs) {
    struct Case {
        OWDeviceKind kind;
        float scale;
        CGPoint pixels;
    };
    for (Case c : {Case{OWDeviceKind::Tablet, 1.0f, {0, 0}}, Case{OWDeviceKind::PhoneHD, 0.8333f, {54, 0}},
                   Case{OWDeviceKind::Phone, 0.41665f, {27, 0}}}) {
        SCOPED_TRACE(UIDevice::nameOfDeviceKind(c.kind));
        ASSERT_NE(start(c.kind), nullptr);
        Layer* layer = runStage(3, kDGPlayTypeClassic);
        ASSERT_NE(layer, nullptr);
        EXPECT_FLOAT_EQ(layer->scale(), c.scale);
        EXPECT_FLOAT_EQ(layer->positionInPixels().x, c.pixels.x);
        EXPECT_FLOAT_EQ(layer->positionInPixels().y, c.pixels.y);
        const bool tablet = c.kind == OWDeviceKind::Tablet;
        EXPECT_EQ(child(layer, Layer::kTagBatchPhone) != nullptr, !tablet);
        EXPECT_EQ(layer->universalBunnyInveral(), tablet ? 33.0f : 37.0f);
        EXPECT_EQ(layer->retinaScaleSize(), c.kind == OWDeviceKind::Phone ? 0.5f : 1.0f);
        EXPECT_EQ(layer->strokeSizeUniversal(), c.kind == OWDeviceKind::PhoneHD ? 3 : 5);
    }
}

TEST_F(StageScene, PlayTypesAndLevelsOutsideTheTablesAreRefused) {
    ASSERT_NE(start(OWDeviceKind::Tablet), nullptr);
    for (auto [level, type] : {std::pair{0, 1}, std::pair{17, 1}, std::pair{1, 0}, std::pair{1, 8}, std::pair{9, 2},
                               std::pair{3, 7}})
        EXPECT_EQ(DGSpotStageScene::initWithLevelIndex(level, type), nullptr) << level << "/" << type;
    EXPECT_NE(DGSpotStageScene::initWithLevelIndex(16, kDGPlayTypeClassic), nullptr);
}

TEST_F(StageScene, ALevelOpenedFromItsLandShowsTheFrameAndClassicHudAndTheTearDownUnloadsIt) {
    for (OWDeviceKind kind : {OWDeviceKind::Tablet, OWDeviceKind::PhoneHD}) {
        const bool tablet = kind == OWDeviceKind::Tablet;
        SCOPED_TRACE(UIDevice::nameOfDeviceKind(kind));
        DGMenuLayer* menu = start(kind);
        ASSERT_NE(menu, nullptr);
        // A player past the tutorial (level 1 passed once): the level opens on its frame.
        DGUserProfileDoc* doc = DGDapplegroveAppDelegate::get()->profileDoc();
        doc->data()->setStarCountAtLevel(1, 0);
        doc->saveData();
        director->replaceScene(DGLevelSelectionLandScene::node());
        auto* land = waitForScene<DGLevelSelectionLandScene>();
        ASSERT_NE(land, nullptr);
        for (int i = 0; i < 300 && !land->layer()->isBuilt(); ++i) step();
        DGRandom::seed(3);
        tapNode(land->layer()->levelItem(1));
        auto* stage = waitForScene<DGSpotStageScene>();
        ASSERT_NE(stage, nullptr);
        Layer* layer = stage->layer();
        for (int i = 0; i < 120 && layer->pendingLoads() > 0; ++i) step();
        frames(30);

        EXPECT_EQ(layer->currentLevelIndex(), 1);
        EXPECT_EQ(layer->gameWorldType(), 1);
        EXPECT_EQ(layer->stageStatus(), kDGStageStatusReady);
        EXPECT_EQ(layer->pictureIndexArray().size(), 78u);
        EXPECT_EQ(layer->currentLeftSpotLayerTag(), 33);
        EXPECT_EQ(layer->currentRightSpotLayerTag(), 34);
        EXPECT_TRUE(alerts.empty());
        OWNode* batch = child(layer, Layer::kTagBatch);
        ASSERT_NE(batch, nullptr);
        for (int tag : {Layer::kTagFrameTop, Layer::kTagFrameBottom, Layer::kTagFrameCenter, Layer::kTagTitleBackground,
                        Layer::kTagCarrotIcon, Layer::kTagLevelTitle, Layer::kTagLevelDigit})
            EXPECT_NE(child(batch, tag), nullptr) << tag;
        EXPECT_EQ(child(batch, Layer::kTagFrameLeft) != nullptr, tablet);
        for (int i = 0; i < 5; ++i) {
            ASSERT_NE(child(batch, Layer::kTagBunnyNotFound + i), nullptr);
            EXPECT_TRUE(child(batch, Layer::kTagBunnyNotFound + i)->visible());
            EXPECT_FALSE(child(batch, Layer::kTagBunnyFound + i)->visible());
        }
        for (int i = 0; i < 4; ++i) EXPECT_NE(child(layer, Layer::kTagLeafFirst + i), nullptr);
        for (int tag : {Layer::kTagPause, Layer::kTagCamera}) {
            auto* buttons = dynamic_cast<OWMenu*>(child(layer, tag));
            ASSERT_NE(buttons, nullptr) << tag;
            EXPECT_FALSE(buttons->isTouchEnabled()) << tag;
        }
        auto* score = dynamic_cast<OWLabelBMFont*>(child(layer, Layer::kTagScoreLabel));
        ASSERT_NE(score, nullptr);
        EXPECT_EQ(score->string(), "0");
        frame("stage-scene", tablet ? "tablet-level-1" : "phone-hd-level-1");
        // With the leaves away, the pictures as the player will see them.
        for (int i = 0; i < 4; ++i) child(layer, Layer::kTagLeafFirst + i)->setVisible(false);
        frame("stage-scene", tablet ? "tablet-level-1-open" : "phone-hd-level-1-open");

        // Leaving: no frame of the stage's sheets stays in the cache.
        director->replaceScene(DGMenuScene::node());
        ASSERT_NE(waitForScene<DGMenuScene>(), nullptr);
        frames(2);
        OWAutoreleasePool::drainCurrent();
        OWSpriteFrameCache* cache = OWSpriteFrameCache::sharedSpriteFrameCache();
        for (const char* name : {"WoodenFrameTop.png", "BunnyFail.png", "WoodenFrameAddLeft.png", "CameraIcon.png"})
            EXPECT_EQ(cache->spriteFrameByName(name), nullptr) << name;
        (void)menu;
    }
}

// Through the game's fade, the menu's sheets are gone before the stage's
// frame sheet is asked for, so the two screens' textures never stand
// together; the colour waits for the frame, so the stage never shows
// without it. A frame sheet already in memory serves the next stage at once.
TEST_F(StageScene, AStageFadedInAsksForItsFrameOnceTheMenuHasGoneAndShowsWithIt) {
    for (OWDeviceKind kind : {OWDeviceKind::Tablet, OWDeviceKind::Phone}) {
        SCOPED_TRACE(UIDevice::nameOfDeviceKind(kind));
        ASSERT_NE(start(kind), nullptr);
        frames(60);
        OWTextureCache* textures = OWTextureCache::sharedTextureCache();
        ASSERT_NE(textures->textureForKey(DGMenuLayer::kSceneTexture), nullptr);
        const char* const frameSheet = "StageFrameRes.png";
        ASSERT_EQ(textures->textureForKey(frameSheet), nullptr);
        auto fadeTo = [&](OWScene* next) {
            OWTransitionFade* fade = OWTransitionFade::transitionWithDuration(1, next, owColor3B{32, 32, 32});
            director->replaceScene(fade);
            return fade;
        };
        DGSpotStageScene* stage = DGSpotStageScene::initWithLevelIndex(3, kDGPlayTypeClassic);
        ASSERT_NE(stage, nullptr);
        OWRef<OWTransitionFade> fade = fadeTo(stage);
        OWAutoreleasePool::drainCurrent();
        bool sawHold = false, sawFrameSheet = false;
        for (int i = 0; i < 300 && director->runningScene() != stage; ++i) {
            step();
            const bool menuSheet = textures->textureForKey(DGMenuLayer::kSceneTexture) != nullptr;
            const bool frameLoaded = textures->textureForKey(frameSheet) != nullptr;
            sawFrameSheet |= frameLoaded;
            EXPECT_FALSE(menuSheet && frameLoaded) << "frame " << i << ": the menu's and the stage's sheets together";
            auto* colour = dynamic_cast<OWLayerColor*>(fade->getChildByTag(OWTransitionFade::kFadeTag));
            if (!colour || !stage->visible()) continue;
            // The stage shows: its frame is built, or the colour covers it whole.
            if (!stage->layer()->spotStageBatchNode()) {
                EXPECT_GE(colour->opacity(), 240) << "frame " << i;
            }
            sawHold |= fade->isHolding();
        }
        EXPECT_TRUE(sawFrameSheet);
        EXPECT_TRUE(sawHold) << "the colour waited for the frame sheet";
        ASSERT_EQ(director->runningScene(), stage);
        ASSERT_NE(stage->layer()->spotStageBatchNode(), nullptr);
        fade = nullptr;

        // The next stage finds the sheet in memory: its frame is built at
        // once, and the fade swaps without waiting.
        DGSpotStageScene* next = DGSpotStageScene::initWithLevelIndex(4, kDGPlayTypeClassic);
        ASSERT_NE(next, nullptr);
        EXPECT_NE(next->layer()->spotStageBatchNode(), nullptr);
        fade = fadeTo(next);
        for (int i = 0; i < 300 && director->runningScene() != next; ++i) {
            step();
            EXPECT_FALSE(fade->isHolding()) << "frame " << i;
        }
        EXPECT_EQ(director->runningScene(), next);
        EXPECT_TRUE(alerts.empty());
        fade = nullptr;
    }
}

TEST_F(StageScene, EachPlayTypeShowsItsHud) {
    for (OWDeviceKind kind : {OWDeviceKind::Tablet, OWDeviceKind::Phone}) {
        const bool tablet = kind == OWDeviceKind::Tablet;
        SCOPED_TRACE(UIDevice::nameOfDeviceKind(kind));
        ASSERT_NE(start(kind), nullptr);
        // Zen: the clock, three miss icons on tablets and five on phones, ten lotus pairs.
        Layer* zen = runStage(2, kDGPlayTypeZen);
        ASSERT_NE(zen, nullptr);
        OWNode* batch = child(zen, Layer::kTagBatch);
        for (int tag : {Layer::kTagZenClock, Layer::kTagWatch, Layer::kTagZenTitle, Layer::kTagMissesTitle})
            EXPECT_NE(child(zen, tag), nullptr) << tag;
        const int misses = tablet ? 3 : 5;
        for (int i = 0; i < 5; ++i) EXPECT_EQ(child(batch, Layer::kTagMissGrey + i) != nullptr, i < misses) << i;
        for (int j = 0; j < 10; ++j) {
            ASSERT_NE(child(zen, Layer::kTagLotusLeaves + j), nullptr);
            EXPECT_FALSE(child(zen, Layer::kTagLotusFlower + j)->visible());
        }
        EXPECT_EQ(zen->stageStatus(), kDGStageStatusReady);
        if (tablet) frame("stage-scene", "tablet-zen");
        // Boss without a best time: the best-time title, its shadows and "secs" are hidden.
        Layer* boss = runStage(4, kDGPlayTypeBoss);
        ASSERT_NE(boss, nullptr);
        EXPECT_EQ(boss->gameModelStatus(), kModelBossPicture);
        for (int tag : {Layer::kTagBestTitle, Layer::kTagBestShadowFront, Layer::kTagBestShadowBack, Layer::kTagSecsTitle}) {
            ASSERT_NE(child(boss, tag), nullptr) << tag;
            EXPECT_FALSE(child(boss, tag)->visible()) << tag;
        }
        EXPECT_NE(child(boss, Layer::kTagBossIntroTitle), nullptr);
        if (tablet) frame("stage-scene", "tablet-boss");
        // Time Bomb and Endless: their titles and sequences of 120 pictures.
        Layer* bomb = runStage(0, kDGPlayTypeTimeBomb);
        ASSERT_NE(bomb, nullptr);
        EXPECT_NE(child(bomb, Layer::kTagTimeModeTitle), nullptr);
        EXPECT_EQ(bomb->pictureIndexArray().size(), 120u);
        Layer* endless = runStage(1, kDGPlayTypeEndless);
        ASSERT_NE(endless, nullptr);
        EXPECT_NE(child(endless, Layer::kTagEndlessTitle), nullptr);
        EXPECT_NE(child(endless, Layer::kTagPicturesDone), nullptr);
        EXPECT_TRUE(alerts.empty());
    }
}

TEST_F(StageScene, AFrameSheetThatDidNotLoadLeavesWithTheErrorAlertAndBuildsNothing) {
    ASSERT_NE(start(OWDeviceKind::Tablet), nullptr);
    Layer* layer = runStage(4, kDGPlayTypeClassic);
    ASSERT_NE(layer, nullptr);
    const size_t children = layer->children()->count();
    alerts.clear();
    // The sheet is gone from the cache and from the bundle.
    OWSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFramesFromFile("StageFrameRes.plist");
    const std::string root = OWFileUtils::resourceRoot();
    OWFileUtils::setResourceRoot(owtest::scratchDir("stage-scene-empty-bundle"));
    layer->loadStageFrameAsync(nullptr);
    OWFileUtils::setResourceRoot(root);
    EXPECT_EQ(layer->children()->count(), children);
    EXPECT_NE(waitForScene<DGLevelSelectionLandScene>(), nullptr);
}

TEST_F(StageScene, AnUnreadablePackageGoesBackToTheLand) {
    ASSERT_NE(start(OWDeviceKind::Tablet), nullptr);
    Layer* layer = runStage(10, kDGPlayTypeClassic);
    ASSERT_NE(layer, nullptr);
    alerts.clear();
    layer->loadStageRes("/LevelPackage/Level/DG9999.dat",
                        static_cast<OWSelectorCallFunc>(&DGSpotStageLayer::loadLevelResAsyncCallback));
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusLoading);
    EXPECT_NE(waitForScene<DGGreenValleyScene>(), nullptr);
    EXPECT_EQ(alerts, std::vector<std::string>{"Game Error: Cannot find spot game data"});  // the loader's only
}

TEST_F(StageScene, OnlyTheNewestLoadOfAStageStillRunningIsBuilt) {
    ASSERT_NE(start(OWDeviceKind::Tablet), nullptr);
    Layer* layer = runStage(2, kDGPlayTypeClassic);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusReady);
    // Two following pictures asked at once: the first answer is an old
    // load's and is dropped; the second builds into the prepared tags.
    layer->loadStageRes(layer->currentPicturePath(),
                        static_cast<OWSelectorCallFunc>(&DGSpotStageLayer::loadStageResAsyncCallback));
    layer->loadStageRes(layer->currentPicturePath(),
                        static_cast<OWSelectorCallFunc>(&DGSpotStageLayer::loadStageResAsyncCallback));
    EXPECT_EQ(layer->pendingLoads(), 2u);
    for (int i = 0; i < 120 && layer->pendingLoads() > 0; ++i) step();
    EXPECT_EQ(layer->currentLeftSpotLayerTag(), 35);
    EXPECT_EQ(layer->currentRightSpotLayerTag(), 36);
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusReady);
    // A second callback for the same picture changes nothing.
    layer->loadStageResAsyncCallback();
    EXPECT_EQ(layer->currentLeftSpotLayerTag(), 35);

    // Back during a load: the answer comes to a stage that has left and
    // builds nothing.
    OWRef<Layer> kept(layer);
    layer->loadStageRes(layer->currentPicturePath(),
                        static_cast<OWSelectorCallFunc>(&DGSpotStageLayer::loadStageResAsyncCallback));
    director->replaceScene(DGMenuScene::node());
    ASSERT_NE(waitForScene<DGMenuScene>(), nullptr);
    for (int i = 0; i < 120 && kept->pendingLoads() > 0; ++i) step();
    EXPECT_EQ(kept->pendingLoads(), 0u);
    EXPECT_EQ(kept->stageStatus(), kDGStageStatusLoading);
    EXPECT_EQ(kept->currentLeftSpotLayerTag(), 35);
}

}  // namespace
