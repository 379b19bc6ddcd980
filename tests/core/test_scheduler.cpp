/*
 * Drives OWScheduler through Probe targets that log every update and timer callback into a shared
 * Recorder, then checks call order by priority, the timer firing arithmetic, pausing, retain
 * counts, and what happens when callbacks change registrations, purge the shared scheduler, nest a
 * tick or throw. Each fixture owns an autorelease pool, a fresh scheduler and every probe it
 * makes; tick() clears the recorder, runs one scheduler tick and returns the names called. A
 * probe's hooks run inside its callback after the call is logged, so a hook can change the
 * scheduler mid-walk, and afterHook is written afterward to show the probe was still alive.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "OWScheduler.h"

namespace {

// What the probes saw, in call order.
struct Recorder {
    std::vector<std::string> calls;
    // The value each callback was passed, kept parallel to calls.
    std::vector<owSeconds> dts;
    void clear() { calls.clear(); dts.clear(); }
};

// A target that records its update and its three timer callbacks, and runs an
// optional hook inside each of them (after recording it).
struct Probe : OWObject {
    Probe(std::string n, Recorder* r) : name(std::move(n)), rec(r) {}
    ~Probe() override {
        // Logged before onDealloc runs, so the entry appears even when the hook calls back into a
        // scheduler.
        rec->calls.push_back(name + ".dealloc");
        if (onDealloc) onDealloc(this);
    }
    void update(owSeconds dt) override { record("update", dt); }
    void a(owSeconds dt) { record("a", dt); }
    void b(owSeconds dt) { record("b", dt); }
    void c(owSeconds dt) { record("c", dt); }
    void d(owSeconds dt) { record("d", dt); }

    // Logs the call and its value, then runs the hook keyed by the callback's name, which lets a
    // test change the scheduler from inside a tick.
    void record(const std::string& what, owSeconds dt) {
        rec->calls.push_back(name + "." + what);
        rec->dts.push_back(dt);
        auto it = hooks.find(what);
        if (it != hooks.end() && it->second) it->second(this);
        afterHook.push_back(what);  // touches the object after the hook: must still be alive
    }

    std::string name;
    Recorder* rec;
    std::map<std::string, std::function<void(Probe*)>> hooks;
    std::function<void(Probe*)> onDealloc;
    std::vector<std::string> afterHook;
};

// Selectors for the four timer callbacks, shared by every test.
const OWSelector selA = owSelector(Probe::a);
const OWSelector selB = owSelector(Probe::b);
const OWSelector selC = owSelector(Probe::c);
const OWSelector selD = owSelector(Probe::d);

using Calls = std::vector<std::string>;

struct SchedulerTest : ::testing::Test {
    OWAutoreleasePool pool;
    Recorder rec;
    // adopt takes over the reference from new, so the fixture holds the scheduler's only count.
    OWRef<OWScheduler> sched = OWRef<OWScheduler>::adopt(new OWScheduler());
    std::vector<OWRef<Probe>> probes;

    // A probe owned by the test (count 1 before any registration).
    Probe* probe(const std::string& name) {
        // The fixture keeps every probe alive to its end, so raw pointers stay valid even after
        // sched is replaced.
        probes.push_back(OWRef<Probe>::adopt(new Probe(name, &rec)));
        return probes.back().get();
    }
    Calls tick(owSeconds dt = 0.1f) {
        // Only this tick's calls are returned, and rec.dts likewise holds only this tick's values.
        rec.clear();
        sched->tick(dt);
        return rec.calls;
    }
};

// ---------------------------------------------------------------------------
// Update order

struct OrderCase {
    std::vector<int> priorities;  // registration order
    Calls expected;
};

TEST_F(SchedulerTest, UpdatesRunNegativeAscendingThenZeroInRegistrationOrderThenPositiveAscending) {
    // First case: the two -3s (p1, p3) in registration order, then the zeros p2 and p4, then 1
    // (p5) and 5 (p0).
    const std::vector<OrderCase> cases = {
        {{5, -3, 0, -3, 0, 1}, {"p1.update", "p3.update", "p2.update", "p4.update", "p5.update", "p0.update"}},
        {{0, 0, 0}, {"p0.update", "p1.update", "p2.update"}},
        {{2, 1, -1, -2}, {"p3.update", "p2.update", "p1.update", "p0.update"}},
        {{7, 7, -7, -7}, {"p2.update", "p3.update", "p0.update", "p1.update"}},
    };
    for (const auto& c : cases) {
        // A fresh scheduler per case keeps registrations from accumulating across cases.
        sched = OWRef<OWScheduler>::adopt(new OWScheduler());
        for (std::size_t i = 0; i < c.priorities.size(); ++i)
            sched->scheduleUpdateForTarget(probe("p" + std::to_string(i)), c.priorities[i], false);
        EXPECT_EQ(tick(), c.expected);
        EXPECT_EQ(tick(), c.expected) << "the order is stable from tick to tick";
    }
}

TEST_F(SchedulerTest, UpdatesRunBeforeTimersAndTimersRunTargetByTargetInOrderOfFirstTimer) {
    Probe* x = probe("x");
    Probe* y = probe("y");
    sched->scheduleSelector(selA, y, 0, false);
    sched->scheduleSelector(selA, x, 0, false);
    sched->scheduleSelector(selB, y, 0, false);
    sched->scheduleUpdateForTarget(x, 3, false);
    sched->scheduleUpdateForTarget(y, -3, false);
    // Both updates come first by priority (-3, then 3); then y's timers run together, because y
    // got its first timer before x did.
    EXPECT_EQ(tick(), (Calls{"y.update", "x.update", "y.a", "y.b", "x.a"}));
}

TEST_F(SchedulerTest, SchedulingAnUpdateTwiceKeepsTheFirstRegistration) {
    Probe* x = probe("x");
    Probe* y = probe("y");
    sched->scheduleUpdateForTarget(x, -1, false);
    sched->scheduleUpdateForTarget(y, 0, false);
    sched->scheduleUpdateForTarget(x, 5, true);  // neither the priority nor the paused flag changes
    EXPECT_EQ(tick(), (Calls{"x.update", "y.update"}));
    // Two: the fixture plus one for the update table; the second call retained nothing.
    EXPECT_EQ(x->retainCount(), 2u);
}

// ---------------------------------------------------------------------------
// Timer firing

struct FiringCase {
    owSeconds interval, dt, scale;
    int ticks;
    std::vector<std::pair<int, owSeconds>> fires;  // tick number (from 1), value passed
};

TEST_F(SchedulerTest, TimerSkipsItsFirstStepAndDropsTheExcessOverTheInterval) {
    // Second case: tick 1 only starts the count at 0; ticks 2 to 4 bring it to 0.2, 0.4 and 0.6,
    // which reaches 0.5, so the timer fires with 0.6 and restarts at 0 rather than 0.1, firing
    // again at ticks 7 and 10. An interval of 0 fires on the first tick with 0; the last case
    // reaches only 1.5 and never fires.
    const std::vector<FiringCase> cases = {
        {0.5f, 0.125f, 1, 13, {{5, 0.5f}, {9, 0.5f}, {13, 0.5f}}},
        {0.5f, 0.2f, 1, 10, {{4, 0.6f}, {7, 0.6f}, {10, 0.6f}}},
        {0.0f, 0.1f, 1, 3, {{1, 0.0f}, {2, 0.1f}, {3, 0.1f}}},
        {1.0f, 0.25f, 1, 9, {{5, 1.0f}, {9, 1.0f}}},
        {0.5f, 0.25f, 0.5f, 9, {{5, 0.5f}, {9, 0.5f}}},  // time scale halves every step
        {0.0f, 0.2f, 0.5f, 2, {{1, 0.0f}, {2, 0.1f}}},
        {2.0f, 0.5f, 1, 4, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "interval " << c.interval << " dt " << c.dt << " scale " << c.scale);
        sched = OWRef<OWScheduler>::adopt(new OWScheduler());
        // Each tick's dt is multiplied by the scale, so in the fifth case 0.25 counts as 0.125 and
        // the 0.5 interval needs four counted ticks after the first.
        sched->setTimeScale(c.scale);
        Probe* p = probe("p");
        sched->scheduleSelector(selA, p, c.interval, false);
        std::vector<std::pair<int, owSeconds>> fires;
        for (int t = 1; t <= c.ticks; ++t) {
            tick(c.dt);
            // Tags each value passed this tick with the tick number.
            for (owSeconds v : rec.dts) fires.emplace_back(t, v);
        }
        ASSERT_EQ(fires.size(), c.fires.size());
        for (std::size_t i = 0; i < fires.size(); ++i) {
            EXPECT_EQ(fires[i].first, c.fires[i].first);
            EXPECT_NEAR(fires[i].second, c.fires[i].second, 1e-5);
        }
    }
}

TEST_F(SchedulerTest, TimeScaleAppliesToUpdates) {
    Probe* p = probe("p");
    sched->scheduleUpdateForTarget(p, 0, false);
    sched->setTimeScale(0.5f);
    tick(0.2f);
    ASSERT_EQ(rec.dts.size(), 1u);
    // The update gets 0.2 scaled by 0.5.
    EXPECT_FLOAT_EQ(rec.dts[0], 0.1f);
}

TEST_F(SchedulerTest, SchedulingASelectorAgainOnlyChangesTheIntervalAndKeepsTheElapsedTime) {
    Probe* p = probe("p");
    sched->scheduleSelector(selA, p, 1.0f, false);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(tick(0.1f).empty());  // elapsed 0, 0.1, 0.2
    sched->scheduleSelector(selA, p, 0.25f, true);
    EXPECT_EQ(tick(0.1f), Calls{"p.a"}) << "one timer, not paused by the second call";
    // The fourth tick lifts the kept elapsed 0.2 to 0.3, which meets the new 0.25 interval, so the
    // value passed is the whole 0.3.
    EXPECT_NEAR(rec.dts[0], 0.3f, 1e-6);
    // Still only one retain for the timer table besides the fixture's.
    EXPECT_EQ(p->retainCount(), 2u);
}

// ---------------------------------------------------------------------------
// Pause and resume

TEST_F(SchedulerTest, PausedTargetNeitherUpdatesNorCountsTimeUntilResumed) {
    Probe* p = probe("p");
    sched->scheduleUpdateForTarget(p, 0, true);
    sched->scheduleSelector(selA, p, 0.3f, true);
    // Both registrations were made paused, so neither the update runs nor the timer's count moves.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(tick(0.1f).empty());
    sched->resumeTarget(p);
    EXPECT_EQ(tick(0.1f), Calls{"p.update"}) << "the timer's first step starts now";
    EXPECT_EQ(tick(0.1f), Calls{"p.update"});
    EXPECT_EQ(tick(0.1f), Calls{"p.update"});
    // Elapsed reads 0, 0.1, 0.2 and 0.3 over the four ticks after resuming, reaching the 0.3
    // interval on the last.
    EXPECT_EQ(tick(0.1f), (Calls{"p.update", "p.a"}));
    sched->pauseTarget(p);
    EXPECT_TRUE(tick(0.1f).empty());
}

TEST_F(SchedulerTest, TimerEntryKeepsThePausedFlagItWasMadeWith) {
    Probe* p = probe("p");
    sched->scheduleSelector(selA, p, 0, true);
    sched->scheduleSelector(selB, p, 0, false);
    EXPECT_TRUE(tick().empty());
    // The target's timer entry was made paused by the selA call; the unpaused selB call does not
    // change it, so neither timer fires.
    EXPECT_TRUE(sched->isTargetPaused(p));
}

TEST_F(SchedulerTest, IsTargetPausedAnswersForTimersElseForTheUpdate) {
    struct Case {
        bool timer, update, pause;
        bool expected;
    };
    // The flag comes from the timer entry when the target has one, otherwise from the update; a
    // target with neither stays unpaused even after pauseTarget.
    const std::vector<Case> cases = {
        {true, false, true, true},  {true, false, false, false}, {false, true, true, true},
        {false, true, false, false}, {true, true, true, true},    {false, false, true, false},
    };
    for (const auto& c : cases) {
        // A new probe per case keeps earlier registrations on the same scheduler from affecting
        // the answer.
        Probe* p = probe("p");
        if (c.timer) sched->scheduleSelector(selA, p, 0, false);
        if (c.update) sched->scheduleUpdateForTarget(p, 0, false);
        if (c.pause) sched->pauseTarget(p);
        EXPECT_EQ(sched->isTargetPaused(p), c.expected) << c.timer << c.update << c.pause;
    }
    EXPECT_FALSE(sched->isTargetPaused(nullptr));
}

// ---------------------------------------------------------------------------
// Ownership

TEST_F(SchedulerTest, TargetIsRetainedOncePerTableAndReleasedWithItsLastRegistration) {
    Probe* p = probe("p");
    struct Step {
        std::function<void()> run;
        unsigned count;
    };
    // The count rises by one only when a table first gets the target and falls only when its last
    // entry there goes, so a second timer, a missing selector or a repeated update removal leaves
    // it alone.
    const std::vector<Step> steps = {
        {[&] { sched->scheduleUpdateForTarget(p, 0, false); }, 2},
        {[&] { sched->scheduleSelector(selA, p, 0, false); }, 3},
        {[&] { sched->scheduleSelector(selB, p, 1, false); }, 3},
        {[&] { sched->unscheduleSelector(selA, p); }, 3},
        {[&] { sched->unscheduleSelector(selC, p); }, 3},  // not scheduled: nothing happens
        {[&] { sched->unscheduleSelector(selB, p); }, 2},
        {[&] { sched->unscheduleUpdateForTarget(p); }, 1},
        {[&] { sched->unscheduleUpdateForTarget(p); }, 1},
        {[&] { sched->scheduleSelector(selA, p, 0, false); sched->scheduleUpdateForTarget(p, 0, false); }, 3},
        {[&] { sched->unscheduleAllSelectorsForTarget(p); }, 1},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].run();
        EXPECT_EQ(p->retainCount(), steps[i].count) << "step " << i;
    }
    EXPECT_TRUE(tick().empty());
}

TEST_F(SchedulerTest, TimersDoNotRetainTheirTarget) {
    Probe* p = probe("p");
    // Building a timer leaves the target's count at the fixture's 1.
    OWTimer* t = OWTimer::timerWithTarget(p, selA, 0.5f);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(p->retainCount(), 1u);
    EXPECT_EQ(t->interval(), 0.5f);
    // -1 marks a timer that has not had its first step yet.
    EXPECT_EQ(t->elapsed(), -1.0f);
    t->update(1.0f);  // first step: not counted, 0 < 0.5
    // 0 plus 0.5 reaches the 0.5 interval, so a is called.
    t->update(0.5f);
    EXPECT_EQ(rec.calls, Calls{"p.a"});
    // The description holds the target's demangled class name and the selector in hexadecimal.
    EXPECT_NE(t->description().find("target:(anonymous namespace)::Probe selector:(0x"), std::string::npos);
}

TEST_F(SchedulerTest, TimerNeedsATargetAndASelectorAndSchedulingNothingIsAnError) {
    Probe* p = probe("p");
    auto* t = new OWTimer();
    // With no target or selector, init fails; release ends the reference from new.
    EXPECT_FALSE(t->init());
    t->release();
    EXPECT_EQ(OWTimer::timerWithTarget(nullptr, selA), nullptr);
    EXPECT_EQ(OWTimer::timerWithTarget(p, nullptr, 1), nullptr);
    EXPECT_THROW(sched->scheduleSelector(selA, nullptr, 0, false), ow::Exception);
    EXPECT_THROW(sched->scheduleSelector(nullptr, p, 0, false), ow::Exception);
    EXPECT_THROW(sched->scheduleUpdateForTarget(nullptr, 0, false), ow::Exception);
    // Removing, pausing or asking about nothing is harmless.
    sched->unscheduleSelector(nullptr, nullptr);
    sched->unscheduleSelector(selA, p);
    sched->unscheduleUpdateForTarget(nullptr);
    sched->unscheduleAllSelectorsForTarget(nullptr);
    sched->pauseTarget(p);
    sched->resumeTarget(nullptr);
    // None of the calls on nothing retained p.
    EXPECT_EQ(p->retainCount(), 1u);
}

TEST_F(SchedulerTest, DestroyingTheSchedulerReleasesEveryTarget) {
    Probe* x = probe("x");
    Probe* y = probe("y");
    sched->scheduleSelector(selA, x, 0, false);
    sched->scheduleUpdateForTarget(x, 0, false);
    sched->scheduleUpdateForTarget(y, -4, true);
    // Clears updates and timers, paused ones included, and releases each target.
    sched->unscheduleAllSelectors();
    EXPECT_EQ(x->retainCount(), 1u);
    EXPECT_EQ(y->retainCount(), 1u);
    EXPECT_TRUE(tick().empty());

    sched->scheduleSelector(selA, x, 0, false);
    sched->scheduleUpdateForTarget(y, 4, false);
    // Dropping the fixture's reference destroys the scheduler, which releases the targets still
    // registered.
    sched = nullptr;
    EXPECT_EQ(x->retainCount(), 1u);
    EXPECT_EQ(y->retainCount(), 1u);
}

TEST_F(SchedulerTest, TargetsOnlyTheSchedulerHoldsDieWhenRemovedAndMayCallBackFromTheirDestructor) {
    // Made outside the fixture, so after the releases below only the scheduler's retains keep them
    // alive.
    Probe* x = new Probe("x", &rec);
    Probe* y = new Probe("y", &rec);
    OWScheduler* s = sched.get();
    // Each one removes itself again, and the other, from its destructor.
    x->onDealloc = [s, y](Probe* self) { s->unscheduleAllSelectorsForTarget(self); s->unscheduleAllSelectorsForTarget(y); };
    y->onDealloc = [s](Probe* self) { s->unscheduleAllSelectorsForTarget(self); };
    sched->scheduleSelector(selA, x, 0, false);
    sched->scheduleUpdateForTarget(x, 0, false);
    sched->scheduleSelector(selA, y, 0, false);
    x->release();
    y->release();
    // Removing everything frees both; each destructor re-enters the scheduler mid-removal, and
    // each must die exactly once, in either order.
    sched->unscheduleAllSelectors();
    EXPECT_THAT(rec.calls, ::testing::UnorderedElementsAre("x.dealloc", "y.dealloc"));
}

// ---------------------------------------------------------------------------
// The shared scheduler

TEST_F(SchedulerTest, PurgeReleasesTheSharedSchedulerAndItsTargets) {
    Probe* p = probe("p");
    OWScheduler* shared = OWScheduler::sharedScheduler();
    EXPECT_EQ(OWScheduler::sharedScheduler(), shared);
    shared->scheduleUpdateForTarget(p, 0, false);
    shared->scheduleSelector(selA, p, 0, false);
    // The fixture plus one each for the update and timer tables of the shared scheduler.
    EXPECT_EQ(p->retainCount(), 3u);
    OWScheduler::purgeSharedScheduler();
    EXPECT_EQ(p->retainCount(), 1u);
    OWScheduler::purgeSharedScheduler();  // nothing left to purge

    // What sharedScheduler hands out after a purge has no registrations.
    OWScheduler* fresh = OWScheduler::sharedScheduler();
    rec.clear();
    fresh->tick(0.1f);
    EXPECT_TRUE(rec.calls.empty());
    OWScheduler::purgeSharedScheduler();
}

TEST_F(SchedulerTest, TargetDestroyedByThePurgeStillReachesTheDyingScheduler) {
    // Held only by the shared scheduler once released, so the purge destroys it.
    auto* p = new Probe("p", &rec);
    OWScheduler* seen = nullptr;
    p->onDealloc = [&seen](Probe* self) {
        seen = OWScheduler::sharedScheduler();
        seen->unscheduleAllSelectorsForTarget(self);
    };
    OWScheduler* shared = OWScheduler::sharedScheduler();
    shared->scheduleSelector(selA, p, 0, false);
    p->release();
    // The destructor asks for the shared scheduler mid-purge; the test expects the dying one back.
    OWScheduler::purgeSharedScheduler();
    EXPECT_EQ(rec.calls, Calls{"p.dealloc"});
    EXPECT_EQ(seen, shared) << "no second shared scheduler was made during the purge";
    OWScheduler::purgeSharedScheduler();
}

// ---------------------------------------------------------------------------
// Changes made by callbacks during a tick

TEST_F(SchedulerTest, UpdateThatRemovesItselfStopsFromTheNextTickAndCanBeRevivedInTheSameTick) {
    Probe* x = probe("x");
    Probe* y = probe("y");
    Probe* z = probe("z");
    sched->scheduleUpdateForTarget(x, -2, false);
    sched->scheduleUpdateForTarget(y, -1, false);
    sched->scheduleUpdateForTarget(z, 0, false);
    // x still gets this tick's call; its removal, and the release with it, takes effect at the end
    // of the tick.
    x->hooks["update"] = [&](Probe* self) { sched->unscheduleUpdateForTarget(self); };
    EXPECT_EQ(tick(), (Calls{"x.update", "y.update", "z.update"}));
    EXPECT_EQ(x->retainCount(), 1u) << "purged at the end of the tick";
    // The hook returned into a live probe.
    EXPECT_EQ(x->afterHook.size(), 1u);
    EXPECT_EQ(tick(), (Calls{"y.update", "z.update"}));

    // Removed by its own update, then registered again (other priority) by a later one.
    y->hooks["update"] = [&](Probe* self) { sched->unscheduleUpdateForTarget(self); };
    // Registering y again before the purge keeps its old entry: priority -1 stays, not 9, and no
    // second retain is taken.
    z->hooks["update"] = [&](Probe*) { sched->scheduleUpdateForTarget(y, 9, false); };
    EXPECT_EQ(tick(), (Calls{"y.update", "z.update"}));
    y->hooks.clear();
    z->hooks.clear();
    EXPECT_EQ(tick(), (Calls{"y.update", "z.update"})) << "revived with its old priority";
    EXPECT_EQ(y->retainCount(), 2u);
}

// x's hook removes y's update and all of z's registrations before the walk reaches them, so
// neither is called and both are back to the fixture's count after the tick.
TEST_F(SchedulerTest, UpdateThatRemovesALaterTargetPreventsItsCallInThisTick) {
    Probe* x = probe("x");
    Probe* y = probe("y");
    Probe* z = probe("z");
    sched->scheduleUpdateForTarget(x, 0, false);
    sched->scheduleUpdateForTarget(y, 0, false);
    sched->scheduleUpdateForTarget(z, 1, false);
    sched->scheduleSelector(selA, z, 0, false);
    x->hooks["update"] = [&](Probe*) {
        sched->unscheduleUpdateForTarget(y);
        sched->unscheduleAllSelectorsForTarget(z);
    };
    EXPECT_EQ(tick(), Calls{"x.update"});
    EXPECT_EQ(y->retainCount(), 1u);
    EXPECT_EQ(z->retainCount(), 1u);
}

TEST_F(SchedulerTest, UpdateAddedDuringTheTickRunsOnlyWhenItLandsAheadOfTheWalk) {
    struct Case {
        int runnerPriority;
        std::optional<int> secondPriority;  // another update registered after the runner
        int newPriority;
        Calls firstTick;
    };
    const std::vector<Case> cases = {
        {0, {}, 0, {"r.update"}},                        // the walk already ended its list
        {0, 0, 0, {"r.update", "s.update", "n.update"}},  // behind the successor read before the call
        {0, {}, 1, {"r.update", "n.update"}},            // a list not walked yet
        {0, {}, -1, {"r.update"}},                       // a list already walked
        {-5, -3, -1, {"r.update", "s.update", "n.update"}},
        {-5, -3, -4, {"r.update", "s.update"}},          // between the runner and its successor
        {-1, {}, -5, {"r.update"}},                      // in front of the runner
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.runnerPriority << " adds " << c.newPriority);
        sched = OWRef<OWScheduler>::adopt(new OWScheduler());
        Probe* r = probe("r");
        Probe* n = probe("n");
        sched->scheduleUpdateForTarget(r, c.runnerPriority, false);
        if (c.secondPriority) sched->scheduleUpdateForTarget(probe("s"), *c.secondPriority, false);
        bool added = false;
        // Adds n once, from inside r's first update. The walk reads r's successor before calling
        // r: with r at -5 and s at -3, an n at -1 lands after s and runs, while one at -4 lands
        // between r and the already-read s and is skipped.
        r->hooks["update"] = [&, n](Probe*) {
            if (!added) sched->scheduleUpdateForTarget(n, c.newPriority, false);
            added = true;
        };
        EXPECT_EQ(tick(), c.firstTick);
        // Whether or not it ran, n was registered and retained once.
        EXPECT_EQ(n->retainCount(), 2u);
    }
}

TEST_F(SchedulerTest, TimerChangesDuringTheRunOfTheirTargetSkipNoTimerAndRunNoneTwice) {
    using Action = std::function<void(OWScheduler*, Probe*)>;
    auto unschedule = [](std::vector<OWSelector> sels) -> Action {
        return [sels](OWScheduler* s, Probe* p) { for (OWSelector sel : sels) s->unscheduleSelector(sel, p); };
    };
    struct Case {
        const char* name;
        std::string runner;  // the timer whose first call acts
        Action act;
        Calls firstTick, secondTick;
        unsigned countAfter;
    };
    const std::vector<Case> cases = {
        {"removes itself", "a", unschedule({selA}), {"p.a", "p.b", "p.c"}, {"p.b", "p.c"}, 2},
        {"removes itself then the next", "a", unschedule({selA, selB}), {"p.a", "p.c"}, {"p.c"}, 2},
        {"removes the next", "a", unschedule({selB}), {"p.a", "p.c"}, {"p.a", "p.c"}, 2},
        {"removes the last", "a", unschedule({selC}), {"p.a", "p.b"}, {"p.a", "p.b"}, 2},
        {"removes an earlier one", "b", unschedule({selA}), {"p.a", "p.b", "p.c"}, {"p.b", "p.c"}, 2},
        {"removes an earlier one and itself", "b", unschedule({selA, selB}), {"p.a", "p.b", "p.c"}, {"p.c"}, 2},
        {"removes all three", "b", unschedule({selC, selA, selB}), {"p.a", "p.b"}, {}, 1},
        {"adds one", "a", [](OWScheduler* s, Probe* p) { s->scheduleSelector(selD, p, 0, false); },
         {"p.a", "p.b", "p.c", "p.d"}, {"p.a", "p.b", "p.c", "p.d"}, 2},
        {"schedules itself again", "a", [](OWScheduler* s, Probe* p) { s->scheduleSelector(selA, p, 0, false); },
         {"p.a", "p.b", "p.c"}, {"p.a", "p.b", "p.c"}, 2},
        {"removes everything of its target", "a", [](OWScheduler* s, Probe* p) { s->unscheduleAllSelectorsForTarget(p); },
         {"p.a"}, {}, 1},
        {"removes everything then adds one", "b",
         [](OWScheduler* s, Probe* p) {
             s->unscheduleAllSelectorsForTarget(p);
             s->scheduleSelector(selD, p, 0, false);
         },
         {"p.a", "p.b", "p.d"}, {"p.d"}, 2},
        {"removes itself and adds it back", "a",
         [](OWScheduler* s, Probe* p) {
             // Removed then re-added, a goes to the end of the target's list, so it runs again
             // after c in the first tick and after c from then on.
             s->unscheduleSelector(selA, p);
             s->scheduleSelector(selA, p, 0, false);
         },
         {"p.a", "p.b", "p.c", "p.a"}, {"p.b", "p.c", "p.a"}, 2},
    };
    // Each case starts with timers a, b and c on one probe, all with interval 0, so each fires
    // every tick in that order.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sched = OWRef<OWScheduler>::adopt(new OWScheduler());
        Probe* p = probe("p");
        for (OWSelector sel : {selA, selB, selC}) sched->scheduleSelector(sel, p, 0, false);
        bool done = false;
        // The action fires only on the runner's first call, so the second tick shows the settled
        // list.
        p->hooks[c.runner] = [&](Probe* self) {
            if (!done) c.act(sched.get(), self);
            done = true;
        };
        EXPECT_EQ(tick(), c.firstTick);
        // 1 once all of the probe's timers are gone: only the fixture holds it.
        EXPECT_EQ(p->retainCount(), c.countAfter);
        EXPECT_EQ(tick(), c.secondTick);
    }
}

TEST_F(SchedulerTest, TimerThatRemovesOtherTargetsAffectsOnlyTimersNotYetRun) {
    Probe* x = probe("x");
    Probe* y = probe("y");
    Probe* z = probe("z");
    sched->scheduleSelector(selA, x, 0, false);
    sched->scheduleSelector(selA, y, 0, false);
    sched->scheduleSelector(selA, z, 0, false);
    y->hooks["a"] = [&](Probe*) {
        // x already ran this tick, so only its later ticks lose the timer; z has not run yet and
        // is skipped now.
        sched->unscheduleSelector(selA, x);
        sched->unscheduleAllSelectorsForTarget(z);
        EXPECT_EQ(x->retainCount(), 1u) << "released at once: it is not the running target";
        EXPECT_EQ(z->retainCount(), 1u);
    };
    EXPECT_EQ(tick(), (Calls{"x.a", "y.a"}));
    y->hooks.clear();
    EXPECT_EQ(tick(), Calls{"y.a"});
}

TEST_F(SchedulerTest, RemovingEverythingDuringATickStopsTheRestAndReleasesEveryTarget) {
    for (const char* from : {"update", "a"}) {
        SCOPED_TRACE(from);
        sched = OWRef<OWScheduler>::adopt(new OWScheduler());
        Probe* x = probe("x");
        Probe* y = probe("y");
        sched->scheduleUpdateForTarget(x, 0, false);
        sched->scheduleUpdateForTarget(y, 1, false);
        sched->scheduleSelector(selA, x, 0, false);
        sched->scheduleSelector(selB, x, 0, false);
        sched->scheduleSelector(selA, y, 0, false);
        x->hooks[from] = [&](Probe*) { sched->unscheduleAllSelectors(); };
        // From the update, y.update and every timer are skipped; from x.a, the updates have run
        // and x.b and y.a are skipped.
        Calls expected = std::string(from) == "update" ? Calls{"x.update"} : Calls{"x.update", "y.update", "x.a"};
        EXPECT_EQ(tick(), expected);
        EXPECT_EQ(x->retainCount(), 1u);
        EXPECT_EQ(y->retainCount(), 1u);
        EXPECT_TRUE(tick().empty());
    }
}

TEST_F(SchedulerTest, CallbackThatRemovesItsOnlyOwnerLivesUntilItsCallReturns) {
    for (const char* from : {"update", "a"}) {
        SCOPED_TRACE(from);
        auto* p = new Probe("p", &rec);
        sched->scheduleUpdateForTarget(p, 0, false);
        sched->scheduleSelector(selA, p, 0, false);
        p->release();  // the scheduler holds the last references
        // The hook strips every registration of p from inside its own callback; the log must show
        // the hook returning before p.dealloc, so the release waits for the call to end.
        p->hooks[from] = [&](Probe* self) {
            sched->unscheduleAllSelectorsForTarget(self);
            rec.calls.push_back("hook returns");
        };
        Calls seen = tick();
        ASSERT_GE(seen.size(), 2u);
        EXPECT_EQ(seen[seen.size() - 2], "hook returns");
        EXPECT_EQ(seen.back(), "p.dealloc");
    }
}

TEST_F(SchedulerTest, PurgingTheSharedSchedulerFromACallbackFinishesTheTickFirst) {
    Probe* x = probe("x");
    Probe* y = probe("y");
    OWScheduler* shared = OWScheduler::sharedScheduler();
    shared->scheduleUpdateForTarget(x, 0, false);
    shared->scheduleUpdateForTarget(y, 0, false);
    shared->scheduleSelector(selA, y, 0, false);
    // Purging from inside x's update: the rest of the tick still runs, and the targets are
    // released once it ends.
    x->hooks["update"] = [](Probe*) { OWScheduler::purgeSharedScheduler(); };
    rec.clear();
    shared->tick(0.1f);
    EXPECT_EQ(rec.calls, (Calls{"x.update", "y.update", "y.a"}));
    EXPECT_EQ(x->retainCount(), 1u);
    EXPECT_EQ(y->retainCount(), 1u);
    OWScheduler::purgeSharedScheduler();
}

TEST_F(SchedulerTest, NestedTickIsIgnoredAndAThrowingCallbackLeavesTheSchedulerUsable) {
    Probe* x = probe("x");
    Probe* y = probe("y");
    sched->scheduleUpdateForTarget(x, 0, false);
    sched->scheduleUpdateForTarget(y, 0, false);
    sched->scheduleSelector(selA, y, 0, false);
    // A tick started inside a tick does nothing, so each callback appears once.
    x->hooks["update"] = [&](Probe*) { sched->tick(1.0f); };
    EXPECT_EQ(tick(), (Calls{"x.update", "y.update", "y.a"}));

    y->hooks["a"] = [&](Probe* self) {
        sched->unscheduleSelector(selA, self);
        // The timer unschedules itself before throwing; the removal survives the exception, since
        // the next tick no longer calls y.a.
        throw ow::Exception("Test", "thrown by a timer");
    };
    rec.clear();
    EXPECT_THROW(sched->tick(0.1f), ow::Exception);
    y->hooks.clear();
    x->hooks.clear();
    EXPECT_EQ(tick(), (Calls{"x.update", "y.update"}));
    sched->unscheduleUpdateForTarget(y);  // outside a tick again: removed at once
    EXPECT_EQ(y->retainCount(), 1u);
}

TEST_F(SchedulerTest, UpdateRemovedByADestructorDuringThePurgeGoesAtTheNextPurge) {
    Probe* y = probe("y");
    auto* x = new Probe("x", &rec);
    sched->scheduleUpdateForTarget(y, -1, false);
    // x is held only by the scheduler after the release below.
    sched->scheduleUpdateForTarget(x, 0, false);
    x->release();
    x->hooks["update"] = [&](Probe* self) { sched->unscheduleUpdateForTarget(self); };
    x->onDealloc = [&](Probe*) { sched->unscheduleUpdateForTarget(y); };
    // At the end-of-tick purge x is released and its destructor removes y's update, an entry the
    // purge has already passed.
    EXPECT_EQ(tick(), (Calls{"y.update", "x.update", "x.dealloc"}));
    EXPECT_EQ(y->retainCount(), 2u) << "only marked: the purge had passed it";
    // y is skipped as marked and released at the end of this tick's purge.
    EXPECT_TRUE(tick().empty());
    EXPECT_EQ(y->retainCount(), 1u);
}

}  // namespace
