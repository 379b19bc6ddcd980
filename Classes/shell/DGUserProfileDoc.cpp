/*
 * Loads, upgrades, saves and sets aside the encrypted player profile file. GetUserProfile first
 * removes leftover temporaries. It then builds a default profile when the file is absent, loads
 * the file through getData, or renames an unusable file aside and builds a default profile in its
 * place. A loaded profile with fewer than kLevelCount levels is rebuilt by reallocUserData. Every
 * path that builds a profile ends in initWithUserData, which saves at once: archive under "Data",
 * encrypt with the asset key, write atomically, then flush the folder. The savesBlocked_ flag is
 * set only when a damaged file cannot be moved, and from then on every save writes nothing.
 */
#include "DGUserProfileDoc.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

#include "DGCipher.h"
#include "OWArray.h"
#include "OWKeyedArchiver.h"
#include "OWPaths.h"
#include "OWPropertyList.h"
#include "UIDevice.h"

namespace {

constexpr const char* kProfileSubpath = "/Private Documents/UserProfile/1.UserProfile/ProfileData.plist";
// The game's profile is a few kilobytes: a file far larger than that is not
// one it wrote, and is refused before it is read.
constexpr std::size_t kMaxProfileBytes = std::size_t{1} << 20;

// Everything before the last slash: "/a/b" gives "/a", "/x" gives "/" and a name with no slash
// gives ".".
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : path.substr(0, slash));
}

bool fileExists(const std::string& path) {
    struct stat st{};
    // lstat does not follow links, so a symbolic link counts as present even when its target is
    // gone; any stat failure answers false, not only a missing file.
    return ::lstat(path.c_str(), &st) == 0;
}

// The whole file, or nothing when it is not a regular file (a FIFO would
// block the open) or is too large to be a profile.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    std::string error;
    if (OWReadRegularFile(path, kMaxProfileBytes, out, &error)) return true;
    // The reason is printed, and the caller then reports the file as Damaged.
    std::fprintf(stderr, "profile: %s\n", error.c_str());
    return false;
}

// Makes a rename durable: the folder's entry is flushed too.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened is skipped without error: the rename has already happened,
    // only its flush is not forced.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Temporary files left by saves that never finished (the process died between
// writing and renaming) are removed before the profile is read.
void removeStaleTemporaries(const std::string& path) {
    const std::string folder = folderOf(path);
    // The prefix is the file's own name plus ".tmp-": for "/a/b/P.plist" it is "P.plist.tmp-".
    const std::string prefix = path.substr(folder.size() == 1 ? 1 : folder.size() + 1) + ".tmp-";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    // Names are gathered first and unlinked only after closedir, so the folder is not changed
    // while readdir walks it; unlink errors are ignored.
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        // A name must be longer than the prefix, so an entry named exactly "P.plist.tmp-" is left
        // alone.
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) stale.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : stale) ::unlink((folder + "/" + name).c_str());
}

DGBytes assetKeyBytes() {
    // getData and saveData both take the key from here, so reads and writes use the same bytes.
    const DGAssetKey key = assetKey();
    return DGBytes(key.begin(), key.end());
}

std::vector<dgLevelStatus> newLevels(int count) {
    std::vector<dgLevelStatus> levels;
    // Level 1 is made unlocked and every later level locked; a count below 1 gives an empty list.
    for (int i = 1; i <= count; ++i) levels.push_back(dgLevelStatus::newLevel(i != 1));
    return levels;
}

}  // namespace

// Walks both strings together. Where both hold a digit, the whole digit runs are compared as
// numbers after their leading zeros are dropped; otherwise single bytes are compared unsigned. For
// "1.10" against "1.2" the first runs tie, the dots tie, then "10" is longer than "2", so the
// answer is 1. "007" and "7" compare equal.
int dgCompareNumeric(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db) {
            while (i < a.size() && a[i] == '0') ++i;
            while (j < b.size() && b[j] == '0') ++j;
            std::size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
            // Longer digit runs (without leading zeros) are larger numbers.
            if (ei - i != ej - j) return ei - i < ej - j ? -1 : 1;
            // The runs have the same length here, so byte order of the digits is numeric order.
            const int c = a.compare(i, ei - i, b, j, ej - j);
            if (c != 0) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        // A digit facing a non-digit is also compared by byte value.
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    // When one string runs out first, the longer one is larger: "1.2.1" is after "1.2".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// Only versions strictly after "1.2" keep hints: "1.2" itself gives 0 and so false, while "1.2.1"
// and "1.10" give true.
bool dgUpgradeKeepsHints(const std::string& bundleVersion) { return dgCompareNumeric(bundleVersion, "1.2") > 0; }

std::string DGUserProfileDoc::profilePath() { return owLibraryDirectory() + kProfileSubpath; }

// profileIndex_, savesBlocked_ and setAsidePath_ are left as they were.
bool DGUserProfileDoc::init() {
    data_ = nullptr;
    docPath_.clear();
    isBlank_ = true;
    return true;
}

bool DGUserProfileDoc::initWithDocPath(const std::string& path) {
    docPath_ = path;
    // The answer is true whatever the load found; success shows only as a non-null data().
    getData();
    return true;
}

bool DGUserProfileDoc::initWithUserData(const std::string& userName, int32_t iconIndex, int32_t arrowIndex,
                                        int32_t vipHintCount, int32_t spotDifferencesCount,
                                        int32_t battleOnlineWinCount, int32_t profileIndex,
                                        const dgLevelStatus* levelsStatus, int32_t levelCount, bool musicStatus,
                                        bool soundStatus, bool isTimeSpotLock, bool isEndlessSpotLock,
                                        int32_t timeSpotBestScore, int32_t endlessSpotBestScore,
                                        int32_t zenSpotCurrentPage, int32_t bossSpotCurrentPage,
                                        const std::string& profilePath, int32_t birdExIndex) {
    docPath_ = profilePath;
    // The data object is filled before it replaces data_. The save that follows is not part of the
    // answer, so true comes back even when nothing was written.
    OWRef<DGUserProfileData> data = OWRef<DGUserProfileData>::adopt(new DGUserProfileData);
    data->initWithUserData(userName, iconIndex, arrowIndex, vipHintCount, spotDifferencesCount, levelsStatus,
                           levelCount, musicStatus, soundStatus, isTimeSpotLock, isEndlessSpotLock, timeSpotBestScore,
                           endlessSpotBestScore, battleOnlineWinCount, zenSpotCurrentPage, bossSpotCurrentPage,
                           birdExIndex);
    data_ = data;
    profileIndex_ = profileIndex;
    isBlank_ = false;
    saveData();
    return true;
}

DGUserProfileDoc::LoadResult DGUserProfileDoc::getData() {
    // registerCoding runs on every load, before the unarchiver is made. data_ is cleared first so
    // that every failing return leaves no data.
    DGUserProfileData::registerCoding();
    data_ = nullptr;
    // Only an absent path answers Missing; a file that is there but cannot be read, decrypted or
    // decoded answers Damaged.
    if (!fileExists(docPath_)) return LoadResult::Missing;
    std::vector<uint8_t> bytes;
    if (!readWholeFile(docPath_, bytes)) return LoadResult::Damaged;
    const std::optional<DGBytes> plain = AES256::decryptedWithKey(bytes, assetKeyBytes());
    if (!plain) return LoadResult::Damaged;
    OWKeyedUnarchiver reader(plain->data(), plain->size());
    const OWArchiveValue root = reader.decodeObject("Data");
    auto* data = dynamic_cast<DGUserProfileData*>(root.objectValue());
    // A decoding failure, or a root object of any other class, counts as damaged.
    if (reader.failed() || !data) return LoadResult::Damaged;
    data_ = data;
    isBlank_ = false;
    return LoadResult::Loaded;
}

bool DGUserProfileDoc::saveData() {
    // A blocked save answers false before anything touches the disk, so a damaged file that could
    // not be moved stays as it is.
    if (!data_ || savesBlocked_) return false;
    // Makes the folder when the file is missing, so the first save in a fresh library can succeed.
    if (!checkProfilePath(docPath_)) return false;
    OWKeyedArchiver archiver;
    archiver.encodeObject(data_.get(), "Data");
    const std::vector<uint8_t> archive = archiver.finishEncoding();
    if (archive.empty()) return false;
    const std::optional<DGBytes> sealed = AES256::encryptedWithKey(archive, assetKeyBytes());
    if (!sealed) return false;
    // The write goes through a temporary file renamed over the profile; the folder flush after it
    // makes that rename durable.
    if (!OWWriteFileAtomically(docPath_, sealed->data(), sealed->size())) return false;
    syncFolder(folderOf(docPath_));
    return true;
}

void DGUserProfileDoc::deleteDoc() { ::unlink(docPath_.c_str()); }

bool DGUserProfileDoc::checkProfilePath(const std::string& path) {
    if (fileExists(path)) return true;
    return owMakeDirectories(folderOf(path));
}

bool DGUserProfileDoc::setDamagedFileAside() {
    // "<file>.damaged-<UTC time>", with a number added when that name is taken.
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    // The stamp is UTC, so names do not depend on the device's time zone; the format gives 15
    // characters, well inside the buffer.
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string aside = docPath_ + ".damaged-" + stamp;
    // Suffixes -2 up to -999 are tried in turn; if every one is taken the move is abandoned below.
    for (int n = 2; fileExists(aside) && n < 1000; ++n) aside = docPath_ + ".damaged-" + stamp + "-" + std::to_string(n);
    // The rename is tried only once a free name is found. On failure saves are blocked, so the new
    // profile can never overwrite the unmoved file.
    if (fileExists(aside) || std::rename(docPath_.c_str(), aside.c_str()) != 0) {
        setAsidePath_.clear();
        savesBlocked_ = true;
        return false;
    }
    syncFolder(folderOf(docPath_));
    setAsidePath_ = aside;
    return true;
}

// Defaults: arrow 1, kDefaultHints hints, profile index 1, music and sound on, time and endless
// modes locked, zen and boss pages 1, bird index 2. The levels are kLevelCount new ones with only
// the first unlocked, and the profile is saved at once.
bool DGUserProfileDoc::makeDefaultProfile(const std::string& path) {
    const std::vector<dgLevelStatus> levels = newLevels(DGUserProfileData::kLevelCount);
    return initWithUserData(kDefaultUserName, 0, 1, kDefaultHints, 0, 0, 1, levels.data(),
                            static_cast<int32_t>(levels.size()), true, true, true, true, 0, 0, 1, 1, path, 2);
}

void DGUserProfileDoc::GetUserProfile(const std::string& path, uint32_t index, OWArray* array) {
    // An index outside the array, or an element that is not a document, does nothing.
    if (!array || index >= array->count()) return;
    auto* doc = dynamic_cast<DGUserProfileDoc*>(array->objectAtIndex(index));
    if (!doc) return;
    // Leftover temporaries are removed on every load, whichever branch follows.
    removeStaleTemporaries(path);
    if (!fileExists(path)) {
        doc->makeDefaultProfile(path);
        return;
    }
    doc->docPath_ = path;
    if (doc->getData() == LoadResult::Loaded) {
        const int32_t count = doc->data_->getLevelCount();
        // A profile with fewer levels than kLevelCount is rebuilt from its own values; one with as
        // many or more is kept as it is.
        if (count < DGUserProfileData::kLevelCount) reallocUserData(DGUserProfileData::kLevelCount, path, array, count);
        return;
    }
    // A file that is there but cannot be used: keep it aside and start afresh.
    doc->setDamagedFileAside();
    // If the damaged file could not be moved, the default profile is still built in memory, but
    // its save writes nothing.
    doc->makeDefaultProfile(path);
}

void DGUserProfileDoc::reallocUserData(int32_t newCount, const std::string& path, OWArray* array,
                                       int32_t originalCount) {
    // A negative count, an empty array or a non-document at element 0 does nothing.
    if (!array || array->count() == 0 || newCount < 0) return;
    auto* doc = dynamic_cast<DGUserProfileDoc*>(array->objectAtIndex(0));
    if (!doc) return;
    // Without data every value reads as zero or NO.
    OWRef<DGUserProfileData> old = doc->data_;
    // With no data, a fresh empty object stands in, so every carried value reads as zero or false.
    if (!old) old = OWRef<DGUserProfileData>::adopt(new DGUserProfileData);
    // Only levels present in all three counts are copied: originalCount 12, newCount 16 and 12
    // stored levels copy levels 1 to 12 and append 13 to 16.
    const int32_t copied = std::min({originalCount, newCount, old->getLevelCount()});
    // Twelve stars or more unlock level 9 only when it is among the appended levels; a copied
    // level 9 keeps its own lock.
    const bool unlockLevel9 = old->getTotalStarCount() >= 12;

    std::vector<dgLevelStatus> levels;
    levels.reserve(static_cast<std::size_t>(newCount));
    for (int n = 1; n <= copied; ++n) {
        dgLevelStatus s;
        s.bestScore = old->getScoreAtLevel(n);
        s.isLocked = old->getLevelLockStatus(n) ? 1 : 0;
        s.stageProgress = old->getStageProgressAtLevel(n);
        s.scoreProgress = old->getScoreProgressAtLevel(n);
        s.remainingTime = old->getRemainingTimeProgressAtLevel(n);
        s.remainingHints = old->getRemainingHintProgressAtLevel(n);
        s.isBossInProgress = old->getProgressBossStatus(n) ? 1 : 0;
        s.starCount = old->getStarCountAtLevel(n);
        s.isZenLocked = old->isZenOrBossSpotLocked(n, 1) ? 1 : 0;
        s.isBossLocked = old->isZenOrBossSpotLocked(n, 2) ? 1 : 0;
        s.zenBestTime = old->getZenSpotBestTime(n);
        s.bossBestTime = old->getBossSpotBestTime(n);
        s.lastBossLayerIndex = old->getLastBossLayerIndex(n);
        levels.push_back(s);
    }
    for (int n = copied + 1; n <= newCount; ++n) {
        bool locked = true;
        // Level 1 is unlocked only when there were no earlier levels. With originalCount 0 and
        // newCount 16, levels 2 to 16 are locked, except level 9 when the stars allow it.
        if (n == 1 && originalCount == 0) locked = false;
        if (n == 9) locked = !unlockLevel9;
        levels.push_back(dgLevelStatus::newLevel(locked));
    }
    // Hints are kept only for a bundle version after "1.2"; otherwise the stock resets to
    // kDefaultHints.
    const int32_t hints = dgUpgradeKeepsHints(OWBundleInfo::version()) ? old->vipHintCount() : DGUserProfileDoc::kDefaultHints;
    // The name resets to kDefaultUserName, the icon to 0 and the profile index to 1. Every other
    // value comes from the old data, and initWithUserData saves the result at once.
    doc->initWithUserData(kDefaultUserName, 0, old->arrowIndex(), hints, old->spotDifferencesCount(),
                          old->battleOnlineWinCount(), 1, levels.data(), static_cast<int32_t>(levels.size()),
                          old->isGameMusicOn(), old->isGameSoundOn(), old->isTimeSpotLock(), old->isEndlessSpotLock(),
                          old->timeSpotBestScore(), old->endlessSpotBestScore(), old->zenSpotCurrentPage(),
                          old->bossSpotCurrentPage(), path, old->birdExIndex());
}

OWArray* DGUserProfileDoc::loadUserProfileDocs() {
    // The array starts with one blank document, which GetUserProfile then fills from
    // profilePath().
    auto* array = new OWArray(1);
    OWRef<DGUserProfileDoc> doc = OWRef<DGUserProfileDoc>::adopt(new DGUserProfileDoc);
    doc->init();
    array->addObject(doc);
    GetUserProfile(profilePath(), 0, array);
    return array;
}

void DGUserProfileDoc::AddUserProfiles(const std::string& fileName, uint32_t index, const std::string& folder,
                                       OWArray* array) {
    if (!array || index >= array->count()) return;
    // A failed load sets up nothing: the document keeps the path, with no data and isBlank_
    // unchanged.
    if (auto* doc = dynamic_cast<DGUserProfileDoc*>(array->objectAtIndex(index)))
        doc->initWithDocPath(folder + "/" + fileName);
}
