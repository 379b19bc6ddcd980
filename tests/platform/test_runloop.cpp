// The main run loop: tasks posted from any thread, timers on an injected
// clock, the autorelease pool, and SDL events turned into touches and
// lifecycle calls by the application object.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "OWApplication.h"
#include "OWKeyboard.h"
#include "OWMouseWheel.h"
#include "OWNotificationCenter.h"
#include "OWRunLoop.h"

namespace {

class RunLoopTest : public ::testing::Test {
protected:
    // Order matters here: the events subsystem must be up before the flush, and the flush drops
    // anything left in the queue so each test sees only the events it pushes. The handler reads
    // `app` through `this` each time an event comes.
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        loop = OWRunLoop::mainRunLoop();
        loop->reset();
        app = OWApplication::sharedApplication();
        app->reset();
        loop->setEventHandler([this](const SDL_Event& e) { app->handleEvent(e); });
    }
    // The clock and handler are cleared because the loop is a shared singleton. A clock lambda
    // from a test still holds a reference to that test's local `now`, and the handler captures
    // this fixture; both would outlive the objects they point to.
    void TearDown() override {
        loop->reset();
        loop->setClock(nullptr);
        loop->setEventHandler(nullptr);
        app->reset();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
    // Both point to singletons that the fixture never deletes.
    OWRunLoop* loop = nullptr;
    OWApplication* app = nullptr;
};

TEST_F(RunLoopTest, TasksFromAnyThreadRunOnTheMainThreadInPostingOrder) {
    ASSERT_TRUE(OWRunLoop::isMainThread());
    constexpr int kThreads = 4, kTasks = 50;
    // There is no lock because entries are added only inside tasks, and tasks run only in runOnce
    // on this thread.
    std::vector<std::pair<int, int>> ran;  // (poster, sequence), main thread only
    std::atomic<int> offMain{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kTasks; ++i) {
                owPerformOnMainThread([&, t, i] {
                    if (!OWRunLoop::isMainThread()) offMain++;
                    ran.emplace_back(t, i);
                });
            }
        });
    }
    // Joining first means all 200 tasks are queued before the single runOnce that must run every
    // one of them.
    for (auto& p : posters) p.join();
    loop->runOnce();
    ASSERT_EQ(ran.size(), static_cast<std::size_t>(kThreads * kTasks));
    EXPECT_EQ(offMain, 0);
    // Tasks from different posters may interleave, but each poster's tasks must come in order:
    // next[t] is the sequence number expected from poster t, so poster 2's tasks must appear as 0,
    // 1, 2 and so on.
    std::vector<int> next(kThreads, 0);
    for (auto [t, i] : ran) EXPECT_EQ(i, next[t]++) << "poster " << t;

    // A task posted by a task waits for the next pass.
    std::vector<std::string> order;
    // The outer task posts the inner one while the pass is running. That task must wait for the
    // next runOnce, so one pass sees only "outer" and the second adds "inner".
    loop->performOnMainThread([&] {
        order.push_back("outer");
        loop->performOnMainThread([&] { order.push_back("inner"); });
    });
    loop->runOnce();
    EXPECT_EQ(order, (std::vector<std::string>{"outer"}));
    loop->runOnce();
    EXPECT_EQ(order, (std::vector<std::string>{"outer", "inner"}));

    // Waiting on the main thread runs at once.
    bool now = false;
    // With true the caller waits for the task. Queuing it here would leave the main thread waiting
    // on a task that only it can run, so the task must run before the call returns.
    loop->performOnMainThread([&] { now = true; }, true);
    EXPECT_TRUE(now);
}

// A pass waiting for work (up to its limit, here a second at a time) is
// woken by a task posted from another thread; a poster that waits for each
// task in turn gets through them at once, not a second at a time.
TEST_F(RunLoopTest, AWaitingPassIsWokenByATaskFromAnotherThread) {
    // Each poster waits for its task before posting the next, so each thread has at most one task
    // outstanding. The 300 tasks finish quickly only if every waiting pass wakes when a task
    // arrives.
    constexpr int kThreads = 3, kTasks = 100;
    std::atomic<int> finished{0};
    int ran = 0;  // main thread only
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < kTasks; ++i) owPerformOnMainThread([&] { ++ran; }, true);
            finished++;
        });
    while (finished < kThreads) loop->runOnce(30.0);
    for (auto& p : posters) p.join();
    EXPECT_EQ(ran, kThreads * kTasks);
}

// sawTaskFirst records whether the task had already run when the waiting post returned.
TEST_F(RunLoopTest, WaitingPosterBlocksUntilTheTaskHasRun) {
    std::atomic<bool> taskRan{false}, posterReturned{false}, sawTaskFirst{false};
    std::thread worker([&] {
        owPerformOnMainThread([&] { taskRan = true; }, true);
        sawTaskFirst = taskRan.load();
        posterReturned = true;
    });
    // The loop is bounded and stops as soon as the poster has returned.
    for (int i = 0; i < 100000 && !posterReturned; ++i) loop->runOnce(0.01);
    worker.join();
    EXPECT_TRUE(sawTaskFirst);

    // A task dropped by reset() still releases its poster.
    std::thread dropped([&] { owPerformOnMainThread([] {}, true); });
    while (loop->pendingTaskCount() == 0) std::this_thread::yield();
    // join() returns only if dropping the queued task also woke the thread waiting on it.
    loop->reset();
    dropped.join();
}

TEST_F(RunLoopTest, TimersFollowTheClock) {
    double now = 10;
    // The clock returns `now` by reference, so each step moves time just by assigning `now`.
    // Scheduling at 10 puts "once" at 10.5 and the first "every" at 10.25.
    loop->setClock([&] { return now; });
    std::vector<std::string> fired;
    loop->scheduleTimer(0.5, false, [&] { fired.push_back("once"); });
    const auto every = loop->scheduleTimer(0.25, true, [&] { fired.push_back("every"); });
    struct Step {
        double to;
        std::vector<std::string> fired;
    };
    const Step steps[] = {
        {10.2, {}},
        {10.25, {"every"}},
        {10.5, {"once", "every"}},
        {10.6, {}},
        {11.6, {"every"}},  // four missed firings come as one
        {11.74, {}},        // ...and the phase is kept (next at 11.75)
        {11.75, {"every"}},
    };
    // In the steps, "every" is next due at 10.75 after the 10.5 firing. At 11.6 the firings due at
    // 10.75, 11.0, 11.25 and 11.5 come as one. The next firing is at 11.75 (10 plus a multiple of
    // 0.25), not 11.6 + 0.25 = 11.85.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.to);
        now = s.to;
        fired.clear();
        loop->runOnce();
        // Sorting in descending order puts "once" before "every", since 'o' > 'e'. The check then
        // does not depend on the order in which timers fire within one pass.
        std::sort(fired.begin(), fired.end(), [](auto& a, auto& b) { return a > b; });
        EXPECT_EQ(fired, s.fired);
    }
    EXPECT_EQ(loop->timerCount(), 1u) << "the one-shot timer is gone";
    EXPECT_TRUE(loop->isTimerValid(every));

    // A timer that invalidates itself from its firing.
    OWRunLoop::TimerId self = 0;
    int count = 0;
    // `self` is captured by reference and assigned after scheduleTimer returns, so the callback
    // sees the id. With interval 0 it fires on the first pass; invalidating itself there keeps the
    // second pass from firing it again.
    self = loop->scheduleTimer(0, true, [&] { ++count; loop->invalidateTimer(self); });
    loop->runOnce();
    loop->runOnce();
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(loop->isTimerValid(self));
}

TEST_F(RunLoopTest, EachPassDrainsTheAutoreleasePool) {
    // The test's reference is the only one it counts on. The task adds a retain and hands it to
    // the pool, and draining the pool within the same runOnce brings the count back to 1.
    OWRef<OWObject> kept = OWRef<OWObject>::adopt(new OWObject);
    loop->performOnMainThread([&] { kept->retain()->autorelease(); });
    loop->runOnce();
    EXPECT_EQ(kept->retainCount(), 1u);
}

// A view that records the touches it gets.
class RecordingView : public UIView {
public:
    // One entry is kept per touch per call. `all` is the size of the event's allTouches at that
    // moment, which shows how many touches were live together.
    struct Seen {
        UITouchPhase phase;
        CGPoint location;
        UITouch* touch;
        std::size_t all;
    };
    void record(UITouchPhase p, const UITouchSet& set, UIEvent* e) {
        for (UITouch* t : set) seen.push_back(Seen{p, t->locationInView(), t, e->allTouches().size()});
    }
    void touchesBegan(const UITouchSet& s, UIEvent* e) override { record(UITouchPhase::Began, s, e); }
    void touchesMoved(const UITouchSet& s, UIEvent* e) override { record(UITouchPhase::Moved, s, e); }
    void touchesEnded(const UITouchSet& s, UIEvent* e) override { record(UITouchPhase::Ended, s, e); }
    void touchesCancelled(const UITouchSet& s, UIEvent* e) override { record(UITouchPhase::Cancelled, s, e); }
    std::vector<Seen> seen;
};

// `which` defaults to 0 for a real mouse; passing SDL_TOUCH_MOUSEID marks the event as one SDL
// made from a touch. `state` follows the type.
SDL_Event mouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    e.button.clicks = 1;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

// `state` is the held-button mask; 0 means the pointer is only hovering.
SDL_Event mouseMotion(int x, int y, Uint32 state) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = state;
    return e;
}

// x and y are fractions of the window, as in SDL finger events. All fingers share one device by
// default.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID device = 7) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = device;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

SDL_Event windowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

TEST_F(RunLoopTest, PushedEventsBecomeTouchesWithPhaseLocationAndIdentity) {
    // The view is 200 x 100 points. Mouse positions are divided by the scale factor 2, so (20, 40)
    // becomes (10, 20). Finger fractions are scaled by the view size, so (0.5, 0.25) becomes (100,
    // 25) and (0.125, 0.875) becomes (25, 87.5).
    OWRef<RecordingView> view = OWRef<RecordingView>::adopt(new RecordingView);
    view->initWithFrame(CGRectMake(0, 0, 200, 100));
    view->setContentScaleFactor(2.0f);  // the window has 400 x 200 pixels
    app->setTouchView(view);
    app->becomeActive();

    struct Expect {
        UITouchPhase phase;
        CGPoint at;
        int touch;  // index of the touch object, in order of first appearance
        std::size_t all;
    };
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        std::vector<Expect> expect;
    };
    // In the finger case, the motion after finger 1 is up yields nothing. In the focus case, the
    // up after the cancel yields nothing either.
    const Case cases[] = {
        {"mouse press, drag, release",
         {mouseButton(SDL_MOUSEBUTTONDOWN, 20, 40), mouseMotion(30, 50, SDL_BUTTON_LMASK),
          mouseButton(SDL_MOUSEBUTTONUP, 30, 50)},
         {{UITouchPhase::Began, {10, 20}, 0, 1}, {UITouchPhase::Moved, {15, 25}, 0, 1},
          {UITouchPhase::Ended, {15, 25}, 0, 1}}},
        {"hover, right button and touch-made mouse events are no touches",
         {mouseMotion(30, 50, 0), mouseButton(SDL_MOUSEBUTTONDOWN, 20, 40, SDL_BUTTON_RIGHT),
          mouseButton(SDL_MOUSEBUTTONDOWN, 20, 40, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID)},
         {}},
        {"two fingers keep their own touches",
         {finger(SDL_FINGERDOWN, 1, 0.5f, 0.25f), finger(SDL_FINGERDOWN, 2, 0.125f, 0.875f),
          finger(SDL_FINGERMOTION, 1, 0.625f, 0.25f), finger(SDL_FINGERUP, 2, 0.125f, 0.875f),
          finger(SDL_FINGERUP, 1, 0.625f, 0.25f), finger(SDL_FINGERMOTION, 1, 0.75f, 0.25f)},
         {{UITouchPhase::Began, {100, 25}, 0, 1}, {UITouchPhase::Began, {25, 87.5f}, 1, 2},
          {UITouchPhase::Moved, {125, 25}, 0, 2}, {UITouchPhase::Ended, {25, 87.5f}, 1, 2},
          {UITouchPhase::Ended, {125, 25}, 0, 1}}},
        {"a touch still down when focus goes is cancelled",
         {finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f), windowEvent(SDL_WINDOWEVENT_FOCUS_LOST),
          finger(SDL_FINGERUP, 3, 0.5f, 0.5f)},
         {{UITouchPhase::Began, {100, 50}, 0, 1}, {UITouchPhase::Cancelled, {100, 50}, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts active again, because a focus loss in a case leaves the application
        // inactive.
        app->becomeActive();
        view->seen.clear();
        // The whole sequence is queued first, so one runOnce handles it in order.
        for (SDL_Event e : c.events) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        loop->runOnce();
        ASSERT_EQ(view->seen.size(), c.expect.size());
        std::vector<UITouch*> ids;
        for (std::size_t i = 0; i < c.expect.size(); ++i) {
            const auto& got = view->seen[i];
            const auto& want = c.expect[i];
            EXPECT_EQ(got.phase, want.phase) << i;
            EXPECT_EQ(got.location, want.at) << i;
            EXPECT_EQ(got.all, want.all) << i;
            // The first time an index appears, its touch object is recorded; every later entry
            // with that index must be the same object.
            if (static_cast<std::size_t>(want.touch) == ids.size()) ids.push_back(got.touch);
            ASSERT_LT(static_cast<std::size_t>(want.touch), ids.size());
            EXPECT_EQ(got.touch, ids[want.touch]) << "touch identity at " << i;
        }
        for (std::size_t a = 0; a < ids.size(); ++a)
            for (std::size_t b = a + 1; b < ids.size(); ++b) EXPECT_NE(ids[a], ids[b]);
        // Every case must end with no touch still in progress.
        EXPECT_EQ(app->activeTouchCount(), 0u);
    }

    // A view that goes away while a finger is down is forgotten, not called.
    app->becomeActive();
    SDL_Event down = finger(SDL_FINGERDOWN, 9, 0.5f, 0.5f), up = finger(SDL_FINGERUP, 9, 0.5f, 0.5f);
    SDL_PushEvent(&down);
    loop->runOnce();
    EXPECT_EQ(app->activeTouchCount(), 1u);
    // Dropping the test's reference destroys the view. touchView() then being null shows the
    // application did not keep it alive, and the finger up pushed afterwards must not reach it.
    view = nullptr;
    EXPECT_EQ(app->touchView(), nullptr);
    EXPECT_EQ(app->activeTouchCount(), 0u);
    SDL_PushEvent(&up);
    loop->runOnce();
}

// An application that is not active takes no input: clicks, fingers, keys
// and wheel steps alike are dropped until it is active again.
TEST_F(RunLoopTest, NoInputReachesTheGameWhileTheApplicationIsInactive) {
    OWRef<RecordingView> view = OWRef<RecordingView>::adopt(new RecordingView);
    view->initWithFrame(CGRectMake(0, 0, 200, 100));
    app->setTouchView(view);
    std::vector<int32_t> keys;
    std::vector<float> wheel;
    const uint64_t keyToken = OWKeyboard::addKeyDownHandler([&](int32_t k) { keys.push_back(k); return true; });
    const uint64_t wheelToken = OWMouseWheel::addHandler([&](float steps, CGPoint) { wheel.push_back(steps); return true; });
    SDL_Event key{}, scroll{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_RETURN;
    scroll.type = SDL_MOUSEWHEEL;
    scroll.wheel.y = 1;
    // Four touch records come from this list: one mouse click and one finger tap, each giving
    // began and ended.
    const SDL_Event events[] = {mouseButton(SDL_MOUSEBUTTONDOWN, 20, 40), mouseButton(SDL_MOUSEBUTTONUP, 20, 40),
                                finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f), finger(SDL_FINGERUP, 1, 0.5f, 0.5f), key,
                                scroll};
    struct Case {
        const char* name;
        SDL_Event lifecycle;
        bool reaches;
    };
    // Activity follows both focus and visibility. A restore alone leaves the application inactive;
    // only a focus gain while visible makes it active again.
    const Case cases[] = {
        {"focus lost", windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), false},
        {"focus back", windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), true},
        {"in the background", windowEvent(SDL_WINDOWEVENT_MINIMIZED), false},
        {"restored, not yet focused", windowEvent(SDL_WINDOWEVENT_RESTORED), false},
        {"focused", windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), true},
    };
    app->becomeActive();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->seen.clear();
        keys.clear();
        wheel.clear();
        SDL_Event lifecycle = c.lifecycle;
        // The lifecycle event is queued ahead of the input, so its change of state applies before
        // the input in the same pass.
        ASSERT_EQ(SDL_PushEvent(&lifecycle), 1);
        for (SDL_Event e : events) ASSERT_EQ(SDL_PushEvent(&e), 1);
        loop->runOnce();
        EXPECT_EQ(app->isActive(), c.reaches);
        EXPECT_EQ(view->seen.size(), c.reaches ? 4u : 0u) << "two clicks' began and ended";
        EXPECT_EQ(keys, c.reaches ? std::vector<int32_t>{SDLK_RETURN} : std::vector<int32_t>{});
        EXPECT_EQ(wheel, c.reaches ? std::vector<float>{1} : std::vector<float>{});
    }
    OWKeyboard::removeKeyDownHandler(keyToken);
    OWMouseWheel::removeHandler(wheelToken);
}

class RecordingDelegate : public OWApplicationDelegate {
public:
    void applicationDidFinishLaunching(OWApplication*) override { calls.push_back("launched"); }
    void applicationWillResignActive(OWApplication*) override { calls.push_back("resign"); }
    void applicationDidBecomeActive(OWApplication*) override { calls.push_back("active"); }
    void applicationDidEnterBackground(OWApplication*) override { calls.push_back("background"); }
    void applicationWillEnterForeground(OWApplication*) override { calls.push_back("foreground"); }
    void applicationDidReceiveMemoryWarning(OWApplication*) override { calls.push_back("memory"); }
    void applicationWillTerminate(OWApplication*) override { calls.push_back("terminate"); }
    std::vector<std::string> calls;
};

SDL_Event plain(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

// The expected list traces as follows: the second focus loss, the loss while minimized, the gain
// while minimized and the second quit each cause nothing. Minimizing while active gives resign and
// then background; restoring gives foreground, and the next focus gain gives active. The first
// quit gives resign and then terminate.
TEST_F(RunLoopTest, LifecycleEventsReachTheDelegateOncePerChange) {
    RecordingDelegate delegate;
    // Everything is queued before the run: the loop handles it and ends at quit.
    const SDL_Event events[] = {
        windowEvent(SDL_WINDOWEVENT_FOCUS_LOST),  windowEvent(SDL_WINDOWEVENT_FOCUS_LOST),
        windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), windowEvent(SDL_WINDOWEVENT_MINIMIZED),
        windowEvent(SDL_WINDOWEVENT_FOCUS_LOST),  windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED),
        windowEvent(SDL_WINDOWEVENT_RESTORED),    windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED),
        plain(SDL_APP_LOWMEMORY),                 plain(SDL_QUIT),
        plain(SDL_QUIT),
    };
    // Resign, activation and termination are also posted, after the delegate's
    // call; quitting while active resigns first.
    OWNotificationCenter* center = OWNotificationCenter::defaultCenter();
    // The observers capture `delegate` by reference, so they are removed before it goes out of
    // scope.
    std::vector<OWObject*> tokens;
    for (const char* name : {UIApplicationWillResignActiveNotification, UIApplicationDidBecomeActiveNotification,
                             UIApplicationWillTerminateNotification})
        tokens.push_back(center->addObserverForName(name, nullptr, [&delegate](OWNotification* n) {
            delegate.calls.push_back("posted " + n->name().substr(13));  // after "UIApplication"
        }));
    for (SDL_Event e : events) ASSERT_EQ(SDL_PushEvent(&e), 1);
    // run() handles the queued events and returns 0 at the first quit, leaving the loop stopped.
    EXPECT_EQ(app->run(&delegate), 0);
    for (OWObject* t : tokens) center->removeObserver(t);
    const std::string resign = "posted WillResignActiveNotification", active = "posted DidBecomeActiveNotification";
    EXPECT_EQ(delegate.calls,
              (std::vector<std::string>{"launched", "active", active, "resign", resign, "active", active, "resign",
                                        resign, "background", "foreground", "active", active, "memory", "resign",
                                        resign, "terminate", "posted WillTerminateNotification"}));
    EXPECT_TRUE(app->isTerminated());
    EXPECT_FALSE(loop->isRunning());
}

}  // namespace
