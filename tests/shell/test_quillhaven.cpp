// The rating prompt: what it counts, when it asks, what each answer stores,
// the network check, the delegate's calls, overlapping calls from many
// threads, and the alert as the player sees it (written as PNG files).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "DGDapplegroveAppDelegate.h"
#include "DGOpenLink.h"
#include "DGTitleScene.h"
#include "OWApplication.h"
#include "OWDirectorIOS.h"
#include "OWLocalizedStrings.h"
#include "OWPropertyList.h"
#include "OWRunLoop.h"
#include "OWScene.h"
#include "OWSettings.h"
#include "OWUserDefaults.h"
#include "Quillhaven.h"
#include "RootViewController.h"
#include "UIAlertView.h"
#include "UIDevice.h"
#include "ow_test_http.h"
#include "ow_test_images.h"
#include "ow_test_no_browser.h"
#include "ow_test_told_alerts.h"
#include "ow_test_screen.h"

namespace {

// Seconds in a day. Every date in the store is in seconds, so day counts are multiplied by this.
constexpr double kDay = 86400.0;
// The fixed value the test clock starts from. Tests move time by assigning now_.
constexpr double kStart = 1.8e9;  // an arbitrary "now" in 2027

// A stage scene, as the delegate recognises one.
class FakeStage : public OWScene, public DGStageSceneLifecycle {
public:
    // By implementing DGStageSceneLifecycle it passes for a stage with the delegate. The two hooks
    // are left empty because only the scene's kind matters here.
    static FakeStage* make() { return owMake(new FakeStage, [](FakeStage* s) { return s->init(); }); }
    void saveGameProgressWhenEnterForeground() override {}
    void pauseSceneWhenEnterForeground() override {}
};

class RatingPrompt : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own folder, named after the test and wiped first. The XDG variables
        // point the defaults file into it, so no test reads counts left by another.
        const char* tmp = std::getenv("OW_TEST_TMP");
        home_ = std::string(tmp ? tmp : "/tmp") + "/quillhaven-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::system(("rm -rf '" + home_ + "'").c_str());
        ::mkdir(home_.c_str(), 0700);
        ::setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home_ + "/data").c_str(), 1);
        // The standard defaults are reset after the variables change, so they are read from the
        // new folder.
        OWUserDefaults::resetStandardUserDefaults();
        OWSettings::set(kOWSettingReachability, "reachable");
        OWSettings::set(kDGSettingRatingNetworkCheckURL, "");  // no request unless a case asks for one
        // Links taken by the opener are logged, one per line, to this file, which links() reads
        // back.
        OWSettings::set(kOWSettingOpenURLLog, home_ + "/links.txt");
        now_ = kStart;
        // Quillhaven reads time only through this clock. now_ is atomic because the many-threads
        // test makes entry calls, and so clock reads, off the test thread.
        Quillhaven::setClock([this] { return now_.load(); });
        // The title scene is not a stage, so calls made with this screen may ask.
        ASSERT_TRUE(screen_.open([] { return DGTitleScene::scene(OWBundleInfo::version()); })) << "no GL view";
    }

    void TearDown() override {
        // Entry calls are waited for before the alert is hidden, so none still running can show it
        // again after hideRatingAlert.
        EXPECT_TRUE(Quillhaven::waitForEntryCalls(30));
        pump();
        Quillhaven::sharedInstance()->hideRatingAlert();
        for (UIAlertView* a : UIAlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(-1, false);
        screen_.close();
        Quillhaven::setClock(nullptr);
        for (const char* s : {kOWSettingReachability, kDGSettingRatingNetworkCheckURL, kOWSettingOpenURLLog,
                              kDGSettingStoreAppID, kDGSettingStoreReviewURL})
            OWSettings::clear(s);
        OWUserDefaults::resetStandardUserDefaults();
    }

    // Runs the main thread's pending tasks (the alert is shown through one).
    static void pump() {
        OWRunLoop* loop = OWRunLoop::mainRunLoop();
        // At most 1000 tasks are run, so a task that keeps posting new ones cannot hang a test.
        for (int i = 0; i < 1000 && loop->pendingTaskCount() > 0; ++i) loop->runOnce();
    }
    // Lets every entry call finish and its main-thread work run.
    static void settle() {
        // The ASSERT ends only this helper on a timeout; the caller's own checks then report what
        // state was left.
        ASSERT_TRUE(Quillhaven::waitForEntryCalls(30));
        pump();
    }

    static OWUserDefaults* defaults() { return OWUserDefaults::standardUserDefaults(); }
    static int64_t uses() { return defaults()->integerForKey(kQuillhavenUseCount); }
    static int64_t events() { return defaults()->integerForKey(kQuillhavenSignificantEventCount); }
    static bool rated() { return defaults()->boolForKey(kQuillhavenRatedCurrentVersion); }
    static double reminderDate() { return defaults()->doubleForKey(kQuillhavenReminderRequestDate); }
    // A rating alert that exists but is hidden counts as none.
    static UIAlertView* alert() {
        UIAlertView* a = Quillhaven::sharedInstance()->ratingAlert();
        return a && a->isVisible() ? a : nullptr;
    }

    // This version's counts as the store would hold them.
    void store(int64_t useCount, double daysSinceFirstUse, int64_t eventCount = 0, double reminder = 0) {
        // The current version is stored, so these counts are taken as this version's and not
        // reset. The first use is put the given number of days back: store(20, 12) sets it to now_
        // - 12 * 86400 = now_ - 1036800 s. A reminder of 0 means none was asked for.
        OWUserDefaults* d = defaults();
        d->setObject(Quillhaven::currentVersion(), kQuillhavenCurrentVersion);
        d->setDouble(now_ - daysSinceFirstUse * kDay, kQuillhavenFirstUseDate);
        d->setInteger(useCount, kQuillhavenUseCount);
        d->setInteger(eventCount, kQuillhavenSignificantEventCount);
        d->setBool(false, kQuillhavenRatedCurrentVersion);
        d->setBool(false, kQuillhavenDeclinedToRate);
        d->setDouble(reminder, kQuillhavenReminderRequestDate);
    }
    // A store where the next call that may ask will ask.
    void storeReady() { store(5, 1, 1); }

    void tapButton(int32_t index) {
        UIAlertView* a = alert();
        ASSERT_NE(a, nullptr);
        // The tap goes to the centre of the button's frame: for a frame at (100, 40), 80 x 30,
        // that is (140, 55). It takes the same touch path a player's finger would.
        const CGRect r = a->buttonFrame(index);
        screen_.tap(CGPointMake(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2));
    }

    std::vector<std::string> links() const {
        // A missing file reads as no lines, so a test with nothing opened gets an empty vector.
        std::ifstream in(home_ + "/links.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    OWAutoreleasePool pool_;
    owtest::Screen screen_;
    std::string home_;
    std::atomic<double> now_{kStart};
};

TEST_F(RatingPrompt, ANewVersionStartsItsCountsAfresh) {
    struct Case {
        const char* what;
        bool earlierVersion;  // the store holds another version's counts
        bool significantEvent;
        int64_t uses, events;
        bool firstUseIsNow;
    };
    // A launch counts a use and sets the first use to now. A significant event after an update
    // counts the event only, leaving uses at 0 and no first-use date.
    const Case cases[] = {
        {"first launch ever", false, false, 1, 0, true},
        {"first launch after an update", true, false, 1, 0, true},
        {"a significant event first after an update", true, true, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every key is removed first, so each case starts from an empty store and not from the
        // previous case's counts.
        for (const char* k : {kQuillhavenCurrentVersion, kQuillhavenFirstUseDate, kQuillhavenUseCount,
                              kQuillhavenSignificantEventCount, kQuillhavenRatedCurrentVersion,
                              kQuillhavenDeclinedToRate, kQuillhavenReminderRequestDate})
            defaults()->removeObjectForKey(k);
        if (c.earlierVersion) {
            // Plenty of use, rated, declined and reminded: all of it belongs to the old version.
            store(40, 30, 3, now_ - 20 * kDay);
            defaults()->setObject(std::string("0.0.1"), kQuillhavenCurrentVersion);
            defaults()->setBool(true, kQuillhavenRatedCurrentVersion);
            defaults()->setBool(true, kQuillhavenDeclinedToRate);
        }
        if (c.significantEvent) Quillhaven::userDidSignificantEvent(false);
        else Quillhaven::appLaunched();
        settle();
        EXPECT_EQ(defaults()->stringForKey(kQuillhavenCurrentVersion).value_or(""), OWBundleInfo::version());
        EXPECT_EQ(uses(), c.uses);
        EXPECT_EQ(events(), c.events);
        EXPECT_EQ(defaults()->doubleForKey(kQuillhavenFirstUseDate), c.firstUseIsNow ? kStart : 0.0);
        EXPECT_FALSE(rated());
        EXPECT_FALSE(defaults()->boolForKey(kQuillhavenDeclinedToRate));
        EXPECT_EQ(reminderDate(), 0.0);
        // Not 12 days yet and no significant event counted with a call that may ask.
        EXPECT_EQ(alert(), nullptr);
    }
    // Counts reach the file: a new launch reads them back.
    OWUserDefaults::resetStandardUserDefaults();
    // Only the last case's single event is left in the file, and a freshly read store must find
    // it.
    EXPECT_EQ(events(), 1);
}

TEST_F(RatingPrompt, AfterTwelveDaysTheTwentyFirstUseAsks) {
    struct Case {
        const char* what;
        int64_t usesBefore;
        double days;
        bool mayAsk;
        bool asks;
    };
    // Asking needs both more than 20 uses (the 21st call) and at least 12 days since first use. A
    // use made while a stage runs is still counted but never asks.
    const Case cases[] = {
        {"the 20th use after 12 days", 19, 12, true, false},
        {"the 21st use after 12 days", 20, 12, true, true},
        {"the 21st use a minute before 12 days", 20, 12 - 60 / kDay, true, false},
        {"the 40th use after 30 days", 39, 30, true, true},
        {"the 21st use while a stage runs", 20, 12, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store(c.usesBefore, c.days);
        Quillhaven::appEnteredForeground(c.mayAsk);
        settle();
        // The call always counts one use, whether or not it may ask.
        EXPECT_EQ(uses(), c.usesBefore + 1);
        EXPECT_EQ(alert() != nullptr, c.asks);
        // The alert is hidden between cases, so the next case's check sees only what its own call
        // showed.
        Quillhaven::sharedInstance()->hideRatingAlert();
    }
}

TEST_F(RatingPrompt, ASignificantEventCountedWithNoAsksAtTheNextCallThatMay) {
    // The launch counts use 1 and the event counts event 1. Neither may ask: the launch because
    // the conditions are not met yet, the event because it was called with false.
    Quillhaven::appLaunched();
    settle();
    Quillhaven::userDidSignificantEvent(false);
    settle();
    EXPECT_EQ(events(), 1);
    EXPECT_EQ(alert(), nullptr);

    // Declined three days ago: the event waits until the week is over.
    defaults()->setDouble(now_ - 3 * kDay, kQuillhavenReminderRequestDate);
    // The reminder was asked for 3 days ago, so this foreground (use 2) stays silent. Four days
    // later the week is over and use 3 asks.
    Quillhaven::appEnteredForeground(true);
    settle();
    EXPECT_EQ(alert(), nullptr);
    now_ = now_ + 4 * kDay;
    Quillhaven::appEnteredForeground(true);
    settle();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(uses(), 3);
    EXPECT_EQ(alert()->title(), OWLocalizedString("LoveThisAppTitle"));
    EXPECT_EQ(alert()->message(), OWLocalizedString("LoveThisAppMessage"));
    EXPECT_EQ(alert()->buttonTitleAtIndex(0), OWLocalizedString("QuillhavenNoThanks"));
    EXPECT_EQ(alert()->buttonTitleAtIndex(1), OWLocalizedString("QuillhavenRateNow"));
    EXPECT_EQ(alert()->cancelButtonIndex(), 0);
}

TEST_F(RatingPrompt, NoThanksWaitsSevenDaysThenAsksAgain) {
    storeReady();
    Quillhaven::appEnteredForeground(true);
    settle();
    // Button 0 is "no thanks". It stores now as the reminder date and neither rates nor opens a
    // link.
    tapButton(0);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(reminderDate(), kStart);
    EXPECT_FALSE(rated());
    EXPECT_TRUE(links().empty());

    // One second short of 7 days stays silent and exactly 7 days asks, so the week is counted
    // inclusive of its end.
    now_ = kStart + 7 * kDay - 1;
    Quillhaven::appEnteredForeground(true);
    settle();
    EXPECT_EQ(alert(), nullptr);
    now_ = kStart + 7 * kDay;
    Quillhaven::appEnteredForeground(true);
    settle();
    ASSERT_NE(alert(), nullptr);

    // Index 2 (a third button some platforms add) also means "later".
    now_ = kStart + 8 * kDay;
    // alertView is called directly with no alert view, so the answer is handled on the index
    // alone.
    Quillhaven::sharedInstance()->alertView(nullptr, 2);
    EXPECT_EQ(reminderDate(), kStart + 8 * kDay);
}

TEST_F(RatingPrompt, RatingEndsThePromptsOfThisVersionOnly) {
    struct Case {
        const char* what;
        bool rateButton;  // else the game's own rating offer
    };
    const Case cases[] = {{"the rate button", true}, {"the game's own offer", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove((home_ + "/links.txt").c_str());
        // Each case starts from a fresh links file and a store ready to ask.
        storeReady();
        if (c.rateButton) {
            Quillhaven::appEnteredForeground(true);
            settle();
            tapButton(1);
            // The rate button opens the default review address, as the log shows, with no
            // identifier set in the settings.
            EXPECT_EQ(links(), std::vector<std::string>{
                                   "https://store.example/WebObjects/MZStore.woa/wa/"
                                   "viewContentsUserReviews?type=Purple+Software&id=584193627"});
        } else {
            // Marking the app rated directly opens no link.
            Quillhaven::setHaveRatedApp();
            EXPECT_TRUE(links().empty());
        }
        EXPECT_EQ(alert(), nullptr);
        EXPECT_TRUE(rated());
        EXPECT_EQ(reminderDate(), 0.0);

        // Never again for this version, however much it is used...
        store(100, 100, 5);
        defaults()->setBool(true, kQuillhavenRatedCurrentVersion);
        Quillhaven::appEnteredForeground(true);
        Quillhaven::userDidSignificantEvent(true);
        settle();
        EXPECT_EQ(alert(), nullptr);

        // ...until an update, once its own conditions are met.
        defaults()->setObject(std::string("0.0.1"), kQuillhavenCurrentVersion);
        Quillhaven::appEnteredForeground(true);
        settle();
        EXPECT_FALSE(rated());
        EXPECT_EQ(alert(), nullptr);
        Quillhaven::userDidSignificantEvent(true);
        settle();
        EXPECT_NE(alert(), nullptr);
        Quillhaven::sharedInstance()->hideRatingAlert();
    }
}

TEST_F(RatingPrompt, TheReviewAddressComesFromSettingsAndTakesOnlyADecimalIdentifier) {
    struct Case {
        const char* id;        // nullptr: not set
        const char* address;   // nullptr: not set
        std::string expected;
    };
    const std::string path = "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=";
    // The identifier is used only when it is all decimal digits; "12a", "1&x=2" and "" fall back
    // to the default. In a configured address every APP_ID is replaced: two in the last case.
    const Case cases[] = {
        {nullptr, nullptr, "https://store.example" + path + "584193627"},
        {"123", nullptr, "https://store.example" + path + "123"},
        {"12a", nullptr, "https://store.example" + path + "584193627"},
        {"1&x=2", nullptr, "https://store.example" + path + "584193627"},
        {"", nullptr, "https://store.example" + path + "584193627"},
        {"77", "https://shop.test/app/APP_ID/reviews?again=APP_ID", "https://shop.test/app/77/reviews?again=77"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Each setting is either set or cleared, so no case inherits the previous one's values.
        if (c.id) OWSettings::set(kDGSettingStoreAppID, c.id);
        else OWSettings::clear(kDGSettingStoreAppID);
        if (c.address) OWSettings::set(kDGSettingStoreReviewURL, c.address);
        else OWSettings::clear(kDGSettingStoreReviewURL);
        EXPECT_EQ(Quillhaven::reviewURL(), c.expected);
    }
    // A review address the link opener refuses still marks the version
    // rated, and the player is told the page did not open.
    OWSettings::set(kDGSettingStoreReviewURL, "file:///etc/passwd?APP_ID");
    Quillhaven::rateApp();
    EXPECT_TRUE(rated());
    EXPECT_TRUE(links().empty());
    std::vector<UIAlertView*> alerts = UIAlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), OWLocalizedString(DGLinkPages::kReview.titleKey));
    EXPECT_EQ(alerts[0]->message(), dgLinkFailureMessage(DGLinkPages::kReview, DGLinkFailure::kRefused));
    alerts[0]->dismissWithClickedButtonIndex(0, false);
    // Without a browser, once the opener has ended.
    OWSettings::clear(kDGSettingStoreReviewURL);
    // With the default address and no browser, the alert comes only after the opener has run, so
    // it is waited for with alertsOnceTold. The stub records the one address it was handed.
    owtest::NoBrowser noBrowser;
    Quillhaven::rateApp();
    alerts = owtest::alertsOnceTold();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), dgLinkFailureMessage(DGLinkPages::kReview, DGLinkFailure::kNoBrowser));
    EXPECT_EQ(owtest::readText(noBrowser.given()), Quillhaven::reviewURL() + "\n");
    alerts[0]->dismissWithClickedButtonIndex(0, false);
}

TEST_F(RatingPrompt, ResigningHidesTheAlertWithoutStoringAnAnswer) {
    storeReady();
    Quillhaven::appLaunched();
    settle();
    ASSERT_NE(alert(), nullptr);
    screen_.app->resignActive();  // the application posts its will-resign-active notification
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    EXPECT_EQ(Quillhaven::sharedInstance()->ratingAlert(), nullptr);
    EXPECT_EQ(reminderDate(), 0.0);
    EXPECT_FALSE(rated());
    EXPECT_TRUE(links().empty());

    // Nothing was answered, so the next call asks again.
    screen_.app->becomeActive();
    // Resigning stored no reminder, so the next call that may ask does so at once.
    Quillhaven::appEnteredForeground(true);
    settle();
    EXPECT_NE(alert(), nullptr);
}

TEST_F(RatingPrompt, AFailingNetworkCheckKeepsCountingAndAsksLater) {
    struct Case {
        const char* reachability;
        const char* checkURL;
        bool connected;
    };
    // The first three cases report no network, each in its own way. The last reports a connection
    // without a check address, so no request is made.
    const Case cases[] = {
        {"unreachable", "", false},
        {"unknown", "", false},           // the flags cannot be read
        {"reachable", "ftp://x/", false},  // no request can be started
        {"reachable", "", true},
    };
    storeReady();
    // storeReady puts in 5 uses, and each case's foreground adds one whether or not the network is
    // up.
    int64_t expectedUses = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reachability) + " " + c.checkURL);
        OWSettings::set(kOWSettingReachability, c.reachability);
        OWSettings::set(kDGSettingRatingNetworkCheckURL, c.checkURL);
        EXPECT_EQ(Quillhaven::sharedInstance()->connectedToNetwork(), c.connected);
        Quillhaven::appEnteredForeground(true);
        settle();
        EXPECT_EQ(uses(), ++expectedUses);
        // Only the connected case shows the alert. No alert was left over from earlier cases,
        // since none of them showed one.
        EXPECT_EQ(alert() != nullptr, c.connected);
    }
}

TEST_F(RatingPrompt, TheNetworkCheckStartsItsRequestAndNeverWaitsForTheAnswer) {
    owtest::HTTPServer server;
    ASSERT_TRUE(server.ok());
    owtest::HTTPServer::Reply held;
    // The held reply keeps the request open until server.open(), so anything that happens before
    // then proves the call did not wait for the answer.
    held.kind = owtest::HTTPServer::Kind::Held;
    held.body = "ignored";
    server.route("/check", held);
    OWSettings::set(kDGSettingRatingNetworkCheckURL, server.url("/check"));

    storeReady();
    Quillhaven::appEnteredForeground(true);
    // The entry call ends and the alert comes while the answer is still held back.
    ASSERT_TRUE(Quillhaven::waitForEntryCalls(30));
    // The alert is already up here, while the reply is still held back.
    pump();
    EXPECT_NE(alert(), nullptr);
    // The request is made off the test thread, so its arrival at the server is polled for: up to
    // 3000 times 10 ms.
    for (int i = 0; i < 3000 && server.requestCount("/check") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(server.requestCount("/check"), 1);
    EXPECT_FALSE(Quillhaven::waitForNetworkChecks(0));
    // The answer comes back to the main thread and is dropped.
    server.open();
    // The released answer is handled on the main thread, so the loop is pumped until no network
    // check is still pending.
    for (int i = 0; i < 3000 && !Quillhaven::waitForNetworkChecks(0); ++i) OWRunLoop::mainRunLoop()->runOnce(0.01);
    EXPECT_TRUE(Quillhaven::waitForNetworkChecks(0));
    EXPECT_NE(alert(), nullptr);
}

TEST_F(RatingPrompt, TheDelegateCountsEveryReturnButAsksOnlyOutsideAStage) {
    storeReady();
    OWRef<DGDapplegroveAppDelegate> delegate = OWRef<DGDapplegroveAppDelegate>::adopt(new DGDapplegroveAppDelegate);
    FakeStage* stage = FakeStage::make();
    // keep holds the stage, so it outlives replaceScene later in the test.
    OWRef<FakeStage> keep = stage;
    screen_.director->replaceScene(stage);
    screen_.director->drawScene();
    ASSERT_EQ(screen_.director->runningScene(), stage);
    // The delegate counts the use (6), but the running scene is a stage, so it does not ask.
    delegate->applicationWillEnterForeground(screen_.app);
    settle();
    EXPECT_EQ(uses(), 6);
    EXPECT_EQ(alert(), nullptr);

    screen_.director->replaceScene(OWScene::node());
    screen_.director->drawScene();
    // With a plain scene running, the same call counts use 7 and asks.
    delegate->applicationWillEnterForeground(screen_.app);
    settle();
    EXPECT_EQ(uses(), 7);
    EXPECT_NE(alert(), nullptr);
}

TEST_F(RatingPrompt, OverlappingCallsFromManyThreadsLoseNoCountAndAskOnce) {
    constexpr int kThreads = 8, kCallsEach = 30;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread makes 30 calls, choosing among launch, foreground and event by (t + i) % 3.
        // Half of the events may ask and half may not.
        threads.emplace_back([t, &running] {
            for (int i = 0; i < kCallsEach; ++i) {
                switch ((t + i) % 3) {
                    case 0: Quillhaven::appLaunched(); break;
                    case 1: Quillhaven::appEnteredForeground(true); break;
                    default: Quillhaven::userDidSignificantEvent(i % 2 == 0); break;
                }
            }
            --running;
        });
    }
    // The main thread keeps pumping: the alert shows while calls still come in.
    OWRunLoop* loop = OWRunLoop::mainRunLoop();
    while (running.load() > 0 || !Quillhaven::waitForEntryCalls(0)) loop->runOnce(0.001);
    // The loop above pumps the main thread until every thread has finished and no entry call is
    // left, so the alert can be shown while calls are still arriving.
    for (std::thread& t : threads) t.join();
    settle();

    int expectedUses = 0, expectedEvents = 0;
    // Any 30 consecutive values of t + i hit each remainder 10 times, so each thread counts 10
    // events and 20 uses: 80 events and 160 uses in all.
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kCallsEach; ++i) ((t + i) % 3 == 2 ? expectedEvents : expectedUses) += 1;
    EXPECT_EQ(uses(), expectedUses);
    EXPECT_EQ(events(), expectedEvents);
    // Many calls found the conditions met; the player sees one alert.
    EXPECT_EQ(UIAlertView::visibleAlerts().size(), 1u);
    EXPECT_NE(alert(), nullptr);
    // The store is read again from its file, to show that no count was lost on the way to disk.
    OWUserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(uses(), expectedUses);
}

TEST_F(RatingPrompt, TheAlertAsThePlayerSeesIt) {
    struct Case {
        const char* language;
        const char* png;
    };
    const Case cases[] = {{"en", "rating_alert_en"}, {"zh-Hans", "rating_alert_zh"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        OWPlistValue languages = OWPlistValue::array();
        languages.append(OWPlistValue::string(c.language));
        // The preferred language is set, and the localization is reloaded so the alert's words
        // come in that language. The assertion checks that the reload took effect.
        defaults()->setObject(languages, "AppleLanguages");
        OWLocalization::sharedLocalization()->reload();
        ASSERT_EQ(OWLocalization::sharedLocalization()->language(), c.language);

        Quillhaven::sharedInstance()->showRatingAlert();
        ASSERT_NE(alert(), nullptr);
        const std::vector<uint8_t> top = screen_.frame("quillhaven", c.png);
        // The panel is lighter than the dimmed title screen around it, and
        // both buttons sit inside the panel.
        const CGRect panel = alert()->panelFrame();
        // The sample is taken 6 points in from the panel's left edge, halfway up, so it misses the
        // text and the buttons.
        const uint8_t* inside = owtest::Screen::at(top, CGPointMake(panel.origin.x + 6, panel.origin.y + panel.size.height / 2));
        const uint8_t* outside = owtest::Screen::at(top, CGPointMake(8, 8));
        // The panel's channel sum must exceed the dimmed screen's by more than 150. The spare
        // margin allows for the two samples not being flat colours.
        EXPECT_GT(inside[0] + inside[1] + inside[2], outside[0] + outside[1] + outside[2] + 150);
        for (int32_t b = 0; b < 2; ++b) {
            const CGRect r = alert()->buttonFrame(b);
            EXPECT_TRUE(CGRectContainsRect(panel, r)) << b;
        }
        Quillhaven::sharedInstance()->hideRatingAlert();
    }
    // The language override is removed and the localization reloaded, so later tests get the
    // default language again.
    defaults()->removeObjectForKey("AppleLanguages");
    OWLocalization::sharedLocalization()->reload();
}

}  // namespace
