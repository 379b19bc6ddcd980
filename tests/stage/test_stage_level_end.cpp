// A Classic level's end in the launched game: the pass panel counting up to
// the level's final score with its stars, stamps, hint reward and buttons;
// the fail panel; the first pass of the first land's last level opening
// Endless; the rating alerts and what their answers keep; alerts that
// outlive their stage; the panels on every device as the player sees them;
// the leaves swinging under the frame as they open and close.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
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
#include "OWLayer.h"
#include "OWMenu.h"
#include "OWPropertyList.h"
#include "OWSprite.h"
#include "OWTransition.h"
#include "OWUserDefaults.h"
#include "Quillhaven.h"
#include "SimpleAudioEngineGame.h"
#include "UIAlertView.h"
#include "dg_art_lettering_checks.h"
#include "ow_test_screen_checks.h"
#include "stage_layout_checks.h"
#include "stage_level_end_fixture.h"

namespace {

using Layer = DGSpotStageLayer;
using LevelEnd = dgtest::LevelEndTest;

// Steps (at most `seconds`) until the game changes scene, and checks that it
// does so as every scene change of the game: a second's fade through dark grey.
#define expectFadeThroughDarkGrey(seconds)                                                              \
    do {                                                                                                \
        OWTransitionFade* fade = nullptr;                                                               \
        for (int i = 0; i < (seconds) * 60 && !fade; ++i) {                                             \
            step();                                                                                     \
            fade = dynamic_cast<OWTransitionFade*>(director->runningScene());                           \
        }                                                                                               \
        ASSERT_NE(fade, nullptr) << "no fade";                                                          \
        EXPECT_FLOAT_EQ(fade->duration(), 1.0f);                                                        \
        auto* colour = dynamic_cast<OWLayerColor*>(fade->getChildByTag(OWTransitionFade::kFadeTag));    \
        ASSERT_NE(colour, nullptr);                                                                     \
        EXPECT_EQ(colour->color().r, 32);                                                               \
        EXPECT_EQ(colour->color().g, 32);                                                               \
        EXPECT_EQ(colour->color().b, 32);                                                               \
    } while (0)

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
    expectFadeThroughDarkGrey(5);
    steps(1.5f);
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

    // The second land's last level offers more games: the hub, entered the
    // same way.
    ASSERT_NE(play(16), nullptr);
    end(kDGStageStatusPassed, 1000, 0, 0);
    ASSERT_NE(waitFor(116), nullptr) << "the more-games button";
    steps(1.5f);
    ASSERT_NE(button(116), nullptr);
    button(116)->activate();
    expectFadeThroughDarkGrey(1);
    steps(1.5f);
    OWScene* hub = director->runningScene();
    ASSERT_NE(hub, nullptr);
    ASSERT_TRUE(hub->children() && hub->children()->count() > 0);
    const std::string layerClass = dynamic_cast<OWNode*>(hub->children()->objectAtIndex(0))->className();
    EXPECT_NE(layerClass.find("Hub"), std::string::npos) << layerClass;
}

TEST_F(LevelEnd, AStampAndTheLevelNumberOnItArePressedOnTogether) {
    Layer* layer = play(1);
    ASSERT_NE(layer, nullptr);
    end(kDGStageStatusPassed, 1000, 0, 0);
    ASSERT_NE(waitFor(117), nullptr);
    layer->drawZenSpotUnlock(0);
    auto* stamp = dynamic_cast<OWSprite*>(child(131));
    ASSERT_NE(stamp, nullptr);
    ASSERT_TRUE(stamp->children() && stamp->children()->count() == 1u) << "the level's number";
    auto* number = dynamic_cast<OWSprite*>(stamp->children()->objectAtIndex(0));
    ASSERT_NE(number, nullptr);
    // Both start large and clear, shrink past their size while they show,
    // then spring to it.
    EXPECT_FLOAT_EQ(stamp->scale(), 2.2f);
    EXPECT_FLOAT_EQ(number->scale(), 2.2f);
    EXPECT_EQ(number->opacity(), 0);
    steps(0.05f);
    EXPECT_LT(number->scale(), 2.2f);
    EXPECT_GT(number->scale(), 0.8f);
    EXPECT_GT(number->opacity(), 0);
    steps(1.2f);
    EXPECT_FLOAT_EQ(stamp->scale(), 1.0f);
    EXPECT_FLOAT_EQ(number->scale(), 1.0f);
    EXPECT_EQ(number->opacity(), 255);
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

namespace {

using dgtest::LayoutBox;

// What a panel node draws at rest, in layout pixels: a sprite's drawn part,
// a button's face (the pulsing one at the largest it grows to), a number's
// glyphs.
LayoutBox restingBox(Layer* layer, OWNode* n, float buttonSize) {
    if (auto* menu = dynamic_cast<OWMenu*>(n); menu && menu->children() && menu->children()->count()) {
        auto* item = dynamic_cast<OWNode*>(menu->children()->objectAtIndex(0));
        LayoutBox b = dgtest::contentBox(layer, item);
        // Scaled about its middle to the largest it shows (1.2 for the pulsing one).
        const float k = (menu->tag() == 119 ? 1.2f * buttonSize : buttonSize) / item->scale();
        const CGPoint c = b.centre();
        return {c.x - b.width() * k / 2, c.y - b.height() * k / 2, c.x + b.width() * k / 2, c.y + b.height() * k / 2};
    }
    if (auto* number = dynamic_cast<DGDigitalWithStroke*>(n)) return dgtest::contentBox(layer, number->normalLabel());
    if (auto* sprite = dynamic_cast<OWSprite*>(n)) return dgtest::drawnBox(layer, sprite);
    return dgtest::contentBox(layer, n);
}

// What the glyphs of an outlined number draw (its characters' boxes), in
// layout pixels.
LayoutBox glyphsBox(Layer* layer, DGDigitalWithStroke* number) {
    LayoutBox out{1e9f, 1e9f, -1e9f, -1e9f};
    if (!number || !number->normalLabel() || !number->normalLabel()->children()) return out;
    for (OWSprite* glyph : owEach<OWSprite>(number->normalLabel()->children())) {
        const LayoutBox g = dgtest::drawnBox(layer, glyph);
        out = {std::min(out.x0, g.x0), std::min(out.y0, g.y0), std::max(out.x1, g.x1), std::max(out.y1, g.y1)};
    }
    return out;
}

// Where the panel's design puts its pieces, read back from the stage on one
// device: the captions (phones: 1.2 times, 50 left, 10 higher), the numbers
// hung from their top-left corners with their outlines on them, the carrot
// icon 7 px after the carrots, the stamps (30 lower on a pass) with the
// level's number on them at the stamp's scale, the fail panel's buttons.
void expectPanelPlaces(Layer* layer, bool tablet, bool passed, const std::function<OWNode*(int32_t)>& child) {
    const float lift = passed ? 0 : 30;
    const float b = tablet ? 1.0f : 1.05f;
    struct Caption {
        int32_t tag;
        CGPoint at;
    };
    for (Caption c : {Caption{108, CGPointMake(273, 493 + lift)}, Caption{110, CGPointMake(271, 378 + lift)}}) {
        SCOPED_TRACE("caption " + std::to_string(c.tag));
        OWNode* caption = child(c.tag);
        ASSERT_NE(caption, nullptr);
        const CGPoint want = tablet ? c.at : CGPointMake(c.at.x - 50, c.at.y + 10);
        EXPECT_NEAR(caption->positionInPixels().x, want.x, 0.01f);
        EXPECT_NEAR(caption->positionInPixels().y, want.y, 0.01f);
        EXPECT_FLOAT_EQ(caption->scale(), tablet ? 1.0f : 1.2f);
        EXPECT_EQ(caption->anchorPoint(), CGPointMake(0.5f, 0.5f));
    }
    for (auto [tag, top] : {std::pair{127, 485.0f + lift}, std::pair{128, 367.0f + lift}}) {
        SCOPED_TRACE("number " + std::to_string(tag));
        auto* number = dynamic_cast<DGDigitalWithStroke*>(child(tag));
        ASSERT_NE(number, nullptr);
        ASSERT_NE(number->normalLabel(), nullptr);
        EXPECT_EQ(number->normalLabel()->anchorPoint(), CGPointMake(0, 1));
        EXPECT_NEAR(number->normalLabel()->positionInPixels().x, 530, 0.01f);
        EXPECT_NEAR(number->normalLabel()->positionInPixels().y, top, 0.01f);
        EXPECT_EQ(number->strokeLabel()->positionInPixels(), number->normalLabel()->positionInPixels());
        dgtest::expectEvenOutline(layer, number, "its outline");
    }
    auto* numberOfCarrots = dynamic_cast<DGDigitalWithStroke*>(child(127));
    OWNode* carrot = child(109);
    ASSERT_NE(carrot, nullptr);
    EXPECT_EQ(carrot->anchorPoint(), CGPointMake(0, 1));
    EXPECT_NEAR(carrot->positionInPixels().x, numberOfCarrots->getLableEndPosX() + 7, 0.01f);
    EXPECT_NEAR(carrot->positionInPixels().y, 495 + lift, 0.01f);
    struct Stamp {
        int32_t tag;
        CGPoint at;
        CGPoint levelAt;  // the level's number, in the stamp's pixels; none for the new record
    };
    for (Stamp st : {Stamp{130, CGPointMake(658, 373), CGPointZero}, Stamp{131, CGPointMake(791, 377), CGPointMake(67, 54)},
                     Stamp{132, CGPointMake(923, 377), CGPointMake(82, 45)}}) {
        OWNode* stamp = child(st.tag);
        if (!stamp) continue;
        SCOPED_TRACE("stamp " + std::to_string(st.tag));
        EXPECT_NEAR(stamp->positionInPixels().x, st.at.x, 0.01f);
        EXPECT_NEAR(stamp->positionInPixels().y, st.at.y - (passed ? 30 : 0), 0.01f);
        EXPECT_FLOAT_EQ(stamp->scale(), b);
        if (st.tag == 130) continue;
        ASSERT_TRUE(stamp->children() && stamp->children()->count() == 1u);
        auto* level = dynamic_cast<OWNode*>(stamp->children()->objectAtIndex(0));
        EXPECT_EQ(level->positionInPixels(), st.levelAt);
        EXPECT_FLOAT_EQ(level->scale(), b) << "the level's number ends at the stamp's scale";
    }
    if (!passed) {
        for (auto [tag, x] : {std::pair{118, 255.0f}, std::pair{119, 521.0f}, std::pair{120, 781.0f}}) {
            OWNode* menu = child(tag);
            ASSERT_TRUE(menu && menu->children() && menu->children()->count() == 1u) << tag;
            auto* item = dynamic_cast<OWNode*>(menu->children()->objectAtIndex(0));
            const CGSize sz = item->contentSize();
            const CGPoint middle = dgtest::layoutPixels(layer, item, CGPointMake(sz.width / 2, sz.height / 2));
            EXPECT_NEAR(middle.x, x, 0.5f) << tag;
            EXPECT_NEAR(middle.y, 214, 0.5f) << tag;
        }
    }
}

// The panel reads as finished across its width, as the score boards do:
// over the paper of its board, between the paper's top and the buttons'
// top, what stands there (the pieces the screen lays on the board, `laid`,
// and what the board's art draws on its paper) leaves no empty stretch wider
// than a fifth of the paper's width, from either edge or between two pieces.
void expectRowsFilledAcross(Layer* layer, const std::vector<LayoutBox>& laid, float buttonsTop,
                            const std::string& where) {
    const float k = OWDirector::sharedDirector()->contentScaleFactor();
    auto layoutOf = [&](const CGRect& r) {
        const CGPoint a = layer->convertToNodeSpace(r.origin);
        const CGPoint b = layer->convertToNodeSpace(CGPointMake(r.origin.x + r.size.width, r.origin.y + r.size.height));
        return LayoutBox{std::min(a.x, b.x) * k, std::min(a.y, b.y) * k, std::max(a.x, b.x) * k,
                         std::max(a.y, b.y) * k};
    };
    int papers = 0;
    for (const owtest::DrawnArtFrame& f : owtest::drawnArtFrames(layer, owtest::bundleManifest(DG_BUNDLE_MANIFEST))) {
        if (f.picture.rfind("LevelEndBoard", 0) != 0 || f.what != "the paper") continue;
        ++papers;
        const LayoutBox paper = layoutOf(f.windowRect);
        const LayoutBox rows{paper.x0, buttonsTop, paper.x1, paper.y1};
        std::vector<LayoutBox> pieces = laid;
        for (const auto& [what, r] : f.pieces) pieces.push_back(layoutOf(r));
        std::vector<std::pair<float, float>> spans;
        for (const LayoutBox& p : pieces)
            if (p.meets(rows)) spans.push_back({std::max(p.x0, rows.x0), std::min(p.x1, rows.x1)});
        float at = rows.x0;
        const float widest = owtest::art_checks::widestEmptyStretch(spans, rows.x0, rows.x1, &at);
        EXPECT_LE(widest, rows.width() / 5) << where << ": " << f.picture << "'s paper stands empty over " << widest
                                            << " layout pixels from x " << at << " (of " << rows.width() << ")";
    }
    EXPECT_EQ(papers, 1) << where << ": the boards' papers drawn";
}

// What the panel's board draws stands in one piece: the texels it changes
// (the board drawn alone on the empty window, and the window without it),
// joined to their eight neighbours, make one body; no speck of two texels or
// more stands apart from it (a nail drawn off the board's rounded corner
// floats there).
void expectDrawnInOnePiece(Layer* layer, OWNode* title, OWNode* board, const std::string& where) {
    // The board alone: the title that holds it drawn clear, the rest of the
    // stage hidden (where the board's dark rim lay over the leaves' dark
    // lines, it would draw nothing new).
    std::vector<OWNode*> hidden;
    for (OWNode* n : owEach<OWNode>(layer->children()))
        if (n != title && n->visible()) {
            n->setVisible(false);
            hidden.push_back(n);
        }
    auto* titleSprite = dynamic_cast<OWSprite*>(title);
    ASSERT_NE(titleSprite, nullptr);
    const uint8_t opacity = titleSprite->opacity();
    titleSprite->setOpacity(0);
    const owtest::Ink ink = owtest::inkOf({board});
    titleSprite->setOpacity(opacity);
    for (OWNode* n : hidden) n->setVisible(true);
    ASSERT_FALSE(ink.empty()) << where;
    const CGSize px = OWDirector::sharedDirector()->winSizeInPixels();
    const int w = static_cast<int>(px.width), h = static_cast<int>(px.height);
    std::vector<int> part(static_cast<size_t>(w) * h, -1);  // -2: ink not yet reached
    for (const auto& [x, y] : ink.at) part[static_cast<size_t>(y) * w + x] = -2;
    std::vector<int> sizes;
    std::vector<std::pair<int, int>> first;
    for (const auto& [x0, y0] : ink.at) {
        if (part[static_cast<size_t>(y0) * w + x0] != -2) continue;
        const int id = static_cast<int>(sizes.size());
        sizes.push_back(0);
        first.push_back({x0, y0});
        std::vector<std::pair<int, int>> todo{{x0, y0}};
        part[static_cast<size_t>(y0) * w + x0] = id;
        while (!todo.empty()) {
            const auto [x, y] = todo.back();
            todo.pop_back();
            ++sizes[id];
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    int& p = part[static_cast<size_t>(ny) * w + nx];
                    if (p != -2) continue;
                    p = id;
                    todo.push_back({nx, ny});
                }
        }
    }
    const size_t body = static_cast<size_t>(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
    const float k = px.width / OWDirector::sharedDirector()->winSize().width;
    for (size_t i = 0; i < sizes.size(); ++i)
        if (i != body && sizes[i] >= 2)
            ADD_FAILURE() << where << ": a speck of " << sizes[i] << " texels stands apart from the board, at window point ("
                          << first[i].first / k << ", " << first[i].second / k << ")";
}

}  // namespace

// Every device, a first pass and then a fail: each piece of the panel where
// its design puts it, the stamps at their times, and the panel whole: on its
// board, inside the window, each number level with its caption, nothing over
// anything else (the stamps, the hint reward while the rows count, the
// buttons at the largest they pulse to), its words readable.
TEST_F(LevelEnd, ThePanelsStayWholeOnEveryDevice) {
    struct Case {
        OWDeviceKind kind;
        const char* name;
        int32_t level;  // a first pass on each device: its stamps and its hint reward
    };
    for (Case c : {Case{OWDeviceKind::Tablet, "tablet", 2}, Case{OWDeviceKind::PhoneHD, "phone-hd", 3},
                   Case{OWDeviceKind::Phone, "phone", 4}}) {
        SCOPED_TRACE(c.name);
        const bool tablet = c.kind == OWDeviceKind::Tablet;
        for (int32_t status : {kDGStageStatusPassed, kDGStageStatusFailed}) {
            const bool passed = status == kDGStageStatusPassed;
            const std::string shot = std::string(c.name) + (passed ? "_pass" : "_fail");
            Layer* layer = play(c.level, c.kind);
            ASSERT_NE(layer, nullptr);
            // The fail beats the pass's score: its new record's stamp.
            end(status, passed ? 1500 : 2500, 130, 0);
            const LayoutBox window = dgtest::windowBox(layer);
            const float size = tablet ? 1.0f : 1.1f;
            auto box = [&](int32_t tag) { return restingBox(layer, child(tag), size); };
            if (passed) {
                // The hint reward, grown to its size, while the rows count.
                ASSERT_NE(waitFor(185), nullptr) << "the first pass's hint reward";
                EXPECT_NEAR(child(185)->positionInPixels().x, tablet ? 512 : 527, 0.01f);
                EXPECT_NEAR(child(185)->positionInPixels().y, 405, 0.01f);
                steps(1.0f);
                ASSERT_NE(child(185), nullptr);
                frame("level_end", shot + "_reward");
                if (!tablet)
                    owtest::expectReadableArtWords(child(185), owtest::bundleManifest(DG_BUNDLE_MANIFEST), shot + " reward");
                const LayoutBox reward = box(185);
                EXPECT_TRUE(window.holds(reward)) << reward;
                for (int32_t tag : {98, 108, 110, 109, 127, 128, 135, 136, 137, 174, 175, 176})
                    if (child(tag)) {
                        EXPECT_FALSE(reward.meets(box(tag))) << "the hint reward over " << tag;
                    }
            }
            // The count-up ends when the fail panel's buttons come, or a
            // pass's first star 0.35 s before; the stamps follow at 0.4 s,
            // then 0.7 s and 1.1 s after a new record.
            int frames = 0, ended = -1;
            std::map<int32_t, int> came;
            for (; frames < 20 * 60 && !child(passed ? 117 : 120); ++frames) {
                step();
                if (ended < 0 && (passed ? child(138) && child(138)->visible() : child(120) != nullptr))
                    ended = frames - (passed ? 21 : 0);
                for (int32_t tag : {130, 131, 132})
                    if (child(tag) && !came.count(tag)) came[tag] = frames;
            }
            ASSERT_NE(child(passed ? 117 : 120), nullptr);
            for (int i = 0; i < 150; ++i, ++frames) {
                step();
                for (int32_t tag : {130, 131, 132})
                    if (child(tag) && !came.count(tag)) came[tag] = frames;
            }
            ASSERT_GE(ended, 0);
            for (auto [tag, seconds] : passed ? std::vector<std::pair<int32_t, float>>{{130, 0.4f}, {131, 0.7f}, {132, 1.1f}}
                                              : std::vector<std::pair<int32_t, float>>{{130, 0.4f}}) {
                ASSERT_TRUE(came.count(tag)) << "a first pass's stamp " << tag;
                EXPECT_NEAR((came[tag] - ended) / 60.0f, seconds, 2.5f / 60) << "stamp " << tag;
            }
            steps(0.5f);
            frame("level_end", shot);
            expectPanelPlaces(layer, tablet, passed, [&](int32_t tag) { return child(tag); });
            dgtest::expectShareRowAtItsPlaces(layer, tablet, shot);
            std::vector<int32_t> tags = {108, 110, 109, 127, 128, 130, 131, 132, 174, 175, 176};
            for (int32_t tag : passed ? std::vector<int32_t>{135, 136, 137, 114, 115, 117}
                                      : std::vector<int32_t>{118, 119, 120})
                tags.push_back(tag);
            // The board hangs behind the title and holds the panel.
            OWNode* title = child(passed ? 98 : 100);
            ASSERT_NE(title, nullptr);
            ASSERT_TRUE(title->children() && title->children()->count() == 1u) << "the panel's board";
            auto* board = dynamic_cast<OWSprite*>(title->children()->objectAtIndex(0));
            ASSERT_NE(board, nullptr);
            EXPECT_LT(board->zOrder(), 0);
            const LayoutBox boardBox = dgtest::drawnBox(layer, board);
            EXPECT_TRUE(window.holds(boardBox)) << boardBox;
            EXPECT_TRUE(boardBox.meets(restingBox(layer, title, size))) << "the title stands on the board's top";
            for (size_t i = 0; i < tags.size(); ++i) {
                if (!child(tags[i])) continue;
                const LayoutBox a = box(tags[i]);
                EXPECT_TRUE(window.holds(a)) << tags[i] << " " << a;
                if (tags[i] < 174 || tags[i] > 176) {
                    EXPECT_TRUE(boardBox.holds(a)) << tags[i] << " " << a << " off the board " << boardBox;
                }
                for (size_t j = i + 1; j < tags.size(); ++j)
                    if (child(tags[j])) {
                        EXPECT_FALSE(a.meets(box(tags[j]))) << tags[i] << " meets " << tags[j];
                    }
            }
            // Each number level with the words of its caption.
            for (auto [caption, number] : {std::pair{108, 127}, std::pair{110, 128}}) {
                const LayoutBox glyphs = glyphsBox(layer, dynamic_cast<DGDigitalWithStroke*>(child(number)));
                EXPECT_NEAR(glyphs.centre().y, box(caption).centre().y, 6.0f) << caption;
                EXPECT_LT(box(caption).x1, glyphs.x0) << "the caption ends before its number";
            }
            // The share row stands under the top bar, its pause and camera
            // buttons put away while play is stopped.
            for (int32_t tag : {Layer::kTagPause, Layer::kTagCamera}) {
                ASSERT_NE(child(tag), nullptr);
                EXPECT_FALSE(child(tag)->visible()) << tag;
            }
            owtest::expectControlsApartAndInside(layer, shot);
            for (int32_t tag : {127, 128}) owtest::expectReadableText(child(tag), shot);
            // On the phones the words drawn into the panel's art (its title,
            // captions, stamps and the level's number on them, its buttons)
            // read 10 points or more.
            if (!tablet) owtest::expectReadableArtWords(layer, owtest::bundleManifest(DG_BUNDLE_MANIFEST), shot);
            // Its buttons carry their words at one size (the pulsing one at
            // rest), and its stars and buttons keep air to the board's paper.
            std::vector<OWNode*> row;
            std::vector<std::pair<std::string, CGRect>> laid;
            for (int32_t tag : passed ? std::vector<int32_t>{117, 114, 115} : std::vector<int32_t>{118, 119, 120}) {
                DGMenuItemScale* item = dgtest::menuItemTagged(layer, tag);
                ASSERT_NE(item, nullptr) << tag;
                item->stopAllActions();
                item->setScale(size);
                row.push_back(item);
                laid.push_back({"button " + std::to_string(tag), dgtest::drawnWindowRect(item)});
            }
            if (passed)
                for (int32_t tag : {135, 136, 137}) laid.push_back({"star " + std::to_string(tag), dgtest::drawnWindowRect(child(tag))});
            owtest::expectButtonsOneWordSize(layer, owtest::bundleManifest(DG_BUNDLE_MANIFEST), row, shot);
            // The two captions, one above the other, carry their words at one size.
            {
                std::vector<std::pair<std::string, float>> captions;
                for (const owtest::DrawnArtWords& w : owtest::drawnArtWords(layer, owtest::bundleManifest(DG_BUNDLE_MANIFEST)))
                    if (w.frame == "YourCarrots.png" || w.frame == "TimeLeft.png") captions.push_back({w.text, w.heightPx});
                ASSERT_EQ(captions.size(), 2u) << shot;
                owtest::expectOneWordSize(captions, shot + ": the captions");
            }
            owtest::expectContentKeepsAirToItsFrame(layer, owtest::bundleManifest(DG_BUNDLE_MANIFEST), shot, laid,
                                                    {"LevelEndBoard.png", "LevelEndBoardFail.png"});
            // The board stands whole and in one piece, its paper filled
            // across: the captions, numbers, carrot, stamps and stars laid on
            // it and what its art draws on it.
            expectDrawnInOnePiece(layer, title, board, shot);
            {
                std::vector<LayoutBox> pieces;
                for (int32_t tag : {108, 110, 109, 130, 131, 132, 135, 136, 137})
                    if (child(tag)) pieces.push_back(box(tag));
                for (int32_t tag : {127, 128}) pieces.push_back(glyphsBox(layer, dynamic_cast<DGDigitalWithStroke*>(child(tag))));
                float buttonsTop = 0;
                for (int32_t tag : passed ? std::vector<int32_t>{117, 114, 115} : std::vector<int32_t>{118, 119, 120})
                    buttonsTop = std::max(buttonsTop, box(tag).y1);
                expectRowsFilledAcross(layer, pieces, buttonsTop, shot);
            }
            // The stamps pressed on the panel's paper stand well inside its
            // frame: 5 points from its edge (a stamp by the frame's line
            // reads as slipping off the panel).
            for (int32_t tag : {130, 131, 132}) {
                if (!child(tag)) continue;
                const CGRect stamp = dgtest::drawnWindowRect(child(tag));
                for (const owtest::DrawnArtFrame& f :
                     owtest::drawnArtFrames(layer, owtest::bundleManifest(DG_BUNDLE_MANIFEST))) {
                    if (f.picture.rfind("LevelEndBoard", 0) != 0 || !CGRectIntersectsRect(stamp, f.windowRect)) continue;
                    if (const char* v = std::getenv("OW_TEST_PRINT_WORDS"); v && *v == '1')
                        std::fprintf(stderr, "%s: stamp %d: %.1f points of air\n", shot.c_str(), tag,
                                     owtest::airToFrame(f.windowRect, f.radius, stamp));
                    owtest::expectAirToFrame(f.windowRect, f.radius, stamp, 5.f,
                                             shot + ": stamp " + std::to_string(tag) + " on " + f.what);
                }
            }
        }
    }
}

// The leaves hang from the pictures' top corners, under the frame round the
// pictures: as they swing open when play begins and shut at a level's end,
// they draw nothing outside the two pictures (left 20-505, right 521-1006,
// from 65 up to 720 in layout pixels; a window pixel of slack) - not over
// the top bar, the frame's sides or the strip between the pictures - frame
// after frame, on every device.
TEST_F(LevelEnd, TheLeavesSwingUnderTheFrameRoundThePicturesAsTheyOpenAndClose) {
    for (OWDeviceKind kind : {OWDeviceKind::Tablet, OWDeviceKind::PhoneHD, OWDeviceKind::Phone}) {
        const std::string device = UIDevice::nameOfDeviceKind(kind);
        SCOPED_TRACE(device);
        Layer* layer = play(2, kind);
        ASSERT_NE(layer, nullptr);
        std::vector<OWNode*> leaves;
        for (int32_t i = 0; i < 4; ++i) leaves.push_back(child(Layer::kTagLeafFirst + i));
        for (OWNode* leaf : leaves) ASSERT_NE(leaf, nullptr);
        const float k = director->contentScaleFactor();
        const float perPixel = director->winSizeInPixels().width / director->winSize().width;
        // The pictures in window pixels, a pixel wider on every side.
        std::vector<CGRect> pictures;
        for (float x0 : {20.0f, 521.0f}) {
            const CGPoint a = layer->convertToWorldSpace(CGPointMake(x0 / k, 65 / k));
            const CGPoint b = layer->convertToWorldSpace(CGPointMake((x0 + 485) / k, 720 / k));
            pictures.push_back(CGRectMake(a.x * perPixel - 1, a.y * perPixel - 1, (b.x - a.x) * perPixel + 2,
                                          (b.y - a.y) * perPixel + 2));
        }
        int looked = 0;
        auto expectInsideThePictures = [&](const std::string& when) {
            if (std::none_of(leaves.begin(), leaves.end(), [](OWNode* l) { return l->visible() && l->rotation() != 0; }))
                return;
            ++looked;
            const owtest::Ink ink = owtest::inkOf(leaves);
            int outside = 0;
            CGPoint first = CGPointZero;
            for (const auto& [x, y] : ink.at) {
                const CGPoint middle = CGPointMake(x + 0.5f, y + 0.5f);
                if (CGRectContainsPoint(pictures[0], middle) || CGRectContainsPoint(pictures[1], middle)) continue;
                if (outside++ == 0) first = middle;
            }
            EXPECT_EQ(outside, 0) << when << ": the leaves drawn over the frame, first at window pixel (" << first.x
                                  << ", " << first.y << ")";
            if (outside) frame("level_end", device + "-leaves-" + std::to_string(looked));
        };
        // Opening: the leaves turn from 0.1 s to 0.5 s after play begins.
        for (int i = 0; i < 36; ++i) {
            step();
            if (i % 3 == 0) expectInsideThePictures("opening, frame " + std::to_string(i));
        }
        const int opening = looked;
        EXPECT_GE(opening, 5) << "the leaves seen turning as they open";
        // Closing, after the level's end tip.
        end(kDGStageStatusFailed, 500, 0, 0);
        for (int i = 0; i < 6 * 60 && !layer->getChildByTag(100); ++i) {
            step();
            if (i % 3 == 0) expectInsideThePictures("closing, frame " + std::to_string(i));
        }
        EXPECT_GE(looked - opening, 5) << "the leaves seen turning as they close";
    }
}

// A Chinese player's phone captions rise 5 pixels instead of 10.
TEST_F(LevelEnd, AChinesePlayersPhoneCaptionsRiseLess) {
    auto languages = [](const char* language) {
        OWPlistValue list = OWPlistValue::array();
        list.append(OWPlistValue::string(language));
        OWUserDefaults::standardUserDefaults()->setObject(list, "AppleLanguages");
    };
    ASSERT_NE(play(2, OWDeviceKind::Phone, [&](DGUserProfileData*) { languages("zh-Hans"); }), nullptr);
    end(kDGStageStatusFailed, 500, 0, 0);
    ASSERT_NE(waitFor(110, 8), nullptr);
    EXPECT_EQ(child(108)->positionInPixels(), CGPointMake(223, 528));
    EXPECT_EQ(child(110)->positionInPixels(), CGPointMake(221, 413));
    languages("en");
}

// Leaving for the hub from a level's end takes a showing banner away (last
// in the program: the banner view it makes stays with the launched game).
TEST_F(LevelEnd, EnteringTheHubHidesTheBanner) {
    // The stage shows a banner when the settings ask for one at its start.
    OWUserDefaults::standardUserDefaults()->setBool(true, "kIsAdDisplayAtPlayKey");
    ASSERT_NE(play(16), nullptr);
    OWUserDefaults::standardUserDefaults()->setBool(false, "kIsAdDisplayAtPlayKey");
    end(kDGStageStatusPassed, 1000, 0, 0);
    ASSERT_NE(waitFor(116), nullptr) << "the more-games button";
    steps(1.5f);
    ASSERT_NE(button(116), nullptr);
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    OWUserDefaults::standardUserDefaults()->setBool(true, "kIsAdDisplayAtPlayKey");
    app->checkAdsDisplay();
    OWUserDefaults::standardUserDefaults()->setBool(false, "kIsAdDisplayAtPlayKey");
    ASSERT_NE(app->adView(), nullptr);
    app->adView()->deliverAd();
    app->displayiAd();
    ASSERT_TRUE(app->isAdDisplaying());
    button(116)->activate();
    EXPECT_FALSE(app->isAdDisplaying());
}

namespace {

// "Grove Over" stands over the middle of the fail panel's board on every
// device: the middle of its drawn pixels (what the title adds to the frame)
// lies within a hundredth of the screen of the board's middle.
TEST_F(LevelEnd, GroveOverStandsOverTheMiddleOfItsBoard) {
    for (OWDeviceKind kind : {OWDeviceKind::Tablet, OWDeviceKind::Phone, OWDeviceKind::PhoneHD}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Layer* layer = play(2, kind);
        ASSERT_NE(layer, nullptr);
        end(kDGStageStatusFailed, 1500, 130, 0);
        ASSERT_NE(waitFor(120), nullptr);
        steps(2.5f);
        OWNode* title = child(100);
        ASSERT_NE(title, nullptr);
        ASSERT_TRUE(title->children() && title->children()->count() == 1u);
        auto* board = dynamic_cast<OWNode*>(title->children()->objectAtIndex(0));
        ASSERT_NE(board, nullptr);
        // A node's rectangle in window points (no node here is turned).
        auto windowRect = [](OWNode* n) {
            const CGPoint a = n->convertToWorldSpace(CGPointZero);
            const CGPoint b = n->convertToWorldSpace(CGPointMake(n->contentSize().width, n->contentSize().height));
            return CGRectMake(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
        };
        const CGRect boardRect = windowRect(board);
        const CGRect t = windowRect(title);
        // The title's pixels: the frame with it, less the frame without it
        // (its board stays hidden in both).
        const CGSize px = director->winSizeInPixels();
        const int w = static_cast<int>(px.width), h = static_cast<int>(px.height);
        auto pixels = [] { return owtest::drawnWindow(); };
        board->setVisible(false);
        const std::vector<uint8_t> with = pixels();
        title->setVisible(false);
        const std::vector<uint8_t> without = pixels();
        title->setVisible(true);
        board->setVisible(true);
        const float k = director->contentScaleFactor();
        double sumX = 0;
        int count = 0;
        for (int y = std::max(0, static_cast<int>(t.origin.y * k)); y < std::min(h, static_cast<int>((t.origin.y + t.size.height) * k)); ++y)
            for (int x = 0; x < w; ++x) {
                const size_t at = (static_cast<size_t>(y) * w + x) * 4;
                int diff = 0;
                for (int c = 0; c < 3; ++c) diff += std::abs(int(with[at + c]) - int(without[at + c]));
                if (diff > 60) sumX += x / k, ++count;
            }
        ASSERT_GT(count, 0) << "no title drawn";
        const float middle = static_cast<float>(sumX / count);
        EXPECT_NEAR(middle, boardRect.origin.x + boardRect.size.width / 2, director->winSize().width / 100)
            << "Grove Over stands off the middle of its board";
        frame("level_end", std::string("grove-over-") + std::to_string(static_cast<int>(kind)));
    }
}

}  // namespace
