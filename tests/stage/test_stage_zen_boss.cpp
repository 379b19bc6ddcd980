// Zen and Boss play in the launched game and their result screens: a Zen
// level found to a record (coded times, equal is no record), lost on its
// third miss on a tablet and its fifth on a phone; a Boss level (the match
// picture of level 8) through its intro to a record and Play again on the
// same picture; the rules of the screens without GL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "DGDapplegroveAppDelegate.h"
#include "DGDigitalWithStroke.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "DGZenBossResults.h"
#include "OWLabelBMFont.h"
#include "OWMenu.h"
#include "OWSprite.h"
#include "OWSpriteBatchNode.h"
#include "SNAudioManager.h"
#include "SNLongAudioSource.h"
#include "SimpleAudioEngine.h"
#include "SimpleAudioEngineGame.h"
#include "../shell/profile_file_reader.h"
#include "stage_autoplayer.h"
#include "dg_art_lettering_checks.h"
#include "ow_test_screen_checks.h"
#include "stage_layout_checks.h"

namespace {

using Layer = DGSpotStageLayer;
namespace ZB = DGZenBoss;

// The file on the music channel, or "none" when no music plays.
std::string musicFile() {
    SNAudioManager* audio = SimpleAudioEngine::audioManager();
    SNLongAudioSource* music = audio ? audio->backgroundMusic() : nullptr;
    if (!music || !SimpleAudioEngine::sharedEngine()->isBackgroundMusicPlaying()) return "none";
    const std::string path = music->audioSourceFilePath();
    return path.substr(path.find_last_of('/') + 1);
}

// ================================================================ the rules

TEST(ZenBossRules, ZenTimesAreCodedAndAnEqualTimeIsNoRecord) {
    struct Case {
        float seconds;
        float code;
        const char* shown;
    } cases[] = {{125, 2.05f, "2:05"}, {124.9f, 2.04f, "2:04"}, {60, 1.00f, "1:00"}, {59, 0.59f, "0:59"},
                 {0, 0.0f, "0:00"},    {3599, 59.59f, "59:59"}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ZB::zenCode(c.seconds), c.code) << c.seconds;
        EXPECT_EQ(dgZenTimeString(ZB::zenCode(c.seconds)), c.shown) << c.seconds;
    }
    // First win in 125 s, a later 124 s replaces it, 125 s again is no record.
    float best = -1.0f;
    for (auto [seconds, record] : {std::pair{125.0f, true}, {124.0f, true}, {125.0f, false}, {124.0f, false}}) {
        EXPECT_EQ(ZB::isZenRecord(best, ZB::zenCode(seconds)), record) << seconds;
        if (record) best = ZB::zenCode(seconds);
    }
    EXPECT_FLOAT_EQ(best, 2.04f);
    // 1:59 beats 2:00 although the codes' decimals say otherwise.
    EXPECT_TRUE(ZB::isZenRecord(ZB::zenCode(120), ZB::zenCode(119)));
    // A best the profile holds out of range is taken as none.
    EXPECT_TRUE(ZB::isZenRecord(std::numeric_limits<float>::quiet_NaN(), 2.05f));
    EXPECT_TRUE(ZB::isZenRecord(-7.0f, 2.05f));
}

TEST(ZenBossRules, BossSecondsRecordOnlyWhenFewer) {
    int32_t best = -1;
    for (auto [seconds, record] : {std::pair{80, true}, {80, false}, {79, true}, {120, false}}) {
        EXPECT_EQ(ZB::isBossRecord(best, seconds), record) << seconds;
        if (record) best = seconds;
    }
    EXPECT_EQ(best, 79);
    EXPECT_TRUE(ZB::isBossRecord(-5, 0));
}

TEST(ZenBossRules, TimeLabelsMoveLeftAsTheyGrow) {
    EXPECT_EQ(ZB::bossRunTimeX(9), 400);
    EXPECT_EQ(ZB::bossRunTimeX(10), 382);
    EXPECT_EQ(ZB::bossRunTimeX(100), 371);
    EXPECT_EQ(ZB::bossBestTimeX(9), 604);
    EXPECT_EQ(ZB::bossBestTimeX(99), 590);
    EXPECT_EQ(ZB::bossBestTimeX(100), 579);
    EXPECT_EQ(ZB::zenRunTimeX(9.59f), 326);
    EXPECT_EQ(ZB::zenRunTimeX(2.05f), 346);
    EXPECT_EQ(ZB::zenRunTimeX(100.0f), 306);
    EXPECT_EQ(ZB::zenBestTimeX(2.05f), 557);
    EXPECT_EQ(ZB::zenBestTimeX(10.0f), 537);
    // "min" moves right when the minutes take two digits.
    EXPECT_EQ(ZB::zenMinutesTextAt(599, true).x, 82);
    EXPECT_EQ(ZB::zenMinutesTextAt(600, true).x, 94);
    EXPECT_EQ(ZB::zenMinutesTextAt(600, false).x, 100);
}

TEST(ZenBossRules, AFailedLevelOffersNextOnlyWhenTheNextSpotIsOpen) {
    struct Case {
        int32_t level;
        bool nextOpen, tablet;
        std::vector<float> xs;
        float y, size;
    } cases[] = {{3, true, true, {286, 516, 742}, 223, 0.9f},  {3, true, false, {286, 516, 742}, 223, 0.99f},
                 {3, false, true, {396, 660}, 217, 1.0f},      {8, true, true, {396, 660}, 162, 1.0f}};
    for (const Case& c : cases) {
        const ZB::FailButtons row = ZB::failButtons(c.level, c.nextOpen, c.tablet);
        ASSERT_EQ(row.buttons.size(), c.xs.size()) << c.level;
        for (size_t i = 0; i < c.xs.size(); ++i) {
            EXPECT_EQ(row.buttons[i].at.x, c.xs[i]);
            EXPECT_EQ(row.buttons[i].at.y, c.y);
        }
        EXPECT_FLOAT_EQ(row.size, c.size);
        EXPECT_EQ(row.buttons.back().tag, c.xs.size() == 3 ? 117 : 115);
    }
}

// ================================================================ the launched game

class ZenBoss : public dgtest::StageAutoplayTest {
protected:
    void TearDown() override {
        SimpleAudioEngineGame::setEffectObserver(nullptr);
        StageAutoplayTest::TearDown();
    }

    DGUserProfileData* profile() const { return DGDapplegroveAppDelegate::get()->profileDoc()->data(); }

    // Launches on a device, lets `prepare` set the profile, opens the level's
    // Zen or Boss stage.
    Layer* open(int32_t level, int32_t type, OWDeviceKind kind,
                const std::function<void(DGUserProfileData*)>& prepare = nullptr) {
        if (!launchForStage(kind)) return nullptr;
        if (prepare) prepare(profile());
        DGDapplegroveAppDelegate::get()->profileDoc()->saveData();
        SimpleAudioEngineGame::setEffectObserver(
            [this](const std::string& file, float, float, float) { effects.push_back(file); });
        openStage(level, type);
        return stageLayer();
    }
    OWNode* child(int32_t tag) const { return stageLayer() ? stageLayer()->getChildByTag(tag) : nullptr; }
    OWNode* waitFor(int32_t tag, float seconds = 15) {
        stepUntil([&] { return child(tag) != nullptr; }, seconds);
        return child(tag);
    }
    static std::string text(OWNode* n) {
        auto* d = dynamic_cast<DGDigitalWithStroke*>(n);
        return d && d->normalLabel() ? d->normalLabel()->string() : "";
    }
    bool visible(int32_t tag) const {
        OWSpriteBatchNode* batch = stageLayer() ? stageLayer()->spotStageBatchNode() : nullptr;
        OWNode* n = batch ? batch->getChildByTag(tag) : nullptr;
        if (!n) n = child(tag);
        return n && n->visible();
    }
    // Finds every difference but the last, sets the clock, finds the last.
    void findAllIn(float seconds) {
        ASSERT_TRUE(waitForPlay(15));
        Layer* layer = stageLayer();
        while (layer->spotIndexArray().size() > 1) {
            tapSpot(layer->spotIndexArray().front());
            step();
        }
        layer->setTimerForTesting(seconds);
        tapSpot(layer->spotIndexArray().front());
        step();
    }
    // A pass screen's numbers as a player sees them: each outlined evenly
    // (one outline, not a second one beside the first), their captions'
    // ribbons with air to the board's frame, and in Boss the time background
    // drawn round the two numbers without a band of empty board.
    void expectPassNumbersLookRight() {
        Layer* layer = stageLayer();
        auto* run = dynamic_cast<DGDigitalWithStroke*>(child(Layer::kTagResultRunTime));
        auto* best = dynamic_cast<DGDigitalWithStroke*>(child(Layer::kTagResultBestTime));
        dgtest::expectEvenOutline(layer, run, "this run's time");
        dgtest::expectEvenOutline(layer, best, "the best time");
        if (!run || !best) return;
        // The two times in one style, clear of their captions' ribbons and
        // standing out from the board (read once it has faded in).
        auto* timeBoard = dynamic_cast<OWSprite*>(
            child(layer->gameType() == kDGPlayTypeBoss ? Layer::kTagResultBossTimeBg : Layer::kTagResultZenTimeBg));
        ASSERT_NE(timeBoard, nullptr);
        ASSERT_TRUE(stepUntil([&] { return timeBoard->opacity() == 255; }, 1));
        owtest::expectOneNumberStyle({run, best}, "the two times");
        owtest::expectValuesOffCaptionBands(layer, owtest::bundleManifest(DG_BUNDLE_MANIFEST), "the pass screen");
        owtest::expectCaptionBandsKeepAir(timeBoard, owtest::bundleManifest(DG_BUNDLE_MANIFEST), "the time board");
        owtest::expectCaptionBandsClearOfTheFrameLine(timeBoard, owtest::bundleManifest(DG_BUNDLE_MANIFEST),
                                                      "the time board");
        owtest::expectTextContrast(run, "this run's time");
        owtest::expectTextContrast(best, "the best time");
        expectBoardReadsAsTwoColumns(timeBoard, run, best);
        if (layer->gameType() != kDGPlayTypeBoss) return;
        auto* panel = dynamic_cast<OWSprite*>(child(Layer::kTagResultBossTimeBg));
        ASSERT_NE(panel, nullptr);
        const dgtest::LayoutBox board = dgtest::drawnBox(layer, panel);
        const dgtest::LayoutBox a = dgtest::contentBox(layer, run->normalLabel());
        const dgtest::LayoutBox b = dgtest::contentBox(layer, best->normalLabel());
        const dgtest::LayoutBox numbers{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
                                        std::max(a.y1, b.y1)};
        EXPECT_TRUE(board.holds(numbers)) << board << " holds " << numbers;
        EXPECT_LE(board.y1 - numbers.y1, numbers.height()) << "empty board above the times";
        // Below the times the board holds their captions, a band of 52 px.
        EXPECT_LE(numbers.y0 - board.y0, numbers.height() + 52) << "empty board below the times";
    }

    // The time board as two columns: the red ribbon of "Your time" and the
    // green one of "Best" held apart by a clear gap (not one two-coloured
    // bar), and each time's coloured digits at least as tall as the captions'
    // capitals, over 12 points on a phone's 480x320 window.
    void expectBoardReadsAsTwoColumns(OWSprite* board, DGDigitalWithStroke* run, DGDigitalWithStroke* best) {
        Layer* layer = stageLayer();
        const dgb::Manifest& manifest = owtest::bundleManifest(DG_BUNDLE_MANIFEST);
        std::vector<CGRect> ribbons;
        for (const owtest::DrawnCaptionBand& b : owtest::drawnCaptionBands(layer, manifest))
            if (b.sprite == board) ribbons.push_back(b.windowRect);
        ASSERT_EQ(ribbons.size(), 2u);
        std::sort(ribbons.begin(), ribbons.end(), [](CGRect a, CGRect b) { return a.origin.x < b.origin.x; });
        const float boardW = owtest::worldRect(board).size.width;
        const float gap = ribbons[1].origin.x - (ribbons[0].origin.x + ribbons[0].size.width);
        EXPECT_GE(gap, boardW * 0.03f) << "the two ribbons " << gap << " points apart on a board " << boardW << " wide";
        float captions = 0;
        for (const owtest::DrawnArtWords& w : owtest::drawnArtWords(layer, manifest))
            if (w.sprite == board) captions = w.heightPx;
        ASSERT_GT(captions, 0);
        const bool phone = director->winSize().width < 500;
        for (DGDigitalWithStroke* time : {run, best}) {
            // The digits' fill: the strongly coloured texels, inside the dark
            // rim and the white outline.
            const owtest::Ink ink = owtest::inkOf({time});
            const float k = director->winSizeInPixels().width / director->winSize().width;
            int y0 = std::numeric_limits<int>::max(), y1 = std::numeric_limits<int>::min();
            for (std::size_t i = 0; i < ink.drawn.size(); ++i) {
                const auto& c = ink.drawn[i];
                if (std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) < 100) continue;
                y0 = std::min(y0, ink.at[i].second);
                y1 = std::max(y1, ink.at[i].second);
            }
            ASSERT_LE(y0, y1) << text(time);
            const float digits = static_cast<float>(y1 - y0 + 1) / k;
            EXPECT_GE(digits, captions) << "\"" << text(time) << "\" reads " << digits << " points, its captions "
                                        << captions;
            if (phone) {
                EXPECT_GE(digits, 12.5f) << "\"" << text(time) << "\" reads " << digits << " points on a phone";
            }
        }
    }

    // Presses a result screen's button once it has popped in.
    void press(int32_t tag) {
        ASSERT_TRUE(pressPanelButton(tag)) << tag;
    }

    std::vector<std::string> effects;
};

TEST_F(ZenBoss, AZenLevelFoundToARecordThenAnEqualTimeIsNone) {
    Layer* layer = open(2, kDGPlayTypeZen, OWDeviceKind::Tablet, [](DGUserProfileData* p) {
        p->setZenSpotBestTime(-1.0f, 2);
        p->setVipHintCount(3);
    });
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(waitForPlay(15));
    EXPECT_EQ(layer->spotIndexArray().size(), 10u);
    // Each find opens one lotus, from the first.
    tapSpot(layer->spotIndexArray().front());
    step();
    frame("zen_boss", "zen_play_tablet");
    EXPECT_TRUE(visible(Layer::kTagLotusFlower + 0));
    EXPECT_FALSE(visible(Layer::kTagLotusLeaves + 0));
    EXPECT_FALSE(visible(Layer::kTagLotusFlower + 1));
    // The hint works from the first picture's start: a difference found, one hint less.
    pressHint();
    EXPECT_EQ(layer->spotIndexArray().size(), 8u);
    EXPECT_EQ(profile()->vipHintCount(), 2);
    EXPECT_EQ(text(child(501)), "2");
    EXPECT_TRUE(visible(Layer::kTagLotusFlower + 1));

    struct Run {
        float seconds;
        bool record;
        float best;
        const char* shownBest;
    } runs[] = {{125, true, 2.05f, "2:05"}, {124, true, 2.04f, "2:04"}, {125, false, 2.04f, "2:04"}};
    for (const Run& r : runs) {
        SCOPED_TRACE(r.seconds);
        effects.clear();
        findAllIn(r.seconds);
        EXPECT_EQ(layer->stageStatus(), kDGStageStatusPassed);
        ASSERT_NE(waitFor(Layer::kTagResultRunTime), nullptr);
        EXPECT_FLOAT_EQ(layer->zenSpotCurrentTime(), ZB::zenCode(r.seconds));
        EXPECT_EQ(text(child(Layer::kTagResultRunTime)), dgZenTimeString(ZB::zenCode(r.seconds)));
        for (int32_t tag : std::vector<int32_t>{Layer::kTagResultLotus, Layer::kTagResultZenTimeBg, 98}) EXPECT_NE(child(tag), nullptr) << tag;
        ASSERT_NE(waitFor(Layer::kTagResultBestTime, 2), nullptr);
        EXPECT_EQ(text(child(Layer::kTagResultBestTime)), r.shownBest);
        EXPECT_EQ(child(Layer::kTagRecordParticles) != nullptr, r.record);
        EXPECT_EQ(std::count(effects.begin(), effects.end(), "StarDing.wav"), r.record ? 1 : 0);
        EXPECT_FLOAT_EQ(profile()->getZenSpotBestTime(2), r.best);
        // The best is in the saved file, not only in memory.
        const int32_t bits = dgtest::readProfileFile(DGUserProfileDoc::profilePath()).level(2, 36);
        float saved = 0;
        std::memcpy(&saved, &bits, sizeof saved);
        EXPECT_FLOAT_EQ(saved, r.best);
        expectPassNumbersLookRight();
        if (&r == &runs[0]) frame("zen_boss", "zen_record_tablet");
        // Play again: the same level from its first find.
        press(Layer::kTagOverPlay);
        ASSERT_TRUE(waitForPlay(15));
        for (int32_t tag : std::vector<int32_t>{Layer::kTagResultLotus, Layer::kTagResultRunTime,
                                                Layer::kTagResultBestTime, Layer::kTagRecordParticles, 98, 114, 115})
            EXPECT_EQ(child(tag), nullptr) << tag;
        EXPECT_EQ(layer->spotIndexArray().size(), 10u);
        EXPECT_FALSE(visible(Layer::kTagLotusFlower + 0));
    }
}

// A Zen level on a device, lost on its last allowed miss, with the failed
// screen's buttons (Next only below level 8 with the next Zen open).
struct LostZen {
    OWDeviceKind kind;
    int32_t level;
    int misses;
    std::vector<int32_t> buttons;
    float height;
    const char* name;
};

class ZenLost : public ZenBoss {
protected:
    void lose(const LostZen& c) {
        Layer* layer = open(c.level, kDGPlayTypeZen, c.kind, [](DGUserProfileData* p) {
            p->setZenOrBossSpotLocked(4, 1);  // level 4's Zen is open
        });
        ASSERT_NE(layer, nullptr);
        ASSERT_TRUE(waitForPlay(15));
        for (int m = 0; m < c.misses - 1; ++m) {
            missOnce();
            EXPECT_EQ(layer->spotMissesCount(), m + 1);
            EXPECT_TRUE(visible(Layer::kTagMissColour + m));
            EXPECT_FALSE(visible(Layer::kTagMissGrey + m));
        }
        EXPECT_EQ(layer->stageStatus(), kDGStageStatusPlaying);
        if (c.kind != OWDeviceKind::Tablet) frame("zen_boss", "zen_play_phonehd");
        tapPicture(missPoint(), pictureOffset(0));
        step();
        EXPECT_EQ(layer->stageStatus(), kDGStageStatusFailed);
        EXPECT_TRUE(layer->isFrozen());
        ASSERT_NE(waitFor(Layer::kTagResultPractice), nullptr);
        for (int32_t tag : {Layer::kTagResultGameOver, Layer::kTagResultLotus}) EXPECT_NE(child(tag), nullptr) << tag;
        EXPECT_EQ(child(Layer::kTagResultRunTime), nullptr);
        ASSERT_NE(waitFor(c.buttons.back(), 2), nullptr);
        steps(1.2f);
        for (int32_t tag : c.buttons) {
            OWNode* b = buttonOf(tag);
            ASSERT_NE(b, nullptr) << tag;
            EXPECT_FLOAT_EQ(b->parent()->positionInPixels().y + b->positionInPixels().y, c.height) << tag;
        }
        if (c.buttons.size() == 2) {
            EXPECT_EQ(child(117), nullptr);
        }
        frame("zen_boss", c.name);
        // Back leads to the Zen menu.
        press(114);
        stepUntil([this] { return !stageLayer(); }, 3);
        EXPECT_EQ(stageLayer(), nullptr);
    }
};

TEST_F(ZenLost, OnATabletTheThirdMissLosesAndLevelThreeOffersNext) {
    lose({OWDeviceKind::Tablet, 3, 3, {114, 115, 117}, 223, "zen_fail_tablet"});
}

TEST_F(ZenLost, OnAPhoneTheFifthMissLosesAndLevelEightOffersTwoButtonsLower) {
    lose({OWDeviceKind::PhoneHD, 8, 5, {114, 115}, 162, "zen_fail_phonehd"});
}

TEST_F(ZenBoss, BossLevelEightThroughItsIntroToARecordAndPlayAgainOnTheSamePicture) {
    if (SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine()) audio->stopBackgroundMusic();
    Layer* layer = open(8, kDGPlayTypeBoss, OWDeviceKind::Tablet, [](DGUserProfileData* p) {
        p->setBossSpotBestTime(-1, 8);
        p->setZenOrBossSpotLocked(8, 2);
        p->setVipHintCount(3);
    });
    ASSERT_NE(layer, nullptr);
    // The intro: the level's title and tip, Continue; no best line yet. The
    // stage stands frozen under it, with the intro's music at half volume.
    ASSERT_NE(waitFor(Layer::kTagBossContinue), nullptr);
    EXPECT_TRUE(layer->isFrozen());
    steps(1);
    if (SimpleAudioEngineGame::isGameMusicOn()) {
        EXPECT_EQ(musicFile(), "GameProgressBgMusic.caf");
        EXPECT_NEAR(SimpleAudioEngine::sharedEngine()->backgroundMusicVolume(), 0.5f, 0.02f);
    }
    EXPECT_NE(child(Layer::kTagBossIntroTitle), nullptr);
    EXPECT_NE(child(Layer::kTagBossTipText), nullptr);
    EXPECT_FALSE(child(Layer::kTagBestTitle)->visible());
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusReady);
    const uint32_t picture = layer->pictureIndexArray().at(7);
    EXPECT_EQ(layer->stageBaseIndex() + layer->currentStageIndex(), 7) << "entry L - 1";
    EXPECT_EQ(layer->getChildByTag(layer->currentRightSpotLayerTag())->className(), "DGStageMatchLayer");
    press(Layer::kTagBossContinue);
    ASSERT_TRUE(waitForPlay(15));
    for (int32_t tag : {Layer::kTagBossContinue, Layer::kTagBossIntroTitle, Layer::kTagBossTipText})
        EXPECT_EQ(child(tag), nullptr) << tag;
    // The hint works at once: a difference found, one hint less.
    pressHint();
    EXPECT_EQ(layer->spotIndexArray().size(), 4u);
    EXPECT_EQ(profile()->vipHintCount(), 2);
    EXPECT_EQ(text(child(501)), "2");

    struct Run {
        float seconds;
        bool record;
        int32_t best;
    } runs[] = {{80, true, 80}, {80, false, 80}, {79, true, 79}};
    for (const Run& r : runs) {
        SCOPED_TRACE(r.seconds);
        effects.clear();
        findAllIn(r.seconds);
        ASSERT_NE(waitFor(Layer::kTagResultRunTime), nullptr);
        EXPECT_EQ(text(child(Layer::kTagResultRunTime)), std::to_string(static_cast<int>(r.seconds)));
        EXPECT_NE(child(Layer::kTagResultBossTimeBg), nullptr);
        ASSERT_NE(waitFor(Layer::kTagResultBestTime, 2), nullptr);
        EXPECT_EQ(text(child(Layer::kTagResultBestTime)), std::to_string(r.best));
        EXPECT_EQ(child(Layer::kTagRecordParticles) != nullptr, r.record);
        EXPECT_EQ(profile()->getBossSpotBestTime(8), r.best);
        // Level 8 is the last: Back and Play only.
        ASSERT_NE(waitFor(Layer::kTagOverPlay, 3), nullptr);
        EXPECT_EQ(child(Layer::kTagOverNext), nullptr);
        expectPassNumbersLookRight();
        if (&r == &runs[0]) frame("zen_boss", "boss_record_tablet");
        press(Layer::kTagOverPlay);
        ASSERT_TRUE(waitForPlay(15));
        // The same picture again, and the HUD's best line shows the best.
        EXPECT_EQ(layer->pictureIndexArray().at(7), picture);
        EXPECT_EQ(layer->stageBaseIndex() + layer->currentStageIndex(), 7);
        EXPECT_TRUE(child(Layer::kTagBestTitle)->visible());
        auto* front = dynamic_cast<OWSprite*>(child(Layer::kTagBestShadowFront));
        ASSERT_NE(front, nullptr);
        EXPECT_GT(front->contentSize().width, 0);
        // "secs" stands after the number.
        EXPECT_GT(child(Layer::kTagSecsTitle)->positionInPixels().x, front->positionInPixels().x + 10);
        if (&r == &runs[0]) frame("zen_boss", "boss_play_best_tablet");
    }
}

TEST_F(ZenBoss, ABossLevelWhoseTimeRunsOutShowsTheDuckAndNoRecord) {
    Layer* layer = open(3, kDGPlayTypeBoss, OWDeviceKind::PhoneHD, [](DGUserProfileData* p) {
        p->setBossSpotBestTime(-1, 3);
        p->setZenOrBossSpotLocked(3, 2);
        p->setZenOrBossSpotLocked(4, 2);
    });
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(pressPanelButton(Layer::kTagBossContinue, 15));
    ASSERT_TRUE(waitForPlay(15));
    // The last seconds of the picture's time go by.
    layer->setTimerForTesting(static_cast<float>(layer->currentStageTime() - 2));
    steps(3);
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusFailed);
    ASSERT_NE(waitFor(Layer::kTagResultDuck), nullptr);
    EXPECT_NE(child(Layer::kTagResultGameOver), nullptr);
    EXPECT_EQ(child(Layer::kTagResultRunTime), nullptr);
    EXPECT_EQ(profile()->getBossSpotBestTime(3), -1);
    // Level 4's Boss is open: Back, Play and Next.
    ASSERT_NE(waitFor(Layer::kTagOverNext, 2), nullptr);
    steps(1.2f);
    frame("zen_boss", "boss_fail_phonehd");
    // Next: level 4's picture, entry 3 of the same sequence, through "Go".
    const uint32_t next = layer->pictureIndexArray().at(3);
    press(Layer::kTagOverNext);
    ASSERT_TRUE(waitForPlay(15));
    EXPECT_EQ(layer->currentLevelIndex(), 4);
    EXPECT_EQ(layer->pictureIndexArray().at(3), next);
    EXPECT_EQ(layer->stageBaseIndex() + layer->currentStageIndex(), 3);
    for (int32_t tag : std::vector<int32_t>{Layer::kTagResultDuck, Layer::kTagResultGameOver, 114, 115, 117})
        EXPECT_EQ(child(tag), nullptr) << tag;
}

// The pass screens on a phone: the time and the best in their places and
// evenly outlined, every button inside the window.
class ZenBossOnAPhone : public ZenBoss {
protected:
    void pass(int32_t type, OWDeviceKind kind, const char* name) {
        Layer* layer = open(5, type, kind, [](DGUserProfileData* p) {
            p->setZenSpotBestTime(-1.0f, 5);
            p->setBossSpotBestTime(-1, 5);
            for (int32_t kind : {1, 2}) {
                p->setZenOrBossSpotLocked(5, kind);
                p->setZenOrBossSpotLocked(6, kind);
            }
        });
        ASSERT_NE(layer, nullptr);
        if (type == kDGPlayTypeBoss) {
            ASSERT_TRUE(pressPanelButton(Layer::kTagBossContinue, 15));
        }
        findAllIn(61);
        ASSERT_NE(waitFor(Layer::kTagResultBestTime, 15), nullptr);
        EXPECT_EQ(text(child(Layer::kTagResultRunTime)), type == kDGPlayTypeZen ? "1:01" : "61");
        ASSERT_NE(waitFor(Layer::kTagOverNext, 3), nullptr);
        steps(1.2f);
        const CGSize win = director->winSize();
        for (int32_t tag : {Layer::kTagOverBack, Layer::kTagOverPlay, Layer::kTagOverNext}) {
            OWNode* b = buttonOf(tag);
            ASSERT_NE(b, nullptr) << tag;
            const CGSize s = b->contentSize();
            for (CGPoint corner : {CGPointMake(0, 0), CGPointMake(s.width, s.height)}) {
                const CGPoint w = b->convertToWorldSpace(corner);
                EXPECT_GE(w.x, 0) << tag;
                EXPECT_LE(w.x, win.width) << tag;
                EXPECT_GE(w.y, 0) << tag;
                EXPECT_LE(w.y, win.height) << tag;
            }
        }
        expectPassNumbersLookRight();
        frame("zen_boss", name);
        // The times, and Zen's clock and misses in its bars, read on the phone.
        for (int32_t tag : std::initializer_list<int32_t>{Layer::kTagResultRunTime, Layer::kTagResultBestTime, Layer::kTagZenClock})
            if (OWNode* n = child(tag)) owtest::expectReadableText(n, name);
        if (type == kDGPlayTypeZen) expectZenMissRowReads();
    }

    // Zen's "Misses" on a phone: grown (its words about 10 px on the small
    // phone, as the art test measures them at 1.4), its five icons after it,
    // apart, and all of it before the mode's title.
    void expectZenMissRowReads() {
        Layer* layer = stageLayer();
        auto* title = dynamic_cast<OWSprite*>(child(Layer::kTagMissesTitle));
        auto* mode = dynamic_cast<OWSprite*>(child(Layer::kTagZenTitle));
        ASSERT_TRUE(title && mode && layer->spotStageBatchNode());
        EXPECT_FLOAT_EQ(title->scale(), Layer::kBattleMissTitlePhoneScale);
        dgtest::LayoutBox before = dgtest::drawnBox(layer, title);
        for (int32_t i = 0; i < 5; ++i) {
            auto* icon = dynamic_cast<OWSprite*>(layer->spotStageBatchNode()->getChildByTag(Layer::kTagMissGrey + i));
            ASSERT_NE(icon, nullptr) << i;
            const dgtest::LayoutBox box = dgtest::drawnBox(layer, icon);
            EXPECT_FALSE(before.meets(box)) << i;
            EXPECT_GT(box.x0, before.x0) << i;
            before = box;
        }
        EXPECT_LT(before.x1, dgtest::drawnBox(layer, mode).x0) << "the misses run into the title";
    }
};

// Zen and Boss in play: on the phones every word and number of their bars
// reads 10 points or more, Zen's clock with its "min", Boss's best line
// ("Best", the time, "secs"); on every device "min" stays clear of the
// minutes and stands out from the wood, and "secs" stays clear of the best's
// number.
class ZenBossBarsInPlay : public ZenBoss, public ::testing::WithParamInterface<OWDeviceKind> {
protected:
    void inPlay(int32_t type, const std::string& name) {
        Layer* layer = open(5, type, GetParam(), [](DGUserProfileData* p) {
            p->setBossSpotBestTime(20, 5);
            for (int32_t kind : {1, 2}) p->setZenOrBossSpotLocked(5, kind);
        });
        ASSERT_NE(layer, nullptr);
        if (type == kDGPlayTypeBoss) {
            // The intro: its Continue carries its words at the size of the
            // stage's other buttons; its pictures' content keeps air to their frames.
            ASSERT_TRUE(stepUntil([&] { return buttonOf(Layer::kTagBossContinue) != nullptr; }, 15));
            steps(1.2f);
            frame("zen_boss", name + "_intro");
            owtest::expectButtonsOneWordSize(layer, owtest::bundleManifest(DG_BUNDLE_MANIFEST),
                                             {buttonOf(Layer::kTagBossContinue)}, name + " intro", {"Back.png", "Help.png"});
            owtest::expectContentKeepsAirToItsFrame(layer, owtest::bundleManifest(DG_BUNDLE_MANIFEST), name + " intro");
            ASSERT_TRUE(pressPanelButton(Layer::kTagBossContinue, 15));
        }
        ASSERT_TRUE(waitForPlay(15));
        steps(1.2f);
        frame("zen_boss", name);
        if (phone()) {
            owtest::expectReadableText(layer, name);
            owtest::expectReadableArtWords(layer, owtest::bundleManifest(DG_BUNDLE_MANIFEST), name);
        }
        bestLineReads(name);
        if (type != kDGPlayTypeZen) return;
        // "min" after one digit of minutes and after two.
        minutesWordClear(name + " at 0 minutes");
        layer->setTimerForTesting(605);
        steps(1.1f);
        if (auto* clock = dynamic_cast<OWLabelBMFont*>(child(Layer::kTagZenClock))) {
            EXPECT_EQ(clock->string(), "10");
        }
        minutesWordClear(name + " at 10 minutes");
        frame("zen_boss", name + "_10_minutes");
    }

    bool phone() const { return GetParam() != OWDeviceKind::Tablet; }

    void minutesWordClear(const std::string& name) {
        Layer* layer = stageLayer();
        auto* min = dynamic_cast<OWSprite*>(layer->spotStageBatchNode()->getChildByTag(Layer::kTagMinutesText));
        auto* clock = dynamic_cast<OWLabelBMFont*>(child(Layer::kTagZenClock));
        ASSERT_TRUE(min && clock);
        if (phone()) {
            owtest::expectReadableText(clock, name);
            owtest::expectReadableArtWords(min, owtest::bundleManifest(DG_BUNDLE_MANIFEST), name);
        }
        // The last digit's glyph (its ink and the outline round it).
        auto* last = dynamic_cast<OWSprite*>(clock->getChildByTag(static_cast<int32_t>(clock->string().size()) - 1));
        ASSERT_NE(last, nullptr);
        const dgtest::LayoutBox word = dgtest::drawnBox(layer, min), digits = dgtest::drawnBox(layer, last);
        EXPECT_FALSE(word.meets(digits)) << name << ": \"min\" " << word << " runs into the minutes " << digits << " ("
                                         << clock->string() << ")";
        EXPECT_TRUE(dgtest::windowBox(layer).holds(word)) << name;
        // Dark enough on the light wood of the bar to read.
        owtest::expectArtWordStandsOut(min, name + " \"min\"");
    }

    // Boss's best time is a picture of its digits: their height in the
    // window, read from what its front node draws.
    void bestLineReads(const std::string& name) {
        Layer* layer = stageLayer();
        if (layer->gameType() != kDGPlayTypeBoss) return;
        auto* best = dynamic_cast<OWSprite*>(child(Layer::kTagBestShadowFront));
        auto* back = dynamic_cast<OWSprite*>(child(Layer::kTagBestShadowBack));
        auto* word = dynamic_cast<OWSprite*>(child(Layer::kTagBestTitle));
        OWNode* secs = child(Layer::kTagSecsTitle);
        ASSERT_TRUE(best && back && word && secs);
        ASSERT_TRUE(best->visible() && secs->visible());
        const float onScreen = owtest::inkOf({best}).bounds.size.height;
        if (phone()) {
            EXPECT_GE(onScreen, 10.0f) << name << ": the best time's digits read " << onScreen << " points";
        }
        // "Best", the number and "secs" read as one line under the window's
        // top, the orange digits held apart from the wood by their dark rim.
        owtest::expectOneLineOfInk({{word}, {best}, {secs}}, 2.0f, 2.0f, name + ": the best line");
        owtest::expectNumberContrast({best, back}, name + ": the best time", 3.0f);
        // The number after "Best" at (190, 760); "secs" at the table's place
        // for the number (on phones 2 pixels left and 7 up), moved on by what
        // the phones' larger digits add; a tablet brings it down onto the line.
        EXPECT_FLOAT_EQ(best->positionInPixels().x, 190);
        EXPECT_FLOAT_EQ(best->positionInPixels().y, 760);
        const float tableX = ZB::bossSecsTitleX(20) + (phone() ? -2.0f : 0.0f);
        if (phone()) {
            EXPECT_FLOAT_EQ(secs->positionInPixels().y, 761);
        }
        if (phone()) {
            EXPECT_NEAR(secs->positionInPixels().x, tableX + best->contentSizeInPixels().width * (1 - 25.0f / 34),
                        0.01f);
        } else {
            EXPECT_FLOAT_EQ(secs->positionInPixels().x, tableX);
        }
        EXPECT_FALSE(dgtest::drawnBox(layer, best).meets(dgtest::drawnBox(layer, dynamic_cast<OWSprite*>(secs))))
            << name << ": \"secs\" runs into the best time";
    }
};

std::string deviceName(OWDeviceKind k) {
    return k == OWDeviceKind::Tablet ? "tablet" : k == OWDeviceKind::Phone ? "phone" : "phonehd";
}
TEST_P(ZenBossBarsInPlay, ZenBarReads) { inPlay(kDGPlayTypeZen, "zen_in_play_" + deviceName(GetParam())); }
TEST_P(ZenBossBarsInPlay, BossBarReads) { inPlay(kDGPlayTypeBoss, "boss_in_play_" + deviceName(GetParam())); }
INSTANTIATE_TEST_SUITE_P(Devices, ZenBossBarsInPlay,
                         ::testing::Values(OWDeviceKind::Tablet, OWDeviceKind::Phone, OWDeviceKind::PhoneHD));

TEST_F(ZenBossOnAPhone, AZenPass) { pass(kDGPlayTypeZen, OWDeviceKind::PhoneHD, "zen_record_phonehd"); }
TEST_F(ZenBossOnAPhone, ABossPass) { pass(kDGPlayTypeBoss, OWDeviceKind::PhoneHD, "boss_record_phonehd"); }
TEST_F(ZenBossOnAPhone, AZenPassOnTheSmallPhone) { pass(kDGPlayTypeZen, OWDeviceKind::Phone, "zen_record_phone"); }
TEST_F(ZenBossOnAPhone, ABossPassOnTheSmallPhone) { pass(kDGPlayTypeBoss, OWDeviceKind::Phone, "boss_record_phone"); }

}  // namespace
