// Linked into every test program and the race's peer programs: a program
// that dies from a fault (a bad address, an abort, an illegal instruction)
// writes the signal and its stack to its standard error before it dies as
// it would have, so a crash that comes once in many runs leaves its trace
// in the test's log. The frames name the program and an offset in it
// (`addr2line -f -C -e <program> <offset>` reads them). Sanitizer builds
// keep their own reports.
//
// The report runs on a signal stack of its own, so that a stack overflow is
// reported too. Such a stack serves one thread only, so every thread the
// program starts gets one for its life: pthread_create is wrapped here (the
// program's definition comes before the C library's for every caller, the
// loaded libraries' included), starting each thread through a routine that
// sets up its stack first. Sanitizer builds, which wrap pthread_create and
// report faults their own way, get none of this.
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <initializer_list>
#include <new>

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

#ifndef OW_TEST_SANITIZED

constexpr size_t kSignalStackBytes = 64 * 1024;

// A thread's own signal stack, from its start to its end (a thread that
// ends by pthread_exit or is cancelled unwinds through it too).
class ThreadSignalStack {
public:
    ThreadSignalStack() {
        void* mem = ::mmap(nullptr, kSignalStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mem == MAP_FAILED) return;
        stack_t ss{};
        ss.ss_sp = mem;
        ss.ss_size = kSignalStackBytes;
        if (::sigaltstack(&ss, nullptr) == 0) mem_ = mem;
        else ::munmap(mem, kSignalStackBytes);
    }
    ~ThreadSignalStack() {
        if (!mem_) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(mem_, kSignalStackBytes);
    }
    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

private:
    void* mem_ = nullptr;
};

struct ThreadStart {
    void* (*routine)(void*);
    void* arg;
};

void* startWithSignalStack(void* p) {
    const ThreadStart start = *static_cast<ThreadStart*>(p);
    delete static_cast<ThreadStart*>(p);
    ThreadSignalStack stack;
    return start.routine(start.arg);
}

#endif

[[maybe_unused]] const bool kInstalled = [] {
#ifndef OW_TEST_SANITIZED
    // backtrace() loads its unwinder on first use: do that now, not in a handler.
    void* warm[1];
    backtrace(warm, 1);
    // The main thread's own stack (the other threads get theirs as they start).
    static char altStack[kSignalStackBytes];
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

#ifndef OW_TEST_SANITIZED
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*), void* arg) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create next = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    if (!next) return EAGAIN;
    auto* start = new (std::nothrow) ThreadStart{routine, arg};
    if (!start) return EAGAIN;
    const int made = next(thread, attr, startWithSignalStack, start);
    if (made != 0) delete start;
    return made;
}
#endif
