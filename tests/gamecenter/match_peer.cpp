// The other copy in the two-process match tests. Usage: match_peer MODE PORT
//   echo       the game's own stack: looks for a match (it joins the test,
//              which listens), sends "p1".."p20", echoes every frame back as
//              "echo:<frame>", and exits 0 once the test leaves the match
//   die        greets, waits for the first data frame, then exits at once
//   oversize   greets, then sends a frame longer than the cap
//   silent     connects and never says anything
//   mute       greets, then says nothing more (no keep-alives)
//   garbage    connects and sends bytes that are no frame at all
//   badversion greets with a version this build does not speak
//   trickle    sends its greeting one byte every 0.4 s (the test's time-out is 1 s)
//   huge       greets, then announces a frame of 4 GiB
//   empty      greets, then sends a frame of length 0
//   unknown    greets, then sends a frame of a kind the transport does not have
//   regreet    greets twice
//   bye        greets, then says goodbye
// Every mode gives up after 20 s of run-loop time, so nothing outlives the test.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "DGEmbeddedGameService.h"
#include "DGMatchTransport.h"
#include "GameKitHelper.h"
#include "OWRunLoop.h"

namespace {

constexpr double kGiveUp = 20.0;

class EchoDelegate : public OWObject, public GameKitHelperProtocol {
public:
    bool started = false, finished = false;
    void onLocalPlayerAuthenticationChanged() override {}
    void onFriendListReceived(const std::vector<std::string>*) override {}
    void onPlayerInfoReceived(OWArray*) override {}
    void onScoresSubmitted(bool) override {}
    void onScoresReceived(OWArray*) override {}
    void onAchievementReported(GKAchievement*) override {}
    void onAchievementsLoaded(const GKAchievementMap&) override {}
    void onResetAchievements(bool) override {}
    void onMatchFound(GKMatch*) override {}
    void onPlayersAddedToMatch(bool) override {}
    void onReceivedMatchmakingActivity(int32_t) override {}
    void onPlayerConnected(const std::string&) override {}
    void onPlayerDisconnected(const std::string&) override { finished = true; }
    void onStartMatch() override {
        started = true;
        GKMatch* m = GameKitHelper::sharedGameKitHelper()->currentMatch();
        for (int i = 1; i <= 20; ++i) {
            std::string s = "p" + std::to_string(i);
            m->sendDataToAllPlayers(std::vector<uint8_t>(s.begin(), s.end()),
                                    i % 2 ? GKMatchSendDataReliable : GKMatchSendDataUnreliable);
        }
    }
    void onReceivedData(const std::vector<uint8_t>& data, const std::string&) override {
        std::string s = "echo:" + std::string(data.begin(), data.end());
        if (GKMatch* m = GameKitHelper::sharedGameKitHelper()->currentMatch())
            m->sendDataToAllPlayers(std::vector<uint8_t>(s.begin(), s.end()), GKMatchSendDataReliable);
    }
    void onMatchmakingViewDismissed() override {}
    void onMatchmakingViewError() override { finished = true; }
    void onLeaderboardViewDismissed() override {}
    void onAchievementsViewDismissed() override {}
    void displayConnectingGameCenterWithWaitingTime(int32_t, const std::string&, bool) override {}
};

int runEcho() {
    OWRunLoop* loop = OWRunLoop::mainRunLoop();
    OWRef<EchoDelegate> delegate = OWRef<EchoDelegate>::adopt(new EchoDelegate);
    GameKitHelper* helper = GameKitHelper::sharedGameKitHelper();
    helper->setDelegate(delegate.get());
    helper->authenticateLocalPlayer();
    const double end = loop->now() + kGiveUp;
    while (!helper->isAuthenticated() && loop->now() < end) loop->runOnce(0.01);
    helper->findMatchToBattle();
    while (!delegate->finished && loop->now() < end) loop->runOnce(0.01);
    const int rc = delegate->started && delegate->finished ? 0 : 3;
    GameKitHelper::resetSharedInstance();
    return rc;
}

void sendAll(int fd, const std::vector<uint8_t>& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return;
        at += static_cast<std::size_t>(n);
    }
}

void sendGreeting(int fd, uint16_t version) {
    DGMatchGreeting g;
    g.version = version;
    g.playerID = "peer:raw";
    g.alias = "Raw Peer";
    const auto payload = dgEncodeGreeting(g);
    sendAll(fd, dgEncodeMatchFrame(DGMatchFrameGreeting, payload.data(), payload.size()));
}

// Waits (bounded) until the socket has data or is closed; answers false on time-out.
bool waitReadable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

int runRaw(const std::string& mode, uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    bool connected = false;
    for (int i = 0; i < 200 && !connected; ++i) {
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
        if (!connected) {
            ::close(fd);
            fd = ::socket(AF_INET, SOCK_STREAM, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (!connected) return 2;
    if (mode == "die") {
        sendGreeting(fd, kDGMatchProtocolVersion);
        // Its greeting, then the first data frame.
        for (int i = 0; i < 2; ++i) waitReadable(fd, 20000);
        std::_Exit(0);  // no goodbye, no clean close by the program
    } else if (mode == "oversize") {
        sendGreeting(fd, kDGMatchProtocolVersion);
        std::vector<uint8_t> frame{0, 0, 0x13, 0x89, 'D'};  // 5000 bytes announced
        frame.resize(5 + 4999, 'x');
        sendAll(fd, frame);
    } else if (mode == "huge" || mode == "empty" || mode == "unknown" || mode == "regreet" || mode == "bye") {
        sendGreeting(fd, kDGMatchProtocolVersion);
        if (mode == "huge") sendAll(fd, {0xff, 0xff, 0xff, 0xff});
        if (mode == "empty") sendAll(fd, {0, 0, 0, 0});
        if (mode == "unknown") sendAll(fd, dgEncodeMatchFrame('Z', reinterpret_cast<const uint8_t*>("?"), 1));
        if (mode == "regreet") sendGreeting(fd, kDGMatchProtocolVersion);
        if (mode == "bye") sendAll(fd, dgEncodeMatchFrame(DGMatchFrameBye, nullptr, 0));
    } else if (mode == "garbage") {
        const std::string junk = "GET / HTTP/1.1\r\nHost: nowhere\r\n\r\n";
        sendAll(fd, std::vector<uint8_t>(junk.begin(), junk.end()));
    } else if (mode == "mute") {
        sendGreeting(fd, kDGMatchProtocolVersion);
    } else if (mode == "badversion") {
        sendGreeting(fd, 99);
    } else if (mode == "trickle") {
        DGMatchGreeting g;
        g.playerID = "peer:raw";
        g.alias = "Raw Peer";
        const auto payload = dgEncodeGreeting(g);
        const auto frame = dgEncodeMatchFrame(DGMatchFrameGreeting, payload.data(), payload.size());
        bool open = true;
        for (std::size_t at = 0; open && at < frame.size(); ++at) {
            if (::send(fd, &frame[at], 1, MSG_NOSIGNAL) != 1) break;
            // What the other side says is read and dropped; its closing ends the trickle.
            const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
            while (open && std::chrono::steady_clock::now() < next) {
                char buf[512];
                if (waitReadable(fd, 50)) open = ::recv(fd, buf, sizeof buf, 0) > 0;
            }
        }
    } else if (mode != "silent") {
        return 2;
    }
    // Stay until the other side closes (or the give-up time passes).
    char buf[512];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(static_cast<int>(kGiveUp));
    while (std::chrono::steady_clock::now() < end) {
        if (!waitReadable(fd, 100)) continue;
        if (::recv(fd, buf, sizeof buf, 0) <= 0) break;
    }
    ::close(fd);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    const long port = std::strtol(argv[2], nullptr, 10);
    if (port <= 0 || port > 65535) return 2;
    if (mode == "echo") return runEcho();
    return runRaw(mode, static_cast<uint16_t>(port));
}
