/*
 * Appends analytics events as JSON lines to a file in the state folder, each tagged with this
 * run's random session and the client's name. Every public logging call funnels into append, which
 * builds the line and then, under the mutex, creates the folder and writes the line with one
 * O_APPEND write. Keys come from settings with built-in fallbacks, and the log records only
 * whether one was given.
 */
#include "OWAnalytics.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "OWPaths.h"
#include "OWSettings.h"
#include "UIDevice.h"

namespace {

// Built-in keys of the two clients (kept as settings; never logged).
constexpr const char* kDefaultSessionsKey = "DGPLUS7QK2M9XW4TR8VA";
constexpr const char* kDefaultEventsAppKey = "5f90ac7d35e8cad202f41a3a";

std::string utcNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    // The milliseconds come from the same instant as the seconds, so the stamp reads as
    // YYYY-MM-DDTHH:MM:SS.mmmZ.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

std::string randomSession() {
    uint8_t b[8] = {};
    // If getrandom fails or returns short, the bytes fall back to the steady clock's count, one
    // byte for each 8-bit shift.
    if (::getrandom(b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) {
        const auto t = std::chrono::steady_clock::now().time_since_epoch().count();
        for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(t >> (8 * i));
    }
    char out[17];
    // Each byte becomes two hex digits; the limit of 3 leaves room for a terminator that the next
    // pass overwrites, and 8 bytes end as 16 characters.
    for (int i = 0; i < 8; ++i) std::snprintf(out + 2 * i, 3, "%02x", b[i]);
    return out;
}

}  // namespace

OWAnalytics::OWAnalytics() : session_(randomSession()) {}

OWAnalytics* OWAnalytics::sharedAnalytics() {
    // Allocated once and never freed, so it stays usable during program exit.
    static OWAnalytics* shared = new OWAnalytics;
    return shared;
}

std::string OWAnalytics::sessionsKey() { return OWSettings::string(kOWSettingAnalyticsKey, kDefaultSessionsKey); }
std::string OWAnalytics::eventsAppKey() { return OWSettings::string(kOWSettingAnalyticsAppKey, kDefaultEventsAppKey); }

std::string OWAnalytics::logPath() { return owStateDirectory() + "/analytics.jsonl"; }

void OWAnalytics::startSession(const std::string& client, const std::string& key) {
    std::map<std::string, std::string> params{
        {"version", OWBundleInfo::version()},
        {"device", UIDevice::nameOfDeviceKind(UIDevice::currentDevice()->kind())},
        {"key", key.empty() ? "missing" : "given"},
    };
    append(client, "session start", params);
}

void OWAnalytics::checkForUpdate(const std::string& client) {
    append(client, "update check", {{"version", OWBundleInfo::version()}});
}

void OWAnalytics::logEvent(const std::string& name, const std::map<std::string, std::string>& parameters,
                           const std::string& client) {
    append(client, name, parameters);
}

void OWAnalytics::logEventWithLabel(const std::string& name, const std::string& label, const std::string& client) {
    append(client, name, {{"label", label}});
}

void OWAnalytics::append(const std::string& client, const std::string& event,
                         const std::map<std::string, std::string>& params) {
    nlohmann::ordered_json line;
    line["time"] = utcNow();
    line["session"] = session_;
    line["client"] = client;
    line["event"] = event;
    if (!params.empty()) {
        nlohmann::ordered_json p = nlohmann::ordered_json::object();
        for (auto& [k, v] : params) p[k] = v;
        line["params"] = std::move(p);
    }
    // Text that is not UTF-8 is written with replacement characters rather than refused.
    const std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";

    // The lock keeps whole lines from concurrent callers in order; the folder and path are
    // resolved anew on each write.
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string folder = owStateDirectory();
    if (!owMakeDirectories(folder)) return;
    const int fd = ::open(logPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // If the folder cannot be made or the file cannot be opened, the line is dropped with no
    // error.
    if (fd < 0) return;
    ssize_t n = ::write(fd, text.data(), text.size());
    (void)n;
    ::close(fd);
}
