// Two-player matches between two processes over loopback: the frame and
// greeting formats, a real match with a second copy exchanging frames both
// ways, and peers that die, send too much, never greet or send garbage.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "DGEmbeddedGameService.h"
#include "DGMatchTransport.h"
#include "OWSettings.h"
#include "gk_test_support.h"

extern char** environ;

namespace {

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

TEST(MatchWire, FramesSplitAnywhereComeOutWhole) {
    std::vector<uint8_t> stream;
    const std::vector<std::string> payloads = {"", "a", std::string(1024, 'z'), "last"};
    for (const auto& p : payloads) {
        auto f = dgEncodeMatchFrame(DGMatchFrameData, reinterpret_cast<const uint8_t*>(p.data()), p.size());
        stream.insert(stream.end(), f.begin(), f.end());
    }
    for (std::size_t chunk : {std::size_t(1), std::size_t(3), std::size_t(5), std::size_t(4096)}) {
        DGMatchFrameReader reader;
        std::vector<std::string> out;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            reader.feed(stream.data() + at, std::min(chunk, stream.size() - at));
            DGMatchFrame f;
            while (reader.next(f, nullptr) == DGMatchFrameReader::Status::Frame) {
                EXPECT_EQ(f.type, DGMatchFrameData);
                out.emplace_back(f.payload.begin(), f.payload.end());
            }
        }
        EXPECT_EQ(out, payloads) << "chunk " << chunk;
        EXPECT_EQ(reader.buffered(), 0u);
    }
    EXPECT_TRUE(dgEncodeMatchFrame(DGMatchFrameData, stream.data(), 1025).empty());
}

TEST(MatchWire, BadLengthsFailBeforeAnythingIsKept) {
    struct Case { std::vector<uint8_t> header; const char* error; };
    const Case cases[] = {
        {{0, 0, 0, 0}, "empty frame"},
        {{0, 0, 0x04, 0x02}, "frame of 1025 bytes over the 1024-byte cap"},
        {{0xff, 0xff, 0xff, 0xff}, "frame of 4294967294 bytes over the 1024-byte cap"},
    };
    for (const Case& c : cases) {
        DGMatchFrameReader reader;
        reader.feed(c.header.data(), c.header.size());
        DGMatchFrame f;
        std::string error;
        EXPECT_EQ(reader.next(f, &error), DGMatchFrameReader::Status::Error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(reader.buffered(), 0u);
        reader.feed(c.header.data(), c.header.size());  // a failed reader takes nothing more
        EXPECT_EQ(reader.buffered(), 0u);
    }
}

TEST(MatchWire, Greetings) {
    DGMatchGreeting g{kDGMatchProtocolVersion, "id:1", "Ann Example"};
    DGMatchGreeting back;
    ASSERT_TRUE(dgParseGreeting(dgEncodeGreeting(g), back, nullptr));
    EXPECT_EQ(back.playerID, "id:1");
    EXPECT_EQ(back.alias, "Ann Example");
    EXPECT_EQ(back.version, kDGMatchProtocolVersion);

    auto make = [](std::string magic, uint16_t version, std::string id, std::string alias, int extra = 0) {
        std::vector<uint8_t> p(magic.begin(), magic.end());
        p.push_back(static_cast<uint8_t>(version >> 8));
        p.push_back(static_cast<uint8_t>(version));
        p.push_back(static_cast<uint8_t>(id.size()));
        p.insert(p.end(), id.begin(), id.end());
        p.push_back(static_cast<uint8_t>(alias.size()));
        p.insert(p.end(), alias.begin(), alias.end());
        p.resize(static_cast<std::size_t>(static_cast<int>(p.size()) + extra));
        return p;
    };
    struct Case { const char* name; std::vector<uint8_t> payload; bool ok; };
    const Case cases[] = {
        {"other version parses", make("DGMT", 7, "a", "b"), true},
        {"empty name", make("DGMT", 1, "a", ""), true},
        {"wrong mark", make("HTTP", 1, "a", "b"), false},
        {"empty id", make("DGMT", 1, "", "b"), false},
        {"id with a space", make("DGMT", 1, "a b", "b"), false},
        {"name with a newline", make("DGMT", 1, "a", "b\nc"), false},
        {"id too long", make("DGMT", 1, std::string(65, 'i'), "b"), false},
        {"name too long", make("DGMT", 1, "a", std::string(65, 'n')), false},
        {"trailing bytes", make("DGMT", 1, "a", "b", 1), false},
        {"cut short", make("DGMT", 1, "abc", "bcd", -3), false},
        {"too short", bytesOf("DGM"), false},
    };
    for (const Case& c : cases) {
        DGMatchGreeting out;
        std::string error;
        EXPECT_EQ(dgParseGreeting(c.payload, out, &error), c.ok) << c.name << ": " << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.name;
        }
    }
}

// A match over a socket pair whose other end is the test, on the run loop's
// clock set by the test: the main thread stalls (the clock jumps) with the
// other player's frames waiting unread, and the match must read them before
// it judges the silence (and says they wait, for the race's own limits).
TEST(MatchStall, WhatArrivedDuringAStallIsReadBeforeSilenceIsJudged) {
    double now = 1000;
    OWRunLoop* loop = OWRunLoop::mainRunLoop();
    loop->setClock([&now] { return now; });
    const std::vector<uint8_t> ping = dgEncodeMatchFrame(DGMatchFramePing, nullptr, 0);
    DGMatchGreeting g{kDGMatchProtocolVersion, "peer:pair", "Pair"};
    const std::vector<uint8_t> greetingPayload = dgEncodeGreeting(g);
    const std::vector<uint8_t> greeting = dgEncodeMatchFrame(DGMatchFrameGreeting, greetingPayload.data(), greetingPayload.size());
    auto put = [](int fd, const std::vector<uint8_t>& b) {
        ASSERT_EQ(::send(fd, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size()));
    };
    auto drain = [](int fd) {
        uint8_t buf[4096];
        while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
    };
    for (double stall : {5.0, 60.0, 3600.0}) {
        SCOPED_TRACE("a stall of " + std::to_string(stall) + " s");
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
        OWRef<DGSocketMatch> m(DGSocketMatch::matchWithSocket(fds[0], {kDGMatchProtocolVersion, "local:me", "Me"}, 1.0, "pair"));
        // The greeting itself arrives while the main thread is held up.
        put(fds[1], greeting);
        now += stall;
        loop->runOnce();
        EXPECT_TRUE(m->isOpen()) << m->closeReason();
        // The other player keeps talking through later stalls.
        for (int i = 0; i < 3; ++i) {
            put(fds[1], ping);
            // The game's frame can ask whether anything waits unread before the match reads it.
            EXPECT_TRUE(m->hasUnreadData());
            now += stall;
            loop->runOnce();
            drain(fds[1]);
            EXPECT_TRUE(m->isOpen()) << m->closeReason();
            EXPECT_FALSE(m->hasUnreadData());
        }
        // A stall with nothing sent is a silence.
        now += stall;
        loop->runOnce();
        EXPECT_TRUE(m->isClosed());
        EXPECT_EQ(m->closeReason(), "the other player went silent");
        ::close(fds[1]);
    }
    loop->setClock(nullptr);
}

// The test program is the first copy: it asks for a match (and so listens);
// the second process joins.
class TwoProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        gkFreshDataFolder(std::string("match_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        port_ = gkFreePort();
        OWSettings::set(kDGSettingMatchPort, std::to_string(port_));
        // Seconds of silence before a match is given up: longer than a busy
        // machine may keep the other process from running, so a live peer
        // never reads as silent; the cases of a silent peer wait it out.
        OWSettings::set(kDGSettingMatchTimeout, std::to_string(kTimeout));
        OWSettings::set(kDGSettingPlayerID, "local:first");
        OWSettings::set(kDGSettingPlayerName, "First");
        GameKitHelper::resetSharedInstance(std::make_unique<DGEmbeddedGameService>());
        helper_ = GameKitHelper::sharedGameKitHelper();
        rec_ = OWRef<GKRecorder>::adopt(new GKRecorder);
        helper_->setDelegate(rec_.get());
        gkCaptureAlerts(rec_.get());
        helper_->authenticateLocalPlayer();
        ASSERT_TRUE(gkPump([&] { return helper_->achievements() != nullptr; }));
        helper_->findMatchToBattle();
        ASSERT_TRUE(gkPump([&] {
            auto* s = dynamic_cast<DGEmbeddedGameService*>(helper_->service());
            return s && s->matchmaker().isListening();
        }));
    }
    void TearDown() override {
        GameKitHelper::resetSharedInstance();
        if (pid_ > 0) {
            int status = 0;
            for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(20000);
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
        OWRunLoop::mainRunLoop()->reset();
        dgSetQuickAlertPresenter(nullptr);
    }
    static constexpr int kTimeout = 5;
    // Starts the second process; `peerTimeout` is its own match time-out.
    void startPeer(const std::string& mode, int peerTimeout = kTimeout) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.push_back("DG_PLAYER_ID=local:second");
        env.push_back("DG_PLAYER_NAME=Second");
        env.push_back("DG_MATCH_PORT=" + std::to_string(port_));
        env.push_back("DG_MATCH_TIMEOUT=" + std::to_string(peerTimeout));
        env.push_back("DG_PLAYER_FRIENDS=");
        std::vector<char*> envp;
        for (auto& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string prog = DG_MATCH_PEER, port = std::to_string(port_);
        char* argv[] = {prog.data(), const_cast<char*>(mode.c_str()), port.data(), nullptr};
        ASSERT_EQ(posix_spawn(&pid_, prog.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    }
    int peerExit() {
        int status = 0;
        for (int i = 0; i < 500; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            OWRunLoop::mainRunLoop()->runOnce(0.02);
        }
        return -2;
    }

    uint16_t port_ = 0;
    pid_t pid_ = -1;
    GameKitHelper* helper_ = nullptr;
    OWRef<GKRecorder> rec_;
};

TEST_F(TwoProcessTest, FramesTravelBothWaysInOrder) {
    startPeer("echo");
    ASSERT_TRUE(gkPump([&] { return rec_->has("start"); }));
    EXPECT_TRUE(rec_->has("matchFound"));
    EXPECT_TRUE(rec_->has("connected:local:second"));
    EXPECT_TRUE(helper_->matchStarted());
    ASSERT_NE(helper_->currentMatch(), nullptr);
    for (int i = 1; i <= 20; ++i) {
        const std::string s = "t" + std::to_string(i);
        ASSERT_TRUE(helper_->currentMatch()->sendDataToAllPlayers(bytesOf(s), GKMatchSendDataReliable));
    }
    GKError* tooBig = nullptr;
    EXPECT_FALSE(helper_->currentMatch()->sendDataToAllPlayers(std::vector<uint8_t>(1025, 1), GKMatchSendDataReliable, &tooBig));
    ASSERT_NE(tooBig, nullptr);
    tooBig->release();
    ASSERT_TRUE(gkPump([&] { return rec_->received.size() >= 40; }));
    std::vector<std::string> own, echoes;
    for (const auto& r : rec_->received) (r.find(">echo:") != std::string::npos ? echoes : own).push_back(r);
    std::vector<std::string> wantOwn, wantEchoes;
    for (int i = 1; i <= 20; ++i) {
        wantOwn.push_back("local:second>p" + std::to_string(i));
        wantEchoes.push_back("local:second>echo:t" + std::to_string(i));
    }
    EXPECT_EQ(own, wantOwn);
    EXPECT_EQ(echoes, wantEchoes);
    // The opponent's name is known once the players are looked up.
    ASSERT_TRUE(gkPump([&] { return helper_->playersDict().count("local:second") == 1; }));
    EXPECT_EQ(helper_->playersDict().at("local:second")->alias(), "Second");
    // Leaving the match lets the other copy finish cleanly.
    helper_->disconnectCurrentMatch();
    EXPECT_EQ(peerExit(), 0);
    EXPECT_TRUE(rec_->alerts.empty());
}

TEST_F(TwoProcessTest, ALiveOpponentOutlastsALongStallOfTheMainThread) {
    // The other copy's own time-out is far longer than the stall: only this
    // side's stall is the case.
    startPeer("echo", 8 * kTimeout);
    ASSERT_TRUE(gkPump([&] { return rec_->has("start"); }));
    // The other copy's answer to a message waits unread (no pass of the run
    // loop reads it) ...
    ASSERT_TRUE(helper_->currentMatch()->sendDataToAllPlayers(bytesOf("before"), GKMatchSendDataReliable));
    auto* match = dynamic_cast<DGSocketMatch*>(helper_->currentMatch());
    ASSERT_NE(match, nullptr);
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!match->hasUnreadData() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(match->hasUnreadData());
    // ... through twice the match's time-out without a pass of the run loop.
    std::this_thread::sleep_for(std::chrono::seconds(2 * kTimeout));
    gkPump([] { return false; }, 20, 0.005);
    EXPECT_FALSE(rec_->has("disconnected:local:second"));
    EXPECT_TRUE(rec_->alerts.empty());
    ASSERT_NE(helper_->currentMatch(), nullptr);
    const std::size_t before = rec_->received.size();
    ASSERT_TRUE(helper_->currentMatch()->sendDataToAllPlayers(bytesOf("after"), GKMatchSendDataReliable));
    ASSERT_TRUE(gkPump([&] { return rec_->received.size() > before && rec_->received.back() == "local:second>echo:after"; }));
    helper_->disconnectCurrentMatch();
    EXPECT_EQ(peerExit(), 0);
}

TEST_F(TwoProcessTest, BrokenPeersEndTheMatchCleanly) {
    struct Case {
        const char* mode;
        bool starts;           // the greeting was good
        const char* event;     // what the delegate hears at the end
        const char* alert;     // the alert's start ("" for none)
    };
    const Case cases[] = {
        {"die", true, "disconnected:peer:raw", ""},
        {"bye", true, "disconnected:peer:raw", ""},
        {"oversize", true, "failed:", "Battle Terminated|The match failed: frame of 5000 bytes over the 1024-byte cap"},
        {"huge", true, "failed:", "Battle Terminated|The match failed: frame of 4294967294 bytes over the 1024-byte cap"},
        {"empty", true, "failed:", "Battle Terminated|The match failed: empty frame"},
        {"unknown", true, "failed:", "Battle Terminated|The match failed: unknown frame type 90"},
        {"regreet", true, "failed:", "Battle Terminated|The match failed: a second greeting"},
        {"mute", true, "disconnected:peer:raw", ""},
        {"silent", false, "failed:", "Battle Terminated|Could not connect: no greeting within the time-out"},
        {"trickle", false, "failed:", "Battle Terminated|Could not connect: no greeting within the time-out"},
        {"garbage", false, "failed:", "Battle Terminated|Could not connect: bad greeting: frame of"},
        {"badversion", false, "failed:", "Battle Terminated|Could not connect: wrong version 99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        if (helper_->currentMatch() == nullptr && !dynamic_cast<DGEmbeddedGameService*>(helper_->service())->matchmaker().isListening()) {
            rec_->events.clear();
            rec_->alerts.clear();
            helper_->findMatchToBattle();
            ASSERT_TRUE(gkPump([&] { return dynamic_cast<DGEmbeddedGameService*>(helper_->service())->matchmaker().isListening(); }));
        }
        startPeer(c.mode);
        ASSERT_TRUE(gkPump([&] { return rec_->has("matchFound"); }));
        if (c.starts) {
            ASSERT_TRUE(gkPump([&] { return rec_->has("start"); }));
            // The dying peer waits for this; the oversized frame may already have ended the match.
            if (GKMatch* m = helper_->currentMatch()) {
                EXPECT_TRUE(m->sendDataToAllPlayers(bytesOf("hello"), GKMatchSendDataReliable));
            }
        }
        ASSERT_TRUE(gkPump([&] { return helper_->currentMatch() == nullptr; }));
        EXPECT_EQ(rec_->has("start"), c.starts);
        EXPECT_TRUE(rec_->has(c.event));
        // One end a match: a failure or a disconnect, never both.
        int ends = 0;
        for (const auto& e : rec_->events) ends += e.rfind("disconnected:", 0) == 0 || e.rfind("failed:", 0) == 0;
        EXPECT_EQ(ends, 1);
        if (*c.alert) {
            ASSERT_EQ(rec_->alerts.size(), 1u);
            EXPECT_EQ(rec_->alerts[0].rfind(c.alert, 0), 0u) << rec_->alerts[0];
        } else {
            EXPECT_TRUE(rec_->alerts.empty());
        }
        EXPECT_FALSE(helper_->matchStarted());
        EXPECT_EQ(peerExit(), 0);
    }
}

}  // namespace
