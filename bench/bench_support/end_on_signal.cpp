// Every benchmark program ends at once on SIGTERM, SIGINT or SIGHUP.
//
// A benchmark drives the game's frames itself and never runs the game's run
// loop, so a handler that turns the signal into a quit event (SDL's) or one
// that waits for the loop to save and stop (the game's) would keep the
// program alive until SIGKILL. Before main, while the process has one
// thread, the signals are blocked: every thread made later (SDL's, the
// loaders', the audio's) inherits the mask, so whatever handler is installed
// afterwards never runs; one thread of ours waits for them and ends the
// process with the usual status of a killed program.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

void* waitForEnd(void* arg) {
    const sigset_t* set = static_cast<const sigset_t*>(arg);
    int sig = 0;
    while (sigwait(set, &sig) != 0) {
    }
    char line[64];
    const int n = std::snprintf(line, sizeof line, "benchmark ended by signal %d\n", sig);
    if (n > 0) (void)!::write(STDERR_FILENO, line, static_cast<size_t>(n));
    ::_exit(128 + sig);
}

struct EndOnSignal {
    sigset_t set;
    EndOnSignal() {
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGHUP);
        if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
        pthread_t thread;
        if (pthread_create(&thread, nullptr, waitForEnd, &set) == 0) pthread_detach(thread);
        else pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
};

const EndOnSignal endOnSignal;

}  // namespace
