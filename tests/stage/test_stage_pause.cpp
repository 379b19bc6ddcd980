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
#include "dg_art_lettering_checks.h"
#include "ow_test_screen_checks.h"
#include "stage_autoplayer.h"
#include "stage_layout_checks.h"

#include <SDL2/SDL_keycode.h>

namespace {

using Layer = DGSpotStageLayer;

// The help page's Back stands off the page's wooden frame: on the picture
// inside it, 4 points from its inner line, or off the page altogether.
void expectBackOffThePagesFrame(OWNode* page, OWNode* back, const std::string& where) {
    ASSERT_TRUE(page && back) << where;
    const CGRect box = dgtest::drawnWindowRect(back);
    if (!CGRectIntersectsRect(box, owtest::worldRect(page))) return;
    int frames = 0;
    for (const owtest::DrawnArtFrame& f : owtest::drawnArtFrames(page, owtest::bundleManifest(DG_BUNDLE_MANIFEST))) {
        if (f.sprite != page) continue;
        ++frames;
        owtest::expectAirToFrame(f.windowRect, f.radius, box, 4.f, where + ": the help page's Back on " + f.what);
    }
    EXPECT_EQ(frames, 1) << where << ": the help page's frame";
}

class StagePause : public dgtest::StageAutoplayTest {
protected:
    void TearDown() override {
        dgSetQuickAlertPresenter(nullptr);
        StageAutoplayTest::TearDown();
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
    // Steps until play has begun ("Go" over, the leaves away).
    bool enterPlay(Layer* layer) {
        if (!waitForPlay()) return false;
        steps(0.5f);
        return layer->hasBeenEnterSpotStageNow() && inPlay();
    }
    // Pauses as the pause button would once the stage plays (play types
    // whose play is not built yet pause where they stand) and steps until
    // the menu is up.
    bool pauseMenu(Layer* layer) {
        stepUntil([this] { return inPlay(); }, 6.0f);
        layer->handlePauseWorksAfterUserPressPauseOrCamera(1);
        return waitForMenu(layer);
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
    std::vector<std::pair<std::string, CGPoint>> backOnThePage;  // each device's help Back, as shares of the page
    for (OWDeviceKind kind : {OWDeviceKind::Tablet, OWDeviceKind::Phone, OWDeviceKind::PhoneHD}) {
        const std::string name = UIDevice::nameOfDeviceKind(kind);
        SCOPED_TRACE(name);
        ASSERT_TRUE(launch(kind));
        Layer* layer = runStage(3, kDGPlayTypeClassic);
        ASSERT_NE(layer, nullptr);
        ASSERT_TRUE(pauseMenu(layer));
        frame("stage_pause", "pause_menu_" + name);
        const bool phone = kind != OWDeviceKind::Tablet;
        // On the phones the words drawn into the menu's art read 10 points or more.
        if (phone) owtest::expectReadableArtWords(director->runningScene(), owtest::bundleManifest(DG_BUNDLE_MANIFEST), "pause menu " + name);
        // Continue, Back and Help carry their words at one size; the words
        // on the "Paused" board keep air to its frame.
        owtest::expectButtonsOneWordSize(director->runningScene(), owtest::bundleManifest(DG_BUNDLE_MANIFEST),
                                         {item(layer, Layer::kTagPauseContinue), item(layer, Layer::kTagPauseBack),
                                          item(layer, Layer::kTagPauseHelp)},
                                         "pause menu " + name);
        owtest::expectContentKeepsAirToItsFrame(director->runningScene(), owtest::bundleManifest(DG_BUNDLE_MANIFEST),
                                                "pause menu " + name, {}, {"Paused.png"});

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
        // The page at its place: the window's middle (pixels), moved by
        // (25, 40) on the double-density phone and (265, 200) on the small
        // one, 1.2 times as large on phones. The back button stands at one
        // place of the page on every device: its middle where the
        // double-density phone has it (at (113, 75) moved by (-8, 42)), a
        // share of the page's width and height from its lower left corner.
        {
            const CGSize win = director->winSizeInPixels();
            const bool tablet = kind == OWDeviceKind::Tablet, hd = kind == OWDeviceKind::PhoneHD;
            const CGPoint pageAt = CGPointMake(win.width / 2 + (tablet ? 0 : hd ? 25 : 265),
                                               win.height / 2 + (tablet ? 0 : hd ? 40 : 200));
            const CGPoint p = dgtest::layoutPixels(layer, page->parent(), page->position());
            EXPECT_NEAR(p.x, pageAt.x, 0.5f);
            EXPECT_NEAR(p.y, pageAt.y, 0.5f);
            EXPECT_NEAR(page->scale(), tablet ? 1.0f : 1.2f, 0.001f);
            const CGRect pb = screenBox(page), bb = screenBox(back);
            const CGPoint share = CGPointMake((CGRectGetMidX(bb) - pb.origin.x) / pb.size.width,
                                              (CGRectGetMidY(bb) - pb.origin.y) / pb.size.height);
            backOnThePage.emplace_back(name, share);
            EXPECT_TRUE(CGRectContainsRect(pb, bb)) << "the help page's Back hangs off the page";
            // The page's frame shows whole: the page stands a few points
            // clear of the window's edges (the bottom one above all).
            const CGRect box = screenBox(page);
            const CGSize w = director->winSize();
            EXPECT_GE(box.origin.y, 4.0f) << "the page's foot at " << box.origin.y;
            EXPECT_GE(box.origin.x, 4.0f);
            EXPECT_LE(box.origin.x + box.size.width, w.width - 4.0f);
            EXPECT_LE(box.origin.y + box.size.height, w.height - 4.0f);
        }
        owtest::expectControlsApartAndInside(director->runningScene(), "help " + name);
        // The help page's Back keeps air to the clock's digits under it (the
        // layer's tag 53), where the page leaves them showing.
        if (OWNode* digits = child(layer, 53); digits && digits->visible()) {
            EXPECT_GE(owtest::inkAir(owtest::inkOf({back}), owtest::inkOf({digits})), 4.0f)
                << "the help page's Back butts against the clock's digits";
        }
        expectBackOffThePagesFrame(page, back, "help " + name);
        if (phone) owtest::expectReadableArtWords(director->runningScene(), owtest::bundleManifest(DG_BUNDLE_MANIFEST), "help " + name);
        frame("stage_pause", "help_classic_" + name);
    }
    // The help page's Back at one place of the page on every device.
    ASSERT_EQ(backOnThePage.size(), 3u);
    for (const auto& [device, share] : backOnThePage) {
        EXPECT_NEAR(share.x, backOnThePage.back().second.x, 0.005f) << device << ": the help page's Back elsewhere on the page";
        EXPECT_NEAR(share.y, backOnThePage.back().second.y, 0.005f) << device << ": the help page's Back elsewhere on the page";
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
    // Every page on a tablet; on the phones their own Zen page.
    for (OWDeviceKind kind : {OWDeviceKind::Tablet, OWDeviceKind::PhoneHD, OWDeviceKind::Phone}) {
        const bool tablet = kind == OWDeviceKind::Tablet;
        ASSERT_TRUE(launch(kind));
        for (const Case& c : cases) {
            if (!tablet && c.type != kDGPlayTypeZen) continue;
            const std::string page = tablet ? c.tablet : c.phone;
            SCOPED_TRACE(std::string(UIDevice::nameOfDeviceKind(kind)) + " " + page);
            Layer* layer = runStage(c.level, c.type);
            ASSERT_NE(layer, nullptr);
            ASSERT_TRUE(pauseMenu(layer));
            layer->helpSelectedCallback(item(layer, Layer::kTagPauseHelp));
            steps(1.0f);
            EXPECT_EQ(layer->currentHelpImageName(), page);
            ASSERT_NE(child(layer, Layer::kTagHelpPage), nullptr);
            EXPECT_NE(OWTextureCache::sharedTextureCache()->textureForKey(page), nullptr);
            // The page shows whole, its frame a few points clear of the window's edges.
            {
                const CGRect box = screenBox(child(layer, Layer::kTagHelpPage));
                const CGSize w = director->winSize();
                EXPECT_GE(box.origin.x, 4.0f) << box.origin.x;
                EXPECT_GE(box.origin.y, 4.0f) << box.origin.y;
                EXPECT_LE(box.origin.x + box.size.width, w.width - 4.0f) << box.size.width;
                EXPECT_LE(box.origin.y + box.size.height, w.height - 4.0f) << box.size.height;
            }
            // The menu under the page takes no touches while the page is up.
            for (int tag = Layer::kTagPauseContinue; tag <= Layer::kTagSoundSwitch; ++tag)
                EXPECT_FALSE(menuTouchable(layer, tag)) << tag;
            // Nothing of the pause menu shows through or beside the page: the
            // switches it would cut are away while it shows.
            for (int tag : {Layer::kTagMusicSwitch, Layer::kTagSoundSwitch}) {
                ASSERT_NE(child(layer, tag), nullptr) << tag;
                EXPECT_FALSE(child(layer, tag)->visible()) << tag;
            }
            owtest::expectControlsApartAndInside(director->runningScene(), "help " + page);
            expectBackOffThePagesFrame(child(layer, Layer::kTagHelpPage), drawn(layer, Layer::kTagHelpBack), "help " + page);
            frame("stage_pause", std::string("help_") + UIDevice::nameOfDeviceKind(kind) + "_" + page);

            tapNode(item(layer, Layer::kTagHelpBack));
            EXPECT_EQ(child(layer, Layer::kTagHelpBack), nullptr);
            steps(0.5f);
            EXPECT_EQ(child(layer, Layer::kTagHelpPage), nullptr);
            EXPECT_EQ(OWTextureCache::sharedTextureCache()->textureForKey(page), nullptr);
            for (int tag = Layer::kTagPauseContinue; tag <= Layer::kTagSoundSwitch; ++tag)
                EXPECT_TRUE(menuTouchable(layer, tag)) << tag;
            for (int tag : {Layer::kTagMusicSwitch, Layer::kTagSoundSwitch}) EXPECT_TRUE(child(layer, tag)->visible()) << tag;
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
        ASSERT_TRUE(pauseMenu(layer));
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
    ASSERT_TRUE(pauseMenu(layer));
    tapNode(item(layer, Layer::kTagMusicSwitch));
    EXPECT_EQ(d->isGameMusicOn(), !music);
    EXPECT_EQ(profile()->isGameMusicOn(), !music);
    tapNode(item(layer, Layer::kTagSoundSwitch));
    EXPECT_EQ(d->isGameSoundOn(), !sound);
    const dgtest::ProfileFile file = dgtest::readProfileFile(DGUserProfileDoc::profilePath());
    EXPECT_EQ(file.flag("MCMusicStatus"), !music);
    EXPECT_EQ(file.flag("MCSoundStatus"), !sound);
}

// ---------------------------------------------------------------- in play, Esc

TEST_F(StagePause, ThePauseButtonFreezesClosesTheLeavesShowsTheMenuAndContinueGoesBackIntoPlay) {
    ASSERT_TRUE(launch(OWDeviceKind::Tablet));
    Layer* layer = runStage(3, kDGPlayTypeClassic);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(enterPlay(layer));
    ASSERT_TRUE(menuTouchable(layer, Layer::kTagPause));

    tapNode(item(layer, Layer::kTagPause));
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusPaused);
    EXPECT_TRUE(layer->hasBeenHandledPause());
    EXPECT_TRUE(layer->isFrozen());
    EXPECT_FALSE(menuTouchable(layer, Layer::kTagPause));
    EXPECT_FALSE(menuTouchable(layer, Layer::kTagCamera));
    for (int side : {layer->currentLeftSpotLayerTag(), layer->currentRightSpotLayerTag()})
        EXPECT_FALSE(dynamic_cast<OWLayer*>(child(layer, side))->isTouchEnabled());
    EXPECT_EQ(child(layer, Layer::kTagPausedTitle), nullptr);  // the leaves close first
    // The clock stands while paused.
    const int clock = static_cast<int>(layer->timer());
    ASSERT_TRUE(waitForMenu(layer));
    steps(3.0f);
    EXPECT_EQ(static_cast<int>(layer->timer()), clock);
    EXPECT_TRUE(layer->isLeavesClosed());
    for (int tag = Layer::kTagPausedTitle; tag <= Layer::kTagSoundSwitch; ++tag)
        EXPECT_NE(child(layer, tag), nullptr) << tag;
    // A second pause while paused changes nothing.
    layer->pauseButtonCallback(nullptr);
    EXPECT_EQ(layer->pauseType(), 1);
    steps(1.0f);
    EXPECT_TRUE(buttonReady(layer, Layer::kTagPauseContinue));

    tapNode(item(layer, Layer::kTagPauseContinue));
    EXPECT_FALSE(item(layer, Layer::kTagPauseContinue)->isEnabled());  // one press
    steps(1.5f);
    for (int tag = Layer::kTagPausedTitle; tag <= Layer::kTagSoundSwitch; ++tag)
        EXPECT_EQ(child(layer, tag), nullptr) << tag;
    EXPECT_FALSE(layer->isLeavesClosed());
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusPlaying);
    EXPECT_FALSE(layer->isFrozen());
    EXPECT_FALSE(layer->hasBeenHandledPause());
    EXPECT_TRUE(menuTouchable(layer, Layer::kTagPause));
    EXPECT_EQ(layer->pauseType(), 1);
    // The clock goes on, and a difference can be found.
    steps(2.0f);
    EXPECT_GE(static_cast<int>(layer->timer()), clock + 1);
    const size_t left = layer->spotIndexArray().size();
    tapSpot(layer->spotIndexArray().front());
    step();
    EXPECT_EQ(layer->spotIndexArray().size(), left - 1);
}

TEST_F(StagePause, EscPausesClosesTheHelpPageAndContinuesButADialogTakesItFirst) {
    ASSERT_TRUE(launch(OWDeviceKind::Tablet));
    Layer* layer = runStage(3, kDGPlayTypeClassic);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(enterPlay(layer));

    pressEsc();
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusPaused);
    pressEsc();  // on its way: nothing more
    ASSERT_TRUE(waitForMenu(layer));
    layer->helpSelectedCallback(item(layer, Layer::kTagPauseHelp));
    steps(1.0f);
    pressEsc();  // closes the page, the pause stays
    steps(0.5f);
    EXPECT_EQ(child(layer, Layer::kTagHelpPage), nullptr);
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusPaused);

    // A dialog answers Esc before the stage does.
    UIAlertView* alert = UIAlertView::alertWithTitle("Title", "Message", nullptr, "OK");
    ASSERT_NE(alert, nullptr);
    alert->show();
    pressEsc();
    steps(0.5f);
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusPaused);
    EXPECT_NE(child(layer, Layer::kTagPauseContinue), nullptr);

    pressEsc();
    steps(1.5f);
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusPlaying);
    EXPECT_FALSE(layer->isFrozen());
    EXPECT_EQ(child(layer, Layer::kTagPausedTitle), nullptr);
}

// Becoming active opens the pause menu of a stage in play, once; not of a
// stage still loading, nor while the Classic pause panel is up between
// pictures. During the slide to the next picture the title and switches
// come at once and Continue, Back and Help when the slide is over.
TEST_F(StagePause, BecomingActiveOpensThePauseMenuOfAStageInPlay) {
    ASSERT_TRUE(launch(OWDeviceKind::Tablet));
    Layer* layer = runStage(3, kDGPlayTypeClassic);
    ASSERT_NE(layer, nullptr);
    app()->resignActive();
    app()->becomeActive();
    EXPECT_FALSE(layer->hasBeenHandledPause());  // before play

    ASSERT_TRUE(enterPlay(layer));
    app()->resignActive();
    EXPECT_TRUE(director->isPaused());
    app()->becomeActive();
    EXPECT_FALSE(director->isPaused());
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusPaused);
    EXPECT_EQ(layer->pauseType(), 1);
    ASSERT_TRUE(waitForMenu(layer));
    app()->resignActive();
    app()->becomeActive();
    steps(1.0f);
    int titles = 0;
    for (size_t i = 0; i < layer->children()->count(); ++i)
        titles += static_cast<OWNode*>(layer->children()->objectAtIndex(i))->tag() == Layer::kTagPausedTitle;
    EXPECT_EQ(titles, 1);
    layer->resumeSelectedCallback(item(layer, Layer::kTagPauseContinue));

    // The picture found: its pause panel takes the return.
    ASSERT_TRUE(waitForPlay());
    findRemaining();
    ASSERT_TRUE(stepUntil([&] { return child(layer, Layer::kTagClassicPanelNext) != nullptr; }, 5));
    app()->resignActive();
    app()->becomeActive();
    EXPECT_FALSE(layer->hasBeenHandledPause());
    EXPECT_EQ(child(layer, Layer::kTagPausedTitle), nullptr);

    // Next: the slide begins (status 3, the transition running); the return comes then.
    ASSERT_TRUE(pressPanelButton(kTagPanelNext));
    ASSERT_TRUE(stepUntil([&] { return layer->stageStatus() == kDGStageStatusPlaying; }, 5));
    ASSERT_FALSE(layer->transitionAnimOver());
    app()->resignActive();
    app()->becomeActive();
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusPaused);
    ASSERT_TRUE(stepUntil([&] { return child(layer, Layer::kTagPausedTitle) != nullptr; }, 2));
    EXPECT_FALSE(layer->transitionAnimOver());
    EXPECT_NE(child(layer, Layer::kTagMusicSwitch), nullptr);
    EXPECT_NE(child(layer, Layer::kTagSoundSwitch), nullptr);
    for (int tag : {Layer::kTagPauseContinue, Layer::kTagPauseBack, Layer::kTagPauseHelp})
        EXPECT_EQ(child(layer, tag), nullptr) << tag;
    ASSERT_TRUE(stepUntil([&] { return layer->transitionAnimOver(); }, 2));
    step();
    for (int tag : {Layer::kTagPauseContinue, Layer::kTagPauseBack, Layer::kTagPauseHelp})
        EXPECT_NE(child(layer, tag), nullptr) << tag;
    // Continue plays the new picture.
    ASSERT_TRUE(waitForMenu(layer));
    tapNode(item(layer, Layer::kTagPauseContinue));
    EXPECT_TRUE(waitForPlay());
    EXPECT_EQ(layer->currentStageIndex(), 1);
}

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
                   Case{kDGStageStatusPlaying, true, true, false}, Case{kDGStageStatusPaused, true, true, false},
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
