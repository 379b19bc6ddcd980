// The two-player stage driven through the scripted game service: the match
// start opens the battle, the preparing screen and the race track come up,
// the handshake and the first picture run on real frames, the opponent's
// finds take pictures, and a broken or hostile peer ends the battle with its
// log line, the lost-opponent alert and a closing message. The screens are
// written as PNG.
#include <gtest/gtest.h>

#include "DGBattleRace.h"
#include "DGDapplegroveAppDelegate.h"
#include "DGFormat.h"
#include "DGMultiplayWaitingScene.h"
#include "DGQuickAlert.h"
#include "DGScriptedGameService.h"
#include "DGSpotStageLayer.h"
#include "DGSpotStageScene.h"
#include "GameKitHelper.h"
#include "OWLabelTTF.h"
#include "OWLocalizedStrings.h"
#include "UIAlertView.h"
#include "OWMenuItem.h"
#include "ow_test_node_rect.h"
#include "stage_battle_fixture.h"
#include "stage_layout_checks.h"

namespace {

using dgtest::le;
using dgtest::StageBattle;

TEST_F(StageBattle, TheMatchStartOpensTheRaceAndTheOpponentsFindsTakePictures) {
    for (OWDeviceKind kind : {OWDeviceKind::Tablet, OWDeviceKind::PhoneHD}) {
        SCOPED_TRACE(kind == OWDeviceKind::Tablet ? "tablet" : "phone-hd");
        ASSERT_TRUE(startBattle(kind));
        DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
        EXPECT_EQ(app->spotStageScene(), director->runningScene());
        // The preparing screen and the race track.
        ASSERT_TRUE(runUntil([&] { return stage()->getChildByTag(DGSpotStageLayer::kTagBigBunny) != nullptr; }));
        step();
        for (int32_t tag : {DGSpotStageLayer::kTagPreparingTitle, DGSpotStageLayer::kTagRaceTrack,
                            DGSpotStageLayer::kTagFinishFlag, DGSpotStageLayer::kTagBattleTitle,
                            DGSpotStageLayer::kTagTinyBunny1, DGSpotStageLayer::kTagRedArrow})
            EXPECT_NE(stage()->getChildByTag(tag), nullptr) << tag;
        steps(0.6f);
        EXPECT_NE(stage()->getChildByTag(DGSpotStageLayer::kTagTinyBunny2), nullptr);
        frame("battle", kind == OWDeviceKind::Tablet ? "preparing-tablet" : "preparing-phonehd");

        // Handshake and the first picture: this side is player 2, play begins
        // on both sides' ready messages, not before the preparing screen's 2 s.
        ASSERT_TRUE(runUntil([&] { return inPlay(); })) << where();
        EXPECT_FALSE(race()->isPlayer1());
        EXPECT_EQ(race()->currentSpotId(), 1);
        const std::vector<int32_t> handshake = {12, 0, 3};
        EXPECT_EQ(service->sentTypes(), handshake);
        // "Go", then the leaves open on the picture.
        ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
        EXPECT_EQ(stage()->getChildByTag(DGSpotStageLayer::kTagBigBunny), nullptr);
        EXPECT_EQ(stage()->getChildByTag(DGSpotStageLayer::kTagPreparingTitle), nullptr);
        EXPECT_EQ(stage()->stageStatus(), kDGStageStatusPlaying);

        // The opponent takes the picture: its bunny runs, the answer goes out,
        // and the next picture follows player 1's spot message.
        OWNode* theirBunny = stage()->getChildByTag(DGSpotStageLayer::kTagTinyBunny1);
        ASSERT_NE(theirBunny, nullptr);
        const float x0 = theirBunny->positionInPixels().x;
        service->deliverAt(service->frame() + 1, le({7}));
        service->deliverAt(service->frame() + 2, le({4, 2, 1}));
        ASSERT_TRUE(runUntil([&] { return race()->currentStageIndex() == 1 && pictureInPlay(); })) << where();
        EXPECT_EQ(race()->opponentCount(), 1);
        EXPECT_EQ(service->sentTypes().back(), 14);
        steps(0.6f);
        EXPECT_GT(theirBunny->positionInPixels().x, x0);
        EXPECT_EQ(race()->currentSpotId(), 2);
        frame("battle", kind == OWDeviceKind::Tablet ? "track-tablet" : "track-phonehd");

        // This side's find, a finger on the picture's difference, goes out as
        // message 7 and its own bunny runs.
        ASSERT_TRUE(inPlay());
        ASSERT_TRUE(tapFirstDifference());
        step();
        EXPECT_EQ(race()->ownCount(), 1);
        EXPECT_EQ(service->sentTypes().back(), 7);
        EXPECT_TRUE(lostAlert().empty());
        // Player 1's spot message brings the next picture, and play opens on it.
        service->deliverAt(service->frame() + 1, le({4, 1, 2}));
        ASSERT_TRUE(runUntil([&] { return race()->currentStageIndex() == 2 && pictureInPlay(); })) << where();
        steps(0.5f);
        EXPECT_FALSE(stage()->isFrozen());
        auto* next = dynamic_cast<DGStageBaseLayer*>(stage()->getChildByTag(stage()->currentLeftSpotLayerTag()));
        ASSERT_NE(next, nullptr);
        EXPECT_TRUE(next->isTouchEnabled());
        TearDown();
        quickAlerts.clear();
    }
}

// The race's top bar on every device: the misses row (its title and icons),
// the race's title and the camera and pause buttons lie whole in the window,
// each clear of the others. On the small phone (480 x 320) "Misses" reads:
// its white letters stand at least 10 pixels from the capital's top to the
// foot of the word.
TEST_F(StageBattle, TheTopBarsWordsStandApartAndReadOnTheSmallPhone) {
    for (auto [kind, device] : {std::pair{OWDeviceKind::Tablet, "tablet"}, std::pair{OWDeviceKind::Phone, "phone"},
                                std::pair{OWDeviceKind::PhoneHD, "phonehd"}}) {
        SCOPED_TRACE(device);
        ASSERT_TRUE(startBattle(kind));
        ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
        OWNode* batch = stage()->getChildByTag(DGSpotStageLayer::kTagBatch);
        ASSERT_NE(batch, nullptr);
        std::vector<std::pair<std::string, OWNode*>> items = {
            {"misses title", stage()->getChildByTag(DGSpotStageLayer::kTagMissesTitle)},
            {"race title", stage()->getChildByTag(DGSpotStageLayer::kTagBattleTitle)}};
        for (int32_t i = 0; i < DGSpotStageLayer::kDGBattleMissLimit; ++i) {
            items.emplace_back("grey miss " + std::to_string(i), batch->getChildByTag(DGSpotStageLayer::kTagMissGrey + i));
            items.emplace_back("red miss " + std::to_string(i), batch->getChildByTag(DGSpotStageLayer::kTagMissColour + i));
        }
        for (int32_t tag : {DGSpotStageLayer::kTagPause, DGSpotStageLayer::kTagCamera}) {
            OWNode* menu = stage()->getChildByTag(tag);
            ASSERT_NE(menu, nullptr) << tag;
            for (OWNode* item : owEach<OWNode>(menu->children())) items.emplace_back("button " + std::to_string(tag), item);
        }
        // What each draws, in the stage's layout pixels.
        OWNode* layout = stage();
        const dgtest::LayoutBox window = dgtest::windowBox(layout);
        std::vector<dgtest::LayoutBox> boxes;
        for (const auto& [name, node] : items) {
            ASSERT_NE(node, nullptr) << name;
            auto* sprite = dynamic_cast<OWSprite*>(node);
            boxes.push_back(sprite && !dynamic_cast<OWMenuItem*>(node) ? dgtest::drawnBox(layout, sprite)
                                                                        : dgtest::contentBox(layout, node));
        }
        for (size_t a = 0; a < items.size(); ++a) {
            EXPECT_TRUE(window.holds(boxes[a])) << items[a].first << " " << boxes[a] << " cut by the window " << window;
            for (size_t b = a + 1; b < items.size(); ++b) {
                // A miss's grey and red icons share their place.
                const std::string& n = items[a].first;
                const std::string& m = items[b].first;
                if (n.find("miss ") != std::string::npos && m.find("miss ") != std::string::npos && n.back() == m.back())
                    continue;
                // (Antialiased edges may touch.)
                auto inner = [](const dgtest::LayoutBox& x) {
                    return dgtest::LayoutBox{x.x0 + 0.5f, x.y0 + 0.5f, x.x1 - 0.5f, x.y1 - 0.5f};
                };
                EXPECT_FALSE(inner(boxes[a]).meets(inner(boxes[b]))) << n << " " << boxes[a] << " over " << m << " " << boxes[b];
            }
        }
        frame("battle", std::string("top-bar-") + device);
        if (kind == OWDeviceKind::Phone) {
            const CGSize win = director->winSize();
            // The white of the letters, row by row, inside the title's box.
            director->drawScene();
            const int w = static_cast<int>(win.width), h = static_cast<int>(win.height);
            std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
            glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            const CGRect r = owtest::worldRect(items[0].second);
            int top = -1, foot = -1;
            for (int y = std::max(0, static_cast<int>(r.origin.y)); y < std::min(h, static_cast<int>(r.origin.y + r.size.height) + 1); ++y)
                for (int x = std::max(0, static_cast<int>(r.origin.x)); x < std::min(w, static_cast<int>(r.origin.x + r.size.width) + 1); ++x) {
                    const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
                    if (p[0] > 225 && p[1] > 225 && p[2] > 225) {
                        if (foot < 0) foot = y;
                        top = y;
                        break;
                    }
                }
            ASSERT_GE(foot, 0) << "no letters in the misses title";
            EXPECT_GE(top - foot + 1, 10) << "\"Misses\" stands " << top - foot + 1 << " pixels tall";
        }
        TearDown();
        quickAlerts.clear();
    }
}

TEST_F(StageBattle, BrokenOrHostileMessagesCloseTheBattleWithTheLostOpponentAlert) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"too short", {7, 0}, "battle: 2 bytes, too short for a message type"},
        {"spot for another picture", le({4, 1, 3}), "battle: spot for stage index 3, expected 1"},
        {"disrupt kind", le({13, 7}), "battle: disrupt kind 7 outside 0..2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(startBattle(OWDeviceKind::Tablet));
        ASSERT_TRUE(runUntil([&] { return inPlay(); })) << where();
        testing::internal::CaptureStderr();
        service->deliverAt(service->frame() + 1, c.bytes);
        steps(0.1f);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_EQ(lostAlert(), expectedLostAlert());
        EXPECT_EQ(service->sentTypes().back(), 11);
        EXPECT_EQ(DGDapplegroveAppDelegate::get()->spotStageScene(), nullptr);
        // Later messages reach nothing and change nothing.
        const size_t sends = service->sent().size();
        service->deliverAt(service->frame() + 1, le({7}));
        steps(0.2f);
        EXPECT_EQ(service->sent().size(), sends);
        // The alert's answer leads back to the two-player menu.
        for (UIAlertView* a : UIAlertView::visibleAlerts())
            if (a->tag() == 2) a->pressButton(0);
        steps(1.5f);
        EXPECT_EQ(director->runningScene()->className(), "DGMultiplayerScene");
        TearDown();
        quickAlerts.clear();
    }
}

TEST_F(StageBattle, APeerThatLeavesOrDisconnectsEndsTheBattleOnce) {
    for (bool platformDisconnect : {false, true}) {
        SCOPED_TRACE(platformDisconnect ? "the platform's disconnect" : "message 11");
        ASSERT_TRUE(startBattle(OWDeviceKind::Tablet));
        ASSERT_TRUE(runUntil([&] { return inPlay(); })) << where();
        if (platformDisconnect)
            service->disconnectAt(service->frame() + 1);
        else
            service->deliverAt(service->frame() + 1, le({11}));
        steps(0.2f);
        EXPECT_EQ(lostAlert(), expectedLostAlert());
        EXPECT_TRUE(race()->lostOpponent());
        EXPECT_TRUE(quickAlerts.empty()) << quickAlerts.front();
        TearDown();
        quickAlerts.clear();
    }
}

TEST_F(StageBattle, AFailedSendShowsTheMatchEndedAlertAndEndsTheMatch) {
    ASSERT_TRUE(startBattle(OWDeviceKind::Tablet));
    ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
    service->setSendsFail(true);
    stage()->battleOnlineSpotFound();
    ASSERT_EQ(quickAlerts.size(), 1u);
    EXPECT_EQ(quickAlerts[0], OWLocalizedString("BattleOver") + "|" + OWLocalizedString("MatchEnded"));
    EXPECT_EQ(GameKitHelper::sharedGameKitHelper()->currentMatch(), nullptr);
    EXPECT_TRUE(service->matchDisconnected());
}

TEST_F(StageBattle, TheResultShowsBothNamesAndTheTally) {
    for (OWDeviceKind kind : {OWDeviceKind::Tablet, OWDeviceKind::PhoneHD}) {
        SCOPED_TRACE(kind == OWDeviceKind::Tablet ? "tablet" : "phone-hd");
        ASSERT_TRUE(startBattle(kind, kDGBattleWinningCount));
        ASSERT_TRUE(runUntil([&] { return inPlay(); })) << where();
        // The opponent wins 15 pictures in a row.
        ASSERT_TRUE(opponentWinsBattle()) << where();
        steps(0.5f);
        EXPECT_FALSE(stage()->isBattleOnlineWin());
        EXPECT_EQ(stage()->stageStatus(), kDGStageStatusFailed);
        EXPECT_EQ(stage()->battleLosses(), 1);
        EXPECT_EQ(stage()->battleWins(), 0);
        auto* own = dynamic_cast<OWLabelTTF*>(stage()->getChildByTag(DGSpotStageLayer::kTagResultOwnName));
        auto* other = dynamic_cast<OWLabelTTF*>(stage()->getChildByTag(DGSpotStageLayer::kTagResultOpponentName));
        ASSERT_NE(own, nullptr);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(own->string(), DGScriptedGameService::kLocalAlias);
        EXPECT_EQ(other->string(), DGScriptedGameService::kOpponentAlias);
        EXPECT_NE(stage()->getChildByTag(DGSpotStageLayer::kTagResultYouLose), nullptr);
        // The result stands on the closed leaves, not on an empty stage.
        for (int32_t i = 0; i < 4; ++i) {
            OWNode* leaf = stage()->getChildByTag(DGSpotStageLayer::kTagLeafFirst + i);
            ASSERT_NE(leaf, nullptr) << i;
            EXPECT_TRUE(leaf->visible()) << i;
            EXPECT_FLOAT_EQ(leaf->rotation(), 0.0f) << i;
        }
        frame("battle", kind == OWDeviceKind::Tablet ? "result-tablet" : "result-phonehd");
        // A second battle over after the end is ignored.
        service->deliverAt(service->frame() + 1, le({8}));
        steps(0.1f);
        EXPECT_EQ(stage()->battleLosses(), 1);
        TearDown();
        quickAlerts.clear();
    }
}

TEST_F(StageBattle, AMatchOverARunningStagePassesThroughTheWaitingScene) {
    ASSERT_TRUE(startBattle(OWDeviceKind::Tablet));
    ASSERT_TRUE(runUntil([&] { return inPlay(); })) << where();
    // A new match while this battle runs: the stage goes, the waiting scene
    // waits for it, and a new battle opens.
    service->startMatch();
    service->deliverAt(1, le({12}));
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    EXPECT_TRUE(app->isSpotStageEnterSpotStage());
    EXPECT_EQ(app->spotStageScene(), nullptr);
    ASSERT_TRUE(runUntil([&] { return dynamic_cast<DGMultiplayWaitingScene*>(director->runningScene()) != nullptr; }, 3));
    ASSERT_TRUE(runUntil([&] {
        // The old scene was forgotten at the match start; the new one is registered.
        auto* s = dynamic_cast<DGSpotStageScene*>(director->runningScene());
        return s && s == app->spotStageScene();
    }, 3));
    EXPECT_FALSE(app->isSpotStageEnterSpotStage());
    EXPECT_EQ(app->spotStageScene(), director->runningScene());
    // The old battle did not end the new match.
    EXPECT_NE(GameKitHelper::sharedGameKitHelper()->currentMatch(), nullptr);
    EXPECT_FALSE(service->matchDisconnected());
    ASSERT_TRUE(runUntil([&] { return inPlay(); })) << where();
}

TEST_F(StageBattle, TheWaitingSceneGivesUpOnAStageThatNeverGoes) {
    ASSERT_TRUE(launchForStage(OWDeviceKind::Tablet));
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    app->setIsSpotStageEnterSpotStage(true);
    runScene(DGMultiplayWaitingScene::node());
    steps(DGMultiplayWaitingLayer::kTimeout - 0.5f);
    EXPECT_NE(dynamic_cast<DGMultiplayWaitingScene*>(director->runningScene()), nullptr);
    testing::internal::CaptureStderr();
    steps(1.0f);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("waiting scene: the old stage has not gone"), std::string::npos) << log;
    EXPECT_FALSE(app->isSpotStageEnterSpotStage());
    steps(1.5f);
    EXPECT_NE(dynamic_cast<DGSpotStageScene*>(director->runningScene()), nullptr);
    EXPECT_EQ(app->spotStageScene(), director->runningScene());
}

TEST_F(StageBattle, TheConnectingDialogCountsDownAndGoesAndAMatchStartStopsIt) {
    ASSERT_TRUE(launchForStage(OWDeviceKind::Tablet));
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    OWNode* layer = director->runningScene()->getChildByTag(1);
    ASSERT_NE(layer, nullptr);
    const int32_t tag = DGDapplegroveAppDelegate::kConnectingDialogTag;
    // The matchmaker's dialog, then a second request that replaces it.
    app->displayConnectingGameCenterWithWaitingTime(0, OWLocalizedString("ConnectingGameCenter"), false);
    ASSERT_NE(layer->getChildByTag(tag), nullptr);
    app->displayConnectingGameCenterWithWaitingTime(15, OWLocalizedString("WaitingForPlayer"), true);
    int dialogs = 0;
    for (size_t i = 0; i < layer->children()->count(); ++i)
        dialogs += dynamic_cast<OWNode*>(layer->children()->objectAtIndex(i))->tag() == tag;
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(dynamic_cast<OWLayer*>(layer)->isTouchEnabled());
    auto text = [&] {
        OWNode* frame = layer->getChildByTag(tag);
        if (!frame || !frame->children() || frame->children()->count() == 0) return std::string();
        auto* label = dynamic_cast<OWLabelTTF*>(frame->children()->objectAtIndex(0));
        return label ? label->string() : std::string();
    };
    EXPECT_EQ(text(), DGFormat::formatOr(OWLocalizedString("WaitingForPlayer"), {15}, "?"));
    steps(1.1f);  // the platform timer's first tick, one second on
    EXPECT_EQ(text(), DGFormat::formatOr(OWLocalizedString("WaitingForPlayer"), {14}, "?"));
    steps(13.0f);
    EXPECT_EQ(app->connectingDialogCount(), 1);
    EXPECT_NE(layer->getChildByTag(tag), nullptr);
    steps(1.5f);
    EXPECT_EQ(layer->getChildByTag(tag), nullptr);
    EXPECT_TRUE(dynamic_cast<OWLayer*>(layer)->isTouchEnabled());

    // A match start during a countdown stops it.
    app->displayConnectingGameCenterWithWaitingTime(15, OWLocalizedString("WaitingForPlayer"), true);
    steps(2.0f);
    GameKitHelper::resetSharedInstance(std::make_unique<DGScriptedGameService>());
    GameKitHelper::sharedGameKitHelper()->setDelegate(app);
    DGScriptedGameService::current()->startMatch();
    EXPECT_FALSE(app->connectingDialogCounting());
    const int32_t count = app->connectingDialogCount();
    steps(2.0f);
    EXPECT_EQ(app->connectingDialogCount(), count);
}

TEST_F(StageBattle, MatchDataAndALostOpponentReachOnlyTheBattle) {
    ASSERT_TRUE(launchForStage(OWDeviceKind::Tablet));
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    // A Classic level is being played.
    DGSpotStageScene* classic = DGSpotStageScene::initWithLevelIndex(1, kDGPlayTypeClassic);
    ASSERT_NE(classic, nullptr);
    runScene(classic);
    steps(0.5f);
    app->onPlayerDisconnected("someone");
    app->onReceivedData({1}, "someone");           // shorter than a type: no battle reads it
    app->onReceivedData(le({7}), "someone");
    steps(0.2f);
    EXPECT_EQ(director->runningScene(), classic);
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    EXPECT_EQ(app->spotStageScene(), nullptr);
    // The opponent's stage-started mark is kept for a battle made later.
    EXPECT_FALSE(app->isOtherSpotStageSceneStarted());
    app->onReceivedData(le({12}), "someone");
    EXPECT_TRUE(app->isOtherSpotStageSceneStarted());
    app->setSpotStageSceneUnvailbe();
    EXPECT_FALSE(app->isOtherSpotStageSceneStarted());
}

}  // namespace
