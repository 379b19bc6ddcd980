// The application delegate as the game service's delegate: sign-in each time
// the application becomes active, the authentication handler, and a failed
// leaderboard total sent again on sign-in and by the main menu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../gamecenter/gk_test_support.h"
#include "DGEmbeddedGameService.h"
#include "DGMenuScene.h"
#include "DGStageProgress.h"
#include "GameKitHelper.h"
#include "app_delegate_fixture.h"

namespace {

class DelegateGameService : public DelegateLaunchTest {
protected:
    void SetUp() override {
        ::unsetenv(kDGSettingFaults);
        GameKitHelper::resetSharedInstance();
        DelegateLaunchTest::SetUp();
    }
    void TearDown() override {
        DelegateLaunchTest::TearDown();
        ::unsetenv(kDGSettingFaults);
        GameKitHelper::resetSharedInstance();
    }

    static GameKitHelper* helper() { return GameKitHelper::sharedGameKitHelper(); }
    static DGEmbeddedGameService* service() { return dynamic_cast<DGEmbeddedGameService*>(helper()->service()); }
    static bool unsubmitted() {
        return OWUserDefaults::standardUserDefaults()->boolForKey(DGDapplegroveAppDelegate::kLeaderboardsSubmitStatusKey);
    }
    static void markUnsubmitted() {
        OWUserDefaults::standardUserDefaults()->setBool(true, DGDapplegroveAppDelegate::kLeaderboardsSubmitStatusKey);
    }
    // The local player's entry on the Classic leaderboard (-1 when none).
    static int64_t boardValue() {
        OWRef<OWArray> board(service()->scoresForView(kDGClassicLeaderboard));
        return board->count() ? static_cast<GKScore*>(board->objectAtIndex(0))->value() : -1;
    }
    static void settle() { gkPump([] { return false; }, 20); }
};

}  // namespace

TEST_F(DelegateGameService, SignsInEachTimeTheApplicationBecomesActive) {
    DGDapplegroveAppDelegate* app = launch();
    EXPECT_EQ(helper()->delegate(), app);
    EXPECT_FALSE(helper()->isAuthenticated());  // start-up itself does not sign in

    // The application becomes active right after launching, as the main does.
    OWApplication* application = OWApplication::sharedApplication();
    application->becomeActive();
    ASSERT_TRUE(gkPump([] { return helper()->isAuthenticated(); }));
    EXPECT_TRUE(service()->isLocalPlayerAuthenticated());
    settle();  // the sign-in's own completion

    // Signed out elsewhere: the handler follows the service.
    service()->signOut();
    EXPECT_FALSE(helper()->isAuthenticated());
    application->resignActive();
    settle();
    EXPECT_FALSE(helper()->isAuthenticated());
    application->becomeActive();
    ASSERT_TRUE(gkPump([] { return helper()->isAuthenticated(); }));

    // A delegate that has ended is no longer the service's.
    quit();
    EXPECT_EQ(helper()->delegate(), nullptr);
}

TEST_F(DelegateGameService, WithoutTheServiceNothingSignsIn) {
    ::setenv(kDGSettingFaults, "unavailable", 1);
    GameKitHelper::resetSharedInstance();
    launch();
    OWApplication::sharedApplication()->becomeActive();
    settle();
    EXPECT_FALSE(helper()->isAuthenticated());
    EXPECT_FALSE(service()->isLocalPlayerAuthenticated());
}

TEST_F(DelegateGameService, AFailedTotalIsSentAgainOnSignInAndByTheMenu) {
    DGDapplegroveAppDelegate* app = launch();
    DGUserProfileData* data = profile(app);
    data->setScoreWith(1234, 1);
    markUnsubmitted();

    // Not signed in: the menu leaves it for later.
    OWRef<DGMenuScene> menu(DGMenuScene::node());
    settle();
    EXPECT_TRUE(unsubmitted());

    // Signing in sends it.
    OWApplication::sharedApplication()->becomeActive();
    ASSERT_TRUE(gkPump([] { return !unsubmitted(); }));
    EXPECT_EQ(boardValue(), 1234);

    // A submission that fails again keeps it waiting; the next menu sends it.
    data->setScoreWith(2000, 1);
    markUnsubmitted();
    service()->setFaults(DGEmbeddedGameService::FaultScore);
    menu = DGMenuScene::node();
    settle();
    EXPECT_TRUE(unsubmitted());
    EXPECT_EQ(boardValue(), 1234);
    service()->setFaults(DGEmbeddedGameService::FaultNone);
    menu = DGMenuScene::node();
    ASSERT_TRUE(gkPump([] { return !unsubmitted(); }));
    EXPECT_EQ(boardValue(), 2000);
}
