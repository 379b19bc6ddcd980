// Usage analytics, kept on this machine.
//
// Events are appended as JSON lines to "<log folder>/analytics.jsonl"
// ($XDG_STATE_HOME/dapplegrove, else the player's data folder), one object a
// line: the time (UTC, ISO 8601), the session, the client that logged it,
// the event's name and its parameters. Nothing is sent anywhere. The game's
// two analytics clients are told apart by the "client" field; their keys
// are settings (DG_ANALYTICS_KEY, DG_ANALYTICS_APP_KEY) that are never
// written to the log.
//
// Safe from any thread; each line is written with one append.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "OWObject.h"

// The two clients the game starts.
inline constexpr const char* kOWAnalyticsSessions = "sessions";
inline constexpr const char* kOWAnalyticsEvents = "events";

class OWAnalytics : public OWObject {
public:
    static OWAnalytics* sharedAnalytics();
    std::string className() const override { return "OWAnalytics"; }

    // The keys the game starts its clients with (settings with built-in defaults).
    static std::string sessionsKey();
    static std::string eventsAppKey();

    // Starts a client's session: logs "session start" with the bundle's
    // version and the device kind. A client may log events before it starts.
    void startSession(const std::string& client, const std::string& key);
    // A client's check for a newer version: logged, nothing is fetched.
    void checkForUpdate(const std::string& client);
    void logEvent(const std::string& name, const std::map<std::string, std::string>& parameters = {},
                  const std::string& client = kOWAnalyticsEvents);
    // An event with one label (the form several screens use).
    void logEventWithLabel(const std::string& name, const std::string& label,
                           const std::string& client = kOWAnalyticsEvents);

    // The file lines go to (follows the environment at each write).
    static std::string logPath();
    // The session of this run (a random identifier).
    const std::string& session() const { return session_; }

private:
    OWAnalytics();
    void append(const std::string& client, const std::string& event, const std::map<std::string, std::string>& params);

    std::mutex mutex_;
    std::string session_;
};
