// The main menu as the launched game shows it: its nodes and tags at their
// places on a tablet and on phones, the intro and the finished garden, taps
// through the window on the bird and on buttons, the score and about dialogs
// and taps outside them, the switches, the hub badge, and the sheets purged
// when the menu goes. Frames are written as PNG files for a look.
#include <gtest/gtest.h>

#include <GLES/gl.h>
#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "AppHubScene.h"
#include "DGBirdExSprite.h"
#include "OWTransition.h"
#include "DGDigitalWithStroke.h"
#include "DGFormat.h"
#include "DGEmbeddedGameService.h"
#include "DGWebService.h"
#include "GameKitHelper.h"
#include "OWLabelBMFont.h"
#include "OWLocalizedStrings.h"
#include "DGMenuItemScale.h"
#include "DGOpenLink.h"
#include "DGMenuScene.h"
#include "GameSoundManager.h"
#include "EAGLView.h"
#include "OWActionManager.h"
#include "OWDirectorIOS.h"
#include "OWMenu.h"
#include "OWScheduler.h"
#include "OWSettings.h"
#include "OWSprite.h"
#include "OWSpriteFrame.h"
#include "OWTextureCache.h"
#include "OWURLOpener.h"
#include "RootViewController.h"
#include "SNAudioManager.h"
#include "SimpleAudioEngine.h"
#include "launched_menu_fixture.h"
#include "ow_test_images.h"
#include "ow_test_no_browser.h"
#include "ow_test_told_alerts.h"
#include "ow_test_node_rect.h"
#include "ow_test_screen_checks.h"

namespace {

class MainMenu : public dgtest::LaunchedMenuTest {
protected:
    // Launches the game and makes the menu the running scene, with window
    // input reaching the application.
    DGMenuLayer* start(OWDeviceKind kind = OWDeviceKind::Tablet) {
        return startOnMenu(kind, [] {});
    }

    // A layout point (tablet pixels) as a GL point of this screen.
    static CGPoint gl(CGPoint layout) {
        if (UIDevice::currentDevice()->isTablet()) return layout;
        return CGPointMake((layout.x - 28) / 2, (layout.y - 40) / 2);
    }

    // A tap through the window: down at one layout point, up at another.
    void tap(CGPoint layoutDown, CGPoint layoutUp = CGPointMake(-1e6f, 0)) {
        if (layoutUp.x == -1e6f) layoutUp = layoutDown;
        dragGL(gl(layoutDown), gl(layoutUp), 0);
    }

    std::string frame(const std::string& name) { return LaunchedMenuTest::frame("main-menu", name); }

    static OWMenu* menuOf(OWNode* parent, int32_t tag) { return dynamic_cast<OWMenu*>(parent->getChildByTag(tag)); }
};

TEST_F(MainMenu, FirstShowingOnATabletRunsTheIntroAndEndsWithEverythingInPlace) {
    DGMenuLayer* menu = start();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(delegate->isMenuSceneLoaded());
    EXPECT_EQ(menu->retinaScaleSize(), 1.0f);
    OWNode* batch = menu->sceneBatchNode();
    ASSERT_NE(batch, nullptr);
    EXPECT_NE(batch, menu);
    // The sky is drawn opaque under the scenery, outside its batch.
    EXPECT_NE(dynamic_cast<DGMenuSky*>(menu->getChildByTag(102)), nullptr);
    for (int i = 0; i < 12; ++i) {
        OWNode* ray = batch->getChildByTag(200 + i);
        ASSERT_NE(ray, nullptr) << i;
        EXPECT_FLOAT_EQ(ray->rotation(), 30.0f * i - 90.0f);
        EXPECT_EQ(ray->positionInPixels().x, 512 + 120);
        EXPECT_EQ(ray->positionInPixels().y, 384 - 50);
    }
    ASSERT_NE(batch->getChildByTag(106), nullptr);  // the curtain is up
    EXPECT_NE(menu->getChildByTag(800), nullptr);   // gift box at once
    EXPECT_EQ(menu->getChildByTag(110), nullptr);   // the title comes after 1 s
    frame("tablet-first-0s");

    run(1.05f);
    EXPECT_NE(menu->getChildByTag(110), nullptr);
    run(0.1f);
    EXPECT_EQ(batch->getChildByTag(106), nullptr);  // the curtain has gone
    EXPECT_EQ(batch->getChildByTag(107), nullptr);
    EXPECT_NE(batch->getChildByTag(104), nullptr);
    for (int tag : {22, 23, 24, 25, 26, 27}) EXPECT_NE(menu->getChildByTag(tag), nullptr) << tag;
    run(0.2f);
    for (int tag = 111; tag <= 115; ++tag) EXPECT_NE(batch->getChildByTag(tag), nullptr) << tag;
    EXPECT_NE(batch->getChildByTag(1), nullptr);
    EXPECT_NE(batch->getChildByTag(91), nullptr);
    EXPECT_EQ(menu->getChildByTag(300), nullptr);  // the buttons grow with the branch

    // The branch, one segment a frame; the bird lands after the bottom branch.
    run(3.0f);
    EXPECT_EQ(menu->branchIndex(), 37);
    EXPECT_EQ(menu->topBranchIndex(), 26);
    EXPECT_EQ(menu->bottomBranchIndex(), 16);
    for (int tag = 1; tag <= 91; ++tag) EXPECT_TRUE(batch->getChildByTag(tag)->visible()) << tag;
    const struct {
        int tag;
        float x, y;
    } buttons[] = {{300, 108, 277}, {301, 211, 149}, {302, 385, 76}, {304, 368, 179}};
    for (const auto& b : buttons) {
        OWNode* m = menu->getChildByTag(b.tag);
        ASSERT_NE(m, nullptr) << b.tag;
        EXPECT_EQ(m->positionInPixels().x, b.x);
        EXPECT_EQ(m->positionInPixels().y, b.y);
    }
    DGBirdExSprite* bird = menu->bird();
    ASSERT_NE(bird, nullptr);
    EXPECT_TRUE(bird->isTouchEnabled());
    EXPECT_TRUE(bird->birdSprite()->visible());

    // Settled, the intro's pieces give way to the finished garden's one
    // picture: hidden, still in their places, and the screen looks the same.
    auto pixels = [&] {
        director->drawScene();
        std::vector<uint8_t> px(1024 * 768 * 4);
        glReadPixels(0, 0, 1024, 768, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    };
    const std::vector<uint8_t> before = pixels();
    menu->settleFirstGarden(0);
    ASSERT_NE(menu->getChildByTag(DGMenuLayer::kTagFinishedGarden), nullptr);
    for (int tag : {1, 37, 38, 63, 64, 79, 80, 91, 104, 105, 109, 111, 115}) {
        ASSERT_NE(batch->getChildByTag(tag), nullptr) << tag;
        EXPECT_FALSE(batch->getChildByTag(tag)->visible()) << tag;
    }
    EXPECT_TRUE(batch->getChildByTag(103)->visible());  // the clouds are not in the picture
    const std::vector<uint8_t> after = pixels();
    // The picture was drawn from the same frames at the same places; only the
    // resampling of turned twigs differs a little.
    std::size_t far = 0;
    double sum = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const int d = std::abs(static_cast<int>(before[i]) - static_cast<int>(after[i]));
        sum += d;
        far += d > 48;
    }
    EXPECT_LT(sum / static_cast<double>(before.size()), 2.0);
    EXPECT_LT(far, before.size() / 100);
    run(1.0f);
    frame("tablet-first-done");
}

// Right after launch the garden's sheets are not loaded: the first frame shows
// the curtain's sky at once and needs no picture; once it is presented the
// title and the gift box come, the sheets load on the loader thread, and the
// intro starts when they are there (every device).
TEST_F(MainMenu, TheFirstShowingDrawsTheCurtainAtOnceAndBuildsTheGardenWhenItsSheetsCome) {
    const struct {
        OWDeviceKind kind;
        const char* name;
    } kDevices[] = {{OWDeviceKind::Tablet, "tablet"}, {OWDeviceKind::PhoneHD, "phone-hd"}, {OWDeviceKind::Phone, "phone"}};
    for (const auto& device : kDevices) {
        SCOPED_TRACE(device.name);
        ASSERT_NE(start(device.kind), nullptr);
        // As right after launch: a first showing, its sheets not in the caches.
        delegate->setIsMenuSceneLoaded(false);
        forgetCaches();
        director->replaceScene(DGMenuScene::node());
        int firstFrames = 0;
        DGMenuScene::setFirstFrameHandler([&firstFrames] { ++firstFrames; });
        director->drawScene();
        EXPECT_EQ(firstFrames, 0);  // after the frame, not inside it
        auto* scene = dynamic_cast<DGMenuScene*>(director->runningScene());
        ASSERT_NE(scene, nullptr);
        DGMenuLayer* menu = scene->layer();
        EXPECT_FALSE(menu->isSceneryReady());
        OWNode* curtain = menu->getChildByTag(DGMenuLayer::kTagWaitingCurtain);
        ASSERT_NE(curtain, nullptr);
        EXPECT_TRUE(menu->isCurtainSkyOnly());
        auto kids = [](OWNode* n) { return n->children() ? n->children()->count() : 0u; };
        EXPECT_EQ(kids(curtain), 1u);  // the sky alone
        EXPECT_EQ(menu->getChildByTag(DGMenuLayer::kTagGiftBox), nullptr);
        EXPECT_EQ(menu->sceneBatchNode(), nullptr);
        EXPECT_EQ(menu->bird(), nullptr);

        // The frame is the sky from edge to edge: the top row is the sky's
        // deep blue, the bottom row its light blue, and nothing lies between.
        const CGSize win = director->winSizeInPixels();
        const int w = static_cast<int>(win.width), h = static_cast<int>(win.height);
        auto pixels = [&] {
            std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
            glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
            return px;
        };
        const std::vector<uint8_t> sky = pixels();
        auto at = [&](const std::vector<uint8_t>& px, int x, int glY) { return &px[(static_cast<size_t>(glY) * w + x) * 4]; };
        for (int x : {0, w / 2, w - 1}) {
            EXPECT_NEAR(at(sky, x, h - 1)[0], 84, 16) << x;
            EXPECT_NEAR(at(sky, x, h - 1)[2], 242, 16) << x;
            EXPECT_GT(at(sky, x, 0)[0] + at(sky, x, 0)[1] + at(sky, x, 0)[2], 560) << x;
        }
        // Down the middle column the blue only lightens.
        for (int y = 1; y < h; ++y) ASSERT_GE(at(sky, w / 2, y - 1)[0], at(sky, w / 2, y)[0]) << y;
        frame(std::string("curtain-sky-") + device.name);

        // Once it is presented: the handler, then the title and the gift box;
        // the next frame shows the title on the same sky.
        OWRunLoop::mainRunLoop()->runOnce();
        EXPECT_EQ(firstFrames, 1);
        EXPECT_FALSE(menu->isCurtainSkyOnly());
        EXPECT_EQ(kids(curtain), 2u);
        EXPECT_NE(menu->getChildByTag(DGMenuLayer::kTagGiftBox), nullptr);
        frame(std::string("curtain-") + device.name);
        const std::vector<uint8_t> titled = pixels();
        std::size_t changed = 0;
        for (std::size_t i = 0; i < sky.size(); i += 4) changed += sky[i] != titled[i] || sky[i + 2] != titled[i + 2];
        EXPECT_GT(changed, sky.size() / 4 / 100);  // the lettering and the box
        EXPECT_NEAR(at(titled, 0, h - 1)[2], at(sky, 0, h - 1)[2], 2);  // the same sky
        waitForScenery(menu);
        director->drawScene();
        OWRunLoop::mainRunLoop()->runOnce();
        EXPECT_EQ(firstFrames, 1);  // once only
        EXPECT_EQ(menu->getChildByTag(DGMenuLayer::kTagWaitingCurtain), nullptr);
        ASSERT_NE(menu->sceneBatchNode(), nullptr);
        EXPECT_NE(menu->sceneBatchNode(), menu);
        EXPECT_NE(menu->sceneBatchNode()->getChildByTag(DGMenuLayer::kTagLogo), nullptr);
        EXPECT_NE(menu->bird(), nullptr);
        run(6.0f);
        for (int tag : {300, 301, 302, 304, 22, 23, 24, 27, 110}) EXPECT_NE(menu->getChildByTag(tag), nullptr) << tag;
        EXPECT_NE(menu->topBannerMenuItem(), nullptr);  // made when the sheets came
        DGMenuScene::setFirstFrameHandler(nullptr);
    }
}

// The menu does not wait on the main thread for the sound start-up: made
// while the start-up is held in its engine build, it is built and drawn at
// once, and its music starts on the first frame after the start-up is ready.
TEST_F(MainMenu, TheMenuStartsItsMusicWhenTheSoundStartUpIsReadyWithoutWaitingForIt) {
    ASSERT_NE(start(), nullptr);
    // The menu goes, and with it every hold on the audio stack.
    director->replaceScene(OWScene::node());
    director->drawScene();
    GameSoundManager::_resetShared();
    SimpleAudioEngine::end();
    SNAudioManager::end();
    auto release = std::make_shared<std::atomic<bool>>(false);
    SNAudioManager::setSoundEngineMaker([release]() -> SNSoundEngine* {
        while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return nullptr;  // then the usual engine
    });
    // However the test ends, the start-up is let go and the usual maker is back.
    struct LetGo {
        std::shared_ptr<std::atomic<bool>> release;
        ~LetGo() {
            *release = true;
            GameSoundManager::sharedManager()->waitForSetup();
            SNAudioManager::setSoundEngineMaker(nullptr);
        }
    } letGo{release};
    GameSoundManager* sound = GameSoundManager::sharedManager();
    sound->setup();

    director->replaceScene(DGMenuScene::node());
    director->drawScene();
    auto* scene = dynamic_cast<DGMenuScene*>(director->runningScene());
    ASSERT_NE(scene, nullptr);
    EXPECT_NE(sound->state(), kGSMStateReady);  // still held: nothing waited for it
    EXPECT_NE(sound->state(), kGSMStateFailed);
    director->drawScene();

    *release = true;
    sound->waitForSetup();
    ASSERT_EQ(sound->state(), kGSMStateReady);
    SimpleAudioEngine* engine = SimpleAudioEngine::sharedEngine();
    EXPECT_FALSE(engine->isBackgroundMusicPlaying());
    director->drawScene();  // the frame's tick finds the start-up ready
    EXPECT_TRUE(engine->isBackgroundMusicPlaying());
    director->drawScene();
}

TEST_F(MainMenu, LaterShowingsShowTheFinishedGardenAndTheSameButtonsAtOnce) {
    DGMenuLayer* first = start();
    ASSERT_NE(first, nullptr);
    director->replaceScene(DGMenuScene::node());
    director->drawScene();
    auto* scene = dynamic_cast<DGMenuScene*>(director->runningScene());
    ASSERT_NE(scene, nullptr);
    DGMenuLayer* menu = scene->layer();
    EXPECT_EQ(menu->sceneBatchNode(), menu);
    EXPECT_NE(menu->getChildByTag(DGMenuLayer::kTagFinishedGarden), nullptr);
    EXPECT_NE(menu->getChildByTag(110), nullptr);
    EXPECT_EQ(menu->getChildByTag(110)->positionInPixels().x, 528.5f);
    for (int tag : {300, 301, 302, 304, 22, 23, 24, 25, 26, 27, 800}) EXPECT_NE(menu->getChildByTag(tag), nullptr) << tag;
    for (int i = 0; i < 12; ++i) ASSERT_NE(menu->getChildByTag(200 + i), nullptr);
    EXPECT_EQ(menu->getChildByTag(200)->positionInPixels().y, 384 + 50);
    EXPECT_EQ(menu->getChildByTag(111), nullptr);  // no animals
    EXPECT_TRUE(menu->bird()->isTouchEnabled());
    run(1.0f);
    frame("tablet-later");
}

TEST_F(MainMenu, PhonesPlaceTheLayoutAndMapTouches) {
    for (OWDeviceKind kind : {OWDeviceKind::PhoneHD, OWDeviceKind::Phone}) {
        SCOPED_TRACE(UIDevice::nameOfDeviceKind(kind));
        DGMenuLayer* menu = start(kind);
        ASSERT_NE(menu, nullptr);
        const float f = kind == OWDeviceKind::PhoneHD ? 1.0f : 0.5f;
        EXPECT_EQ(menu->retinaScaleSize(), f);
        EXPECT_EQ(menu->scale(), f);
        EXPECT_EQ(menu->positionInPixels().x, -28 * f);
        EXPECT_EQ(menu->positionInPixels().y, -40 * f);
        EXPECT_EQ(menu->getChildByTag(800)->positionInPixels().y, 622);
        run(5.5f);
        const CGPoint music = menu->getChildByTag(22)->positionInPixels();
        EXPECT_EQ(music.x, kind == OWDeviceKind::PhoneHD ? 963 : 963 - 42);
        EXPECT_EQ(music.y, kind == OWDeviceKind::PhoneHD ? 698 : 698 - 30);
        EXPECT_FLOAT_EQ(menu->getChildByTag(22)->scale(), 1.2f);
        EXPECT_FLOAT_EQ(menu->bird()->birdSprite()->scale(), 1.1f);
        frame(kind == OWDeviceKind::PhoneHD ? "phone-hd" : "phone");

        // A tap on the bird, through the window, changes its look.
        const int before = menu->bird()->currentBirdExIndex();
        tap(menu->bird()->birdSprite()->positionInPixels());
        EXPECT_EQ(menu->bird()->currentBirdExIndex(), (before + 1) % 9);
    }
}

TEST_F(MainMenu, TheBirdChangesItsLookOnlyWhenTheTouchEndsOnItAndSavesIt) {
    DGMenuLayer* menu = start();
    ASSERT_NE(menu, nullptr);
    run(5.5f);
    DGBirdExSprite* bird = menu->bird();
    profile(delegate.get())->setBirdExIndex(8);
    // The look is read at set-up: a new menu reads 8.
    director->replaceScene(DGMenuScene::node());
    director->drawScene();
    menu = dynamic_cast<DGMenuScene*>(director->runningScene())->layer();
    run(1.0f);  // the bird shows at once and fades in
    bird = menu->bird();
    ASSERT_EQ(bird->currentBirdExIndex(), 8);
    OWSprite* s = bird->birdSprite();
    const CGPoint on = s->positionInPixels();
    const CGPoint off = CGPointMake(on.x - 200, on.y + 200);

    tap(on, off);  // lands on it, lifts beside it
    EXPECT_EQ(bird->currentBirdExIndex(), 8);
    EXPECT_FALSE(bird->isTwitterBirdChanged());
    tap(off, bird->birdSprite()->positionInPixels());  // lands beside it, lifts on it
    EXPECT_EQ(bird->currentBirdExIndex(), 0);
    EXPECT_EQ(profile(delegate.get())->birdExIndex(), 0);
    // Saved: the profile file a new launch reads has it.
    launch();
    EXPECT_EQ(profile(delegate.get())->birdExIndex(), 0);
}

TEST_F(MainMenu, ScoreDialogOpensFreezesAndClosesOnBackOrATapOutside) {
    DGMenuLayer* menu = start();
    ASSERT_NE(menu, nullptr);
    run(5.5f);
    tap(CGPointMake(385, 76));  // Score
    ASSERT_NE(menu->getChildByTag(37), nullptr);
    EXPECT_NE(menu->getChildByTag(36), nullptr);
    EXPECT_TRUE(menu->isFrozen());
    for (int tag : {300, 301, 302, 304, 27, 800, 22, 23, 24})
        EXPECT_FALSE(menuOf(menu, tag)->isTouchEnabled()) << tag;
    EXPECT_FALSE(menu->bird()->isTouchEnabled());
    OWNode* dialog = menu->getChildByTag(37);
    for (int tag : {38, 39, 40}) EXPECT_NE(dialog->getChildByTag(tag), nullptr) << tag;
    run(0.2f);
    frame("tablet-score-dialog");

    tap(CGPointMake(300, 300));  // inside, off its buttons: stays
    run(0.3f);
    EXPECT_NE(menu->getChildByTag(37), nullptr);
    tap(CGPointMake(100, 100));  // outside: closes
    run(0.3f);
    EXPECT_EQ(menu->getChildByTag(37), nullptr);
    EXPECT_EQ(menu->getChildByTag(36), nullptr);
    EXPECT_FALSE(menu->isFrozen());
    for (int tag : {300, 301, 302, 304, 27, 800, 22, 23, 24}) EXPECT_TRUE(menuOf(menu, tag)->isTouchEnabled()) << tag;
    EXPECT_TRUE(menu->bird()->isTouchEnabled());

    // Back closes it too.
    tap(CGPointMake(385, 76));
    ASSERT_NE(menu->getChildByTag(37), nullptr);
    run(0.2f);
    const CGPoint back = menu->getChildByTag(37)->convertToWorldSpace(CGPointMake(286, 136));
    tap(back);
    run(0.3f);
    EXPECT_EQ(menu->getChildByTag(37), nullptr);
}

TEST_F(MainMenu, LinkBoardOpensItsSixLinksAndTheAboutDialogClosesOnATapOutside) {
    DGMenuLayer* menu = start();
    ASSERT_NE(menu, nullptr);
    run(5.5f);
    const float boardX = menu->getChildByTag(26)->positionInPixels().x;
    tap(CGPointMake(959, 66));
    EXPECT_TRUE(menu->isMenuBoardOpen());
    run(0.6f);
    EXPECT_EQ(menu->getChildByTag(26)->positionInPixels().x, boardX - 335);
    const int tags[] = {33, 32, 29, 30, 31, 28};
    for (int i = 0; i < 6; ++i) {
        OWNode* b = menu->getChildByTag(tags[i]);
        ASSERT_NE(b, nullptr) << tags[i];
        EXPECT_EQ(b->positionInPixels().x, 650.5f + 50 * i);
        EXPECT_EQ(b->positionInPixels().y, 67);
    }
    frame("tablet-link-board");
    tap(CGPointMake(750.5f, 67));  // Facebook
    EXPECT_NE(links().find(DGMenuLayer::kFacebookURL), std::string::npos);

    tap(CGPointMake(650.5f, 67));  // about
    ASSERT_NE(menu->getChildByTag(34), nullptr);
    EXPECT_FALSE(menu->isMenuBoardOpen());  // freezing closed the board
    run(0.6f);
    EXPECT_EQ(menu->getChildByTag(33), nullptr);
    EXPECT_FALSE(menuOf(menu, 27)->isTouchEnabled());  // not while the dialog shows
    frame("tablet-about");
    tap(CGPointMake(512, 384));  // inside
    run(0.3f);
    EXPECT_NE(menu->getChildByTag(34), nullptr);
    tap(CGPointMake(100, 700));  // outside
    run(0.3f);
    EXPECT_EQ(menu->getChildByTag(34), nullptr);
    EXPECT_TRUE(menuOf(menu, 27)->isTouchEnabled());
}

TEST_F(MainMenu, SwitchesSaveTheProfile) {
    DGMenuLayer* menu = start();
    ASSERT_NE(menu, nullptr);
    run(5.5f);
    ASSERT_TRUE(delegate->isGameMusicOn());
    tap(CGPointMake(913, 721));
    EXPECT_FALSE(delegate->isGameMusicOn());
    tap(CGPointMake(975, 721));
    EXPECT_FALSE(delegate->isGameSoundOn());
    launch();
    EXPECT_FALSE(delegate->isGameMusicOn());
    EXPECT_FALSE(delegate->isGameSoundOn());
}

TEST_F(MainMenu, HubBadgeCountsNewOrUnclickedApps) {
    OWUserDefaults* d = OWUserDefaults::standardUserDefaults();
    struct Case {
        int network, seen;
        bool clicked, counts;
    } cases[] = {{0, 0, false, false}, {3, 2, true, true}, {3, 3, false, true}, {3, 3, true, false}, {2, 5, true, false}};
    int expected = 0;
    for (int n = 1; n <= 5; ++n) {
        const Case& c = cases[n - 1];
        d->setInteger(c.network, "kNetworkAppHub" + std::to_string(n) + "Ver");
        d->setInteger(c.seen, "kAppHub" + std::to_string(n) + "Ver");
        d->setBool(c.clicked, "kAppHub" + std::to_string(n) + "Clicked");
        expected += c.counts;
    }
    EXPECT_EQ(DGMenuLayer::hubBadgeCount(), expected);
    for (int n = 1; n <= 5; ++n) {
        d->setInteger(1, "kNetworkAppHub" + std::to_string(n) + "Ver");
        d->setBool(false, "kAppHub" + std::to_string(n) + "Clicked");
    }
    EXPECT_EQ(DGMenuLayer::hubBadgeCount(), 5);
}

TEST_F(MainMenu, TheSheetsArePurgedWhenTheMenuGoes) {
    DGMenuLayer* menu = start();
    ASSERT_NE(menu, nullptr);
    run(5.5f);
    tap(CGPointMake(385, 76));  // the score sheet is loaded too
    OWSpriteFrameCache* frames = OWSpriteFrameCache::sharedSpriteFrameCache();
    ASSERT_NE(frames->spriteFrameByName("ScoreDialogBg.png"), nullptr);
    ASSERT_NE(frames->spriteFrameByName("birdex0.png"), nullptr);
    ASSERT_NE(frames->spriteFrameByName("Branch001.png"), nullptr);
    director->replaceScene(OWScene::node());
    director->drawScene();
    OWAutoreleasePool::drainCurrent();
    EXPECT_EQ(frames->spriteFrameByName("ScoreDialogBg.png"), nullptr);
    EXPECT_EQ(frames->spriteFrameByName("birdex0.png"), nullptr);
    EXPECT_EQ(frames->spriteFrameByName("Branch001.png"), nullptr);
    EXPECT_EQ(OWTextureCache::sharedTextureCache()->textureForKey("MenuStageStuff.png"), nullptr);
}

TEST_F(MainMenu, PlayOpensTheLandBoardWithStarCountsAndBackRestoresTheMenu) {
    DGMenuLayer* menu = start();
    ASSERT_NE(menu, nullptr);
    for (int level = 1; level <= 8; ++level) profile(delegate.get())->setStarCountAtLevel(level, 3);
    run(5.5f);
    tap(CGPointMake(108, 277));  // Play: the board 0.1 s later
    EXPECT_EQ(menu->getChildByTag(45), nullptr);
    run(0.15f);
    for (int tag : {45, 48, 49, 50}) ASSERT_NE(menu->getChildByTag(tag), nullptr) << tag;
    EXPECT_TRUE(menu->isFrozen());
    EXPECT_EQ(menu->getChildByTag(48)->positionInPixels().x, 283);
    EXPECT_EQ(menu->getChildByTag(49)->positionInPixels().x, 745);
    // All 24 stars of the first land show "24/24"; the second land, with none, has no plate.
    auto plateText = [&](int tag) -> std::string {
        auto* m = dynamic_cast<OWMenu*>(menu->getChildByTag(tag));
        OWNode* item = nullptr;
        if (m && m->children())
            for (OWNode* n : owEach<OWNode>(m->children())) item = item ? item : n;
        if (!item || !item->children()) return "none";
        for (OWNode* plate : owEach<OWNode>(item->children()))
            if (plate->children())
                for (OWNode* c : owEach<OWNode>(plate->children()))
                    if (auto* digits = dynamic_cast<DGDigitalWithStroke*>(c)) return digits->normalLabel()->string();
        return "none";
    };
    EXPECT_EQ(plateText(48), "24/24");
    EXPECT_EQ(plateText(49), "none");
    run(1.0f);
    frame("tablet-land-board");

    // While the board is open the menu behind it takes no taps.
    tap(CGPointMake(385, 76));
    EXPECT_EQ(menu->getChildByTag(37), nullptr);
    tap(CGPointMake(85, 74));  // Back
    for (int tag : {45, 48, 49, 50}) EXPECT_EQ(menu->getChildByTag(tag), nullptr) << tag;
    EXPECT_FALSE(menu->isFrozen());
    tap(CGPointMake(385, 76));
    EXPECT_NE(menu->getChildByTag(37), nullptr);
}

TEST_F(MainMenu, FreezingStopsTheSunlightTheTitleAndTheBirdUntilTheThaw) {
    DGMenuLayer* menu = start();
    ASSERT_NE(menu, nullptr);
    run(5.5f);
    OWNode* ray = menu->sceneBatchNode()->getChildByTag(203);
    OWNode* title = menu->getChildByTag(110);
    OWNode* bird = menu->bird()->birdSprite();
    menu->frozenCurrentStage();
    const float rotation = ray->rotation(), titleY = title->position().y;
    const CGPoint birdAt = bird->position();
    run(0.7f);
    EXPECT_EQ(ray->rotation(), rotation);
    // The title is looked up under the scenery's parent: on the first showing
    // it is not there (a child of the layer) and swings on.
    EXPECT_NE(title->position().y, titleY);
    EXPECT_EQ(bird->position().x, birdAt.x);
    EXPECT_EQ(bird->position().y, birdAt.y);
    menu->unfrozenCurrentStage();
    run(0.7f);
    EXPECT_NE(ray->rotation(), rotation);

    // A later showing: the scenery's parent is the layer, and the title stops too.
    director->replaceScene(DGMenuScene::node());
    director->drawScene();
    menu = dynamic_cast<DGMenuScene*>(director->runningScene())->layer();
    run(0.5f);
    title = menu->getChildByTag(110);
    ray = menu->getChildByTag(203);
    menu->frozenCurrentStage();
    const float laterY = title->position().y, laterRotation = ray->rotation();
    run(0.7f);
    EXPECT_EQ(title->position().y, laterY);
    EXPECT_EQ(ray->rotation(), laterRotation);
    menu->unfrozenCurrentStage();
    run(0.7f);
    EXPECT_NE(title->position().y, laterY);
}

// The right-hand menus (music, sound, gift app) come back from an overlay as
// they were: on when the banner started down, off while the tab holds it
// down; buttons made under an overlay wait for the thaw.
TEST_F(MainMenu, TheThawGivesBackWhatTheFreezeTookAndNoMore) {
    DGMenuLayer* menu = startOnMenu(OWDeviceKind::Tablet, [] {
        OWUserDefaults::standardUserDefaults()->setBool(true, "kHugeBannerShow");
    });
    ASSERT_NE(menu, nullptr);
    auto takesTaps = [&](int tag) {
        auto* m = menuOf(menu, tag);
        return m && m->isTouchEnabled();
    };
    // An overlay opened during the intro, before the buttons grow.
    run(0.5f);
    menu->frozenCurrentStage();
    run(5.0f);
    for (int tag : {300, 301, 302, 304, 22, 23, 24, 27}) {
        ASSERT_NE(menu->getChildByTag(tag), nullptr) << tag;
        EXPECT_FALSE(takesTaps(tag)) << tag;
    }
    menu->unfrozenCurrentStage();
    for (int tag : {300, 301, 302, 304, 22, 23, 24, 27}) EXPECT_TRUE(takesTaps(tag)) << tag;
    ASSERT_TRUE(menu->isHugeBannerShow());

    // The tab pulls it up and down again: now the right-hand menus are off,
    // and stay off across an overlay.
    menu->showTopBanner(nullptr);
    menu->showTopBanner(nullptr);
    ASSERT_TRUE(menu->isHugeBannerShow());
    EXPECT_FALSE(takesTaps(24));
    menu->frozenCurrentStage();
    menu->unfrozenCurrentStage();
    for (int tag : {22, 23, 24}) EXPECT_FALSE(takesTaps(tag)) << tag;
    // The store lifts the banner under the shop: they come back on.
    menu->openStoreSelectedCallback(nullptr);
    for (int tag : {22, 23, 24}) EXPECT_FALSE(takesTaps(tag)) << tag;
    menu->closeShopMenuCallback(nullptr);
    for (int tag : {22, 23, 24}) EXPECT_TRUE(takesTaps(tag)) << tag;
}

TEST_F(MainMenu, ScoreDialogOpensTheGameServiceViewsOrSaysItIsNotThere) {
    DGMenuLayer* menu = start();
    ASSERT_NE(menu, nullptr);
    run(5.5f);
    GameKitHelper* helper = GameKitHelper::sharedGameKitHelper();
    ASSERT_TRUE(helper->isGameCenterAvailable());
    tap(CGPointMake(385, 76));
    run(0.2f);
    OWNode* dialog = menu->getChildByTag(37);
    ASSERT_NE(dialog, nullptr);
    tap(dialog->convertToWorldSpace(CGPointMake(286, 315)));
    ASSERT_NE(helper->presentedViewController(), nullptr);
    EXPECT_EQ(helper->presentedViewController()->kind(), GKViewController::Kind::Leaderboard);
    helper->dismissModalViewController();

    // Achievements stop every animation of the menu for good.
    tap(dialog->convertToWorldSpace(CGPointMake(286, 223)));
    ASSERT_NE(helper->presentedViewController(), nullptr);
    EXPECT_EQ(helper->presentedViewController()->kind(), GKViewController::Kind::Achievements);
    helper->dismissModalViewController();
    EXPECT_EQ(menu->getChildByTag(110)->numberOfRunningActions(), 0u);
    EXPECT_EQ(menu->sceneBatchNode()->getChildByTag(200)->numberOfRunningActions(), 0u);

    // Without the service: the alert, with "OK".
    auto service = std::make_unique<DGEmbeddedGameService>();
    service->setFaults(DGEmbeddedGameService::FaultUnavailable);
    GameKitHelper::resetSharedInstance(std::move(service));
    ASSERT_FALSE(GameKitHelper::sharedGameKitHelper()->isGameCenterAvailable());
    tap(dialog->convertToWorldSpace(CGPointMake(286, 315)));
    OWRunLoop::mainRunLoop()->runOnce(0);
    const std::vector<UIAlertView*> alerts = UIAlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), OWLocalizedString("NotSupportGameCenterTitle"));
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(alerts[0]->cancelButtonIndex()), "OK");
    EXPECT_EQ(GameKitHelper::sharedGameKitHelper()->presentedViewController(), nullptr);
    alerts[0]->dismissWithClickedButtonIndex(0, false);
    GameKitHelper::resetSharedInstance();
}

TEST_F(MainMenu, TheGiftBoxFadesToTheHubThroughBlack) {
    DGMenuLayer* menu = start();
    ASSERT_NE(menu, nullptr);
    run(1.0f);
    tap(CGPointMake(80, 704));
    auto* fade = dynamic_cast<OWTransitionFade*>(director->nextScene() ? director->nextScene() : director->runningScene());
    ASSERT_NE(fade, nullptr);
    EXPECT_FLOAT_EQ(fade->duration(), 0.5f);
    OWScene* hub = fade->inScene();
    ASSERT_NE(hub, nullptr);
    bool isHub = false;
    if (hub->children())
        for (OWNode* n : owEach<OWNode>(hub->children())) isHub = isHub || dynamic_cast<AppHubScene*>(n) != nullptr;
    EXPECT_TRUE(isHub);
}

TEST_F(MainMenu, TheBannerStartsDownWhenAskedAndOpeningItClearsTheWish) {
    OWSettings::set(DGWebService::kHostSetting, "example.test");
    {
        DGMenuLayer* first = start();  // seeds the defaults
        ASSERT_NE(first, nullptr);
        OWUserDefaults* d = OWUserDefaults::standardUserDefaults();
        d->setBool(true, "kHugeBannerShow");
        d->setObject(std::string("https://example.test/news"), "kHugeBannerUrlAdd");
        d->synchronize();
    }
    DGMenuLayer* menu = start();
    ASSERT_NE(menu, nullptr);
    run(5.5f);
    EXPECT_TRUE(menu->isHugeBannerShow());
    OWMenuItemSprite* banner = menu->topBannerMenuItem();
    ASSERT_NE(banner, nullptr);
    const CGRect box = banner->boundingBox();
    EXPECT_FLOAT_EQ(banner->convertToWorldSpace(CGPointZero).y, 768 - box.size.height);  // hanging in
    frame("tablet-banner-down");
    tap(banner->convertToWorldSpace(CGPointMake(box.size.width / 3, box.size.height / 2)));
    run(0.3f);
    EXPECT_NE(links().find("https://example.test/news"), std::string::npos);
    EXPECT_FALSE(menu->isHugeBannerShow());
    EXPECT_FALSE(OWUserDefaults::standardUserDefaults()->boolForKey("kHugeBannerShow"));
    EXPECT_FLOAT_EQ(banner->convertToWorldSpace(CGPointZero).y, 768);  // up again

    // The tab pulls it down and turns the right-hand menus off; again and they are back.
    OWNode* tab = banner->getChildByTag(801);
    ASSERT_NE(tab, nullptr);
    tap(banner->convertToWorldSpace(tab->position()));
    run(0.3f);
    EXPECT_TRUE(menu->isHugeBannerShow());
    for (int tag : {22, 23, 24}) EXPECT_FALSE(menuOf(menu, tag)->isTouchEnabled()) << tag;
    tap(banner->convertToWorldSpace(tab->position()));
    run(0.3f);
    EXPECT_FALSE(menu->isHugeBannerShow());
    for (int tag : {22, 23, 24}) EXPECT_TRUE(menuOf(menu, tag)->isTouchEnabled()) << tag;

    // The next showing starts with the banner up and only the tab hanging in.
    menu = start();
    ASSERT_NE(menu, nullptr);
    run(0.5f);
    EXPECT_FALSE(menu->isHugeBannerShow());
    EXPECT_FLOAT_EQ(menu->topBannerMenuItem()->convertToWorldSpace(CGPointZero).y, 768);
    frame("tablet-banner-up");

    // The gift app goes to the maker's redirect.
    run(1.2f);
    tap(CGPointMake(851, 721));
    EXPECT_NE(links().find("http://example.test/statisticsurl/redirect.php?device=iPad&product=DapplegrovePlus&type=purchasegift"),
              std::string::npos)
        << links();
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    // Without the web service the gift page has nowhere to go: the tap says so.
    OWSettings::clear(DGWebService::kHostSetting);
    const std::string before = links();
    tap(CGPointMake(851, 721));
    EXPECT_EQ(links(), before);
    const std::vector<UIAlertView*> alerts = UIAlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), dgLinkFailureMessage(DGLinkPages::kGift, DGLinkFailure::kNoAddress));
    alerts[0]->dismissWithClickedButtonIndex(0, false);
}

// Every link of the link board and the gift-app button on a machine without
// a browser or mail program: each tap hands its link to the opener once and
// is told once the opener has ended, in the words of its own page.
TEST_F(MainMenu, EveryLinkTellsWhenItsPageDoesNotOpen) {
    OWSettings::set(DGWebService::kHostSetting, "example.test");
    DGMenuLayer* menu = start();
    ASSERT_NE(menu, nullptr);
    run(5.5f);
    owtest::NoBrowser noBrowser;
    struct Link {
        const char* name;
        CGPoint at;  // layout point
        bool onBoard;
        DGLinkPage page;
        DGLinkFailure cause;
    };
    const Link links[] = {
        {"feedback", {700.5f, 67}, true, DGLinkPages::kFeedback, DGLinkFailure::kNoMailProgram},
        {"Facebook", {750.5f, 67}, true, DGLinkPages::kFacebook, DGLinkFailure::kNoBrowser},
        {"Twitter", {800.5f, 67}, true, DGLinkPages::kTwitter, DGLinkFailure::kNoBrowser},
        {"Weibo", {850.5f, 67}, true, DGLinkPages::kWeibo, DGLinkFailure::kNoBrowser},
        {"video", {900.5f, 67}, true, DGLinkPages::kVideo, DGLinkFailure::kNoBrowser},
        {"gift app", {851, 721}, false, DGLinkPages::kGift, DGLinkFailure::kNoBrowser},
    };
    std::size_t given = 0;
    for (const Link& link : links) {
        SCOPED_TRACE(link.name);
        if (link.onBoard != menu->isMenuBoardOpen()) {
            tap(CGPointMake(959, 66));
            run(0.8f);
        }
        tap(link.at);
        const std::vector<UIAlertView*> alerts = owtest::alertsOnceTold();
        // Told once its opener, started once, has ended.
        const std::string opened = owtest::readText(noBrowser.given());
        EXPECT_EQ(static_cast<std::size_t>(std::count(opened.begin(), opened.end(), '\n')), ++given) << opened;
        ASSERT_EQ(alerts.size(), 1u) << "a tap on the link does nothing visible";
        EXPECT_EQ(alerts[0]->title(), OWLocalizedString(link.page.titleKey));
        EXPECT_EQ(alerts[0]->message(), dgLinkFailureMessage(link.page, link.cause));
        alerts[0]->dismissWithClickedButtonIndex(0, false);
    }
}

TEST_F(MainMenu, OnAPhoneAnyTapClosesTheAboutDialog) {
    DGMenuLayer* menu = start(OWDeviceKind::PhoneHD);
    ASSERT_NE(menu, nullptr);
    run(5.5f);
    tap(CGPointMake(939, 86));  // the link board
    run(0.6f);
    ASSERT_NE(menu->getChildByTag(33), nullptr);
    EXPECT_EQ(menu->getChildByTag(33)->positionInPixels().x, 604.5f);
    frame("phone-hd-link-board");
    tap(menu->getChildByTag(33)->positionInPixels());
    ASSERT_NE(menu->getChildByTag(34), nullptr);
    run(0.3f);
    EXPECT_FLOAT_EQ(menu->getChildByTag(34)->scale(), 1.3f);
    frame("phone-hd-about");
    tap(CGPointMake(500, 350));  // on the dialog itself
    run(0.3f);
    EXPECT_EQ(menu->getChildByTag(34), nullptr);
}

// ---------------------------------------------------------------- on every device

class MainMenuOnDevices : public MainMenu, public ::testing::WithParamInterface<OWDeviceKind> {
protected:
    std::string device() const {
        return GetParam() == OWDeviceKind::Tablet ? "tablet" : GetParam() == OWDeviceKind::PhoneHD ? "phone-hd" : "phone";
    }
    // The one item of a menu with that tag.
    static OWNode* itemOf(OWNode* parent, int32_t tag) {
        OWNode* menu = parent ? parent->getChildByTag(tag) : nullptr;
        if (!menu || !menu->children() || menu->children()->count() == 0) return nullptr;
        return static_cast<OWNode*>(menu->children()->objectAtIndex(0));
    }
    bool insideWindow(CGRect r) const {
        const CGSize win = director->winSize();
        return r.origin.x >= -0.5f && r.origin.y >= -0.5f && r.origin.x + r.size.width <= win.width + 0.5f &&
               r.origin.y + r.size.height <= win.height + 0.5f;
    }
    static bool apart(CGRect a, CGRect b) {
        const float dx = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width) - std::max(a.origin.x, b.origin.x);
        const float dy = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height) - std::max(a.origin.y, b.origin.y);
        return dx <= 1 || dy <= 1;
    }
    static std::string show(CGRect r) {
        std::ostringstream s;
        s << "(" << r.origin.x << ", " << r.origin.y << ") " << r.size.width << "x" << r.size.height;
        return s.str();
    }
    // A dialog at `d` keeps clear of the right-hand menus and the banner's
    // tab, which stand at the top of the screen whatever is open.
    static void expectClearOfTheCornerMenus(DGMenuLayer* menu, CGRect d) {
        for (int32_t tag : {DGMenuLayer::kTagMusicSwitch, DGMenuLayer::kTagSoundSwitch, DGMenuLayer::kTagGiftApp}) {
            OWNode* button = itemOf(menu, tag);
            ASSERT_NE(button, nullptr) << tag;
            EXPECT_TRUE(apart(d, owtest::worldRect(button)))
                << "menu " << tag << " " << show(owtest::worldRect(button)) << " and the dialog " << show(d) << " overlap";
        }
        OWNode* tab = menu->topBannerMenuItem() ? itemOf(menu->topBannerMenuItem(), DGMenuLayer::kTagBannerTab) : nullptr;
        ASSERT_NE(tab, nullptr);
        EXPECT_TRUE(apart(d, owtest::worldRect(tab))) << "the banner's tab and the dialog overlap";
    }
};

// The link board slides its whole way on every device (335 layout pixels on
// a tablet, 190 points of the double-density phone's layer, 379 of the small
// phone's) and comes to rest whole on the screen, its six links on it.
TEST_P(MainMenuOnDevices, TheLinkBoardComesToRestWholeOnScreenUnderItsSixLinks) {
    DGMenuLayer* menu = start(GetParam());
    ASSERT_NE(menu, nullptr);
    run(5.5f);
    OWNode* board = menu->getChildByTag(DGMenuLayer::kTagLinkBoard);
    ASSERT_NE(board, nullptr);
    const float closedAt = board->position().x;
    menu->menuBoardSelectedCallback(nullptr);
    run(0.8f);
    const float slide = GetParam() == OWDeviceKind::Tablet ? 335 : GetParam() == OWDeviceKind::PhoneHD ? 190 : 379;
    EXPECT_FLOAT_EQ(closedAt - board->position().x, slide);
    const CGRect b = owtest::worldRect(board);
    EXPECT_TRUE(insideWindow(b)) << "the board is cut by the edge: " << show(b);
    // A link may reach a hair (2 layout pixels) past the board's painted edge.
    const float hair = 2 * b.size.width / (GetParam() == OWDeviceKind::Tablet ? 304 : 334.4f);
    for (int32_t tag = DGMenuLayer::kTagLinkVideo; tag <= DGMenuLayer::kTagLinkAbout; ++tag) {
        OWNode* link = itemOf(menu, tag);
        ASSERT_NE(link, nullptr) << tag;
        const CGRect r = owtest::worldRect(link);
        EXPECT_GE(r.origin.x, b.origin.x - hair) << "link " << tag << " " << show(r) << " floats off the board " << show(b);
        EXPECT_LE(r.origin.x + r.size.width, b.origin.x + b.size.width + hair)
            << "link " << tag << " " << show(r) << " floats off the board " << show(b);
        EXPECT_GE(r.origin.y, b.origin.y) << "link " << tag << " " << show(r) << " below the board " << show(b);
        EXPECT_LE(r.origin.y + r.size.height, b.origin.y + b.size.height) << "link " << tag << " above the board";
    }
    frame(device() + "-link-board-open");
    owtest::expectControlsApartAndInside(director->runningScene(), device() + " link board");
    owtest::expectReadableText(director->runningScene(), device() + " link board");
}

// The score dialog: its title has a band of its own above the buttons (60
// layout pixels between the top button and the dialog's top edge), its
// buttons lie on it, and it stands whole on the screen clear of the
// right-hand menus and the banner's tab, which are drawn above it.
TEST_P(MainMenuOnDevices, TheScoreDialogHoldsItsTitleAndButtonsClearOfTheMenusAboveIt) {
    DGMenuLayer* menu = start(GetParam());
    ASSERT_NE(menu, nullptr);
    run(5.5f);
    menu->menuScoreSelectedCallback(nullptr);
    run(0.3f);
    OWNode* dialog = menu->getChildByTag(DGMenuLayer::kTagScoreDialog);
    ASSERT_NE(dialog, nullptr);
    const CGPoint at = dialog->positionInPixels();
    if (GetParam() == OWDeviceKind::Tablet) {
        EXPECT_FLOAT_EQ(at.x, 556);
        EXPECT_FLOAT_EQ(at.y, 449);
    } else {
        EXPECT_FLOAT_EQ(at.x, 528);
        EXPECT_FLOAT_EQ(at.y, DGMenuLayer::kPhoneScoreDialogY);
    }
    const CGSize size = dialog->contentSizeInPixels();
    OWNode* top = dialog->getChildByTag(DGMenuLayer::kTagScoreLeaderboard);
    ASSERT_NE(top, nullptr);
    OWNode* topItem = top->children() ? static_cast<OWNode*>(top->children()->objectAtIndex(0)) : nullptr;
    ASSERT_NE(topItem, nullptr);
    EXPECT_GE(size.height - (top->positionInPixels().y + topItem->contentSizeInPixels().height / 2), 60)
        << "no room for the title above the buttons";
    const CGRect d = owtest::worldRect(dialog);
    EXPECT_TRUE(insideWindow(d)) << show(d);
    for (int32_t tag : {DGMenuLayer::kTagScoreLeaderboard, DGMenuLayer::kTagScoreAchievements, DGMenuLayer::kTagScoreBack}) {
        OWNode* button = itemOf(dialog, tag);
        ASSERT_NE(button, nullptr) << tag;
        EXPECT_TRUE(CGRectContainsRect(d, owtest::worldRect(button))) << tag;
    }
    expectClearOfTheCornerMenus(menu, d);
    frame(device() + "-score-dialog");
    owtest::expectControlsApartAndInside(dialog, device() + " score dialog");
    owtest::expectReadableText(dialog, device() + " score dialog");
}

// The about dialog grown to its size (1.3 at (500, 350) of the layout on
// phones, 1.0 at the window's centre on tablets) stands whole on the screen
// with its close button on it, clear of the right-hand menus and the
// banner's tab.
TEST_P(MainMenuOnDevices, TheAboutDialogStandsWholeOnScreenClearOfTheMenusAtTheTop) {
    DGMenuLayer* menu = start(GetParam());
    ASSERT_NE(menu, nullptr);
    run(5.5f);
    menu->aboutDialogCallback(nullptr);
    run(0.3f);
    OWNode* dialog = menu->getChildByTag(DGMenuLayer::kTagAboutDialog);
    ASSERT_NE(dialog, nullptr);
    const bool tablet = GetParam() == OWDeviceKind::Tablet;
    EXPECT_FLOAT_EQ(dialog->scale(), tablet ? 1.0f : 1.3f);
    EXPECT_FLOAT_EQ(dialog->positionInPixels().x, tablet ? 512 : 500);
    EXPECT_FLOAT_EQ(dialog->positionInPixels().y, tablet ? 384 : 350);
    const CGRect d = owtest::worldRect(dialog);
    EXPECT_TRUE(insideWindow(d)) << show(d);
    OWNode* close = itemOf(dialog, DGMenuLayer::kTagAboutClose);
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(CGRectContainsRect(d, owtest::worldRect(close))) << show(owtest::worldRect(close));
    expectClearOfTheCornerMenus(menu, d);
    frame(device() + "-about-dialog");
}

// The note a tap on the banner shows while its page is on its way: its
// words (empty without one).
std::string linkNoteText(DGMenuLayer* menu) {
    OWNode* note = menu->getChildByTag(DGMenuLayer::kTagLinkNote);
    if (!note) return "";
    for (const owtest::DrawnText& t : owtest::drawnTexts(note)) return t.text;
    return "";
}

// The banner's tab shows which way a tap moves the banner; a tap on the
// banner shows at once that its page is on its way, and one whose page
// cannot open says so naming the game the banner shows, on every device.
TEST_P(MainMenuOnDevices, TheBannerTabPointsItsWayAndABannerPageThatCannotOpenSaysSo) {
    DGMenuLayer* menu = start(GetParam());
    ASSERT_NE(menu, nullptr);
    run(5.5f);
    OWMenuItemSprite* banner = menu->topBannerMenuItem();
    ASSERT_NE(banner, nullptr);
    auto* tab = dynamic_cast<DGMenuItemScale*>(itemOf(banner, DGMenuLayer::kTagBannerTab));
    ASSERT_NE(tab, nullptr);
    auto* arrow = dynamic_cast<OWSprite*>(tab->normalImage());
    ASSERT_NE(arrow, nullptr);
    EXPECT_FALSE(arrow->flipY()) << "up, the tab points down";
    menu->showTopBanner(nullptr);
    run(0.4f);
    EXPECT_TRUE(arrow->flipY()) << "down, the tab points up";
    frame(device() + "-banner-down");

    // A page address the opener refuses, then none at all.
    for (const auto& [address, cause] : {std::pair{"ftp://news.example/page", DGLinkFailure::kRefused},
                                         std::pair{"", DGLinkFailure::kNoAddress}}) {
        SCOPED_TRACE(address);
        OWUserDefaults::standardUserDefaults()->setObject(OWPlistValue::string(address), "kHugeBannerUrlAdd");
        if (!menu->isHugeBannerShow()) menu->showTopBanner(nullptr);
        run(0.4f);
        menu->openTopBannerCallback(nullptr);
        auto alerts = UIAlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u) << "a tap on the banner does nothing visible";
        // The menu's own banner shows a game of ours: the alert names it.
        EXPECT_EQ(alerts[0]->title(), OWLocalizedString("BannerGameTitle"));
        EXPECT_EQ(alerts[0]->message(), dgLinkFailureMessage(DGLinkPages::kBannerGame, cause));
        EXPECT_NE(alerts[0]->message().find(OWLocalizedString("BannerGameTitle")), std::string::npos)
            << alerts[0]->message();
        EXPECT_EQ(menu->getChildByTag(DGMenuLayer::kTagLinkNote), nullptr) << "a note beside the alert";
        frame(device() + "-banner-page-unavailable");
        alerts[0]->dismissWithClickedButtonIndex(0, false);
        run(0.4f);
        EXPECT_FALSE(arrow->flipY()) << "up again, the tab points down";
    }
    // A page that opens says nothing more.
    OWUserDefaults::standardUserDefaults()->setObject(OWPlistValue::string("https://news.example/page"),
                                                      "kHugeBannerUrlAdd");
    menu->showTopBanner(nullptr);
    run(0.4f);
    menu->openTopBannerCallback(nullptr);
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    EXPECT_NE(links().find("https://news.example/page"), std::string::npos);
    // At once a note names the page on its way, read on every device; it
    // goes when the opener is done.
    const std::string opening =
        DGFormat::formatOr(OWLocalizedString("LinkOpening"), {OWLocalizedString("BannerGamePageName")}, "");
    EXPECT_EQ(linkNoteText(menu), opening);
    EXPECT_NE(opening.find(OWLocalizedString("BannerGameTitle")), std::string::npos) << opening;
    if (OWNode* note = menu->getChildByTag(DGMenuLayer::kTagLinkNote)) {
        owtest::expectReadableText(note, device() + " banner note");
        owtest::expectTextContrast(note, device() + " banner note");
        EXPECT_TRUE(owtest::screen_checks::inside(owtest::worldRect(note), director->winSize())) << "the note is cut";
        // Once the banner has gone up, the note hangs under its tab, clear of it.
        run(0.3f);
        EXPECT_GE(owtest::screen_checks::airBetween(owtest::worldRect(note), owtest::worldRect(tab)), 2.0f)
            << "the note meets the banner's tab";
        frame(device() + "-banner-opening");
    }
    for (int i = 0; i < 100 && menu->getChildByTag(DGMenuLayer::kTagLinkNote); ++i) OWRunLoop::mainRunLoop()->runOnce(0.01);
    EXPECT_EQ(menu->getChildByTag(DGMenuLayer::kTagLinkNote), nullptr) << "the note outlives the opener";

    // On a machine with no browser the opener takes the link and ends
    // without opening it: the tap says so once the opener has ended.
    {
        owtest::NoBrowser noBrowser;
        menu->showTopBanner(nullptr);
        run(0.4f);
        menu->openTopBannerCallback(nullptr);
        // Before the opener has ended: the note, and no alert yet.
        EXPECT_EQ(linkNoteText(menu), opening) << "nothing shows while the opener runs";
        EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
        for (int i = 0; i < 1000 && (UIAlertView::visibleAlerts().empty() || menu->getChildByTag(DGMenuLayer::kTagLinkNote));
             ++i)
            OWRunLoop::mainRunLoop()->runOnce(0.01);
        auto alerts = UIAlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u) << "a tap on the banner does nothing visible without a browser";
        EXPECT_EQ(menu->getChildByTag(DGMenuLayer::kTagLinkNote), nullptr) << "the note stays under the alert";
        EXPECT_EQ(alerts[0]->title(), OWLocalizedString("BannerGameTitle"));
        EXPECT_EQ(alerts[0]->message(), dgLinkFailureMessage(DGLinkPages::kBannerGame, DGLinkFailure::kNoBrowser));
        EXPECT_EQ(owtest::readText(noBrowser.given()), "https://news.example/page\n");
        alerts[0]->dismissWithClickedButtonIndex(0, false);
    }
}

// Every link of the menu shows at once that its page is on its way, as the
// banner does: the link board's mail and pages and the gift-app button, on a
// machine without a browser or mail program. Before the opener has ended a
// note names the page (no alert yet), reads on every device and hangs under
// the banner's tab clear of every button; once it has ended the alert says
// what happened and the note is gone.
TEST_P(MainMenuOnDevices, EveryLinkShowsAtOnceThatItsPageIsOnItsWay) {
    OWSettings::set(DGWebService::kHostSetting, "example.test");
    DGMenuLayer* menu = start(GetParam());
    ASSERT_NE(menu, nullptr);
    run(5.5f);
    menu->menuBoardSelectedCallback(nullptr);
    run(0.8f);
    owtest::NoBrowser noBrowser;
    struct Link {
        const char* name;
        void (DGMenuLayer::*open)(OWObject*);
        DGLinkPage page;
    };
    const Link links[] = {
        {"feedback", &DGMenuLayer::mailToMirthcoveCallback, DGLinkPages::kFeedback},
        {"Facebook", &DGMenuLayer::openFacebookCallback, DGLinkPages::kFacebook},
        {"Twitter", &DGMenuLayer::openTwitterCallback, DGLinkPages::kTwitter},
        {"Weibo", &DGMenuLayer::openWeiboCallback, DGLinkPages::kWeibo},
        {"video", &DGMenuLayer::openVideoCallback, DGLinkPages::kVideo},
        {"gift app", &DGMenuLayer::giftAppSelectedCallback, DGLinkPages::kGift},
    };
    OWNode* tab = menu->topBannerMenuItem() ? itemOf(menu->topBannerMenuItem(), DGMenuLayer::kTagBannerTab) : nullptr;
    ASSERT_NE(tab, nullptr);
    for (const Link& link : links) {
        SCOPED_TRACE(link.name);
        (menu->*link.open)(nullptr);
        // The opener has not ended: its end is always told on a later pass.
        EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
        OWNode* note = menu->getChildByTag(DGMenuLayer::kTagLinkNote);
        ASSERT_NE(note, nullptr) << "a tap on the link shows nothing while its page is on its way";
        EXPECT_EQ(linkNoteText(menu),
                  DGFormat::formatOr(OWLocalizedString("LinkOpening"), {OWLocalizedString(link.page.nameKey)}, ""));
        owtest::expectReadableText(note, device() + " " + link.name + " note");
        owtest::expectTextContrast(note, device() + " " + link.name + " note");
        const CGRect n = owtest::worldRect(note);
        EXPECT_TRUE(insideWindow(n)) << "the note is cut: " << show(n);
        EXPECT_GE(owtest::screen_checks::airBetween(n, owtest::worldRect(tab)), 2.0f) << "the note meets the banner's tab";
        for (const owtest::screen_checks::Drawn& d : owtest::screen_checks::drawnNodes(menu))
            if (dynamic_cast<OWMenuItem*>(d.node) && owtest::screen_checks::takesTaps(d.node)) {
                EXPECT_TRUE(apart(n, owtest::worldRect(d.node)))
                    << "the note " << show(n) << " covers " << owtest::screen_checks::describe(d.node);
            }
        if (link.open == &DGMenuLayer::openFacebookCallback) frame(device() + "-link-opening");
        const std::vector<UIAlertView*> alerts = owtest::alertsOnceTold();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), OWLocalizedString(link.page.titleKey));
        owtest::runMainUntil([&] { return menu->getChildByTag(DGMenuLayer::kTagLinkNote) == nullptr; });
        EXPECT_EQ(menu->getChildByTag(DGMenuLayer::kTagLinkNote), nullptr) << "the note outlives the opener";
        alerts[0]->dismissWithClickedButtonIndex(0, false);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, MainMenuOnDevices,
                         ::testing::Values(OWDeviceKind::Tablet, OWDeviceKind::Phone, OWDeviceKind::PhoneHD),
                         [](const auto& info) {
                             return info.param == OWDeviceKind::Tablet ? "Tablet"
                                    : info.param == OWDeviceKind::PhoneHD ? "PhoneHD" : "Phone";
                         });

}  // namespace
