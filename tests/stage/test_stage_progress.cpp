// Saving a Classic level's progress, best scores, stars, unlocks and the
// achievements, checked in the profile file as it lands on disk and in what
// reaches the game service.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../gamecenter/gk_test_support.h"
#include "../shell/profile_file_reader.h"
#include "DGDapplegroveAppDelegate.h"
#include "DGEmbeddedGameService.h"
#include "DGQuickAlert.h"
#include "DGStageHost.h"
#include "DGStageProgress.h"
#include "DGStageScoring.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "GameKitHelper.h"
#include "OWApplication.h"
#include "OWArray.h"
#include "OWUserDefaults.h"

namespace {

// Short aliases for the two end-of-level statuses that the case tables and the end() helper use
// most.
constexpr int32_t kPassed = kDGStageStatusPassed;
constexpr int32_t kFailed = kDGStageStatusFailed;

// Writes down what reaches the service, in order.
class FakeService : public DGStageGameService {
public:
    // Drives isAuthenticated(). The tests that expect a "resubmit" entry set it to true, and a
    // test left signed out expects none.
    bool signedIn = false;
    // Each call becomes one string. Percentages go through std::to_string, which prints six
    // decimals, so expected entries read like "150.000000".
    std::vector<std::string> calls;

    bool isAuthenticated() const override { return signedIn; }
    void submitScore(int64_t score, const std::string& category) override {
        calls.push_back("submit " + std::to_string(score) + " " + category);
    }
    void reportAchievement(const std::string& identifier, float percent) override {
        calls.push_back(identifier + " " + std::to_string(percent));
    }
    void checkUnsubmitScore() override { calls.push_back("resubmit"); }
    // Linear search for an exact entry, ignoring order. It is used where only presence matters;
    // tests that care about order compare the whole calls vector instead.
    bool saw(const std::string& call) const {
        for (const auto& c : calls)
            if (c == call) return true;
        return false;
    }
};

// Every test gets a library folder of its own and a new profile.
class StageProgress : public ::testing::Test {
protected:
    // Each test gets a folder named after itself, and XDG_CONFIG_HOME is pointed into it before
    // the defaults are reset, so the reloaded defaults and the profile docs start empty. The
    // save-failure notice is reset as well, because the failed-save test expects exactly one
    // alert.
    void SetUp() override {
        const std::string dir = gkFreshDataFolder(
            std::string("stage-progress-") + ::testing::UnitTest::GetInstance()->current_test_info()->name(), false);
        ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        OWUserDefaults::resetStandardUserDefaults();
        DGStageProgress::resetSaveFailureNotice();
        // adopt takes ownership of the returned array. doc is a borrowed pointer to its first
        // element and stays valid only while docs holds it.
        docs = OWRef<OWArray>::adopt(DGUserProfileDoc::loadUserProfileDocs());
        doc = static_cast<DGUserProfileDoc*>(docs->objectAtIndex(0));
        ASSERT_NE(doc->data(), nullptr);
        // The callback counts significant events for the time-spot test. progress is declared
        // last, so it is destroyed before the service and the counter it refers to.
        progress = std::make_unique<DGStageProgress>(doc, &service, [this] { ++significantEvents; });
    }
    // Clears the presenter because the failed-save test installs a lambda that captures a local
    // vector by reference, which would dangle after that test ends.
    void TearDown() override { dgSetQuickAlertPresenter(nullptr); }

    DGUserProfileData* profile() const { return doc->data(); }
    // Rereads the profile from disk on every call, so each check sees what was written rather than
    // the in-memory profile.
    dgtest::ProfileFile file() const { return dgtest::readProfileFile(DGUserProfileDoc::profilePath()); }

    // A Classic level's end as the stage runs it: the progress at the end,
    // then the scores on the panel with the final score.
    DGStageProgressFields end(int32_t level, int32_t status, int32_t finalScore, int32_t stars) {
        // Levels 1 to 8 belong to world type 1 and higher levels to type 2; for example, level 10
        // gives 2. Progress is saved first, then the final score is set and the scores are saved.
        // The returned fields carry the display flags that both calls set.
        DGStageProgressFields f;
        f.gameWorldType = level <= 8 ? 1 : 2;
        f.currentLevelIndex = level;
        f.stageStatus = status;
        progress->saveGameProgress(f);
        f.currentLevelCarrotScore = finalScore;
        progress->saveGameScores(f, stars);
        return f;
    }

    // Owns the profile array and keeps doc alive for the whole test.
    OWRef<OWArray> docs;
    DGUserProfileDoc* doc = nullptr;
    // Declared before progress, which holds its address.
    FakeService service;
    int significantEvents = 0;
    std::unique_ptr<DGStageProgress> progress;
};

}  // namespace

TEST_F(StageProgress, ProgressIsSavedByTheStageStatus) {
    // Level 2 holds a saved game: stage 1, 700 carrots, 300 s, 2 hints.
    profile()->setLevelUnlockStatus(2);
    // The saved game is stage 1, score 700, time 300 and hints 2, with the boss flag off. Level 2
    // is unlocked first so the entry has a level to belong to.
    profile()->setProgressAtLevel(2, 1, 700, 300, 2, false);
    // Every case below expects this value to survive; only the replay at the end resets it to -1.
    profile()->setLastBossLayerIndex(4, 2);
    // Each row pairs a stage status and model status with the stage, score, time, hints and boss
    // flag that must reach the file.
    const struct {
        const char* what;
        int32_t status;
        int32_t modelStatus;
        // stage, score, time, hints as the file must hold them
        int32_t stage, score, time, hints;
        bool boss;
    } cases[] = {
        {"between pictures", 1, 1, 3, 1500, 250, 1, false},
        {"on the way to the boss", 5, 2, 3, 1500, 250, 1, true},
        {"playing keeps the stored score and hints", 3, 1, 3, 700, 250, 2, false},
        {"paused", 4, 2, 3, 700, 250, 2, true},
        {"failed", kFailed, 1, 3, 700, 250, 2, false},
        {"passed clears it", kPassed, 1, -1, 0, 0, -1, false},
    };
    for (const auto& c : cases) {
        // Reseeds the saved game on each pass, so every row starts from the same 700/300/2 state
        // and not from the previous row's result.
        profile()->setProgressAtLevel(2, 1, 700, 300, 2, false);
        DGStageProgressFields f;
        f.currentLevelIndex = 2;
        f.stageStatus = c.status;
        f.gameModelStatus = c.modelStatus;
        f.currentStageIndex = 3;
        f.currentLevelCarrotScore = 1500;
        f.timeLeft = 250;
        f.hintLeft = 1;
        // The fields hold stage 3, score 1500, time 250 and hints 1. Status 1 stores all four.
        // Status 3 keeps the stored 700 and 2 but takes the new stage and time. A pass clears the
        // entry to -1, 0, 0 and -1.
        progress->saveGameProgress(f);
        const dgtest::ProfileFile saved = file();
        EXPECT_EQ(saved.stageProgress(2), c.stage) << c.what;
        EXPECT_EQ(saved.scoreProgress(2), c.score) << c.what;
        EXPECT_EQ(saved.remainingTime(2), c.time) << c.what;
        EXPECT_EQ(saved.remainingHints(2), c.hints) << c.what;
        // The entry at 48+24 is nonzero exactly when the row expects the boss flag; level 4's
        // matching entry is read at 3*48+24 further down.
        EXPECT_EQ(saved.levels.at(48 + 24) != 0, c.boss) << c.what;
        EXPECT_EQ(saved.lastBossLayerIndex(2), 4) << c.what;
    }

    // A replay from the start clears the level and forgets its mini-game.
    DGStageProgressFields f;
    f.currentLevelIndex = 2;
    // Status 8 is the replay from the start. Besides writing the file, saveGameProgress rewrites
    // the caller's fields, as the following checks show: model status 1, and stage, score and time
    // all 0.
    f.stageStatus = 8;
    f.gameModelStatus = 2;
    f.currentStageIndex = 4;
    f.currentLevelCarrotScore = 900;
    f.timeLeft = 80;
    progress->saveGameProgress(f);
    EXPECT_EQ(f.gameModelStatus, 1);
    EXPECT_EQ(f.currentStageIndex, 0);
    EXPECT_EQ(f.currentLevelCarrotScore, 0);
    EXPECT_EQ(f.timeLeft, 0);
    const dgtest::ProfileFile saved = file();
    EXPECT_EQ(saved.stageProgress(2), 0);
    EXPECT_EQ(saved.scoreProgress(2), 0);
    EXPECT_EQ(saved.remainingTime(2), 0);
    EXPECT_EQ(saved.remainingHints(2), -1);
    EXPECT_EQ(saved.lastBossLayerIndex(2), -1);
    // None of the writes above failed.
    EXPECT_EQ(progress->failedSaves(), 0);
}

TEST_F(StageProgress, APassUnlocksTheNextLevelAndTheLevelsSpotsOnce) {
    // The first pass of level 1 with 4200 points and 2 stars shows a new record and opens level
    // 1's zen and boss spots. It unlocks level 2 but not level 3, moves the arrow to 2, and leaves
    // level 2 with no saved game (-1).
    DGStageProgressFields f = end(1, kPassed, 4200, 2);
    EXPECT_TRUE(f.isDisplayNewRecord);
    EXPECT_TRUE(f.isDisplayZenSpotUnlock);
    EXPECT_TRUE(f.isDisplayBossSpotUnlock);
    EXPECT_FALSE(f.isDisplayFantasyValleyUnlock);
    dgtest::ProfileFile saved = file();
    EXPECT_FALSE(saved.locked(2));
    EXPECT_TRUE(saved.locked(3));
    EXPECT_EQ(saved.stars(1), 2);
    EXPECT_EQ(saved.bestScore(1), 4200);
    EXPECT_FALSE(saved.zenLocked(1));
    EXPECT_FALSE(saved.bossLocked(1));
    EXPECT_EQ(saved.integer("MCArrowIndex"), 2);
    EXPECT_EQ(saved.stageProgress(2), -1);

    // Again, worse: nothing new.
    service.calls.clear();
    f = end(1, kPassed, 4000, 1);
    EXPECT_FALSE(f.isDisplayNewRecord);
    EXPECT_FALSE(f.isDisplayZenSpotUnlock);
    EXPECT_FALSE(f.isDisplayBossSpotUnlock);
    EXPECT_TRUE(service.calls.empty());
    saved = file();
    EXPECT_EQ(saved.stars(1), 2);
    EXPECT_EQ(saved.bestScore(1), 4200);

    // The second land opens its next level but has no spots.
    profile()->setLevelUnlockStatus(10);
    f = end(10, kPassed, 3000, 3);
    EXPECT_FALSE(f.isDisplayZenSpotUnlock);
    EXPECT_FALSE(file().locked(11));
    // The last level opens nothing further.
    profile()->setLevelUnlockStatus(16);
    f = end(16, kPassed, 3000, 3);
    EXPECT_EQ(file().stars(16), 3);
}

TEST_F(StageProgress, TimeSpotOpensOnTheFirstPassOfLevelFour) {
    // Levels 2 to 4 are unlocked so that level 4 is playable.
    for (int32_t level = 2; level <= 4; ++level) profile()->setLevelUnlockStatus(level);
    // The first pass of level 4 flags the time spot as newly opened, fires the significant-event
    // callback once and clears MCIsTimeSpotLock. A second pass does neither.
    DGStageProgressFields f = end(4, kPassed, 3000, 1);
    EXPECT_TRUE(f.isTimeSpotFirstUnlocked);
    EXPECT_EQ(significantEvents, 1);
    EXPECT_FALSE(file().flag("MCIsTimeSpotLock"));
    f = end(4, kPassed, 3000, 1);
    EXPECT_FALSE(f.isTimeSpotFirstUnlocked);
    EXPECT_EQ(significantEvents, 1);
    // Other levels never open it.
    profile()->setIsTimeSpotLock(true);
    f = end(3, kPassed, 3000, 1);
    EXPECT_FALSE(f.isTimeSpotFirstUnlocked);
    EXPECT_TRUE(file().flag("MCIsTimeSpotLock"));
}

TEST_F(StageProgress, TheFirstLandsLastLevelOpensEndlessAndTheSecondLand) {
    for (int32_t level = 2; level <= 8; ++level) profile()->setLevelUnlockStatus(level);
    // The first pass of level 8 clears the endless-spot lock, sets the arrow to -1 and unlocks
    // level 9 directly, so the star-based unlock flag stays false. isNormalAllMissionsCompleted is
    // false on this pass and true on the repeat pass.
    DGStageProgressFields f = end(8, kPassed, 5000, 1);
    EXPECT_FALSE(f.isNormalAllMissionsCompleted);
    EXPECT_FALSE(f.isDisplayFantasyValleyUnlock);  // opened as the next level, not by stars
    dgtest::ProfileFile saved = file();
    EXPECT_FALSE(saved.flag("MCIsEndlessSpotLock"));
    EXPECT_EQ(saved.integer("MCArrowIndex"), -1);
    EXPECT_FALSE(saved.locked(9));

    f = end(8, kPassed, 5000, 1);
    EXPECT_TRUE(f.isNormalAllMissionsCompleted);
    EXPECT_EQ(file().integer("MCArrowIndex"), -1);
}

TEST_F(StageProgress, TwelveStarsOfTheFirstLandOpenTheSecond) {
    // Five levels at 2 stars each make 10; lowering level 3 to 1 makes 9.
    for (int32_t level = 1; level <= 5; ++level) {
        profile()->setLevelUnlockStatus(level);
        profile()->setStarCountAtLevel(level, 2);  // 10 stars
    }
    profile()->setStarCountAtLevel(3, 1);  // 9 stars, level 3 improves to 3
    service.signedIn = true;
    // Raising level 3 from 1 to 3 stars gives 11, which leaves level 9 locked. Raising level 4
    // from 2 to 3 gives 12, which opens it and sets the display flag.
    DGStageProgressFields f = end(3, kPassed, 3000, 3);
    EXPECT_FALSE(f.isDisplayFantasyValleyUnlock);  // 11 stars
    EXPECT_TRUE(file().locked(9));
    f = end(4, kPassed, 3000, 3);  // 12 stars
    EXPECT_TRUE(f.isDisplayFantasyValleyUnlock);
    EXPECT_FALSE(file().locked(9));
    // Being signed in, the star achievements are reported. At 12 stars they read 150 and 50,
    // showing that percentages are sent above 100.
    EXPECT_TRUE(service.saw("Dapplegrove_StarGatherer 150.000000"));
    EXPECT_TRUE(service.saw("Dapplegrove_StarImpossible 50.000000"));
}

TEST_F(StageProgress, AFailStillSetsTheBestButUnlocksNothing) {
    // Sets a best of 1000 for level 1.
    profile()->setScoreWith(1000, 1);
    service.signedIn = true;
    // A failed run of 2500 beats 1000, so it shows a record and is stored as the best. Stars stay
    // at -1, level 2 stays locked and the zen spot stays closed.
    DGStageProgressFields f = end(1, kFailed, 2500, 3);
    EXPECT_TRUE(f.isDisplayNewRecord);
    EXPECT_FALSE(f.isDisplayZenSpotUnlock);
    const dgtest::ProfileFile saved = file();
    EXPECT_EQ(saved.bestScore(1), 2500);
    EXPECT_EQ(saved.stars(1), -1);
    EXPECT_TRUE(saved.locked(2));
    EXPECT_TRUE(saved.zenLocked(1));
    // The resubmission first, then the total, then the carrot achievements.
    const std::vector<std::string> expected = {
        "resubmit",
        "submit 2500 Dapplegrove_Classic_Leaderboard",
        "Dapplegrove_ClassCarrot 12.500000",
        "Dapplegrove_BronzeCarrot 6.250000",
        "Dapplegrove_SilverCarrot 4.166667",
        "Dapplegrove_GoldCarrot 3.125000",
        "Dapplegrove_DiamondCarrot 2.500000",
    };
    // With only level 1 open, the total sent equals its best, 2500. The carrot percentages
    // correspond to thresholds of 20000, 40000, 60000, 80000 and 100000; for example, 2500/20000
    // gives 12.5.
    EXPECT_EQ(service.calls, expected);
}

TEST_F(StageProgress, TheLeaderboardTotalCountsOnlyOpenLevels) {
    // Level 3 has a best of 900 but stays locked, so it is left out of the total.
    profile()->setScoreWith(900, 3);  // locked: not in the total
    profile()->setLevelUnlockStatus(2);
    profile()->setScoreWith(1100, 2);
    // 2000 from level 1 plus 1100 from the open level 2 gives 3100. The submission is made while
    // signed out, but the resubmission check is not.
    end(1, kPassed, 2000, 1);
    EXPECT_FALSE(service.saw("resubmit"));  // not signed in
    EXPECT_TRUE(service.saw("submit 3100 Dapplegrove_Classic_Leaderboard"));
}

TEST_F(StageProgress, AReplayedLevelKeepsTheGameSavedInTheNextOne) {
    for (int32_t level = 2; level <= 4; ++level) profile()->setLevelUnlockStatus(level);
    // Level 4 holds a game saved in its boss stage, and level 5 starts with a best of -1.
    profile()->setProgressAtLevel(4, 2, 500, 310, 1, true);  // a game saved in its boss stage
    profile()->setArrowIndex(2);
    profile()->setScoreWith(-1, 5);                          // never played
    // Passing level 3, whose next level is already unlocked, leaves level 4's saved game and boss
    // flag untouched and moves the arrow to 4.
    end(3, kPassed, 3000, 2);
    dgtest::ProfileFile saved = file();
    EXPECT_EQ(saved.stageProgress(4), 2);
    EXPECT_EQ(saved.scoreProgress(4), 500);
    EXPECT_EQ(saved.remainingTime(4), 310);
    EXPECT_EQ(saved.remainingHints(4), 1);
    EXPECT_NE(saved.levels.at(3 * 48 + 24), 0);
    EXPECT_EQ(saved.integer("MCArrowIndex"), 4);

    // Passing level 4 prepares level 5 without giving it a best it never earned.
    end(4, kPassed, 3000, 2);
    saved = file();
    EXPECT_EQ(saved.bestScore(5), -1);
    EXPECT_EQ(saved.stageProgress(5), -1);
    EXPECT_EQ(saved.integer("MCArrowIndex"), 5);
}

// These are pure functions: each takes counts and returns the report index and percentage, or
// nothing.
TEST_F(StageProgress, AchievementPercentages) {
    using namespace DGStageAchievements;
    // Level pictures report only for the first land; level 9 gives nothing. The difference tiers
    // show that a count reports only its own tier: 60 completes index 8, while 61 is 61/200 = 30.5
    // on index 9 and 201 is 201/800 = 25.125 on index 10. Wins follow the same pattern: 4 is half
    // of index 28.
    const struct {
        const char* what;
        std::optional<DGAchievementReport> got;
        std::optional<DGAchievementReport> want;
    } cases[] = {
        {"level 1, third picture", levelPicture(1, 5, 1, 1, 2), DGAchievementReport{0, 50}},
        {"level 1, boss picture", levelPicture(1, 5, 1, 2, 0), DGAchievementReport{0, 100}},
        {"level 8, first picture", levelPicture(8, 12, 1, 1, 0), DGAchievementReport{7, 100.0f / 13}},
        {"level 9", levelPicture(9, 5, 0, 1, 0), std::nullopt},
        {"60th difference", spotDifferences(60), DGAchievementReport{8, 100}},
        {"61st difference", spotDifferences(61), DGAchievementReport{9, 30.5f}},
        {"200th difference", spotDifferences(200), DGAchievementReport{9, 100}},
        {"201st difference", spotDifferences(201), DGAchievementReport{10, 25.125f}},
        {"801st difference", spotDifferences(801), std::nullopt},
        {"3rd win", battleWins(3), DGAchievementReport{27, 100}},
        {"4th win", battleWins(4), DGAchievementReport{28, 50}},
        {"20th win", battleWins(20), DGAchievementReport{29, 100}},
        {"21st win", battleWins(21), std::nullopt},
    };
    for (const auto& c : cases) {
        // ASSERT leaves the test on a mismatch, so the lines below never dereference an empty
        // optional.
        ASSERT_EQ(c.got.has_value(), c.want.has_value()) << c.what;
        if (!c.want) continue;
        EXPECT_EQ(c.got->index, c.want->index) << c.what;
        // The float comparison allows for rounding, which 100/13 needs.
        EXPECT_FLOAT_EQ(c.got->percent, c.want->percent) << c.what;
    }
    // Five reports come back at indices 11 to 15. 30000 against the 20000 to 100000 thresholds
    // gives 150, 75, 50, 37.5 and 30.
    const auto carrots = carrotTotal(30000);
    const float carrotPercents[] = {150, 75, 50, 37.5f, 30};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(carrots[i].index, 11 + i);
        EXPECT_FLOAT_EQ(carrots[i].percent, carrotPercents[i]);
    }
    const auto stars = starTotal(12);
    EXPECT_FLOAT_EQ(stars[0].percent, 150);
    EXPECT_FLOAT_EQ(stars[2].percent, 50);
    EXPECT_EQ(stars[2].index, 26);

    const struct {
        int32_t pictures;
        size_t clocks;
    } runs[] = {{11, 0}, {12, 1}, {17, 2}, {18, 3}};
    // Clocks earned by pictures in one run: none at 11, one at 12, two at 17 and three at 18.
    for (const auto& r : runs) EXPECT_EQ(timeSpotClocks(r.pictures).size(), r.clocks) << r.pictures;

    const struct {
        int32_t level, eyeTarget, eyeIndex, speedIndex;
    } targets[] = {{1, 5, 16, 20}, {2, 5, 16, 20}, {3, 6, 17, 21}, {6, 7, 18, 22}, {8, 8, 19, 23}};
    for (const auto& t : targets) {
        EXPECT_EQ(eye(t.level)->target, t.eyeTarget);
        EXPECT_EQ(eye(t.level)->index, t.eyeIndex);
        EXPECT_EQ(speed(t.level)->index, t.speedIndex);
    }
    EXPECT_FALSE(eye(9));
    EXPECT_FALSE(speed(0));
}

TEST_F(StageProgress, ReportingOperationsCountAndName) {
    DGStageProgressFields f;
    // A run entered from the level selection starts at -1: six pictures for CatEye.
    for (int i = 0; i < 5; ++i) progress->setArchievementsEye(f, 5, 16);
    EXPECT_TRUE(service.calls.empty());
    progress->setArchievementsEye(f, 5, 16);
    progress->setArchievementsEye(f, 5, 16);
    EXPECT_EQ(service.calls, std::vector<std::string>{"Dapplegrove_CatEye 100.000000"});

    service.calls.clear();
    // Of a timer at the target of 20 and one just above it, exactly one produces a report.
    f.timer = 20.0f;
    progress->setArchievementsSpeed(f, 20, 21);
    f.timer = 20.5f;
    progress->setArchievementsSpeed(f, 20, 21);
    EXPECT_EQ(service.calls, std::vector<std::string>{"Dapplegrove_SnowLeopardSpeed 100.000000"});

    service.calls.clear();
    // A score of 17 earns the two clocks that timeSpotClocks(17) counts.
    f.timeAndEndlessSpotCurrentScore = 17;
    progress->setArchievementsTimeSpot(f);
    EXPECT_EQ(service.calls, (std::vector<std::string>{"Dapplegrove_BronzeClock 100.000000",
                                                       "Dapplegrove_SilverClock 100.000000"}));

    service.calls.clear();
    f.spotDifferencesCount = 61;
    // 61 differences against a tier of 200 on index 9 gives 30.5.
    progress->checkSpotDifferencesCountAndSubmitArchievements(f, 200, 9);
    EXPECT_EQ(service.calls, std::vector<std::string>{"Dapplegrove_SpotMan 30.500000"});

    // Battle wins: a loss counts nothing, a draw counts, the 21st reports nothing.
    service.calls.clear();
    // Finding 2 spots against the opponent's 3 is a loss and leaves the count at 3. Finding 3
    // against 3 is a draw, counts as a win and writes 4 to the file; 4/8 gives the 50 reported.
    f.battleOnlineWinCount = 3;
    f.foundSpotCountInBattleOnline = 2;
    f.opponentFoundSpotCountInBattleOnline = 3;
    progress->setArchievementsBattleOnline(f);
    EXPECT_EQ(f.battleOnlineWinCount, 3);
    f.foundSpotCountInBattleOnline = 3;
    progress->setArchievementsBattleOnline(f);
    EXPECT_EQ(f.battleOnlineWinCount, 4);
    EXPECT_EQ(file().integer("MCBattleOnlineWinCount"), 4);
    EXPECT_EQ(service.calls, std::vector<std::string>{"Dapplegrove_ToughFighter 50.000000"});
    service.calls.clear();
    // The 21st win is still counted and saved, but it falls beyond the last tier and reports
    // nothing.
    f.battleOnlineWinCount = 20;
    progress->setArchievementsBattleOnline(f);
    EXPECT_TRUE(service.calls.empty());
    EXPECT_EQ(file().integer("MCBattleOnlineWinCount"), 21);
}

TEST_F(StageProgress, FailedSavesAreToldOnceAndGrantNoHints) {
    std::vector<std::string> alerts;
    // Collects the alert titles, so the count shows whether repeated failures are announced more
    // than once.
    dgSetQuickAlertPresenter([&alerts](const std::string& t, const std::string&, const std::string&) { alerts.push_back(t); });
    // A file where the profile's folder should be: nothing can be written.
    const std::string blocker = std::string(std::getenv("XDG_DATA_HOME")) + "/blocker";
    // A plain file stands where the profile's folder would be, so writing to the path below fails.
    dgtest::writeFile(blocker, {'x'});
    doc->setDocPath(blocker + "/ProfileData.plist");
    const int32_t hints = profile()->vipHintCount();
    // When the save fails, grantHints returns false and leaves the in-memory count as it was.
    EXPECT_FALSE(progress->grantHints(2));
    EXPECT_EQ(profile()->vipHintCount(), hints);
    DGStageProgressFields f;
    f.stageStatus = 3;
    progress->saveGameProgress(f);
    // Both failed writes are counted, but only one alert is shown.
    EXPECT_EQ(progress->failedSaves(), 2);
    EXPECT_EQ(alerts.size(), 1u);

    // With the normal path restored, the grant is saved and reaches the file.
    doc->setDocPath(DGUserProfileDoc::profilePath());
    EXPECT_TRUE(progress->grantHints(2));
    EXPECT_EQ(file().integer("MCVipHintCount"), hints + 2);
}

// ---------------------------------------------------------------- the real game service

namespace {

// The embedded service, writing down the scores it is handed in order.
class LoggingService : public DGEmbeddedGameService {
public:
    std::vector<int64_t>* log = nullptr;
    // Skips logging when no log is attached or the score is null, then forwards to the base class
    // so the service's own behaviour is kept.
    void reportScore(GKScore* score, ErrorHandler done) override {
        if (log && score) log->push_back(score->value());
        DGEmbeddedGameService::reportScore(score, std::move(done));
    }
};

}  // namespace

TEST_F(StageProgress, AFailedSubmissionIsResubmittedBeforeTheNextBest) {
    ::setenv(kDGSettingFaults, "score", 1);
    auto owned = std::make_unique<LoggingService>();
    ::unsetenv(kDGSettingFaults);
    std::vector<int64_t> submitted;
    LoggingService* backend = owned.get();
    backend->log = &submitted;
    // The helper takes ownership; backend stays usable until resetSharedInstance at the end.
    GameKitHelper::resetSharedInstance(std::move(owned));
    GameKitHelper* helper = GameKitHelper::sharedGameKitHelper();

    // The application delegate handles the service's answers; it is not launched.
    OWRef<DGDapplegroveAppDelegate> app = OWRef<DGDapplegroveAppDelegate>::adopt(new DGDapplegroveAppDelegate);
    // The delegate receives the service's answers and needs the profiles to act on them.
    app->setUserProfileArray(docs.get());
    OWApplication::sharedApplication()->setDelegate(app.get());
    helper->setDelegate(app.get());
    helper->authenticateLocalPlayer();
    // Stops the test if authentication never completes, since everything below needs a signed-in
    // player.
    ASSERT_TRUE(gkPump([helper] { return helper->isAuthenticated(); }));

    DGStageProgress real(doc, DGStageGameService::shared(), [] {});
    OWUserDefaults* defaults = OWUserDefaults::standardUserDefaults();
    // The predicate never becomes true, so each pump runs until its bound of 20, letting queued
    // answers arrive.
    auto pumpAnswers = [] { gkPump([] { return false; }, 20); };

    DGStageProgressFields f;
    f.currentLevelIndex = 1;
    f.stageStatus = kPassed;
    f.currentLevelCarrotScore = 3000;
    // The new best of 3000 is logged before the failing call, and the failure sets the resubmit
    // flag in the defaults.
    real.saveGameScores(f, 1);
    pumpAnswers();
    EXPECT_TRUE(defaults->boolForKey(DGDapplegroveAppDelegate::kLeaderboardsSubmitStatusKey));
    EXPECT_EQ(submitted, std::vector<int64_t>{3000});

    // Still failing: a level's end that sets no new best leaves the flag set.
    f.currentLevelCarrotScore = 2000;
    // 2000 is not a new best, so nothing retries the failed total and the flag stays set.
    real.saveGameScores(f, 1);
    pumpAnswers();
    EXPECT_TRUE(defaults->boolForKey(DGDapplegroveAppDelegate::kLeaderboardsSubmitStatusKey));

    // The service works again: the failed total goes first, then the new one.
    backend->setFaults(DGEmbeddedGameService::FaultNone);
    submitted.clear();
    f.currentLevelCarrotScore = 3500;
    real.saveGameScores(f, 1);
    pumpAnswers();
    EXPECT_EQ(submitted, (std::vector<int64_t>{3000, 3500}));
    EXPECT_FALSE(defaults->boolForKey(DGDapplegroveAppDelegate::kLeaderboardsSubmitStatusKey));
    OWRef<OWArray> board(backend->scoresForView(kDGClassicLeaderboard));
    ASSERT_EQ(board->count(), 1u);
    EXPECT_EQ(static_cast<GKScore*>(board->objectAtIndex(0))->value(), 3500);

    // Detaches the delegates from the app delegate before it is released at scope end, and resets
    // the shared helper so later tests start without this service.
    helper->setDelegate(nullptr);
    OWApplication::sharedApplication()->setDelegate(nullptr);
    GameKitHelper::resetSharedInstance();
}
