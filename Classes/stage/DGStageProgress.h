// What a stage writes into the player's profile and reports to the game
// service: the saved progress of a Classic level, best scores and the
// leaderboard total, stars, unlocks (next level, the second land, Zen and
// Boss spots, Time Spot, Endless), battle wins, and the achievements with
// their percentages.
//
// The stage layer keeps the fields of DGStageProgressFields and hands them
// over; the game service is reached through DGStageGameService, which is the
// game-service wrapper in the game and a fake in the tests. Main thread only.
//
// Every save's result is checked: a save that fails is logged, and the
// player is told once per run of the game.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class DGUserProfileData;
class DGUserProfileDoc;

// The Classic total's leaderboard.
inline constexpr const char* kDGClassicLeaderboard = "Dapplegrove_Classic_Leaderboard";

// The 35 achievements; the index is how the reporting operations name them.
inline constexpr std::array<const char*, 35> kDGAchievementIDs = {
    "Dapplegrove_Level1",          "Dapplegrove_Level2",       "Dapplegrove_Level3",
    "Dapplegrove_Level4",          "Dapplegrove_Level5",       "Dapplegrove_Level6",
    "Dapplegrove_Level7",          "Dapplegrove_Level8",       "Dapplegrove_SpotBeginner",
    "Dapplegrove_SpotMan",         "Dapplegrove_SpotMaster",   "Dapplegrove_ClassCarrot",
    "Dapplegrove_BronzeCarrot",    "Dapplegrove_SilverCarrot", "Dapplegrove_GoldCarrot",
    "Dapplegrove_DiamondCarrot",   "Dapplegrove_CatEye",       "Dapplegrove_WolfEye",
    "Dapplegrove_EagleEye",        "Dapplegrove_SupermanEye",  "Dapplegrove_TigerSpeed",
    "Dapplegrove_SnowLeopardSpeed", "Dapplegrove_LionSpeed",   "Dapplegrove_FlashSpeed",
    "Dapplegrove_StarGatherer",    "Dapplegrove_StarCollector", "Dapplegrove_StarImpossible",
    "Dapplegrove_JuniorFighter",   "Dapplegrove_ToughFighter", "Dapplegrove_UltimateFighter",
    "Dapplegrove_BronzeClock",     "Dapplegrove_SilverClock",  "Dapplegrove_GoldClock",
    "Dapplegrove_ShareSpot",       "Dapplegrove_EndlessGlory"};

// Indexes the stage names.
enum DGAchievement : int32_t {
    kDGAchievementLevel1 = 0,
    kDGAchievementSpotBeginner = 8,
    kDGAchievementSpotMan = 9,
    kDGAchievementSpotMaster = 10,
    kDGAchievementClassCarrot = 11,
    kDGAchievementCatEye = 16,
    kDGAchievementTigerSpeed = 20,
    kDGAchievementStarGatherer = 24,
    kDGAchievementJuniorFighter = 27,
    kDGAchievementBronzeClock = 30,
    kDGAchievementEndlessGlory = 34,
};

// One report: the achievement's index and its percentage (above 100 passed as computed).
struct DGAchievementReport {
    int32_t index = 0;
    float percent = 0;
    bool operator==(const DGAchievementReport&) const = default;
};

// ------------------------------------------------------------ percentages

namespace DGStageAchievements {

// A finished Classic picture of level 1-8: pictures finished (this one
// included) / (normal + boss pictures of the level) x 100. In the boss stage
// (modelStatus 2) the pictures finished are the normal ones + stageIndex + 1.
// None for other levels.
std::optional<DGAchievementReport> levelPicture(int32_t level, int32_t normalPictures, int32_t bossPictures,
                                                int32_t modelStatus, int32_t stageIndex);
// The differences-found achievement for the profile's count: SpotBeginner up
// to 60 (count / 60), SpotMan 61-200 (/ 200), SpotMaster 201-800 (/ 800).
std::optional<DGAchievementReport> spotDifferences(int32_t count);
// The target and achievement of the eye and speed runs for a level (1-8);
// the speed limit is 20 s for every level.
struct RunTarget {
    int32_t target = 0;
    int32_t index = 0;
};
std::optional<RunTarget> eye(int32_t level);
std::optional<RunTarget> speed(int32_t level);
inline constexpr int32_t kSpeedLimitSeconds = 20;
// The carrot achievements for a leaderboard total (total / 20000 .. / 100000).
std::array<DGAchievementReport, 5> carrotTotal(int64_t total);
// The star achievements for the total of all levels' stars (/ 8, / 16, / 24).
std::array<DGAchievementReport, 3> starTotal(int64_t stars);
// Battle wins: 1-3 JuniorFighter (/ 3), 4-8 ToughFighter (/ 8), 9-20
// UltimateFighter (/ 20), none above.
std::optional<DGAchievementReport> battleWins(int32_t wins);
// Pictures of a Time Spot run: Bronze from 12, Silver from 16, Gold from 18 (each 100).
std::vector<DGAchievementReport> timeSpotClocks(int32_t pictures);

}  // namespace DGStageAchievements

// ------------------------------------------------------------ the game service

// What the saving needs of the game service.
class DGStageGameService {
public:
    virtual ~DGStageGameService() = default;
    virtual bool isAuthenticated() const = 0;
    virtual void submitScore(int64_t score, const std::string& category) = 0;
    virtual void reportAchievement(const std::string& identifier, float percent) = 0;
    // Sends again a total whose earlier submission failed.
    virtual void checkUnsubmitScore() = 0;
    // The game's: the game-service wrapper, and the application delegate's resubmission.
    static DGStageGameService* shared();
};

// ------------------------------------------------------------ the stage's fields

// The stage layer's fields that saving reads and writes (named as the layer's).
struct DGStageProgressFields {
    int32_t stageStatus = 0;      // 3 playing, 4 paused, 5 boss intro, 6 passed, 7 failed, 8 replay
    int32_t gameModelStatus = 1;  // 2 in the boss stage
    int32_t gameWorldType = 1;    // 1 levels 1-8, 2 levels 9-16
    int32_t currentLevelIndex = 1;
    int32_t currentStageIndex = 0;
    int32_t currentLevelCarrotScore = 0;
    int32_t timeLeft = 0;
    int32_t hintLeft = 0;
    float timer = 0;  // seconds on the current picture
    int32_t timeAndEndlessSpotCurrentScore = 0;
    int32_t foundSpotCountInBattleOnline = 0;
    int32_t opponentFoundSpotCountInBattleOnline = 0;
    int32_t spotDifferencesCount = 0;  // copies of the profile's, taken when the stage is made
    int32_t battleOnlineWinCount = 0;
    int32_t continousePassStageCount = -1;
    // Asks of the level end for tips and stamps.
    bool isTimeSpotFirstUnlocked = false;
    bool isNormalAllMissionsCompleted = true;
    bool isDisplayNewRecord = false;
    bool isDisplayZenSpotUnlock = false;
    bool isDisplayBossSpotUnlock = false;
    bool isDisplayFantasyValleyUnlock = false;
};

class DGStageProgress {
public:
    // `doc` is the player's profile document; `service` the game service;
    // `significantEvent` tells the rating prompt of one (default: the
    // game's rating prompt).
    DGStageProgress(DGUserProfileDoc* doc, DGStageGameService* service,
                    std::function<void()> significantEvent = nullptr);

    // Saves the Classic level by the stage's status: a pass clears it and
    // opens the way to the next level (without wiping a game saved there), a
    // replay from the start clears it, anything else keeps its place.
    void saveGameProgress(DGStageProgressFields& f);
    // Once per Classic end panel, with currentLevelCarrotScore holding the
    // final score and `stars` the stars it earned: stars, the resubmission
    // of a failed total, the best score and the leaderboard, unlocks.
    void saveGameScores(DGStageProgressFields& f, int32_t stars);

    // Adds hints to the player's stock and saves; false (stock unchanged)
    // when the save failed, so nothing may say the hints were given.
    bool grantHints(int32_t hints);

    // The reporting operations.
    void checkSpotDifferencesCountAndSubmitArchievements(const DGStageProgressFields& f, int32_t target, int32_t index);
    void setArchievementsEye(DGStageProgressFields& f, int32_t target, int32_t index);
    void setArchievementsSpeed(const DGStageProgressFields& f, int32_t limitSeconds, int32_t index);
    void setArchievementsTimeSpot(const DGStageProgressFields& f);
    void setArchievementsBattleOnline(DGStageProgressFields& f);
    void report(const DGAchievementReport& r);

    // Saves the profile; a failure is logged and the player told once per run.
    bool save();
    // How many saves failed through this object.
    int32_t failedSaves() const { return failedSaves_; }
    // Forgets that the player was told (a new run, for the tests).
    static void resetSaveFailureNotice();

private:
    DGUserProfileData* data() const;
    // Level `level` gets a cleared record unless it holds a saved game, in
    // which case only the first land's arrow moves; a best of "none" stays none.
    void openNextLevel(DGUserProfileData* d, int32_t level);

    DGUserProfileDoc* doc_;
    DGStageGameService* service_;
    std::function<void()> significantEvent_;
    int32_t failedSaves_ = 0;
};
