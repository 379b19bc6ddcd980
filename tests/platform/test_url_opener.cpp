#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "OWSettings.h"
#include "OWURLOpener.h"
#include "ow_test_images.h"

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

}  // namespace
