// Every test program reports a fault's signal and stack on its standard
// error, then dies from the signal as it would have.
#include <gtest/gtest.h>

#include <signal.h>

#include "ow_test_sanitized.h"

namespace {

void fault(int sig) { ::raise(sig); }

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

}  // namespace
