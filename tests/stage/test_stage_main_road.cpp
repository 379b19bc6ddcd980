// The main road on the bundle's own level packages, played by the
// autoplayer through the real touch path: the menu, the land board, the
// first land, level 1 and its pictures, the boss intro and the boss picture
// (a rub picture: each difference rubbed free on the covered side and tapped
// there), the end panel, Next, and level 2's first picture in play; then the
// profile as the disk holds it. On a tablet and on the small phone.
#include <gtest/gtest.h>

#include "../shell/profile_file_reader.h"
#include "DGLevelSelectionLandScene.h"
#include "DGMenuItemScale.h"
#include "DGMenuScene.h"
#include "DGStageRubLayer.h"
#include "DGStageTables.h"
#include "DGUserProfileDoc.h"
#include "dg_art_lettering_checks.h"
#include "stage_autoplayer.h"
#include "stage_layout_checks.h"

namespace {

using Layer = DGSpotStageLayer;
constexpr int32_t kTagPassNext = 117;
constexpr int32_t kTagTheBoss = 99;  // the boss intro's "TheBoss.png"

class MainRoad : public dgtest::StageAutoplayTest {
protected:
    // A tap at a menu layout point (tablet pixels) through the window.
    void menuTap(CGPoint layout) {
        if (isTablet()) return tapGL(layout);
        tapGL(CGPointMake((layout.x - 28) / 2, (layout.y - 40) / 2));
    }

    // From the menu's Play through the land board into the first land; the
    // land once built, or nullptr.
    DGLevelSelectionLandScene* enterFirstLand() {
        steps(5.5f);  // the menu's intro
        if (!dynamic_cast<DGMenuScene*>(director->runningScene())) return nullptr;
        menuTap(CGPointMake(108, 277));  // Play
        steps(0.15f);
        menuTap(CGPointMake(283, 403));  // the first land on the board
        DGLevelSelectionLandScene* land = nullptr;
        stepUntil(
            [&] {
                land = dynamic_cast<DGLevelSelectionLandScene*>(director->runningScene());
                return land && land->layer()->isBuilt();
            },
            10);
        return land && land->layer()->isBuilt() ? land : nullptr;
    }

    // The boss picture: each difference rubbed free on the rub side, then
    // tapped there. Answers whether its last difference was found.
    bool playRubBoss() {
        auto* rub = dynamic_cast<DGStageRubLayer*>(pictureLayer(1));
        EXPECT_NE(rub, nullptr) << (pictureLayer(1) ? pictureLayer(1)->className() : "no right picture");
        if (!rub) return false;
        Layer* layer = stageLayer();
        bool last = false;
        while (!layer->spotIndexArray().empty() && inPlay()) {
            const int bind = layer->spotIndexArray().front();
            const CGPoint centre = itemCentre(itemOf(bind, 1));
            EXPECT_FALSE(rub->isCurrentPointAlpha(centre)) << "covered before the rub";
            rubSpot(bind, 1);
            EXPECT_TRUE(rub->isCurrentPointAlpha(centre)) << "rubbed free";
            const size_t before = layer->spotIndexArray().size();
            tapSpot(bind, 1);
            EXPECT_EQ(layer->spotIndexArray().size(), before - 1) << "the tap on the rubbed place finds it";
            last = layer->spotIndexArray().empty();
            step();
        }
        return last;
    }
};

TEST_F(MainRoad, Level1FromTheLandThroughItsBossToLevel2sFirstPicture) {
    for (OWDeviceKind kind : {OWDeviceKind::Tablet, OWDeviceKind::Phone}) {
        SCOPED_TRACE(kind == OWDeviceKind::Tablet ? "tablet" : "phone");
        emptyHome();
        ASSERT_TRUE(launchForStage(kind, 3));
        DGLevelSelectionLandScene* land = enterFirstLand();
        ASSERT_NE(land, nullptr);
        steps(1);
        DGSpotStageScene::setNextStageSeed(seed_);
        tapNode(land->layer()->levelItem(1));
        ASSERT_TRUE(stepUntil([&] { return stageLayer() != nullptr; }, 3));
        Layer* layer = stageLayer();
        EXPECT_EQ(layer->currentLevelIndex(), 1);
        EXPECT_EQ(DGSpotStageScene::lastStageSeed(), seed_);

        // Every normal picture, each difference tapped on the left picture.
        const int pictures = DGStage::normalPictureCount(1);
        ASSERT_EQ(autoplay({}, pictures), pictures);
        EXPECT_EQ(layer->stageStatus(), kDGStageStatusToBoss);
        EXPECT_EQ(layer->currentLevelCarrotScore(), 500 * pictures);

        // The boss intro, Continue, and the boss picture.
        ASSERT_TRUE(stepUntil([&] { return buttonOf(Layer::kTagBossContinue) != nullptr; }, 20));
        EXPECT_NE(layer->getChildByTag(kTagTheBoss), nullptr);
        steps(1.5f);
        // On the phone the words drawn into the intro's art read 10 points or more.
        if (kind != OWDeviceKind::Tablet) owtest::expectReadableArtWords(layer, owtest::bundleManifest(DG_BUNDLE_MANIFEST), "boss intro");
        tapNode(buttonOf(Layer::kTagBossContinue));
        ASSERT_TRUE(waitForPlay());
        EXPECT_EQ(layer->gameModelStatus(), kModelBossPicture);
        dgtest::expectPictureCounter(layer, layer->spotStageBatchNode(), 1, 1, "BossTitle.png");
        frame("main_road", std::string(isTablet() ? "tablet" : "phone") + "-boss");
        EXPECT_TRUE(playRubBoss());

        // The pass panel once its count is over, and Next.
        ASSERT_TRUE(stepUntil([&] { return buttonOf(kTagPassNext) != nullptr; }, 30));
        EXPECT_EQ(layer->stageStatus(), kDGStageStatusPassed);
        steps(1.5f);
        const int32_t finalScore = layer->currentLevelCarrotScore();
        const int32_t stars = layer->getStarCount(1);
        EXPECT_GT(finalScore, 500 * (pictures + 1));
        tapNode(buttonOf(kTagPassNext));
        ASSERT_TRUE(waitForPlay(20));
        EXPECT_EQ(layer->currentLevelIndex(), 2);
        EXPECT_EQ(layer->currentStageIndex(), 0);
        EXPECT_EQ(layer->gameModelStatus(), kModelNormalPicture);
        EXPECT_EQ(layer->spotIndexArray().size(), 5u);

        // What the disk holds: level 1 passed with its record, level 2 open.
        const dgtest::ProfileFile f = dgtest::readProfileFile(DGUserProfileDoc::profilePath());
        EXPECT_EQ(f.bestScore(1), finalScore);
        EXPECT_EQ(f.stars(1), stars);
        EXPECT_GE(stars, 1);
        EXPECT_EQ(f.stageProgress(1), -1) << "nothing left unfinished in level 1";
        EXPECT_FALSE(f.locked(2));
        EXPECT_EQ(f.bestScore(2), 0);
        EXPECT_TRUE(f.locked(3));
    }
}

}  // namespace
