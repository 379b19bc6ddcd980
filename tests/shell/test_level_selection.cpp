// Both lands' level selections as the launched game shows them, reached from
// the main menu's land board: the nodes and their places for a new profile
// and one with progress (stars, locks, scores, the bunny, the arrow), on a
// tablet and on phones; taps through the window on levels, the Time Spot
// flower and its locked dialog, the Endless road, the rating button and back
// (back reaches the menu); the duck's walk and the flower's blink; the sheets
// purged when a land goes. Frames are written as PNG files for a look.
#include <gtest/gtest.h>

#include <GLES/gl.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "DGGreenValleyScene.h"
#include "DGLandRoad.h"
#include "DGLevelSelectionLandScene.h"
#include "DGMenuItemScale.h"
#include "DGMenuScene.h"
#include "DGOpenLink.h"
#include "DGSpotStageLayer.h"
#include "DGSpotStageScene.h"
#include "OWAnalytics.h"
#include "EAGLView.h"
#include "OWArray.h"
#include "OWDirectorIOS.h"
#include "OWLabelBMFont.h"
#include "OWLocalizedStrings.h"
#include "OWMenu.h"
#include "OWScheduler.h"
#include "OWSettings.h"
#include "OWSprite.h"
#include "OWSpriteFrame.h"
#include "OWTextureCache.h"
#include "OWTransition.h"
#include "Quillhaven.h"
#include "RootViewController.h"
#include "SNAudioManager.h"
#include "SNLongAudioSource.h"
#include "SimpleAudioEngine.h"
#include "land_map_checks.h"
#include "launched_menu_fixture.h"
#include "ow_test_images.h"
#include "ow_test_no_browser.h"
#include "ow_test_told_alerts.h"
#include "ow_test_node_rect.h"
#include "ow_test_screen_checks.h"

namespace {

using Land = DGLevelSelectionLandLayer;

class LevelSelection : public dgtest::LaunchedMenuTest {
protected:
    // Launches the game on the main menu with window input reaching the
    // application; `profileSetUp` then changes the profile.
    bool start(OWDeviceKind kind, const std::function<void(DGUserProfileData*)>& profileSetUp = nullptr) {
        if (!startOnMenu(kind, [] {})) return false;
        if (profileSetUp) profileSetUp(profile(delegate.get()));
        return true;
    }

    // Time passes in frames of 1/60 s: timers, actions, transitions, and the
    // main thread's tasks (the texture cache's answers).
    void run(float seconds) {
        for (float t = 0; t < seconds; t += 1.0f / 60) {
            OWRunLoop::mainRunLoop()->runOnce(0);
            OWScheduler::sharedScheduler()->tick(1.0f / 60);
            undrawnFrame();
        }
    }

    // From the menu through Play and the land board to a land, until its
    // screen is built. `second` picks the second land.
    template <class Scene>
    Scene* enterLand(bool second) {
        run(5.5f);  // the menu's intro
        auto* menu = dynamic_cast<DGMenuScene*>(director->runningScene());
        if (!menu) return nullptr;
        menuTap(CGPointMake(108, 277));  // Play
        run(0.15f);
        menuTap(second ? CGPointMake(745, 403) : CGPointMake(283, 403));
        Scene* scene = nullptr;
        for (int i = 0; i < 600 && !scene; ++i) {
            run(1.0f / 60);
            scene = dynamic_cast<Scene*>(director->runningScene());
        }
        // The land builds when its sheet arrives from the loader thread: wait
        // for the loader, not for the clock, so a busy machine changes nothing.
        for (int i = 0; i < 600 && scene && !scene->layer()->isBuilt(); ++i) {
            OWTextureCache::sharedTextureCache()->waitForLoaders();
            OWRunLoop::mainRunLoop()->runOnce(0.01);
            run(1.0f / 60);
        }
        return scene;
    }

    // Waits (at most 2 s) for the menu to be the running scene, then lets the
    // land go: answers whether the menu came.
    bool backOnTheMenu() {
        bool menu = false;
        for (int i = 0; i < 120 && !menu; ++i) {
            run(1.0f / 60);
            menu = dynamic_cast<DGMenuScene*>(director->runningScene()) != nullptr;
        }
        run(0.1f);
        OWAutoreleasePool::drainCurrent();
        return menu;
    }

    // Waits (at most 2 s) for the stage a level opened: answers it, or nullptr.
    DGSpotStageScene* stageOpened() {
        for (int i = 0; i < 240; ++i) {
            // The fade waits for the stage's frame from the loader thread.
            OWTextureCache::sharedTextureCache()->waitForLoaders();
            run(1.0f / 60);
            if (auto* stage = dynamic_cast<DGSpotStageScene*>(director->runningScene())) return stage;
        }
        return nullptr;
    }
    // Taps a level's button and answers whether its Classic stage opened.
    bool opensClassicStage(OWNode* item, int level) {
        tapNode(item);
        DGSpotStageScene* stage = stageOpened();
        return stage && stage->layer() && stage->layer()->currentLevelIndex() == level &&
               stage->layer()->gameType() == kDGPlayTypeClassic;
    }

    // A tap at a menu layout point (tablet pixels).
    void menuTap(CGPoint layout) {
        if (UIDevice::currentDevice()->isTablet()) return tap(layout);
        tap(CGPointMake((layout.x - 28) / 2, (layout.y - 40) / 2));
    }

    // A tap through the window at a GL point: down there, up at `upAt`.
    void tap(CGPoint glDown, CGPoint glUp = CGPointMake(-1e6f, 0)) {
        dragGL(glDown, glUp.x == -1e6f ? glDown : glUp, glUp.x == -1e6f ? 0 : 1);
    }
    void frame(const std::string& name) { LaunchedMenuTest::frame("level-selection", name); }

    // What the lands say on stderr while `act` runs.
    template <class F>
    static std::string said(F act) {
        ::testing::internal::CaptureStderr();
        act();
        return ::testing::internal::GetCapturedStderr();
    }

    static OWNode* child(OWNode* parent, int tag) { return parent ? parent->getChildByTag(tag) : nullptr; }
    // The item of a one-item menu with that tag.
    static OWNode* itemOf(OWNode* parent, int tag) {
        OWNode* menu = child(parent, tag);
        if (!menu || !menu->children()) return nullptr;
        for (OWNode* n : owEach<OWNode>(menu->children())) return n;
        return nullptr;
    }

    // The menu position rule of a first-land level: entry + (w/2 - u, -h/2 - v).
    static CGPoint levelMenuAt(Land* land, int n, CGPoint entry, float u, float v) {
        const CGSize wh = land->levelItem(n)->contentSizeInPixels();
        return CGPointMake(entry.x + wh.width / 2 - u, entry.y - wh.height / 2 - v);
    }

};

// Nodes of a score board: its stars' frame names, its score text and its bunny.
struct Board {
    std::vector<bool> starsFull;  // empty: no stars
    std::string score;
    OWNode* bunny = nullptr;
};
Board boardOf(OWNode* board) {
    Board b;
    if (!board) return b;
    OWSpriteFrameCache* frames = OWSpriteFrameCache::sharedSpriteFrameCache();
    for (int i = 0; i < 3; ++i)
        if (auto* star = dynamic_cast<OWSprite*>(board->getChildByTag(1 + i)))
            b.starsFull.push_back(star->isFrameDisplayed(frames->spriteFrameByName("SmallStarFull.png")));
    if (auto* label = dynamic_cast<OWLabelBMFont*>(board->getChildByTag(4))) b.score = label->string();
    b.bunny = board->getChildByTag(Land::kTagBunny);
    return b;
}

bool showsFrame(OWNode* node, const char* frameName) {
    auto* sprite = dynamic_cast<OWSprite*>(node);
    return sprite && sprite->isFrameDisplayed(OWSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(frameName));
}

TEST_F(LevelSelection, ANewProfileOnATabletShowsLevelOneOpenTheRestLockedAndTheModesLocked) {
    ASSERT_TRUE(start(OWDeviceKind::Tablet));
    auto* scene = enterLand<DGLevelSelectionLandScene>(false);
    ASSERT_NE(scene, nullptr);
    Land* land = scene->layer();
    ASSERT_TRUE(land->isBuilt());
    EXPECT_EQ(land->scale(), 1.0f);
    ASSERT_NE(child(land, Land::kTagBatch), nullptr);
    OWNode* bg = child(child(land, Land::kTagBatch), Land::kTagBackground);
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->positionInPixels().x, 512);
    EXPECT_EQ(bg->positionInPixels().y, 384);
    for (int tag : {Land::kTagBack, Land::kTagEndlessRoad, Land::kTagZen, Land::kTagBoss, Land::kTagBossTitle,
                    Land::kTagBossReverse, Land::kTagArrow, Land::kTagRateButton, Land::kTagTimeSpot})
        EXPECT_NE(child(land, tag), nullptr) << tag;

    // Level buttons at the table's places; level 8's big carrot 60 lower.
    const CGPoint entries[8] = {{325, 675}, {719, 700}, {591, 494}, {237, 524},
                                {44, 385},  {335, 360}, {362, 196}, {611, 243}};
    for (int n = 1; n <= 8; ++n) {
        OWNode* menu = child(land, n + 15);
        ASSERT_NE(menu, nullptr) << n;
        ASSERT_NE(land->levelItem(n), nullptr) << n;
        EXPECT_EQ(land->levelItem(n)->currentIndex(), n);
        const CGPoint want = levelMenuAt(land, n, entries[n - 1], 0, n == 8 ? 60 : 40);
        EXPECT_FLOAT_EQ(menu->positionInPixels().x, want.x) << n;
        EXPECT_FLOAT_EQ(menu->positionInPixels().y, want.y) << n;
        EXPECT_EQ(menu->zOrder(), 2) << n;
        // A lock on every level but the first; level 1, never played, has no
        // board (no empty panel with a "0").
        OWNode* decor = child(land, n + 39);
        if (n == 1) {
            EXPECT_EQ(decor, nullptr);
            continue;
        }
        ASSERT_NE(decor, nullptr) << n;
        EXPECT_TRUE(showsFrame(decor, n == 8 ? "MiddleLock.png" : "SmallLock.png")) << n;
    }
    // The arrow over level 1, small.
    OWNode* arrow = child(land, Land::kTagArrow);
    EXPECT_FLOAT_EQ(arrow->scale(), 0.7f);
    EXPECT_FLOAT_EQ(arrow->positionInPixels().x, child(land, 16)->positionInPixels().x);
    EXPECT_NEAR(arrow->positionInPixels().y, child(land, 16)->positionInPixels().y + 125, 10.01);
    // Only level 1 and the flower can be turned off by the locked dialog.
    ASSERT_NE(land->menuArray(), nullptr);
    EXPECT_EQ(land->menuArray()->count(), 2u);
    run(1.0f);
    frame("tablet-fresh");

    // A locked level does nothing.
    EXPECT_EQ(said([&] { tapNode(land->levelItem(2)); run(0.2f); }), "");
    EXPECT_EQ(director->runningScene(), scene);

    // The locked Endless road shows its tip once, however often it is tapped.
    tapNode(itemOf(land, Land::kTagEndlessRoad));
    ASSERT_NE(child(land, Land::kTagEndlessTip), nullptr);
    OWNode* tip = child(land, Land::kTagEndlessTip);
    tapNode(itemOf(land, Land::kTagEndlessRoad));
    int tips = 0;
    for (OWNode* n : owEach<OWNode>(land->children())) tips += n->tag() == Land::kTagEndlessTip;
    EXPECT_EQ(tips, 1);
    EXPECT_EQ(child(land, Land::kTagEndlessTip), tip);
    run(2.2f);
    EXPECT_EQ(child(land, Land::kTagEndlessTip), nullptr);

    // The open level starts its Classic stage through the fade and logs the event.
    std::remove(OWAnalytics::logPath().c_str());
    EXPECT_TRUE(opensClassicStage(land->levelItem(1), 1));
    std::ifstream events(OWAnalytics::logPath());
    std::stringstream text;
    text << events.rdbuf();
    EXPECT_NE(text.str().find("Classic Spot"), std::string::npos);
}

TEST_F(LevelSelection, TheTimeSpotLockedDialogHoldsTheLevelsUntilItsButtonOrATapOutside) {
    ASSERT_TRUE(start(OWDeviceKind::Tablet));
    auto* scene = enterLand<DGLevelSelectionLandScene>(false);
    ASSERT_NE(scene, nullptr);
    Land* land = scene->layer();
    OWNode* flowerMenu = child(land, Land::kTagTimeSpot);
    ASSERT_NE(flowerMenu, nullptr);
    OWNode* flower = itemOf(land, Land::kTagTimeSpot);
    // Closed by a tap on a (disabled) level, which starts nothing, by a tap on
    // empty screen, and by its button.
    for (int round = 0; round < 3; ++round) {
        tapNode(flower);
        run(0.2f);
        OWNode* dialog = child(land, Land::kTagLockedDialog);
        ASSERT_NE(dialog, nullptr) << round;
        ASSERT_NE(child(land, Land::kTagLockedDialogOk), nullptr) << round;
        EXPECT_FALSE(land->levelItem(1)->isEnabled());
        EXPECT_FALSE(dynamic_cast<OWMenuItem*>(flower)->isEnabled());
        EXPECT_TRUE(land->levelItem(2)->isEnabled());  // locked levels only click
        if (round == 0) frame("tablet-time-spot-locked");
        // Inside the dialog nothing closes it.
        tap(dialog->convertToWorldSpace(CGPointMake(20, dialog->contentSize().height - 20)));
        run(0.3f);
        ASSERT_NE(child(land, Land::kTagLockedDialog), nullptr);
        if (round == 0) EXPECT_EQ(said([&] { tapNode(land->levelItem(1)); run(0.3f); }), "");
        else if (round == 1) tap(CGPointMake(20, 400));
        else tapNode(itemOf(land, Land::kTagLockedDialogOk));
        run(0.3f);
        EXPECT_EQ(child(land, Land::kTagLockedDialog), nullptr) << round;
        EXPECT_EQ(child(land, Land::kTagLockedDialogOk), nullptr) << round;
        EXPECT_TRUE(land->levelItem(1)->isEnabled()) << round;
    }
    EXPECT_TRUE(opensClassicStage(land->levelItem(1), 1));
}

TEST_F(LevelSelection, ProgressShowsStarsScoresTheBunnyOnItsTrackAndTheArrow) {
    ASSERT_TRUE(start(OWDeviceKind::Tablet, [](DGUserProfileData* p) {
        for (int n = 2; n <= 8; ++n) p->setLevelUnlockStatus(n);
        const int scores[8] = {1200, 900, 450, 300, 0, -1, -1, -1};
        const int stars[8] = {3, 1, -1, 0, -1, -1, -1, -1};
        for (int n = 1; n <= 8; ++n) {
            p->setScoreWith(scores[n - 1], n);
            p->setStarCountAtLevel(n, stars[n - 1]);
        }
        p->setProgressAtLevel(4, 2, 300, 60, 3, true);   // in the boss stage
        p->setProgressAtLevel(5, 6, 0, 60, 3, false);
        p->setArrowIndex(8);
        p->setIsTimeSpotLock(false);
        p->setIsEndlessSpotLock(false);
    }));
    auto* scene = enterLand<DGLevelSelectionLandScene>(false);
    ASSERT_NE(scene, nullptr);
    Land* land = scene->layer();
    const struct {
        int n;
        std::vector<bool> stars;
        const char* score;
        float bunnyX;  // < 0: none
    } cases[] = {
        {1, {true, true, true}, "1200", -1},
        {2, {true, false, false}, "900", -1},
        {3, {}, "450", -1},                                   // stars -1, a score
        {4, {false, false, false}, "300", 30 + (8 + 2) * 75.0f / 9},  // boss stage: stages + progress
        {5, {}, "0", 30 + 6 * 75.0f / 11},
    };
    for (const auto& c : cases) {
        Board b = boardOf(child(land, c.n + 39));
        EXPECT_EQ(b.starsFull, c.stars) << c.n;
        EXPECT_EQ(b.score, c.score) << c.n;
        if (c.bunnyX < 0) {
            EXPECT_EQ(b.bunny, nullptr) << c.n;
        } else {
            ASSERT_NE(b.bunny, nullptr) << c.n;
            EXPECT_NEAR(b.bunny->positionInPixels().x, c.bunnyX, 0.01) << c.n;
        }
    }
    // Unlocked without a best score: no board.
    for (int n = 6; n <= 8; ++n) EXPECT_EQ(child(land, n + 39), nullptr) << n;
    EXPECT_EQ(land->menuArray()->count(), 9u);
    // The arrow at full size over level 8.
    OWNode* arrow = child(land, Land::kTagArrow);
    EXPECT_FLOAT_EQ(arrow->scale(), 1.0f);
    EXPECT_FLOAT_EQ(arrow->positionInPixels().x, child(land, 23)->positionInPixels().x);
    EXPECT_NEAR(arrow->positionInPixels().y, child(land, 23)->positionInPixels().y + 145, 10.01);
    run(1.0f);
    frame("tablet-progress");

    auto firstItem = [&](int tag) { return itemOf(land, tag); };
    // The open Endless road leads to its menu, not to the locked road's tip
    // (the mode menus' own tests follow the lotus, the duck and the road).
    tapNode(firstItem(Land::kTagEndlessRoad));
    EXPECT_EQ(child(land, Land::kTagEndlessTip), nullptr);
}

TEST_F(LevelSelection, TheOpenTimeSpotFlowerOpensTheTimeSpotStage) {
    ASSERT_TRUE(start(OWDeviceKind::Tablet, [](DGUserProfileData* p) { p->setIsTimeSpotLock(false); }));
    auto* scene = enterLand<DGLevelSelectionLandScene>(false);
    ASSERT_NE(scene, nullptr);
    auto* flower = dynamic_cast<OWMenuItem*>(itemOf(scene->layer(), Land::kTagTimeSpot));
    ASSERT_NE(flower, nullptr);
    tapNode(flower);
    EXPECT_FALSE(flower->isEnabled());
    EXPECT_EQ(child(scene->layer(), Land::kTagLockedDialog), nullptr);
    DGSpotStageScene* stage = stageOpened();
    ASSERT_NE(stage, nullptr);
    ASSERT_NE(stage->layer(), nullptr);
    EXPECT_EQ(stage->layer()->gameType(), kDGPlayTypeTimeSpot);
}

TEST_F(LevelSelection, AFinishedLandPointsAtTheEndlessRoad) {
    ASSERT_TRUE(start(OWDeviceKind::Tablet, [](DGUserProfileData* p) {
        for (int n = 2; n <= 8; ++n) p->setLevelUnlockStatus(n);
        for (int n = 1; n <= 8; ++n) p->setScoreWith(500, n), p->setStarCountAtLevel(n, 2);
        p->setArrowIndex(-1);
    }));
    auto* scene = enterLand<DGLevelSelectionLandScene>(false);
    ASSERT_NE(scene, nullptr);
    Land* land = scene->layer();
    OWNode* arrow = child(land, Land::kTagArrow);
    ASSERT_NE(arrow, nullptr);
    EXPECT_FLOAT_EQ(arrow->positionInPixels().x, 930);
    EXPECT_NEAR(arrow->positionInPixels().y, 248, 10.01);
    for (int n = 1; n <= 8; ++n) EXPECT_EQ(boardOf(child(land, n + 39)).bunny, nullptr) << n;
}

TEST_F(LevelSelection, PhonesScaleTheLayerAndUseThePhonePlaces) {
    for (OWDeviceKind kind : {OWDeviceKind::PhoneHD, OWDeviceKind::Phone}) {
        ASSERT_TRUE(start(kind, [](DGUserProfileData* p) { p->setArrowIndex(2), p->setLevelUnlockStatus(2); }));
        auto* scene = enterLand<DGLevelSelectionLandScene>(false);
        ASSERT_NE(scene, nullptr);
        Land* land = scene->layer();
        const bool hd = kind == OWDeviceKind::PhoneHD;
        EXPECT_EQ(land->retinaScaleSize(), hd ? 1.0f : 0.5f);
        EXPECT_EQ(land->scale(), hd ? 1.0f : 0.5f);
        // The small phone's layer shows the 960 x 640 map at half size about
        // the window's centre: its places move with the map.
        const CGPoint shift = hd ? CGPointMake(0, 0) : CGPointMake(240, 160);
        const CGPoint one = levelMenuAt(land, 1, CGPointMake(327 - shift.x, 564 - shift.y), 0, 40);
        EXPECT_FLOAT_EQ(child(land, 16)->positionInPixels().x, one.x);
        EXPECT_FLOAT_EQ(child(land, 16)->positionInPixels().y, one.y);
        const CGPoint eight = levelMenuAt(land, 8, CGPointMake(610 - shift.x, 173 - shift.y), 0, 60);
        EXPECT_FLOAT_EQ(child(land, 23)->positionInPixels().x, eight.x);
        EXPECT_FLOAT_EQ(child(land, 23)->positionInPixels().y, eight.y);
        EXPECT_EQ(child(land, 23)->zOrder(), hd ? 6 : 2);
        EXPECT_EQ(child(land, 47)->zOrder(), 7);
        // The arrow over level 2 stands 117 above it on phones.
        EXPECT_NEAR(child(land, Land::kTagArrow)->positionInPixels().y, child(land, 17)->positionInPixels().y + 117,
                    10.01);
        run(1.0f);
        frame(hd ? "phone-hd" : "phone");
        // Taps reach the scaled layer's buttons.
        EXPECT_TRUE(opensClassicStage(land->levelItem(2), 2));
    }
}

TEST_F(LevelSelection, BackReachesTheMenuAndTheSheetsArePurged) {
    ASSERT_TRUE(start(OWDeviceKind::Tablet));
    auto* scene = enterLand<DGLevelSelectionLandScene>(false);
    ASSERT_NE(scene, nullptr);
    Land* land = scene->layer();
    tapNode(itemOf(land, Land::kTagTimeSpot));
    run(0.2f);  // the locked dialog's sheet is loaded too
    OWSpriteFrameCache* frames = OWSpriteFrameCache::sharedSpriteFrameCache();
    ASSERT_NE(frames->spriteFrameByName("Carrot.png"), nullptr);
    ASSERT_NE(frames->spriteFrameByName("TimeChallengeLocked.png"), nullptr);
    tapNode(itemOf(land, Land::kTagBack));
    EXPECT_FALSE(land->isTouchEnabled());
    ASSERT_TRUE(backOnTheMenu());
    EXPECT_EQ(frames->spriteFrameByName("Carrot.png"), nullptr);
    EXPECT_EQ(frames->spriteFrameByName("TimeChallengeLocked.png"), nullptr);
    OWTextureCache* textures = OWTextureCache::sharedTextureCache();
    for (const char* t : {"LevelSelectionLandRes.png", "TimeChallengeLockedRes.png"})
        EXPECT_EQ(textures->textureForKey(t), nullptr) << t;
}

TEST_F(LevelSelection, TheDucksTakeTurnsAndTheFlowerBlinksTwice) {
    ASSERT_TRUE(start(OWDeviceKind::Tablet));
    auto* scene = enterLand<DGLevelSelectionLandScene>(false);
    ASSERT_NE(scene, nullptr);
    Land* land = scene->layer();
    DGMenuItemScale* duck = land->bossSpotMenuItem();
    DGMenuItemScale* reverse = land->bossSpotMenuItemReverse();
    ASSERT_NE(duck, nullptr);
    ASSERT_NE(reverse, nullptr);
    EXPECT_TRUE(duck->visible());
    EXPECT_FALSE(reverse->visible());
    EXPECT_FALSE(reverse->isEnabled());
    EXPECT_FLOAT_EQ(reverse->scaleX(), -1);
    // The land was built some frames ago: follow one whole turn from here.
    bool sawTurn = false, sawSwap = false;
    for (int i = 0; i < 60 * 7; ++i) {
        run(1.0f / 60);
        if (!duck->isEnabled() && !reverse->isEnabled()) sawTurn = true;
        if (sawTurn && reverse->visible() && !duck->visible()) {
            sawSwap = true;
            EXPECT_TRUE(reverse->isEnabled());
            EXPECT_FLOAT_EQ(reverse->scaleX(), 1);
            break;
        }
    }
    EXPECT_TRUE(sawTurn);
    EXPECT_TRUE(sawSwap);

    // Blink: eyes closed for a moment, twice within about 2.4 s.
    int closings = 0;
    bool wasClosed = false;
    for (int i = 0; i < 60 * 2.4; ++i) {
        run(1.0f / 60);
        const bool closed = land->flowerEyeClose()->visible();
        EXPECT_NE(closed, land->flowerEyeOpen()->visible());
        if (closed && !wasClosed) ++closings;
        wasClosed = closed;
    }
    EXPECT_GE(closings, 2);
}

TEST_F(LevelSelection, TheRatingButtonAsksAndRateNowOpensTheReviewPage) {
    ASSERT_TRUE(start(OWDeviceKind::Tablet));
    auto* scene = enterLand<DGLevelSelectionLandScene>(false);
    ASSERT_NE(scene, nullptr);
    Land* land = scene->layer();
    run(1.2f);  // the button's pop-in
    for (int button : {0, 1}) {
        tapNode(itemOf(land, Land::kTagRateButton));
        OWRunLoop::mainRunLoop()->runOnce(0);
        const std::vector<UIAlertView*> alerts = UIAlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), OWLocalizedString("LoveThisAppTitle"));
        EXPECT_EQ(alerts[0]->buttonTitleAtIndex(1), OWLocalizedString("QuillhavenRateNow"));
        if (button == 0) frame("tablet-rate");
        alerts[0]->pressButton(button);
        EXPECT_EQ(links().find(Quillhaven::reviewURL()) != std::string::npos, button == 1) << links();
    }
    // Without a browser "Rate now" says the review page did not open, once
    // its opener has ended.
    {
        owtest::NoBrowser noBrowser;
        tapNode(itemOf(land, Land::kTagRateButton));
        OWRunLoop::mainRunLoop()->runOnce(0);
        ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1u);
        UIAlertView::visibleAlerts()[0]->pressButton(1);
        const std::vector<UIAlertView*> alerts = owtest::alertsOnceTold();
        ASSERT_EQ(alerts.size(), 1u) << "Rate now does nothing visible without a browser";
        EXPECT_EQ(alerts[0]->title(), OWLocalizedString(DGLinkPages::kReview.titleKey));
        EXPECT_EQ(alerts[0]->message(), dgLinkFailureMessage(DGLinkPages::kReview, DGLinkFailure::kNoBrowser));
        EXPECT_EQ(owtest::readText(noBrowser.given()), Quillhaven::reviewURL() + "\n");
        alerts[0]->dismissWithClickedButtonIndex(0, false);
    }
    // Nothing is stored: the rating prompt still counts this version unrated.
    EXPECT_FALSE(OWUserDefaults::standardUserDefaults()->boolForKey(kQuillhavenRatedCurrentVersion));
}

TEST_F(LevelSelection, ARatingAlertLeftUpOutlivesTheLandWithoutCallingIt) {
    ASSERT_TRUE(start(OWDeviceKind::Tablet));
    auto* scene = enterLand<DGLevelSelectionLandScene>(false);
    ASSERT_NE(scene, nullptr);
    run(1.2f);
    tapNode(itemOf(scene->layer(), Land::kTagRateButton));
    OWRunLoop::mainRunLoop()->runOnce(0);
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1u);
    // The land goes while the alert stays up (alerts are not part of a scene).
    director->replaceScene(OWScene::node());
    run(0.1f);
    OWAutoreleasePool::drainCurrent();
    const std::vector<UIAlertView*> alerts = UIAlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->delegate(), nullptr);
    alerts[0]->pressButton(1);
    EXPECT_EQ(links(), "");
}

// The file on the music channel, and whether it plays.
std::string musicFile() {
    SNAudioManager* audio = SimpleAudioEngine::audioManager();
    SNLongAudioSource* music = audio ? audio->backgroundMusic() : nullptr;
    if (!music || !SimpleAudioEngine::sharedEngine()->isBackgroundMusicPlaying()) return "none";
    const std::string path = music->audioSourceFilePath();
    return path.substr(path.find_last_of('/') + 1);
}

TEST_F(LevelSelection, EachLandPlaysItsMusicAndBackStopsIt) {
    for (bool second : {false, true}) {
        ASSERT_TRUE(start(OWDeviceKind::Tablet));
        ASSERT_TRUE(delegate->isGameMusicOn());
        // The menu's land button stops the music that plays (here an earlier
        // test's, the audio engine outlives launches); the land starts its own.
        OWNode* layer = nullptr;
        if (second) {
            auto* scene = enterLand<DGGreenValleyScene>(true);
            ASSERT_NE(scene, nullptr);
            EXPECT_EQ(musicFile(), DGGreenValleyLayer::kMusic);
            layer = scene->layer();
            tapNode(itemOf(layer, DGGreenValleyLayer::kTagBack));
        } else {
            auto* scene = enterLand<DGLevelSelectionLandScene>(false);
            ASSERT_NE(scene, nullptr);
            EXPECT_EQ(musicFile(), Land::kMusic);
            layer = scene->layer();
            tapNode(itemOf(layer, Land::kTagBack));
            run(0.15f);
        }
        // The land's music stopped, so the menu made on the way back starts its own.
        EXPECT_EQ(musicFile(), kDGSoundTable[0]) << second;
    }
}

TEST_F(LevelSelection, TheSecondLandShowsLocksOrStarsAndTipsUntilItOpens) {
    ASSERT_TRUE(start(OWDeviceKind::Tablet));
    auto* scene = enterLand<DGGreenValleyScene>(true);
    ASSERT_NE(scene, nullptr);
    DGGreenValleyLayer* valley = scene->layer();
    ASSERT_TRUE(valley->isBuilt());
    const CGPoint places[8] = {{179, 280}, {84, 479}, {394, 540}, {747, 495},
                               {490, 437}, {934, 368}, {337, 204}, {854, 132}};
    for (int n = 9; n <= 16; ++n) {
        OWNode* menu = child(valley, n - 6);
        ASSERT_NE(menu, nullptr) << n;
        EXPECT_EQ(menu->position().x, places[n - 9].x) << n;
        EXPECT_EQ(menu->position().y, places[n - 9].y) << n;
        ASSERT_NE(valley->levelItem(n), nullptr) << n;
        EXPECT_NE(child(valley->levelItem(n), DGGreenValleyLayer::kTagLock), nullptr) << n;
    }
    run(1.0f);
    frame("tablet-second-land-fresh");
    // Each tap on a locked level while level 9 is locked shows one more tip.
    tapNode(valley->levelItem(12));
    tapNode(valley->levelItem(9));
    int tips = 0;
    for (OWNode* n : owEach<OWNode>(valley->children())) tips += n->tag() == DGGreenValleyLayer::kTagTip;
    EXPECT_EQ(tips, 2);
    run(2.0f);
    EXPECT_EQ(child(valley, DGGreenValleyLayer::kTagTip), nullptr);

    // Back reaches the menu; the land's sheet goes.
    tapNode(itemOf(valley, DGGreenValleyLayer::kTagBack));
    ASSERT_TRUE(backOnTheMenu());
    EXPECT_EQ(OWSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("GreenValleyLevel9"), nullptr);
    EXPECT_EQ(OWTextureCache::sharedTextureCache()->textureForKey("GreenValleyResiPad.png"), nullptr);
}

TEST_F(LevelSelection, AnOpenSecondLandShowsStarsAndStartsItsLevels) {
    for (OWDeviceKind kind : {OWDeviceKind::Tablet, OWDeviceKind::PhoneHD}) {
        ASSERT_TRUE(start(kind, [](DGUserProfileData* p) {
            p->setLevelUnlockStatus(9);
            p->setLevelUnlockStatus(10);
            p->setStarCountAtLevel(9, 2);
        }));
        auto* scene = enterLand<DGGreenValleyScene>(true);
        ASSERT_NE(scene, nullptr);
        DGGreenValleyLayer* valley = scene->layer();
        const float k = kind == OWDeviceKind::Tablet ? 2.0f : 1.0f;
        DGMenuItemScale* nine = valley->levelItem(9);
        ASSERT_NE(nine, nullptr);
        // A row of three, 17 points apart (34 on the tablet's art), which
        // the road leaving level 9 upwards sends beside the badge's face
        // (the lands' checks hold every row off the road).
        OWNode* first = child(nine, DGGreenValleyLayer::kTagStarFirst);
        ASSERT_NE(first, nullptr);
        for (int i = 0; i < 3; ++i) {
            OWNode* star = child(nine, DGGreenValleyLayer::kTagStarFirst + i);
            ASSERT_NE(star, nullptr) << i;
            EXPECT_TRUE(showsFrame(star, i < 2 ? "GVStarFull" : "GVStarBlank")) << i;
            EXPECT_FLOAT_EQ(star->position().x, first->position().x + k * 17 * i);
            EXPECT_FLOAT_EQ(star->position().y, first->position().y);
        }
        EXPECT_EQ(child(valley->levelItem(10), DGGreenValleyLayer::kTagStarFirst), nullptr);  // stars -1
        EXPECT_EQ(child(valley->levelItem(10), DGGreenValleyLayer::kTagLock), nullptr);
        if (kind == OWDeviceKind::PhoneHD) {
            EXPECT_EQ(child(valley, 3)->position().x, 82);
        }
        run(1.0f);
        frame(kind == OWDeviceKind::Tablet ? "tablet-second-land-open" : "phone-hd-second-land-open");
        // A locked level once the land is open only clicks.
        tapNode(valley->levelItem(11));
        EXPECT_EQ(child(valley, DGGreenValleyLayer::kTagTip), nullptr);
        EXPECT_TRUE(opensClassicStage(nine, 9));
    }
}

}  // namespace

// ---------------------------------------------------------------- the first land with every level played

namespace {

using owtest::worldRect;

// Overlap of two window rectangles beyond a hair (antialiased edges may touch).
bool apart(CGRect a, CGRect b) {
    const float dx = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width) - std::max(a.origin.x, b.origin.x);
    const float dy = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height) - std::max(a.origin.y, b.origin.y);
    return dx <= 1 || dy <= 1;
}

std::string show(CGRect r) {
    std::ostringstream s;
    s << "(" << r.origin.x << ", " << r.origin.y << ") " << r.size.width << "x" << r.size.height;
    return s.str();
}

}  // namespace

class PlayedLand : public LevelSelection, public ::testing::WithParamInterface<OWDeviceKind> {
protected:
    static std::string deviceName(OWDeviceKind k) {
        return k == OWDeviceKind::Tablet ? "tablet" : k == OWDeviceKind::PhoneHD ? "phone-hd" : "phone";
    }
    // Every level open with a best score and stars, the land's modes still
    // locked: every card stands on the map. The arrow over level `arrow`
    // (under way), or over the Endless road (-1: the land is finished).
    // The arrow level's saved game stands at `picture` (in its boss stage
    // with `inBoss`).
    Land* enterPlayedLand(int32_t arrow = 8, int32_t picture = 3, bool inBoss = false) {
        if (!start(GetParam(), [arrow, picture, inBoss](DGUserProfileData* p) {
                for (int n = 2; n <= 8; ++n) p->setLevelUnlockStatus(n);
                for (int n = 1; n <= 8; ++n) p->setScoreWith(12000 + 1111 * n, n), p->setStarCountAtLevel(n, n % 4);
                if (arrow > 0) p->setProgressAtLevel(arrow, picture, 300, 60, 3, inBoss);
                p->setArrowIndex(arrow);
            }))
            return nullptr;
        auto* scene = enterLand<DGLevelSelectionLandScene>(false);
        return scene ? scene->layer() : nullptr;
    }
    // Draws and writes a frame; answers its pixels, RGBA rows from the bottom.
    std::vector<uint8_t> frameOf(const std::string& name) {
        frame(name);
        return owtest::drawnWindow();
    }
};

using dgtest::clearanceFromRoad;
using dgtest::RoadBand;
using dgtest::roadOnScreen;

// The arrow, over the level under way or over the Endless road once the
// land is done, is never covered by a card: over level 2 (lower on phones),
// over level 3 (whose card stands at its left on phones), over level 8 and
// over the road.
TEST_P(PlayedLand, TheArrowStandsClearOfTheCards) {
    for (int32_t arrowAt : {2, 3, 8, -1}) {
        SCOPED_TRACE(arrowAt == -1 ? "finished" : "level " + std::to_string(arrowAt) + " under way");
        Land* land = enterPlayedLand(arrowAt);
        ASSERT_NE(land, nullptr);
        run(0.5f);
        OWNode* arrow = child(land, Land::kTagArrow);
        ASSERT_NE(arrow, nullptr);
        // Over the arrow's whole bob.
        for (int i = 0; i < 8; ++i) {
            for (int n = 1; n <= 8; ++n) {
                OWNode* card = child(land, n + 39);
                ASSERT_NE(card, nullptr) << n;
                EXPECT_TRUE(apart(worldRect(card), worldRect(arrow)))
                    << "level " << n << "'s card " << show(worldRect(card)) << " covers the arrow "
                    << show(worldRect(arrow));
            }
            run(0.1f);
        }
        if (arrowAt == 8 || arrowAt == -1)
            frame(deviceName(GetParam()) + (arrowAt == -1 ? "-finished" : "-arrow-at-8"));
    }
}

// The played levels' cards stand apart from each other and off the map's
// trees, and the trees stand off the road.
TEST_P(PlayedLand, TheCardsStandApartAndOffTheTreesAndTheTreesOffTheRoad) {
    Land* land = enterPlayedLand();
    ASSERT_NE(land, nullptr);
    const bool tablet = GetParam() == OWDeviceKind::Tablet;
    run(0.5f);
    EXPECT_EQ(dgtest::expectCardsApartAndOffTheTrees(land, tablet, deviceName(GetParam())), 8);
    OWNode* map = dgtest::firstLandMap(land);
    ASSERT_NE(map, nullptr);
    const RoadBand band = roadOnScreen(map, tablet);
    const std::vector<CGRect> trees = dgtest::treesOnScreen(map, tablet);
    EXPECT_GE(trees.size(), 4u) << "the map keeps a few trees";
    for (const CGRect& tree : trees) {
        EXPECT_GT(clearanceFromRoad(tree, band), 0.0f) << "a tree stands on the road at " << show(tree);
        EXPECT_TRUE(CGRectContainsRect(worldRect(map), tree)) << "a tree is cut by the map's edge at " << show(tree);
    }
}

// The second land's crystal trees and mushrooms stand whole on its map with
// air to the road, to every level badge (a locked one with its lock, a
// played one with its stars) and to the back button; the locks and the rows
// of stars keep off the road: part of the land played (locks and stars), and
// all of it (every badge with its stars).
TEST_P(PlayedLand, TheSecondLandsTreesKeepAirToTheRoadTheBadgesTheirLocksAndBack) {
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "every level played" : "levels 9 to 12 played");
        ASSERT_TRUE(start(GetParam(), [whole](DGUserProfileData* p) {
            for (int n = 2; n <= (whole ? 16 : 13); ++n) p->setLevelUnlockStatus(n);
            for (int n = 9; n <= (whole ? 16 : 12); ++n) p->setStarCountAtLevel(n, n % 4);
        }));
        auto* scene = enterLand<DGGreenValleyScene>(true);
        ASSERT_NE(scene, nullptr);
        DGGreenValleyLayer* valley = scene->layer();
        ASSERT_TRUE(valley->isBuilt());
        run(1.0f);
        EXPECT_EQ(child(valley->levelItem(15), DGGreenValleyLayer::kTagLock) != nullptr, !whole);
        for (int n : {9, whole ? 16 : 10})
            EXPECT_NE(child(valley->levelItem(n), DGGreenValleyLayer::kTagStarFirst), nullptr) << n;
        EXPECT_GE(dgtest::expectValleyTreesClear(valley, GetParam() == OWDeviceKind::Tablet, deviceName(GetParam())), 5)
            << "the map keeps a few trees";
        frame(deviceName(GetParam()) + (whole ? "-second-land-played" : "-second-land-trees"));
    }
}

TEST_P(PlayedLand, ScoreCardsTheRatingBubbleTheBossRibbonAndTheEndlessTipKeepClear) {
    Land* land = enterPlayedLand();
    ASSERT_NE(land, nullptr);
    const bool tablet = GetParam() == OWDeviceKind::Tablet;
    run(1.0f);
    frame(deviceName(GetParam()) + "-played");
    owtest::expectControlsApartAndInside(director->runningScene(), deviceName(GetParam()) + " played land");

    // Every card stands clear of the buttons around it: the Endless road,
    // the rating bubble, back, Zen, the flower and the duck.
    OWNode* road = itemOf(land, Land::kTagEndlessRoad);
    OWNode* rate = itemOf(land, Land::kTagRateButton);
    ASSERT_TRUE(road && rate);
    const std::pair<const char*, OWNode*> buttons[] = {
        {"the Endless road", road},
        {"the rating bubble", rate},
        {"back", itemOf(land, Land::kTagBack)},
        {"Zen", itemOf(land, Land::kTagZen)},
        {"the Time Spot flower", itemOf(land, Land::kTagTimeSpot)},
        {"the duck", itemOf(land, Land::kTagBoss)},
    };
    for (int n = 1; n <= 8; ++n) {
        OWNode* card = child(land, n + 39);
        ASSERT_NE(card, nullptr) << n;
        for (const auto& [what, button] : buttons) {
            ASSERT_NE(button, nullptr) << what;
            EXPECT_TRUE(apart(worldRect(card), worldRect(button)))
                << "level " << n << "'s card " << show(worldRect(card)) << " covers " << what << " "
                << show(worldRect(button));
        }
    }

    // The Boss ribbon walks with the duck and never lies on the road; all
    // along its walk it stays inside the window, clear of its edges by 4
    // points or more.
    OWNode* batch = child(land, Land::kTagBatch);
    const RoadBand band = roadOnScreen(child(batch, Land::kTagBackground), tablet);
    OWNode* ribbon = child(land, Land::kTagBossTitle);
    ASSERT_NE(ribbon, nullptr);
    float closest = 1e9f;
    CGRect where{};
    const CGSize win = director->winSize();
    const CGRect clearOfEdges = CGRectMake(4, 4, win.width - 8, win.height - 8);
    int outside = 0;
    CGRect cut{};
    for (int i = 0; i < 70; ++i) {
        run(0.1f);
        const float c = clearanceFromRoad(worldRect(ribbon), band);
        if (c < closest) closest = c, where = worldRect(ribbon);
        if (!CGRectContainsRect(clearOfEdges, worldRect(ribbon))) ++outside, cut = worldRect(ribbon);
    }
    EXPECT_GT(closest, 0.0f) << "the Boss ribbon lies on the road at " << show(where);
    EXPECT_EQ(outside, 0) << "the Boss ribbon runs to the window's edge, as at " << show(cut);

    // The locked Endless road's tip points at the road: its tail (what it
    // adds to the frame under its bubble) stands over the road's button.
    land->endlessSpotTipMenuSceneCallback(nullptr);
    run(0.6f);
    OWNode* tip = child(land, Land::kTagEndlessTip);
    ASSERT_NE(tip, nullptr);
    const std::vector<uint8_t> withTip = frameOf(deviceName(GetParam()) + "-played-endless-tip");
    tip->setVisible(false);
    const std::vector<uint8_t> without = frameOf(deviceName(GetParam()) + "-played-no-tip");
    tip->setVisible(true);
    const float cs = director->contentScaleFactor();
    const CGRect t = worldRect(tip);
    const int wpx = static_cast<int>(director->winSizeInPixels().width);
    const int hpx = static_cast<int>(director->winSizeInPixels().height);
    double sumX = 0;
    int count = 0;
    // The tail: the tip's lowest sixth, below the bubble's body.
    for (int y = static_cast<int>(t.origin.y * cs); y < static_cast<int>((t.origin.y + t.size.height / 8) * cs); ++y)
        for (int x = std::max(0, static_cast<int>(t.origin.x * cs));
             x < std::min(wpx, static_cast<int>((t.origin.x + t.size.width) * cs)); ++x) {
            if (y < 0 || y >= hpx) continue;
            const size_t at = (static_cast<size_t>(y) * wpx + x) * 4;
            int diff = 0;
            for (int k = 0; k < 3; ++k) diff += std::abs(int(withTip[at + k]) - int(without[at + k]));
            if (diff > 60) sumX += x / cs, ++count;
        }
    ASSERT_GT(count, 0) << "the tip has no tail";
    const float tailX = static_cast<float>(sumX / count);
    const CGRect r = worldRect(road);
    EXPECT_GE(tailX, r.origin.x) << "the tip's tail points away from the Endless road " << show(r);
    EXPECT_LE(tailX, r.origin.x + r.size.width) << "the tip's tail points away from the Endless road " << show(r);
    EXPECT_GE(t.origin.y, r.origin.y + r.size.height - 1) << "the tip covers the road it points at";
}

// The running bunny of the level under way (level 8 here) runs along its
// card's top: at the start, the middle and the end of its track, in every
// frame of its run, none of its pixels lands on the card's score or stars.
TEST_P(PlayedLand, TheRunningBunnyLeavesItsCardsScoreAndStarsUncovered) {
    for (const auto& [picture, inBoss] : {std::pair{0, false}, std::pair{6, false}, std::pair{0, true}}) {
        SCOPED_TRACE("picture " + std::to_string(picture) + (inBoss ? " of the boss stage" : ""));
        Land* land = enterPlayedLand(8, picture, inBoss);
        ASSERT_NE(land, nullptr);
        run(0.5f);
        OWNode* card = child(land, 8 + 39);
        ASSERT_NE(card, nullptr);
        auto* bunny = dynamic_cast<OWSprite*>(card->getChildByTag(15));
        ASSERT_NE(bunny, nullptr);
        std::vector<CGRect> words;
        for (OWNode* n : owEach<OWNode>(card->children()))
            if (n != bunny) words.push_back(worldRect(n));
        ASSERT_GE(words.size(), 2u) << "the card shows its score and stars";
        const std::string name = deviceName(GetParam()) + "-bunny-" + std::to_string(picture) + (inBoss ? "-boss" : "");
        const float cs = director->contentScaleFactor();
        const int wpx = static_cast<int>(director->winSizeInPixels().width);
        const int hpx = static_cast<int>(director->winSizeInPixels().height);
        bunny->setVisible(false);
        const std::vector<uint8_t> without = frameOf(name + "-hidden");
        bunny->setVisible(true);
        // Every frame of its run in turn, held still: which one shows at a
        // given moment depends on when the land was built.
        bunny->stopAllActions();
        for (int f = 1; f <= 9; ++f) {
            SCOPED_TRACE("BunnyRun" + std::to_string(f) + ".png");
            OWSpriteFrame* shown = OWSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(
                "BunnyRun" + std::to_string(f) + ".png");
            ASSERT_NE(shown, nullptr);
            bunny->setDisplayFrame(shown);
            const std::vector<uint8_t> with = frameOf(name + "-" + std::to_string(f));
            for (const CGRect& r : words) {
                int covered = 0;
                const int x0 = std::max(0, static_cast<int>(r.origin.x * cs));
                const int x1 = std::min(wpx, static_cast<int>((r.origin.x + r.size.width) * cs));
                const int y0 = std::max(0, static_cast<int>(r.origin.y * cs));
                const int y1 = std::min(hpx, static_cast<int>((r.origin.y + r.size.height) * cs));
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x) {
                        const size_t at = (static_cast<size_t>(y) * wpx + x) * 4;
                        int diff = 0;
                        for (int k = 0; k < 3; ++k) diff += std::abs(int(with[at + k]) - int(without[at + k]));
                        if (diff > 60) ++covered;
                    }
                EXPECT_EQ(covered, 0) << "the bunny covers " << covered << " pixels of " << show(r);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, PlayedLand,
                         ::testing::Values(OWDeviceKind::Tablet, OWDeviceKind::Phone, OWDeviceKind::PhoneHD),
                         [](const auto& info) {
                             return info.param == OWDeviceKind::Tablet ? "Tablet"
                                    : info.param == OWDeviceKind::PhoneHD ? "PhoneHD" : "Phone";
                         });

