/*
 * Keeps the stage's saved progress and its scores and achievements. DGStageAchievements holds pure
 * functions that turn counts into (achievement index, percent) reports. DGStageProgress writes
 * those counts into the profile data on status changes and saves the document. It passes scores
 * and reports to a DGStageGameService, whose shared instance forwards to GameKitHelper and the
 * application delegate. A failed save is counted and logged each time but shown to the player once
 * per run, until resetSaveFailureNotice clears the file-wide flag.
 */
#include "DGStageProgress.h"

#include <cstdio>
#include <limits>

#include "DGDapplegroveAppDelegate.h"
#include "DGQuickAlert.h"
#include "DGStageHost.h"
#include "DGStageTables.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "GameKitHelper.h"
#include "Quillhaven.h"

namespace {

// The model status of boss play; saved games store it as a boss flag.
constexpr int32_t kModelBoss = 2;
constexpr int32_t kLastLevel = DGStage::kLevelCount;
// Spot kinds passed to isZenOrBossSpotLocked and setZenOrBossSpotLocked.
constexpr int32_t kZenSpot = 1;
constexpr int32_t kBossSpot = 2;
// Stars of the first land that open the second.
constexpr int64_t kSecondLandStars = 12;

// Whether the player was told this run that the profile could not be saved.
bool gSaveFailureTold = false;

// The whole is not checked here; callers that could pass zero or less return first.
float percentOf(double value, double whole) { return static_cast<float>(value / whole * 100.0); }

// The game's service: the wrapper, and the application delegate's resubmission.
class GameKitStageService final : public DGStageGameService {
public:
    bool isAuthenticated() const override { return GameKitHelper::sharedGameKitHelper()->isAuthenticated(); }
    void submitScore(int64_t score, const std::string& category) override {
        GameKitHelper::sharedGameKitHelper()->submitScore(score, category);
    }
    void reportAchievement(const std::string& identifier, float percent) override {
        GameKitHelper::sharedGameKitHelper()->reportAchievementWithID(identifier, percent);
    }
    void checkUnsubmitScore() override {
        if (DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get()) app->checkUnsubmitScore();
    }
};

}  // namespace

DGStageGameService* DGStageGameService::shared() {
    // A function-local static: built on the first call and shared for the rest of the run.
    static GameKitStageService service;
    return &service;
}

// ---------------------------------------------------------------- percentages

namespace DGStageAchievements {

std::optional<DGAchievementReport> levelPicture(int32_t level, int32_t normalPictures, int32_t bossPictures,
                                                int32_t modelStatus, int32_t stageIndex) {
    const int32_t all = normalPictures + bossPictures;
    if (level < 1 || level > 8 || all <= 0) return std::nullopt;
    // In boss play all normal pictures count as done, plus the current stage. Example: 10 normal,
    // 2 boss, boss status and stageIndex 0 give 11 of 12, about 91.7%.
    const int32_t finished = (modelStatus == kModelBoss ? normalPictures : 0) + stageIndex + 1;
    return DGAchievementReport{kDGAchievementLevel1 + level - 1, percentOf(finished, all)};
}

std::optional<DGAchievementReport> spotDifferences(int32_t count) {
    // Only the first tier not yet passed is reported. Example: count 100 gives SpotMan at 50%;
    // above 800 nothing is reported.
    if (count <= 60) return DGAchievementReport{kDGAchievementSpotBeginner, percentOf(count, 60)};
    if (count <= 200) return DGAchievementReport{kDGAchievementSpotMan, percentOf(count, 200)};
    if (count <= 800) return DGAchievementReport{kDGAchievementSpotMaster, percentOf(count, 800)};
    return std::nullopt;
}

std::optional<RunTarget> eye(int32_t level) {
    if (level < 1 || level > 8) return std::nullopt;
    // Levels pair up (1-2, 3-4, 5-6, 7-8). Example: level 7 gives pair 3, a target of 8 passes in
    // a row, and achievement CatEye + 3.
    const int32_t pair = (level - 1) / 2;
    return RunTarget{5 + pair, kDGAchievementCatEye + pair};
}

std::optional<RunTarget> speed(int32_t level) {
    if (level < 1 || level > 8) return std::nullopt;
    return RunTarget{kSpeedLimitSeconds, kDGAchievementTigerSpeed + (level - 1) / 2};
}

std::array<DGAchievementReport, 5> carrotTotal(int64_t total) {
    std::array<DGAchievementReport, 5> out;
    for (int32_t i = 0; i < 5; ++i)
        out[i] = {kDGAchievementClassCarrot + i,
                  percentOf(static_cast<double>(static_cast<float>(total)), 20000.0 * (i + 1))};
    return out;
}

std::array<DGAchievementReport, 3> starTotal(int64_t stars) {
    std::array<DGAchievementReport, 3> out;
    for (int32_t i = 0; i < 3; ++i)
        out[i] = {kDGAchievementStarGatherer + i, percentOf(static_cast<double>(stars), 8.0 * (i + 1))};
    return out;
}

std::optional<DGAchievementReport> battleWins(int32_t wins) {
    // The tiers are 3, 8 and 20 wins; above 20 nothing is reported.
    if (wins <= 3) return DGAchievementReport{kDGAchievementJuniorFighter, percentOf(wins, 3)};
    if (wins <= 8) return DGAchievementReport{kDGAchievementJuniorFighter + 1, percentOf(wins, 8)};
    if (wins <= 20) return DGAchievementReport{kDGAchievementJuniorFighter + 2, percentOf(wins, 20)};
    return std::nullopt;
}

std::vector<DGAchievementReport> timeSpotClocks(int32_t pictures) {
    std::vector<DGAchievementReport> out;
    // Each threshold reached adds its own full report, so 16 pictures yield two.
    if (pictures >= 12) out.push_back({kDGAchievementBronzeClock, 100});
    if (pictures >= 16) out.push_back({kDGAchievementBronzeClock + 1, 100});
    if (pictures >= 18) out.push_back({kDGAchievementBronzeClock + 2, 100});
    return out;
}

}  // namespace DGStageAchievements

// ---------------------------------------------------------------- saving

DGStageProgress::DGStageProgress(DGUserProfileDoc* doc, DGStageGameService* service,
                                 std::function<void()> significantEvent)
    : doc_(doc), service_(service), significantEvent_(std::move(significantEvent)) {
    // With no callback given, the significant event goes to
    // Quillhaven::userDidSignificantEvent(false).
    if (!significantEvent_) significantEvent_ = [] { Quillhaven::userDidSignificantEvent(false); };
}

// Null without a document; every writer below returns early on null.
DGUserProfileData* DGStageProgress::data() const { return doc_ ? doc_->data() : nullptr; }

void DGStageProgress::resetSaveFailureNotice() { gSaveFailureTold = false; }

bool DGStageProgress::save() {
    // Any failure, including a missing document, counts, logs the path (or "(no file)") and may
    // alert.
    if (doc_ && doc_->saveData()) return true;
    ++failedSaves_;
    std::fprintf(stderr, "stage: the profile could not be saved to %s\n",
                 doc_ && !doc_->docPath().empty() ? doc_->docPath().c_str() : "(no file)");
    if (!gSaveFailureTold) {
        gSaveFailureTold = true;
        dgShowQuickAlert("Profile", "Your progress could not be saved. The game goes on, but what you do now may be lost when it closes.", "OK");
    }
    return false;
}

bool DGStageProgress::grantHints(int32_t hints) {
    DGUserProfileData* d = data();
    if (!d || hints <= 0) return false;
    const int32_t before = d->vipHintCount();
    // The sum is capped at the int32 maximum: max - 2 plus 5 gives max.
    d->setVipHintCount(before > std::numeric_limits<int32_t>::max() - hints ? std::numeric_limits<int32_t>::max()
                                                                            : before + hints);
    if (save()) return true;
    // On a failed save the count is put back, so memory matches the file.
    d->setVipHintCount(before);
    return false;
}

void DGStageProgress::openNextLevel(DGUserProfileData* d, int32_t level) {
    // A level whose stage progress is not -1 holds a saved game and keeps it.
    if (d->getStageProgressAtLevel(level) != -1) {
        // A game saved there stays; writing its own record back only moves the arrow.
        d->setProgressAtLevel(level, d->getStageProgressAtLevel(level), d->getScoreProgressAtLevel(level),
                              d->getRemainingTimeProgressAtLevel(level), d->getRemainingHintProgressAtLevel(level),
                              d->getProgressBossStatus(level));
        return;
    }
    const bool neverPlayed = d->getScoreAtLevel(level) == -1;
    // The record is reset to no saved game.
    d->setProgressAtLevel(level, -1, 0, 0, -1, false);
    if (neverPlayed) d->setScoreWith(-1, level);
}

void DGStageProgress::saveGameProgress(DGStageProgressFields& f) {
    DGUserProfileData* d = data();
    const int32_t level = f.currentLevelIndex;
    // An out-of-range level or missing data changes and saves nothing.
    if (!d || level < 1 || level > d->getLevelCount()) return;
    switch (f.stageStatus) {
    case kDGStageStatusPassed: {
        // A pass clears the level's saved game.
        d->setProgressAtLevel(level, -1, 0, 0, -1, false);
        // World 2 ends at kLastLevel, any other world at level 8.
        const int32_t lastOfLand = f.gameWorldType == 2 ? kLastLevel : 8;
        if (level < lastOfLand) {
            // Passing level 4 of world 1 opens the time spot only while it is still locked, flags
            // the notice and fires the significant event.
            if (f.gameWorldType == 1 && level == 4 && d->isTimeSpotLock()) {
                d->setIsTimeSpotLock(false);
                f.isTimeSpotFirstUnlocked = true;
                significantEvent_();
            }
            openNextLevel(d, level + 1);
        } else if (f.gameWorldType == 1) {
            // After world 1's last level the endless spot opens if locked, and the arrow is
            // cleared.
            if (d->isEndlessSpotLock()) {
                d->setIsEndlessSpotLock(false);
                f.isNormalAllMissionsCompleted = false;
            }
            d->setArrowIndex(-1);
        }
        break;
    }
    case kDGStageStatusRestarting:
        // A restart zeroes the run fields and the saved record and clears the last boss layer.
        f.gameModelStatus = 1;
        f.currentLevelCarrotScore = 0;
        f.timeLeft = 0;
        f.currentStageIndex = 0;
        d->setProgressAtLevel(level, 0, 0, 0, -1, false);
        d->setLastBossLayerIndex(-1, level);
        break;
    case kDGStageStatusPlaying:
    case kDGStageStatusPaused:
    case kDGStageStatusFailed:
        // While playing, paused or failed, the stored score and hints stay; only the stage, time
        // and boss flag are updated.
        d->setProgressAtLevel(level, f.currentStageIndex, d->getScoreProgressAtLevel(level), f.timeLeft,
                              d->getRemainingHintProgressAtLevel(level), f.gameModelStatus == kModelBoss);
        break;
    default:
        // Any other status writes every field from the run.
        d->setProgressAtLevel(level, f.currentStageIndex, f.currentLevelCarrotScore, f.timeLeft, f.hintLeft,
                              f.gameModelStatus == kModelBoss);
        break;
    }
    // Every valid call ends with one save, whatever the status.
    save();
}

void DGStageProgress::saveGameScores(DGStageProgressFields& f, int32_t stars) {
    DGUserProfileData* d = data();
    const int32_t level = f.currentLevelIndex;
    if (!d || level < 1 || level > d->getLevelCount()) return;
    const bool passed = f.stageStatus == kDGStageStatusPassed;

    // 1. Stars, on a pass that improves them.
    if (passed && d->getStarCountAtLevel(level) < stars) {
        d->setStarCountAtLevel(level, stars);
        for (const DGAchievementReport& r : DGStageAchievements::starTotal(d->getTotalStarCount())) report(r);
        save();
    }
    // 2. A total whose submission failed goes first.
    if (service_ && service_->isAuthenticated()) service_->checkUnsubmitScore();
    // 3. A new best score, passed or failed.
    if (d->getScoreAtLevel(level) < f.currentLevelCarrotScore) {
        d->setScoreWith(f.currentLevelCarrotScore, level);
        save();
        const int64_t total = d->getCurrentLayerTotalScore();
        if (service_) service_->submitScore(total, kDGClassicLeaderboard);
        for (const DGAchievementReport& r : DGStageAchievements::carrotTotal(total)) report(r);
        f.isDisplayNewRecord = true;
    }
    // 4. Unlocks need a pass.
    if (level > kLastLevel || !passed) return;
    bool changed = false;
    // 5. The next level.
    if (level < kLastLevel && level + 1 <= d->getLevelCount() && d->getLevelLockStatus(level + 1)) {
        d->setLevelUnlockStatus(level + 1);
        changed = true;
    }
    // 6. The first land: the second land by stars, the level's Zen and Boss spots.
    if (f.gameWorldType == 1) {
        // The second land (level 9) opens once getStarCountFrom(0, 8) reaches 12 and level 9 is
        // still locked.
        if (d->getStarCountFrom(0, 8) >= kSecondLandStars && d->getLevelLockStatus(9)) {
            d->setLevelUnlockStatus(9);
            f.isDisplayFantasyValleyUnlock = true;
        }
        // Each spot is written only while it reads locked, so its notice flag is raised once.
        if (d->isZenOrBossSpotLocked(level, kZenSpot)) {
            d->setZenOrBossSpotLocked(level, kZenSpot);
            f.isDisplayZenSpotUnlock = true;
        }
        if (d->isZenOrBossSpotLocked(level, kBossSpot)) {
            d->setZenOrBossSpotLocked(level, kBossSpot);
            f.isDisplayBossSpotUnlock = true;
        }
        // World 1 saves on every pass, even with nothing changed; other worlds save only when a
        // level opened.
        save();
        return;
    }
    // 7.
    if (changed) save();
}

// ---------------------------------------------------------------- achievements

void DGStageProgress::report(const DGAchievementReport& r) {
    // A report with no service or an index outside kDGAchievementIDs is dropped silently.
    if (!service_ || r.index < 0 || r.index >= static_cast<int32_t>(kDGAchievementIDs.size())) return;
    service_->reportAchievement(kDGAchievementIDs[static_cast<size_t>(r.index)], r.percent);
}

void DGStageProgress::checkSpotDifferencesCountAndSubmitArchievements(const DGStageProgressFields& f, int32_t target,
                                                                      int32_t index) {
    // A target of zero or less is skipped, which also keeps percentOf from dividing by it.
    if (target <= 0) return;
    report({index, percentOf(f.spotDifferencesCount, target)});
}

void DGStageProgress::setArchievementsEye(DGStageProgressFields& f, int32_t target, int32_t index) {
    f.continousePassStageCount += 1;
    // Reported only at exactly the target, so further passes in the run report nothing more.
    if (f.continousePassStageCount == target) report({index, 100});
}

void DGStageProgress::setArchievementsSpeed(const DGStageProgressFields& f, int32_t limitSeconds, int32_t index) {
    // The time must be at or under the limit.
    if (f.timer <= static_cast<float>(limitSeconds)) report({index, 100});
}

void DGStageProgress::setArchievementsTimeSpot(const DGStageProgressFields& f) {
    for (const DGAchievementReport& r : DGStageAchievements::timeSpotClocks(f.timeAndEndlessSpotCurrentScore)) report(r);
}

void DGStageProgress::setArchievementsBattleOnline(DGStageProgressFields& f) {
    // A draw counts as a win.
    if (f.foundSpotCountInBattleOnline < f.opponentFoundSpotCountInBattleOnline) return;
    // The counter stops at the int32 maximum instead of overflowing.
    if (f.battleOnlineWinCount < std::numeric_limits<int32_t>::max()) f.battleOnlineWinCount += 1;
    if (DGUserProfileData* d = data()) {
        d->setBattleOnlineWinCount(f.battleOnlineWinCount);
        save();
    }
    // The report follows the save, using the new win count.
    if (auto r = DGStageAchievements::battleWins(f.battleOnlineWinCount)) report(*r);
}
