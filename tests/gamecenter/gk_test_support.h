// Shared by the game-service tests: a delegate that writes down every
// callback, a run-loop pump with a bound, and a fresh data folder per test.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "DGQuickAlert.h"
#include "GameKitHelper.h"
#include "OWArray.h"
#include "OWRunLoop.h"
#include "ow_test_images.h"

// Every GameKitHelper callback becomes a short string in events, or an entry in received, alerts
// or scores. Tests then check them with count and has.
class GKRecorder : public OWObject, public GameKitHelperProtocol {
public:
    std::vector<std::string> events;
    std::vector<std::string> received;  // data frames as text, in order
    std::vector<std::string> alerts;    // "title|message"
    std::vector<std::string> scores;    // "rank:id:value"
    // These flags record whether the helper still reported a current match at the moment the
    // disconnect or failure callback ran.
    bool sawMatchInDisconnect = false;
    bool sawMatchInFailure = false;
    bool takeFailures = false;  // what onMatchFailed answers

    void note(const std::string& e) { events.push_back(e); }
    // count matches whole strings only, so "connected:a" does not match "connected:ab".
    int count(const std::string& e) const {
        int n = 0;
        for (const auto& x : events) n += x == e;
        return n;
    }
    bool has(const std::string& e) const { return count(e) > 0; }

    void onLocalPlayerAuthenticationChanged() override { note("authChanged"); }
    void onFriendListReceived(const std::vector<std::string>* f) override {
        // A null list is logged as "friends:nil", so it can be told apart from an empty list,
        // which is logged as "friends:0".
        note(f ? "friends:" + std::to_string(f->size()) : "friends:nil");
    }
    void onPlayerInfoReceived(OWArray* p) override { note(p ? "players:" + std::to_string(p->count()) : "players:nil"); }
    void onScoresSubmitted(bool ok) override { note(ok ? "scoreSubmitted:YES" : "scoreSubmitted:NO"); }
    void onScoresReceived(OWArray* s) override {
        note(s ? "scores:" + std::to_string(s->count()) : "scores:nil");
        if (!s) return;
        // Only entries that are GKScore objects are listed; any other object in the array is
        // skipped by the dynamic_cast.
        for (OWObject* o : s->getNSArray())
            if (auto* sc = dynamic_cast<GKScore*>(o))
                scores.push_back(std::to_string(sc->rank()) + ":" + sc->playerID() + ":" + std::to_string(sc->value()));
    }
    void onAchievementReported(GKAchievement* a) override {
        // The int cast truncates the percentage, so 99.9 is logged as 99.
        note("reported:" + a->identifier() + ":" + std::to_string(static_cast<int>(a->percentComplete())));
    }
    void onAchievementsLoaded(const GKAchievementMap& m) override { note("loaded:" + std::to_string(m.size())); }
    void onResetAchievements(bool ok) override { note(ok ? "reset:YES" : "reset:NO"); }
    void onMatchFound(GKMatch*) override { note("matchFound"); }
    void onPlayersAddedToMatch(bool ok) override { note(ok ? "added:YES" : "added:NO"); }
    void onReceivedMatchmakingActivity(int32_t n) override { note("activity:" + std::to_string(n)); }
    void onPlayerConnected(const std::string& id) override { note("connected:" + id); }
    void onPlayerDisconnected(const std::string& id) override {
        // The flag is set before the event is noted, so it shows the helper's state during the
        // callback itself.
        sawMatchInDisconnect = GameKitHelper::sharedGameKitHelper()->currentMatch() != nullptr;
        note("disconnected:" + id);
    }
    void onStartMatch() override { note("start"); }
    void onReceivedData(const std::vector<uint8_t>& d, const std::string& id) override {
        // The bytes are copied into text unchanged, so "p1" sending "hi" is stored as "p1>hi".
        received.push_back(id + ">" + std::string(d.begin(), d.end()));
    }
    void onMatchmakingViewDismissed() override { note("matchmakerDismissed"); }
    void onMatchmakingViewError() override { note("matchmakerError"); }
    void onLeaderboardViewDismissed() override { note("leaderboardDismissed"); }
    void onAchievementsViewDismissed() override { note("achievementsDismissed"); }
    void displayConnectingGameCenterWithWaitingTime(int32_t s, const std::string&, bool digital) override {
        note("dialog:" + std::to_string(s) + (digital ? ":YES" : ":NO"));
    }
    // The returned takeFailures value is the recorder's answer to the helper's match-failure
    // callback.
    bool onMatchFailed(const std::string& id, GKError*) override {
        sawMatchInFailure = GameKitHelper::sharedGameKitHelper()->currentMatch() != nullptr;
        note("failed:" + id);
        return takeFailures;
    }
};

// Runs the main loop until `done` holds or `passes` passes have gone by.
inline bool gkPump(const std::function<bool()>& done, int passes = 3000, double wait = 0.005) {
    // done is checked before each pass and once more after the last, so it returns false only if
    // done never held.
    for (int i = 0; i < passes; ++i) {
        if (done()) return true;
        OWRunLoop::mainRunLoop()->runOnce(wait);
    }
    return done();
}

// A fresh player data folder (XDG_DATA_HOME) with the profile's folder made
// when `profileFolder`, so the achievements cache can be written.
inline std::string gkFreshDataFolder(const std::string& name, bool profileFolder = true) {
    const std::string dir = owtest::scratchDir(name);
    // The last argument 1 makes setenv overwrite any folder set by an earlier test.
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    if (profileFolder)
        std::filesystem::create_directories(std::filesystem::path(GameKitHelper::cachedAchievementsPath()).parent_path());
    return dir;
}

// A loopback port nobody listens on right now.
inline uint16_t gkFreePort() {
    // The address keeps port 0 from value-initialisation, so bind lets the system pick a free
    // loopback port.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    // The port is read before the socket closes; after the close another socket may claim it.
    const uint16_t port = ntohs(sa.sin_port);
    ::close(fd);
    return port;
}

// Alerts shown through the quick-alert presenter go to the recorder.
inline void gkCaptureAlerts(GKRecorder* r) {
    // The lambda stores the raw recorder pointer, so the recorder must outlive any alert shown
    // later; the third string is ignored.
    dgSetQuickAlertPresenter([r](const std::string& t, const std::string& m, const std::string&) {
        r->alerts.push_back(t + "|" + m);
    });
}
