// The wrapper's single instance may be asked for from any thread: every
// caller gets the same one, made once, and allocating it directly takes the
// same class lock. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "DGEmbeddedGameService.h"
#include "OWSettings.h"
#include "gk_test_support.h"

// Twenty rounds, each starting from no instance, so that the first creation is raced every time
// rather than only once.
TEST(GameKitHelperThreads, EveryThreadGetsTheOneInstance) {
    gkFreshDataFolder("gk_threads");
    OWSettings::set(kDGSettingPlayerID, "local:threads");
    for (int round = 0; round < 20; ++round) {
        // Dropping the previous round's instance makes the next sharedGameKitHelper call create
        // one again, this time under contention.
        GameKitHelper::resetSharedInstance();
        std::atomic<bool> go{false};
        std::vector<GameKitHelper*> seen(8, nullptr);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            threads.emplace_back([&, i] {
                while (!go.load()) std::this_thread::yield();
                seen[i] = GameKitHelper::sharedGameKitHelper();
            });
        }
        // This is set only after all eight threads exist, so none of them gets a head start.
        go = true;
        for (auto& t : threads) t.join();
        // Asked after the joins, this must return the same pointer all eight threads saw.
        GameKitHelper* main = GameKitHelper::sharedGameKitHelper();
        for (GameKitHelper* h : seen) EXPECT_EQ(h, main) << "round " << round;
        // Once an instance exists, a direct alloc throws rather than making a second one.
        EXPECT_THROW(GameKitHelper::alloc(), ow::Exception);
    }
    GameKitHelper::resetSharedInstance();
    OWRunLoop::mainRunLoop()->reset();
}

TEST(GameKitHelperThreads, DirectAllocationsTakeTheClassLock) {
    gkFreshDataFolder("gk_threads_alloc");
    OWSettings::set(kDGSettingPlayerID, "local:threads");
    for (int round = 0; round < 20; ++round) {
        GameKitHelper::resetSharedInstance();
        std::atomic<bool> go{false};
        std::atomic<int> allocated{0};
        std::vector<GameKitHelper*> seen(8, nullptr);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            threads.emplace_back([&, i] {
                while (!go.load()) std::this_thread::yield();
                // Even-numbered threads ask for the shared instance and odd-numbered threads
                // allocate directly, so the two ways of creating the instance race each other.
                if (i % 2 == 0) {
                    seen[i] = GameKitHelper::sharedGameKitHelper();
                    return;
                }
                try {
                    seen[i] = GameKitHelper::alloc();
                    // Only an alloc that did not throw is counted. An odd thread whose alloc threw
                    // leaves its entry in seen null.
                    ++allocated;
                } catch (const ow::Exception&) {
                }
            });
        }
        go = true;
        for (auto& t : threads) t.join();
        // At most one direct allocation may succeed, because alloc and the shared accessor take
        // the same class lock.
        EXPECT_LE(allocated.load(), 1) << "round " << round;
        GameKitHelper* one = GameKitHelper::sharedGameKitHelper();
        for (GameKitHelper* h : seen) {
            // Null entries belong to threads whose alloc threw. Any entry that is not null,
            // including one that alloc returned, must equal the one shared instance.
            if (h) {
                EXPECT_EQ(h, one) << "round " << round;
            }
        }
    }
    GameKitHelper::resetSharedInstance();
    OWRunLoop::mainRunLoop()->reset();
}
