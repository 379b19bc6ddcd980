// Balloons under the stage's dimming: a balloon picture cleared in Classic
// dims the stage under its panel, and every balloon flying there is dimmed
// with the pictures (read from the window's pixels on each device); none
// moves or comes while the panel is up.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "DGDapplegroveAppDelegate.h"
#include "DGSpotStageScene.h"
#include "DGStagePopLayer.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "OWMenu.h"
#include "ow_test_node_rect.h"
#include "stage_autoplayer.h"

namespace {

class Balloons : public dgtest::StageAutoplayTest {
protected:
    DGStagePopLayer* pop() const { return dynamic_cast<DGStagePopLayer*>(pictureLayer(1)); }

    // The window's pixels as drawn (rows from the bottom, at the screen's density).
    std::vector<uint8_t> drawn() {
        director->drawScene();
        const CGSize px = director->winSizeInPixels();
        const int w = static_cast<int>(px.width), h = static_cast<int>(px.height);
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    // The brightness (r + g + b) of a window point.
    int brightness(const std::vector<uint8_t>& rgba, CGPoint at) const {
        const float k = director->contentScaleFactor();
        const int w = static_cast<int>(director->winSizeInPixels().width);
        const uint8_t* p = &rgba[(static_cast<size_t>(at.y * k) * w + static_cast<size_t>(at.x * k)) * 4];
        return p[0] + p[1] + p[2];
    }
    // A point on a balloon's body (above its string), in window points.
    static CGPoint bodyOf(OWSprite* balloon) {
        const CGSize s = balloon->contentSize();
        return balloon->convertToWorldSpace(CGPointMake(s.width / 2, s.height * 0.65f));
    }
};

TEST_F(Balloons, ABalloonPictureClearedDimsItsFlyingBalloonsWithThePictures) {
    for (auto [kind, device] : {std::pair{OWDeviceKind::Tablet, "tablet"}, std::pair{OWDeviceKind::Phone, "phone"},
                                std::pair{OWDeviceKind::PhoneHD, "phonehd"}}) {
        SCOPED_TRACE(device);
        // Level 2 left on its second picture, a balloon picture.
        ASSERT_TRUE(launchForStage(kind));
        DGUserProfileDoc* doc = DGDapplegroveAppDelegate::get()->profileDoc();
        doc->data()->setLevelUnlockStatus(2);
        doc->data()->setProgressAtLevel(2, 1, 700, 150, 0, false);
        doc->data()->setLastBossLayerIndex(1, 2);
        ASSERT_TRUE(doc->saveData());
        runScene(DGSpotStageScene::initWithLevelIndex(2, kDGPlayTypeClassic));
        ASSERT_TRUE(pressPanelButton(DGSpotStageLayer::kTagResumePlay, 5));
        ASSERT_TRUE(waitForPlay(15));
        DGStagePopLayer* balloons = pop();
        ASSERT_NE(balloons, nullptr) << pictureLayer(1)->className();
        ASSERT_TRUE(stepUntil([&] { return balloons->balloonGroup()->count() >= 2; }, 15));
        steps(1);

        // The balloons' bodies in play, then the picture found to its end.
        struct Seen {
            OWRef<OWSprite> balloon;
            CGPoint body;
            int bright;
        };
        std::vector<Seen> seen;
        const std::vector<uint8_t> playing = drawn();
        for (uint32_t i = 0; i < balloons->balloonGroup()->count(); ++i) {
            auto* b = static_cast<OWSprite*>(balloons->balloonGroup()->objectAtIndex(i));
            seen.push_back({OWRef<OWSprite>(b), bodyOf(b), brightness(playing, bodyOf(b))});
        }
        while (!stageLayer()->spotIndexArray().empty() && inPlay()) {
            tapSpot(stageLayer()->spotIndexArray().front());
            step();
        }
        ASSERT_TRUE(stepUntil([&] { return buttonOf(kTagPanelNext) != nullptr; }, 10));
        steps(1.5f);  // the cover's fade to its full dimness, and the panel's buttons
        const size_t count = balloons->balloonGroup()->count();
        frame("balloons", std::string("cleared-") + device);
        const std::vector<uint8_t> dimmed = drawn();

        // What the panel lays over the cover: its words and buttons.
        std::vector<CGRect> panel;
        for (OWNode* n : owEach<OWNode>(stageLayer()->children())) {
            if (n->zOrder() <= 3 || !n->visible() || n->zOrder() >= 6) continue;
            if (dynamic_cast<OWMenu*>(n)) {
                for (OWNode* item : owEach<OWNode>(n->children())) panel.push_back(owtest::worldRect(item));
            } else {
                panel.push_back(owtest::worldRect(n));
            }
        }
        for (OWNode* n : owEach<OWNode>(stageLayer()->children()))
            if (n->zOrder() == 10) panel.push_back(owtest::worldRect(n));  // the share row
        int looked = 0;
        for (const Seen& s : seen) {
            if (!s.balloon->parent()) continue;  // risen out of sight
            const bool underPanel = std::any_of(panel.begin(), panel.end(), [&](const CGRect& r) { return CGRectContainsPoint(r, s.body); });
            // Frozen with the picture: it stays where it was drawn last.
            EXPECT_NEAR(bodyOf(s.balloon.get()).y, s.body.y, 40) << "a balloon rose on under the panel";
            if (underPanel) continue;
            const CGPoint now = bodyOf(s.balloon.get());
            EXPECT_LT(brightness(dimmed, now), s.bright / 2)
                << "a balloon at (" << now.x << ", " << now.y << ") stays bright over the dimmed pictures";
            ++looked;
        }
        EXPECT_GT(looked, 0) << "no balloon clear of the panel to look at";
        // None comes or goes while the panel is up.
        steps(3);
        EXPECT_EQ(balloons->balloonGroup()->count(), count);
        TearDown();
    }
}

}  // namespace
