// A program of the race tests that speaks the match transport itself: joins
// a copy of the game listening on the loopback, greets, sends race messages
// and reads the game's, keeping the match alive with pings while it waits.
#pragma once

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

namespace battle_peer_transport {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

inline Bytes le(std::initializer_list<int64_t> words) {
    Bytes out;
    for (int64_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(w) >> (8 * i)));
    return out;
}

// The message's type, -1 for one too short to have one.
inline int32_t typeOf(const Bytes& m) {
    return m.size() >= 4 ? static_cast<int32_t>(m[0] | m[1] << 8 | m[2] << 16 | static_cast<uint32_t>(m[3]) << 24) : -1;
}

class Connection {
public:
    ~Connection() { close(); }

    // Joins the game, trying again until it listens (30 s at most), and greets.
    bool open(uint16_t port, const std::string& playerID = "peer:hostile", const std::string& alias = "Hostile") {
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
        g.playerID = playerID;
        g.alias = alias;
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

    bool closedByGame() const { return closedByGame_; }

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

}  // namespace battle_peer_transport
