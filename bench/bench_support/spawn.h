// Starting other programs from a benchmark. The benchmark blocks the ending
// signals for its own waiter (end_on_signal.cpp), and a child would inherit
// that mask: every child here starts with no signal blocked.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <string>

extern char** environ;

namespace owbench {

// Spawn attributes that clear the child's signal mask.
struct ChildAttributes {
    posix_spawnattr_t attr;
    ChildAttributes() {
        posix_spawnattr_init(&attr);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    }
    ~ChildAttributes() { posix_spawnattr_destroy(&attr); }
    ChildAttributes(const ChildAttributes&) = delete;
    ChildAttributes& operator=(const ChildAttributes&) = delete;
};

// Runs `command` through /bin/sh and collects what it writes on stdout;
// false when it cannot be started or does not end with status 0.
inline bool readCommand(const std::string& command, std::string& out) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, fds[1], 1);
    ChildAttributes attributes;
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, "/bin/sh", &files, &attributes.attr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&files);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return false;
    }
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) out.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR) break;
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace owbench
