// Posting from the stage. The text of a post as a table over play type,
// network, language and what is shared (a score or a photo), with the
// templates' own argument order and outside texts kept as plain arguments.
// On the stage: the camera's screenshot, flash and post panel; each post
// button reaching the platform's stand-in once, granting nothing, claiming
// nothing and telling the player that nothing was posted; Chinese players posting through the microblog service
// with the button's platform; the photo released by the panel's Back and by
// the stage's tear-down. The post panel is written as frames on tablet and
// phone-hd.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "DGDapplegroveAppDelegate.h"
#include "DGMenuItemScale.h"
#include "DGPostText.h"
#include "DGQuickAlert.h"
#include "DGShareConfigurator.h"
#include "DGSpotStageLayer.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "OWImage.h"
#include "OWLayer.h"
#include "OWLocalizedStrings.h"
#include "OWMenu.h"
#include "OWSharing.h"
#include "OWUserDefaults.h"
#include "UIAlertView.h"
#include "dg_art_lettering_checks.h"
#include "ow_test_screen_checks.h"
#include "stage_autoplayer.h"
#include "stage_layout_checks.h"

namespace {

using DGPostText::Facts;
using Layer = DGSpotStageLayer;

// Small tables of the same shape as the game's: the Chinese sentences take
// the game's name first.
const std::map<std::string, std::string> kEnglish = {
    {"DapplegroveHD", "DG"},
    {"DapplegroveHD4Weibo", "#DG#"},
    {"RubBoss", "Rub"},
    {"JigsawBoss", "Jigsaw"},
    {"submitScoreToFacebook", "%d carrots in %@."},
    {"submitZenSpotResultToFacebook", "Zen %d of %@ in %d:%02d."},
    {"submitBossSpotResultToFacebook", "Beat %@ in %@ in %d s."},
    {"submitTimeSpotResultToFacebook", "%d timed in %@."},
    {"submitEndlessSpotResultToFacebook", "%d endless in %@."},
    {"submitWinBattleOnlineResultToFacebook", "Beat %@ in %@."},
    {"submitLostBattleOnlineResultToFacebook", "%@ beat me in %@."},
    {"shreForHelpSpotOne", "Spot it."},
    {"shreForHelpSpotNone", "None of %d."},
    {"shreForHelpSpotRemaining", "%d left."},
    {"shreForHelpSpotLastOne", "Last one."},
    {"shreForHelpSpotOver", "All found."},
    {"shreForHelpAds", " [%@|%@]"},
    {"shreForHelpAdsWithoutTag", " [%@|%@|%@]"},
    {"shreForWeiboAdsWithoutAppName", " {%@|%@|@%@}"},
    {"shreForWeiboAds", " #DG# {%@|%@|@%@}"},
};
const std::map<std::string, std::string> kChinese = {
    {"DapplegroveHD", "果"},
    {"DapplegroveHD4Weibo", "#果#"},
    {"RubBoss", "擦"},
    {"submitScoreToFacebook", "在%@得%d。"},
    {"submitZenSpotResultToFacebook", "在%@禅%d用%d:%02d。"},
    {"submitBossSpotResultToFacebook", "在%@败%@用%d秒。"},
    {"submitWinBattleOnlineResultToFacebook", "在%@赢%@。"},
    {"submitLostBattleOnlineResultToFacebook", "在%@输%@。"},
    {"shreForHelpSpotNone", "%d处全无。"},
    {"shreForWeiboAdsWithoutAppName", " {%@|%@|@%@}"},
    {"shreForWeiboAds", " #果# {%@|%@|@%@}"},
};

DGPostText::Lookup table(const std::map<std::string, std::string>& t) {
    return [&t](const std::string& key) {
        auto it = t.find(key);
        return it == t.end() ? key : it->second;
    };
}

Facts facts(int32_t type, int32_t stuff, int32_t network, bool chinese = false) {
    Facts f;
    f.playType = type;
    f.stuff = stuff;
    f.network = network;
    f.chineseTemplates = chinese;
    f.level = 1;
    f.carrots = 500;
    f.timeLeft = 12;
    f.hintLeft = 2;
    f.zenTime = 2.05f;
    f.timer = 41.7f;
    f.picturesDone = 7;
    f.battleWon = true;
    f.opponent = "Pip";
    f.spotsLeft = 5;
    f.links = {"fol", "mdl", "mtr", "wdl", "wtr"};
    return f;
}

TEST(PostText, EveryPostByPlayTypeNetworkLanguageAndWhatIsShared) {
    using namespace DGPostText;
    struct Case {
        const char* what;
        Facts f;
        const char* expected;
    };
    Facts lost = facts(kDGPlayTypeBattle, kScore, kTwitter);
    lost.battleWon = false;
    Facts zhLost = facts(kDGPlayTypeBattle, kScore, kMicroblog, true);
    zhLost.battleWon = false;
    Facts zenPhoto = facts(kDGPlayTypeZen, kPhoto, kTwitter);
    zenPhoto.spotsLeft = 10;
    const std::vector<Case> cases = {
        // Scores: 500 + 10 x 12 + 1000 x 2 carrots; no suffix for Facebook.
        {"Classic score, Facebook", facts(kDGPlayTypeClassic, kScore, kFacebook), "2620 carrots in DG."},
        {"Classic score, Twitter", facts(kDGPlayTypeClassic, kScore, kTwitter), "2620 carrots in DG. [wdl|wtr]"},
        {"Classic score, microblog", facts(kDGPlayTypeClassic, kScore, kMicroblog),
         "2620 carrots in #DG#. {mdl|mtr|@fol}"},
        {"Classic score, Chinese", facts(kDGPlayTypeClassic, kScore, kMicroblog, true), "在#果#得2620。 {mdl|mtr|@fol}"},
        {"Zen score", facts(kDGPlayTypeZen, kScore, kTwitter), "Zen 1 of DG in 2:05. [wdl|wtr]"},
        {"Zen score, Chinese", facts(kDGPlayTypeZen, kScore, kFacebook, true), "在果禅1用2:05。"},
        {"Boss score", facts(kDGPlayTypeBoss, kScore, kFacebook), "Beat Rub in DG in 41 s."},
        {"Boss score, Chinese", facts(kDGPlayTypeBoss, kScore, kFacebook, true), "在果败擦用41秒。"},
        {"Time Spot score", facts(kDGPlayTypeTimeSpot, kScore, kTwitter), "7 timed in DG. [wdl|wtr]"},
        {"Endless score", facts(kDGPlayTypeEndless, kScore, kFacebook), "7 endless in DG."},
        {"battle won", facts(kDGPlayTypeBattle, kScore, kFacebook), "Beat Pip in DG."},
        {"battle lost", lost, "Pip beat me in DG. [wdl|wtr]"},
        {"battle lost, Chinese", zhLost, "在#果#输Pip。 {mdl|mtr|@fol}"},
        {"Time Bomb score", facts(kDGPlayTypeTimeBomb, kScore, kTwitter), ""},
        // Photos: the sentence by the spots left, then the share suffix.
        {"Classic photo before a find", facts(kDGPlayTypeClassic, kPhoto, kFacebook), "None of 5. [wdl|wtr|fol]"},
        {"Classic photo, Chinese", facts(kDGPlayTypeClassic, kPhoto, kMicroblog, true), "5处全无。 #果# {mdl|mtr|@fol}"},
        {"Boss photo", facts(kDGPlayTypeBoss, kPhoto, kTwitter), "None of 5. [wdl|wtr]"},
        {"Zen photo of ten", zenPhoto, "None of 10. [wdl|wtr]"},
        {"Time Bomb photo", facts(kDGPlayTypeTimeBomb, kPhoto, kMicroblog), "Spot it. #DG# {mdl|mtr|@fol}"},
        {"Time Spot photo", facts(kDGPlayTypeTimeSpot, kPhoto, kFacebook), "Spot it. [wdl|wtr|fol]"},
        {"battle photo", facts(kDGPlayTypeBattle, kPhoto, kTwitter), "Spot it. [wdl|wtr]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(c.f, table(c.f.chineseTemplates ? kChinese : kEnglish)), c.expected) << c.what;
}

TEST(PostText, APhotosSentenceFollowsTheSpotsLeft) {
    struct Case {
        int32_t left;
        const char* expected;
    };
    for (const Case& c : {Case{5, "None of 5."}, Case{4, "4 left."}, Case{2, "2 left."}, Case{1, "Last one."},
                          Case{0, "All found."}, Case{6, "None of 6."}}) {
        Facts f = facts(kDGPlayTypeEndless, DGPostText::kPhoto, DGPostText::kTwitter);
        f.spotsLeft = c.left;
        EXPECT_EQ(DGPostText::text(f, table(kEnglish)), std::string(c.expected) + " [wdl|wtr]") << c.left;
    }
}

TEST(PostText, TemplatesAndOutsideTextsCannotMisleadTheFormatter) {
    // A table of the other language than expected: the sentence takes its
    // values the way its template does.
    Facts f = facts(kDGPlayTypeClassic, DGPostText::kScore, DGPostText::kFacebook, /*chinese=*/true);
    EXPECT_EQ(DGPostText::text(f, table(kEnglish)), "2620 carrots in DG.");
    f.chineseTemplates = false;
    EXPECT_EQ(DGPostText::text(f, table(kChinese)), "在果得2620。");
    // A template that takes neither order (a text where a number belongs,
    // a conversion the formatter does not know) gives no sentence.
    for (const char* bad : {"%@ and %@", "%d carrots in %s", "%d%d in %@", "%n%d %@"}) {
        std::map<std::string, std::string> broken = kEnglish;
        broken["submitScoreToFacebook"] = bad;
        EXPECT_EQ(DGPostText::text(f, table(broken)), "") << bad;
    }
    // Links, names and accounts from outside stay as they are.
    Facts hostile = facts(kDGPlayTypeBattle, DGPostText::kScore, DGPostText::kTwitter);
    hostile.opponent = "%@%d%n";
    hostile.links = {"%s", "%d", "%@", "%%", "%02d"};
    EXPECT_EQ(DGPostText::text(hostile, table(kEnglish)), "Beat %@%d%n in DG. [%%|%02d]");
    // A missing key is not a template: no sentence, the suffix alone never stands.
    EXPECT_EQ(DGPostText::text(facts(kDGPlayTypeClassic, DGPostText::kScore, DGPostText::kTwitter),
                               [](const std::string& key) { return key; }),
              "");
}

// ---------------------------------------------------------------- on the stage

class StagePosting : public dgtest::StageAutoplayTest {
protected:
    void TearDown() override {
        dgSetQuickAlertPresenter(nullptr);
        StageAutoplayTest::TearDown();
    }
    bool launch(OWDeviceKind kind, bool chinese = false) {
        if (!launchForStage(kind)) return false;
        OWPlistValue languages = OWPlistValue::array();
        languages.append(OWPlistValue::string(chinese ? "zh-Hans" : "en"));
        OWUserDefaults::standardUserDefaults()->setObject(languages, "AppleLanguages");
        OWLocalization::sharedLocalization()->reload();
        dgSetQuickAlertPresenter([this](const std::string& t, const std::string& m, const std::string&) {
            alerts.push_back(t + ": " + m);
        });
        return true;
    }
    // A Classic level in play.
    Layer* play(int32_t level = 3) {
        if (!openStage(level, kDGPlayTypeClassic)) return nullptr;
        Layer* layer = stageLayer();
        if (!layer || !waitForPlay()) return nullptr;
        steps(0.5f);
        return layer;
    }
    // The camera pressed; steps until the post panel's Back is up.
    bool openPostPanel() {
        OWNode* camera = buttonOf(Layer::kTagCamera);
        if (!camera) return false;
        tapNode(camera);
        step();
        return stepUntil([&] { return buttonOf(Layer::kTagPostBack) != nullptr; }, 3) && (steps(0.6f), true);
    }
    static DGUserProfileData* profile() { return DGDapplegroveAppDelegate::get()->profileDoc()->data(); }

    // What a press reached: shares through the client, microblog screens asked for.
    struct Reach {
        int32_t shares, screens;
    };
    static Reach reach() { return {OWShareClient::shareAttempts(), OWMicroblogService::postScreenRequests()}; }

    // Presses a button and checks it reached the stand-in once (the client
    // or the microblog service), granted nothing, claimed nothing and told
    // the player that nothing was posted (one alert, then dismissed).
    void pressPost(int tag, bool throughMicroblog) {
        SCOPED_TRACE("button " + std::to_string(tag));
        const Reach before = reach();
        const int32_t hints = profile()->vipHintCount();
        OWNode* button = buttonOf(tag);
        ASSERT_NE(button, nullptr);
        tapNode(button);
        steps(0.2f);
        const Reach after = reach();
        EXPECT_EQ(after.shares - before.shares, throughMicroblog ? 0 : 1);
        EXPECT_EQ(after.screens - before.screens, throughMicroblog ? 1 : 0);
        EXPECT_EQ(profile()->vipHintCount(), hints);
        EXPECT_EQ(DGDapplegroveAppDelegate::get()->shareCurrentItemType(), 0);
        EXPECT_TRUE(alerts.empty()) << alerts.front();
        const auto told = UIAlertView::visibleAlerts();
        ASSERT_EQ(told.size(), 1u) << "the player is told what came of the press";
        EXPECT_EQ(told[0]->title(), OWLocalizedString("ShareUnavailableTitle"));
        EXPECT_EQ(told[0]->message(), OWLocalizedString("PostUnavailableMessage"));
        EXPECT_NE(told[0]->message().find(isChinese() ? "没有发布" : "nothing was posted"), std::string::npos);
        told[0]->dismissWithClickedButtonIndex(0, false);
        // The service never answers: its connecting indicator is down again.
        EXPECT_FALSE(OWShareClient::isActivityIndicatorShown());
    }
    static bool isChinese() { return OWLocalization::sharedLocalization()->language() == "zh-Hans"; }

    std::vector<std::string> alerts;
};

TEST_F(StagePosting, TheCameraFlashesAndPausesOnThePostPanelWhoseButtonsPostThePhotoAndGrantNothing) {
    for (OWDeviceKind kind : {OWDeviceKind::Tablet, OWDeviceKind::PhoneHD}) {
        const std::string device = UIDevice::nameOfDeviceKind(kind);
        SCOPED_TRACE(device);
        ASSERT_TRUE(launch(kind));
        OWRef<Layer> layer(play());
        ASSERT_NE(layer, nullptr);
        OWNode* camera = buttonOf(Layer::kTagCamera);
        ASSERT_NE(camera, nullptr);
        tapNode(camera);
        step();
        // The photo, then a white flash over everything.
        auto* photo = dynamic_cast<OWImage*>(layer->screenshotImage());
        ASSERT_NE(photo, nullptr);
        EXPECT_EQ(photo->width(), static_cast<uint32_t>(director->winSizeInPixels().width));
        EXPECT_EQ(layer->socialStuffType(), DGPostText::kPhoto);
        EXPECT_EQ(layer->pauseType(), 2);
        ASSERT_TRUE(stepUntil([&] { return buttonOf(Layer::kTagPostBack) != nullptr; }, 3));
        steps(0.6f);
        EXPECT_EQ(layer->stageStatus(), kDGStageStatusPaused);
        EXPECT_TRUE(layer->isFrozen());
        EXPECT_NE(layer->getChildByTag(Layer::kTagPostPanel), nullptr);
        EXPECT_EQ(layer->getChildByTag(Layer::kTagPausedTitle), nullptr);
        frame("stage-posting", device + "-post-panel");

        // Facebook and Twitter through the client, with the photo and its sentence.
        pressPost(Layer::kTagPostFacebook, false);
        OWShareItem* item = OWShareClient::lastSharedItem();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->image(), layer->screenshotImage());
        const std::string sentence = OWLocalization::sharedLocalization()->localizedString("shreForHelpSpotNone");
        EXPECT_EQ(item->title.substr(0, sentence.find("%d")), sentence.substr(0, sentence.find("%d")));
        pressPost(Layer::kTagPostTwitter, false);
        EXPECT_EQ(OWShareClient::lastSharedItem()->image(), layer->screenshotImage());
        // The third to the microblog service's first platform.
        pressPost(Layer::kTagPostMicroblog, true);
        EXPECT_EQ(OWMicroblogService::lastPostPlatform(), 0);
        EXPECT_TRUE(OWMicroblogService::lastPostHadImage());
        EXPECT_EQ(layer->socialNetworksType(), DGPostText::kMicroblog);

        // Back: the photo goes, the panel goes, play goes on.
        ASSERT_TRUE(pressPanelButton(Layer::kTagPostBack, 1));
        EXPECT_EQ(layer->screenshotImage(), nullptr);
        ASSERT_TRUE(waitForPlay(3));
        for (int tag : {Layer::kTagPostPanel, Layer::kTagPostFacebook, Layer::kTagPostTwitter,
                        Layer::kTagPostMicroblog, Layer::kTagPostBack})
            EXPECT_EQ(layer->getChildByTag(tag), nullptr) << tag;
        EXPECT_TRUE(dynamic_cast<OWMenu*>(layer->getChildByTag(Layer::kTagCamera))->isTouchEnabled());
    }
}

TEST_F(StagePosting, TheScoreButtonsOfThePausePanelPostTheClassicScore) {
    ASSERT_TRUE(launch(OWDeviceKind::Tablet));
    OWRef<Layer> layer(play());
    ASSERT_NE(layer, nullptr);
    findRemaining();
    ASSERT_TRUE(stepUntil([&] { return buttonOf(kTagPanelNext) != nullptr; }, 3));
    steps(1.2f);
    for (int tag : {Layer::kTagShareFacebook, Layer::kTagShareTwitter, Layer::kTagShareMicroblog})
        ASSERT_NE(buttonOf(tag), nullptr) << tag;
    frame("stage-posting", "tablet-pause-panel");
    const std::string score = std::to_string(layer->currentLevelCarrotScore() + 10 * layer->timeLeft() +
                                             1000 * layer->hintLeft());
    const std::string download =
        OWUserDefaults::standardUserDefaults()->stringForKey("kWorldDownUrlKey").value_or("?");

    pressPost(Layer::kTagShareFacebook, false);
    const std::string facebook = OWShareClient::lastSharedItem()->title;
    EXPECT_NE(facebook.find(score), std::string::npos) << facebook;
    EXPECT_EQ(facebook.find(download), std::string::npos) << "a Facebook score carries no links: " << facebook;
    EXPECT_EQ(OWShareClient::lastSharedItem()->url, DGShareConfigurator::kAppStoreURL);
    pressPost(Layer::kTagShareTwitter, false);
    const std::string twitter = OWShareClient::lastSharedItem()->title;
    EXPECT_NE(twitter.find(score), std::string::npos) << twitter;
    EXPECT_NE(twitter.find(download), std::string::npos) << twitter;
    EXPECT_EQ(OWShareClient::lastSharedItem()->image(), nullptr);
    pressPost(Layer::kTagShareMicroblog, true);
    EXPECT_EQ(OWMicroblogService::lastPostPlatform(), 0);
    EXPECT_FALSE(OWMicroblogService::lastPostHadImage());
    EXPECT_NE(OWMicroblogService::lastPostText().find(score), std::string::npos);
    // Next takes the buttons away with the panel.
    ASSERT_TRUE(pressPanelButton(kTagPanelNext));
    for (int tag : {Layer::kTagShareFacebook, Layer::kTagShareTwitter, Layer::kTagShareMicroblog})
        EXPECT_EQ(layer->getChildByTag(tag), nullptr) << tag;
}

namespace {

// The middle of a node in the stage's layout pixels.
CGPoint middleOf(Layer* layer, OWNode* n) {
    const CGSize s = n->contentSize();
    return dgtest::layoutPixels(layer, n, CGPointMake(s.width / 2, s.height / 2));
}

// The camera's white flash: the colour layer the stage adds at z 5000.
OWLayerColor* flashOf(Layer* layer) {
    for (OWNode* n : owEach<OWNode>(layer->children()))
        if (auto* flash = dynamic_cast<OWLayerColor*>(n); flash && n->zOrder() == 5000) return flash;
    return nullptr;
}

}  // namespace

// On every device: the camera's flash covering the window by its formula,
// the post panel and its buttons where its design puts them (phones: the
// panel 1.3 times and moved by 15 % of its size, the buttons 1.3 times and
// nudged), the picture's tip flipping in without ever showing mirrored, and
// the share row of the panel between pictures at its places under the top
// bar, whose pause and camera buttons and bunnies make room for it until
// play goes on; every control whole and apart.
TEST_F(StagePosting, TheShareButtonsAndThePostPanelStandWhereTheyBelongOnEveryDevice) {
    for (OWDeviceKind kind : {OWDeviceKind::Tablet, OWDeviceKind::Phone, OWDeviceKind::PhoneHD}) {
        const std::string device = UIDevice::nameOfDeviceKind(kind);
        SCOPED_TRACE(device);
        const bool tablet = kind == OWDeviceKind::Tablet;
        ASSERT_TRUE(launch(kind));
        OWRef<Layer> layer(play());
        ASSERT_NE(layer, nullptr);

        // The flash: on phones (window width + 54) / 0.8333 / s by window
        // height / 0.8333 / s layout pixels at (-108, 0), s being the
        // stage's retina size (0.5 on the small phone).
        tapNode(buttonOf(Layer::kTagCamera));
        step();
        OWLayerColor* flash = flashOf(layer.get());
        ASSERT_NE(flash, nullptr);
        const CGSize px = director->winSizeInPixels();
        const float k = director->contentScaleFactor();
        const float s = kind == OWDeviceKind::Phone ? 0.5f : 1.0f;
        const CGSize want = tablet ? CGSizeMake(px.width, px.height)
                                   : CGSizeMake((px.width + 54) / 0.8333f / s, px.height / 0.8333f / s);
        EXPECT_NEAR(flash->contentSize().width * k, want.width, 0.05f);
        EXPECT_NEAR(flash->contentSize().height * k, want.height, 0.05f);
        EXPECT_EQ(flash->positionInPixels(), tablet ? CGPointZero : CGPointMake(-108, 0));
        const dgtest::LayoutBox window = dgtest::windowBox(layer.get());
        EXPECT_TRUE(dgtest::contentBox(layer.get(), flash).holds(window)) << "the flash covers the window";

        ASSERT_TRUE(stepUntil([&] { return buttonOf(Layer::kTagPostBack) != nullptr; }, 3));
        steps(0.6f);
        OWNode* bg = layer->getChildByTag(Layer::kTagPostPanel);
        ASSERT_NE(bg, nullptr);
        EXPECT_EQ(bg->anchorPoint(), CGPointMake(0, 1));
        EXPECT_FLOAT_EQ(bg->scale(), tablet ? 1.0f : 1.3f);
        const CGSize bgSize = bg->contentSizeInPixels();
        const CGPoint bgAt = tablet ? CGPointMake(192, 604)
                                    : CGPointMake(192 - 0.15f * bgSize.width, 604 + 0.15f * bgSize.height);
        EXPECT_NEAR(bg->positionInPixels().x, bgAt.x, 0.01f);
        EXPECT_NEAR(bg->positionInPixels().y, bgAt.y, 0.01f);
        struct Place {
            int tag;
            CGPoint at, phoneShift;
        };
        for (Place p : {Place{Layer::kTagPostFacebook, CGPointMake(399, 417), CGPointMake(-40, 12)},
                        Place{Layer::kTagPostTwitter, CGPointMake(510, 417), CGPointMake(0, 12)},
                        Place{Layer::kTagPostMicroblog, CGPointMake(621, 417), CGPointMake(40, 12)},
                        Place{Layer::kTagPostBack, CGPointMake(500, 266), CGPointMake(0, -20)}}) {
            OWNode* item = buttonOf(p.tag);
            ASSERT_NE(item, nullptr) << p.tag;
            const CGPoint m = middleOf(layer.get(), item);
            EXPECT_NEAR(m.x, p.at.x + (tablet ? 0 : p.phoneShift.x), 0.5f) << p.tag;
            EXPECT_NEAR(m.y, p.at.y + (tablet ? 0 : p.phoneShift.y), 0.5f) << p.tag;
            EXPECT_FLOAT_EQ(item->scale(), tablet ? 1.0f : 1.3f) << p.tag;
            EXPECT_TRUE(dgtest::contentBox(layer.get(), bg).holds(dgtest::contentBox(layer.get(), item)))
                << p.tag << " on the panel";
        }
        owtest::expectControlsApartAndInside(layer.get(), device + " post panel");
        if (!tablet) owtest::expectReadableArtWords(layer.get(), owtest::bundleManifest(DG_BUNDLE_MANIFEST), device + " post panel");
        frame("stage-posting", device + "-post-panel");
        ASSERT_TRUE(pressPanelButton(Layer::kTagPostBack, 1));
        ASSERT_TRUE(waitForPlay(3));

        // The picture's tip flips in: never drawn while its x scale is below 0.
        findRemaining();
        bool seen = false;
        for (int i = 0; i < 3 * 60 && !buttonOf(kTagPanelNext); ++i) {
            step();
            OWNode* tip = layer->getChildByTag(96);
            if (!tip) continue;
            if (tip->visible()) {
                seen = true;
                EXPECT_GE(tip->scaleX(), 0.0f) << "the tip drawn mirrored at frame " << i;
            }
        }
        EXPECT_TRUE(seen);
        ASSERT_NE(layer->getChildByTag(96), nullptr);
        EXPECT_FLOAT_EQ(layer->getChildByTag(96)->scaleX(), 1.0f);
        steps(1.2f);
        struct Share {
            int tag;
            float tabletX, phoneX;
            const char* image;
        };
        for (Share sh : {Share{Layer::kTagShareFacebook, 840, 840, "smallfacebook.png"},
                         Share{Layer::kTagShareTwitter, 906, 923, "smalltwitter.png"},
                         Share{Layer::kTagShareMicroblog, 973, 1007, "smallweibo.png"}}) {
            OWNode* item = buttonOf(sh.tag);
            ASSERT_NE(item, nullptr) << sh.tag;
            const CGPoint m = middleOf(layer.get(), item);
            EXPECT_NEAR(m.x, tablet ? sh.tabletX : sh.phoneX, 0.5f) << sh.tag;
            EXPECT_NEAR(m.y, 713, 0.5f) << sh.tag;
            EXPECT_FLOAT_EQ(item->scale(), tablet ? 1.0f : 1.3f) << sh.tag;
            auto* face = dynamic_cast<DGMenuItemScale*>(item);
            ASSERT_NE(face, nullptr);
            EXPECT_TRUE(dgtest::showsFrame(face->normalImage(), sh.image)) << sh.image;
        }
        for (int tag : {Layer::kTagPause, Layer::kTagCamera}) EXPECT_FALSE(layer->getChildByTag(tag)->visible()) << tag;
        owtest::expectControlsApartAndInside(layer.get(), device + " picture panel");
        // On the phones the words and letters drawn into its art (the share
        // buttons' letters among them) read 10 points or more.
        if (!tablet) owtest::expectReadableArtWords(layer.get(), owtest::bundleManifest(DG_BUNDLE_MANIFEST), device + " picture panel");
        frame("stage-posting", device + "-pause-panel");
        // Next: play goes on with the pause and camera buttons back.
        ASSERT_TRUE(pressPanelButton(kTagPanelNext, 1));
        ASSERT_TRUE(waitForPlay(5));
        for (int tag : {Layer::kTagPause, Layer::kTagCamera}) {
            EXPECT_TRUE(layer->getChildByTag(tag)->visible()) << tag;
            EXPECT_TRUE(dynamic_cast<OWMenu*>(layer->getChildByTag(tag))->isTouchEnabled()) << tag;
        }
    }
}

TEST_F(StagePosting, ChinesePlayersPostEverythingThroughTheMicroblogWithTheButtonsPlatform) {
    ASSERT_TRUE(launch(OWDeviceKind::Tablet, /*chinese=*/true));
    ASSERT_TRUE(Layer::isCurrentLanguageChinese());
    OWRef<Layer> layer(play());
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(openPostPanel());
    const int buttons[3] = {Layer::kTagPostFacebook, Layer::kTagPostTwitter, Layer::kTagPostMicroblog};
    for (int platform = 0; platform < 3; ++platform) {
        pressPost(buttons[platform], true);
        EXPECT_EQ(OWMicroblogService::lastPostPlatform(), platform);
        EXPECT_TRUE(OWMicroblogService::lastPostHadImage());
    }
    // The share row shows the microblogs' images.
    layer->displaySocialMenuAtStageover();
    for (auto [tag, image] : {std::pair{Layer::kTagShareFacebook, "smallsina.png"},
                              std::pair{Layer::kTagShareTwitter, "smalltencent.png"},
                              std::pair{Layer::kTagShareMicroblog, "smallrenren.png"}}) {
        auto* face = dynamic_cast<DGMenuItemScale*>(buttonOf(tag));
        ASSERT_NE(face, nullptr) << tag;
        EXPECT_TRUE(dgtest::showsFrame(face->normalImage(), image)) << image;
    }
    // The Chinese sentence with the microblog's suffix.
    const std::string none = OWLocalization::sharedLocalization()->localizedString("shreForHelpSpotNone");
    EXPECT_EQ(OWMicroblogService::lastPostText().rfind(none.substr(0, none.find("%d")), 0), 0u)
        << OWMicroblogService::lastPostText();
}

TEST_F(StagePosting, ALevelThatEndsDuringTheFlashIsNotPaused) {
    ASSERT_TRUE(launch(OWDeviceKind::Tablet));
    OWRef<Layer> layer(play());
    ASSERT_NE(layer, nullptr);
    tapNode(buttonOf(Layer::kTagCamera));
    step();
    ASSERT_NE(layer->screenshotImage(), nullptr);
    layer->notifyLevelFail();  // the clock ran out meanwhile
    steps(1.0f);
    EXPECT_EQ(layer->stageStatus(), kDGStageStatusFailed);
    EXPECT_FALSE(layer->hasBeenHandledPause());
    EXPECT_EQ(layer->screenshotImage(), nullptr);
    EXPECT_EQ(layer->getChildByTag(Layer::kTagPostPanel), nullptr);
}

TEST_F(StagePosting, TheStagesTearDownReleasesThePhotoAndTheMicroblogsDelegate) {
    ASSERT_TRUE(launch(OWDeviceKind::Tablet));
    OWRef<Layer> layer(play());
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(openPostPanel());
    OWRef<OWObject> photo(layer->screenshotImage());
    ASSERT_NE(photo, nullptr);
    const unsigned held = photo->retainCount();
    pressPost(Layer::kTagPostMicroblog, true);
    ASSERT_NE(OWMicroblogService::dataSendDelegate(), nullptr);
    // The player leaves while the panel is up (the application goes away).
    runScene(OWScene::node());
    steps(0.2f);
    EXPECT_EQ(layer->screenshotImage(), nullptr);
    EXPECT_LT(photo->retainCount(), held);
    EXPECT_EQ(OWMicroblogService::dataSendDelegate(), nullptr);
}

}  // namespace
