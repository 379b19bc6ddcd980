// The cross-promotion hub: its answer read and refused, the keys it keeps per
// entry, and the screen itself under a real director on a tablet and a phone
// window: rows from a local server's answer, an empty list when no request is
// made or it fails, taps on its buttons through the window (links go to the
// link opener's log), leaving it, and frames written as PNG files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "AppHubScene.h"
#include "AppHubSceneContent.h"
#include "DGMenuScene.h"
#include "DGOpenLink.h"
#include "DGWebService.h"
#include "OWAnalytics.h"
#include "OWApplication.h"
#include "OWDirectorIOS.h"
#include "OWHTTPClient.h"
#include "OWLabelTTF.h"
#include "OWMenuItem.h"
#include "OWPropertyList.h"
#include "OWRemoteSprite.h"
#include "OWRunLoop.h"
#include "OWScene.h"
#include "OWScrollView.h"
#include "OWSettings.h"
#include "OWSprite.h"
#include "OWSpriteFrame.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"
#include "OWUserDefaults.h"
#include "OWLocalizedStrings.h"
#include "UIAlertView.h"
#include "UIDevice.h"
#include "ow_test_http.h"
#include "ow_test_images.h"
#include "ow_test_no_browser.h"
#include "ow_test_told_alerts.h"
#include "ow_test_node_rect.h"
#include "ow_test_screen_checks.h"
#include "ow_test_screen.h"

namespace K = DGAppHubKeys;

namespace {

// ================================================================ the answer

TEST(AppHubContent, EachRowReadsItsOwnKeys) {
    // Each entry n is read from its own "HubAppN…" keys. A version given as the string "3" and one
    // given as the number 7 both become integers. "12abc" is read by its leading digits as 12.
    // Keys that are absent leave the matching field empty (std::nullopt).
    const DGAppHubContent c = dgReadAppHubContent(R"([{
        "HubApp1Ver": "3", "HubApp1Icon": "http://i/1.png", "HubApp1Title": "One", "HubApp1Message": "m1",
        "HubApp1Url": "https://s/1",
        "HubApp2Ver": 7, "HubApp2Title": "Two", "HubApp2Url": "http://s/2",
        "HubApp3Ver": "12abc", "HubApp3Message": "m3"}])");
    // parsed is true only when the body was accepted as a JSON array; the refusal cases below show
    // it false.
    ASSERT_TRUE(c.parsed);
    // objects keeps one element per JSON object in the array, and each element carries its own
    // rows and banner.
    ASSERT_EQ(c.objects.size(), 1u);
    const auto& rows = c.objects[0].rows;
    ASSERT_EQ(rows.size(), 3u);
    // DGAppHubRow is compared whole, in the order entry number, version, icon, title, message,
    // url, so any extra or missing field fails the test.
    EXPECT_EQ(rows[0], (DGAppHubRow{1, 3, "http://i/1.png", "One", "m1", "https://s/1"}));
    EXPECT_EQ(rows[1], (DGAppHubRow{2, 7, std::nullopt, "Two", std::nullopt, "http://s/2"}));
    // An entry with only a version and a message still makes a row, with no icon, title or link.
    EXPECT_EQ(rows[2], (DGAppHubRow{3, 12, std::nullopt, std::nullopt, "m3", std::nullopt}));
    // No topBanner keys in the object, so it has no banner.
    EXPECT_FALSE(c.objects[0].banner);
}

// Each case gives a body, the expected parsed flag, the row count over all objects and the skipped
// count, plus an optional extra check that runs only on a parsed answer.
TEST(AppHubContent, OtherFormsAreRefusedWithoutHarm) {
    struct Case {
        const char* name;
        std::string body;
        bool parsed;
        std::size_t rows;
        std::size_t skipped;
        std::function<void(const DGAppHubContent&)> check;
    };
    // kDGAppHubMaxBytes spaces between two brackets is two bytes over the cap. The body is
    // otherwise a valid empty array, so only its size can refuse it.
    const std::string big = "[" + std::string(kDGAppHubMaxBytes, ' ') + "]";
    // Objects that each carry a banner (the first also the five rows, the
    // second a sixth row).
    std::string banners = "[";
    // 3048 objects, each with a banner. Objects 0 and 1 (i < 2) also carry HubApp1Ver…HubApp5Ver,
    // so object 1 repeats all five entries of object 0.
    for (int i = 0; i < 3048; ++i) {
        banners += std::string(i ? "," : "") + R"({"topBannerImgAddr":"http://i/)" + std::to_string(i) +
                   R"(.png","topBannerUrl":"http://b/)" + std::to_string(i) + R"(")";
        for (int n = 1; n <= 5 && i < 2; ++n) banners += ",\"HubApp" + std::to_string(n) + "Ver\":1";
        banners += "}";
    }
    banners += "]";
    // Keeps the banner body within the cap, so it is parsed rather than refused for its size.
    ASSERT_LE(banners.size(), kDGAppHubMaxBytes);
    const Case cases[] = {
        {"not JSON", "<html>oops</html>", false, 0, 0, nullptr},
        {"an object, not an array", R"({"HubApp1Ver": "1"})", false, 0, 0, nullptr},
        {"over the size cap", big, false, 0, 0, nullptr},
        {"not UTF-8", "[{\"HubApp1Ver\":\"1\",\"HubApp1Title\":\"\xff\xfe\"}]", false, 0, 0, nullptr},
        {"nested deeper than any answer", std::string(200000, '[') + std::string(200000, ']'), false, 0, 0, nullptr},
        {"a banner in every object: the last one alone", banners, true, 5, 3047 + 5,
         [](const DGAppHubContent& c) {
             // The expected skipped count is 3047 + 5. That is the 3047 banners dropped from every
             // object but the last, plus object 1's five repeated entries.
             ASSERT_EQ(c.objects.size(), 3048u);
             // Only the last object keeps a banner; every earlier index must have none.
             for (std::size_t i = 0; i + 1 < c.objects.size(); ++i) ASSERT_FALSE(c.objects[i].banner) << i;
             // The kept banner is the one built with i = 3047.
             EXPECT_EQ(c.objects.back().banner, (DGAppHubBanner{"http://i/3047.png", "http://b/3047"}));
         }},
        {"elements that are not objects", R"([1, "x", null, [], {"HubApp1Ver": 1}])", true, 1, 4, nullptr},
        {"a sixth row and a repeated entry", R"([{"HubApp1Ver":1,"HubApp2Ver":1,"HubApp3Ver":1},
            {"HubApp1Ver":2,"HubApp4Ver":1,"HubApp5Ver":1},{"HubApp2Ver":9}])",
         true, 5, 2, nullptr},
        {"texts that are not strings", R"([{"HubApp1Ver":1,"HubApp1Title":5,"HubApp1Message":{"a":1}}])", true, 1, 0,
         [](const DGAppHubContent& c) {
             // A title given as the number 5 is dropped from the row without adding to skipped,
             // which stays 0 in this case.
             EXPECT_FALSE(c.objects[0].rows[0].title);
             EXPECT_FALSE(c.objects[0].rows[0].message);
         }},
        {"links the hub does not open",
         R"J([{"HubApp1Ver":1,"HubApp1Url":"javascript:alert(1)","HubApp1Icon":"file:///etc/passwd",
             "HubApp2Ver":1,"HubApp2Url":"http://a b/c","HubApp3Ver":1,"HubApp3Url":7}])J",
         true, 3, 0,
         [](const DGAppHubContent& c) {
             // Rows 1–3 all exist, but none keeps a link or icon: javascript:, file:, a host with
             // a space and a number are all dropped.
             for (const DGAppHubRow& r : c.objects[0].rows) {
                 EXPECT_FALSE(r.url) << r.entry;
                 EXPECT_FALSE(r.icon) << r.entry;
             }
         }},
        {"versions of other types", R"([{"HubApp1Ver":null,"HubApp2Ver":[3],"HubApp3Ver":-4,"HubApp4Ver":2.9}])", true,
         4, 0,
         [](const DGAppHubContent& c) {
             // Versions: null and [3] read as 0, -4 is kept as it is, and 2.9 is cut to 2.
             const auto& r = c.objects[0].rows;
             EXPECT_EQ(r[0].version, 0);
             EXPECT_EQ(r[1].version, 0);
             EXPECT_EQ(r[2].version, -4);
             EXPECT_EQ(r[3].version, 2);
         }},
        {"a banner without its link", R"([{"topBannerImgAddr":"http://i/b.png"}])", true, 0, 0,
         [](const DGAppHubContent& c) { EXPECT_FALSE(c.objects[0].banner); }},
        {"a banner whose link is not http", R"([{"topBannerImgAddr":"http://i/b.png","topBannerUrl":"tel:123"}])",
         true, 0, 0, [](const DGAppHubContent& c) { EXPECT_FALSE(c.objects[0].banner); }},
        {"a banner", R"([{"topBannerImgAddr":"http://i/b.png","topBannerUrl":"http://b"}])", true, 0, 0,
         [](const DGAppHubContent& c) {
             // A banner is kept only with both an image address and an http(s) link, as the two
             // cases before this one show.
             EXPECT_EQ(c.objects[0].banner, (DGAppHubBanner{"http://i/b.png", "http://b"}));
         }},
        {"long texts cut between characters",
         "[{\"HubApp1Ver\":1,\"HubApp1Title\":\"" + std::string(95, 'a') + "\xe5\xa5\xbd\"}]", true, 1, 0,
         [](const DGAppHubContent& c) { EXPECT_EQ(*c.objects[0].rows[0].title, std::string(95, 'a')); }},
    };
    // The extra check reads objects and rows directly, so it is skipped for an answer that was
    // refused.
    for (const Case& c : cases) {
        // The same parser reads every body, including the 200000-deep nesting and the over-cap
        // body, which must come back refused rather than throw.
        const DGAppHubContent got = dgReadAppHubContent(c.body);
        EXPECT_EQ(got.parsed, c.parsed) << c.name;
        // rowCount() counts over all objects, e.g. 5 for the sixth-row case: entries 1, 2, 3 from
        // the first object and 4, 5 from the second, with entry 1 again and entry 2 again skipped
        // (2).
        EXPECT_EQ(got.rowCount(), c.rows) << c.name;
        EXPECT_EQ(got.skipped, c.skipped) << c.name;
        if (c.check && got.parsed) c.check(got);
    }
}

// ================================================================ the screen

bool pumpUntil(const std::function<bool()>& done) {
    // At most 1500 turns of the main run loop, each run with 0.01. done() is asked once more at
    // the end, so a condition met on the last turn still counts.
    for (int i = 0; i < 1500 && !done(); ++i) OWRunLoop::mainRunLoop()->runOnce(0.01);
    return done();
}

// The scratch directory is named by the red value alone, so two colours with the same red share
// one file. Each call rewrites it and reads it back at once.
std::string pngOf(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    // The PNG's bytes, as a string, become the body of a server route; an empty string if the file
    // could not be written.
    const std::string path = owtest::scratchDir("app_hub_fixture_" + std::to_string(r)) + "/p.png";
    if (!owtest::writeSolidPNG(path, w, h, r, g, b)) return "";
    return owtest::readText(path);
}

// A missing file gives an empty list, which the tests take to mean that no link was opened.
std::vector<std::string> lines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    // One element per line of the link opener's log, in the order the links were opened.
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Each test gets its own home directory, a local HTTP server and a test window. The settings,
// device kind and menu maker are put back in TearDown.
class AppHub : public ::testing::Test {
protected:
    using Kind = owtest::HTTPServer::Kind;

    void SetUp() override {
        // The home path ends with the test's name, so two tests never share one.
        const char* tmp = std::getenv("OW_TEST_TMP");
        home_ = std::string(tmp ? tmp : "/tmp") + "/app-hub-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The home is wiped and made again, so defaults and logs from an earlier run of the same
        // test are gone.
        std::system(("rm -rf '" + home_ + "' && mkdir -p '" + home_ + "'").c_str());
        ::setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home_ + "/data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home_ + "/state").c_str(), 1);
        // Reset after the XDG paths move, so the shared defaults start from this test's home.
        OWUserDefaults::resetStandardUserDefaults();
        // The link opener writes each opened link to links.txt here, which lines() reads back.
        OWSettings::set(kOWSettingOpenURLLog, linksPath());
        // An empty host means the hub sends no request; ButtonsWithoutAStoredLinkDoNothing checks
        // that hubRequest() stays null.
        OWSettings::set(DGWebService::kHostSetting, "");
        UIDevice::currentDevice()->setKind(OWDeviceKind::Tablet);
        // A null maker makes closing the hub go to a new DGMenuScene, as the end of the top-bar
        // test shows.
        AppHubScene::setMenuSceneMaker(nullptr);
    }

    void TearDown() override {
        // The window is closed before the settings are cleared, so the scene does not outlive the
        // settings it read.
        closeWindow();
        AppHubScene::setMenuSceneMaker(nullptr);
        OWSettings::clear(kOWSettingOpenURLLog);
        OWSettings::clear(DGWebService::kHostSetting);
        UIDevice::currentDevice()->setKind(OWDeviceKind::Tablet);
        OWUserDefaults::resetStandardUserDefaults();
    }

    std::string linksPath() const { return home_ + "/links.txt"; }
    // The exact path and query the hub asks for. Only the language (lan) and device (pt) parts
    // change between devices and languages.
    static std::string hubPath(const char* lan = "en", const char* pt = "iPad") {
        return std::string("/updateapp/GetHubContent.php?lan=") + lan + "&app=dapplegroveplus&pt=" + pt;
    }
    // Points the web service at the local server's loopback port, so the hub's request reaches its
    // routes.
    void useServer() { OWSettings::set(DGWebService::kHostSetting, "127.0.0.1:" + std::to_string(server.port())); }
    void answer(const std::string& json, int status = 200, const char* pt = "iPad") {
        // The route is set for the language "en" and the given device, so an answer for one device
        // does not serve another.
        server.route(hubPath("en", pt), {Kind::Normal, status, "application/json", json, 0});
    }

    // Closes the window and forgets its textures: the game's texture cache
    // lives as long as the program, but each test window has a GL context of
    // its own, in which the last window's texture names mean nothing.
    void closeWindow() {
        screen.close();
        OWTextureCache::sharedTextureCache()->removeAllTextures();
    }

    // Opens the hub on the device's window (at two pixels a point when asked);
    // with a request, waits for its answer.
    AppHubScene* openHub(bool doubleDensity = false) {
        // Any earlier window goes first, so each open starts with a new director and GL context.
        closeWindow();
        const bool tablet = UIDevice::currentDevice()->isTablet();
        // The window is 1024×768 points for a tablet and 480×320 for a phone.
        const bool opened = screen.open(
            [doubleDensity] {
                // The names the last window's textures gave up are still queued:
                // deleted now, they cannot take this window's textures with them.
                owDeleteQueuedTextureNames();
                // The scale is set inside the opener, before AppHubScene::scene() builds the
                // layout, so the scene is built at two pixels a point.
                if (doubleDensity) {
                    OWApplication::sharedApplication()->setMainScreenScale(2.0f);
                    EXPECT_TRUE(OWDirector::sharedDirector()->enableRetinaDisplay(true));
                }
                return AppHubScene::scene();
            },
            tablet ? 1024 : 480, tablet ? 768 : 320);
        EXPECT_TRUE(opened);
        // The hub is looked up from the running scene rather than from what scene() returned.
        AppHubScene* hub = current();
        // hubRequest() is non-null only while an answer is awaited, so with no host nothing is
        // waited for.
        if (hub && hub->hubRequest()) {
            EXPECT_TRUE(pumpUntil([&] { return !hub->hubRequest(); }));
        }
        return hub;
    }
    // The hub layer is taken to be the first child of the running scene. Anything else, or no
    // scene, gives null.
    AppHubScene* current() const {
        OWScene* s = screen.director ? screen.director->runningScene() : nullptr;
        return s && s->children() && s->children()->count() ? dynamic_cast<AppHubScene*>(s->children()->objectAtIndex(0))
                                                            : nullptr;
    }
    static OWNode* row(AppHubScene* hub, int n) {
        // Row n is the child tagged kTagRowBase + n on the list sprite. It is null when there is
        // no list or no such row.
        return hub->hubLayerSprite() ? hub->hubLayerSprite()->getChildByTag(AppHubScene::kTagRowBase + n) : nullptr;
    }
    static std::string text(OWNode* rowBg, int tag) {
        auto* label = rowBg ? dynamic_cast<OWLabelTTF*>(rowBg->getChildByTag(tag)) : nullptr;
        return label ? label->string() : "<none>";
    }
    static CGPoint centreOf(OWNode* node) {
        const CGSize s = node->contentSize();
        // The node's middle in world space, used for taps and pixel reads.
        return node->convertToWorldSpace(CGPointMake(s.width / 2, s.height / 2));
    }
    static OWUserDefaults* defaults() { return OWUserDefaults::standardUserDefaults(); }

    // Three entries with icons from the server, and a banner.
    std::string threeEntries(int v1 = 3, int v2 = 2, int v3 = 5, const std::string& pictures = "") {
        server.route("/icon1" + pictures + ".png", {Kind::Normal, 200, "image/png", pngOf(114, 114, 230, 90, 60), 0});
        server.route("/icon2" + pictures + ".png", {Kind::Normal, 200, "image/png", pngOf(114, 114, 60, 150, 230), 0});
        server.route("/banner" + pictures + ".png", {Kind::Normal, 200, "image/png", pngOf(560, 88, 250, 200, 40), 0});
        const std::string s = "127.0.0.1:" + std::to_string(server.port());
        // v1 is sent as a string and v2 as a number, so both forms reach the hub. Entry 1's link
        // carries v1, so raising it also changes the stored link.
        return R"([{"topBannerImgAddr":"http://)" + s + "/banner" + pictures + R"(.png","topBannerUrl":"http://promo.example/banner",
            "HubApp1Ver":")" + std::to_string(v1) + R"(","HubApp1Icon":"http://)" + s + "/icon1" + pictures + R"(.png",
            "HubApp1Title":"Meadow Match","HubApp1Message":"Pair the flowers before the bees find them all.",
            "HubApp1Url":"http://store.example/meadow?v=)" + std::to_string(v1) + R"(",
            "HubApp2Ver":)" + std::to_string(v2) + R"(,"HubApp2Icon":"http://)" + s + "/icon2" + pictures + R"(.png",
            "HubApp2Title":"Puddle Jumper","HubApp2Message":"Hop from leaf to leaf across the pond.",
            "HubApp2Url":"https://store.example/puddle",
            "HubApp3Ver":")" + std::to_string(v3) + R"(","HubApp3Title":"Burrow Builder",
            "HubApp3Message":"Dig, decorate and invite the neighbours."}])";
    }

    // Five entries, the first with a red icon from the server.
    std::string fiveEntries(const std::string& name) {
        // Only entry 1 has an icon, the red one that the edge checks look for. Every entry has a
        // title and a link.
        server.route("/five-" + name + ".png", {Kind::Normal, 200, "image/png", pngOf(114, 114, 230, 90, 60), 0});
        const std::string s = "127.0.0.1:" + std::to_string(server.port());
        std::string json = R"([{"HubApp1Icon":"http://)" + s + "/five-" + name + R"(.png")";
        for (int n = 1; n <= 5; ++n) {
            const std::string k = "\"HubApp" + std::to_string(n);
            json += "," + k + "Ver\":" + std::to_string(n) + "," + k + "Title\":\"Game " + std::to_string(n) + "\"," + k +
                    "Url\":\"http://store.example/" + std::to_string(n) + "\"";
        }
        return json + "}]";
    }

    // The window's pixels as drawn (rows from the top, at the screen's
    // density), written as NAME.png; and one of them at a point in window points.
    std::vector<uint8_t> frameOfWindow(const std::string& name) {
        // Draws the current scene at once, so the pixels read back are this frame's.
        screen.director->drawScene();
        const CGSize px = screen.director->winSizeInPixels();
        const int w = static_cast<int>(px.width), h = static_cast<int>(px.height);
        std::vector<uint8_t> raw(static_cast<size_t>(w) * h * 4), top(raw.size());
        // glReadPixels returns rows from the bottom of the window up.
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        const size_t line = static_cast<size_t>(w) * 4;
        // Flips the rows: with h = 640, GL row 639 becomes row 0 of top, so top is stored top row
        // first as the PNG expects.
        for (int y = 0; y < h; ++y) std::copy_n(raw.begin() + (h - 1 - y) * line, line, top.begin() + y * line);
        EXPECT_TRUE(owtest::writePNG(owtest::scratchDir("app_hub_" + name) + "/" + name + ".png", w, h, top, false));
        return top;
    }
    // The point is in window points with y up. It is scaled to pixels and clamped to the frame. On
    // a 2× phone, (240, 160) becomes x = 480 and y = 320, which is row 639 − 320 = 319 of top.
    const uint8_t* pixelOfWindow(const std::vector<uint8_t>& top, CGPoint at) const {
        const float k = screen.director->contentScaleFactor();
        const CGSize px = screen.director->winSizeInPixels();
        const int w = static_cast<int>(px.width), h = static_cast<int>(px.height);
        const int x = std::clamp(static_cast<int>(at.x * k), 0, w - 1), y = std::clamp(static_cast<int>(at.y * k), 0, h - 1);
        return top.data() + (static_cast<size_t>(h - 1 - y) * w + x) * 4;
    }

    // The per-test directory that the XDG paths and links.txt live under.
    std::string home_;
    owtest::HTTPServer server;
    owtest::Screen screen;
};

// Each device loads its own files; the frames are written for a look.
TEST_F(AppHub, TabletAndPhoneUseTheirOwnFilesAndLookRight) {
    // Every route below depends on the server having started.
    ASSERT_TRUE(server.ok());
    useServer();
    struct Device {
        OWDeviceKind kind;
        const char* pt;
        CGSize window, panel, row, button;
    };
    // Expected sizes in points for each device: window, list panel, row, and download button.
    const Device devices[] = {
        {OWDeviceKind::Tablet, "iPad", {1024, 768}, {960, 640}, {840, 140}, {152, 72}},
        {OWDeviceKind::Phone, "iPhone", {480, 320}, {472, 256}, {420, 70}, {76, 36}},
    };
    for (const Device& d : devices) {
        UIDevice::currentDevice()->setKind(d.kind);
        // The phone's pictures get "-phone" addresses, so its fetches are not those made for the
        // tablet.
        answer(threeEntries(3, 2, 5, d.kind == OWDeviceKind::Tablet ? "" : "-phone"), 200, d.pt);
        AppHubScene* hub = openHub();
        ASSERT_NE(hub, nullptr) << d.pt;
        // One request per device, with that device's pt value in the query.
        EXPECT_EQ(server.requestCount(hubPath("en", d.pt)), 1) << d.pt;
        EXPECT_EQ(hub->screenSize().width, d.window.width) << d.pt;
        ASSERT_NE(hub->panel(), nullptr) << d.pt;
        EXPECT_EQ(hub->panel()->contentSize().width, d.panel.width) << d.pt;
        EXPECT_EQ(hub->panel()->contentSize().height, d.panel.height) << d.pt;
        EXPECT_EQ(row(hub, 1)->contentSize().width, d.row.width) << d.pt;
        EXPECT_EQ(row(hub, 1)->contentSize().height, d.row.height) << d.pt;
        EXPECT_EQ(hub->downloadButton(1)->contentSize().width, d.button.width) << d.pt;
        // The list starts at its top: the first row's top just under the bar.
        OWNode* bar = hub->getChildByTag(AppHubScene::kTagTopBar);
        // The y, in world space, of row 1's top edge. It must be below the bar's bottom by less
        // than 50 points.
        const float rowTop = row(hub, 1)->convertToWorldSpace(CGPointMake(0, d.row.height)).y;
        const float barBottom = d.window.height - bar->contentSize().height;
        EXPECT_LT(rowTop, barBottom) << d.pt;
        EXPECT_GT(rowTop, barBottom - 50) << d.pt;
        // Everything in a row stays inside it.
        for (int n = 1; n <= 2; ++n) {
            OWNode* bg = row(hub, n);
            for (int tag : {AppHubScene::kTagRowIcon, AppHubScene::kTagRowTitle, AppHubScene::kTagRowMessage}) {
                OWNode* c = bg->getChildByTag(tag);
                ASSERT_NE(c, nullptr) << d.pt << " " << tag;
                const CGRect box = c->boundingBox();
                EXPECT_GE(box.origin.x, 0) << d.pt << " " << tag;
                // The child's box is in the row's own space, so it must lie within 0 to the row's
                // width and 0 to its height.
                EXPECT_LE(box.origin.x + box.size.width, d.row.width) << d.pt << " " << tag;
                EXPECT_GE(box.origin.y, 0) << d.pt << " " << tag;
                EXPECT_LE(box.origin.y + box.size.height, d.row.height) << d.pt << " " << tag;
            }
        }
        // Let the pictures arrive, then look.
        for (int n : {1, 2}) {
            // The icons load in the background, so the frame is only read once both have stopped
            // loading.
            auto* icon = dynamic_cast<OWRemoteSprite*>(row(hub, n)->getChildByTag(AppHubScene::kTagRowIcon));
            ASSERT_NE(icon, nullptr);
            ASSERT_TRUE(pumpUntil([&] { return !icon->isLoading(); }));
        }
        auto* banner = dynamic_cast<OWMenuItemSprite*>(hub->bannerItem());
        ASSERT_NE(banner, nullptr);
        auto* bannerImage = dynamic_cast<OWRemoteSprite*>(banner->normalImage());
        ASSERT_NE(bannerImage, nullptr);
        // The banner's picture also loads in the background, so it must arrive before the frame is
        // read.
        ASSERT_TRUE(pumpUntil([&] { return !bannerImage->isLoading(); }));
        const std::string name = d.kind == OWDeviceKind::Tablet ? "tablet" : "phone";
        // screen.frame writes the frame under this name and returns its pixels.
        const auto px = screen.frame("app_hub", name);
        // The first icon's colour shows in the middle of its row's icon.
        const uint8_t* p = screen.pixel(px, centreOf(row(hub, 1)->getChildByTag(AppHubScene::kTagRowIcon)));
        // 230, 90 and 60 are the colours pngOf gave icon 1. A tolerance of 8 allows for blending
        // and filtering.
        EXPECT_NEAR(p[0], 230, 8) << name;
        EXPECT_NEAR(p[1], 90, 8) << name;
        EXPECT_NEAR(p[2], 60, 8) << name;
        // The list's paper below the rows (not a blank quad).
        const uint8_t* paper = screen.pixel(px, CGPointMake(d.window.width / 2, d.window.height / 10));
        EXPECT_GT(paper[0], 200) << name;
        EXPECT_LT(paper[2], 240) << name;
        // The banner's colour in the middle of the bar.
        const float barHeight = hub->getChildByTag(AppHubScene::kTagTopBar)->contentSize().height;
        // Half the bar's height down from the top of the window is the middle of the bar, where
        // the banner is drawn.
        const uint8_t* b = screen.pixel(px, CGPointMake(d.window.width / 2, d.window.height - barHeight / 2));
        EXPECT_NEAR(b[0], 250, 8) << name;
        EXPECT_NEAR(b[1], 200, 8) << name;
    }
}

// A double-density phone shows the phone's layout in points from the "-hd"
// files at two pixels a point.
TEST_F(AppHub, ADoubleDensityPhoneUsesThePhoneLayoutFromItsHDFiles) {
    // PhoneHD is set before the window opens, so the request uses pt=iPhone.
    UIDevice::currentDevice()->setKind(OWDeviceKind::PhoneHD);
    answer(R"([{"HubApp1Ver":"1","HubApp1Title":"Solo","HubApp1Url":"http://store.example/solo"}])", 200, "iPhone");
    useServer();
    closeWindow();
    // Opened by hand at 2× and 480×320 points, the same as openHub(true) on a phone.
    ASSERT_TRUE(screen.open(
        [] {
            owDeleteQueuedTextureNames();
            OWApplication::sharedApplication()->setMainScreenScale(2.0f);
            EXPECT_TRUE(OWDirector::sharedDirector()->enableRetinaDisplay(true));
            return AppHubScene::scene();
        },
        480, 320));
    AppHubScene* hub = current();
    ASSERT_NE(hub, nullptr);
    // Waits for the answer, so the row checks below see it.
    ASSERT_TRUE(pumpUntil([&] { return !hub->hubRequest(); }));
    // owContentScaleFactor is the global scale the director uses after enabling double density.
    EXPECT_EQ(owContentScaleFactor, 2.0f);
    EXPECT_EQ(server.requestCount(hubPath("en", "iPhone")), 1);
    // The sizes below match the plain phone's in points, though the textures hold twice as many
    // pixels.
    EXPECT_EQ(hub->screenSize().width, 480);
    ASSERT_NE(hub->panel(), nullptr);
    EXPECT_EQ(hub->panel()->contentSize().width, 472);
    EXPECT_EQ(hub->panel()->texture()->pixelsWide(), 1024u);  // the 944-pixel "-hd" picture
    ASSERT_NE(row(hub, 1), nullptr);
    EXPECT_EQ(row(hub, 1)->contentSize().width, 420);
    EXPECT_EQ(row(hub, 1)->contentSize().height, 70);
    EXPECT_EQ(hub->downloadButton(1)->contentSize().width, 76);
    closeWindow();
    // The scale goes back to one, so later windows in this program start at one pixel a point.
    OWApplication::sharedApplication()->setMainScreenScale(1.0f);
}

// The list's panel stands whole on each screen below the bar, the list
// grows to hold five rows and scrolls inside the panel's rim: a row half out
// of the panel's window is cut at its edge, above and below.
TEST_F(AppHub, ThePanelFitsEachScreenAndItsRowsScrollInsideIt) {
    ASSERT_TRUE(server.ok());
    useServer();
    struct Device {
        OWDeviceKind kind;
        const char* pt;
        const char* name;
    };
    const Device devices[] = {{OWDeviceKind::Tablet, "iPad", "tablet"},
                              {OWDeviceKind::Phone, "iPhone", "phone"},
                              {OWDeviceKind::PhoneHD, "iPhone", "phone-hd"}};
    for (const Device& d : devices) {
        SCOPED_TRACE(d.name);
        UIDevice::currentDevice()->setKind(d.kind);
        answer(fiveEntries(d.name), 200, d.pt);
        // Only PhoneHD opens at two pixels a point.
        AppHubScene* hub = openHub(d.kind == OWDeviceKind::PhoneHD);
        ASSERT_NE(hub, nullptr);
        const CGSize win = screen.director->winSize();
        ASSERT_NE(hub->panel(), nullptr);
        ASSERT_NE(hub->scrollView(), nullptr);
        // The panel's rectangle in world space, checked against the window and the bar.
        const CGRect panel = owtest::worldRect(hub->panel());
        const float barBottom = win.height - hub->getChildByTag(AppHubScene::kTagTopBar)->contentSize().height;
        EXPECT_TRUE(CGRectContainsRect(CGRectMake(0, 0, win.width, win.height), panel)) << "the panel is cut by the edge";
        EXPECT_LE(panel.origin.y + panel.size.height, barBottom) << "the panel runs under the bar";
        OWScrollView* scroll = hub->scrollView();
        // The scroll view's visible window in world space, from its origin and viewSize.
        const CGPoint viewAt = scroll->convertToWorldSpace(CGPointZero);
        const CGRect view = CGRectMake(viewAt.x, viewAt.y, scroll->viewSize().width, scroll->viewSize().height);
        // The visible window must lie within the panel.
        EXPECT_TRUE(CGRectContainsRect(panel, view));

        // Five rows do not fit: the list grows to hold them all.
        const CGSize list = hub->hubLayerSprite()->contentSize();
        // Five rows are taller than the view, so the list scrolls.
        EXPECT_GT(list.height, view.size.height);
        for (int n = 1; n <= 5; ++n) {
            ASSERT_NE(row(hub, n), nullptr) << n;
            // Each row's box is in the list sprite's space and must lie within the list.
            EXPECT_TRUE(CGRectContainsRect(CGRectMake(0, 0, list.width, list.height), row(hub, n)->boundingBox())) << n;
        }
        // At rest the list shows its top.
        EXPECT_TRUE(CGRectContainsRect(view, owtest::worldRect(row(hub, 1))));
        // Row 5's origin plus 70 points must still be below the view's bottom edge, so it is out
        // of sight at rest.
        EXPECT_LT(owtest::worldRect(row(hub, 5)).origin.y + 70, view.origin.y);
        frameOfWindow(std::string("five-") + d.name);

        // The first row's icon halfway out of the window, at its foot and at its top.
        auto* icon = dynamic_cast<OWRemoteSprite*>(row(hub, 1)->getChildByTag(AppHubScene::kTagRowIcon));
        ASSERT_NE(icon, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return !icon->isLoading(); }));
        // First the view's bottom edge, then its top edge.
        for (const float edge : {view.origin.y, view.origin.y + view.size.height}) {
            const float off = centreOf(icon).y - edge;
            // Moving the offset by the icon centre's distance from the edge puts the centre on the
            // edge, within half a point.
            scroll->setContentOffset(CGPointMake(0, scroll->contentOffset().y - off));
            ASSERT_NEAR(centreOf(icon).y, edge, 0.5f);
            const auto px = frameOfWindow(std::string("edge-") + d.name);
            const float x = centreOf(icon).x;
            auto red = [&](float y) {
                const uint8_t* p = pixelOfWindow(px, CGPointMake(x, y));
                return std::abs(p[0] - 230) < 12 && std::abs(p[1] - 90) < 12 && std::abs(p[2] - 60) < 12;
            };
            const bool foot = edge == view.origin.y;
            // Three points inside the view the icon's red shows; three points outside it does not,
            // so drawing is cut at the view's edge.
            EXPECT_TRUE(red(foot ? edge + 3 : edge - 3)) << "the icon inside the window";
            EXPECT_FALSE(red(foot ? edge - 3 : edge + 3)) << "the icon drawn past the panel's window at " << edge;
        }
        // Scrolled to its end, the last row shows whole.
        scroll->setContentOffset(CGPointZero);
        // relocateContainer is called after the offset is set directly, before row 5 is checked.
        scroll->relocateContainer(false);
        EXPECT_TRUE(CGRectContainsRect(view, owtest::worldRect(row(hub, 5))));
        // The first row's button, gone out of the window, takes no tap.
        const CGPoint hidden = centreOf(hub->downloadButton(1));
        EXPECT_FALSE(CGRectContainsPoint(view, hidden));
        // A centre above the window could not be tapped at all, so only a point still on screen is
        // tried.
        if (hidden.y < win.height) {
            screen.tap(hidden);
            // The tapped point lies outside the scroll view's window, and the tap must open no
            // link.
            EXPECT_TRUE(lines(linksPath()).empty()) << "a button out of the list's window was pressed";
        }
        frameOfWindow(std::string("end-") + d.name);
        closeWindow();
        // The scale is reset between devices, since the next device may open at one pixel a point.
        OWApplication::sharedApplication()->setMainScreenScale(1.0f);
    }
}

TEST_F(AppHub, RowsComeFromTheAnswerAndTheirKeysAreStored) {
    ASSERT_TRUE(server.ok());
    useServer();
    // A banner link stored beforehand, which the answer's banner must replace.
    defaults()->setObject(std::string("http://old.example/banner"), K::kTopBannerUrl);
    answer(threeEntries());
    AppHubScene* hub = openHub();
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(server.requestCount(hubPath()), 1);
    // The request head must declare a JSON content type.
    EXPECT_NE(server.lastRequestHead(hubPath()).find("Content-Type: application/json"), std::string::npos);

    // Three rows numbered 1-3, each with its own texts, top to bottom.
    EXPECT_EQ(hub->appHubHeightIndex(), 3);
    ASSERT_TRUE(row(hub, 1) && row(hub, 2) && row(hub, 3));
    EXPECT_EQ(text(row(hub, 1), AppHubScene::kTagRowTitle), "Meadow Match");
    EXPECT_EQ(text(row(hub, 2), AppHubScene::kTagRowTitle), "Puddle Jumper");
    EXPECT_EQ(text(row(hub, 3), AppHubScene::kTagRowMessage), "Dig, decorate and invite the neighbours.");
    EXPECT_GT(row(hub, 1)->position().y, row(hub, 2)->position().y);
    // Rows are spaced by their height plus 7 points; on a tablet, 140 + 7 = 147.
    EXPECT_EQ(row(hub, 1)->position().y - row(hub, 2)->position().y, row(hub, 1)->contentSize().height + 7);
    // Icons only where the answer gives one.
    EXPECT_NE(row(hub, 1)->getChildByTag(AppHubScene::kTagRowIcon), nullptr);
    EXPECT_EQ(row(hub, 3)->getChildByTag(AppHubScene::kTagRowIcon), nullptr);

    // Entries with a link store it with their version, unopened; the third has none.
    for (int n : {1, 2}) {
        EXPECT_NE(hub->downloadButton(n), nullptr) << n;
        // A new entry starts unopened, and its button shows the plain look.
        EXPECT_FALSE(defaults()->boolForKey(K::clicked(n))) << n;
        EXPECT_FALSE(hub->downloadButtonShowsClicked(n)) << n;
    }
    // Entry 1's version "3" is stored as the number 3, and entry 2's number 2 as 2.
    EXPECT_EQ(defaults()->integerForKey(K::version(1)), 3);
    EXPECT_EQ(defaults()->integerForKey(K::version(2)), 2);
    EXPECT_EQ(defaults()->stringForKey(K::url(1)).value_or(""), "http://store.example/meadow?v=3");
    EXPECT_EQ(hub->downloadButton(3), nullptr);
    // Entry 3 has no link, so it gets neither a button nor a stored version.
    EXPECT_FALSE(defaults()->objectForKey(K::version(3)));
    // The banner replaces the stored banner link.
    EXPECT_NE(hub->bannerItem(), nullptr);
    EXPECT_EQ(defaults()->stringForKey(K::kTopBannerUrl).value_or(""), "http://promo.example/banner");

    // The pictures arrive from their addresses.
    auto* icon = dynamic_cast<OWRemoteSprite*>(row(hub, 1)->getChildByTag(AppHubScene::kTagRowIcon));
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !icon->isLoading(); }));
    // An empty failureReason means the icon arrived without error.
    EXPECT_EQ(icon->failureReason(), "");
    // Each picture address is fetched once.
    EXPECT_EQ(server.requestCount("/icon1.png"), 1);
    EXPECT_EQ(server.requestCount("/banner.png"), 1);
}

TEST_F(AppHub, ARowOpensItsLinkOnceTappedAndKeepsItsLookUntilItsVersionGrows) {
    ASSERT_TRUE(server.ok());
    useServer();
    answer(threeEntries());
    AppHubScene* hub = openHub();
    ASSERT_NE(hub, nullptr);
    OWMenuItem* button = hub->downloadButton(1);
    ASSERT_NE(button, nullptr);
    screen.tap(centreOf(button));
    // The tap opens the stored link for entry 1, which the link opener writes to links.txt.
    EXPECT_EQ(lines(linksPath()), std::vector<std::string>{"http://store.example/meadow?v=3"});
    EXPECT_TRUE(defaults()->boolForKey(K::clicked(1)));
    EXPECT_FALSE(defaults()->boolForKey(K::clicked(2)));

    // Opened again with the same versions: the opened look stays.
    OWUserDefaults::resetStandardUserDefaults();  // as a new launch reads it
    hub = openHub();
    ASSERT_NE(hub, nullptr);
    // Entry 1's version is the same as the one stored, so its opened look stays.
    EXPECT_TRUE(hub->downloadButtonShowsClicked(1));
    EXPECT_FALSE(hub->downloadButtonShowsClicked(2));
    EXPECT_TRUE(defaults()->boolForKey(K::clicked(1)));

    // A higher version: the plain look again, and the new link replaces the old.
    answer(threeEntries(4));
    hub = openHub();
    ASSERT_NE(hub, nullptr);
    EXPECT_FALSE(hub->downloadButtonShowsClicked(1));
    EXPECT_FALSE(defaults()->boolForKey(K::clicked(1)));
    EXPECT_EQ(defaults()->integerForKey(K::version(1)), 4);
    EXPECT_EQ(defaults()->stringForKey(K::url(1)).value_or(""), "http://store.example/meadow?v=4");
    screen.tap(centreOf(hub->downloadButton(1)));
    // The tap now opens the v=4 link.
    EXPECT_EQ(lines(linksPath()).back(), "http://store.example/meadow?v=4");
}

// On a machine without a browser each row's download button says so once
// its opener has ended; the row still counts as opened, as a tap on it does.
TEST_F(AppHub, ADownloadButtonWhosePageDoesNotOpenSaysSo) {
    ASSERT_TRUE(server.ok());
    useServer();
    answer(threeEntries());
    AppHubScene* hub = openHub();
    ASSERT_NE(hub, nullptr);
    // NoBrowser lasts for this scope, so every tap below meets a machine without a browser.
    owtest::NoBrowser noBrowser;
    for (int n = 1; n <= 2; ++n) {  // the third entry has no link, so no button
        SCOPED_TRACE(n);
        ASSERT_NE(hub->downloadButton(n), nullptr);
        screen.tap(centreOf(hub->downloadButton(n)));
        // alertsOnceTold waits until the opener has ended, then returns the alerts shown.
        const std::vector<UIAlertView*> alerts = owtest::alertsOnceTold();
        ASSERT_EQ(alerts.size(), 1u) << "a tap on the download button does nothing visible without a browser";
        EXPECT_EQ(alerts[0]->title(), OWLocalizedString(DGLinkPages::kHubDownload.titleKey));
        EXPECT_EQ(alerts[0]->message(), dgLinkFailureMessage(DGLinkPages::kHubDownload, DGLinkFailure::kNoBrowser));
        // The row counts as opened even though its page did not open.
        EXPECT_TRUE(defaults()->boolForKey(K::clicked(n)));
        // The alert is dismissed, so the next entry's tap sees only its own alert.
        alerts[0]->dismissWithClickedButtonIndex(0, false);
    }
    // NoBrowser's log lists each link that was given to it, in order.
    EXPECT_EQ(lines(noBrowser.given()),
              (std::vector<std::string>{"http://store.example/meadow?v=3", "https://store.example/puddle"}));
}

TEST_F(AppHub, ButtonsWithoutAStoredLinkDoNothing) {
    // No host is set, so no request is sent and no rows are built.
    AppHubScene* hub = openHub();
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(hub->hubRequest(), nullptr);  // no web host: nothing sent
    OWRef<OWNode> fake(OWNode::node());
    // Tags 0 and 6 are outside the entries, and 1 and 4 have nothing stored. None of them opens
    // anything.
    for (int n : {0, 1, 4, 6}) {
        fake->setTag(n);
        hub->openCurrentApp(fake.get());
    }
    // A stored link of another kind is not opened either.
    defaults()->setObject(std::string("file:///etc/passwd"), K::url(2));
    defaults()->setObject(std::string("javascript:x"), K::kTopBannerUrl);
    fake->setTag(2);
    hub->openCurrentApp(fake.get());
    hub->openTopBannerCallback(nullptr);
    EXPECT_TRUE(lines(linksPath()).empty());
    // The clicked key is not even written for these entries.
    for (int n : {1, 2, 4}) EXPECT_FALSE(defaults()->objectForKey(K::clicked(n))) << n;
}

TEST_F(AppHub, TheListIsEmptyWhenNoRequestIsMadeOrItFails) {
    ASSERT_TRUE(server.ok());
    useServer();
    answer(threeEntries());
    AppHubScene* hub = openHub();
    ASSERT_NE(hub, nullptr);
    ASSERT_EQ(hub->appHubHeightIndex(), 3);
    // Marks entry 2 as opened, so each case below can show that this stays.
    screen.tap(centreOf(hub->downloadButton(2)));

    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"no web host", [&] { OWSettings::set(DGWebService::kHostSetting, ""); }},
        {"status 500", [&] { useServer(); answer("[]", 500); }},
        {"not JSON", [&] { useServer(); answer("<html>", 200); }},
        {"an unreachable host", [&] { OWSettings::set(DGWebService::kHostSetting, "127.0.0.1:1"); }},
    };
    for (const Case& c : cases) {
        // Each case changes only the host or the answer before the hub opens again.
        c.arrange();
        const int before = server.requestCount(hubPath());
        hub = openHub();
        ASSERT_NE(hub, nullptr) << c.name;
        // Each failure gives an empty list, not the earlier three rows.
        EXPECT_EQ(hub->appHubHeightIndex(), 0) << c.name;
        EXPECT_EQ(row(hub, 1), nullptr) << c.name;
        // What the last answer's rows stored stays.
        EXPECT_TRUE(defaults()->boolForKey(K::clicked(2))) << c.name;
        if (std::string(c.name) == "no web host") {
            // Only the no-host case can prove that nothing was sent, by a request count that did
            // not change.
            EXPECT_EQ(server.requestCount(hubPath()), before) << c.name;
        }
    }

    // An answer with no entries empties the hub, and stays so without a host.
    useServer();
    // An empty array parses to zero rows, which empties the list.
    answer("[]");
    hub = openHub();
    EXPECT_EQ(hub->appHubHeightIndex(), 0);
    OWSettings::set(DGWebService::kHostSetting, "");
    // With no host afterwards the list stays empty, so the earlier three rows are not shown again.
    hub = openHub();
    EXPECT_EQ(hub->appHubHeightIndex(), 0);
    EXPECT_EQ(row(hub, 1), nullptr);
}

TEST_F(AppHub, AnAnswerWithoutABannerLeavesTheStoredBannerLink) {
    ASSERT_TRUE(server.ok());
    useServer();
    defaults()->setObject(std::string("http://old.example/banner"), K::kTopBannerUrl);
    answer(R"([{"HubApp1Ver":"1","HubApp1Title":"Solo","HubApp1Url":"http://store.example/solo"}])");
    AppHubScene* hub = openHub();
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(hub->appHubHeightIndex(), 1);
    // No banner in the answer, so there is no banner item.
    EXPECT_EQ(hub->bannerItem(), nullptr);
    // The stored banner link is kept as it was.
    EXPECT_EQ(defaults()->stringForKey(K::kTopBannerUrl).value_or(""), "http://old.example/banner");
}

TEST_F(AppHub, TheTopBarButtonsOpenTheirLinksAndCloseLeavesTheHub) {
    ASSERT_TRUE(server.ok());
    useServer();
    answer(threeEntries());
    AppHubScene* hub = openHub();
    ASSERT_NE(hub, nullptr);

    // The banner opens its stored link and is counted.
    ASSERT_NE(hub->bannerItem(), nullptr);
    // The banner opens the link stored from the answer.
    screen.tap(centreOf(hub->bannerItem()));
    // More games: the maker's list through the statistics redirect.
    OWNode* more = hub->getChildByTag(AppHubScene::kTagMoreGamesMenu);
    ASSERT_TRUE(more && more->children() && more->children()->count() == 1);
    // The More games item, the only child of its menu, builds its link from the web host.
    screen.tap(centreOf(static_cast<OWNode*>(more->children()->objectAtIndex(0))));
    const std::string host = "http://127.0.0.1:" + std::to_string(server.port());
    // The log holds the banner link first, then the statistics redirect on the local server's
    // host.
    EXPECT_EQ(lines(linksPath()),
              (std::vector<std::string>{"http://promo.example/banner",
                                        host + "/statisticsurl/redirect.php?device=iPad&product=DapplegrovePlus"
                                               "&type=MirthcoveGames&lan=en"}));
    // A tap on the banner writes "Click Top Banner" to the analytics log.
    const std::string log = owtest::readText(OWAnalytics::logPath());
    EXPECT_NE(log.find("Click Top Banner"), std::string::npos);
    // Each shows at once that its page is on its way, as the menu's links
    // do: a note naming the page, whole in the window and clear of the hub's
    // buttons, gone once the opener has ended.
    for (const auto& [open, page] : {std::pair{&AppHubScene::openTopBannerCallback, DGLinkPages::kNews},
                                     std::pair{&AppHubScene::moreMirthcoveGamesCallback, DGLinkPages::kMoreGames}}) {
        (hub->*open)(nullptr);
        OWNode* note = hub->getChildByTag(kDGLinkNoteTag);
        ASSERT_NE(note, nullptr) << OWLocalizedString(page.nameKey) << ": nothing shows while the page is on its way";
        const std::vector<owtest::DrawnText> words = owtest::drawnTexts(note);
        ASSERT_EQ(words.size(), 1u);
        EXPECT_NE(words[0].text.find(OWLocalizedString(page.nameKey)), std::string::npos) << words[0].text;
        EXPECT_TRUE(owtest::screen_checks::inside(owtest::worldRect(note), screen.director->winSize()));
        // No menu item that takes taps may lie under the note.
        for (const owtest::screen_checks::Drawn& d : owtest::screen_checks::drawnNodes(hub))
            if (dynamic_cast<OWMenuItem*>(d.node) && owtest::screen_checks::takesTaps(d.node)) {
                EXPECT_FALSE(owtest::screen_checks::overlaps(owtest::worldRect(note), owtest::worldRect(d.node)))
                    << "the note covers " << owtest::screen_checks::describe(d.node);
            }
        // The frame is written only for the More games note.
        if (page.nameKey == DGLinkPages::kMoreGames.nameKey) screen.frame("app_hub", "tablet_link_opening");
        // The note must go once the opener has ended.
        ASSERT_TRUE(pumpUntil([&] { return hub->getChildByTag(kDGLinkNoteTag) == nullptr; }))
            << "the note outlives the opener";
    }
    // On a machine with no browser the banner's page does not open: once the
    // opener has ended the tap says so, as the main menu's banner does.
    {
        // NoBrowser lasts for this block only.
        owtest::NoBrowser noBrowser;
        screen.tap(centreOf(hub->bannerItem()));
        // The alert comes only once the opener has ended, so the run loop is turned until it
        // shows.
        ASSERT_TRUE(pumpUntil([] { return !UIAlertView::visibleAlerts().empty(); }))
            << "a tap on the banner does nothing visible without a browser";
        const std::vector<UIAlertView*> alerts = UIAlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), OWLocalizedString("BannerPageTitle"));
        EXPECT_EQ(alerts[0]->message(), dgLinkFailureMessage(DGLinkPages::kNews, DGLinkFailure::kNoBrowser));
        // The banner's link was still handed to the opener.
        EXPECT_EQ(owtest::readText(noBrowser.given()), "http://promo.example/banner\n");
        alerts[0]->dismissWithClickedButtonIndex(0, false);
    }

    // Close: a fade to the menu scene; the hub's frames leave the cache.
    OWScene* menu = OWScene::node();
    // OWRef keeps the menu scene alive until the maker returns it.
    OWRef<OWScene> keep(menu);
    AppHubScene::setMenuSceneMaker([menu] { return menu; });
    OWNode* close = hub->getChildByTag(AppHubScene::kTagCloseMenu);
    ASSERT_TRUE(close && close->children() && close->children()->count() == 1);
    // Close is the only child of its menu.
    screen.tap(centreOf(static_cast<OWNode*>(close->children()->objectAtIndex(0))));
    // Right after the tap the transition is running, not the menu scene yet.
    EXPECT_NE(screen.director->runningScene(), menu);  // the transition runs first
    ASSERT_TRUE(pumpUntil([&] { return screen.director->runningScene() == menu; }));
    // Once the hub has gone, its "AppListBg" frame is no longer in the sprite frame cache.
    EXPECT_EQ(OWSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("AppListBg"), nullptr);

    // Unless a test says otherwise, the hub goes back to a new main menu.
    AppHubScene::setMenuSceneMaker(nullptr);
    // The maker is back to null, so closing goes to a new DGMenuScene.
    hub = openHub();
    hub->closeAppHubScene(nullptr);
    ASSERT_TRUE(pumpUntil([&] { return dynamic_cast<DGMenuScene*>(screen.director->runningScene()) != nullptr; }));
}

TEST_F(AppHub, ChineseRequestsAndMessagesSitLower) {
    ASSERT_TRUE(server.ok());
    useServer();
    const std::string body = R"([{"HubApp1Ver":"1","HubApp1Title":"花园","HubApp1Message":"找不同"}])";
    // The same body is routed under both "cn" and "en", so both languages get it.
    server.route(hubPath("cn"), {Kind::Normal, 200, "application/json", body, 0});
    answer(body);
    AppHubScene* hub = openHub();
    ASSERT_NE(hub, nullptr);
    // The message's y in English, to compare with its y in Chinese.
    const float englishY = row(hub, 1)->getChildByTag(AppHubScene::kTagRowMessage)->position().y;
    OWPlistValue languages = OWPlistValue::array();
    languages.append(OWPlistValue::string("zh-Hans"));
    // With "zh-Hans" first in AppleLanguages, the language parameter becomes "cn".
    defaults()->setObject(languages, "AppleLanguages");
    EXPECT_EQ(AppHubScene::getCurrentLanParam(), "cn");
    hub = openHub();
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(server.requestCount(hubPath("cn")), 1);
    EXPECT_EQ(text(row(hub, 1), AppHubScene::kTagRowTitle), "花园");
    // In Chinese the message sits exactly 2 points lower than in English.
    EXPECT_EQ(row(hub, 1)->getChildByTag(AppHubScene::kTagRowMessage)->position().y, englishY - 2);
    screen.frame("app_hub", "tablet_chinese");
}

// A hub that replaces another keeps its sheets (the one leaving does not
// drop them) and shows its pictures again.
TEST_F(AppHub, PicturesShowAgainWhenTheHubOpensASecondTime) {
    ASSERT_TRUE(server.ok());
    useServer();
    // The "-again" suffix gives this test's pictures their own addresses.
    answer(threeEntries(3, 2, 5, "-again"));
    AppHubScene* hub = openHub();
    ASSERT_NE(hub, nullptr);
    auto* icon = dynamic_cast<OWRemoteSprite*>(row(hub, 1)->getChildByTag(AppHubScene::kTagRowIcon));
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !icon->isLoading(); }));
    for (int pass = 0; pass < 2; ++pass) {
        // replaceScene is used directly, so the old hub is the one leaving when the new one comes
        // in.
        screen.director->replaceScene(AppHubScene::scene());
        // Waits for a hub other than the one before, with its request answered.
        ASSERT_TRUE(pumpUntil([&] { return current() && current() != hub && !current()->hubRequest(); }));
        hub = current();
        icon = dynamic_cast<OWRemoteSprite*>(row(hub, 1)->getChildByTag(AppHubScene::kTagRowIcon));
        ASSERT_NE(icon, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return !icon->isLoading(); }));
        const auto px = screen.frame("app_hub", "tablet_again");
        // Red in the middle of the icon means its picture was drawn again.
        const uint8_t* p = screen.pixel(px, centreOf(icon));
        EXPECT_NEAR(p[0], 230, 8) << pass;
        EXPECT_NEAR(p[1], 90, 8) << pass;
        EXPECT_NEAR(p[2], 60, 8) << pass;
        // The list's paper under the rows, not a blank quad.
        const uint8_t* paper = screen.pixel(px, CGPointMake(512, 60));
        EXPECT_GT(paper[0], 200) << pass;
        EXPECT_LT(paper[2], 240) << pass;
    }
}

}  // namespace

namespace {

// More games without a page to open (no web host, or a link the opener
// refuses) tells the player so, on every device; a page that opens says
// nothing more (the browser shows it).
TEST_F(AppHub, MoreGamesThatCannotOpenItsPageSaysSo) {
    // Devices and hosts. An empty host gives More games no address. Loopback port 1 still builds a
    // link, which the opener logs.
    struct Case {
        OWDeviceKind kind;
        bool doubleDensity;
        const char* host;  // "" none
        bool opens;
    } cases[] = {
        {OWDeviceKind::Tablet, false, "", false},
        {OWDeviceKind::Phone, false, "", false},
        {OWDeviceKind::PhoneHD, true, "", false},
        {OWDeviceKind::Tablet, false, "127.0.0.1:1", true},
    };
    for (const Case& c : cases) {
        // The trace names the host and device of each case.
        SCOPED_TRACE(std::string(c.host) + (c.kind == OWDeviceKind::Tablet ? " tablet" : " phone"));
        UIDevice::currentDevice()->setKind(c.kind);
        OWSettings::set(DGWebService::kHostSetting, c.host);
        // links.txt is removed, so each case counts its links from nothing.
        std::remove(linksPath().c_str());
        AppHubScene* hub = openHub(c.doubleDensity);
        ASSERT_NE(hub, nullptr);
        OWNode* more = hub->getChildByTag(AppHubScene::kTagMoreGamesMenu);
        ASSERT_TRUE(more && more->children() && more->children()->count() == 1);
        // Checks that the hub's controls lie apart from each other and inside the window on each
        // device.
        owtest::expectControlsApartAndInside(screen.director->runningScene(), "hub");
        screen.tap(centreOf(static_cast<OWNode*>(more->children()->objectAtIndex(0))));
        // The alert is read right after the tap, with no waiting.
        auto alerts = UIAlertView::visibleAlerts();
        if (c.opens) {
            // One link is logged and no alert is shown: the page opened.
            EXPECT_EQ(lines(linksPath()).size(), 1u);
            EXPECT_TRUE(alerts.empty());
        } else {
            EXPECT_TRUE(lines(linksPath()).empty());
            ASSERT_EQ(alerts.size(), 1u) << "a tap on More games does nothing visible";
            EXPECT_EQ(alerts[0]->title(), OWLocalizedString("MoreGamesTitle"));
            // Without a host the message is the one for kNoAddress.
            EXPECT_EQ(alerts[0]->message(), dgLinkFailureMessage(DGLinkPages::kMoreGames, DGLinkFailure::kNoAddress));
            frameOfWindow(std::string("more-games-unavailable-") +
                          (c.kind == OWDeviceKind::Tablet ? "tablet" : c.doubleDensity ? "phone-hd" : "phone"));
            // The alert is dismissed, so the next case starts with none showing.
            alerts[0]->dismissWithClickedButtonIndex(0, false);
        }
    }
}

}  // namespace
