// The engine's clock for game logic: per-frame update callbacks ordered by
// priority, and interval timers per target.
//
// Ownership: the scheduler retains every target that has an update or a
// timer until that registration is removed. A timer does not retain its
// target; the target's timer array is the only owner of its timers.
//
// Everything runs on the main thread. Callbacks may register, remove, pause
// and resume anything (their own registrations included) during a tick.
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
    // A timer needs a target and a selector: plain init refuses.
    bool init() { return false; }
    bool initWithTarget(OWObject* target, OWSelector selector);
    bool initWithTarget(OWObject* target, OWSelector selector, owSeconds interval);

    // Counts dt (not the first one after scheduling) and, once the interval
    // is reached, calls the selector with the time since its previous call.
    void update(owSeconds dt) override;
    owSeconds interval() const { return interval_; }
    void setInterval(owSeconds interval) { interval_ = interval; }
    OWSelector selector() const { return selector_; }
    OWObject* target() const { return target_; }
    // -1 until the first tick, then the time counted since the last call.
    owSeconds elapsed() const { return elapsed_; }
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
    // The shared scheduler when one exists; never makes one.
    static OWScheduler* existingSharedScheduler();

    OWScheduler();
    ~OWScheduler() override;

    owSeconds timeScale() const { return timeScale_; }
    void setTimeScale(owSeconds s) { timeScale_ = s; }

    // Calls (target->*selector)(elapsed) every `interval` seconds. A selector
    // already scheduled for the target only takes the new interval. `paused`
    // counts only when the target gets its first timer.
    void scheduleSelector(OWSelector selector, OWObject* target, owSeconds interval, bool paused);
    void unscheduleSelector(OWSelector selector, OWObject* target);
    // Calls target->update(dt) every tick: priorities below 0 first (ascending),
    // then 0 (in registration order), then above 0 (ascending). A target that
    // already has an update keeps it unchanged (revived if removed this tick).
    void scheduleUpdateForTarget(OWObject* target, int priority, bool paused);
    void unscheduleUpdateForTarget(OWObject* target);
    // Removes the target's timers and its update.
    void unscheduleAllSelectorsForTarget(OWObject* target);
    void unscheduleAllSelectors();
    void pauseTarget(OWObject* target);
    void resumeTarget(OWObject* target);
    // The paused flag of the target's timers, or of its update when it has no
    // timers; false when the target has neither.
    bool isTargetPaused(OWObject* target);

    // One frame.
    void tick(owSeconds dt);

private:
    void removeHashElement(_hashSelectorEntry* element);
    void priorityIn(_listEntry** list, OWObject* target, int priority, bool paused);
    void appendIn(_listEntry** list, OWObject* target, bool paused);
    void removeUpdateFromHash(_listEntry* entry);
    void addUpdateToHash(_listEntry** list, _listEntry* entry, OWObject* target);

    owSeconds timeScale_ = 1.0f;
    _listEntry* updatesNeg = nullptr;
    _listEntry* updates0 = nullptr;
    _listEntry* updatesPos = nullptr;
    _hashUpdateEntry* hashForUpdates = nullptr;
    _hashSelectorEntry* hashForSelectors = nullptr;
    _hashSelectorEntry* currentTarget = nullptr;
    bool currentTargetSalvaged = false;
    bool updateHashLocked = false;
    // Some update entry is marked for deletion: the tick's purge has work.
    bool updatesMarkedForDeletion = false;
    friend struct OWSchedulerAccess;
};
