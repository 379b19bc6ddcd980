// The tutorial of a player's first Classic level 1: when it shows, its three
// pages moved through with Next and Back (each page's title, picture and
// text, no old one left behind, the pictures sliding by a page's width), Back
// on the first page to the first land without a stage, Play building the
// stage and leaving no page, button or sheet behind, and a second play that
// opens without it. The pages are written as frames on tablet and phone-hd.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DGDapplegroveAppDelegate.h"
#include "DGSpotStageLayer.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "OWMenu.h"
#include "OWSpriteBatchNode.h"
#include "OWSpriteFrame.h"
#include "OWTransition.h"
#include "stage_autoplayer.h"
#include "stage_layout_checks.h"

namespace {

using Layer = DGSpotStageLayer;

TEST(StageTutorialRule, OnlyAPlayersFirstClassicLevelOneOpensOnTheTutorial) {
    struct Case {
        int32_t level, type, progress, stars;
        bool shows;
    };
    for (const Case& c : {Case{1, kDGPlayTypeClassic, -1, -1, true},
                          Case{1, kDGPlayTypeClassic, 0, -1, false},   // a game saved on its first picture
                          Case{1, kDGPlayTypeClassic, 3, -1, false},   // saved further on, or failed
                          Case{1, kDGPlayTypeClassic, -1, 0, false},   // passed once: its place is cleared again
                          Case{1, kDGPlayTypeClassic, -1, 3, false},
                          Case{2, kDGPlayTypeClassic, -1, -1, false},
                          Case{1, kDGPlayTypeZen, -1, -1, false},
                          Case{1, kDGPlayTypeBoss, -1, -1, false},
                          Case{1, kDGPlayTypeEndless, -1, -1, false}}) {
        std::vector<dgLevelStatus> records(16, dgLevelStatus::newLevel(false));
        OWRef<DGUserProfileData> data = OWRef<DGUserProfileData>::adopt(new DGUserProfileData);
        data->initWithUserData("x", 0, 1, 5, 0, records.data(), 16, true, true, true, true, 0, 0, 0, 1, 1, 2);
        data->setProgressAtLevel(c.level, c.progress, 0, 0, -1, false);
        data->setStarCountAtLevel(1, c.stars);
        EXPECT_EQ(Layer::shouldShowTutorial(data.get(), c.level, c.type), c.shows)
            << "level " << c.level << " type " << c.type << " progress " << c.progress << " stars " << c.stars;
    }
    EXPECT_FALSE(Layer::shouldShowTutorial(nullptr, 1, kDGPlayTypeClassic));
}

class StageTutorial : public dgtest::StageAutoplayTest {
protected:
    // Launches a new player on a device with level 1 never played.
    bool launchNewPlayer(OWDeviceKind kind) {
        quit();
        std::system(("rm -rf '" + home + "/data' '" + home + "/config' '" + home + "/state'").c_str());
        showTutorial_ = true;
        return launchForStage(kind);
    }
    // Opens level 1 and steps until the first page is up.
    Layer* openTutorial() {
        if (!openStage(1, kDGPlayTypeClassic)) return nullptr;
        Layer* layer = stageLayer();
        if (!layer) return nullptr;
        stepUntil([&] { return buttonOf(Layer::kTagTutorialForward) != nullptr; }, 2);
        return layer;
    }
    OWNode* page(Layer* layer, int base, int p) const {
        OWSpriteBatchNode* batch = layer->tutorialBatchNode();
        return batch ? batch->getChildByTag(base + p) : nullptr;
    }
    // The stage's children with a tag.
    static int childrenTagged(OWNode* parent, int tag) {
        int n = 0;
        if (OWArray* children = parent ? parent->children() : nullptr)
            for (size_t i = 0; i < children->count(); ++i)
                if (auto* c = dynamic_cast<OWNode*>(children->objectAtIndex(i)); c && c->tag() == tag) ++n;
        return n;
    }
    // Page p is the one shown, alone: its title, picture and text in place,
    // no other page's, one forward and one back button.
    void expectPage(Layer* layer, int p) {
        SCOPED_TRACE("page " + std::to_string(p));
        EXPECT_EQ(layer->currentTutorialIndex(), p);
        OWSpriteBatchNode* batch = layer->tutorialBatchNode();
        ASSERT_NE(batch, nullptr);
        for (int other = 1; other <= 3; ++other) {
            const bool shown = other == p;
            EXPECT_EQ(page(layer, Layer::kTagTutorialTitleBase, other) != nullptr, shown) << "title " << other;
            EXPECT_EQ(page(layer, Layer::kTagTutorialPictureBase, other) != nullptr, shown) << "picture " << other;
            EXPECT_EQ(page(layer, Layer::kTagTutorialTextBase, other) != nullptr, shown) << "text " << other;
        }
        // The backdrop and the page's three pieces, nothing sliding any more.
        EXPECT_EQ(batch->children()->count(), 4u);
        ASSERT_NE(page(layer, Layer::kTagTutorialBackdrop, 0), nullptr);
        OWNode* picture = page(layer, Layer::kTagTutorialPictureBase, p);
        ASSERT_NE(picture, nullptr);
        EXPECT_NEAR(picture->positionInPixels().y, 694, 0.5f);
        // The picture fills the screen from side to side (a phone's screen is
        // wider than the layout: no black bars at its sides).
        const dgtest::LayoutBox window = dgtest::windowBox(layer);
        const dgtest::LayoutBox drawn = dgtest::contentBox(layer, picture);
        EXPECT_NEAR(drawn.x0, window.x0, 1.0f);
        EXPECT_NEAR(drawn.x1, window.x1, 1.0f);
        // Its text and buttons stay inside the window.
        for (OWNode* n : {page(layer, Layer::kTagTutorialTitleBase, p), page(layer, Layer::kTagTutorialTextBase, p),
                          buttonOf(Layer::kTagTutorialForward), buttonOf(Layer::kTagTutorialBack)}) {
            ASSERT_NE(n, nullptr);
            EXPECT_TRUE(window.holds(dgtest::contentBox(layer, n))) << dgtest::contentBox(layer, n);
        }
        EXPECT_EQ(childrenTagged(layer, Layer::kTagTutorialForward), 1);
        EXPECT_EQ(childrenTagged(layer, Layer::kTagTutorialBack), 1);
        // The stage is not built under the pages.
        EXPECT_EQ(layer->spotStageBatchNode(), nullptr);
    }
    // Presses a tutorial button through the window.
    void press(int tag) {
        OWNode* button = buttonOf(tag);
        ASSERT_NE(button, nullptr);
        tapNode(button);
        step();
    }
};

TEST_F(StageTutorial, NextBackAndPlayMoveThroughThePagesOnEachDevice) {
    for (OWDeviceKind kind : {OWDeviceKind::Tablet, OWDeviceKind::PhoneHD, OWDeviceKind::Phone}) {
        const std::string device = UIDevice::nameOfDeviceKind(kind);
        SCOPED_TRACE(device);
        ASSERT_TRUE(launchNewPlayer(kind));
        OWRef<Layer> layer(openTutorial());
        ASSERT_NE(layer, nullptr);
        ASSERT_TRUE(layer->isTutorialDisplay());
        steps(0.5f);
        expectPage(layer.get(), 1);
        frame("stage-tutorial", device + "-page1");

        // Next: the picture of page 2 slides in from a page's width to the right.
        press(Layer::kTagTutorialForward);
        OWNode* incoming = page(layer.get(), Layer::kTagTutorialPictureBase, 2);
        ASSERT_NE(incoming, nullptr);
        const float width = UIDevice::currentDevice()->isTablet() ? 1024.0f : 1196.4479f;
        EXPECT_GT(incoming->positionInPixels().x, width * 0.5f);
        EXPECT_LE(incoming->positionInPixels().x, width + 0.5f);
        steps(0.25f);
        frame("stage-tutorial", device + "-sliding");
        steps(0.4f);
        expectPage(layer.get(), 2);
        frame("stage-tutorial", device + "-page2");

        // Back, then Next again: pages 1 and 2 with their own titles and texts.
        press(Layer::kTagTutorialBack);
        steps(0.6f);
        expectPage(layer.get(), 1);
        press(Layer::kTagTutorialForward);
        steps(0.6f);
        expectPage(layer.get(), 2);
        press(Layer::kTagTutorialForward);
        steps(0.6f);
        expectPage(layer.get(), 3);
        frame("stage-tutorial", device + "-page3");

        // Play: the frame is built, the pages fade and nothing of them stays.
        press(Layer::kTagTutorialForward);
        ASSERT_TRUE(stepUntil([&] { return layer->spotStageBatchNode() != nullptr; }, 2));
        steps(0.5f);
        EXPECT_FALSE(layer->isTutorialDisplay());
        EXPECT_EQ(layer->tutorialBatchNode(), nullptr);
        for (int tag : {Layer::kTagTutorialBatch, Layer::kTagTutorialForward, Layer::kTagTutorialBack})
            EXPECT_EQ(layer->getChildByTag(tag), nullptr) << tag;
        EXPECT_EQ(OWSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("Tutorial-1.png"), nullptr);
        const char* texture = UIDevice::currentDevice()->isTablet() ? "TutorialRes.png" : "TutorialRes_iPhone.png";
        EXPECT_EQ(OWTextureCache::sharedTextureCache()->textureForKey(texture), nullptr);
        // The level plays from its first picture.
        ASSERT_TRUE(waitForPlay());
        EXPECT_EQ(layer->currentStageIndex(), 0);
        frame("stage-tutorial", device + "-play");
    }
}

TEST_F(StageTutorial, BackOnTheFirstPageLeavesForTheFirstLandWithoutAStage) {
    ASSERT_TRUE(launchNewPlayer(OWDeviceKind::Tablet));
    OWRef<Layer> layer(openTutorial());
    ASSERT_NE(layer, nullptr);
    steps(0.5f);
    OWRef<OWMenuItem> back(dynamic_cast<OWMenuItem*>(buttonOf(Layer::kTagTutorialBack)));
    ASSERT_NE(back, nullptr);
    press(Layer::kTagTutorialBack);
    EXPECT_FALSE(back->isEnabled());
    ASSERT_NE(dynamic_cast<OWTransitionScene*>(director->runningScene()), nullptr);
    steps(1.2f);
    ASSERT_NE(director->runningScene(), nullptr);
    EXPECT_EQ(director->runningScene()->className(), "DGLevelSelectionLandScene");
    EXPECT_EQ(layer->spotStageBatchNode(), nullptr);
    EXPECT_EQ(layer->pendingLoads(), 0u);
    // Nothing was saved: the next visit opens on the tutorial again.
    EXPECT_TRUE(Layer::shouldShowTutorial(DGDapplegroveAppDelegate::get()->profileDoc()->data(), 1,
                                          kDGPlayTypeClassic));
}

TEST_F(StageTutorial, ANewPlayersLevelOnePassesThroughItAndASecondPlayDoesNot) {
    ASSERT_TRUE(launchNewPlayer(OWDeviceKind::Tablet));
    ASSERT_NE(openTutorial(), nullptr);
    steps(0.5f);
    for (int i = 0; i < 3; ++i) {
        press(Layer::kTagTutorialForward);
        steps(0.6f);
    }
    ASSERT_TRUE(waitForPlay());
    // The first picture played to the pause panel, then Back to the land.
    findRemaining();
    ASSERT_TRUE(pressPanelButton(kTagPanelBack));
    steps(1.2f);
    ASSERT_EQ(director->runningScene()->className(), "DGLevelSelectionLandScene");
    DGUserProfileData* data = DGDapplegroveAppDelegate::get()->profileDoc()->data();
    EXPECT_NE(data->getStageProgressAtLevel(1), -1);

    // Level 1 again: no tutorial, the game saved there offers itself.
    OWRef<DGSpotStageScene> again(DGSpotStageScene::initWithLevelIndex(1, kDGPlayTypeClassic));
    ASSERT_NE(again, nullptr);
    runScene(again.get());
    steps(0.5f);
    Layer* layer = again->layer();
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(layer->isTutorialDisplay());
    EXPECT_EQ(layer->getChildByTag(Layer::kTagTutorialBatch), nullptr);
    EXPECT_NE(layer->spotStageBatchNode(), nullptr);
    EXPECT_NE(layer->getChildByTag(Layer::kTagResumePlay), nullptr);
}

}  // namespace
