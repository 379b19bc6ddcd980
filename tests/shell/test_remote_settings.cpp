// Remote settings, push registration and the banner.
//
// The answer applied to a scratch store: every key of the table, the alert
// rules (a newer version forced with "1" stays due until its right button,
// with "0" shows once, "1000" or less never replaces), the large banner
// (an equal version downloads nothing), flags that go missing, answers that
// change nothing (other statuses) and answers of the wrong shape or types.
// Then the delegate on a launched game against a server of ours: nothing is
// sent without a host, the request and its header, alerts on screen and
// their buttons (the redirect with its address escaped), the banner's
// download and file, the banner view and when it exists, push registration
// and a received notification. And the web service's addresses.
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DGRemoteSettings.h"
#include "DGWebService.h"
#include "OWAdBanner.h"
#include "OWImage.h"
#include "OWPaths.h"
#include "OWRemoteNotifications.h"
#include "OWSettings.h"
#include "OWSystemSound.h"
#include "RootViewController.h"
#include "app_delegate_fixture.h"
#include "ow_test_http.h"
#include "ow_test_images.h"

namespace K = DGRemoteSettingsKeys;

namespace {

// ================================================================ the answer on a scratch store

class RemoteSettingsStore : public ::testing::Test {
protected:
    // Each test gets its own scratch folder, named after the running test. Later steps call SetUp
    // again to start over, so this can run several times in one test. Seeding the banner version
    // with 100 gives every banner comparison the same baseline that a launched game would have.
    void SetUp() override {
        path = owtest::scratchDir(std::string("remote-settings-") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name()) +
               "/UserDefaults.plist";
        // The old file is removed before initWithFile, so the store always starts empty, including
        // on a repeated SetUp call. Without this, keys from an earlier case or run would leak into
        // the expectations.
        std::filesystem::remove(path);
        store = OWRef<OWUserDefaults>::adopt(new OWUserDefaults);
        ASSERT_TRUE(store->initWithFile(path));
        // As start-up seeds it.
        store->setInteger(100, K::kHugeBannerVersion);
    }
    // The status defaults to 200, the only status these tests see applied, so most cases vary only
    // the body.
    DGRemoteSettingsOutcome apply(const std::string& body, long status = 200) {
        return dgApplyRemoteSettings(store.get(), status, body);
    }
    // The store as a new launch reads it.
    OWRef<OWUserDefaults> reread() const {
        // A second store object reads the same file. It can only see what was written to disk, so
        // checks made through it prove that the answer was synchronized, not just held in memory.
        OWRef<OWUserDefaults> again = OWRef<OWUserDefaults>::adopt(new OWUserDefaults);
        again->initWithFile(path);
        return again;
    }
    // The plist file under the scratch folder; reread and the inode test both use it.
    std::string path;
    // The store under test, written by dgApplyRemoteSettings through apply.
    OWRef<OWUserDefaults> store;
};

// One object carrying every key: strings, flags, banner, alert and hub versions. The expectations
// show how each kind of value is read.
TEST_F(RemoteSettingsStore, AFullObjectWritesEveryKeyAndIsSynchronized) {
    const DGRemoteSettingsOutcome out = apply(R"([{
        "ShareFollow": "@maker", "SinaDown": "http://s.example/d", "Youku": "http://y.example/t",
        "WorldDown": "http://w.example/d", "Youtube": "http://yt.example/t",
        "DafenPerFail": "1", "DafenPerLevel": "0", "NoLocalNotification": "1",
        "adsAtStageScene": "1", "adsAtPlayScene": "yes",
        "hugeBannerVersion": "101", "hugeBannerImg": "http://img.example/b.png", "hugeBannerAddr": "http://store.example/x",
        "adsVersion": 1001, "adsUrl": "http://promo.example/?a=1&b=2", "adsTitle": "New", "adsBody": "Body",
        "adsLeftButton": "Later", "adsRightButton": "Go", "adsAlertForce": "1",
        "HubApp1Ver": "3", "HubApp2Ver": 4, "HubApp3Ver": "5x", "HubApp5Ver": 2.9
    }])");
    // applied means the status was accepted. parsed means the body was a JSON array.
    // objectsApplied counts the array elements that were objects.
    EXPECT_TRUE(out.applied);
    EXPECT_TRUE(out.parsed);
    EXPECT_EQ(out.objectsApplied, 1u);
    // The banner version 101 is newer than the seeded 100, so its image address is handed back for
    // download.
    EXPECT_EQ(out.bannerImageURL, std::optional<std::string>("http://img.example/b.png"));
    // The alert is forced with "1", so it is returned as the stored, due alert rather than one to
    // show at once.
    EXPECT_TRUE(out.immediateAlerts.empty());
    ASSERT_TRUE(out.storedAlert.has_value());
    EXPECT_EQ(*out.storedAlert, (DGRemoteAlert{"New", "Body", "Later", "Go"}));

    OWRef<OWUserDefaults> d = reread();
    EXPECT_EQ(d->stringForKey(K::kShareFollow).value_or(""), "@maker");
    EXPECT_EQ(d->stringForKey(K::kSinaDownUrl).value_or(""), "http://s.example/d");
    EXPECT_EQ(d->stringForKey(K::kYoukuTrailer).value_or(""), "http://y.example/t");
    EXPECT_EQ(d->stringForKey(K::kWorldDownUrl).value_or(""), "http://w.example/d");
    EXPECT_EQ(d->stringForKey(K::kYoutubeTrailer).value_or(""), "http://yt.example/t");
    EXPECT_TRUE(d->boolForKey(K::kDafenPerFail));
    EXPECT_FALSE(d->boolForKey(K::kDafenPerLevel));
    EXPECT_TRUE(d->boolForKey(K::kNoLocalNotification));
    EXPECT_TRUE(d->boolForKey(K::kIsAdDisplayAtStage));
    EXPECT_FALSE(d->boolForKey(K::kIsAdDisplayAtPlay));  // only "1" means YES
    EXPECT_EQ(d->integerForKey(K::kHugeBannerVersion), 101);
    EXPECT_EQ(d->stringForKey(K::kHugeBannerUrlAdd).value_or(""), "http://store.example/x");
    // The show flag is set because this answer raised the banner version.
    EXPECT_TRUE(d->boolForKey(K::kHugeBannerShow));
    EXPECT_EQ(d->stringForKey(K::kAdsAlertVersion).value_or(""), "1001");  // a number is stored as its text
    EXPECT_EQ(d->stringForKey(K::kAdsAlertUrl).value_or(""), "http://promo.example/?a=1&b=2");
    EXPECT_TRUE(d->boolForKey(K::kAdsAlertShouldShow));
    // Hub versions are read from strings and numbers alike: "3" gives 3, 4 gives 4, "5x" gives 5,
    // and 2.9 gives 2. HubApp4Ver is missing, so index 4 reads 0.
    const int64_t hubs[] = {3, 4, 5, 0, 2};
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(d->integerForKey(K::networkAppHubVersion(i)), hubs[i - 1]) << i;
}

TEST_F(RemoteSettingsStore, AlertVersionsAndForceDecideWhenTheAlertShows) {
    // A first answer stores the initial version even without an alert.
    DGRemoteSettingsOutcome out = apply("[]");
    EXPECT_EQ(store->stringForKey(K::kAdsAlertVersion).value_or(""), "1000");
    EXPECT_FALSE(store->boolForKey(K::kAdsAlertShouldShow));
    EXPECT_FALSE(out.storedAlert.has_value());

    // 1000 or less (or no number at all) never replaces the initial alert.
    for (const char* version : {"\"1000\"", "999", "\"abc\"", "\"-5000\"", "null", "[1001]"}) {
        out = apply(std::string(R"([{"adsVersion": )") + version + R"(, "adsTitle": "T", "adsRightButton": "Go"}])");
        EXPECT_EQ(store->stringForKey(K::kAdsAlertVersion).value_or(""), "1000") << version;
        EXPECT_FALSE(store->stringForKey(K::kAdsAlertTitle).has_value()) << version;
        EXPECT_FALSE(out.storedAlert.has_value()) << version;
        EXPECT_TRUE(out.immediateAlerts.empty()) << version;
    }

    // Forced with "1" (or anything but "0"): due after this answer and after every later one...
    const std::string forced1 =
        R"([{"adsVersion": "1001", "adsTitle": "Sale", "adsBody": "Now", "adsLeftButton": "No", "adsRightButton": "Yes", "adsAlertForce": "1"}])";
    // Three answers in a row each hand back the same stored alert, because its should-show flag
    // stays on between them.
    for (int answer = 0; answer < 3; ++answer) {
        out = apply(forced1);
        ASSERT_TRUE(out.storedAlert.has_value()) << answer;
        EXPECT_EQ(*out.storedAlert, (DGRemoteAlert{"Sale", "Now", "No", "Yes"}));
        EXPECT_TRUE(out.immediateAlerts.empty());
    }
    // ...until its right button turns it off; the same version then stays quiet.
    store->setBool(false, K::kAdsAlertShouldShow);
    out = apply(forced1);
    EXPECT_FALSE(out.storedAlert.has_value());

    // A newer version forced with "0" shows once, at once, and not again.
    const std::string forced0 =
        R"([{"adsVersion": "1002", "adsTitle": "Once", "adsBody": "B", "adsLeftButton": "", "adsRightButton": "Ok", "adsAlertForce": "0"}])";
    // Version 1002 is newer than 1001 and forced with "0". It lands in immediateAlerts and is not
    // kept as a due alert.
    out = apply(forced0);
    ASSERT_EQ(out.immediateAlerts.size(), 1u);
    EXPECT_EQ(out.immediateAlerts[0], (DGRemoteAlert{"Once", "B", "", "Ok"}));
    EXPECT_FALSE(out.storedAlert.has_value());
    // Applied again, 1002 equals the kept version, so nothing shows this time.
    out = apply(forced0);
    EXPECT_TRUE(out.immediateAlerts.empty());
    EXPECT_FALSE(out.storedAlert.has_value());
    EXPECT_EQ(store->stringForKey(K::kAdsAlertVersion).value_or(""), "1002");

    // A newer alert replaces every text: what it leaves out is gone.
    out = apply(R"([{"adsVersion": "1003", "adsTitle": "Bare"}])");
    ASSERT_TRUE(out.storedAlert.has_value());
    EXPECT_EQ(*out.storedAlert, (DGRemoteAlert{"Bare", "", "", ""}));
    EXPECT_FALSE(store->stringForKey(K::kAdsAlertUrl).has_value());
}

TEST_F(RemoteSettingsStore, TheLargeBannerDownloadsOnlyForANewerVersion) {
    // The flag and address are preset so it shows whether an equal version touches them.
    store->setBool(false, K::kHugeBannerShow);
    store->setObject(std::string("http://old.example/"), K::kHugeBannerUrlAdd);
    // Equal: nothing is downloaded and nothing changes.
    DGRemoteSettingsOutcome out =
        apply(R"([{"hugeBannerVersion": "100", "hugeBannerImg": "http://img.example/b.png", "hugeBannerAddr": "http://new.example/"}])");
    // A version of 100 equals the seeded 100, so nothing is downloaded and the preset values stay.
    EXPECT_FALSE(out.bannerImageURL);
    EXPECT_FALSE(store->boolForKey(K::kHugeBannerShow));
    EXPECT_EQ(store->stringForKey(K::kHugeBannerUrlAdd).value_or(""), "http://old.example/");

    // Every object is compared with the version kept before the answer; the
    // last newer one is the banner, and the only download.
    out = apply(R"([{"hugeBannerVersion": 102, "hugeBannerImg": "http://img.example/a.png", "hugeBannerAddr": "http://a.example/"},
                    {"hugeBannerVersion": "101", "hugeBannerImg": "http://img.example/b.png", "hugeBannerAddr": "http://b.example/"}])");
    // Both objects are compared with the 100 kept before the answer, not with 102. Both are newer,
    // so the last one, 101, wins: its image is the download, and its lower version is what is
    // stored.
    EXPECT_EQ(out.bannerImageURL, std::optional<std::string>("http://img.example/b.png"));
    EXPECT_EQ(store->integerForKey(K::kHugeBannerVersion), 101);  // the last object's
    EXPECT_EQ(store->stringForKey(K::kHugeBannerUrlAdd).value_or(""), "http://b.example/");
    EXPECT_TRUE(store->boolForKey(K::kHugeBannerShow));

    // The shown flag stays as it was through an answer of the same version.
    store->setBool(false, K::kHugeBannerShow);
    // Version 101 now equals the kept 101, so the flag set to false above stays false.
    out = apply(R"([{"hugeBannerVersion": "101", "hugeBannerImg": "http://img.example/b.png"}])");
    EXPECT_FALSE(out.bannerImageURL);
    EXPECT_FALSE(store->boolForKey(K::kHugeBannerShow));
}

TEST_F(RemoteSettingsStore, MissingFlagsTurnOffButMissingSettingsKeepTheirValues) {
    // Three flags, a setting and a hub version are written first, so the empty object that follows
    // has something to turn off.
    apply(R"([{"adsAtStageScene": "1", "adsAtPlayScene": "1", "DafenPerFail": "1", "ShareFollow": "@a", "HubApp2Ver": "7"}])");
    EXPECT_TRUE(store->boolForKey(K::kIsAdDisplayAtStage));
    apply(R"([{}])");
    for (const char* flag : {K::kIsAdDisplayAtStage, K::kIsAdDisplayAtPlay, K::kDafenPerFail, K::kDafenPerLevel,
                             K::kNoLocalNotification}) {
        ASSERT_TRUE(store->objectForKey(flag).has_value()) << flag;
        EXPECT_FALSE(store->boolForKey(flag)) << flag;
    }
    EXPECT_EQ(store->stringForKey(K::kShareFollow).value_or(""), "@a");
    // HubApp2Ver was 7. An object without it brings it back to 0, so hub versions behave like the
    // flags, not like kept settings such as ShareFollow.
    EXPECT_EQ(store->integerForKey(K::networkAppHubVersion(2)), 0);
}

TEST_F(RemoteSettingsStore, OtherStatusesChangeNothingAndBadShapesApplyNoObject) {
    store->setObject(std::string("@kept"), K::kShareFollow);
    // The store is synchronized before the snapshot, so the file and the snapshot both hold
    // "@kept".
    store->synchronize();
    const OWPlistValue before = store->dictionaryRepresentation();
    const std::string good = R"([{"ShareFollow": "@new", "adsVersion": "2000", "adsRightButton": "Go"}])";
    // Statuses 0, 204, 301, 404 and 500 all leave applied false. The whole store matches the
    // snapshot, so not even the initial alert version is written.
    for (long status : {0L, 204L, 301L, 404L, 500L}) {
        const DGRemoteSettingsOutcome out = apply(good, status);
        EXPECT_FALSE(out.applied) << status;
        EXPECT_EQ(store->dictionaryRepresentation(), before) << status;
    }

    // For each case, parsed says whether the body was a JSON array, objects counts the elements
    // applied, and skipped counts the elements that were not objects.
    struct Case {
        const char* name;
        std::string body;
        bool parsed;
        std::size_t objects, skipped;
    };
    // In "mixed", the 3 is skipped and the object is applied, but each of its values has the wrong
    // type and is ignored. Five thousand opening brackets are refused as unparsed. The same
    // brackets inside a string are only text.
    const Case cases[] = {
        {"empty", "", false, 0, 0},
        {"html", "<html>busy</html>", false, 0, 0},
        {"cut short", R"([{"ShareFollow": "@x")", false, 0, 0},
        {"an object", R"({"ShareFollow": "@x"})", false, 0, 0},
        {"a string", R"("[]")", false, 0, 0},
        {"a number", "42", false, 0, 0},
        {"not UTF-8", std::string("[{\"ShareFollow\": \"\xff\xfe\"}]"), false, 0, 0},
        {"elements of other kinds", R"([1, "x", null, [], true])", true, 0, 5},
        {"mixed", R"([3, {"ShareFollow": 5, "adsAtStageScene": 1, "HubApp1Ver": {"a": 1}, "hugeBannerVersion": [200]}])", true, 1, 1},
        {"nested deeper than any answer", std::string(5000, '[') + std::string(5000, ']'), false, 0, 0},
        {"deep inside a string is text", R"([{"ShareFollow": 5, "x": ")" + std::string(5000, '[') + R"("}])", true, 1, 0},
    };
    for (const Case& c : cases) {
        const DGRemoteSettingsOutcome out = apply(c.body);
        // A 200 always counts as applied, even when the body does not parse.
        EXPECT_TRUE(out.applied) << c.name;
        EXPECT_EQ(out.parsed, c.parsed) << c.name;
        EXPECT_EQ(out.objectsApplied, c.objects) << c.name;
        EXPECT_EQ(out.entriesSkipped, c.skipped) << c.name;
        EXPECT_FALSE(out.bannerImageURL) << c.name;
        // A value of the wrong type keeps the setting; the initial alert version is there.
        EXPECT_EQ(store->stringForKey(K::kShareFollow).value_or(""), "@kept") << c.name;
        // The initial alert version is written even for bodies that do not parse.
        EXPECT_EQ(store->stringForKey(K::kAdsAlertVersion).value_or(""), "1000") << c.name;
        // In "mixed" the banner version is an array, so the seeded 100 stays.
        EXPECT_EQ(store->integerForKey(K::kHugeBannerVersion), 100) << c.name;
    }
    EXPECT_FALSE(store->boolForKey(K::kIsAdDisplayAtStage));  // the number 1 is not the string "1"
    // Reading the written file back reports an empty setAsidePath.
    EXPECT_EQ(reread()->setAsidePath(), "");
}

// Answers of many objects, made here: however many there are, one answer
// queues a few forced alerts, starts one banner download (the last newer
// banner's) and leaves the store as applying the objects in order would.
TEST_F(RemoteSettingsStore, AnswersOfManyObjectsStayBounded) {
    // Joins the count objects made by object(i) into one JSON array, with a comma before every
    // object but the first.
    auto many = [](std::size_t count, const std::function<std::string(std::size_t)>& object) {
        std::string body = "[";
        for (std::size_t i = 0; i < count; ++i) body += (i ? "," : "") + object(i);
        return body + "]";
    };
    // Alerts forced with "0", each of a newer version than the one kept.
    const std::string alerts = many(11397, [](std::size_t i) {
        return R"({"adsVersion":")" + std::to_string(1001 + i) + R"(","adsTitle":"A)" + std::to_string(i) +
               R"(","adsRightButton":"Go","adsAlertForce":"0"})";
    });
    // The body is checked to fit kDGRemoteSettingsMaxBytes, so what is measured below is the cap
    // on alerts, not the size limit.
    ASSERT_LE(alerts.size(), kDGRemoteSettingsMaxBytes);
    DGRemoteSettingsOutcome out = apply(alerts);
    EXPECT_EQ(out.objectsApplied, 11397u);
    // Only the first kDGRemoteSettingsMaxImmediateAlerts are queued, starting with A0. The rest
    // are counted as dropped: 11397 minus the cap.
    ASSERT_EQ(out.immediateAlerts.size(), kDGRemoteSettingsMaxImmediateAlerts);
    EXPECT_EQ(out.immediateAlerts[0].title, "A0");
    EXPECT_EQ(out.immediateAlertsDropped, 11397u - kDGRemoteSettingsMaxImmediateAlerts);
    // The texts stored are the last object's.
    EXPECT_EQ(reread()->stringForKey(K::kAdsAlertVersion).value_or(""), std::to_string(1001 + 11396));
    EXPECT_EQ(reread()->stringForKey(K::kAdsAlertTitle).value_or(""), "A11396");

    // Newer banners: the last one wins, with or without its picture.
    struct BannerCase {
        const char* name;
        std::function<std::string(std::size_t)> object;
        std::optional<std::string> download;
    };
    // 14169 objects with versions 200 to 14368. In the first case the last image is i/14168.png.
    // In the second, only the last object has no image, so no download starts, even though every
    // earlier banner had one.
    const BannerCase banners[] = {
        {"every banner with a picture",
         [](std::size_t i) {
             return R"({"hugeBannerVersion":)" + std::to_string(200 + i) + R"(,"hugeBannerImg":"http://i/)" +
                    std::to_string(i) + R"(.png"})";
         },
         "http://i/14168.png"},
        {"the last one without",
         [](std::size_t i) {
             return R"({"hugeBannerVersion":)" + std::to_string(200 + i) + "," +
                    (i + 1 < 14169 ? R"("hugeBannerImg":"http://i/)" + std::to_string(i) + R"(.png")"
                                   : std::string(R"("hugeBannerAddr":"http://a/")")) +
                    "}";
         },
         std::nullopt},
    };
    for (const BannerCase& c : banners) {
        // SetUp resets the store and the seeded version 100 before each case.
        SetUp();
        const std::string body = many(14169, c.object);
        ASSERT_LE(body.size(), kDGRemoteSettingsMaxBytes) << c.name;
        out = apply(body);
        EXPECT_EQ(out.bannerImageURL, c.download) << c.name;
        // The stored version is the last object's, 200 + 14168 = 14368, in both cases.
        EXPECT_EQ(reread()->integerForKey(K::kHugeBannerVersion), 200 + 14168) << c.name;
    }

    // Empty objects: every flag and hub version written as one object would.
    SetUp();
    // A set flag and hub version that the empty objects must bring back to false and 0.
    store->setBool(true, K::kDafenPerFail);
    store->setInteger(4, K::networkAppHubVersion(3));
    out = apply(many(349524, [](std::size_t) { return std::string("{}"); }));
    EXPECT_EQ(out.objectsApplied, 349524u);
    OWRef<OWUserDefaults> d = reread();
    EXPECT_FALSE(d->boolForKey(K::kDafenPerFail));
    EXPECT_EQ(d->integerForKey(K::networkAppHubVersion(3)), 0);
}

// The store is written once per answer, and not at all when the answer
// changes nothing (each write renames a new file into place).
TEST_F(RemoteSettingsStore, AnAnswerThatChangesNothingWritesNothing) {
    // Two objects with equal values. The alert version 1001 is newer only on the first answer.
    const std::string body = R"([{"ShareFollow":"@a","DafenPerFail":"1","HubApp1Ver":"3","adsVersion":"1001",
                                  "adsTitle":"T","adsAlertForce":"1"},{"ShareFollow":"@a","DafenPerFail":"1",
                                  "HubApp1Ver":"3"}])";
    apply(body);
    // Gives 0 when stat fails. Each write renames a new file into place, so a changed inode means
    // the store was written.
    auto inode = [&] {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto written = inode();
    ASSERT_NE(written, 0u);
    // The same body again: 1001 is no longer newer and every value matches, so the file is not
    // replaced.
    apply(body);
    EXPECT_EQ(inode(), written);
    // A changed ShareFollow is a real change, so the file is written once more.
    apply(R"([{"ShareFollow":"@b","DafenPerFail":"1","HubApp1Ver":"3"}])");
    EXPECT_NE(inode(), written);
    EXPECT_EQ(reread()->stringForKey(K::kShareFollow).value_or(""), "@b");
}

// ================================================================ the web service's addresses

TEST(WebService, NoHostMeansNoAddressAndEveryQueryValueIsEscaped) {
    // The setting and the environment variable are both cleared, so neither can supply a host.
    OWSettings::clear(DGWebService::kHostSetting);
    ::unsetenv(DGWebService::kHostSetting);
    EXPECT_FALSE(DGWebService::isEnabled());
    EXPECT_EQ(DGWebService::remoteSettingsURL("en", "iPad"), "");
    EXPECT_EQ(DGWebService::freeHintImageURL(true), "");

    struct HostCase {
        const char* setting;
        const char* base;
    };
    // A bare host gets http. A trailing slash is dropped, an upper-case scheme is lowered, and a
    // bracketed IPv6 address with a port is kept. A path, user info, a space, a bad port, another
    // scheme or an empty host gives no base at all.
    for (const HostCase& c : {HostCase{"svc.example", "http://svc.example"},
                              HostCase{"svc.example:8080/", "http://svc.example:8080"},
                              HostCase{"HTTPS://svc.example", "https://svc.example"},
                              HostCase{"[::1]:81", "http://[::1]:81"},
                              HostCase{"svc.example/path", ""},
                              HostCase{"user@svc.example", ""},
                              HostCase{"svc example", ""},
                              HostCase{"svc.example:99999x", ""},
                              HostCase{"ftp://svc.example", ""},
                              HostCase{"http://", ""}}) {
        OWSettings::set(DGWebService::kHostSetting, c.setting);
        EXPECT_EQ(DGWebService::baseURL(), c.base) << c.setting;
    }

    OWSettings::set(DGWebService::kHostSetting, "svc.example");
    // The query keeps a fixed order, and the language and device values are passed through as
    // given.
    EXPECT_EQ(DGWebService::remoteSettingsURL("cn", "iPhone"),
              "http://svc.example/updateapp/mirthcovehub.php?lan=cn&app=dapplegroveplus&pt=iPhone");
    EXPECT_EQ(DGWebService::hubContentURL("en", "iPad"),
              "http://svc.example/updateapp/GetHubContent.php?lan=en&app=dapplegroveplus&pt=iPad");
    // The target address is escaped whole: ':' becomes %3A, '/' %2F, '?' %3F, '=' %3D, '&' %26,
    // space %20 and '#' %23. Its own query therefore cannot break the redirect's query.
    EXPECT_EQ(DGWebService::alertRedirectURL("en", "iPad", "http://x.example/a?b=1&c=d e#f"),
              "http://svc.example/updateapp/redirect.php?lan=en&device=iPad&product=DapplegrovePlus&type=redirect"
              "&reurl=http%3A%2F%2Fx.example%2Fa%3Fb%3D1%26c%3Dd%20e%23f");
    // With no language the lan parameter is left off; with one, it is appended last.
    EXPECT_EQ(DGWebService::statisticsRedirectURL("iPhone", "DapplegrovePlus", "giftapp", std::nullopt),
              "http://svc.example/statisticsurl/redirect.php?device=iPhone&product=DapplegrovePlus&type=giftapp");
    EXPECT_EQ(DGWebService::statisticsRedirectURL("iPad", "Other", "games", std::string("zh-Hans")),
              "http://svc.example/statisticsurl/redirect.php?device=iPad&product=Other&type=games&lan=zh-Hans");
    EXPECT_EQ(DGWebService::videoURL("en"), "http://svc.example/statisticsurl/statvideourl.php?lan=en");
    // Passing false gives the _en image name.
    EXPECT_EQ(DGWebService::freeHintImageURL(false),
              "http://svc.example/webresource/getFreeHintByClickFromDapplegrovePlus_en.png");
    // Letters, digits and - . _ ~ are kept. Every other byte becomes %XX in upper-case hex, so the
    // two UTF-8 bytes of é become %C3%A9 and the newline becomes %0A.
    EXPECT_EQ(DGWebService::percentEscape("a-._~Z9 /?&=#%+\xc3\xa9\n"), "a-._~Z9%20%2F%3F%26%3D%23%25%2B%C3%A9%0A");
    OWSettings::clear(DGWebService::kHostSetting);
}

// ================================================================ the delegate on a launched game

std::string pngBytes() {
    const std::string path = owtest::scratchDir("remote_settings_fixture") + "/banner.png";
    if (!owtest::writeSolidPNG(path, 24, 10, 30, 140, 220)) return "";
    return owtest::readText(path);
}

class RemoteSettingsDelegate : public DelegateLaunchTest {
protected:
    using Kind = owtest::HTTPServer::Kind;
    // The settings path a tablet with an English first language asks for, as the request test
    // below confirms.
    static constexpr const char* kTabletPath = "/updateapp/mirthcovehub.php?lan=en&app=dapplegroveplus&pt=iPad";

    // The host points at this test's local server. Every address the app opens is appended to
    // openedLog, which opened() reads back. The notification and sound counters start from zero.
    void SetUp() override {
        DelegateLaunchTest::SetUp();
        ASSERT_TRUE(server.ok());
        OWSettings::set(DGWebService::kHostSetting, "127.0.0.1:" + std::to_string(server.port()));
        openedLog = home + "/opened.txt";
        OWSettings::set("DG_OPEN_URL_LOG", openedLog);
        OWRemoteNotifications::reset();
        OWSystemSound::reset();
    }
    // The host and log settings are cleared, so later tests do not send requests to this server.
    void TearDown() override {
        DelegateLaunchTest::TearDown();
        OWSettings::clear(DGWebService::kHostSetting);
        OWSettings::clear("DG_OPEN_URL_LOG");
    }

    // Routes the path to a normal JSON answer with the given status; by default the tablet
    // settings path.
    void answer(const std::string& body, int status = 200, const char* path = kTabletPath) {
        server.route(path, {Kind::Normal, status, "application/json", body, 0});
    }
    // Runs the main loop up to 1500 times at 0.01 seconds each, about 15 seconds, stopping early
    // once done() holds. It returns done() once more so the caller can assert on it.
    static bool pumpUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 1500 && !done(); ++i) OWRunLoop::mainRunLoop()->runOnce(0.01);
        return done();
    }
    // Launches and waits until the settings request has been answered.
    DGDapplegroveAppDelegate* launchAndSettle(OWDeviceKind kind = OWDeviceKind::Tablet) {
        // Launches the game and waits until the settings request is finished, so the answer has
        // been applied before any check.
        DGDapplegroveAppDelegate* d = launch(kind);
        EXPECT_NE(d->remoteSettingsRequest(), nullptr);
        EXPECT_TRUE(pumpUntil([&] { return d->remoteSettingsRequest()->isFinished(); }));
        return d;
    }
    // Returns the remote alert only when exactly one visible alert has its tag. None, or more than
    // one, gives null, which also ends the loop in the one-at-a-time test.
    static UIAlertView* remoteAlert() {
        UIAlertView* found = nullptr;
        int count = 0;
        for (UIAlertView* a : UIAlertView::visibleAlerts())
            if (a->tag() == DGDapplegroveAppDelegate::kRemoteAlertTag) found = a, ++count;
        return count == 1 ? found : nullptr;
    }
    static int alertCount() { return static_cast<int>(UIAlertView::visibleAlerts().size()); }
    // Reads the opened-address log line by line; a missing log gives an empty list.
    std::vector<std::string> opened() const {
        std::vector<std::string> lines;
        std::ifstream in(openedLog);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    owtest::HTTPServer server;
    std::string openedLog;
};

// Without a host no request object is made, and twenty loop turns send nothing. Registering a push
// token and pressing an alert button with no alert also finish no request.
TEST_F(RemoteSettingsDelegate, WithoutAHostNothingIsSent) {
    OWSettings::clear(DGWebService::kHostSetting);
    answer("[]");
    DGDapplegroveAppDelegate* d = launch();
    EXPECT_EQ(d->remoteSettingsRequest(), nullptr);
    for (int i = 0; i < 20; ++i) OWRunLoop::mainRunLoop()->runOnce(0.01);
    EXPECT_EQ(server.requestCount(kTabletPath), 0);
    d->applicationDidRegisterForRemoteNotificationsWithDeviceToken(OWApplication::sharedApplication(), {1, 2, 3, 4});
    d->alertView(nullptr, 1);
    EXPECT_EQ(server.finishedCount(), 0);
}

// The first stored language decides lan: "zh-Hans" gives cn and any other language gives en, so
// "fr" also asks in en. Both phone kinds send the phone device value.
TEST_F(RemoteSettingsDelegate, TheRequestNamesLanguageAndDeviceAndSendsItsHeader) {
    struct Case {
        OWDeviceKind kind;
        const char* language;
        const char* path;
    };
    for (const Case& c : {Case{OWDeviceKind::Tablet, "en", kTabletPath},
                          Case{OWDeviceKind::Phone, "zh-Hans", "/updateapp/mirthcovehub.php?lan=cn&app=dapplegroveplus&pt=iPhone"},
                          Case{OWDeviceKind::PhoneHD, "fr", "/updateapp/mirthcovehub.php?lan=en&app=dapplegroveplus&pt=iPhone"}}) {
        // The language is the first preferred one of the stored defaults.
        relaunchStores();
        OWPlistValue languages = OWPlistValue::array();
        languages.append(OWPlistValue::string(c.language));
        languages.append(OWPlistValue::string("zh-Hans"));
        OWUserDefaults::standardUserDefaults()->setObject(languages, "AppleLanguages");
        OWUserDefaults::standardUserDefaults()->synchronize();
        answer("[]", 200, c.path);
        DGDapplegroveAppDelegate* d = launchAndSettle(c.kind);
        EXPECT_EQ(server.requestCount(c.path), 1) << c.path;
        // The request head must carry a JSON Content-Type line.
        EXPECT_NE(server.lastRequestHead(c.path).find("\r\nContent-Type: application/json"), std::string::npos);
        EXPECT_EQ(d->getCurrentLanParam(), std::string(c.language) == "zh-Hans" ? "cn" : "en");
        EXPECT_EQ(d->getCurrentDeviceParam(), c.kind == OWDeviceKind::Tablet ? "iPad" : "iPhone");
    }
}

TEST_F(RemoteSettingsDelegate, AForcedAlertShowsAfterEveryLaunchUntilItsRightButton) {
    answer(R"([{"adsVersion": "1001", "adsTitle": "Sale", "adsBody": "Half price", "adsLeftButton": "Later",
               "adsRightButton": "Show me", "adsAlertForce": "1", "adsUrl": "http://promo.example/p?x=1&y=a b"}])");
    DGDapplegroveAppDelegate* d = launchAndSettle();
    UIAlertView* alert = remoteAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Sale");
    EXPECT_EQ(alert->message(), "Half price");
    ASSERT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "Later");
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->firstOtherButtonIndex()), "Show me");
    // The delegate is the game's app delegate, so the button presses below reach its handler.
    EXPECT_EQ(alert->delegate(), d);

    // As the player sees it: drawn over the first scene (written for a look).
    OWDirector::currentDirector()->drawScene();
    // Read as a 1024 by 768 window, as for the tablet launch.
    const int w = 1024, h = 768;
    std::vector<uint8_t> px(static_cast<std::size_t>(w) * h * 4), top(px.size());
    // glReadPixels returns rows from the bottom up. The copy flips them so the top row comes
    // first, the order a PNG is written in.
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    for (int y = 0; y < h; ++y)
        std::copy_n(px.begin() + static_cast<std::ptrdiff_t>(h - 1 - y) * w * 4, w * 4, top.begin() + static_cast<std::ptrdiff_t>(y) * w * 4);
    ASSERT_TRUE(owtest::writePNG(owtest::scratchDir("remote_alert") + "/remote_alert.png", w, h, top, false));
    const CGRect right = alert->buttonFrame(alert->firstOtherButtonIndex());
    const CGRect panel = alert->panelFrame();
    // Turns a GL point, counted from the bottom, into a pixel of the flipped buffer. For example,
    // glY 0 maps to row 767, the last row.
    auto pixel = [&](float x, float glY) { return top.data() + (static_cast<std::size_t>(h - 1 - static_cast<int>(glY)) * w + static_cast<int>(x)) * 4; };
    const uint8_t* inPanel = pixel(panel.origin.x + 4, panel.origin.y + panel.size.height / 2);
    const uint8_t* outside = pixel(4, 4);
    // A pixel inside the panel differs from the corner pixel, which shows the panel was drawn over
    // the scene.
    EXPECT_NE(std::vector<uint8_t>(inPanel, inPanel + 3), std::vector<uint8_t>(outside, outside + 3));
    EXPECT_GT(right.size.width, 0);

    // The left button only closes it: it comes back with the next launch's answer.
    alert->pressButton(alert->cancelButtonIndex());
    EXPECT_EQ(alertCount(), 0);
    EXPECT_TRUE(opened().empty());
    // The next launch gets the same forced answer, and the alert is due again.
    launchAndSettle();
    alert = remoteAlert();
    ASSERT_NE(alert, nullptr);

    // The right button opens the redirect with the stored address escaped, and stops the alert.
    alert->pressButton(alert->firstOtherButtonIndex());
    // The stored address is escaped into reurl, just as in the web service test.
    const std::string expected = "http://127.0.0.1:" + std::to_string(server.port()) +
                                 "/updateapp/redirect.php?lan=en&device=iPad&product=DapplegrovePlus&type=redirect"
                                 "&reurl=http%3A%2F%2Fpromo.example%2Fp%3Fx%3D1%26y%3Da%20b";
    EXPECT_EQ(opened(), std::vector<std::string>{expected});
    // The right button cleared the should-show flag.
    EXPECT_FALSE(OWUserDefaults::standardUserDefaults()->boolForKey(K::kAdsAlertShouldShow));
    // The same version is not newer on this launch, so the flag stays off and no alert appears.
    launchAndSettle();
    EXPECT_EQ(alertCount(), 0);
}

TEST_F(RemoteSettingsDelegate, AlertButtonsFollowTheStoredTexts) {
    struct Case {
        const char* json;
        std::vector<std::string> buttons;  // in index order
        int cancel;
    };
    // An empty left button leaves only the right one, with no cancel index (-1). An empty right
    // button leaves the left one as the cancel button at index 0. With neither, a single "OK"
    // cancel button is added.
    const Case cases[] = {
        // Forced with "0": shown at once, only once; an empty left button gives one button.
        {R"([{"adsVersion": "1001", "adsTitle": "T", "adsLeftButton": "", "adsRightButton": "Go", "adsAlertForce": "0"}])",
         {"Go"}, -1},
        {R"([{"adsVersion": "1001", "adsTitle": "T", "adsLeftButton": "No", "adsRightButton": "", "adsAlertForce": "0"}])",
         {"No"}, 0},
        // Neither button: an "OK" that closes it.
        {R"([{"adsVersion": "1001", "adsTitle": "T", "adsAlertForce": "0"}])", {"OK"}, 0},
    };
    for (const Case& c : cases) {
        // A fresh SetUp per case gives a new home and stores, so each case starts from the initial
        // alert version.
        SetUp();
        answer(c.json);
        launchAndSettle();
        UIAlertView* alert = remoteAlert();
        ASSERT_NE(alert, nullptr) << c.json;
        ASSERT_EQ(alert->numberOfButtons(), static_cast<int>(c.buttons.size())) << c.json;
        for (std::size_t i = 0; i < c.buttons.size(); ++i)
            EXPECT_EQ(alert->buttonTitleAtIndex(static_cast<int32_t>(i)), c.buttons[i]) << c.json;
        EXPECT_EQ(alert->cancelButtonIndex(), c.cancel) << c.json;
        // Relaunching gets the same version, which is no longer newer, so an alert forced with "0"
        // does not return.
        launchAndSettle();
        EXPECT_EQ(alertCount(), 0) << c.json;  // once
    }
}

// An answer of many forced alerts: one on screen at a time, a few in all.
TEST_F(RemoteSettingsDelegate, ForcedAlertsComeOneAtATimeAndOnlyAFew) {
    std::string body = "[";
    // Forty alerts, versions 1001 to 1040, each forced with "0" and closable with its left button.
    for (int i = 0; i < 40; ++i)
        body += std::string(i ? "," : "") + R"({"adsVersion":")" + std::to_string(1001 + i) + R"(","adsTitle":"A)" +
                std::to_string(i) + R"(","adsLeftButton":"Close","adsAlertForce":"0"})";
    answer(body + "]");
    DGDapplegroveAppDelegate* d = launchAndSettle();
    std::vector<std::string> shown;
    // Pressing each alert's cancel button brings up the next queued one. The loop ends when none
    // is left.
    while (UIAlertView* alert = remoteAlert()) {
        ASSERT_EQ(alertCount(), 1);
        shown.push_back(alert->title());
        alert->pressButton(alert->cancelButtonIndex());
        ASSERT_LE(shown.size(), kDGRemoteSettingsMaxImmediateAlerts);
    }
    EXPECT_EQ(alertCount(), 0);
    // Only the first three are shown, in order; the rest were dropped when the answer was applied.
    EXPECT_EQ(shown, (std::vector<std::string>{"A0", "A1", "A2"}));
    // No alert is left waiting after the last one closes.
    EXPECT_EQ(d->pendingRemoteAlertCount(), 0u);
}

TEST_F(RemoteSettingsDelegate, ANewerBannerIsDownloadedAndSavedAnEqualOneIsNot) {
    const std::string png = pngBytes();
    ASSERT_FALSE(png.empty());
    server.route("/banner.png", {Kind::Normal, 200, "image/png", png, 0});
    // The file the downloaded banner is saved to.
    const std::string saved = owLibraryDirectory() + "/Private Documents/TopBannerImage.png";

    // Start-up seeds version 100 after the request went out; an answer of 100 is not newer.
    answer(R"([{"hugeBannerVersion": "100", "hugeBannerImg": ")" + server.url("/banner.png") + R"("}])");
    DGDapplegroveAppDelegate* d = launchAndSettle();
    // Twenty more loop turns give a download time to start, so the zero count that follows is
    // meaningful.
    for (int i = 0; i < 20; ++i) OWRunLoop::mainRunLoop()->runOnce(0.01);
    EXPECT_EQ(server.requestCount("/banner.png"), 0);
    EXPECT_TRUE(d->bannerDownloads().empty());
    EXPECT_FALSE(OWUserDefaults::standardUserDefaults()->boolForKey(K::kHugeBannerShow));

    // Version 101 is newer than the kept 100, so this launch starts a banner download.
    answer(R"([{"hugeBannerVersion": 101, "hugeBannerAddr": "http://store.example/other", "hugeBannerImg": ")" +
           server.url("/banner.png") + R"("}])");
    d = launchAndSettle();
    ASSERT_EQ(d->bannerDownloads().size(), 1u);
    // Waits for the single download to finish before the saved file is checked.
    ASSERT_TRUE(pumpUntil([&] { return !d->bannerDownloads()[0]->isLoading(); }));
    OWRef<OWImage> back(OWImage::imageWithContentsOfFile(saved));
    ASSERT_TRUE(back);
    // The saved file decodes to the 24 by 10 picture the server served.
    EXPECT_EQ(back->width(), 24u);
    EXPECT_EQ(back->height(), 10u);
    OWUserDefaults* defaults = OWUserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults->integerForKey(K::kHugeBannerVersion), 101);
    EXPECT_EQ(defaults->stringForKey(K::kHugeBannerUrlAdd).value_or(""), "http://store.example/other");
    EXPECT_TRUE(defaults->boolForKey(K::kHugeBannerShow));
}

TEST_F(RemoteSettingsDelegate, TheBannerViewComesWithAFlagAndStaysHiddenUntilAnAdArrives) {
    // No flag: no banner view.
    answer(R"([{"adsAtStageScene": "0"}])");
    DGDapplegroveAppDelegate* d = launchAndSettle();
    EXPECT_EQ(d->adView(), nullptr);
    EXPECT_FALSE(d->isAdDisplay());

    // A flag makes it: in the GL view, hidden, sized and placed at the bottom centre.
    answer(R"([{"adsAtPlayScene": "1"}])");
    d = launchAndSettle();
    OWAdBannerView* banner = d->adView();
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(d->isAdDisplay());
    EXPECT_EQ(banner->superview(), d->viewController()->view());
    EXPECT_EQ(banner->bannerType(), OWAdBannerTypeTablet);
    EXPECT_FALSE(banner->isExpressMode());
    EXPECT_TRUE(banner->hasApplicationKey());
    EXPECT_TRUE(banner->isHidden());
    EXPECT_FALSE(banner->isUserInteractionEnabled());
    // Centred on the 1024-wide window, (1024 − 728) / 2 = 148. Placed at the bottom, 768 − 90 =
    // 678.
    EXPECT_EQ(banner->frame().origin.x, 148);
    EXPECT_EQ(banner->frame().origin.y, 678);
    EXPECT_EQ(banner->frame().size.width, 728);
    EXPECT_EQ(banner->frame().size.height, 90);

    // The next answer drops the flags: they are stored NO, the view stays.
    answer(R"([{"ShareFollow": "@x"}])");
    // A second request on the same delegate. Its answer stores the flags as false but keeps the
    // view.
    d->checkMirthcoveUpdata();
    ASSERT_TRUE(pumpUntil([&] { return d->remoteSettingsRequest()->isFinished(); }));
    EXPECT_FALSE(OWUserDefaults::standardUserDefaults()->boolForKey(K::kIsAdDisplayAtPlay));
    EXPECT_EQ(d->adView(), banner);
    EXPECT_TRUE(d->isAdDisplay());

    // Shown only once the service has delivered an ad.
    d->displayiAd();
    EXPECT_TRUE(banner->isHidden());
    EXPECT_FALSE(d->isAdDisplaying());
    // A failed ad leaves received false.
    banner->failToReceiveAd("none");
    EXPECT_FALSE(d->isAdReceived());
    banner->deliverAd();
    EXPECT_TRUE(d->isAdReceived());
    EXPECT_TRUE(banner->isHidden());  // receiving does not show it
    d->displayiAd();
    EXPECT_FALSE(banner->isHidden());
    EXPECT_TRUE(banner->isUserInteractionEnabled());
    // Becoming active leaves a showing banner alone and hides one that is not showing.
    d->applicationDidBecomeActive(OWApplication::sharedApplication());
    EXPECT_FALSE(banner->isHidden());
    d->hiddeniAd();
    EXPECT_TRUE(banner->isHidden());
    EXPECT_FALSE(d->isAdDisplaying());
    // Shown directly, not through displayiAd, so isAdDisplaying stays false and becoming active
    // hides it.
    banner->setHidden(false);
    d->applicationDidBecomeActive(OWApplication::sharedApplication());
    EXPECT_TRUE(banner->isHidden());
}

TEST_F(RemoteSettingsDelegate, APhoneBannerTurnsAlongTheLeftEdge) {
    OWUserDefaults* defaults = OWUserDefaults::standardUserDefaults();
    // Stored before launch, so start-up makes the view before any answer arrives; the unparsable
    // answer changes nothing here.
    defaults->setBool(true, K::kIsAdDisplayAtStage);  // a flag stored by an earlier launch
    defaults->synchronize();
    answer("not json");
    DGDapplegroveAppDelegate* d = launch(OWDeviceKind::Phone);
    OWAdBannerView* banner = d->adView();  // made at start-up
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->bannerType(), OWAdBannerTypePhone);
    const CGAffineTransform t = banner->transform();
    // a ≈ 0 and b ≈ 1 are the cosine and sine of a quarter turn, so the banner runs along the left
    // edge.
    EXPECT_NEAR(t.a, 0, 1e-6);
    EXPECT_NEAR(t.b, 1, 1e-6);
    // Centre (25, half the window width in points), bounds 320 x 50.
    const CGRect f = banner->frame();
    EXPECT_FLOAT_EQ(f.origin.x + f.size.width / 2, 25);
    EXPECT_FLOAT_EQ(f.origin.y + f.size.height / 2, OWDirector::currentDirector()->winSize().width / 2);
    // The bounds keep the unturned 320 by 50 size; only the frame is turned.
    EXPECT_EQ(banner->bounds().size.width, 320);
    EXPECT_EQ(banner->bounds().size.height, 50);
}

TEST_F(RemoteSettingsDelegate, FailedAnswersChangeNothingAndSkipTheBannerCheck) {
    struct Case {
        std::string name;
        int status;
        std::string body;
        bool checked;  // the banner check ran after the answer
    };
    const Case cases[] = {
        {"404", 404, R"([{"ShareFollow": "@new"}])", false},
        {"500", 500, R"([{"ShareFollow": "@new"}])", false},
        {"no answer", 0, "", false},
        {"not JSON", 200, "<html>maintenance</html>", true},
    };
    for (const Case& c : cases) {
        // SetUp per case gives fresh folders and delegate state.
        SetUp();
        // A server of its own per case, so no earlier answer is waiting.
        owtest::HTTPServer local;
        ASSERT_TRUE(local.ok());
        // "no answer": nothing listens there, so the request fails.
        OWSettings::set(DGWebService::kHostSetting,
                        c.status == 0 ? std::string("127.0.0.1:1") : "127.0.0.1:" + std::to_string(local.port()));
        // The first launch only seeds the defaults, so the kept ShareFollow is written over seeded
        // values.
        launch();  // seeds the defaults
        OWUserDefaults::standardUserDefaults()->setObject(std::string("@kept"), K::kShareFollow);
        OWUserDefaults::standardUserDefaults()->synchronize();
        // A held route keeps the answer back until local.open(), leaving time to set a flag after
        // start-up.
        local.route(kTabletPath, {Kind::Held, c.status, "application/json", c.body, 0});
        DGDapplegroveAppDelegate* d = launch();
        // No flag was stored at start-up, so no banner view exists yet.
        ASSERT_EQ(d->adView(), nullptr) << c.name;
        // A flag that appears after start-up is seen only by a banner check after the answer.
        OWUserDefaults* defaults = OWUserDefaults::standardUserDefaults();
        defaults->setBool(true, K::kIsAdDisplayAtStage);
        const OWPlistValue before = defaults->dictionaryRepresentation();
        local.open();
        ASSERT_TRUE(pumpUntil([&] { return d->remoteSettingsRequest()->isFinished(); })) << c.name;
        // Only the unparsed 200 runs the banner check and makes the view. 404, 500 and a failed
        // connection skip it.
        EXPECT_EQ(d->adView() != nullptr, c.checked) << c.name;
        EXPECT_EQ(defaults->stringForKey(K::kShareFollow).value_or(""), "@kept") << c.name;
        // Skipped cases leave the whole store as it was. The checked case has also written the
        // initial alert version.
        if (!c.checked) EXPECT_EQ(defaults->dictionaryRepresentation(), before) << c.name;
        else EXPECT_EQ(defaults->stringForKey(K::kAdsAlertVersion).value_or(""), "1000") << c.name;
        EXPECT_EQ(alertCount(), 0) << c.name;
        // Quitting and relaunching the stores writes them out before the next case clears the
        // folders.
        quit();
        relaunchStores();  // written now, before the next case clears the folders
    }
}

TEST_F(RemoteSettingsDelegate, PushRegistrationSendsTheTokenAndTheDeviceOnce) {
    DGDapplegroveAppDelegate* d = launch();
    // Launch registers once, with types 7.
    EXPECT_EQ(OWRemoteNotifications::registrationCount(), 1);
    EXPECT_EQ(OWRemoteNotifications::enabledRemoteNotificationTypes(), 7);

    std::vector<uint8_t> token(32);
    // Byte i is (i × 37 + 5) kept to 8 bits. For example, byte 1 is 42, written as "2a"; 32 bytes
    // give 64 lower-case hex digits.
    for (int i = 0; i < 32; ++i) token[i] = static_cast<uint8_t>(i * 37 + 5);
    std::string hex;
    for (uint8_t b : token) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    struct Case {
        int32_t types;
        const char* badge;
        const char* alert;
        const char* sound;
    };
    // The cases show the bits: 1 is the badge, 4 the alert and 2 the sound, and 7 enables all
    // three.
    for (const Case& c : {Case{7, "enabled", "enabled", "enabled"}, Case{1, "enabled", "disabled", "disabled"},
                          Case{4, "disabled", "enabled", "disabled"}, Case{2, "disabled", "disabled", "enabled"}}) {
        OWRemoteNotifications::setEnabledRemoteNotificationTypes(c.types);
        UIDevice* device = UIDevice::currentDevice();
        auto e = DGWebService::percentEscape;
        // The expected path lists the store id, app version, device id, token, name, first stored
        // language, model and system version, each value escaped, followed by the three push
        // states.
        const std::string path = std::string("/apns/apns.php?task=register&clientid=") + DGWebService::kStoreId +
                                 "&appname=DapplegrovePlus&appversion=" + e(OWBundleInfo::version()) +
                                 "&deviceuid=" + e(device->identifierForVendor()) + "&devicetoken=" + hex +
                                 "&devicename=" + e(device->name()) + "&devicelan=" +
                                 e(OWUserDefaults::standardUserDefaults()->arrayForKey("AppleLanguages")->elements()[0].stringValue()) +
                                 "&devicemodel=" + e(device->model()) + "&deviceversion=" + e(device->systemVersion()) +
                                 "&pushbadge=" + c.badge + "&pushalert=" + c.alert + "&pushsound=" + c.sound;
        d->applicationDidRegisterForRemoteNotificationsWithDeviceToken(OWApplication::sharedApplication(), token);
        // Synchronous: the server has it when the call returns.
        EXPECT_EQ(server.requestCount(path), 1) << path;
    }
    // The failure callback receives only an error text; nothing that follows depends on it.
    d->applicationDidFailToRegisterForRemoteNotificationsWithError(OWApplication::sharedApplication(), "no service");

    // The token text is the description's hex digits alone, in order.
    EXPECT_EQ(OWRemoteNotifications::dataDescription({0xde, 0xad, 0xbe, 0xef, 0x01, 0x02}), "<deadbeef 0102>");
    // The token text drops the brackets and spaces and keeps the hex digits in order.
    EXPECT_EQ(DGDapplegroveAppDelegate::pushTokenText("<deadbeef 0102 a0b1c2d3>"), "deadbeef0102a0b1c2d3");
    EXPECT_EQ(DGDapplegroveAppDelegate::pushTokenText(OWRemoteNotifications::dataDescription(token)), hex);
}

TEST_F(RemoteSettingsDelegate, AReceivedNotificationVibratesAndSetsTheBadge) {
    DGDapplegroveAppDelegate* d = launch();
    auto payload = [](OWPlistValue aps) {
        OWPlistValue p = OWPlistValue::dict();
        p.set("aps", std::move(aps));
        return p;
    };
    OWPlistValue aps = OWPlistValue::dict();
    // An integer badge of 3 sets the icon badge to 3, and every received notification vibrates.
    aps.set("badge", OWPlistValue::integer(3));
    aps.set("alert", OWPlistValue::string("Come back"));
    d->applicationDidReceiveRemoteNotification(OWApplication::sharedApplication(), payload(aps));
    EXPECT_EQ(OWLocalNotifications::sharedNotifications()->applicationIconBadgeNumber(), 3);
    EXPECT_EQ(OWSystemSound::playCount(kSystemSoundID_Vibrate), 1);

    // A badge given as the string "2" is also read as a number.
    aps.set("badge", OWPlistValue::string("2"));
    d->applicationDidReceiveRemoteNotification(OWApplication::sharedApplication(), payload(aps));
    EXPECT_EQ(OWLocalNotifications::sharedNotifications()->applicationIconBadgeNumber(), 2);
    // No badge, or a payload of another shape: the badge is cleared.
    d->applicationDidReceiveRemoteNotification(OWApplication::sharedApplication(), payload(OWPlistValue::string("x")));
    EXPECT_EQ(OWLocalNotifications::sharedNotifications()->applicationIconBadgeNumber(), 0);
    EXPECT_EQ(OWSystemSound::playCount(kSystemSoundID_Vibrate), 3);
}

}  // namespace
