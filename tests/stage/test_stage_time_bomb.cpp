// Time Bomb play in the launched game on synthetic packages (one difference
// per picture): the fuse of a seeded run second by second in frames (the
// bomb grows each second, speeds up every ten, turns red once, explodes at
// its drawn second; the explosion, the shake, and the lost screen after
// 1.5 s and the fade through white); the 8-second rule at a picture's end;
// an explosion while a picture switch is pending; the pause stopping and
// resuming the bomb; the bomb layer before its sheet has loaded; the lost
// screen's sequence, its buttons and where they lead; the two-player menu's
// music, its match flag and the race button's alerts from the game-service
// settings. Frames are written as PNG files for a look.
#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "DGBounceBall.h"
#include "DGBunnyExplodeScene.h"
#include "DGEmbeddedGameService.h"
#include "DGMultiplayerScene.h"
#include "DGStageExplodeEffectLayer.h"
#include "DGStageTables.h"
#include "DGStageTimeBombLayer.h"
#include "GameKitHelper.h"
#include "OWLocalizedStrings.h"
#include "OWMenu.h"
#include "OWMenuItem.h"
#include "OWTransition.h"
#include "SimpleAudioEngineGame.h"
#include "UIAlertView.h"
#include "stage_autoplayer.h"

namespace {

using Layer = DGSpotStageLayer;

// Synthetic pictures are numbered from here, past every real package.
constexpr int32_t kSyntheticStart = 5000;
constexpr int kPicturesWritten = 7;
// One difference Time Bomb may choose (difficulty 1) and one it never does.
const std::vector<dgtest::SyntheticSpot> kSpots = {{150, 300, 120, 110, 1, 1}, {40, 60, 60, 60, 1, 2}};

// The seeded run of the fuse test: the seconds its draws give.
constexpr uint64_t kFuseSeed = 11;
constexpr int kFuseExplodes = 111;
constexpr int kFuseTurnsRed = 84;

constexpr int kTagPassTip = 96;
constexpr int kTagStripDown = 141;

struct Heard {
    std::string file;
    int frame;
};

class StageTimeBomb : public dgtest::StageAutoplayTest {
protected:
    void TearDown() override {
        SimpleAudioEngineGame::setEffectObserver(nullptr);
        unsetenv(kDGSettingSignIn);
        unsetenv(kDGSettingFaults);
        GameKitHelper::resetSharedInstance();
        StageAutoplayTest::TearDown();
    }

    // Launches on a device, makes the first pictures of the Time Bomb
    // sequence synthetic packages and opens the stage; answers its layer.
    Layer* openBomb(OWDeviceKind kind, uint64_t seed = 7) {
        if (!launchForStage(kind, seed)) return nullptr;
        DGDapplegroveAppDelegate::get()->setSpotImageLibraryStartPoint(kSyntheticStart);
        seedRandom();
        const std::vector<uint32_t> sequence = DGStage::makePictureSequence(kDGPlayTypeTimeBomb, 0);
        for (int k = 0; k < kPicturesWritten && k < static_cast<int>(sequence.size()); ++k)
            writePackage(kSyntheticStart + static_cast<int>(sequence[static_cast<size_t>(k)]), kSpots);
        frame_ = 0;
        SimpleAudioEngineGame::setEffectObserver([this](const std::string& file, float, float, float) {
            std::lock_guard<std::mutex> lock(heardLock_);
            heard_.push_back({file, frame_});
        });
        if (!openStage(0, kDGPlayTypeTimeBomb)) return nullptr;
        Layer* layer = stageLayer();
        if (layer) {
            EXPECT_EQ(layer->pictureIndexArray(), sequence);
        }
        return layer;
    }

    // Frames counted from the stage's opening.
    void tick() {
        ++frame_;
        step();
    }
    bool tickUntil(const std::function<bool()>& done, float seconds) {
        for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5f); i < n; ++i) {
            if (done()) return true;
            tick();
        }
        return done();
    }
    void ticks(float seconds) {
        for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5f); i < n; ++i) tick();
    }

    // The first frame at or after `from` where `file` was played; -1 when none.
    int heardAt(const std::string& file, int from = 0) {
        std::lock_guard<std::mutex> lock(heardLock_);
        for (const Heard& h : heard_)
            if (h.file == file && h.frame >= from) return h.frame;
        return -1;
    }
    int timesHeard(const std::string& file) {
        std::lock_guard<std::mutex> lock(heardLock_);
        int n = 0;
        for (const Heard& h : heard_) n += h.file == file;
        return n;
    }

    static OWNode* child(OWNode* parent, int tag) { return parent ? parent->getChildByTag(tag) : nullptr; }
    DGBounceBall* bomb() const {
        Layer* layer = stageLayer();
        DGStageTimeBombLayer* bombLayer = layer ? layer->timeBombLayer() : nullptr;
        return bombLayer ? bombLayer->bounceBallLayer() : nullptr;
    }
    // The bomb's first sprite (it moves inside the bomb's node).
    OWSprite* bombSprite() const { return bomb() ? bomb()->bounceBall() : nullptr; }

    // Plays the current picture's one difference and steps until the next
    // picture is in play; false when it did not come.
    bool playPicture() {
        Layer* layer = stageLayer();
        if (!layer || layer->spotIndexArray().size() != 1) return false;
        tapSpot(layer->spotIndexArray().front());
        tick();
        return tickUntil([&] { return layer->spotIndexArray().size() == 1 && inPlay(); }, 8);
    }

    // The lost screen's layer once the running scene.
    DGBunnyExplodeLayer* lostLayer() const {
        auto* scene = dynamic_cast<DGBunnyExplodeScene*>(director->runningScene());
        return scene ? scene->layer() : nullptr;
    }
    static OWMenuItem* itemOf(OWNode* parent, int32_t tag) {
        auto* menu = dynamic_cast<OWMenu*>(child(parent, tag));
        if (!menu || !menu->children() || menu->children()->count() == 0) return nullptr;
        return dynamic_cast<OWMenuItem*>(menu->children()->objectAtIndex(0));
    }
    // A node's box in window points.
    static CGRect worldBox(OWNode* node) {
        const CGSize s = node->contentSize();
        const CGPoint a = node->convertToWorldSpace(CGPointZero);
        const CGPoint b = node->convertToWorldSpace(CGPointMake(s.width, s.height));
        return CGRect{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::fabs(b.x - a.x), std::fabs(b.y - a.y)}};
    }
    // Within the window, give or take `slack` points.
    bool insideWindow(OWNode* node, float slack = 0.5f) const {
        const CGRect r = worldBox(node);
        const CGSize w = director->winSize();
        return r.origin.x >= -slack && r.origin.y >= -slack && r.origin.x + r.size.width <= w.width + slack &&
               r.origin.y + r.size.height <= w.height + slack;
    }

    // Runs the lost screen until its buttons have popped in.
    DGBunnyExplodeLayer* openLostScreen() {
        runScene(DGBunnyExplodeScene::node());
        ticks(0.5f + 1.3f);
        return lostLayer();
    }

    // The one alert on screen (title / message), dismissed.
    static std::string takeAlert() {
        OWRunLoop::mainRunLoop()->runOnce(0);
        auto alerts = UIAlertView::visibleAlerts();
        if (alerts.size() != 1) return "<" + std::to_string(alerts.size()) + " alerts>";
        std::string text = alerts[0]->title() + " / " + alerts[0]->message();
        alerts[0]->dismissWithClickedButtonIndex(0, false);
        return text;
    }

    int frame_ = 0;
    std::mutex heardLock_;
    std::vector<Heard> heard_;
};

// ---------------------------------------------------------------- the fuse, second by second

TEST_F(StageTimeBomb, ASeededFuseGrowsSpeedsTurnsRedOnceAndExplodesAtItsDrawnSecond) {
    Layer* layer = openBomb(OWDeviceKind::Tablet, kFuseSeed);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(tickUntil([this] { return inPlay(); }, 10));
    // The fuse is lit as play begins: the bomb over the stage, moving from
    // the stage area's top-left corner.
    ASSERT_NE(layer->timeBombLayer(), nullptr);
    EXPECT_EQ(layer->timeBombLayer()->zOrder(), 5);
    ASSERT_NE(bomb(), nullptr);
    EXPECT_TRUE(layer->timeBombLayer()->isBombMoving());
    EXPECT_EQ(layer->timer(), 0);
    const int explodes = layer->timerBombExplodeTimeLimit();
    const int red = layer->timerBombRedTimeLimit();
    EXPECT_EQ(explodes, kFuseExplodes);
    EXPECT_EQ(red, kFuseTurnsRed);
    EXPECT_GE(explodes, 100);
    EXPECT_LE(explodes, 120);
    EXPECT_GE(explodes - red, 25);
    EXPECT_LE(explodes - red, 35);
    const CGPoint corner = bombSprite()->positionInPixels();
    EXPECT_LT(corner.x, 100);
    EXPECT_GT(corner.y, 668);

    int second = 0, secondFrame = frame_;
    int redFrame = -1, explodedFrame = -1;
    // The bomb as drawn: its largest size over each second's pulses.
    float drawnLargest = 0, grownTo = bomb()->scaleFactor();
    for (int guard = 0; guard < 130 * 62 && explodedFrame < 0; ++guard) {
        tick();
        if (bombSprite()) drawnLargest = std::max(drawnLargest, bombSprite()->scale());
        const int t = static_cast<int>(layer->timer());
        if (t == second) continue;
        SCOPED_TRACE("second " + std::to_string(t));
        ASSERT_EQ(t, second + 1);
        // A second of the clock is 60 frames (61 when the frames' sum falls short).
        EXPECT_GE(frame_ - secondFrame, 60);
        EXPECT_LE(frame_ - secondFrame, 61);
        second = t;
        secondFrame = frame_;
        if (t >= explodes) {
            explodedFrame = frame_;
            break;
        }
        // One growth a second up to the largest bomb (the 86th brings 1.102);
        // the pulse takes each growth up within its half-second beat.
        EXPECT_NEAR(bomb()->scaleFactor(), 0.5f + 0.007f * std::min(t, 86), 1e-4);
        EXPECT_NEAR(drawnLargest, grownTo, 1e-3);
        grownTo = bomb()->scaleFactor();
        drawnLargest = 0;
        // 0.3 faster every ten seconds.
        EXPECT_NEAR(bomb()->speedFactor(), 2.0f + 0.3f * (t / 10), 1e-4);
        // Red from its second on, once: the flicker's second frame is added once.
        EXPECT_EQ(layer->timeBombColorChanged(), t >= red);
        EXPECT_EQ(bomb()->ballGroup()->count(), t >= red ? 2u : 1u);
        if (t == red) redFrame = frame_;
        if (t == 3) frame("time-bomb", "tablet-bomb");
        if (t == red + 1) frame("time-bomb", "tablet-bomb-red");
    }
    ASSERT_GT(explodedFrame, 0);
    EXPECT_EQ(second, explodes);
    EXPECT_GT(redFrame, 0);
    // The explosion's sheet was asked for at the red time.
    EXPECT_NE(OWTextureCache::sharedTextureCache()->textureForKey(DGStageExplodeEffectLayer::kSheetTexture), nullptr);

    // The explosion, on the frame of its second: the bomb gone, the effect
    // over the stage at 0.3 of its size, the sound, play frozen for good.
    EXPECT_EQ(child(layer, Layer::kTagTimeBomb), nullptr);
    OWNode* effect = child(layer, Layer::kTagExplodeEffect);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->zOrder(), 5);
    EXPECT_NEAR(effect->scale(), 0.3f, 0.06f);
    EXPECT_EQ(heardAt("Booom.wav"), explodedFrame);
    EXPECT_TRUE(layer->isFrozen());
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusFailed);
    EXPECT_FALSE(pictureLayer(0)->isTouchEnabled());
    // It grows to 1.5 in 0.3 s, the stage shaking, then settles at its size.
    float largest = 0;
    int largestFrame = 0;
    for (int i = 0; i < 30; ++i) {
        tick();
        if (effect->scale() > largest) largest = effect->scale(), largestFrame = frame_;
    }
    EXPECT_NEAR(largest, 1.5f, 0.01f);
    EXPECT_NEAR(largestFrame - explodedFrame, 18, 2);
    const CGPoint shaken = layer->position();
    ticks(0.05f);
    EXPECT_NE(layer->position().x, shaken.x);
    frame("time-bomb", "tablet-explosion");
    // 1.5 s after the explosion the fade through white begins ...
    ASSERT_TRUE(tickUntil([this] { return dynamic_cast<OWTransitionFade*>(director->runningScene()) != nullptr; }, 2));
    EXPECT_NEAR(frame_ - explodedFrame, 90, 2);
    EXPECT_NEAR(effect->scale(), 1.0f, 0.05f);
    // ... and 2.5 s later the lost screen runs.
    ASSERT_TRUE(tickUntil([this] { return lostLayer() != nullptr; }, 3));
    EXPECT_NEAR(frame_ - explodedFrame, 90 + 150, 3);
    EXPECT_EQ(timesHeard("Booom.wav"), 1);
}

// ---------------------------------------------------------------- the 8-second rule

TEST_F(StageTimeBomb, APictureDoneWithFewerThanEightSecondsLeftKeepsEight) {
    Layer* layer = openBomb(OWDeviceKind::Tablet);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(waitForPlay());
    ticks(2.2f);
    // Seconds left on the fuse when the picture is done, and after.
    const struct {
        int left, kept;
    } cases[] = {{5, 8}, {7, 8}, {8, 8}, {20, 20}, {1, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE("left " + std::to_string(c.left));
        const int now = static_cast<int>(layer->timer());
        layer->setTimeBombLimitsForTesting(now + c.left, now + 100);
        ASSERT_EQ(layer->spotIndexArray().size(), 1u);
        tapSpot(layer->spotIndexArray().front());
        tick();
        ASSERT_TRUE(layer->isFrozen());
        EXPECT_EQ(layer->timerBombExplodeTimeLimit() - now, c.kept);
        // The next picture comes before the bomb goes off.
        ASSERT_TRUE(tickUntil([&] { return layer->spotIndexArray().size() == 1 && inPlay(); }, 8));
        EXPECT_FALSE(layer->timeBombExploded());
        EXPECT_NE(child(layer, Layer::kTagTimeBomb), nullptr);
        if (&c == &cases[0]) {
            EXPECT_GE(heardAt("SayNext.caf"), 0);
        }
    }
}

// ---------------------------------------------------------------- an explosion during a picture switch

TEST_F(StageTimeBomb, AnExplosionWhileAPictureSwitchIsPendingEndsTheSwitch) {
    // Moments of the switch: the pass tip (the clock's own explosion) and
    // the slide (the explosion at that frame).
    for (const bool duringSlide : {false, true}) {
        SCOPED_TRACE(duringSlide ? "slide" : "pass tip");
        Layer* layer = openBomb(OWDeviceKind::Tablet);
        ASSERT_NE(layer, nullptr);
        ASSERT_TRUE(waitForPlay());
        ticks(1.1f);
        DGStageBaseLayer* shownLeft = pictureLayer(0);
        const int32_t shownTag = layer->currentLeftSpotLayerTag();
        tapSpot(layer->spotIndexArray().front());
        tick();
        ASSERT_TRUE(layer->isFrozen());
        if (duringSlide) {
            ASSERT_TRUE(tickUntil([&] { return child(layer, kTagStripDown) != nullptr; }, 6));
            ticks(0.2f);
            layer->explodeTimeBomb();
        } else {
            ASSERT_TRUE(tickUntil([&] { return child(layer, kTagPassTip) != nullptr; }, 2));
            layer->setTimeBombLimitsForTesting(static_cast<int>(layer->timer()), 0);
            ASSERT_TRUE(tickUntil([&] { return layer->timeBombExploded(); }, 1.1f));
        }
        // The switch is over: no tip, no strips, no incoming pair; the pair
        // that was on screen stays in its place, frozen.
        for (int s = 0; s < 80; ++s) {
            tick();
            for (int tag : {kTagPassTip, kTagStripDown, kTagStripDown + 1, 35, 36}) ASSERT_EQ(child(layer, tag), nullptr) << tag;
            ASSERT_EQ(layer->currentLeftSpotLayerTag(), shownTag);
            ASSERT_EQ(pictureLayer(0), shownLeft);
            ASSERT_TRUE(layer->isFrozen());
            ASSERT_FALSE(shownLeft->isTouchEnabled());
            ASSERT_EQ(layer->stageStatus(), kDGStageStatusFailed);
        }
        EXPECT_EQ(shownLeft->positionInPixels().y, 65);
        EXPECT_TRUE(layer->transitionAnimOver());
        EXPECT_EQ(layer->pendingLoads(), 0u);
        ASSERT_TRUE(tickUntil([this] { return lostLayer() != nullptr; }, 4));
    }
}

// ---------------------------------------------------------------- the pause

TEST_F(StageTimeBomb, ThePauseStopsTheBombInPlaceAndItsClockAndContinueMovesThemOn) {
    Layer* layer = openBomb(OWDeviceKind::Tablet);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(waitForPlay());
    // Red already, so its flicker shows through the pause.
    layer->setTimeBombLimitsForTesting(200, 1);
    ticks(2.1f);
    ASSERT_TRUE(layer->timeBombColorChanged());
    layer->handlePauseWorksAfterUserPressPauseOrCamera(1);
    ticks(0.1f);
    const float clock = layer->timer();
    const CGPoint at = bombSprite()->positionInPixels();
    std::vector<uint8_t> opacities;
    std::vector<float> scales;
    for (int i = 0; i < 150; ++i) {
        tick();
        opacities.push_back(bombSprite()->opacity());
        scales.push_back(bombSprite()->scale());
    }
    EXPECT_FALSE(layer->timeBombLayer()->isBombMoving());
    EXPECT_EQ(bombSprite()->positionInPixels().x, at.x);
    EXPECT_EQ(bombSprite()->positionInPixels().y, at.y);
    EXPECT_EQ(layer->timer(), clock);
    // Its pulse and its flicker go on.
    EXPECT_NE(*std::min_element(scales.begin(), scales.end()), *std::max_element(scales.begin(), scales.end()));
    EXPECT_NE(*std::min_element(opacities.begin(), opacities.end()),
              *std::max_element(opacities.begin(), opacities.end()));
    // Continue: the leaves open and the bomb and its clock go on.
    ASSERT_TRUE(stepUntil([&] { return buttonOf(Layer::kTagPauseContinue) != nullptr; }, 3));
    steps(1.2f);
    tapNode(buttonOf(Layer::kTagPauseContinue));
    ASSERT_TRUE(tickUntil([this] { return inPlay(); }, 4));
    EXPECT_TRUE(layer->timeBombLayer()->isBombMoving());
    ticks(1.1f);
    EXPECT_GT(layer->timer(), clock);
    const CGPoint moved = bombSprite()->positionInPixels();
    EXPECT_TRUE(moved.x != at.x || moved.y != at.y);
}

TEST_F(StageTimeBomb, APauseBeforeTheFirstPictureStartsLightsTheFuseWhenPlayGoesOn) {
    Layer* layer = openBomb(OWDeviceKind::Tablet);
    ASSERT_NE(layer, nullptr);
    // The application becomes active while the leaves open on the first picture.
    ASSERT_TRUE(tickUntil([&] { return layer->hasBeenEnterSpotStageNow(); }, 10));
    ASSERT_FALSE(inPlay());
    EXPECT_EQ(layer->timer(), -1);
    layer->pauseSceneWhenEnterForeground();
    ASSERT_TRUE(stepUntil([&] { return buttonOf(Layer::kTagPauseContinue) != nullptr; }, 3));
    steps(1.2f);
    tapNode(buttonOf(Layer::kTagPauseContinue));
    ASSERT_TRUE(tickUntil([this] { return inPlay(); }, 4));
    // The fuse burns from now on, at its drawn length.
    EXPECT_GE(layer->timerBombExplodeTimeLimit(), 100);
    EXPECT_TRUE(layer->timeBombLayer()->isBombMoving());
    ticks(3.1f);
    EXPECT_FALSE(layer->timeBombExploded());
    EXPECT_EQ(layer->timer(), 3);
}

TEST_F(StageTimeBomb, BeforeItsSheetHasLoadedTheBombLayerHasNoBombAndItsCallsDoNothing) {
    ASSERT_TRUE(launchForStage(OWDeviceKind::Tablet));
    OWScene* scene = OWScene::node();
    DGStageTimeBombLayer* bombLayer = DGStageTimeBombLayer::node();
    ASSERT_NE(bombLayer, nullptr);
    scene->addChild(bombLayer, 5, 81);
    director->replaceScene(scene);
    bombLayer->startBombSchedule();
    bombLayer->doStep(1.0f / 60);
    bombLayer->scaleChange();
    bombLayer->speedBomb(0.3f);
    bombLayer->colorChange();
    EXPECT_EQ(bombLayer->bounceBallLayer(), nullptr);
    step();
    // The bomb came as new: the earlier calls did not reach it.
    DGBounceBall* b = bombLayer->bounceBallLayer();
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->scaleFactor(), 0.5f);
    EXPECT_FLOAT_EQ(b->speedFactor(), 2.0f);
    EXPECT_EQ(b->ballGroup()->count(), 1u);
    // The step timer started before it runs it.
    const CGPoint p = b->bounceBall()->positionInPixels();
    steps(0.2f);
    EXPECT_NE(b->bounceBall()->positionInPixels().y, p.y);
}

// ---------------------------------------------------------------- how it looks on each device

TEST_F(StageTimeBomb, TheBombTheExplosionAndTheLostScreenStayOnTheScreenOfEachDevice) {
    const struct {
        OWDeviceKind kind;
        const char* name;
    } devices[] = {{OWDeviceKind::Tablet, "tablet"}, {OWDeviceKind::PhoneHD, "phone-hd"}, {OWDeviceKind::Phone, "phone"}};
    for (const auto& d : devices) {
        SCOPED_TRACE(d.name);
        Layer* layer = openBomb(d.kind);
        ASSERT_NE(layer, nullptr);
        ASSERT_TRUE(waitForPlay());
        layer->setTimeBombLimitsForTesting(9, 2);
        // The bomb runs round the screen's edge, all of it on the screen.
        for (int i = 0; i < 8 * 60; i += 10) {
            ticks(10.0f / 60);
            // (The bomb's picture has a clear margin it may put over the edge.)
            ASSERT_TRUE(insideWindow(bombSprite(), 6)) << "frame " << i;
        }
        frame("time-bomb", std::string(d.name) + "-bomb-red");
        ASSERT_TRUE(tickUntil([&] { return layer->timeBombExploded(); }, 2));
        ticks(1.0f);
        // The explosion stands in the middle of the screen.
        OWNode* effect = child(layer, Layer::kTagExplodeEffect);
        ASSERT_NE(effect, nullptr);
        OWNode* flame = child(effect, DGStageExplodeEffectLayer::kTagFlameFirst);
        ASSERT_NE(flame, nullptr);
        const CGPoint mid = flame->convertToWorldSpace(
            CGPointMake(flame->contentSize().width / 2, flame->contentSize().height / 2));
        EXPECT_NEAR(mid.x, director->winSize().width / 2, 8);
        EXPECT_NEAR(mid.y, director->winSize().height / 2, 8);
        frame("time-bomb", std::string(d.name) + "-explosion");
        ASSERT_TRUE(tickUntil([this] { return lostLayer() != nullptr; }, 5));
        ticks(1.9f);
        DGBunnyExplodeLayer* lost = lostLayer();
        ASSERT_NE(lost, nullptr);
        OWMenuItem* back = itemOf(lost, DGBunnyExplodeLayer::kTagBack);
        OWMenuItem* replay = itemOf(lost, DGBunnyExplodeLayer::kTagReplay);
        ASSERT_NE(back, nullptr);
        ASSERT_NE(replay, nullptr);
        EXPECT_TRUE(insideWindow(back));
        EXPECT_TRUE(insideWindow(replay));
        const CGRect a = worldBox(back), b = worldBox(replay);
        EXPECT_LT(a.origin.x + a.size.width, b.origin.x);
        frame("time-bomb", std::string(d.name) + "-lost");
    }
}

// ---------------------------------------------------------------- the lost screen

TEST_F(StageTimeBomb, TheLostScreenShowsTheBunnyThenTheSoundAndButtonsThenTheMusic) {
    const struct {
        OWDeviceKind kind;
        float scale;
        CGPoint corner;
    } devices[] = {{OWDeviceKind::Tablet, 1.0f, {0, 0}},
                   {OWDeviceKind::PhoneHD, 1.0f, {-28, -70}},
                   {OWDeviceKind::Phone, 0.5f, {-14, -35}}};
    for (const auto& d : devices) {
        SCOPED_TRACE(UIDevice::nameOfDeviceKind(d.kind));
        ASSERT_TRUE(launchForStage(d.kind));
        frame_ = 0;
        SimpleAudioEngineGame::setEffectObserver([this](const std::string& file, float, float, float) {
            std::lock_guard<std::mutex> lock(heardLock_);
            heard_.push_back({file, frame_});
        });
        if (SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine()) audio->stopBackgroundMusic();
        auto* scene = DGBunnyExplodeScene::node();
        ASSERT_NE(scene, nullptr);
        runScene(scene);
        DGBunnyExplodeLayer* lost = scene->layer();
        ASSERT_NE(lost, nullptr);
        EXPECT_FLOAT_EQ(lost->scale(), d.scale);
        if (d.kind != OWDeviceKind::Tablet) {
            EXPECT_NEAR(lost->positionInPixels().x, d.corner.x, 0.01);
            EXPECT_NEAR(lost->positionInPixels().y, d.corner.y, 0.01);
        }
        // The sheet arrives: the bunny fills the layout from its corner.
        ASSERT_TRUE(tickUntil([&] { return child(lost, DGBunnyExplodeLayer::kTagBunny) != nullptr; }, 1));
        const int shown = frame_;
        OWNode* bunny = child(lost, DGBunnyExplodeLayer::kTagBunny);
        EXPECT_EQ(bunny->positionInPixels().x, 0);
        EXPECT_EQ(bunny->anchorPoint().x, 0);
        EXPECT_EQ(itemOf(lost, DGBunnyExplodeLayer::kTagBack), nullptr);
        // 0.5 s later the sound and the two buttons.
        ASSERT_TRUE(tickUntil([&] { return heardAt("LevelFail.caf") >= 0; }, 1));
        EXPECT_NEAR(heardAt("LevelFail.caf") - shown, 30, 2);
        const int sound = frame_;
        const struct {
            int32_t tag;
            float x;
        } buttons[] = {{DGBunnyExplodeLayer::kTagBack, 385}, {DGBunnyExplodeLayer::kTagReplay, 614}};
        for (const auto& b : buttons) {
            OWNode* menu = child(lost, b.tag);
            ASSERT_NE(menu, nullptr) << b.tag;
            EXPECT_NEAR(menu->positionInPixels().x, b.x, 0.01);
            EXPECT_NEAR(menu->positionInPixels().y, 171, 0.01);
        }
        // 1.5 s after the sound the failure music fades in to half volume.
        SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
        ASSERT_NE(audio, nullptr);
        ticks(1.4f);
        EXPECT_FALSE(audio->isBackgroundMusicPlaying());
        ASSERT_TRUE(tickUntil([&] { return audio->isBackgroundMusicPlaying(); }, 0.3f));
        EXPECT_NEAR(frame_ - sound, 90, 3);
        ticks(0.7f);
        EXPECT_NEAR(audio->backgroundMusicVolume(), 0.5f, 0.02f);
        SimpleAudioEngineGame::setEffectObserver(nullptr);
        heard_.clear();
    }
}

// Without its sheet the lost screen still offers its two ways on, as
// words on the dark screen, inside the window of each device; Replay plays.
TEST_F(StageTimeBomb, TheLostScreenWithoutItsPictureStillOffersBackAndReplay) {
    for (OWDeviceKind kind : {OWDeviceKind::Tablet, OWDeviceKind::Phone, OWDeviceKind::PhoneHD}) {
        SCOPED_TRACE(UIDevice::nameOfDeviceKind(kind));
        ASSERT_TRUE(launchForStage(kind));
        useTestBundle();
        for (const char* file : {"ExplodeBunnyRes.png", "ExplodeBunnyRes-hd.png"})
            std::filesystem::remove(std::filesystem::path(OWFileUtils::resourceRoot()) / file);
        DGBunnyExplodeLayer* lost = openLostScreen();
        ASSERT_NE(lost, nullptr);
        EXPECT_EQ(child(lost, DGBunnyExplodeLayer::kTagBunny), nullptr);
        OWMenuItem* back = itemOf(lost, DGBunnyExplodeLayer::kTagBack);
        OWMenuItem* replay = itemOf(lost, DGBunnyExplodeLayer::kTagReplay);
        ASSERT_NE(back, nullptr);
        ASSERT_NE(replay, nullptr);
        EXPECT_TRUE(insideWindow(back));
        EXPECT_TRUE(insideWindow(replay));
        const CGRect a = worldBox(back), b = worldBox(replay);
        EXPECT_LT(a.origin.x + a.size.width, b.origin.x);
        // Large enough to read and to press: 16 window points high at least.
        EXPECT_GE(a.size.height, 16);
        frame("time-bomb", std::string(UIDevice::nameOfDeviceKind(kind)) + "-lost-without-art");
        if (kind != OWDeviceKind::PhoneHD) continue;
        SimpleAudioEngine::sharedEngine()->stopBackgroundMusic();
        DGDapplegroveAppDelegate::get()->setSpotImageLibraryStartPoint(0);
        tapNode(replay);
        EXPECT_FALSE(replay->isEnabled());
        ASSERT_TRUE(tickUntil([&] { return dynamic_cast<DGSpotStageScene*>(director->runningScene()) != nullptr; },
                              1.5f));
    }
}

TEST_F(StageTimeBomb, BackLeadsToTheTwoPlayerMenuAndReplayStartsANewRunEachPressOnce) {
    // Back: both buttons off at once; the music stops and the two-player menu follows.
    ASSERT_TRUE(launchForStage(OWDeviceKind::Tablet));
    DGBunnyExplodeLayer* lost = openLostScreen();
    ASSERT_NE(lost, nullptr);
    OWMenuItem* back = itemOf(lost, DGBunnyExplodeLayer::kTagBack);
    OWMenuItem* replay = itemOf(lost, DGBunnyExplodeLayer::kTagReplay);
    ASSERT_NE(back, nullptr);
    tapNode(back);
    EXPECT_FALSE(back->isEnabled());
    EXPECT_FALSE(replay->isEnabled());
    EXPECT_TRUE(lost->isLeaving());
    EXPECT_FALSE(SimpleAudioEngine::sharedEngine()->isBackgroundMusicPlaying());
    tapNode(replay);  // a second press during the fade does nothing
    ASSERT_TRUE(tickUntil([this] { return dynamic_cast<DGMultiplayerScene*>(director->runningScene()); }, 1.5f));

    // Replay, pressed before the music: a new Time Bomb game of level 0
    // from a new seed, and the failure music never starts.
    Layer* lostGame = openBomb(OWDeviceKind::Tablet, 5);
    ASSERT_NE(lostGame, nullptr);
    const uint64_t lostSeed = DGSpotStageScene::lastStageSeed();
    DGBunnyExplodeLayer* again = openLostScreen();
    ASSERT_NE(again, nullptr);
    SimpleAudioEngine::sharedEngine()->stopBackgroundMusic();
    // The new run plays the bundle's own pictures.
    DGDapplegroveAppDelegate::get()->setSpotImageLibraryStartPoint(0);
    replay = itemOf(again, DGBunnyExplodeLayer::kTagReplay);
    tapNode(replay);
    tapNode(itemOf(again, DGBunnyExplodeLayer::kTagBack));
    EXPECT_FALSE(replay->isEnabled());
    // The moment the music would have come passes during the fade.
    ticks(0.5f);
    EXPECT_FALSE(SimpleAudioEngine::sharedEngine()->isBackgroundMusicPlaying());
    DGSpotStageScene* next = nullptr;
    ASSERT_TRUE(tickUntil([&] { return (next = dynamic_cast<DGSpotStageScene*>(director->runningScene())); }, 1.5f));
    Layer* run = next->layer();
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->gameType(), kDGPlayTypeTimeBomb);
    EXPECT_EQ(run->currentLevelIndex(), 0);
    EXPECT_EQ(run->currentStageIndex(), 0);
    EXPECT_NE(DGSpotStageScene::lastStageSeed(), lostSeed);
    EXPECT_FALSE(run->timeBombExploded());
    EXPECT_NE(run->stageStatus(), kDGStageStatusFailed);
}

// ---------------------------------------------------------------- the two-player menu

TEST_F(StageTimeBomb, TheTwoPlayerMenuStartsItsMusicOnlyInSilenceAndClearsTheMatchFlag) {
    ASSERT_TRUE(launchForStage(OWDeviceKind::Tablet));
    SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
    ASSERT_NE(audio, nullptr);
    // In silence: the game's music fades in over 2 s to 0.3.
    audio->stopBackgroundMusic();
    runScene(DGSceneRegistry::makeScene(kDGSceneMultiplayer));
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    EXPECT_FALSE(GameKitHelper::sharedGameKitHelper()->matchStarted());
    ticks(2.1f);
    EXPECT_NEAR(audio->backgroundMusicVolume(), 0.3f, 0.02f);
    // Entered while music plays: it goes on as it was.
    audio->setBackgroundMusicVolume(0.8f);
    runScene(DGSceneRegistry::makeScene(kDGSceneMultiplayer));
    ticks(1.0f);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    EXPECT_NEAR(audio->backgroundMusicVolume(), 0.8f, 0.01f);
}

TEST_F(StageTimeBomb, TheRaceStartAnswersEachPressWithTheAlertOfTheGameServiceSettings) {
    const struct {
        const char* setting;
        const char* value;
        const char* title;
        const char* message;
    } cases[] = {{kDGSettingSignIn, "off", "CheckConnection", "NotAuthenticated"},
                 {kDGSettingFaults, "unavailable", "NotSupportGameCenterTitle", "NotSupportGameCenterMessage"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + "=" + c.value);
        setenv(c.setting, c.value, 1);
        ASSERT_TRUE(launchForStage(OWDeviceKind::Tablet));
        GameKitHelper::resetSharedInstance();  // the service of these settings
        for (int i = 0; i < 20; ++i) OWRunLoop::mainRunLoop()->runOnce(0.01);
        auto* scene = dynamic_cast<DGMultiplayerScene*>(DGSceneRegistry::makeScene(kDGSceneMultiplayer));
        ASSERT_NE(scene, nullptr);
        runScene(scene);
        ASSERT_TRUE(tickUntil([&] { return scene->layer()->isBuilt(); }, 2));
        ticks(1.2f);
        tapNode(itemOf(scene->layer(), DGMultiplayerLayer::kTagBattle));
        ticks(0.2f);
        OWMenuItem* start = itemOf(scene->layer(), DGMultiplayerLayer::kTagStart);
        ASSERT_NE(start, nullptr);
        for (int press = 0; press < 2; ++press) {
            tapNode(start);
            EXPECT_EQ(takeAlert(), OWLocalizedString(c.title) + " / " + OWLocalizedString(c.message));
            EXPECT_TRUE(start->isEnabled());
        }
        EXPECT_NE(child(scene->layer(), DGMultiplayerLayer::kTagTip), nullptr);
        unsetenv(c.setting);
    }
}

}  // namespace
