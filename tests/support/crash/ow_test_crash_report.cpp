// Linked into every test program and the race's peer programs: a program
// that dies from a fault (a bad address, an abort, an illegal instruction)
// writes the signal and its stack to its standard error before it dies as
// it would have, so a crash that comes once in many runs leaves its trace
// in the test's log. The frames name the program and an offset in it
// (`addr2line -f -C -e <program> <offset>` reads them). Sanitizer builds
// keep their own reports.
#include <execinfo.h>
#include <initializer_list>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "../ow_test_sanitized.h"

namespace {

void writeText(const char* s) {
    for (size_t left = strlen(s); left > 0;) {
        const ssize_t n = ::write(STDERR_FILENO, s, left);
        if (n <= 0) return;
        s += n;
        left -= static_cast<size_t>(n);
    }
}

void reportAndDie(int sig) {
    // Only calls that are safe in a signal handler, but for backtrace(),
    // whose library is loaded before any fault (see below).
    char line[64] = "\n*** fatal signal ";
    char digits[12];
    int k = 0;
    for (int v = sig; k == 0 || v > 0; v /= 10) digits[k++] = static_cast<char>('0' + v % 10);
    size_t at = strlen(line);
    while (k > 0 && at + 1 < sizeof line) line[at++] = digits[--k];
    line[at] = '\0';
    writeText(line);
    writeText(" (");
    writeText(sigabbrev_np(sig) ? sigabbrev_np(sig) : "?");
    writeText("); stack:\n");
    void* frames[64];
    const int n = backtrace(frames, 64);
    backtrace_symbols_fd(frames, n, STDERR_FILENO);
    writeText("***\n");
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

[[maybe_unused]] const bool kInstalled = [] {
#ifndef OW_TEST_SANITIZED
    // backtrace() loads its unwinder on first use: do that now, not in a handler.
    void* warm[1];
    backtrace(warm, 1);
    // Its own stack, so a fault from a stack overflow is reported too.
    static char altStack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa{};
    sa.sa_handler = reportAndDie;
    sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &sa, nullptr);
#endif
    return true;
}();

}  // namespace
