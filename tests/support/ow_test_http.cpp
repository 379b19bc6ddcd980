/*
 * Runs an HTTP server on the loopback address for download tests. The constructor binds a port the
 * system picks and starts the accept thread. That thread polls every 20 ms and gives each
 * connection a thread running serve(), and finished_ counts connections once they are closed.
 * serve() reads the request head, records its count and head, and picks the route or a 404 while
 * holding lock_. It then writes the answer its Kind asks for; Held answers wait on the gate that
 * open() opens. lock_ guards open_, the three maps and connections_.
 */
#include "ow_test_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace owtest {

namespace {

// Upper bound of any wait of the server (a test that forgets to open the
// gate or a client that never goes still ends).
constexpr int kMaxWaitMs = 20000;

// send may write only part of the data, so it loops until all is out; MSG_NOSIGNAL turns a peer
// that has hung up into an error instead of SIGPIPE.
bool sendAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t sent = ::send(fd, data, n, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        n -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Only three codes have their own phrase; any other status line carries "Status" after its number.
const char* reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

}  // namespace

HTTPServer::HTTPServer() {
    // SOCK_CLOEXEC keeps the socket out of processes the test starts.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return;
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname reads it back into addr.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(listener_);
        // With listener_ at -1, ok() answers false and no thread is started.
        listener_ = -1;
        return;
    }
    port_ = ntohs(addr.sin_port);
    // Started last, once port_ and listener_ hold their final values.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

HTTPServer::~HTTPServer() {
    // stopping_ ends every loop within about 20 ms; open() wakes held answers, which then send
    // nothing because waitForGate sees stopping_.
    stopping_ = true;
    open();
    // The accept thread is joined first, so connections_ no longer grows while it is walked.
    if (acceptThread_.joinable()) acceptThread_.join();
    for (std::thread& t : connections_)
        if (t.joinable()) t.join();
    if (listener_ >= 0) ::close(listener_);
}

std::string HTTPServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void HTTPServer::route(const std::string& path, Reply reply) {
    std::lock_guard<std::mutex> guard(lock_);
    // A later route for the same path replaces the earlier one.
    routes_[path] = std::move(reply);
}

void HTTPServer::open() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        open_ = true;
    }
    // Notified after the lock is let go, so woken waiters can take it at once.
    gate_.notify_all();
}

int HTTPServer::requestCount(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = counts_.find(path);
    return it == counts_.end() ? 0 : it->second;
}

std::string HTTPServer::lastRequestHead(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = heads_.find(path);
    return it == heads_.end() ? std::string() : it->second;
}

void HTTPServer::acceptLoop() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        // The 20 ms poll means stopping_ is checked again at least that often.
        if (::poll(&p, 1, 20) <= 0) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> guard(lock_);
        connections_.emplace_back([this, fd] {
            serve(fd);
            ::close(fd);
            // Counted after close, so finishedCount() includes only connections already closed
            // here.
            finished_.fetch_add(1);
        });
    }
}

bool HTTPServer::waitForGate() {
    std::unique_lock<std::mutex> guard(lock_);
    // True only when the gate opened within kMaxWaitMs and the server is not stopping.
    return gate_.wait_for(guard, std::chrono::milliseconds(kMaxWaitMs), [this] { return open_; }) && !stopping_;
}

void HTTPServer::serve(int fd) {
    // The request head, at most 16 KiB.
    std::string head;
    char buf[4096];
    // Bounds the read of a client that sends slowly or not at all.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMaxWaitMs);
    // Stops at the blank line ending the head, or once 16 KiB or more has come.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
        if (stopping_ || std::chrono::steady_clock::now() > deadline) return;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        head.append(buf, static_cast<std::size_t>(n));
    }
    // The path is the text between the first two spaces, so "GET /a.png HTTP/1.1" gives "/a.png";
    // a query string stays part of it and must match a route exactly.
    const std::size_t sp1 = head.find(' ');
    const std::size_t sp2 = sp1 == std::string::npos ? std::string::npos : head.find(' ', sp1 + 1);
    if (sp2 == std::string::npos) return;
    const std::string path = head.substr(sp1 + 1, sp2 - sp1 - 1);

    Reply reply;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Counted before any answer is sent, unknown paths included.
        ++counts_[path];
        // Cut at the blank line, so any body bytes read with the head are left out.
        heads_[path] = head.substr(0, head.find("\r\n\r\n"));
        auto it = routes_.find(path);
        if (it != routes_.end()) {
            // Copied under the lock, so a later route() does not change this connection's answer.
            reply = it->second;
        } else {
            reply.status = 404;
            reply.contentType = "text/plain";
            reply.body = "not here\n";
        }
    }
    if (reply.kind == Kind::Held && !waitForGate()) return;

    // Connection: close, since each connection serves one request.
    std::string headers = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n" +
                          "Content-Type: " + reply.contentType + "\r\nConnection: close\r\n";
    switch (reply.kind) {
        case Kind::Normal:
        case Kind::Held:
            headers += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n";
            if (sendAll(fd, headers.data(), headers.size())) sendAll(fd, reply.body.data(), reply.body.size());
            break;
        case Kind::Stall: {
            // Promises 1000 bytes and sends none; the loop only drains input until the client
            // closes, the time runs out or the server stops.
            headers += "Content-Length: 1000\r\n\r\n";
            if (!sendAll(fd, headers.data(), headers.size())) return;
            // Nothing more until the client hangs up.
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMaxWaitMs);
            while (!stopping_ && std::chrono::steady_clock::now() < end) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 20) > 0) {
                    if (::recv(fd, buf, sizeof buf, 0) <= 0) return;
                }
            }
            break;
        }
        case Kind::Huge:
        case Kind::HugeUnsized: {
            // Without Content-Length, the end of the stream marks the end of the body.
            if (reply.kind == Kind::Huge) headers += "Content-Length: " + std::to_string(reply.size) + "\r\n";
            headers += "\r\n";
            if (!sendAll(fd, headers.data(), headers.size())) return;
            std::vector<char> chunk(65536, 'x');
            // For example, size 200000 goes as 65536, 65536, 65536 and 3392 bytes.
            std::size_t left = reply.size;
            while (left > 0 && !stopping_) {
                const std::size_t n = std::min(left, chunk.size());
                if (!sendAll(fd, chunk.data(), n)) return;
                left -= n;
            }
            break;
        }
    }
    ::shutdown(fd, SHUT_WR);
}

}  // namespace owtest
