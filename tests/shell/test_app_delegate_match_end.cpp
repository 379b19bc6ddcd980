// Every end of a two-player match reaches the race at once: the launched game
// plays a match whose other player is this test, speaking the transport over
// one end of a socket pair, and breaks the transport's rules (a 4 GiB length,
// a frame over the cap, an empty frame, an unknown kind, a second greeting),
// says goodbye or just closes. Each time the race shows its lost-opponent
// alert and nothing else, the reason is logged, and the alert's OK leads back
// to the two-player menu, where the next match starts. The end also reaches a
// race whose screen is still fading in (a key answers the alert there and
// the game ends on the two-player menu, taking taps), and a match that ends
// while an old stage is still leaving opens no race at all. A match found
// while another screen fades in opens its race after that fade.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../stage/stage_fixture.h"
#include "DGBattleRace.h"
#include "DGMenuScene.h"
#include "DGMatchTransport.h"
#include "DGMultiplayWaitingScene.h"
#include "DGMultiplayerScene.h"
#include "DGQuickAlert.h"
#include "OWLocalizedStrings.h"
#include "OWMenuItem.h"
#include "OWTouchDispatcher.h"
#include "OWTransition.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes frameOf(uint8_t type, const std::string& payload = "") {
    return dgEncodeMatchFrame(type, reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
}

Bytes greetingFrame() {
    DGMatchGreeting g{kDGMatchProtocolVersion, "peer:test", "Test Peer"};
    const Bytes payload = dgEncodeGreeting(g);
    return dgEncodeMatchFrame(DGMatchFrameGreeting, payload.data(), payload.size());
}

class MatchEnd : public dgtest::StageTest {
protected:
    void TearDown() override {
        closePeer();
        dgSetQuickAlertPresenter(nullptr);
        StageTest::TearDown();
    }

    bool launch() {
        if (!launchForStage(OWDeviceKind::Tablet)) return false;
        dgSetQuickAlertPresenter([this](const std::string& t, const std::string& m, const std::string&) {
            quickAlerts.push_back(t + "|" + m);
        });
        app = DGDapplegroveAppDelegate::get();
        return app && GameKitHelper::sharedGameKitHelper()->delegate() == app;
    }

    // A match found by the matchmaker whose other end is the test's; the
    // test's greeting follows when `greet`.
    void startMatch(bool greet = true) {
        closePeer();
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
        peer = fds[1];
        DGMatchGreeting me{kDGMatchProtocolVersion, "local:game", "Game"};
        GKMatch* match = DGSocketMatch::matchWithSocket(fds[0], me, 10.0, "the test's socket");
        GameKitHelper::sharedGameKitHelper()->matchmakerViewControllerDidFindMatch(nullptr, match);
        if (greet) send(greetingFrame());
    }
    void send(const Bytes& bytes) { ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
    // Reads (and drops) what the game has sent; answers how many bytes.
    size_t drain() {
        size_t total = 0;
        uint8_t buf[4096];
        for (ssize_t n; (n = ::recv(peer, buf, sizeof buf, 0)) > 0;) total += static_cast<size_t>(n);
        return total;
    }
    void closePeer() {
        if (peer >= 0) ::close(peer);
        peer = -1;
    }

    DGSpotStageScene* registeredBattle() const { return dynamic_cast<DGSpotStageScene*>(app->spotStageScene()); }
    DGSpotStageLayer* runningStage() const {
        auto* scene = dynamic_cast<DGSpotStageScene*>(director->runningScene());
        return scene ? scene->layer() : nullptr;
    }
    bool runUntil(const std::function<bool()>& done, float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60) && !done(); ++i) step();
        return done();
    }
    static std::vector<UIAlertView*> lostOpponentAlerts() {
        std::vector<UIAlertView*> out;
        for (UIAlertView* a : UIAlertView::visibleAlerts())
            if (a->tag() == 2 && a->title() == OWLocalizedString("BattleOver") &&
                a->message() == OWLocalizedString("PlayerDisconnect"))
                out.push_back(a);
        return out;
    }
    static bool onTwoPlayerMenu(OWDirector* d) { return dynamic_cast<DGMultiplayerScene*>(d->runningScene()) != nullptr; }
    bool fading() const { return dynamic_cast<OWTransitionScene*>(director->runningScene()) != nullptr; }
    // A key pressed in the game's window.
    void pressKey(SDL_Keycode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = director->openGLView()->windowID();
        e.key.keysym.sym = code;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        OWRunLoop::mainRunLoop()->runOnce(0);
    }
    // The first item of a menu child of `parent`.
    static OWMenuItem* item(OWNode* parent, int32_t tag) {
        OWNode* menu = parent ? parent->getChildByTag(tag) : nullptr;
        if (!menu || !menu->children() || menu->children()->count() == 0) return nullptr;
        return dynamic_cast<OWMenuItem*>(menu->children()->objectAtIndex(0));
    }
    // The two-player menu, once built and its buttons in, takes a tap: its
    // Back fades to the main menu.
    void twoPlayerMenuTakesTaps() {
        ASSERT_TRUE(onTwoPlayerMenu(director));
        EXPECT_TRUE(OWTouchDispatcher::sharedDispatcher()->dispatchEvents());
        DGMultiplayerLayer* layer = static_cast<DGMultiplayerScene*>(director->runningScene())->layer();
        ASSERT_TRUE(runUntil([&] { return layer->isBuilt(); }, 5));
        steps(1.5f);  // the buttons pop in
        tapNode(item(layer, DGMultiplayerLayer::kTagBack));
        EXPECT_TRUE(runUntil([&] { return dynamic_cast<DGMenuScene*>(director->runningScene()) != nullptr; }, 3));
    }

    DGDapplegroveAppDelegate* app = nullptr;
    std::vector<std::string> quickAlerts;
    int peer = -1;
};

TEST_F(MatchEnd, EveryEndOfTheMatchReachesTheRunningRaceAndLeadsBackToTheTwoPlayerMenu) {
    ASSERT_TRUE(launch());
    const struct {
        const char* name;
        Bytes bytes;          // what the test sends (nothing: it closes its end)
        const char* logged;   // the transport's reason
    } cases[] = {
        {"a 4 GiB length", {0xff, 0xff, 0xff, 0xff}, "frame of 4294967294 bytes over the 1024-byte cap"},
        {"a frame over the cap", {0, 0, 0x04, 0x02, 'D'}, "frame of 1025 bytes over the 1024-byte cap"},
        {"an empty frame", {0, 0, 0, 0}, "empty frame"},
        {"an unknown frame kind", frameOf('Z', "?"), "unknown frame type 90"},
        {"a second greeting", greetingFrame(), "a second greeting"},
        {"a goodbye", frameOf(DGMatchFrameBye), "the other player left"},
        {"a closed connection", {}, "the other player closed the connection"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quickAlerts.clear();
        startMatch();
        // The race opens, says its stage has started and waits for the other player.
        size_t sent = 0;
        ASSERT_TRUE(runUntil([&] { return runningStage() && runningStage()->battleRace() && (sent += drain()) > 0; }, 5))
            << "running " << director->runningScene()->className() << ", registered " << (registeredBattle() != nullptr)
            << ", sent " << sent;
        const DGBattleRace* race = runningStage()->battleRace();
        ASSERT_FALSE(race->lostOpponent());

        testing::internal::CaptureStderr();
        if (c.bytes.empty()) closePeer();
        else send(c.bytes);
        step();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("match: closed the match with peer:test: " + std::string(c.logged)), std::string::npos) << log;
        // At once: the race has lost its opponent and says so, once; the match is over.
        EXPECT_TRUE(race->lostOpponent());
        EXPECT_EQ(lostOpponentAlerts().size(), 1u);
        EXPECT_EQ(UIAlertView::visibleAlerts().size(), 1u);
        EXPECT_EQ(GameKitHelper::sharedGameKitHelper()->currentMatch(), nullptr);
        EXPECT_EQ(app->spotStageScene(), nullptr);
        steps(0.5f);
        EXPECT_TRUE(quickAlerts.empty()) << quickAlerts.front();
        EXPECT_EQ(UIAlertView::visibleAlerts().size(), 1u);
        // Its OK leads back to the two-player menu, ready for the next match.
        ASSERT_EQ(lostOpponentAlerts().size(), 1u);
        lostOpponentAlerts()[0]->pressButton(0);
        ASSERT_TRUE(runUntil([&] { return onTwoPlayerMenu(director); }, 5));
        EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    }
}

TEST_F(MatchEnd, ADisconnectWhileTheRaceFadesInShowsOneAlert) {
    ASSERT_TRUE(launch());
    startMatch();
    // The match starts: the race is registered and its screen fades in.
    ASSERT_TRUE(runUntil([&] { return registeredBattle() != nullptr; }, 2));
    step();
    ASSERT_NE(dynamic_cast<OWTransitionScene*>(director->runningScene()), nullptr);
    DGSpotStageScene* battle = registeredBattle();
    ASSERT_NE(battle->layer()->battleRace(), nullptr);
    closePeer();
    step();
    // The race heard of it though its scene is not yet the running one.
    EXPECT_NE(director->runningScene(), battle);
    EXPECT_TRUE(battle->layer()->battleRace()->lostOpponent());
    EXPECT_EQ(lostOpponentAlerts().size(), 1u);
    // However long the player waits, no second alert ("Match ended") follows.
    ASSERT_TRUE(runUntil([&] { return director->runningScene() == battle; }, 3));
    steps(3.0f);
    EXPECT_TRUE(quickAlerts.empty()) << quickAlerts.front();
    EXPECT_EQ(UIAlertView::visibleAlerts().size(), 1u);
    lostOpponentAlerts()[0]->pressButton(0);
    EXPECT_TRUE(runUntil([&] { return onTwoPlayerMenu(director); }, 5));
}

TEST_F(MatchEnd, AMatchThatEndsWhileAnOldStageLeavesOpensNoRace) {
    ASSERT_TRUE(launch());
    ASSERT_NE(openStage(1, kDGPlayTypeClassic), nullptr);
    steps(1.0f);
    startMatch();
    ASSERT_TRUE(runUntil([&] { return app->isSpotStageEnterSpotStage(); }, 2));
    // The other player goes before the old stage has left.
    closePeer();
    step();
    EXPECT_TRUE(quickAlerts.empty());
    ASSERT_TRUE(runUntil([&] { return onTwoPlayerMenu(director); }, 10));
    EXPECT_EQ(app->spotStageScene(), nullptr);
    EXPECT_EQ(quickAlerts, (std::vector<std::string>{OWLocalizedString("BattleOver") + "|" +
                                                     OWLocalizedString("PlayerDisconnect")}));
    // A new match from the menu opens its race.
    startMatch();
    EXPECT_TRUE(runUntil([&] { return runningStage() && runningStage()->battleRace(); }, 5));
}

// The lost-opponent alert can come while the race's screen still fades in,
// and a key answers it there, though no tap can: its way back to the
// two-player menu is asked for during the fade, and is where the game ends
// up, taking taps. A game away from its window (the fade standing still
// meanwhile) takes no key: the alert waits for the player's return.
TEST_F(MatchEnd, TheLostOpponentAlertAnsweredDuringTheFadeIntoTheRaceLeadsBackToTheTwoPlayerMenu) {
    ASSERT_TRUE(launch());
    for (bool away : {false, true}) {
        SCOPED_TRACE(away ? "the window away when the alert comes" : "answered at once");
        startMatch();
        ASSERT_TRUE(runUntil([&] { return registeredBattle() != nullptr; }, 2));
        step();
        ASSERT_TRUE(fading());
        closePeer();
        step();
        ASSERT_EQ(lostOpponentAlerts().size(), 1u);
        if (away) {
            OWApplication::sharedApplication()->resignActive();
            ASSERT_TRUE(director->isPaused());
            pressKey(SDLK_RETURN);
            EXPECT_EQ(lostOpponentAlerts().size(), 1u) << "a key reached the game away from its window";
            steps(2.0f);
            OWApplication::sharedApplication()->becomeActive();
        }
        ASSERT_TRUE(fading());
        pressKey(SDLK_RETURN);
        EXPECT_TRUE(lostOpponentAlerts().empty());
        ASSERT_TRUE(runUntil([&] { return onTwoPlayerMenu(director); }, 5))
            << "running " << director->runningScene()->className();
        twoPlayerMenuTakesTaps();
    }
}

// A match found while the main menu fades into the two-player menu (the
// matchmaker answers whenever it does) opens its race once that fade is over.
TEST_F(MatchEnd, AMatchFoundDuringAFadeOpensItsRaceAfterIt) {
    ASSERT_TRUE(launch());
    auto* menu = dynamic_cast<DGMenuScene*>(director->runningScene());
    ASSERT_NE(menu, nullptr);
    steps(5.5f);  // the menu's buttons come in
    OWNode* twoPlayers = menu->layer()->getChildByTag(DGMenuLayer::kTagMultiplayer);
    ASSERT_TRUE(twoPlayers && twoPlayers->children() && twoPlayers->children()->count() > 0);
    tapNode(static_cast<OWNode*>(twoPlayers->children()->objectAtIndex(0)));
    step();
    ASSERT_TRUE(fading());
    startMatch();
    ASSERT_TRUE(runUntil([&] { return registeredBattle() != nullptr; }, 2));
    ASSERT_TRUE(runUntil([&] { return runningStage() != nullptr; }, 5)) << "running " << director->runningScene()->className();
    EXPECT_EQ(director->runningScene(), registeredBattle());
    EXPECT_NE(runningStage()->battleRace(), nullptr);
    EXPECT_TRUE(OWTouchDispatcher::sharedDispatcher()->dispatchEvents());
}

}  // namespace
