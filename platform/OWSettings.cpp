/*
 * Looks a setting up first in a process-wide map of overrides, guarded by one mutex, then in the
 * environment, and answers nothing when neither has it. string() puts the caller's default over
 * that empty answer, and set() and clear() change only the map, never the environment.
 */
#include "OWSettings.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace {

std::mutex& settingsMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, std::string>& overrides() {
    static std::map<std::string, std::string> m;
    return m;
}

}  // namespace

namespace OWSettings {

std::optional<std::string> find(const std::string& name) {
    {
        // The lock covers only the map lookup; it is released before the environment is read.
        std::lock_guard<std::mutex> lock(settingsMutex());
        auto it = overrides().find(name);
        if (it != overrides().end()) return it->second;
    }
    if (const char* env = std::getenv(name.c_str())) return std::string(env);
    return std::nullopt;
}

std::string string(const std::string& name, const std::string& defaultValue) {
    return find(name).value_or(defaultValue);
}

void set(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> lock(settingsMutex());
    // Setting a name again replaces its earlier value.
    overrides()[name] = value;
}

void clear(const std::string& name) {
    std::lock_guard<std::mutex> lock(settingsMutex());
    overrides().erase(name);
}

}  // namespace OWSettings
