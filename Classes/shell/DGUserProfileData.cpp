/*
 * Holds the player profile and converts it to and from the keyed archive. Each level record is
 * written field by field at fixed little-endian offsets, so its 48 bytes are the same on any host
 * byte order. encodeWithCoder packs every record end to end into one blob under MCLevelsScore,
 * beside the keyed scalars, and initWithCoder splits that blob back into records. Per-level reads
 * go through at, and writes through slot; both map 1-based level n to record n - 1. registerCoding
 * registers this class with the unarchiver under its name, once.
 */
#include "DGUserProfileData.h"

#include <cstring>
#include <limits>
#include <mutex>

namespace {

// Stores the low byte first, so 0x01020304 becomes the bytes 04 03 02 01.
void put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
// A negative int is stored as its two's-complement bit pattern, so -1 becomes FF FF FF FF and
// reads back as -1.
void putInt(uint8_t* p, int32_t v) { put32(p, static_cast<uint32_t>(v)); }
int32_t getInt(const uint8_t* p) { return static_cast<int32_t>(get32(p)); }
void putFloat(uint8_t* p, float f) {
    uint32_t u;
    // memcpy moves the float's bits unchanged, with no conversion and no pointer cast.
    std::memcpy(&u, &f, 4);
    put32(p, u);
}
float getFloat(const uint8_t* p) {
    const uint32_t u = get32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

}  // namespace

dgLevelStatus dgLevelStatus::newLevel(bool locked) {
    dgLevelStatus s;
    // Every other field keeps its default: -1 for the unplayed values, with the Zen and Boss spots
    // locked.
    s.isLocked = locked ? 1 : 0;
    return s;
}

void dgLevelStatus::writeTo(uint8_t* b) const {
    putInt(b + 0, bestScore);
    b[4] = static_cast<uint8_t>(isLocked);
    // Padding bytes are copied as they are held, so a record that is read and written back keeps
    // its file bytes.
    std::memcpy(b + 5, padding1, 3);
    putInt(b + 8, stageProgress);
    putInt(b + 12, scoreProgress);
    putInt(b + 16, remainingTime);
    putInt(b + 20, remainingHints);
    b[24] = static_cast<uint8_t>(isBossInProgress);
    std::memcpy(b + 25, padding2, 3);
    putInt(b + 28, starCount);
    b[32] = static_cast<uint8_t>(isZenLocked);
    b[33] = static_cast<uint8_t>(isBossLocked);
    std::memcpy(b + 34, padding3, 2);
    putFloat(b + 36, zenBestTime);
    putInt(b + 40, bossBestTime);
    putInt(b + 44, lastBossLayerIndex);
}

dgLevelStatus dgLevelStatus::readFrom(const uint8_t* b) {
    dgLevelStatus s;
    s.bestScore = getInt(b + 0);
    // Each flag keeps the stored byte, so a byte above 127 becomes negative; the getters treat any
    // nonzero value as YES.
    s.isLocked = static_cast<int8_t>(b[4]);
    std::memcpy(s.padding1, b + 5, 3);
    s.stageProgress = getInt(b + 8);
    s.scoreProgress = getInt(b + 12);
    s.remainingTime = getInt(b + 16);
    s.remainingHints = getInt(b + 20);
    s.isBossInProgress = static_cast<int8_t>(b[24]);
    std::memcpy(s.padding2, b + 25, 3);
    s.starCount = getInt(b + 28);
    s.isZenLocked = static_cast<int8_t>(b[32]);
    s.isBossLocked = static_cast<int8_t>(b[33]);
    std::memcpy(s.padding3, b + 34, 2);
    s.zenBestTime = getFloat(b + 36);
    s.bossBestTime = getInt(b + 40);
    s.lastBossLayerIndex = getInt(b + 44);
    return s;
}

bool DGUserProfileData::initWithUserData(const std::string& userName, int32_t iconIndex, int32_t arrowIndex,
                                         int32_t vipHintCount, int32_t spotDifferencesCount,
                                         const dgLevelStatus* levelsStatus, int32_t levelCount, bool musicStatus,
                                         bool soundStatus, bool isTimeSpotLock, bool isEndlessSpotLock,
                                         int32_t timeSpotBestScore, int32_t endlessSpotBestScore,
                                         int32_t battleOnlineWinCount, int32_t zenSpotCurrentPage,
                                         int32_t bossSpotCurrentPage, int32_t birdExIndex) {
    userName_ = userName;
    iconIndex_ = iconIndex;
    arrowIndex_ = arrowIndex;
    vipHintCount_ = vipHintCount;
    spotDifferencesCount_ = spotDifferencesCount;
    // A null pointer or a non-positive count leaves the profile with no levels. Otherwise
    // levelCount records are copied from levelsStatus.
    levels_.assign(levelsStatus, levelsStatus + (levelsStatus && levelCount > 0 ? levelCount : 0));
    isGameMusicOn_ = musicStatus;
    isGameSoundOn_ = soundStatus;
    isTimeSpotLock_ = isTimeSpotLock;
    isEndlessSpotLock_ = isEndlessSpotLock;
    timeSpotBestScore_ = timeSpotBestScore;
    endlessSpotBestScore_ = endlessSpotBestScore;
    battleOnlineWinCount_ = battleOnlineWinCount;
    zenSpotCurrentPage_ = zenSpotCurrentPage;
    bossSpotCurrentPage_ = bossSpotCurrentPage;
    birdExIndex_ = birdExIndex;
    return true;
}

void DGUserProfileData::encodeWithCoder(OWKeyedArchiver& coder) const {
    coder.encodeObject(OWArchiveValue::string(userName_), "MCUserName");
    coder.encodeInt(iconIndex_, "MCIconIndex");
    coder.encodeInt(timeSpotBestScore_, "MCTimeSpotBestScore");
    coder.encodeInt(endlessSpotBestScore_, "MCEndlessSpotBestScore");
    coder.encodeInt(arrowIndex_, "MCArrowIndex");
    coder.encodeInt(vipHintCount_, "MCVipHintCount");
    coder.encodeInt(spotDifferencesCount_, "MCSpotDifferencesCount");
    coder.encodeInt(battleOnlineWinCount_, "MCBattleOnlineWinCount");
    coder.encodeInt(zenSpotCurrentPage_, "MCZenSpotCurrentpage");
    coder.encodeInt(bossSpotCurrentPage_, "MCBossSpotCurrentpage");
    coder.encodeInt(birdExIndex_, "MCBirdExIndex");
    coder.encodeBool(isTimeSpotLock_, "MCIsTimeSpotLock");
    coder.encodeBool(isEndlessSpotLock_, "MCIsEndlessSpotLock");
    coder.encodeBool(isGameMusicOn_, "MCMusicStatus");
    coder.encodeBool(isGameSoundOn_, "MCSoundStatus");
    // Records are laid end to end, so 16 levels give a 768-byte blob. No count is written;
    // initWithCoder derives it from the length.
    std::vector<uint8_t> bytes(levels_.size() * dgLevelStatus::kSize);
    for (std::size_t i = 0; i < levels_.size(); ++i) levels_[i].writeTo(bytes.data() + i * dgLevelStatus::kSize);
    coder.encodeBytes(bytes.data(), bytes.size(), "MCLevelsScore");
}

bool DGUserProfileData::initWithCoder(OWKeyedUnarchiver& coder) {
    const OWArchiveValue name = coder.decodeObject("MCUserName");
    // A missing name is allowed and reads as the nil value's string. A value of another kind marks
    // the coder failed, but reading goes on, and the failure is reported at the end.
    if (!name.isNil() && name.kind() != OWArchiveValue::Kind::String) coder.failWithError("MCUserName is not a string");
    userName_ = name.stringValue();
    iconIndex_ = coder.decodeInt("MCIconIndex");
    timeSpotBestScore_ = coder.decodeInt("MCTimeSpotBestScore");
    endlessSpotBestScore_ = coder.decodeInt("MCEndlessSpotBestScore");
    arrowIndex_ = coder.decodeInt("MCArrowIndex");
    vipHintCount_ = coder.decodeInt("MCVipHintCount");
    spotDifferencesCount_ = coder.decodeInt("MCSpotDifferencesCount");
    battleOnlineWinCount_ = coder.decodeInt("MCBattleOnlineWinCount");
    zenSpotCurrentPage_ = coder.decodeInt("MCZenSpotCurrentpage");
    bossSpotCurrentPage_ = coder.decodeInt("MCBossSpotCurrentpage");
    birdExIndex_ = coder.decodeInt("MCBirdExIndex");
    isTimeSpotLock_ = coder.decodeBool("MCIsTimeSpotLock");
    isEndlessSpotLock_ = coder.decodeBool("MCIsEndlessSpotLock");
    isGameMusicOn_ = coder.decodeBool("MCMusicStatus");
    isGameSoundOn_ = coder.decodeBool("MCSoundStatus");
    std::size_t length = 0;
    const uint8_t* bytes = coder.decodeBytes("MCLevelsScore", &length);
    levels_.clear();
    // Whole records only: a 100-byte blob gives 2 records, and its last 4 bytes are ignored. A
    // missing blob gives none.
    const std::size_t count = bytes ? length / dgLevelStatus::kSize : 0;
    // getLevelCount returns int32_t, so a count above its maximum is refused rather than
    // truncated.
    if (count > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        coder.failWithError("too many level records");
        return false;
    }
    levels_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) levels_.push_back(dgLevelStatus::readFrom(bytes + i * dgLevelStatus::kSize));
    // Any decode error flagged along the way, including the name check, makes the read return
    // false.
    return !coder.failed();
}

void DGUserProfileData::registerCoding() {
    static std::once_flag once;
    // std::call_once makes repeated calls register the maker only once.
    std::call_once(once, [] {
        OWKeyedUnarchiver::registerClass("DGUserProfileData", [](OWKeyedUnarchiver& coder) -> OWObject* {
            auto* data = new DGUserProfileData;
            if (!data->initWithCoder(coder)) {
                // When decoding fails, the new object's reference is released and the unarchiver
                // gets nullptr.
                data->release();
                return nullptr;
            }
            return data;
        });
    });
}

const dgLevelStatus& DGUserProfileData::at(int level) const {
    // A single shared locked record answers every out-of-range read, so callers get new-level
    // values without a vector entry.
    static const dgLevelStatus kOutside = dgLevelStatus::newLevel(true);
    // Level 0 and negative levels are out of range too.
    if (level < 1 || level > getLevelCount()) return kOutside;
    return levels_[static_cast<std::size_t>(level - 1)];
}

dgLevelStatus* DGUserProfileData::slot(int level) {
    if (level < 1 || level > getLevelCount()) return nullptr;
    return &levels_[static_cast<std::size_t>(level - 1)];
}

bool DGUserProfileData::isZenOrBossSpotLocked(int level, int type) const {
    const dgLevelStatus& s = at(level);
    return (type == 1 ? s.isZenLocked : s.isBossLocked) != 0;
}

void DGUserProfileData::setZenOrBossSpotLocked(int level, int type) {
    // The conditional yields a reference to the chosen flag, so the assignment clears that field
    // in place.
    if (dgLevelStatus* s = slot(level)) (type == 1 ? s->isZenLocked : s->isBossLocked) = 0;
}

void DGUserProfileData::setScoreWith(int32_t score, int level) {
    // Overwrites the best score even with a lower one; setProgressAtLevel is the method that keeps
    // the maximum.
    if (dgLevelStatus* s = slot(level)) s->bestScore = score;
}

void DGUserProfileData::setLevelUnlockStatus(int level) {
    if (dgLevelStatus* s = slot(level)) s->isLocked = 0;
}

void DGUserProfileData::setZenSpotBestTime(float time, int level) {
    if (dgLevelStatus* s = slot(level)) s->zenBestTime = time;
}

void DGUserProfileData::setBossSpotBestTime(int32_t time, int level) {
    if (dgLevelStatus* s = slot(level)) s->bossBestTime = time;
}

void DGUserProfileData::setLastBossLayerIndex(int32_t index, int level) {
    if (dgLevelStatus* s = slot(level)) s->lastBossLayerIndex = index;
}

void DGUserProfileData::setStarCountAtLevel(int level, int32_t stars) {
    if (dgLevelStatus* s = slot(level)) s->starCount = stars;
}

void DGUserProfileData::setProgressAtLevel(int level, int32_t stage, int32_t score, int32_t remainingTime,
                                           int32_t remainingHints, bool isBoss) {
    dgLevelStatus* s = slot(level);
    if (!s) return;
    // The first land's arrow: forward only while Endless is locked, to any of
    // its levels once it is open.
    if (isEndlessSpotLock_) {
        // With arrowIndex_ at 3, progress on level 5 moves it to 5. Progress on level 2, or on
        // level 9 and above, leaves it at 3.
        if (arrowIndex_ < level && level < 9) arrowIndex_ = level;
    } else if (level <= 8) {
        // Any level up to 8 sets it, even backwards: level 2 after level 5 gives 2. Levels above 8
        // leave it.
        arrowIndex_ = level;
    }
    s->stageProgress = stage;
    s->scoreProgress = score;
    // bestScore only rises; an equal or lower score leaves it as it is.
    if (score > s->bestScore) s->bestScore = score;
    s->remainingTime = remainingTime;
    s->remainingHints = remainingHints;
    s->isBossInProgress = isBoss ? 1 : 0;
}

int64_t DGUserProfileData::getStarCountFrom(int from, int to) const {
    // Both bounds are clamped to the records held, so getStarCountFrom(-3, 100) on 16 levels sums
    // indexes 0 to 15.
    if (from < 0) from = 0;
    if (to > getLevelCount()) to = getLevelCount();
    int64_t total = 0;
    for (int i = from; i < to; ++i) {
        const int32_t stars = levels_[static_cast<std::size_t>(i)].starCount;
        // The unplayed -1, and any other non-positive count, adds nothing.
        if (stars > 0) total += stars;
    }
    return total;
}

int64_t DGUserProfileData::getCurrentLayerTotalScore() const {
    int64_t total = 0;
    for (const dgLevelStatus& s : levels_) {
        // A level is skipped as locked only when its byte is exactly 1. A score of -1 is skipped,
        // but other negative scores are added.
        if (s.isLocked == 1 || s.bestScore == -1) continue;
        total += s.bestScore;
    }
    return total;
}

void DGUserProfileData::unlockAllLevel() {
    // Clears all three per-level locks through the chained assignment, then the two side-mode
    // locks. Scores, stars and progress are left unchanged.
    for (dgLevelStatus& s : levels_) s.isLocked = s.isZenLocked = s.isBossLocked = 0;
    isTimeSpotLock_ = false;
    isEndlessSpotLock_ = false;
}
