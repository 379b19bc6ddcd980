// Two players pausing and playing again, through the scripted game service:
// a pause on this side asks the opponent to wait and Continue tells it to go
// on; the opponent's pause freezes this side behind a dialog counting from 10
// that its resume takes away (or that loses the opponent when it runs out);
// the application leaving and coming back in a battle; and the rematch asked
// by this side, by the opponent and by both, into a new sequence with the
// same roles and the tally kept. The opponent's dialog and the rematch hand
// are written as PNG.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "DGFormat.h"
#include "DGMenuItemScale.h"
#include "OWApplication.h"
#include "OWLabelTTF.h"
#include "OWMenu.h"
#include "OWTexture2D.h"
#include "OWTransition.h"
#include "stage_battle_fixture.h"

namespace {

using dgtest::le;
using dgtest::StageBattle;

class StageBattlePause : public StageBattle {
protected:
    OWApplication* app() const { return OWApplication::sharedApplication(); }
    // The text of the waiting dialog, or "" when none is up.
    std::string dialogText() const {
        OWNode* frame = stage()->getChildByTag(DGSpotStageLayer::kTagWaitingDialog);
        if (!waitingDialogUp() || !frame->children() || frame->children()->count() == 0) return {};
        auto* label = dynamic_cast<OWLabelTTF*>(frame->children()->objectAtIndex(0));
        return label ? label->string() : std::string();
    }
    // The one waiting dialog is up (it stays hidden between waits).
    bool waitingDialogUp() const {
        OWNode* frame = stage()->getChildByTag(DGSpotStageLayer::kTagWaitingDialog);
        return frame && frame->visible() && stage()->hasBeenDisplayWarningDialog();
    }
    static std::string waitingText(const char* key, int count) {
        return DGFormat::formatOr(OWLocalizedString(key), {count}, "?");
    }
    // The item of a one-item menu of the stage.
    DGMenuItemScale* item(int32_t tag) const {
        auto* menu = dynamic_cast<OWMenu*>(stage()->getChildByTag(tag));
        if (!menu || !menu->children() || menu->children()->count() == 0) return nullptr;
        return dynamic_cast<DGMenuItemScale*>(menu->children()->objectAtIndex(0));
    }
    int sentCount(int32_t type) const {
        const auto t = service->sentTypes();
        return static_cast<int>(std::count(t.begin(), t.end(), type));
    }
    // Presses OK on the lost-opponent alert; false when none is up.
    bool answerLostAlert() {
        for (UIAlertView* a : UIAlertView::visibleAlerts())
            if (a->tag() == 2) {
                a->pressButton(0);
                return true;
            }
        return false;
    }
    // The current left picture takes touches.
    bool pictureTakesTouches() const {
        auto* left = dynamic_cast<DGStageBaseLayer*>(stage()->getChildByTag(stage()->currentLeftSpotLayerTag()));
        return left && left->isTouchEnabled();
    }
    // The first picture is built, its differences known, under the
    // preparing screen (its big bunny up).
    bool firstPictureBuiltUnderThePreparingScreen() const {
        auto* left = dynamic_cast<DGStageBaseLayer*>(stage()->getChildByTag(stage()->currentLeftSpotLayerTag()));
        return race()->sequenceKnown() && left && left->spotCount() > 0 &&
               stage()->getChildByTag(DGSpotStageLayer::kTagBigBunny) != nullptr;
    }
    bool pauseButtonEnabled() const {
        auto* menu = dynamic_cast<OWMenu*>(stage()->getChildByTag(DGSpotStageLayer::kTagPause));
        return menu && menu->isTouchEnabled();
    }
    // The opponent (player 1) answers this side's rematch with its new
    // sequence, starting with pictures 4, 2, 0, and the first spot.
    void opponentStartsNewBattle() {
        const int64_t next = service->frame() + 1;
        service->deliverAt(next, sequenceStartingWith({4, 2, 0}));
        service->deliverAt(next, le({4, 2, 0}));
    }
};

TEST_F(StageBattlePause, APauseOnThisSideAsksTheOpponentToWaitAndContinueTellsIt) {
    ASSERT_TRUE(startBattle(OWDeviceKind::Tablet));
    ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
    stage()->pauseButtonCallback(nullptr);
    step();
    EXPECT_EQ(service->sentTypes().back(), 5);
    EXPECT_EQ(race()->state(), kDGBattleStatePaused);
    EXPECT_TRUE(stage()->isFrozen());
    // A second pause (the camera) asks once.
    stage()->handlePauseWorksAfterUserPressPauseOrCamera(2);
    EXPECT_EQ(sentCount(5), 1);
    // The opponent's own pause while this side is paused is taken (both
    // pressed pause at once); its continue lets this side's Continue play on.
    service->deliverAt(service->frame() + 1, le({5}));
    steps(0.1f);
    EXPECT_TRUE(race()->opponentPaused());
    EXPECT_EQ(race()->state(), kDGBattleStatePaused);
    service->deliverAt(service->frame() + 1, le({6}));
    steps(0.1f);
    EXPECT_FALSE(race()->opponentPaused());
    ASSERT_TRUE(runUntil([&] { return item(DGSpotStageLayer::kTagPauseContinue) != nullptr; }, 3));
    stage()->resumeSelectedCallback(item(DGSpotStageLayer::kTagPauseContinue));
    EXPECT_EQ(service->sentTypes().back(), 6);
    EXPECT_EQ(race()->state(), kDGBattleStatePlaying);
    steps(1.0f);
    EXPECT_FALSE(stage()->isFrozen());
    EXPECT_EQ(stage()->stageStatus(), kDGStageStatusPlaying);
    EXPECT_TRUE(pauseButtonEnabled());
    EXPECT_TRUE(lostAlert().empty());
    // Play goes on: this side's find counts.
    EXPECT_TRUE(ownTakes()) << where();
}

// Both players press pause before either sees the other's: no count runs
// while this side looks at its own pause menu; its Continue then holds it
// behind the leaves and the dialog counting from 10 (a tap finds nothing)
// until the opponent plays on too.
TEST_F(StageBattlePause, CrossingPausesHoldEachSideUntilTheOtherPlaysOn) {
    ASSERT_TRUE(startBattle(OWDeviceKind::Tablet));
    ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
    service->deliverAt(service->frame() + 1, le({5}));
    stage()->pauseButtonCallback(nullptr);
    step();
    EXPECT_EQ(service->sentTypes().back(), 5);
    EXPECT_TRUE(race()->pausedHere());
    EXPECT_TRUE(race()->opponentPaused());
    ASSERT_TRUE(runUntil([&] { return item(DGSpotStageLayer::kTagPauseContinue) != nullptr; }, 3));
    EXPECT_FALSE(waitingDialogUp());
    steps(2.0f);
    EXPECT_FALSE(race()->waitingDialogShown());
    stage()->resumeSelectedCallback(item(DGSpotStageLayer::kTagPauseContinue));
    EXPECT_EQ(service->sentTypes().back(), 6);
    ASSERT_TRUE(runUntil([&] { return waitingDialogUp(); }, 2));
    EXPECT_EQ(dialogText(), waitingText("WaitingForPlayer", 10));
    EXPECT_TRUE(stage()->isLeavesClosed());
    EXPECT_TRUE(stage()->isFrozen());
    EXPECT_EQ(stage()->stageStatus(), kDGStageStatusPaused);
    EXPECT_FALSE(pauseButtonEnabled());
    EXPECT_EQ(item(DGSpotStageLayer::kTagPauseContinue), nullptr);
    frame("battle", "crossing-pause-held-tablet");
    // A tap under the leaves finds nothing.
    ASSERT_TRUE(tapFirstDifference());
    step();
    EXPECT_EQ(race()->ownCount(), 0);
    EXPECT_EQ(stage()->spotIndexArray().size(), 1u);
    // The opponent plays on: play opens on both sides.
    service->deliverAt(service->frame() + 1, le({6}));
    ASSERT_TRUE(runUntil([&] { return pictureInPlay(); }, 3)) << where();
    EXPECT_FALSE(waitingDialogUp());
    EXPECT_TRUE(pauseButtonEnabled());
    EXPECT_TRUE(lostAlert().empty());
    EXPECT_TRUE(ownTakes()) << where();
}

// The opponent pausing again and again: one waiting dialog is shown again
// each time (also while it still fades out), its words drawn once.
TEST_F(StageBattlePause, OneWaitingDialogServesEveryPauseOfTheOpponent) {
    ASSERT_TRUE(startBattle(OWDeviceKind::Tablet));
    ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
    const auto dialogs = [&] {
        int n = 0;
        if (OWArray* children = stage()->children())
            for (uint32_t i = 0; i < children->count(); ++i)
                if (auto* node = dynamic_cast<OWNode*>(children->objectAtIndex(i));
                    node && node->tag() == DGSpotStageLayer::kTagWaitingDialog)
                    ++n;
        return n;
    };
    const auto words = [&]() -> OWTexture2D* {
        OWNode* frame = stage()->getChildByTag(DGSpotStageLayer::kTagWaitingDialog);
        if (!frame || !frame->children() || frame->children()->count() == 0) return nullptr;
        auto* label = dynamic_cast<OWLabelTTF*>(frame->children()->objectAtIndex(0));
        return label ? label->texture() : nullptr;
    };
    service->deliverAt(service->frame() + 1, le({5}));
    ASSERT_TRUE(runUntil([&] { return waitingDialogUp(); }, 2));
    OWNode* first = stage()->getChildByTag(DGSpotStageLayer::kTagWaitingDialog);
    OWTexture2D* text = words();
    ASSERT_NE(text, nullptr);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        service->deliverAt(service->frame() + 1, le({6}));
        steps(0.1f);  // the dialog fades out
        EXPECT_FALSE(waitingDialogUp());
        service->deliverAt(service->frame() + 1, le({5}));
        ASSERT_TRUE(runUntil([&] { return waitingDialogUp(); }, 2));
        EXPECT_EQ(stage()->getChildByTag(DGSpotStageLayer::kTagWaitingDialog), first);
        EXPECT_EQ(dialogs(), 1);
        EXPECT_EQ(words(), text);
        EXPECT_EQ(dialogText(), waitingText("WaitingForPlayer", 10));
        steps(0.5f);
    }
    service->deliverAt(service->frame() + 1, le({6}));
    ASSERT_TRUE(runUntil([&] { return pictureInPlay(); }, 3)) << where();
    EXPECT_EQ(dialogs(), 1);
    EXPECT_TRUE(lostAlert().empty());
}

TEST_F(StageBattlePause, TheCameraAsksTheOpponentToWaitAndThePostPanelsBackTellsItToGoOn) {
    ASSERT_TRUE(startBattle(OWDeviceKind::Tablet));
    ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
    stage()->uploadPhotoToSocialNetworksSelectedCallback(nullptr);
    ASSERT_TRUE(runUntil([&] { return item(DGSpotStageLayer::kTagPostBack) != nullptr; }, 3));
    EXPECT_EQ(service->sentTypes().back(), 5);
    EXPECT_EQ(race()->state(), kDGBattleStatePaused);
    steps(0.6f);
    stage()->postToSocialDialogBack(item(DGSpotStageLayer::kTagPostBack));
    EXPECT_EQ(service->sentTypes().back(), 6);
    EXPECT_EQ(race()->state(), kDGBattleStatePlaying);
    ASSERT_TRUE(runUntil([&] { return pictureInPlay(); }, 3)) << where();
    EXPECT_TRUE(lostAlert().empty());
}

TEST_F(StageBattlePause, AnOpponentWhoPausesWhileThePostPanelShowsHoldsThisSideAfterItsBack) {
    ASSERT_TRUE(startBattle(OWDeviceKind::Tablet));
    ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
    stage()->uploadPhotoToSocialNetworksSelectedCallback(nullptr);
    ASSERT_TRUE(runUntil([&] { return item(DGSpotStageLayer::kTagPostBack) != nullptr; }, 3));
    service->deliverAt(service->frame() + 1, le({5}));
    steps(0.6f);
    EXPECT_TRUE(race()->opponentPaused());
    stage()->postToSocialDialogBack(item(DGSpotStageLayer::kTagPostBack));
    EXPECT_EQ(service->sentTypes().back(), 6);
    ASSERT_TRUE(runUntil([&] { return waitingDialogUp(); }, 2));
    EXPECT_TRUE(stage()->isLeavesClosed());
    EXPECT_TRUE(stage()->isFrozen());
    EXPECT_FALSE(pauseButtonEnabled());
    service->deliverAt(service->frame() + 1, le({6}));
    ASSERT_TRUE(runUntil([&] { return pictureInPlay(); }, 3)) << where();
    EXPECT_FALSE(waitingDialogUp());
    EXPECT_TRUE(pauseButtonEnabled());
    EXPECT_TRUE(lostAlert().empty());
}

TEST_F(StageBattlePause, TheOpponentsPauseFreezesThisSideBehindACountingDialogUntilItsResume) {
    for (OWDeviceKind kind : {OWDeviceKind::Tablet, OWDeviceKind::PhoneHD}) {
        SCOPED_TRACE(kind == OWDeviceKind::Tablet ? "tablet" : "phone-hd");
        ASSERT_TRUE(startBattle(kind));
        ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
        service->deliverAt(service->frame() + 1, le({5}));
        steps(0.05f);
        EXPECT_EQ(race()->state(), kDGBattleStateOpponentPaused);
        EXPECT_TRUE(stage()->isFrozen());
        EXPECT_EQ(stage()->stageStatus(), kDGStageStatusPaused);
        EXPECT_FALSE(pauseButtonEnabled());
        ASSERT_TRUE(runUntil([&] { return !dialogText().empty(); }, 1));
        EXPECT_EQ(dialogText(), waitingText("WaitingForPlayer", 10));
        steps(0.6f);
        frame("battle", kind == OWDeviceKind::Tablet ? "opponent-paused-tablet" : "opponent-paused-phonehd");
        steps(1.0f);
        EXPECT_EQ(dialogText(), waitingText("WaitingForPlayer", 9));
        // A second pause message while paused changes nothing.
        service->deliverAt(service->frame() + 1, le({5}));
        // The opponent is back: the dialog goes and play opens.
        service->deliverAt(service->frame() + 2, le({6}));
        steps(1.0f);
        EXPECT_EQ(race()->state(), kDGBattleStatePlaying);
        EXPECT_FALSE(waitingDialogUp());
        EXPECT_FALSE(stage()->isFrozen());
        EXPECT_EQ(stage()->stageStatus(), kDGStageStatusPlaying);
        EXPECT_TRUE(pauseButtonEnabled());
        // A continue that nobody asked for is not taken.
        testing::internal::CaptureStderr();
        service->deliverAt(service->frame() + 1, le({6}));
        steps(0.1f);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("battle: ignored: continue not expected in battle state 4"),
                  std::string::npos);
        EXPECT_TRUE(ownTakes()) << where();
        TearDown();
        quickAlerts.clear();
    }
}

TEST_F(StageBattlePause, AnOpponentPausedPastTheCountIsLost) {
    ASSERT_TRUE(startBattle(OWDeviceKind::Tablet));
    ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
    service->deliverAt(service->frame() + 1, le({5}));
    ASSERT_TRUE(runUntil([&] { return !dialogText().empty(); }, 1));
    steps(10 * kDGBattleCountStep - 0.5f);
    EXPECT_TRUE(lostAlert().empty());
    steps(0.7f);
    EXPECT_EQ(lostAlert(), expectedLostAlert());
    EXPECT_EQ(service->sentTypes().back(), 11);
    // A late resume reaches nothing.
    const size_t sends = service->sent().size();
    service->deliverAt(service->frame() + 1, le({6}));
    steps(0.2f);
    EXPECT_EQ(service->sent().size(), sends);
}

// The lifecycle: resigning in play asks the opponent to wait and becoming
// active opens the pause menu; resigning from a pause menu the player has
// seen leaves the battle, from one still fading in it is away again;
// resigning on the result closes it (no rematch).
TEST_F(StageBattlePause, TheApplicationLeavingAndComingBack) {
    {
        SCOPED_TRACE("resign in play");
        ASSERT_TRUE(startBattle(OWDeviceKind::Tablet));
        ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
        app()->resignActive();
        EXPECT_EQ(service->sentTypes().back(), 5);
        EXPECT_EQ(race()->state(), kDGBattleStatePaused);
        app()->becomeActive();
        EXPECT_EQ(stage()->stageStatus(), kDGStageStatusPaused);
        ASSERT_TRUE(runUntil([&] { return item(DGSpotStageLayer::kTagPauseContinue) != nullptr; }, 3));
        EXPECT_EQ(sentCount(5), 1);
        stage()->resumeSelectedCallback(item(DGSpotStageLayer::kTagPauseContinue));
        EXPECT_EQ(service->sentTypes().back(), 6);
        TearDown();
    }
    {
        SCOPED_TRACE("resign while paused");
        ASSERT_TRUE(startBattle(OWDeviceKind::Tablet));
        ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
        stage()->pauseButtonCallback(nullptr);
        // Away before the menu has faded in: away again, the wait standing;
        // back, the menu is there again.
        steps(0.3f);
        app()->resignActive();
        EXPECT_EQ(sentCount(11), 0);
        EXPECT_EQ(sentCount(5), 1);
        EXPECT_EQ(race()->presence().own(), DGPresenceOwn::Away);
        app()->becomeActive();
        EXPECT_NE(item(DGSpotStageLayer::kTagPauseContinue), nullptr);
        EXPECT_EQ(race()->presence().own(), DGPresenceOwn::MenuOpening);
        // Seen (faded in), the menu counts: away from it, this side leaves.
        steps(0.6f);
        ASSERT_EQ(race()->presence().own(), DGPresenceOwn::Menu);
        testing::internal::CaptureStderr();
        app()->resignActive();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("battle: from its own pause menu, seen: this side leaves the battle"), std::string::npos) << log;
        EXPECT_EQ(service->sentTypes().back(), 11);
        EXPECT_EQ(sentCount(11), 1);
        // This side left: back in the game it reads that the battle ended
        // while it was away, and the alert's OK leads to the two-player menu.
        app()->becomeActive();
        steps(0.5f);
        EXPECT_EQ(lostAlert(), OWLocalizedString("BattleOver") + "|" + OWLocalizedString("BattleEndedWhileAway"));
        EXPECT_TRUE(quickAlerts.empty());
        ASSERT_TRUE(answerLostAlert());
        steps(1.5f);
        EXPECT_EQ(director->runningScene()->className(), "DGMultiplayerScene");
        TearDown();
    }
    {
        SCOPED_TRACE("resign on the result");
        ASSERT_TRUE(startBattle(OWDeviceKind::Tablet, kDGBattleWinningCount));
        ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
        ASSERT_TRUE(opponentWinsBattle()) << where();
        ASSERT_NE(item(DGSpotStageLayer::kTagResultPlay), nullptr);
        app()->resignActive();
        EXPECT_EQ(service->sentTypes().back(), 11);
        app()->becomeActive();
        steps(0.5f);
        EXPECT_TRUE(lostAlert().empty());
        // The result stays, without its Play.
        EXPECT_EQ(item(DGSpotStageLayer::kTagResultPlay), nullptr);
        EXPECT_NE(stage()->getChildByTag(DGSpotStageLayer::kTagResultBack), nullptr);
    }
}

// A rematch asked by this side first (the dialog counts from 15 until the
// opponent agrees), then one asked by the opponent first (the dialog from 12
// and the hand; Play starts at once): each a new sequence, the same roles,
// the counts from 0 and the tally kept.
TEST_F(StageBattlePause, BothSidesCanAskForARematch) {
    for (OWDeviceKind kind : {OWDeviceKind::Tablet, OWDeviceKind::PhoneHD}) {
        SCOPED_TRACE(kind == OWDeviceKind::Tablet ? "tablet" : "phone-hd");
        // The second battle reaches its 17th picture.
        ASSERT_TRUE(startBattle(kind, kDGBattleWinningCount + 2));
        ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
        ASSERT_TRUE(opponentWinsBattle()) << where();
        steps(0.5f);
        ASSERT_NE(item(DGSpotStageLayer::kTagResultPlay), nullptr);
        EXPECT_EQ(stage()->battleLosses(), 1);

        // This side asks first.
        stage()->playAgainAtBattleOverSelectedCallback(item(DGSpotStageLayer::kTagResultPlay));
        EXPECT_EQ(service->sentTypes().back(), 10);
        EXPECT_TRUE(race()->rematchPressed());
        steps(0.5f);
        EXPECT_EQ(dialogText(), waitingText("WaitingForPlayer", 15));
        EXPECT_EQ(stage()->getChildByTag(DGSpotStageLayer::kTagResultBack), nullptr);
        EXPECT_EQ(stage()->getChildByTag(DGSpotStageLayer::kTagResultPlay), nullptr);
        EXPECT_NE(stage()->getChildByTag(DGSpotStageLayer::kTagBigBunny), nullptr);
        EXPECT_NE(stage()->getChildByTag(DGSpotStageLayer::kTagPreparingTitle), nullptr);
        for (auto [tag, x] : {std::pair{DGSpotStageLayer::kTagTinyBunny1, 88.0f},
                              std::pair{DGSpotStageLayer::kTagTinyBunny2, 93.0f}})
            EXPECT_FLOAT_EQ(stage()->getChildByTag(tag)->positionInPixels().x, x) << tag;
        EXPECT_FLOAT_EQ(stage()->getChildByTag(DGSpotStageLayer::kTagRedArrow)->positionInPixels().x, 78);
        steps(2.0f);
        EXPECT_EQ(dialogText(), waitingText("WaitingForPlayer", 14));
        // The opponent agrees and, as player 1, draws the new sequence.
        service->deliverAt(service->frame() + 1, le({10}));
        steps(0.1f);
        EXPECT_EQ(race()->rematches(), 1);
        EXPECT_EQ(race()->state(), kDGBattleStateRolesKnown);
        opponentStartsNewBattle();
        ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
        EXPECT_FALSE(waitingDialogUp());
        EXPECT_FALSE(race()->isPlayer1());
        EXPECT_EQ(race()->sequence()[0], 4);
        EXPECT_EQ(race()->ownCount(), 0);
        EXPECT_EQ(race()->opponentCount(), 0);
        EXPECT_EQ(stage()->stageStatus(), kDGStageStatusPlaying);
        EXPECT_TRUE(lostAlert().empty());
        EXPECT_TRUE(ownTakes()) << where();

        // The opponent wins again and asks first: the 12-count dialog and the hand.
        ASSERT_TRUE(opponentWinsBattle()) << where();
        steps(0.5f);
        EXPECT_EQ(stage()->battleLosses(), 2);
        service->deliverAt(service->frame() + 1, le({10}));
        steps(0.6f);
        EXPECT_EQ(dialogText(), waitingText("RematchRequested", 12));
        OWNode* hand = stage()->getChildByTag(DGSpotStageLayer::kTagRematchHand);
        ASSERT_NE(hand, nullptr);
        const float y0 = hand->positionInPixels().y;
        steps(0.25f);
        EXPECT_NE(hand->positionInPixels().y, y0);  // it bobs
        frame("battle", kind == OWDeviceKind::Tablet ? "rematch-asked-tablet" : "rematch-asked-phonehd");
        // A second request is not taken.
        testing::internal::CaptureStderr();
        service->deliverAt(service->frame() + 1, le({10}));
        steps(0.1f);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("battle: ignored: a second rematch request"),
                  std::string::npos);
        // Play starts the new battle at once, with no second dialog.
        stage()->playAgainAtBattleOverSelectedCallback(item(DGSpotStageLayer::kTagResultPlay));
        EXPECT_EQ(race()->rematches(), 2);
        EXPECT_FALSE(race()->waitingDialogShown());
        opponentStartsNewBattle();
        ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
        EXPECT_EQ(stage()->getChildByTag(DGSpotStageLayer::kTagRematchHand), nullptr);
        EXPECT_FALSE(race()->isPlayer1());
        EXPECT_EQ(stage()->battleLosses(), 2);
        EXPECT_TRUE(lostAlert().empty());
        TearDown();
        quickAlerts.clear();
    }
}

// The opponent asks for the rematch the moment it has won and this side
// presses Play the moment the result offers it: the new battle's pictures
// stay on screen and take taps (nothing of the first battle's end is left
// to take them away).
TEST_F(StageBattlePause, ARematchStartedAtOnceKeepsItsPictures) {
    ASSERT_TRUE(startBattle(OWDeviceKind::Tablet, kDGBattleWinningCount + 2));
    ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
    ASSERT_TRUE(opponentTakes(kDGBattleWinningCount)) << where();
    service->deliverAt(service->frame() + 1, le({8}));
    service->deliverAt(service->frame() + 2, le({10}));
    ASSERT_TRUE(runUntil([&] { return item(DGSpotStageLayer::kTagResultPlay) != nullptr; }, 6)) << where();
    stage()->playAgainAtBattleOverSelectedCallback(item(DGSpotStageLayer::kTagResultPlay));
    ASSERT_EQ(race()->rematches(), 1);
    opponentStartsNewBattle();
    ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
    for (int second = 0; second < 6; ++second) {
        steps(1.0f);
        for (int32_t tag : {stage()->currentLeftSpotLayerTag(), stage()->currentRightSpotLayerTag()})
            ASSERT_NE(stage()->getChildByTag(tag), nullptr) << "picture layer " << tag << " at " << second + 1 << " s";
    }
    EXPECT_TRUE(ownTakes()) << where();
    EXPECT_TRUE(ownTakes()) << where();
    EXPECT_EQ(race()->ownCount(), 2);
    EXPECT_TRUE(lostAlert().empty());
}

TEST_F(StageBattlePause, ARematchTheOpponentNeverAnswersLosesIt) {
    ASSERT_TRUE(startBattle(OWDeviceKind::Tablet, kDGBattleWinningCount));
    ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
    ASSERT_TRUE(opponentWinsBattle()) << where();
    steps(0.5f);
    stage()->playAgainAtBattleOverSelectedCallback(item(DGSpotStageLayer::kTagResultPlay));
    steps(15 * kDGBattleCountStep - 0.5f);
    EXPECT_TRUE(lostAlert().empty());
    steps(0.7f);
    EXPECT_EQ(lostAlert(), expectedLostAlert());
    EXPECT_EQ(service->sentTypes().back(), 11);
}

// The other copy losing focus before play has opened (its pause, then its
// continue, on the preparing screen or during "Go") only holds the start:
// the leaves stay closed behind the counting dialog, a tap counts neither a
// find nor a miss, and play opens only through "Go" and its leaves (a "Go"
// the pause stopped plays again).
TEST_F(StageBattlePause, AnOpponentsPauseBeforePlayOnlyHoldsTheStart) {
    for (bool duringGo : {false, true}) {
        SCOPED_TRACE(duringGo ? "during Go" : "on the preparing screen");
        ASSERT_TRUE(startBattle(OWDeviceKind::Tablet, 3, 0));
        const auto go = [&] { return stage()->getChildByTag(DGSpotStageLayer::kTagGo) != nullptr; };
        if (duringGo) {
            ASSERT_TRUE(runUntil(go, 8)) << where();
        } else {
            // The first picture is built under the preparing screen.
            ASSERT_TRUE(runUntil([&] { return firstPictureBuiltUnderThePreparingScreen(); }, 5)) << where();
            ASSERT_FALSE(race()->inPlay());
        }
        service->deliverAt(service->frame() + 1, le({5}));
        ASSERT_TRUE(runUntil([&] { return waitingDialogUp(); }, 2)) << where();
        EXPECT_EQ(dialogText(), waitingText("WaitingForPlayer", 10));
        // Held well past the preparing screen's 2 s and a "Go".
        steps(3.0f);
        EXPECT_FALSE(go());
        EXPECT_TRUE(stage()->isLeavesClosed());
        EXPECT_FALSE(stage()->hasBeenEnterSpotStageNow());
        EXPECT_NE(stage()->stageStatus(), kDGStageStatusPlaying);
        EXPECT_FALSE(pictureTakesTouches());
        if (tapFirstDifference()) step();
        EXPECT_EQ(race()->ownCount(), 0);
        EXPECT_EQ(stage()->spotMissesCount(), 0);
        // The other copy is back: the dialog goes; the pictures stay closed
        // until "Go" has been seen and its leaves open.
        service->deliverAt(service->frame() + 1, le({6}));
        ASSERT_TRUE(runUntil([&] { return !waitingDialogUp(); }, 1));
        ASSERT_TRUE(runUntil(go, 2)) << where();
        while (go() && service->frame() < 100000) {
            EXPECT_TRUE(stage()->isLeavesClosed());
            EXPECT_NE(stage()->stageStatus(), kDGStageStatusPlaying);
            EXPECT_FALSE(pictureTakesTouches());
            step();
        }
        ASSERT_TRUE(runUntil([&] { return pictureInPlay(); }, 3)) << where();
        EXPECT_TRUE(lostAlert().empty());
        EXPECT_TRUE(ownTakes()) << where();
        TearDown();
        quickAlerts.clear();
    }
}

// The window losing focus right after a find, before the next picture has
// opened (its tip, its load, its slide: the switch): there is no open
// picture for a pause menu to stand over, so play goes on at once when it is
// back (the opponent is told: 5, then 6), whether the next picture had
// loaded meanwhile or not, and the switch follows to the next picture's
// play. Never a pause menu that waits for the slide.
TEST_F(StageBattlePause, FocusLostRightAfterAFindPlaysOnWhenBack) {
    for (bool loadedMeanwhile : {false, true}) {
        SCOPED_TRACE(loadedMeanwhile ? "back after the next picture loaded" : "back before it loaded");
        ASSERT_TRUE(startBattle(OWDeviceKind::Tablet));
        ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
        ASSERT_TRUE(tapFirstDifference());
        step();
        ASSERT_EQ(race()->ownCount(), 1);
        EXPECT_EQ(stage()->stageStatus(), kDGStageStatusLoading);
        if (loadedMeanwhile) {
            // The next picture's spot comes and the picture is built (the
            // director stands still while the window is away).
            service->deliverAt(service->frame() + 1, le({4, 1, 1}));
            ASSERT_TRUE(runUntil([&] { return stage()->stageStatus() == kDGStageStatusReady; }, 2)) << where();
        }
        app()->resignActive();
        EXPECT_EQ(service->sentTypes().back(), 5);
        steps(1.0f);
        app()->becomeActive();
        EXPECT_EQ(service->sentTypes().back(), 6);
        EXPECT_FALSE(race()->pausedHere());
        steps(0.5f);
        EXPECT_EQ(stage()->getChildByTag(DGSpotStageLayer::kTagPausedTitle), nullptr);
        // The next picture's spot (if it had not come): the switch goes on
        // and play opens on it.
        if (!loadedMeanwhile) service->deliverAt(service->frame() + 1, le({4, 1, 1}));
        ASSERT_TRUE(runUntil([&] { return race()->currentStageIndex() == 1 && pictureInPlay(); }, 8)) << where();
        EXPECT_EQ(stage()->getChildByTag(DGSpotStageLayer::kTagPausedTitle), nullptr);
        EXPECT_EQ(sentCount(5), 1);
        EXPECT_EQ(sentCount(6), 1);
        steps(15.0f);
        EXPECT_TRUE(lostAlert().empty());
        EXPECT_TRUE(ownTakes()) << where();
        TearDown();
        quickAlerts.clear();
    }
}

// A race that begins while the window is away (the join accepted from the
// run loop while the director stands still), or whose window goes away
// while its fade is still bringing it in: the opponent is asked to wait as
// soon as its stage is known, however long the window stays away this side
// sends nothing else (its frames stand still), and back it tells the
// opponent to go on and plays; also when it is back before the frame that
// starts its fade.
TEST_F(StageBattlePause, ARaceBegunWhileTheWindowIsAwayAsksTheOpponentToWaitAndGoesOnWhenItIsBack) {
    enum Case { MadeAway, BackAtOnce, AwayInFade };
    for (Case c : {MadeAway, BackAtOnce, AwayInFade}) {
        SCOPED_TRACE(c == MadeAway ? "made while away" : c == BackAtOnce ? "back at once" : "away during its fade");
        ASSERT_TRUE(prepareBattle(OWDeviceKind::Tablet));
        if (c != AwayInFade) {
            app()->resignActive();
            service->startMatch();
            if (c == MadeAway) steps(1.0f);
            EXPECT_EQ(service->sentTypes(), std::vector<int32_t>{12});
            // The opponent's stage has started: its message is read from the run loop.
            service->deliverNow(le({12}));
            EXPECT_EQ(service->sentTypes(), (std::vector<int32_t>{12, 5}));
        } else {
            service->startMatch();
            steps(0.3f);
            ASSERT_NE(dynamic_cast<OWTransitionScene*>(director->runningScene()), nullptr);
            const size_t sends = service->sent().size();
            app()->resignActive();
            ASSERT_EQ(service->sent().size(), sends + 1);
            EXPECT_EQ(service->sentTypes().back(), 5);
        }
        auto* battle = dynamic_cast<DGSpotStageScene*>(DGDapplegroveAppDelegate::get()->spotStageScene());
        ASSERT_NE(battle, nullptr);
        EXPECT_TRUE(battle->layer()->battleRace()->pausedHere());
        if (c != BackAtOnce) {
            // Away well past the race's 30 s silence limit.
            const size_t sends = service->sent().size();
            steps(40.0f);
            EXPECT_EQ(service->sent().size(), sends);
            EXPECT_TRUE(lostAlert().empty());
        }
        app()->becomeActive();
        EXPECT_EQ(service->sentTypes().back(), 6);
        ASSERT_TRUE(runUntil([&] { return pictureInPlay(); }, 15)) << where();
        EXPECT_EQ(sentCount(5), 1);
        EXPECT_EQ(sentCount(6), 1);
        EXPECT_EQ(sentCount(11), 0);
        EXPECT_TRUE(ownTakes()) << where();
        EXPECT_TRUE(lostAlert().empty());
        EXPECT_TRUE(quickAlerts.empty());
        TearDown();
        quickAlerts.clear();
    }
}

// Both windows losing focus together, on the preparing screen, during "Go",
// in play or right after a find, in either order: the opponent's pause read
// here after this side's focus loss, or before it (a focus loss reaches the
// game a frame or more after what caused it, a message at once), up to just
// before its waiting dialog has counted once. Neither side loses the other.
// Back, this side tells the opponent it plays on (no pause menu: the absence
// was a joint one) and waits behind the counting dialog for the other's
// continue; or, when the other came back and continued while this side was
// still away, it tells it all the same and plays at once.
TEST_F(StageBattlePause, BothWindowsAwayTogetherInEitherOrderWaitBehindTheCountingDialogForTheOther) {
    enum Place { Preparing, Go, InPlay, AfterFind };
    struct Case {
        const char* name;
        Place place;
        float fiveFirstBy;     // seconds the opponent's pause is read before the focus loss; < 0: after it
        bool sixWhileAway;     // the opponent is back and continues before this side is back
    };
    const Case cases[] = {
        {"preparing screen, focus loss first", Preparing, -1, false},
        {"preparing screen, the pause read 3 frames before", Preparing, 3.0f / 60, false},
        {"preparing screen, the pause read just before its dialog counts", Preparing, kDGBattleCountStep - 0.1f, false},
        {"preparing screen, the other back first", Preparing, 3.0f / 60, true},
        {"\"Go\", focus loss first", Go, -1, false},
        {"\"Go\", the pause read 3 frames before", Go, 3.0f / 60, false},
        {"\"Go\", the other back first", Go, -1, true},
        {"in play, focus loss first", InPlay, -1, false},
        {"in play, the pause read 3 frames before", InPlay, 3.0f / 60, false},
        {"in play, the pause read just before its dialog counts", InPlay, kDGBattleCountStep - 0.1f, false},
        {"in play, the other back first", InPlay, 3.0f / 60, true},
        {"in play, focus loss first, the other back first", InPlay, -1, true},
        {"right after a find, focus loss first", AfterFind, -1, false},
        {"right after a find, the pause read 3 frames before", AfterFind, 3.0f / 60, false},
        {"right after a find, the other back first", AfterFind, 3.0f / 60, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(startBattle(OWDeviceKind::Tablet, 3, 0));
        if (c.place == Preparing) {
            ASSERT_TRUE(runUntil([&] { return firstPictureBuiltUnderThePreparingScreen(); }, 5)) << where();
            ASSERT_FALSE(race()->inPlay());
        } else if (c.place == Go) {
            ASSERT_TRUE(runUntil([&] { return stage()->getChildByTag(DGSpotStageLayer::kTagGo) != nullptr; }, 8))
                << where();
            ASSERT_FALSE(stage()->hasBeenEnterSpotStageNow());
        } else {
            ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
        }
        if (c.place == AfterFind) {
            ASSERT_TRUE(tapFirstDifference());
            step();
            ASSERT_EQ(race()->ownCount(), 1);
            ASSERT_EQ(stage()->stageStatus(), kDGStageStatusLoading);
        }
        if (c.fiveFirstBy >= 0) {
            service->deliverNow(le({5}));
            ASSERT_TRUE(race()->opponentPaused());
            steps(c.fiveFirstBy);
            // Its dialog (up once the leaves have closed) has not counted yet.
            EXPECT_FALSE(race()->waitingDialogShown() && race()->waitingDialogCount() < kDGBattleWaitingCount);
            app()->resignActive();
        } else {
            app()->resignActive();
            service->deliverNow(le({5}));
        }
        EXPECT_EQ(service->sentTypes().back(), 5);
        EXPECT_EQ(sentCount(11), 0);
        EXPECT_FALSE(race()->lostOpponent());
        EXPECT_EQ(race()->presence().own(), DGPresenceOwn::AwayTogether);
        // Away a while: the frames stand still.
        steps(2.0f);
        if (c.sixWhileAway) {
            // The other is back and continues while this side is still away.
            service->deliverNow(le({6}));
            steps(1.0f);
            EXPECT_EQ(sentCount(6), 0);
        }
        app()->becomeActive();
        // Its own continue goes, whether or not the other is back already.
        EXPECT_EQ(service->sentTypes().back(), 6);
        EXPECT_EQ(sentCount(11), 0);
        EXPECT_FALSE(race()->lostOpponent());
        EXPECT_EQ(stage()->getChildByTag(DGSpotStageLayer::kTagPausedTitle), nullptr);
        if (!c.sixWhileAway) {
            ASSERT_TRUE(runUntil([&] { return waitingDialogUp(); }, 2)) << where();
            // The count goes on (from 10, or from where it stood when the window went away).
            const int32_t count = race()->waitingDialogCount();
            EXPECT_GE(count, 8);
            steps(3.0f);
            EXPECT_LT(race()->waitingDialogCount(), count);
            EXPECT_TRUE(stage()->isLeavesClosed());
            EXPECT_FALSE(pictureTakesTouches());
            EXPECT_EQ(stage()->getChildByTag(DGSpotStageLayer::kTagPausedTitle), nullptr);
            EXPECT_TRUE(lostAlert().empty());
            if (c.place == InPlay && c.fiveFirstBy > 0 && c.fiveFirstBy < 1) frame("battle", "both-away-held-tablet");
            // The other is back: the dialog goes and play opens.
            service->deliverAt(service->frame() + 1, le({6}));
            ASSERT_TRUE(runUntil([&] { return !waitingDialogUp(); }, 2));
        }
        // Play opens (on the next picture after a find).
        if (c.place == AfterFind) service->deliverAt(service->frame() + 2, le({4, 1, 1}));
        ASSERT_TRUE(runUntil([&] { return race()->currentStageIndex() == (c.place == AfterFind ? 1 : 0) &&
                                          pictureInPlay(); }, 10))
            << where();
        EXPECT_TRUE(ownTakes()) << where();
        EXPECT_FALSE(waitingDialogUp());
        EXPECT_EQ(sentCount(5), 1);
        EXPECT_EQ(sentCount(6), 1);
        EXPECT_EQ(sentCount(11), 0);
        EXPECT_TRUE(lostAlert().empty());
        TearDown();
        quickAlerts.clear();
    }
}

// Losing focus once the opponent's pause has held this side for its waiting
// dialog's first count leaves the battle: message 11 and the alert that the
// battle ended while this player was away (unlike leaving by its own
// choice), the waiting dialog staying behind it showing 0; the alert's OK
// leads back to the two-player menu. So on the preparing screen and in play.
TEST_F(StageBattlePause, FocusLostWhileHeldByTheOpponentsPauseLosesTheOpponentWithTheAlert) {
    for (bool preparing : {false, true}) {
        SCOPED_TRACE(preparing ? "on the preparing screen" : "in play");
        ASSERT_TRUE(startBattle(OWDeviceKind::Tablet, 3, 0));
        if (preparing)
            ASSERT_TRUE(runUntil([&] { return firstPictureBuiltUnderThePreparingScreen(); }, 5)) << where();
        else
            ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
        service->deliverAt(service->frame() + 1, le({5}));
        ASSERT_TRUE(runUntil([&] { return dialogText() == waitingText("WaitingForPlayer", 9); }, 3)) << where();
        app()->resignActive();
        EXPECT_EQ(service->sentTypes().back(), 11);
        EXPECT_EQ(sentCount(11), 1);
        EXPECT_EQ(sentCount(5), 0);
        EXPECT_TRUE(race()->lostOpponent());
        app()->becomeActive();
        steps(0.5f);
        // Its own leaving ended the battle: so it reads.
        EXPECT_EQ(lostAlert(), OWLocalizedString("BattleOver") + "|" + OWLocalizedString("BattleEndedWhileAway"));
        EXPECT_TRUE(quickAlerts.empty());
        EXPECT_TRUE(waitingDialogUp());
        EXPECT_EQ(dialogText(), waitingText("WaitingForPlayer", 0));
        EXPECT_EQ(sentCount(11), 1);
        ASSERT_TRUE(answerLostAlert());
        steps(1.5f);
        EXPECT_EQ(director->runningScene()->className(), "DGMultiplayerScene");
        TearDown();
        quickAlerts.clear();
    }
}

// The lost-opponent alert says what happened on each side: the player whose
// absence ran out the opponent's count reads that the battle ended while it
// was away; the player whose opponent left (also while it was in its own
// pause menu) or stayed away past its count reads that its opponent has left.
TEST_F(StageBattlePause, TheLostOpponentAlertTellsEachSideWhatHappened) {
    enum Case { AwayInPlay, AwayOnThePreparingScreen, InItsPauseMenu, Stayed, StayedHeldUntilTheCountRanOut };
    const std::pair<Case, OWDeviceKind> cases[] = {
        {AwayInPlay, OWDeviceKind::Tablet},   {AwayInPlay, OWDeviceKind::Phone},
        {AwayOnThePreparingScreen, OWDeviceKind::Tablet}, {InItsPauseMenu, OWDeviceKind::Tablet},
        {Stayed, OWDeviceKind::Tablet},       {StayedHeldUntilTheCountRanOut, OWDeviceKind::Tablet}};
    for (auto [c, kind] : cases) {
        SCOPED_TRACE(std::to_string(c) + (kind == OWDeviceKind::Phone ? " on the phone" : " on the tablet"));
        ASSERT_TRUE(startBattle(kind, 3, 0));
        // The texts come from the bundle, told apart.
        const std::string awayWords = OWLocalizedString("BattleEndedWhileAway");
        ASSERT_NE(awayWords, "BattleEndedWhileAway") << "the text is missing from the bundle";
        ASSERT_NE(awayWords, OWLocalizedString("PlayerDisconnect"));
        if (c == AwayOnThePreparingScreen)
            ASSERT_TRUE(runUntil([&] { return firstPictureBuiltUnderThePreparingScreen(); }, 5)) << where();
        else
            ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
        bool away = false;
        switch (c) {
            case AwayInPlay:
            case AwayOnThePreparingScreen:
                app()->resignActive();
                away = true;
                // Away past the opponent's count: its 11 comes meanwhile.
                steps(10 * kDGBattleCountStep + 1.0f);
                service->deliverNow(le({11}));
                steps(1.0f);
                app()->becomeActive();
                break;
            case InItsPauseMenu:
                stage()->pauseButtonCallback(nullptr);
                ASSERT_TRUE(runUntil([&] { return item(DGSpotStageLayer::kTagPauseContinue) != nullptr; }, 3));
                service->deliverAt(service->frame() + 1, le({11}));
                break;
            case Stayed: service->deliverAt(service->frame() + 1, le({11})); break;
            case StayedHeldUntilTheCountRanOut:
                service->deliverAt(service->frame() + 1, le({5}));
                ASSERT_TRUE(runUntil([&] { return waitingDialogUp(); }, 2)) << where();
                steps(10 * kDGBattleCountStep);
                break;
        }
        steps(0.5f);
        // The words follow who ended the battle: the opponent's close after
        // its count of this side's absence ran out (this side's own clock of
        // that count tells it) is this side's; one a moment after its pause
        // is the opponent's leaving.
        const bool thisSideWasAway = away;
        EXPECT_EQ(lostAlert(), OWLocalizedString("BattleOver") + "|" +
                                   (thisSideWasAway ? awayWords : OWLocalizedString("PlayerDisconnect")));
        EXPECT_EQ(sentCount(11), 1);
        EXPECT_TRUE(quickAlerts.empty());
        if (c == AwayInPlay)
            frame("battle", kind == OWDeviceKind::Phone ? "ended-while-away-phone" : "ended-while-away-tablet");
        ASSERT_TRUE(answerLostAlert());
        steps(1.5f);
        EXPECT_EQ(director->runningScene()->className(), "DGMultiplayerScene");
        TearDown();
        quickAlerts.clear();
    }
}

// The waiting dialog stays, showing 0, behind the lost-opponent alert, both
// when its count runs out and when the opponent is lost while it counts.
TEST_F(StageBattlePause, TheWaitingDialogStaysShowingZeroBehindTheLostOpponentAlert) {
    for (bool leaves : {false, true}) {
        SCOPED_TRACE(leaves ? "the opponent leaves" : "the count runs out");
        ASSERT_TRUE(startBattle(OWDeviceKind::Tablet));
        ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
        service->deliverAt(service->frame() + 1, le({5}));
        ASSERT_TRUE(runUntil([&] { return !dialogText().empty(); }, 2));
        if (leaves) {
            steps(2.0f);
            service->deliverAt(service->frame() + 1, le({11}));
            steps(0.1f);
        } else {
            steps(10 * kDGBattleCountStep + 0.2f);
        }
        EXPECT_EQ(lostAlert(), expectedLostAlert());
        steps(1.0f);
        EXPECT_TRUE(waitingDialogUp());
        EXPECT_EQ(dialogText(), waitingText("WaitingForPlayer", 0));
        if (!leaves) frame("battle", "lost-opponent-over-dialog-tablet");
        ASSERT_TRUE(answerLostAlert());
        steps(1.5f);
        EXPECT_EQ(director->runningScene()->className(), "DGMultiplayerScene");
        TearDown();
        quickAlerts.clear();
    }
}

}  // namespace
