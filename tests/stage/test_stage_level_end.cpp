// A Classic level's end in the launched game: the pass panel counting up to
// the level's final score with its stars, stamps, hint reward and buttons;
// the fail panel; the first pass of the first land's last level opening
// Endless; the rating alerts and what their answers keep; alerts that
// outlive their stage; the panels on every device as the player sees them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../shell/profile_file_reader.h"
#include "DGDapplegroveAppDelegate.h"
#include "DGDigitalWithStroke.h"
#include "DGRemoteSettings.h"
#include "DGSpotStageLayer.h"
#include "DGSpotStageScene.h"
#include "DGStageProgress.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "OWLabelBMFont.h"
#include "OWLocalizedStrings.h"
#include "OWMenu.h"
#include "OWUserDefaults.h"
#include "Quillhaven.h"
#include "SimpleAudioEngineGame.h"
#include "UIAlertView.h"
#include "stage_level_end_fixture.h"

namespace {

using Layer = DGSpotStageLayer;
using LevelEnd = dgtest::LevelEndTest;

}  // namespace

TEST_F(LevelEnd, APassCountsUpToTheFinalScoreThenShowsItsStarsStampsAndButtons) {
    Layer* layer = play(1);
    ASSERT_NE(layer, nullptr);
    const int32_t hints = profile()->vipHintCount();
    end(kDGStageStatusPassed, 2500, 95, 0);
    step();
    EXPECT_NE(child(96), nullptr) << "the pass tip";
    EXPECT_EQ(played("PassLevelSound.wav"), 1);
    // The progress is cleared and the next level opened as soon as the level ends.
    EXPECT_EQ(file().stageProgress(1), -1);

    ASSERT_NE(waitFor(98, 6), nullptr) << "the congratulations title once the leaves are closed";
    EXPECT_EQ(child(96), nullptr);
    for (int32_t tag : {135, 136, 137, 108, 110}) EXPECT_NE(child(tag), nullptr) << tag;
    EXPECT_EQ(layer->timeLeftOrigin(), 95);
    EXPECT_FLOAT_EQ(layer->timeLeftDecreaseOffset(), 1.0f);

    ASSERT_NE(waitFor(117), nullptr) << "Next";
    steps(0.5f);  // the Boss spot's stamp comes 1.1 s after the count-up
    // The count-up ends exactly at carrots + 10 per second left.
    EXPECT_EQ(number(layer->yourCarrotsLayer()), "3450");
    EXPECT_EQ(number(layer->timeLeftLayer()), "0");
    // 95 s over six pictures: one star.
    EXPECT_TRUE(child(138)->visible());
    EXPECT_FALSE(child(139)->visible());
    EXPECT_FALSE(child(140)->visible());
    EXPECT_EQ(played("StarDing.wav"), 1);
    // A new record and the level's Zen and Boss spots, each stamped.
    for (int32_t tag : {130, 131, 132, 114, 115, 133}) EXPECT_NE(child(tag), nullptr) << tag;
    EXPECT_EQ(child(116), nullptr);

    const dgtest::ProfileFile f = file();
    EXPECT_EQ(f.bestScore(1), 3450);
    EXPECT_EQ(f.stars(1), 1);
    EXPECT_FALSE(f.locked(2));
    EXPECT_FALSE(f.zenLocked(1));
    EXPECT_FALSE(f.bossLocked(1));
    // The first pass of level 1 gives one hint.
    EXPECT_EQ(f.integer("MCVipHintCount"), hints + 1);
}

TEST_F(LevelEnd, AFailCountsItsScoreButShowsNoStarsAndOffersToPlayOn) {
    Layer* layer = play(3, OWDeviceKind::Tablet, [](DGUserProfileData*) {
        OWUserDefaults::standardUserDefaults()->setBool(true, DGRemoteSettingsKeys::kDafenPerFail);
    });
    ASSERT_NE(layer, nullptr);
    const int32_t hints = profile()->vipHintCount();
    end(kDGStageStatusFailed, 800, 30, 1);
    step();
    EXPECT_NE(child(97), nullptr) << "the fail tip";
    ASSERT_NE(waitFor(120), nullptr) << "Replay";
    steps(0.5f);  // the new record's stamp comes 0.4 s after the buttons
    for (int32_t tag : {100, 118, 119, 108, 110, 130}) EXPECT_NE(child(tag), nullptr) << tag;
    for (int32_t tag : {98, 135, 117, 131, 132}) EXPECT_EQ(child(tag), nullptr) << tag;
    // Carrots, 10 per second and 1000 per level hint left.
    EXPECT_EQ(number(layer->yourCarrotsLayer()), "2100");
    const dgtest::ProfileFile f = file();
    EXPECT_EQ(f.bestScore(3), 2100);
    EXPECT_LT(f.stars(3), 1);
    EXPECT_TRUE(f.locked(4));
    EXPECT_EQ(f.integer("MCVipHintCount"), hints);

    // The free hints for a rating: three hints kept, then told.
    UIAlertView* offer = alertTagged(5);
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->title(), OWLocalizedString("RateAppGotHintTitle"));
    offer->pressButton(1);
    EXPECT_EQ(file().integer("MCVipHintCount"), hints + 3);
    EXPECT_TRUE(OWUserDefaults::standardUserDefaults()->boolForKey("kGetFreeBubble1"));
    EXPECT_TRUE(OWUserDefaults::standardUserDefaults()->boolForKey(kQuillhavenRatedCurrentVersion));
    EXPECT_NE(links().find(Quillhaven::reviewURL()), std::string::npos);
    bool told = false;
    for (UIAlertView* a : UIAlertView::visibleAlerts()) told = told || a->message() == OWLocalizedString("GotFreeHints");
    EXPECT_TRUE(told);
}

TEST_F(LevelEnd, FreeHintsThatCouldNotBeSavedAreNotAnnounced) {
    Layer* layer = play(1);
    ASSERT_NE(layer, nullptr);
    const int32_t hints = profile()->vipHintCount();
    DGUserProfileDoc* doc = DGDapplegroveAppDelegate::get()->profileDoc();
    const std::string blocker = std::string(std::getenv("XDG_DATA_HOME")) + "/blocker";
    dgtest::writeFile(blocker, {'x'});
    doc->setDocPath(blocker + "/ProfileData.plist");
    layer->rateForHintsTip();
    ASSERT_NE(alertTagged(5), nullptr);
    alertTagged(5)->pressButton(1);
    EXPECT_EQ(profile()->vipHintCount(), hints);
    for (UIAlertView* a : UIAlertView::visibleAlerts()) EXPECT_NE(a->message(), OWLocalizedString("GotFreeHints"));
    doc->setDocPath(DGUserProfileDoc::profilePath());
}

TEST_F(LevelEnd, TheFirstPassOfTheFirstLandsLastLevelEntersEndlessAndLaterPassesOfferIt) {
    ASSERT_NE(play(8), nullptr);
    ASSERT_TRUE(profile()->isEndlessSpotLock());
    end(kDGStageStatusPassed, 1000, 0, 0);
    ASSERT_NE(waitFor(121), nullptr) << "AllMissionsCompleted.png";
    for (int32_t tag : {114, 115, 116, 117}) EXPECT_EQ(child(tag), nullptr) << tag;
    EXPECT_FALSE(profile()->isEndlessSpotLock());
    EXPECT_EQ(profile()->arrowIndex(), -1);
    steps(5);
    ASSERT_NE(director->runningScene(), nullptr);
    EXPECT_NE(director->runningScene()->className().find("Endless"), std::string::npos)
        << director->runningScene()->className();

    // Passing it again offers Back, Replay and the Endless button.
    ASSERT_NE(play(8, OWDeviceKind::Tablet, [](DGUserProfileData* d) { d->setIsEndlessSpotLock(false); }), nullptr);
    end(kDGStageStatusPassed, 1000, 0, 0);
    ASSERT_NE(waitFor(116), nullptr) << "the Endless button";
    EXPECT_NE(child(114), nullptr);
    EXPECT_NE(child(115), nullptr);
    EXPECT_EQ(child(117), nullptr);
    EXPECT_EQ(child(121), nullptr);
}

TEST_F(LevelEnd, ARatingAlertLeftUpWhenTheStageGoesAnswersNobody) {
    Layer* layer = play(1);
    ASSERT_NE(layer, nullptr);
    layer->rateMeTip();
    UIAlertView* alert = alertTagged(4);
    ASSERT_NE(alert, nullptr);
    EXPECT_NE(alert->delegate(), nullptr);
    OWRef<UIAlertView> kept(alert);
    runScene(DGSceneRegistry::makeScene(kDGSceneMenu));
    steps(1);
    EXPECT_EQ(stage(), nullptr);
    EXPECT_EQ(alert->delegate(), nullptr);
    alert->pressButton(1);  // nothing to call: no crash, nothing opened
    EXPECT_EQ(links().find(Quillhaven::reviewURL()), std::string::npos);
}

TEST_F(LevelEnd, ThePanelsStayWholeOnEveryDevice) {
    struct Case {
        OWDeviceKind kind;
        const char* name;
    };
    for (Case c : {Case{OWDeviceKind::Tablet, "tablet"}, Case{OWDeviceKind::PhoneHD, "phone-hd"},
                   Case{OWDeviceKind::Phone, "phone"}}) {
        SCOPED_TRACE(c.name);
        for (int32_t status : {kDGStageStatusPassed, kDGStageStatusFailed}) {
            ASSERT_NE(play(2, c.kind), nullptr);
            end(status, 1500, 130, 0);
            ASSERT_NE(waitFor(status == kDGStageStatusPassed ? 117 : 120), nullptr);
            steps(2.5f);
            frame("level_end", std::string(c.name) + (status == kDGStageStatusPassed ? "_pass" : "_fail"));
            // Every panel node lies inside the window.
            const CGSize win = director->winSize();
            for (int32_t tag : {98, 100, 108, 109, 110, 114, 115, 117, 118, 119, 120, 127, 128, 130, 135, 137}) {
                OWNode* n = child(tag);
                if (!n) continue;
                if (auto* menu = dynamic_cast<OWMenu*>(n); menu && menu->children() && menu->children()->count())
                    n = dynamic_cast<OWNode*>(menu->children()->objectAtIndex(0));
                const CGSize s = n->contentSize();
                const CGPoint lo = n->convertToWorldSpace(CGPointMake(0, 0));
                const CGPoint hi = n->convertToWorldSpace(CGPointMake(s.width, s.height));
                EXPECT_GE(std::min(lo.x, hi.x), -1) << tag;
                EXPECT_GE(std::min(lo.y, hi.y), -1) << tag;
                EXPECT_LE(std::max(lo.x, hi.x), win.width + 1) << tag;
                EXPECT_LE(std::max(lo.y, hi.y), win.height + 1) << tag;
            }
        }
    }
}
