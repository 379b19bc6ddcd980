// Classic play on the stage, in the launched game on synthetic packages: the
// "Go" intro and the leaves, the clock and its time bar, finds with their
// circles, bunnies and carrots, misses, hints, the switch to the next
// picture through the pause panel, the end of a level's pictures, the time
// running out, and a level end while a switch is pending.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "DGDapplegroveAppDelegate.h"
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
        for (int32_t k = 0; k < count && base + k < static_cast<int32_t>(sequence.size()); ++k)
            writePackage(kSyntheticStart + static_cast<int>(sequence[static_cast<size_t>(base + k)]), kSpots);
        frame_ = 0;
        SimpleAudioEngineGame::setEffectObserver([this](const std::string& file, float, float, float) {
            std::lock_guard<std::mutex> lock(heardLock_);
            heard_.push_back({file, frame_});
        });
        if (!openStage(level, kDGPlayTypeClassic)) return nullptr;
        Layer* layer = stageLayer();
        if (layer) EXPECT_EQ(layer->pictureIndexArray(), sequence);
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
    // The achievements the embedded game service has recorded, by identifier.
    static std::map<std::string, double> achievements() {
        std::map<std::string, double> all;
        auto* service = dynamic_cast<DGEmbeddedGameService*>(GameKitHelper::sharedGameKitHelper()->service());
        if (!service) return all;
        OWRef<OWArray> list(service->achievementsForView());
        for (size_t i = 0; list && i < list->count(); ++i)
            if (auto* a = dynamic_cast<GKAchievement*>(list->objectAtIndex(i))) all[a->identifier()] = a->percentComplete();
        return all;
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
        if (p + 1 < pictures) ASSERT_TRUE(pressPanelButton(kTagPanelNext));
    }
    EXPECT_EQ(layer->timeLeft(), expectedTimeLeft);
    // After the last normal picture of the first land the boss picture is next.
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusToBoss);
    EXPECT_EQ(layer->gameModelStatus(), kModelBossPicture);
    EXPECT_EQ(layer->currentStageIndex(), 0);
    EXPECT_EQ(layer->spotDifferencesCount(), 25);
    EXPECT_EQ(data->spotDifferencesCount(), 25);
    EXPECT_EQ(data->vipHintCount(), hints - 1);
    // The level's progress is saved with the pass tip.
    ASSERT_TRUE(pressPanelButton(kTagPanelNext));
    steps(0.5f);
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
}

}  // namespace
