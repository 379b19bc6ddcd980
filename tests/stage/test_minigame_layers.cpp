// The rub, searchlight and mirror pictures on a fake stage in the launched
// game, on tablet, phone and phone-hd, with fingers through the real touch
// dispatch: the rub curve (its knots, its sample counts by length, a resting
// finger), the cover read back after scripted rubs and outside the picture,
// taps on covered and wiped ground; the light under the finger, taps in the
// dark and in the light, the steady light and its fade; mirrored taps with
// their marks and bursts under the finger. Each writes a frame as PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DGStageMirrorLayer.h"
#include "DGStagePopLayer.h"
#include "DGStageRubLayer.h"
#include "DGStageSearchlightLayer.h"
#include "OWActionManager.h"
#include "SNSoundSource.h"
#include "OWParticleSystemQuad.h"
#include "OWRenderTexture.h"
#include "OWSpriteFrame.h"
#include "stage_fixture.h"

namespace {

using dgtest::FakeStage;

// ---- the curve, without a screen

TEST(RubCurve, PassesThroughItsPointsAndRefusesEqualKnots) {
    const CGPoint a{10, 10}, b{60, 90}, c{200, 20};
    const float knot = DGRubMiddleKnot(a, b, c);
    const float knots[3] = {0, knot, 1};
    std::vector<CGPoint> out(64, CGPointMake(-7, -7));
    lagrangeCurveThreePoints(out.data(), 64, a, b, c, knots);
    EXPECT_NEAR(out.front().x, a.x, 1e-3);
    EXPECT_NEAR(out.front().y, a.y, 1e-3);
    EXPECT_NEAR(out.back().x, c.x, 1e-2);
    EXPECT_NEAR(out.back().y, c.y, 1e-2);
    // Sample nearest the middle knot lies near cp1.
    const auto i = static_cast<size_t>(std::lround(knot * 63));
    EXPECT_LT(std::hypot(out[i].x - b.x, out[i].y - b.y), 6.0);

    // Knots 0, 0, 1 (a finger that did not move before cp1) would divide by zero.
    const float bad[3] = {0, 0, 1};
    std::vector<CGPoint> untouched(8, CGPointMake(-7, -7));
    lagrangeCurveThreePoints(untouched.data(), 8, a, b, c, bad);
    for (const CGPoint& p : untouched) EXPECT_EQ(p.x, -7);
}

TEST(RubCurve, MiddleKnotStaysInsideAndRestingSegmentsAreSkipped) {
    struct Case {
        CGPoint start, cp1, end;
        float knot;
    } cases[] = {
        {{0, 0}, {50, 0}, {100, 0}, 0.5f},
        {{0, 0}, {0, 0}, {100, 0}, 0.05f},    // no first step
        {{0, 0}, {100, 0}, {100, 0}, 0.95f},  // no second step
        {{5, 5}, {5, 5}, {5, 5}, -1},         // the finger rests
        {{5, 5}, {5.3f, 5}, {5.5f, 5}, -1},   // under a pixel
        {{0, 0}, {30, 40}, {0, 0}, 0.5f},     // there and back
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(DGRubMiddleKnot(c.start, c.cp1, c.end), c.knot);
}

// ---- the pictures on a fake stage

enum class Kind { Rub, Searchlight, Mirror };

struct Device {
    const char* name;
    OWDeviceKind kind;
};
const Device kDevices[] = {{"tablet", OWDeviceKind::Tablet}, {"phone", OWDeviceKind::Phone}, {"phonehd", OWDeviceKind::PhoneHD}};

// A spot on the left picture (lower-left corner and size, picture pixels).
constexpr CGRect kSpot{{100, 200}, {40, 30}};
constexpr CGPoint kSpotMiddle{120, 215};

class MiniGameLayer : public dgtest::StageTest, public dgtest::DeviceCase<Device> {
public:
    // Each case runs its own fake stage: one launched game serves every case on a device.
    MiniGameLayer() { keepLaunch_ = true; }

    // The launched game shows a fake stage whose left picture (tag 33) is a
    // layer of `className` with one spot, the right one a plain picture.
    void show(const char* className) {
        ASSERT_TRUE(launchForStage(GetParam().kind));
        OWSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile("StageFrameRes.plist");
        OWScene* scene = OWScene::node();
        stage = FakeStage::node();
        if (!isTablet()) {
            const bool hd = director->winSizeInPixels().width == 960;
            stage->setAnchorPoint(CGPointMake(0, 0));
            stage->setScale(hd ? 0.8333f : 0.41665f);
            stage->setPositionInPixels(CGPointMake(hd ? 54 : 27, 0));
        }
        scene->addChild(stage);
        const char* classes[] = {className, kDGPictureLayerBase};
        for (int i = 0; i < 2; ++i) {
            OWSprite* picture = solidSprite(485, 655, 90, 150, 90);
            // A stripe at the picture's left, to see the mirror.
            OWSprite* stripe = solidSprite(60, 655, 240, 220, 80);
            stripe->setAnchorPoint(CGPointZero);
            picture->addChild(stripe);
            picture->setPositionInPixels(CGPointMake(485 / 2.0f, 655 / 2.0f));
            const float x = i == 0 ? DGStageBaseLayer::kLeftOffsetX : DGStageBaseLayer::kRightOffsetX;
            DGStageBaseLayer* layer =
                DGSceneRegistry::makePictureLayer(classes[i], CGSizeMake(485, 655), CGPointMake(x, 65), picture);
            ASSERT_NE(layer, nullptr);
            ASSERT_EQ(layer->className(), classes[i]);
            DGSpotItemObject* item = DGSpotItemObject::itemWithSpot(
                solidSprite(static_cast<int>(kSpot.size.width), static_cast<int>(kSpot.size.height), 230, 60, 60),
                stage, owCallFuncN(FakeStage::spotSelectedCallback), "", kSpot.origin, 1);
            layer->addObject(item);
            picture->addChild(item);
            stage->addChild(layer, 0, i == 0 ? kDGLeftSpotLayerTag : kDGRightSpotLayerTag);
            layer->setIsTouchEnabled(true);
            layers[i] = layer;
        }
        runScene(scene);
    }

    CGPoint v(float x, float y) const { return pictureToView(CGPointMake(x, y), DGStageBaseLayer::kLeftOffsetX); }
    void tap(float x, float y) { tapPicture(CGPointMake(x, y), DGStageBaseLayer::kLeftOffsetX); }
    // A stroke of finger 0 through picture points, down at the first, up at the last.
    void stroke(const std::vector<CGPoint>& points) {
        fingerDown(0, v(points.front().x, points.front().y));
        for (size_t i = 1; i + 1 < points.size(); ++i) fingerMove(0, v(points[i].x, points[i].y));
        fingerUp(0, v(points.back().x, points.back().y));
    }
    std::string shot(const std::string& name) { return frame("minigames", std::string(GetParam().name) + "_" + name); }

    FakeStage* stage = nullptr;
    DGStageBaseLayer* layers[2] = {};
};


// ---- rub

using RubLayer = MiniGameLayer;

DG_DEVICE_TEST(RubLayer, CoverReadsBackWipedAlongTheStrokeOnly) {
    show("DGStageRubLayer");
    auto* rub = static_cast<DGStageRubLayer*>(layers[0]);
    // The cover's pixels are the picture's pixels on every screen.
    const CGSize px = rub->scratchFrontLayer()->texture()->contentSizeInPixels();
    EXPECT_GE(px.width, 485);
    EXPECT_LT(px.width, 487);
    EXPECT_GE(px.height, 655);
    EXPECT_LT(px.height, 657);
    EXPECT_FALSE(rub->isCurrentPointAlpha(CGPointMake(240, 400)));

    // A slow stroke across the picture and down its right edge.
    std::vector<CGPoint> path;
    for (float x = 60; x <= 480; x += 15) path.push_back(CGPointMake(x, 400));
    for (float y = 385; y >= 100; y -= 15) path.push_back(CGPointMake(480, y));
    stroke(path);
    step();
    for (float x : {70.f, 200.f, 300.f, 470.f}) EXPECT_TRUE(rub->isCurrentPointAlpha(CGPointMake(x, 400))) << x;
    EXPECT_TRUE(rub->isCurrentPointAlpha(CGPointMake(484.9f, 300)));
    EXPECT_FALSE(rub->isCurrentPointAlpha(CGPointMake(240, 600)));
    EXPECT_FALSE(rub->isCurrentPointAlpha(CGPointMake(240, 100)));
    // Outside the picture the cover answers "covered", even beside wiped ground.
    for (CGPoint p : {CGPointMake(485, 300), CGPointMake(490, 300), CGPointMake(-0.5f, 400), CGPointMake(200, -1),
                      CGPointMake(200, 655), CGPointMake(NAN, 300)})
        EXPECT_FALSE(rub->isCurrentPointAlpha(p)) << p.x << "," << p.y;
    // The stroke was never a tap: no test, no miss.
    EXPECT_TRUE(stage->selections.empty());
    EXPECT_EQ(stage->misses, 0);
    shot("rub");
}

DG_DEVICE_TEST(RubLayer, SegmentSamplesGrowWithLength) {
    show("DGStageRubLayer");
    auto* rub = static_cast<DGStageRubLayer*>(layers[0]);
    struct Case {
        float length;
        int32_t samples;
    } cases[] = {{149, 32}, {150, 64}, {299, 64}, {300, 128}};
    float y = 80;
    for (const Case& c : cases) {
        // Down, then two moves: one segment from the down point.
        fingerDown(0, v(40, y));
        fingerMove(0, v(40 + c.length / 2, y + 20));
        fingerMove(0, v(40 + c.length, y));
        EXPECT_EQ(rub->lastSegmentSamples(), DGRubSegmentSamples(c.length)) << c.length;
        EXPECT_EQ(DGRubSegmentSamples(c.length), c.samples);
        fingerUp(0, v(40 + c.length, y));
        y += 120;
    }
    // A resting finger draws nothing and puts no NaN anywhere.
    fingerDown(0, v(300, 600));
    fingerMove(0, v(300, 600));
    fingerMove(0, v(300, 600));
    EXPECT_EQ(rub->lastSegmentSamples(), 0);
    EXPECT_FLOAT_EQ(rub->middleKnot(), rub->middleKnot());
    fingerUp(0, v(300, 600));
}

DG_DEVICE_TEST(RubLayer, TapOnCoverOnlyWipesThenTapIsTested) {
    show("DGStageRubLayer");
    auto* rub = static_cast<DGStageRubLayer*>(layers[0]);
    // Covered spot: a hole, neither find nor miss.
    tap(kSpotMiddle.x, kSpotMiddle.y);
    EXPECT_TRUE(stage->selections.empty());
    EXPECT_TRUE(stage->found.empty());
    EXPECT_EQ(stage->misses, 0);
    EXPECT_TRUE(rub->isCurrentPointAlpha(kSpotMiddle));
    // The same place again is a find.
    tap(kSpotMiddle.x, kSpotMiddle.y);
    ASSERT_EQ(stage->found.size(), 1u);
    // Covered empty ground, then the same place again: a miss.
    tap(300, 500);
    EXPECT_EQ(stage->misses, 0);
    tap(300, 500);
    EXPECT_EQ(stage->misses, 1);
    steps(1);
    // A rub that ends on wiped ground far from its start is no tap.
    stage->clearReports();
    stroke({CGPointMake(200, 500), CGPointMake(240, 500), CGPointMake(280, 500), CGPointMake(300, 500)});
    EXPECT_TRUE(stage->selections.empty());
    EXPECT_EQ(stage->misses, 0);
}

DG_DEVICE_TEST(RubLayer, ARestingFingerPausesTheSoundAndALoneLastPointIsNotDrawn) {
    show("DGStageRubLayer");
    auto* rub = static_cast<DGStageRubLayer*>(layers[0]);
    ASSERT_NE(rub->rubSoundSource(), nullptr);
    fingerDown(0, v(100, 100));
    fingerMove(0, v(130, 100));
    EXPECT_TRUE(rub->rubSoundSource()->isPlaying());
    // At most a pixel in 0.1 s: the sound pauses; the next move over the
    // cover brings it back.
    steps(0.25f);
    EXPECT_FALSE(rub->rubSoundSource()->isPlaying());
    fingerMove(0, v(160, 100));
    EXPECT_TRUE(rub->rubSoundSource()->isPlaying());
    EXPECT_TRUE(rub->isCurrentPointAlpha(CGPointMake(130, 100)));
    // The segment 100-130-160 is drawn; the up far away is the first point
    // of the next segment, which never comes: no hole there.
    fingerUp(0, v(160, 300));
    EXPECT_FALSE(rub->rubSoundSource()->isPlaying());
    EXPECT_FALSE(rub->isCurrentPointAlpha(CGPointMake(160, 300)));
    EXPECT_FALSE(rub->isCurrentPointAlpha(CGPointMake(160, 200)));
    EXPECT_TRUE(stage->selections.empty());
}

DG_DEVICE_SUITE(RubLayer, kDevices);

// ---- searchlight

using SearchlightLayer = MiniGameLayer;

DG_DEVICE_TEST(SearchlightLayer, TapInDarkMovesLightTapInLightIsTested) {
    show("DGStageSearchlightLayer");
    auto* light = static_cast<DGStageSearchlightLayer*>(layers[0]);
    const CGSize px = light->scratchFrontLayer()->texture()->contentSizeInPixels();
    EXPECT_GE(px.width, 485);
    EXPECT_LT(px.width, 487);
    shot("searchlight_tip");
    // In the dark: the light jumps there, no test.
    EXPECT_FALSE(light->isCurrentPointAlpha(kSpotMiddle));
    tap(kSpotMiddle.x, kSpotMiddle.y);
    EXPECT_TRUE(stage->selections.empty());
    EXPECT_EQ(stage->misses, 0);
    EXPECT_TRUE(light->isCurrentPointAlpha(kSpotMiddle));
    EXPECT_FALSE(light->isCurrentPointAlpha(CGPointMake(400, 600)));
    // Outside the picture it is dark, even next to the light.
    EXPECT_FALSE(light->isCurrentPointAlpha(CGPointMake(kSpotMiddle.x, -1)));
    EXPECT_FALSE(light->isCurrentPointAlpha(CGPointMake(-1, kSpotMiddle.y)));
    shot("searchlight");
    // In the light: tested, found, light back to full where it was.
    tap(kSpotMiddle.x, kSpotMiddle.y);
    ASSERT_EQ(stage->found.size(), 1u);
    EXPECT_EQ(light->alphaOffset(), 255);
    EXPECT_TRUE(light->isCurrentPointAlpha(kSpotMiddle));
}

DG_DEVICE_TEST(SearchlightLayer, LightFollowsFingerStaysFiveSecondsThenFades) {
    show("DGStageSearchlightLayer");
    auto* light = static_cast<DGStageSearchlightLayer*>(layers[0]);
    fingerDown(0, v(200, 300));
    fingerMove(0, v(210, 310));
    fingerMove(0, v(300, 500));
    EXPECT_TRUE(light->isCurrentPointAlpha(CGPointMake(300, 500)));
    EXPECT_FALSE(light->isCurrentPointAlpha(CGPointMake(200, 100)));
    fingerUp(0, v(300, 500));
    steps(4.9f);
    EXPECT_EQ(light->alphaOffset(), 255);
    EXPECT_TRUE(light->isCurrentPointAlpha(CGPointMake(300, 500)));
    steps(1.0f);
    EXPECT_GT(light->alphaOffset(), 0);
    EXPECT_LT(light->alphaOffset(), 255);
    steps(1.5f);
    EXPECT_EQ(light->alphaOffset(), 0);
    EXPECT_FALSE(light->isCurrentPointAlpha(CGPointMake(300, 500)));
    // A touch inside brings it back at full strength.
    fingerDown(0, v(100, 100));
    EXPECT_EQ(light->alphaOffset(), 255);
    fingerUp(0, v(100, 100));
}

DG_DEVICE_SUITE(SearchlightLayer, kDevices);

// ---- mirror

using MirrorLayer = MiniGameLayer;

DG_DEVICE_TEST(MirrorLayer, TapsAreMirroredEffectsStayUnderTheFinger) {
    show("DGStageMirrorLayer");
    DGStageBaseLayer* mirror = layers[0];
    EXPECT_EQ(mirror->normalStageSprite()->scaleX(), -1);
    // The finger at 485 - x finds the spot drawn (mirrored) under it.
    const float fingerX = 485 - kSpotMiddle.x;
    tap(fingerX, kSpotMiddle.y);
    ASSERT_EQ(stage->found.size(), 1u);
    EXPECT_NEAR(mirror->spotEmitter()->positionInPixels().x, fingerX, 0.5);
    // A miss at picture x 100 is tested at 385; its mark appears at 100.
    tap(100, 600);
    EXPECT_EQ(stage->misses, 1);
    OWNode* mark = mirror->getChildByTag(DGStageBaseLayer::kTagClickErrorTip);
    ASSERT_NE(mark, nullptr);
    EXPECT_NEAR(mark->positionInPixels().x, 100, 0.5);
    shot("mirror");
}

DG_DEVICE_SUITE(MirrorLayer, kDevices);

// ---- balloons

TEST(BalloonStart, WholeBalloonInsideAndRangeNeverBelowOne) {
    struct Case {
        uint32_t r;
        float w, x;
    } cases[] = {{0, 80, 40}, {404, 80, 444}, {405, 80, 40}, {7, 485, 242.5f}, {7, 600, 300}, {9, 484, 242}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(DGBalloonStartX(c.r, c.w, 485), c.x) << c.w;
}

using PopLayer = MiniGameLayer;

DG_DEVICE_TEST(PopLayer, PopIsNeverFindOrMissAndFrozenBalloonsLetTapsThrough) {
    show("DGStagePopLayer");
    auto* pop = static_cast<DGStagePopLayer*>(layers[0]);
    pop->startSomeWorksIfNeed();
    for (int i = 0; i < 60 * 8 && pop->balloonGroup()->count() < 2; ++i) step();
    ASSERT_GE(pop->balloonGroup()->count(), 1u);
    // A balloon whose top is well inside the picture.
    OWSprite* balloon = nullptr;
    for (int i = 0; i < 60 * 4 && !balloon; ++i) {
        step();
        for (uint32_t b = 0; b < pop->balloonGroup()->count() && !balloon; ++b) {
            auto* s = static_cast<OWSprite*>(pop->balloonGroup()->objectAtIndex(b));
            const float top = pop->getCurrentBalloonRect(s).origin.y;
            if (top > 100 && top < 600) balloon = s;
        }
    }
    ASSERT_NE(balloon, nullptr);
    const CGRect area = pop->getCurrentBalloonRect(balloon);
    // Inside the picture horizontally, in picture pixels on every device.
    EXPECT_GE(area.origin.x, 0);
    EXPECT_LE(area.origin.x + area.size.width, 485);
    shot("balloons");
    // The finger on the drawn balloon pops it, then slides to the spot and lifts.
    const uint32_t before = pop->balloonGroup()->count();
    const CGPoint top = CGPointMake(area.origin.x + area.size.width / 2, area.origin.y - 20);
    fingerDown(0, v(top.x, top.y));
    EXPECT_EQ(pop->balloonGroup()->count(), before - 1);
    EXPECT_NE(pop->boomSprite(), nullptr);
    fingerMove(0, v(kSpotMiddle.x, kSpotMiddle.y));
    fingerUp(0, v(kSpotMiddle.x, kSpotMiddle.y));
    EXPECT_TRUE(stage->selections.empty());
    EXPECT_TRUE(stage->found.empty());
    EXPECT_EQ(stage->misses, 0);
    steps(0.2f);
    EXPECT_EQ(pop->boomSprite(), nullptr);

    // Frozen: balloons hang still and a tap over one is a plain tap.
    for (int i = 0; i < 60 * 8 && pop->balloonGroup()->count() < 1; ++i) step();
    ASSERT_GE(pop->balloonGroup()->count(), 1u);
    pop->pauseSomeWorksIfNeed();
    auto* still = static_cast<OWSprite*>(pop->balloonGroup()->objectAtIndex(0));
    const CGPoint at = still->positionInPixels();
    const uint32_t count = pop->balloonGroup()->count();
    steps(1.0f);
    EXPECT_EQ(still->positionInPixels().y, at.y);
    EXPECT_EQ(pop->balloonGroup()->count(), count);
    const CGRect frozen = pop->getCurrentBalloonRect(still);
    const CGPoint under = CGPointMake(frozen.origin.x + frozen.size.width / 2, frozen.origin.y - 20);
    if (under.y > 0 && under.y < 655) {
        stage->clearReports();
        tap(under.x, under.y);
        EXPECT_EQ(pop->balloonGroup()->count(), count);
        EXPECT_EQ(stage->found.size() + stage->misses, 1u);
    }
    pop->resumeSomeWorksIfNeed();
    steps(0.5f);
    EXPECT_NE(still->positionInPixels().y, at.y);
}

DG_DEVICE_TEST(PopLayer, OnlyABalloonsTopPopsTheOlderFirstAndNeverOutsideThePicture) {
    show("DGStagePopLayer");
    auto* pop = static_cast<DGStagePopLayer*>(layers[0]);
    pop->startSomeWorksIfNeed();
    for (int i = 0; i < 60 * 12 && pop->balloonGroup()->count() < 2; ++i) step();
    ASSERT_GE(pop->balloonGroup()->count(), 2u);
    pop->pauseSomeWorksIfNeed();
    auto* older = static_cast<OWSprite*>(pop->balloonGroup()->objectAtIndex(0));
    auto* newer = static_cast<OWSprite*>(pop->balloonGroup()->objectAtIndex(1));
    // Both under the same point, the others low; play resumes with these
    // two held still.
    auto place = [](OWSprite* b, float x, float top) {
        b->setPositionInPixels(CGPointMake(x, top - b->contentSizeInPixels().height / 2));
    };
    place(older, 300, 500);
    place(newer, 300, 500);
    for (uint32_t i = 2; i < pop->balloonGroup()->count(); ++i)
        place(static_cast<OWSprite*>(pop->balloonGroup()->objectAtIndex(i)), 60, -300);
    pop->resumeSomeWorksIfNeed();
    OWActionManager::sharedManager()->pauseTarget(older);
    OWActionManager::sharedManager()->pauseTarget(newer);

    // More than 160 pixels below the top: no pop, a plain tap (a miss).
    tap(300, 500 - 170);
    EXPECT_EQ(stage->misses, 1);
    EXPECT_EQ(pop->balloonGroup()->indexOfObject(older), 0u);
    steps(1.5f);
    // Two balloons under the finger: the older one pops, only it.
    stage->clearReports();
    tap(300, 500 - 150);
    EXPECT_EQ(stage->misses, 0);
    EXPECT_TRUE(stage->selections.empty());
    EXPECT_EQ(pop->balloonGroup()->indexOfObject(newer), 0u);
    EXPECT_FALSE(pop->balloonGroup()->containsObject(older));
    // A balloon poking out at the top: a touch outside the picture never pops it.
    place(newer, 300, 655 + 60);
    fingerDown(0, v(300, 680));
    fingerUp(0, v(300, 680));
    EXPECT_TRUE(pop->balloonGroup()->containsObject(newer));
    // Inside the picture, the same balloon pops.
    tap(300, 640);
    EXPECT_FALSE(pop->balloonGroup()->containsObject(newer));
    EXPECT_EQ(stage->misses, 0);
}

// No balloon comes while the picture is held: a layer paused before its
// sheet arrives, or one started on a frozen stage (a picture begun under the
// pause), launches nothing until play goes on; then balloons come.
DG_DEVICE_TEST(PopLayer, NoBalloonComesWhileThePictureIsHeld) {
    enum class Hold { PausedBeforeTheSheet, StartedOnAFrozenStage };
    for (Hold hold : {Hold::PausedBeforeTheSheet, Hold::StartedOnAFrozenStage}) {
        SCOPED_TRACE(hold == Hold::PausedBeforeTheSheet ? "paused before the sheet" : "started on a frozen stage");
        show("DGStagePopLayer");
        auto* pop = static_cast<DGStagePopLayer*>(layers[0]);
        if (hold == Hold::StartedOnAFrozenStage) stage->frozen = true;
        pop->startSomeWorksIfNeed();
        if (hold == Hold::PausedBeforeTheSheet) pop->pauseSomeWorksIfNeed();
        steps(8.0f);
        EXPECT_EQ(pop->balloonGroup()->count(), 0u);
        stage->frozen = false;
        if (hold == Hold::PausedBeforeTheSheet) pop->resumeSomeWorksIfNeed();
        for (int i = 0; i < 60 * 8 && pop->balloonGroup()->count() == 0; ++i) step();
        EXPECT_GE(pop->balloonGroup()->count(), 1u);
    }
}

DG_DEVICE_SUITE(PopLayer, kDevices);

DG_REGISTER_DEVICE_CASES(Device);

}  // namespace
