// The disrupt items through the scripted game service: a player three
// pictures behind is offered the three items at a picture's start, sends one
// (message 13 with its kind), the others go grey until the next picture and
// the item's icon blinks over the leader's bunny for twice the gap in
// seconds; the leader sees a flash, waves or snow over its right picture for
// twice its lead (snow 3 s more), only while playing and one at a time, and
// nothing when it does not lead, and never uncovers black over the picture;
// the items stand whole on the screen. Each effect and the offered items are
// written as PNG on a tablet, a phone and a phone-hd.
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include "DGDisruptItemLayer.h"
#include "DGMenuItemScale.h"
#include "OWMenu.h"
#include "stage_battle_fixture.h"
#include "ow_test_node_rect.h"

namespace {

using dgtest::le;
using dgtest::StageBattle;

class StageDisrupt : public StageBattle {
protected:
    // The item button of a kind, when it is offered (shown and enabled).
    bool offered(int32_t kind) const {
        auto* menu = dynamic_cast<OWMenu*>(stage()->getChildByTag(DGSpotStageLayer::kTagDisruptItem + kind));
        if (!menu || !menu->children() || menu->children()->count() == 0) return false;
        auto* item = dynamic_cast<OWMenuItem*>(menu->children()->objectAtIndex(0));
        OWNode* grey = stage()->getChildByTag(DGSpotStageLayer::kTagDisruptGray + kind);
        return item && menu->visible() && item->isEnabled() && grey && !grey->visible();
    }
    bool anyOffered() const { return offered(0) || offered(1) || offered(2); }
    bool allGrey() const {
        for (int32_t k = 0; k < 3; ++k) {
            OWNode* grey = stage()->getChildByTag(DGSpotStageLayer::kTagDisruptGray + k);
            OWNode* button = stage()->getChildByTag(DGSpotStageLayer::kTagDisruptItem + k);
            if (!grey || !grey->visible() || !button || button->visible()) return false;
        }
        return true;
    }
    OWMenuItem* button(int32_t kind) const {
        auto* menu = dynamic_cast<OWMenu*>(stage()->getChildByTag(DGSpotStageLayer::kTagDisruptItem + kind));
        return menu ? dynamic_cast<OWMenuItem*>(menu->children()->objectAtIndex(0)) : nullptr;
    }
    DGDisruptItemLayer* effect() const {
        OWNode* right = stage()->getChildByTag(stage()->currentRightSpotLayerTag());
        return right ? dynamic_cast<DGDisruptItemLayer*>(right->getChildByTag(DGSpotStageLayer::kTagDisruptEffect))
                     : nullptr;
    }
    std::vector<uint8_t> lastSent() const { return service->sent().back().bytes; }
    // Black pixels drawn over the right picture (inside its edge by 2
    // pixels): the pictures here have none, so each is uncovered ground.
    int blackOverRightPicture();
    void press(int32_t kind) {
        static constexpr void (DGSpotStageLayer::*kCallbacks[3])(OWObject*) = {
            &DGSpotStageLayer::discruptWithFlashCallback, &DGSpotStageLayer::discruptWithFuzzyCallback,
            &DGSpotStageLayer::discruptWithPopCallback};
        (stage()->*kCallbacks[kind])(button(kind));
    }
    std::string deliverAndLog(const std::vector<uint8_t>& bytes) {
        testing::internal::CaptureStderr();
        service->deliverAt(service->frame() + 1, bytes);
        steps(0.05f);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(StageDisrupt, ThreeBehindAPlayerSendsOneItemAPictureAndItsIconBlinksOverTheLeader) {
    ASSERT_TRUE(startBattle(OWDeviceKind::Tablet, 8));
    ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
    EXPECT_TRUE(allGrey());
    ASSERT_TRUE(opponentTakes(2)) << where();
    steps(0.1f);
    EXPECT_TRUE(allGrey());  // 2 behind
    ASSERT_TRUE(opponentTakes(1)) << where();
    steps(0.1f);
    for (int32_t k = 0; k < 3; ++k) EXPECT_TRUE(offered(k)) << k;
    // A pause greys them; play resumed offers them again.
    stage()->pauseButtonCallback(nullptr);
    EXPECT_TRUE(allGrey());
    ASSERT_TRUE(runUntil([&] { return stage()->getChildByTag(DGSpotStageLayer::kTagPauseContinue) != nullptr; }, 3));
    auto* go = dynamic_cast<OWMenu*>(stage()->getChildByTag(DGSpotStageLayer::kTagPauseContinue));
    stage()->resumeSelectedCallback(go->children()->objectAtIndex(0));
    ASSERT_TRUE(runUntil([&] { return !stage()->isFrozen(); }, 3));
    EXPECT_TRUE(anyOffered());

    press(2);
    EXPECT_EQ(lastSent(), le({13, 2}));
    EXPECT_TRUE(allGrey());
    EXPECT_EQ(stage()->disruptSentKind(), 2);
    OWNode* icon = stage()->getChildByTag(DGSpotStageLayer::kTagDisruptIcon + 2);
    ASSERT_NE(icon, nullptr);
    OWNode* leader = stage()->getChildByTag(DGSpotStageLayer::kTagTinyBunny1);  // the opponent leads as player 1
    EXPECT_FLOAT_EQ(icon->positionInPixels().x, leader->positionInPixels().x - 10);
    // Another press on this picture sends nothing.
    const size_t sends = service->sent().size();
    press(0);
    EXPECT_EQ(service->sent().size(), sends);
    // It blinks each half second, for twice the gap (6 s).
    const bool shown = icon->visible();
    steps(0.55f);
    EXPECT_NE(icon->visible(), shown);
    // A disrupt item arriving at the side that does not lead has no effect,
    // and leaves what this side sent and its icon's clock alone.
    EXPECT_NE(deliverAndLog(le({13, 0})).find("does not lead"), std::string::npos);
    EXPECT_EQ(effect(), nullptr);
    EXPECT_EQ(stage()->disruptSentKind(), 2);
    steps(6.0f - 0.6f - 0.05f - 0.2f);
    EXPECT_TRUE(stage()->disruptTinyIconDisplayed());
    steps(0.4f);
    EXPECT_FALSE(stage()->disruptTinyIconDisplayed());
    EXPECT_EQ(stage()->getChildByTag(DGSpotStageLayer::kTagDisruptIcon + 2), nullptr);

    // The next picture offers them again while the gap stays.
    ASSERT_TRUE(opponentTakes(1)) << where();
    steps(0.1f);
    EXPECT_TRUE(anyOffered());
    press(0);
    EXPECT_EQ(lastSent(), le({13, 0}));
    // A picture won ends the icon at once.
    ASSERT_NE(stage()->getChildByTag(DGSpotStageLayer::kTagDisruptIcon), nullptr);
    ASSERT_TRUE(opponentTakes(1)) << where();
    EXPECT_FALSE(stage()->disruptTinyIconDisplayed());
    EXPECT_EQ(stage()->getChildByTag(DGSpotStageLayer::kTagDisruptIcon), nullptr);
}

using owtest::worldRect;

std::string describe(const CGRect& r) {
    return "(" + std::to_string(r.origin.x) + ", " + std::to_string(r.origin.y) + ") " + std::to_string(r.size.width) +
           "x" + std::to_string(r.size.height);
}

// The offered items on every device: whole on the screen (not touching its
// edge) and clear of the pictures, the track, its flag, the items' title
// and each other. Written as PNG on each device.
TEST_F(StageDisrupt, TheItemsStandWholeOnTheScreenClearOfTheOtherControls) {
    for (auto [kind, device] : {std::pair{OWDeviceKind::Tablet, "tablet"}, std::pair{OWDeviceKind::Phone, "phone"},
                                std::pair{OWDeviceKind::PhoneHD, "phonehd"}}) {
        SCOPED_TRACE(device);
        ASSERT_TRUE(startBattle(kind, 5));
        ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
        ASSERT_TRUE(opponentTakes(3)) << where();
        steps(0.6f);  // the bunnies' run
        for (int32_t k = 0; k < 3; ++k) ASSERT_TRUE(offered(k)) << k;
        const CGSize win = director->winSize();
        std::vector<std::pair<std::string, CGRect>> others;
        for (auto [tag, name] : {std::pair{DGSpotStageLayer::kTagDisruptTitle, "title"},
                                 std::pair{DGSpotStageLayer::kTagRaceTrack, "track"},
                                 std::pair{DGSpotStageLayer::kTagFinishFlag, "flag"}})
            if (OWNode* n = stage()->getChildByTag(tag)) others.emplace_back(name, worldRect(n));
        for (int32_t tag : {stage()->currentLeftSpotLayerTag(), stage()->currentRightSpotLayerTag()}) {
            OWNode* layer = stage()->getChildByTag(tag);
            ASSERT_NE(layer, nullptr);
            if (OWNode* picture = layer->getChildByTag(DGStageBaseLayer::kTagPicture))
                others.emplace_back("picture " + std::to_string(tag), worldRect(picture));
        }
        ASSERT_EQ(others.size(), 5u);
        for (int32_t k = 0; k < 3; ++k) {
            const CGRect r = worldRect(button(k));
            // The picture whole in the window, and its badge (the picture
            // less its clear margin, 7 % of each side) a point or more from
            // the window's edge.
            const CGRect badge = CGRectInset(r, r.size.width * 0.07f, r.size.height * 0.07f);
            EXPECT_TRUE(r.origin.x >= 0 && r.origin.y >= 0 && r.origin.x + r.size.width <= win.width &&
                        r.origin.y + r.size.height <= win.height)
                << "item " << k << " at " << describe(r) << " on a window of " << win.width << "x" << win.height;
            EXPECT_TRUE(badge.origin.x >= 1 && badge.origin.y >= 1 && badge.origin.x + badge.size.width <= win.width - 1 &&
                        badge.origin.y + badge.size.height <= win.height - 1)
                << "item " << k << "'s badge at " << describe(badge) << " on a window of " << win.width << "x" << win.height;
            for (const auto& [name, o] : others)
                EXPECT_FALSE(CGRectIntersectsRect(CGRectInset(r, 0.5f, 0.5f), o))
                    << "item " << k << " at " << describe(r) << " over the " << name << " at " << describe(o);
            if (k > 0) {
                EXPECT_FALSE(CGRectIntersectsRect(CGRectInset(r, 0.5f, 0.5f), worldRect(button(k - 1)))) << k;
            }
        }
        frame("disrupt", std::string("offered-") + device);
        TearDown();
        quickAlerts.clear();
    }
}

int StageDisrupt::blackOverRightPicture() {
    OWNode* right = stage()->getChildByTag(stage()->currentRightSpotLayerTag());
    OWNode* picture = right ? right->getChildByTag(DGStageBaseLayer::kTagPicture) : nullptr;
    if (!picture) return -1;
    director->drawScene();
    const float k = director->contentScaleFactor();
    const CGSize win = director->winSizeInPixels();
    const int w = static_cast<int>(win.width), h = static_cast<int>(win.height);
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    const CGRect r = worldRect(picture);
    const int x0 = std::max(0, static_cast<int>(r.origin.x * k) + 2), y0 = std::max(0, static_cast<int>(r.origin.y * k) + 2);
    const int x1 = std::min(w, static_cast<int>((r.origin.x + r.size.width) * k) - 2);
    const int y1 = std::min(h, static_cast<int>((r.origin.y + r.size.height) * k) - 2);
    int black = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            if (p[0] < 12 && p[1] < 12 && p[2] < 12) ++black;
        }
    return black;
}

// Each item on the leading side: it covers the right picture for twice the
// lead (snow 3 s more) without uncovering black anywhere over it, a second
// one meanwhile is ignored, and a won picture ends it at once.
TEST_F(StageDisrupt, EachItemCoversTheLeadersRightPictureForTwiceItsLead) {
    struct Case {
        int32_t kind;
        int32_t childTag;
        float seconds;
        const char* name;
    };
    const std::vector<Case> cases = {{0, DGDisruptItemLayer::kTagFlash, 8, "flash"},
                                     {1, DGDisruptItemLayer::kTagWaves, 8, "waves"},
                                     {2, DGDisruptItemLayer::kTagSnow, 11, "snow"}};
    for (auto [kind, device] : {std::pair{OWDeviceKind::Tablet, std::string("tablet")},
                                std::pair{OWDeviceKind::Phone, std::string("phone")},
                                std::pair{OWDeviceKind::PhoneHD, std::string("phonehd")}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(device + " " + c.name);
            ASSERT_TRUE(startBattle(kind, 7));
            ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
            for (int n = 0; n < 4; ++n) ASSERT_TRUE(ownTakes()) << where();
            steps(0.1f);
            service->deliverAt(service->frame() + 1, le({13, c.kind}));
            steps(0.5f);
            DGDisruptItemLayer* layer = effect();
            ASSERT_NE(layer, nullptr);
            EXPECT_EQ(layer->disruptType(), c.kind);
            EXPECT_NE(layer->getChildByTag(c.childTag), nullptr);
            EXPECT_FLOAT_EQ(stage()->totalDisruptedTime(), c.seconds);
            EXPECT_EQ(stage()->disruptReceivedKind(), c.kind);
            // The flash first shows the picture inverted; the snow falls into the picture.
            const float look = c.kind == 0 ? 0.0f : c.kind == 1 ? 0.6f : 2.0f;
            steps(look);
            frame("disrupt", std::string(c.name) + "-" + device);
            // Whatever it draws, it never uncovers black over the picture.
            EXPECT_EQ(blackOverRightPicture(), 0);
            // One at a time.
            EXPECT_NE(deliverAndLog(le({13, (c.kind + 1) % 3})).find("another runs"), std::string::npos);
            EXPECT_EQ(effect(), layer);
            if (c.kind == 0) {
                // It ends after its length.
                steps(0.6f);
                frame("disrupt", std::string(c.name) + "-white-" + device);
                EXPECT_EQ(blackOverRightPicture(), 0);
                steps(c.seconds - look - 0.6f - 0.5f - 0.05f - 0.2f);
                EXPECT_NE(effect(), nullptr);
                steps(0.4f);
                EXPECT_EQ(effect(), nullptr);
                EXPECT_FALSE(stage()->disruptItemEffected());
            } else {
                // Through three seconds of waving or snowing.
                for (int i = 0; i < 15; ++i) {
                    steps(0.2f);
                    ASSERT_EQ(blackOverRightPicture(), 0) << "at " << look + 0.2f * (i + 1) << " s";
                }
                // A picture won ends it at once.
                ASSERT_TRUE(ownTakes()) << where();
                EXPECT_FALSE(stage()->disruptItemEffected());
                EXPECT_EQ(effect(), nullptr);
            }
            TearDown();
            quickAlerts.clear();
        }
    }
}

// Only while playing: paused, frozen after a find or before play, an item
// has no effect; level, it has none either.
TEST_F(StageDisrupt, AnItemHasNoEffectUnlessThisSidePlaysAndLeads) {
    ASSERT_TRUE(startBattle(OWDeviceKind::Tablet, 6));
    ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
    EXPECT_NE(deliverAndLog(le({13, 1})).find("does not lead"), std::string::npos);
    ASSERT_TRUE(ownTakes()) << where();
    // Paused: the race does not take it.
    stage()->pauseButtonCallback(nullptr);
    EXPECT_NE(deliverAndLog(le({13, 1})).find("battle: ignored: disrupt not expected in battle state 5"),
              std::string::npos);
    EXPECT_EQ(effect(), nullptr);
    TearDown();
    quickAlerts.clear();
    // Frozen after this side's find, before the next picture.
    ASSERT_TRUE(startBattle(OWDeviceKind::Tablet, 6));
    ASSERT_TRUE(runUntil([&] { return pictureInPlay(); })) << where();
    ASSERT_TRUE(ownTakes()) << where();
    ASSERT_TRUE(tapFirstDifference());
    EXPECT_NE(deliverAndLog(le({13, 2})).find("not in play"), std::string::npos);
    EXPECT_EQ(effect(), nullptr);
    EXPECT_FALSE(stage()->disruptItemEffected());
}

}  // namespace
