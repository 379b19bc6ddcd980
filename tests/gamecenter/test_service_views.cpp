// The embedded service's leaderboard and achievement views: drawn over the
// running scene with the player's entries (written as PNG files for a look),
// closed by a tap on their button, after which the delegate hears of it.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <GLES/gl.h>

#include "DGEmbeddedGameService.h"
#include "DGGameServiceOverlay.h"
#include "EAGLView.h"
#include "OWApplication.h"
#include "OWDirectorIOS.h"
#include "OWLayer.h"
#include "OWScene.h"
#include "OWSettings.h"
#include "gk_test_support.h"
#include "ow_test_screen.h"

namespace {

class ServiceViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        gkFreshDataFolder(std::string("views_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        OWSettings::set(kDGSettingPlayerID, "local:tester");
        OWSettings::set(kDGSettingPlayerName, "Tester");
        OWSettings::set(kDGSettingMatchPort, std::to_string(gkFreePort()));
        ASSERT_TRUE(screen_.open([] {
            OWScene* scene = OWScene::node();
            scene->addChild(OWLayerGradient::layerWithColor(owc4(40, 120, 60, 255), owc4(150, 200, 90, 255)), -1);
            return scene;
        })) << "no GL view";

        GameKitHelper::resetSharedInstance(std::make_unique<DGEmbeddedGameService>());
        helper_ = GameKitHelper::sharedGameKitHelper();
        rec_ = OWRef<GKRecorder>::adopt(new GKRecorder);
        helper_->setDelegate(rec_.get());
        helper_->authenticateLocalPlayer();
        ASSERT_TRUE(gkPump([&] { return helper_->achievements() != nullptr; }));
    }
    void TearDown() override {
        GameKitHelper::resetSharedInstance();
        screen_.close();
    }
    void tap(CGPoint gl) { screen_.tap(gl); }
    std::vector<uint8_t> frame(const std::string& name) { return screen_.frame("service_view", name); }
    static const uint8_t* at(const std::vector<uint8_t>& top, CGPoint gl) { return owtest::Screen::at(top, gl); }
    DGGameServiceOverlay* overlay() {
        auto* c = dynamic_cast<DGOverlayViewController*>(helper_->presentedViewController());
        return c ? c->overlay() : nullptr;
    }

    OWAutoreleasePool pool_;
    owtest::Screen screen_;
    GameKitHelper* helper_ = nullptr;
    OWRef<GKRecorder> rec_;
};

TEST_F(ServiceViewTest, LeaderboardShowsThePlayersEntriesAndClosesOnDone) {
    helper_->submitScore(4200, kDGDefaultLeaderboardCategory);
    ASSERT_TRUE(gkPump([&] { return rec_->has("scoreSubmitted:YES"); }));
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
    // Outside the panel the scene is dimmed; the panel and its button are drawn.
    const uint8_t* dimmed = at(shown, CGPointMake(10, 10));
    const uint8_t* plain = at(before, CGPointMake(10, 10));
    EXPECT_LT(dimmed[1], plain[1]);
    const uint8_t* p = at(shown, CGPointMake(panel.origin.x + 6, panel.origin.y + 6));
    EXPECT_LT(p[0], 60);
    EXPECT_GT(p[2], 50);
    // The player's row is marked in green, and some of its text is light.
    int light = 0;
    for (float x = panel.origin.x + 20; x < panel.origin.x + panel.size.width - 20; x += 1) {
        const uint8_t* q = at(shown, CGPointMake(x, panel.origin.y + panel.size.height - 24 * 0.75f - 40 * 1.5f - 20));
        light += q[0] > 200 && q[1] > 200 && q[2] > 200;
    }
    EXPECT_GT(light, 10);

    // Taps outside the button do nothing; the button closes it.
    tap(CGPointMake(panel.origin.x + 10, panel.origin.y + panel.size.height - 10));
    EXPECT_FALSE(rec_->has("leaderboardDismissed"));
    tap(CGPointMake(button.origin.x + button.size.width / 2, button.origin.y + button.size.height / 2));
    EXPECT_TRUE(rec_->has("leaderboardDismissed"));
    EXPECT_EQ(helper_->presentedViewController(), nullptr);
    const auto after = frame("closed");
    EXPECT_EQ(at(after, CGPointMake(10, 10))[1], plain[1]);
}

TEST_F(ServiceViewTest, AchievementsViewListsThemAndClosesOnEscape) {
    helper_->reportAchievementWithID("dg.first_level", 100);
    helper_->reportAchievementWithID("dg.half_way", 50);
    ASSERT_TRUE(gkPump([&] { return rec_->count("reported:dg.first_level:100") + rec_->count("reported:dg.half_way:50") == 2; }));
    helper_->showAchievements();
    ASSERT_NE(overlay(), nullptr);
    const auto& rows = overlay()->rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].left, "dg.first_level");
    EXPECT_EQ(rows[0].right, "100%");
    EXPECT_TRUE(rows[0].highlighted);
    EXPECT_EQ(rows[1].right, "50%");
    EXPECT_FALSE(rows[1].highlighted);
    frame("achievements");
    screen_.key(SDLK_ESCAPE);
    EXPECT_TRUE(rec_->has("achievementsDismissed"));
    EXPECT_EQ(helper_->presentedViewController(), nullptr);
}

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
