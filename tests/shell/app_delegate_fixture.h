// A test fixture that launches the application delegate as the program
// would, each test in folders of its own (data, settings, state), and quits
// it again: the director, the main loop and the application are reset.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "DGDapplegroveAppDelegate.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "GameSoundManager.h"
#include "OWApplication.h"
#include "OWDirector.h"
#include "OWRunLoop.h"
#include "OWTextureCache.h"
#include "OWUserDefaults.h"
#include "Quillhaven.h"
#include "SNAudioManager.h"
#include "SimpleAudioEngine.h"
#include "UIAlertView.h"
#include "UIDevice.h"
#include "UILocalNotification.h"
#include "owTypes.h"

// A launched game plays music: the audio engine is ended before the program
// exits (as the game's own main does), so that no audio thread meets OpenAL's
// clean-up at exit.
namespace dgtest {
class AudioEndAtExit : public ::testing::Environment {
public:
    void TearDown() override {
        GameSoundManager::sharedManager()->waitForSetup();
        GameSoundManager::_resetShared();
        SimpleAudioEngine::end();
        SNAudioManager::end();
    }
};
[[maybe_unused]] inline ::testing::Environment* const kAudioEndAtExit =
    ::testing::AddGlobalTestEnvironment(new AudioEndAtExit);

}  // namespace dgtest

class DelegateLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("OW_TEST_TMP");
        home = std::string(tmp ? tmp : "/tmp") + "/delegate-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::system(("rm -rf '" + home + "'").c_str());
        ::mkdir(home.c_str(), 0700);
        ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
        relaunchStores();
        OWApplication::sharedApplication()->reset();
        UIDevice::currentDevice()->setKind(OWDeviceKind::Tablet);
    }
    void TearDown() override { quit(); }

    // The stores a new launch reads again from their files.
    static void relaunchStores() {
        OWUserDefaults::resetStandardUserDefaults();
        OWLocalNotifications::resetSharedNotifications();
    }

    // With `finishLaunching` the steps that wait for the first frame run at
    // once too, as the first passes of the run loop would run them.
    DGDapplegroveAppDelegate* launch(OWDeviceKind kind = OWDeviceKind::Tablet, bool finishLaunching = true) {
        quit();
        relaunchStores();
        UIDevice* device = UIDevice::currentDevice();
        device->setKind(kind);
        OWApplication* app = OWApplication::sharedApplication();
        app->reset();
        app->setMainScreenScale(device->screenScale());
        delegate = OWRef<DGDapplegroveAppDelegate>::adopt(new DGDapplegroveAppDelegate);
        app->setDelegate(delegate.get());
        EXPECT_TRUE(delegate->applicationDidFinishLaunchingWithOptions(app, OWPlistValue()));
        EXPECT_FALSE(delegate->launchFailed());
        if (finishLaunching) delegate->finishLaunchingAfterFirstFrame();
        // The rating prompt counts the launch on a thread of its own: settled
        // here, so the stores hold what a launch leaves behind.
        EXPECT_TRUE(Quillhaven::waitForEntryCalls(30));
        return delegate.get();
    }

    void quit() {
        // A sheet still loading on the loader thread would meet a GL context
        // that has gone.
        OWTextureCache::sharedTextureCache()->waitForLoaders();
        GameSoundManager::sharedManager()->waitForSetup();
        EXPECT_TRUE(Quillhaven::waitForEntryCalls(30));  // the rating prompt's counts are written
        for (UIAlertView* a : UIAlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(0, false);
        if (delegate) delegate->applicationWillTerminate(OWApplication::sharedApplication());
        if (OWDirector* d = OWDirector::currentDirector()) {
            d->stopAnimation();
            d->release();
        }
        delegate = nullptr;
        OWRunLoop::mainRunLoop()->reset();
        owContentScaleFactor = 1.0f;
        OWApplication::sharedApplication()->reset();
        OWAutoreleasePool::drainCurrent();
    }

    static DGUserProfileData* profile(DGDapplegroveAppDelegate* d) { return d->profileDoc()->data(); }

    std::string home;
    OWRef<DGDapplegroveAppDelegate> delegate;
};
