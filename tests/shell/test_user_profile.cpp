/*
 * Tests for the saved user profile: how DGUserProfileDoc loads, creates, upgrades, saves and sets
 * aside the profile file, and how DGUserProfileData keeps level records and totals. Before each
 * fixture test runs, SetUp points XDG_DATA_HOME at a fresh folder named after the test, so
 * profilePath lies inside it. Tests that loop over cases call SetUp again so each case starts from
 * an empty folder. Profiles are written through writeProfile or by loading and then calling
 * saveData, and the raw file is checked with the ecb and bplist helpers. A last test covers the
 * version comparison that decides whether an upgrade keeps the hint count.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "DGCipher.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "OWArray.h"
#include "OWKeyedArchiver.h"
#include "OWPropertyList.h"
#include "UIDevice.h"
#include "bplist_reader.h"
#include "profile_file_reader.h"

namespace {

using dgtest::ecb;
using dgtest::le32;
using dgtest::readFile;
using dgtest::writeFile;

// Builds records for levels 1 to count whose values differ per level, so a test can see each field
// come back in its own place. Only level 1 passes false to newLevel, and every level gets the same
// star count.
std::vector<dgLevelStatus> levels(int count, int stars) {
    std::vector<dgLevelStatus> out;
    for (int i = 1; i <= count; ++i) {
        dgLevelStatus s = dgLevelStatus::newLevel(i != 1);
        s.bestScore = 1000 * i;
        s.starCount = stars;
        s.stageProgress = i - 1;
        // Cycles through 0, 1 and -1 for levels 1, 2 and 3, so the -1 none value is among the
        // records.
        s.remainingHints = i % 3 - 1;
        s.zenBestTime = 1.05f * static_cast<float>(i);
        // Alternates between 1 and 0, starting with 1 for level 1.
        s.isZenLocked = static_cast<int8_t>(i % 2);
        out.push_back(s);
    }
    return out;
}

// Every test gets a library folder of its own.
class UserProfile : public ::testing::Test {
protected:
    // Runs before each test body and again wherever a test calls it for each case, so nothing from
    // an earlier run or case is read.
    void SetUp() override {
        const char* tmp = std::getenv("OW_TEST_TMP");
        const std::string base = std::string(tmp ? tmp : "/tmp") + "/profile-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::system(("rm -rf '" + base + "'").c_str());
        ::mkdir(base.c_str(), 0700);
        ::setenv("XDG_DATA_HOME", base.c_str(), 1);
        // Read only after XDG_DATA_HOME is set, because the profile lies under that folder; the
        // folder test builds its blocker from the same variable.
        path = DGUserProfileDoc::profilePath();
        DGUserProfileData::registerCoding();
    }

    // Writes a profile file as the game would, from the given values.
    void writeProfile(const std::vector<dgLevelStatus>& records, int hints = 9, bool endlessLocked = true) {
        // The fixed values written here (arrow 4, counts 77 and 6, endless score 34) are the ones
        // the upgrade test checks after loading.
        OWRef<DGUserProfileDoc> doc = OWRef<DGUserProfileDoc>::adopt(new DGUserProfileDoc);
        doc->init();
        doc->initWithUserData("Someone", 3, 4, hints, 77, 6, 1, records.data(), static_cast<int32_t>(records.size()),
                              false, true, false, endlessLocked, 12, 34, 2, 3, path, 1);
        // A failed ASSERT here returns only from this helper, so the calling test goes on.
        ASSERT_TRUE(fileExists(path));
    }

    // Takes ownership of the array that loadUserProfileDocs returns.
    OWRef<OWArray> load() { return OWRef<OWArray>::adopt(DGUserProfileDoc::loadUserProfileDocs()); }
    // Every test expects a single document from each load, at index 0.
    static DGUserProfileDoc* doc(OWArray* a) { return static_cast<DGUserProfileDoc*>(a->objectAtIndex(0)); }
    static bool fileExists(const std::string& p) {
        struct stat st{};
        return ::stat(p.c_str(), &st) == 0;
    }

    // Location of the profile file inside this test's folder, set again by each SetUp.
    std::string path;
};

// With no file yet, a load builds the default 16-level profile with only level 1 open, saves it
// and sets nothing aside.
TEST_F(UserProfile, FirstLaunchMakesAndSavesTheNewProfile) {
    ASSERT_FALSE(fileExists(path));
    OWRef<OWArray> docs = load();
    ASSERT_EQ(docs->count(), 1u);
    DGUserProfileData* d = doc(docs)->data();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(fileExists(path));
    EXPECT_TRUE(doc(docs)->setAsidePath().empty());
    EXPECT_EQ(d->getLevelCount(), 16);
    EXPECT_FALSE(d->getLevelLockStatus(1));
    for (int n = 2; n <= 16; ++n) EXPECT_TRUE(d->getLevelLockStatus(n)) << n;
    EXPECT_EQ(d->userName(), "MirthcoveUser");
    EXPECT_EQ(d->vipHintCount(), 5);
    EXPECT_TRUE(d->isGameMusicOn());
    EXPECT_TRUE(d->isGameSoundOn());
    EXPECT_TRUE(d->isTimeSpotLock());
    EXPECT_TRUE(d->isEndlessSpotLock());
    EXPECT_EQ(d->arrowIndex(), 1);
    EXPECT_EQ(d->birdExIndex(), 2);
    EXPECT_EQ(d->zenSpotCurrentPage(), 1);
    EXPECT_EQ(d->bossSpotCurrentPage(), 1);
    // A level not yet played reads -1 for both its stage progress and its stars.
    EXPECT_EQ(d->getStageProgressAtLevel(16), -1);
    EXPECT_EQ(d->getStarCountAtLevel(16), -1);

    // A second launch reads the same profile back without changing it.
    const std::vector<uint8_t> before = readFile(path);
    OWRef<OWArray> again = load();
    // Equal bytes show that loading an existing, sound profile does not write it again.
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(doc(again)->data()->vipHintCount(), 5);
}

TEST_F(UserProfile, FileIsAnEncryptedKeyedArchiveWithTheProfileKeysInOrder) {
    OWRef<OWArray> docs = load();
    DGUserProfileData* d = doc(docs)->data();
    d->setZenSpotBestTime(2.5f, 2);
    d->setBossSpotBestTime(-1, 3);
    d->setProgressAtLevel(1, 2, 300, 45, 1, true);
    ASSERT_TRUE(doc(docs)->saveData());

    // Decrypts the file with the ecb helper, then follows the archive's UIDs: the Data entry of
    // $top points at the profile object, and that object's $class entry points at its class
    // record.
    const std::vector<uint8_t> archive = ecb(readFile(path), false);
    ASSERT_FALSE(archive.empty());
    const bplist::Node root = bplist::parse(archive);
    EXPECT_EQ(root.at("$archiver").str(), "NSKeyedArchiver");
    EXPECT_EQ(root.at("$version").i, 100000);
    const auto& objects = root.at("$objects").items;
    const bplist::Node& data = objects.at(root.at("$top").at("Data").uid);
    const bplist::Node& cls = objects.at(data.at("$class").uid);
    EXPECT_EQ(cls.at("$classname").str(), "DGUserProfileData");

    const std::vector<std::string> keys = {
        "MCUserName",          "MCIconIndex",           "MCTimeSpotBestScore",   "MCEndlessSpotBestScore",
        "MCArrowIndex",        "MCVipHintCount",        "MCSpotDifferencesCount", "MCBattleOnlineWinCount",
        "MCZenSpotCurrentpage", "MCBossSpotCurrentpage", "MCBirdExIndex",         "MCIsTimeSpotLock",
        "MCIsEndlessSpotLock", "MCMusicStatus",         "MCSoundStatus",         "MCLevelsScore"};
    // The expected list is not alphabetical, so this checks the order in which the keys were
    // written, leaving out $class.
    std::vector<std::string> written;
    for (auto& kv : data.dict)
        if (kv.first != "$class") written.push_back(kv.first);
    EXPECT_EQ(written, keys);
    EXPECT_EQ(objects.at(data.at("MCUserName").uid).str(), "MirthcoveUser");
    EXPECT_EQ(data.at("MCVipHintCount").i, 5);
    EXPECT_EQ(data.at("MCBirdExIndex").i, 2);
    EXPECT_EQ(data.at("MCIsTimeSpotLock").kind, bplist::Node::Bool);
    EXPECT_TRUE(data.at("MCMusicStatus").b);

    // 16 records of 48 bytes, little-endian.
    const std::vector<uint8_t>& rec = data.at("MCLevelsScore").bytes;
    // Level n's record starts at byte 48 × (n − 1). Offsets 8 to 24 hold the setProgressAtLevel
    // arguments in call order: stage 2, score 300, then 45, 1 and the boss flag.
    ASSERT_EQ(rec.size(), 16u * 48u);
    EXPECT_EQ(le32(rec, 0), 300);   // level 1 best score, raised by the progress
    EXPECT_EQ(rec[4], 0);           // level 1 unlocked
    EXPECT_EQ(le32(rec, 8), 2);     // stage progress
    EXPECT_EQ(le32(rec, 12), 300);  // score progress
    EXPECT_EQ(le32(rec, 16), 45);
    EXPECT_EQ(le32(rec, 20), 1);
    EXPECT_EQ(rec[24], 1);  // in the boss stage
    EXPECT_EQ(le32(rec, 28), -1);
    EXPECT_EQ(rec[32], 1);
    EXPECT_EQ(rec[33], 1);
    const uint8_t minusOneFloat[] = {0x00, 0x00, 0x80, 0xbf};
    EXPECT_EQ(std::memcmp(&rec[36], minusOneFloat, 4), 0);
    EXPECT_EQ(le32(rec, 40), -1);
    EXPECT_EQ(le32(rec, 44), -1);
    const uint8_t twoAndAHalf[] = {0x00, 0x00, 0x20, 0x40};
    // setZenSpotBestTime(2.5f, 2) lands at 48 + 36 and setBossSpotBestTime(-1, 3) at 96 + 40. So
    // offset 36 holds the Zen time and offset 40 the Boss time in each record.
    EXPECT_EQ(std::memcmp(&rec[48 + 36], twoAndAHalf, 4), 0);  // level 2's Zen time
    EXPECT_EQ(rec[48 + 4], 1);                                  // level 2 locked
    EXPECT_EQ(le32(rec, 96 + 40), -1);                          // level 3's Boss time
}

// On load, an 8-level file is upgraded to 16 levels. The first 8 records are kept, level 9 opens
// only from 12 stars in total, and the result is saved.
TEST_F(UserProfile, EightLevelProfilesUpgradeWithLevelNineOpenFromTwelveStars) {
    struct Case {
        int starsPerLevel;  // over 8 levels
        bool level9Open;
    };
    const Case cases[] = {{2, true}, {1, false}};  // 16 stars vs 8; the edge is checked just below
    for (const Case& c : cases) {
        // Empties the folder again so that each case writes its own old profile.
        SetUp();
        std::vector<dgLevelStatus> old = levels(8, c.starsPerLevel);
        writeProfile(old);
        OWRef<OWArray> docs = load();
        DGUserProfileData* d = doc(docs)->data();
        ASSERT_EQ(d->getLevelCount(), 16);
        EXPECT_EQ(d->getLevelLockStatus(9), !c.level9Open);
        for (int n = 10; n <= 16; ++n) EXPECT_TRUE(d->getLevelLockStatus(n));
        EXPECT_EQ(d->getStarCountAtLevel(12), -1);
        for (int n = 1; n <= 8; ++n) {
            EXPECT_EQ(d->getScoreAtLevel(n), old[n - 1].bestScore);
            EXPECT_EQ(d->getLevelLockStatus(n), old[n - 1].isLocked != 0);
            EXPECT_EQ(d->getStageProgressAtLevel(n), old[n - 1].stageProgress);
            EXPECT_EQ(d->getRemainingHintProgressAtLevel(n), old[n - 1].remainingHints);
            EXPECT_EQ(d->getZenSpotBestTime(n), old[n - 1].zenBestTime);
            EXPECT_EQ(d->isZenOrBossSpotLocked(n, 1), old[n - 1].isZenLocked != 0);
            EXPECT_EQ(d->getStarCountAtLevel(n), c.starsPerLevel);
        }
        // The name and icon written by writeProfile ("Someone" and 3) come back as defaults, while
        // the arrow, counts, music flag and endless score written there are kept.
        EXPECT_EQ(d->userName(), "MirthcoveUser");
        EXPECT_EQ(d->iconIndex(), 0);
        EXPECT_EQ(d->arrowIndex(), 4);
        EXPECT_EQ(d->spotDifferencesCount(), 77);
        EXPECT_EQ(d->battleOnlineWinCount(), 6);
        EXPECT_FALSE(d->isGameMusicOn());
        EXPECT_EQ(d->endlessSpotBestScore(), 34);
        // The hint count written as 9 is either kept or reset to the default 5, depending on
        // dgUpgradeKeepsHints for the running bundle's version.
        EXPECT_EQ(d->vipHintCount(), dgUpgradeKeepsHints(OWBundleInfo::version()) ? 9 : 5);
        // The upgrade is saved: the next launch reads 16 levels as they are.
        OWRef<OWArray> again = load();
        EXPECT_EQ(doc(again)->data()->getLevelCount(), 16);
        EXPECT_EQ(doc(again)->data()->getLevelLockStatus(9), !c.level9Open);
    }
    for (int total : {11, 12}) {
        SetUp();
        std::vector<dgLevelStatus> old = levels(8, -1);
        // Adds stars one level at a time, starting from none. For 11, levels 1 to 8 get one star
        // each and levels 1 to 3 a second (8 + 3). For 12, levels 1 to 4 get a second (8 + 4), the
        // first total that opens level 9.
        for (int i = 0; i < total; ++i) old[i % 8].starCount = old[i % 8].starCount < 0 ? 1 : old[i % 8].starCount + 1;
        writeProfile(old);
        OWRef<OWArray> docs = load();
        EXPECT_EQ(doc(docs)->data()->getLevelLockStatus(9), total < 12) << total << " stars";
    }
}

// Records past 16 are not trimmed on load: 20 levels of 3 stars give 60 in total, and
// getStarCountFrom(16, 20) covers levels 17 to 20, which is 4 × 3 = 12.
TEST_F(UserProfile, RecordsBeyondSixteenAreKeptSavedAndCounted) {
    std::vector<dgLevelStatus> many = levels(20, 3);
    for (auto& s : many) s.isLocked = 0;
    writeProfile(many);
    OWRef<OWArray> docs = load();
    DGUserProfileData* d = doc(docs)->data();
    ASSERT_EQ(d->getLevelCount(), 20);
    EXPECT_EQ(d->getTotalStarCount(), 60);
    EXPECT_EQ(d->getStarCountFrom(16, 20), 12);
    EXPECT_EQ(d->getScoreAtLevel(20), 20000);
    d->setStarCountAtLevel(20, 1);
    // The change to level 20 is saved and read back, so the extra records also go through the
    // file.
    ASSERT_TRUE(doc(docs)->saveData());
    OWRef<OWArray> again = load();
    EXPECT_EQ(doc(again)->data()->getLevelCount(), 20);
    EXPECT_EQ(doc(again)->data()->getStarCountAtLevel(20), 1);
}

// In this table a level above 8 never moves the arrow. With endless locked, the arrow only moves
// up to the played level: 5 becomes 6 after level 6 but stays 5 after level 3. With endless open,
// it moves to any played level from 1 to 8, even from -1.
TEST_F(UserProfile, ProgressKeepsTheBestScoreAndMovesTheArrowByTheRules) {
    struct Case {
        bool endlessLocked;
        int arrow;
        int level;
        int arrowAfter;
    };
    const Case cases[] = {
        {true, 5, 3, 5}, {true, 5, 6, 6}, {true, 5, 9, 5}, {true, 8, 8, 8},
        {false, 5, 3, 3}, {false, 5, 8, 8}, {false, 5, 9, 5}, {false, -1, 2, 2},
    };
    for (const Case& c : cases) {
        std::vector<dgLevelStatus> recs = levels(16, -1);
        OWRef<DGUserProfileData> d = OWRef<DGUserProfileData>::adopt(new DGUserProfileData);
        // Each record's best score is 1000 × level, above the progress score of 10 passed below,
        // so the best is kept.
        d->initWithUserData("x", 0, c.arrow, 5, 0, recs.data(), 16, true, true, true, c.endlessLocked, 0, 0, 0, 1, 1, 2);
        d->setProgressAtLevel(c.level, 4, 10, 33, 2, false);
        EXPECT_EQ(d->arrowIndex(), c.arrowAfter) << c.endlessLocked << " " << c.arrow << " " << c.level;
        // A lower score than the best leaves the best; the progress fields take the new values.
        EXPECT_EQ(d->getScoreAtLevel(c.level), 1000 * c.level);
        EXPECT_EQ(d->getScoreProgressAtLevel(c.level), 10);
        EXPECT_EQ(d->getStageProgressAtLevel(c.level), 4);
        EXPECT_EQ(d->getRemainingTimeProgressAtLevel(c.level), 33);
    }
    // Level 17 on a 16-level profile changes nothing; a higher score becomes the best.
    std::vector<dgLevelStatus> recs = levels(16, -1);
    OWRef<DGUserProfileData> d = OWRef<DGUserProfileData>::adopt(new DGUserProfileData);
    d->initWithUserData("x", 0, 1, 5, 0, recs.data(), 16, true, true, true, false, 0, 0, 0, 1, 1, 2);
    // Level 17 is past the record count, so neither the progress, the stars nor the arrow change.
    d->setProgressAtLevel(17, 1, 999999, 1, 1, true);
    d->setStarCountAtLevel(17, 3);
    EXPECT_EQ(d->arrowIndex(), 1);
    EXPECT_EQ(d->getLevelCount(), 16);
    // 5000 beats level 2's best of 2000, and the final true argument is read back as the boss
    // status.
    d->setProgressAtLevel(2, 1, 5000, 1, 1, true);
    EXPECT_EQ(d->getScoreAtLevel(2), 5000);
    EXPECT_TRUE(d->getProgressBossStatus(2));
    // Outside 1..levelCount reads are a locked, unplayed level and writes do nothing.
    d->setScoreWith(7, 0);
    d->setLevelUnlockStatus(40);
    EXPECT_TRUE(d->getLevelLockStatus(0));
    EXPECT_TRUE(d->getLevelLockStatus(40));
    EXPECT_EQ(d->getStarCountAtLevel(-3), -1);
    // setScoreWith takes the score first and then the level, as its use with level 2 in the
    // none-values test shows, so level 0 got nothing. Out-of-range reads give locked, -1 stars and
    // score 0.
    EXPECT_EQ(d->getScoreAtLevel(0), 0);
    // Zen and Boss locks open one at a time and never close again.
    d->setZenOrBossSpotLocked(2, 1);
    // Kind 1 opens only level 2's Zen spot. Kind 2, the Boss spot, stays locked until
    // unlockAllLevel, which opens level 16, its Boss spot and the endless spot.
    EXPECT_FALSE(d->isZenOrBossSpotLocked(2, 1));
    EXPECT_TRUE(d->isZenOrBossSpotLocked(2, 2));
    d->unlockAllLevel();
    EXPECT_FALSE(d->isZenOrBossSpotLocked(16, 2));
    EXPECT_FALSE(d->getLevelLockStatus(16));
    EXPECT_FALSE(d->isEndlessSpotLock());
}

// Every value is the int32 maximum, so the expected sums need 64 bits. Scores leave out locked
// level 4 and none level 5, giving 18 × kMax. Stars leave out only level 6, so locked level 4
// still counts, giving 19 × kMax.
TEST_F(UserProfile, TotalsIgnoreLockedLevelsAndNoneValuesAndDoNotWrap) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    std::vector<dgLevelStatus> recs = levels(20, kMax);
    for (auto& s : recs) {
        s.bestScore = kMax;
        s.isLocked = 0;
    }
    recs[3].isLocked = 1;        // locked: its score is not counted
    recs[4].bestScore = -1;      // none
    recs[5].starCount = -1;      // not played: 0 stars
    OWRef<DGUserProfileData> d = OWRef<DGUserProfileData>::adopt(new DGUserProfileData);
    d->initWithUserData("x", 0, 1, 5, 0, recs.data(), 20, true, true, true, true, 0, 0, 0, 1, 1, 2);
    EXPECT_EQ(d->getCurrentLayerTotalScore(), int64_t{kMax} * 18);
    EXPECT_EQ(d->getTotalStarCount(), int64_t{kMax} * 19);
    // getStarCountFrom(a, b) covers levels a + 1 to b. The range 0 to 8 is levels 1 to 8 without
    // level 6, giving 7 × kMax. An empty or reversed range gives 0.
    EXPECT_EQ(d->getStarCountFrom(0, 8), int64_t{kMax} * 7);
    EXPECT_EQ(d->getStarCountFrom(8, 8), 0);
    EXPECT_EQ(d->getStarCountFrom(9, 2), 0);
}

// Each -1 written here must not turn into a default when the file is read back. Level 3's
// remaining hints are -1 in the default profile without being set.
TEST_F(UserProfile, NoneValuesSurviveASaveAndALoad) {
    OWRef<OWArray> docs = load();
    DGUserProfileData* d = doc(docs)->data();
    d->setZenSpotBestTime(-1.0f, 1);
    d->setBossSpotBestTime(-1, 1);
    d->setLastBossLayerIndex(-1, 1);
    d->setScoreWith(-1, 2);
    d->setZenSpotBestTime(3.07f, 5);
    d->setVipHintCount(-1);
    ASSERT_TRUE(doc(docs)->saveData());
    OWRef<OWArray> again = load();
    DGUserProfileData* b = doc(again)->data();
    EXPECT_EQ(b->getZenSpotBestTime(1), -1.0f);
    EXPECT_EQ(b->getBossSpotBestTime(1), -1);
    EXPECT_EQ(b->getLastBossLayerIndex(1), -1);
    EXPECT_EQ(b->getScoreAtLevel(2), -1);
    EXPECT_EQ(b->getZenSpotBestTime(5), 3.07f);
    EXPECT_EQ(b->getRemainingHintProgressAtLevel(3), -1);
    EXPECT_EQ(b->vipHintCount(), -1);
}

TEST_F(UserProfile, DamagedFilesAreSetAsideWholeAndANewProfileIsMade) {
    // Builds a file that decrypts and parses as a keyed archive but holds a single string under
    // the given key. The loader must therefore refuse it for its contents, not its form.
    auto archiveOf = [](const OWArchiveValue& v, const char* key) {
        OWKeyedArchiver a;
        a.encodeObject(v, key);
        return ecb(a.finishEncoding(), true);
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"not encrypted", {'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3, 4, 5, 6, 7, 8}},
        {"wrong padding", std::vector<uint8_t>(32, 0x5a)},
        {"encrypted, not an archive", ecb({'h', 'e', 'l', 'l', 'o'}, true)},
        {"no Data", archiveOf(OWArchiveValue::string("x"), "Other")},
        {"Data of another kind", archiveOf(OWArchiveValue::string("x"), "Data")},
        // Far larger than any profile the game writes: refused unread.
        {"too large", ecb(std::vector<uint8_t>((1 << 20) + 1, 'a'), true)},
    };
    // Each case starts from an empty folder, and checkProfilePath must succeed before the damaged
    // bytes can be written at path.
    for (const Case& c : cases) {
        SetUp();
        ASSERT_TRUE(DGUserProfileDoc::checkProfilePath(path));
        writeFile(path, c.bytes);
        OWRef<OWArray> docs = load();
        DGUserProfileDoc* d = doc(docs);
        ASSERT_NE(d->data(), nullptr) << c.what;
        EXPECT_EQ(d->data()->getLevelCount(), 16) << c.what;
        EXPECT_EQ(d->data()->vipHintCount(), 5) << c.what;
        EXPECT_TRUE(d->data()->isGameMusicOn()) << c.what;
        // The set-aside file holds the damaged bytes unchanged, even when they are empty, while
        // the new default profile takes the path.
        ASSERT_FALSE(d->setAsidePath().empty()) << c.what;
        EXPECT_EQ(readFile(d->setAsidePath()), c.bytes) << c.what;
        // The new profile is on disk and loads cleanly.
        OWRef<OWArray> again = load();
        EXPECT_TRUE(doc(again)->setAsidePath().empty()) << c.what;
        EXPECT_EQ(doc(again)->data()->vipHintCount(), 5) << c.what;
    }
}

// A FIFO at the profile's path is set aside at once (opening it for reading
// would wait for a writer for ever) and a new profile is made.
TEST_F(UserProfile, AFifoAtThePathIsSetAsideWithoutWaiting) {
    ASSERT_TRUE(DGUserProfileDoc::checkProfilePath(path));
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    OWRef<OWArray> docs = load();
    DGUserProfileDoc* d = doc(docs);
    ASSERT_NE(d->data(), nullptr);
    EXPECT_EQ(d->data()->getLevelCount(), 16);
    ASSERT_FALSE(d->setAsidePath().empty());
    struct stat st{};
    // lstat checks the set-aside entry itself, which still names a FIFO rather than a regular file
    // holding its contents.
    ASSERT_EQ(::lstat(d->setAsidePath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    OWRef<OWArray> again = load();
    EXPECT_TRUE(doc(again)->setAsidePath().empty());
}

TEST_F(UserProfile, AFolderThatCannotBeMadeSavesNothingAndKeepsTheProfile) {
    // A regular file where the data folder would go means the folder cannot be made. No profile
    // file appears and saves fail, but the load still gives a profile in memory, and the failed
    // save keeps the value just set.
    const std::string blocker = std::string(std::getenv("XDG_DATA_HOME")) + "/dapplegrove";
    writeFile(blocker, {'x'});  // a file where the data folder should be
    OWRef<OWArray> docs = load();
    ASSERT_NE(doc(docs)->data(), nullptr);
    EXPECT_FALSE(fileExists(path));
    doc(docs)->data()->setVipHintCount(8);
    EXPECT_FALSE(doc(docs)->saveData());
    EXPECT_EQ(doc(docs)->data()->vipHintCount(), 8);
}

TEST_F(UserProfile, KilledSavesNeverLeaveAnUnreadableProfile) {
    OWRef<OWArray> first = load();
    // The fixed seed repeats the same delays on every run.
    std::mt19937 rng(20261212);
    std::uniform_int_distribution<int> delay(0, 4000);
    int interrupted = 0;
    // Each round forks a child that saves without end and kills it after 0 to 4000 microseconds,
    // so a kill can land part-way through a save. The first load above saved the default file, so
    // there is always a profile to read.
    for (int round = 0; round < 300; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child loads its own copy of the profile and never leaves this loop, so only the
        // signal ends it.
        if (child == 0) {
            OWRef<OWArray> docs = OWRef<OWArray>::adopt(DGUserProfileDoc::loadUserProfileDocs());
            DGUserProfileDoc* d = static_cast<DGUserProfileDoc*>(docs->objectAtIndex(0));
            for (int i = 1;; ++i) {
                d->data()->setVipHintCount(1000 + i % 7);
                d->data()->setSpotDifferencesCount(i);
                d->saveData();
            }
        }
        ::usleep(static_cast<useconds_t>(delay(rng)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Counting signalled exits checks that each child was in fact killed, since none can exit
        // on its own.
        if (WIFSIGNALED(status)) ++interrupted;

        OWRef<OWArray> docs = load();
        DGUserProfileDoc* d = doc(docs);
        ASSERT_NE(d->data(), nullptr) << "round " << round;
        ASSERT_TRUE(d->setAsidePath().empty()) << "round " << round << ": the profile was unreadable";
        const int hints = d->data()->vipHintCount();
        // 5 is the default from before any child save finished, and 1000 to 1006 come from a
        // child's 1000 + i % 7.
        ASSERT_TRUE(hints == 5 || (hints >= 1000 && hints < 1007)) << hints;
        ASSERT_EQ(d->data()->getLevelCount(), 16);
    }
    EXPECT_EQ(interrupted, 300);
}

// Digit runs compare as whole numbers, so 1.10 comes after 1.2 since 10 > 2. Leading zeros drop
// out, so 01.2 equals 1.2. An extra part or a trailing letter sorts after, and the empty string
// sorts before.
TEST(NumericVersions, CompareDigitRunsAsNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    const Case cases[] = {
        {"1.2", "1.2", 0},   {"1.10", "1.2", 1}, {"1.2.1", "1.2", 1}, {"1.1", "1.2", -1}, {"2", "1.2", 1},
        {"01.2", "1.2", 0},  {"1.2a", "1.2", 1}, {"", "1.2", -1},     {"10", "9", 1},     {"1.02", "1.2", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(dgCompareNumeric(c.a, c.b), c.order) << c.a << " vs " << c.b;
    // Of these versions, only 1.3 keeps the hint count through an upgrade.
    EXPECT_TRUE(dgUpgradeKeepsHints("1.3"));
    EXPECT_FALSE(dgUpgradeKeepsHints("1.2"));
    EXPECT_FALSE(dgUpgradeKeepsHints("1.0"));
}

}  // namespace
