// The application delegate: the start-up sequence and what it leaves behind
// (badge hint, weekly reminder, screen scale, language, seeded defaults,
// profile notices), the lifecycle calls, the switches, the root view
// controller's orientations, the ellipse helper and the wall-clock watch.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "DGCipher.h"
#include "app_delegate_fixture.h"
#include "DGDapplegroveAppDelegate.h"
#include "DGLevelPackage.h"
#include "DGMenuScene.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "EAGLView.h"
#include "GameSoundManager.h"
#include "SNAudioManager.h"
#include "SimpleAudioEngine.h"
#include "OWApplication.h"
#include "OWArray.h"
#include "OWDirectorIOS.h"
#include "OWEncryptedTextureCache.h"
#include "OWFileUtils.h"
#include "OWImage.h"
#include "OWPaths.h"
#include "OWRunLoop.h"
#include "OWScene.h"
#include "OWTexture2D.h"
#include "OWUserDefaults.h"
#include "RootViewController.h"
#include "UIAlertView.h"
#include "UIDevice.h"
#include "UILocalNotification.h"
#include "ow_test_images.h"

namespace {

// A stage scene that counts what the delegate sends it.
class FakeStage : public OWScene, public DGStageSceneLifecycle {
public:
    static FakeStage* make() {
        return owMake(new FakeStage, [](FakeStage* s) { return s->init(); });
    }
    void saveGameProgressWhenEnterForeground() override { ++saves; }
    void pauseSceneWhenEnterForeground() override { ++pauses; }
    int saves = 0;
    int pauses = 0;
};

double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class AppDelegate : public DelegateLaunchTest {};

// Launching draws the menu's first frame in the run loop's first pass, and
// the steps that wait for it (the audio mode, the badge's hint, the badge and
// the reminders) run in the pass after, once it is presented; once only.
TEST_F(AppDelegate, TheStepsThatWaitForTheFirstFrameRunOnceItIsPresented) {
    // The second argument false leaves the launch short of the steps that wait for the first
    // frame, so each of the five named steps must show zero runs here, and no notification may be
    // scheduled yet.
    DGDapplegroveAppDelegate* d = launch(OWDeviceKind::Tablet, false);
    const std::vector<std::string> waiting = {"audio mode", "badge hint", "clear badge", "cancel reminders",
                                              "weekly reminder"};
    // Counts the entries of startupSteps equal to a name. A count of 0 before presentation and
    // exactly 1 at the end shows the step neither runs early nor repeats.
    auto ran = [&](const std::string& name) {
        return std::count(d->startupSteps().begin(), d->startupSteps().end(), name);
    };
    for (const std::string& s : waiting) EXPECT_EQ(ran(s), 0) << s;
    OWDirector* director = OWDirector::currentDirector();
    ASSERT_NE(director, nullptr);
    // Before any pass of the run loop the menu is only queued as the director's next scene, so
    // nothing has been presented.
    ASSERT_NE(dynamic_cast<DGMenuScene*>(director->nextScene()), nullptr);
    EXPECT_TRUE(OWLocalNotifications::sharedNotifications()->scheduledLocalNotifications().empty());

    // The first pass turns the queued menu into the running scene and empties nextScene. The
    // waiting steps must still show zero runs after it.
    OWRunLoop::mainRunLoop()->runOnce();  // the first frame
    EXPECT_EQ(director->nextScene(), nullptr);
    EXPECT_NE(dynamic_cast<DGMenuScene*>(director->runningScene()), nullptr);
    for (const std::string& s : waiting) EXPECT_EQ(ran(s), 0) << s;

    // The second pass runs the five steps. They must form the last five entries of startupSteps in
    // the order of `waiting`, and leave exactly one scheduled notification, the weekly reminder.
    OWRunLoop::mainRunLoop()->runOnce();  // the pass after it
    const std::vector<std::string>& steps = d->startupSteps();
    ASSERT_GE(steps.size(), waiting.size());
    // Slices the last waiting.size() entries (five) off the step list and compares them, in order,
    // with `waiting`.
    EXPECT_EQ(std::vector<std::string>(steps.end() - static_cast<std::ptrdiff_t>(waiting.size()), steps.end()), waiting);
    EXPECT_EQ(OWLocalNotifications::sharedNotifications()->scheduledLocalNotifications().size(), 1u);
    // Calling the after-first-frame entry point again by hand, then running another pass, must not
    // repeat any of the five steps. The counts below stay at 1.
    d->finishLaunchingAfterFirstFrame();
    OWRunLoop::mainRunLoop()->runOnce();
    for (const std::string& s : waiting) EXPECT_EQ(ran(s), 1) << s;
}

// With launch()'s defaults the recorded list already ends with the five after-first-frame steps,
// so every built step is checked for both its presence and its position in one comparison.
TEST_F(AppDelegate, StartUpRunsEveryBuiltStepInOrderAndLeavesTheGameReady) {
    DGDapplegroveAppDelegate* d = launch();
    const std::vector<std::string> expected = {
        "banner state",  "language",       "remote settings",  "user defaults",    "window",           "texture cache",
        "director",      "view controller", "gl view",         "alerts and package textures",
        "retina",        "orientation",    "animation interval",
        "show window",   "pixel format",   "share configuration", "profile",          "stage state",      "support orientation",
        "sound manager", "switches",      "game service delegate", "battle state", "screen scale",     "texture hold",
        "first scene",   "analytics",     "rating prompt", "push registration", "banner",
        // after the first frame
        "audio mode",    "badge hint",    "clear badge",    "cancel reminders", "weekly reminder"};
    EXPECT_EQ(d->startupSteps(), expected);

    EXPECT_EQ(DGDapplegroveAppDelegate::get(), d);
    OWDirectorIOS* director = dynamic_cast<OWDirectorIOS*>(OWDirector::currentDirector());
    ASSERT_NE(director, nullptr);
    // The director built at start-up is the display-link driver, not the timer driver.
    EXPECT_EQ(director->className(), "OWDirectorDisplayLink");
    EXPECT_EQ(director->deviceOrientation(), kOWDeviceOrientationPortrait);
    EXPECT_FALSE(director->displayFPS());
    EXPECT_EQ(director->openGLView(), d->viewController()->view());
    EXPECT_EQ(d->window()->rootViewController(), d->viewController());
    EXPECT_TRUE(d->window()->isKeyWindow());
    EXPECT_TRUE(d->viewController()->wantsFullScreenLayout());
    EXPECT_TRUE(d->viewController()->supportOrientation());
    EXPECT_EQ(OWTexture2D::defaultAlphaPixelFormat(), kOWPixelFormatRGBA8888);
    EXPECT_EQ(OWTextureCache::sharedTextureCache(), OWEncryptedTextureCache::sharedTextureCache());
    // The default launch gives a 1024-point-wide window at scale 1, the same values the tablet
    // rows of the screen-scale test expect.
    EXPECT_EQ(director->winSize().width, 1024.0f);
    EXPECT_EQ(d->retinaScaleSize(), 1.0f);
    ASSERT_NE(dynamic_cast<DGMenuScene*>(director->nextScene()), nullptr);

    // The profile was made and saved, and the switches come from it.
    ASSERT_EQ(d->userProfileArray()->count(), 1u);
    ASSERT_NE(profile(d), nullptr);
    // A fresh profile starts with 5 VIP hints. This is the base the badge test adds its single
    // hint to.
    EXPECT_EQ(profile(d)->vipHintCount(), 5);
    struct stat st{};
    // stat answering 0 shows the profile file exists on disk after the first launch, not only in
    // memory.
    EXPECT_EQ(::stat(DGUserProfileDoc::profilePath().c_str(), &st), 0);
    EXPECT_TRUE(d->isGameMusicOn());
    EXPECT_TRUE(d->isGameSoundOn());
    EXPECT_EQ(d->holdTextureArray(), nullptr);
    EXPECT_TRUE(d->isMenuSceneLoaded());  // set by the first menu
    EXPECT_EQ(d->spotImageLibraryStartPoint(), 0);
    EXPECT_EQ(d->shareCurrentItemType(), 0);
    EXPECT_TRUE(d->notices().empty());

    // The maker's values are seeded, and a value already there is kept.
    OWUserDefaults* defaults = OWUserDefaults::standardUserDefaults();
    // Seeded integer defaults are 100 and each listed string key holds some value. Only presence
    // is checked, not the text.
    EXPECT_EQ(defaults->integerForKey("kHugeBannerVersion"), 100);
    EXPECT_EQ(defaults->integerForKey("kPlusBgVersion"), 100);
    for (const char* key : {"kHugeBannerUrlAdd", "kShareFollowKey", "kSinaDownUrlKey", "kWorldDownUrlKey",
                            "kYoukuTrailerKey", "kYoutubeTrailerKey"})
        EXPECT_TRUE(defaults->stringForKey(key).has_value()) << key;
    // Overwrites one seeded integer and one seeded string, saves them, and relaunches. Seeding
    // must leave both values as they are, so a seed only fills a key that is absent.
    defaults->setInteger(7, "kHugeBannerVersion");
    defaults->setObject(std::string("mine"), "kShareFollowKey");
    defaults->synchronize();
    launch();
    EXPECT_EQ(OWUserDefaults::standardUserDefaults()->integerForKey("kHugeBannerVersion"), 7);
    EXPECT_EQ(OWUserDefaults::standardUserDefaults()->stringForKey("kShareFollowKey").value_or(""), "mine");
}

TEST_F(AppDelegate, ABadgeGrantsExactlyOneHintAndOneMessage) {
    struct Case {
        int badge;
        int hints;
    };
    // With badge 0 the profile keeps its 5 hints and no notice or alert appears. Badges 1 and 3
    // both give exactly 6 hints and one alert, so the grant does not scale with the badge number.
    for (const Case c : {Case{0, 5}, Case{1, 6}, Case{3, 6}}) {
        SetUp();
        launch();  // the first launch makes the profile with 5 hints
        // Sets the icon badge between the two launches, where a fired reminder would leave it.
        // Every case ends with the badge reset to 0.
        OWLocalNotifications::sharedNotifications()->setApplicationIconBadgeNumber(c.badge);
        DGDapplegroveAppDelegate* d = launch();
        EXPECT_EQ(profile(d)->vipHintCount(), c.hints) << "badge " << c.badge;
        EXPECT_EQ(d->notices().size(), c.badge > 0 ? 1u : 0u) << "badge " << c.badge;
        EXPECT_EQ(UIAlertView::visibleAlerts().size(), c.badge > 0 ? 1u : 0u) << "badge " << c.badge;
        EXPECT_EQ(OWLocalNotifications::sharedNotifications()->applicationIconBadgeNumber(), 0);
        // The hint was saved at once.
        OWRef<OWArray> docs = OWRef<OWArray>::adopt(DGUserProfileDoc::loadUserProfileDocs());
        // Reloads the profile documents from disk, so the granted hint is checked as saved rather
        // than only held in memory.
        EXPECT_EQ(static_cast<DGUserProfileDoc*>(docs->objectAtIndex(0))->data()->vipHintCount(), c.hints);
    }
}

TEST_F(AppDelegate, ExactlyOneWeeklyReminderIsPendingUnlessRemindersAreOff) {
    struct Case {
        const char* setting;  // the value of kNoLocalNotificationKey, or nullptr for none
        size_t pending;
    };
    // An unset key and "NO" (stored as false) both leave one pending reminder. "YES" (stored as
    // true) leaves none.
    for (const Case c : {Case{nullptr, 1}, Case{"NO", 1}, Case{"YES", 0}}) {
        SetUp();
        // A reminder left from before is always cancelled.
        OWRef<UILocalNotification> old = OWRef<UILocalNotification>::adopt(new UILocalNotification);
        // A reminder scheduled 50 s ahead before launch must be gone afterwards. Otherwise the
        // pending count would be 2, or 1 in the "YES" case.
        old->setFireDate(nowSeconds() + 50);
        OWLocalNotifications::sharedNotifications()->scheduleLocalNotification(old);
        if (c.setting) {
            OWUserDefaults::standardUserDefaults()->setBool(std::string(c.setting) == "YES",
                                                             DGDapplegroveAppDelegate::kNoLocalNotificationKey);
            OWUserDefaults::standardUserDefaults()->synchronize();
        }
        // Two launches in a row must each end with the same count, so relaunching replaces the
        // reminder instead of stacking a second one.
        for (int run = 0; run < 2; ++run) {
            const double before = nowSeconds();
            launch();
            const auto& pending = OWLocalNotifications::sharedNotifications()->scheduledLocalNotifications();
            ASSERT_EQ(pending.size(), c.pending) << (c.setting ? c.setting : "unset") << " run " << run;
            if (pending.empty()) continue;
            const UILocalNotification* r = pending.front().get();
            // 604800 s is seven days. The fire date must fall between launch start + 7 days and
            // check time + 7 days, meaning one week from this launch.
            EXPECT_GE(r->fireDate(), before + 604800.0);
            EXPECT_LE(r->fireDate(), nowSeconds() + 604800.0);
            EXPECT_EQ(r->repeatInterval(), NSWeekCalendarUnit);
            // The reminder sets the badge to 1. This is the value the badge test turns into a
            // single hint on the next launch.
            EXPECT_EQ(r->applicationIconBadgeNumber(), 1);
            EXPECT_EQ(r->soundName(), "notification.caf");
            EXPECT_FALSE(r->alertBody().empty());
            EXPECT_FALSE(r->alertAction().empty());
        }
    }
}

TEST_F(AppDelegate, ScreenScaleAndOrientationFollowTheDevice) {
    struct Case {
        CGSize pixels;
        bool tablet;
        float scale;
    };
    // Phones scale by screen size: 960x640 gives 1.0, while both 480x320 and 1136x640 give 0.5.
    // Tablets give 1.0 at 1024x768 and at 2048x1536.
    const Case cases[] = {{{960, 640}, false, 1.0f}, {{480, 320}, false, 0.5f}, {{1136, 640}, false, 0.5f},
                          {{1024, 768}, true, 1.0f}, {{2048, 1536}, true, 1.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(DGDapplegroveAppDelegate::screenScaleFor(c.pixels, c.tablet), c.scale) << c.pixels.width;
    // A tablet reports portrait. A phone sized 320x480 reports landscape-left, while one sized
    // 480x320 reports portrait.
    EXPECT_EQ(DGDapplegroveAppDelegate::deviceOrientationFor(true, {768, 1024}), kOWDeviceOrientationPortrait);
    EXPECT_EQ(DGDapplegroveAppDelegate::deviceOrientationFor(false, {320, 480}), kOWDeviceOrientationLandscapeLeft);
    EXPECT_EQ(DGDapplegroveAppDelegate::deviceOrientationFor(false, {480, 320}), kOWDeviceOrientationPortrait);

    struct Launch {
        OWDeviceKind kind;
        float scale;
        CGSize pixels;
    };
    // Each launch pairs a device kind with its scale and its window size in pixels: phone 0.5 at
    // 480x320, HD phone 1.0 at 960x640, tablet 1.0 at 1024x768.
    for (const Launch l : {Launch{OWDeviceKind::Phone, 0.5f, {480, 320}}, Launch{OWDeviceKind::PhoneHD, 1.0f, {960, 640}},
                           Launch{OWDeviceKind::Tablet, 1.0f, {1024, 768}}}) {
        DGDapplegroveAppDelegate* d = launch(l.kind);
        EXPECT_EQ(d->retinaScaleSize(), l.scale);
        const CGSize px = OWDirector::currentDirector()->winSizeInPixels();
        EXPECT_EQ(px.width, l.pixels.width);
        EXPECT_EQ(px.height, l.pixels.height);
    }
}

TEST_F(AppDelegate, LanguageIsChineseOnlyWhenZhHansComesFirst) {
    struct Case {
        std::vector<const char*> languages;
        bool chinese;
    };
    // Only the first entry of AppleLanguages counts. "zh-Hans" second gives false, and "zh-Hant"
    // first also gives false.
    const Case cases[] = {{{"zh-Hans", "en"}, true}, {{"en", "zh-Hans"}, false}, {{"zh-Hant"}, false}};
    for (const Case& c : cases) {
        SetUp();
        OWPlistValue list = OWPlistValue::array();
        for (const char* l : c.languages) list.append(OWPlistValue::string(l));
        OWUserDefaults::standardUserDefaults()->setObject(list, "AppleLanguages");
        OWUserDefaults::standardUserDefaults()->synchronize();
        EXPECT_EQ(launch()->isChinese(), c.chinese) << c.languages.front();
    }
}

TEST_F(AppDelegate, ADamagedProfileIsToldOnTheFirstScreen) {
    const std::string path = DGUserProfileDoc::profilePath();
    // checkProfilePath must succeed for the profile path before the text is written over the file.
    ASSERT_TRUE(DGUserProfileDoc::checkProfilePath(path));
    std::ofstream(path, std::ios::binary) << "not a profile";
    DGDapplegroveAppDelegate* d = launch();
    ASSERT_EQ(d->notices().size(), 1u);
    const std::vector<UIAlertView*> alerts = UIAlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    // The alert has to name the file the damaged profile was moved to. Only the path's last
    // component, after the final '/', must appear in the message.
    const std::string aside = d->profileDoc()->setAsidePath();
    EXPECT_NE(alerts[0]->message().find(aside.substr(aside.rfind('/') + 1)), std::string::npos);
    // Told once: the next launch finds a good profile and says nothing.
    EXPECT_TRUE(launch()->notices().empty());
}

TEST_F(AppDelegate, LifecycleReachesTheDirectorAndOnlyARunningStage) {
    DGDapplegroveAppDelegate* d = launch();
    OWApplication* app = OWApplication::sharedApplication();
    OWDirector* director = OWDirector::currentDirector();
    director->drawScene();  // the title scene becomes the running scene

    // On the title scene nothing is sent to any scene.
    d->applicationWillResignActive(app);
    // On the title scene, resigning pauses the director and becoming active resumes it, with no
    // calls to any scene.
    EXPECT_TRUE(director->isPaused());
    d->applicationDidBecomeActive(app);
    EXPECT_FALSE(director->isPaused());

    // The test's own reference keeps the fake stage alive through replaceScene. The following
    // drawScene makes it the running scene.
    FakeStage* stage = FakeStage::make();
    OWRef<FakeStage> keep = stage;
    director->replaceScene(stage);
    director->drawScene();
    ASSERT_EQ(director->runningScene(), stage);
    // One resign/become-active pair must reach the running stage exactly once: one save and one
    // pause.
    d->applicationWillResignActive(app);
    d->applicationDidBecomeActive(app);
    EXPECT_EQ(stage->saves, 1);
    EXPECT_EQ(stage->pauses, 1);

    // The flag is cleared first, so finding it true afterwards shows the significant-time-change
    // call set it.
    director->setNextDeltaTimeZero(false);
    d->applicationSignificantTimeChange(app);
    EXPECT_TRUE(director->nextDeltaTimeZero());
    // Entering the background, returning to the foreground and a memory warning must not pause the
    // stage again, so pauses stays 1.
    d->applicationDidEnterBackground(app);
    d->applicationWillEnterForeground(app);
    d->applicationDidReceiveMemoryWarning(app);
    EXPECT_EQ(stage->pauses, 1);
}

TEST_F(AppDelegate, SwitchesAreSavedAndTheNextLaunchReadsTheLastValue) {
    DGDapplegroveAppDelegate* d = launch();
    // Each call loads the profile documents from disk anew, so each check sees what was saved at
    // that moment.
    auto onDisk = [] {
        OWRef<OWArray> docs = OWRef<OWArray>::adopt(DGUserProfileDoc::loadUserProfileDocs());
        OWRef<DGUserProfileData> data = static_cast<DGUserProfileDoc*>(docs->objectAtIndex(0))->data();
        return data;
    };
    // A switch flips the delegate's value, the profile's value and the saved file together.
    d->musicButtonSwitch();
    EXPECT_FALSE(d->isGameMusicOn());
    EXPECT_FALSE(profile(d)->isGameMusicOn());
    EXPECT_FALSE(onDisk()->isGameMusicOn());  // saved at once
    d->soundButtonSwitch();
    EXPECT_FALSE(onDisk()->isGameSoundOn());
    d->musicButtonSwitch();
    EXPECT_TRUE(d->isGameMusicOn());
    EXPECT_TRUE(onDisk()->isGameMusicOn());
    // The plain setters leave the profile alone.
    d->setIsGameSoundOn(true);
    EXPECT_FALSE(profile(d)->isGameSoundOn());
    DGDapplegroveAppDelegate* again = launch();
    EXPECT_TRUE(again->isGameMusicOn());
    EXPECT_FALSE(again->isGameSoundOn());
}

TEST_F(AppDelegate, TabletsTurnOnlyToLandscapeOnceStartUpSaysSo) {
    struct Case {
        OWDeviceKind kind;
        bool support;
        int32_t orientation;
        bool turns;
    };
    // A tablet without support turns to any orientation tested. With support it turns only to the
    // two landscapes. Phones never turn, with or without support.
    const Case cases[] = {
        {OWDeviceKind::Tablet, false, UIInterfaceOrientationPortrait, true},
        {OWDeviceKind::Tablet, false, UIInterfaceOrientationLandscapeLeft, true},
        {OWDeviceKind::Tablet, true, UIInterfaceOrientationPortrait, false},
        {OWDeviceKind::Tablet, true, UIInterfaceOrientationPortraitUpsideDown, false},
        {OWDeviceKind::Tablet, true, UIInterfaceOrientationLandscapeLeft, true},
        {OWDeviceKind::Tablet, true, UIInterfaceOrientationLandscapeRight, true},
        {OWDeviceKind::Phone, false, UIInterfaceOrientationLandscapeLeft, false},
        {OWDeviceKind::PhoneHD, true, UIInterfaceOrientationLandscapeRight, false},
    };
    for (const Case& c : cases) {
        UIDevice::currentDevice()->setKind(c.kind);
        OWRef<RootViewController> vc = OWRef<RootViewController>::adopt(new RootViewController);
        vc->initWithNibName("", "");
        // A newly built controller starts with orientation support off.
        EXPECT_FALSE(vc->supportOrientation());
        vc->setSupportOrientation(c.support);
        EXPECT_EQ(vc->shouldAutorotateToInterfaceOrientation(c.orientation), c.turns)
            << static_cast<int>(c.kind) << " " << c.support << " " << c.orientation;
    }

    // Turning a tablet to landscape sizes the GL view to the landscape screen.
    launch(OWDeviceKind::Tablet);
    EAGLView* view = OWDirector::currentDirector()->openGLView();
    // On a launched tablet, rotating to landscape resizes the GL view to 1024x768.
    delegate->viewController()->willRotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, 0.3);
    EXPECT_EQ(view->frame().size.width, 1024.0f);
    EXPECT_EQ(view->frame().size.height, 768.0f);
}

TEST_F(AppDelegate, LevelPackagesHoldTheirTexturesInTheDelegatesArrayAndAlertsAreDrawn) {
    DGDapplegroveAppDelegate* d = launch();
    const std::string root = owtest::scratchDir("delegate-package");
    std::filesystem::create_directories(root + "/LevelPackage/Level");
    OWFileUtils::setResourceRoot(root);
    // An 8x8 RGBA picture with every byte 200 is packed as the picture of package DG1.dat, under
    // the asset key.
    std::vector<uint8_t> rgba(8 * 8 * 4, 200);
    ASSERT_TRUE(owtest::writePNG(root + "/p.png", 8, 8, rgba));
    std::ifstream png(root + "/p.png", std::ios::binary);
    DGBytes pngBytes{std::istreambuf_iterator<char>(png), std::istreambuf_iterator<char>()};
    DGPackage package;
    package.picture.name = "p.png";
    package.picture.data = std::span<uint8_t>(pngBytes);
    std::string error;
    ASSERT_TRUE(dgWritePackageFile(package, assetKey(), root + "/LevelPackage/Level/DG1.dat", &error)) << error;

    struct Waiter : OWObject {
        int calls = 0;
        void loaded() { ++calls; }
    };
    OWRef<Waiter> waiter = OWRef<Waiter>::adopt(new Waiter);
    // The delegate's hold array has capacity 35 and starts empty. A successful asynchronous load
    // must add exactly one texture to it.
    OWRef<OWArray> hold = OWRef<OWArray>::adopt(new OWArray(35));
    d->setHoldTextureArray(hold);
    dgSpotLevelData record;
    OWEncryptedTextureCache* cache = OWEncryptedTextureCache::sharedTextureCache();
    cache->addEncImageAsync("/LevelPackage/Level/DG1.dat", &record, waiter, owCallFunc(Waiter::loaded));
    // Polls up to 4000 passes of 5 ms each, about 20 s, until the callback fires. waitForLoaders
    // then makes sure the loader thread is done.
    for (int i = 0; i < 4000 && waiter->calls == 0; ++i) OWRunLoop::mainRunLoop()->runOnce(0.005);
    cache->waitForLoaders();
    ASSERT_EQ(waiter->calls, 1);
    EXPECT_EQ(hold->count(), 1u);

    // A missing package's "Game Error" is drawn as an alert in the game window.
    cache->addEncImageAsync("/LevelPackage/Level/DG2.dat", &record, waiter, owCallFunc(Waiter::loaded));
    for (int i = 0; i < 4000 && waiter->calls == 1; ++i) OWRunLoop::mainRunLoop()->runOnce(0.005);
    cache->waitForLoaders();
    // A pass with zero wait after the loaders finish lets the failure's alert appear before
    // visibleAlerts is read.
    OWRunLoop::mainRunLoop()->runOnce(0);
    const std::vector<UIAlertView*> alerts = UIAlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "Game Error");
    // Clears the resource root so later tests do not read from this scratch folder.
    OWFileUtils::setResourceRoot("");
}

// The banner picture a remote sprite hands over is kept in the library
// folder with its exact pixels, half-transparent ones included; save paths
// that would leave the folder write nothing.
TEST_F(AppDelegate, ADownloadedPictureIsSavedUnderTheLibraryFolder) {
    // Four RGBA pixels with alphas 255, 128, 0 and 64. The third keeps blue 250 under zero alpha,
    // so an exact byte match proves colour survives even where alpha is 0.
    const uint8_t px[] = {200, 30, 40, 255, 10, 220, 30, 128, 0, 0, 250, 0, 255, 255, 255, 64};
    OWRef<OWImage> image = OWRef<OWImage>::adopt(new OWImage);
    ASSERT_TRUE(image->initWithPixels(2, 2, px, true, kOWImageAlphaLast));
    DGDapplegroveAppDelegate d;
    d.getRemoteSpriteCallback(image.get(), "/Private Documents/TopBannerImage.png");
    OWRef<OWImage> back(OWImage::imageWithContentsOfFile(owLibraryDirectory() + "/Private Documents/TopBannerImage.png"));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->width(), 2u);
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 8; ++i) EXPECT_EQ(back->pixels()[y * back->bytesPerRow() + i], px[y * 8 + i]) << y << "," << i;

    // Paths with "..", an empty path, a "." component and a null image must all write nothing.
    // That leaves exactly one .png file anywhere under home.
    for (const char* path : {"/../escape.png", "/a/../../b.png", "", "/a/./b.png"}) d.getRemoteSpriteCallback(image.get(), path);
    d.getRemoteSpriteCallback(nullptr, "/nothing.png");
    std::size_t files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(home))
        files += e.is_regular_file() && e.path().extension() == ".png";
    EXPECT_EQ(files, 1u);
}

TEST(Ellipse, PointsGoRoundAndTheLastRepeatsTheFirst) {
    DGDapplegroveAppDelegate d;
    CGPoint p[6];
    // The size is the full width and height, so the radii are 2 and 1 around (1,1). Four segments
    // give five points: (3,1), (1,2), (-1,1), (1,0), then (3,1) again.
    d.getEllipseVertices(CGSizeMake(4, 2), CGPointMake(1, 1), 4, p);
    const CGPoint expected[] = {{3, 1}, {1, 2}, {-1, 1}, {1, 0}, {3, 1}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(p[i].x, expected[i].x, 1e-5) << i;
        EXPECT_NEAR(p[i].y, expected[i].y, 1e-5) << i;
    }
    CGPoint untouched[2] = {{9, 9}, {9, 9}};
    // A negative segment count writes no point. A count of 0 writes only the closing point (3,1)
    // into the first slot and leaves the second at 9.
    d.getEllipseVertices(CGSizeMake(4, 2), CGPointMake(1, 1), -1, untouched);
    EXPECT_EQ(untouched[0].x, 9.0f);
    d.getEllipseVertices(CGSizeMake(4, 2), CGPointMake(1, 1), 0, untouched);
    EXPECT_EQ(untouched[0].x, 3.0f);
    EXPECT_EQ(untouched[1].x, 9.0f);
}

TEST(WallClockWatch, AJumpOfMoreThanAMinuteIsATimeChange) {
    double wall = 1000, mono = 5;
    DGWallClockWatch watch([&] { return wall; }, [&] { return mono; });
    struct Step {
        double wallBy, monoBy;
        bool change;
    };
    // Each step advances both clocks. A change is reported when the wall clock's advance differs
    // from the monotonic one by more than a minute: wall +61 with mono 0 reports one, wall 0 with
    // mono 59 does not, and wall 0 with mono 62 does.
    const Step steps[] = {{1, 1, false},     {3600, 3600, false}, {30, 0, false}, {61, 0, true},
                          {-120, 1, true},   {0, 59, false},      {0, 62, true},  {1, 1, false}};
    for (const Step& s : steps) {
        wall += s.wallBy;
        mono += s.monoBy;
        EXPECT_EQ(watch.check(), s.change) << s.wallBy << " " << s.monoBy;
    }
}

}  // namespace
