// The effect observer handed between threads: many threads play effects
// through the game's operation while the main thread sets and removes the
// observer; every play seen is counted once. Built under ThreadSanitizer this
// is the race check.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "SimpleAudioEngineGame.h"

TEST(EffectObserverThreads, PlaysFromManyThreadsWhileTheObserverComesAndGoes) {
    constexpr int kThreads = 6, kPlays = 2000;
    std::atomic<int> seen{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&go] {
            while (!go.load()) std::this_thread::yield();
            // No engine: nothing plays, the observer still sees the ask.
            for (int i = 0; i < kPlays; ++i) SimpleAudioEngineGame::playEffectEx(nullptr, "Click.wav", 1, 0, 0.5f);
        });
    go = true;
    for (int i = 0; i < 200; ++i) {
        SimpleAudioEngineGame::setEffectObserver([&seen](const std::string& file, float, float, float gain) {
            if (file == "Click.wav" && gain == 0.5f) seen.fetch_add(1);
        });
        std::this_thread::yield();
        SimpleAudioEngineGame::setEffectObserver(nullptr);
    }
    for (auto& t : threads) t.join();
    const int during = seen.load();
    EXPECT_LE(during, kThreads * kPlays);
    SimpleAudioEngineGame::setEffectObserver([&seen](const std::string&, float, float, float) { seen.fetch_add(1); });
    SimpleAudioEngineGame::playEffectEx(nullptr, "Click.wav", 1, 0, 0.5f);
    SimpleAudioEngineGame::setEffectObserver(nullptr);
    EXPECT_EQ(seen.load(), during + 1);
}
