// The embedded service's leaderboard and achievement views: drawn over the
// running scene in the game's look with the player's entries (written as PNG
// files for a look), the achievements still to earn listed as locked, paged
// by arrows and keys, closed by a tap on their button, after which the
// delegate hears of it.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <GLES/gl.h>

#include "DGEmbeddedGameService.h"
#include "DGGameServiceOverlay.h"
#include "DGStageProgress.h"
#include "EAGLView.h"
#include "OWApplication.h"
#include "OWDirectorIOS.h"
#include "OWLayer.h"
#include "OWScene.h"
#include "OWSettings.h"
#include "gk_test_support.h"
#include "ow_test_screen.h"

namespace {

// Each test gets a fresh data folder, a fixed local player, a free match port, a GL screen showing
// a gradient scene, and an authenticated embedded service whose delegate records every event.
class ServiceViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        gkFreshDataFolder(std::string("views_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        OWSettings::set(kDGSettingPlayerID, "local:tester");
        OWSettings::set(kDGSettingPlayerName, "Tester");
        OWSettings::set(kDGSettingMatchPort, std::to_string(gkFreePort()));
        // If the GL view cannot open, the failing assertion ends setup and the test does not run.
        ASSERT_TRUE(screen_.open([] {
            OWScene* scene = OWScene::node();
            // The green gradient sits at z -1 as a known backdrop, so that dimming shows up as a
            // lower green channel.
            scene->addChild(OWLayerGradient::layerWithColor(owc4(40, 120, 60, 255), owc4(150, 200, 90, 255)), -1);
            return scene;
        })) << "no GL view";

        // A new embedded service replaces any instance that an earlier test left behind.
        GameKitHelper::resetSharedInstance(std::make_unique<DGEmbeddedGameService>());
        helper_ = GameKitHelper::sharedGameKitHelper();
        rec_ = OWRef<GKRecorder>::adopt(new GKRecorder);
        helper_->setDelegate(rec_.get());
        helper_->authenticateLocalPlayer();
        // Tests begin only once authentication has loaded the achievements.
        ASSERT_TRUE(gkPump([&] { return helper_->achievements() != nullptr; }));
    }
    void TearDown() override {
        // The shared instance is reset before the screen closes.
        GameKitHelper::resetSharedInstance();
        screen_.close();
    }
    void tap(CGPoint gl) { screen_.tap(gl); }
    // The frame is captured under the given name and its pixels are returned for sampling.
    std::vector<uint8_t> frame(const std::string& name) { return screen_.frame("service_view", name); }
    // Points are given in the same GL coordinates as the overlay's panel and button frames.
    static const uint8_t* at(const std::vector<uint8_t>& top, CGPoint gl) { return owtest::Screen::at(top, gl); }
    // This returns null when nothing is presented, or when the presented controller is not an
    // overlay controller.
    DGGameServiceOverlay* overlay() {
        auto* c = dynamic_cast<DGOverlayViewController*>(helper_->presentedViewController());
        return c ? c->overlay() : nullptr;
    }

    // The pool is declared first, so by the language rules it is destroyed last, after the screen
    // and the reference to the recorder.
    OWAutoreleasePool pool_;
    owtest::Screen screen_;
    GameKitHelper* helper_ = nullptr;
    OWRef<GKRecorder> rec_;
};

TEST_F(ServiceViewTest, LeaderboardShowsThePlayersEntriesAndClosesOnDone) {
    // One submitted score gives the leaderboard exactly one row, which is the player's own.
    helper_->submitScore(4200, kDGDefaultLeaderboardCategory);
    ASSERT_TRUE(gkPump([&] { return rec_->has("scoreSubmitted:YES"); }));
    // This capture of the plain scene is the baseline for the dimming and closing checks.
    const auto before = frame("scene");
    helper_->showLeaderboard();
    ASSERT_NE(overlay(), nullptr);
    ASSERT_TRUE(overlay()->isShown());
    ASSERT_EQ(overlay()->rows().size(), 1u);
    EXPECT_EQ(overlay()->rows()[0].left, "1.  Tester");
    EXPECT_EQ(overlay()->rows()[0].right, "4200");
    EXPECT_TRUE(overlay()->rows()[0].highlighted);

    const auto shown = frame("leaderboard");
    const CGRect panel = overlay()->panelFrame();
    const CGRect button = overlay()->buttonFrame();
    // Outside the panel the scene is dimmed; inside it is the game's paper.
    const uint8_t* dimmed = at(shown, CGPointMake(10, 10));
    const uint8_t* plain = at(before, CGPointMake(10, 10));
    EXPECT_LT(dimmed[1], plain[1]);
    const uint8_t* paper = at(shown, CGPointMake(panel.origin.x + panel.size.width / 2, panel.origin.y + panel.size.height / 2));
    EXPECT_GT(paper[0], 200);
    EXPECT_GT(paper[1], 190);
    EXPECT_GT(paper[0], paper[2]);
    // The player's row is marked in green and written in dark ink.
    const float rowY = panel.origin.y + panel.size.height - 104 - 20;
    int green = 0, ink = 0;
    // The scan leaves 60 units clear at each side of the panel. A pixel counts as green when its
    // green channel exceeds both red and blue by more than 20, and as ink when all three channels
    // are under 140.
    for (float x = panel.origin.x + 60; x < panel.origin.x + panel.size.width - 60; x += 1) {
        const uint8_t* q = at(shown, CGPointMake(x, rowY));
        green += q[1] > q[0] + 20 && q[1] > q[2] + 20;
        ink += q[0] < 140 && q[1] < 140 && q[2] < 140;
    }
    EXPECT_GT(green, 200);
    EXPECT_GT(ink, 10);
    EXPECT_EQ(overlay()->pageCount(), 1u);
    // With only one page there is no next arrow, so its frame is the zero rectangle.
    EXPECT_TRUE(CGRectEqualToRect(overlay()->nextFrame(), CGRectZero));

    // Taps outside the button do nothing; the button closes it.
    tap(CGPointMake(panel.origin.x + 10, panel.origin.y + panel.size.height - 10));
    EXPECT_FALSE(rec_->has("leaderboardDismissed"));
    tap(CGPointMake(button.origin.x + button.size.width / 2, button.origin.y + button.size.height / 2));
    EXPECT_TRUE(rec_->has("leaderboardDismissed"));
    EXPECT_EQ(helper_->presentedViewController(), nullptr);
    const auto after = frame("closed");
    // After the overlay closes, the corner's green value is exactly what it was before the overlay
    // opened.
    EXPECT_EQ(at(after, CGPointMake(10, 10))[1], plain[1]);
}

TEST_F(ServiceViewTest, AchievementsViewListsEveryAchievementWithThoseToEarnLockedAndClosesOnEscape) {
    // Level 1 is reported complete, Spot Beginner half done, and dg.other is an ID outside the
    // game's own list.
    helper_->reportAchievementWithID(kDGAchievementIDs[kDGAchievementLevel1], 100);
    helper_->reportAchievementWithID(kDGAchievementIDs[kDGAchievementSpotBeginner], 50);
    helper_->reportAchievementWithID("dg.other", 100);
    ASSERT_TRUE(gkPump([&] { return rec_->count("reported:dg.other:100") == 1 && rec_->count("reported:Dapplegrove_SpotBeginner:50") == 1; }));
    helper_->showAchievements();
    ASSERT_NE(overlay(), nullptr);
    const auto& rows = overlay()->rows();
    // Every achievement of the game in its order, then what else the service holds.
    ASSERT_EQ(rows.size(), kDGAchievementIDs.size() + 1);
    struct Expected {
        std::size_t row;
        const char* left;
        const char* right;
        bool highlighted, locked;
    };
    // Highlighted rows are the ones at 100%. A partly earned achievement shows its percent without
    // a highlight, and an unreported one shows Locked.
    const Expected table[] = {
        {0, "Level 1", "100%", true, false},
        {1, "Level 2", "Locked", false, true},
        {kDGAchievementSpotBeginner, "Spot Beginner", "50%", false, false},
        {kDGAchievementIDs.size() - 1, "Endless Glory", "Locked", false, true},
        {kDGAchievementIDs.size(), "dg.other", "100%", true, false},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(e.left);
        EXPECT_EQ(rows[e.row].left, e.left);
        EXPECT_EQ(rows[e.row].right, e.right);
        EXPECT_EQ(rows[e.row].highlighted, e.highlighted);
        EXPECT_EQ(rows[e.row].locked, e.locked);
    }
    // Ten rows a page: the arrows and the arrow keys turn the pages, and stop at the ends.
    ASSERT_EQ(overlay()->pageCount(), 4u);
    frame("achievements");
    const CGRect next = overlay()->nextFrame();
    ASSERT_GT(next.size.width, 0);
    EXPECT_FALSE(CGRectIntersectsRect(next, overlay()->buttonFrame()));
    EXPECT_TRUE(CGRectContainsRect(overlay()->panelFrame(), next));
    // Tapping next moves from page 0 to page 1. The three right-arrow presses would reach page 4,
    // but the last page is 3, so the third press has no effect.
    tap(CGPointMake(next.origin.x + next.size.width / 2, next.origin.y + next.size.height / 2));
    EXPECT_EQ(overlay()->page(), 1u);
    screen_.key(SDLK_RIGHT);
    screen_.key(SDLK_RIGHT);
    screen_.key(SDLK_RIGHT);
    EXPECT_EQ(overlay()->page(), 3u);
    frame("achievements_last");
    screen_.key(SDLK_LEFT);
    EXPECT_EQ(overlay()->page(), 2u);
    EXPECT_FALSE(rec_->has("achievementsDismissed"));
    // Escape closes the view just as the button does, and the delegate hears of it.
    screen_.key(SDLK_ESCAPE);
    EXPECT_TRUE(rec_->has("achievementsDismissed"));
    EXPECT_EQ(helper_->presentedViewController(), nullptr);
}

// Asking for a match shows a waiting panel while the matchmaker listens. Tapping its button
// dismisses the panel and stops the search.
TEST_F(ServiceViewTest, MatchmakerPanelWaitsAndCancelsByTap) {
    helper_->findMatchToBattle();
    ASSERT_NE(overlay(), nullptr);
    ASSERT_TRUE(overlay()->isShown());
    auto* service = dynamic_cast<DGEmbeddedGameService*>(helper_->service());
    EXPECT_TRUE(service->matchmaker().isListening());
    frame("matchmaker");
    const CGRect button = overlay()->buttonFrame();
    tap(CGPointMake(button.origin.x + button.size.width / 2, button.origin.y + button.size.height / 2));
    EXPECT_TRUE(rec_->has("matchmakerDismissed"));
    EXPECT_FALSE(service->matchmaker().isSearching());
    EXPECT_EQ(helper_->presentedViewController(), nullptr);
}

}  // namespace
