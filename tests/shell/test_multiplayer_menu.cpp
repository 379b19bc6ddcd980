// The two-player menu reached from the launched game's main menu: its
// buttons at the layout's places on each device, the tip panels and their
// way back, the race's start answering every press with the matchmaker or
// an alert, Time Bomb's start and the way back to the main menu. Frames are
// written as PNG files for a look.
#include <gtest/gtest.h>

#include "DGEmbeddedGameService.h"
#include "DGMultiplayerScene.h"
#include "DGSceneRegistry.h"
#include "GameKitHelper.h"
#include "OWLocalizedStrings.h"
#include "OWMenu.h"
#include "OWMenuItem.h"
#include "launched_menu_fixture.h"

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
