// Classic play on the stage, in the launched game on synthetic packages: the
// "Go" intro and the leaves, the clock and its time bar (its bug on the
// bar's end on every device), finds with their circles, bunnies and carrots,
// misses, hints, the switch to the next picture through the pause panel, the
// end of a level's pictures, the time running out, and a level end while a
// switch is pending.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "DGDapplegroveAppDelegate.h"
#include "DGDigitalWithStroke.h"
#include "DGEmbeddedGameService.h"
#include "DGGameService.h"
#include "DGLevelSelectionLandScene.h"
#include "DGGreenValleyScene.h"
#include "DGStageTables.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "GameKitHelper.h"
#include "OWArray.h"
#include "OWLabelBMFont.h"
#include "OWSpriteBatchNode.h"
#include "SimpleAudioEngineGame.h"
#include "stage_autoplayer.h"
#include "stage_layout_checks.h"

namespace {

using Layer = DGSpotStageLayer;

// Synthetic pictures are numbered from here, past every real package.
constexpr int32_t kSyntheticStart = 5000;

// Five differences of difficulty 1 (a Classic level 1 picture), of the three
// circle sizes, apart from each other.
const std::vector<dgtest::SyntheticSpot> kSpots = {
    {40, 60, 60, 60, 1},  {300, 80, 90, 90, 1},  {150, 300, 120, 110, 1},
    {330, 450, 50, 80, 1}, {60, 520, 70, 40, 1},
};

// Effect plays with the frame they came in.
struct Heard {
    std::string file;
    int frame;
};

class StageClassic : public dgtest::StageAutoplayTest {
protected:
    void TearDown() override {
        SimpleAudioEngineGame::setEffectObserver(nullptr);
        StageAutoplayTest::TearDown();
    }

    // Launches on a device, makes every picture of the level a synthetic
    // package and opens the level's Classic stage; answers its layer.
    Layer* openSynthetic(OWDeviceKind kind, int32_t level, uint64_t seed = 7) {
        if (!launchForStage(kind, seed)) return nullptr;
        DGDapplegroveAppDelegate::get()->setSpotImageLibraryStartPoint(kSyntheticStart);
        // The stage draws its sequence from the seeded source first.
        seedRandom();
        const std::vector<uint32_t> sequence = DGStage::makePictureSequence(kDGPlayTypeClassic, level);
        const int32_t base = DGStage::stageBaseIndex(level);
        const int32_t count = DGStage::normalPictureCount(level) + DGStage::bossPictureCount(level);
        // The differences carry the difficulties the level asks for.
        std::vector<dgtest::SyntheticSpot> spots = kSpots;
        for (size_t i = 0; i < spots.size(); ++i) spots[i].difficulty = DGStage::difficultyRow(level)[i];
        for (int32_t k = 0; k < count && base + k < static_cast<int32_t>(sequence.size()); ++k)
            writePackage(kSyntheticStart + static_cast<int>(sequence[static_cast<size_t>(base + k)]), spots);
        frame_ = 0;
        SimpleAudioEngineGame::setEffectObserver([this](const std::string& file, float, float, float) {
            std::lock_guard<std::mutex> lock(heardLock_);
            heard_.push_back({file, frame_});
        });
        if (!openStage(level, kDGPlayTypeClassic)) return nullptr;
        Layer* layer = stageLayer();
        if (layer) {
            EXPECT_EQ(layer->pictureIndexArray(), sequence);
        }
        return layer;
    }

    void step() {
        StageAutoplayTest::step();
        ++frame_;
    }
    void steps(float seconds) {
        for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5f); i < n; ++i) step();
    }
    bool stepUntil(const std::function<bool()>& done, float seconds) {
        for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5f); i < n; ++i) {
            if (done()) return true;
            step();
        }
        return done();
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
        return static_cast<int>(std::count_if(heard_.begin(), heard_.end(), [&](const Heard& h) { return h.file == file; }));
    }

    static OWNode* child(OWNode* parent, int tag) { return parent ? parent->getChildByTag(tag) : nullptr; }
    OWNode* batchChild(int tag) const { return child(stageLayer()->spotStageBatchNode(), tag); }
    DGUserProfileData* profileData() const {
        auto* doc = dynamic_cast<DGUserProfileDoc*>(DGDapplegroveAppDelegate::get()->userProfileArray()->objectAtIndex(0));
        return doc ? doc->data() : nullptr;
    }
    std::string timerText() const {
        auto* label = dynamic_cast<OWLabelBMFont*>(child(stageLayer(), 53));
        return label ? label->string() : "?";
    }
    // The colour of a window pixel (from the bottom-left) of a new frame.
    std::array<int, 3> pixelAt(int x, int y) {
        director->drawScene();
        uint8_t px[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        return {px[0], px[1], px[2]};
    }

    int frame_ = 0;
    std::mutex heardLock_;
    std::vector<Heard> heard_;
};

// ---------------------------------------------------------------- "Go" and play opening

TEST_F(StageClassic, GoPlaysOverTheClosedLeavesThenTheLeavesOpenOnceAndPlayBegins) {
    Layer* layer = openSynthetic(OWDeviceKind::Tablet, 1);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(stepUntil([&] { return child(layer, Layer::kTagGo) != nullptr; }, 3));
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusReady);
    EXPECT_TRUE(layer->isLeavesClosed());
    EXPECT_FALSE(pictureLayer(0)->isTouchEnabled());
    EXPECT_GE(heardAt("Letusgo.wav"), 0);
    // A place of the left picture with no difference (picture pixel (250, 200)).
    const int x = 20 + 250, y = 65 + 200;
    // The leaves cover the pictures while "Go" shows.
    frame("stage-classic", "go");
    const auto covered = pixelAt(x, y);
    // Play: the "Go" sprite is gone, the leaves have opened once, the clock runs.
    ASSERT_TRUE(waitForPlay(4));
    EXPECT_EQ(child(layer, Layer::kTagGo), nullptr);
    EXPECT_EQ(layer->leavesOpenedCount(), 1);
    EXPECT_FALSE(layer->isLeavesClosed());
    EXPECT_TRUE(layer->hasBeenEnterSpotStageNow());
    EXPECT_GE(heardAt("LeavesMoveSound.wav"), 0);
    steps(1.5f);  // the leaves turn away
    frame("stage-classic", "in-play");
    const auto open = pixelAt(x, y);
    EXPECT_EQ(open, (std::array<int, 3>{90, 150, 90}));
    EXPECT_NE(covered, open);
    EXPECT_EQ(timerText(), "119");
    EXPECT_EQ(layer->leavesOpenedCount(), 1);
}

// ---------------------------------------------------------------- the scripted level

TEST_F(StageClassic, Level1PlaysThroughItsPicturesWithAMissAndAHint) {
    Layer* layer = openSynthetic(OWDeviceKind::Tablet, 1);
    ASSERT_NE(layer, nullptr);
    DGUserProfileData* data = profileData();
    ASSERT_NE(data, nullptr);
    const int32_t hints = data->vipHintCount();
    ASSERT_GT(hints, 0);
    const int32_t pictures = DGStage::normalPictureCount(1);
    int32_t expectedTimeLeft = 0;
    for (int32_t p = 0; p < pictures; ++p) {
        SCOPED_TRACE("picture " + std::to_string(p));
        dgtest::AutoplayPlan plan;
        if (p == 1) plan.missAt.insert(0);
        if (p == 2) plan.hintAt.insert(0);
        ASSERT_TRUE(waitForPlay());
        EXPECT_EQ(layer->currentStageIndex(), p);
        ASSERT_EQ(layer->spotIndexArray().size(), 5u);
        dgtest::expectPictureCounter(layer, layer->spotStageBatchNode(), p + 1, pictures, "StageTitle.png");
        // Play by hand up to the last find, to read the clock there.
        if (p == 1) {
            missOnce();
            EXPECT_GE(layer->timer(), 5.0f);
        }
        if (p == 2) {
            pressHint();
            EXPECT_EQ(layer->spotIndexArray().size(), 4u);
            EXPECT_EQ(data->vipHintCount(), hints - 1);
        }
        while (layer->spotIndexArray().size() > 1) {
            tapSpot(layer->spotIndexArray().front());
            step();
        }
        expectedTimeLeft += static_cast<int32_t>(120 - layer->timer());
        tapSpot(layer->spotIndexArray().front());
        EXPECT_TRUE(layer->isFrozen());
        EXPECT_EQ(layer->currentLevelCarrotScore(), 500 * (p + 1));
        steps(0.4f);
        for (int i = 0; i < 5; ++i) {
            EXPECT_TRUE(batchChild(Layer::kTagBunnyFound + i)->visible()) << i;
            EXPECT_FALSE(batchChild(Layer::kTagBunnyNotFound + i)->visible()) << i;
        }
        if (p + 1 < pictures) {
            ASSERT_TRUE(pressPanelButton(kTagPanelNext));
        }
    }
    EXPECT_EQ(layer->timeLeft(), expectedTimeLeft);
    // After the last normal picture of the first land the boss picture is next.
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusToBoss);
    EXPECT_EQ(layer->gameModelStatus(), kModelBossPicture);
    EXPECT_EQ(layer->currentStageIndex(), 0);
    EXPECT_EQ(layer->spotDifferencesCount(), 25);
    EXPECT_EQ(data->spotDifferencesCount(), 25);
    EXPECT_EQ(data->vipHintCount(), hints - 1);
    // The level's progress is saved with the pass tip. Next: the leaves
    // close over the pictures and the boss intro follows, with no "level
    // passed" (its tip, its sound, its long fade) between them.
    ASSERT_TRUE(pressPanelButton(kTagPanelNext));
    const int nextAt = frame_;
    EXPECT_TRUE(data->getProgressBossStatus(1));
    ASSERT_TRUE(stepUntil([&] { return child(layer, 99) != nullptr; }, 4)) << "the boss intro";
    EXPECT_LE(frame_ - nextAt, 45) << "the boss intro comes as the leaves close";
    EXPECT_TRUE(layer->isLeavesClosed());
    EXPECT_EQ(timesHeard("PassLevelSound.wav"), 0);
    EXPECT_EQ(layer->gameModelStatus(), kModelBossPicture);
    const auto records = achievements();
    auto near = [&](const char* id, double percent) {
        auto it = records.find(id);
        ASSERT_NE(it, records.end()) << id;
        EXPECT_NEAR(it->second, percent, 0.01) << id;
    };
    near("Dapplegrove_Level1", 500.0 / 6);
    near("Dapplegrove_SpotBeginner", 2500.0 / 60);
    near("Dapplegrove_TigerSpeed", 100);
    EXPECT_EQ(records.count("Dapplegrove_CatEye"), 0u);  // the hint broke the run
    // Continue: the boss picture in play, its counter "Boss 1/1" clear of
    // the carrots' board.
    ASSERT_TRUE(pressPanelButton(Layer::kTagBossContinue, 10));
    ASSERT_TRUE(waitForPlay());
    EXPECT_EQ(layer->gameModelStatus(), kModelBossPicture);
    dgtest::expectPictureCounter(layer, layer->spotStageBatchNode(), 1, 1, "BossTitle.png");
    frame("stage-classic", "boss-in-play");
}

}  // namespace

namespace {

// ---------------------------------------------------------------- the switch between pictures

TEST_F(StageClassic, APictureEndsWithTheTipTheCheerThePanelAndASlideToTheNextPicture) {
    Layer* layer = openSynthetic(OWDeviceKind::Tablet, 1);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(waitForPlay());
    OWNode* oldLeft = pictureLayer(0);
    findRemaining();
    const int found = frame_;
    ASSERT_TRUE(layer->isFrozen());
    // The tip flips in after 1 s with its sound, the cheer 0.7 s after it,
    // then the dark cover and Back and Next.
    ASSERT_TRUE(stepUntil([&] { return child(layer, 96) != nullptr; }, 2));
    EXPECT_NEAR(frame_ - found, 60, 2);
    EXPECT_NEAR(heardAt("PassStage.wav", found) - found, 60, 2);
    ASSERT_TRUE(stepUntil([&] { return buttonOf(kTagPanelNext) != nullptr; }, 2));
    EXPECT_NEAR(heardAt("PassGreat.wav", found) - found, 102, 2);
    EXPECT_NEAR(frame_ - found, 102, 2);
    for (int tag : {112, kTagPanelBack, kTagPanelNext}) EXPECT_NE(child(layer, tag), nullptr) << tag;
    frame("stage-classic", "panel");
    // The panel waits for the player.
    steps(3);
    EXPECT_NE(buttonOf(kTagPanelNext), nullptr);
    EXPECT_EQ(layer->currentStageIndex(), 1);
    ASSERT_TRUE(pressPanelButton(kTagPanelNext));
    const int next = frame_;
    for (int tag : {112, kTagPanelBack, kTagPanelNext}) EXPECT_EQ(child(layer, tag), nullptr) << tag;
    // The tip fades (0.15 s), then both pairs slide for 0.6 s.
    ASSERT_TRUE(stepUntil([&] { return child(layer, 141) != nullptr; }, 1));
    EXPECT_NEAR(heardAt("TransitionTip.wav", next) - next, 10, 3);
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusPlaying);
    EXPECT_FALSE(layer->transitionAnimOver());
    steps(0.3f);
    frame("stage-classic", "slide");
    const int slide = heardAt("TransitionTip.wav", next);
    ASSERT_TRUE(stepUntil([&] { return layer->transitionAnimOver(); }, 2));
    EXPECT_NEAR(frame_ - slide, 36, 2);
    // The new pair is in place, the old one and the strips are gone, play goes on.
    EXPECT_NE(pictureLayer(0), oldLeft);
    EXPECT_EQ(pictureLayer(0)->positionInPixels().x, 20);
    EXPECT_EQ(pictureLayer(0)->positionInPixels().y, 65);
    EXPECT_EQ(pictureLayer(1)->positionInPixels().y, 65);
    EXPECT_EQ(child(layer, layer->currentLeftSpotLayerTag() == 33 ? 35 : 33), nullptr);
    EXPECT_EQ(child(layer, 141), nullptr);
    EXPECT_EQ(child(layer, 142), nullptr);
    ASSERT_TRUE(waitForPlay(1));
    EXPECT_EQ(layer->spotIndexArray().size(), 5u);
    EXPECT_EQ(layer->timer(), 0.0f);
    steps(0.2f);
    EXPECT_EQ(timerText(), "120");
    // The bar refilled (a full bar shows 2 pixels less than its frame).
    EXPECT_EQ(layer->timerBarRect().size.width, layer->originalTimerBarRect().size.width - 2);
}

TEST_F(StageClassic, BackOnThePanelLeadsToTheLandOfTheLevel) {
    for (int32_t level : {1, 9}) {
        SCOPED_TRACE(level);
        Layer* layer = openSynthetic(OWDeviceKind::Tablet, level);
        ASSERT_NE(layer, nullptr);
        ASSERT_TRUE(waitForPlay());
        findRemaining();
        ASSERT_TRUE(pressPanelButton(kTagPanelBack));
        ASSERT_TRUE(stepUntil([&] {
            OWScene* s = director->runningScene();
            return level == 1 ? dynamic_cast<DGLevelSelectionLandScene*>(s) != nullptr
                              : dynamic_cast<DGGreenValleyScene*>(s) != nullptr;
        }, 3));
    }
}

// ---------------------------------------------------------------- the clock

TEST_F(StageClassic, TheClockCountsWholeSecondsAndAMissCostsFiveWithABlink) {
    Layer* layer = openSynthetic(OWDeviceKind::Tablet, 1);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(waitForPlay());
    layer->unschedule(owSelector(Layer::updateTimer));  // the test gives the ticks
    const float full = layer->timerBarRect().size.width;
    const float perSecond = (layer->originalTimerBarRect().size.width - 36) / 120;
    struct Tick {
        float seconds;
        float counted;
    };
    float timer = layer->timer();
    for (Tick t : {Tick{1.9f, 1}, Tick{2.0f, 2}, Tick{0.99f, 0}}) {
        layer->updateTimer(t.seconds);
        timer += t.counted;
        EXPECT_EQ(layer->timer(), timer) << t.seconds;
    }
    EXPECT_NEAR(layer->timerBarRect().size.width, full - 3 * perSecond, 0.01f);
    // A miss: 5 s at once, the bar 5 units shorter and blinking.
    const float before = layer->timerBarRect().size.width;
    missOnce();
    EXPECT_EQ(layer->timer(), timer + 5);
    EXPECT_NEAR(layer->timerBarRect().size.width, before - 5 * perSecond, 0.01f);
    EXPECT_EQ(timerText(), std::to_string(120 - static_cast<int>(timer) - 5));
}

TEST_F(StageClassic, TheLastSecondsCountDownAndTheTimeRunningOutFailsTheLevel) {
    Layer* layer = openSynthetic(OWDeviceKind::Tablet, 1);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(waitForPlay());
    layer->unschedule(owSelector(Layer::updateTimer));
    ASSERT_GT(profileData()->vipHintCount(), 0);
    layer->updateTimer(104);  // 16 s left
    OWNode* hint = buttonOf(kTagHintButton);
    ASSERT_NE(hint, nullptr);
    layer->updateTimer(1);  // 15 s left: the hint button pulses
    steps(0.3f);
    EXPECT_NEAR(hint->scale(), 1.2f, 0.02f);
    steps(2.4f);
    EXPECT_FLOAT_EQ(hint->scale(), 1.0f);
    layer->updateTimer(9);  // 6 s left: no digit yet
    EXPECT_EQ(timesHeard("SecondSound.wav"), 0);
    for (int left = 5; left >= 1; --left) {
        layer->updateTimer(1);
        EXPECT_EQ(timesHeard("SecondSound.wav"), 6 - left);
        EXPECT_NE(child(layer, 190 + left), nullptr) << left;
        step();
    }
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusPlaying);
    layer->updateTimer(1);  // the time is up
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusFailed);
    EXPECT_TRUE(layer->isFrozen());
    EXPECT_EQ(timerText(), "0");
    EXPECT_FALSE(pictureLayer(0)->isTouchEnabled());
    steps(1);
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusFailed);
}

// On every device the bug walks on the bar's end: through a picture's whole
// time, a miss's five seconds, and the next picture's reset after the bar's
// refill.
TEST_F(StageClassic, TheBugWalksOnTheBarsEndThroughAPictureAMissAndTheNextPicturesReset) {
    for (OWDeviceKind kind : {OWDeviceKind::Tablet, OWDeviceKind::PhoneHD, OWDeviceKind::Phone}) {
        const std::string device = UIDevice::nameOfDeviceKind(kind);
        SCOPED_TRACE(device);
        Layer* layer = openSynthetic(kind, 1);
        ASSERT_NE(layer, nullptr);
        ASSERT_TRUE(waitForPlay());
        layer->unschedule(owSelector(Layer::updateTimer));  // the test gives the ticks
        OWNode* batch = layer->spotStageBatchNode();
        dgtest::expectBugOnTheBarsEnd(layer, batch, true, "at the start");
        const float start = layer->timer();
        for (int i = 0; i < 3; ++i) layer->updateTimer(1);
        dgtest::expectBugOnTheBarsEnd(layer, batch, false, "after 3 s");
        missOnce();
        ASSERT_EQ(layer->timer(), start + 8);
        dgtest::expectBugOnTheBarsEnd(layer, batch, true, "after a miss");
        // The next picture: the bar fills again and the bug comes back to
        // the full bar's end.
        findRemaining();
        ASSERT_TRUE(pictureFinished_);
        ASSERT_TRUE(pressPanelButton(kTagPanelNext));
        ASSERT_TRUE(waitForPlay());
        ASSERT_EQ(layer->currentStageIndex(), 1);
        layer->unschedule(owSelector(Layer::updateTimer));
        steps(0.2f);  // the bug shown again
        dgtest::expectBugOnTheBarsEnd(layer, batch, true, "on the next picture");
        // Its whole time, a second at a time, to the time-out.
        for (int second = 1; second <= 120 && layer->stageStatus() == kDGStageStatusPlaying; ++second) {
            layer->updateTimer(1);
            dgtest::expectBugOnTheBarsEnd(layer, batch, false, "at " + std::to_string(second) + " s");
        }
        EXPECT_EQ(layer->stageStatus(), kDGStageStatusFailed);
        dgtest::expectBugOnTheBarsEnd(layer, batch, true, "when the time is up");
        frame("stage-classic", device + "-time-up");
    }
}

TEST_F(StageClassic, AMissThatReachesTheLimitFailsAtOnce) {
    Layer* layer = openSynthetic(OWDeviceKind::Tablet, 1);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(waitForPlay());
    layer->unschedule(owSelector(Layer::updateTimer));
    layer->updateTimer(116);  // 4 s left
    missOnce();
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusFailed);
    EXPECT_TRUE(layer->isFrozen());
}

// ---------------------------------------------------------------- finds and hints

TEST_F(StageClassic, AFindShowsCirclesOnBothPicturesAndCountsOnce) {
    Layer* layer = openSynthetic(OWDeviceKind::Tablet, 1);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(waitForPlay());
    const int32_t count = layer->spotDifferencesCount();
    // The 120 x 110 difference (picture pixels (150, 300) up to (270, 410)).
    const int bind = 3;
    DGSpotItemObject* left = itemOf(bind, 0);
    ASSERT_NE(left, nullptr);
    const CGPoint c = itemCentre(left);
    const auto beforeLeft = pixelAt(20 + static_cast<int>(c.x) + 66, 65 + static_cast<int>(c.y));
    tapSpot(bind, 1);  // on the right picture
    EXPECT_EQ(layer->spotDifferencesCount(), count + 1);
    EXPECT_EQ(layer->currentLevelCarrotScore(), 100);
    EXPECT_FALSE(itemOf(bind, 0)->isEnabled());
    EXPECT_FALSE(itemOf(bind, 1)->isEnabled());
    // A second tap on it is neither a find nor a miss.
    steps(0.2f);
    const float timer = layer->timer();
    tapSpot(bind, 0);
    EXPECT_EQ(layer->spotDifferencesCount(), count + 1);
    EXPECT_EQ(layer->timer(), timer);
    // The large circle on both pictures, shown after 0.5 s.
    steps(1);
    for (int side = 0; side < 2; ++side) {
        OWSprite* picture = pictureLayer(side)->normalStageSprite();
        OWSprite* circle = nullptr;
        for (size_t i = 0; i < picture->children()->count(); ++i)
            if (auto* s = dynamic_cast<OWSprite*>(picture->children()->objectAtIndex(i)); s && s->zOrder() == 10) circle = s;
        ASSERT_NE(circle, nullptr) << side;
        EXPECT_TRUE(circle->visible());
        EXPECT_EQ(circle->opacity(), 255);
        EXPECT_FLOAT_EQ(circle->positionInPixels().x, c.x);
        EXPECT_FLOAT_EQ(circle->positionInPixels().y, c.y);
        OWSprite* large = OWSprite::spriteWithSpriteFrameName("spotCircle3.png");  // the third size
        ASSERT_NE(large, nullptr);
        EXPECT_EQ(circle->displayedFrame()->rect().origin.x, large->displayedFrame()->rect().origin.x);
    }
    // The ring is drawn over the picture beside the difference.
    frame("stage-classic", "found");
    EXPECT_NE(pixelAt(20 + static_cast<int>(c.x) + 66, 65 + static_cast<int>(c.y)), beforeLeft);
}

TEST_F(StageClassic, AHintRevealsADifferenceAndIsNeverSpentForNothing) {
    Layer* layer = openSynthetic(OWDeviceKind::Tablet, 1);
    ASSERT_NE(layer, nullptr);
    DGUserProfileData* data = profileData();
    ASSERT_TRUE(waitForPlay());
    // No hint in either stock: nothing happens.
    data->setVipHintCount(0);
    pressHint();
    EXPECT_EQ(layer->spotIndexArray().size(), 5u);
    // Frozen (as under the pause menu): no hint is spent.
    data->setVipHintCount(2);
    layer->frozenScene();
    layer->menuSpotHintCallback(nullptr);
    EXPECT_EQ(data->vipHintCount(), 2);
    EXPECT_EQ(layer->spotIndexArray().size(), 5u);
    layer->stageDataInitAndBegin();
    ASSERT_TRUE(inPlay());
    // A hint finds one difference on both pictures, with carrots and the popup.
    const int32_t count = layer->spotDifferencesCount();
    pressHint();
    EXPECT_EQ(data->vipHintCount(), 1);
    ASSERT_EQ(layer->spotIndexArray().size(), 4u);
    EXPECT_EQ(layer->spotDifferencesCount(), count + 1);
    EXPECT_EQ(layer->currentLevelCarrotScore(), 100);
    EXPECT_EQ(heardAt("SpotHint.wav") >= 0, true);
    // Under a pause the stock grows past 99 (the shop): back in play the
    // button stands 25 pixels further left for the third digit, which shows.
    auto placeOf = [&](int tag) { return child(layer, tag) ? child(layer, tag)->positionInPixels().x : -1.0f; };
    EXPECT_EQ(placeOf(kTagHintButton), 856);
    layer->pauseButtonCallback(nullptr);
    ASSERT_TRUE(stepUntil([&] { return buttonOf(Layer::kTagPauseContinue) != nullptr; }, 3));
    data->setVipHintCount(150);
    ASSERT_TRUE(pressPanelButton(Layer::kTagPauseContinue));
    ASSERT_TRUE(waitForPlay());
    EXPECT_EQ(placeOf(kTagHintButton), 831);
    auto* number = dynamic_cast<DGDigitalWithStroke*>(child(layer, 501));
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->normalLabel()->string(), "150");
    EXPECT_EQ(number->normalLabel()->positionInPixels().x, 861);
    data->setVipHintCount(1);
    // Every difference found: the last hint stays in the stock.
    while (!layer->spotIndexArray().empty()) tapSpot(layer->spotIndexArray().front());
    layer->menuSpotHintCallback(nullptr);
    EXPECT_EQ(data->vipHintCount(), 1);
}

// A package may hold up to 255 spots: a spot past the 127th keeps its
// number (a signed 8-bit one went negative), so a hint always finds the
// difference it picks and a tap on it counts.
TEST_F(StageClassic, APictureOfTwoHundredSpotsPlaysItsLateSpotsAndNoHintIsSpentForNothing) {
    ASSERT_TRUE(launchForStage(OWDeviceKind::Tablet, 7));
    DGDapplegroveAppDelegate::get()->setSpotImageLibraryStartPoint(kSyntheticStart);
    seedRandom();
    const std::vector<uint32_t> sequence = DGStage::makePictureSequence(kDGPlayTypeClassic, 1);
    // 200 small spots in a grid; only those past the 127th have level 1's
    // difficulty, so each difference of the picture is one of them.
    std::vector<dgtest::SyntheticSpot> spots;
    for (int i = 0; i < 200; ++i) {
        dgtest::SyntheticSpot s{10.0f + 47 * (i % 10), 10.0f + 32 * (i / 10), 20, 20, 1};
        s.difficulty = i + 1 > 127 ? 1 : 2;
        spots.push_back(s);
    }
    writePackage(kSyntheticStart + static_cast<int>(sequence.front()), spots);
    writePackage(kSyntheticStart + static_cast<int>(sequence.at(1)), kSpots);
    ASSERT_NE(openStage(1, kDGPlayTypeClassic), nullptr);
    Layer* layer = stageLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(waitForPlay());
    ASSERT_EQ(layer->spotIndexArray().size(), 5u);
    for (int32_t bind : layer->spotIndexArray()) {
        EXPECT_GT(bind, 127);
        for (int side : {0, 1}) {
            DGSpotItemObject* item = itemOf(bind, side);
            ASSERT_NE(item, nullptr) << bind;
            EXPECT_EQ(item->bindIndex(), bind);
        }
    }
    // A tap finds one; each hint finds one more and costs one.
    tapSpot(layer->spotIndexArray().front());
    EXPECT_EQ(layer->spotIndexArray().size(), 4u);
    DGUserProfileData* data = profileData();
    data->setVipHintCount(4);
    for (int h = 0; h < 4; ++h) {
        SCOPED_TRACE(h);
        ASSERT_TRUE(inPlay());
        pressHint();
        EXPECT_EQ(data->vipHintCount(), 3 - h);
        EXPECT_EQ(layer->currentLevelCarrotScore(), 200 + 100 * h);
        // (The last find starts the next picture, whose differences follow.)
        if (h < 3) {
            EXPECT_EQ(layer->spotIndexArray().size(), 3u - h);
        }
    }
    EXPECT_TRUE(layer->isFrozen()) << "the picture is done";
}

// ---------------------------------------------------------------- a level end during a switch

TEST_F(StageClassic, ALevelEndDuringAPendingSwitchLeavesThePictureOnScreenAndNothingPending) {
    Layer* layer = openSynthetic(OWDeviceKind::Tablet, 1);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(waitForPlay());
    // The package of the next picture is asked for by the last find.
    OWNode* shownLeft = pictureLayer(0);
    const int32_t shownTag = layer->currentLeftSpotLayerTag();
    while (layer->spotIndexArray().size() > 1) {
        tapSpot(layer->spotIndexArray().front());
        step();
    }
    tapSpot(layer->spotIndexArray().front());
    ASSERT_EQ(layer->pendingLoads(), 1u);
    layer->cancelPictureSwitch();
    steps(3);
    EXPECT_EQ(layer->currentLeftSpotLayerTag(), shownTag);
    EXPECT_EQ(pictureLayer(0), shownLeft);
    EXPECT_EQ(child(layer, 35), nullptr);
    EXPECT_EQ(child(layer, 96), nullptr);
    EXPECT_EQ(buttonOf(kTagPanelNext), nullptr);

    // Once the next pair is built (and at any point of the slide) the same.
    Layer* again = openSynthetic(OWDeviceKind::Tablet, 1);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(waitForPlay());
    shownLeft = pictureLayer(0);
    findRemaining();
    ASSERT_TRUE(pressPanelButton(kTagPanelNext, 3));
    ASSERT_TRUE(stepUntil([&] { return child(again, 141) != nullptr; }, 1));
    steps(0.3f);
    again->cancelPictureSwitch();
    steps(2);
    EXPECT_EQ(pictureLayer(0), shownLeft);
    EXPECT_EQ(shownLeft->positionInPixels().y, 65);
    for (int tag : {35, 36, 141, 142, 96}) EXPECT_EQ(child(again, tag), nullptr) << tag;
    EXPECT_TRUE(again->transitionAnimOver());
}

}  // namespace
