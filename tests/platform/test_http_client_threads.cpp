// The HTTP client under load (run it under ThreadSanitizer too): many
// requests in flight on the workers while the main thread pumps, starts
// more and cancels some; every request that is not cancelled is answered
// exactly once, on the main thread, with its own body; cancelled ones never.
// Synchronous requests from several threads at once share nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OWHTTPClient.h"
#include "OWRunLoop.h"
#include "ow_test_http.h"

namespace {

using Kind = owtest::HTTPServer::Kind;

TEST(HTTPClientThreads, ManyRequestsInFlightWhileTheMainThreadPumpsAndCancels) {
    owtest::HTTPServer server;
    ASSERT_TRUE(server.ok());
    constexpr int kPaths = 8;
    for (int p = 0; p < kPaths; ++p)
        server.route("/r" + std::to_string(p), {Kind::Normal, 200, "text/plain", "body-" + std::to_string(p), 0});

    constexpr int kRequests = 160;
    struct Slot {
        int calls = 0;
        bool rightBody = false;
        bool mainThread = false;
        bool cancelled = false;
        std::shared_ptr<OWHTTPTask> task;
    };
    std::vector<Slot> slots(kRequests);
    {
        OWHTTPClient client(4);
        for (int i = 0; i < kRequests; ++i) {
            const int p = i % kPaths;
            Slot& slot = slots[i];
            // A mix: plain requests, refused ones and ones that fail for size.
            OWHTTPRequest request;
            request.url = i % 17 == 0 ? "ftp://127.0.0.1/x" : server.url("/r" + std::to_string(p));
            request.maxBodyBytes = i % 13 == 0 ? 3 : 1024;
            slot.task = client.start(
                request,
                [](OWHTTPResult& r) { r.response.body += "+worker"; },  // runs on a worker before the hand-over
                [&slot, p, i](OWHTTPResult& r) {
                    ++slot.calls;
                    slot.mainThread = OWRunLoop::isMainThread();
                    if (i % 17 == 0 || i % 13 == 0)
                        slot.rightBody = !r.ok() && r.response.body.empty();
                    else
                        slot.rightBody = r.ok() && r.response.body == "body-" + std::to_string(p) + "+worker";
                });
            // Every fifth request is cancelled at once, every seventh after a pass.
            if (i % 5 == 0) {
                slot.task->cancel();
                slot.cancelled = true;
            }
            if (i % 7 == 0) {
                OWRunLoop::mainRunLoop()->runOnce(0);
                if (!slot.task->isFinished()) {
                    slot.task->cancel();
                    slot.cancelled = true;
                }
            }
        }
        // Until every request has answered, however slow the machine (the bound only ends a hung one).
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (client.activeCount() > 0 && std::chrono::steady_clock::now() < until)
            OWRunLoop::mainRunLoop()->runOnce(0.005);
        EXPECT_EQ(client.activeCount(), 0u);
    }
    for (int i = 0; i < 10; ++i) OWRunLoop::mainRunLoop()->runOnce(0.005);
    for (int i = 0; i < kRequests; ++i) {
        const Slot& slot = slots[i];
        if (slot.cancelled) {
            EXPECT_EQ(slot.calls, 0) << i;
        } else {
            EXPECT_EQ(slot.calls, 1) << i;
            EXPECT_TRUE(slot.mainThread) << i;
            EXPECT_TRUE(slot.rightBody) << i;
        }
    }
    OWRunLoop::mainRunLoop()->reset();
}

TEST(HTTPClientThreads, SynchronousRequestsFromSeveralThreadsAtOnce) {
    owtest::HTTPServer server;
    ASSERT_TRUE(server.ok());
    server.route("/s", {Kind::Normal, 200, "text/plain", std::string(5000, 's'), 0});
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int k = 0; k < 10; ++k) {
                OWHTTPRequest request;
                request.url = server.url("/s");
                request.headers = {{"X-Thread", "yes"}};
                const OWHTTPResult r = OWHTTPClient::sendSynchronousRequest(request);
                if (r.ok() && r.response.statusCode == 200 && r.response.body.size() == 5000) good.fetch_add(1);
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(good.load(), 60);
    EXPECT_EQ(server.requestCount("/s"), 60);
}

}  // namespace
