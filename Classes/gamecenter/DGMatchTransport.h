// Two-player matches between two running copies of the game, with no server:
// one copy listens, the other connects, over TCP.
//
// Wire format. Every frame is
//     u32 length (big-endian) | u8 type | payload (length - 1 bytes)
// with 1 <= length <= 1 + kDGMatchMaxPayload. Types: 'G' greeting, 'D'
// reliable data, 'U' unreliable data (delivered the same way over TCP), 'P'
// keep-alive, 'B' goodbye. The first frame each side sends is its greeting:
//     "DGMT" | u16 version (big-endian) | u8 n | player id (n bytes, 1..64,
//     printable ASCII) | u8 m | display name (m bytes, 0..64, no control bytes)
// and nothing else is accepted before it. A frame over the cap, a bad or
// missing greeting, a wrong version or an unknown type closes the match.
//
// Sockets are non-blocking and served from the main run loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DGGameService.h"
#include "OWRunLoop.h"

inline constexpr std::size_t kDGMatchMaxPayload = 1024;
inline constexpr uint16_t kDGMatchProtocolVersion = 1;
inline constexpr std::size_t kDGMatchMaxIdentifier = 64;
inline constexpr std::size_t kDGMatchMaxAlias = 64;

enum DGMatchFrameType : uint8_t {
    DGMatchFrameGreeting = 'G',
    DGMatchFrameData = 'D',
    DGMatchFrameUnreliable = 'U',
    DGMatchFramePing = 'P',
    DGMatchFrameBye = 'B',
};

struct DGMatchGreeting {
    uint16_t version = kDGMatchProtocolVersion;
    std::string playerID;
    std::string alias;
};

struct DGMatchFrame {
    uint8_t type = 0;
    std::vector<uint8_t> payload;
};

// Encodes one frame; empty when the payload is over the cap.
std::vector<uint8_t> dgEncodeMatchFrame(uint8_t type, const uint8_t* payload, std::size_t length);
std::vector<uint8_t> dgEncodeGreeting(const DGMatchGreeting& greeting);
// Parses a greeting payload (any version); false and the reason when it is malformed.
bool dgParseGreeting(const std::vector<uint8_t>& payload, DGMatchGreeting& out, std::string* error);

// Splits a byte stream into frames. Holds at most one frame's bytes beyond
// what has been fed; a length over the cap is an error as soon as its four
// bytes are in, before anything is kept for it.
class DGMatchFrameReader {
public:
    enum class Status { NeedMore, Frame, Error };
    void feed(const uint8_t* bytes, std::size_t length);
    // The next whole frame, if any.
    Status next(DGMatchFrame& frame, std::string* error);
    std::size_t buffered() const { return buffer_.size() - start_; }

private:
    std::vector<uint8_t> buffer_;
    std::size_t start_ = 0;
    bool failed_ = false;
};

// Where and how to look for the other player.
struct DGMatchEndpointConfig {
    enum class Role { Auto, Host, Join };
    Role role = Role::Auto;
    std::string address = "127.0.0.1";  // host: the address to listen on; join: the host's address
    uint16_t port = 47321;
    double timeout = 10.0;               // seconds of silence, or from the connection to the whole greeting, before giving up

    // From the settings DG_MATCH_ROLE ("auto", "host", "join"), DG_MATCH_ADDRESS,
    // DG_MATCH_PORT and DG_MATCH_TIMEOUT. Auto always uses the loopback address.
    static DGMatchEndpointConfig fromSettings();
};
inline constexpr const char* kDGSettingMatchRole = "DG_MATCH_ROLE";
inline constexpr const char* kDGSettingMatchAddress = "DG_MATCH_ADDRESS";
inline constexpr const char* kDGSettingMatchPort = "DG_MATCH_PORT";
inline constexpr const char* kDGSettingMatchTimeout = "DG_MATCH_TIMEOUT";

// A match over one TCP connection. Made by DGMatchmaker once the connection
// is up; the other player counts as connected when its greeting arrives.
class DGSocketMatch : public GKMatch {
public:
    // Takes over the connected socket and sends the greeting at once.
    static DGSocketMatch* matchWithSocket(int fd, const DGMatchGreeting& local, double timeout,
                                          const std::string& peerAddress);
    ~DGSocketMatch() override;
    std::string className() const override { return "DGSocketMatch"; }

    uint32_t expectedPlayerCount() const override { return state_ == State::Open ? 0 : 1; }
    std::vector<std::string> playerIDs() const override;
    bool sendDataToAllPlayers(const std::vector<uint8_t>& data, GKMatchSendDataMode mode,
                              GKError** error = nullptr) override;
    void disconnect() override;
    bool hasUnreadData() const override;

    bool isOpen() const { return state_ == State::Open; }
    bool isClosed() const { return state_ == State::Closed; }
    const DGMatchGreeting& peer() const { return peer_; }
    // What closed the match ("" while open or after disconnect()).
    const std::string& closeReason() const { return closeReason_; }
    // Identifier to display name of every player greeted in this run.
    static const std::map<std::string, std::string>& playersMet();

private:
    enum class State { Greeting, Open, Closed };
    enum class Failure { PeerGone, Protocol };

    void onReady(short revents);
    void readAvailable();
    void handleFrame(DGMatchFrame& frame);
    bool flush();
    void queue(uint8_t type, const uint8_t* payload, std::size_t length);
    void tick();
    void fail(Failure kind, const std::string& reason);
    void closeSocket();

    int fd_ = -1;
    OWRunLoop::WatchId watch_ = 0;
    OWRunLoop::TimerId timer_ = 0;
    State state_ = State::Greeting;
    DGMatchGreeting local_;
    DGMatchGreeting peer_;
    std::string peerAddress_;
    DGMatchFrameReader reader_;
    std::vector<uint8_t> out_;
    double timeout_ = 10.0;
    double connectedAt_ = 0;
    double lastHeard_ = 0;
    double lastSent_ = 0;
    std::string closeReason_;
};

// Finds the other copy: listens, or connects, per the endpoint config. One
// search at a time.
class DGMatchmaker {
public:
    using Found = std::function<void(GKMatch* match, GKError* error)>;
    ~DGMatchmaker();
    // `local` is what this side says in its greeting.
    void find(const DGMatchEndpointConfig& config, const DGMatchGreeting& local, Found found);
    void cancel();
    bool isSearching() const { return fd_ >= 0; }
    // The port a listening search is bound to (0 when not listening).
    uint16_t listeningPort() const { return listening_ ? boundPort_ : 0; }
    bool isListening() const { return listening_; }

private:
    bool listen(const std::string& address, uint16_t port, int* err);
    bool connect(const std::string& address, uint16_t port, int* err);
    void onReady(short revents);
    void finish(GKMatch* match, GKError* error);
    void closeSearch();

    DGMatchEndpointConfig config_;
    DGMatchGreeting local_;
    Found found_;
    int fd_ = -1;
    bool listening_ = false;
    uint16_t boundPort_ = 0;
    int attemptsLeft_ = 0;
    OWRunLoop::WatchId watch_ = 0;
};
