// The action manager: ownership, order of the pass, removal from inside a
// step, pause and resume, tags, refused double runs and the scheduler hook.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWActionManager.h"
#include "OWScheduler.h"

namespace {

// Shared by every Scripted step as a record of order; SetUp clears it before each test.
std::vector<std::string> gLog;

// An action whose step runs a script; done when told.
struct Scripted : OWAction {
    std::string name;
    // Runs after the name has been logged, so a script that removes actions still leaves its own
    // entry in gLog.
    std::function<void(Scripted*)> onStep;
    bool done = false;
    int starts = 0, steps = 0, stops = 0;
    // When set, the destructor writes true, so a test can tell when the last reference was
    // dropped.
    bool* destroyed = nullptr;

    // Returned autoreleased; the pool keeps one reference, which is why a registered action shows
    // a count of 2.
    static Scripted* make(std::string name, std::function<void(Scripted*)> onStep = {}) {
        auto* s = new Scripted;
        s->name = std::move(name);
        s->onStep = std::move(onStep);
        return owAutorelease(s);
    }
    ~Scripted() override {
        if (destroyed) *destroyed = true;
    }
    void startWithTarget(OWObject* t) override {
        OWAction::startWithTarget(t);
        ++starts;
    }
    void step(owSeconds) override {
        ++steps;
        gLog.push_back(name);
        if (onStep) onStep(this);
    }
    // The manager reads this after each step; a script sets done to finish the action.
    bool isDone() const override { return done; }
    void stop() override {
        ++stops;
        OWAction::stop();
    }
};

struct Target : OWObject {
    explicit Target(std::string n) : name(std::move(n)) {}
    std::string name;
    // Set to true by the destructor, so a test can see when the manager released the last
    // reference it held.
    bool* destroyed = nullptr;
    ~Target() override {
        if (destroyed) *destroyed = true;
    }
};

struct ManagerTest : ::testing::Test {
    OWAutoreleasePool pool;
    OWActionManager* mgr = nullptr;
    Target* a = owAutorelease(new Target("a"));
    Target* b = owAutorelease(new Target("b"));
    Target* c = owAutorelease(new Target("c"));

    // A fresh manager per test; the scheduler test shows that a new manager is stepped by the
    // shared scheduler's tick.
    void SetUp() override {
        gLog.clear();
        mgr = new OWActionManager;
    }
    void TearDown() override {
        // Unscheduled before the release, so the shared scheduler never steps a manager that has
        // been freed.
        OWScheduler::sharedScheduler()->unscheduleUpdateForTarget(mgr);
        mgr->release();
        OWAutoreleasePool::drainCurrent();
    }
};

// Entries are stepped in the order their targets were first added (c, a, b), and a target's
// actions in the order they were added. An entry retains its target (a at 2) and its actions (a1
// at 2).
TEST_F(ManagerTest, StepsEntriesInInsertionOrderAndFinishesDoneActions) {
    Scripted* a1 = Scripted::make("a1", [](Scripted* s) { s->done = true; });
    Scripted* a2 = Scripted::make("a2");
    Scripted* b1 = Scripted::make("b1");
    Scripted* c1 = Scripted::make("c1");
    mgr->addAction(c1, c, false);
    mgr->addAction(a1, a, false);
    mgr->addAction(b1, b, false);
    mgr->addAction(a2, a, false);
    EXPECT_EQ(a1->starts, 1);  // started when added
    EXPECT_EQ(a->retainCount(), 2u);
    EXPECT_EQ(a1->retainCount(), 2u);
    EXPECT_EQ(mgr->numberOfRunningActionsInTarget(a), 2u);

    mgr->update(0.1f);
    EXPECT_EQ(gLog, (std::vector<std::string>{"c1", "a1", "a2", "b1"}));
    // The done action got stop and was released in the same tick; the next
    // action of its target was still stepped.
    EXPECT_EQ(a1->stops, 1);
    EXPECT_EQ(a1->retainCount(), 1u);
    EXPECT_EQ(a1->target(), nullptr);
    EXPECT_EQ(mgr->numberOfRunningActionsInTarget(a), 1u);

    a2->done = true;
    mgr->update(0.1f);
    EXPECT_EQ(mgr->numberOfRunningActionsInTarget(a), 0u);
    EXPECT_EQ(a->retainCount(), 1u);  // the entry went with its last action
}

// first removes itself and then second from inside its own step. first must survive until the step
// returns, second is skipped, and third is still stepped in this pass.
TEST_F(ManagerTest, ActionRemovingItselfAndTheNextLeavesTheThirdStepped) {
    Scripted* second = Scripted::make("second");
    Scripted* first = Scripted::make("first", [&](Scripted* s) {
        mgr->removeAction(s);
        EXPECT_GE(s->retainCount(), 1u);
        mgr->removeAction(second);
    });
    Scripted* third = Scripted::make("third");
    for (Scripted* s : {first, second, third}) mgr->addAction(s, a, false);
    mgr->update(0.1f);
    EXPECT_EQ(gLog, (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(first->stops, 0);  // removed, not stopped
    // Only the pool's reference is left, so removeAction released it without calling stop.
    EXPECT_EQ(first->retainCount(), 1u);
    EXPECT_EQ(mgr->numberOfRunningActionsInTarget(a), 1u);
    gLog.clear();
    mgr->update(0.1f);
    EXPECT_EQ(gLog, (std::vector<std::string>{"third"}));
}

// Removing an action before the one being stepped must not shift the pass, which would make it
// skip third.
TEST_F(ManagerTest, ActionRemovingAnEarlierOneDoesNotSkipTheNext) {
    Scripted* first = Scripted::make("first");
    Scripted* second = Scripted::make("second", [&](Scripted*) { mgr->removeAction(first); });
    Scripted* third = Scripted::make("third");
    for (Scripted* s : {first, second, third}) mgr->addAction(s, a, false);
    mgr->update(0.1f);
    EXPECT_EQ(gLog, (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(ManagerTest, ActionStoppingAllActionsOfItsTarget) {
    struct Case {
        const char* name;
        bool runsNewAction;
    };
    for (Case k : {Case{"entry goes at the end of its turn", false}, Case{"entry stays with the new action", true}}) {
        SCOPED_TRACE(k.name);
        gLog.clear();
        bool destroyed = false, targetDestroyed = false;
        // Made with new and then released once added, so the manager's reference alone keeps t
        // alive.
        Target* t = new Target("t");
        t->destroyed = &targetDestroyed;
        Scripted* later = Scripted::make("later");
        Scripted* fresh = Scripted::make("fresh");
        {
            // killer is released straight after addAction, so only the manager keeps it, and its
            // destruction marks when the manager lets go.
            auto* killer = new Scripted;
            killer->name = "killer";
            killer->destroyed = &destroyed;
            // t and k are captured by value, because the lambda outlives this loop iteration's
            // block; mgr, destroyed and fresh are captured by reference.
            killer->onStep = [&, t, k](Scripted* s) {
                mgr->removeAllActionsFromTarget(t);
                // Still alive until the step returns.
                EXPECT_FALSE(destroyed);
                EXPECT_EQ(s->name, "killer");
                if (k.runsNewAction) mgr->addAction(fresh, t, false);
            };
            mgr->addAction(killer, t, false);
            killer->release();
        }
        mgr->addAction(later, t, false);
        mgr->addAction(Scripted::make("other"), b, false);
        // Once released here, the target's lifetime depends entirely on whether its entry
        // survives.
        t->release();  // the manager holds the target now
        mgr->update(0.1f);
        EXPECT_TRUE(destroyed);
        EXPECT_EQ(later->steps, 0);  // no further action of that target in that tick
        EXPECT_EQ(later->stops, 0);  // released without stop
        EXPECT_EQ(gLog.back(), "other");
        EXPECT_EQ(fresh->starts, k.runsNewAction ? 1 : 0);
        // Without a new action the entry, and with it the last reference to t, goes once killer's
        // turn ends; adding fresh keeps the entry and t.
        EXPECT_EQ(targetDestroyed, !k.runsNewAction);
        if (k.runsNewAction) {
            EXPECT_EQ(mgr->numberOfRunningActionsInTarget(t), 1u);
            gLog.clear();
            mgr->update(0.1f);
            EXPECT_EQ(fresh->steps, 1);
            mgr->removeAllActionsFromTarget(t);
            EXPECT_TRUE(targetDestroyed);
        }
        // Clears b's "other" action, so the next case starts with b as it was.
        mgr->removeAllActionsFromTarget(b);
    }
}

// Actions added mid-pass are stepped in the same pass: later joins a's current entry right after
// adder, and c's new entry goes after b's. The steps == 1 check makes the additions happen once.
TEST_F(ManagerTest, ActionsAddedDuringThePassAreSteppedInIt) {
    Scripted* later = Scripted::make("later");
    Scripted* elsewhere = Scripted::make("elsewhere");
    Scripted* adder = Scripted::make("adder", [&](Scripted* s) {
        if (s->steps == 1) {
            mgr->addAction(later, a, false);
            mgr->addAction(elsewhere, c, false);
        }
    });
    mgr->addAction(adder, a, false);
    mgr->addAction(Scripted::make("b"), b, false);
    mgr->update(0.1f);
    EXPECT_EQ(gLog, (std::vector<std::string>{"adder", "later", "b", "elsewhere"}));
}

// Removing another target's entry mid-pass skips that entry, keeps the next one (c) and releases b
// at once.
TEST_F(ManagerTest, ActionRemovingAnotherTargetsEntryDuringThePass) {
    Scripted* killer = Scripted::make("killer", [&](Scripted*) { mgr->removeAllActionsFromTarget(b); });
    mgr->addAction(killer, a, false);
    mgr->addAction(Scripted::make("b"), b, false);
    mgr->addAction(Scripted::make("c"), c, false);
    mgr->update(0.1f);
    EXPECT_EQ(gLog, (std::vector<std::string>{"killer", "c"}));
    EXPECT_EQ(b->retainCount(), 1u);
}

// The paused flag is stored on the target's entry, which is created by the first add; a paused
// action is still started, only not stepped.
TEST_F(ManagerTest, PauseAndResume) {
    Scripted* s = Scripted::make("s");
    mgr->addAction(s, a, true);
    EXPECT_EQ(s->starts, 1);  // started at once, even paused
    mgr->update(0.1f);
    EXPECT_EQ(s->steps, 0);
    // The flag belongs to the entry: a later add does not change it.
    Scripted* s2 = Scripted::make("s2");
    mgr->addAction(s2, a, false);
    mgr->update(0.1f);
    EXPECT_EQ(s2->steps, 0);
    mgr->resumeTarget(a);
    mgr->update(0.1f);
    EXPECT_EQ(s->steps, 1);
    EXPECT_EQ(s2->steps, 1);
    mgr->pauseTarget(a);
    mgr->update(0.1f);
    EXPECT_EQ(s->steps, 1);

    // Pausing a target without actions has no effect on actions added later.
    mgr->pauseTarget(b);
    Scripted* sb = Scripted::make("sb");
    mgr->addAction(sb, b, false);
    mgr->update(0.1f);
    EXPECT_EQ(sb->steps, 1);
}

// Both actions share tag 7; lookups and removal act on the earlier one, and removal does not call
// stop.
TEST_F(ManagerTest, TagsFindAndRemoveTheFirstMatchOnly) {
    Scripted* t1 = Scripted::make("t1");
    Scripted* t2 = Scripted::make("t2");
    t1->setTag(7);
    t2->setTag(7);
    mgr->addAction(t1, a, false);
    mgr->addAction(t2, a, false);
    EXPECT_EQ(mgr->getActionByTag(7, a), t1);
    mgr->removeActionByTag(7, a);
    EXPECT_EQ(mgr->numberOfRunningActionsInTarget(a), 1u);
    EXPECT_EQ(mgr->getActionByTag(7, a), t2);
    EXPECT_EQ(t1->stops, 0);
    // Unknown targets and tags answer nothing and change nothing.
    EXPECT_EQ(mgr->getActionByTag(7, b), nullptr);
    EXPECT_EQ(mgr->getActionByTag(8, a), nullptr);
    mgr->removeActionByTag(8, a);
    mgr->removeActionByTag(7, b);
    mgr->removeAction(nullptr);
    mgr->removeAction(t1);  // no longer registered
    mgr->removeAllActionsFromTarget(nullptr);
    mgr->pauseTarget(c);
    EXPECT_EQ(mgr->numberOfRunningActionsInTarget(c), 0u);
    EXPECT_EQ(mgr->numberOfRunningActionsInTarget(a), 1u);
}

// Removing all of a target's actions releases them without stop, so the Speed never passes a stop
// on and inner keeps its target.
TEST_F(ManagerTest, StopAllReleasesWithoutStop) {
    auto* inner = OWDelayTime::actionWithDuration(5);
    auto* speed = OWSpeed::actionWithAction(inner, 1);
    mgr->addAction(speed, a, false);
    EXPECT_EQ(inner->target(), a);
    mgr->removeAllActionsFromTarget(a);
    // The inner action was not passed a stop.
    EXPECT_EQ(inner->target(), a);
    EXPECT_EQ(speed->retainCount(), 1u);
    EXPECT_EQ(a->retainCount(), 1u);
}

// An action already registered in a manager is ignored when added again, either on another target
// or on the same one; b is never retained.
TEST_F(ManagerTest, RefusesAnActionThatIsAlreadyRunning) {
    auto* move = OWDelayTime::actionWithDuration(1);
    mgr->addAction(move, a, false);
    mgr->addAction(move, b, false);  // a second target: refused
    mgr->addAction(move, a, false);  // twice on one target: refused
    EXPECT_EQ(mgr->numberOfRunningActionsInTarget(a), 1u);
    EXPECT_EQ(mgr->numberOfRunningActionsInTarget(b), 0u);
    EXPECT_EQ(move->target(), a);
    EXPECT_EQ(b->retainCount(), 1u);
    // Once it has finished it may run again, anywhere.
    for (int i = 0; i < 3; ++i) mgr->update(0.5f);
    EXPECT_EQ(mgr->numberOfRunningActionsInTarget(a), 0u);
    EXPECT_FALSE(move->isRunningInManager());
    mgr->addAction(move, b, false);
    EXPECT_EQ(mgr->numberOfRunningActionsInTarget(b), 1u);
    EXPECT_EQ(move->target(), b);
    // Removed actions may run again too, and missing arguments are ignored.
    mgr->removeAction(move);
    mgr->addAction(move, c, false);
    EXPECT_EQ(mgr->numberOfRunningActionsInTarget(c), 1u);
    // A null action or a null target is ignored, and c still has just its one action.
    mgr->addAction(nullptr, c, false);
    mgr->addAction(OWDelayTime::actionWithDuration(1), nullptr, false);
    EXPECT_EQ(mgr->numberOfRunningActionsInTarget(c), 1u);
}

// removeAllActions drops every entry, releasing t (destroyed) and a.
TEST_F(ManagerTest, RemoveAllActionsAndDestructionReleaseEverything) {
    bool destroyed = false;
    Target* t = new Target("t");
    t->destroyed = &destroyed;
    mgr->addAction(Scripted::make("x"), t, false);
    mgr->addAction(Scripted::make("y"), a, false);
    t->release();
    mgr->removeAllActions();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(a->retainCount(), 1u);
    // Many actions on one target: the array grows by doubling and keeps order.
    std::vector<Scripted*> many;
    for (int i = 0; i < 20; ++i) {
        many.push_back(Scripted::make(std::to_string(i)));
        mgr->addAction(many.back(), b, false);
    }
    mgr->update(0.1f);
    ASSERT_EQ(gLog.size(), 20u);
    EXPECT_EQ(gLog.back(), "19");
    // The manager's destruction releases what it still holds.
    OWScheduler::sharedScheduler()->unscheduleUpdateForTarget(mgr);
    mgr->release();
    mgr = new OWActionManager;
    EXPECT_EQ(b->retainCount(), 1u);
    EXPECT_EQ(many[0]->retainCount(), 1u);
}

// The manager is stepped from the scheduler's tick between the target at priority -5 and the one
// at 5, that is, at priority 0.
TEST_F(ManagerTest, TheSchedulerStepsTheManagerAtPriorityZero) {
    struct Ticker : OWObject {
        std::string name;
        void update(owSeconds) override { gLog.push_back(name); }
    };
    auto* early = owAutorelease(new Ticker);
    early->name = "early";
    auto* late = owAutorelease(new Ticker);
    late->name = "late";
    OWScheduler* sched = OWScheduler::sharedScheduler();
    sched->scheduleUpdateForTarget(late, 5, false);
    sched->scheduleUpdateForTarget(early, -5, false);
    mgr->addAction(Scripted::make("action"), a, false);
    sched->tick(0.1f);
    EXPECT_EQ(gLog, (std::vector<std::string>{"early", "action", "late"}));
    sched->unscheduleUpdateForTarget(late);
    sched->unscheduleUpdateForTarget(early);

    // The shared manager registers itself on first use and leaves when purged.
    gLog.clear();
    // The first call creates the shared manager and registers it; later calls return the same
    // object.
    OWActionManager* shared = OWActionManager::sharedManager();
    EXPECT_EQ(OWActionManager::sharedManager(), shared);
    shared->addAction(Scripted::make("shared"), b, false);
    sched->tick(0.1f);
    EXPECT_EQ(gLog, (std::vector<std::string>{"action", "shared"}));
    // After the purge the shared manager no longer ticks, and its entry for b has been released.
    OWActionManager::purgeSharedManager();
    EXPECT_EQ(b->retainCount(), 1u);
    gLog.clear();
    sched->tick(0.1f);
    EXPECT_EQ(gLog, (std::vector<std::string>{"action"}));
}

// purgeSharedManager is called from inside one of the shared manager's own steps, and the tick
// must still step after on the other target.
TEST_F(ManagerTest, ActionPurgingTheSharedManagerFromItsStep) {
    // The director's end may run from a call-back: the pass finishes safely
    // and the manager goes afterwards, releasing what it held.
    OWActionManager* shared = OWActionManager::sharedManager();
    Scripted* purger = Scripted::make("purger", [](Scripted*) { OWActionManager::purgeSharedManager(); });
    Scripted* after = Scripted::make("after");
    shared->addAction(purger, a, false);
    shared->addAction(after, b, false);
    OWScheduler::sharedScheduler()->tick(0.1f);
    EXPECT_EQ(gLog, (std::vector<std::string>{"purger", "after"}));
    EXPECT_EQ(a->retainCount(), 1u);
    EXPECT_EQ(b->retainCount(), 1u);
    EXPECT_EQ(purger->retainCount(), 1u);
    // sharedManager builds a new manager after the purge; the purge below removes it again so no
    // shared manager is left for later tests.
    EXPECT_NE(OWActionManager::sharedManager(), nullptr);  // a fresh one on next use
    OWActionManager::purgeSharedManager();
}

// The call-back runs when it is started, inside addAction, even though the target is paused.
TEST_F(ManagerTest, InstantActionTakesEffectInsideTheAdd) {
    struct Counter : OWObject {
        int n = 0;
        void bump() { ++n; }
    };
    auto* counter = owAutorelease(new Counter);
    mgr->addAction(OWCallFunc::actionWithTarget(counter, owCallFunc(Counter::bump)), a, true);
    EXPECT_EQ(counter->n, 1);
    // It leaves at the first tick in which its target is not paused.
    mgr->update(0.1f);
    EXPECT_EQ(mgr->numberOfRunningActionsInTarget(a), 1u);
    mgr->resumeTarget(a);
    mgr->update(0.1f);
    EXPECT_EQ(mgr->numberOfRunningActionsInTarget(a), 0u);
    EXPECT_EQ(counter->n, 1);
}

// The sequence lasts 1.2 s. When the elapsed time passes 0.2 s the call-back runs and removes
// every action of a, including the sequence being stepped. After four updates nothing is left, and
// a's count is back to the pool's reference.
TEST_F(ManagerTest, SequenceWhoseCallbackStopsItsOwnNode) {
    // A call-back closing a sequence stops every action of the node from
    // inside the step: the sequence outlives its own removal.
    struct Stopper : OWObject {
        OWActionManager* m = nullptr;
        OWObject* node = nullptr;
        void stopAll() { m->removeAllActionsFromTarget(node); }
    };
    auto* stopper = owAutorelease(new Stopper);
    stopper->m = mgr;
    stopper->node = a;
    auto* seq = OWSequence::actions(OWDelayTime::actionWithDuration(0.2f),
                                    OWCallFunc::actionWithTarget(stopper, owCallFunc(Stopper::stopAll)),
                                    OWDelayTime::actionWithDuration(1));
    mgr->addAction(seq, a, false);
    for (int i = 0; i < 4; ++i) mgr->update(0.1f);
    EXPECT_EQ(mgr->numberOfRunningActionsInTarget(a), 0u);
    EXPECT_EQ(a->retainCount(), 1u);
}

}  // namespace

namespace {

// Once the shared scheduler is purged, purging the shared manager must not bring a new scheduler
// into being; existingSharedScheduler reports what exists without creating one.
TEST(ManagerPurgeOrder, PurgingAfterTheSchedulerMakesNoNewScheduler) {
    // The director's end purges the scheduler first, then the manager.
    OWActionManager::sharedManager();
    OWScheduler::purgeSharedScheduler();
    EXPECT_EQ(OWScheduler::existingSharedScheduler(), nullptr);
    OWActionManager::purgeSharedManager();
    EXPECT_EQ(OWScheduler::existingSharedScheduler(), nullptr);
}

}  // namespace
