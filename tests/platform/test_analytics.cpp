/*
 * Tests the shared analytics log and the reachability check. Analytics calls append one JSON
 * object per line to a file under the state directory named by XDG_STATE_HOME, and the tests read
 * it back to check its fields, its escaping, that concurrent writers never tear a line, and that
 * the configured keys never appear in it. The reachability test checks that the reachability
 * setting forces the flags, and that with the setting cleared the machine's own interfaces are
 * read.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "OWAnalytics.h"
#include "OWReachability.h"
#include "OWSettings.h"
#include "ow_test_images.h"

namespace {

// Parses each line as a separate JSON document, so a torn or interleaved line makes parse throw
// and fails the test.
std::vector<nlohmann::json> readLines(const std::string& path) {
    std::vector<nlohmann::json> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) out.push_back(nlohmann::json::parse(line));
    return out;
}

TEST(Analytics, SessionsAndEventsAreAppendedAsJSONLinesWithoutKeys) {
    const std::string dir = owtest::scratchDir("analytics");
    ::setenv("XDG_STATE_HOME", dir.c_str(), 1);
    // Gives the key a known value so the raw log can be searched for it afterwards.
    OWSettings::set(kOWSettingAnalyticsKey, "SECRETKEY01234567890");
    OWAnalytics* a = OWAnalytics::sharedAnalytics();
    a->startSession(kOWAnalyticsSessions, OWAnalytics::sessionsKey());
    a->startSession(kOWAnalyticsEvents, OWAnalytics::eventsAppKey());
    a->checkForUpdate(kOWAnalyticsEvents);
    a->logEvent("Classic Spot");
    a->logEventWithLabel("Pass Level:", "3-2", kOWAnalyticsSessions);
    a->logEvent("Click Top Banner", {{"label", "zh-Hans"}, {"quote", "a \"b\"\n\xFF"}});

    EXPECT_EQ(OWAnalytics::logPath(), dir + "/dapplegrove/analytics.jsonl");
    auto lines = readLines(OWAnalytics::logPath());
    // Six calls were made (two session starts, one update check, three events), so there should be
    // exactly one line for each.
    ASSERT_EQ(lines.size(), 6u);
    for (auto& l : lines) {
        EXPECT_EQ(l["session"], a->session());
        EXPECT_TRUE(l["time"].get<std::string>().ends_with("Z"));
    }
    EXPECT_EQ(lines[0]["client"], "sessions");
    EXPECT_EQ(lines[0]["event"], "session start");
    // The log records only that a key was given, never the key itself.
    EXPECT_EQ(lines[0]["params"]["key"], "given");
    EXPECT_EQ(lines[1]["client"], "events");
    EXPECT_EQ(lines[2]["event"], "update check");
    EXPECT_EQ(lines[3]["event"], "Classic Spot");
    // An event logged without parameters has no params member at all, rather than an empty one.
    EXPECT_FALSE(lines[3].contains("params"));
    EXPECT_EQ(lines[4]["params"]["label"], "3-2");
    EXPECT_EQ(lines[5]["params"]["quote"], "a \"b\"\n\xEF\xBF\xBD");  // a bad byte becomes U+FFFD
    // The keys are settings with built-in values, and never reach the log.
    EXPECT_EQ(OWAnalytics::sessionsKey(), "SECRETKEY01234567890");
    OWSettings::clear(kOWSettingAnalyticsKey);
    // With the setting cleared, the built-in keys are expected to have fixed lengths of 20 and 24.
    EXPECT_EQ(OWAnalytics::sessionsKey().size(), 20u);
    EXPECT_EQ(OWAnalytics::eventsAppKey().size(), 24u);
    std::ifstream in(OWAnalytics::logPath());
    // Reads the whole file as raw text, so a key in any field or escape would be found.
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.find("SECRETKEY"), std::string::npos);
    EXPECT_EQ(all.find(OWAnalytics::eventsAppKey()), std::string::npos);
}

TEST(Analytics, ThreadsLoggingTogetherWriteWholeLines) {
    const std::string dir = owtest::scratchDir("analytics_threads");
    ::setenv("XDG_STATE_HOME", dir.c_str(), 1);
    // Four threads of 100 events each should leave exactly 400 whole lines in the fresh
    // directory's log.
    constexpr int kThreads = 4, kEvents = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kEvents; ++i) {
                OWAnalytics::sharedAnalytics()->logEventWithLabel("tick", std::to_string(t) + "-" + std::to_string(i));
                // Settings are read and set from any thread as well.
                OWSettings::set("DG_TEST_SETTING_" + std::to_string(t % 2), std::to_string(i));
                (void)OWAnalytics::eventsAppKey();
                (void)OWSettings::find("DG_TEST_SETTING_" + std::to_string((t + 1) % 2));
            }
        });
    for (auto& th : threads) th.join();
    // Clears the test settings so they do not leak into later tests that share the settings store.
    OWSettings::clear("DG_TEST_SETTING_0");
    OWSettings::clear("DG_TEST_SETTING_1");
    EXPECT_EQ(readLines(OWAnalytics::logPath()).size(), static_cast<std::size_t>(kThreads * kEvents));
}

TEST(Reachability, TheSettingForcesTheAnswerAndTheMachineIsAskedOtherwise) {
    struct Case {
        const char* setting;
        bool readable;
        bool reachable;
    };
    const Case cases[] = {{"reachable", true, true}, {"unreachable", true, false}, {"unknown", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        OWSettings::set(kOWSettingReachability, c.setting);
        // Starts with every bit set, so the "unknown" case shows that a failing getFlags still
        // clears the Reachable bit.
        uint32_t flags = 0xFFFFFFFF;
        EXPECT_EQ(OWReachability::getFlags(flags), c.readable);
        EXPECT_EQ((flags & kSCNetworkReachabilityFlagsReachable) != 0, c.reachable);
        EXPECT_EQ(OWReachability::isReachable(), c.reachable);
    }
    OWSettings::clear(kOWSettingReachability);
    ::unsetenv(kOWSettingReachability);
    uint32_t flags = 0xFFFFFFFF;
    ASSERT_TRUE(OWReachability::getFlags(flags));  // this machine's interfaces
    // Reading the real interfaces may report reachable or not, but no bit other than Reachable may
    // come back.
    EXPECT_EQ(flags & ~kSCNetworkReachabilityFlagsReachable, 0u);
}

}  // namespace
