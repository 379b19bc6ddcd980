// The engine's random source: a seed fixes the sequence, values stay in
// range, and threads drawing at once share one sequence without losing or
// repeating a draw (run it under the thread sanitizer too).
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "OWRandom.h"

namespace {

std::vector<uint32_t> draws(std::size_t n) {
    std::vector<uint32_t> v(n);
    for (uint32_t& x : v) x = owRandom();
    return v;
}

TEST(Random, SeedFixesTheSequenceAndValuesStayInRange) {
    owRandomSeed(42);
    const std::vector<uint32_t> a = draws(10000);
    owRandomSeed(42);
    EXPECT_EQ(draws(10000), a);
    owRandomSeed(43);
    EXPECT_NE(draws(10000), a);

    uint32_t lo = kOWRandomMax, hi = 0;
    for (uint32_t x : a) {
        ASSERT_LE(x, kOWRandomMax);
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    // Both ends of the range are reached closely, so spreads cover [-1, 1].
    EXPECT_LT(lo, kOWRandomMax / 1000);
    EXPECT_GT(hi, kOWRandomMax - kOWRandomMax / 1000);
    owRandomSeed(42);
    for (int i = 0; i < 10000; ++i) {
        const float r = owRandomMinus1_1(), u = owRandom0_1();
        ASSERT_GE(r, -1.f);
        ASSERT_LE(r, 1.f);
        ASSERT_GE(u, 0.f);
        ASSERT_LE(u, 1.f);
    }
}

TEST(Random, ThreadsShareOneSequenceWithoutLosingADraw) {
    constexpr std::size_t kThreads = 4, kEach = 20000;
    owRandomSeed(7);
    std::vector<uint32_t> alone = draws(kThreads * kEach);
    std::sort(alone.begin(), alone.end());

    owRandomSeed(7);
    std::vector<std::vector<uint32_t>> got(kThreads);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) threads.emplace_back([&got, t] { got[t] = draws(kEach); });
    for (std::thread& th : threads) th.join();
    std::vector<uint32_t> together;
    for (const auto& g : got) together.insert(together.end(), g.begin(), g.end());
    std::sort(together.begin(), together.end());
    // However the draws interleave, together they are the single thread's draws.
    EXPECT_EQ(together, alone);
}

}  // namespace
