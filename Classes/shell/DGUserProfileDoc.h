// The player profile's file: "<library>/Private Documents/UserProfile/
// 1.UserProfile/ProfileData.plist", a keyed archive whose key "Data" holds
// the DGUserProfileData, encrypted as a whole with AES-256-ECB (PKCS#7) under
// the asset key.
//
// Loading makes a new profile when there is no file, and upgrades a profile
// of fewer than 16 levels. A file that exists but cannot be read, decrypted
// or unarchived is never written over: it is renamed aside, a new profile is
// made, and the document remembers where the old file went so that the
// player can be told once.
//
// Every save goes through a temporary file that is flushed and renamed into
// place, so an interrupted save leaves the previous file whole.
#pragma once

#include <cstdint>
#include <string>

#include "DGUserProfileData.h"
#include "OWObject.h"

class OWArray;

class DGUserProfileDoc : public OWObject {
public:
    // What getData found.
    enum class LoadResult { Loaded, Missing, Damaged };

    DGUserProfileDoc() = default;
    std::string className() const override { return "DGUserProfileDoc"; }

    // A blank document: no data, no path.
    bool init();
    // Keeps the path and loads it (getData).
    bool initWithDocPath(const std::string& path);
    // A new profile from the values (the records are copied), saved at once.
    bool initWithUserData(const std::string& userName, int32_t iconIndex, int32_t arrowIndex, int32_t vipHintCount,
                          int32_t spotDifferencesCount, int32_t battleOnlineWinCount, int32_t profileIndex,
                          const dgLevelStatus* levelsStatus, int32_t levelCount, bool musicStatus, bool soundStatus,
                          bool isTimeSpotLock, bool isEndlessSpotLock, int32_t timeSpotBestScore,
                          int32_t endlessSpotBestScore, int32_t zenSpotCurrentPage, int32_t bossSpotCurrentPage,
                          const std::string& profilePath, int32_t birdExIndex);

    DGUserProfileData* data() const { return data_.get(); }
    void setData(DGUserProfileData* data) { data_ = data; }
    const std::string& docPath() const { return docPath_; }
    void setDocPath(const std::string& path) { docPath_ = path; }
    bool isBlank() const { return isBlank_; }
    void setIsBlank(bool blank) { isBlank_ = blank; }

    // Reads, decrypts and unarchives the file at docPath. data() is nil
    // unless the answer is Loaded.
    LoadResult getData();
    // Archives, encrypts and writes the profile. Answers whether the file now
    // holds it (nothing is written without data, without a folder, or while
    // a damaged file could not be moved out of the way).
    bool saveData();
    // Removes the file, ignoring errors.
    void deleteDoc();

    // Where a damaged profile file was moved during loading ("" when none).
    const std::string& setAsidePath() const { return setAsidePath_; }
    // True when a damaged file could not be moved: saves then write nothing.
    bool savesBlocked() const { return savesBlocked_; }

    // The profile file's path under the library folder.
    static std::string profilePath();
    // YES when the file exists; otherwise makes its folder and answers whether that worked.
    static bool checkProfilePath(const std::string& path);
    // Fills the document at `index` of the array from the file at `path`:
    // loads, upgrades, or makes a new profile.
    static void GetUserProfile(const std::string& path, uint32_t index, OWArray* array);
    // Upgrades element 0 of the array to `newCount` levels from `originalCount`.
    static void reallocUserData(int32_t newCount, const std::string& path, OWArray* array, int32_t originalCount);
    // The profile documents at start-up (element 0 is the player's). The
    // caller owns the array.
    static OWArray* loadUserProfileDocs();
    // Loads folder + "/" + fileName into the document at `index`.
    static void AddUserProfiles(const std::string& fileName, uint32_t index, const std::string& folder,
                                OWArray* array);

    // The new-profile values.
    static constexpr const char* kDefaultUserName = "MirthcoveUser";
    static constexpr int32_t kDefaultHints = 5;

private:
    bool makeDefaultProfile(const std::string& path);
    bool setDamagedFileAside();

    OWRef<DGUserProfileData> data_;
    std::string docPath_;
    int32_t profileIndex_ = 0;
    bool isBlank_ = false;
    bool savesBlocked_ = false;
    std::string setAsidePath_;
};

// Compares two version strings as numbers where both have digits ("1.10" is
// after "1.2"): -1, 0 or 1.
int dgCompareNumeric(const std::string& a, const std::string& b);
// Whether an upgrade keeps the hint stock: the bundle version is after "1.2".
bool dgUpgradeKeepsHints(const std::string& bundleVersion);
