// Timing of interval actions and their composites, driven directly (start,
// step, isDone, stop) as the action manager drives them.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "OWActionInstant.h"
#include "OWActionInterval.h"

namespace {

// A plain object standing for a node: one value that actions change.
struct Box : OWObject {
    // The value each Nudge moves; tests read it to see the combined effect of several relative
    // runs.
    float x = 0;
    // Counts calls to ping, which the call-back actions in these tests invoke.
    int pings = 0;
    void ping() { ++pings; }
};

// A relative action on Box::x that records what it is given.
struct Nudge : OWActionInterval {
    // start is taken from box()->x on every startWithTarget, so update writes start + delta * t,
    // and a restarted run continues from wherever x was left.
    float delta = 0, start = 0;
    // Every update argument, in order; tests compare it with the expected time fractions.
    std::vector<float> ts;
    int starts = 0, stops = 0;

    // Returned autoreleased, so the fixture's pool owns it unless a composite or the test retains
    // it.
    static Nudge* make(owSeconds d, float delta) {
        auto* n = new Nudge;
        n->initWithDuration(d);
        n->delta = delta;
        return owAutorelease(n);
    }
    // Reads target_, which is set by startWithTarget; call only after the action has been started
    // on a Box.
    Box* box() const { return static_cast<Box*>(target_); }
    void startWithTarget(OWObject* t) override {
        // The base call must come first: it sets target_, and box() on the next line reads it.
        OWActionInterval::startWithTarget(t);
        start = box()->x;
        ++starts;
    }
    void update(owSeconds t) override {
        ts.push_back(t);
        box()->x = start + delta * t;
    }
    // The base stop runs after the count; RestartCountsFromZeroAgain shows it clears target() but
    // keeps originalTarget().
    void stop() override {
        ++stops;
        OWActionInterval::stop();
    }
    // Returns a plain new object, not autoreleased, so the caller owns the single reference; only
    // duration and delta carry over, and the recorded ts and counters start empty.
    Nudge* copy() const override {
        auto* n = new Nudge;
        n->initWithDuration(duration_);
        n->delta = delta;
        return n;
    }
    // Same duration with the delta negated; sequence reverses in the Reverses test depend on this
    // to check member order and sign.
    Nudge* reverse() const override { return make(duration_, -delta); }
};

// An instant-free interval action without a reverse.
struct Opaque : OWActionInterval {
    // Overrides no reverse; composites built with it in Reverses expect a nullptr reverse.
    static Opaque* make(owSeconds d) {
        auto* o = new Opaque;
        o->initWithDuration(d);
        return owAutorelease(o);
    }
    void update(owSeconds) override {}
};

// Each test gets its own autorelease pool, and box is released when that pool goes.
struct ActionTest : ::testing::Test {
    OWAutoreleasePool pool;
    Box* box = owAutorelease(new Box);

    // Steps an action once per dt, asking isDone after each step; answers the
    // 1-based step after which it was first done (0: never).
    int run(OWAction* a, std::vector<float> dts) {
        // Stays 0 when isDone never turns true, so one return value gives both "when" and
        // "whether".
        int doneAt = 0;
        for (size_t i = 0; i < dts.size(); ++i) {
            a->step(dts[i]);
            if (!doneAt && a->isDone()) doneAt = static_cast<int>(i) + 1;
        }
        return doneAt;
    }
};

// ------------------------------------------------------------ time fractions

struct StepCase {
    // Shown by SCOPED_TRACE so a failing case can be told apart in the loop.
    const char* name;
    owSeconds duration;
    std::vector<float> dts;
    std::vector<float> ts;  // update arguments, in order
    int doneAt;             // first step after which it is done (0: never)
};

// Per these cases, the first step after a start leaves elapsed at 0 whatever its dt; each later
// step adds dt, and update gets min(elapsed / duration, 1). For example, 2 s by 0.5 s gives 0,
// 0.5/2 = 0.25, 0.5, 0.75, then 1 on step 5, when it is done. With zero duration the stored
// duration is a tiny positive number: 0.1 divided by it clamps to 1, while a dt of 0 keeps 0 and
// never finishes.
TEST_F(ActionTest, TimeFractionPerStep) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const StepCase cases[] = {
        {"2 s by 0.5 s", 2, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, {0, 0.25f, 0.5f, 0.75f, 1}, 5},
        {"1 s by 0.4 s clamps at 1", 1, {0.4f, 0.4f, 0.4f, 0.4f}, {0, 0.4f, 0.8f, 1}, 4},
        {"first step's dt is dropped", 1, {5, 0.5f, 0.5f}, {0, 0.5f, 1}, 3},
        {"zero duration", 0, {0.1f, 0.1f}, {0, 1}, 2},
        {"zero duration, zero dt", 0, {0.1f, 0}, {0, 0}, 0},
        {"a NaN dt counts as nothing", 1, {0.1f, nan, 0.5f, 0.5f}, {0, 0, 0.5f, 1}, 4},
    };
    // Each case uses a fresh Nudge with delta 1; box->x keeps adding up across cases, but only the
    // recorded ts and doneAt are checked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Nudge* n = Nudge::make(c.duration, 1);
        n->startWithTarget(box);
        EXPECT_EQ(run(n, c.dts), c.doneAt);
        // ASSERT rather than EXPECT, so the index loop below never reads past the end of ts.
        ASSERT_EQ(n->ts.size(), c.ts.size());
        for (size_t i = 0; i < c.ts.size(); ++i) EXPECT_FLOAT_EQ(n->ts[i], c.ts[i]) << "step " << i + 1;
    }
}

// 0, -0 and NaN are all stored as the same small positive duration, so the elapsed / duration
// division in a step never divides by zero; a real duration is kept as given.
TEST_F(ActionTest, ZeroOrUndefinedDurationIsStoredAsEpsilon) {
    for (float d : {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_EQ(OWDelayTime::actionWithDuration(d)->duration(), 1.1920929e-7f);
    }
    EXPECT_EQ(OWDelayTime::actionWithDuration(0.25f)->duration(), 0.25f);
}

// The first run ends with x = 10. After stop and a new start, elapsed and the first-step rule
// reset, so the 0.3 dt is dropped and the two 0.5 dts finish it on step 3. start is taken again as
// 10, which gives x = 20.
TEST_F(ActionTest, RestartCountsFromZeroAgain) {
    Nudge* n = Nudge::make(1, 10);
    n->startWithTarget(box);
    run(n, {0, 0.5f, 0.5f});
    EXPECT_TRUE(n->isDone());
    n->stop();
    EXPECT_EQ(n->target(), nullptr);
    EXPECT_EQ(n->originalTarget(), box);
    n->startWithTarget(box);
    EXPECT_FALSE(n->isDone());
    EXPECT_EQ(run(n, {0.3f, 0.5f, 0.5f}), 3);
    EXPECT_FLOAT_EQ(box->x, 20);  // relative: started again from 10
}

// ------------------------------------------------------------------ sequence

TEST_F(ActionTest, SequenceRunsTheCallbackWhenItsTurnComes) {
    {
        // The sequence lasts 1 s, because the call-back has zero length. Steps of 0.5 give elapsed
        // 0 (dropped first dt), 0.5 and 1.0, and the call-back fires only when the sequence
        // reaches t = 1.
        SCOPED_TRACE("move then call-back");
        Nudge* move = Nudge::make(1, 10);
        auto* seq = OWSequence::actions(move, OWCallFunc::actionWithTarget(box, owCallFunc(Box::ping)));
        seq->startWithTarget(box);
        std::vector<int> pings;
        for (int i = 0; i < 3; ++i) {
            seq->step(0.5f);
            pings.push_back(box->pings);
        }
        EXPECT_EQ(pings, (std::vector<int>{0, 0, 1}));
        EXPECT_TRUE(seq->isDone());
        EXPECT_EQ(move->ts.back(), 1);  // finished with 1 in the step that ends the sequence
        EXPECT_EQ(move->stops, 1);
    }
    {
        // The call-back comes first and has zero length, so its share of the time is zero. The
        // very first step (t = 0) runs it and also starts the move and updates it with 0.
        SCOPED_TRACE("call-back then move");
        box->pings = 0;
        box->x = 0;
        Nudge* move = Nudge::make(1, 10);
        auto* seq = OWSequence::actions(OWCallFunc::actionWithTarget(box, owCallFunc(Box::ping)), move);
        seq->startWithTarget(box);
        EXPECT_EQ(box->pings, 0);  // nothing runs before the first step
        seq->step(0.5f);
        EXPECT_EQ(box->pings, 1);
        EXPECT_EQ(move->ts, (std::vector<float>{0}));
        // Two more 0.5 s steps finish the 1 s move, and the call-back is not run a second time.
        EXPECT_EQ(run(seq, {0.5f, 0.5f}), 2);
        EXPECT_EQ(box->pings, 1);
        EXPECT_FLOAT_EQ(box->x, 10);
    }
}

TEST_F(ActionTest, SequenceFinishesEachElementBeforeTheNext) {
    Nudge* a = Nudge::make(1, 10);
    Nudge* b = Nudge::make(1, 100);
    auto* seq = OWSequence::actionOne(a, b);
    EXPECT_EQ(seq->duration(), 2);
    seq->startWithTarget(box);
    // One big step jumps over the whole first element.
    seq->step(0);
    seq->step(1.5f);
    EXPECT_EQ(a->ts, (std::vector<float>{0, 1}));
    EXPECT_EQ(a->stops, 1);
    EXPECT_EQ(b->ts, (std::vector<float>{0.5f}));
    EXPECT_FLOAT_EQ(box->x, 60);
    // First update already past the split point: the first element runs through at once.
    Nudge* c = Nudge::make(1, 1);
    Nudge* d = Nudge::make(1, 1);
    auto* seq2 = OWSequence::actionOne(c, d);
    // Calls update directly, so no first step is dropped. c had not started, yet it is started,
    // run to 1, and d then gets 0.5.
    seq2->startWithTarget(box);
    seq2->update(0.75f);
    EXPECT_EQ(c->starts, 1);
    EXPECT_EQ(c->ts, (std::vector<float>{1}));
    EXPECT_EQ(d->ts, (std::vector<float>{0.5f}));
}

// actionOne with a zero-length second member puts the split at t = 1. Elapsed 0, 0.5, then 0.9 is
// not enough; only the step reaching 1.0 starts the call-back and ends the sequence.
TEST_F(ActionTest, SequenceWithZeroLengthSecondElementStartsItAtTheEnd) {
    Nudge* move = Nudge::make(1, 10);
    auto* seq = OWSequence::actionOne(move, OWCallFunc::actionWithTarget(box, owCallFunc(Box::ping)));
    seq->startWithTarget(box);
    run(seq, {0, 0.5f});
    EXPECT_EQ(box->pings, 0);
    EXPECT_EQ(run(seq, {0.4f}), 0);
    EXPECT_EQ(box->pings, 0);
    EXPECT_EQ(run(seq, {0.1f}), 1);
    EXPECT_EQ(box->pings, 1);
}

// In actions, a lone member is returned as is, a leading nullptr gives nullptr, and a nullptr ends
// the list. Longer lists fold left into nested pairs, ((a, b), c), whose durations add to 6.
TEST_F(ActionTest, SequenceBuilders) {
    Nudge* a = Nudge::make(1, 1);
    Nudge* b = Nudge::make(2, 1);
    Nudge* c = Nudge::make(3, 1);
    EXPECT_EQ(OWSequence::actions(a), a);
    EXPECT_EQ(OWSequence::actions(nullptr, a), nullptr);
    EXPECT_EQ(OWSequence::actions(a, nullptr, b), a);  // the list ends at its first nullptr
    auto* abc = dynamic_cast<OWSequence*>(OWSequence::actions(a, b, c));
    ASSERT_NE(abc, nullptr);
    EXPECT_EQ(abc->duration(), 6);
    auto* ab = dynamic_cast<OWSequence*>(abc->action(0));
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(ab->action(0), a);
    EXPECT_EQ(ab->action(1), b);
    EXPECT_EQ(abc->action(1), c);
    // The array form follows the same rules: a single element comes back as is, and an empty array
    // gives nullptr.
    EXPECT_EQ(OWSequence::actionsWithArray({a}), a);
    EXPECT_EQ(OWSequence::actionsWithArray({}), nullptr);
    // The two-member builders answer nullptr if either member is missing.
    EXPECT_EQ(OWSequence::actionOne(a, nullptr), nullptr);
    EXPECT_EQ(OWSpawn::actionOne(nullptr, a), nullptr);
    // Two zero-length members give the float epsilon.
    EXPECT_EQ(OWSequence::actions(OWCallFunc::actionWithTarget(box, owCallFunc(Box::ping)),
                                  OWCallFunc::actionWithTarget(box, owCallFunc(Box::ping)))
                  ->duration(),
              FLT_EPSILON);
}

// --------------------------------------------------------------------- spawn

TEST_F(ActionTest, SpawnPadsTheShorterMember) {
    Nudge* shortOne = Nudge::make(1, 10);
    Nudge* longOne = Nudge::make(3, 300);
    // The spawn lasts as long as its longer member, 3 s. The 1 s member is wrapped with a 2 s
    // delay, so both halves span the whole spawn.
    auto* spawn = OWSpawn::actionOne(shortOne, longOne);
    EXPECT_EQ(spawn->duration(), 3);
    EXPECT_NE(spawn->one(), shortOne);  // padded into a sequence with a delay
    EXPECT_EQ(spawn->two(), longOne);
    spawn->startWithTarget(box);
    // Steps of 0.5 s: elapsed 0, 0.5, 1.0, ... The short member gets its 1 at
    // the step that reaches 1 s, and is stopped then.
    std::vector<int> stopsAfter;
    // Step 3 is the first to reach elapsed 1.0, which is t = 1/3 of the spawn. That is where the
    // padded sequence splits, so shortOne gets 1 and is stopped there. Step 7 reaches 3.0 and ends
    // the spawn.
    int doneAt = 0;
    for (int i = 1; i <= 7; ++i) {
        spawn->step(0.5f);
        stopsAfter.push_back(shortOne->stops);
        if (!doneAt && spawn->isDone()) doneAt = i;
    }
    EXPECT_EQ(stopsAfter, (std::vector<int>{0, 0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(shortOne->ts, (std::vector<float>{0, 0.5f, 1}));
    EXPECT_EQ(doneAt, 7);
    EXPECT_EQ(longOne->ts.back(), 1);
    // Equal lengths are not padded; a spawn of three folds left.
    Nudge* x = Nudge::make(2, 1);
    Nudge* y = Nudge::make(2, 1);
    auto* even = OWSpawn::actionOne(x, y);
    EXPECT_EQ(even->one(), x);
    EXPECT_EQ(even->two(), y);
    // The folded pair (x, y) lasts 2 s against 5 s for the third member, so the longer one sets
    // the duration.
    EXPECT_EQ(OWSpawn::actions(x, y, Nudge::make(5, 1))->duration(), 5);
}

// -------------------------------------------------------------------- repeat

TEST_F(ActionTest, RepeatOfARelativeActionAddsUpEachRun) {
    // The duration is inner duration times count, 1 * 3. Thirteen steps of 0.25 s are the dropped
    // first step plus 12 * 0.25 = 3 s. Each run restarts move from the current x, so the runs add
    // to 30 over three starts.
    Nudge* move = Nudge::make(1, 10);
    auto* rep = OWRepeat::actionWithAction(move, 3);
    EXPECT_EQ(rep->duration(), 3);
    rep->startWithTarget(box);
    std::vector<float> dts(13, 0.25f);
    EXPECT_EQ(run(rep, dts), 13);
    EXPECT_FLOAT_EQ(box->x, 30);
    EXPECT_EQ(move->starts, 3);
}

TEST_F(ActionTest, RepeatCatchesUpSkippedRunsOnePerStep) {
    Nudge* move = Nudge::make(1, 10);
    auto* rep = OWRepeat::actionWithAction(move, 3);
    rep->startWithTarget(box);
    // Called directly: 0.1 of a 3-run repeat is 0.3 into the first run.
    rep->update(0.1f);
    // 0.9 * 3 = 2.7 runs. The first run is finished with 1 and restarted, and the remainder, 1.7,
    // goes to it unclamped, because only one restart happens per update.
    rep->update(0.9f);
    // The first run is finished, the action restarted and updated with 1.7.
    ASSERT_EQ(move->ts.size(), 3u);
    EXPECT_FLOAT_EQ(move->ts[1], 1);
    EXPECT_NEAR(move->ts[2], 1.7f, 1e-5f);
    EXPECT_EQ(move->starts, 2);
    EXPECT_FALSE(rep->isDone());
    // 0.95 * 3 = 2.85, which finishes the second run and starts the third.
    rep->update(0.95f);  // finishes the second run
    EXPECT_EQ(move->starts, 3);
    rep->update(1);
    EXPECT_TRUE(rep->isDone());
}

TEST_F(ActionTest, RepeatCounts) {
    {
        // A count of 0 still starts the inner action once and updates it with 0; the repeat is
        // done after one step.
        SCOPED_TRACE("zero times");
        Nudge* move = Nudge::make(1, 10);
        auto* rep = OWRepeat::actionWithAction(move, 0);
        rep->startWithTarget(box);
        EXPECT_EQ(run(rep, {0.1f}), 1);
        EXPECT_EQ(move->starts, 1);
        EXPECT_EQ(move->ts, (std::vector<float>{0}));
    }
    {
        // An instant inner action runs when the repeat starts, and each step through 0.1 s steps
        // brings one more run until three have happened; the repeat reports done one step after
        // the third.
        SCOPED_TRACE("an instant action three times");
        auto* rep = OWRepeat::actionWithAction(OWCallFunc::actionWithTarget(box, owCallFunc(Box::ping)), 3);
        rep->startWithTarget(box);
        EXPECT_EQ(box->pings, 1);  // called when the repeat starts
        std::vector<int> pings;
        int doneAt = 0;
        for (int i = 1; i <= 5; ++i) {
            rep->step(0.1f);
            pings.push_back(box->pings);
            if (!doneAt && rep->isDone()) doneAt = i;
        }
        EXPECT_EQ(pings, (std::vector<int>{1, 2, 3, 3, 3}));
        EXPECT_EQ(doneAt, 4);
    }
}

// ---------------------------------------------------- speed, repeat forever

TEST_F(ActionTest, SpeedScalesTheInnerSteps) {
    // Speed 2 multiplies each dt by 2 before stepping the inner action: 0.125 becomes 0.25. The
    // inner action drops its own first dt, then reaches 0.25, 0.5, 0.75 and 1.
    Nudge* move = Nudge::make(1, 10);
    auto* speed = OWSpeed::actionWithAction(move, 2);
    speed->startWithTarget(box);
    std::vector<float> elapsed;
    int doneAt = 0;
    for (int i = 1; i <= 5; ++i) {
        speed->step(0.125f);
        elapsed.push_back(move->elapsed());
        if (!doneAt && speed->isDone()) doneAt = i;
    }
    EXPECT_EQ(elapsed, (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1}));
    EXPECT_EQ(doneAt, 5);
    // stop is passed on to the inner action, which then drops its target.
    speed->stop();
    EXPECT_EQ(move->stops, 1);
    EXPECT_EQ(move->target(), nullptr);

    // Speed 0 freezes; a speed that is not a number is ignored.
    Nudge* slow = Nudge::make(1, 10);
    auto* frozen = OWSpeed::actionWithAction(slow, 1);
    frozen->startWithTarget(box);
    // step(0) uses up the inner action's dropped first step, so the frozen steps below really add
    // 0 * 0.5.
    frozen->step(0);
    frozen->setSpeed(0);
    frozen->step(0.5f);
    frozen->setSpeed(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(frozen->speed(), 0);
    frozen->step(0.5f);
    EXPECT_EQ(slow->elapsed(), 0);
    // 0.25 * 4 = 1 s, the whole inner duration in one step.
    frozen->setSpeed(4);
    frozen->step(0.25f);
    EXPECT_TRUE(frozen->isDone());
    // An infinite speed given at creation is replaced by 1, just as NaN is not taken by setSpeed.
    EXPECT_EQ(OWSpeed::actionWithAction(Nudge::make(1, 1), std::numeric_limits<float>::infinity())->speed(), 1);
}

// Steps of 0.4 give the inner action elapsed 0, 0.4 and 0.8. The fourth reaches 1.2, so the inner
// action is updated with 1, started again and updated with 0 in that same step. This is why ts has
// five entries and the action has been started twice.
TEST_F(ActionTest, RepeatForeverWrapsToTheStartStateInTheEndingFrame) {
    Nudge* move = Nudge::make(1, 10);
    auto* forever = OWRepeatForever::actionWithAction(move);
    forever->startWithTarget(box);
    std::vector<float> elapsed;
    for (int i = 0; i < 4; ++i) {
        forever->step(0.4f);
        if (i < 3) elapsed.push_back(move->elapsed());
        EXPECT_FALSE(forever->isDone());
    }
    EXPECT_EQ(elapsed, (std::vector<float>{0, 0.4f, 0.8f}));
    ASSERT_EQ(move->ts.size(), 5u);
    EXPECT_EQ(move->ts[3], 1);
    EXPECT_EQ(move->ts[4], 0);  // restarted in the fourth tick and applied at 0
    EXPECT_EQ(move->starts, 2);
    EXPECT_FLOAT_EQ(box->x, 10);  // the new run starts where the last ended
    // Without an inner action there is no repeat to build.
    EXPECT_EQ(OWRepeatForever::actionWithAction(nullptr), nullptr);
}

// ------------------------------------------------------------- reverse time

TEST_F(ActionTest, ReverseTimeRunsBackwards) {
    // The inner action gets 1 - t. The first step has t = 0, so move is applied at 1 (x = 10), and
    // the next two 0.5 s steps bring it back to 0.
    Nudge* move = Nudge::make(1, 10);
    auto* back = OWReverseTime::actionWithAction(move);
    back->startWithTarget(box);
    back->step(0.5f);
    EXPECT_FLOAT_EQ(box->x, 10);
    EXPECT_EQ(run(back, {0.5f, 0.5f}), 2);
    EXPECT_FLOAT_EQ(box->x, 0);
    back->stop();
    EXPECT_EQ(move->stops, 1);
}

// -------------------------------------------------------- copies and reverse

TEST_F(ActionTest, CopiesAreUnstartedUntaggedAndOwned) {
    // For every kind, copy must return an object owned only by the caller (count 1), with the tag
    // reset to -1, no target, and the same class and duration; each copy is released at the end of
    // the loop.
    Nudge* m = Nudge::make(1, 10);
    OWFiniteTimeAction* kinds[] = {
        OWSequence::actionOne(Nudge::make(1, 1), Nudge::make(2, 1)),
        OWSpawn::actionOne(Nudge::make(1, 1), Nudge::make(2, 1)),
        OWRepeat::actionWithAction(Nudge::make(1, 1), 4),
        OWReverseTime::actionWithAction(Nudge::make(2, 1)),
        OWDelayTime::actionWithDuration(1.5f),
        OWCallFunc::actionWithTarget(box, owCallFunc(Box::ping)),
        OWCallBlock::actionWithBlock([] {}),
    };
    for (OWFiniteTimeAction* a : kinds) {
        SCOPED_TRACE(a->className());
        a->setTag(42);
        OWFiniteTimeAction* c = a->copy();
        EXPECT_EQ(c->retainCount(), 1u);
        EXPECT_EQ(c->tag(), -1);
        EXPECT_EQ(c->target(), nullptr);
        EXPECT_EQ(c->className(), a->className());
        EXPECT_EQ(c->duration(), a->duration());
        c->release();
    }
    // The plain action's copy keeps the tag.
    OWAction* plain = OWAction::action();
    plain->setTag(9);
    OWAction* pc = plain->copy();
    EXPECT_EQ(pc->tag(), 9);
    // description begins with the class name and address and ends with the tag.
    EXPECT_EQ(pc->description().rfind("<OWAction = 0x", 0), 0u);
    EXPECT_NE(pc->description().find(" | Tag = 9>"), std::string::npos);
    pc->release();

    // A composite's copy holds copies, not the same members, and a copy taken
    // while the original runs starts from scratch.
    auto* seq = OWSequence::actionOne(m, Nudge::make(1, 100));
    seq->startWithTarget(box);
    run(seq, {0, 0.5f});
    // adopt takes over the copy's single reference, so the OWRef releases it without any extra
    // retain.
    OWRef<OWSequence> sc = OWRef<OWSequence>::adopt(seq->copy());
    EXPECT_NE(sc->action(0), m);
    Box* other = owAutorelease(new Box);
    sc->startWithTarget(other);
    // The 0 dt is the dropped first step. 1 s reaches t = 0.5 and finishes the first copy (+10),
    // and the next 1 s finishes the second (+100), for 110.
    EXPECT_EQ(run(sc, {0, 1, 1}), 3);
    EXPECT_FLOAT_EQ(other->x, 110);
}

TEST_F(ActionTest, Reverses) {
    Nudge* a = Nudge::make(1, 10);
    Nudge* b = Nudge::make(2, 20);
    // The reverse of a sequence puts its members in reverse order and reverses each: b's reverse
    // comes first, lasting 2 s with -20.
    auto* rev = OWSequence::actionOne(a, b)->reverse();
    ASSERT_NE(rev, nullptr);
    auto* first = dynamic_cast<Nudge*>(rev->action(0));
    auto* second = dynamic_cast<Nudge*>(rev->action(1));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->duration(), 2);
    EXPECT_EQ(first->delta, -20);
    EXPECT_EQ(second->delta, -10);

    // Reversing a ReverseTime gives a new object with a's own delta, not the wrapper or a itself.
    auto* rt = OWReverseTime::actionWithAction(a);
    auto* rtr = dynamic_cast<Nudge*>(rt->reverse());
    ASSERT_NE(rtr, nullptr);
    EXPECT_NE(rtr, a);
    EXPECT_EQ(rtr->delta, 10);  // the action that was reversed, not reversed again

    // A repeat's reverse keeps the count and reverses the inner action.
    auto* rr = OWRepeat::actionWithAction(a, 3)->reverse();
    ASSERT_NE(rr, nullptr);
    EXPECT_EQ(rr->times(), 3u);
    EXPECT_EQ(static_cast<Nudge*>(rr->innerAction())->delta, -10);

    auto* sp = OWSpawn::actionOne(a, b)->reverse();
    ASSERT_NE(sp, nullptr);
    // a lasts 1 s and b 2 s, so the reversed spawn keeps the longer duration.
    EXPECT_EQ(sp->duration(), 2);

    EXPECT_EQ(OWDelayTime::actionWithDuration(3)->reverse()->duration(), 3);
    EXPECT_EQ(OWSpeed::actionWithAction(a, 3)->reverse()->speed(), 3);
    EXPECT_NE(OWRepeatForever::actionWithAction(a)->reverse(), nullptr);

    // A member without a reverse gives a composite without one.
    EXPECT_EQ(OWSequence::actionOne(a, Opaque::make(1))->reverse(), nullptr);
    EXPECT_EQ(OWSpawn::actionOne(a, Opaque::make(1))->reverse(), nullptr);
    EXPECT_EQ(OWRepeat::actionWithAction(Opaque::make(1), 2)->reverse(), nullptr);
    EXPECT_EQ(OWRepeatForever::actionWithAction(Opaque::make(1))->reverse(), nullptr);
}

// ------------------------------------------------------------ call-backs

struct Receiver : OWObject {
    std::vector<OWObject*> senders;
    std::vector<void*> datas;
    // Both handlers record the sender; nd also records the data pointer.
    void n(OWObject* s) { senders.push_back(s); }
    void nd(OWObject* s, void* d) {
        senders.push_back(s);
        datas.push_back(d);
    }
};

TEST_F(ActionTest, CallBacksPassTheirArgumentsAndRetainTheirTargets) {
    Receiver* r = owAutorelease(new Receiver);
    Box* obj = owAutorelease(new Box);
    int data = 0;
    // Each call-back action retains its target r, so r's count goes from 1 (the pool) to 4. o also
    // retains its object, which puts obj at 2.
    auto* n = OWCallFuncN::actionWithTarget(r, owCallFuncN(Receiver::n));
    auto* nd = OWCallFuncND::actionWithTarget(r, owCallFuncND(Receiver::nd), &data);
    auto* o = OWCallFuncO::actionWithTarget(r, owCallFuncO(Receiver::n), obj);
    EXPECT_EQ(r->retainCount(), 4u);
    EXPECT_EQ(obj->retainCount(), 2u);
    // Call-backs run on start. N and ND pass the action's own target (box) as the sender, and O
    // passes its stored object instead.
    n->startWithTarget(box);
    nd->startWithTarget(box);
    o->startWithTarget(box);
    EXPECT_EQ(r->senders, (std::vector<OWObject*>{box, box, obj}));
    EXPECT_EQ(r->datas, (std::vector<void*>{&data}));

    // Copies keep the callback, the data and the object (retained again).
    OWRef<OWCallFuncO> oc = OWRef<OWCallFuncO>::adopt(o->copy());
    EXPECT_EQ(oc->object(), obj);
    EXPECT_EQ(obj->retainCount(), 3u);
    OWRef<OWCallFuncND> ndc = OWRef<OWCallFuncND>::adopt(nd->copy());
    ndc->startWithTarget(box);
    EXPECT_EQ(r->datas.back(), &data);
    // The reverse of an N call-back calls the same handler, shown here by starting it on obj and
    // finding obj as the last sender.
    auto* nr = dynamic_cast<OWCallFuncN*>(n->reverse());
    ASSERT_NE(nr, nullptr);
    nr->startWithTarget(obj);
    EXPECT_EQ(r->senders.back(), obj);

    // A call-back without a target does nothing.
    OWCallFunc::actionWithTarget(nullptr, owCallFunc(Box::ping))->startWithTarget(box);
    int calls = 0;
    // The copy calls the same block, so starting both makes two calls.
    auto* blk = OWCallBlock::actionWithBlock([&] { ++calls; });
    OWRef<OWCallBlock> blkCopy = OWRef<OWCallBlock>::adopt(blk->copy());
    blk->startWithTarget(box);
    blkCopy->startWithTarget(box);
    EXPECT_EQ(calls, 2);
    EXPECT_NE(n->description().find("target = "), std::string::npos);
}

}  // namespace
