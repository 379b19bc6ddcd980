// Every test program reports a fault's signal and stack on its standard
// error, then dies from the signal as it would have.
#include <gtest/gtest.h>

#include <SDL2/SDL_thread.h>
#include <pthread.h>
#include <signal.h>

#include <functional>
#include <thread>

#include "ow_test_sanitized.h"

namespace {

void fault(int sig) { ::raise(sig); }

// Calls itself, a page of stack a call, until the stack runs out.
volatile bool gDeeper = true;
[[gnu::noinline]] int overflow(int depth) {
    volatile char page[4096];
    page[0] = static_cast<char>(depth);
    return gDeeper ? overflow(depth + 1) + page[0] : page[0];
}
void* overflowThread(void*) { return reinterpret_cast<void*>(static_cast<intptr_t>(overflow(0))); }
int overflowSDLThread(void*) { return overflow(0); }

TEST(CrashReport, AFaultWritesItsSignalAndStackAndStillDiesFromIt) {
#ifdef OW_TEST_SANITIZED
    GTEST_SKIP() << "sanitizer builds keep their own reports";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        int sig;
        const char* words;
    } cases[] = {{SIGSEGV, "fatal signal 11 \\(SEGV\\); stack:"}, {SIGABRT, "fatal signal 6 \\(ABRT\\); stack:"}};
    for (const auto& c : cases) EXPECT_EXIT(fault(c.sig), ::testing::KilledBySignal(c.sig), c.words) << c.sig;
#endif
}

// A stack overflow on a thread other than the main one is reported too,
// however the thread was started: through std::thread, through
// pthread_create directly, or inside a library (SDL here, as the audio and
// GL libraries start theirs).
TEST(CrashReport, AStackOverflowOnAnyThreadIsReported) {
#ifdef OW_TEST_SANITIZED
    GTEST_SKIP() << "sanitizer builds keep their own reports";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* starter;
        std::function<void()> run;
    } cases[] = {
        {"std::thread", [] { std::thread(overflow, 0).join(); }},
        {"pthread_create",
         [] {
             pthread_t t;
             if (pthread_create(&t, nullptr, overflowThread, nullptr) == 0) pthread_join(t, nullptr);
         }},
        {"SDL_CreateThread",
         [] {
             if (SDL_Thread* t = SDL_CreateThread(overflowSDLThread, "overflow", nullptr)) SDL_WaitThread(t, nullptr);
         }},
    };
    for (const auto& c : cases)
        EXPECT_EXIT(c.run(), ::testing::KilledBySignal(SIGSEGV), "fatal signal 11 \\(SEGV\\); stack:") << c.starter;
#endif
}

}  // namespace
