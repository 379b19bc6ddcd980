/*
 * Carries a two-player match over one TCP connection, driven by the main run loop. Each frame on
 * the wire is a 4-byte big-endian length (counting the type byte and the payload), then the type
 * byte, then the payload. DGMatchFrameReader cuts frames from the byte stream, and the greeting
 * functions build and check the first frame each side sends. DGMatchmaker finds the opponent by
 * listening, by connecting, or in auto mode by listening on localhost and joining when that port
 * is taken; it then hands the socket to DGSocketMatch and reports through finish() on a later
 * main-thread turn. DGSocketMatch waits in Greeting for the peer's greeting before it turns Open,
 * pings and judges silence on a repeating timer, and turns Closed on failure, telling its delegate
 * at most once.
 */
#include "DGMatchTransport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "OWSettings.h"

namespace {

// The length field that opens every frame is this many bytes.
constexpr std::size_t kHeader = 4;
// The length counts the type byte too, so the largest legal length is one more than the payload
// cap.
constexpr std::size_t kMaxFrameLength = 1 + kDGMatchMaxPayload;
// Bytes waiting to go out before a peer that does not read counts as gone.
constexpr std::size_t kMaxOutgoing = 256 * 1024;
// Every greeting payload opens with these four bytes; dgParseGreeting refuses a greeting without
// them.
constexpr char kMagic[4] = {'D', 'G', 'M', 'T'};

// Appends v big-endian: 261 becomes 00 00 01 05.
void putU32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// Visible ASCII only, from '!' to '~'. Spaces and bytes above 0x7e are refused.
bool printableId(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x21 || c > 0x7e) return false;
    return true;
}

// Refuses control bytes and DEL, but lets spaces and bytes of 0x80 and above (such as UTF-8)
// through.
bool cleanAlias(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

void log(const std::string& line) { std::fprintf(stderr, "match: %s\n", line.c_str()); }

bool setNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// inet_pton accepts only a dotted IPv4 address, not a host name; anything else gives false.
bool makeAddress(const std::string& address, uint16_t port, sockaddr_in& sa) {
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    return inet_pton(AF_INET, address.c_str(), &sa.sin_addr) == 1;
}

// Gives "?" when the peer's address cannot be read.
std::string describePeer(int fd) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return "?";
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(sa.sin_port));
}

OWRunLoop* loop() { return OWRunLoop::mainRunLoop(); }

// A function-local static shared by every match in the process. It keeps each greeted player's
// alias after that match ends.
std::map<std::string, std::string>& metPlayers() {
    static std::map<std::string, std::string> met;
    return met;
}

}  // namespace

// ---------------------------------------------------------------------------
// Wire format

std::vector<uint8_t> dgEncodeMatchFrame(uint8_t type, const uint8_t* payload, std::size_t length) {
    // A payload over the cap gives an empty vector, so queue() would then add nothing.
    if (length > kDGMatchMaxPayload) return {};
    std::vector<uint8_t> out;
    out.reserve(kHeader + 1 + length);
    // A 3-byte payload gives 00 00 00 04, the type and the 3 bytes: 8 bytes in all.
    putU32(out, static_cast<uint32_t>(length + 1));
    out.push_back(type);
    if (length) out.insert(out.end(), payload, payload + length);
    return out;
}

std::vector<uint8_t> dgEncodeGreeting(const DGMatchGreeting& g) {
    // The payload holds the mark, then a big-endian 16-bit version, a length byte and the player
    // id, and a length byte and the alias.
    std::vector<uint8_t> p(kMagic, kMagic + 4);
    p.push_back(static_cast<uint8_t>(g.version >> 8));
    p.push_back(static_cast<uint8_t>(g.version));
    // Trimmed to their caps before each length is written as a single byte.
    const std::string id = g.playerID.substr(0, kDGMatchMaxIdentifier);
    const std::string alias = g.alias.substr(0, kDGMatchMaxAlias);
    p.push_back(static_cast<uint8_t>(id.size()));
    p.insert(p.end(), id.begin(), id.end());
    p.push_back(static_cast<uint8_t>(alias.size()));
    p.insert(p.end(), alias.begin(), alias.end());
    return p;
}

bool dgParseGreeting(const std::vector<uint8_t>& p, DGMatchGreeting& out, std::string* error) {
    auto bad = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // Eight bytes is the least that holds the mark, the version and both length bytes.
    if (p.size() < 8) return bad("greeting too short");
    if (std::memcmp(p.data(), kMagic, 4) != 0) return bad("greeting without its mark");
    const uint16_t version = static_cast<uint16_t>((p[4] << 8) | p[5]);
    std::size_t at = 6;
    const std::size_t idLen = p[at++];
    // An empty player id is refused; the alias may be empty.
    if (idLen == 0 || idLen > kDGMatchMaxIdentifier) return bad("greeting with a player id of " + std::to_string(idLen) + " bytes");
    // The + 1 keeps room for the alias's length byte.
    if (p.size() < at + idLen + 1) return bad("greeting cut short");
    std::string id(p.begin() + static_cast<std::ptrdiff_t>(at), p.begin() + static_cast<std::ptrdiff_t>(at + idLen));
    at += idLen;
    const std::size_t aliasLen = p[at++];
    if (aliasLen > kDGMatchMaxAlias) return bad("greeting with a name of " + std::to_string(aliasLen) + " bytes");
    // The length must match exactly, so trailing bytes are refused as well.
    if (p.size() != at + aliasLen) return bad("greeting of the wrong length");
    std::string alias(p.begin() + static_cast<std::ptrdiff_t>(at), p.end());
    if (!printableId(id)) return bad("greeting with an unprintable player id");
    if (!cleanAlias(alias)) return bad("greeting with control bytes in the name");
    // out is written only once every check has passed.
    out.version = version;
    out.playerID = std::move(id);
    out.alias = std::move(alias);
    return true;
}

void DGMatchFrameReader::feed(const uint8_t* bytes, std::size_t length) {
    // Once failed, the reader ignores all further bytes.
    if (failed_ || length == 0) return;
    // When everything buffered has been consumed, the buffer starts over rather than appending
    // behind dead bytes.
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes, bytes + length);
}

DGMatchFrameReader::Status DGMatchFrameReader::next(DGMatchFrame& frame, std::string* error) {
    if (failed_) return Status::Error;
    const std::size_t have = buffer_.size() - start_;
    if (have < kHeader) return Status::NeedMore;
    const uint8_t* h = buffer_.data() + start_;
    // Big-endian, as putU32 writes it.
    const uint32_t length = (uint32_t(h[0]) << 24) | (uint32_t(h[1]) << 16) | (uint32_t(h[2]) << 8) | h[3];
    // A length of zero leaves no room for the type byte. An oversized length is refused as soon as
    // its header arrives, and the reader stays failed.
    if (length == 0 || length > kMaxFrameLength) {
        failed_ = true;
        if (error) {
            *error = length == 0 ? "empty frame"
                                 : "frame of " + std::to_string(length - 1) + " bytes over the " +
                                       std::to_string(kDGMatchMaxPayload) + "-byte cap";
        }
        buffer_.clear();
        start_ = 0;
        return Status::Error;
    }
    // The whole frame must be buffered before it is handed out.
    if (have < kHeader + length) return Status::NeedMore;
    frame.type = h[kHeader];
    frame.payload.assign(h + kHeader + 1, h + kHeader + length);
    // Consumed frames are skipped by moving start_, not by erasing them one at a time.
    start_ += kHeader + length;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > 4096) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    return Status::Frame;
}

DGMatchEndpointConfig DGMatchEndpointConfig::fromSettings() {
    DGMatchEndpointConfig c;
    const std::string role = OWSettings::string(kDGSettingMatchRole, "auto");
    if (role == "host") {
        c.role = Role::Host;
    } else if (role == "join") {
        c.role = Role::Join;
    } else {
        if (role != "auto") log("unknown " + std::string(kDGSettingMatchRole) + " \"" + role + "\", using auto");
        c.role = Role::Auto;
    }
    if (c.role != Role::Auto) c.address = OWSettings::string(kDGSettingMatchAddress, c.address);
    const std::string port = OWSettings::string(kDGSettingMatchPort, "");
    if (!port.empty()) {
        char* end = nullptr;
        long p = std::strtol(port.c_str(), &end, 10);
        // "8080x" fails the end check, and 0 and 65536 fail the range, so each is logged and the
        // default port stays.
        if (end && *end == 0 && p > 0 && p < 65536) c.port = static_cast<uint16_t>(p);
        else log("ignoring " + std::string(kDGSettingMatchPort) + " \"" + port + "\"");
    }
    const std::string timeout = OWSettings::string(kDGSettingMatchTimeout, "");
    if (!timeout.empty()) {
        char* end = nullptr;
        double t = std::strtod(timeout.c_str(), &end);
        // Only a whole number string between 0.05 and 600 seconds replaces the default.
        if (end && *end == 0 && t >= 0.05 && t <= 600) c.timeout = t;
        else log("ignoring " + std::string(kDGSettingMatchTimeout) + " \"" + timeout + "\"");
    }
    return c;
}

// ---------------------------------------------------------------------------
// DGSocketMatch

DGSocketMatch* DGSocketMatch::matchWithSocket(int fd, const DGMatchGreeting& local, double timeout,
                                              const std::string& peerAddress) {
    auto* m = new DGSocketMatch;
    m->fd_ = fd;
    m->local_ = local;
    m->timeout_ = timeout;
    m->peerAddress_ = peerAddress;
    // All three clocks start now, so the first tick finds no silence.
    m->connectedAt_ = m->lastHeard_ = m->lastSent_ = loop()->now();
    int one = 1;
    // Turns off Nagle's delay, so small frames go out at once.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The callbacks hold no reference: the match removes them before it goes.
    m->watch_ = loop()->watchFileDescriptor(fd, POLLIN, [m](short revents) { m->onReady(revents); });
    // Fires every quarter of the time-out, but no faster than every 0.02 s: a 10 s time-out ticks
    // every 2.5 s.
    m->timer_ = loop()->scheduleTimer(std::max(0.02, timeout / 4), true, [m] { m->tick(); });
    const std::vector<uint8_t> greeting = dgEncodeGreeting(local);
    // Queued before anything else, so the greeting is the first frame the peer receives.
    m->queue(DGMatchFrameGreeting, greeting.data(), greeting.size());
    return owAutorelease(m);
}

DGSocketMatch::~DGSocketMatch() { closeSocket(); }

const std::map<std::string, std::string>& DGSocketMatch::playersMet() { return metPlayers(); }

std::vector<std::string> DGSocketMatch::playerIDs() const {
    // The peer is listed only while Open; during the greeting and after closing there is none.
    if (state_ == State::Open) return {peer_.playerID};
    return {};
}

bool DGSocketMatch::sendDataToAllPlayers(const std::vector<uint8_t>& data, GKMatchSendDataMode mode, GKError** error) {
    auto refuse = [error](int32_t code, const std::string& text) {
        // The error handed back is retained.
        if (error) *error = owRetain(GKError::errorWithCode(code, text));
        return false;
    };
    if (state_ != State::Open) return refuse(GKErrorCommunicationsFailure, "The match is not connected.");
    if (data.size() > kDGMatchMaxPayload)
        return refuse(GKErrorInvalidParameter, "Match data is limited to " + std::to_string(kDGMatchMaxPayload) + " bytes.");
    // New data is refused while more than 256 KiB still waits to go out.
    if (out_.size() > kMaxOutgoing) return refuse(GKErrorCommunicationsFailure, "The other player is not reading.");
    // Both modes travel the same TCP stream and differ only in frame type.
    queue(mode == GKMatchSendDataUnreliable ? DGMatchFrameUnreliable : DGMatchFrameData, data.data(), data.size());
    return true;
}

void DGSocketMatch::disconnect() {
    if (state_ == State::Closed) return;
    if (fd_ >= 0) {
        queue(DGMatchFrameBye, nullptr, 0);  // best effort; nothing waits for it
    }
    // Marked Closed before closeSocket(), so fail() and the read paths ignore the match from here
    // on.
    state_ = State::Closed;
    closeSocket();
}

void DGSocketMatch::closeSocket() {
    // Safe to repeat: each handle is released once and zeroed.
    if (watch_) loop()->unwatchFileDescriptor(watch_);
    watch_ = 0;
    if (timer_) loop()->invalidateTimer(timer_);
    timer_ = 0;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // Anything still queued is dropped along with the socket.
    out_.clear();
}

void DGSocketMatch::queue(uint8_t type, const uint8_t* payload, std::size_t length) {
    std::vector<uint8_t> frame = dgEncodeMatchFrame(type, payload, length);
    out_.insert(out_.end(), frame.begin(), frame.end());
    // Counts as sent from the moment it is queued, even if bytes wait in out_.
    lastSent_ = loop()->now();
    flush();
}

bool DGSocketMatch::flush() {
    while (!out_.empty() && fd_ >= 0) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
        ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL);
        if (n > 0) {
            // Partial sends remove only what went, and the loop tries again with the rest.
            out_.erase(out_.begin(), out_.begin() + n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        return false;  // the read side reports the broken connection
    }
    // POLLOUT is watched only while bytes wait, so a writable socket does not wake the loop for
    // nothing.
    if (watch_) loop()->setWatchedEvents(watch_, static_cast<short>(POLLIN | (out_.empty() ? 0 : POLLOUT)));
    return true;
}

void DGSocketMatch::onReady(short revents) {
    // Delegate calls made while reading may release the match, so a reference is held for the
    // whole pass.
    OWRef<DGSocketMatch> keep(this);
    if (revents & POLLOUT) flush();
    if (state_ == State::Closed) return;
    // Hang-ups and errors go through the read, where recv reports them as 0 or an error.
    if (revents & (POLLIN | POLLHUP | POLLERR)) readAvailable();
}

bool DGSocketMatch::hasUnreadData() const {
    if (state_ == State::Closed || fd_ < 0) return false;
    // Bytes already buffered in the reader count as unread.
    if (reader_.buffered() > 0) return true;
    uint8_t next = 0;
    // Peeks at one byte without blocking or consuming it.
    return ::recv(fd_, &next, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

void DGSocketMatch::readAvailable() {
    uint8_t buf[4096];
    // A bounded number of reads per pass keeps one busy peer from holding the loop.
    for (int round = 0; round < 16 && state_ != State::Closed; ++round) {
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // A read of zero bytes means the peer shut the connection down in order.
        if (n == 0) {
            fail(Failure::PeerGone, "the other player closed the connection");
            return;
        }
        if (n < 0) {
            fail(Failure::PeerGone, std::string("connection lost (") + std::strerror(errno) + ")");
            return;
        }
        // Any bytes at all count as hearing from the peer, pings included.
        lastHeard_ = loop()->now();
        reader_.feed(buf, static_cast<std::size_t>(n));
        DGMatchFrame frame;
        std::string error;
        for (;;) {
            auto status = reader_.next(frame, &error);
            if (status == DGMatchFrameReader::Status::NeedMore) break;
            if (status == DGMatchFrameReader::Status::Error) {
                // Errors during the greeting are labelled as such.
                fail(Failure::Protocol, state_ == State::Greeting ? "bad greeting: " + error : error);
                return;
            }
            handleFrame(frame);
            // A frame may close the match (a bye, or a delegate that disconnects); no further
            // frames are handed out after that.
            if (state_ == State::Closed) return;
        }
    }
}

void DGSocketMatch::handleFrame(DGMatchFrame& frame) {
    // The first frame must be a valid greeting of exactly this protocol's version.
    if (state_ == State::Greeting) {
        if (frame.type != DGMatchFrameGreeting) {
            fail(Failure::Protocol, "bad greeting: first frame of type " + std::to_string(frame.type));
            return;
        }
        DGMatchGreeting g;
        std::string error;
        if (!dgParseGreeting(frame.payload, g, &error)) {
            fail(Failure::Protocol, "bad greeting: " + error);
            return;
        }
        if (g.version != kDGMatchProtocolVersion) {
            fail(Failure::Protocol, "wrong version " + std::to_string(g.version) + " (this copy speaks " +
                                        std::to_string(kDGMatchProtocolVersion) + ")");
            return;
        }
        peer_ = std::move(g);
        state_ = State::Open;
        // Remembers the alias for playersMet().
        metPlayers()[peer_.playerID] = peer_.alias;
        log("connected to " + peer_.playerID + " at " + peerAddress_);
        if (GKMatchDelegate* d = delegate()) d->matchPlayerDidChangeState(this, peer_.playerID, GKPlayerStateConnected);
        return;
    }
    switch (frame.type) {
        case DGMatchFrameData:
        case DGMatchFrameUnreliable:
            // Both data types reach the delegate the same way.
            if (GKMatchDelegate* d = delegate()) d->matchDidReceiveData(this, frame.payload, peer_.playerID);
            break;
        // A ping needs nothing more; reading it already refreshed lastHeard_.
        case DGMatchFramePing: break;
        case DGMatchFrameBye: fail(Failure::PeerGone, "the other player left"); break;
        case DGMatchFrameGreeting: fail(Failure::Protocol, "a second greeting"); break;
        default: fail(Failure::Protocol, "unknown frame type " + std::to_string(frame.type)); break;
    }
}

void DGSocketMatch::tick() {
    // fail() calls the delegate, which may release the match.
    OWRef<DGSocketMatch> keep(this);
    if (state_ == State::Closed) return;
    const double now = loop()->now();
    // Bytes waiting unread are news from the other player: after a long stall
    // of the main thread this timer comes before the socket is served (later
    // in the same pass), with the keep-alives or the greeting waiting. They
    // are read there, once the match has someone to hand its frames to;
    // silence is judged only when nothing waits.
    uint8_t next = 0;
    if (::recv(fd_, &next, 1, MSG_PEEK | MSG_DONTWAIT) > 0) {
        lastHeard_ = now;
        return;
    }
    // The whole greeting must arrive within the time-out of the connection,
    // however the bytes trickle in; after it, silence is what counts.
    if (state_ == State::Greeting && now - connectedAt_ > timeout_) {
        fail(Failure::Protocol, "no greeting within the time-out");
        return;
    }
    // Once the greeting is done, a full time-out of silence ends the match.
    if (now - lastHeard_ > timeout_) {
        fail(Failure::PeerGone, "the other player went silent");
        return;
    }
    // A ping goes out only when nothing has been sent for a quarter of the time-out, at most one
    // per tick.
    if (state_ == State::Open && now - lastSent_ >= timeout_ / 4) queue(DGMatchFramePing, nullptr, 0);
}

void DGSocketMatch::fail(Failure kind, const std::string& reason) {
    // Only the first failure counts; later ones find the match Closed.
    if (state_ == State::Closed) return;
    OWRef<DGSocketMatch> keep(this);
    // Read before the state changes; it decides which of the three delegate calls is made.
    const bool wasOpen = state_ == State::Open;
    closeReason_ = reason;
    log("closed the match with " + (peer_.playerID.empty() ? peerAddress_ : peer_.playerID) + ": " + reason);
    state_ = State::Closed;
    // The socket closes before the delegate hears, so the delegate sees a match that is already
    // Closed.
    closeSocket();
    GKMatchDelegate* d = delegate();
    if (!d) return;
    // A match that never opened failed to connect. An open one whose peer left is reported
    // disconnected, and any other failure fails the match.
    if (!wasOpen) {
        d->matchConnectionWithPlayerFailed(this, peer_.playerID,
                                           GKError::errorWithCode(GKErrorCommunicationsFailure, "Could not connect: " + reason + "."));
    } else if (kind == Failure::PeerGone) {
        d->matchPlayerDidChangeState(this, peer_.playerID, GKPlayerStateDisconnected);
    } else {
        d->matchDidFailWithError(this, GKError::errorWithCode(GKErrorCommunicationsFailure, "The match failed: " + reason + "."));
    }
}

// ---------------------------------------------------------------------------
// DGMatchmaker

DGMatchmaker::~DGMatchmaker() { closeSearch(); }

void DGMatchmaker::closeSearch() {
    if (watch_) loop()->unwatchFileDescriptor(watch_);
    watch_ = 0;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    listening_ = false;
    // Clearing the port as well leaves no record of the old listener.
    boundPort_ = 0;
}

namespace {
// A non-blocking TCP socket and the address it is for; -1 (and the reason in `err`) when either cannot be had.
int openSocket(const std::string& address, uint16_t port, sockaddr_in& sa, int* err) {
    // A bad address is reported as EINVAL.
    if (!makeAddress(address, port, sa)) {
        *err = EINVAL;
        return -1;
    }
    // Non-blocking from the start, so connect() returns at once and accept4 never waits.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) *err = errno;
    return fd;
}
}  // namespace

bool DGMatchmaker::listen(const std::string& address, uint16_t port, int* err) {
    sockaddr_in sa;
    const int fd = openSocket(address, port, sa, err);
    if (fd < 0) return false;
    int one = 1;
    // Lets the port be bound again straight after an earlier match's sockets close.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 4) != 0) {
        *err = errno;
        ::close(fd);
        return false;
    }
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    // Reads the port actually bound, which the system picks when port is 0.
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    boundPort_ = ntohs(bound.sin_port);
    fd_ = fd;
    listening_ = true;
    watch_ = loop()->watchFileDescriptor(fd, POLLIN, [this](short revents) { onReady(revents); });
    log("waiting for the other player on " + address + ":" + std::to_string(boundPort_));
    return true;
}

bool DGMatchmaker::connect(const std::string& address, uint16_t port, int* err) {
    sockaddr_in sa;
    const int fd = openSocket(address, port, sa, err);
    if (fd < 0) return false;
    // EINPROGRESS is the expected answer for a non-blocking connect; the result shows up as
    // POLLOUT in onReady().
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 && errno != EINPROGRESS) {
        *err = errno;
        ::close(fd);
        return false;
    }
    fd_ = fd;
    listening_ = false;
    // Writability signals that the connect has finished, whether it succeeded or failed.
    watch_ = loop()->watchFileDescriptor(fd, POLLOUT, [this](short revents) { onReady(revents); });
    log("joining the other player at " + address + ":" + std::to_string(port));
    return true;
}

void DGMatchmaker::find(const DGMatchEndpointConfig& config, const DGMatchGreeting& local, Found found) {
    // Starting a search closes any earlier one.
    closeSearch();
    config_ = config;
    local_ = local;
    found_ = std::move(found);
    // With three attempts, auto mode retries at most twice after a failed connect, since the count
    // is decremented before it is tested.
    attemptsLeft_ = 3;
    int err = 0;
    bool ok = false;
    switch (config.role) {
        case DGMatchEndpointConfig::Role::Host: ok = listen(config.address, config.port, &err); break;
        case DGMatchEndpointConfig::Role::Join: ok = connect(config.address, config.port, &err); break;
        case DGMatchEndpointConfig::Role::Auto:
            // The first copy to ask listens; when the port is taken another copy waits there.
            ok = listen("127.0.0.1", config.port, &err);
            // The port being taken means another copy is already listening there, so this one
            // joins it.
            if (!ok && err == EADDRINUSE) ok = connect("127.0.0.1", config.port, &err);
            break;
    }
    if (!ok) {
        // The failure too is reported through finish(), on a later main-thread turn.
        finish(nullptr, GKError::errorWithCode(GKErrorCommunicationsFailure,
                                               std::string("Could not look for a player: ") + std::strerror(err) + "."));
    }
}

void DGMatchmaker::cancel() {
    closeSearch();
    // Drops the callback, so readiness after the cancel reports nothing.
    found_ = nullptr;
}

void DGMatchmaker::finish(GKMatch* match, GKError* error) {
    // The callback is moved out, so a search reports at most once.
    Found found = std::move(found_);
    found_ = nullptr;
    // The match and error are held by the posted closure until it runs.
    OWRef<GKMatch> keepMatch(match);
    OWRef<GKError> keepError(error);
    if (found) {
        // Never inside the call that started the search.
        owPerformOnMainThread([found, keepMatch, keepError] { found(keepMatch.get(), keepError.get()); });
    }
}

void DGMatchmaker::onReady(short revents) {
    if (fd_ < 0) return;
    if (listening_) {
        // The accepted socket is made non-blocking as it is created.
        int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;  // spurious wake-up or a connection that went away
        const std::string peer = describePeer(fd);
        closeSearch();       // one opponent: later connections are refused
        // Once accepted, the socket belongs to the match.
        finish(DGSocketMatch::matchWithSocket(fd, local_, config_.timeout, peer), nullptr);
        return;
    }
    int soError = 0;
    socklen_t len = sizeof soError;
    // SO_ERROR carries the outcome of the non-blocking connect.
    getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soError, &len);
    if (soError == 0 && (revents & POLLOUT)) {
        // The socket is handed to the match; fd_ is cleared first so that closeSearch() cannot
        // close it.
        int fd = fd_;
        if (watch_) loop()->unwatchFileDescriptor(watch_);
        watch_ = 0;
        fd_ = -1;
        setNonBlocking(fd);
        finish(DGSocketMatch::matchWithSocket(fd, local_, config_.timeout, describePeer(fd)), nullptr);
        return;
    }
    closeSearch();
    // On one machine the listener may have just gone: try to listen (or join) again.
    if (config_.role == DGMatchEndpointConfig::Role::Auto && --attemptsLeft_ > 0) {
        int err = 0;
        bool ok = listen("127.0.0.1", config_.port, &err);
        if (!ok && err == EADDRINUSE) ok = connect("127.0.0.1", config_.port, &err);
        if (ok) return;
        // The retry's own error becomes the reason reported below.
        soError = err;
    }
    // With no error recorded, the reason given is "connection refused".
    finish(nullptr, GKError::errorWithCode(GKErrorCommunicationsFailure,
                                           std::string("Could not reach the other player: ") +
                                               std::strerror(soError ? soError : ECONNREFUSED) + "."));
}
