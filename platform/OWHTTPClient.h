// HTTP GET requests over libcurl: the one place that speaks HTTP.
//
// Only http and https addresses with a host are fetched (redirections too,
// at most five). Every request has a time-out for the whole transfer and a
// cap on the size of the answer: a larger answer is refused before its bytes
// are kept (the announced length is checked first, then every piece before
// the buffer grows). Request headers whose name or value holds a line break
// or another control character are refused, so outside text cannot add a
// header of its own.
//
// Two ways to ask:
// - synchronously, on the calling thread (any thread): sendSynchronousRequest;
// - asynchronously: start() or get() on the main thread; the transfer runs on
//   one of the client's worker threads and exactly one callback runs on the
//   main thread (through the main run loop's task queue), unless the task is
//   cancelled first. A finished transfer calls the success callback with
//   whatever status the server answered (404 included); the failure callback
//   is for answers that never came whole: a refused address, a network error,
//   a time-out, an answer over the cap.
//
// A client that goes away (the shared one at process exit) stops its
// transfers and calls nothing back.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct OWHTTPRequest {
    std::string url;
    // Sent as "Name: value" lines.
    std::vector<std::pair<std::string, std::string>> headers;
    // Seconds the whole transfer may take, connection included (<= 0: the default).
    double timeoutInterval = 60;
    // The largest answer body accepted, in bytes.
    std::size_t maxBodyBytes = 16u << 20;
};

struct OWHTTPResponse {
    long statusCode = 0;
    std::string url;  // after redirections
    std::string contentType;
    std::string body;
};

enum class OWHTTPError {
    None,
    BadRequest,  // not an http or https address with a host, or a bad header
    TimedOut,
    TooLarge,
    Cancelled,
    Transfer,  // anything else the network or the server did
};

struct OWHTTPResult {
    OWHTTPError error = OWHTTPError::None;
    // Why it failed, for logs ("" on success).
    std::string errorText;
    // The status line arrived (statusCode != 0), even when the transfer failed later.
    bool haveResponse = false;
    OWHTTPResponse response;

    bool ok() const { return error == OWHTTPError::None; }
};

// One asynchronous request in flight.
class OWHTTPTask {
public:
    virtual ~OWHTTPTask() = default;
    // Main thread: no callback runs afterwards, and the transfer stops soon.
    virtual void cancel() = 0;
    // Called back or cancelled.
    virtual bool isFinished() const = 0;
};

class OWHTTPClient {
public:
    // Runs on the worker right after the transfer, with its result (for work
    // that should stay off the main thread, such as decoding a picture).
    using WorkerStep = std::function<void(OWHTTPResult& result)>;
    // Runs on the main thread.
    using Completion = std::function<void(OWHTTPResult& result)>;
    // A whole answer arrived: its status and body.
    using Success = std::function<void(long statusCode, const std::string& body)>;
    using Failure = std::function<void(const std::string& error)>;

    static constexpr double kDefaultTimeout = 60;
    static constexpr unsigned kDefaultWorkerCount = 4;

    // The process's client, made on first use.
    static OWHTTPClient& sharedClient();

    explicit OWHTTPClient(unsigned workerCount = kDefaultWorkerCount);
    ~OWHTTPClient();
    OWHTTPClient(const OWHTTPClient&) = delete;
    OWHTTPClient& operator=(const OWHTTPClient&) = delete;

    // Main thread. `workerStep` may be empty. The completion always runs on a
    // later pass of the main loop (never inside start), unless cancelled.
    std::shared_ptr<OWHTTPTask> start(OWHTTPRequest request, WorkerStep workerStep, Completion completion);
    // Main thread. An asynchronous GET with request headers.
    std::shared_ptr<OWHTTPTask> get(const std::string& url,
                                    std::vector<std::pair<std::string, std::string>> headers, Success success,
                                    Failure failure, double timeoutInterval = kDefaultTimeout);
    // The same for a request with its own time-out and size cap.
    std::shared_ptr<OWHTTPTask> get(OWHTTPRequest request, Success success, Failure failure);

    // Requests started and neither called back nor cancelled.
    std::size_t activeCount() const;

    // One GET on the calling thread. `stop`, when given, is polled during the
    // transfer: once it is true the transfer ends as Cancelled.
    static OWHTTPResult sendSynchronousRequest(const OWHTTPRequest& request,
                                               const std::atomic<bool>* stop = nullptr);

    // An http or https address with a host and no spaces or control characters.
    static bool isHTTPURL(const std::string& url);
    // Whether a header may be sent: a token name, a value without control characters.
    static bool isValidHeader(const std::string& name, const std::string& value);
    // "16 MiB", "512 KiB", "100 bytes".
    static std::string sizeText(std::size_t bytes);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};
