// A level package spoilt on disk (empty, cut short, overwritten with noise)
// in every play type: the player reads the game's error alert, as for a
// missing package, once, and is taken back to where the play type starts;
// the log holds no raw bytes of the package. In a race the side with the
// spoilt package also closes the battle, so the opponent is told it ended.
// A match started over a stage while a package of its fails to load opens
// the race with no error over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DGSceneRegistry.h"
#include "stage_battle_fixture.h"

namespace {

class DamagedPackage : public dgtest::StageBattle {
protected:
    static constexpr Damage kDamages[] = {Damage::Empty, Damage::Truncated, Damage::Noise};

    // Runs until the running scene is `name` (at most `seconds`).
    bool reachScene(const std::string& name, float seconds = 5) {
        return runUntil(
            [&] { return director->runningScene() && director->runningScene()->className() == name; }, seconds);
    }
    // A log line of the loader or the stage may only hold printable text,
    // and no line runs on without bound.
    static void expectPrintableLog(const std::string& log) {
        size_t line = 0;
        for (unsigned char c : log) {
            if (c == '\n') {
                line = 0;
                continue;
            }
            ++line;
            ASSERT_TRUE(c >= 0x20 && c <= 0x7e) << "byte " << int(c) << " in the log:\n" << log;
            ASSERT_LT(line, 400u) << log;
        }
    }
};

const std::string kGameError = "Game Error|Cannot find spot game data";

TEST_F(DamagedPackage, EveryPlayTypeTellsThePlayerAndGoesBackWhereItStarts) {
    struct Case {
        const char* what;
        int32_t level, type;
        const char* back;
    };
    const Case cases[] = {
        {"Classic, first land", 1, kDGPlayTypeClassic, kDGSceneFirstLand},
        {"Classic, second land", 10, kDGPlayTypeClassic, kDGSceneSecondLand},
        {"Zen", 2, kDGPlayTypeZen, kDGSceneZenAndBossMenu},
        {"Boss", 4, kDGPlayTypeBoss, kDGSceneZenAndBossMenu},
        {"Time Spot", 0, kDGPlayTypeTimeSpot, kDGSceneFirstLand},
        {"Time Bomb", 0, kDGPlayTypeTimeBomb, kDGSceneFirstLand},
        {"Endless", 1, kDGPlayTypeEndless, kDGSceneEndlessMenu},
    };
    ASSERT_TRUE(launchForStage(OWDeviceKind::Tablet));
    dgSetQuickAlertPresenter([this](const std::string& t, const std::string& m, const std::string&) {
        quickAlerts.push_back(t + "|" + m);
    });
    for (Damage damage : kDamages) {
        damageEveryPackage(damage);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + damageName(damage));
            quickAlerts.clear();
            testing::internal::CaptureStderr();
            const bool opened = openStage(c.level, c.type) != nullptr;
            const bool back = opened && reachScene(c.back);
            const std::string log = testing::internal::GetCapturedStderr();
            ASSERT_TRUE(opened);
            EXPECT_TRUE(back) << director->runningScene()->className();
            EXPECT_EQ(quickAlerts, std::vector<std::string>{kGameError});
            EXPECT_NE(log.find("invalid package"), std::string::npos) << log;
            expectPrintableLog(log);
            // It stays there: nothing else asked for a scene meanwhile.
            steps(1.5f);
            EXPECT_EQ(director->runningScene()->className(), c.back);
            EXPECT_EQ(quickAlerts.size(), 1u);
        }
    }
}

TEST_F(DamagedPackage, TheRaceTellsThisPlayerAndTheOpponentThatTheBattleEnded) {
    for (Damage damage : kDamages) {
        SCOPED_TRACE(damageName(damage));
        quickAlerts.clear();
        ASSERT_TRUE(prepareBattle(OWDeviceKind::Tablet));
        for (int n = 1; n <= 3; ++n) writeDamagedPackage(n, damage);
        service->startMatch();
        ASSERT_TRUE(reachScene(kDGSceneMultiplayer, 6)) << where();
        steps(1.5f);
        EXPECT_EQ(director->runningScene()->className(), kDGSceneMultiplayer);
        // This player reads the error, and no word of an opponent who left:
        // it was this side that could not play.
        EXPECT_EQ(quickAlerts, std::vector<std::string>{kGameError});
        EXPECT_EQ(lostAlert(), "");
        // The opponent is told this side closed the battle (it reads that
        // its opponent has left, which is so).
        const std::vector<int32_t> sent = service->sentTypes();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), int32_t(DGBattleMessageType::CloseCurrentBattle)), 1);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), int32_t(DGBattleMessageType::GameActive)), 0)
            << "never ready to play";
    }
}

// The race's way back to the two-player menu taken while a spoilt package
// loads: the load's failure answers under the fade and changes nothing, so
// no error alert comes over the player's choice.
TEST_F(DamagedPackage, BackToTheTwoPlayerMenuDuringADamagedLoadShowsNoError) {
    ASSERT_TRUE(startBattle(OWDeviceKind::Tablet));
    ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
    quickAlerts.clear();
    const std::string spoilt = writeDamagedPackage(9, Damage::Noise);
    stage()->loadStageRes(spoilt, static_cast<OWSelectorCallFunc>(&DGSpotStageLayer::loadStageResAsyncCallback));
    stage()->backToMenuAtBattleOverSelectedCallback(nullptr);
    ASSERT_TRUE(reachScene(kDGSceneMultiplayer)) << where();
    steps(1.5f);
    EXPECT_EQ(director->runningScene()->className(), kDGSceneMultiplayer);
    EXPECT_EQ(quickAlerts, std::vector<std::string>{});
}

// A match accepted while a Classic level plays and a package of its loads,
// spoilt or missing: the stage leaves for the race through its own way out,
// so the load's failure answering under the fade changes nothing. No error
// comes over the match (neither the stage's nor the loader's), the race
// opens through the waiting scene, its stage tells the opponent it has
// started, draws for the roles and says when it is ready, and the match
// stays open.
TEST_F(DamagedPackage, AMatchStartedWhileAPackageFailsToLoadOpensTheRace) {
    const char* const kinds[] = {"spoilt", "missing"};
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        quickAlerts.clear();
        ASSERT_TRUE(prepareBattle(OWDeviceKind::Tablet));
        ASSERT_NE(openStage(3, kDGPlayTypeClassic), nullptr);
        ASSERT_TRUE(runUntil([&] { return stage() && stage()->stageStatus() == kDGStageStatusPlaying; }));
        const std::string package = std::string(kind) == "spoilt" ? writeDamagedPackage(9, Damage::Noise)
                                                                   : "/LevelPackage/Level/DG9999.dat";
        // The load answers on the next frame, under the fade to the waiting scene.
        stage()->loadStageRes(package, static_cast<OWSelectorCallFunc>(&DGSpotStageLayer::loadLevelResAsyncCallback));
        service->startMatch();
        ASSERT_TRUE(runUntil([&] { return inPlay(); }, 8)) << where() << ", on " << director->runningScene()->className();
        EXPECT_EQ(quickAlerts, std::vector<std::string>{});
        EXPECT_EQ(lostAlert(), "");
        const std::vector<int32_t> sent = service->sentTypes();
        for (DGBattleMessageType t : {DGBattleMessageType::SpotSceneStarted, DGBattleMessageType::RandomNumber,
                                      DGBattleMessageType::GameActive})
            EXPECT_EQ(std::count(sent.begin(), sent.end(), int32_t(t)), 1) << int32_t(t);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), int32_t(DGBattleMessageType::CloseCurrentBattle)), 0);
        EXPECT_FALSE(service->matchDisconnected());
        EXPECT_NE(GameKitHelper::sharedGameKitHelper()->currentMatch(), nullptr);
        EXPECT_EQ(DGDapplegroveAppDelegate::get()->spotStageScene(), director->runningScene());
        TearDown();
    }
}

}  // namespace
