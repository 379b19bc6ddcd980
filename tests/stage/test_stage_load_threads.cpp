// The stage's package records cross threads: the loader fills each on its
// thread while the stage starts more loads and handles answers on the main
// thread. Many loads overtaking each other, and a stage leaving with loads
// in flight, must build only the newest answer of a running stage. Run it
// under ThreadSanitizer (-DOW_TSAN=ON) to check the hand-over.
#include <gtest/gtest.h>

#include "../shell/launched_menu_fixture.h"
#include "DGRandom.h"
#include "DGSpotStageLayer.h"
#include "DGSpotStageScene.h"

namespace {

class StageLoads : public dgtest::LaunchedMenuTest {
protected:
    void step() {
        OWScheduler::sharedScheduler()->tick(1.0f / 60);
        director->drawScene();
        OWRunLoop::mainRunLoop()->runOnce(0);
    }
    // Frames pass until the stage has no load in flight (the loader thread
    // keeps working meanwhile; nothing waits for it but the frames).
    void settle(DGSpotStageLayer* layer) {
        for (int i = 0; i < 2000 && layer->pendingLoads() > 0; ++i) {
            step();
            if (i % 50 == 49) OWTextureCache::sharedTextureCache()->waitForLoaders();
        }
    }
};

TEST_F(StageLoads, OvertakingLoadsBuildOnlyTheNewestAndALeavingStageBuildsNothing) {
    ASSERT_NE(startOnMenu(OWDeviceKind::Tablet, [] {}), nullptr);
    DGRandom::seed(9);
    DGSpotStageScene* scene = DGSpotStageScene::initWithLevelIndex(5, kDGPlayTypeClassic);
    ASSERT_NE(scene, nullptr);
    director->replaceScene(scene);
    OWRef<DGSpotStageLayer> layer(scene->layer());
    for (int i = 0; i < 600 && (!layer->spotStageBatchNode() || layer->pendingLoads() > 0); ++i) {
        step();
        OWTextureCache::sharedTextureCache()->waitForLoaders();
    }
    ASSERT_EQ(layer->stageStatus(), kDGStageStatusReady);
    const auto next = static_cast<OWSelectorCallFunc>(&DGSpotStageLayer::loadStageResAsyncCallback);

    int32_t left = layer->currentLeftSpotLayerTag();
    for (int round = 0; round < 12; ++round) {
        for (int k = 0; k <= round % 4; ++k) layer->loadStageRes(layer->currentPicturePath(), next);
        settle(layer.get());
        ASSERT_EQ(layer->pendingLoads(), 0u) << round;
        // Exactly one answer built: the pair swapped once.
        const int32_t expected = left == 33 ? 35 : 33;
        EXPECT_EQ(layer->currentLeftSpotLayerTag(), expected) << round;
        EXPECT_EQ(layer->stageStatus(), kDGStageStatusReady) << round;
        left = expected;
    }

    // Leaving with loads in flight: their answers come to a stage that has gone.
    for (int k = 0; k < 3; ++k) layer->loadStageRes(layer->currentPicturePath(), next);
    director->replaceScene(DGMenuScene::node());
    settle(layer.get());
    EXPECT_EQ(layer->pendingLoads(), 0u);
    EXPECT_EQ(layer->currentLeftSpotLayerTag(), left);
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusLoading);
}

}  // namespace
