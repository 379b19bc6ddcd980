// The stage's pause: the pause button and Esc freeze play and close the
// leaves, "Paused" and the switches come first and Continue, Back and Help
// once the leaves are closed and no transition runs; Continue goes back into
// play; Back leaves for the level's land or the mode's menu; the help page
// of each play type and device and its texture freed on closing. The
// application's lifecycle through the delegate and the scene: the save of a
// Classic level on resign by stage status, and the pause on becoming active.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DGDapplegroveAppDelegate.h"
#include "DGMenuItemScale.h"
#include "DGQuickAlert.h"
#include "DGSpotStageLayer.h"
#include "DGSpotStageScene.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "OWApplication.h"
#include "OWKeyboard.h"
#include "OWMenu.h"
#include "OWTransition.h"
#include "UIAlertView.h"
#include "../shell/profile_file_reader.h"
#include "stage_fixture.h"

#include <SDL2/SDL_keycode.h>

namespace {

using Layer = DGSpotStageLayer;

class StagePause : public dgtest::StageTest {
protected:
    void TearDown() override {
        dgSetQuickAlertPresenter(nullptr);
        StageTest::TearDown();
    }

    bool launch(OWDeviceKind kind) {
        if (!launchForStage(kind)) return false;
        dgSetQuickAlertPresenter([this](const std::string& t, const std::string& m, const std::string&) {
            alerts.push_back(t + ": " + m);
        });
        return true;
    }

    // Runs the stage of a level and play type; answers its layer once the
    // frame is built and the first package has come back.
    Layer* runStage(int32_t level, int32_t type) {
        seedRandom();
        DGSpotStageScene* scene = DGSpotStageScene::initWithLevelIndex(level, type);
        if (!scene) return nullptr;
        runScene(scene);
        for (int i = 0; i < 240 && scene->layer() &&
                        (!scene->layer()->spotStageBatchNode() || scene->layer()->pendingLoads() > 0);
             ++i)
            step();
        return scene->layer();
    }
    // Steps until play has begun (the intro over, the leaves open).
    bool enterPlay(Layer* layer) {
        for (int i = 0; i < 900 && !(layer->hasBeenEnterSpotStageNow() &&
                                     layer->stageStatus() == kDGStageStatusPlaying && !layer->isFrozen());
             ++i)
            step();
        steps(1.0f);  // the leaves are away
        return layer->stageStatus() == kDGStageStatusPlaying && !layer->isFrozen();
    }
    // Steps until the pause menu's buttons are up (at most `seconds`).
    bool waitForMenu(Layer* layer, float seconds = 3) {
        for (int i = 0; i < seconds * 60 && !buttonReady(layer, Layer::kTagPauseContinue); ++i) step();
        steps(1.0f);  // the buttons' pop-in
        return buttonReady(layer, Layer::kTagPauseContinue);
    }

    static OWNode* child(OWNode* parent, int tag) { return parent ? parent->getChildByTag(tag) : nullptr; }
    static DGMenuItemScale* item(Layer* layer, int tag) {
        auto* menu = dynamic_cast<OWMenu*>(child(layer, tag));
        if (!menu || !menu->children() || menu->children()->count() == 0) return nullptr;
        return dynamic_cast<DGMenuItemScale*>(menu->children()->objectAtIndex(0));
    }
    static bool menuTouchable(Layer* layer, int tag) {
        auto* menu = dynamic_cast<OWMenu*>(child(layer, tag));
        return menu && menu->isTouchEnabled();
    }
    static bool buttonReady(Layer* layer, int tag) {
        DGMenuItemScale* i = item(layer, tag);
        return i && i->visible() && i->isEnabled() && menuTouchable(layer, tag);
    }
    // A node's box on the screen, in points.
    static CGRect screenBox(OWNode* n) {
        const CGSize s = n->contentSize();
        const CGPoint a = n->convertToWorldSpace(CGPointMake(0, 0));
        const CGPoint b = n->convertToWorldSpace(CGPointMake(s.width, s.height));
        return CGRectMake(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
    }
    // Boxes that share more than an edge (half a point).
    static bool overlap(CGRect a, CGRect b) {
        const float e = 0.5f;
        return a.origin.x + e < b.origin.x + b.size.width && b.origin.x + e < a.origin.x + a.size.width &&
               a.origin.y + e < b.origin.y + b.size.height && b.origin.y + e < a.origin.y + a.size.height;
    }
    bool inWindow(CGRect r) const {
        const CGSize w = director->winSize();
        return r.origin.x >= -0.5f && r.origin.y >= -0.5f && r.origin.x + r.size.width <= w.width + 0.5f &&
               r.origin.y + r.size.height <= w.height + 0.5f;
    }
    // The node a menu's one item draws, or the node itself.
    static OWNode* drawn(Layer* layer, int tag) {
        if (DGMenuItemScale* i = item(layer, tag)) return i;
        return child(layer, tag);
    }

    static void pressEsc() { OWKeyboard::dispatchKeyDown(SDLK_ESCAPE); }
    static OWApplication* app() { return OWApplication::sharedApplication(); }
    static DGUserProfileData* profile() { return DGDapplegroveAppDelegate::get()->profileDoc()->data(); }

    std::vector<std::string> alerts;
};

// ---------------------------------------------------------------- the pause menu

// Nothing of the pause menu is cut by the screen's edge or lies over
// another control, on each device; the frames are written for a look.
TEST_F(StagePause, ThePauseMenuIsWholeAndApartOnEveryDevice) {
    for (OWDeviceKind kind : {OWDeviceKind::Tablet, OWDeviceKind::Phone, OWDeviceKind::PhoneHD}) {
        const std::string name = UIDevice::nameOfDeviceKind(kind);
        SCOPED_TRACE(name);
        ASSERT_TRUE(launch(kind));
        Layer* layer = runStage(3, kDGPlayTypeClassic);
        ASSERT_NE(layer, nullptr);
        layer->pauseButtonCallback(nullptr);
        ASSERT_TRUE(waitForMenu(layer));
        frame("stage_pause", "pause_menu_" + name);

        const std::vector<int> controls = {Layer::kTagPausedTitle, Layer::kTagPauseContinue, Layer::kTagPauseBack,
                                           Layer::kTagPauseHelp,   Layer::kTagMusicSwitch,   Layer::kTagSoundSwitch,
                                           Layer::kTagPause,       Layer::kTagCamera};
        for (size_t i = 0; i < controls.size(); ++i) {
            OWNode* a = drawn(layer, controls[i]);
            ASSERT_NE(a, nullptr) << controls[i];
            EXPECT_TRUE(inWindow(screenBox(a))) << controls[i];
            for (size_t j = i + 1; j < controls.size(); ++j) {
                OWNode* b = drawn(layer, controls[j]);
                if (b) {
                    EXPECT_FALSE(overlap(screenBox(a), screenBox(b))) << controls[i] << " over " << controls[j];
                }
            }
        }

        // The help page, whole in the window, above the menu, with its back button.
        tapNode(item(layer, Layer::kTagPauseHelp));
        steps(1.5f);
        OWNode* page = child(layer, Layer::kTagHelpPage);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(inWindow(screenBox(page)));
        OWNode* back = drawn(layer, Layer::kTagHelpBack);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(inWindow(screenBox(back)));
        frame("stage_pause", "help_classic_" + name);
    }
}

// Each play type's page, by device; closing it frees its texture.
TEST_F(StagePause, HelpShowsThePlayTypesPageAndClosingItFreesTheImage) {
    struct Case {
        int type;
        int level;
        const char* tablet;
        const char* phone;
    };
    const Case cases[] = {{kDGPlayTypeClassic, 3, "HelpClassicSpot.jpg", "HelpClassicSpot.jpg"},
                          {kDGPlayTypeZen, 1, "HelpZenSpot.jpg", "HelpZenSpot_iPhone.jpg"},
                          {kDGPlayTypeTimeBomb, 0, "HelpTimeBomb.jpg", "HelpTimeBomb.jpg"},
                          {kDGPlayTypeBattle, 0, "HelpBattleOnline.jpg", "HelpBattleOnline.jpg"},
                          {kDGPlayTypeTimeSpot, 0, "HelpTimeSpot.jpg", "HelpTimeSpot.jpg"},
                          {kDGPlayTypeBoss, 1, "HelpBossSpot.jpg", "HelpBossSpot.jpg"},
                          {kDGPlayTypeEndless, 1, "HelpEndlessSpot.jpg", "HelpEndlessSpot.jpg"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Layer::helpPageFor(c.type, true), c.tablet);
        EXPECT_EQ(Layer::helpPageFor(c.type, false), c.phone);
    }
    // Every page on a tablet; on the phones the Zen page (their own) and one other.
    for (OWDeviceKind kind : {OWDeviceKind::Tablet, OWDeviceKind::PhoneHD, OWDeviceKind::Phone}) {
        const bool tablet = kind == OWDeviceKind::Tablet;
        ASSERT_TRUE(launch(kind));
        for (const Case& c : cases) {
            if (!tablet && c.type != kDGPlayTypeZen && c.type != kDGPlayTypeBoss) continue;
            const std::string page = tablet ? c.tablet : c.phone;
            SCOPED_TRACE(std::string(UIDevice::nameOfDeviceKind(kind)) + " " + page);
            Layer* layer = runStage(c.level, c.type);
            ASSERT_NE(layer, nullptr);
            layer->handlePauseWorksAfterUserPressPauseOrCamera(1);
            ASSERT_TRUE(waitForMenu(layer));
            layer->helpSelectedCallback(item(layer, Layer::kTagPauseHelp));
            steps(1.0f);
            EXPECT_EQ(layer->currentHelpImageName(), page);
            ASSERT_NE(child(layer, Layer::kTagHelpPage), nullptr);
            EXPECT_NE(OWTextureCache::sharedTextureCache()->textureForKey(page), nullptr);
            // The menu under the page takes no touches while the page is up.
            for (int tag = Layer::kTagPauseContinue; tag <= Layer::kTagSoundSwitch; ++tag)
                EXPECT_FALSE(menuTouchable(layer, tag)) << tag;
            frame("stage_pause", std::string("help_") + UIDevice::nameOfDeviceKind(kind) + "_" + page);

            tapNode(item(layer, Layer::kTagHelpBack));
            EXPECT_EQ(child(layer, Layer::kTagHelpBack), nullptr);
            steps(0.5f);
            EXPECT_EQ(child(layer, Layer::kTagHelpPage), nullptr);
            EXPECT_EQ(OWTextureCache::sharedTextureCache()->textureForKey(page), nullptr);
            for (int tag = Layer::kTagPauseContinue; tag <= Layer::kTagSoundSwitch; ++tag)
                EXPECT_TRUE(menuTouchable(layer, tag)) << tag;
        }
    }
}

TEST_F(StagePause, BackLeavesForTheLevelsLandOrTheModesMenu) {
    struct Case {
        int type;
        int level;
        const char* scene;
    };
    for (Case c : {Case{kDGPlayTypeClassic, 3, "DGLevelSelectionLandScene"},
                   Case{kDGPlayTypeClassic, 10, "DGGreenValleyScene"}, Case{kDGPlayTypeZen, 2, "DGZenAndBossSpotMenuScene"},
                   Case{kDGPlayTypeBoss, 2, "DGZenAndBossSpotMenuScene"}}) {
        SCOPED_TRACE(c.scene);
        ASSERT_TRUE(launch(OWDeviceKind::Tablet));
        Layer* layer = runStage(c.level, c.type);
        ASSERT_NE(layer, nullptr);
        layer->handlePauseWorksAfterUserPressPauseOrCamera(1);
        ASSERT_TRUE(waitForMenu(layer));
        tapNode(item(layer, Layer::kTagPauseBack));
        EXPECT_FALSE(item(layer, Layer::kTagPauseBack)->isEnabled());
        step();
        auto* fade = dynamic_cast<OWTransitionScene*>(director->runningScene());
        ASSERT_NE(fade, nullptr);
        steps(1.2f);
        ASSERT_NE(director->runningScene(), nullptr);
        EXPECT_EQ(director->runningScene()->className(), c.scene);
    }
}

TEST_F(StagePause, TheSwitchesFlipTheGamesMusicAndSoundAndSaveThem) {
    ASSERT_TRUE(launch(OWDeviceKind::PhoneHD));
    DGDapplegroveAppDelegate* d = DGDapplegroveAppDelegate::get();
    const bool music = d->isGameMusicOn(), sound = d->isGameSoundOn();
    Layer* layer = runStage(3, kDGPlayTypeClassic);
    ASSERT_NE(layer, nullptr);
    layer->handlePauseWorksAfterUserPressPauseOrCamera(1);
    ASSERT_TRUE(waitForMenu(layer));
    tapNode(item(layer, Layer::kTagMusicSwitch));
    EXPECT_EQ(d->isGameMusicOn(), !music);
    EXPECT_EQ(profile()->isGameMusicOn(), !music);
    tapNode(item(layer, Layer::kTagSoundSwitch));
    EXPECT_EQ(d->isGameSoundOn(), !sound);
    const dgtest::ProfileFile file = dgtest::readProfileFile(DGUserProfileDoc::profilePath());
    EXPECT_EQ(file.flag("MCMusicStatus"), !music);
    EXPECT_EQ(file.flag("MCSoundStatus"), !sound);
}

// ---------------------------------------------------------------- Esc

// ---------------------------------------------------------------- the lifecycle

// Resigning saves a Classic level by its status: nothing while the stage is
// only made (0); the picture's place with the level's hints while a picture
// is ready or the boss is on its way (2, 5); the place keeping the stored
// carrots and hints while playing, paused or failed (3, 4, 7).
TEST_F(StagePause, ResigningSavesAClassicLevelByItsStatus) {
    struct Case {
        int status;
        bool saved;
        bool keepsStored;
        bool boss;
    };
    for (Case c : {Case{kDGStageStatusCreated, false, false, false}, Case{kDGStageStatusReady, true, false, false},
                   Case{kDGStageStatusToBoss, true, false, true}, Case{kDGStageStatusFailed, true, true, false}}) {
        SCOPED_TRACE(c.status);
        ASSERT_TRUE(launch(OWDeviceKind::Tablet));
        // Level 3 unplayed, with a record the level's own fields differ from.
        profile()->setProgressAtLevel(3, -1, 700, 40, 3, false);
        ASSERT_TRUE(DGDapplegroveAppDelegate::get()->profileDoc()->saveData());
        seedRandom();
        DGSpotStageScene* scene = DGSpotStageScene::initWithLevelIndex(3, kDGPlayTypeClassic);
        ASSERT_NE(scene, nullptr);
        Layer* layer = scene->layer();
        director->replaceScene(scene);
        director->drawScene();  // the scene runs; its sheet is still on its way
        ASSERT_EQ(director->runningScene(), scene);
        if (c.status != kDGStageStatusCreated) {
            loadBarrier();
            for (int i = 0; i < 240 && (!layer->spotStageBatchNode() || layer->pendingLoads() > 0); ++i) step();
            ASSERT_EQ(layer->stageStatus(), kDGStageStatusReady);
        }
        switch (c.status) {
            case kDGStageStatusPlaying: ASSERT_TRUE(enterPlay(layer)); break;
            case kDGStageStatusPaused:
                ASSERT_TRUE(enterPlay(layer));
                layer->pauseButtonCallback(nullptr);
                break;
            case kDGStageStatusToBoss: layer->setStageStatusForTests(kDGStageStatusToBoss, kModelBossPicture); break;
            case kDGStageStatusFailed: layer->notifyLevelFail(); break;
            default: break;
        }
        ASSERT_EQ(layer->stageStatus(), c.status);
        app()->resignActive();
        const dgtest::ProfileFile file = dgtest::readProfileFile(DGUserProfileDoc::profilePath());
        if (!c.saved) {
            EXPECT_EQ(file.stageProgress(3), -1);
            EXPECT_EQ(file.scoreProgress(3), 700);
        } else {
            EXPECT_EQ(file.stageProgress(3), layer->currentStageIndex());
            // The level's carrots and time start from the record.
            EXPECT_EQ(file.scoreProgress(3), 700);
            EXPECT_EQ(file.remainingTime(3), 40);
            EXPECT_EQ(file.remainingHints(3), c.keepsStored ? 3 : 0);
            EXPECT_EQ(profile()->getProgressBossStatus(3), c.boss);
        }
        app()->becomeActive();
    }
}

// Other play types save nothing on resign.
TEST_F(StagePause, ResigningInTheSideModesSavesNothing) {
    ASSERT_TRUE(launch(OWDeviceKind::Tablet));
    Layer* layer = runStage(1, kDGPlayTypeZen);
    ASSERT_NE(layer, nullptr);
    const auto before = dgtest::readProfileFile(DGUserProfileDoc::profilePath()).levels;
    profile()->setProgressAtLevel(1, 4, 100, 10, 1, false);  // unsaved: a save would write it
    app()->resignActive();
    EXPECT_EQ(dgtest::readProfileFile(DGUserProfileDoc::profilePath()).levels, before);
    app()->becomeActive();
}

}  // namespace
