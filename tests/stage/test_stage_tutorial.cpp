// The tutorial of a player's first Classic level 1: when it shows, its three
// pages moved through with Next and Back (each page's title, picture and
// text, no old one left behind, the pictures sliding by a page's width), Back
// on the first page to the first land without a stage, Play building the
// stage and leaving no page, button or sheet behind, and a second play that
// opens without it. Each page's tip keeps the lines of its words apart as
// drawn. The pages are written as frames on tablet and phone-hd.
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "DGDapplegroveAppDelegate.h"
#include "DGSpotStageLayer.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "OWMenu.h"
#include "OWSpriteBatchNode.h"
#include "OWSpriteFrame.h"
#include "OWTransition.h"
#include "stage_autoplayer.h"
#include "dg_art_lettering_checks.h"
#include "ow_test_screen_checks.h"
#include "stage_layout_checks.h"

namespace {

using Layer = DGSpotStageLayer;

TEST(StageTutorialRule, OnlyAPlayersFirstClassicLevelOneOpensOnTheTutorial) {
    struct Case {
        int32_t level, type, progress, stars;
        bool shows;
    };
    for (const Case& c : {Case{1, kDGPlayTypeClassic, -1, -1, true},
                          Case{1, kDGPlayTypeClassic, 0, -1, false},   // a game saved on its first picture
                          Case{1, kDGPlayTypeClassic, 3, -1, false},   // saved further on, or failed
                          Case{1, kDGPlayTypeClassic, -1, 0, false},   // passed once: its place is cleared again
                          Case{1, kDGPlayTypeClassic, -1, 3, false},
                          Case{2, kDGPlayTypeClassic, -1, -1, false},
                          Case{1, kDGPlayTypeZen, -1, -1, false},
                          Case{1, kDGPlayTypeBoss, -1, -1, false},
                          Case{1, kDGPlayTypeEndless, -1, -1, false}}) {
        std::vector<dgLevelStatus> records(16, dgLevelStatus::newLevel(false));
        OWRef<DGUserProfileData> data = OWRef<DGUserProfileData>::adopt(new DGUserProfileData);
        data->initWithUserData("x", 0, 1, 5, 0, records.data(), 16, true, true, true, true, 0, 0, 0, 1, 1, 2);
        data->setProgressAtLevel(c.level, c.progress, 0, 0, -1, false);
        data->setStarCountAtLevel(1, c.stars);
        EXPECT_EQ(Layer::shouldShowTutorial(data.get(), c.level, c.type), c.shows)
            << "level " << c.level << " type " << c.type << " progress " << c.progress << " stars " << c.stars;
    }
    EXPECT_FALSE(Layer::shouldShowTutorial(nullptr, 1, kDGPlayTypeClassic));
}

class StageTutorial : public dgtest::StageAutoplayTest {
protected:
    // Launches a new player on a device with level 1 never played.
    bool launchNewPlayer(OWDeviceKind kind) {
        quit();
        std::system(("rm -rf '" + home + "/data' '" + home + "/config' '" + home + "/state'").c_str());
        showTutorial_ = true;
        return launchForStage(kind);
    }
    // Opens level 1 and steps until the first page is up.
    Layer* openTutorial() {
        if (!openStage(1, kDGPlayTypeClassic)) return nullptr;
        Layer* layer = stageLayer();
        if (!layer) return nullptr;
        stepUntil([&] { return buttonOf(Layer::kTagTutorialForward) != nullptr; }, 2);
        return layer;
    }
    OWNode* page(Layer* layer, int base, int p) const {
        OWSpriteBatchNode* batch = layer->tutorialBatchNode();
        return batch ? batch->getChildByTag(base + p) : nullptr;
    }
    // The stage's children with a tag.
    static int childrenTagged(OWNode* parent, int tag) {
        int n = 0;
        if (OWArray* children = parent ? parent->children() : nullptr)
            for (size_t i = 0; i < children->count(); ++i)
                if (auto* c = dynamic_cast<OWNode*>(children->objectAtIndex(i)); c && c->tag() == tag) ++n;
        return n;
    }
    // Page p is the one shown, alone: its title, picture and text in place,
    // no other page's, one forward and one back button.
    void expectPage(Layer* layer, int p) {
        SCOPED_TRACE("page " + std::to_string(p));
        EXPECT_EQ(layer->currentTutorialIndex(), p);
        OWSpriteBatchNode* batch = layer->tutorialBatchNode();
        ASSERT_NE(batch, nullptr);
        for (int other = 1; other <= 3; ++other) {
            const bool shown = other == p;
            EXPECT_EQ(page(layer, Layer::kTagTutorialTitleBase, other) != nullptr, shown) << "title " << other;
            EXPECT_EQ(page(layer, Layer::kTagTutorialPictureBase, other) != nullptr, shown) << "picture " << other;
            EXPECT_EQ(page(layer, Layer::kTagTutorialTextBase, other) != nullptr, shown) << "text " << other;
        }
        // The backdrop and the page's three pieces, nothing sliding any more.
        EXPECT_EQ(batch->children()->count(), 4u);
        ASSERT_NE(page(layer, Layer::kTagTutorialBackdrop, 0), nullptr);
        // Each piece at its place on every device: the layout's pixels, the
        // layer scaled to the screen on phones.
        const bool tablet = UIDevice::currentDevice()->isTablet();
        const float size = tablet ? 1.0f : 1.2f;
        OWNode* backdrop = page(layer, Layer::kTagTutorialBackdrop, 0);
        expectPlaced(backdrop, CGPointMake(tablet ? 0 : -64.8026f, 0), CGPointMake(0, 0), 4, "the backdrop");
        OWNode* picture = page(layer, Layer::kTagTutorialPictureBase, p);
        ASSERT_NE(picture, nullptr);
        expectPlaced(picture, CGPointMake(0, 694), CGPointMake(0, 1), 1, "the picture");
        OWNode* title = page(layer, Layer::kTagTutorialTitleBase, p);
        expectPlaced(title, CGPointMake(512, 728), CGPointMake(0.5f, 0.5f), 1, "the title");
        OWNode* text = page(layer, Layer::kTagTutorialTextBase, p);
        expectPlaced(text, CGPointMake(552, 31), CGPointMake(1, 0), 1, "the words");
        OWNode* forward = buttonOf(Layer::kTagTutorialForward);
        OWNode* back = buttonOf(Layer::kTagTutorialBack);
        ASSERT_NE(forward, nullptr);
        ASSERT_NE(back, nullptr);
        expectPlaced(back, CGPointMake(94, 48), CGPointMake(0.5f, 0.5f), size, "Back");
        // The forward button pulses between its size and 1.15 times it.
        EXPECT_NEAR(dgtest::layoutPixels(layer, forward->parent(), forward->position()).x, 939, 0.5f);
        EXPECT_NEAR(dgtest::layoutPixels(layer, forward->parent(), forward->position()).y, 48, 0.5f);
        EXPECT_GE(forward->scale(), size - 0.001f);
        EXPECT_LE(forward->scale(), size * 1.15f + 0.001f);

        // The backdrop covers the whole window; the picture, its title, its
        // words and the buttons (the forward one at its largest) lie inside
        // it, and none over another.
        const dgtest::LayoutBox window = dgtest::windowBox(layer);
        {
            // (Within a tenth of a layout pixel: the phones' window is 768.03 high.)
            dgtest::LayoutBox cover = dgtest::contentBox(layer, backdrop);
            cover.x0 -= 0.1f, cover.y0 -= 0.1f, cover.x1 += 0.1f, cover.y1 += 0.1f;
            EXPECT_TRUE(cover.holds(window)) << cover << " over " << window;
        }
        auto pulsed = [&](OWNode* n, float k) {
            const dgtest::LayoutBox b = dgtest::contentBox(layer, n);
            const float sx = b.width() / 2 * k, sy = b.height() / 2 * k;
            return dgtest::LayoutBox{b.centre().x - sx, b.centre().y - sy, b.centre().x + sx, b.centre().y + sy};
        };
        const dgtest::LayoutBox forwardBox = pulsed(forward, size * 1.15f / forward->scale());
        const std::vector<std::pair<std::string, dgtest::LayoutBox>> boxes = {
            {"picture", dgtest::contentBox(layer, picture)}, {"title", dgtest::drawnBox(layer, sprite(title))},
            {"words", dgtest::drawnBox(layer, sprite(text))},  {"forward", forwardBox},
            {"back", dgtest::contentBox(layer, back)}};
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_TRUE(window.holds(boxes[i].second)) << boxes[i].first << " " << boxes[i].second << " in " << window;
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                EXPECT_FALSE(boxes[i].second.meets(boxes[j].second))
                    << boxes[i].first << " " << boxes[i].second << " over " << boxes[j].first << " " << boxes[j].second;
            }
        }
        // The screen's shared checks: no text under 10 points (nor words
        // drawn into the art), the buttons inside the window and apart.
        owtest::expectReadableText(director->runningScene(), "tutorial page " + std::to_string(p));
        owtest::expectReadableArtWords(director->runningScene(), owtest::bundleManifest(DG_BUNDLE_MANIFEST), "tutorial page " + std::to_string(p));
        owtest::expectControlsApartAndInside(director->runningScene(), "tutorial page " + std::to_string(p));
        // Back and the forward button (measured at rest, between two beats
        // of its pulse) carry their words at one size; the page's words keep
        // air to their bubble, and what the page draws by its pictures to
        // the pictures' frames.
        {
            const float beat = forward->scale();
            forward->setScale(size);
            owtest::expectButtonsOneWordSize(director->runningScene(), owtest::bundleManifest(DG_BUNDLE_MANIFEST),
                                             {back, forward}, "tutorial page " + std::to_string(p));
            forward->setScale(beat);
        }
        owtest::expectContentKeepsAirToItsFrame(director->runningScene(), owtest::bundleManifest(DG_BUNDLE_MANIFEST),
                                                "tutorial page " + std::to_string(p));
        expectLinesApart(sprite(text), "tutorial page " + std::to_string(p));
        EXPECT_EQ(childrenTagged(layer, Layer::kTagTutorialForward), 1);
        EXPECT_EQ(childrenTagged(layer, Layer::kTagTutorialBack), 1);
        // The stage is not built under the pages.
        EXPECT_EQ(layer->spotStageBatchNode(), nullptr);
    }
    // The lines of a tip's words stand apart, as drawn: across its bubble
    // (the frame its art notes, away from the rounded corners), the rows of
    // window texels holding ink (a channel 40 or more off the row's lightest
    // texel, the paper) make one band per line of its words, with a window
    // point or more of bare paper between two bands.
    void expectLinesApart(OWSprite* tip, const std::string& where) {
        SCOPED_TRACE(where);
        ASSERT_NE(tip, nullptr);
        const dgb::Manifest& manifest = owtest::bundleManifest(DG_BUNDLE_MANIFEST);
        const std::vector<owtest::DrawnArtFrame> frames = owtest::drawnArtFrames(tip, manifest);
        ASSERT_EQ(frames.size(), 1u) << "the bubble";
        const owtest::DrawnArtFrame& bubble = frames[0];
        // The words are the piece the art notes in its bubble.
        ASSERT_EQ(bubble.pieces.size(), 1u) << "the words in the bubble";
        const std::string words = bubble.pieces[0].first;
        const int lines = 1 + static_cast<int>(std::count(words.begin(), words.end(), '|'));
        const std::vector<uint8_t> window = owtest::drawnWindow();
        const float k = director->winSizeInPixels().width / director->winSize().width;
        const int w = static_cast<int>(director->winSizeInPixels().width);
        const CGRect r = bubble.windowRect;
        const int x0 = static_cast<int>(std::ceil((r.origin.x + bubble.radius) * k));
        const int x1 = static_cast<int>((r.origin.x + r.size.width - bubble.radius) * k);
        const int y0 = static_cast<int>(std::ceil(r.origin.y * k)), y1 = static_cast<int>((r.origin.y + r.size.height) * k);
        // Bands of inked rows, bottom up: their first and last rows.
        std::vector<std::pair<int, int>> bands;
        for (int y = y0; y < y1; ++y) {
            const uint8_t* row = window.data() + static_cast<size_t>(y) * w * 4;
            int paper = x0;
            for (int x = x0; x < x1; ++x)
                if (row[x * 4] + row[x * 4 + 1] + row[x * 4 + 2] > row[paper * 4] + row[paper * 4 + 1] + row[paper * 4 + 2]) paper = x;
            bool ink = false;
            for (int x = x0; x < x1 && !ink; ++x)
                for (int c = 0; c < 3; ++c) ink = ink || std::abs(int(row[x * 4 + c]) - int(row[paper * 4 + c])) >= 40;
            if (!ink) continue;
            if (!bands.empty() && bands.back().second == y - 1)
                bands.back().second = y;
            else
                bands.push_back({y, y});
        }
        EXPECT_EQ(static_cast<int>(bands.size()), lines) << "\"" << words << "\" drawn as " << bands.size()
                                                          << " bands of ink in " << bubble.picture;
        for (size_t i = 1; i < bands.size(); ++i) {
            EXPECT_GE((bands[i].first - bands[i - 1].second - 1) / k, 1.0f)
                << "between lines " << bands.size() - i << " and " << bands.size() - i + 1 << " of \"" << words << "\"";
        }
    }
    // A node of the page at a place of the layout (its anchor there), at a scale.
    void expectPlaced(OWNode* n, CGPoint at, CGPoint anchor, float scale, const std::string& what) {
        SCOPED_TRACE(what);
        ASSERT_NE(n, nullptr);
        Layer* layer = stageLayer();
        const CGPoint p = dgtest::layoutPixels(layer, n->parent(), n->position());
        EXPECT_NEAR(p.x, at.x, 0.5f);
        EXPECT_NEAR(p.y, at.y, 0.5f);
        EXPECT_NEAR(n->anchorPoint().x, anchor.x, 0.001f);
        EXPECT_NEAR(n->anchorPoint().y, anchor.y, 0.001f);
        EXPECT_NEAR(n->scale(), scale, 0.001f);
    }
    static OWSprite* sprite(OWNode* n) { return dynamic_cast<OWSprite*>(n); }
    // The window's pixel (window pixels, y up) as drawn now.
    static std::array<int, 3> pixelAt(int x, int y) {
        uint8_t p[4] = {0, 0, 0, 0};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }
    // At a few heights of the picture, the bars at the window's sides show
    // the colours of the picture's own edge next to them.
    void expectNoBarsBesidePicture(Layer* layer) {
        OWNode* picture = page(layer, Layer::kTagTutorialPictureBase, 1);
        ASSERT_NE(picture, nullptr);
        director->drawScene();
        const float k = OWDirector::sharedDirector()->contentScaleFactor();
        const CGSize win = OWDirector::sharedDirector()->winSizeInPixels();
        const CGSize s = picture->contentSize();
        for (float share : {0.1f, 0.5f, 0.9f}) {
            const CGPoint left = picture->convertToWorldSpace(CGPointMake(0, s.height * share));
            const CGPoint right = picture->convertToWorldSpace(CGPointMake(s.width, s.height * share));
            const int y = static_cast<int>(left.y * k);
            const std::array<int, 3> bars[2] = {pixelAt(2, y), pixelAt(static_cast<int>(win.width) - 3, y)};
            const std::array<int, 3> edges[2] = {pixelAt(static_cast<int>(left.x * k) + 3, y),
                                                 pixelAt(static_cast<int>(right.x * k) - 4, y)};
            for (int side = 0; side < 2; ++side)
                for (int c = 0; c < 3; ++c) {
                    EXPECT_NEAR(bars[side][c], edges[side][c], 24)
                        << (side ? "right" : "left") << " bar at " << share << " of the picture's height, channel " << c;
                }
        }
    }
    // Presses a tutorial button through the window.
    void press(int tag) {
        OWNode* button = buttonOf(tag);
        ASSERT_NE(button, nullptr);
        tapNode(button);
        step();
    }
};

TEST_F(StageTutorial, NextBackAndPlayMoveThroughThePagesOnEachDevice) {
    for (OWDeviceKind kind : {OWDeviceKind::Tablet, OWDeviceKind::PhoneHD, OWDeviceKind::Phone}) {
        const std::string device = UIDevice::nameOfDeviceKind(kind);
        SCOPED_TRACE(device);
        ASSERT_TRUE(launchNewPlayer(kind));
        OWRef<Layer> layer(openTutorial());
        ASSERT_NE(layer, nullptr);
        ASSERT_TRUE(layer->isTutorialDisplay());
        steps(0.5f);
        expectPage(layer.get(), 1);
        frame("stage-tutorial", device + "-page1");
        // Beside the picture (a phone's screen is wider than the layout) the
        // backdrop carries the page's sky and meadow on: no dark bars.
        if (!UIDevice::currentDevice()->isTablet()) expectNoBarsBesidePicture(layer.get());

        // Next: the picture of page 2 enters a page's width to the right of
        // its place (1024 layout pixels on tablets, 1196.4479 on phones) and
        // both pictures move left together by that width.
        OWRef<OWNode> leaving(page(layer.get(), Layer::kTagTutorialPictureBase, 1));
        ASSERT_NE(leaving, nullptr);
        press(Layer::kTagTutorialForward);
        OWNode* incoming = page(layer.get(), Layer::kTagTutorialPictureBase, 2);
        ASSERT_NE(incoming, nullptr);
        const float width = UIDevice::currentDevice()->isTablet() ? 1024.0f : 1196.4479f;
        EXPECT_LE(incoming->positionInPixels().x, width + 0.5f);
        EXPECT_GT(incoming->positionInPixels().x, width * 0.9f);
        steps(0.25f);
        EXPECT_NEAR(incoming->positionInPixels().x - leaving->positionInPixels().x, width, 0.5f);
        EXPECT_GT(incoming->positionInPixels().x, 0.0f);
        EXPECT_LT(incoming->positionInPixels().x, width);
        frame("stage-tutorial", device + "-sliding");
        steps(0.4f);
        expectPage(layer.get(), 2);
        frame("stage-tutorial", device + "-page2");

        // Back, then Next again: pages 1 and 2 with their own titles and texts.
        press(Layer::kTagTutorialBack);
        steps(0.6f);
        expectPage(layer.get(), 1);
        press(Layer::kTagTutorialForward);
        steps(0.6f);
        expectPage(layer.get(), 2);
        press(Layer::kTagTutorialForward);
        steps(0.6f);
        expectPage(layer.get(), 3);
        frame("stage-tutorial", device + "-page3");

        // Play: the frame is built, the pages fade and nothing of them stays.
        press(Layer::kTagTutorialForward);
        ASSERT_TRUE(stepUntil([&] { return layer->spotStageBatchNode() != nullptr; }, 2));
        steps(0.5f);
        EXPECT_FALSE(layer->isTutorialDisplay());
        EXPECT_EQ(layer->tutorialBatchNode(), nullptr);
        for (int tag : {Layer::kTagTutorialBatch, Layer::kTagTutorialForward, Layer::kTagTutorialBack})
            EXPECT_EQ(layer->getChildByTag(tag), nullptr) << tag;
        EXPECT_EQ(OWSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("Tutorial-1.png"), nullptr);
        const char* texture = UIDevice::currentDevice()->isTablet() ? "TutorialRes.png" : "TutorialRes_iPhone.png";
        EXPECT_EQ(OWTextureCache::sharedTextureCache()->textureForKey(texture), nullptr);
        // The level plays from its first picture.
        ASSERT_TRUE(waitForPlay());
        EXPECT_EQ(layer->currentStageIndex(), 0);
        frame("stage-tutorial", device + "-play");
    }
}

TEST_F(StageTutorial, BackOnTheFirstPageLeavesForTheFirstLandWithoutAStage) {
    ASSERT_TRUE(launchNewPlayer(OWDeviceKind::Tablet));
    OWRef<Layer> layer(openTutorial());
    ASSERT_NE(layer, nullptr);
    steps(0.5f);
    OWRef<OWMenuItem> back(dynamic_cast<OWMenuItem*>(buttonOf(Layer::kTagTutorialBack)));
    ASSERT_NE(back, nullptr);
    press(Layer::kTagTutorialBack);
    EXPECT_FALSE(back->isEnabled());
    ASSERT_NE(dynamic_cast<OWTransitionScene*>(director->runningScene()), nullptr);
    steps(1.2f);
    ASSERT_NE(director->runningScene(), nullptr);
    EXPECT_EQ(director->runningScene()->className(), "DGLevelSelectionLandScene");
    EXPECT_EQ(layer->spotStageBatchNode(), nullptr);
    EXPECT_EQ(layer->pendingLoads(), 0u);
    // Nothing was saved: the next visit opens on the tutorial again.
    EXPECT_TRUE(Layer::shouldShowTutorial(DGDapplegroveAppDelegate::get()->profileDoc()->data(), 1,
                                          kDGPlayTypeClassic));
}

TEST_F(StageTutorial, ANewPlayersLevelOnePassesThroughItAndASecondPlayDoesNot) {
    ASSERT_TRUE(launchNewPlayer(OWDeviceKind::Tablet));
    ASSERT_NE(openTutorial(), nullptr);
    steps(0.5f);
    for (int i = 0; i < 3; ++i) {
        press(Layer::kTagTutorialForward);
        steps(0.6f);
    }
    ASSERT_TRUE(waitForPlay());
    // The first picture played to the pause panel, then Back to the land.
    findRemaining();
    ASSERT_TRUE(pressPanelButton(kTagPanelBack));
    steps(1.2f);
    ASSERT_EQ(director->runningScene()->className(), "DGLevelSelectionLandScene");
    DGUserProfileData* data = DGDapplegroveAppDelegate::get()->profileDoc()->data();
    EXPECT_NE(data->getStageProgressAtLevel(1), -1);

    // Level 1 again: no tutorial, the game saved there offers itself.
    OWRef<DGSpotStageScene> again(DGSpotStageScene::initWithLevelIndex(1, kDGPlayTypeClassic));
    ASSERT_NE(again, nullptr);
    runScene(again.get());
    steps(0.5f);
    Layer* layer = again->layer();
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(layer->isTutorialDisplay());
    EXPECT_EQ(layer->getChildByTag(Layer::kTagTutorialBatch), nullptr);
    EXPECT_NE(layer->spotStageBatchNode(), nullptr);
    EXPECT_NE(layer->getChildByTag(Layer::kTagResumePlay), nullptr);
}

}  // namespace
