// The other player as a program that speaks the match transport and breaks
// the race's rules, one case a match. Usage: battle_hostile_peer PORT CASE...
//
// For each case it joins the copy of the game under test (which listens on
// PORT once its player has pressed the race's start), greets, says its stage
// has started and plays the handshake as far as the case needs, then sends
// the case's bad message(s):
//   short      2 bytes in play                        (closes the battle)
//   long       a ready message of 8 bytes in play     (closes)
//   unknown    message type 9 in play                 (closes)
//   disrupt    a disrupt of kind 7 in play            (closes)
//   sequence   as player 1, a sequence naming picture 95   (closes)
//   spot       as player 1, spot id 999 for the first picture (closes)
//   ties       echoes every random of the game        (closes after the cap)
//   flood      3000 continue messages, then 31 finds  (closes)
//   outofstate a find before the handshake and a random in play (ignored;
//              this program leaves the match afterwards)
// A case that closes the battle must get the game's closing message (11)
// within 15 s. Pings keep the match open while this program waits. Exits 0
// when every case went as it should; a line per case on stderr.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "DGBattleMessage.h"
#include "DGMatchTransport.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

Bytes le(std::initializer_list<int64_t> words) {
    Bytes out;
    for (int64_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(w) >> (8 * i)));
    return out;
}

// The message's type, -1 for one too short to have one.
int32_t typeOf(const Bytes& m) {
    return m.size() >= 4 ? static_cast<int32_t>(m[0] | m[1] << 8 | m[2] << 16 | static_cast<uint32_t>(m[3]) << 24) : -1;
}

class Connection {
public:
    ~Connection() { close(); }

    // Joins the game, trying again until it listens (30 s at most), and greets.
    bool open(uint16_t port) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < end) {
            fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
            if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) break;
            ::close(fd_);
            fd_ = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (fd_ < 0) return false;
        DGMatchGreeting g;
        g.playerID = "peer:hostile";
        g.alias = "Hostile";
        const Bytes payload = dgEncodeGreeting(g);
        frame(DGMatchFrameGreeting, payload);
        return true;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    void send(const Bytes& message) { frame(DGMatchFrameData, message); }

    // The game's next race message within `seconds`; false when none came or the match closed.
    bool next(Bytes& message, double seconds) {
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (fd_ >= 0) {
            DGMatchFrame f;
            const auto status = reader_.next(f, nullptr);
            if (status == DGMatchFrameReader::Status::Error) return false;
            if (status == DGMatchFrameReader::Status::Frame) {
                if (f.type == DGMatchFrameBye) return false;
                if (f.type != DGMatchFrameData && f.type != DGMatchFrameUnreliable) continue;
                message = f.payload;
                return true;
            }
            const auto now = Clock::now();
            if (now >= end) return false;
            if (now - lastPing_ > std::chrono::seconds(1)) {
                frame(DGMatchFramePing, {});
                lastPing_ = now;
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            uint8_t buf[4096];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closedByGame_ = true;
                return false;
            }
            reader_.feed(buf, static_cast<size_t>(n));
        }
        return false;
    }
    // Waits for a message of `type`, seeing every message on the way; false when it did not come.
    template <class Seen>
    bool waitFor(int32_t type, double seconds, Seen seen) {
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        Bytes m;
        while (Clock::now() < end) {
            if (!next(m, std::chrono::duration<double>(end - Clock::now()).count())) return false;
            seen(m);
            if (typeOf(m) == type) return true;
        }
        return false;
    }
    bool waitFor(int32_t type, double seconds) {
        return waitFor(type, seconds, [](const Bytes&) {});
    }
    // Reads what comes for `seconds`; answers whether the closing message (11) was among it.
    bool drain(double seconds) {
        bool closing = false;
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        Bytes m;
        while (Clock::now() < end && fd_ >= 0 && !closedByGame_) {
            if (next(m, std::chrono::duration<double>(end - Clock::now()).count())) closing |= typeOf(m) == 11;
        }
        return closing;
    }

private:
    void frame(uint8_t type, const Bytes& payload) {
        const Bytes bytes = dgEncodeMatchFrame(type, payload.data(), payload.size());
        size_t at = 0;
        while (fd_ >= 0 && at < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return;
            at += static_cast<size_t>(n);
        }
    }

    int fd_ = -1;
    DGMatchFrameReader reader_;
    Clock::time_point lastPing_ = Clock::now();
    bool closedByGame_ = false;
};

// Plays player 2 up to the start of play: the game leads, draws the
// sequence, names the spots and starts once both are ready.
bool playUntilPlay(Connection& c) {
    if (!c.waitFor(0, 30)) return false;
    c.send(le({0, 0}));
    if (!c.waitFor(3, 30)) return false;
    c.send(le({3}));
    c.drain(0.5);
    return true;
}

// Leads: answers the game's random with the highest one.
bool lead(Connection& c) {
    if (!c.waitFor(0, 30)) return false;
    c.send(le({0, 0xFFFFFFFFLL}));
    return true;
}

Bytes sequence(int first) {
    Bytes s = le({1, first});
    for (int i = 1; i < kDGBattleSequenceLength; ++i) {
        const Bytes w = le({i});
        s.insert(s.end(), w.begin(), w.end());
    }
    return s;
}

// Runs one case on its own connection; answers whether it went as it should.
bool runCase(uint16_t port, const std::string& name) {
    Connection c;
    if (!c.open(port)) return false;
    c.send(le({12}));
    bool closes = true;
    if (name == "short" || name == "long" || name == "unknown" || name == "disrupt" || name == "flood") {
        if (!playUntilPlay(c)) return false;
        if (name == "short") c.send({7, 0});
        if (name == "long") c.send(le({3, 0}));
        if (name == "unknown") c.send(le({9}));
        if (name == "disrupt") c.send(le({13, 7}));
        if (name == "flood") {
            for (int i = 0; i < 3000; ++i) c.send(le({6}));
            for (int i = 0; i < kDGBattleSequenceLength + 1; ++i) c.send(le({7}));
        }
    } else if (name == "sequence") {
        if (!lead(c)) return false;
        Bytes s = sequence(95);
        c.send(s);
    } else if (name == "spot") {
        if (!lead(c)) return false;
        c.send(sequence(0));
        c.send(le({4, 999, 0}));
    } else if (name == "ties") {
        // Every random of the game comes back as it went; the closing message ends the echo.
        bool closed = false;
        c.waitFor(11, 30, [&](const Bytes& m) {
            if (typeOf(m) == 0 && m.size() == 8) c.send(m);
            closed |= typeOf(m) == 11;
        });
        return closed;
    } else if (name == "outofstate") {
        closes = false;
        if (!c.waitFor(12, 30)) return false;
        c.send(le({7}));
        if (!playUntilPlay(c)) return false;
        c.send(le({0, 5}));
    } else {
        std::fprintf(stderr, "hostile: unknown case %s\n", name.c_str());
        return false;
    }
    const bool closing = c.drain(closes ? 15 : 1);
    return closing == closes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const long port = std::strtol(argv[1], nullptr, 10);
    if (port <= 0 || port > 65535) return 2;
    int failed = 0;
    for (int i = 2; i < argc; ++i) {
        const bool ok = runCase(static_cast<uint16_t>(port), argv[i]);
        std::fprintf(stderr, "hostile: %s %s\n", argv[i], ok ? "done" : "FAILED");
        failed += ok ? 0 : 1;
        // The game goes back to its two-player menu before it looks again.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return failed == 0 ? 0 : 1;
}
