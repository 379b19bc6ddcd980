// Scene transitions under a real director and window: the fade's opacity,
// swap and end; the enter, exit and clean-up calls of both scenes; touch
// dispatch off while a transition runs; and every kind run from start to end
// with frames read back from the window, so drawing that never reaches the
// screen is caught.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "EAGLView.h"
#include "OWApplication.h"
#include "OWDirectorIOS.h"
#include "OWLayer.h"
#include "OWRunLoop.h"
#include "OWScene.h"
#include "OWScheduler.h"
#include "OWTouchDispatcher.h"
#include "OWTransition.h"
#include "OWTransitionRendered.h"

namespace {

// Shared by every ColourScene's hooks and cleared by the fixture and the tests. The tests compare
// the exact order of its entries.
std::vector<std::string> gLog;

// A scene filled with one colour that logs its enter, exit and clean-up calls.
class ColourScene : public OWScene {
public:
    // The name is set after init and before the full-screen colour layer is added. Every hook
    // below prefixes its entry with it.
    static ColourScene* make(const std::string& name, owColor4B colour) {
        auto* s = owMake(new ColourScene, [](ColourScene* s) { return s->init(); });
        s->name_ = name;
        s->addChild(OWLayerColor::layerWithColor(colour));
        return s;
    }
    // The entry is logged before calling the base, so it comes ahead of anything the base call
    // sets off in child nodes.
    void onEnter() override { gLog.push_back(name_ + ".enter"); OWScene::onEnter(); }
    void onEnterTransitionDidFinish() override {
        gLog.push_back(name_ + ".didFinish");
        OWScene::onEnterTransitionDidFinish();
    }
    void onExit() override { gLog.push_back(name_ + ".exit"); OWScene::onExit(); }
    void cleanup() override { gLog.push_back(name_ + ".cleanup"); OWScene::cleanup(); }
    void onPreviousSceneGone() override { gLog.push_back(name_ + ".alone"); }
    // The fade asks this at half time. While it returns false, the transition holds on the colour.
    bool isReadyToShow() const override { return ready_; }
    // Logs when the scene is destroyed, which shows the moment its last reference was dropped.
    ~ColourScene() override { gLog.push_back(name_ + ".gone"); }
    std::string name_;
    bool ready_ = true;
};

// The sample grid steps x from 4 by 8 and y from 3 by 6, which gives 8 × 8 = 64 points. A frame of
// the in scene alone therefore counts 64 blue.
constexpr int kW = 64, kH = 48;

struct TransitionTest : ::testing::Test {
    OWAutoreleasePool pool;
    // A fake wall clock starting at 100 s. Only frame() moves it, so each frame's delta is exactly
    // what the test asks for.
    owWallTime now{100, 0};
    OWDirectorIOS* director = nullptr;
    OWRef<EAGLView> view;
    OWRef<ColourScene> a, b;

    void SetUp() override {
        gLog.clear();
        OWApplication::sharedApplication()->reset();
        OWDirector::setDirectorType(kOWDirectorTypeNSTimer);
        director = dynamic_cast<OWDirectorIOS*>(OWDirector::sharedDirector());
        // The director reads time from `now` instead of the system clock.
        director->setWallClock([this](owWallTime& t) { t = now; return true; });
        // Starts the delta from the fake time. Without this, the first frame could measure from
        // some earlier value.
        director->markLastUpdate();
        view = EAGLView::viewWithFrame(CGRectMake(0, 0, kW, kH), kEAGLColorFormatRGBA8, 0, true, nullptr, false, 0);
        ASSERT_TRUE(view);
        director->setOpenGLView(view);
        view->layoutSubviews();
        a = ColourScene::make("A", owColor4B{255, 0, 0, 255});
        b = ColourScene::make("B", owColor4B{0, 0, 255, 255});
        // Runs A and draws one frame so that A has entered. The log is then cleared, so tests see
        // only their own calls.
        director->runWithScene(a);
        frame(0);
        gLog.clear();
    }
    // Stops and releases the director, and resets the run loop and the application. Touch dispatch
    // is turned back on because a transition that never finished leaves it off.
    void TearDown() override {
        if (OWDirector* d = OWDirector::currentDirector()) {
            d->stopAnimation();
            d->release();
        }
        OWRunLoop::mainRunLoop()->reset();
        OWTouchDispatcher::sharedDispatcher()->setDispatchEvents(true);
        OWApplication::sharedApplication()->reset();
        OWAutoreleasePool::drainCurrent();
    }
    // Moves the clock by `seconds` and draws one frame.
    void frame(double seconds) {
        // Works in whole microseconds, rounding the step. For example, {100, 990000} plus 0.016 s
        // gives 101006000 µs, which is {101, 6000}.
        const int64_t us = int64_t(now.seconds) * 1000000 + now.microseconds + int64_t(seconds * 1e6 + 0.5);
        now = owWallTime{int32_t(us / 1000000), int32_t(us % 1000000)};
        director->drawScene();
    }
    // How many of a grid of sample points show red, blue, or the two blended.
    struct Counts { int red = 0, blue = 0, blend = 0; };
    Counts sample() {
        Counts c;
        for (int y = 3; y < kH; y += 6)
            for (int x = 4; x < kW; x += 8) {
                uint8_t px[4] = {};
                glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
                // Strong red with little green and blue counts as red; the next line applies the
                // same test for blue.
                if (px[0] > 160 && px[1] < 80 && px[2] < 80) ++c.red;
                if (px[2] > 160 && px[0] < 80 && px[1] < 80) ++c.blue;
                // Counts any pixel where both red and blue exceed 60, whatever its green, which is
                // how a mix of the two scenes shows.
                if (px[0] > 60 && px[2] > 60) ++c.blend;  // the two mixed in one pixel
            }
        return c;
    }
};

TEST_F(TransitionTest, FadeThroughAColourSwapsAtHalfTimeAndEndsOnTheInScene) {
    OWTransitionFade* fade = OWTransitionFade::transitionWithDuration(1, b, owColor3B{32, 32, 32});
    EXPECT_FALSE(OWTouchDispatcher::sharedDispatcher()->dispatchEvents()) << "off from the moment it is made";
    director->replaceScene(fade);
    // The first frame after replaceScene only makes the switch. The in scene enters, but no action
    // has stepped yet.
    frame(0.01);  // the switch: the transition enters, A keeps running
    EXPECT_EQ(gLog, (std::vector<std::string>{"B.enter"}));
    auto* layer = dynamic_cast<OWLayerColor*>(fade->getChildByTag(OWTransitionFade::kFadeTag));
    ASSERT_NE(layer, nullptr);
    frame(0.016);  // the actions' first step: time 0
    EXPECT_EQ(layer->opacity(), 0);

    // A quarter second into the half-second fade towards the colour gives half of 255.
    frame(0.25);  // 0.25 s
    EXPECT_NEAR(layer->opacity(), 127, 2);
    EXPECT_TRUE(a->visible());
    EXPECT_FALSE(b->visible());
    uint8_t px[4] = {};
    glReadPixels(kW / 2, kH / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    // The grey at half opacity over red gives about (255 + 32) / 2 in red and about 32 / 2 in
    // green.
    EXPECT_NEAR(px[0], (255 + 32) / 2, 4) << "red half covered by the grey";
    EXPECT_NEAR(px[1], 32 / 2, 4);

    frame(0.25);  // 0.5 s: the screens swap and A, hidden for good, is let go
    EXPECT_TRUE(b->visible());
    // A is exited and cleaned up before B is told it is alone. A is no longer the transition's out
    // scene after this.
    EXPECT_EQ(gLog, (std::vector<std::string>{"B.enter", "A.exit", "A.cleanup", "B.alone"}));
    EXPECT_NE(fade->outScene(), a.get());
    frame(0.25);  // 0.75 s
    // A quarter second into the fade away from the colour brings the opacity back to about 127.
    EXPECT_NEAR(layer->opacity(), 127, 2);
    gLog.clear();
    // 1 s: opacity 0 and finish; the timer pass of the same tick asks for the
    // switch, and the frame makes it.
    frame(0.25);
    EXPECT_EQ(layer->opacity(), 0);
    EXPECT_TRUE(OWTouchDispatcher::sharedDispatcher()->dispatchEvents());
    EXPECT_EQ(director->runningScene(), b.get());
    EXPECT_EQ(gLog, (std::vector<std::string>{"B.didFinish"}));
    // At the end the out scene's visibility and position are restored, the colour layer is
    // removed, and all 64 samples show B.
    EXPECT_TRUE(a->visible()) << "the out scene is visible again";
    EXPECT_EQ(a->position(), CGPointZero);
    EXPECT_EQ(fade->getChildByTag(OWTransitionFade::kFadeTag), nullptr);
    EXPECT_EQ(sample().blue, 64);
}

// The fade lets a replaced scene go at half time, so its memory is back
// before the in scene loads; a scene pushed over stays. The colour waits at
// half time for an in scene that is not ready, a few seconds at most.
TEST_F(TransitionTest, FadeLetsTheReplacedSceneGoAtHalfTimeAndWaitsForTheInScene) {
    // readyAfterFrames works as follows: 0 means ready from the start, n > 0 means ready after n
    // held frames, and −1 means never ready.
    struct Case { const char* name; bool push; int readyAfterFrames; };
    const Case cases[] = {
        {"replaced, ready", false, 0},
        {"replaced, ready after 5 frames", false, 5},
        {"replaced, never ready", false, -1},
        {"pushed over, ready", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs C alone first, so that C becomes the scene the fade replaces or covers.
        director->replaceScene(ColourScene::make("C", owColor4B{255, 0, 0, 255}));
        frame(0.016);
        OWRef<ColourScene> in = ColourScene::make("D", owColor4B{0, 0, 255, 255});
        in->ready_ = c.readyAfterFrames == 0;
        OWTransitionFade* fade = OWTransitionFade::transitionWithDuration(1, in, owColor3B{32, 32, 32});
        if (c.push)
            director->pushScene(fade);
        else
            director->replaceScene(fade);
        // Draining the pool leaves C held only by the director and the transition. Letting it go
        // at half time therefore destroys it and logs "C.gone".
        OWAutoreleasePool::drainCurrent();
        frame(0.01);
        frame(0.016);
        gLog.clear();
        frame(0.5);  // half time
        auto* layer = dynamic_cast<OWLayerColor*>(fade->getChildByTag(OWTransitionFade::kFadeTag));
        ASSERT_NE(layer, nullptr);
        if (c.push) {
            EXPECT_EQ(gLog, std::vector<std::string>{}) << "a scene pushed over stays for the pop";
        } else {
            EXPECT_EQ(gLog, (std::vector<std::string>{"C.exit", "C.cleanup", "C.gone", "D.alone"}));
        }
        EXPECT_EQ(fade->isHolding(), !in->ready_);
        int held = 0;
        // The 400-frame cap, about 6.7 s at 60 frames per second, keeps a hold that never ends
        // from looping forever.
        while (fade->isHolding() && held < 400) {
            EXPECT_GE(layer->opacity(), 240) << "the colour stays while the in scene is not ready";
            if (++held == c.readyAfterFrames) in->ready_ = true;
            frame(1.0 / 60);
        }
        if (c.readyAfterFrames > 0) {
            EXPECT_EQ(held, c.readyAfterFrames);
        }
        if (c.readyAfterFrames < 0) {
            // A scene that never becomes ready is waited for only kLongestHold seconds, give or
            // take 0.05 s, about three frames.
            EXPECT_NEAR(held / 60.0, OWTransitionFade::kLongestHold, 0.05);
        }
        gLog.clear();
        // Up to 40 frames, about 0.67 s, for the second half of the fade after the wait.
        for (int i = 0; i < 40 && director->runningScene() != in.get(); ++i) frame(1.0 / 60);
        EXPECT_EQ(director->runningScene(), in.get()) << "the fade ends half a second after the wait";
        // A scene that was pushed over is exited only when the transition ends, so "C.exit" and
        // "D.alone" come after "D.didFinish".
        const std::vector<std::string> end =
            c.push ? std::vector<std::string>{"C.exit", "D.didFinish", "D.alone"} : std::vector<std::string>{"D.didFinish"};
        EXPECT_EQ(gLog, end);
        if (c.push) {
            // Pops back to C so the next case starts from C running.
            director->popScene();
            frame(0.016);
        }
    }
}

TEST_F(TransitionTest, EveryKindRunsToTheInSceneAndShowsItsScenesOnScreen) {
    using Make = std::function<OWTransitionScene*(OWScene*)>;
    struct Case { const char* name; Make make; bool mixes; };
    // Each transition lasts 1 s. Cases marked true for `mixes` must show both scenes in at least
    // one frame on the way.
    const owSeconds d = 1;
    const Case cases[] = {
        {"Fade", [&](OWScene* s) { return OWTransitionFade::transitionWithDuration(d, s); }, false},
        {"RotoZoom", [&](OWScene* s) { return OWTransitionRotoZoom::transitionWithDuration(d, s); }, false},
        {"JumpZoom", [&](OWScene* s) { return OWTransitionJumpZoom::transitionWithDuration(d, s); }, false},
        {"MoveInL", [&](OWScene* s) { return OWTransitionMoveInL::transitionWithDuration(d, s); }, true},
        {"MoveInR", [&](OWScene* s) { return OWTransitionMoveInR::transitionWithDuration(d, s); }, true},
        {"MoveInT", [&](OWScene* s) { return OWTransitionMoveInT::transitionWithDuration(d, s); }, true},
        {"MoveInB", [&](OWScene* s) { return OWTransitionMoveInB::transitionWithDuration(d, s); }, true},
        {"SlideInL", [&](OWScene* s) { return OWTransitionSlideInL::transitionWithDuration(d, s); }, true},
        {"SlideInR", [&](OWScene* s) { return OWTransitionSlideInR::transitionWithDuration(d, s); }, true},
        {"SlideInT", [&](OWScene* s) { return OWTransitionSlideInT::transitionWithDuration(d, s); }, true},
        {"SlideInB", [&](OWScene* s) { return OWTransitionSlideInB::transitionWithDuration(d, s); }, true},
        {"ShrinkGrow", [&](OWScene* s) { return OWTransitionShrinkGrow::transitionWithDuration(d, s); }, true},
        {"FlipX", [&](OWScene* s) { return OWTransitionFlipX::transitionWithDuration(d, s, 1); }, false},
        {"FlipY", [&](OWScene* s) { return OWTransitionFlipY::transitionWithDuration(d, s, 0); }, false},
        {"FlipAngular", [&](OWScene* s) { return OWTransitionFlipAngular::transitionWithDuration(d, s, 1); }, false},
        {"ZoomFlipX", [&](OWScene* s) { return OWTransitionZoomFlipX::transitionWithDuration(d, s, 0); }, false},
        {"ZoomFlipY", [&](OWScene* s) { return OWTransitionZoomFlipY::transitionWithDuration(d, s, 1); }, false},
        {"ZoomFlipAngular",
         [&](OWScene* s) { return OWTransitionZoomFlipAngular::transitionWithDuration(d, s, 0); }, false},
        {"CrossFade", [&](OWScene* s) { return OWTransitionCrossFade::transitionWithDuration(d, s); }, true},
        {"TurnOffTiles", [&](OWScene* s) { return OWTransitionTurnOffTiles::transitionWithDuration(d, s); }, true},
        {"SplitCols", [&](OWScene* s) { return OWTransitionSplitCols::transitionWithDuration(d, s); }, false},
        {"SplitRows", [&](OWScene* s) { return OWTransitionSplitRows::transitionWithDuration(d, s); }, false},
        {"FadeTR", [&](OWScene* s) { return OWTransitionFadeTR::transitionWithDuration(d, s); }, true},
        {"FadeBL", [&](OWScene* s) { return OWTransitionFadeBL::transitionWithDuration(d, s); }, true},
        {"FadeUp", [&](OWScene* s) { return OWTransitionFadeUp::transitionWithDuration(d, s); }, true},
        {"FadeDown", [&](OWScene* s) { return OWTransitionFadeDown::transitionWithDuration(d, s); }, true},
        {"PageTurn", [&](OWScene* s) { return OWTransitionPageTurn::transitionWithDuration(d, s, false); }, true},
        {"PageTurnBack", [&](OWScene* s) { return OWTransitionPageTurn::transitionWithDuration(d, s, true); }, true},
        {"RadialCCW", [&](OWScene* s) { return OWTransitionRadialCCW::transitionWithDuration(d, s); }, true},
        {"RadialCW", [&](OWScene* s) { return OWTransitionRadialCW::transitionWithDuration(d, s); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from A running alone.
        OWRef<ColourScene> from = ColourScene::make("A", owColor4B{255, 0, 0, 255});
        OWRef<ColourScene> to = ColourScene::make("B", owColor4B{0, 0, 255, 255});
        director->replaceScene(from);
        frame(0.016);
        OWTransitionScene* t = c.make(to);
        ASSERT_NE(t, nullptr);
        director->replaceScene(t);
        gLog.clear();
        // A tiny step makes the switch, so the first sample shows the out scene before the
        // transition has moved it.
        frame(0.001);
        EXPECT_EQ(director->runningScene(), t);
        const Counts first = sample();
        EXPECT_GT(first.red, 30) << "the out scene shows at the start";
        bool both = false;
        int frames = 0;
        // Frames of 0.0625 s mean 16 frames cover the 1-second duration. The 40-frame cap stops a
        // transition that never ends.
        while (director->runningScene() == t && frames < 40) {
            frame(0.0625);
            const Counts n = sample();
            both = both || (n.red > 0 && n.blue > 0) || n.blend > 0;
            ++frames;
        }
        EXPECT_EQ(director->runningScene(), to.get());
        EXPECT_GE(frames, 16) << "ran for its whole duration";
        if (c.mixes) {
            EXPECT_TRUE(both) << "a frame on the way shows both scenes";
        }
        // One more frame, so the sample shows the in scene drawn on its own.
        frame(0.016);
        const Counts last = sample();
        EXPECT_EQ(last.blue, 64) << "the in scene alone at the end";
        EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "B.enter"), 1);
        EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "B.didFinish"), 1);
        EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "A.exit"), 1);
        EXPECT_TRUE(OWTouchDispatcher::sharedDispatcher()->dispatchEvents());
        // The in scene may have no grid. If it has one, the grid must be inactive once the
        // transition is over.
        EXPECT_EQ(to->grid() ? to->grid()->active() : false, false);
    }
}

}  // namespace
