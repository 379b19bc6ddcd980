#include "DGDapplegroveAppDelegate.h"

#include <GLES/gl.h>
#include <SDL2/SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>

#include "DGQuickAlert.h"
#include "DGShareConfigurator.h"
#include "DGMenuScene.h"
#include "DGLandShared.h"
#include "DGMenuSceneMakers.h"
#include "DGSceneRegistry.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "OWLabelTTF.h"
#include "OWMenuItem.h"
#include "EAGLView.h"
#include "OWAnalytics.h"
#include "OWArray.h"
#include "OWArrayCoding.h"
#include "OWDirector.h"
#include "OWDirectorIOS.h"
#include "OWDisplayConnection.h"
#include "OWEncryptedTextureCache.h"
#include "OWLocalizedStrings.h"
#include "OWRemoteNotifications.h"
#include "OWRunLoop.h"
#include "OWTexture2D.h"
#include "OWTransition.h"
#include "OWUserDefaults.h"
#include "Quillhaven.h"
#include "RootViewController.h"
#include "GameKitHelper.h"
#include "GameSoundManager.h"
#include "SNAudioManager.h"
#include "SimpleAudioEngine.h"
#include "SimpleAudioEngineGame.h"
#include "UIDevice.h"
#include "UIAlertView.h"
#include "UIAlertViewQuick.h"
#include "UILocalNotification.h"

namespace {

constexpr double kWeekSeconds = 604800.0;

// The maker's links and handle that start-up seeds (values of the maker's choosing).
struct SeededString {
    const char* key;
    const char* value;
};
constexpr SeededString kSeededStrings[] = {
    {"kShareFollowKey", "@Mirthcove"},
    {"kSinaDownUrlKey", "https://mirthcove.example/d/dapplegrove"},
    {"kWorldDownUrlKey", "https://mirthcove.example/get/dapplegrove"},
    {"kYoukuTrailerKey", "https://mirthcove.example/t/dapplegrove-cn"},
    {"kYoutubeTrailerKey", "https://mirthcove.example/t/dapplegrove"},
};
constexpr const char* kOtherProductLink = "https://mirthcove.example/store/other-product";

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}
double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// ---------------------------------------------------------------- shared state

DGDapplegroveAppDelegate* DGDapplegroveAppDelegate::get() {
    return dynamic_cast<DGDapplegroveAppDelegate*>(OWApplication::sharedApplication()->delegate());
}

DGDapplegroveAppDelegate::DGDapplegroveAppDelegate() = default;

DGDapplegroveAppDelegate::~DGDapplegroveAppDelegate() {
    holdTextureArray_ = nullptr;
    userProfileArray_ = nullptr;
}

void DGDapplegroveAppDelegate::setViewController(RootViewController* controller) { viewController_ = controller; }
void DGDapplegroveAppDelegate::setUserProfileArray(OWArray* array) { userProfileArray_ = array; }
void DGDapplegroveAppDelegate::setHoldTextureArray(OWArray* array) { holdTextureArray_ = array; }

DGUserProfileDoc* DGDapplegroveAppDelegate::profileDoc() const {
    if (!userProfileArray_ || userProfileArray_->count() == 0) return nullptr;
    return dynamic_cast<DGUserProfileDoc*>(userProfileArray_->objectAtIndex(0));
}

float DGDapplegroveAppDelegate::screenScaleFor(CGSize winSizeInPixels, bool isTablet) {
    if (winSizeInPixels.width == 960.0f) return 1.0f;
    return isTablet ? 1.0f : 0.5f;
}

int32_t DGDapplegroveAppDelegate::deviceOrientationFor(bool isTablet, CGSize screenPoints) {
    if (isTablet) return kOWDeviceOrientationPortrait;
    return screenPoints.height > screenPoints.width ? kOWDeviceOrientationLandscapeLeft : kOWDeviceOrientationPortrait;
}

void DGDapplegroveAppDelegate::getRemoteSpriteCallback(OWImage* image, const std::string& saveImagePath) {
    std::string error;
    if (!OWRemoteSprite::saveImageToLibrary(image, saveImagePath, &error))
        std::fprintf(stderr, "DGDapplegroveAppDelegate: the downloaded picture is not saved: %s\n", error.c_str());
}

void DGDapplegroveAppDelegate::getEllipseVertices(CGSize size, CGPoint center, int segments,
                                                  CGPoint* vertices) const {
    if (!vertices || segments + 1 < 1) return;
    const double step = 2.0 * M_PI / static_cast<double>(segments);
    for (int i = 0; i <= segments; ++i) {
        const double a = segments == 0 ? 0.0 : step * i;
        vertices[i] = CGPointMake(static_cast<float>(center.x + size.width / 2 * std::cos(a)),
                                  static_cast<float>(center.y + size.height / 2 * std::sin(a)));
    }
    // The last point repeats the first exactly.
    vertices[segments] = vertices[0];
}

void DGDapplegroveAppDelegate::tellPlayer(const std::string& title, const std::string& message) {
    notices_.emplace_back(title, message);
    dgShowQuickAlert(title, message, "OK");
}

// ---------------------------------------------------------------- start-up

void DGDapplegroveAppDelegate::seedUserDefaults() {
    OWUserDefaults* defaults = OWUserDefaults::standardUserDefaults();
    if (defaults->integerForKey("kHugeBannerVersion") == 0) {
        defaults->setInteger(100, "kHugeBannerVersion");
        defaults->synchronize();
    }
    if (!defaults->objectForKey("kHugeBannerUrlAdd")) {
        defaults->setObject(std::string(kOtherProductLink), "kHugeBannerUrlAdd");
        defaults->synchronize();
    }
    if (defaults->integerForKey("kPlusBgVersion") == 0) {
        defaults->setInteger(100, "kPlusBgVersion");
        defaults->synchronize();
    }
    for (const SeededString& s : kSeededStrings) {
        if (defaults->objectForKey(s.key)) continue;
        defaults->setObject(std::string(s.value), s.key);
        defaults->synchronize();
    }
}

void DGDapplegroveAppDelegate::grantBadgeHint() {
    // A badge, however large, is worth exactly one hint.
    if (OWLocalNotifications::sharedNotifications()->applicationIconBadgeNumber() <= 0) return;
    DGUserProfileDoc* doc = profileDoc();
    if (!doc || !doc->data()) return;
    doc->data()->setVipHintCount(doc->data()->vipHintCount() + 1);
    doc->saveData();
    tellPlayer(OWLocalizedString("Congratulations"), OWLocalizedString("GotOneFreeHint"));
}

void DGDapplegroveAppDelegate::scheduleWeeklyReminder() {
    OWRef<UILocalNotification> reminder = OWRef<UILocalNotification>::adopt(new UILocalNotification);
    reminder->setFireDate(wallSeconds() + kWeekSeconds);
    reminder->setRepeatInterval(NSWeekCalendarUnit);
    reminder->setTimeZone(std::string());
    reminder->setAlertBody(OWLocalizedString("LocalNotificationMessage"));
    reminder->setAlertAction(OWLocalizedString("LocalNotificationButton"));
    reminder->setApplicationIconBadgeNumber(1);
    reminder->setSoundName(kReminderSound);
    OWLocalNotifications::sharedNotifications()->scheduleLocalNotification(reminder);
}

bool DGDapplegroveAppDelegate::applicationDidFinishLaunchingWithOptions(OWApplication* application,
                                                                        const OWPlistValue& options) {
    (void)options;
    startupSteps_.clear();
    UIDevice* device = UIDevice::currentDevice();
    const bool tablet = device->isTablet();

    // 1. The banner is off until the remote settings allow it; no share under way.
    isAdDisplay_ = isAdReceived_ = isAdDisplaying_ = false;
    shareCurrentItemType_ = 0;
    step("banner state");

    // 2. The language.
    OWUserDefaults* defaults = OWUserDefaults::standardUserDefaults();
    isChinese_ = false;
    if (auto languages = defaults->arrayForKey("AppleLanguages"); languages && !languages->elements().empty())
        isChinese_ = languages->elements().front().stringValue() == "zh-Hans";
    step("language");

    // 3. The remote-settings request (it answers later, on the main thread).
    checkMirthcoveUpdata();
    step("remote settings");

    // 4. Seeded user defaults.
    seedUserDefaults();
    step("user defaults");

    // 5. The window.
    const CGSize screen = device->screenSizeInPoints();
    window_ = OWRef<UIWindow>::adopt(new UIWindow);
    window_->initWithFrame(CGRectMake(0, 0, screen.width, screen.height));
    step("window");

    // The game's texture cache takes the engine's place before anything loads a texture.
    OWEncryptedTextureCache::sharedTextureCache();
    step("texture cache");

    // 6. The display-link director, else the timer-driven one.
    if (!OWDirector::setDirectorType(kOWDirectorTypeDisplayLink)) OWDirector::setDirectorType(kOWDirectorTypeNSTimer);
    OWDirector* director = OWDirector::sharedDirector();
    step("director");

    // 7. The root view controller.
    viewController_ = OWRef<RootViewController>::adopt(new RootViewController);
    viewController_->initWithNibName("", "");
    viewController_->setWantsFullScreenLayout(true);
    step("view controller");

    // 8. The GL view: RGB565, no depth buffer, no retained backing, no share group, no multisampling.
    EAGLView* glView =
        EAGLView::viewWithFrame(window_->bounds(), kEAGLColorFormatRGB565, 0, false, nullptr, false, 0);
    if (!glView) {
        std::fprintf(stderr, "dapplegrove: the game window cannot be opened\n");
        launchFailed_ = true;
        application->terminate();
        return true;
    }
    director->setOpenGLView(glView);
    step("gl view");

    // The player's alerts are drawn in the game window from now on, and level
    // packages keep their textures in the array the stage hands over.
    dgSetQuickAlertPresenter([](const std::string& title, const std::string& message, const std::string& dismiss) {
        UIAlertViewHelper::UIAlertViewQuick(title, message, dismiss);
    });
    OWEncryptedTextureCache::setHoldTextureArrayProvider([]() -> OWArray* {
        DGDapplegroveAppDelegate* d = DGDapplegroveAppDelegate::get();
        return d ? d->holdTextureArray() : nullptr;
    });
    step("alerts and package textures");

    // 9. Double density on phones (the answer is not needed).
    if (!tablet) director->enableRetinaDisplay(true);
    step("retina");

    // 10. The orientation the director draws for.
    director->setDeviceOrientation(deviceOrientationFor(tablet, screen));
    step("orientation");

    // 11. 60 frames a second, no frame counter.
    director->setAnimationInterval(1.0 / 60);
    director->setDisplayFPS(false);
    step("animation interval");

    // 12. The view in the window, shown.
    viewController_->setView(glView);
    window_->addSubview(viewController_->view());
    window_->setRootViewController(viewController_);
    window_->makeKeyAndVisible();
    step("show window");

    // 13. Images with alpha become RGBA8888 textures.
    OWTexture2D::setDefaultAlphaPixelFormat(kOWPixelFormatRGBA8888);
    step("pixel format");

    // 14. The sharing client's configuration (the client keeps it).
    OWShareClient::setSharedConfigurator(DGShareConfigurator::configurator());
    step("share configuration");

    // 15. The profile.
    owRegisterArrayCoding();
    userProfileArray_ = OWRef<OWArray>::adopt(DGUserProfileDoc::loadUserProfileDocs());
    if (DGUserProfileDoc* doc = profileDoc()) {
        if (!doc->setAsidePath().empty()) {
            const std::string& aside = doc->setAsidePath();
            tellPlayer("Profile", "Your saved progress could not be read. It was kept as \"" +
                                      aside.substr(aside.rfind('/') + 1) + "\" beside the new profile.");
        } else if (doc->savesBlocked()) {
            tellPlayer("Profile", "Your saved progress could not be read, and the game cannot save until the file " +
                                      doc->docPath() + " is moved away.");
        }
    }
    step("profile");

    // 16.
    spotImageLibraryStartPoint_ = 0;
    isMenuSceneLoaded_ = false;
    step("stage state");

    // 17. Tablets keep to landscape from now on.
    viewController_->setSupportOrientation(true);
    step("support orientation");

    // 18. The game's sound manager starts the audio engine in the background.
    GameSoundManager::sharedManager()->setup();
    step("sound manager");

    // 19. The switches, from the profile.
    if (DGUserProfileDoc* doc = profileDoc(); doc && doc->data()) {
        isGameMusicOn_ = doc->data()->isGameMusicOn();
        isGameSoundOn_ = doc->data()->isGameSoundOn();
    }
    step("switches");

    // 20-24 (the audio mode, the badge's hint, the badge and the reminders)
    // wait for the menu's first frame: they build the audio engine on this
    // thread when its own start-up has not yet, and write the reminders' file
    // three times, none of which the first frame needs.
    launchStepsPending_ = true;

    // 25. The game service's delegate (sign-in starts when the application becomes active).
    GameKitHelper::sharedGameKitHelper()->setDelegate(this);
    step("game service delegate");

    // 26.
    spotStageScene_ = nullptr;
    isOtherSpotStageSceneStarted_ = false;
    step("battle state");

    // 27. The screen scale of the delegate's dialogs.
    retinaScaleSize_ = screenScaleFor(director->winSizeInPixels(), tablet);
    step("screen scale");

    // 28.
    holdTextureArray_ = nullptr;
    isSpotStageEnterSpotStage_ = false;
    step("texture hold");

    // 29. The first scene: the main menu (the scenes the stage reaches by
    // name are registered first).
    DGRegisterMenuScenes();
    director->runWithScene(DGMenuScene::node());
    // Its first frame is drawn in the run loop's first pass, not a display
    // refresh later: the window shows the menu as soon as launching is done.
    // The steps that wait for it come in the pass after, once it is presented.
    OWRef<OWDirector> drawing = director;
    OWRef<DGDapplegroveAppDelegate> self(this);
    OWRunLoop::mainRunLoop()->performOnMainThread([drawing, application, self] {
        if (OWDirector::currentDirector() == drawing.get() && drawing->openGLView() && drawing->nextScene() &&
            !application->isTerminated() && !application->isInBackground())
            drawing->drawScene();
        OWRunLoop::mainRunLoop()->performOnMainThread([self] { self->finishLaunchingAfterFirstFrame(); });
    });
    step("first scene");

    // 30. Analytics.
    OWAnalytics* analytics = OWAnalytics::sharedAnalytics();
    analytics->startSession(kOWAnalyticsSessions, OWAnalytics::sessionsKey());
    analytics->startSession(kOWAnalyticsEvents, OWAnalytics::eventsAppKey());
    analytics->checkForUpdate(kOWAnalyticsEvents);
    step("analytics");

    // 31. The rating prompt counts this launch (and may ask).
    Quillhaven::appLaunched();
    step("rating prompt");

    // 32. Push registration (no token ever comes on this platform).
    OWRemoteNotifications::registerForRemoteNotificationTypes(
        UIRemoteNotificationTypeBadge | UIRemoteNotificationTypeSound | UIRemoteNotificationTypeAlert);
    step("push registration");

    // 33. The banner, when the stored settings allow it.
    checkAdsDisplay();
    step("banner");
    return true;
}

void DGDapplegroveAppDelegate::finishLaunchingAfterFirstFrame() {
    if (!std::exchange(launchStepsPending_, false)) return;
    // 20. Effects and music.
    if (SNAudioManager* audio = SNAudioManager::sharedManager()) audio->setMode(1);
    step("audio mode");

    // 21. A badge is worth one hint.
    grantBadgeHint();
    step("badge hint");

    // 22, 23. No badge, no pending reminder.
    OWLocalNotifications* notifications = OWLocalNotifications::sharedNotifications();
    notifications->setApplicationIconBadgeNumber(-1);
    step("clear badge");
    notifications->cancelAllLocalNotifications();
    step("cancel reminders");

    // 24. The weekly reminder, unless the remote settings turned it off.
    if (!OWUserDefaults::standardUserDefaults()->boolForKey(kNoLocalNotificationKey)) scheduleWeeklyReminder();
    step("weekly reminder");
}

// ---------------------------------------------------------------- lifecycle

bool DGDapplegroveAppDelegate::runningSceneIsStage() const {
    OWDirector* director = OWDirector::currentDirector();
    return director && dynamic_cast<DGStageSceneLifecycle*>(director->runningScene()) != nullptr;
}

std::vector<OWRef<OWScene>> DGDapplegroveAppDelegate::lifecycleStages() const {
    std::vector<OWRef<OWScene>> out;
    OWDirector* director = OWDirector::currentDirector();
    if (!director) return out;
    // The running stage, or the one a fade is bringing in (the fade stands
    // still while the window is away).
    OWScene* running = director->runningScene();
    if (auto* fade = dynamic_cast<OWTransitionScene*>(running)) running = fade->inScene();
    if (dynamic_cast<DGStageSceneLifecycle*>(running)) out.emplace_back(running);
    // The registered race also before its fade has begun (made as the match
    // started while the director stood still, its first frame still to come).
    if (spotStageScene_ && spotStageScene_ != running && dynamic_cast<DGStageSceneLifecycle*>(spotStageScene_))
        out.emplace_back(spotStageScene_);
    return out;
}

void DGDapplegroveAppDelegate::checkBackgroundWorks() {
    for (const OWRef<OWScene>& scene : lifecycleStages())
        dynamic_cast<DGStageSceneLifecycle*>(scene.get())->saveGameProgressWhenEnterForeground();
}

void DGDapplegroveAppDelegate::pauseSceneIfNeed() {
    for (const OWRef<OWScene>& scene : lifecycleStages())
        dynamic_cast<DGStageSceneLifecycle*>(scene.get())->pauseSceneWhenEnterForeground();
}

void DGDapplegroveAppDelegate::applicationWillResignActive(OWApplication*) {
    if (OWDirector* director = OWDirector::currentDirector()) director->pause();
    checkBackgroundWorks();
}

void DGDapplegroveAppDelegate::applicationDidBecomeActive(OWApplication*) {
    if (OWDirector* director = OWDirector::currentDirector()) director->resume();
    authenticateWithGameService();
    pauseSceneIfNeed();
    if (!isAdDisplaying_) hiddeniAd();
}

void DGDapplegroveAppDelegate::applicationDidReceiveMemoryWarning(OWApplication*) {
    if (OWDirector* director = OWDirector::currentDirector()) director->purgeCachedData();
}

void DGDapplegroveAppDelegate::applicationDidEnterBackground(OWApplication*) {
    if (OWDirector* director = OWDirector::currentDirector()) director->stopAnimation();
}

void DGDapplegroveAppDelegate::applicationWillEnterForeground(OWApplication*) {
    if (OWDirector* director = OWDirector::currentDirector()) director->startAnimation();
    // The rating prompt counts the return and may ask only outside a stage
    // (a running scene that takes the stage calls above: the stage scene).
    Quillhaven::appEnteredForeground(!runningSceneIsStage());
}

void DGDapplegroveAppDelegate::applicationSignificantTimeChange(OWApplication*) {
    if (OWDirector* director = OWDirector::currentDirector()) director->setNextDeltaTimeZero(true);
}

void DGDapplegroveAppDelegate::applicationWillTerminate(OWApplication*) {
    // The rating prompt's counting threads finish before the process goes (they take moments).
    Quillhaven::waitForEntryCalls(2.0);
    // No alert can be drawn once the window is gone.
    dgSetQuickAlertPresenter(nullptr);
    OWEncryptedTextureCache::setHoldTextureArrayProvider(nullptr);
    // Nothing the game service finishes later reaches a delegate that has
    // ended. The wrapper lets go of it, so it is held to the end of this call.
    OWRef<DGDapplegroveAppDelegate> keep(this);
    if (GameKitHelper* helper = GameKitHelper::sharedGameKitHelper(); helper->delegate() == this)
        helper->setDelegate(nullptr);
    OWDirector* director = OWDirector::currentDirector();
    if (director && window_) {
        if (EAGLView* glView = director->openGLView()) window_->removeSubview(glView);
    }
    if (viewController_) viewController_->setView(nullptr);
    viewController_ = nullptr;
    window_ = nullptr;
    if (director) director->end();
}

// ---------------------------------------------------------------- switches

void DGDapplegroveAppDelegate::musicButtonSwitch() {
    isGameMusicOn_ = !isGameMusicOn_;
    if (isGameMusicOn_) SimpleAudioEngineGame::resumeBackgroundMusicEx(SimpleAudioEngine::sharedEngine());
    else SimpleAudioEngine::sharedEngine()->pauseBackgroundMusic();
    if (DGUserProfileDoc* doc = profileDoc(); doc && doc->data()) {
        doc->data()->setIsGameMusicOn(isGameMusicOn_);
        doc->saveData();
    }
}

void DGDapplegroveAppDelegate::soundButtonSwitch() {
    isGameSoundOn_ = !isGameSoundOn_;
    if (DGUserProfileDoc* doc = profileDoc(); doc && doc->data()) {
        doc->data()->setIsGameSoundOn(isGameSoundOn_);
        doc->saveData();
    }
}

// ---------------------------------------------------------------- the wall clock

DGWallClockWatch::DGWallClockWatch(Clock wall, Clock monotonic)
    : wall_(std::move(wall)), monotonic_(std::move(monotonic)), offset_(wall_() - monotonic_()) {}

bool DGWallClockWatch::check() {
    const double offset = wall_() - monotonic_();
    const bool jumped = std::fabs(offset - offset_) > 60.0;
    offset_ = offset;
    return jumped;
}

// ---------------------------------------------------------------- the application main

namespace {

using DelegateMaker = std::function<OWApplicationDelegate*()>;

const std::map<std::string, DelegateMaker>& delegateClasses() {
    static const std::map<std::string, DelegateMaker> classes = {
        {"DGDapplegroveAppDelegate", [] { return new DGDapplegroveAppDelegate; }},
    };
    return classes;
}

}  // namespace

int DGApplicationMain(int argc, char** argv, const char* principalClassName, const char* delegateClassName) {
    (void)principalClassName;
    OWRunLoop* loop = OWRunLoop::mainRunLoop();  // this thread is the main thread
    UIDevice* device = UIDevice::currentDevice();
    std::string error;
    if (!device->configureFromArguments(argc, argv, &error)) {
        std::fprintf(stderr, "dapplegrove: %s\n", error.c_str());
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    long frames = 0;
    // --open land:N opens land N from the menu after its first second, as
    // its button does (for scripted runs that measure a land).
    const char* openScene = nullptr;
    bool exitAfterFirstFrame = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--device") {
            ++i;
        } else if (arg == "--exit-after-first-frame") {
            exitAfterFirstFrame = true;
        } else if (arg == "--frames" && i + 1 < argc) {
            char* end = nullptr;
            frames = std::strtol(argv[++i], &end, 10);
            if (!end || *end != '\0' || frames < 1) {
                std::fprintf(stderr, "dapplegrove: --frames needs a positive number\n");
                return 2;
            }
        } else if (arg == "--open" && i + 1 < argc) {
            const std::string what = argv[++i];
            openScene = what == "land:1" ? kDGSceneFirstLand : what == "land:2" ? kDGSceneSecondLand : nullptr;
            if (!openScene) {
                std::fprintf(stderr, "dapplegrove: --open takes land:1 or land:2\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "usage: dapplegrove [--device %s] [--frames N] [--open land:1|land:2] [--exit-after-first-frame]\n",
                         UIDevice::deviceKindNames());
            return 2;
        }
    }
    auto maker = delegateClasses().find(delegateClassName ? delegateClassName : "");
    if (maker == delegateClasses().end()) {
        std::fprintf(stderr, "dapplegrove: no application delegate class \"%s\"\n",
                     delegateClassName ? delegateClassName : "");
        return 1;
    }

    if (exitAfterFirstFrame) {
        // For start-up measurements: the main menu's first frame is finished,
        // said on stdout, and the process ends at once, without tear-down.
        DGMenuScene::setFirstFrameHandler([started] {
            glFinish();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            std::printf("dapplegrove: first menu frame drawn after %.1f ms\n", ms);
            std::fflush(stdout);
            std::_Exit(0);
        });
    }
    OWApplication* app = OWApplication::sharedApplication();
    app->setMainScreenScale(device->screenScale());
    int status = 0;
    {
        OWAutoreleasePool pool;
        OWApplicationDelegate* delegate = maker->second();
        // The wall clock against the monotonic clock, once a second.
        DGWallClockWatch watch(wallSeconds, monotonicSeconds);
        const OWRunLoop::TimerId clockTimer = loop->scheduleTimer(1.0, true, [&watch, app] {
            if (watch.check()) app->significantTimeChange();
        });
        OWRunLoop::TimerId frameTimer = 0;
        if (frames > 0) {
            frameTimer = loop->scheduleTimer(0.05, true, [frames, app] {
                OWDirector* d = OWDirector::currentDirector();
                if (d && d->totalFrames() >= static_cast<uint32_t>(frames)) app->terminate();
            });
        }
        OWRunLoop::TimerId openTimer = 0;
        if (openScene) {
            openTimer = loop->scheduleTimer(0.05, true, [openScene, loop, &openTimer] {
                OWDirector* d = OWDirector::currentDirector();
                if (!d || d->totalFrames() < 60) return;
                SimpleAudioEngine::sharedEngine()->stopBackgroundMusic();
                DGLand::fadeTo(DGSceneRegistry::makeScene(openScene), 1.0f);
                loop->invalidateTimer(openTimer);
                openTimer = 0;
            });
        }
        try {
            status = app->run(delegate);
        } catch (const ow::Exception& e) {
            std::fprintf(stderr, "dapplegrove: %s: %s\n", e.name().c_str(), e.reason().c_str());
            status = 1;
        }
        loop->invalidateTimer(clockTimer);
        if (frameTimer) loop->invalidateTimer(frameTimer);
        if (openTimer) loop->invalidateTimer(openTimer);
        if (auto* game = dynamic_cast<DGDapplegroveAppDelegate*>(delegate); game && game->launchFailed()) status = 1;
        if (!app->isTerminated()) app->terminate();
        if (OWDirector* d = OWDirector::currentDirector()) {
            d->stopAnimation();
            d->release();
        }
        app->setDelegate(nullptr);
        GameSoundManager::sharedManager()->waitForSetup();
        SimpleAudioEngine::end();
        SNAudioManager::end();
        if (auto* object = dynamic_cast<OWObject*>(delegate)) object->release();
        else delete delegate;
        OWAutoreleasePool::drainCurrent();
    }
    OWUserDefaults::standardUserDefaults()->synchronize();
    // A lost display takes no more requests: the video system is left as it
    // is to the process's end.
    if (!OWDisplayConnection::isLost()) SDL_Quit();
    return status;
}
