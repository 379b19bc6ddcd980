// The mask panels and the mini-game tip on a real stage (a Classic level's
// frame and HUD) on tablet, phone and phone-hd, with fingers through the real
// touch dispatch: the panels' belt at the start, one 100-pixel drag on the
// right picture moving both sides, steps too short or too sideways, a touch
// sliding onto a panel, a touch that starts outside the picture; the tip
// naming the right picture's mini-game sliding in and away. Frames as PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "DGSpotStageLayer.h"
#include "DGSpotStageScene.h"
#include "DGStagePanelLayer.h"
#include "OWSpriteBatchNode.h"
#include "stage_fixture.h"
#include "stage_layout_checks.h"

namespace {

struct Device {
    const char* name;
    OWDeviceKind kind;
};
const Device kDevices[] = {{"tablet", OWDeviceKind::Tablet}, {"phone", OWDeviceKind::Phone}, {"phonehd", OWDeviceKind::PhoneHD}};

using Layer = DGSpotStageLayer;

class StagePanels : public dgtest::StageTest, public dgtest::DeviceCase<Device> {
public:
    // Each case runs its own fake stage: one launched game serves every case on a device.
    StagePanels() { keepLaunch_ = true; }

    // A Classic stage of level 1 with its frame built, the leaves away and
    // its first pair of pictures replaced by pictures of `leftClass` and
    // `rightClass` (no spots).
    void open(const char* leftClass, const char* rightClass) {
        ASSERT_TRUE(launchForStage(GetParam().kind));
        seedRandom();
        DGSpotStageScene* scene = DGSpotStageScene::initWithLevelIndex(1, kDGPlayTypeClassic);
        ASSERT_NE(scene, nullptr);
        runScene(scene);
        stage = scene->layer();
        ASSERT_NE(stage, nullptr);
        for (int i = 0; i < 240 && (!stage->spotStageBatchNode() || stage->pendingLoads() > 0); ++i) step();
        ASSERT_NE(stage->spotStageBatchNode(), nullptr);
        // No "Go": the test starts the pictures itself.
        stage->removeChildByTag(Layer::kTagGo, true);
        for (int i = 0; i < 4; ++i)
            if (OWNode* leaf = stage->getChildByTag(Layer::kTagLeafFirst + i)) leaf->setVisible(false);
        const char* classes[] = {leftClass, rightClass};
        const int tags[] = {stage->currentLeftSpotLayerTag(), stage->currentRightSpotLayerTag()};
        for (int side = 0; side < 2; ++side) {
            stage->removeChildByTag(tags[side], true);
            OWSprite* picture = solidSprite(485, 655, side ? 70 : 120, 140, side ? 160 : 90);
            picture->setPositionInPixels(CGPointMake(485 / 2.0f, 655 / 2.0f));
            const float x = side ? DGStageBaseLayer::kRightOffsetX : DGStageBaseLayer::kLeftOffsetX;
            DGStageBaseLayer* layer =
                DGSceneRegistry::makePictureLayer(classes[side], CGSizeMake(485, 655), CGPointMake(x, 65), picture);
            ASSERT_NE(layer, nullptr);
            ASSERT_EQ(layer->className(), classes[side]);
            stage->addChild(layer, 0, tags[side]);
            layer->setIsTouchEnabled(true);
            layers[side] = layer;
        }
        step();
    }
    DGStagePanelLayer* panels(int side) const { return dynamic_cast<DGStagePanelLayer*>(layers[side]); }
    // Panel A (0) or B (1) of a side: its centre's height in picture pixels.
    float y(int side, int panel) const { return panels(side)->panelSprite(panel)->positionInPixels().y; }
    float h() const { return panels(0)->panelSprite(0)->contentSizeInPixels().height; }
    CGPoint v(int side, float px, float py) const {
        return pictureToView(CGPointMake(px, py), side ? DGStageBaseLayer::kRightOffsetX : DGStageBaseLayer::kLeftOffsetX);
    }
    // Whether a side's picture shows a wrong-tap mark (a tap reached the hit test).
    bool marked(int side) const { return layers[side]->getChildByTag(DGStageBaseLayer::kTagClickErrorTip) != nullptr; }
    std::string shot(const std::string& name) { return frame("minigames", std::string(GetParam().name) + "_" + name); }

    Layer* stage = nullptr;
    DGStageBaseLayer* layers[2] = {};
};

// Heights equal up to the belt's period (a panel that jumped round the belt
// is the same panel further on).
::testing::AssertionResult onBelt(float actual, float expected, float period) {
    const float d = std::fmod(std::fabs(actual - expected), period);
    if (std::fmin(d, period - d) < 0.01f) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not " << expected << " on a belt of " << period;
}

DG_DEVICE_TEST(StagePanels, OneDragMovesBothSidesAndIsNeverATap) {
    open("DGStagePanelLayer", "DGStagePanelLayer");
    const float H = h();
    ASSERT_GT(H, 0);
    // The right picture covered, the left one's panels just above and below.
    EXPECT_EQ(panels(0)->currentPanelTag(), 1);
    EXPECT_EQ(panels(1)->currentPanelTag(), 2);
    EXPECT_FLOAT_EQ(y(1, 1), 327);
    EXPECT_FLOAT_EQ(y(1, 0), 327 + 2 * H);
    EXPECT_FLOAT_EQ(y(0, 0), 327 + H);
    EXPECT_FLOAT_EQ(y(0, 1), 327 - H);
    for (int side = 0; side < 2; ++side)
        for (int p = 0; p < 2; ++p) EXPECT_FLOAT_EQ(panels(side)->panelSprite(p)->positionInPixels().x, 242);
    shot("panels_start");

    // The right picture's covering panel up by 100 pixels in one step.
    fingerDown(0, v(1, 242, 300));
    EXPECT_TRUE(panels(1)->isDragPanel());
    fingerMove(0, v(1, 242, 400));
    fingerUp(0, v(1, 242, 400));
    // Its bottom 100 pixels are open, and the left picture's panels rose by
    // as much: its bottom 100 pixels are covered now.
    EXPECT_NEAR(y(1, 1), 427, 0.01);
    EXPECT_NEAR(y(1, 1) - H / 2, 100 - 0.5f, 0.01);
    EXPECT_NEAR(y(0, 1), 327 - H + 100, 0.01);
    EXPECT_NEAR(y(0, 1) + H / 2, 100 - 0.5f, 0.01);
    EXPECT_TRUE(onBelt(y(0, 0), 327 + H + 100, 4 * H));
    EXPECT_TRUE(onBelt(y(1, 0), 327 + 2 * H + 100, 4 * H));
    // On both sides the panels stay two heights apart.
    for (int side = 0; side < 2; ++side) EXPECT_TRUE(onBelt(std::fabs(y(side, 0) - y(side, 1)), 2 * H, 4 * H));
    EXPECT_FALSE(panels(1)->isDragPanel());
    EXPECT_FALSE(marked(0));
    EXPECT_FALSE(marked(1));
    shot("panels_dragged");

    // Back down by 100 on the left picture's panel (its bottom strip): the
    // right picture is covered again as at the start.
    fingerDown(0, v(0, 200, 50));
    fingerMove(0, v(0, 200, -50));
    fingerUp(0, v(0, 200, -50));
    // The finger left the picture: the step outside moves nothing.
    EXPECT_NEAR(y(1, 1), 427, 0.01);
    fingerDown(0, v(0, 200, 90));
    fingerMove(0, v(0, 200, 40));
    fingerMove(0, v(0, 200, 1));
    fingerUp(0, v(0, 200, 1));
    EXPECT_NEAR(y(1, 1), 427 - 89, 0.01);
    EXPECT_NEAR(y(0, 1), 327 - H + 11, 0.01);
    EXPECT_FALSE(marked(0));
    EXPECT_FALSE(marked(1));
}

DG_DEVICE_TEST(StagePanels, ShortSidewaysAndOutsideStepsMoveNothingAndASlideOntoAPanelDrags) {
    open("DGStagePanelLayer", "DGStagePanelLayer");
    const float H = h();
    const float start[2][2] = {{y(0, 0), y(0, 1)}, {y(1, 0), y(1, 1)}};
    auto unmoved = [&] {
        for (int side = 0; side < 2; ++side)
            for (int p = 0; p < 2; ++p)
                if (y(side, p) != start[side][p]) return false;
        return true;
    };
    // A slow drag of steps under 5 pixels, 196 pixels in all: nothing moves.
    fingerDown(0, v(1, 242, 200));
    for (int i = 1; i <= 40; ++i) fingerMove(0, v(1, 242, 200 + 4.9f * i));
    fingerUp(0, v(1, 242, 396));
    EXPECT_TRUE(unmoved());
    // More sideways than upward: nothing moves.
    fingerDown(0, v(1, 100, 200));
    fingerMove(0, v(1, 160, 240));
    fingerMove(0, v(1, 100, 200));
    fingerUp(0, v(1, 100, 200));
    EXPECT_TRUE(unmoved());
    // Down outside the picture over the left picture's upper panel: no drag.
    fingerDown(0, v(0, 200, 700));
    EXPECT_FALSE(panels(0)->isDragPanel());
    fingerMove(0, v(0, 200, 660));
    fingerUp(0, v(0, 200, 660));
    EXPECT_TRUE(unmoved());
    EXPECT_FALSE(marked(0));

    // A tap on open ground is a tap (a miss with no spots).
    tapPicture(CGPointMake(300, 300), DGStageBaseLayer::kLeftOffsetX);
    EXPECT_TRUE(marked(0));
    steps(1.5f);
    EXPECT_FALSE(marked(0));
    EXPECT_TRUE(layers[0]->isTouchEnabled());

    // A slow slide over open ground that never reaches a panel ends far from
    // its down point: no tap, though every step stays within the slop.
    fingerDown(0, v(0, 300, 300));
    for (float py = 315; py <= 420; py += 15) fingerMove(0, v(0, 300, py));
    fingerUp(0, v(0, 300, 420));
    EXPECT_FALSE(marked(0));
    EXPECT_TRUE(unmoved());

    // Down on open ground, then the finger slides onto a panel (the left
    // picture's lower panel, lifted 100 pixels into the picture first).
    panels(0)->movePanel(100, CGPointMake(0, 1));
    const float leftB = y(0, 1);
    ASSERT_NEAR(leftB + H / 2, 99.5f, 0.01);
    fingerDown(0, v(0, 200, 300));
    EXPECT_FALSE(panels(0)->isDragPanel());
    fingerMove(0, v(0, 200, 200));
    fingerMove(0, v(0, 200, 60));  // onto the panel: the drag starts here
    EXPECT_TRUE(panels(0)->isDragPanel());
    EXPECT_NEAR(y(0, 1), leftB, 0.01);
    fingerMove(0, v(0, 200, 20));
    fingerUp(0, v(0, 200, 20));
    EXPECT_NEAR(y(0, 1), leftB - 40, 0.01);
    EXPECT_NEAR(y(1, 1), start[1][1] - 40, 0.01);
    EXPECT_FALSE(marked(0));
}

DG_DEVICE_TEST(StagePanels, TheTipNamesTheRightPicturesMiniGameAndSlidesAway) {
    open("DGStageBaseLayer", "DGStagePanelLayer");
    // A Classic normal picture's start shows it.
    stage->stageDataInitAndBegin();
    OWNode* tip = stage->getChildByTag(Layer::kTagMiniGameTip);
    ASSERT_NE(tip, nullptr);
    ASSERT_NE(tip->getChildByTag(1), nullptr);
    const float H = tip->contentSizeInPixels().height;
    // It starts just above the window's top, near the middle, and comes down
    // by 116 layout pixels on tablets (its whole height) and 66 on phones
    // (its lower part, where the tip's plate and words are).
    const std::string device = GetParam().name;
    const float x = device == "tablet" ? 512 - 7 : device == "phone" ? 240 / 0.8333f - 62 + 290 : 480 / 0.8333f - 62;
    const float drop = device == "tablet" ? 116 : 66;
    EXPECT_NEAR(Layer::bossLayerTipX(), x, 0.5);
    EXPECT_NEAR(Layer::bossLayerTipDrop(), drop, 0.01);
    EXPECT_NEAR(tip->positionInPixels().y - H / 2, 768, 0.5);
    EXPECT_NEAR(tip->positionInPixels().x, x, 0.5);
    steps(0.6f);
    EXPECT_NEAR(tip->positionInPixels().y - H / 2, 768 - drop, 0.5);
    EXPECT_NEAR(tip->positionInPixels().x, x, 0.5);
    // What comes down shows the tip whole, inside the window.
    const dgtest::LayoutBox window = dgtest::windowBox(stage);
    const dgtest::LayoutBox image = dgtest::drawnBox(stage, dynamic_cast<OWSprite*>(tip->getChildByTag(1)));
    EXPECT_TRUE(window.holds(image)) << image << " in " << window;
    const dgtest::LayoutBox banner = dgtest::contentBox(stage, tip);
    EXPECT_TRUE(banner.holds(image)) << image << " on " << banner;
    shot("tip_panels");
    steps(1.3f + 0.5f + 0.1f);
    EXPECT_EQ(stage->getChildByTag(Layer::kTagMiniGameTip), nullptr);
}

DG_DEVICE_TEST(StagePanels, APlainRightPictureShowsNoTipAndMovesNoPanels) {
    open("DGStagePanelLayer", "DGStageBaseLayer");
    stage->handleBossLayerTips();
    EXPECT_EQ(stage->getChildByTag(Layer::kTagMiniGameTip), nullptr);
    // The left panels' drag has no partner to move.
    const float before = y(0, 0);
    stage->handleMaskPanel(100, CGPointMake(0, 1), DGStagePanelLayer::kPanelTagLeft);
    EXPECT_EQ(y(0, 0), before);
}

DG_DEVICE_SUITE(StagePanels, kDevices);

TEST(MiniGameTips, EachMiniGameClassHasItsTipAndPlainPicturesNone) {
    const struct {
        const char* layerClass;
        const char* image;
    } cases[] = {
        {"DGStageRubLayer", "BossLayerTipRub.png"},           {"DGStagePopLayer", "BossLayerTipBalloon.png"},
        {"DGStageBounceBallLayer", "BossLayerTipBounce.png"}, {"DGStageMirrorLayer", "BossLayerTipMirror.png"},
        {"DGStageSearchlightLayer", "BossLayerTipSpotlight.png"}, {"DGStagePanelLayer", "BossLayerTipPannel.png"},
        {"DGStageJigSawLayer", "BossLayerTipJigsaw.png"},     {"DGStageMatchLayer", "BossLayerTipMatching.png"},
        {"DGStageBaseLayer", ""},                              {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DGSpotStageLayer::bossLayerTipImage(c.layerClass), c.image) << c.layerClass;
}

DG_REGISTER_DEVICE_CASES(Device);

}  // namespace
