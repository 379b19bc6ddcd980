// The engine's clock for game logic: per-frame update callbacks ordered by
// priority, and interval timers per target.
#pragma once

#include "OWObject.h"

struct _listEntry;
struct _hashUpdateEntry;
struct _hashSelectorEntry;

// Calls one selector of its target every `interval` seconds (0: every frame).
class OWTimer : public OWObject {
public:
    static OWTimer* timerWithTarget(OWObject* target, OWSelector selector);
    static OWTimer* timerWithTarget(OWObject* target, OWSelector selector, owSeconds interval);
    bool initWithTarget(OWObject* target, OWSelector selector);
    bool initWithTarget(OWObject* target, OWSelector selector, owSeconds interval);

    void update(owSeconds dt) override;
    owSeconds interval() const { return interval_; }
    void setInterval(owSeconds interval) { interval_ = interval; }
    OWSelector selector() const { return selector_; }
    OWObject* target() const { return target_; }
    std::string description() const override;

private:
    OWObject* target_ = nullptr;  // not retained
    owSeconds elapsed_ = 0;
    owSeconds interval_ = 0;
    OWSelector selector_ = nullptr;
};

class OWScheduler : public OWObject {
public:
    static OWScheduler* sharedScheduler();
    static void purgeSharedScheduler();

    OWScheduler();
    ~OWScheduler() override;

    owSeconds timeScale() const { return timeScale_; }
    void setTimeScale(owSeconds s) { timeScale_ = s; }

    void scheduleSelector(OWSelector selector, OWObject* target, owSeconds interval, bool paused);
    void unscheduleSelector(OWSelector selector, OWObject* target);
    // Calls target->update(dt) every tick.
    void scheduleUpdateForTarget(OWObject* target, int priority, bool paused);
    void unscheduleUpdateForTarget(OWObject* target);
    // Removes the target's timers and its update.
    void unscheduleAllSelectorsForTarget(OWObject* target);
    void unscheduleAllSelectors();
    void pauseTarget(OWObject* target);
    void resumeTarget(OWObject* target);
    bool isTargetPaused(OWObject* target);

    // One frame.
    void tick(owSeconds dt);

private:
    // Owned by the implementation (see OWScheduler.cpp).
    owSeconds timeScale_ = 1.0f;
    _listEntry* updatesNeg = nullptr;
    _listEntry* updates0 = nullptr;
    _listEntry* updatesPos = nullptr;
    _hashUpdateEntry* hashForUpdates = nullptr;
    _hashSelectorEntry* hashForSelectors = nullptr;
    _hashSelectorEntry* currentTarget = nullptr;
    bool currentTargetSalvaged = false;
    bool updateHashLocked = false;
    friend struct OWSchedulerAccess;
};
