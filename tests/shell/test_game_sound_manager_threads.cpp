// The game sound manager's start-up handed between threads: while the
// start-up runs, many threads ask for the facade and play effects through the
// class operation, and the main thread takes the audio manager and sets its
// mode as the launch does, and presses buttons that play through the facade. Built under ThreadSanitizer this is the race check.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "SimpleAudioEngineGame.h"
#include "game_sound_fixture.h"

namespace {

class GameSoundThreads : public GameSoundTest {};

TEST_F(GameSoundThreads, ManyThreadsAskAndPlayWhileStartUpRuns) {
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) {
            TearDown();
            SetUp();
        }
        constexpr int kThreads = 8;
        std::atomic<int> ready{0};
        std::vector<SimpleAudioEngine*> seen(kThreads, nullptr);
        std::vector<std::vector<ALuint>> answers(kThreads);
        std::vector<std::thread> threads;
        GameSoundManager* m = GameSoundManager::sharedManager();
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                while (ready.load() < kThreads + 1) std::this_thread::yield();
                seen[t] = GameSoundManager::sharedManager()->soundEngine();
                for (int i = 0; i < 6; ++i)
                    answers[t].push_back(GameSoundManager::playEffectEx(kDGSoundTable[1 + (t + i) % 16], 1, 0, 0.2f));
                OWAutoreleasePool::drainCurrent();
            });
        while (ready.load() < kThreads) std::this_thread::yield();
        m->setup();
        ready.fetch_add(1);
        SNAudioManager::sharedManager()->setMode(1);
        // Buttons pressed on the main thread while the table is preloaded.
        std::vector<ALuint> presses;
        for (int i = 0; i < 4; ++i)
            presses.push_back(SimpleAudioEngineGame::playEffectEx(SimpleAudioEngine::sharedEngine(),
                                                                  kDGSoundTable[16 - i], 1, 0, 0.55f));
        for (auto& th : threads) th.join();
        m->waitForSetup();

        EXPECT_EQ(m->state(), kGSMStateReady);
        EXPECT_EQ(builds.load(), 1);
        EXPECT_EQ(rateAtBuild.load(), kDGMixerSampleRate);
        for (ALuint a : presses) EXPECT_TRUE(a == SN_SOUND_ENGINE_NO_SOURCE_SENTINEL || played(a)) << a;
        for (int t = 0; t < kThreads; ++t) {
            EXPECT_EQ(seen[t], SimpleAudioEngine::sharedEngine());
            for (ALuint a : answers[t])
                EXPECT_TRUE(a == SN_SOUND_ENGINE_NO_SOURCE_SENTINEL || played(a)) << a;
        }
    }
}

}  // namespace
