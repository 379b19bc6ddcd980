// The two-player race as a player sees it on the tablet, the small phone
// (480 x 320) and the double-density phone (960 x 640): where the preparing
// screen, the race's titles, the disrupt items, the result's names and the
// miss freeze's countdown stand (numbers in the stage's layout pixels), that
// each lies whole in the window clear of its neighbours, that their words
// read at 10 points or more on the small phone, and that the names and
// captions use the game's lettering. The screens are written as PNG.
#include <gtest/gtest.h>

#include <cmath>

#include "DGDigitalWithStroke.h"
#include "OWLabelBMFont.h"
#include "OWLabelTTF.h"
#include "OWMenu.h"
#include "OWMenuItem.h"
#include "ow_test_node_rect.h"
#include "dg_art_lettering_checks.h"
#include "ow_test_screen_checks.h"
#include "stage_battle_fixture.h"
#include "stage_layout_checks.h"

namespace {

using dgtest::LayoutBox;
using dgtest::StageBattle;
using Layer = DGSpotStageLayer;

struct Device {
    OWDeviceKind kind;
    const char* name;
    bool tablet;
    bool small;  // 480 x 320
};
constexpr Device kDevices[] = {{OWDeviceKind::Tablet, "tablet", true, false},
                               {OWDeviceKind::Phone, "phone", false, true},
                               {OWDeviceKind::PhoneHD, "phonehd", false, false}};

class StageBattleLook : public StageBattle {
protected:
    // The node's anchor, place (pixels) and scale.
    static void expectPlace(OWNode* node, CGPoint at, CGPoint anchor, float scale, const std::string& what) {
        ASSERT_NE(node, nullptr) << what;
        EXPECT_NEAR(node->positionInPixels().x, at.x, 0.01f) << what;
        EXPECT_NEAR(node->positionInPixels().y, at.y, 0.01f) << what;
        EXPECT_FLOAT_EQ(node->anchorPoint().x, anchor.x) << what;
        EXPECT_FLOAT_EQ(node->anchorPoint().y, anchor.y) << what;
        EXPECT_FLOAT_EQ(node->scaleX(), scale) << what;
        EXPECT_FLOAT_EQ(node->scaleY(), scale) << what;
    }
    LayoutBox drawn(OWNode* node) const {
        auto* sprite = dynamic_cast<OWSprite*>(node);
        return sprite ? dgtest::drawnBox(stage(), sprite) : dgtest::contentBox(stage(), node);
    }
    // The height in window pixels of the first letter of a word drawn in
    // yellow with a dark rim inside the node's window rectangle: the
    // yellow's rows over the columns of the word's first letter.
    int firstLetterHeight(OWNode* node) {
        const std::vector<uint8_t> rgba = owtest::drawnWindow();
        const float k = director->contentScaleFactor();
        const CGSize win = director->winSizeInPixels();
        const int w = static_cast<int>(win.width), h = static_cast<int>(win.height);
        const CGRect r = owtest::worldRect(node);
        const int x0 = std::max(0, static_cast<int>(r.origin.x * k)), y0 = std::max(0, static_cast<int>(r.origin.y * k));
        const int x1 = std::min(w, static_cast<int>((r.origin.x + r.size.width) * k) + 1);
        const int y1 = std::min(h, static_cast<int>((r.origin.y + r.size.height) * k) + 1);
        auto yellow = [&](int x, int y) {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            return p[0] > 180 && p[1] > 140 && p[2] < 150 && p[0] - p[2] > 80;
        };
        int first = -1;
        for (int x = x0; x < x1 && first < 0; ++x)
            for (int y = y0; y < y1; ++y)
                if (yellow(x, y)) {
                    first = x;
                    break;
                }
        if (first < 0) return 0;
        int low = h, high = -1;
        // The first letter's columns (a capital is some 5 pixels wide on the small phone).
        for (int x = first; x < std::min(x1, first + static_cast<int>(4 * k)); ++x)
            for (int y = y0; y < y1; ++y)
                if (yellow(x, y)) {
                    low = std::min(low, y);
                    high = std::max(high, y);
                }
        // The window's points are two pixels each on the double-density phone.
        return static_cast<int>(std::lround((high - low + 1) / k));
    }
};

// The preparing screen, the race's titles, the track and the items: each
// where the race puts it on the device, whole in the window, none over
// another, and "Disrupt" readable on the small phone.
TEST_F(StageBattleLook, ThePreparingScreenTheTitlesAndTheItemsStandInTheirPlaces) {
    for (const Device& d : kDevices) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(startBattle(d.kind));
        ASSERT_TRUE(runUntil([&] { return stage()->getChildByTag(Layer::kTagTinyBunny2) != nullptr; })) << where();
        steps(0.6f);
        // The big bunny and "Getting ready...", in the middle of the window on phones.
        expectPlace(stage()->getChildByTag(Layer::kTagBigBunny), CGPointMake(490, 516), CGPointMake(0.5f, 0.5f),
                    d.tablet ? 0.8f : 1.3f, "big bunny");
        OWNode* preparing = stage()->getChildByTag(Layer::kTagPreparingTitle);
        ASSERT_NE(preparing, nullptr);
        const CGSize ps = preparing->contentSizeInPixels();
        // Half the window's pixel width over the screen scale factor is 480 on both phones.
        expectPlace(preparing, d.tablet ? CGPointMake(292, 366) : CGPointMake(480 - ps.width / 2 - 27, 366 + 0.3f * ps.height),
                    CGPointMake(0, 1), d.tablet ? 1.0f : 1.3f, "preparing title");
        // The two tiny bunnies at the track's start, the arrow over this
        // side's (player 2: it keeps its first place).
        expectPlace(stage()->getChildByTag(Layer::kTagTinyBunny1), CGPointMake(88, 3), CGPointMake(1, 0), 1, "bunny 1");
        expectPlace(stage()->getChildByTag(Layer::kTagTinyBunny2), CGPointMake(93, 3), CGPointMake(1, 0), 1, "bunny 2");
        expectPlace(stage()->getChildByTag(Layer::kTagRedArrow), CGPointMake(78, 59), CGPointMake(1, 0), 0.75f, "arrow");
        frame("battle-look", std::string("preparing-") + d.name);
        if (!d.tablet) owtest::expectReadableArtWords(stage(), owtest::bundleManifest(DG_BUNDLE_MANIFEST), std::string(d.name) + " preparing");

        ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
        OWNode* title = stage()->getChildByTag(Layer::kTagBattleTitle);
        ASSERT_NE(title, nullptr);
        const CGSize ts = title->contentSizeInPixels();
        expectPlace(title, d.tablet ? CGPointMake(375, 767) : CGPointMake(375 + 28 - 0.2f * ts.width, 767 + 0.2f * ts.height - 4),
                    CGPointMake(0, 1), d.tablet ? 1.0f : 1.2f, "race title");
        expectPlace(stage()->getChildByTag(Layer::kTagRaceTrack), CGPointMake(36, 55), CGPointMake(0, 1), 1, "track");
        expectPlace(stage()->getChildByTag(Layer::kTagFinishFlag), CGPointMake(631, 66), CGPointMake(0, 1), 1, "flag");
        OWNode* disrupt = stage()->getChildByTag(Layer::kTagDisruptTitle);
        expectPlace(disrupt, CGPointMake(700, 58), CGPointMake(0, 1), 1, "items' title");
        std::vector<std::pair<std::string, LayoutBox>> boxes = {
            {"race title", drawn(title)},
            {"track", drawn(stage()->getChildByTag(Layer::kTagRaceTrack))},
            {"flag", drawn(stage()->getChildByTag(Layer::kTagFinishFlag))},
            {"items' title", drawn(disrupt)}};
        for (int32_t i = 0; i < 3; ++i) {
            const std::string item = "item " + std::to_string(i);
            // The item's centre and size (1.1 times its picture on phones), and its grey image under it.
            const CGPoint at = d.tablet ? CGPointMake(836 + 60.0f * i, 31) : CGPointMake(841 + 66.0f * i, 29);
            const float scale = d.tablet ? 1.0f : 1.1f;
            auto* menu = dynamic_cast<OWMenu*>(stage()->getChildByTag(Layer::kTagDisruptItem + i));
            ASSERT_NE(menu, nullptr) << item;
            OWMenuItem* button = nullptr;
            for (OWMenuItem* m : owEach<OWMenuItem>(menu->children())) button = button ? button : m;
            ASSERT_NE(button, nullptr) << item;
            const LayoutBox b = dgtest::contentBox(stage(), button);
            EXPECT_NEAR(b.centre().x, at.x, 0.5f) << item;
            EXPECT_NEAR(b.centre().y, at.y, 0.5f) << item;
            EXPECT_NEAR(b.width(), 52 * scale, 0.5f) << item;
            expectPlace(stage()->getChildByTag(Layer::kTagDisruptGray + i), at, CGPointMake(0.5f, 0.5f), scale,
                        "grey " + item);
            boxes.emplace_back(item, drawn(stage()->getChildByTag(Layer::kTagDisruptGray + i)));
        }
        const LayoutBox window = dgtest::windowBox(stage());
        for (size_t a = 0; a < boxes.size(); ++a) {
            EXPECT_TRUE(window.holds(boxes[a].second)) << boxes[a].first << " " << boxes[a].second << " cut by " << window;
            for (size_t b = a + 1; b < boxes.size(); ++b) {
                // (The flag stands on the track's end.)
                if (boxes[a].first == "track" && boxes[b].first == "flag") continue;
                EXPECT_FALSE(boxes[a].second.meets(boxes[b].second))
                    << boxes[a].first << " " << boxes[a].second << " over " << boxes[b].first << " " << boxes[b].second;
            }
        }
        if (d.small) {
            EXPECT_GE(firstLetterHeight(disrupt), 10) << "the D of \"Disrupt\"";
        }
        owtest::expectControlsApartAndInside(stage(), std::string(d.name) + " race");
        if (!d.tablet) owtest::expectReadableArtWords(stage(), owtest::bundleManifest(DG_BUNDLE_MANIFEST), std::string(d.name) + " race");
        frame("battle-look", std::string("track-") + d.name);
        TearDown();
        quickAlerts.clear();
    }
}

// The result: both names where the race puts them (on the double-density
// phone 160 pixels lower, in two thirds of the font; in 36 on the small
// phone), in the game's lettering with a dark rim, as are the tally's
// captions; every word of the result reads at 10 points or more, and the
// names, the captions, the tally's plates and the buttons stand apart.
TEST_F(StageBattleLook, TheResultsNamesAndTallyReadInTheGamesLettering) {
    for (const Device& d : kDevices) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(startBattle(d.kind, kDGBattleWinningCount));
        ASSERT_TRUE(runUntil([&] { return inPlay(); })) << where();
        ASSERT_TRUE(opponentWinsBattle()) << where();
        steps(0.5f);
        const float k = director->contentScaleFactor();
        const float drop = d.tablet || d.small ? 0.0f : 160.0f;
        // (Two thirds of 23 would draw the capitals a hair under 10 points.)
        const float font = d.tablet ? 23.0f : d.small ? 36.0f : 16.0f;
        std::vector<std::pair<std::string, LayoutBox>> words;
        for (auto [tag, rimTag, x] : {std::tuple{Layer::kTagResultOwnName, Layer::kTagResultOwnNameShadow, 390.0f},
                                      std::tuple{Layer::kTagResultOpponentName, Layer::kTagResultOpponentNameShadow, 654.0f}}) {
            auto* name = dynamic_cast<OWLabelTTF*>(stage()->getChildByTag(tag));
            ASSERT_NE(name, nullptr) << tag;
            expectPlace(name, CGPointMake(x, 268 - drop), CGPointMake(0.5f, 0.5f), 1, name->string());
            EXPECT_NEAR(name->fontSizeInPixels(), font * k, 0.01f) << name->string();
            EXPECT_EQ(name->fontName(), "SweetAsCandy");
            EXPECT_NEAR(name->dimensionsInPixels().width, 274, 0.5f);
            EXPECT_NEAR(name->dimensionsInPixels().height, 328, 0.5f);
            EXPECT_EQ(name->color().r, 255);
            EXPECT_EQ(name->color().g, 240);
            EXPECT_EQ(name->color().b, 0);
            // Its rim, a pixel right and down, under it.
            OWNode* rim = stage()->getChildByTag(rimTag);
            ASSERT_NE(rim, nullptr);
            EXPECT_NEAR(rim->positionInPixels().x, x + 1, 0.01f);
            EXPECT_NEAR(rim->positionInPixels().y, 268 - drop - 1, 0.01f);
            EXPECT_LT(rim->zOrder(), name->zOrder());
            // The name's one line, at the top of its box.
            OWLabelTTF* line = OWLabelTTF::labelWithString(name->string(), "SweetAsCandy", font);
            ASSERT_NE(line, nullptr);
            const CGSize ls = line->contentSizeInPixels();
            const float top = 268 - drop + 328.0f / 2;
            words.emplace_back(name->string(), LayoutBox{x - ls.width / 2, top - ls.height, x + ls.width / 2, top});
        }
        for (int32_t tag : {Layer::kTagResultWinsCaption, Layer::kTagResultLossesCaption}) {
            auto* caption = dynamic_cast<OWLabelTTF*>(stage()->getChildByTag(tag));
            ASSERT_NE(caption, nullptr) << tag;
            EXPECT_EQ(caption->fontName(), "SweetAsCandy");
            words.emplace_back(caption->string(), dgtest::contentBox(stage(), caption));
        }
        std::vector<std::pair<std::string, LayoutBox>> others;
        for (int32_t tag : {Layer::kTagResultWinCountBg, Layer::kTagResultLoseCountBg})
            others.emplace_back("plate " + std::to_string(tag), drawn(stage()->getChildByTag(tag)));
        for (int32_t tag : {Layer::kTagResultBack, Layer::kTagResultPlay}) {
            OWNode* menu = stage()->getChildByTag(tag);
            ASSERT_NE(menu, nullptr) << tag;
            for (OWMenuItem* item : owEach<OWMenuItem>(menu->children()))
                others.emplace_back("button " + std::to_string(tag), dgtest::contentBox(stage(), item));
        }
        const LayoutBox window = dgtest::windowBox(stage());
        for (size_t a = 0; a < words.size(); ++a) {
            EXPECT_TRUE(window.holds(words[a].second)) << words[a].first << " " << words[a].second;
            for (size_t b = a + 1; b < words.size(); ++b)
                EXPECT_FALSE(words[a].second.meets(words[b].second))
                    << words[a].first << " " << words[a].second << " over " << words[b].first << " " << words[b].second;
            for (const auto& [what, box] : others)
                EXPECT_FALSE(words[a].second.meets(box)) << words[a].first << " " << words[a].second << " over " << what << " " << box;
        }
        for (int32_t tag : {Layer::kTagResultOwnName, Layer::kTagResultOpponentName, Layer::kTagResultWinsCaption,
                            Layer::kTagResultLossesCaption, Layer::kTagResultWins, Layer::kTagResultLosses,
                            Layer::kTagResultOwnFinds, Layer::kTagResultOpponentFinds})
            if (OWNode* n = stage()->getChildByTag(tag)) owtest::expectReadableText(n, std::string(d.name) + " result");
        owtest::expectControlsApartAndInside(stage(), std::string(d.name) + " result");
        if (!d.tablet) owtest::expectReadableArtWords(stage(), owtest::bundleManifest(DG_BUNDLE_MANIFEST), std::string(d.name) + " result");
        // A long name keeps to one line of its box, 10 pixels short of its
        // width (the two boxes overlap by 10), in a smaller font.
        stage()->displayNickName("Bartholomew Featherstonehaugh-Whittingham", CGSizeMake(274, 328), 23,
                                 CGPointMake(390, 268), 12, 9000, 9001);
        auto* longName = dynamic_cast<OWLabelTTF*>(stage()->getChildByTag(9000));
        ASSERT_NE(longName, nullptr);
        EXPECT_LT(longName->fontSizeInPixels(), font * k);
        OWLabelTTF* longLine =
            OWLabelTTF::labelWithString(longName->string(), "SweetAsCandy", longName->fontSizeInPixels() / k);
        ASSERT_NE(longLine, nullptr);
        EXPECT_LE(longLine->contentSizeInPixels().width, 264.5f);
        for (int32_t tag : {9000, 9001}) stage()->removeChildByTag(tag, true);
        frame("battle-look", std::string("result-") + d.name);
        // The opponent closes the battle: its Play goes, and words where it
        // stood say the opponent has gone, readable, whole in the window and
        // clear of Back, the names and the captions.
        service->deliverAt(service->frame() + 1, dgtest::le({11}));
        steps(0.5f);
        EXPECT_EQ(stage()->getChildByTag(Layer::kTagResultPlay), nullptr);
        auto* gone = dynamic_cast<OWLabelTTF*>(stage()->getChildByTag(Layer::kTagResultOpponentGone));
        ASSERT_NE(gone, nullptr);
        EXPECT_EQ(gone->string(), OWLocalizedString("BattleOpponentGone"));
        EXPECT_EQ(gone->fontName(), "SweetAsCandy");
        const LayoutBox goneBox = dgtest::contentBox(stage(), gone);
        EXPECT_TRUE(window.holds(goneBox)) << goneBox;
        // Over the bottom bar's top (its score track).
        if (OWNode* bar = stage()->getChildByTag(Layer::kTagRaceTrack)) EXPECT_FALSE(goneBox.meets(drawn(bar))) << goneBox;
        for (const auto& [what, box] : words) EXPECT_FALSE(goneBox.meets(box)) << "over " << what << " " << box;
        OWNode* back = stage()->getChildByTag(Layer::kTagResultBack);
        ASSERT_NE(back, nullptr);
        for (OWMenuItem* item : owEach<OWMenuItem>(back->children()))
            EXPECT_FALSE(goneBox.meets(dgtest::contentBox(stage(), item))) << "over Back";
        owtest::expectReadableText(gone, std::string(d.name) + " opponent gone");
        frame("battle-look", std::string("result-gone-") + d.name);
        TearDown();
        quickAlerts.clear();
    }
}

// Three misses: the panel in the middle of the pictures at its own size, and
// the seconds left an outlined blue number in the round dial under its
// words, 233 pixels from the panel's left and 153 under its top (232 on the
// small phone), readable there.
TEST_F(StageBattleLook, TheMissFreezesCountdownIsAnOutlinedNumberInItsDial) {
    for (const Device& d : kDevices) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(startBattle(d.kind));
        ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
        for (int i = 0; i < 3; ++i) {
            tapPicture(CGPointMake(420, 600), DGStageBaseLayer::kLeftOffsetX);
            steps(i < 2 ? 0.75f : 0.6f);
        }
        ASSERT_TRUE(stage()->battleMissFreezeRunning());
        OWNode* panel = stage()->getChildByTag(Layer::kTagMissPanel);
        ASSERT_NE(panel, nullptr);
        // The middle of the window; on phones through the layer's offset and scale.
        expectPlace(panel, d.tablet ? CGPointMake(512, 384) : CGPointMake(240 / 0.8333f / 0.5f - 54, 160 / 0.8333f / 0.5f),
                    CGPointMake(0.5f, 0.5f), 1, "panel");
        auto* digit = dynamic_cast<DGDigitalWithStroke*>(panel->getChildByTag(Layer::kTagMissDigit));
        ASSERT_NE(digit, nullptr);
        ASSERT_NE(digit->normalLabel(), nullptr);
        EXPECT_EQ(digit->normalLabel()->string(), "5");
        const CGSize size = panel->contentSizeInPixels();
        expectPlace(digit->normalLabel(), CGPointMake(d.small ? 232 : 233, size.height - 153), CGPointMake(0.5f, 0.5f), 1,
                    "number");
        const owColor3B c = digit->normalLabel()->color();
        EXPECT_EQ(c.r, 10);
        EXPECT_EQ(c.g, 122);
        EXPECT_EQ(c.b, 205);
        ASSERT_NE(digit->strokeTexture(), nullptr);
        dgtest::expectEvenOutline(stage(), digit, "the countdown");
        // Inside the panel's bubble, under its words.
        const LayoutBox number = dgtest::contentBox(stage(), digit->normalLabel());
        const LayoutBox bubble = drawn(panel);
        EXPECT_TRUE(bubble.holds(number)) << number << " outside the panel " << bubble;
        EXPECT_LT(number.y1, bubble.y1 - 0.4f * bubble.height()) << "the number stands under the words";
        owtest::expectReadableText(panel, std::string(d.name) + " countdown");
        if (!d.tablet) owtest::expectReadableArtWords(stage(), owtest::bundleManifest(DG_BUNDLE_MANIFEST), std::string(d.name) + " countdown");
        frame("battle-look", std::string("missed-three-") + d.name);
        steps(1.0f);
        EXPECT_EQ(digit->normalLabel()->string(), "4");
        TearDown();
        quickAlerts.clear();
    }
}

// The opponent pauses: the waiting dialog in the middle of the pictures (on
// phones through the layer's offset and scale), its words in the game's
// lettering from the dialog's middle less 20 pixels (15 on phones), readable
// on every device, and over its sign.
TEST_F(StageBattleLook, TheWaitingDialogReadsInTheGamesLettering) {
    for (const Device& d : kDevices) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(startBattle(d.kind));
        ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
        service->deliverAt(service->frame() + 1, dgtest::le({5}));
        ASSERT_TRUE(runUntil([&] { return stage()->getChildByTag(Layer::kTagWaitingDialog) != nullptr; }, 2)) << where();
        steps(0.5f);
        OWNode* dialog = stage()->getChildByTag(Layer::kTagWaitingDialog);
        expectPlace(dialog, d.tablet ? CGPointMake(512, 384) : CGPointMake((480 - 54) / 0.8333f, 320 / 0.8333f),
                    CGPointMake(0.5f, 0.5f), 1, "dialog");
        OWLabelTTF* words = nullptr;
        for (OWLabelTTF* l : owEach<OWLabelTTF>(dialog->children())) words = words ? words : l;
        ASSERT_NE(words, nullptr);
        const CGSize box = dialog->contentSizeInPixels();
        expectPlace(words, CGPointMake(box.width / 2, box.height / 2 - 20 + (d.tablet ? 0 : 5)), CGPointMake(0.5f, 0.5f),
                    1, "words");
        EXPECT_EQ(words->fontName(), "SweetAsCandy");
        EXPECT_NE(words->string().find("10"), std::string::npos) << words->string();
        owtest::expectReadableText(dialog, std::string(d.name) + " waiting dialog");
        if (!d.tablet) owtest::expectReadableArtWords(stage(), owtest::bundleManifest(DG_BUNDLE_MANIFEST), std::string(d.name) + " waiting dialog");
        frame("battle-look", std::string("waiting-") + d.name);
        TearDown();
        quickAlerts.clear();
    }
}

}  // namespace
