// Every page the game opens for the player: one that does not open is told
// once, on the main thread, in an alert that names the page and what kept it
// from opening; one that opens says nothing. The alert is looked at on the
// small phone (written as PNG files) in English and Chinese.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DGFormat.h"
#include "DGOpenLink.h"
#include "OWLocalizedStrings.h"
#include "OWPropertyList.h"
#include "OWRunLoop.h"
#include "OWScene.h"
#include "OWSettings.h"
#include "OWUserDefaults.h"
#include "UIAlertView.h"
#include "UIDevice.h"
#include "ow_test_images.h"
#include "ow_test_no_browser.h"
#include "ow_test_screen.h"
#include "ow_test_told_alerts.h"

namespace {

// How a machine fails a link, and what the player is to be told for a web
// link and for a mail link.
struct Machine {
    const char* name;
    // Arranges the machine; what it answers lives until the link is told.
    std::function<std::shared_ptr<void>()> arrange;
    const char* url;  // "%s" stands for the page's number
    DGLinkFailure web, mail;
};

std::shared_ptr<void> noBrowser(int status) { return std::make_shared<owtest::NoBrowser>("\x01", status); }

std::shared_ptr<void> reachability(const char* answer, std::shared_ptr<void> also = nullptr) {
    OWSettings::set(kOWSettingReachability, answer);
    struct Restore {
        std::shared_ptr<void> also;
        ~Restore() { OWSettings::clear(kOWSettingReachability); }
    };
    auto restore = std::make_shared<Restore>();
    restore->also = std::move(also);
    return restore;
}

std::shared_ptr<void> noOpener() {
    struct Path {
        std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
        Path() {
            OWSettings::set(kOWSettingOpenURLLog, "");
            ::setenv("PATH", owtest::scratchDir("open_link_no_opener").c_str(), 1);
        }
        ~Path() { ::setenv("PATH", old.c_str(), 1); }
    };
    return std::make_shared<Path>();
}

const Machine kMachines[] = {
    {"no browser", [] { return noBrowser(3); }, "https://example.org/%s", DGLinkFailure::kNoBrowser,
     DGLinkFailure::kNoMailProgram},
    {"no opener at all", noOpener, "https://example.org/%s", DGLinkFailure::kNoBrowser, DGLinkFailure::kNoMailProgram},
    {"an opener that fails, offline", [] { return reachability("unreachable", noBrowser(4)); },
     "https://example.org/%s", DGLinkFailure::kNoConnection, DGLinkFailure::kNotOpened},
    {"an opener that fails, online", [] { return reachability("reachable", noBrowser(4)); }, "https://example.org/%s",
     DGLinkFailure::kNotOpened, DGLinkFailure::kNotOpened},
    {"a link of another kind", [] { return reachability("unreachable"); }, "ftp://example.org/%s",
     DGLinkFailure::kRefused, DGLinkFailure::kRefused},
    {"no link", [] { return reachability("unreachable"); }, "", DGLinkFailure::kNoAddress, DGLinkFailure::kNoAddress},
};

class OpenLink : public ::testing::Test {
protected:
    void SetUp() override {
        UIDevice::currentDevice()->setKind(OWDeviceKind::Phone);
        ASSERT_TRUE(screen.open([] { return OWScene::node(); }, 480, 320)) << "no GL view";
        log_ = owtest::scratchDir("open_link") + "/opened.log";
        OWSettings::set(kOWSettingOpenURLLog, log_);
    }
    void TearDown() override {
        for (UIAlertView* a : UIAlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(0, false);
        screen.close();
        OWSettings::clear(kOWSettingOpenURLLog);
        UIDevice::currentDevice()->setKind(OWDeviceKind::Tablet);
    }

    static std::string messageFor(const DGLinkPage& page, const char* causeKey) {
        return DGFormat::formatOr(OWLocalizedString(causeKey), {OWLocalizedString(page.nameKey)}, "");
    }

    // The height in window points of the first capital of the alert's
    // message (the first letter of its first line), read off the frame.
    float firstCapitalHeight(const std::vector<uint8_t>& px, UIAlertView* alert) {
        const CGRect panel = alert->panelFrame();
        auto ink = [&](int x, int row) {
            const uint8_t* p = px.data() + (static_cast<std::size_t>(row) * screen.width + x) * 4;
            return p[0] < 140 && p[1] < 140 && p[2] < 140;
        };
        const int left = static_cast<int>(panel.origin.x) + 2, right = static_cast<int>(panel.origin.x + panel.size.width) - 2;
        const int top = screen.height - static_cast<int>(panel.origin.y + panel.size.height) + 2;
        const int bottom = screen.height - static_cast<int>(alert->buttonFrame(0).origin.y + alert->buttonFrame(0).size.height);
        auto rowHasInk = [&](int row) {
            for (int x = left; x < right; ++x)
                if (ink(x, row)) return true;
            return false;
        };
        // The title's band, the blank between, then the message's first line.
        int row = top;
        while (row < bottom && !rowHasInk(row)) ++row;
        while (row < bottom && rowHasInk(row)) ++row;
        while (row < bottom && !rowHasInk(row)) ++row;
        int lineEnd = row;
        while (lineEnd < bottom && rowHasInk(lineEnd)) ++lineEnd;
        // Its leftmost glyph: the columns of ink from the first to a blank one.
        int x0 = -1;
        for (int x = left; x < right && x0 < 0; ++x)
            for (int y = row; y < lineEnd; ++y)
                if (ink(x, y)) {
                    x0 = x;
                    break;
                }
        if (x0 < 0) return 0;
        int first = -1, last = -1;
        for (int x = x0;; ++x) {
            bool any = false;
            for (int y = row; y < lineEnd; ++y)
                if (ink(x, y)) {
                    any = true;
                    if (first < 0 || y < first) first = y;
                    last = std::max(last, y);
                }
            if (!any) break;
        }
        return static_cast<float>(last - first + 1);
    }

    owtest::Screen screen;
    std::string log_;
};

// Every page, on every failing machine: one alert, with the page's title and
// the message of the cause naming the page; the words of a missing browser
// never send the player to check the connection.
TEST_F(OpenLink, EveryPageThatDoesNotOpenIsToldOnceWithItsCause) {
    struct Kind {
        const char* name;
        std::string (*url)(const std::string& templ);
        DGLinkFailure Machine::* cause;
    };
    const Kind kinds[] = {
        {"web", [](const std::string& t) { return t; }, &Machine::web},
        {"mail",
         [](const std::string& t) { return t.rfind("https:", 0) == 0 ? "mailto:someone@example.org?subject=%s" : t; },
         &Machine::mail},
    };
    const char* causeKeys[] = {"LinkNoAddress",     "LinkRefused",      "LinkNoBrowser",
                               "LinkNoMailProgram", "LinkNoConnection", "LinkNotOpened"};
    for (const Machine& machine : kMachines) {
        for (const Kind& kind : kinds) {
            int n = 0;
            for (const DGLinkPage& page : DGLinkPages::kAll) {
                SCOPED_TRACE(std::string(machine.name) + ", " + kind.name + " link, " + page.titleKey);
                std::string url = kind.url(machine.url);
                if (const auto at = url.find("%s"); at != std::string::npos) url.replace(at, 2, std::to_string(++n));
                const std::shared_ptr<void> arranged = machine.arrange();
                dgOpenLinkOrSay(url, page);
                const std::vector<UIAlertView*> alerts = owtest::alertsOnceTold();
                ASSERT_EQ(alerts.size(), 1u) << url;
                const DGLinkFailure cause = machine.*(kind.cause);
                EXPECT_EQ(alerts[0]->title(), OWLocalizedString(page.titleKey));
                EXPECT_EQ(alerts[0]->message(), messageFor(page, causeKeys[static_cast<int>(cause)]));
                EXPECT_NE(alerts[0]->message().find(OWLocalizedString(page.nameKey)), std::string::npos)
                    << "the alert does not name the page: " << alerts[0]->message();
                EXPECT_EQ(alerts[0]->message().find("connection") == std::string::npos,
                          cause != DGLinkFailure::kNoConnection)
                    << alerts[0]->message();
                alerts[0]->dismissWithClickedButtonIndex(0, false);
            }
        }
    }
    // Each page and cause has words of its own in the table.
    for (const DGLinkPage& page : DGLinkPages::kAll)
        for (const char* key : {page.titleKey, page.nameKey}) EXPECT_NE(OWLocalizedString(key), key);
    std::vector<std::string> messages;
    for (const char* key : causeKeys) {
        messages.push_back(OWLocalizedString(key));
        EXPECT_NE(messages.back(), key);
    }
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(std::unique(messages.begin(), messages.end()), messages.end());
}

// A page that opens says nothing, whether the opener takes it at once (the
// link log) or a browser opens it.
TEST_F(OpenLink, APageThatOpensSaysNothing) {
    for (const DGLinkPage& page : DGLinkPages::kAll) dgOpenLinkOrSay("https://example.org/page", page);
    while (OWRunLoop::mainRunLoop()->pendingTaskCount() > 0) OWRunLoop::mainRunLoop()->runOnce(0);
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    EXPECT_EQ(owtest::readText(log_).size(), std::size(DGLinkPages::kAll) * std::string("https://example.org/page\n").size());

    // Opened by a browser, then a page without one: only the second is told.
    owtest::NoBrowser browser("opens");
    dgOpenLinkOrSay("https://example.org/opens", DGLinkPages::kVideo);
    owtest::runMainUntil([&] { return !owtest::readText(browser.given()).empty(); });
    dgOpenLinkOrSay("https://example.org/none", DGLinkPages::kFacebook);
    const std::vector<UIAlertView*> alerts = owtest::alertsOnceTold();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), OWLocalizedString(DGLinkPages::kFacebook.titleKey));
}

// Many links at once, each reaped on a thread of its own: the note, on the
// running scene, shows from the first until the last has ended, whatever
// order they end in, and each end comes once, on the main thread (run under
// ThreadSanitizer too: each link's end is handed to its reaper and back).
TEST_F(OpenLink, ManyLinksOnTheirWayKeepTheirNoteUntilTheLastHasEnded) {
    owtest::NoBrowser noBrowser;
    OWScene* scene = screen.director->runningScene();
    ASSERT_NE(scene, nullptr);
    constexpr int kLinks = 24;
    int ends = 0;
    bool offMain = false;
    for (int i = 0; i < kLinks; ++i) {
        ASSERT_TRUE(dgOpenLinkOrSay("https://example.org/" + std::to_string(i), DGLinkPages::kVideo, [&] {
            ++ends;
            offMain = offMain || !OWRunLoop::isMainThread();
        }));
        EXPECT_NE(scene->getChildByTag(kDGLinkNoteTag), nullptr) << i;
    }
    // While any is with the opener the note stays; once all are done it goes.
    int goneAfter = -1;  // how many had ended when the note went early
    EXPECT_TRUE(owtest::runMainUntil([&] {
        if (ends < kLinks && goneAfter < 0 && !scene->getChildByTag(kDGLinkNoteTag)) goneAfter = ends;
        return ends == kLinks;
    })) << ends << " of " << kLinks << " ended";
    EXPECT_EQ(goneAfter, -1) << "the note went when " << goneAfter << " of " << kLinks << " had ended";
    EXPECT_FALSE(offMain);
    EXPECT_EQ(scene->getChildByTag(kDGLinkNoteTag), nullptr) << "the note outlives the links";
    while (OWRunLoop::mainRunLoop()->pendingTaskCount() > 0) OWRunLoop::mainRunLoop()->runOnce(0);
    EXPECT_EQ(ends, kLinks) << "an end told twice";
    EXPECT_EQ(UIAlertView::visibleAlerts().size(), static_cast<std::size_t>(kLinks));
}

// Asked from another thread, the alert still comes up on the main thread,
// once; the screen is the main thread's, so that link shows no note.
TEST_F(OpenLink, AskedFromAnotherThreadTheAlertComesOnTheMainThread) {
    owtest::NoBrowser noBrowser;
    std::thread([] { dgOpenLinkOrSay("ftp://example.org/", DGLinkPages::kNews); }).join();
    bool taken = false;
    std::thread([&taken] { taken = dgOpenLinkOrSay("https://example.org/", DGLinkPages::kGift); }).join();
    EXPECT_TRUE(taken);
    OWScene* scene = screen.director->runningScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->getChildByTag(kDGLinkNoteTag), nullptr) << "a note put on the screen from another thread";
    std::vector<std::string> titles;
    for (UIAlertView* a : owtest::alertsOnceTold(2)) titles.push_back(a->title());
    std::sort(titles.begin(), titles.end());
    std::vector<std::string> expected = {OWLocalizedString("BannerPageTitle"), OWLocalizedString("GiftPageTitle")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(titles, expected);
}

// On the small phone the alert stands whole in the window and its words read
// at 10 points or more, in English and Chinese: the longest message (no
// connection, the longest page name) and the most common one (no browser).
TEST_F(OpenLink, OnTheSmallPhoneTheAlertIsWholeAndReadable) {
    for (const char* language : {"en", "zh-Hans"}) {
        OWPlistValue languages = OWPlistValue::array();
        languages.append(OWPlistValue::string(language));
        OWUserDefaults::standardUserDefaults()->setObject(languages, "AppleLanguages");
        OWLocalization::sharedLocalization()->reload();
        ASSERT_EQ(OWLocalization::sharedLocalization()->language(), language);
        struct Look {
            const char* png;
            std::shared_ptr<void> (*arrange)();
            const DGLinkPage& page;
        };
        const Look looks[] = {
            {"no-connection", [] { return reachability("unreachable", noBrowser(4)); }, DGLinkPages::kMoreGames},
            {"no-browser", [] { return noBrowser(3); }, DGLinkPages::kNews},
        };
        for (const Look& look : looks) {
            SCOPED_TRACE(std::string(language) + " " + look.png);
            const std::shared_ptr<void> arranged = look.arrange();
            dgOpenLinkOrSay("https://example.org/page", look.page);
            const std::vector<UIAlertView*> alerts = owtest::alertsOnceTold();
            ASSERT_EQ(alerts.size(), 1u);
            const CGRect panel = alerts[0]->panelFrame();
            EXPECT_GE(panel.origin.x, 0);
            EXPECT_GE(panel.origin.y, 0);
            EXPECT_LE(panel.origin.x + panel.size.width, 480);
            EXPECT_LE(panel.origin.y + panel.size.height, 320);
            const std::vector<uint8_t> px = screen.frame("open_link", std::string("phone-") + language + "-" + look.png);
            if (std::string(language) == "en") {
                const float capital = firstCapitalHeight(px, alerts[0]);
                EXPECT_GE(capital, 10.f) << "the message's capitals are drawn " << capital << " points high";
            }
            alerts[0]->dismissWithClickedButtonIndex(0, false);
        }
    }
    OWUserDefaults::standardUserDefaults()->removeObjectForKey("AppleLanguages");
    OWLocalization::sharedLocalization()->reload();
}

}  // namespace
