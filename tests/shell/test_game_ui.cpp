// The game's UI toolkit: the scaling menu item (press, slide off, activation,
// two states, the click that honours the switch), the scene helpers' buttons
// (pop-in, pulse, switch), the outlined number drawn and read back, the coded
// Zen time, the distinct random draw, the string test and music started with a
// fade-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <vector>

#include "DGDigitalWithStroke.h"
#include "DGMenuItemScale.h"
#include "DGRandom.h"
#include "DGStringCategory.h"
#include "OWActionManager.h"
#include "OWBMFontMaker.h"
#include "EAGLView.h"
#include "OWDirectorIOS.h"
#include "OWFileUtils.h"
#include "OWLabelBMFont.h"
#include "OWImage.h"
#include "OWMenu.h"
#include "OWPaths.h"
#include "OWRenderTexture.h"
#include "OWScene.h"
#include "OWSceneGame.h"
#include "OWSprite.h"
#include "OWSpriteFrame.h"
#include "OWTextureCache.h"
#include "SNBufferManager.h"
#include "game_sound_fixture.h"
#include "ow_test_gl.h"
#include "ow_test_images.h"

namespace {

// The window is 160 by 96 pixels. The director, the GL context and every read-back share this
// size, so a full RGBA read-back holds 160 × 96 × 4 = 61440 bytes.
constexpr int kW = 160, kH = 96;

// A director whose window sizes are set once, so that the scene and the read-back share one 160 by
// 96 frame.
class SizedDirector : public OWDirectorIOS {
public:
    static void install() {
        // The factory lambda builds the director, and the result is cast back to SizedDirector so
        // that both window sizes can be set on it.
        auto* d = static_cast<SizedDirector*>(sharedDirectorWith([]() -> OWDirector* { return new SizedDirector; }));
        d->setWinSizes(CGSizeMake(kW, kH), CGSizeMake(kW, kH));
    }
};

// Counts the presses its buttons send.
class Target : public OWScene {
public:
    // The scene's own init runs through owMake, so a Target is made the way the engine makes its
    // scenes.
    static Target* make() {
        return owMake(new Target, [](Target* t) { return t->init(); });
    }
    // The callback that the buttons fire. It keeps the sender so that a test can check which item
    // was activated, and not only how often.
    void pressed(OWObject* sender) {
        ++presses;
        last = sender;
    }
    int presses = 0;
    OWObject* last = nullptr;
};
// The callback as the member-pointer type that the scene helpers take for their selectors.
const auto kPressed = static_cast<OWSelectorCallFuncN>(&Target::pressed);

class GameUI : public GameSoundTest {
protected:
    // The order matters. The sound fixture comes first, then the GL context and the director.
    // Images and frames follow, then the scene. Sound start-up comes last and is asserted to be
    // ready, because clicks in the tests must be able to load their effects.
    void SetUp() override {
        GameSoundTest::SetUp();
        ASSERT_TRUE(gl.ok()) << gl.error();
        // With a content scale of 1, positions given in points land on the same pixels that
        // glReadPixels returns.
        owContentScaleFactor = 1.0f;
        SizedDirector::install();
        gl.begin2D(0, 0, 0, 1);  // the engine's GL state, as the director leaves it
        // Two solid 32 by 16 images go into the test bundle. "button.png" is later loaded by its
        // file name, and both images are also registered below as the frames "on.png" and
        // "off.png".
        ASSERT_TRUE(owtest::writeSolidPNG(bundle + "/button.png", 32, 16, 40, 200, 60));
        ASSERT_TRUE(owtest::writeSolidPNG(bundle + "/off.png", 32, 16, 200, 40, 40));
        OWTexture2D* tex = OWTextureCache::sharedTextureCache()->addImage(bundle + "/button.png");
        ASSERT_NE(tex, nullptr);
        OWSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFrame(
            OWSpriteFrame::frameWithTexture(tex, CGRectMake(0, 0, 32, 16)), "on.png");
        OWTexture2D* off = OWTextureCache::sharedTextureCache()->addImage(bundle + "/off.png");
        OWSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFrame(
            OWSpriteFrame::frameWithTexture(off, CGRectMake(0, 0, 32, 16)), "off.png");
        // The scene is entered so that the actions started on its children run when the action
        // manager is stepped.
        scene = Target::make();
        scene->onEnter();
        // Setup is called here, before any test body, so the click sound can be loaded when an
        // item is selected.
        GameSoundManager::sharedManager()->setup();
        ASSERT_NE(GameSoundManager::sharedManager()->soundEngine(), nullptr);
    }
    // Teardown runs in the reverse order of SetUp. Actions are removed and the frame, font and
    // texture caches are purged, so the next test registers its frames anew. The base fixture
    // tears down last.
    void TearDown() override {
        if (scene) scene->onExit();
        scene = nullptr;
        OWActionManager::sharedManager()->removeAllActions();
        OWSpriteFrameCache::purgeSharedSpriteFrameCache();
        OWLabelBMFont::purgeCachedData();
        OWTextureCache::purgeSharedTextureCache();
        // The director installed in SetUp is released here, so each test installs its own sized
        // director.
        if (OWDirector* d = OWDirector::currentDirector()) d->release();
        GameSoundTest::TearDown();
    }
    // Steps every running action by dt (a first zero step starts new ones).
    static void step(float dt) {
        OWActionManager::sharedManager()->update(0);
        OWActionManager::sharedManager()->update(dt);
    }
    // A result of -1 means the file holds no buffer. Because every test first unloads the effect,
    // this reveals whether a click actually played.
    static bool loaded(const char* sound) {
        return SimpleAudioEngine::bufferManager()->bufferForFile(sound, false) != -1;
    }
    // The window's pixels, bottom row first, and a PNG of them for a look.
    std::vector<uint8_t> readBack(const std::string& png) {
        std::vector<uint8_t> px(size_t(kW) * kH * 4);
        // This makes sure the draw has finished before the pixels are read.
        glFinish();
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        std::vector<uint8_t> flipped(px.size());
        // Row y of the PNG is row kH-1-y of the GL buffer. For example, GL row 95, the top of the
        // window, becomes row 0 of the image.
        for (int y = 0; y < kH; ++y)
            std::copy_n(&px[size_t(kH - 1 - y) * kW * 4], kW * 4, &flipped[size_t(y) * kW * 4]);
        owtest::writePNG(snTestTempDir("game-ui") + "/" + png, kW, kH, flipped);
        return px;
    }

    // The fixture constructs this context before SetUp runs, and SetUp asserts that it came up.
    OWTestGLContext gl{kW, kH};
    OWRef<Target> scene;
};

// The fifth argument, 7, is the tag of the menu. The disabled half shows that neither the scale
// action nor the click sound happens, and that activate sends no press.
TEST_F(GameUI, DisabledItemNeitherClicksNorScales) {
    // The effect is unloaded first, so loaded() can tell whether the select played it.
    SimpleAudioEngine::sharedEngine()->unloadEffect(kDGSoundTable[1]);
    DGMenuItemScale* item = OWSceneGame::createMenuButton("button.png", CGPointMake(50, 50), kPressed, scene.get(), 7,
                                                          3, scene.get(), 0, nullptr, false, 1.0f, false);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->sound(), kDGSoundTable[1]);
    item->setIsEnabled(false);
    item->selected();
    step(0.1f);
    EXPECT_FLOAT_EQ(item->scale(), 1.0f);
    EXPECT_FALSE(loaded(kDGSoundTable[1]));
    item->activate();
    EXPECT_EQ(scene->presses, 0);

    item->setIsEnabled(true);
    // Selecting an enabled item plays its click, which loads the effect. After 0.1 s the scale is
    // 1.0 × 1.25.
    item->selected();
    EXPECT_TRUE(loaded(kDGSoundTable[1]));  // the click played
    step(0.1f);
    EXPECT_FLOAT_EQ(item->scale(), 1.25f);
    // Activating restores the scale held before the press and fires pressed with the item as its
    // sender.
    item->activate();
    EXPECT_FLOAT_EQ(item->scale(), 1.0f);
    EXPECT_EQ(scene->presses, 1);
    EXPECT_EQ(scene->last, item);

    // With the sound switch off the click plays nothing.
    SimpleAudioEngine::sharedEngine()->unloadEffect(kDGSoundTable[1]);
    delegate->setIsGameSoundOn(false);
    item->selected();
    EXPECT_FALSE(loaded(kDGSoundTable[1]));
}

// Press, slide off: back to the exact scale held before the press, also while
// the pop-in or the pulse runs (they keep running; only the press is replaced).
TEST_F(GameUI, SlideOffReturnsToTheScaleBeforeThePress) {
    // Each case builds one kind of item. The first is a still button at scale 0.8, the next two
    // pop in, and the last pulses.
    struct Case {
        const char* what;
        DGMenuItemScale* (*make)(Target*);
        float before;  // time the item runs before the press
    };
    const Case cases[] = {
        {"still", [](Target* t) {
             return OWSceneGame::createMenuButton("button.png", CGPointMake(40, 40), kPressed, t, 1, 1, t, 0, nullptr,
                                                  false, 0.8f, false);
         }, 0.0f},
        {"pop-in", [](Target* t) {
             return OWSceneGame::createMenuButton("button.png", CGPointMake(40, 40), kPressed, t, 1, 1, t, 0, nullptr,
                                                  true, 1.0f, false);
         }, 0.3f},
        {"big pop-in", [](Target* t) {
             return OWSceneGame::createBigMenuButton("button.png", CGPointMake(40, 40), kPressed, t, 1, 1, t, 0,
                                                     nullptr, true, 1.0f, false);
         }, 0.2f},
        {"pulse", [](Target* t) {
             return OWSceneGame::createMenuWithScaleAction("on.png", CGPointMake(40, 40), 1, kPressed, 1, t, 1.0f);
         }, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DGMenuItemScale* item = c.make(scene.get());
        ASSERT_NE(item, nullptr);
        // The item runs for a while first, so the press comes while its scale is between its start
        // and its end.
        if (c.before > 0) step(c.before);
        const float before = item->scale();
        item->selected();
        // originalScale captures the scale at the moment of the press, whatever the pop-in or the
        // pulse had reached.
        EXPECT_EQ(item->originalScale(), before);
        // The press is released part way through its scale-up, so this also covers a release that
        // arrives before the press action finishes.
        step(0.03f);
        item->unselected();
        step(0.1f);  // the press action ends on this step, after the item's own actions
        // The test uses exact equality on purpose: the item must get back the stored value, not an
        // approximation of it.
        EXPECT_EQ(item->scale(), before);
        // Clean-up also stops the item's actions, so the next case starts with only its own
        // actions running.
        scene->removeAllChildrenWithCleanup(true);
    }
}

// Both items pop in towards a scale of 2.0. The second one has a delay of 0.5 s (the eighth
// argument) and stays hidden until that delay has passed.
TEST_F(GameUI, PopInWithAndWithoutDelay) {
    DGMenuItemScale* now = OWSceneGame::createMenuButton("button.png", CGPointMake(30, 30), kPressed, scene.get(), 1,
                                                         1, scene.get(), 0, nullptr, true, 2.0f, false);
    DGMenuItemScale* later = OWSceneGame::createMenuButton("button.png", CGPointMake(90, 30), kPressed, scene.get(), 2,
                                                           1, scene.get(), 0.5f, nullptr, true, 2.0f, false);
    // Both items start at 1.2 before any step. Only the undelayed one is visible.
    EXPECT_TRUE(now->visible());
    EXPECT_FLOAT_EQ(now->scale(), 1.2f);
    EXPECT_FALSE(later->visible());
    EXPECT_FLOAT_EQ(later->scale(), 1.2f);
    OWActionManager* am = OWActionManager::sharedManager();
    am->update(0);
    // At 0.45 s the 0.5 s delay has not yet passed. At 0.55 s it has, so the delayed item shows.
    am->update(0.45f);
    EXPECT_FALSE(later->visible());
    am->update(0.1f);
    EXPECT_TRUE(later->visible());
    am->update(0.4f);
    // At 0.95 s the undelayed pop-in has reached 2.0. The delayed item gets there at 1.45 s, which
    // is the same 0.95 s counted from the end of its delay.
    EXPECT_FLOAT_EQ(now->scale(), 2.0f);
    am->update(0.5f);
    EXPECT_FLOAT_EQ(later->scale(), 2.0f);
    // Both sit in one-item menus at their points, in pixels.
    auto* menu = dynamic_cast<OWMenu*>(scene->getChildByTag(2));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->positionInPixels(), CGPointMake(90, 30));
}

// The switch button sits in a menu at z order 10 and fades in from opacity 0. activate toggles
// which image shows. reset and disable each force one image, whatever the switch's state was
// before.
TEST_F(GameUI, SwitchButtonFlipsItsImagesAndIsForcedByResetAndDisable) {
    OWSceneGame::createSwitchButtonWithOn("on.png", "off.png", CGPointMake(20, 20), kPressed, 5, scene.get());
    auto* menu = dynamic_cast<OWMenu*>(scene->getChildByTag(5));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->zOrder(), 10);
    auto* item = dynamic_cast<DGMenuItemScale*>(menu->children()->objectAtIndex(0));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isSwitch());
    EXPECT_EQ(item->opacity(), 0);
    step(0.6f);
    EXPECT_EQ(item->opacity(), 255);
    EXPECT_TRUE(item->normalImage()->visible());
    EXPECT_FALSE(item->toggleImage()->visible());
    item->activate();
    EXPECT_FALSE(item->normalImage()->visible());
    EXPECT_TRUE(item->toggleImage()->visible());
    EXPECT_EQ(scene->presses, 1);
    // reset brings back the normal image and makes the item usable and enabled, even straight
    // after a toggle.
    item->reset();
    EXPECT_TRUE(item->isUseful() && item->isEnabled() && item->normalImage()->visible());
    EXPECT_FALSE(item->toggleImage()->visible());
    // disable shows the toggle image and leaves the item neither usable nor enabled.
    item->disable();
    EXPECT_FALSE(item->isUseful() || item->isEnabled() || item->normalImage()->visible());
    EXPECT_TRUE(item->toggleImage()->visible());
}

// A pressed item drawn: its image at 1.25 times the item's scale, centred on
// the menu's point.
TEST_F(GameUI, PressedItemIsDrawnScaled) {
    // The image is built in memory: 32 by 16 pixels with green 200, full alpha and zero red and
    // blue, so a single threshold on green finds it against the black background.
    std::vector<uint8_t> green(32 * 16 * 4);
    for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = 200, green[i + 3] = 255;
    OWImage* img = owMake(new OWImage, [&](OWImage* i) { return i->initWithPixels(32, 16, green.data(), true, kOWImageAlphaLast); });
    OWTexture2D* tex = owMake(new OWTexture2D, [&](OWTexture2D* t) { return t->initWithImage(img); });
    OWSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFrame(
        OWSpriteFrame::frameWithTexture(tex, CGRectMake(0, 0, 32, 16)), "green");
    // The base scale is 2.0, so a press gives 2.0 × 1.25 = 2.5. The drawn size is then 32 × 2.5 =
    // 80 by 16 × 2.5 = 40 pixels.
    DGMenuItemScale* item = OWSceneGame::createMenuButton("green", CGPointMake(80, 48), kPressed, scene.get(), 1,
                                                          1, scene.get(), 0, nullptr, false, 2.0f, true);
    item->selected();
    step(0.1f);
    ASSERT_FLOAT_EQ(item->scale(), 2.5f);
    gl.begin2D(0, 0, 0, 1);
    scene->visit();
    const std::vector<uint8_t> px = readBack("pressed-item.png");
    // The bounding box of the green pixels is found in bottom-up coordinates.
    int minX = kW, maxX = -1, minY = kH, maxY = -1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (px[(size_t(y) * kW + x) * 4 + 1] > 150) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    EXPECT_EQ(maxX - minX + 1, 80);
    EXPECT_EQ(maxY - minY + 1, 40);
    // The image is centred on (80, 48), so its left edge is 80 − 80/2 = 40 and its bottom edge is
    // 48 − 40/2 = 28.
    EXPECT_EQ(minX, 40);
    EXPECT_EQ(minY, 28);
    // The pixel at the menu's point must be inside the image.
    const uint8_t* centre = &px[(size_t(48) * kW + 80) * 4];
    EXPECT_LT(centre[0], 100);  // the button's own green
    EXPECT_GT(centre[1], 150);
    EXPECT_LT(centre[2], 100);
}

// An outlined number drawn and read back: red outline pixels surround the
// white digits on every side, and nothing red lies far from them.
TEST_F(GameUI, OutlinedNumberHasItsOutlineAroundTheDigits) {
    // A bitmap font for the digits and the colon is made at 32 pixels from a TTF in the bundle
    // root. Its page and its .fnt file are written into the test bundle, where the label loads
    // them.
    OWBMFontMakerOptions o;
    o.fontPath = owDefaultBundleRoot() + "/fonts/DejaVuSans-Bold.ttf";
    o.pixelSize = 32;
    o.characters = U"0123456789:";
    o.pageFileName = "digits.png";
    std::string fnt, error;
    OWBMFontPage page;
    ASSERT_TRUE(owMakeBitmapFont(o, fnt, page, error)) << error;
    ASSERT_TRUE(owWritePagePNG(bundle + "/digits.png", page, error)) << error;
    ASSERT_TRUE(owWriteTextFile(bundle + "/digits.fnt", fnt, error)) << error;

    // The number starts at 10 at (30, 70), with red as the outline colour. The same .fnt file is
    // given for both fonts.
    DGDigitalWithStroke* d = DGDigitalWithStroke::initWithNumber(
        10, bundle + "/digits.fnt", CGPointMake(30, 70), bundle + "/digits.fnt", owColor3B{255, 0, 0}, 3);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->strokeTexture(), nullptr);
    // Changing the number to 2048 changes the label's width. The end position follows it as x plus
    // the width in pixels.
    d->updateNumber(2048);
    EXPECT_EQ(d->getLableEndPosX(), 30 + d->normalLabel()->contentSizeInPixels().width);
    scene->addChild(d);
    gl.begin2D(0, 0, 0, 1);
    scene->visit();
    const std::vector<uint8_t> px = readBack("outlined-number.png");
    // These helpers index the unflipped read-back, so y grows upward.
    auto at = [&](int x, int y) { return &px[(size_t(y) * kW + x) * 4]; };
    auto white = [&](int x, int y) { const uint8_t* p = at(x, y); return p[0] > 200 && p[1] > 200 && p[2] > 200; };
    auto red = [&](int x, int y) { const uint8_t* p = at(x, y); return p[0] > 150 && p[1] < 60 && p[2] < 60; };
    // The digits' box from the white pixels.
    int minX = kW, maxX = -1, minY = kH, maxY = -1, whites = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (white(x, y)) {
                ++whites;
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    ASSERT_GT(whites, 100);
    // The position is the top-left corner, and y grows upward, so no digit pixel may lie above y =
    // 70.
    EXPECT_LE(maxY, 70);  // the top-left corner is the label's position
    EXPECT_GE(minX, 30);
    // Outline just outside the digits on all four sides.
    auto redIn = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = std::max(0, y0); y <= std::min(kH - 1, y1); ++y)
            for (int x = std::max(0, x0); x <= std::min(kW - 1, x1); ++x) n += red(x, y);
        return n;
    };
    // Each band is four pixels wide just outside the digits' box. The top band is above maxY
    // because y grows upward.
    EXPECT_GT(redIn(minX - 4, minX - 1, minY, maxY), 3) << "left";
    EXPECT_GT(redIn(maxX + 1, maxX + 4, minY, maxY), 3) << "right";
    EXPECT_GT(redIn(minX, maxX, maxY + 1, maxY + 4), 3) << "top";
    EXPECT_GT(redIn(minX, maxX, minY - 4, minY - 1), 3) << "bottom";
    // Nothing red beyond the outline's width.
    EXPECT_EQ(redIn(0, minX - 6, 0, kH - 1) + redIn(maxX + 6, kW - 1, 0, kH - 1), 0);
}

// A stage sprite fading in, and a sprite looping its numbered frames.
TEST_F(GameUI, StageSpritesAndLoopingAnimations) {
    // A stage sprite at z order 4 with tag 9 starts fully transparent and reaches 255 within 0.6
    // s.
    OWSceneGame::createStageStuff("on.png", CGPointMake(12, 34), CGPointMake(0, 1), 4, 9, true, scene.get(), true, 0.5f);
    auto* stuff = dynamic_cast<OWSprite*>(scene->getChildByTag(9));
    ASSERT_NE(stuff, nullptr);
    EXPECT_EQ(stuff->positionInPixels(), CGPointMake(12, 34));
    EXPECT_EQ(stuff->anchorPoint(), CGPointMake(0, 1));
    EXPECT_EQ(stuff->zOrder(), 4);
    EXPECT_EQ(stuff->opacity(), 0);
    step(0.6f);
    EXPECT_EQ(stuff->opacity(), 255);

    OWSpriteFrameCache* cache = OWSpriteFrameCache::sharedSpriteFrameCache();
    OWTexture2D* tex = cache->spriteFrameByName("on.png")->texture();
    // Three frames are cut from the same texture, each offset by one more pixel, so they are
    // distinct frame objects named to fit the pattern "bird%d.png".
    for (int i = 1; i <= 3; ++i)
        cache->addSpriteFrame(OWSpriteFrame::frameWithTexture(tex, CGRectMake(float(i), 0, 8, 8)), "bird" + std::to_string(i) + ".png");
    // The animation runs over three frames, each shown for 0.1 s, with tag 11 and scale 1.5.
    OWSceneGame::createAnimationSprite("bird%d.png", "bird1.png", 3, scene.get(), CGPointMake(0.5f, 0.5f),
                                       CGPointMake(50, 60), 0.1f, 2, 11, 1.5f);
    auto* bird = dynamic_cast<OWSprite*>(scene->getChildByTag(11));
    ASSERT_NE(bird, nullptr);
    EXPECT_FLOAT_EQ(bird->scale(), 1.5f);
    EXPECT_EQ(bird->positionInPixels(), CGPointMake(50, 60));
    OWActionManager* am = OWActionManager::sharedManager();
    am->update(0);
    am->update(0.05f);  // sample in the middle of each frame's time
    std::vector<std::string> seen;
    // The samples fall at 0.05, 0.15, 0.25 and 0.35 s. At 0.1 s per frame these are frames 1, 2,
    // 3, and then 1 again.
    for (int i = 0; i < 4; ++i) {
        for (int f = 1; f <= 3; ++f)
            if (bird->isFrameDisplayed(cache->spriteFrameByName("bird" + std::to_string(f) + ".png")))
                seen.push_back(std::to_string(f));
        am->update(0.1f);
    }
    // Through the frames and round again.
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3", "1"}));
    // Two more seconds pass and one action is still running, so the animation loops rather than
    // ending.
    for (int i = 0; i < 20; ++i) am->update(0.1f);
    EXPECT_EQ(bird->numberOfRunningActions(), 1u);
}

TEST_F(GameUI, MusicFadeInWithTheSwitchOffLeavesNothingPlaying) {
    SimpleAudioEngine* sae = SimpleAudioEngine::sharedEngine();
    // Mode 1 is set first, as the launch does.
    SNAudioManager::sharedManager()->setMode(1);
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        delegate->setIsGameMusicOn(on);
        OWSceneGame::playBackgroundMusicFadeIn(sae, kDGSoundTable[0], 1.0f, 0.8f);
        // Queued audio work runs before the check reads the playing state.
        runTasks();
        EXPECT_EQ(sae->isBackgroundMusicPlaying(), on);
        // The music is stopped and the queue is run, so the next pass starts with nothing playing.
        sae->stopBackgroundMusic();
        runTasks();
    }
}

TEST(ZenTime, CodedTimesShowAsMinutesAndSeconds) {
    const std::pair<float, const char*> cases[] = {
        {1.05f, "1:05"}, {3.0f, "3:00"}, {1.5f, "1:50"}, {0.59f, "0:59"}, {12.01f, "12:01"}, {0.0f, "0:00"},
    };
    for (const auto& [t, text] : cases) EXPECT_EQ(dgZenTimeString(t), text) << t;
}

// The arguments are the output array, the size of the pool (0 to n−1) and how many numbers to
// draw.
TEST(RandomDraw, DistinctNumbersFromTheSeededSource) {
    // The value -7 marks untouched slots, since no draw can produce it.
    std::vector<int32_t> out(90, -7);
    DGRandom::seed(42);
    OWSceneGame::createRandomNumberInArray(out.data(), 90, 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), -7), 90);  // k = 0 writes nothing

    // Drawing all 90 numbers from a pool of 90 must give each number exactly once. With seed 42
    // the result must also differ from the identity order.
    OWSceneGame::createRandomNumberInArray(out.data(), 90, 90);
    std::vector<int32_t> sorted = out;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int32_t> all(90);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(sorted, all);  // a permutation
    EXPECT_NE(out, all);

    // Re-seeding with 7 before each draw makes the two draws equal. Each draw holds 30 distinct
    // numbers inside the pool.
    std::vector<int32_t> a(30), b(30);
    DGRandom::seed(7);
    OWSceneGame::createRandomNumberInArray(a.data(), 90, 30);
    DGRandom::seed(7);
    OWSceneGame::createRandomNumberInArray(b.data(), 90, 30);
    EXPECT_EQ(a, b);  // the same seed draws the same numbers
    EXPECT_EQ(std::set<int32_t>(a.begin(), a.end()).size(), 30u);
    EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](int32_t v) { return v >= 0 && v < 90; }));

    // Bytes keep the low byte; more numbers than the pool holds are held to it.
    std::vector<uint8_t> bytes(300, 0xEE);
    // A pool of 256 numbers is asked for 300. Only 256 are written, so 300 − 256 = 44 slots keep
    // their 0xEE.
    OWSceneGame::createRandomNumberInArray_uint8(bytes.data(), 256, 300);
    std::set<uint8_t> distinct(bytes.begin(), bytes.begin() + 256);
    EXPECT_EQ(distinct.size(), 256u);
    EXPECT_EQ(std::count(bytes.begin() + 256, bytes.end(), 0xEE), 44);
}

// Matching ignores case, including non-ASCII letters such as "Ä" against "ä". An empty argument,
// an empty receiver or an argument longer than the receiver never match.
TEST(StringTest, ContainsIgnoringCaseAndNeverForEmpty) {
    struct Case {
        const char* receiver;
        const char* argument;
        bool expected;
    };
    const Case cases[] = {
        {"Dapplegrove", "APPLE", true}, {"dapplegrove", "Grove", true}, {"ÄPFEL", "äpf", true},
        {"abc", "abcd", false},         {"abc", "", false},             {"", "a", false},
        {"abc", "x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(doesContainSubstring(c.receiver, c.argument), c.expected) << c.receiver << "/" << c.argument;
}

}  // namespace
