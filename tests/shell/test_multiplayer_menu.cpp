// The two-player menu reached from the launched game's main menu: its
// buttons at the layout's places on each device, the tip panels and their
// way back, the race's start answering every press with the matchmaker or
// an alert, Time Bomb's start and the way back to the main menu. Frames are
// written as PNG files for a look.
#include <gtest/gtest.h>

#include "DGEmbeddedGameService.h"
#include "DGMultiplayWaitingScene.h"
#include "DGMultiplayerScene.h"
#include "DGSceneRegistry.h"
#include "GameKitHelper.h"
#include "OWLocalizedStrings.h"
#include "OWMenu.h"
#include "OWMenuItem.h"
#include "launched_menu_fixture.h"
#include "ow_test_node_rect.h"
#include "ow_test_screen_checks.h"

namespace {

using Layer = DGMultiplayerLayer;

class MultiplayerMenu : public dgtest::LaunchedMenuTest {
protected:
    void TearDown() override {
        GameKitHelper::resetSharedInstance();
        LaunchedMenuTest::TearDown();
    }

    // Launches on the menu, taps "2 Players" and waits for the built layer.
    Layer* open(OWDeviceKind kind) {
        DGMenuLayer* menu = startOnMenu(kind, [] {});
        if (!menu) return nullptr;
        run(5.5f);
        OWNode* button = menu->getChildByTag(301);
        if (!button || button->children()->count() == 0) {
            ADD_FAILURE() << "no 2 Players button";
            return nullptr;
        }
        tapNode(dynamic_cast<OWNode*>(button->children()->objectAtIndex(0)));
        DGMultiplayerScene* scene = nullptr;
        for (int i = 0; i < 240 && !scene; ++i) {
            run(1.0f / 60);
            undrawnFrame();  // a finished fade hands over at the next frame
            scene = dynamic_cast<DGMultiplayerScene*>(director->runningScene());
        }
        if (!scene) {
            ADD_FAILURE() << "no two-player scene; running " << director->runningScene()->className();
            return nullptr;
        }
        Layer* layer = scene->layer();
        for (int i = 0; i < 600 && !layer->isBuilt(); ++i) {
            OWTextureCache::sharedTextureCache()->waitForLoaders();
            OWRunLoop::mainRunLoop()->runOnce(0.01);
            run(1.0f / 60);
        }
        run(1.2f);  // the buttons pop in
        return layer->isBuilt() ? layer : nullptr;
    }

    static OWMenuItem* item(Layer* layer, int32_t tag) {
        OWNode* menu = layer->getChildByTag(tag);
        if (!menu || !menu->children() || menu->children()->count() == 0) return nullptr;
        return dynamic_cast<OWMenuItem*>(menu->children()->objectAtIndex(0));
    }

    // The one alert on screen (its title), dismissed.
    static std::string takeAlert() {
        OWRunLoop::mainRunLoop()->runOnce(0);
        auto alerts = UIAlertView::visibleAlerts();
        if (alerts.size() != 1) return "<" + std::to_string(alerts.size()) + " alerts>";
        std::string title = alerts[0]->title() + " / " + alerts[0]->message();
        alerts[0]->dismissWithClickedButtonIndex(0, false);
        return title;
    }
};

TEST_F(MultiplayerMenu, ButtonsSitAtTheirPlacesOnEveryDeviceAndTheTipPanelsComeAndGo) {
    const struct {
        OWDeviceKind kind;
        const char* name;
        float layerScale, fx, fy, lower;
    } devices[] = {
        {OWDeviceKind::Tablet, "tablet", 1.0f, 1.0f, 1.0f, 0},
        {OWDeviceKind::Phone, "phone", 0.5f, 0.9375f, 0.8333f, 30},
        {OWDeviceKind::PhoneHD, "phone-hd", 1.0f, 0.9375f, 0.8333f, 30},
    };
    for (const auto& d : devices) {
        SCOPED_TRACE(d.name);
        Layer* layer = open(d.kind);
        ASSERT_NE(layer, nullptr);
        EXPECT_FLOAT_EQ(layer->scale(), d.layerScale);
        EXPECT_FLOAT_EQ(layer->universalScaleWidth(), d.fx);
        EXPECT_FLOAT_EQ(layer->universalScaleHeight(), d.fy);
        ASSERT_NE(layer->getChildByTag(Layer::kTagBatch), nullptr);
        EXPECT_NE(layer->getChildByTag(Layer::kTagBatch)->getChildByTag(Layer::kTagBackground), nullptr);
        const struct {
            int32_t tag;
            float x, y;
        } buttons[] = {{Layer::kTagTimeBomb, 512, 539}, {Layer::kTagBattle, 512, 372}, {Layer::kTagBack, 512, 206}};
        for (const auto& b : buttons) {
            OWNode* menu = layer->getChildByTag(b.tag);
            ASSERT_NE(menu, nullptr) << b.tag;
            EXPECT_NEAR(menu->positionInPixels().x, b.x * d.fx, 0.01) << b.tag;
            EXPECT_NEAR(menu->positionInPixels().y, b.y * d.fy, 0.01) << b.tag;
        }
        frame("multiplayer", std::string(d.name) + "-modes");

        // Time Bomb's tip: the mode buttons go, the tip, Start and Back come.
        tapNode(item(layer, Layer::kTagTimeBomb));
        run(0.2f);
        EXPECT_EQ(layer->getChildByTag(Layer::kTagTimeBomb), nullptr);
        EXPECT_EQ(layer->getChildByTag(Layer::kTagBattle), nullptr);
        ASSERT_NE(layer->getChildByTag(Layer::kTagTip), nullptr);
        EXPECT_NEAR(layer->getChildByTag(Layer::kTagTip)->positionInPixels().y, 463 * d.fy, 0.01);
        ASSERT_NE(layer->getChildByTag(Layer::kTagStart), nullptr);
        EXPECT_NEAR(layer->getChildByTag(Layer::kTagStart)->positionInPixels().x, 615 * d.fx, 0.01);
        EXPECT_NEAR(layer->getChildByTag(Layer::kTagStart)->positionInPixels().y, 180 * d.fy - d.lower, 0.01);
        EXPECT_NEAR(layer->getChildByTag(Layer::kTagBack)->positionInPixels().x, 392 * d.fx, 0.01);
        frame("multiplayer", std::string(d.name) + "-time-bomb-tip");

        // Back from the tip: the three mode buttons again.
        tapNode(item(layer, Layer::kTagBack));
        run(0.2f);
        EXPECT_EQ(layer->getChildByTag(Layer::kTagTip), nullptr);
        EXPECT_EQ(layer->getChildByTag(Layer::kTagStart), nullptr);
        for (int32_t tag : {Layer::kTagTimeBomb, Layer::kTagBattle, Layer::kTagBack})
            EXPECT_NE(item(layer, tag), nullptr) << tag;
        tapNode(item(layer, Layer::kTagBattle));
        run(0.2f);
        frame("multiplayer", std::string(d.name) + "-race-tip");
    }
}

// A rectangle inside another (window points, half a point spare).
bool within(CGRect in, CGRect out) {
    return in.origin.x >= out.origin.x - 0.5f && in.origin.y >= out.origin.y - 0.5f &&
           in.origin.x + in.size.width <= out.origin.x + out.size.width + 0.5f &&
           in.origin.y + in.size.height <= out.origin.y + out.size.height + 0.5f;
}

// The ink of a label as drawn, in window points: the pixels of its
// rectangle that change when it is hidden (an empty rectangle without any).
CGRect inkOf(OWDirector* director, const owtest::DrawnText& t) {
    const CGSize px = director->winSizeInPixels(), win = director->winSize();
    const int w = static_cast<int>(px.width), h = static_cast<int>(px.height);
    const float k = px.width / win.width;
    auto grab = [] { return owtest::drawnWindow(); };
    const std::vector<uint8_t> with = grab();
    t.node->setVisible(false);
    const std::vector<uint8_t> without = grab();
    t.node->setVisible(true);
    const CGRect r = t.windowRect;
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = std::max(0, static_cast<int>(r.origin.y * k)); y < std::min(h, static_cast<int>((r.origin.y + r.size.height) * k)); ++y)
        for (int x = std::max(0, static_cast<int>(r.origin.x * k)); x < std::min(w, static_cast<int>((r.origin.x + r.size.width) * k)); ++x) {
            const size_t i = (static_cast<size_t>(y) * w + x) * 4;
            if (std::abs(with[i] - without[i]) + std::abs(with[i + 1] - without[i + 1]) + std::abs(with[i + 2] - without[i + 2]) < 48)
                continue;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    if (x1 < 0) return CGRectZero;
    return CGRectMake(x0 / k, y0 / k, (x1 + 1 - x0) / k, (y1 + 1 - y0) / k);
}

// The race's words on the way to a match: the connecting dialog over the
// two-player menu (connecting, then waiting for the other player with its
// count) and the waiting scene's "Connection successful!". On every device
// the words stay inside the dialog and the window; on the phones they read
// 10 points or more.
TEST_F(MultiplayerMenu, TheConnectingDialogAndTheWaitingSceneRead) {
    for (OWDeviceKind kind : {OWDeviceKind::Tablet, OWDeviceKind::Phone, OWDeviceKind::PhoneHD}) {
        const std::string name = kind == OWDeviceKind::Tablet ? "tablet" : kind == OWDeviceKind::Phone ? "phone" : "phone-hd";
        SCOPED_TRACE(name);
        Layer* layer = open(kind);
        ASSERT_NE(layer, nullptr);
        DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
        const CGSize win = director->winSize();
        for (auto [key, counting] : {std::pair{"ConnectingGameCenter", false}, std::pair{"WaitingForPlayer", true}}) {
            const std::string where = name + " " + key;
            app->displayConnectingGameCenterWithWaitingTime(counting ? 15 : 0, OWLocalizedString(key), counting);
            run(0.4f);
            OWNode* dialog = layer->getChildByTag(DGDapplegroveAppDelegate::kConnectingDialogTag);
            ASSERT_NE(dialog, nullptr);
            frame("multiplayer", name + "-" + key);
            const CGRect box = owtest::worldRect(dialog);
            EXPECT_TRUE(owtest::screen_checks::inside(box, win)) << where << ": the dialog is cut by the window";
            const std::vector<owtest::DrawnText> texts = owtest::drawnTexts(dialog);
            ASSERT_EQ(texts.size(), 1u) << where;
            const CGRect ink = inkOf(director, texts[0]);
            EXPECT_GT(ink.size.height, 0) << where << ": no words drawn";
            EXPECT_TRUE(within(ink, box)) << where << ": \"" << texts[0].text << "\" runs out of its dialog";
            if (kind != OWDeviceKind::Tablet) owtest::expectReadableText(dialog, where);
            app->cleanGameCenterWarningDialog();
            run(0.4f);
        }
        // The waiting scene, as it shows before the race's stage replaces it.
        director->replaceScene(DGMultiplayWaitingScene::node());
        undrawnFrame();
        auto* waiting = dynamic_cast<DGMultiplayWaitingScene*>(director->runningScene());
        ASSERT_NE(waiting, nullptr);
        frame("multiplayer", name + "-connection-successful");
        const std::vector<owtest::DrawnText> texts = owtest::drawnTexts(waiting);
        ASSERT_EQ(texts.size(), 1u);
        const CGRect ink = inkOf(director, texts[0]);
        EXPECT_GT(ink.size.height, 0) << name << ": no words drawn";
        EXPECT_TRUE(owtest::screen_checks::inside(ink, win)) << name << ": \"" << texts[0].text << "\" is cut by the window";
        if (kind != OWDeviceKind::Tablet) owtest::expectReadableText(waiting, name + " waiting scene");
    }
}

TEST_F(MultiplayerMenu, TheRaceStartAnswersEveryPressWithTheMatchmakerOrAnAlert) {
    Layer* layer = open(OWDeviceKind::Tablet);
    ASSERT_NE(layer, nullptr);
    tapNode(item(layer, Layer::kTagBattle));
    run(0.2f);
    GameKitHelper* helper = GameKitHelper::sharedGameKitHelper();
    // The game signed in when it became active: signed out here, with sign-in off for now.
    auto* embedded = dynamic_cast<DGEmbeddedGameService*>(helper->service());
    ASSERT_NE(embedded, nullptr);
    for (int i = 0; i < 20; ++i) OWRunLoop::mainRunLoop()->runOnce(0.01);  // the sign-in's own completion
    embedded->setSignInEnabled(false);
    embedded->signOut();

    // Available, not signed in: "check your connection", every time.
    ASSERT_TRUE(helper->isGameCenterAvailable());
    ASSERT_FALSE(helper->isAuthenticated());
    for (int press = 0; press < 2; ++press) {
        tapNode(item(layer, Layer::kTagStart));
        EXPECT_EQ(takeAlert(), OWLocalizedString("CheckConnection") + " / " + OWLocalizedString("NotAuthenticated"));
        EXPECT_TRUE(item(layer, Layer::kTagStart)->isEnabled());
    }

    // Signed in: the matchmaker opens over the tip panel.
    embedded->setSignInEnabled(true);
    helper->authenticateLocalPlayer();
    for (int i = 0; i < 60 && !helper->isAuthenticated(); ++i) OWRunLoop::mainRunLoop()->runOnce(0.01);
    ASSERT_TRUE(helper->isAuthenticated());
    tapNode(item(layer, Layer::kTagStart));
    OWRunLoop::mainRunLoop()->runOnce(0);
    ASSERT_NE(helper->presentedViewController(), nullptr);
    EXPECT_EQ(helper->presentedViewController()->kind(), GKViewController::Kind::Matchmaker);
    // The connecting dialog stands over the panel, its buttons off, until
    // the player cancels the matchmaker.
    EXPECT_NE(layer->getChildByTag(DGDapplegroveAppDelegate::kConnectingDialogTag), nullptr);
    helper->matchmakerViewControllerWasCancelled(helper->presentedViewController());
    EXPECT_EQ(helper->presentedViewController(), nullptr);
    EXPECT_NE(layer->getChildByTag(Layer::kTagTip), nullptr);

    // Without the service: "not supported".
    auto service = std::make_unique<DGEmbeddedGameService>();
    service->setFaults(DGEmbeddedGameService::FaultUnavailable);
    GameKitHelper::resetSharedInstance(std::move(service));
    tapNode(item(layer, Layer::kTagStart));
    EXPECT_EQ(takeAlert(), OWLocalizedString("NotSupportGameCenterTitle") + " / " +
                               OWLocalizedString("NotSupportGameCenterMessage"));
}

TEST_F(MultiplayerMenu, TimeBombStartsTheStageAndBackReturnsToTheMenu) {
    Layer* layer = open(OWDeviceKind::Tablet);
    ASSERT_NE(layer, nullptr);
    // Each entry lets a new match start.
    EXPECT_FALSE(GameKitHelper::sharedGameKitHelper()->matchStarted());

    // Time Bomb asks for the stage of level 0, play type 3.
    DGSceneArgs asked{-1, -1};
    DGSceneRegistry::registerScene(kDGSceneSpotStage, [&asked](const DGSceneArgs& a) -> OWScene* {
        asked = a;
        return OWScene::node();
    });
    tapNode(item(layer, Layer::kTagTimeBomb));
    run(0.2f);
    OWMenuItem* start = item(layer, Layer::kTagStart);
    tapNode(start);
    EXPECT_FALSE(start->isEnabled());
    run(0.2f);
    EXPECT_EQ(asked.level, 0);
    EXPECT_EQ(asked.playType, 3);
    DGSceneRegistry::registerScene(kDGSceneSpotStage, {});

    // Back from the mode buttons: the main menu after the fade.
    Layer* again = open(OWDeviceKind::Tablet);
    ASSERT_NE(again, nullptr);
    tapNode(item(again, Layer::kTagBack));
    bool menu = false;
    for (int i = 0; i < 120 && !menu; ++i) {
        run(1.0f / 60);
        undrawnFrame();
        menu = dynamic_cast<DGMenuScene*>(director->runningScene()) != nullptr;
    }
    EXPECT_TRUE(menu);
}

}  // namespace
