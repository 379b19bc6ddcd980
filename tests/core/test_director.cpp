// The director: driver selection, the time step under an injected clock, the
// scene stack and the enter/exit calls it makes, the purges at the end,
// orientation and content scale, the frame, and the drivers on the run loop.
#include <gtest/gtest.h>

#include <algorithm>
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

namespace {

// Shared record of every logged call, as "name.call". SetUp clears it, and the tests clear it
// again just before the step they check, so each EXPECT_EQ sees only the calls made by that step.
std::vector<std::string> gLog;

// Logs each lifecycle call and then forwards it to OWScene, so the base behaviour still runs. The
// exception is update, which only logs; it lets the tests see scheduler ticks in the order they
// happen.
class LoggingScene : public OWScene {
public:
    explicit LoggingScene(std::string name) : name_(std::move(name)) {}
    // Tests hold the result in an OWRef. After the pool is drained, they expect a retain count of
    // 1, meaning only that OWRef still holds the scene.
    static LoggingScene* make(const std::string& name) {
        return owMake(new LoggingScene(name), [](LoggingScene* s) { return s->init(); });
    }
    void onEnter() override { gLog.push_back(name_ + ".enter"); OWScene::onEnter(); }
    void onEnterTransitionDidFinish() override { gLog.push_back(name_ + ".didFinish"); OWScene::onEnterTransitionDidFinish(); }
    void onExit() override { gLog.push_back(name_ + ".exit"); OWScene::onExit(); }
    void cleanup() override { gLog.push_back(name_ + ".cleanup"); OWScene::cleanup(); }
    void visit() override { gLog.push_back(name_ + ".visit"); OWScene::visit(); }
    // The base update is not called, and "tick" is logged only when the scheduler has this scene
    // as an update target.
    void update(owSeconds) override { gLog.push_back(name_ + ".tick"); }
    std::string name_;
};

// Scenes whose name starts with "T" stand for transitions.
bool isTransition(OWScene* s) {
    // Returns false for any scene that is not a LoggingScene, and for an empty name. So only
    // scenes made with make("T...") count as transitions through this hook.
    auto* l = dynamic_cast<LoggingScene*>(s);
    return l && !l->name_.empty() && l->name_[0] == 'T';
}

// Stands in for the wall clock. It starts at 100 s 0 µs. Clearing ok makes the director's clock
// callback report a failed reading.
struct FakeClock {
    owWallTime now{100, 0};
    bool ok = true;
    void set(int32_t s, int32_t us) { now = owWallTime{s, us}; }
};

class DirectorTest : public ::testing::Test {
protected:
    // The transition hook is installed before any director exists, so every director made in the
    // test sees it.
    void SetUp() override {
        gLog.clear();
        OWDirector::purgeHooks().isTransitionScene = isTransition;
        OWApplication::sharedApplication()->reset();
    }
    // The animation is stopped before the release so no driver calls into a director that is going
    // away. The assertion then checks that the release cleared the single current director.
    // Everything reset after it is process-wide and would otherwise carry over into the next test.
    void TearDown() override {
        if (OWDirector* d = OWDirector::currentDirector()) {
            d->stopAnimation();
            d->release();
        }
        ASSERT_EQ(OWDirector::currentDirector(), nullptr);
        OWRunLoop::mainRunLoop()->reset();
        OWRunLoop::mainRunLoop()->setClock(nullptr);
        OWDirector::purgeHooks() = OWDirector::PurgeHooks{};
        owContentScaleFactor = 1.0f;
        OWDirectorDisplayLink::setDisplayLinkAvailable(true);
        OWApplication::sharedApplication()->reset();
        OWAutoreleasePool::drainCurrent();
    }
    // A director of the given type on a clock the test moves.
    OWDirectorIOS* makeDirector(int32_t type = kOWDirectorTypeNSTimer) {
        // Only takes effect if no director exists yet; sharedDirector then builds the class for
        // that type.
        OWDirector::setDirectorType(type);
        auto* d = dynamic_cast<OWDirectorIOS*>(OWDirector::sharedDirector());
        // Captures this, so every reading the director takes is clock.now, and a reading fails
        // whenever clock.ok is false.
        d->setWallClock([this](owWallTime& t) { t = clock.now; return clock.ok; });
        // Makes the current clock.now the base for the first calculateDeltaTime.
        d->markLastUpdate();
        return d;
    }
    EAGLView* makeView(CGSize size) {
        // The view's frame is anchored at the origin with the given size, in points.
        EAGLView* v = EAGLView::viewWithFrame(CGRect{CGPointZero, size}, kEAGLColorFormatRGBA8, 0, true, nullptr,
                                              false, 0);
        return v;
    }
    // The per-test pool collects the autoreleased objects the tests make. The tests drain it
    // before checking retain counts.
    OWAutoreleasePool pool;
    FakeClock clock;
};

TEST_F(DirectorTest, DriverTypeDecidesTheClassOnce) {
    struct Case {
        std::vector<int32_t> types;
        bool lastAnswer;
        const char* made;  // nullptr: nothing made
    };
    // Each case calls setDirectorType once for every listed type, in order; only the answer to the
    // last call is compared.
    const Case cases[] = {
        {{}, true, "OWDirectorTimer"},  // plain sharedDirector()
        {{0}, true, "OWDirectorTimer"},
        {{1}, true, "OWDirectorFast"},
        {{2}, true, "OWDirectorFastThreaded"},
        {{3}, true, "OWDirectorDisplayLink"},
        {{3, 0}, true, "OWDirectorDisplayLink"},  // the second call only answers the existing one
        {{7}, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.made ? c.made : "none");
        // Starts true, so a case with no setDirectorType call compares against true.
        bool answer = true;
        for (int32_t t : c.types) answer = OWDirector::setDirectorType(t);
        EXPECT_EQ(answer, c.lastAnswer);
        // With no type asked for, sharedDirector alone builds the default class, OWDirectorTimer.
        if (c.types.empty()) OWDirector::sharedDirector();
        OWDirector* d = OWDirector::currentDirector();
        if (!c.made) {
            EXPECT_EQ(d, nullptr);
            continue;
        }
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->className(), c.made);
        EXPECT_EQ(OWDirector::sharedDirector(), d);
        // The release ends this director, so the next case starts with currentDirector() being
        // nullptr and can build a new class.
        d->release();
    }
    // With the display link unavailable, asking for it answers false and builds no director.
    OWDirectorDisplayLink::setDisplayLinkAvailable(false);
    EXPECT_FALSE(OWDirector::setDirectorType(kOWDirectorTypeDisplayLink));
    EXPECT_EQ(OWDirector::currentDirector(), nullptr);
}

TEST_F(DirectorTest, TimeStepRules) {
    OWDirectorIOS* d = makeDirector();
    clock.set(100, 0);
    // The base reading is 100.000000. The first step gives 100.016667 − 100.000000 = 0.016667 s.
    d->markLastUpdate();
    struct Step {
        int32_t s, us;
        bool clockOk;
        enum { None, ZeroNext, Pause, Resume } before;
        float dt;
    };
    // Worked steps: 101.000100 − 100.016667 = 0.983433; 101.000050 is earlier than that, so the
    // step is 0. Then 101.001050 − 101.000050 = 0.001, showing the backwards reading became the
    // base. Later, 105.0 − 101.010 = 3.99 while paused.
    const Step steps[] = {
        {100, 16667, true, Step::None, 0.016667f},
        {101, 100, true, Step::None, 0.983433f},      // across a second: microseconds go negative
        {101, 50, true, Step::None, 0.0f},            // the clock went backwards: no negative step
        {101, 1050, true, Step::None, 0.001f},        // ...and counts from the backwards reading
        {200, 0, false, Step::None, 0.0f},            // unreadable: 0, last reading kept
        {101, 3050, true, Step::None, 0.002f},
        {101, 9000, true, Step::ZeroNext, 0.0f},      // one zero step after a time change
        {101, 10000, true, Step::None, 0.001f},       // ...only one
        {105, 0, true, Step::Pause, 3.99f},           // paused frames still measure time
        {107, 0, true, Step::None, 2.0f},
        {109, 500000, true, Step::Resume, 0.5f},      // resumed at 109.0: counts from the resume
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(std::to_string(st.s) + "." + std::to_string(st.us));
        // The flags are applied before the clock moves, so they act on the very next
        // calculateDeltaTime.
        if (st.before == Step::ZeroNext) d->setNextDeltaTimeZero(true);
        if (st.before == Step::Pause) d->pause();
        // The clock is set to 109.0 before resume so that resume takes 109.0 as its last update.
        // The following 109.5 reading then gives 0.5, not the 2.5 since 107.0.
        if (st.before == Step::Resume) {
            clock.set(109, 0);
            d->resume();
            EXPECT_EQ(d->dt(), 0.0f);
        }
        clock.set(st.s, st.us);
        clock.ok = st.clockOk;
        d->calculateDeltaTime();
        // A 1e-4 tolerance absorbs float rounding of the microsecond arithmetic. The next check
        // holds for every step, including the backwards and failed readings.
        EXPECT_NEAR(d->dt(), st.dt, 1e-4);
        EXPECT_GE(d->dt(), 0.0f);
    }
}

TEST_F(DirectorTest, PauseKeepsTheIntervalFromBeforeTheFirstPause) {
    OWDirectorIOS* d = makeDirector(kOWDirectorTypeDisplayLink);
    auto* link = dynamic_cast<OWDirectorDisplayLink*>(d);
    // Setting the interval on a stopped link records it but neither creates a run-loop timer nor
    // sets a frame interval.
    d->setAnimationInterval(1.0 / 60);
    EXPECT_EQ(link->frameInterval(), 0) << "a stopped link starts nothing";
    EXPECT_EQ(OWRunLoop::mainRunLoop()->timerCount(), 0u);

    d->resume();  // not paused: nothing changes
    EXPECT_FALSE(d->isPaused());
    d->startAnimation();
    // An interval of 1/60 s maps to a frame interval of 1.
    EXPECT_EQ(link->frameInterval(), 1);
    d->pause();
    // The second pause must not overwrite the interval saved by the first one, otherwise resume
    // would restore the paused value.
    d->pause();
    EXPECT_TRUE(d->isPaused());
    // While paused the link runs at a frame interval of 15; it is restarted in place, so the run
    // loop still counts one timer.
    EXPECT_EQ(link->frameInterval(), 15);
    EXPECT_EQ(OWRunLoop::mainRunLoop()->timerCount(), 1u) << "restarting the link leaves one link";
    d->resume();
    EXPECT_EQ(link->frameInterval(), 1);
    // The interval from before the first pause is restored exactly.
    EXPECT_DOUBLE_EQ(d->animationInterval(), 1.0 / 60);
    d->stopAnimation();
    EXPECT_EQ(OWRunLoop::mainRunLoop()->timerCount(), 0u);
}

TEST_F(DirectorTest, SceneStackSwitchesAtTheNextFrameWithEnterAndExit) {
    OWDirectorIOS* d = makeDirector();
    OWRef<LoggingScene> a = LoggingScene::make("A"), b = LoggingScene::make("B"), c = LoggingScene::make("C");
    struct Step {
        std::function<void()> act;
        std::vector<std::string> log;  // from the switch at the next frame
        LoggingScene* running;
        std::size_t depth;
    };
    // Push exits A without cleaning it up, since A stays on the stack. Pop exits and cleans up B,
    // then re-enters A. Replace exits and cleans up A. The depth changes at once, but the calls
    // only come at setNextScene.
    const Step steps[] = {
        {[&] { d->runWithScene(a); }, {"A.enter", "A.didFinish"}, a.get(), 1},
        {[&] { d->pushScene(b); }, {"A.exit", "B.enter", "B.didFinish"}, b.get(), 2},
        {[&] { d->popScene(); }, {"B.exit", "B.cleanup", "A.enter", "A.didFinish"}, a.get(), 1},
        {[&] { d->replaceScene(c); }, {"A.exit", "A.cleanup", "C.enter", "C.didFinish"}, c.get(), 1},
    };
    for (const Step& st : steps) {
        st.act();
        EXPECT_EQ(d->sceneStackCount(), st.depth);
        // Cleared after the act, so the log holds only the calls made by the switch itself.
        gLog.clear();
        d->setNextScene();
        EXPECT_EQ(gLog, st.log);
        EXPECT_EQ(d->runningScene(), st.running);
    }
    // Popping the last scene ends the director.
    gLog.clear();
    // Popping the last scene acts at once, with no setNextScene: it exits and cleans up C and
    // empties the stack.
    d->popScene();
    EXPECT_EQ(gLog, (std::vector<std::string>{"C.exit", "C.cleanup"}));
    EXPECT_EQ(d->runningScene(), nullptr);
    EXPECT_EQ(d->sceneStackCount(), 0u);
    // Guards: popping nothing does nothing, nil scenes are refused.
    d->popScene();
    EXPECT_THROW(d->pushScene(nullptr), ow::Exception);
    EXPECT_THROW(d->replaceScene(nullptr), ow::Exception);
    // After the drain, a count of 1 means neither the director nor the pool still holds A or C;
    // only the test's OWRef does.
    OWAutoreleasePool::drainCurrent();
    EXPECT_EQ(a->retainCount(), 1u);
    EXPECT_EQ(c->retainCount(), 1u);
}

TEST_F(DirectorTest, TransitionScenesTakeOverEnterAndExit) {
    OWDirectorIOS* d = makeDirector();
    OWRef<LoggingScene> a = LoggingScene::make("A"), t = LoggingScene::make("T"), b = LoggingScene::make("B");
    // A is pushed and switched in first, so the replace below has a running scene to hand over
    // from.
    d->pushScene(a);
    d->setNextScene();
    gLog.clear();
    // Because T passes isTransition, the director leaves A's exit to the transition: only T's
    // calls appear.
    d->replaceScene(t);
    d->setNextScene();
    EXPECT_EQ(gLog, (std::vector<std::string>{"T.enter", "T.didFinish"})) << "A gets no exit from the director";
    gLog.clear();
    // Replacing the transition cleans up T, but B's enter is left to the transition, so the
    // director calls nothing on B.
    d->replaceScene(b);
    d->setNextScene();
    EXPECT_EQ(gLog, (std::vector<std::string>{"T.exit", "T.cleanup"})) << "B gets no enter from the director";
}

// A scene change asked for while a fade runs (from a key, a timer, the
// network) waits for the fade to hand over, and then the last one asked for
// is made: its scene is entered, the scenes passed through are entered and
// left in balance (or never touched), and touches are on at the end. The
// director may be paused under the fade (the window lost focus) when it is
// asked for.
TEST_F(DirectorTest, AChangeAskedForDuringAFadeIsMadeWhenTheFadeEnds) {
    // The kinds of change the test can ask for while A's fade to B runs.
    enum Ask { FadeToC, PlainC, FadeToCThenD, FadeToCThenPlainD, PushFadeToC, Pop };
    struct Case {
        const char* name;
        double askAt;  // seconds into A's 1 s fade to B (past 1: B is on its own)
        bool paused;   // the director paused while it is asked (and a while after)
        Ask ask;
        const char* last;  // the running scene at the end
        std::size_t depth;
        int bCleanups;  // B, the first fade's scene: entered and left once, cleaned up when replaced
        bool secondFade;  // the change asked for runs as a fade of its own after the first
    };
    const Case cases[] = {
        {"paused under the first fade", 0.25, true, FadeToC, "C", 2, 1, true},
        {"asked at 0.25 s", 0.25, false, FadeToC, "C", 2, 1, true},
        {"asked at 0.75 s", 0.75, false, FadeToC, "C", 2, 1, true},
        {"a scene without a fade", 0.5, false, PlainC, "C", 2, 1, false},
        {"two asked: the last wins", 0.25, false, FadeToCThenD, "D", 2, 1, true},
        {"a fade then a scene without one, held together", 0.5, false, FadeToCThenPlainD, "D", 2, 1, false},
        {"a fade then a scene without one in one frame, after the fade", 1.5, false, FadeToCThenPlainD, "D", 2, 1,
         false},
        {"a fade pushed", 0.25, false, PushFadeToC, "C", 3, 0, true},
        {"a pop", 0.75, false, Pop, "Z", 1, 1, false},
    };
    OWDirectorIOS* d = makeDirector();
    OWRef<EAGLView> view = makeView(CGSizeMake(32, 32));
    ASSERT_TRUE(view);
    d->setOpenGLView(view);
    view->layoutSubviews();
    OWTouchDispatcher* touches = OWTouchDispatcher::sharedDispatcher();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Microseconds since the epoch of the fake clock, in 64 bits so that seconds × 10^6 has
        // room as the test advances time.
        int64_t us = int64_t(clock.now.seconds) * 1000000 + clock.now.microseconds;
        // Each frame moves the clock 16667 µs, about 1/60 s, e.g. 100.000000 to 100.016667, and
        // then draws.
        auto frame = [&] {
            us += 16667;
            clock.set(int32_t(us / 1000000), int32_t(us % 1000000));
            d->drawScene();
        };
        // Z under A on the stack: a pop has somewhere to go back to.
        OWRef<LoggingScene> z = LoggingScene::make("Z"), a = LoggingScene::make("A"), b = LoggingScene::make("B"),
                            cScene = LoggingScene::make("C"), dScene = LoggingScene::make("D");
        // In the first case this makes Z the only scene. Later cases start from Z alone, left by
        // the pops at the end of the previous case, and swap it for a new Z.
        d->replaceScene(z);
        frame();
        d->pushScene(a);
        frame();
        gLog.clear();
        // A one-second fade from A to B, in a grey colour. It starts running at the next frame.
        d->replaceScene(OWTransitionFade::transitionWithDuration(1, b, owColor3B{32, 32, 32}));
        frame();
        // Held so the loop below can tell frames of this first fade from frames of any fade that
        // follows it.
        const OWRef<OWScene> firstFade = d->runningScene();
        ASSERT_NE(dynamic_cast<OWTransitionFade*>(firstFade.get()), nullptr);
        // askAt × 60 frames of 16667 µs: 0.25 gives 15 frames and 0.75 gives 45. 1.5 gives 90
        // frames, past the 1 s fade, so B is running alone when the change is asked.
        for (int i = 0; i < int(c.askAt * 60); ++i) frame();
        if (c.paused) d->pause();
        switch (c.ask) {
            case FadeToC: d->replaceScene(OWTransitionFade::transitionWithDuration(1, cScene, owColor3B{32, 32, 32})); break;
            case PlainC: d->replaceScene(cScene); break;
            // One frame between the two asks, so the fade to C is queued and then overtaken by the
            // fade to D.
            case FadeToCThenD:
                d->replaceScene(OWTransitionFade::transitionWithDuration(1, cScene, owColor3B{32, 32, 32}));
                frame();
                d->replaceScene(OWTransitionFade::transitionWithDuration(1, dScene, owColor3B{32, 32, 32}));
                break;
            case FadeToCThenPlainD:
                // Both asks come before any frame; D, asked last, must win.
                d->replaceScene(OWTransitionFade::transitionWithDuration(1, cScene, owColor3B{32, 32, 32}));
                d->replaceScene(dScene);
                break;
            case PushFadeToC: d->pushScene(OWTransitionFade::transitionWithDuration(1, cScene, owColor3B{32, 32, 32})); break;
            case Pop: d->popScene(); break;
        }
        // Drains so that objects held only by the pool are gone before the checks, leaving the
        // director's own references.
        OWAutoreleasePool::drainCurrent();
        // Checked in every case, including the one asked at 1.5 s, where the first fade is over
        // but the asked change has not been drawn yet.
        EXPECT_FALSE(touches->dispatchEvents()) << "no touches while the fade runs";
        if (c.paused) {
            // 120 frames is about 2 s, longer than the 1 s fade, so a fade still running shows it
            // waits for the resume.
            for (int i = 0; i < 120; ++i) frame();
            EXPECT_NE(dynamic_cast<OWTransitionFade*>(d->runningScene()), nullptr) << "paused: the fade waits";
            d->resume();
        }
        // A fade that follows the first keeps touches off while it runs.
        int secondFadeFrames = 0, secondFadeFramesWithTouches = 0;
        // Runs at most 240 frames, about 4 s, and stops at the first frame whose running scene is
        // not a transition.
        for (int i = 0; i < 240 && dynamic_cast<OWTransitionScene*>(d->runningScene()); ++i) {
            if (d->runningScene() != firstFade.get()) {
                ++secondFadeFrames;
                if (touches->dispatchEvents()) ++secondFadeFramesWithTouches;
            }
            frame();
        }
        // A fade after the first is seen only when the asked change was a fade and was not
        // absorbed into a plain scene change.
        EXPECT_EQ(secondFadeFrames > 0, c.secondFade);
        EXPECT_EQ(secondFadeFramesWithTouches, 0) << "of " << secondFadeFrames << " frames of the second fade";
        // One more frame after the last transition, so the switch to the final scene is made and
        // that scene is drawn.
        frame();
        ASSERT_NE(d->runningScene(), nullptr);
        EXPECT_EQ(static_cast<LoggingScene*>(d->runningScene())->name_, c.last);
        EXPECT_EQ(d->sceneStackCount(), c.depth);
        EXPECT_TRUE(touches->dispatchEvents()) << "the last screen takes touches";
        // Counts how often a call appears in the log since the clear before the first fade.
        auto count = [](const std::string& call) { return std::count(gLog.begin(), gLog.end(), call); };
        const std::string last = c.last;
        EXPECT_EQ(count(last + ".enter"), 1);
        EXPECT_EQ(count(last + ".didFinish"), 1);
        EXPECT_EQ(count(last + ".exit"), 0);
        // A is left once, whichever object calls it; the director does not, as the transition test
        // shows.
        EXPECT_EQ(count("A.exit"), 1);
        EXPECT_EQ(count("A.cleanup"), 1);
        EXPECT_EQ(count("B.enter"), 1);
        EXPECT_EQ(count("B.didFinish"), 1);
        EXPECT_EQ(count("B.exit"), 1) << "the first fade's scene is left for the last one";
        // For the pushed fade, B stays on the stack under C (depth 3), so it is left but not
        // cleaned up.
        EXPECT_EQ(count("B.cleanup"), c.bCleanups);
        if (c.ask == FadeToCThenD || c.ask == FadeToCThenPlainD) {
            EXPECT_EQ(count("C.enter") + count("C.exit") + count("C.cleanup"), 0) << "the one overtaken never runs";
        }
        EXPECT_GT(count(last + ".visit"), 0) << "drawn";
        // Back to Z alone for the next case.
        while (d->sceneStackCount() > 1) {
            d->popScene();
            frame();
        }
    }
}

TEST_F(DirectorTest, EndExitsTheSceneAndPurgesInOrder) {
    OWDirectorIOS* d = makeDirector();
    std::vector<std::string> purges;
    auto& h = OWDirector::purgeHooks();
    // These hooks replace the cache purges with recorders, so both the set and the order of the
    // purges can be compared.
    h.purgeBMFontConfigurations = [&] { purges.push_back("fonts"); };
    h.purgeAnimationCache = [&] { purges.push_back("animations"); };
    h.purgeSpriteFrameCache = [&] { purges.push_back("frames"); };
    h.purgeTextureCache = [&] { purges.push_back("textures"); };
    h.removeUnusedTextures = [&] { purges.push_back("unused"); };

    OWRef<LoggingScene> a = LoggingScene::make("A"), b = LoggingScene::make("B");
    OWRef<LoggingScene> target = LoggingScene::make("X");
    // Scheduling retains the target; the count must fall back to 1 once end purges the scheduler.
    OWScheduler::sharedScheduler()->scheduleUpdateForTarget(target, 0, false);
    EXPECT_GT(target->retainCount(), 1u);
    d->runWithScene(a);
    d->setNextScene();
    // B is pushed but never switched in, since no setNextScene follows, so end calls nothing on
    // it. The director still has to drop its reference to B.
    d->pushScene(b);
    gLog.clear();
    d->end();
    EXPECT_EQ(gLog, (std::vector<std::string>{"A.exit", "A.cleanup"}));
    OWAutoreleasePool::drainCurrent();
    // The end path runs four purges in this order and never calls removeUnusedTextures.
    EXPECT_EQ(purges, (std::vector<std::string>{"fonts", "animations", "frames", "textures"}));
    EXPECT_EQ(target->retainCount(), 1u) << "the scheduler was purged";
    EXPECT_EQ(d->sceneStackCount(), 0u);
    EXPECT_EQ(b->retainCount(), 1u);
    EXPECT_EQ(OWDirector::sharedDirector(), d) << "the director outlives its end";

    purges.clear();
    // The lighter purge: fonts, then only the unused textures.
    d->purgeCachedData();
    EXPECT_EQ(purges, (std::vector<std::string>{"fonts", "unused"}));
}

// Pops the director's scene from its update, ending the director mid-frame.
class PoppingScene : public LoggingScene {
public:
    using LoggingScene::LoggingScene;
    // Popping the last scene from inside update ends the director while the scheduler is ticking.
    void update(owSeconds) override { OWDirector::sharedDirector()->popScene(); }
};

TEST_F(DirectorTest, EndingInsideAFrameFinishesTheFrameSafely) {
    OWDirectorIOS* d = makeDirector();
    OWRef<EAGLView> view = makeView(CGSizeMake(16, 16));
    ASSERT_TRUE(view);
    d->setOpenGLView(view);
    // Built with new rather than make, so init is called and checked here.
    OWRef<PoppingScene> scene = OWRef<PoppingScene>::adopt(new PoppingScene("P"));
    ASSERT_TRUE(scene->init());
    d->runWithScene(scene);
    d->drawScene();  // enters P
    // Scheduled after the first frame has entered P, so the pop happens in the tick of the next
    // drawScene.
    OWScheduler::sharedScheduler()->scheduleUpdateForTarget(scene, 0, false);
    gLog.clear();
    d->drawScene();  // P's update pops the last scene: the director ends within the tick
    EXPECT_EQ(gLog, (std::vector<std::string>{"P.exit", "P.cleanup"}));
    EXPECT_EQ(d->runningScene(), nullptr);
    // Ending also detaches the view.
    EXPECT_EQ(d->openGLView(), nullptr);
    OWAutoreleasePool::drainCurrent();
    EXPECT_EQ(scene->retainCount(), 1u) << "the purged scheduler let go of the scene";
}

TEST_F(DirectorTest, OrientationSizesAndPointConversion) {
    OWDirectorIOS* d = makeDirector();
    OWRef<EAGLView> view = makeView(CGSizeMake(320, 480));
    ASSERT_TRUE(view);
    d->setOpenGLView(view);
    // The main screen's scale decides whether the double-density content scale can be turned on.
    OWApplication::sharedApplication()->setMainScreenScale(1.0f);
    EXPECT_FALSE(d->enableRetinaDisplay(true)) << "a screen of scale 1 has no double density";
    EXPECT_EQ(d->contentScaleFactor(), 1.0f);
    OWApplication::sharedApplication()->setMainScreenScale(2.0f);
    EXPECT_TRUE(d->enableRetinaDisplay(true));
    EXPECT_EQ(owContentScaleFactor, 2.0f);
    view->layoutSubviews();
    // Laid out at scale 2, the 320 × 480 point view gets a 640 × 960 pixel surface.
    EXPECT_EQ(view->surfaceSize(), CGSizeMake(640, 960));

    struct Case {
        int32_t orientation;
        CGSize winSize;
        CGPoint toGL;   // of (10, 20.5)
        CGPoint toUI;   // of (10, 20.5)
        CGPoint toTouchGL;  // of (10, 20.5), in the 485 x 655 area of a stage picture
    };
    // Worked numbers for (10, 20.5). Case 1: GL y = 480 − 20.5 = 459.5, touch y = 655 − 20.5 =
    // 634.5. Case 2: x = 320 − 10 = 310, touch x = 485 − 10 = 475. Case 3 swaps x and y. Case 4
    // gives (480 − 20.5, 320 − 10). An unknown value, 9, gives zeros and keeps the portrait size.
    const Case cases[] = {
        {1, {320, 480}, {10, 459.5f}, {10, 459}, {10, 634.5f}},
        {2, {320, 480}, {310, 20.5f}, {310, 20.5f}, {475, 20.5f}},
        {3, {480, 320}, {20.5f, 10}, {20.5f, 10}, {20.5f, 10}},
        {4, {480, 320}, {459.5f, 310}, {299.5f, 470}, {634.5f, 475}},
        {9, {320, 480}, {0, 0}, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        d->setDeviceOrientation(c.orientation);
        EXPECT_EQ(d->winSize(), c.winSize);
        // Pixel sizes are the point sizes times the content scale of 2; the display size keeps the
        // surface's 640 × 960 whatever the orientation.
        EXPECT_EQ(d->winSizeInPixels(), CGSizeMake(c.winSize.width * 2, c.winSize.height * 2));
        EXPECT_EQ(d->displaySizeInPixels(), CGSizeMake(640, 960));
        EXPECT_EQ(d->convertToGL(CGPointMake(10, 20.5f)), c.toGL);
        EXPECT_EQ(d->convertToUI(CGPointMake(10, 20.5f)), c.toUI);
        EXPECT_EQ(d->convertToTouchGL(CGPointMake(10, 20.5f)), c.toTouchGL);
    }
    // Orientation 9 is ignored, so the status bar keeps 4, the last orientation set before it.
    EXPECT_EQ(OWApplication::sharedApplication()->statusBarOrientation(), 4) << "unknown orientations leave it";
    d->setDeviceOrientation(3);
    // The orientation is set back to 3, where points swap x and y: (10, 20) becomes (20, 10).
    EXPECT_EQ(d->convertToGL(CGPointMake(10, 20)), CGPointMake(20, 10));
}

TEST_F(DirectorTest, ProjectionKinds) {
    OWDirectorIOS* d = makeDirector();
    OWRef<EAGLView> view = makeView(CGSizeMake(200, 100));
    ASSERT_TRUE(view);
    d->setOpenGLView(view);
    GLfloat m[16];
    // The 2D projection maps the view's width and height to a span of 2, so the scale terms are
    // 2/200 = 0.01 and 2/100 = 0.02.
    d->setProjection(kOWDirectorProjection2D);
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    EXPECT_NEAR(m[0], 2.0f / 200, 1e-6);
    EXPECT_NEAR(m[5], 2.0f / 100, 1e-6);

    // In 3D, the model-view matrix moves the eye to the view's centre, which puts −100 (half of
    // the 200 width) in the x translation and −getZEye in z.
    d->setProjection(kOWDirectorProjection3D);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_NEAR(m[14], -d->getZEye(), 1e-3) << "the eye sits getZEye above the centre";
    EXPECT_NEAR(m[12], -100, 1e-3);

    GLfloat before[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    // Without a delegate, a custom projection changes nothing, so the model-view matrix must match
    // the one read just before.
    d->setProjection(kOWDirectorProjectionCustom);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_EQ(d->projection(), kOWDirectorProjectionCustom);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], before[i]) << "no delegate: nothing set up";
}

// A node drawing a block of colour with the scissor test, to read back.
class PaintNode : public OWNode {
public:
    // Clears only the 8 × 8 pixel corner at the origin to green, then turns the scissor test off.
    void draw() override {
        gLog.push_back("note.draw");
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 8, 8);
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        // Restores the black clear colour so later clears in the frame don't paint green.
        glClearColor(0, 0, 0, 1);
    }
};

TEST_F(DirectorTest, FrameTicksSwitchesDrawsAndPresents) {
    OWDirectorIOS* d = makeDirector();
    OWRef<EAGLView> view = makeView(CGSizeMake(32, 32));
    ASSERT_TRUE(view);
    d->setOpenGLView(view);
    view->layoutSubviews();
    OWRef<LoggingScene> a = LoggingScene::make("A");
    // Scheduled before the scene runs, so in the first frame the tick comes before the switch.
    // That gives A.tick before A.enter.
    OWScheduler::sharedScheduler()->scheduleUpdateForTarget(a, 0, false);
    OWRef<PaintNode> note = OWRef<PaintNode>::adopt(new PaintNode);
    ASSERT_TRUE(note->init());
    d->setNotificationNode(note);
    d->runWithScene(a);
    const uint32_t frames = d->totalFrames();  // the layout drew one already
    gLog.clear();
    // Moves the clock 20 ms past the base, so the tick gets a non-zero step.
    clock.set(100, 20000);
    d->drawScene();
    EXPECT_EQ(gLog, (std::vector<std::string>{"A.tick", "A.enter", "A.didFinish", "A.visit", "note.draw"}));
    EXPECT_EQ(d->totalFrames(), frames + 1);
    uint8_t px[4] = {};
    // Pixel (2, 2) lies inside the node's 8 × 8 green corner; pixel (20, 20) lies outside it and
    // stays unpainted.
    glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[1], 255);
    glReadPixels(20, 20, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[1], 0);

    d->pause();
    gLog.clear();
    d->drawScene();
    // Paused frames skip the tick but still draw and still count as frames.
    EXPECT_EQ(gLog, (std::vector<std::string>{"A.visit", "note.draw"})) << "paused: drawn, not ticked";
    EXPECT_EQ(d->totalFrames(), frames + 2);
    // The scheduler holds A as a target; unscheduling lets the test end without leaving it
    // registered.
    OWScheduler::sharedScheduler()->unscheduleAllSelectorsForTarget(a);
}

TEST_F(DirectorTest, LayersLandWhereTheProjectionPutsThem) {
    struct Case {
        int32_t projection;
        float scale;
    };
    // Two 3D cases at scales 1 and 2, and one 2D case at scale 1.
    for (const Case c : {Case{kOWDirectorProjection3D, 1}, Case{kOWDirectorProjection2D, 1},
                         Case{kOWDirectorProjection3D, 2}}) {
        SCOPED_TRACE(std::to_string(c.projection) + " x" + std::to_string(c.scale));
        OWDirectorIOS* d = makeDirector();
        OWRef<EAGLView> view = makeView(CGSizeMake(64, 48));
        ASSERT_TRUE(view);
        d->setOpenGLView(view);
        OWApplication::sharedApplication()->setMainScreenScale(c.scale);
        // Only asks for double density at scale 2, with the screen scale set to match on the line
        // above.
        d->enableRetinaDisplay(c.scale == 2);
        view->layoutSubviews();
        d->setProjection(c.projection);
        OWScene* scene = OWScene::node();
        OWLayerColor* square = OWLayerColor::layerWithColor(owc4(255, 0, 0, 255), 16, 16);
        // The square spans 40–56 × 28–44 points. The probes sit inside it (54, 42), left of it
        // (36, 30) and above it (48, 46), each multiplied by the scale to get pixels.
        square->setPosition(CGPointMake(40, 28));  // points: past the 1x surface at scale 2
        scene->addChild(square);
        d->runWithScene(scene);
        d->drawScene();
        const int s = static_cast<int>(c.scale);
        uint8_t inside[4] = {}, outside[4] = {}, above[4] = {};
        glReadPixels(54 * s, 42 * s, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, inside);
        glReadPixels(36 * s, 30 * s, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, outside);
        glReadPixels(48 * s, 46 * s, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, above);
        EXPECT_EQ(inside[0], 255);
        EXPECT_EQ(outside[0], 0);
        EXPECT_EQ(above[0], 0);
        // Each case builds its own director and view, so it ends, releases and resets the content
        // scale before the next one.
        d->end();
        d->release();
        owContentScaleFactor = 1.0f;
        OWAutoreleasePool::drainCurrent();
    }
}

TEST_F(DirectorTest, DriversCallTheFrameFromTheRunLoop) {
    OWRunLoop* loop = OWRunLoop::mainRunLoop();
    double now = 0;
    // The run loop reads time from now, so the test decides when a frame becomes due.
    loop->setClock([&] { return now; });
    for (int32_t type : {kOWDirectorTypeNSTimer, kOWDirectorTypeDisplayLink}) {
        SCOPED_TRACE(type);
        OWDirectorIOS* d = makeDirector(type);
        OWRef<LoggingScene> a = LoggingScene::make("A");
        d->runWithScene(a);
        d->runWithScene(a);  // a second run neither restarts nor doubles the loop
        // The second runWithScene must not add a second timer.
        EXPECT_EQ(loop->timerCount(), 1u);
        loop->runOnce();
        EXPECT_EQ(d->totalFrames(), 0u) << "not due yet";
        for (int i = 1; i <= 3; ++i) {
            // The extra 1e-9 puts each turn just past the 1/60 s due time despite rounding, so
            // every turn draws exactly one frame.
            now += 1.0 / 60 + 1e-9;
            loop->runOnce();
        }
        EXPECT_EQ(d->totalFrames(), 3u);
        d->end();
        // Ending the director takes its driver off the run loop.
        EXPECT_EQ(loop->timerCount(), 0u);
        d->release();
    }
    loop->setClock(nullptr);
}

// Stops its director's animation after a number of frames.
class StopAfter : public OWNode {
public:
    // Each draw counts down; the draw that brings it to zero stops the animation. With 3 that is
    // the third draw.
    int left = 0;
    void draw() override {
        // Stopping from inside a draw is what the fast drivers must handle.
        if (--left == 0) OWDirector::sharedDirector()->stopAnimation();
    }
};

TEST_F(DirectorTest, FastDriversDrawOnTheMainThreadAndStopCleanly) {
    OWRunLoop* loop = OWRunLoop::mainRunLoop();
    {
        OWDirectorIOS* d = makeDirector(kOWDirectorTypeMainLoop);
        OWRef<StopAfter> stopper = OWRef<StopAfter>::adopt(new StopAfter);
        stopper->init();
        stopper->left = 3;
        d->setNotificationNode(stopper);
        d->startAnimation();
        loop->runOnce();  // runs the posted loop until the third frame stops it
        EXPECT_EQ(d->totalFrames(), 3u);
        // Detached before the release so the director no longer holds the node.
        d->setNotificationNode(nullptr);
        d->release();
    }
    {
        OWDirectorIOS* d = makeDirector(kOWDirectorTypeThreadMainLoop);
        auto* threaded = dynamic_cast<OWDirectorFastThreaded*>(d);
        // Two rounds check that the threaded driver can start again after a stop.
        for (int round = 0; round < 2; ++round) {
            const uint32_t start = d->totalFrames();
            d->startAnimation();
            d->startAnimation();  // one worker only
            // Turns the loop until at least three new frames are drawn, capped at 10000 turns.
            for (int i = 0; i < 10000 && d->totalFrames() < start + 3; ++i) loop->runOnce(0.01);
            EXPECT_GE(d->totalFrames(), start + 3);
            d->stopAnimation();  // joins the worker even with a frame request pending
            EXPECT_FALSE(threaded->isRunning());
            const uint32_t stopped = d->totalFrames();
            // One more turn processes anything the worker queued before it was stopped.
            loop->runOnce();
            EXPECT_EQ(d->totalFrames(), stopped) << "a request left in the queue draws nothing";
        }
        d->release();
    }
}

}  // namespace

namespace {

// A touch-enabled layer that notes where each touch began and ended, in its own space.
class TouchLog : public OWLayer {
public:
    // Same owMake pattern as LoggingScene::make.
    static TouchLog* make() {
        return owMake(new TouchLog, [](TouchLog* l) { return l->init(); });
    }
    void owTouchesBegan(const UITouchSet& touches, UIEvent*) override { note("began", touches); }
    void owTouchesEnded(const UITouchSet& touches, UIEvent*) override { note("ended", touches); }
    void note(const char* phase, const UITouchSet& touches) {
        // Records each touch in the layer's node space, in the order the set yields them.
        for (UITouch* t : touches) seen.emplace_back(phase, convertTouchToNodeSpace(t));
    }
    std::vector<std::pair<std::string, CGPoint>> seen;
};

TEST_F(DirectorTest, AWindowClickReachesATouchEnabledLayerThroughTheWholeRoad) {
    OWDirectorIOS* d = makeDirector();
    OWRef<EAGLView> view = makeView(CGSizeMake(100, 50));
    ASSERT_TRUE(view);
    d->setOpenGLView(view);
    OWScene* scene = OWScene::node();
    TouchLog* layer = TouchLog::make();
    // Touch handling must be on for the layer to receive the began and ended calls.
    layer->setIsTouchEnabled(true);
    scene->addChild(layer);
    d->runWithScene(scene);
    d->drawScene();  // the scene is running from its first frame

    OWApplication* app = OWApplication::sharedApplication();
    // Routes the application's touches to this view and makes the application active so it handles
    // events.
    app->setTouchView(view);
    app->becomeActive();
    OWRunLoop* loop = OWRunLoop::mainRunLoop();
    // Each event the run loop takes from SDL goes to the application.
    loop->setEventHandler([app](const SDL_Event& e) { app->handleEvent(e); });
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    // A left-button press with one click at window coordinates x = 30, y = 10 in the view's
    // window.
    down.button = SDL_MouseButtonEvent{SDL_MOUSEBUTTONDOWN, 0, view->windowID(), 0, SDL_BUTTON_LEFT, SDL_PRESSED, 1, 0, 30, 10};
    SDL_Event up = down;
    // Both the union tag and the button struct's type are changed, so the event reads as a release
    // either way.
    up.type = up.button.type = SDL_MOUSEBUTTONUP;
    up.button.state = SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&down), 1);
    ASSERT_EQ(SDL_PushEvent(&up), 1);
    // One turn of the loop delivers both events, giving a began and an ended on the layer.
    loop->runOnce();

    // Window (30, 10) from the top-left is (30, 40) from the bottom-left of a 50-point-high view.
    ASSERT_EQ(layer->seen.size(), 2u);
    EXPECT_EQ(layer->seen[0].first, "began");
    EXPECT_EQ(layer->seen[0].second, CGPointMake(30, 40));
    EXPECT_EQ(layer->seen[1].first, "ended");
    // Removed because the handler captures the application and the run loop outlives this test.
    loop->setEventHandler(nullptr);
    d->end();
}

}  // namespace
