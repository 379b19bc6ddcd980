/*
 * Sends HTTP GET requests through libcurl, which is loaded on the first transfer. transfer()
 * checks a request, runs one blocking transfer with limits on time, size and redirects, and turns
 * the result into an OWHTTPResult. sendSynchronousRequest runs it on the caller's thread; start()
 * queues a Job for worker threads, which run the transfer and an optional worker step, then post
 * the result to the main thread, where deliver() calls the completion. A Job's finished flag
 * decides between delivery and cancel(), so one of them ends the job and the shared in-flight
 * count drops once.
 */
#include "OWHTTPClient.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>

#include "OWRunLoop.h"

namespace {

// libcurl is opened by the first transfer, not when the program starts:
// with the libraries it brings (TLS, name services, compression) it costs a
// program that sends nothing a good part of its start-up.
constexpr const char* kCurlLibrary = "libcurl.so.4";

// Filled from the library's symbols; error keeps the first reason found and, when set, the
// pointers may be null.
struct Curl {
    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_perform) easyPerform = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
    std::string error;  // why the library cannot be used (empty: it can)
};

// The library, opened and initialised once (any thread); never closed.
const Curl& curlLibrary() {
    // The outcome is kept for the whole process: a failed load makes every later transfer fail
    // with the same text, and no second load is tried.
    static const Curl loaded = [] {
        Curl c;
        // RTLD_NOW resolves the library's symbols while it loads, so a missing dependency fails
        // here rather than during a transfer; RTLD_LOCAL keeps its symbols out of the program's
        // global scope.
        void* lib = ::dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* why = ::dlerror();
            c.error = std::string("cannot load ") + kCurlLibrary + ": " + (why ? why : "unknown error");
            return c;
        }
        // Casts the looked-up address to the member's own pointer type; only the first missing
        // name is recorded.
        auto find = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
            if (!fn && c.error.empty()) c.error = std::string(kCurlLibrary) + " has no " + name;
        };
        find(c.globalInit, "curl_global_init");
        find(c.easyInit, "curl_easy_init");
        find(c.easySetopt, "curl_easy_setopt");
        find(c.easyPerform, "curl_easy_perform");
        find(c.easyGetinfo, "curl_easy_getinfo");
        find(c.easyCleanup, "curl_easy_cleanup");
        find(c.easyStrerror, "curl_easy_strerror");
        find(c.slistAppend, "curl_slist_append");
        find(c.slistFreeAll, "curl_slist_free_all");
        // Global initialisation runs only when every symbol was found.
        if (c.error.empty() && c.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) c.error = "libcurl cannot start";
        return c;
    }();
    return loaded;
}

struct Body {
    std::string* bytes;
    std::size_t limit;
    bool tooLarge = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const size_t n = size * count;
    // Checked before the buffer grows.
    if (n > body->limit - body->bytes->size()) {
        body->tooLarge = true;
        return 0;  // ends the transfer with a write error
    }
    try {
        body->bytes->append(data, n);
    } catch (const std::bad_alloc&) {
        // An allocation failure also ends the transfer, but tooLarge stays false, so it is
        // reported as a plain transfer error.
        return 0;
    }
    return n;
}

// Either flag asks the transfer to stop (a cancelled task, a client going away).
struct StopFlags {
    const std::atomic<bool>* a;
    const std::atomic<bool>* b;
};

// libcurl calls this periodically during the transfer; a nonzero answer aborts it with
// CURLE_ABORTED_BY_CALLBACK. A null flag pointer is skipped.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* f = static_cast<const StopFlags*>(user);
    return (f->a && f->a->load()) || (f->b && f->b->load()) ? 1 : 0;
}

// For example, 30 becomes "30 s" and 2.5 becomes "2.5 s".
std::string secondsText(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g s", s);
    return buf;
}

bool isTokenChar(unsigned char c) {
    if (std::isalnum(c)) return true;
    switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
        case '-': case '.': case '^': case '_': case '`': case '|': case '~':
            return true;
        default:
            return false;
    }
}

// Runs one request on the calling thread to its end. Bad addresses and headers are rejected before
// the library is loaded, so they fail the same way when libcurl is absent.
OWHTTPResult transfer(const OWHTTPRequest& request, StopFlags stop) {
    OWHTTPResult result;
    auto fail = [&](OWHTTPError error, std::string text) {
        result.error = error;
        result.errorText = std::move(text);
        return result;
    };
    if (!OWHTTPClient::isHTTPURL(request.url))
        return fail(OWHTTPError::BadRequest, "only http and https addresses are loaded");
    for (const auto& [name, value] : request.headers)
        if (!OWHTTPClient::isValidHeader(name, value))
            return fail(OWHTTPError::BadRequest, "a request header is not valid");

    const Curl& lib = curlLibrary();
    if (!lib.error.empty()) return fail(OWHTTPError::Transfer, lib.error);
    CURL* curl = lib.easyInit();
    if (!curl) return fail(OWHTTPError::Transfer, "cannot start a transfer");

    Body body{&result.response.body, request.maxBodyBytes};
    char errorText[CURL_ERROR_SIZE] = {};
    // A timeout of zero or less takes the default. The value is capped at a day, converted to
    // milliseconds and rounded, with a floor of 1: 0.0004 s rounds to 0 and becomes 1 ms, and 1e9
    // s becomes 86400000 ms.
    const double timeout = request.timeoutInterval > 0 ? request.timeoutInterval : OWHTTPClient::kDefaultTimeout;
    const long timeoutMs = std::max(1L, static_cast<long>(std::lround(std::min(timeout, 86400.0) * 1000)));

    lib.easySetopt(curl, CURLOPT_URL, request.url.c_str());
    // Redirects are held to the same schemes as the request itself, and at most five are followed.
    lib.easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    lib.easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    lib.easySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    lib.easySetopt(curl, CURLOPT_MAXREDIRS, 5L);
    // Keeps libcurl from using signals for its timeouts, which transfers on worker threads rely
    // on.
    lib.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib.easySetopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    lib.easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    // Rejects an answer whose announced size is too large before reading it; writeBody catches
    // answers that give no size.
    lib.easySetopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
    lib.easySetopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    lib.easySetopt(curl, CURLOPT_WRITEDATA, &body);
    lib.easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
    lib.easySetopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    // Points at the by-value parameter, which lives until perform returns.
    lib.easySetopt(curl, CURLOPT_XFERINFODATA, &stop);
    lib.easySetopt(curl, CURLOPT_ERRORBUFFER, errorText);
    lib.easySetopt(curl, CURLOPT_USERAGENT, "Dapplegrove");
    struct curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers)
        headers = lib.slistAppend(headers, (name + ": " + value).c_str());
    if (headers) lib.easySetopt(curl, CURLOPT_HTTPHEADER, headers);

    const CURLcode code = lib.easyPerform(curl);
    lib.slistFreeAll(headers);
    long status = 0;
    lib.easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Status 0 means no answer arrived; a failed transfer may still have one, such as an answer
    // cut off for its size.
    result.haveResponse = status != 0;
    result.response.statusCode = status;
    if (code != CURLE_OK) {
        lib.easyCleanup(curl);
        // Partial data never reaches a caller. A body refused by writeBody ends as a write error,
        // so tooLarge is what tells it apart from other write errors.
        result.response.body.clear();
        if (code == CURLE_ABORTED_BY_CALLBACK) return fail(OWHTTPError::Cancelled, "cancelled");
        if (code == CURLE_OPERATION_TIMEDOUT)
            return fail(OWHTTPError::TimedOut, "timed out after " + secondsText(timeout));
        if (body.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
            return fail(OWHTTPError::TooLarge,
                        "the answer is larger than " + OWHTTPClient::sizeText(request.maxBodyBytes));
        // The library's message for this transfer is preferred over the generic text for the code.
        return fail(OWHTTPError::Transfer, errorText[0] ? errorText : lib.easyStrerror(code));
    }
    // The address after any redirects.
    char* effective = nullptr;
    if (lib.easyGetinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        result.response.url = effective;
    char* type = nullptr;
    if (lib.easyGetinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) result.response.contentType = type;
    lib.easyCleanup(curl);
    return result;
}

}  // namespace

// ------------------------------------------------------------ checks

bool OWHTTPClient::isHTTPURL(const std::string& url) {
    std::string head = url.substr(0, 8);
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t hostStart = 0;
    if (head.rfind("http://", 0) == 0)
        hostStart = 7;
    else if (head.rfind("https://", 0) == 0)
        hostStart = 8;
    else
        return false;
    if (hostStart >= url.size() || url[hostStart] == '/') return false;
    // A space, control character or DEL anywhere in the address rejects it.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    return true;
}

// The name must be a non-empty run of token characters; the value may hold tabs but no other
// control character or DEL, so CR and LF cannot split one header into two.
bool OWHTTPClient::isValidHeader(const std::string& name, const std::string& value) {
    if (name.empty()) return false;
    for (char c : name)
        if (!isTokenChar(static_cast<unsigned char>(c))) return false;
    for (char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u == 0x7f) return false;
    }
    return true;
}

// Uses a unit only for exact multiples: 2097152 gives "2 MiB", 2048 gives "2 KiB", and 1536 gives
// "1536 bytes".
std::string OWHTTPClient::sizeText(std::size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

// Blocks the calling thread; stop, when not null, is the only flag that ends the transfer early.
OWHTTPResult OWHTTPClient::sendSynchronousRequest(const OWHTTPRequest& request, const std::atomic<bool>* stop) {
    return transfer(request, StopFlags{stop, nullptr});
}

// ------------------------------------------------------------ the workers

namespace {

struct Job final : OWHTTPTask {
    OWHTTPRequest request;
    // Read by the worker only; never changed after start().
    OWHTTPClient::WorkerStep workerStep;
    // Main thread only.
    OWHTTPClient::Completion completion;
    // Set once, on the main thread, by the delivery or by cancel(); read by
    // the worker to stop the transfer early.
    std::atomic<bool> finished{false};
    // The client's count of requests in flight (it outlives the job's
    // count: a cancelled job is no longer counted).
    std::shared_ptr<std::atomic<std::size_t>> active;

    void cancel() override {
        // Whichever of cancel and deliver sets finished first ends the job; the other does
        // nothing, so the in-flight count drops once. Clearing the completion releases what it
        // captured.
        if (finished.exchange(true)) return;
        active->fetch_sub(1);
        completion = nullptr;
    }
    bool isFinished() const override { return finished.load(); }
};

}  // namespace

// Owned through a shared pointer so that results posted to the main thread hold only a weak
// reference: after the client is destroyed they find nothing and deliver nothing.
struct OWHTTPClient::Impl : std::enable_shared_from_this<OWHTTPClient::Impl> {
    unsigned workerCount = kDefaultWorkerCount;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::shared_ptr<Job>> queue;  // guarded by lock
    std::vector<std::thread> workers;        // main thread only
    std::atomic<bool> stopping{false};
    std::shared_ptr<std::atomic<std::size_t>> active = std::make_shared<std::atomic<std::size_t>>(0);

    void work() {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock<std::mutex> guard(lock);
                // The predicate guards against spurious wakeups.
                wake.wait(guard, [this] { return stopping.load() || !queue.empty(); });
                // Stopping is checked before the queue, so queued jobs are dropped once shutdown
                // begins.
                if (stopping.load()) return;
                job = std::move(queue.front());
                queue.pop_front();
            }
            // A job cancelled while queued is dropped without a transfer; cancel() has already
            // lowered the count.
            if (job->finished.load()) continue;  // cancelled while waiting
            auto result = std::make_shared<OWHTTPResult>(transfer(job->request, StopFlags{&job->finished, &stopping}));
            // Once shutdown has begun, nothing is posted.
            if (stopping.load()) return;
            // The worker step runs on this thread only after a successful transfer, before the
            // result reaches the main thread.
            if (job->workerStep && result->ok()) job->workerStep(*result);
            post(job, result);
        }
    }

    void post(const std::shared_ptr<Job>& job, const std::shared_ptr<OWHTTPResult>& result) {
        std::weak_ptr<Impl> self = weak_from_this();
        owPerformOnMainThread([self, job, result] {
            if (auto impl = self.lock()) impl->deliver(job, *result);
        });
    }

    void deliver(const std::shared_ptr<Job>& job, OWHTTPResult& result) {
        // When cancel() came first, the result is dropped.
        if (job->finished.exchange(true)) return;  // cancelled
        active->fetch_sub(1);
        // The completion is taken out before it runs, so it runs at most once even if it starts
        // new requests or cancels this task.
        Completion completion = std::move(job->completion);
        job->completion = nullptr;
        if (completion) completion(result);
    }
};

OWHTTPClient& OWHTTPClient::sharedClient() {
    static OWHTTPClient client;
    return client;
}

// At least one worker; threads are created by start() as requests arrive.
OWHTTPClient::OWHTTPClient(unsigned workerCount) : impl_(std::make_shared<Impl>()) {
    impl_->workerCount = std::max(1u, workerCount);
}

// Stopping is set and the queue cleared under the lock, so waiting workers see both when woken.
// Transfers still running end through the progress callback, which reads stopping, and then every
// worker is joined.
OWHTTPClient::~OWHTTPClient() {
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        impl_->stopping = true;
        impl_->queue.clear();
    }
    impl_->wake.notify_all();
    for (std::thread& t : impl_->workers)
        if (t.joinable()) t.join();
}

std::shared_ptr<OWHTTPTask> OWHTTPClient::start(OWHTTPRequest request, WorkerStep workerStep, Completion completion) {
    auto job = std::make_shared<Job>();
    job->request = std::move(request);
    job->workerStep = std::move(workerStep);
    job->completion = std::move(completion);
    job->active = impl_->active;
    impl_->active->fetch_add(1);

    // A request that cannot be sent fails on a later pass, as a network error would.
    bool valid = isHTTPURL(job->request.url);
    for (const auto& [name, value] : job->request.headers) valid = valid && isValidHeader(name, value);
    if (!valid) {
        auto result = std::make_shared<OWHTTPResult>(transfer(job->request, StopFlags{nullptr, nullptr}));
        impl_->post(job, result);
        return job;
    }
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        impl_->queue.push_back(job);
    }
    // Workers are added lazily, up to workerCount and no more than the requests in flight. With a
    // workerCount of 4, a first request finds 0 workers and 1 in flight and adds one; a second
    // made while the first runs finds 1 worker and 2 in flight and adds another.
    if (impl_->workers.size() < impl_->workerCount && impl_->workers.size() < activeCount())
        impl_->workers.emplace_back([impl = impl_.get()] { impl->work(); });
    // Wakes one idle worker to take the job.
    impl_->wake.notify_one();
    return job;
}

std::shared_ptr<OWHTTPTask> OWHTTPClient::get(const std::string& url,
                                              std::vector<std::pair<std::string, std::string>> headers,
                                              Success success, Failure failure, double timeoutInterval) {
    OWHTTPRequest request;
    request.url = url;
    request.headers = std::move(headers);
    request.timeoutInterval = timeoutInterval;
    return get(std::move(request), std::move(success), std::move(failure));
}

// Failure receives only the error text; success receives the status code and body.
std::shared_ptr<OWHTTPTask> OWHTTPClient::get(OWHTTPRequest request, Success success, Failure failure) {
    return start(std::move(request), nullptr,
                 [success = std::move(success), failure = std::move(failure)](OWHTTPResult& result) {
                     if (result.ok()) {
                         if (success) success(result.response.statusCode, result.response.body);
                     } else if (failure) {
                         failure(result.errorText);
                     }
                 });
}

// Counts requests from start() until their delivery or cancellation, invalid ones included.
std::size_t OWHTTPClient::activeCount() const { return impl_->active->load(); }
