// Settings: values the game has built in (service keys, addresses, test
// switches) that a player or a test may change without a rebuild.
//
// A setting is read, in this order, from a value set in this process
// (OWSettings::set, for tests), from the environment variable of the same
// name, and else answers the default the caller gives. Reads and writes are
// safe from any thread. Settings are never logged.
#pragma once

#include <optional>
#include <string>

namespace OWSettings {

std::string string(const std::string& name, const std::string& defaultValue = std::string());
// The value when one is set (in this process or in the environment).
std::optional<std::string> find(const std::string& name);
// Sets a value for this process; it wins over the environment.
void set(const std::string& name, const std::string& value);
// Forgets a value set in this process.
void clear(const std::string& name);

}  // namespace OWSettings

// The names of the settings the platform layer reads.
inline constexpr const char* kOWSettingOpenURLLog = "DG_OPEN_URL_LOG";         // links go to this file, not a browser
inline constexpr const char* kOWSettingReachability = "DG_REACHABILITY";       // "reachable", "unreachable", "unknown"
inline constexpr const char* kOWSettingAnalyticsKey = "DG_ANALYTICS_KEY";      // the first analytics client's key
inline constexpr const char* kOWSettingAnalyticsAppKey = "DG_ANALYTICS_APP_KEY";  // the second client's key
