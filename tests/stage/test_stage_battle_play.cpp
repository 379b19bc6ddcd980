// The race as the stage plays it, through the scripted game service: play
// begins with "Go" and the leaves; a picture taken by either side freezes
// the stage and the stage's own switch follows (the pass tip, "Hurry up!"
// and no cheer after the opponent's find, the slide with its strips, the
// check for an unanswered find starting after the tip and cheer); three
// misses freeze this side for 5 s while the opponent plays on; a won match
// is counted in the saved profile and celebrated; the preparing screen lasts
// its 2 s from its first drawn frame. Frames are written as PNG.
#include <gtest/gtest.h>

#include <algorithm>

#include "DGDigitalWithStroke.h"
#include "DGUserProfileDoc.h"
#include "GameKitHelper.h"
#include "OWLabelBMFont.h"
#include "OWSpriteFrame.h"
#include "SNAudioManager.h"
#include "SNLongAudioSource.h"
#include "SimpleAudioEngineGame.h"
#include "stage_battle_fixture.h"
#include "../shell/profile_file_reader.h"

namespace {

using dgtest::le;
using dgtest::StageBattle;
using Layer = DGSpotStageLayer;

class StageBattlePlay : public StageBattle {
protected:
    void SetUp() override {
        StageBattle::SetUp();
        SimpleAudioEngineGame::setEffectObserver(
            [this](const std::string& file, float, float, float) { effects.push_back(file); });
    }
    void TearDown() override {
        SimpleAudioEngineGame::setEffectObserver(nullptr);
        StageBattle::TearDown();
    }
    int played(const std::string& file) const {
        return static_cast<int>(std::count(effects.begin(), effects.end(), file));
    }
    DGStageBaseLayer* side(bool left) const {
        return dynamic_cast<DGStageBaseLayer*>(
            stage()->getChildByTag(left ? stage()->currentLeftSpotLayerTag() : stage()->currentRightSpotLayerTag()));
    }
    // The spot with `bind` on a picture is still to be found (enabled).
    static bool spotEnabled(DGStageBaseLayer* layer, int32_t bind) {
        const int32_t i = layer ? layer->containsBindIndex(bind) : -1;
        return i >= 0 && layer->getObjectAtIndex(static_cast<uint32_t>(i))->isEnabled();
    }
    bool tipShows(const char* frame) const {
        auto* tip = dynamic_cast<OWSprite*>(stage()->getChildByTag(96));
        OWSpriteFrame* f = OWSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(frame);
        return tip && f && tip->isFrameDisplayed(f);
    }
    // A tap on the current picture where no difference is (the picture
    // takes no tap while its wrong-tap mark shows, 0.7 s).
    void miss() {
        tapPicture(CGPointMake(420, 600), DGStageBaseLayer::kLeftOffsetX);
        step();
    }
    void missAndWait() {
        miss();
        steps(0.75f);
    }
    bool missIconColoured(int32_t i) const {
        OWNode* batch = stage()->spotStageBatchNode();
        OWNode* colour = batch ? batch->getChildByTag(Layer::kTagMissColour + i) : nullptr;
        OWNode* grey = batch ? batch->getChildByTag(Layer::kTagMissGrey + i) : nullptr;
        return colour && grey && colour->visible() && !grey->visible();
    }
    std::string missDigit() const {
        OWNode* panel = stage()->getChildByTag(Layer::kTagMissPanel);
        auto* digit = dynamic_cast<DGDigitalWithStroke*>(panel ? panel->getChildByTag(Layer::kTagMissDigit) : nullptr);
        return digit && digit->normalLabel() ? digit->normalLabel()->string() : std::string();
    }
    // Seconds of frames until `done`, at most `limit`.
    float secondsUntil(const std::function<bool()>& done, float limit) {
        int frames = 0;
        for (; frames < static_cast<int>(limit * 60) && !done(); ++frames) step();
        return static_cast<float>(frames) / 60;
    }
    std::vector<std::string> effects;
};

// The opponent's find runs the find: the spot goes on both pictures, the
// stage freezes (status 1, no taps) and its switch follows: after a second
// "Hurry up!" with no cheer, then the slide with its strips, and play opens
// on the next picture some 3 s after the find, not at once. This side's own
// find shows "Picture cleared!" and the cheer.
TEST_F(StageBattlePlay, EitherSidesFindFreezesTheStageAndItsOwnSwitchFollows) {
    ASSERT_TRUE(startBattle(OWDeviceKind::Tablet));
    // Play begins with "Go" over the closed leaves, which then open.
    ASSERT_TRUE(runUntil([&] { return stage()->getChildByTag(Layer::kTagGo) != nullptr; })) << where();
    EXPECT_TRUE(stage()->isLeavesClosed());
    EXPECT_FALSE(pictureInPlay());
    ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
    EXPECT_FALSE(stage()->isLeavesClosed());
    for (int32_t i = 0; i < 4; ++i) EXPECT_NE(stage()->getChildByTag(Layer::kTagLeafFirst + i), nullptr) << i;

    DGStageBaseLayer* left = side(true);
    DGStageBaseLayer* right = side(false);
    ASSERT_TRUE(left && right && left->spotCount() == 1);
    const int32_t bind = left->getObjectAtIndex(0)->bindIndex();
    const int32_t oldLeftTag = stage()->currentLeftSpotLayerTag();
    effects.clear();
    service->deliverAt(service->frame() + 1, le({7}));
    service->deliverAt(service->frame() + 2, le({4, 1, 1}));
    ASSERT_TRUE(runUntil([&] { return race()->opponentCount() == 1; }, 1)) << where();
    EXPECT_FALSE(spotEnabled(left, bind));
    EXPECT_FALSE(spotEnabled(right, bind));
    EXPECT_TRUE(stage()->spotIndexArray().empty());
    EXPECT_TRUE(stage()->isFrozen());
    EXPECT_FALSE(left->isTouchEnabled());
    EXPECT_NE(stage()->stageStatus(), kDGStageStatusPlaying);
    EXPECT_EQ(service->sentTypes().back(), 14);

    // The switch: the tip after a second, the old pictures in place meanwhile.
    const float tipAt = secondsUntil([&] { return stage()->getChildByTag(96) != nullptr; }, 3);
    EXPECT_GE(tipAt, 0.9f);
    EXPECT_LE(tipAt, 1.1f);
    EXPECT_TRUE(tipShows("HurryUpTip.png"));
    OWNode* oldLeft = stage()->getChildByTag(oldLeftTag);
    ASSERT_NE(oldLeft, nullptr);
    EXPECT_FLOAT_EQ(oldLeft->positionInPixels().y, 65);
    EXPECT_FALSE(pictureInPlay());
    bool stripsSeen = false;
    const float playAt = tipAt + secondsUntil([&] {
        stripsSeen = stripsSeen || (stage()->getChildByTag(141) && stage()->getChildByTag(142));
        return race()->currentStageIndex() == 1 && pictureInPlay();
    }, 6);
    EXPECT_TRUE(stripsSeen);
    EXPECT_GE(playAt, 3.0f);
    EXPECT_LE(playAt, 4.0f);
    EXPECT_EQ(played("PassGreat.wav"), 0);
    EXPECT_EQ(played("TransitionTip.wav"), 1);
    EXPECT_EQ(stage()->getChildByTag(141), nullptr);
    EXPECT_EQ(stage()->getChildByTag(96), nullptr);
    ASSERT_NE(side(true), nullptr);
    EXPECT_FLOAT_EQ(side(true)->positionInPixels().y, 65);
    EXPECT_EQ(stage()->spotIndexArray().size(), 1u);

    // This side's find: "Picture cleared!" and the cheer.
    effects.clear();
    ASSERT_TRUE(ownTakes()) << where();
    EXPECT_EQ(played("PassGreat.wav"), 1);
    EXPECT_EQ(race()->ownCount(), 1);
}

// A find the opponent never answers: the 7-second check starts after the
// tip and cheer, so the waiting dialog opens about 9.4 s after the find; the
// answer then takes it away and the switch goes on.
TEST_F(StageBattlePlay, AnUnansweredFindOpensTheWaitingDialogSevenSecondsAfterTheTipAndCheer) {
    ASSERT_TRUE(startBattle(OWDeviceKind::Tablet));
    ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
    auto answer = service->onSend;
    service->onSend = [answer](const std::vector<uint8_t>& m) {
        if (m[0] != 7 && answer) answer(m);
    };
    ASSERT_TRUE(tapFirstDifference());
    step();
    ASSERT_EQ(race()->ownCount(), 1);
    service->deliverAt(service->frame() + 1, le({4, 1, 1}));
    const float dialogAt = secondsUntil([&] { return race()->waitingDialogShown(); }, 12);
    EXPECT_GE(dialogAt, 9.0f);
    EXPECT_LE(dialogAt, 10.0f);
    EXPECT_TRUE(stage()->hasBeenDisplayWarningDialog());
    EXPECT_EQ(race()->currentStageIndex(), 1);
    EXPECT_FALSE(pictureInPlay());
    service->deliverAt(service->frame() + 1, le({14}));
    ASSERT_TRUE(runUntil([&] { return pictureInPlay(); }, 3)) << where();
    EXPECT_FALSE(race()->waitingDialogShown());
    EXPECT_FALSE(stage()->hasBeenDisplayWarningDialog());
    EXPECT_TRUE(lostAlert().empty());
}

// Misses cost something: each colours a miss icon; the third freezes this
// side's pictures behind a dark cover and the "Missed 3 times!" panel while
// its digit counts 5 to 0 (the opponent is not asked to wait); then play
// opens again with the count from none. A new picture starts from none too.
TEST_F(StageBattlePlay, ThreeMissesFreezeThisSideForFiveSeconds) {
    for (OWDeviceKind kind : {OWDeviceKind::Tablet, OWDeviceKind::Phone, OWDeviceKind::PhoneHD}) {
        const char* name = kind == OWDeviceKind::Tablet ? "tablet" : kind == OWDeviceKind::Phone ? "phone" : "phonehd";
        SCOPED_TRACE(name);
        ASSERT_TRUE(startBattle(kind));
        ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
        const size_t sentBefore = service->sent().size();
        missAndWait();
        EXPECT_EQ(stage()->spotMissesCount(), 1);
        EXPECT_TRUE(missIconColoured(0));
        EXPECT_FALSE(missIconColoured(1));
        missAndWait();
        EXPECT_FALSE(stage()->battleMissFreezeRunning());
        miss();
        EXPECT_EQ(stage()->spotMissesCount(), 3);
        EXPECT_TRUE(missIconColoured(2));
        EXPECT_TRUE(stage()->battleMissFreezeRunning());
        EXPECT_TRUE(stage()->isFrozen());
        EXPECT_NE(stage()->getChildByTag(Layer::kTagMissCover), nullptr);
        EXPECT_NE(stage()->getChildByTag(Layer::kTagMissPanel), nullptr);
        EXPECT_EQ(missDigit(), "5");
        // The opponent plays on: nothing is sent for the freeze.
        EXPECT_EQ(service->sent().size(), sentBefore);
        steps(0.6f);
        frame("battle", std::string("missed-three-") + name);
        steps(0.45f);
        EXPECT_EQ(missDigit(), "4");
        // The wrong-tap mark gone, the pictures still take no tap.
        EXPECT_FALSE(side(true)->isTouchEnabled());
        // A tap meanwhile is neither a miss nor a find.
        miss();
        EXPECT_EQ(stage()->spotMissesCount(), 3);
        const float over = secondsUntil([&] { return !stage()->battleMissFreezeRunning(); }, 6);
        EXPECT_GE(over, 3.5f);
        EXPECT_LE(over, 5.0f);
        ASSERT_TRUE(runUntil([&] { return pictureInPlay(); }, 1)) << where();
        EXPECT_EQ(stage()->getChildByTag(Layer::kTagMissCover), nullptr);
        EXPECT_EQ(stage()->getChildByTag(Layer::kTagMissPanel), nullptr);
        EXPECT_EQ(stage()->spotMissesCount(), 0);
        EXPECT_FALSE(missIconColoured(0));
        missAndWait();
        EXPECT_EQ(stage()->spotMissesCount(), 1);
        if (kind == OWDeviceKind::Tablet) {
            // Two misses, then the opponent takes the picture: the next starts from none.
            missAndWait();
            EXPECT_EQ(stage()->spotMissesCount(), 2);
            ASSERT_TRUE(opponentTakes(1)) << where();
            EXPECT_EQ(stage()->spotMissesCount(), 0);
            EXPECT_FALSE(missIconColoured(0));
            EXPECT_FALSE(missIconColoured(1));
        }
        TearDown();
        effects.clear();
    }
}

// A won match raises the battle-win count in the saved profile and reports
// the fighter achievement's percent; the result plays its music, and the
// winner's stars and ding come before its count; the share buttons are
// offered. Back takes the banner away.
TEST_F(StageBattlePlay, AWonRaceIsCountedInTheSavedProfileAndCelebrated) {
    ASSERT_TRUE(startBattle(OWDeviceKind::Tablet, kDGBattleWinningCount));
    const int32_t winsBefore = dgtest::readProfileFile(DGUserProfileDoc::profilePath()).integer("MCBattleOnlineWinCount");
    // The service's achievements are known, so that a report is kept where the test can read it.
    GameKitHelper::sharedGameKitHelper()->loadAchievements();
    ASSERT_TRUE(runUntil([&] { return pictureInPlay() && GameKitHelper::sharedGameKitHelper()->achievements(); }))
        << where();
    for (int i = 0; i < kDGBattleWinningCount - 1; ++i) ASSERT_TRUE(ownTakes()) << i << " " << where();
    // The 15th find wins.
    ASSERT_TRUE(tapFirstDifference());
    step();
    ASSERT_TRUE(race()->isOver());
    EXPECT_TRUE(race()->won());
    EXPECT_EQ(service->sentTypes().back(), 8);
    EXPECT_EQ(dgtest::readProfileFile(DGUserProfileDoc::profilePath()).integer("MCBattleOnlineWinCount"),
              winsBefore + 1);
    GKAchievement* fighter = GameKitHelper::sharedGameKitHelper()->getAchievementByID("Dapplegrove_JuniorFighter");
    ASSERT_NE(fighter, nullptr);
    EXPECT_NEAR(fighter->percentComplete(), 100.0 * (winsBefore + 1) / 3, 0.01);
    // No second picture switch follows the winning find.
    steps(1.5f);
    EXPECT_EQ(stage()->getChildByTag(141), nullptr);

    effects.clear();
    ASSERT_TRUE(runUntil([&] { return stage()->getChildByTag(Layer::kTagResultBack) != nullptr; }, 8)) << where();
    SNLongAudioSource* music = SNAudioManager::sharedManager()->backgroundMusic();
    ASSERT_NE(music, nullptr);
    EXPECT_NE(music->audioSourceFilePath().find("LevelFailBackgroundMusic.caf"), std::string::npos);
    EXPECT_EQ(stage()->getChildByTag(Layer::kTagResultOwnFinds), nullptr);
    ASSERT_TRUE(runUntil([&] { return stage()->getChildByTag(Layer::kTagResultOwnFinds) != nullptr; }, 1));
    EXPECT_NE(stage()->getChildByTag(Layer::kTagRecordParticles), nullptr);
    EXPECT_EQ(played("StarDing.wav"), 1);
    for (int32_t tag : {Layer::kTagShareFacebook, Layer::kTagShareTwitter, Layer::kTagShareMicroblog})
        EXPECT_NE(stage()->getChildByTag(tag), nullptr) << tag;
    steps(0.6f);
    frame("battle", "won-result-tablet");

    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    app->displayiAd();
    stage()->backToMenuAtBattleOverSelectedCallback(nullptr);
    EXPECT_FALSE(app->isAdDisplaying());
    EXPECT_EQ(service->sentTypes().back(), 11);
}

// A lost match leaves the saved battle-win count as it was; its result plays
// the same music and celebrates nobody.
TEST_F(StageBattlePlay, ALostRaceAddsNoWinToTheSavedProfile) {
    ASSERT_TRUE(startBattle(OWDeviceKind::Tablet, kDGBattleWinningCount));
    const int32_t winsBefore = dgtest::readProfileFile(DGUserProfileDoc::profilePath()).integer("MCBattleOnlineWinCount");
    ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
    effects.clear();
    ASSERT_TRUE(opponentWinsBattle()) << where();
    EXPECT_TRUE(race()->isOver());
    EXPECT_FALSE(race()->won());
    EXPECT_EQ(dgtest::readProfileFile(DGUserProfileDoc::profilePath()).integer("MCBattleOnlineWinCount"), winsBefore);
    SNLongAudioSource* music = SNAudioManager::sharedManager()->backgroundMusic();
    ASSERT_NE(music, nullptr);
    EXPECT_NE(music->audioSourceFilePath().find("LevelFailBackgroundMusic.caf"), std::string::npos);
    steps(1.5f);
    EXPECT_EQ(stage()->getChildByTag(Layer::kTagRecordParticles), nullptr);
    EXPECT_EQ(played("StarDing.wav"), 0);
}

// The preparing screen lasts its 2 s from its first drawn frame: a long
// frame while it is built (a slow machine) does not count, so the ready
// message never goes out sooner.
TEST_F(StageBattlePlay, ThePreparingScreenLastsTwoSecondsFromItsFirstDrawnFrame) {
    ASSERT_TRUE(launchForStage(OWDeviceKind::Tablet));
    writePackage(1, {dgtest::SyntheticSpot{60, 80, 70, 60, 1, 1}, dgtest::SyntheticSpot{250, 400, 80, 70, 1, 1}});
    GameKitHelper::resetSharedInstance(std::make_unique<DGScriptedGameService>());
    service = DGScriptedGameService::current();
    ASSERT_NE(service, nullptr);
    GameKitHelper::sharedGameKitHelper()->setDelegate(DGDapplegroveAppDelegate::get());
    service->deliverAt(1, le({12}));
    service->onSend = [this](const std::vector<uint8_t>& m) {
        const int64_t next = service->frame() + 1;
        if (m[0] == 0) {
            service->deliverAt(next, le({0, 0xFFFFFFFFLL}));
            service->deliverAt(next, dgtest::sequence0to29());
            service->deliverAt(next, le({4, 1, 0}));
        }
        if (m[0] == 3) service->deliverAt(next, le({3}));
    };
    service->startMatch();
    // The stage starts under the scene's fade: the frame that builds the
    // preparing screen, whichever scene is on screen.
    const auto building = [] {
        auto* scene = dynamic_cast<DGSpotStageScene*>(DGDapplegroveAppDelegate::get()->spotStageScene());
        return scene && scene->layer() && scene->layer()->getChildByTag(Layer::kTagBigBunny) != nullptr;
    };
    ASSERT_TRUE(runUntil(building, 5));
    // The frame after the building one took 1.9 s.
    longStep(1.9f);
    const auto readySent = [&] {
        const auto t = service->sentTypes();
        return std::find(t.begin(), t.end(), 3) != t.end();
    };
    const float readyAt = secondsUntil(readySent, 4);
    EXPECT_TRUE(readySent()) << where();
    EXPECT_GE(readyAt, 1.95f);
}

// The preparing screen is seen whole for its 2 s: they count from the end of
// the fade that brings the race in (the screen is built under it), so the
// ready message never leaves sooner than 2 s after the fade.
TEST_F(StageBattlePlay, ThePreparingScreensTwoSecondsCountFromTheEndOfTheFade) {
    // Returns on the first frame with the race's scene on screen alone.
    ASSERT_TRUE(startBattle(OWDeviceKind::Tablet, 3, 0)) << where();
    const int64_t fadeOver = service->frame();
    // The screen was built under the fade, and the ready message waits.
    EXPECT_NE(stage()->getChildByTag(Layer::kTagBigBunny), nullptr);
    const auto t = service->sentTypes();
    ASSERT_EQ(std::find(t.begin(), t.end(), 3), t.end());
    const auto readySent = [&] {
        for (const auto& m : service->sent())
            if (!m.bytes.empty() && m.bytes[0] == 3) return m.frame;
        return int64_t{-1};
    };
    ASSERT_TRUE(runUntil([&] { return readySent() >= 0; }, 4)) << where();
    const float after = static_cast<float>(readySent() - fadeOver) / 60;
    EXPECT_GE(after, 2.0f);
    EXPECT_LT(after, 2.2f);
}

// The opponent's "battle over" during "Go" is dropped: the race is in play
// only once the stage's play has begun, and nobody can have won before.
TEST_F(StageBattlePlay, TheOpponentsBattleOverDuringGoIsDropped) {
    ASSERT_TRUE(startBattle(OWDeviceKind::Tablet, 3, 0));
    ASSERT_TRUE(runUntil([&] { return stage()->getChildByTag(Layer::kTagGo) != nullptr; }, 8)) << where();
    testing::internal::CaptureStderr();
    service->deliverAt(service->frame() + 1, le({8}));
    steps(0.1f);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("battle: ignored: battle over while not in play"), std::string::npos) << log;
    EXPECT_FALSE(race()->isOver());
    ASSERT_TRUE(runUntil([&] { return pictureInPlay(); }, 4)) << where();
    EXPECT_TRUE(ownTakes()) << where();
    EXPECT_FALSE(race()->isOver());
}

// The race's own limits through one long frame (a stalled main thread): the
// opponent's answer, continue or next spot that arrived during the frame is
// read before the 7 s answer check, the waiting dialog's count or the 30 s
// silence is judged, so a clock jump of 5 s, 60 s or an hour ends nothing
// and counts nothing down; the same jump with nothing arriving still loses a
// silent opponent.
TEST_F(StageBattlePlay, TheRacesLimitsAreJudgedOnlyAfterWhatArrivedDuringALongFrame) {
    enum Wait { Answer, Continue, Spot };
    for (float jump : {5.0f, 60.0f, 3600.0f})
        for (Wait wait : {Answer, Continue, Spot}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(jump)) + " s, waiting for " +
                         (wait == Answer ? "the find's answer" : wait == Continue ? "the continue" : "the spot"));
            ASSERT_TRUE(startBattle(OWDeviceKind::Tablet));
            // The scripted opponent answers finds except where the answer is what arrives late.
            const auto answers = service->onSend;
            service->onSend = [this, answers, wait](const std::vector<uint8_t>& m) {
                if (!(m[0] == 7 && wait == Answer)) answers(m);
            };
            ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
            std::vector<uint8_t> arrives;
            if (wait == Continue) {
                service->deliverAt(service->frame() + 1, le({5}));
                ASSERT_TRUE(runUntil([&] { return race()->waitingDialogShown(); }, 2)) << where();
                arrives = le({6});
            } else {
                ASSERT_TRUE(tapFirstDifference());
                step();
                ASSERT_EQ(race()->ownCount(), 1);
                if (wait == Answer) {
                    // The next picture is built; the check for the answer runs after the tip and cheer.
                    service->deliverAt(service->frame() + 1, le({4, 1, 1}));
                    steps(3.0f);
                    arrives = le({14});
                } else {
                    steps(0.5f);  // answered; the next picture's spot is awaited
                    arrives = le({4, 1, 1});
                }
            }
            ASSERT_FALSE(race()->lostOpponent()) << where();
            service->arriveDuring(service->frame() + 1, arrives);
            longStep(jump);
            // Nothing was judged in the long frame: no dialog opened, none counted down.
            if (wait == Continue)
                EXPECT_EQ(race()->waitingDialogCount(), kDGBattleWaitingCount);
            else
                EXPECT_FALSE(race()->waitingDialogShown());
            steps(0.5f);
            EXPECT_FALSE(race()->lostOpponent());
            EXPECT_TRUE(lostAlert().empty());
            EXPECT_FALSE(race()->waitingDialogShown());
            ASSERT_TRUE(runUntil([&] { return pictureInPlay(); }, 8)) << where();
            EXPECT_EQ(race()->currentStageIndex(), wait == Continue ? 0 : 1);
            TearDown();
            quickAlerts.clear();
        }
    // Nothing arrives: the same jump loses the opponent whose pause ran past the count.
    ASSERT_TRUE(startBattle(OWDeviceKind::Tablet));
    ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
    service->deliverAt(service->frame() + 1, le({5}));
    ASSERT_TRUE(runUntil([&] { return race()->waitingDialogShown(); }, 2)) << where();
    longStep(60);
    steps(0.1f);
    EXPECT_TRUE(race()->lostOpponent());
    EXPECT_EQ(lostAlert(), expectedLostAlert());
}

}  // namespace
