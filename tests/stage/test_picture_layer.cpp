// Picture layers on a fake stage in the launched game, on tablet, phone and
// phone-hd, with touches through the real dispatch: the edge cases of taps
// (edges and corners, one finger across both pictures, a layer that missed
// the down, leaving and coming back, found spots that hide others, misses
// after the time is out, one find per picture in a match, the prepared pair,
// a second finger, an empty set), the miss penalty by play type, the find
// burst, score popup and wrong-tap mark with their sounds, and the pair's
// z-order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "OWParticleSystemQuad.h"
#include "OWSpriteFrame.h"
#include "SimpleAudioEngineGame.h"
#include "stage_fixture.h"

namespace {

using dgtest::FakeStage;

// Spots of both pictures (lower-left corner and size, picture pixels).
struct SpotBox {
    float x, y, w, h;
};
const SpotBox kSpots[] = {
    {100, 200, 40, 30},  // 0
    {120, 210, 40, 30},  // 1: overlaps 0
    {300, 500, 30, 30},  // 2
    {240, 630, 20, 20},  // 3: near the top edge
};

enum Where { kLeft, kRight, kNextLeft };
const float kOffsetX[] = {DGStageBaseLayer::kLeftOffsetX, DGStageBaseLayer::kRightOffsetX,
                          DGStageBaseLayer::kLeftOffsetX};

class PictureLayer : public dgtest::StageTest {
public:
    // Each case runs its own fake stage: a launched game serves the next case on its device.
    PictureLayer() { keepLaunch_ = true; }

    void TearDown() override {
        SimpleAudioEngineGame::setEffectObserver(nullptr);
        StageTest::TearDown();
    }

    // The launched game on `kind` shows a fake stage with both pictures in
    // play (tags 33, 34) and a prepared pair (35, 36), each with kSpots.
    void show(OWDeviceKind kind) {
        ASSERT_TRUE(launchForStage(kind));
        OWSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile("StageFrameRes.plist");
        OWScene* scene = OWScene::node();
        stage = FakeStage::node();
        if (!isTablet()) {
            // As the stage scene lays out its layer on phones.
            const bool hd = director->winSizeInPixels().width == 960;
            stage->setAnchorPoint(CGPointMake(0, 0));
            stage->setScale(hd ? 0.8333f : 0.41665f);
            stage->setPositionInPixels(CGPointMake(hd ? 54 : 27, 0));
        }
        scene->addChild(stage);
        const int32_t tags[] = {kDGLeftSpotLayerTag, kDGRightSpotLayerTag, kDGNextLeftSpotLayerTag,
                                kDGNextRightSpotLayerTag};
        for (int i = 0; i < 4; ++i) {
            OWSprite* picture = solidSprite(485, 655, 90, 150, 90);
            picture->setPositionInPixels(CGPointMake(485 / 2.0f, 655 / 2.0f));  // lower-left at the layer's origin
            DGStageBaseLayer* layer = DGSceneRegistry::makePictureLayer(
                kDGPictureLayerBase, CGSizeMake(485, 655), CGPointMake(kOffsetX[i % 2 ? 1 : 0], 65), picture);
            ASSERT_NE(layer, nullptr);
            int bind = 0;
            for (const SpotBox& b : kSpots) {
                DGSpotItemObject* item = DGSpotItemObject::itemWithSpot(
                    solidSprite(static_cast<int>(b.w), static_cast<int>(b.h), 230, 60, 60), stage,
                    owCallFuncN(FakeStage::spotSelectedCallback), "", CGPointMake(b.x, b.y), bind++);
                layer->addObject(item);
                picture->addChild(item);
            }
            stage->addChild(layer, 0, tags[i]);
            layer->setIsTouchEnabled(true);
            layers[i] = layer;
        }
        runScene(scene);
        SimpleAudioEngineGame::setEffectObserver(
            [this](const std::string& file, float pitch, float pan, float gain) {
                sounds.push_back(file);
                EXPECT_EQ(pitch, 1.0f);
                EXPECT_EQ(pan, 0.0f);
                EXPECT_EQ(gain, 0.5f);
            });
    }

    // Back to a stage in play with every spot to find, no marks and no finger down.
    void reset() {
        for (auto& f : fingers_)
            if (f) {
                f->setPhase(UITouchPhase::Cancelled);
                send(UITouchPhase::Cancelled, {f.get()});
                f = nullptr;
            }
        stage->clearReports();
        stage->selected = -1;
        stage->status = kDGStageStatusPlaying;
        stage->type = kDGPlayTypeClassic;
        stage->atom = false;
        for (DGStageBaseLayer* l : layers) {
            if (l->getChildByTag(DGStageBaseLayer::kTagClickErrorTip)) l->clickErrorTipOverCallBack();
            l->setIsTouchEnabled(true);
            for (uint32_t i = 0; i < l->spotCount(); ++i) l->getObjectAtIndex(i)->setIsEnabled(true);
        }
        sounds.clear();
    }

    CGPoint view(Where w, CGPoint p) const { return pictureToView(p, kOffsetX[w]); }
    void tapOn(Where w, CGPoint p) { tapPicture(p, kOffsetX[w]); }

    // (layer, index) of a found item.
    std::pair<int, int> whereIs(DGSpotItemObject* item) const {
        for (int l = 0; l < 4; ++l)
            for (uint32_t i = 0; i < layers[l]->spotCount(); ++i)
                if (layers[l]->getObjectAtIndex(i) == item) return {l, static_cast<int>(i)};
        return {-1, -1};
    }

    FakeStage* stage = nullptr;
    DGStageBaseLayer* layers[4] = {};
    std::vector<std::string> sounds;
};

// One step of a touch path.
struct Step {
    enum Kind { Down, Move, Up, EmptyUp, EnableRight } kind;
    Where where = kLeft;
    CGPoint p{};
    int finger = 0;
};

struct TapCase {
    const char* name;
    std::vector<Step> path;
    int foundLayer = -1;  // -1: no find
    int foundIndex = -1;
    bool miss = false;
    std::function<void(PictureLayer&)> setUp = nullptr;
};

Step down(Where w, float x, float y, int finger = 0) { return {Step::Down, w, CGPointMake(x, y), finger}; }
Step move(Where w, float x, float y, int finger = 0) { return {Step::Move, w, CGPointMake(x, y), finger}; }
Step up(Where w, float x, float y, int finger = 0) { return {Step::Up, w, CGPointMake(x, y), finger}; }
std::vector<Step> tap(Where w, float x, float y) { return {down(w, x, y), up(w, x, y)}; }

// Points on an edge are exact on a tablet, whose view points are whole
// picture pixels. On phones the conversion goes through 0.8333 and loses the
// last bit, so edge points there sit a hundredth inside.
const float e = 0.01f;

TEST_F(PictureLayer, TapsOnEveryDeviceFollowTheRulesOfTheEdgeCases) {
    const std::vector<TapCase> cases = {
        {"a tap inside a spot finds it", tap(kLeft, 310, 510), kLeft, 2},
        {"the same tap on the right picture", tap(kRight, 310, 510), kRight, 2},
        {"a spot's top-left corner is inside", tap(kLeft, 300 + e, 530 - e), kLeft, 2},
        {"a spot's bottom-right corner is inside", tap(kRight, 330 - e, 500 + e), kRight, 2},
        {"an empty place is a miss", tap(kLeft, 50, 50), -1, -1, true},
        {"the picture's bottom-left corner is inside", tap(kLeft, 0 + e, 0 + e), -1, -1, true},
        {"the picture's top-right corner is inside", tap(kRight, 485 - e, 655 - e), -1, -1, true},
        {"just outside the picture is nothing", tap(kLeft, -2, 300)},
        {"down on the left picture and up on the right is no tap",
         {down(kLeft, 310, 510), up(kRight, 310, 510)}},
        {"an up on a layer that saw no down is a tap at the up point",
         {down(kRight, 310, 510), {Step::EnableRight}, up(kRight, 310, 510)},
         kRight,
         2,
         false,
         [](PictureLayer& t) {
             // A completed tap (on a found spot) first; then the down comes
             // while the layer takes no touches.
             t.layers[kRight]->getObjectAtIndex(0)->setIsEnabled(false);
             t.tapOn(kRight, CGPointMake(105, 205));
             t.layers[kRight]->setIsTouchEnabled(false);
         }},
        {"leaving the picture and coming back in short steps is a tap",
         {down(kLeft, 250, 645), move(kLeft, 250, 661), move(kLeft, 250, 645), up(kLeft, 250, 645)},
         kLeft,
         3},
        {"one step longer than the slop is no tap",
         {down(kLeft, 310, 450), move(kLeft, 310, 510), up(kLeft, 310, 510)}},
        {"short steps that end far from the start are no tap",
         {down(kLeft, 50, 50), move(kLeft, 65, 50), move(kLeft, 80, 50), move(kLeft, 95, 50), move(kLeft, 110, 50),
          up(kLeft, 110, 50)}},
        {"a found spot listed first hides the spot under it: no find, no miss", tap(kLeft, 130, 220), -1, -1, false,
         [](PictureLayer& t) { t.layers[kLeft]->getObjectAtIndex(0)->setIsEnabled(false); }},
        {"misses after the time is out show nothing and cost nothing", tap(kLeft, 50, 50), -1, -1, false,
         [](PictureLayer& t) { t.stage->status = kDGStageStatusFailed; }},
        {"in a match a second find on a picture waits for the stage", tap(kLeft, 310, 510), -1, -1, false,
         [](PictureLayer& t) {
             t.stage->type = kDGPlayTypeBattle;
             t.stage->atom = true;
         }},
        {"in a match the first find on a picture counts", tap(kLeft, 310, 510), kLeft, 2, false,
         [](PictureLayer& t) { t.stage->type = kDGPlayTypeBattle; }},
        {"a second finger's up is not the first finger's tap",
         {down(kLeft, 310, 510, 0), down(kLeft, 50, 50, 1), up(kLeft, 50, 50, 1), up(kLeft, 310, 510, 0)},
         kLeft,
         2},
        {"a second finger cannot end a tap far from where the first went down",
         {down(kLeft, 50, 50, 0), down(kLeft, 310, 510, 1), up(kLeft, 310, 510, 1)}},
        {"an empty touch set is no tap", {down(kLeft, 310, 510), {Step::EmptyUp}}},
    };

    for (OWDeviceKind kind : {OWDeviceKind::Tablet, OWDeviceKind::Phone, OWDeviceKind::PhoneHD}) {
        show(kind);
        if (HasFatalFailure()) return;
        for (const TapCase& c : cases) {
            SCOPED_TRACE(std::string(UIDevice::nameOfDeviceKind(kind)) + ": " + c.name);
            reset();
            if (c.setUp) {
                c.setUp(*this);
                stage->clearReports();
            }
            const bool onPhone = !isTablet();
            for (const Step& s : c.path) {
                CGPoint p = s.p;
                if (!onPhone) {
                    // Tablets convert exactly: the edge points themselves.
                    p = CGPointMake(std::round(p.x), std::round(p.y));
                }
                switch (s.kind) {
                    case Step::Down: fingerDown(s.finger, view(s.where, p)); break;
                    case Step::Move: fingerMove(s.finger, view(s.where, p)); break;
                    case Step::Up: fingerUp(s.finger, view(s.where, p)); break;
                    case Step::EmptyUp: send(UITouchPhase::Ended, {}); break;
                    case Step::EnableRight: layers[kRight]->setIsTouchEnabled(true); break;
                }
            }
            // The prepared pair (35, 36) lies at the same places with the same
            // spots and takes touches too: a find on it would show here.
            if (c.foundLayer < 0) {
                EXPECT_TRUE(stage->found.empty());
                EXPECT_TRUE(stage->circles.empty());
            } else {
                ASSERT_EQ(stage->found.size(), 1u);
                EXPECT_EQ(whereIs(stage->found[0]), std::make_pair(c.foundLayer, c.foundIndex));
                EXPECT_EQ(stage->circles, stage->found);
                EXPECT_EQ(stage->circleActions, std::vector<int32_t>{1});
                EXPECT_EQ(stage->selectTypes, std::vector<int32_t>{kDGSpotSelectByTap});
                EXPECT_TRUE(stage->atom);
            }
            EXPECT_EQ(stage->misses, c.miss ? 1 : 0);
            EXPECT_EQ(stage->timerCalls, c.miss ? std::vector<float>{5.0f} : std::vector<float>{});
            int marks = 0;
            for (DGStageBaseLayer* l : layers) marks += l->getChildByTag(DGStageBaseLayer::kTagClickErrorTip) != nullptr;
            EXPECT_EQ(marks, c.miss ? 1 : 0);
            // Every report ends with the selection cleared.
            if (!stage->selections.empty()) {
                EXPECT_EQ(stage->selections.back(), -1);
            }
            EXPECT_EQ(stage->selected, -1);
        }
    }
}

TEST_F(PictureLayer, OnlyTimedPlayTypesChargeFiveSecondsForAMiss) {
    show(OWDeviceKind::Tablet);
    const struct {
        int32_t type;
        bool charged;
    } rows[] = {
        {kDGPlayTypeClassic, true}, {kDGPlayTypeZen, false},     {kDGPlayTypeTimeBomb, false},
        {kDGPlayTypeBattle, false}, {kDGPlayTypeTimeSpot, true}, {kDGPlayTypeBoss, true},
        {kDGPlayTypeEndless, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        reset();
        stage->type = r.type;
        tapPicture(CGPointMake(50, 50), DGStageBaseLayer::kLeftOffsetX);
        EXPECT_EQ(stage->timerCalls, r.charged ? std::vector<float>{5.0f} : std::vector<float>{});
        EXPECT_EQ(stage->misses, 1);
        EXPECT_EQ(sounds, std::vector<std::string>{"ClickError.wav"});
    }
}

TEST_F(PictureLayer, AFindBurstsAndPopsTheScoreAMissMarksAndBlocksTapsForItsRun) {
    for (OWDeviceKind kind : {OWDeviceKind::Tablet, OWDeviceKind::Phone}) {
        SCOPED_TRACE(UIDevice::nameOfDeviceKind(kind));
        show(kind);
        reset();
        DGStageBaseLayer* left = layers[kLeft];
        ASSERT_NE(left->spotEmitter(), nullptr);
        EXPECT_FALSE(left->spotEmitter()->visible());
        const uint32_t childrenBefore = left->children()->count();

        // A find in Classic, through the window's mouse.
        mouseTapPicture(CGPointMake(315, 515), DGStageBaseLayer::kLeftOffsetX);
        ASSERT_EQ(stage->found.size(), 1u);
        const CGPoint at = left->endTouchPoint();
        EXPECT_NEAR(at.x, 315, 2.5);
        EXPECT_NEAR(at.y, 515, 2.5);
        EXPECT_TRUE(left->spotEmitter()->visible());
        EXPECT_EQ(left->spotEmitter()->positionInPixels(), at);
        EXPECT_FLOAT_EQ(left->spotEmitter()->scale(), 1.0f / left->retinaScaleSize());
        EXPECT_EQ(sounds, std::vector<std::string>{"SpotFireworks.wav"});
        ASSERT_EQ(left->children()->count(), childrenBefore + 1);
        auto* popup = dynamic_cast<OWSprite*>(left->children()->lastObject());
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->zOrder(), DGStageBaseLayer::kZScorePopup);
        EXPECT_EQ(popup->positionInPixels(), at);
        // It rises 70 points over 0.7 s and goes.
        steps(0.6f);
        EXPECT_GT(popup->position().y, at.y / owContentScaleFactor + 50);
        steps(0.2f);
        EXPECT_EQ(left->children()->count(), childrenBefore);

        // Outside Classic a find has no popup.
        reset();
        stage->type = kDGPlayTypeZen;
        tapPicture(CGPointMake(310, 510), DGStageBaseLayer::kLeftOffsetX);
        EXPECT_EQ(stage->found.size(), 1u);
        EXPECT_EQ(left->children()->count(), childrenBefore);

        // A miss: the mark at the tap, over everything; the picture takes no
        // taps for 0.7 s, then takes them again.
        reset();
        tapPicture(CGPointMake(50, 60), DGStageBaseLayer::kLeftOffsetX);
        OWNode* mark = left->getChildByTag(DGStageBaseLayer::kTagClickErrorTip);
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->zOrder(), DGStageBaseLayer::kZClickErrorTip);
        EXPECT_EQ(mark->positionInPixels(), left->endTouchPoint());
        EXPECT_EQ(sounds, std::vector<std::string>{"ClickError.wav"});
        EXPECT_FALSE(left->isTouchEnabled());
        tapPicture(CGPointMake(310, 510), DGStageBaseLayer::kLeftOffsetX);
        EXPECT_TRUE(stage->found.empty());
        steps(0.65f);
        EXPECT_NE(left->getChildByTag(DGStageBaseLayer::kTagClickErrorTip), nullptr);
        steps(0.1f);
        EXPECT_EQ(left->getChildByTag(DGStageBaseLayer::kTagClickErrorTip), nullptr);
        EXPECT_TRUE(left->isTouchEnabled());
        tapPicture(CGPointMake(310, 510), DGStageBaseLayer::kLeftOffsetX);
        EXPECT_EQ(stage->found.size(), 1u);

        // A frozen stage keeps the picture's taps off after the mark.
        reset();
        tapPicture(CGPointMake(50, 60), DGStageBaseLayer::kLeftOffsetX);
        stage->frozen = true;
        steps(0.8f);
        EXPECT_FALSE(left->isTouchEnabled());
        stage->frozen = false;
        // A find and a miss on the screen.
        reset();
        tapPicture(CGPointMake(310, 510), DGStageBaseLayer::kRightOffsetX);
        tapPicture(CGPointMake(200, 400), DGStageBaseLayer::kLeftOffsetX);
        steps(0.2f);
        frame("picture_layer", std::string("find_and_miss_") + UIDevice::nameOfDeviceKind(kind));
    }
}

TEST_F(PictureLayer, TheLayerThatReactsIsPutUnderItsPartner) {
    show(OWDeviceKind::Tablet);
    const struct {
        int layer;
        int32_t z[4];  // of 33, 34, 35, 36 afterwards
    } rows[] = {
        {kLeft, {0, 1, 0, 0}},
        {kRight, {1, 0, 0, 0}},
        {2, {1, 0, 0, 1}},
        {3, {1, 0, 1, 0}},
    };
    for (const auto& r : rows) {
        layers[r.layer]->reorderLayer();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(layers[i]->zOrder(), r.z[i]) << r.layer << " " << i;
    }
    // A layer with another tag changes nothing.
    layers[0]->setTag(99);
    layers[0]->reorderLayer();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(layers[i]->zOrder(), rows[3].z[i]);
    layers[0]->setTag(kDGLeftSpotLayerTag);
}

TEST_F(PictureLayer, ItemsByBindIndexAndTheSelectedItemIsDisabled) {
    show(OWDeviceKind::Tablet);
    DGStageBaseLayer* left = layers[kLeft];
    EXPECT_EQ(left->containsBindIndex(2), 2);
    EXPECT_EQ(left->containsBindIndex(7), -1);
    left->getObjectAtIndex(1)->setBindIndex(2 + 256);  // kept in 8 bits
    EXPECT_EQ(left->getObjectAtIndex(1)->bindIndex(), 2);
    EXPECT_EQ(left->containsBindIndex(2), 1);
    EXPECT_THROW(left->getObjectAtIndex(4), ow::Exception);

    stage->selected = -1;
    left->setSelectedSpotUnenabled();
    for (uint32_t i = 0; i < left->spotCount(); ++i) EXPECT_TRUE(left->getObjectAtIndex(i)->isEnabled());
    stage->selected = 3;
    left->setSelectedSpotUnenabled();
    EXPECT_FALSE(left->getObjectAtIndex(3)->isEnabled());

    // A disabled item's call-back does not run; an item without one does nothing.
    left->getObjectAtIndex(3)->selected();
    EXPECT_TRUE(stage->found.empty());
    DGSpotItemObject* plain =
        DGSpotItemObject::itemWithSpot(solidSprite(10, 10, 0, 0, 0), nullptr, nullptr, "", CGPointMake(5, 6), 1);
    ASSERT_NE(plain, nullptr);
    plain->selected();
    EXPECT_EQ(plain->getBoundingRect(), CGRectMake(5, 16, 10, 10));
    EXPECT_EQ(plain->spotSprite()->anchorPoint(), CGPointMake(0, 0));
    // Plain initialisation is refused.
    testing::internal::CaptureStderr();
    EXPECT_EQ(owMake(new DGSpotItemObject, [](DGSpotItemObject* i) { return i->init(); }), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
