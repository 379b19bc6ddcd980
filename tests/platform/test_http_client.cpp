// The HTTP client against a server of ours on 127.0.0.1: answers (any
// status) reach the success callback on the main thread with their body and
// the request's headers were sent; refused addresses and headers, time-outs
// and answers over the cap reach the failure callback on the main thread,
// never inside the call; a cancelled request or a client that goes away
// calls nothing back; the synchronous GET gives the same results.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "OWHTTPClient.h"
#include "OWRunLoop.h"
#include "ow_test_http.h"

namespace {

using Kind = owtest::HTTPServer::Kind;

// Runs the shared main run loop in slices of up to 0.01 s until done() holds, for at most 1500
// slices (about 15 s of waiting). It returns the final done() so the caller can assert on it.
bool pumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 1500 && !done(); ++i) OWRunLoop::mainRunLoop()->runOnce(0.01);
    return done();
}

// What one request's callbacks saw.
struct Seen {
    // These are counts rather than flags, so a second callback for one request shows up as 2.
    int successes = 0;
    int failures = 0;
    // Starts true and is ANDed with each callback's thread check, so a single off-thread call
    // leaves it false.
    bool onMainThread = true;
    long status = 0;
    std::string body;
    std::string error;

    // The lambdas capture this, so the Seen must outlive the request's callbacks; every test here
    // keeps it alive until the loop has been pumped.
    OWHTTPClient::Success success() {
        return [this](long s, const std::string& b) {
            ++successes;
            onMainThread = onMainThread && OWRunLoop::isMainThread();
            status = s;
            body = b;
        };
    }
    OWHTTPClient::Failure failure() {
        return [this](const std::string& e) {
            ++failures;
            onMainThread = onMainThread && OWRunLoop::isMainThread();
            error = e;
        };
    }
    // True after either callback; the tests then check that it was exactly one.
    bool done() const { return successes + failures > 0; }
};

class HTTPClientTest : public ::testing::Test {
protected:
    owtest::HTTPServer server;
    // A server that failed to start fails the test before its body runs.
    void SetUp() override { ASSERT_TRUE(server.ok()); }
    // Empties the shared main run loop, so nothing one test left queued can reach the next test's
    // objects.
    void TearDown() override { OWRunLoop::mainRunLoop()->reset(); }
};

// /missing has no route, yet the server answers it with 404 and "not here\n". Any status counts as
// an answer, so all three cases reach the success callback.
TEST_F(HTTPClientTest, AnswersOfAnyStatusArriveOnTheMainThreadWithTheirBodyAndTheHeadersWereSent) {
    server.route("/settings?lan=en&pt=iPad", {Kind::Normal, 200, "application/json", "[{\"a\":\"1\"}]", 0});
    server.route("/broken", {Kind::Normal, 500, "text/plain", "oops", 0});
    struct Case {
        std::string path;
        long status;
        std::string body;
    };
    const Case cases[] = {
        {"/settings?lan=en&pt=iPad", 200, "[{\"a\":\"1\"}]"},
        {"/broken", 500, "oops"},
        {"/missing", 404, "not here\n"},
    };
    OWHTTPClient client;
    for (const Case& c : cases) {
        Seen seen;
        // X-Check holds a space, which must reach the server unchanged.
        client.get(server.url(c.path), {{"Content-Type", "application/json"}, {"X-Check", "two words"}},
                   seen.success(), seen.failure());
        // Checked right after get returns: a callback that had already run would have been called
        // inside the call rather than from the run loop.
        EXPECT_FALSE(seen.done()) << "answered inside the call: " << c.path;
        ASSERT_TRUE(pumpUntil([&] { return seen.done(); })) << c.path;
        EXPECT_EQ(seen.successes, 1) << c.path << ": " << seen.error;
        EXPECT_EQ(seen.failures, 0) << c.path;
        EXPECT_TRUE(seen.onMainThread) << c.path;
        EXPECT_EQ(seen.status, c.status) << c.path;
        EXPECT_EQ(seen.body, c.body) << c.path;
        // The server keeps the raw request head per path. rfind at position 0 checks that the head
        // begins with the request line.
        const std::string head = server.lastRequestHead(c.path);
        EXPECT_EQ(head.rfind("GET " + c.path + " HTTP/1.1\r\n", 0), 0u) << head;
        EXPECT_NE(head.find("\r\nContent-Type: application/json"), std::string::npos) << head;
        EXPECT_NE(head.find("\r\nX-Check: two words"), std::string::npos) << head;
    }
    // Every finished request has left the client's active set.
    EXPECT_EQ(client.activeCount(), 0u);
}

TEST_F(HTTPClientTest, RefusedRequestsTimeOutsAndOversizedAnswersFailOnTheMainThread) {
    // A cap of 4096 bytes makes sizeText name it "4 KiB" in the errors. /exact sends exactly the
    // cap and succeeds, /big sends cap+1 and /big-unsized cap+100, covering both the Huge and
    // HugeUnsized server kinds.
    const std::size_t cap = 4096;
    server.route("/stall", {Kind::Stall, 200, "text/plain", "", 0});
    server.route("/big", {Kind::Huge, 200, "text/plain", "", cap + 1});
    server.route("/big-unsized", {Kind::HugeUnsized, 200, "text/plain", "", cap + 100});
    server.route("/exact", {Kind::Normal, 200, "text/plain", std::string(cap, 'e'), 0});
    struct Case {
        std::string url;
        std::vector<std::pair<std::string, std::string>> headers;
        double timeout;
        const char* error;  // "" for a success
    } cases[] = {
        {server.url("/exact"), {}, 60, ""},
        {server.url("/big"), {}, 60, "larger than 4 KiB"},
        {server.url("/big-unsized"), {}, 60, "larger than 4 KiB"},
        {server.url("/stall"), {}, 0.3, "timed out after 0.3 s"},
        {"ftp://127.0.0.1/file", {}, 60, "only http and https"},
        {"file:///etc/passwd", {}, 60, "only http and https"},
        {"http:///nohost", {}, 60, "only http and https"},
        {server.url("/a b"), {}, 60, "only http and https"},
        {server.url("/exact"), {{"X-Evil", "a\r\nHost: elsewhere"}}, 60, "header is not valid"},
        {server.url("/exact"), {{"Bad Name", "v"}}, 60, "header is not valid"},
        {"http://127.0.0.1:1/closed", {}, 60, ""},  // a connection refused: some transfer error
    };
    OWHTTPClient client;
    for (const auto& c : cases) {
        Seen seen;
        OWHTTPRequest request;
        request.url = c.url;
        request.headers = c.headers;
        request.timeoutInterval = c.timeout;
        request.maxBodyBytes = cap;
        client.get(request, seen.success(), seen.failure());
        // Refused URLs and headers are also answered later from the run loop, not inside get.
        EXPECT_FALSE(seen.done()) << c.url;
        ASSERT_TRUE(pumpUntil([&] { return seen.done(); })) << c.url;
        EXPECT_TRUE(seen.onMainThread) << c.url;
        // The port-1 case expects a refused connection whose error text varies. It is told apart
        // by its URL, and only the failure is checked; find of its empty expected text matches any
        // message.
        const bool refused = c.url.find(":1/closed") != std::string::npos;
        if (std::string(c.error).empty() && !refused) {
            EXPECT_EQ(seen.successes, 1) << c.url << ": " << seen.error;
            // Only /exact with valid headers succeeds, so every success carries exactly cap bytes.
            EXPECT_EQ(seen.body.size(), cap);
        } else {
            EXPECT_EQ(seen.failures, 1) << c.url;
            EXPECT_EQ(seen.successes, 0) << c.url;
            EXPECT_NE(seen.error.find(c.error), std::string::npos) << c.url << ": " << seen.error;
        }
    }
    // Nothing of the refused requests reached the server.
    EXPECT_EQ(server.requestCount("/a b"), 0);
    // Of the three /exact cases only the one with valid headers reached the server; the two with
    // bad headers were refused before sending.
    EXPECT_EQ(server.requestCount("/exact"), 1);
    EXPECT_EQ(client.activeCount(), 0u);
}

TEST_F(HTTPClientTest, CancelledRequestsAndAClientThatGoesAwayCallNothingBack) {
    server.route("/held", {Kind::Held, 200, "text/plain", "late", 0});
    Seen cancelled, orphaned;
    {
        OWHTTPClient client;
        auto task = client.get(server.url("/held"), {}, cancelled.success(), cancelled.failure());
        // Waits until the server holds the request, so the cancel hits a transfer already in
        // flight rather than a queued one.
        ASSERT_TRUE(pumpUntil([&] { return server.requestCount("/held") == 1; }));
        EXPECT_EQ(client.activeCount(), 1u);
        // cancel finishes the task and lowers the active count at once, without pumping the loop.
        task->cancel();
        EXPECT_TRUE(task->isFinished());
        EXPECT_EQ(client.activeCount(), 0u);
        task->cancel();  // twice is harmless
        EXPECT_EQ(client.activeCount(), 0u);

        // This second request is still running when the client's scope ends.
        client.get(server.url("/held"), {}, orphaned.success(), orphaned.failure());
        ASSERT_TRUE(pumpUntil([&] { return server.requestCount("/held") == 2; }));
    }  // the client goes with a transfer running
    // Releases the held answers, so both transfers would now complete if anything still waited for
    // them.
    server.open();
    // Waits until the server has finished both answers, then pumps 20 more slices so that any
    // callback already queued would have run before the checks.
    ASSERT_TRUE(pumpUntil([&] { return server.finishedCount() >= 2; }));
    for (int i = 0; i < 20; ++i) OWRunLoop::mainRunLoop()->runOnce(0.01);
    EXPECT_FALSE(cancelled.done());
    EXPECT_FALSE(orphaned.done());
}

TEST_F(HTTPClientTest, SynchronousRequestsGiveTheSameResults) {
    server.route("/page", {Kind::Normal, 200, "text/html; charset=utf-8", "<p>hi</p>", 0});
    server.route("/big", {Kind::Huge, 200, "text/plain", "", 2048});
    OWHTTPRequest request;
    request.url = server.url("/page");
    request.headers = {{"Accept", "text/html"}};
    // The synchronous form returns an OWHTTPResult instead of calling back. ok() concerns the
    // transfer alone, so the 404 below is ok too.
    OWHTTPResult page = OWHTTPClient::sendSynchronousRequest(request);
    ASSERT_TRUE(page.ok()) << page.errorText;
    EXPECT_EQ(page.response.statusCode, 200);
    EXPECT_EQ(page.response.body, "<p>hi</p>");
    EXPECT_EQ(page.response.contentType, "text/html; charset=utf-8");
    EXPECT_EQ(page.response.url, server.url("/page"));
    EXPECT_NE(server.lastRequestHead("/page").find("\r\nAccept: text/html"), std::string::npos);

    request.url = server.url("/nothing");
    OWHTTPResult missing = OWHTTPClient::sendSynchronousRequest(request);
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(missing.response.statusCode, 404);

    request.url = server.url("/big");
    request.maxBodyBytes = 1000;
    OWHTTPResult big = OWHTTPClient::sendSynchronousRequest(request);
    // With maxBodyBytes at 1000 and a 2048-byte answer, the error is TooLarge and no partial body
    // is handed back.
    EXPECT_EQ(big.error, OWHTTPError::TooLarge);
    EXPECT_TRUE(big.response.body.empty());

    // A raised stop flag ends the transfer as cancelled.
    server.route("/stall", {Kind::Stall, 200, "text/plain", "", 0});
    // The flag is raised before the call, so the stalling transfer ends as Cancelled instead of
    // waiting for its time-out.
    std::atomic<bool> stop{true};
    request.url = server.url("/stall");
    request.maxBodyBytes = 1000;
    OWHTTPResult stopped = OWHTTPClient::sendSynchronousRequest(request, &stop);
    EXPECT_EQ(stopped.error, OWHTTPError::Cancelled);

    request.url = "gopher://127.0.0.1/";
    // A scheme other than http or https is refused as BadRequest.
    EXPECT_EQ(OWHTTPClient::sendSynchronousRequest(request).error, OWHTTPError::BadRequest);
}

// isHTTPURL accepts http or https in any letter case, but only with a host and with no spaces or
// control characters; "http:/a" lacks the double slash.
TEST(HTTPClientChecks, AddressesHeadersAndSizeTexts) {
    for (const char* ok : {"http://a", "HTTPS://host:8080/p?q=1", "http://127.0.0.1:9/x"})
        EXPECT_TRUE(OWHTTPClient::isHTTPURL(ok)) << ok;
    for (const char* bad : {"", "http://", "https:///x", "ftp://a", "http://a b", "http://a\n", "javascript:x", "http:/a"})
        EXPECT_FALSE(OWHTTPClient::isHTTPURL(bad)) << bad;
    EXPECT_TRUE(OWHTTPClient::isValidHeader("Content-Type", "application/json"));
    EXPECT_TRUE(OWHTTPClient::isValidHeader("X-A", "tab\tis fine"));
    EXPECT_FALSE(OWHTTPClient::isValidHeader("", "v"));
    // Header names may not be empty or contain a colon. Values may contain a tab but not CR or LF,
    // which would start a new header line.
    EXPECT_FALSE(OWHTTPClient::isValidHeader("A:B", "v"));
    EXPECT_FALSE(OWHTTPClient::isValidHeader("A", "x\ry"));
    EXPECT_FALSE(OWHTTPClient::isValidHeader("A", "x\ny"));
    // Sizes are given in whole units: 16<<20 is 16 MiB and 4096 is 4 KiB, while 1000, below 1 KiB,
    // stays in bytes.
    EXPECT_EQ(OWHTTPClient::sizeText(16u << 20), "16 MiB");
    EXPECT_EQ(OWHTTPClient::sizeText(1u << 20), "1 MiB");
    EXPECT_EQ(OWHTTPClient::sizeText(4096), "4 KiB");
    EXPECT_EQ(OWHTTPClient::sizeText(1000), "1000 bytes");
}

}  // namespace
