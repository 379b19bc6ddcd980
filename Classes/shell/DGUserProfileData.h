// The player profile in memory: the hint stock, per-level progress, best
// scores, stars and locks, the side modes' bests, the switches and a few
// screen choices. DGUserProfileDoc ties it to its file.
//
// Level numbers are 1-based (level n is record n - 1). Reads of a level
// outside 1..levelCount answer the values of a new, locked level; writes
// outside it change nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "OWKeyedArchiver.h"
#include "OWObject.h"

// One level's record: 48 bytes, the same layout in memory and in the file
// (little-endian; flags are one signed byte, 0 NO and 1 YES).
struct dgLevelStatus {
    int32_t bestScore = 0;
    int8_t isLocked = 1;
    uint8_t padding1[3] = {0, 0, 0};
    int32_t stageProgress = -1;
    int32_t scoreProgress = 0;
    int32_t remainingTime = 0;
    int32_t remainingHints = -1;
    int8_t isBossInProgress = 0;
    uint8_t padding2[3] = {0, 0, 0};
    int32_t starCount = -1;
    int8_t isZenLocked = 1;
    int8_t isBossLocked = 1;
    uint8_t padding3[2] = {0, 0};
    float zenBestTime = -1.0f;
    int32_t bossBestTime = -1;
    int32_t lastBossLayerIndex = -1;

    static constexpr std::size_t kSize = 48;
    // A new level: locked as given, nothing played.
    static dgLevelStatus newLevel(bool locked);
    // The record's 48 file bytes, and back (`bytes` holds at least kSize).
    void writeTo(uint8_t* bytes) const;
    static dgLevelStatus readFrom(const uint8_t* bytes);
};
static_assert(sizeof(dgLevelStatus) == dgLevelStatus::kSize, "a level record is 48 bytes");

class DGUserProfileData : public OWObject, public OWCoding {
public:
    // Levels of a profile of this version.
    static constexpr int kLevelCount = 16;

    DGUserProfileData() = default;
    std::string className() const override { return "DGUserProfileData"; }

    // Keeps a copy of the name and of the `levelCount` records.
    bool initWithUserData(const std::string& userName, int32_t iconIndex, int32_t arrowIndex, int32_t vipHintCount,
                          int32_t spotDifferencesCount, const dgLevelStatus* levelsStatus, int32_t levelCount,
                          bool musicStatus, bool soundStatus, bool isTimeSpotLock, bool isEndlessSpotLock,
                          int32_t timeSpotBestScore, int32_t endlessSpotBestScore, int32_t battleOnlineWinCount,
                          int32_t zenSpotCurrentPage, int32_t bossSpotCurrentPage, int32_t birdExIndex);

    // Keyed coding (the class is registered with the unarchiver by registerCoding).
    void encodeWithCoder(OWKeyedArchiver& coder) const override;
    std::vector<std::string> codingClassNames() const override { return {"DGUserProfileData", "NSObject"}; }
    // Reads the keys; false when one of them cannot be read.
    bool initWithCoder(OWKeyedUnarchiver& coder);
    static void registerCoding();

    int32_t getLevelCount() const { return static_cast<int32_t>(levels_.size()); }
    const std::vector<dgLevelStatus>& levelsStatus() const { return levels_; }

    // Per-level reads.
    int32_t getScoreAtLevel(int level) const { return at(level).bestScore; }
    bool getLevelLockStatus(int level) const { return at(level).isLocked != 0; }
    bool getProgressBossStatus(int level) const { return at(level).isBossInProgress != 0; }
    int32_t getStageProgressAtLevel(int level) const { return at(level).stageProgress; }
    int32_t getScoreProgressAtLevel(int level) const { return at(level).scoreProgress; }
    int32_t getRemainingTimeProgressAtLevel(int level) const { return at(level).remainingTime; }
    int32_t getRemainingHintProgressAtLevel(int level) const { return at(level).remainingHints; }
    float getZenSpotBestTime(int level) const { return at(level).zenBestTime; }
    int32_t getBossSpotBestTime(int level) const { return at(level).bossBestTime; }
    int32_t getLastBossLayerIndex(int level) const { return at(level).lastBossLayerIndex; }
    int32_t getStarCountAtLevel(int level) const { return at(level).starCount; }
    // Type 1 reads the Zen lock, any other type the Boss lock.
    bool isZenOrBossSpotLocked(int level, int type) const;
    // Unlocks the same lock.
    void setZenOrBossSpotLocked(int level, int type);

    // Per-level writes.
    void setScoreWith(int32_t score, int level);
    void setLevelUnlockStatus(int level);
    void setZenSpotBestTime(float time, int level);
    void setBossSpotBestTime(int32_t time, int level);
    void setLastBossLayerIndex(int32_t index, int level);
    void setStarCountAtLevel(int level, int32_t stars);
    // Stores a saved, unfinished level and moves the first land's arrow.
    void setProgressAtLevel(int level, int32_t stage, int32_t score, int32_t remainingTime, int32_t remainingHints,
                            bool isBoss);

    // Totals. Stars of -1 (not played) count as 0; the score total skips -1
    // scores and locked levels. Sums are 64-bit, so they never wrap.
    int64_t getTotalStarCount() const { return getStarCountFrom(0, getLevelCount()); }
    // Record indexes from .. to - 1 (0-based, `to` excluded); 0 when from >= to.
    int64_t getStarCountFrom(int from, int to) const;
    int64_t getCurrentLayerTotalScore() const;

    void unlockAllLevel();

    // Properties.
    const std::string& userName() const { return userName_; }
    void setUserName(const std::string& name) { userName_ = name; }
    int32_t iconIndex() const { return iconIndex_; }
    void setIconIndex(int32_t v) { iconIndex_ = v; }
    int32_t arrowIndex() const { return arrowIndex_; }
    void setArrowIndex(int32_t v) { arrowIndex_ = v; }
    int32_t vipHintCount() const { return vipHintCount_; }
    void setVipHintCount(int32_t v) { vipHintCount_ = v; }
    int32_t timeSpotBestScore() const { return timeSpotBestScore_; }
    void setTimeSpotBestScore(int32_t v) { timeSpotBestScore_ = v; }
    int32_t endlessSpotBestScore() const { return endlessSpotBestScore_; }
    void setEndlessSpotBestScore(int32_t v) { endlessSpotBestScore_ = v; }
    int32_t spotDifferencesCount() const { return spotDifferencesCount_; }
    void setSpotDifferencesCount(int32_t v) { spotDifferencesCount_ = v; }
    int32_t battleOnlineWinCount() const { return battleOnlineWinCount_; }
    void setBattleOnlineWinCount(int32_t v) { battleOnlineWinCount_ = v; }
    int32_t zenSpotCurrentPage() const { return zenSpotCurrentPage_; }
    void setZenSpotCurrentPage(int32_t v) { zenSpotCurrentPage_ = v; }
    int32_t bossSpotCurrentPage() const { return bossSpotCurrentPage_; }
    void setBossSpotCurrentPage(int32_t v) { bossSpotCurrentPage_ = v; }
    int32_t birdExIndex() const { return birdExIndex_; }
    void setBirdExIndex(int32_t v) { birdExIndex_ = v; }
    bool isTimeSpotLock() const { return isTimeSpotLock_; }
    void setIsTimeSpotLock(bool v) { isTimeSpotLock_ = v; }
    bool isEndlessSpotLock() const { return isEndlessSpotLock_; }
    void setIsEndlessSpotLock(bool v) { isEndlessSpotLock_ = v; }
    bool isGameMusicOn() const { return isGameMusicOn_; }
    void setIsGameMusicOn(bool v) { isGameMusicOn_ = v; }
    bool isGameSoundOn() const { return isGameSoundOn_; }
    void setIsGameSoundOn(bool v) { isGameSoundOn_ = v; }

private:
    const dgLevelStatus& at(int level) const;
    dgLevelStatus* slot(int level);

    std::string userName_;
    int32_t iconIndex_ = 0;
    int32_t arrowIndex_ = 0;
    int32_t vipHintCount_ = 0;
    int32_t timeSpotBestScore_ = 0;
    int32_t endlessSpotBestScore_ = 0;
    int32_t spotDifferencesCount_ = 0;
    int32_t battleOnlineWinCount_ = 0;
    int32_t zenSpotCurrentPage_ = 0;
    int32_t bossSpotCurrentPage_ = 0;
    int32_t birdExIndex_ = 0;
    bool isTimeSpotLock_ = false;
    bool isEndlessSpotLock_ = false;
    bool isGameMusicOn_ = false;
    bool isGameSoundOn_ = false;
    std::vector<dgLevelStatus> levels_;
};
