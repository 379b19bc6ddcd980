#include "OWURLOpener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "OWRunLoop.h"
#include "OWSettings.h"

extern char** environ;

namespace {

constexpr std::size_t kMaxURLLength = 8192;

std::string lowerScheme(const std::string& url) {
    std::size_t colon = url.find(':');
    if (colon == std::string::npos) return {};
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

// The link as it may appear in a log line: control characters escaped, long links cut.
std::string printable(const std::string& url) {
    std::string out;
    for (std::size_t i = 0; i < url.size() && i < 200; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    if (url.size() > 200) out += "...";
    return out;
}

bool appendLine(const std::string& path, const std::string& line) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string text = line + "\n";
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && ok;
}

// A setting that holds a secret: a DG_ name with a KEY or SECRET part
// (DG_ASSET_KEY, DG_AD_KEY_TABLET, DG_TWITTER_CONSUMER_SECRET, ...).
bool isSecretSetting(const std::string& name) {
    if (name.rfind("DG_", 0) != 0) return false;
    std::size_t start = 3;
    for (;;) {
        const std::size_t end = name.find('_', start);
        const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "KEY" || part == "SECRET") return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

}  // namespace

namespace OWURLOpener {

std::vector<std::string> openerEnvironment(char** env) {
    std::vector<std::string> out;
    for (char** e = env; e && *e; ++e) {
        const std::string entry = *e;
        if (!isSecretSetting(entry.substr(0, entry.find('=')))) out.push_back(entry);
    }
    return out;
}

bool canOpenURL(const std::string& url) {
    if (url.empty() || url.size() > kMaxURLLength) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;  // spaces and control characters never belong in a link
    const std::string scheme = lowerScheme(url);
    const std::string rest = url.substr(scheme.size() + 1);
    if (scheme == "http" || scheme == "https") {
        // "//host" with a host that is not empty.
        if (rest.compare(0, 2, "//") != 0) return false;
        const std::size_t end = rest.find_first_of("/?#", 2);
        const std::string authority = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
        const std::string host = authority.substr(authority.find('@') == std::string::npos ? 0 : authority.rfind('@') + 1);
        return !host.empty() && host[0] != ':';
    }
    if (scheme == "mailto") return !rest.empty();
    return false;
}

bool openURL(const std::string& url, std::function<void(Failure)> failed, std::function<void()> ended) {
    // The end is told on the main thread, after the answer.
    auto end = [&ended] {
        if (ended) OWRunLoop::mainRunLoop()->performOnMainThread(std::exchange(ended, nullptr));
    };
    // A link that does not open says so to the caller, on the main thread.
    auto fail = [&failed, &end](Failure cause) {
        if (failed) {
            if (OWRunLoop::isMainThread()) std::exchange(failed, nullptr)(cause);
            else OWRunLoop::mainRunLoop()->performOnMainThread([f = std::move(failed), cause] { f(cause); });
        }
        end();
        return false;
    };
    if (!canOpenURL(url)) {
        std::fprintf(stderr, "open link: refused \"%s\" (only http, https and mailto links are opened)\n",
                     printable(url).c_str());
        return fail(Failure::kRefused);
    }
    if (std::optional<std::string> log = OWSettings::find(kOWSettingOpenURLLog); log && !log->empty()) {
        if (appendLine(*log, url)) {
            end();
            return true;
        }
        std::fprintf(stderr, "open link: cannot write to the link log: %s\n", std::strerror(errno));
        return fail(Failure::kFailed);
    }
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    // The opener (and the browser it starts) never sees the game's secret settings.
    std::vector<std::string> env = openerEnvironment(environ);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The opener gets no terminal input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const int rc = ::posix_spawnp(&pid, "xdg-open", &actions, nullptr, const_cast<char* const*>(argv), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc == ENOENT) {
        // Said once: without the opener every link would say it again.
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            std::fprintf(stderr, "open link: xdg-open is not installed (the xdg-utils package); links do not open\n");
        return fail(Failure::kNoOpener);
    }
    if (rc != 0) {
        std::fprintf(stderr, "open link: cannot start xdg-open: %s\n", std::strerror(rc));
        return fail(Failure::kFailed);
    }
    // Reap the opener when it ends, without holding up the caller; one that
    // ends with a status other than 0 opened nothing (3: it found no browser
    // or program for the link). The caller's `failed` goes with the thread and
    // ends with it, or moves on to the main thread to be told.
    std::thread([pid, shown = printable(url), failed = std::move(failed), ended = std::move(ended)]() mutable {
        int status = 0;
        pid_t got = 0;
        while ((got = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (got == pid && WIFEXITED(status) && WEXITSTATUS(status) != 0) {
            const bool noHandler = WEXITSTATUS(status) == 3;
            std::fprintf(stderr, "open link: xdg-open could not open \"%s\" (status %d%s)\n", shown.c_str(),
                         WEXITSTATUS(status), noHandler ? ": no browser or handler for it" : "");
            if (failed)
                OWRunLoop::mainRunLoop()->performOnMainThread(
                    [f = std::move(failed), cause = noHandler ? Failure::kNoHandler : Failure::kFailed] { f(cause); });
        }
        // Posted after the failure, so the two run in that order.
        if (ended) OWRunLoop::mainRunLoop()->performOnMainThread(std::move(ended));
    }).detach();
    return true;
}

}  // namespace OWURLOpener
