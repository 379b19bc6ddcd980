// A small HTTP server on 127.0.0.1 for tests of downloads. It listens on a
// port the system picks, serves each connection on a thread of its own and
// stops by itself when the object goes (every wait is bounded).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace owtest {

class HTTPServer {
public:
    enum class Kind {
        Normal,        // status, headers and body
        Stall,         // headers, then nothing until the client goes
        Huge,          // `size` bytes with their Content-Length
        HugeUnsized,   // `size` bytes, no Content-Length (ends on close)
        Held,          // a Normal answer once open() is called
    };
    struct Reply {
        Kind kind = Kind::Normal;
        int status = 200;
        std::string contentType = "application/octet-stream";
        std::string body;
        std::size_t size = 0;
    };

    HTTPServer();
    ~HTTPServer();
    HTTPServer(const HTTPServer&) = delete;
    HTTPServer& operator=(const HTTPServer&) = delete;

    bool ok() const { return listener_ >= 0; }
    int port() const { return port_; }
    // "http://127.0.0.1:<port><path>"
    std::string url(const std::string& path) const;

    // Unknown paths answer 404.
    void route(const std::string& path, Reply reply);
    // Lets the held answers go.
    void open();
    // Requests seen for a path (counted when the request line is read).
    int requestCount(const std::string& path);
    // The head (request line and headers) of the last request for a path.
    std::string lastRequestHead(const std::string& path);
    // Connections whose handling has finished.
    int finishedCount() const { return finished_.load(); }

private:
    void acceptLoop();
    void serve(int fd);
    bool waitForGate();

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> finished_{0};
    std::thread acceptThread_;
    std::mutex lock_;
    std::condition_variable gate_;
    bool open_ = false;
    std::map<std::string, Reply> routes_;
    std::map<std::string, int> counts_;
    std::map<std::string, std::string> heads_;
    std::vector<std::thread> connections_;
};

}  // namespace owtest
