// The bouncing ball, the bomb, the jigsaw and the memory match on a fake
// stage in the launched game, with fingers through the real touch dispatch:
// the ball's walls over many seeded steps, its corners and taps on and beside
// it; the bomb's round of the stage area, growth, flicker and pulse; a
// jigsaw solved piece by piece up to its shutters and a find, with its edge
// cases; a match board solved with one wrong pair, its penalties in every
// play type and its fading tiles. Each writes a frame as PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "DGBounceBall.h"
#include "DGJigSawPiece.h"
#include "DGStageBounceBallLayer.h"
#include "DGStageJigSawLayer.h"
#include "DGStageMatchLayer.h"
#include "OWActionManager.h"
#include "OWSpriteFrame.h"
#include "SimpleAudioEngineGame.h"
#include "stage_fixture.h"

namespace {

using dgtest::FakeStage;

// ---- rules, without a screen

TEST(BounceBallRules, StartRangesNeverFallBelowOne) {
    struct Case {
        uint32_t rx, ry;
        CGSize ball;
        CGPoint start;
    } cases[] = {
        {0, 0, {70, 70}, {35, 35}},
        {334, 475, {70, 70}, {35 + 334, 35 + 475}},
        {335, 476, {70, 70}, {35, 35}},        // the remainder wraps
        {12345, 999, {405, 546}, {202.5f, 273}},  // no room: the range is 1
        {7, 7, {500, 700}, {250, 350}},        // larger than the room
    };
    for (const Case& c : cases) {
        const CGPoint p = DGBounceBallStart(c.rx, c.ry, c.ball);
        EXPECT_FLOAT_EQ(p.x, c.start.x) << c.rx;
        EXPECT_FLOAT_EQ(p.y, c.start.y) << c.ry;
    }
}

TEST(BounceBallRules, LaunchGoesTowardsTheMiddleByQuarter) {
    struct Case {
        CGPoint at;
        CGPoint v;
    } cases[] = {
        {{10, 600}, {80, -80}},  {{242, 328}, {80, -80}},   // upper left, its corner edge included
        {{300, 600}, {-80, -80}}, {{484, 655}, {-80, -80}},  // upper right
        {{10, 10}, {80, 80}},    {{242, 0}, {80, 80}},      // lower left
        {{300, 10}, {-80, 80}},  {{485, 300}, {-80, 80}},   // anything else
    };
    for (const Case& c : cases) {
        const CGPoint v = DGBounceBallLaunchVelocity(c.at);
        EXPECT_EQ(v.x, c.v.x) << c.at.x << "," << c.at.y;
        EXPECT_EQ(v.y, c.v.y) << c.at.x << "," << c.at.y;
    }
}

TEST(JigSawRules, HomeWithinHalfAPixel) {
    const CGPoint target{363.75f, 262};
    struct Case {
        CGPoint at;
        bool home;
    } cases[] = {
        {{363.75f, 262}, true},
        {{363.75001f, 261.99999f}, true},  // a move that stops a hair away
        {{364.25f, 262.5f}, true},
        {{364.26f, 262}, false},
        {{363.75f, 261.4f}, false},
        {{242.5f, 131}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(DGJigSawPieceIsHome(c.at, target), c.home) << c.at.x << "," << c.at.y;
}

TEST(MatchRules, EachRowShowsEveryItemAndEachGroupHoldsPairs) {
    for (int32_t g = 0; g < 3; ++g) {
        std::map<int32_t, int> seen;
        for (int32_t r = 2 * g; r < 2 * g + 2; ++r) {
            std::map<int32_t, int> row;
            for (int32_t c = 0; c < 5; ++c) ++row[DGMatchItemAt(r, c)], ++seen[DGMatchItemAt(r, c)];
            EXPECT_EQ(row.size(), 5u);
            EXPECT_EQ(row.begin()->first, 1);
            EXPECT_EQ(row.rbegin()->first, 5);
        }
        for (const auto& [item, n] : seen) EXPECT_EQ(n, 2) << item;
    }
    // Row 2 starts one item later than rows 0 and 1 (the Part's drawing).
    EXPECT_EQ(DGMatchItemAt(0, 0), 1);
    EXPECT_EQ(DGMatchItemAt(2, 0), 5);
    EXPECT_EQ(DGMatchItemAt(4, 0), 4);
}

// ---- the pictures on a fake stage

struct Device {
    const char* name;
    OWDeviceKind kind;
};
const Device kTabletAndHD[] = {{"tablet", OWDeviceKind::Tablet}, {"phonehd", OWDeviceKind::PhoneHD}};
const Device kAllDevices[] = {
    {"tablet", OWDeviceKind::Tablet}, {"phone", OWDeviceKind::Phone}, {"phonehd", OWDeviceKind::PhoneHD}};

// A spot on each picture (lower-left corner and size, picture pixels).
constexpr CGRect kSpot{{130, 140}, {60, 50}};
constexpr CGPoint kSpotMiddle{160, 165};

class MiniGame2 : public dgtest::StageTest, public dgtest::DeviceCase<Device> {
public:
    // Each case runs its own fake stage: one launched game serves every case on a device.
    MiniGame2() { keepLaunch_ = true; }

    void TearDown() override {
        SimpleAudioEngineGame::setEffectObserver(nullptr);
        dgtest::StageTest::TearDown();
    }

    // The launched game shows a fake stage: on the left a plain picture, on
    // the right (tag 34) a layer of `className`, each with one spot.
    void show(const char* className) {
        ASSERT_TRUE(launchForStage(GetParam().kind, 7));
        OWSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile("StageFrameRes.plist");
        SimpleAudioEngineGame::setEffectObserver(
            [this](const std::string& file, float, float, float) { sounds.push_back(file); });
        scene = OWScene::node();
        stage = FakeStage::node();
        if (!isTablet()) {
            const bool hd = director->winSizeInPixels().width == 960;
            stage->setAnchorPoint(CGPointMake(0, 0));
            stage->setScale(hd ? 0.8333f : 0.41665f);
            stage->setPositionInPixels(CGPointMake(hd ? 54 : 27, 0));
        }
        scene->addChild(stage);
        const char* classes[] = {kDGPictureLayerBase, className};
        for (int i = 0; i < 2; ++i) {
            layers[i] = makeLayer(classes[i], i);
            ASSERT_NE(layers[i], nullptr);
            ASSERT_EQ(layers[i]->className(), classes[i]);
            stage->addChild(layers[i], 0, i == 0 ? kDGLeftSpotLayerTag : kDGRightSpotLayerTag);
            layers[i]->setIsTouchEnabled(true);
        }
        runScene(scene);
    }

    // A picture layer of the class with its picture (a two-tone field with
    // a stripe, so pieces can be told apart) and one spot.
    DGStageBaseLayer* makeLayer(const char* className, int side) {
        OWSprite* picture = solidSprite(485, 655, 90, 150, 90);
        OWSprite* stripe = solidSprite(485, 120, 240, 220, 80);
        stripe->setAnchorPoint(CGPointZero);
        stripe->setPositionInPixels(CGPointMake(0, 420));
        picture->addChild(stripe);
        OWSprite* band = solidSprite(90, 655, 70, 90, 200);
        band->setAnchorPoint(CGPointZero);
        band->setPositionInPixels(CGPointMake(330, 0));
        picture->addChild(band);
        picture->setPositionInPixels(CGPointMake(485 / 2.0f, 655 / 2.0f));
        DGStageBaseLayer* layer = DGSceneRegistry::makePictureLayer(
            className, CGSizeMake(485, 655), CGPointMake(side == 0 ? 20.f : 521.f, 65), picture);
        if (!layer) return nullptr;
        DGSpotItemObject* item = DGSpotItemObject::itemWithSpot(
            solidSprite(static_cast<int>(kSpot.size.width), static_cast<int>(kSpot.size.height), 230, 60, 60), stage,
            owCallFuncN(FakeStage::spotSelectedCallback), "", kSpot.origin, 1);
        layer->addObject(item);
        picture->addChild(item);
        return layer;
    }

    // Taps on the right picture (picture pixels).
    CGPoint v(CGPoint p) const { return pictureToView(p, DGStageBaseLayer::kRightOffsetX); }
    void tap(CGPoint p) { tapPicture(p, DGStageBaseLayer::kRightOffsetX); }
    void tapMiddle(DGJigSawPiece* piece) {
        ASSERT_NE(piece, nullptr);
        const CGRect r = piece->touchRect();
        tap(CGPointMake(r.origin.x + r.size.width / 2, r.origin.y - r.size.height / 2));
    }
    int soundCount(const std::string& file) const {
        int n = 0;
        for (const std::string& s : sounds) n += s == file;
        return n;
    }
    std::string shot(const std::string& name) { return frame("minigames2", std::string(GetParam().name) + "_" + name); }

    OWScene* scene = nullptr;
    FakeStage* stage = nullptr;
    DGStageBaseLayer* layers[2] = {};
    std::vector<std::string> sounds;
};

// ---- the bouncing ball

using BounceBallLayer = MiniGame2;

DG_DEVICE_TEST(BounceBallLayer, ReflectionsOverAThousandSeededStepsStayInside) {
    show("DGStageBounceBallLayer");
    auto* layer = static_cast<DGStageBounceBallLayer*>(layers[1]);
    DGBounceBall* ball = layer->bounceBallLayer();
    ASSERT_NE(ball, nullptr) << "the ball comes when its sheet has loaded";
    const float r = ball->radius();
    ASSERT_GT(r, 10);
    // The launch: the box's right edge left of 405, its top below 546.
    const CGRect box = ball->rect();
    EXPECT_LE(box.origin.x + box.size.width, 405);
    EXPECT_LE(box.origin.y, 546);
    // Standing still until play starts.
    const CGPoint launched = ball->positionInPixels();
    steps(0.5f);
    EXPECT_EQ(ball->positionInPixels().x, launched.x);

    const float speed = std::hypot(ball->velocity().x, ball->velocity().y);
    const float reach = speed * ball->moveSpeed() / 60;  // one step's travel per axis at most
    int bounces = 0;
    for (uint64_t seed : {1u, 2u, 3u}) {
        DGRandom::seed(seed);
        ball->setPositionInPixels(DGBounceBallStart(DGRandom::next(), DGRandom::next(), ball->contentSizeInPixels()));
        ball->setVelocity(DGBounceBallLaunchVelocity(ball->positionInPixels()));
        for (int i = 0; i < 1000; ++i) {
            const CGPoint before = ball->velocity();
            ball->move(1.0f / 60);
            const CGPoint p = ball->positionInPixels();
            // The centre stays a radius inside, but for the one step a corner
            // leaves to the other wall.
            ASSERT_GE(p.x, r - reach) << seed << " step " << i;
            ASSERT_LE(p.x, 485 - r + reach) << seed << " step " << i;
            ASSERT_GE(p.y, r - reach) << seed << " step " << i;
            ASSERT_LE(p.y, 655 - r + reach) << seed << " step " << i;
            ASSERT_NEAR(std::hypot(ball->velocity().x, ball->velocity().y), speed, 1e-3);
            bounces += before.x != ball->velocity().x || before.y != ball->velocity().y;
        }
    }
    EXPECT_GT(bounces, 10);

    // Through the stage's hooks: it moves while play runs and stands while frozen.
    layer->startSomeWorksIfNeed();
    const CGPoint a = ball->positionInPixels();
    steps(0.25f);
    EXPECT_NE(ball->positionInPixels().x, a.x);
    layer->pauseSomeWorksIfNeed();
    const CGPoint b = ball->positionInPixels();
    steps(0.25f);
    EXPECT_EQ(ball->positionInPixels().x, b.x);
    EXPECT_EQ(ball->positionInPixels().y, b.y);
    layer->resumeSomeWorksIfNeed();
    steps(0.1f);
    EXPECT_NE(ball->positionInPixels().x, b.x);
    layer->pauseSomeWorksIfNeed();
    shot("ball");
}

DG_DEVICE_TEST(BounceBallLayer, CornersTakeOneWallAStepAndWallsPutTheBallBackOnTheLine) {
    show("DGStageBounceBallLayer");
    DGBounceBall* ball = static_cast<DGStageBounceBallLayer*>(layers[1])->bounceBallLayer();
    ASSERT_NE(ball, nullptr);
    const float r = ball->radius();
    const float dt = 1.0f / 60;
    // Into the lower-left corner: the bottom first, the side on the next step.
    ball->setPositionInPixels(CGPointMake(r + 1, r + 1));
    ball->setVelocity(CGPointMake(-80, -80));
    ball->move(dt);
    EXPECT_FLOAT_EQ(ball->positionInPixels().y, r);
    EXPECT_LT(ball->positionInPixels().x, r);
    EXPECT_NEAR(ball->velocity().x, -80, 1e-3);
    EXPECT_NEAR(ball->velocity().y, 80, 1e-3);
    ball->move(dt);
    EXPECT_FLOAT_EQ(ball->positionInPixels().x, r);
    EXPECT_NEAR(ball->velocity().x, 80, 1e-3);
    EXPECT_NEAR(ball->velocity().y, 80, 1e-3);

    // A step far past each wall is put back exactly a radius away, same speed.
    struct Case {
        CGPoint at, v, back, out;
    } cases[] = {
        {{200, 300}, {0.1f, 20000}, {-1, 655 - r}, {0.1f, -20000}},
        {{200, 300}, {30, -20000}, {-1, r}, {30, 20000}},
        {{300, 300}, {20000, 25}, {485 - r, -1}, {-20000, 25}},
        {{300, 300}, {-20000, -25}, {r, -1}, {20000, -25}},
    };
    for (const Case& c : cases) {
        ball->setPositionInPixels(c.at);
        ball->setVelocity(c.v);
        ball->move(dt);
        const CGPoint p = ball->positionInPixels();
        if (c.back.x >= 0) {
            EXPECT_FLOAT_EQ(p.x, c.back.x);
        }
        if (c.back.y >= 0) {
            EXPECT_FLOAT_EQ(p.y, c.back.y);
        }
        EXPECT_NEAR(ball->velocity().x, c.out.x, 0.05f) << c.v.x << "," << c.v.y;
        EXPECT_NEAR(ball->velocity().y, c.out.y, 0.05f) << c.v.x << "," << c.v.y;
    }
}

DG_DEVICE_TEST(BounceBallLayer, TouchOnTheBallIsNeverATap) {
    show("DGStageBounceBallLayer");
    auto* layer = static_cast<DGStageBounceBallLayer*>(layers[1]);
    DGBounceBall* ball = layer->bounceBallLayer();
    ASSERT_NE(ball, nullptr);
    const float r = ball->radius();
    // Down on the ball's edge, up on the spot: no find, no miss, no penalty.
    ball->setPositionInPixels(CGPointMake(kSpotMiddle.x + 2 * r + 20, kSpotMiddle.y));
    fingerDown(0, v(CGPointMake(kSpotMiddle.x + r + 21, kSpotMiddle.y)));
    EXPECT_TRUE(layer->isBallPopped());
    fingerMove(0, v(kSpotMiddle));
    fingerUp(0, v(kSpotMiddle));
    EXPECT_TRUE(stage->found.empty());
    EXPECT_TRUE(stage->timerCalls.empty());
    EXPECT_EQ(stage->misses, 0);
    EXPECT_TRUE(stage->selections.empty());

    // Down beside the ball on the spot; the ball rolls under the finger; the
    // tap is a find all the same.
    fingerDown(0, v(kSpotMiddle));
    EXPECT_FALSE(layer->isBallPopped());
    ball->setPositionInPixels(kSpotMiddle);
    fingerUp(0, v(kSpotMiddle));
    ASSERT_EQ(stage->found.size(), 1u);

    // Down beside the ball on bare picture: a miss as usual.
    ball->setPositionInPixels(CGPointMake(400, 560));
    stage->clearReports();
    tap(CGPointMake(60, 60));
    EXPECT_EQ(stage->misses, 1);
    EXPECT_EQ(stage->timerCalls, std::vector<float>{5.0f});
}

DG_DEVICE_TEST(BounceBallLayer, TouchBeforeTheBallExistsIsATap) {
    show("DGStageBounceBallLayer");
    // A new ball picture whose sheet has not come yet.
    stage->removeChildByTag(kDGRightSpotLayerTag, true);
    OWTextureCache::sharedTextureCache()->removeTextureForKey("BounceBall.png");
    auto* fresh = static_cast<DGStageBounceBallLayer*>(makeLayer("DGStageBounceBallLayer", 1));
    ASSERT_NE(fresh, nullptr);
    stage->addChild(fresh, 0, kDGRightSpotLayerTag);
    fresh->setIsTouchEnabled(true);
    ASSERT_EQ(fresh->bounceBallLayer(), nullptr);
    tap(kSpotMiddle);
    EXPECT_EQ(stage->found.size(), 1u);
    step();
    EXPECT_NE(fresh->bounceBallLayer(), nullptr);
}

DG_DEVICE_SUITE(BounceBallLayer, kTabletAndHD);

// ---- the bomb

using Bomb = MiniGame2;

DG_DEVICE_TEST(Bomb, RunsRoundTheStageAreaCounterClockwise) {
    show(kDGPictureLayerBase);
    DGBounceBall* bomb = DGBounceBall::ballWithType(DGBounceBall::kTypeBomb);
    ASSERT_NE(bomb, nullptr);
    stage->addChild(bomb, 20);
    EXPECT_EQ(bomb->scaleFactor(), 0.5f);
    EXPECT_EQ(bomb->speedFactor(), 2.0f);
    EXPECT_EQ(bomb->velocity().y, -80);
    const float left = isTablet() ? 0 : -64, right = isTablet() ? 1024 : 1088;
    OWSprite* sprite = bomb->bounceBall();
    // Starts at the top-left corner of the stage area.
    const CGSize px = sprite->contentSizeInPixels();
    EXPECT_FLOAT_EQ(sprite->positionInPixels().x, px.width * 0.25f + left);
    EXPECT_FLOAT_EQ(sprite->positionInPixels().y, 768 - 0.5f * (px.height + 20) / 2);

    // Down, right, up, left, and down again.
    const std::vector<CGPoint> round = {{0, -80}, {80, 0}, {0, 80}, {-80, 0}, {0, -80}};
    size_t leg = 0;
    for (int i = 0; i < 60 * 60 && leg + 1 < round.size(); ++i) {
        bomb->move(1.0f / 60);
        const CGPoint p = sprite->positionInPixels();
        ASSERT_GE(p.x, left);
        ASSERT_LE(p.x, right);
        ASSERT_GE(p.y, 0);
        ASSERT_LE(p.y, 768);
        if (bomb->velocity().x == round[leg + 1].x && bomb->velocity().y == round[leg + 1].y) ++leg;
    }
    EXPECT_EQ(leg + 1, round.size());
    shot("bomb");
}

DG_DEVICE_TEST(Bomb, GrowsToItsLimitAndFlickersInStep) {
    show(kDGPictureLayerBase);
    DGBounceBall* bomb = DGBounceBall::ballWithType(DGBounceBall::kTypeBomb);
    ASSERT_NE(bomb, nullptr);
    stage->addChild(bomb, 20);
    // The Time Bomb's growth: the 86th call reaches 1.102, later ones do nothing.
    int grew = 0;
    for (int i = 0; i < 120; ++i) {
        const float before = bomb->scaleFactor();
        bomb->addScaleFactor(0.007f);
        grew += bomb->scaleFactor() != before;
    }
    EXPECT_EQ(grew, 86);
    EXPECT_NEAR(bomb->scaleFactor(), 1.102f, 1e-4);

    // The flicker: a second frame at the first one's place, both moving and
    // pulsing together, shown in turn five times a second.
    bomb->colorChange(nullptr);
    ASSERT_EQ(bomb->ballGroup()->count(), 2u);
    bomb->colorChange(nullptr);  // starts once
    ASSERT_EQ(bomb->ballGroup()->count(), 2u);
    auto* first = static_cast<OWSprite*>(bomb->ballGroup()->objectAtIndex(0));
    auto* second = static_cast<OWSprite*>(bomb->ballGroup()->objectAtIndex(1));
    for (int i = 0; i < 90; ++i) bomb->move(1.0f / 60);
    EXPECT_EQ(first->positionInPixels().x, second->positionInPixels().x);
    EXPECT_EQ(first->positionInPixels().y, second->positionInPixels().y);
    // The growth restarts every pulse once, at the new scale, when a pulse ends.
    steps(0.55f);
    EXPECT_FALSE(bomb->scaleChanged());
    for (OWSprite* s : {first, second}) {
        EXPECT_EQ(s->numberOfRunningActions(), 1u);
        EXPECT_NE(s->getActionByTag(DGBounceBall::kPulseActionTag), nullptr);
        EXPECT_LE(s->scale(), bomb->scaleFactor() + 1e-4);
        EXPECT_GE(s->scale(), 0.8f * bomb->scaleFactor() - 1e-4);
    }
    bomb->addScaleFactor(0.007f);
    EXPECT_FALSE(bomb->scaleChanged()) << "past its limit";
    int shown = 0, switches = 0;
    uint8_t last = first->opacity();
    for (int i = 0; i < 60; ++i) {
        step();
        shown += (first->opacity() == 255) + (second->opacity() == 255) == 1;
        switches += first->opacity() != last;
        last = first->opacity();
    }
    EXPECT_EQ(shown, 60) << "one frame shows at a time";
    EXPECT_GE(switches, 4);
    EXPECT_LE(switches, 6);
    shot("bomb_red");
}

DG_DEVICE_SUITE(Bomb, kTabletAndHD);

// ---- the jigsaw

class JigSawLayer : public MiniGame2 {
public:
    DGStageJigSawLayer* showJigSaw() {
        show("DGStageJigSawLayer");
        auto* jig = static_cast<DGStageJigSawLayer*>(layers[1]);
        // Built on its first frame on the stage from its partner's picture;
        // the stage's own hand-over afterwards changes nothing.
        step();
        EXPECT_TRUE(jig->isBuilt());
        jig->suffixWorkAfterInit(layers[0]->normalStageSprite());
        step();
        return jig;
    }
    // The piece whose position is slot k's target.
    static DGJigSawPiece* occupant(DGStageJigSawLayer* jig, int32_t k) {
        const CGPoint t = jig->piece(k)->targetPosition();
        for (int32_t n = 0; n < DGStageJigSawLayer::kPieceCount; ++n) {
            DGJigSawPiece* p = jig->piece(n);
            if (DGJigSawPieceIsHome(p->positionInPixels(), t)) return p;
        }
        return nullptr;
    }
    // Swaps two pieces by two taps and lets the move end.
    void swap(DGJigSawPiece* a, DGJigSawPiece* b) {
        tapMiddle(a);
        tapMiddle(b);
        steps(0.4f);
    }
};

DG_DEVICE_TEST(JigSawLayer, SolvedPieceByPieceThenShuttersThenAFind) {
    DGStageJigSawLayer* jig = showJigSaw();
    ASSERT_NE(jig->piece(0), nullptr);
    EXPECT_NEAR(jig->squareWidth(), 121.25f, 1e-4);
    EXPECT_NEAR(jig->squareHeight(), 131, 1e-4);
    ASSERT_NE(jig->getChildByTag(DGStageJigSawLayer::kTagBackdrop), nullptr);
    // The shuffle: a piece per slot; the ones it left home are locked without lines.
    int home = 0;
    for (int32_t k = 0; k < DGStageJigSawLayer::kPieceCount; ++k) {
        DGJigSawPiece* at = occupant(jig, k);
        ASSERT_NE(at, nullptr) << k;
        if (at == jig->piece(k)) {
            ++home;
            EXPECT_TRUE(at->isLocked());
            EXPECT_EQ(at->getChildByTag(DGJigSawPiece::kTagLineTop), nullptr);
        } else {
            EXPECT_FALSE(jig->piece(k)->isLocked());
            EXPECT_NE(jig->piece(k)->getChildByTag(DGJigSawPiece::kTagLineTop), nullptr);
        }
    }
    EXPECT_EQ(jig->jigSawCorrectCount(), DGStageJigSawLayer::kPieceCount - home);
    shot("jigsaw_shuffled");

    // A tap on the spot while the jigsaw lasts is neither a find nor a miss.
    tap(kSpotMiddle);
    EXPECT_TRUE(stage->found.empty());
    EXPECT_EQ(stage->misses, 0);
    EXPECT_TRUE(stage->selections.empty());
    if (jig->clickTag() != -1) tap(kSpotMiddle);  // the same piece again: deselected
    steps(0.4f);
    ASSERT_EQ(jig->clickTag(), -1);

    // Piece by piece: the piece in slot k swaps with piece k.
    int swaps = 0;
    for (int32_t k = 0; k < DGStageJigSawLayer::kPieceCount; ++k) {
        DGJigSawPiece* want = jig->piece(k);
        if (want->isLocked()) continue;
        const int before = jig->jigSawCorrectCount();
        const int placing = soundCount("JigSawCorrectSound.wav");
        DGJigSawPiece* there = occupant(jig, k);
        ASSERT_NE(there, nullptr);
        swap(there, want);
        ++swaps;
        ASSERT_TRUE(want->isLocked()) << k;
        // Exactly on its slot.
        EXPECT_EQ(want->positionInPixels().x, want->targetPosition().x);
        EXPECT_EQ(want->positionInPixels().y, want->targetPosition().y);
        EXPECT_EQ(want->getChildByTag(DGJigSawPiece::kTagLineLeft), nullptr);
        const int placed = before - jig->jigSawCorrectCount();
        ASSERT_GE(placed, 1);
        // The placing sound once a swap while two or more remain after its
        // first placement; the last swap is silent but for the completion.
        EXPECT_EQ(soundCount("JigSawCorrectSound.wav") - placing, before >= 3 ? 1 : 0) << k;
        EXPECT_TRUE(stage->found.empty());
        if (jig->jigSawCorrectCount() == 10) shot("jigsaw_half");
    }
    EXPECT_GT(swaps, 0);
    EXPECT_EQ(jig->jigSawCorrectCount(), 0);
    EXPECT_TRUE(jig->isLastBlinkHandled());
    EXPECT_EQ(soundCount("JigSawAllRight.wav"), 1);
    shot("jigsaw_solved");

    // The shutters close (once their sheet is in), the pieces and the
    // backdrop go, the shutters open, and the picture plays.
    bool closed = false;
    for (int i = 0; i < 3 * 60 && !jig->isSpotGameBegan(); ++i) {
        step();
        if (!closed && jig->getChildByTag(DGStageJigSawLayer::kTagShutterTop) &&
            !jig->getChildByTag(DGStageJigSawLayer::kTagFirstPiece)) {
            closed = true;
            shot("jigsaw_shutters");
            tap(kSpotMiddle);  // on the shutters: nothing
        }
    }
    EXPECT_TRUE(closed);
    ASSERT_TRUE(jig->isSpotGameBegan());
    EXPECT_EQ(soundCount("SpotNowCloseSound.wav"), 2);
    EXPECT_EQ(jig->getChildByTag(DGStageJigSawLayer::kTagShutterTop), nullptr);
    EXPECT_EQ(jig->getChildByTag(DGStageJigSawLayer::kTagBackdrop), nullptr);
    EXPECT_TRUE(stage->found.empty());
    EXPECT_EQ(stage->misses, 0);
    tap(kSpotMiddle);
    ASSERT_EQ(stage->found.size(), 1u);
    shot("jigsaw_found");
}

DG_DEVICE_SUITE(JigSawLayer, kTabletAndHD);

using JigSawEdges = JigSawLayer;

DG_DEVICE_TEST(JigSawEdges, SwapsOnEdgesSelfAndLockedPieces) {
    DGStageJigSawLayer* jig = showJigSaw();
    // Arrange by hand (positions only): two neighbours in each other's slot
    // (slots 0 and 1), the rest as the shuffle left them.
    auto put = [&](DGJigSawPiece* p, int32_t slot) {
        DGJigSawPiece* there = occupant(jig, slot);
        there->setPositionInPixels(p->positionInPixels());
        p->setPositionInPixels(jig->piece(slot)->targetPosition());
    };
    DGJigSawPiece* a = jig->piece(0);
    DGJigSawPiece* b = jig->piece(1);
    if (a->isLocked() || b->isLocked()) GTEST_SKIP() << "the shuffle left piece 0 or 1 home";
    put(a, 1);
    put(b, 0);
    const int before = jig->jigSawCorrectCount();

    // The selected piece tapped again: a short move onto itself, then deselected.
    tapMiddle(a);
    EXPECT_EQ(jig->clickTag(), a->tag());
    EXPECT_NE(a->getChildByTag(DGJigSawPiece::kTagBlink), nullptr);
    tapMiddle(a);
    EXPECT_EQ(jig->clickTag(), -1);
    EXPECT_FALSE(jig->isTouchEnabled()) << "touches off while moving";
    steps(0.2f);
    EXPECT_TRUE(jig->isTouchEnabled());
    EXPECT_EQ(a->zOrder(), DGStageJigSawLayer::kZPiece);
    EXPECT_EQ(jig->jigSawCorrectCount(), before);

    // A touch on the shared edge (x = 121.25) reaches both: the first is
    // selected and at once swapped with the second. Neighbours move in 0.15 s
    // on tablets and double-density phones.
    const int placing = soundCount("JigSawCorrectSound.wav");
    tap(CGPointMake(jig->squareWidth(), jig->squareHeight() / 2));
    EXPECT_EQ(jig->clickTag(), -1);
    EXPECT_EQ(a->zOrder() + b->zOrder(), DGStageJigSawLayer::kZMovingFirst + DGStageJigSawLayer::kZMovingSecond);
    steps(0.1f);
    EXPECT_FALSE(a->isLocked());
    steps(0.1f);
    // Both home: both locked, two counted, the placing sound once.
    EXPECT_TRUE(a->isLocked());
    EXPECT_TRUE(b->isLocked());
    EXPECT_EQ(jig->jigSawCorrectCount(), before - 2);
    EXPECT_EQ(soundCount("JigSawCorrectSound.wav") - placing, before >= 3 ? 1 : 0);

    // A locked piece takes no touch.
    tapMiddle(a);
    EXPECT_EQ(jig->clickTag(), -1);
    EXPECT_TRUE(stage->selections.empty());
    EXPECT_EQ(stage->misses, 0);

    // A piece that stops a hair from its slot (its partner stood a third of
    // a pixel off it) counts as home and is set exactly on the slot.
    DGJigSawPiece* want = nullptr;
    for (int32_t k = 2; k < DGStageJigSawLayer::kPieceCount && !want; ++k)
        if (!jig->piece(k)->isLocked()) want = jig->piece(k);
    ASSERT_NE(want, nullptr);
    const int32_t slot = want->tag() - DGStageJigSawLayer::kTagFirstPiece;
    DGJigSawPiece* there = occupant(jig, slot);
    ASSERT_NE(there, want);
    const CGPoint target = want->targetPosition();
    there->setPositionInPixels(CGPointMake(target.x + 0.3f, target.y - 0.3f));
    swap(there, want);
    EXPECT_TRUE(want->isLocked());
    EXPECT_EQ(want->positionInPixels().x, target.x);
    EXPECT_EQ(want->positionInPixels().y, target.y);
}

DG_DEVICE_SUITE(JigSawEdges, {kTabletAndHD[0]});

// ---- the memory match

class MatchLayer : public MiniGame2 {
public:
    DGStageMatchLayer* showMatch() {
        show("DGStageMatchLayer");
        return static_cast<DGStageMatchLayer*>(layers[1]);
    }
    static std::vector<DGJigSawPiece*> tiles(DGStageMatchLayer* m) {
        std::vector<DGJigSawPiece*> out;
        for (int32_t k = 0; k < DGStageMatchLayer::kTileCount; ++k)
            if (DGJigSawPiece* t = m->tile(k)) out.push_back(t);
        return out;
    }
    static DGJigSawPiece* partnerOf(DGStageMatchLayer* m, DGJigSawPiece* t) {
        for (DGJigSawPiece* o : tiles(m))
            if (o != t && !o->isLocked() && o->groupId() == t->groupId() && o->itemId() == t->itemId()) return o;
        return nullptr;
    }
    static DGJigSawPiece* strangerOf(DGStageMatchLayer* m, DGJigSawPiece* t, bool sameItem) {
        for (DGJigSawPiece* o : tiles(m))
            if (o != t && !o->isLocked() && (o->groupId() != t->groupId()) && (o->itemId() == t->itemId()) == sameItem)
                return o;
        return nullptr;
    }
};

DG_DEVICE_TEST(MatchLayer, BoardSolvedWithOneWrongPair) {
    DGStageMatchLayer* match = showMatch();
    std::vector<DGJigSawPiece*> all = tiles(match);
    ASSERT_EQ(all.size(), 30u);
    // Three groups, each holding every item twice; the tiles shuffled over the cells.
    std::map<std::pair<int32_t, int32_t>, int> images;
    for (DGJigSawPiece* t : all) ++images[{t->groupId(), t->itemId()}];
    EXPECT_EQ(images.size(), 15u);
    for (const auto& [image, n] : images) EXPECT_EQ(n, 2);
    EXPECT_EQ(all[0]->getChildByTag(DGJigSawPiece::kTagLineTop) == nullptr, GetParam().kind == OWDeviceKind::Phone)
        << "tiles on 480-pixel phones have no frame lines";
    shot("match_full");

    // A tap on a tile over the spot is no find.
    tap(kSpotMiddle);
    EXPECT_TRUE(stage->found.empty());
    EXPECT_EQ(stage->misses, 0);
    ASSERT_NE(match->clickTag(), -1);
    tap(kSpotMiddle);  // deselect: no sound, no penalty
    EXPECT_EQ(match->clickTag(), -1);
    EXPECT_TRUE(stage->timerCalls.empty());
    EXPECT_EQ(soundCount("MatchErrorSound.wav"), 0);

    // One wrong pair: the same item of another group. Both shake and stay.
    DGJigSawPiece* s = all[0];
    DGJigSawPiece* c = strangerOf(match, s, true);
    ASSERT_NE(c, nullptr);
    const CGPoint sAt = s->positionInPixels(), cAt = c->positionInPixels();
    tapMiddle(s);
    tapMiddle(c);
    EXPECT_EQ(stage->timerCalls, std::vector<float>{5.0f});
    EXPECT_EQ(soundCount("MatchErrorSound.wav"), 1);
    EXPECT_EQ(match->clickTag(), -1);
    steps(0.1f);
    EXPECT_NE(s->positionInPixels().x, sAt.x) << "shaking";
    steps(0.3f);
    EXPECT_NEAR(s->positionInPixels().x, sAt.x, 1e-3);
    EXPECT_NEAR(c->positionInPixels().x, cAt.x, 1e-3);
    EXPECT_EQ(tiles(match).size(), 30u);

    // Then every pair: 15 matches, no further penalty.
    for (int pairs = 0; pairs < 15; ++pairs) {
        DGJigSawPiece* first = nullptr;
        for (DGJigSawPiece* t : tiles(match))
            if (!t->isLocked()) {
                first = t;
                break;
            }
        ASSERT_NE(first, nullptr);
        DGJigSawPiece* second = partnerOf(match, first);
        ASSERT_NE(second, nullptr);
        tapMiddle(first);
        tapMiddle(second);
        EXPECT_TRUE(first->isLocked());
        if (pairs == 7) {
            steps(0.1f);
            shot("match_half");
        }
    }
    EXPECT_EQ(stage->timerCalls, std::vector<float>{5.0f});
    EXPECT_EQ(soundCount("JigSawCorrectSound.wav"), 15);
    steps(0.3f);
    EXPECT_TRUE(tiles(match).empty());
    EXPECT_TRUE(stage->found.empty());
    EXPECT_EQ(stage->misses, 0);
    // The picture beneath plays: a find, then a miss.
    tap(kSpotMiddle);
    ASSERT_EQ(stage->found.size(), 1u);
    tap(CGPointMake(400, 600));
    EXPECT_EQ(stage->misses, 1);
    shot("match_cleared");
}

DG_DEVICE_SUITE(MatchLayer, kAllDevices);

using MatchEdges = MatchLayer;

DG_DEVICE_TEST(MatchEdges, WrongPairsCostFiveSecondsInEveryPlayType) {
    DGStageMatchLayer* match = showMatch();
    for (int32_t type = kDGPlayTypeClassic; type <= kDGPlayTypeEndless; ++type) {
        stage->type = type;
        stage->clearReports();
        DGJigSawPiece* s = tiles(match)[static_cast<size_t>(type)];
        DGJigSawPiece* c = strangerOf(match, s, false);
        ASSERT_NE(c, nullptr);
        tapMiddle(s);
        tapMiddle(c);
        EXPECT_EQ(stage->timerCalls, std::vector<float>{5.0f}) << "play type " << type;
        EXPECT_EQ(stage->misses, 0);
        steps(0.3f);
    }
}

DG_DEVICE_TEST(MatchEdges, FadingTilesTakeNoTouches) {
    DGStageMatchLayer* match = showMatch();
    DGJigSawPiece* a = tiles(match)[0];
    DGJigSawPiece* b = partnerOf(match, a);
    ASSERT_NE(b, nullptr);
    tapMiddle(a);
    tapMiddle(b);
    EXPECT_TRUE(a->isLocked());
    EXPECT_TRUE(b->isLocked());
    // While they fade: tapped in turn they match nothing, cost nothing, and
    // are no taps on the picture.
    tapMiddle(a);
    tapMiddle(b);
    EXPECT_EQ(match->clickTag(), -1);
    EXPECT_EQ(soundCount("JigSawCorrectSound.wav"), 1);
    // A live tile, then a fading one: the selection stays, nothing is lost.
    DGJigSawPiece* live = strangerOf(match, a, false);
    ASSERT_NE(live, nullptr);
    tapMiddle(live);
    tapMiddle(a);
    EXPECT_EQ(match->clickTag(), live->tag());
    EXPECT_TRUE(stage->timerCalls.empty());
    EXPECT_EQ(stage->misses, 0);
    EXPECT_TRUE(stage->selections.empty());
    const int32_t aTile = a->tag() - DGStageMatchLayer::kTagFirstTile;
    const CGPoint cell = a->positionInPixels();
    steps(0.3f);
    EXPECT_EQ(match->tile(aTile), nullptr);
    EXPECT_EQ(tiles(match).size(), 28u);

    // Where the pair has gone the picture is hit-tested: a miss there.
    tapMiddle(live);  // deselect
    tap(CGPointMake(cell.x + 10, cell.y + 10));
    EXPECT_EQ(stage->misses, 1);
}

DG_DEVICE_TEST(MatchEdges, SharedEdgeSelectsTheFirstAndTestsTheSecond) {
    DGStageMatchLayer* match = showMatch();
    // The tiles in cells 0 and 1 (bottom row, left): their shared edge x = 97.
    DGJigSawPiece* first = nullptr;
    DGJigSawPiece* second = nullptr;
    for (DGJigSawPiece* t : tiles(match)) {
        if (t->positionInPixels().x == 0 && t->positionInPixels().y == 0) first = t;
        if (t->positionInPixels().x == match->squareWidth() && t->positionInPixels().y == 0) second = t;
    }
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const bool pair = first->groupId() == second->groupId() && first->itemId() == second->itemId();
    tap(CGPointMake(match->squareWidth(), match->squareHeight() / 2));
    EXPECT_EQ(match->clickTag(), -1);
    EXPECT_EQ(stage->timerCalls.size(), pair ? 0u : 1u);
    EXPECT_EQ(first->isLocked(), pair);
}

DG_DEVICE_SUITE(MatchEdges, {kTabletAndHD[0]});

DG_REGISTER_DEVICE_CASES(Device);

}  // namespace
