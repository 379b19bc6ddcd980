// Interval actions: actions that run over a span of time. The base turns the
// frame steps into a time fraction t = min(1, elapsed / duration) handed to
// update(); the first step after every start gives 0 and the step that reaches
// the duration gives exactly 1.
//
// Composites: OWSequence (two actions one after the other), OWSpawn (two at
// the same time), OWRepeat (one action a fixed number of times), OWReverseTime
// (one action backwards) and OWDelayTime (nothing, for its duration).
//
// Each action keeps what it was made with apart from what a start computes,
// so a copy, a reverse or a restart is made from the creation values.
#pragma once

#include <initializer_list>
#include <vector>

#include "OWAction.h"

class OWActionInterval : public OWFiniteTimeAction {
public:
    // A duration of 0 (either sign) or one that is not a number is stored as
    // the float epsilon, so that elapsed / duration is always defined.
    bool initWithDuration(owSeconds d);

    OWActionInterval* copy() const override;
    bool isDone() const override;
    void step(owSeconds dt) override;
    void startWithTarget(OWObject* target) override;
    owSeconds elapsed() const { return elapsed_; }

protected:
    OWActionInterval() = default;

    owSeconds elapsed_ = 0;
    bool firstTick_ = false;
};

// Two actions one after the other.
class OWSequence : public OWActionInterval {
public:
    // Folds the list into nested two-action sequences: a, b, c gives ((a, b), c).
    // The list ends at its first nullptr (nullptr first: nullptr); a single
    // action is answered itself.
    static OWFiniteTimeAction* actions(std::initializer_list<OWFiniteTimeAction*> list);
    template <class... A>
    static OWFiniteTimeAction* actions(A... list) { return actions({static_cast<OWFiniteTimeAction*>(list)...}); }
    // The same over an array; an empty array answers nullptr.
    static OWFiniteTimeAction* actionsWithArray(const std::vector<OWFiniteTimeAction*>& array);
    static OWSequence* actionOne(OWFiniteTimeAction* one, OWFiniteTimeAction* two);
    // Refuses a missing member.
    bool initOne(OWFiniteTimeAction* one, OWFiniteTimeAction* two);

    OWSequence* copy() const override;
    void startWithTarget(OWObject* target) override;
    void stop() override;
    void update(owSeconds t) override;
    OWSequence* reverse() const override;

    OWFiniteTimeAction* action(int i) const { return (i == 0 || i == 1) ? actions_[i].get() : nullptr; }

protected:
    OWSequence() = default;

    OWRef<OWFiniteTimeAction> actions_[2];
    float split_ = 0;
    int last_ = 0;
};

// One action a fixed number of times, each run restarting the action so that it
// captures its start state afresh.
class OWRepeat : public OWActionInterval {
public:
    static OWRepeat* actionWithAction(OWFiniteTimeAction* action, unsigned times);
    bool initWithAction(OWFiniteTimeAction* action, unsigned times);

    OWRepeat* copy() const override;
    void startWithTarget(OWObject* target) override;
    void stop() override;
    void update(owSeconds t) override;
    bool isDone() const override;
    OWRepeat* reverse() const override;

    OWFiniteTimeAction* innerAction() const { return innerAction_.get(); }
    void setInnerAction(OWFiniteTimeAction* action) { innerAction_ = action; }
    unsigned times() const { return times_; }

protected:
    OWRepeat() = default;

    unsigned times_ = 0;
    unsigned total_ = 0;
    OWRef<OWFiniteTimeAction> innerAction_;
};

// Two actions at the same time; the shorter one is padded with a delay.
class OWSpawn : public OWActionInterval {
public:
    static OWFiniteTimeAction* actions(std::initializer_list<OWFiniteTimeAction*> list);
    template <class... A>
    static OWFiniteTimeAction* actions(A... list) { return actions({static_cast<OWFiniteTimeAction*>(list)...}); }
    static OWFiniteTimeAction* actionsWithArray(const std::vector<OWFiniteTimeAction*>& array);
    static OWSpawn* actionOne(OWFiniteTimeAction* one, OWFiniteTimeAction* two);
    bool initOne(OWFiniteTimeAction* one, OWFiniteTimeAction* two);

    OWSpawn* copy() const override;
    void startWithTarget(OWObject* target) override;
    void stop() override;
    void update(owSeconds t) override;
    OWSpawn* reverse() const override;

    OWFiniteTimeAction* one() const { return one_.get(); }
    OWFiniteTimeAction* two() const { return two_.get(); }

protected:
    OWSpawn() = default;

    OWRef<OWFiniteTimeAction> one_;
    OWRef<OWFiniteTimeAction> two_;
};

// Does nothing for its duration.
class OWDelayTime : public OWActionInterval {
public:
    static OWDelayTime* actionWithDuration(owSeconds d);
    OWDelayTime* copy() const override;
    void update(owSeconds t) override;
    OWDelayTime* reverse() const override;
};

// Runs an action backwards: update(t) drives it with 1 - t.
class OWReverseTime : public OWActionInterval {
public:
    static OWReverseTime* actionWithAction(OWFiniteTimeAction* action);
    bool initWithAction(OWFiniteTimeAction* action);

    OWReverseTime* copy() const override;
    void startWithTarget(OWObject* target) override;
    void stop() override;
    void update(owSeconds t) override;
    // A copy of the action that was reversed (autoreleased).
    OWFiniteTimeAction* reverse() const override;

    OWFiniteTimeAction* other() const { return other_.get(); }

protected:
    OWReverseTime() = default;

    OWRef<OWFiniteTimeAction> other_;
};
