#include <gtest/gtest.h>


#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OWRunLoop.h"
#include "OWSettings.h"
#include "OWURLOpener.h"
#include "ow_test_images.h"
#include "ow_test_no_browser.h"

namespace {

class URLOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        log_ = owtest::scratchDir("url_opener") + "/opened.log";
        OWSettings::set(kOWSettingOpenURLLog, log_);
    }
    void TearDown() override { OWSettings::clear(kOWSettingOpenURLLog); }
    std::string log_;
};

TEST_F(URLOpenerTest, OnlyWebAndMailLinksOpenAndEachIsHandedOnAsItIs) {
    const char* allowed[] = {
        "http://example.org/updateapp/redirect.php?lan=en&device=Tablet&reurl=http://a.b/c?d=1",
        "HTTPS://example.org",
        "https://user@example.org:8443/path#frag",
        "mailto:someone@example.org?subject=Hi",
        "https://例子.测试/路径",
    };
    const char* refused[] = {
        "",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "ftp://example.org/file",
        "itms-apps://store.example/app",
        "http:example.org",
        "http://",
        "https://:443/",
        "example.org",
        "http://example.org/a b",
        "http://example.org/\nsecond line",
        "https://example.org/$(touch /tmp/x)\t",
        "mailto:",
        "-https://example.org",
    };
    std::string expected;
    for (const char* url : allowed) {
        SCOPED_TRACE(url);
        EXPECT_TRUE(OWURLOpener::canOpenURL(url));
        EXPECT_TRUE(OWURLOpener::openURL(url));
        expected += std::string(url) + "\n";
    }
    for (const char* url : refused) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(OWURLOpener::canOpenURL(url));
        EXPECT_FALSE(OWURLOpener::openURL(url));
    }
    EXPECT_FALSE(OWURLOpener::canOpenURL("https://example.org/" + std::string(9000, 'a')));
    // Refused links never reach the opener.
    EXPECT_EQ(owtest::readText(log_), expected);
}

TEST_F(URLOpenerTest, ALinkLogThatCannotBeWrittenIsAFailure) {
    OWSettings::set(kOWSettingOpenURLLog, log_ + "/no/such/folder/log");
    EXPECT_FALSE(OWURLOpener::openURL("https://example.org"));
}

// The opener is started with the game's environment less its secret
// settings: a stand-in opener found first on PATH writes what it was given.
TEST_F(URLOpenerTest, TheOpenerGetsNoSecretSettings) {
    const std::vector<std::pair<const char*, bool>> settings = {
        {"DG_ASSET_KEY", false},          {"DG_AD_KEY_TABLET", false}, {"DG_ANALYTICS_APP_KEY", false},
        {"DG_TWITTER_CONSUMER_SECRET", false}, {"DG_MICROBLOG_APP_KEY", false}, {"DG_WEB_HOST", true},
        {"DG_KEYBOARD", true},            {"NOT_DG_KEY", true},
    };
    std::vector<std::string> entries;
    for (const auto& [name, kept] : settings) entries.push_back(std::string(name) + "=v");
    entries.push_back("PATH=/usr/bin");
    std::vector<char*> env;
    for (std::string& e : entries) env.push_back(e.data());
    env.push_back(nullptr);
    const std::vector<std::string> given = OWURLOpener::openerEnvironment(env.data());
    for (const auto& [name, kept] : settings)
        EXPECT_EQ(std::count(given.begin(), given.end(), std::string(name) + "=v"), kept ? 1 : 0) << name;
    EXPECT_EQ(std::count(given.begin(), given.end(), "PATH=/usr/bin"), 1);

    // The same through a started opener.
    OWSettings::set(kOWSettingOpenURLLog, "");
    const std::string dir = owtest::scratchDir("url_opener_bin");
    const std::string seen = dir + "/seen.env";
    std::filesystem::remove(seen);
    {
        std::ofstream script(dir + "/xdg-open");
        script << "#!/bin/sh\nenv > '" << seen << ".part' && mv '" << seen << ".part' '" << seen << "'\n";
    }
    std::filesystem::permissions(dir + "/xdg-open", std::filesystem::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
    ::setenv("DG_ASSET_KEY", "0123456789abcdef0123456789abcdef", 1);
    ::setenv("DG_TWITTER_CONSUMER_SECRET", "s", 1);
    ::setenv("DG_WEB_HOST", "svc.example", 1);
    const bool opened = OWURLOpener::openURL("https://example.org/");
    ::setenv("PATH", oldPath.c_str(), 1);
    ::unsetenv("DG_ASSET_KEY");
    ::unsetenv("DG_TWITTER_CONSUMER_SECRET");
    ::unsetenv("DG_WEB_HOST");
    ASSERT_TRUE(opened);
    // The opener runs on its own; wait for what it writes (the bound only ends a hung opener).
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!std::filesystem::exists(seen) && std::chrono::steady_clock::now() < until) usleep(10000);
    const std::string text = owtest::readText(seen);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find("DG_ASSET_KEY"), std::string::npos);
    EXPECT_EQ(text.find("DG_TWITTER_CONSUMER_SECRET"), std::string::npos);
    EXPECT_NE(text.find("DG_WEB_HOST=svc.example\n"), std::string::npos);
}

// Without an opener on the machine every link fails, and that is said once.
TEST_F(URLOpenerTest, AMissingOpenerIsLoggedOnce) {
    OWSettings::set(kOWSettingOpenURLLog, "");  // an empty log setting opens links
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", owtest::scratchDir("url_opener_empty").c_str(), 1);
    ::testing::internal::CaptureStderr();
    const bool first = OWURLOpener::openURL("https://example.org/a");
    const bool second = OWURLOpener::openURL("mailto:someone@example.org");
    const std::string said = ::testing::internal::GetCapturedStderr();
    ::setenv("PATH", oldPath.c_str(), 1);
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    std::size_t lines = 0;
    for (std::size_t at = said.find("xdg-open is not installed"); at != std::string::npos;
         at = said.find("xdg-open is not installed", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << said;
}

// A link that does not open tells the caller that asked, once, on the main
// thread, with what kept it from opening: at once when it is refused or
// cannot be handed on, later when the opener ends without opening it (a
// machine with the opener but no browser ends it with 3; one that failed
// otherwise with another status). Links opened at once from the main thread,
// their openers ending on their own threads (run it under ThreadSanitizer
// too); the ones that open never tell. Each caller's callback holds a token:
// once no callback holds its token any more, the opener is done with that
// link, so what was told is all that will be.
TEST_F(URLOpenerTest, ALinkThatDoesNotOpenTellsTheCallerOnceOnTheMainThreadWhy) {
    using Failure = OWURLOpener::Failure;
    struct Told {
        std::vector<Failure> causes;
        bool mainThread = true;
        std::weak_ptr<int> held;
    };
    auto callback = [](Told& told) {
        auto token = std::make_shared<int>(0);
        told.held = token;
        return [&told, token](Failure cause) {
            told.causes.push_back(cause);
            told.mainThread = told.mainThread && OWRunLoop::isMainThread();
        };
    };
    auto settle = [](std::vector<Told>& told) {
        auto done = [&] {
            return std::all_of(told.begin(), told.end(), [](const Told& t) { return t.held.expired(); });
        };
        // However long a busy machine takes to run the openers (the bound only ends hung ones).
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!done() && std::chrono::steady_clock::now() < until) OWRunLoop::mainRunLoop()->runOnce(0.01);
        return done();
    };

    // Told at once: a refused link, a link log that cannot be written, a
    // machine without the opener.
    {
        std::vector<Told> told(3);
        EXPECT_FALSE(OWURLOpener::openURL("ftp://example.org/", callback(told[0])));
        OWSettings::set(kOWSettingOpenURLLog, log_ + "/no/such/folder/log");
        EXPECT_FALSE(OWURLOpener::openURL("https://example.org/", callback(told[1])));
        OWSettings::set(kOWSettingOpenURLLog, "");
        const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", owtest::scratchDir("url_opener_none").c_str(), 1);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(OWURLOpener::openURL("https://example.org/", callback(told[2])));
        ::testing::internal::GetCapturedStderr();
        ::setenv("PATH", oldPath.c_str(), 1);
        const Failure expected[] = {Failure::kRefused, Failure::kFailed, Failure::kNoOpener};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(told[i].causes, std::vector<Failure>{expected[i]}) << "link " << i << ", told before the answer";
            EXPECT_TRUE(told[i].mainThread) << "link " << i;
            EXPECT_TRUE(told[i].held.expired()) << "link " << i;
        }
    }

    // Told once the opener has ended: odd links open, started before their
    // neighbours; the others end with the status of the row.
    const struct {
        int status;
        Failure cause;
    } rows[] = {{3, Failure::kNoHandler}, {4, Failure::kFailed}, {1, Failure::kFailed}};
    for (const auto& row : rows) {
        SCOPED_TRACE("status " + std::to_string(row.status));
        owtest::NoBrowser noBrowser("opens", row.status);
        constexpr int kLinks = 16;
        std::vector<Told> told(kLinks);
        for (int i = 0; i < kLinks; ++i) {
            const std::string url =
                "https://example.org/" + std::string(i % 2 ? "opens" : "none") + "/" + std::to_string(i);
            EXPECT_TRUE(OWURLOpener::openURL(url, callback(told[i]))) << url;
        }
        ASSERT_TRUE(settle(told)) << "an opener never ended";
        const std::string given = owtest::readText(noBrowser.given());
        EXPECT_EQ(std::count(given.begin(), given.end(), '\n'), kLinks);
        for (int i = 0; i < kLinks; ++i) {
            EXPECT_EQ(told[i].causes, i % 2 ? std::vector<Failure>{} : std::vector<Failure>{row.cause}) << "link " << i;
            EXPECT_TRUE(told[i].mainThread) << "link " << i;
        }
    }
}

// The end of a link is told once to a caller that asks, on the main thread,
// never before openURL has answered and always after the failure of a link
// that did not open: for a refused link, one written to the link log, one
// that opens and one the opener ends without opening.
TEST_F(URLOpenerTest, TheEndOfALinkIsToldOnceAfterTheAnswerAndAnyFailure) {
    struct Heard {
        std::vector<std::string> order;  // "failed" and "ended", as they came
        bool mainThread = true;
    };
    auto open = [](const std::string& url, Heard& heard) {
        const bool answer = OWURLOpener::openURL(
            url, [&heard](OWURLOpener::Failure) { heard.order.push_back("failed"); },
            [&heard] {
                heard.order.push_back("ended");
                heard.mainThread = heard.mainThread && OWRunLoop::isMainThread();
            });
        // Nothing of the end is told before the answer.
        EXPECT_EQ(std::count(heard.order.begin(), heard.order.end(), "ended"), 0) << url;
        return answer;
    };
    auto settle = [](const std::vector<Heard*>& all) {
        auto done = [&] {
            return std::all_of(all.begin(), all.end(), [](const Heard* h) {
                return std::count(h->order.begin(), h->order.end(), "ended") > 0;
            });
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);  // ends a hung run only
        while (!done() && std::chrono::steady_clock::now() < until) OWRunLoop::mainRunLoop()->runOnce(0.01);
        // Whatever else was posted has run too.
        for (int i = 0; i < 5; ++i) OWRunLoop::mainRunLoop()->runOnce(0);
        return done();
    };

    Heard refused, logged;
    EXPECT_FALSE(open("ftp://example.org/", refused));
    EXPECT_TRUE(open("https://example.org/logged", logged));  // to the fixture's link log
    ASSERT_TRUE(settle({&refused, &logged}));
    EXPECT_EQ(refused.order, (std::vector<std::string>{"failed", "ended"}));
    EXPECT_EQ(logged.order, (std::vector<std::string>{"ended"}));

    owtest::NoBrowser noBrowser("opens");
    Heard opened, notOpened;
    EXPECT_TRUE(open("https://example.org/opens", opened));
    EXPECT_TRUE(open("https://example.org/none", notOpened));
    ASSERT_TRUE(settle({&opened, &notOpened})) << "an opener never ended";
    EXPECT_EQ(opened.order, (std::vector<std::string>{"ended"}));
    EXPECT_EQ(notOpened.order, (std::vector<std::string>{"failed", "ended"}));
    for (const Heard* h : {&refused, &logged, &opened, &notOpened}) EXPECT_TRUE(h->mainThread);
}

}  // namespace
