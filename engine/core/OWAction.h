// Actions: objects that change a target over time or at one moment.
//
// The action manager drives every running action: startWithTarget() once when
// the action is added, then step(dt) and isDone() in every frame in which the
// target is not paused, and stop() when it is done. Composite actions drive the
// actions they hold themselves with startWithTarget(), update(t) and stop().
//
// An action holds its target without retaining it. Class operations answer
// autoreleased actions; copy() answers a new, unstarted action owned by the
// caller (+1). An action object runs on one target at a time.
#pragma once

#include <string>

#include "CGGeometry.h"
#include "OWObject.h"

class OWActionInterval;
class OWActionManagerAccess;
class OWNode;

class OWAction : public OWObject {
public:
    // A new plain action (it does nothing), autoreleased.
    static OWAction* action();

    OWAction() = default;
    ~OWAction() override;

    std::string description() const override;
    // A new, unstarted action of the same kind (+1, owned by the caller). The
    // plain action keeps the tag; every other kind starts with tag -1.
    virtual OWAction* copy() const;

    // Sets the target and the original target.
    virtual void startWithTarget(OWObject* target);
    // Clears the target; the original target stays.
    virtual void stop();
    virtual bool isDone() const;
    // Advances the action by one frame's time.
    virtual void step(owSeconds dt);
    // Applies the action at time fraction t (usually 0 to 1).
    void update(owSeconds t) override;

    OWObject* target() const { return target_; }
    OWObject* originalTarget() const { return originalTarget_; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // True while an action manager holds the action in one of its lists.
    bool isRunningInManager() const { return runningInManager_; }

protected:
    OWObject* originalTarget_ = nullptr;  // not retained
    OWObject* target_ = nullptr;          // not retained
    int tag_ = -1;

private:
    friend class OWActionManagerAccess;
    bool runningInManager_ = false;
};

// An action with a duration (0 for instant actions).
class OWFiniteTimeAction : public OWAction {
public:
    owSeconds duration() const { return duration_; }
    void setDuration(owSeconds d) { duration_ = d; }
    // A new autoreleased action that undoes this one, or nullptr when the kind
    // has no reverse.
    virtual OWFiniteTimeAction* reverse() const;
    OWFiniteTimeAction* copy() const override;

protected:
    owSeconds duration_ = 0;
};

// Repeats an interval action until it is removed.
class OWRepeatForever : public OWAction {
public:
    static OWRepeatForever* actionWithAction(OWActionInterval* action);
    bool initWithAction(OWActionInterval* action);

    OWRepeatForever* copy() const override;
    void startWithTarget(OWObject* target) override;
    void step(owSeconds dt) override;
    bool isDone() const override;
    OWRepeatForever* reverse() const;

    OWActionInterval* innerAction() const;
    void setInnerAction(OWActionInterval* action);

private:
    OWRef<OWActionInterval> innerAction_;
};

// Runs an interval action faster or slower. The speed may change while it runs.
class OWSpeed : public OWAction {
public:
    static OWSpeed* actionWithAction(OWActionInterval* action, float speed);
    bool initWithAction(OWActionInterval* action, float speed);

    OWSpeed* copy() const override;
    void startWithTarget(OWObject* target) override;
    void stop() override;
    void step(owSeconds dt) override;
    bool isDone() const override;
    OWSpeed* reverse() const;

    float speed() const { return speed_; }
    // A speed that is not a finite number is ignored (it would turn the inner
    // action's elapsed time into NaN and the action would never end).
    void setSpeed(float speed);
    OWActionInterval* innerAction() const;
    void setInnerAction(OWActionInterval* action);

private:
    OWRef<OWActionInterval> innerAction_;
    float speed_ = 0;
};

// Keeps a node centred on another node, optionally inside a world rectangle.
// Here "target" at creation is the node to follow; the node that runs the
// action is moved.
class OWFollow : public OWAction {
public:
    static OWFollow* actionWithTarget(OWNode* followedNode);
    // rect: the world, in points.
    static OWFollow* actionWithTarget(OWNode* followedNode, CGRect rect);
    // Both refuse a missing node.
    bool initWithTarget(OWNode* followedNode);
    bool initWithTarget(OWNode* followedNode, CGRect rect);
    ~OWFollow() override;

    OWFollow* copy() const override;
    void step(owSeconds dt) override;
    // Done when the followed node is not running.
    bool isDone() const override;
    void stop() override;

    bool boundarySet() const { return boundarySet_; }
    void setBoundarySet(bool set) { boundarySet_ = set; }
    bool boundaryFullyCovered() const { return boundaryFullyCovered_; }
    OWNode* followedNode() const;
    float leftBoundary() const { return leftBoundary_; }
    float rightBoundary() const { return rightBoundary_; }
    float topBoundary() const { return topBoundary_; }
    float bottomBoundary() const { return bottomBoundary_; }

private:
    OWRef<OWNode> followedNode_;
    bool boundarySet_ = false;
    bool boundaryFullyCovered_ = false;
    CGPoint halfScreenSize_;
    CGPoint fullScreenSize_;
    float leftBoundary_ = 0, rightBoundary_ = 0, topBoundary_ = 0, bottomBoundary_ = 0;
};
