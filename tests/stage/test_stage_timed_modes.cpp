// Time Spot and Endless on the stage, in the launched game on synthetic
// packages: Time Spot's opening tip, its countdown and the skip of a picture
// not found in 12 s, its clock running on through the switch and ending the
// run in the middle of one; Endless's bar extended by a find (never past
// 120 s), its clock held after a picture's last find with a full bar, its
// sequence drawn again after the last picture; the score screen with the
// best and the new-record stamp, the clock achievements and "EndlessGlory",
// and the Endless menu showing the best a run kept; the HUDs' top row, the
// time bar's bug on the bar's end, and the score screen as laid out on
// tablet, phone and phone-hd.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "DGDapplegroveAppDelegate.h"
#include "DGDigitalWithStroke.h"
#include "DGEmbeddedGameService.h"
#include "DGStageTables.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "DGZenAndBossSpotMenuScene.h"
#include "GameKitHelper.h"
#include "OWArray.h"
#include "OWLabelBMFont.h"
#include "OWSpriteFrame.h"
#include "stage_autoplayer.h"
#include "OWLabelTTF.h"
#include "dg_art_lettering_checks.h"
#include "ow_test_screen_checks.h"
#include "stage_layout_checks.h"

namespace {

using Layer = DGSpotStageLayer;

// Synthetic pictures are numbered from here, past every real package.
constexpr int32_t kSyntheticStart = 5000;
// Picture numbers a run's sequence draws from.
constexpr int32_t kPictureNumbers = 100;
// The top bar's lower edge, in layout pixels.
constexpr float kTopBarFoot = 720;

// Two differences of each difficulty, apart from each other: Time Spot takes
// one of difficulty 1, Endless five of any.
const std::vector<dgtest::SyntheticSpot> kSpots = {
    {40, 60, 60, 60, 1, 1},   {300, 80, 90, 90, 1, 1},  {150, 300, 120, 110, 1, 2},
    {330, 450, 50, 80, 1, 2}, {60, 520, 70, 40, 1, 3},  {320, 250, 60, 60, 1, 3},
};

class TimedModes : public dgtest::StageAutoplayTest {
protected:
    // Launches on a device with every picture number a synthetic package,
    // lets `prepare` set the profile up and opens the play type (Time Spot
    // on level 0, Endless on level 1); answers its layer.
    Layer* openRun(int32_t type, OWDeviceKind kind = OWDeviceKind::Tablet,
                   const std::function<void(DGUserProfileData*)>& prepare = nullptr, uint64_t seed = 11) {
        if (!launchForStage(kind, seed)) return nullptr;
        DGDapplegroveAppDelegate::get()->setSpotImageLibraryStartPoint(kSyntheticStart);
        // One package, copied under every number.
        const std::string first = bundle() + writePackage(kSyntheticStart + 1, kSpots);
        for (int32_t n = 2; n <= kPictureNumbers; ++n) {
            const std::string to = bundle() + DGStage::packagePath(kSyntheticStart + n);
            std::filesystem::copy_file(first, to, std::filesystem::copy_options::overwrite_existing);
        }
        if (prepare) {
            prepare(profile());
            DGDapplegroveAppDelegate::get()->profileDoc()->saveData();
        }
        if (!openStage(type == kDGPlayTypeTimeSpot ? 0 : 1, type)) return nullptr;
        return stageLayer();
    }
    static constexpr OWDeviceKind kEveryDevice[] = {OWDeviceKind::Tablet, OWDeviceKind::PhoneHD, OWDeviceKind::Phone};
    // openRun on a profile whose Time Spot and Endless bests are given.
    Layer* openRunWithBests(int32_t type, OWDeviceKind kind, int32_t timeSpotBest, int32_t endlessBest) {
        return openRun(type, kind, [=](DGUserProfileData* p) {
            p->setTimeSpotBestScore(timeSpotBest);
            p->setEndlessSpotBestScore(endlessBest);
        });
    }
    std::string bundle() {
        useTestBundle();
        return bundle_;
    }
    static DGUserProfileData* profile() { return DGDapplegroveAppDelegate::get()->profileDoc()->data(); }

    static OWNode* child(OWNode* parent, int tag) { return parent ? parent->getChildByTag(tag) : nullptr; }
    // Whether the layer's child with `tag` is a sprite showing `frame`.
    bool shows(int tag, const std::string& frame) const {
        auto* sprite = dynamic_cast<OWSprite*>(child(stageLayer(), tag));
        OWSpriteFrame* f = OWSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(frame);
        return sprite && f && sprite->isFrameDisplayed(f);
    }
    std::string labelText(int tag) const {
        auto* label = dynamic_cast<OWLabelBMFont*>(child(stageLayer(), tag));
        return label ? label->string() : "?";
    }
    std::string digitsText(int tag) const {
        auto* digits = dynamic_cast<DGDigitalWithStroke*>(child(stageLayer(), tag));
        return digits && digits->normalLabel() ? digits->normalLabel()->string() : "";
    }
    float barWidth() const { return stageLayer()->timerBarRect().size.width; }

    // Finds every difference of the picture in play; answers whether the
    // picture was counted (the next one's package is laid at once).
    bool findPicture() {
        if (!waitForPlay()) return false;
        Layer* layer = stageLayer();
        const int32_t before = layer->timeAndEndlessSpotCurrentScore();
        // Endless freezes play for 0.4 s after each find that adds seconds.
        for (int i = 0; i < 20 && layer->timeAndEndlessSpotCurrentScore() == before; ++i) {
            if (!stepUntil([this] { return inPlay(); }, 1)) break;
            tapSpot(layer->spotIndexArray().front());
            step();
        }
        return layer->timeAndEndlessSpotCurrentScore() == before + 1;
    }
    // The top row's left end as a player sees it: the carrot, the pictures
    // done, "Best" and its number, and the mode's title, each inside the
    // window and none over the next; and the hint button clear of its count.
    void expectHudInsideAndApart() {
        Layer* layer = stageLayer();
        const dgtest::LayoutBox window = dgtest::windowBox(layer);
        std::vector<std::pair<std::string, dgtest::LayoutBox>> row;
        for (auto [tag, name] : {std::pair{Layer::kTagBigCarrot, "the carrot"}, {Layer::kTagPicturesDone, "the pictures done"},
                                 {Layer::kTagBestTitle, "\"Best\""}, {Layer::kTagBestShadowFront, "the best"},
                                 {layer->gameType() == kDGPlayTypeTimeSpot ? Layer::kTagTimeModeTitle : Layer::kTagEndlessTitle,
                                  "the title"}}) {
            OWNode* n = child(layer, tag);
            ASSERT_NE(n, nullptr) << name;
            auto* sprite = dynamic_cast<OWSprite*>(n);
            row.emplace_back(name, sprite ? dgtest::drawnBox(layer, sprite) : dgtest::contentBox(layer, n));
        }
        for (size_t i = 0; i < row.size(); ++i) {
            EXPECT_TRUE(window.holds(row[i].second)) << row[i].first << " " << row[i].second << " in " << window;
            if (i + 1 < row.size()) {
                EXPECT_FALSE(row[i].second.meets(row[i + 1].second)) << row[i].first << " and " << row[i + 1].first;
            }
        }
        // The hint button and its count, outline and all, stand apart.
        OWNode* hint = buttonOf(500);
        auto* count = dynamic_cast<DGDigitalWithStroke*>(child(layer, 501));
        ASSERT_NE(hint, nullptr);
        ASSERT_TRUE(count && count->strokeTexture());
        const dgtest::LayoutBox button = dgtest::contentBox(layer, hint);
        const dgtest::LayoutBox number = dgtest::contentBox(layer, count->strokeTexture()->sprite());
        EXPECT_TRUE(window.holds(button)) << button;
        EXPECT_TRUE(window.holds(number)) << number;
        EXPECT_FALSE(button.meets(number)) << button << " and " << number;
    }

    // The top bar's best: the orange text by its top-left corner at its
    // place, its dark copy one pixel right and down; its digits as tall as
    // "Best" beside it, which ends before it, and 10 points or more on a
    // phone's window.
    void expectBestLineAtItsPlace(OWDeviceKind kind) {
        Layer* layer = stageLayer();
        const bool tabletDevice = kind == OWDeviceKind::Tablet;
        const CGPoint at = tabletDevice ? CGPointMake(216, 760) : CGPointMake(239, 760);
        OWNode* front = child(layer, Layer::kTagBestShadowFront);
        OWNode* back = child(layer, Layer::kTagBestShadowBack);
        ASSERT_TRUE(front && back);
        EXPECT_EQ(front->anchorPoint().x, 0);
        EXPECT_EQ(front->anchorPoint().y, 1);
        EXPECT_FLOAT_EQ(front->positionInPixels().x, at.x);
        EXPECT_FLOAT_EQ(front->positionInPixels().y, at.y);
        EXPECT_FLOAT_EQ(back->positionInPixels().x, at.x + 1);
        EXPECT_FLOAT_EQ(back->positionInPixels().y, at.y - 1);
        auto* title = dynamic_cast<OWSprite*>(child(layer, Layer::kTagBestTitle));
        ASSERT_NE(title, nullptr);
        const dgtest::LayoutBox word = dgtest::drawnBox(layer, title);
        EXPECT_LT(word.x1, at.x) << "\"Best\" runs into its number";
        // The digits drawn as the best line draws them, measured on the window.
        OWLabelTTF* probe = OWLabelTTF::labelWithString("8", "SweetAsCandy", layer->shadowTextFontSize());
        ASSERT_NE(probe, nullptr);
        probe->setAnchorPoint(CGPointMake(0, 1));
        probe->setPositionInPixels(at);
        layer->addChild(probe);
        const std::vector<owtest::DrawnText> drawn = owtest::drawnTexts(probe);
        layer->removeChild(probe, true);
        ASSERT_EQ(drawn.size(), 1u);
        if (!tabletDevice) {
            EXPECT_GE(drawn[0].heightPx, 10.f) << "the best's digits on the phone";
        }
        owtest::expectReadableText(child(layer, Layer::kTagPicturesDone), "the pictures done");
        // "Best" and its number read as one line, under the window's top, the
        // orange digits held apart from the wood by their dark rim.
        owtest::expectOneLineOfInk({{title}, {front}}, 2.0f, 2.0f, "\"Best\" and its number");
        owtest::expectNumberContrast({front, back}, "the best", 3.0f);
    }
    // The score screen's mascot and board by their top-left corners; a phone
    // shows both 1.2 times as large about their centres, the mascot 27 px
    // higher.
    void expectScoreScreenPiecesAtTheirPlaces(OWDeviceKind kind) {
        Layer* layer = stageLayer();
        const bool timeSpot = layer->gameType() == kDGPlayTypeTimeSpot;
        struct Piece {
            int32_t tag;
            CGPoint at;
            float rise;
        };
        for (Piece p : {Piece{Layer::kTagTimedOverTitle, timeSpot ? CGPointMake(350, 614) : CGPointMake(326, 696), 27},
                        Piece{Layer::kTagTimedOverScoreBg, CGPointMake(277, 491), 0}}) {
            auto* sprite = dynamic_cast<OWSprite*>(child(layer, p.tag));
            ASSERT_NE(sprite, nullptr) << p.tag;
            const CGSize size = sprite->contentSizeInPixels();
            const dgtest::LayoutBox box = dgtest::contentBox(layer, sprite);
            const float k = kind == OWDeviceKind::Tablet ? 1.0f : 1.2f;
            const CGPoint centre = CGPointMake(p.at.x + size.width / 2,
                                               p.at.y - size.height / 2 + (kind == OWDeviceKind::Tablet ? 0 : p.rise));
            EXPECT_NEAR(box.centre().x, centre.x, 0.5f) << p.tag;
            EXPECT_NEAR(box.centre().y, centre.y, 0.5f) << p.tag;
            EXPECT_NEAR(box.width(), size.width * k, 0.5f) << p.tag;
            EXPECT_NEAR(box.height(), size.height * k, 0.5f) << p.tag;
        }
        // The numbers on the board read on the phone.
        for (int32_t tag : {Layer::kTagTimedOverScore, Layer::kTagTimedOverBest})
            if (OWNode* n = child(layer, tag)) owtest::expectReadableText(n, "the score screen's numbers");
    }

    // The score board as a player reads it: each number clear of its
    // caption's ribbon and above it, the ribbons with air to the board's
    // frame, the captions at the board's foot (no
    // empty half under the values), both numbers in one style and standing
    // out from the paper, the captions 10 points or more on the phones.
    void expectScoreBoardReads(OWDeviceKind kind, const std::string& where) {
        SCOPED_TRACE(where);
        Layer* layer = stageLayer();
        auto* board = dynamic_cast<OWSprite*>(child(layer, Layer::kTagTimedOverScoreBg));
        OWNode* score = child(layer, Layer::kTagTimedOverScore);
        OWNode* best = child(layer, Layer::kTagTimedOverBest);
        ASSERT_TRUE(board && score && best);
        const dgb::Manifest& manifest = owtest::bundleManifest(DG_BUNDLE_MANIFEST);
        owtest::expectValuesOffCaptionBands(layer, manifest, where);
        owtest::expectCaptionBandsKeepAir(board, manifest, where);
        owtest::expectCaptionBandsClearOfTheFrameLine(board, manifest, where);
        const std::vector<owtest::DrawnCaptionBand> bands = owtest::drawnCaptionBands(board, manifest);
        ASSERT_EQ(bands.size(), 2u) << "the board's two captions";
        const CGRect box = owtest::worldRect(board);
        for (const owtest::DrawnCaptionBand& b : bands) {
            EXPECT_LE(b.windowRect.origin.y, box.origin.y + box.size.height * 0.4f)
                << "\"" << b.text << "\" stands high on its board, over an empty foot";
            for (OWNode* n : {score, best}) {
                auto* digits = dynamic_cast<DGDigitalWithStroke*>(n);
                ASSERT_TRUE(digits && digits->normalLabel());
                EXPECT_GE(owtest::glyphsRect(digits->normalLabel()).origin.y, b.windowRect.origin.y + b.windowRect.size.height)
                    << digits->normalLabel()->string() << " under the band of \"" << b.text << "\"";
            }
        }
        owtest::expectOneNumberStyle({score, best}, where);
        owtest::expectTextContrast(score, where);
        owtest::expectTextContrast(best, where);
        if (kind != OWDeviceKind::Tablet) owtest::expectReadableArtWords(board, manifest, where);
    }

    // Waits for the score screen's run score (tag 170).
    bool waitForScoreScreen(float seconds = 8) {
        return stepUntil([&] { return child(stageLayer(), Layer::kTagTimedOverScore) != nullptr; }, seconds);
    }
};

// ---------------------------------------------------------------- Time Spot

TEST_F(TimedModes, TimeSpotsTipStaysAtLeastASecondAndAFifthThenAnUntouchedPictureCountsDownAndIsSkipped) {
    Layer* layer = openRun(kDGPlayTypeTimeSpot);
    ASSERT_NE(layer, nullptr);
    OWRef<Layer> hold(layer);
    // The first picture arrives at once; the tip still stands 1.2 s.
    step();
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusReady);
    ASSERT_NE(child(layer, Layer::kTagSixtySecondsTip), nullptr);
    steps(1.1f);
    EXPECT_EQ(child(layer, Layer::kTagGo), nullptr) << "\"Go\" before the tip's 1.2 s";
    ASSERT_TRUE(stepUntil([&] { return child(layer, Layer::kTagGo) != nullptr; }, 0.2f));
    ASSERT_TRUE(waitForPlay());
    EXPECT_EQ(layer->timeSpotTotalSeconds(), 60);
    EXPECT_EQ(labelText(53), "60");
    ASSERT_EQ(layer->spotIndexArray().size(), 1u);

    // 3, 2, 1 at 9, 10 and 11 s on the picture; 0 at 12 while the next loads.
    for (auto [seconds, frame] : std::vector<std::pair<int, std::string>>{
             {9, "TimeSpotSec3.png"}, {10, "TimeSpotSec2.png"}, {11, "TimeSpotSec1.png"}, {12, "TimeSpotSec0.png"}}) {
        SCOPED_TRACE(seconds);
        ASSERT_TRUE(stepUntil([&] { return layer->timeSpotCheckDifficultImage() == seconds; }, 10));
        EXPECT_TRUE(shows(Layer::kTagTimeSpotCountdown, frame));
    }
    const float clockAtSkip = layer->timer();
    EXPECT_TRUE(layer->isFrozen());
    EXPECT_EQ(layer->currentStageIndex(), 1);
    // The skipped picture is not counted, and the run's clock runs on
    // through the switch.
    ASSERT_TRUE(waitForPlay(3));
    EXPECT_EQ(layer->timeAndEndlessSpotCurrentScore(), 0);
    EXPECT_EQ(labelText(Layer::kTagPicturesDone), "0");
    EXPECT_GE(layer->timer(), clockAtSkip + 1);
    EXPECT_EQ(layer->timeSpotCheckDifficultImage(), 0);
    EXPECT_EQ(child(layer, Layer::kTagTimeSpotCountdown), nullptr);
}

TEST_F(TimedModes, ALongStepOnATimeSpotPictureShowsTheZeroFrameAndSkips) {
    Layer* layer = openRun(kDGPlayTypeTimeSpot);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(waitForPlay());
    // A stall: one step of 20 s reaches the check at once.
    layer->checkTimeSpotDifficultImage(20.0f);
    EXPECT_TRUE(shows(Layer::kTagTimeSpotCountdown, "TimeSpotSec0.png"));
    EXPECT_EQ(layer->currentStageIndex(), 1);
    EXPECT_TRUE(layer->isFrozen());
    ASSERT_TRUE(waitForPlay(3));
    EXPECT_EQ(layer->timeAndEndlessSpotCurrentScore(), 0);
}

TEST_F(TimedModes, TimeSpotSkipsTwiceThenItsTimeRunsOutInTheMiddleOfASwitch) {
    Layer* layer = openRun(kDGPlayTypeTimeSpot);
    ASSERT_NE(layer, nullptr);
    OWRef<Layer> hold(layer);
    for (int skip = 1; skip <= 2; ++skip) {
        SCOPED_TRACE(skip);
        ASSERT_TRUE(waitForPlay());
        ASSERT_TRUE(stepUntil([&] { return layer->currentStageIndex() == skip; }, 12.5f));
    }
    // One found picture, its switch under way when the 60 s are up.
    ASSERT_TRUE(waitForPlay());
    const int32_t played = layer->currentStageIndex();
    layer->setTimerForTesting(59);
    ASSERT_TRUE(findPicture());
    EXPECT_EQ(layer->timeAndEndlessSpotCurrentScore(), 1);
    EXPECT_EQ(layer->currentStageIndex(), played + 1);
    ASSERT_TRUE(stepUntil([&] { return layer->stageStatus() == kDGStageStatusPassed; }, 1.1f))
        << "status " << layer->stageStatus();
    EXPECT_TRUE(layer->transitionAnimOver()) << "the switch was cancelled";
    EXPECT_NE(child(layer, 96), nullptr) << "the time-up tip";
    // The pair on screen stays in its place; nothing slides in afterwards.
    ASSERT_NE(child(layer, layer->currentLeftSpotLayerTag()), nullptr);
    EXPECT_EQ(child(layer, layer->currentLeftSpotLayerTag())->positionInPixels().y, 65);
    steps(2);
    EXPECT_EQ(child(layer, 141), nullptr);
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusPassed);
    // The score screen counts the found picture only.
    ASSERT_TRUE(waitForScoreScreen());
    EXPECT_EQ(digitsText(Layer::kTagTimedOverScore), "1");
    for (int tag : {33, 34, 35, 36}) EXPECT_EQ(child(layer, tag), nullptr) << "picture layer " << tag;
}

TEST_F(TimedModes, TimeSpotsScoreScreenKeepsARecordAboveTheBestOnlyWithItsStamp) {
    struct Case {
        int32_t best;
        int32_t pictures;
        bool record;
    };
    for (Case c : {Case{12, 12, false}, Case{12, 13, true}}) {
        SCOPED_TRACE(c.pictures);
        Layer* layer = openRun(kDGPlayTypeTimeSpot, OWDeviceKind::Tablet,
                               [&](DGUserProfileData* p) { p->setTimeSpotBestScore(c.best); });
        ASSERT_NE(layer, nullptr);
        OWRef<Layer> hold(layer);
        // The run's last picture is found in play; the earlier ones count as done.
        ASSERT_TRUE(waitForPlay());
        layer->setRunScoreForTesting(c.pictures - 1);
        ASSERT_TRUE(findPicture());
        ASSERT_TRUE(waitForPlay());
        // The HUD's best line ("Best 12") as the run began.
        auto* hudBest = dynamic_cast<OWSprite*>(child(layer, Layer::kTagBestShadowFront));
        ASSERT_NE(hudBest, nullptr);
        OWRef<OWTexture2D> bestBefore(hudBest->texture());
        layer->setTimerForTesting(59);
        ASSERT_TRUE(waitForScoreScreen());
        EXPECT_EQ(digitsText(Layer::kTagTimedOverScore), std::to_string(c.pictures));
        EXPECT_NE(child(layer, Layer::kTagTimedOverTitle), nullptr);
        EXPECT_NE(child(layer, Layer::kTagTimedOverScoreBg), nullptr);
        EXPECT_EQ(child(layer, 500), nullptr) << "the hint button goes";
        EXPECT_EQ(profile()->timeSpotBestScore(), c.record ? c.pictures : c.best);
        if (!c.record) {
            EXPECT_EQ(digitsText(Layer::kTagTimedOverBest), std::to_string(c.best));
            steps(2);
            EXPECT_EQ(child(layer, 130), nullptr) << "no stamp without a record";
        } else {
            EXPECT_EQ(child(layer, Layer::kTagTimedOverBest), nullptr);
            // The record's particles come first, then the best with its sound.
            ASSERT_TRUE(stepUntil([&] { return child(layer, Layer::kTagRecordParticles) != nullptr; }, 1));
            EXPECT_EQ(child(layer, Layer::kTagTimedOverBest), nullptr);
            ASSERT_TRUE(stepUntil([&] { return child(layer, Layer::kTagTimedOverBest) != nullptr; }, 1));
            EXPECT_EQ(digitsText(Layer::kTagTimedOverBest), std::to_string(c.pictures));
            EXPECT_EQ(child(layer, 130), nullptr);
            steps(0.35f);
            EXPECT_EQ(child(layer, 130), nullptr) << "the stamp comes 0.4 s after the best";
            steps(0.1f);
            EXPECT_NE(child(layer, 130), nullptr);
        }
        // The top bar says the best the screen says: drawn again for a record.
        EXPECT_EQ(hudBest->texture() != bestBefore.get(), c.record);
        EXPECT_EQ(layer->shadowText(), std::to_string(c.record ? c.pictures : c.best));
        // Twelve pictures or more earn the bronze clock.
        EXPECT_EQ(achievements().count("Dapplegrove_BronzeClock"), 1u);
        // Play starts another run from a new sequence.
        OWNode* play = buttonOf(Layer::kTagTimedOverPlay);
        ASSERT_NE(play, nullptr);
        steps(1.2f);
        tapNode(buttonOf(Layer::kTagTimedOverPlay));
        ASSERT_TRUE(waitForPlay(6));
        EXPECT_EQ(layer->timeAndEndlessSpotCurrentScore(), 0);
        EXPECT_EQ(layer->currentStageIndex(), 0);
        EXPECT_EQ(child(layer, Layer::kTagTimedOverScore), nullptr);
        EXPECT_LT(layer->timer(), 2);
    }
}

// ---------------------------------------------------------------- Endless

TEST_F(TimedModes, EndlessFindsExtendTheBarNeverPastItsLengthAndAFullBarHoldsTheClockAfterThePicture) {
    Layer* layer = openRun(kDGPlayTypeEndless);
    ASSERT_NE(layer, nullptr);
    OWRef<Layer> hold(layer);
    ASSERT_TRUE(waitForPlay());
    EXPECT_EQ(layer->endlessSpotTotalSeconds(), 120);
    const float full = barWidth();
    const float perSecond = layer->timerChangeVal();
    ASSERT_GT(perSecond, 0);
    // 119 s left: a find adds 1 s only.
    ASSERT_TRUE(stepUntil([&] { return layer->timer() == 1; }, 1.1f));
    EXPECT_FLOAT_EQ(barWidth(), full - perSecond);
    tapSpot(layer->spotIndexArray().front());
    EXPECT_FLOAT_EQ(layer->extentTotalTime(), 1);
    EXPECT_EQ(layer->timer(), 0) << "120 s left, not 122";
    EXPECT_TRUE(layer->isExtendTimeWorking());
    EXPECT_TRUE(layer->isFrozen());
    // The bar grows back in 0.4 s, then play goes on.
    steps(0.45f);
    EXPECT_FALSE(layer->isExtendTimeWorking());
    EXPECT_FLOAT_EQ(barWidth(), full);
    ASSERT_TRUE(inPlay());
    // 120 s left: a find adds nothing and the bar stays.
    tapSpot(layer->spotIndexArray().front());
    step();
    EXPECT_FLOAT_EQ(layer->extentTotalTime(), 0);
    EXPECT_FALSE(layer->isExtendTimeWorking());
    EXPECT_FLOAT_EQ(barWidth(), full);
    EXPECT_TRUE(inPlay());
    // The picture's last find with a full bar: the clock stops until the
    // next picture starts.
    findRemaining();
    ASSERT_EQ(layer->timeAndEndlessSpotCurrentScore(), 1);
    EXPECT_TRUE(layer->isEndlessSpotStageOver());
    steps(2);
    EXPECT_EQ(layer->timer(), 0);
    ASSERT_TRUE(waitForPlay(5));
    EXPECT_EQ(layer->timeAndEndlessSpotCurrentScore(), 1);
    EXPECT_FALSE(layer->isEndlessSpotStageOver());
    ASSERT_TRUE(stepUntil([&] { return layer->timer() == 1; }, 1.1f)) << "the clock runs again";
}

// On every device the bug walks on the bar's end in both timed modes: Time
// Spot's clock over its run's pictures, Endless's clock and each frame of the
// bar's growing back after a find.
TEST_F(TimedModes, TheBugWalksOnTheBarsEndAsTheClockRunsAndAsEndlessFillsTheBarAgain) {
    for (OWDeviceKind kind : kEveryDevice) {
        const std::string device = UIDevice::nameOfDeviceKind(kind);
        SCOPED_TRACE(device);
        Layer* timeSpot = openRun(kDGPlayTypeTimeSpot, kind);
        ASSERT_NE(timeSpot, nullptr);
        ASSERT_TRUE(waitForPlay());
        dgtest::expectBugOnTheBarsEnd(timeSpot, timeSpot->spotStageBatchNode(), true, "Time Spot's start");
        // Over a skipped picture's 12 s and on into the next one.
        ASSERT_TRUE(stepUntil([&] { return timeSpot->timer() >= 14; }, 16));
        dgtest::expectBugOnTheBarsEnd(timeSpot, timeSpot->spotStageBatchNode(), true, "Time Spot at 14 s");

        Layer* layer = openRun(kDGPlayTypeEndless, kind);
        ASSERT_NE(layer, nullptr);
        OWRef<Layer> hold(layer);
        OWNode* batch = layer->spotStageBatchNode();
        ASSERT_TRUE(waitForPlay());
        ASSERT_TRUE(stepUntil([&] { return layer->timer() == 5; }, 5.1f));
        dgtest::expectBugOnTheBarsEnd(layer, batch, true, "Endless at 5 s");
        // A find gives 3 s back: the bar grows for 0.4 s and the bug with it.
        tapSpot(layer->spotIndexArray().front());
        ASSERT_TRUE(layer->isExtendTimeWorking());
        for (int frame = 0; frame < 30 && layer->isExtendTimeWorking(); ++frame) {
            step();
            dgtest::expectBugOnTheBarsEnd(layer, batch, false, "growing, frame " + std::to_string(frame));
        }
        EXPECT_FALSE(layer->isExtendTimeWorking());
        EXPECT_EQ(layer->timer(), 2);
        dgtest::expectBugOnTheBarsEnd(layer, batch, true, "after the bar grew");
    }
}

TEST_F(TimedModes, EndlessDrawsItsSequenceAgainAfterItsLastPictureAndReportsGloryAtFifty) {
    Layer* layer = openRun(kDGPlayTypeEndless);
    ASSERT_NE(layer, nullptr);
    OWRef<Layer> hold(layer);
    ASSERT_TRUE(waitForPlay());
    const std::vector<uint32_t> first = layer->pictureIndexArray();
    ASSERT_EQ(first.size(), 120u);
    // The run stands on the sequence's last picture with 49 done.
    layer->setPictureForTesting(kModelNormalPicture, 119);
    layer->setRunScoreForTesting(49);
    ASSERT_TRUE(findPicture());
    EXPECT_EQ(layer->currentStageIndex(), 0);
    EXPECT_EQ(layer->stageBaseIndex(), 0);
    EXPECT_EQ(layer->pictureIndexArray().size(), 120u);
    EXPECT_NE(layer->pictureIndexArray(), first);
    EXPECT_EQ(layer->timeAndEndlessSpotCurrentScore(), 50);
    EXPECT_EQ(labelText(Layer::kTagPicturesDone), "50");
    EXPECT_EQ(achievements().count("Dapplegrove_EndlessGlory"), 1u);
    ASSERT_TRUE(waitForPlay(5)) << "play goes on with the new sequence's first picture";
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusPlaying);
}

TEST_F(TimedModes, AnEndlessRunThatRunsOutShowsItsScoreAndTheEndlessMenuShowsTheBestItKept) {
    Layer* layer = openRun(kDGPlayTypeEndless);
    ASSERT_NE(layer, nullptr);
    OWRef<Layer> hold(layer);
    ASSERT_EQ(profile()->endlessSpotBestScore(), 0);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(findPicture());
    ASSERT_TRUE(waitForPlay(5));
    layer->setTimerForTesting(119);
    ASSERT_TRUE(stepUntil([&] { return layer->stageStatus() == kDGStageStatusFailed; }, 1.1f));
    ASSERT_TRUE(waitForScoreScreen());
    EXPECT_NE(child(layer, Layer::kTagTimedOverTitle), nullptr) << "the carrot head";
    EXPECT_EQ(digitsText(Layer::kTagTimedOverScore), "2");
    EXPECT_EQ(profile()->endlessSpotBestScore(), 2);
    ASSERT_TRUE(stepUntil([&] { return child(layer, 130) != nullptr; }, 1.5f)) << "the new-record stamp";
    // The Endless menu shows the best.
    director->replaceScene(DGEndlessScene::node());
    ASSERT_TRUE(stepUntil(
        [&] {
            auto* s = dynamic_cast<DGEndlessScene*>(director->runningScene());
            return s && s->layer()->isBuilt();
        },
        3));
    auto* menu = dynamic_cast<DGEndlessScene*>(director->runningScene())->layer();
    auto* best = dynamic_cast<OWLabelBMFont*>(menu->getChildByTag(DGEndlessLayer::kTagBestLabel));
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->string(), "2");
}

// ---------------------------------------------------------------- the HUDs and the score screen as seen

TEST_F(TimedModes, TheHudsAndTheScoreScreenOnEachDevice) {
    for (OWDeviceKind kind : kEveryDevice) {
        const std::string device = UIDevice::nameOfDeviceKind(kind);
        for (int32_t type : {kDGPlayTypeTimeSpot, kDGPlayTypeEndless}) {
            const std::string mode = type == kDGPlayTypeTimeSpot ? "timespot" : "endless";
            SCOPED_TRACE(device + " " + mode);
            Layer* layer = openRunWithBests(type, kind, 7, 4);
            ASSERT_NE(layer, nullptr);
            OWRef<Layer> hold(layer);
            if (type == kDGPlayTypeTimeSpot) {
                step();
                frame("stage-timed", device + "-" + mode + "-tip");
            }
            ASSERT_TRUE(findPicture());
            ASSERT_TRUE(waitForPlay(5));
            steps(0.5f);
            frame("stage-timed", device + "-" + mode + "-hud");
            expectHudInsideAndApart();
            if (type == kDGPlayTypeTimeSpot) {
                layer->countDownSecondInTimeSpot(10);
                steps(0.2f);
                frame("stage-timed", device + "-" + mode + "-countdown");
            }
            // Ten pictures done: two digits.
            layer->setPictureForTesting(kModelNormalPicture, 9);
            layer->setRunScoreForTesting(9);
            ASSERT_TRUE(findPicture());
            ASSERT_TRUE(waitForPlay(5));
            steps(0.5f);
            frame("stage-timed", device + "-" + mode + "-hud10");
            expectHudInsideAndApart();
            expectBestLineAtItsPlace(kind);
            layer->setTimerForTesting(type == kDGPlayTypeTimeSpot ? 59 : 119);
            ASSERT_TRUE(waitForScoreScreen());
            steps(2.5f);
            frame("stage-timed", device + "-" + mode + "-score");
            expectScoreScreenPiecesAtTheirPlaces(kind);
            expectScoreBoardReads(kind, device + " " + mode + " score board, a new best");
            owtest::expectControlsApartAndInside(layer, device + " " + mode + " score screen");
            // The new-record stamp lands on its seal, clear of the ribbons;
            // the best reads over it.
            auto* stamp = dynamic_cast<OWSprite*>(child(layer, 130));
            ASSERT_NE(stamp, nullptr) << "a new best's stamp";
            owtest::expectStampOnItsSeal(layer, stamp, owtest::bundleManifest(DG_BUNDLE_MANIFEST),
                                         device + " " + mode + " new best");
            // The board under the seal is the board of a record as it was:
            // its mark lies whole under the seal.
            owtest::expectMarksUnderTheSeal(layer, owtest::bundleManifest(DG_BUNDLE_MANIFEST),
                                            device + " " + mode + " new best");
            EXPECT_GT(child(layer, Layer::kTagTimedOverBest)->zOrder(), stamp->zOrder());
            // The seal and its tails stand clear of the buttons under the board.
            auto* seal = dynamic_cast<OWSprite*>(child(layer, Layer::kTagTimedOverSeal));
            ASSERT_NE(seal, nullptr);
            for (int32_t tag : {Layer::kTagTimedOverBack, Layer::kTagTimedOverPlay}) {
                OWNode* b = buttonOf(tag);
                ASSERT_NE(b, nullptr) << tag;
                EXPECT_FALSE(dgtest::drawnBox(layer, seal).meets(dgtest::contentBox(layer, b)))
                    << "the seal " << dgtest::drawnBox(layer, seal) << " meets button " << tag << " "
                    << dgtest::contentBox(layer, b);
            }
            // Both numbers outlined evenly; the buttons inside the window and apart.
            dgtest::expectEvenOutline(layer, dynamic_cast<DGDigitalWithStroke*>(child(layer, Layer::kTagTimedOverScore)),
                                      "the run's score");
            dgtest::expectEvenOutline(layer, dynamic_cast<DGDigitalWithStroke*>(child(layer, Layer::kTagTimedOverBest)),
                                      "the best");
            const dgtest::LayoutBox window = dgtest::windowBox(layer);
            std::vector<dgtest::LayoutBox> buttons;
            for (int32_t tag : std::initializer_list<int32_t>{Layer::kTagTimedOverBack, Layer::kTagTimedOverPlay, Layer::kTagShareFacebook,
                                Layer::kTagShareTwitter, Layer::kTagShareMicroblog}) {
                OWNode* b = buttonOf(tag);
                ASSERT_NE(b, nullptr) << tag;
                buttons.push_back(dgtest::contentBox(layer, b));
                EXPECT_TRUE(window.holds(buttons.back())) << tag << " " << buttons.back();
            }
            for (size_t i = 0; i < buttons.size(); ++i)
                for (size_t j = i + 1; j < buttons.size(); ++j)
                    EXPECT_FALSE(buttons[i].meets(buttons[j])) << i << " and " << j;
            // The mode's mascot (the flower, Endless's carrot head) stands
            // behind the board, clear of the top row's carrot, count and best
            // and of the top bar itself.
            auto* mascot = dynamic_cast<OWSprite*>(child(layer, Layer::kTagTimedOverTitle));
            ASSERT_NE(mascot, nullptr);
            const dgtest::LayoutBox head = dgtest::drawnBox(layer, mascot);
            EXPECT_TRUE(window.holds(head)) << head;
            EXPECT_LE(head.y1, kTopBarFoot) << "the mascot reaches the top bar";
            for (int32_t tag : std::initializer_list<int32_t>{Layer::kTagBigCarrot, Layer::kTagBestTitle,
                                Layer::kTagPicturesDone, Layer::kTagBestShadowFront}) {
                if (auto* other = dynamic_cast<OWSprite*>(child(layer, tag))) {
                    EXPECT_FALSE(head.meets(dgtest::drawnBox(layer, other))) << "the mascot meets " << tag;
                } else if (OWNode* node = child(layer, tag)) {
                    EXPECT_FALSE(head.meets(dgtest::contentBox(layer, node))) << "the mascot meets " << tag;
                }
            }
        }
    }
}

// Without a new best the board is as finished: no award (no seal, no
// stamp), on a one-digit run beside a two-digit best and on a run of no
// picture at all.
TEST_F(TimedModes, TheScoreBoardsReadAsFinishedWithoutANewBest) {
    struct Case {
        int32_t best, pictures;
        const char* name;
    };
    for (Case c : {Case{23, 9, "score-no-new-best"}, Case{0, 0, "score-none"}}) {
        for (OWDeviceKind kind : kEveryDevice) {
            const std::string device = UIDevice::nameOfDeviceKind(kind);
            for (int32_t type : {kDGPlayTypeTimeSpot, kDGPlayTypeEndless}) {
                const std::string mode = type == kDGPlayTypeTimeSpot ? "timespot" : "endless";
                SCOPED_TRACE(device + " " + mode + " " + c.name);
                Layer* layer = openRunWithBests(type, kind, c.best, c.best);
                ASSERT_NE(layer, nullptr);
                OWRef<Layer> hold(layer);
                ASSERT_TRUE(waitForPlay());
                layer->setRunScoreForTesting(c.pictures);
                layer->setTimerForTesting(type == kDGPlayTypeTimeSpot ? 59 : 119);
                ASSERT_TRUE(waitForScoreScreen());
                steps(2.5f);
                frame("stage-timed", device + "-" + mode + "-" + c.name);
                EXPECT_EQ(digitsText(Layer::kTagTimedOverScore), std::to_string(c.pictures));
                EXPECT_EQ(digitsText(Layer::kTagTimedOverBest), std::to_string(c.best));
                EXPECT_EQ(child(layer, 130), nullptr) << "no stamp without a new best";
                owtest::expectNoSeal(layer, owtest::bundleManifest(DG_BUNDLE_MANIFEST), device + " " + mode);
                expectScoreBoardReads(kind, device + " " + mode + " score board");
                // No lopsided board: its right part, where a record's seal
                // would land, is no empty stretch of paper.
                std::vector<CGRect> numbers;
                for (int32_t tag : {Layer::kTagTimedOverScore, Layer::kTagTimedOverBest})
                    if (auto* d = dynamic_cast<DGDigitalWithStroke*>(child(layer, tag)); d && d->normalLabel())
                        numbers.push_back(owtest::glyphsRect(d->normalLabel()));
                ASSERT_EQ(numbers.size(), 2u);
                owtest::expectFaceFilledAcross(child(layer, Layer::kTagTimedOverScoreBg),
                                               owtest::bundleManifest(DG_BUNDLE_MANIFEST), numbers,
                                               device + " " + mode + " score board");
            }
        }
    }
}

}  // namespace
