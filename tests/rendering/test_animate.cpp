// Animate action: frame choice over time, restoring the original frame,
// duration, copy, reverse, and targets it cannot drive.
#include <gtest/gtest.h>

#include <vector>

#include "OWAnimate.h"
#include "OWActionManager.h"
#include "OWSprite.h"
#include "OWSpriteFrame.h"
#include "OWTexture2D.h"
#include "ow_test_gl.h"

namespace {

// The sheet is a 128 x 16 white texture; the start frame covers x 64 to 96, so it is 32 x 16 and
// not the 16 x 16 of each animation frame, which lets a restore be seen in contentSize.
struct AnimateTest : ::testing::Test {
    OWTestGLContext gl{16, 16};
    OWAutoreleasePool pool;
    OWRef<OWTexture2D> sheet;
    std::vector<OWSpriteFrame*> frames;  // four 16 x 16 frames in a row
    OWSpriteFrame* start = nullptr;      // what the sprite shows before the animation

    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        owContentScaleFactor = 1.f;
        // 128 x 16 pixels at 4 bytes each, all set to 255.
        std::vector<uint8_t> px(128 * 16 * 4, 255);
        sheet = OWRef<OWTexture2D>::adopt(new OWTexture2D);
        ASSERT_TRUE(sheet->initWithData(px.data(), kOWPixelFormatRGBA8888, 128, 16, CGSizeMake(128, 16)));
        for (int i = 0; i < 4; ++i)
            frames.push_back(OWSpriteFrame::frameWithTexture(sheet, CGRectMake(float(i) * 16, 0, 16, 16)));
        start = OWSpriteFrame::frameWithTexture(sheet, CGRectMake(64, 0, 32, 16));
    }

    OWSprite* sprite() { return OWSprite::spriteWithSpriteFrame(start); }

    // Returns the index of the first frame in fs that the sprite shows, or -1 if none.
    static int shown(OWSprite* s, const std::vector<OWSpriteFrame*>& fs) {
        for (size_t i = 0; i < fs.size(); ++i)
            if (s->isFrameDisplayed(fs[i])) return int(i);
        return -1;
    }
};

TEST_F(AnimateTest, EachFrameHoldsAnEqualShareAndTheLastHoldsTheEnd) {
    OWAnimation* anim = OWAnimation::animationWithFrames(frames, 0.25f);
    OWAnimate* a = OWAnimate::actionWithAnimation(anim, false);
    // Duration is the delay times the frame count: 0.25 x 4 = 1.0.
    EXPECT_FLOAT_EQ(a->duration(), 1.0f);
    OWSprite* s = sprite();
    a->startWithTarget(s);
    // The frame index is t times the frame count, rounded down and kept within 0..3: 0.2499 gives
    // 0, exactly 0.25 moves to 1, 0.74 gives 2, 1.3 stays at 3 and -0.2 stays at 0.
    const std::pair<float, int> steps[] = {{0.f, 0},    {0.2499f, 0}, {0.25f, 1}, {0.5f, 2}, {0.74f, 2},
                                           {0.75f, 3}, {0.999f, 3},  {1.f, 3},   {1.3f, 3}, {-0.2f, 0}};
    for (auto [t, frame] : steps) {
        a->update(t);
        EXPECT_EQ(shown(s, frames), frame) << "t = " << t;
    }
    a->stop();
    EXPECT_EQ(shown(s, frames), 0);  // not restoring: the last frame set stays
}

TEST_F(AnimateTest, RestoringShowsTheStartFrameAgainWhenStopped) {
    OWAnimation* anim = OWAnimation::animationWithFrames(frames, 0.1f);
    // The start frame must return whether the action is stopped part way or after its end.
    for (bool early : {false, true}) {
        SCOPED_TRACE(early ? "stopped early" : "ran to the end");
        OWSprite* s = sprite();
        OWAnimate* a = OWAnimate::actionWithAnimation(anim);
        a->startWithTarget(s);
        a->update(early ? 0.3f : 1.f);
        EXPECT_NE(shown(s, frames), -1);
        a->stop();
        EXPECT_TRUE(s->isFrameDisplayed(start));
        // The size goes back to the start frame's 32 x 16, not a frame's 16 x 16.
        EXPECT_EQ(s->contentSize(), CGSizeMake(32, 16));
    }
}

TEST_F(AnimateTest, RunsThroughTheActionManagerToTheEnd) {
    OWSprite* s = sprite();
    s->onEnter();
    // The animation's delay is 0, but the given duration of 0.4 spreads the four frames at 0.1
    // each.
    s->runAction(OWAnimate::actionWithDuration(0.4f, OWAnimation::animationWithFrames(frames, 0.f), false));
    OWActionManager* manager = OWActionManager::sharedManager();
    manager->update(0);
    EXPECT_EQ(shown(s, frames), 0);
    // 0.1 s into 0.4 s is t = 0.25, which selects frame 1.
    manager->update(0.1f);
    EXPECT_EQ(shown(s, frames), 1);
    // 0.45 s passes the 0.4 s duration, so the action ends on frame 3 and leaves the manager.
    manager->update(0.35f);
    EXPECT_EQ(shown(s, frames), 3);
    EXPECT_EQ(s->numberOfRunningActions(), 0u);
    s->onExit();
    s->cleanup();
}

TEST_F(AnimateTest, CopySharesTheAnimationAndReversePlaysCopiesBackwards) {
    OWAnimation* anim = OWAnimation::animationWithFrames(frames, 0.5f);
    OWAnimate* a = OWAnimate::actionWithDuration(3.f, anim, false);
    // copy() hands back a new reference, which adopt takes over without adding another.
    OWRef<OWAnimate> copy = OWRef<OWAnimate>::adopt(a->copy());
    EXPECT_EQ(copy->animation(), anim);
    EXPECT_FLOAT_EQ(copy->duration(), 3.f);
    EXPECT_FALSE(copy->restoreOriginalFrame());

    // The reverse keeps the duration and the restore setting but builds new frames in the opposite
    // order.
    OWAnimate* r = a->reverse();
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->duration(), 3.f);
    EXPECT_FALSE(r->restoreOriginalFrame());
    ASSERT_EQ(r->animation()->frames().size(), 4u);
    EXPECT_FLOAT_EQ(r->animation()->delay(), 0.5f);
    for (size_t i = 0; i < 4; ++i) {
        OWSpriteFrame* f = r->animation()->frames()[i].get();
        EXPECT_NE(f, frames[3 - i]);  // copies
        EXPECT_EQ(f->rect(), frames[3 - i]->rect());
    }
    OWSprite* s = sprite();
    r->startWithTarget(s);
    r->update(0.f);
    // At t = 0 the reversed copy shows frames[3]'s rect; shown counts it as frames[3] although the
    // frame objects differ.
    EXPECT_EQ(shown(s, frames), 3);
}

TEST_F(AnimateTest, NothingToDriveChangesNothing) {
    EXPECT_EQ(OWAnimate::actionWithAnimation(nullptr), nullptr);
    // No frames: it runs as a pause.
    OWAnimate* empty = OWAnimate::actionWithDuration(1.f, OWAnimation::animation(), true);
    OWSprite* s = sprite();
    empty->startWithTarget(s);
    empty->update(0.5f);
    empty->stop();
    EXPECT_TRUE(s->isFrameDisplayed(start));
    // A target that is not a sprite.
    OWNode* n = OWNode::node();
    OWAnimate* a = OWAnimate::actionWithAnimation(OWAnimation::animationWithFrames(frames, 0.1f));
    // A plain node cannot show frames; update and stop must simply leave it as it is.
    a->startWithTarget(n);
    a->update(0.5f);
    a->stop();
    // An animation taken away while the action is held.
    OWSprite* s2 = sprite();
    a->startWithTarget(s2);
    // Removing the animation after start leaves update nothing to show and reverse nothing to
    // reverse, yet stop still restores the start frame.
    a->setAnimation(nullptr);
    a->update(0.5f);
    EXPECT_EQ(a->reverse(), nullptr);
    a->stop();
    EXPECT_TRUE(s2->isFrameDisplayed(start));
}

}  // namespace
