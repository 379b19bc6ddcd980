#include "OWScheduler.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <uthash.h>
#include <utlist.h>

#include "OWArray.h"

// One update registration, in one of the three update lists. The target is
// held by the table entry, not here. Entries of the priority-0 list keep
// registration order and their priority is never consulted.
struct _listEntry {
    _listEntry* prev = nullptr;
    _listEntry* next = nullptr;
    OWObject* target = nullptr;  // not retained
    int32_t priority = 0;
    uint8_t paused = 0;
    uint8_t markedForDeletion = 0;  // removed during a tick; purged at its end
};

// A target's update registration: the list that holds it and the entry.
struct _hashUpdateEntry {
    _listEntry** list = nullptr;
    _listEntry* entry = nullptr;
    OWObject* target = nullptr;  // retained
    UT_hash_handle hh;
};

// A target's timers.
struct _hashSelectorEntry {
    OWArray* timers = nullptr;  // owned; retains its timers
    OWObject* target = nullptr;  // retained
    int32_t timerIndex = 0;  // position of the timer being run; -1 stands before the first
    OWTimer* currentTimer = nullptr;
    uint8_t currentTimerSalvaged = 0;  // the running timer was removed during its call
    uint8_t paused = 0;
    UT_hash_handle hh;
};

namespace {
OWScheduler* sharedInstance = nullptr;
constexpr uint32_t kTimerArrayCapacity = 10;
}  // namespace

// ---------------------------------------------------------------------------
// OWTimer

OWTimer* OWTimer::timerWithTarget(OWObject* target, OWSelector selector) {
    return owMake(new OWTimer, [&](OWTimer* t) { return t->initWithTarget(target, selector); });
}

OWTimer* OWTimer::timerWithTarget(OWObject* target, OWSelector selector, owSeconds interval) {
    return owMake(new OWTimer, [&](OWTimer* t) { return t->initWithTarget(target, selector, interval); });
}

bool OWTimer::initWithTarget(OWObject* target, OWSelector selector) {
    return initWithTarget(target, selector, 0);
}

bool OWTimer::initWithTarget(OWObject* target, OWSelector selector, owSeconds interval) {
    // Without both there is nothing to call.
    if (!target || !selector) return false;
    target_ = target;
    selector_ = selector;
    elapsed_ = -1;
    interval_ = interval;
    return true;
}

void OWTimer::update(owSeconds dt) {
    if (elapsed_ == -1) {
        elapsed_ = 0;  // the step in which the timer starts is not counted
    } else {
        elapsed_ += dt;
    }
    if (elapsed_ >= interval_) {
        // Reset before the call: the callback may release this timer. The
        // excess over the interval is dropped.
        owSeconds sinceLast = elapsed_;
        elapsed_ = 0;
        (target_->*selector_)(sinceLast);
    }
}

std::string OWTimer::description() const {
    // A member-function pointer has no name at run time: show its bytes.
    unsigned char bytes[sizeof(OWSelector)];
    std::memcpy(bytes, &selector_, sizeof bytes);
    std::string sel = "0x";
    char hex[3];
    for (std::size_t i = sizeof bytes; i-- > 0;) {
        std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
        sel += hex;
    }
    char addr[32];
    std::snprintf(addr, sizeof addr, "%p", static_cast<const void*>(this));
    std::string out = "<";
    out.append(className()).append(" = ").append(addr).append(" | target:");
    out.append(target_ ? target_->className() : std::string("(null)"));
    out.append(" selector:(").append(sel).append(")>");
    return out;
}

// ---------------------------------------------------------------------------
// OWScheduler: shared instance

OWScheduler* OWScheduler::sharedScheduler() {
    if (!sharedInstance) sharedInstance = new OWScheduler();
    return sharedInstance;
}

OWScheduler* OWScheduler::existingSharedScheduler() { return sharedInstance; }

void OWScheduler::purgeSharedScheduler() {
    OWScheduler* s = sharedInstance;
    if (!s) return;
    // The destructor forgets the instance once every target is released, so
    // that a target's destructor still reaches this scheduler meanwhile.
    s->release();
    if (sharedInstance == s) sharedInstance = nullptr;  // still held elsewhere (a running tick)
}

OWScheduler::OWScheduler() = default;

OWScheduler::~OWScheduler() {
    unscheduleAllSelectors();
    if (sharedInstance == this) sharedInstance = nullptr;
}

// ---------------------------------------------------------------------------
// Timers

void OWScheduler::removeHashElement(_hashSelectorEntry* element) {
    // Unlink first: releasing the target may run code that comes back here.
    HASH_DEL(hashForSelectors, element);
    if (currentTarget == element) currentTarget = nullptr;
    OWArray* timers = element->timers;
    OWObject* target = element->target;
    delete element;
    if (timers) timers->release();
    target->release();
}

void OWScheduler::scheduleSelector(OWSelector selector, OWObject* target, owSeconds interval, bool paused) {
    OWAssert(selector != nullptr, "Argument selector must be non-nil");
    OWAssert(target != nullptr, "Argument target must be non-nil");

    _hashSelectorEntry* element = nullptr;
    HASH_FIND_PTR(hashForSelectors, &target, element);
    if (!element) {
        element = new _hashSelectorEntry();
        element->target = target;
        element->paused = paused;  // only when the entry is made
        element->timers = new OWArray(kTimerArrayCapacity);
        HASH_ADD_PTR(hashForSelectors, target, element);
        target->retain();
    } else {
        for (OWTimer* timer : owEach<OWTimer>(element->timers)) {
            if (timer->selector() == selector) {
                // Never twice: the existing timer takes the new interval and
                // keeps its elapsed time.
                timer->setInterval(interval);
                return;
            }
        }
    }

    auto* timer = new OWTimer();
    timer->initWithTarget(target, selector, interval);
    element->timers->addObject(timer);
    timer->release();
}

void OWScheduler::unscheduleSelector(OWSelector selector, OWObject* target) {
    if (!target || !selector) return;
    _hashSelectorEntry* element = nullptr;
    HASH_FIND_PTR(hashForSelectors, &target, element);
    if (!element) return;

    OWArray* timers = element->timers;
    for (uint32_t i = 0; i < timers->count(); ++i) {
        auto* timer = static_cast<OWTimer*>(timers->data->arr[i]);
        if (timer->selector() != selector) continue;

        if (timer == element->currentTimer && !element->currentTimerSalvaged) {
            // Running now: keep it alive until its call returns.
            timer->retain();
            element->currentTimerSalvaged = 1;
        }
        timers->removeObjectAtIndex(i);

        // The tick goes on with the timer that now follows the running one.
        if (element->timerIndex >= static_cast<int32_t>(i)) element->timerIndex--;

        if (timers->count() == 0) {
            if (currentTarget == element) {
                currentTargetSalvaged = true;
            } else {
                removeHashElement(element);
            }
        }
        return;
    }
}

// ---------------------------------------------------------------------------
// Updates

void OWScheduler::addUpdateToHash(_listEntry** list, _listEntry* entry, OWObject* target) {
    auto* element = new _hashUpdateEntry();
    element->list = list;
    element->entry = entry;
    element->target = target;
    HASH_ADD_PTR(hashForUpdates, target, element);
    target->retain();
}

void OWScheduler::priorityIn(_listEntry** list, OWObject* target, int priority, bool paused) {
    auto* entry = new _listEntry();
    entry->target = target;
    entry->priority = priority;
    entry->paused = paused;

    // In front of the first entry of greater priority: equal priorities keep
    // registration order.
    _listEntry* at = nullptr;
    DL_FOREACH(*list, at) {
        if (at->priority > priority) break;
    }
    if (at) {
        DL_PREPEND_ELEM(*list, at, entry);
    } else {
        DL_APPEND(*list, entry);
    }
    addUpdateToHash(list, entry, target);
}

void OWScheduler::appendIn(_listEntry** list, OWObject* target, bool paused) {
    auto* entry = new _listEntry();
    entry->target = target;
    entry->paused = paused;
    DL_APPEND(*list, entry);
    addUpdateToHash(list, entry, target);
}

void OWScheduler::scheduleUpdateForTarget(OWObject* target, int priority, bool paused) {
    OWAssert(target != nullptr, "Argument target must be non-nil");

    _hashUpdateEntry* element = nullptr;
    HASH_FIND_PTR(hashForUpdates, &target, element);
    if (element) {
        // Revives an update removed earlier in this tick; priority and paused
        // flag stay as they were.
        element->entry->markedForDeletion = 0;
        return;
    }
    if (priority == 0) {
        appendIn(&updates0, target, paused);
    } else if (priority < 0) {
        priorityIn(&updatesNeg, target, priority, paused);
    } else {
        priorityIn(&updatesPos, target, priority, paused);
    }
}

void OWScheduler::removeUpdateFromHash(_listEntry* entry) {
    _hashUpdateEntry* element = nullptr;
    HASH_FIND_PTR(hashForUpdates, &entry->target, element);
    if (!element) return;
    // Unlink everything before the release: the target's destructor may come
    // back to the scheduler.
    DL_DELETE(*element->list, element->entry);
    delete element->entry;
    HASH_DEL(hashForUpdates, element);
    OWObject* target = element->target;
    delete element;
    target->release();
}

void OWScheduler::unscheduleUpdateForTarget(OWObject* target) {
    if (!target) return;
    _hashUpdateEntry* element = nullptr;
    HASH_FIND_PTR(hashForUpdates, &target, element);
    if (!element) return;
    if (updateHashLocked) {
        element->entry->markedForDeletion = 1;
        updatesMarkedForDeletion = true;
    } else {
        removeUpdateFromHash(element->entry);
    }
}

// ---------------------------------------------------------------------------
// Removing everything, pausing

void OWScheduler::unscheduleAllSelectorsForTarget(OWObject* target) {
    if (!target) return;

    // The update goes first: the timers' release below may be the target's last.
    unscheduleUpdateForTarget(target);

    _hashSelectorEntry* element = nullptr;
    HASH_FIND_PTR(hashForSelectors, &target, element);
    if (!element) return;

    if (element->currentTimer && !element->currentTimerSalvaged) {
        element->currentTimer->retain();
        element->currentTimerSalvaged = 1;
    }
    element->timers->removeAllObjects();
    // Timers that the running callback adds afterwards start from the first position.
    if (currentTarget == element) element->timerIndex = -1;

    if (currentTarget == element) {
        currentTargetSalvaged = true;
    } else {
        removeHashElement(element);
    }
}

void OWScheduler::unscheduleAllSelectors() {
    // Every registered target is held once more while the tables are walked,
    // so that no destructor runs (and changes the tables) before the walk ends.
    std::vector<OWObject*> targets;
    _hashSelectorEntry *sel = nullptr, *selTmp = nullptr;
    HASH_ITER(hh, hashForSelectors, sel, selTmp) targets.push_back(sel->target->retain());
    std::size_t timerTargets = targets.size();
    for (_listEntry* list : {updates0, updatesNeg, updatesPos}) {
        _listEntry* e = nullptr;
        DL_FOREACH(list, e) targets.push_back(e->target->retain());
    }

    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (i < timerTargets) {
            unscheduleAllSelectorsForTarget(targets[i]);
        } else {
            unscheduleUpdateForTarget(targets[i]);
        }
    }
    for (OWObject* t : targets) t->release();
}

void OWScheduler::pauseTarget(OWObject* target) {
    if (!target) return;
    _hashSelectorEntry* sel = nullptr;
    HASH_FIND_PTR(hashForSelectors, &target, sel);
    if (sel) sel->paused = 1;
    _hashUpdateEntry* upd = nullptr;
    HASH_FIND_PTR(hashForUpdates, &target, upd);
    if (upd) upd->entry->paused = 1;
}

void OWScheduler::resumeTarget(OWObject* target) {
    if (!target) return;
    _hashSelectorEntry* sel = nullptr;
    HASH_FIND_PTR(hashForSelectors, &target, sel);
    if (sel) sel->paused = 0;
    _hashUpdateEntry* upd = nullptr;
    HASH_FIND_PTR(hashForUpdates, &target, upd);
    if (upd) upd->entry->paused = 0;
}

bool OWScheduler::isTargetPaused(OWObject* target) {
    if (!target) return false;
    _hashSelectorEntry* sel = nullptr;
    HASH_FIND_PTR(hashForSelectors, &target, sel);
    if (sel) return sel->paused;
    _hashUpdateEntry* upd = nullptr;
    HASH_FIND_PTR(hashForUpdates, &target, upd);
    return upd && upd->entry->paused;
}

// ---------------------------------------------------------------------------
// The frame

void OWScheduler::tick(owSeconds dt) {
    // A callback that ticks again would run entries twice and lose the
    // running position: only the outer tick runs.
    if (updateHashLocked) return;

    // A callback may purge the shared scheduler: it lives until the tick ends.
    OWRef<OWScheduler> keepAlive(this);

    // Leaves the scheduler usable when a callback throws.
    struct Unlock {
        OWScheduler* s;
        ~Unlock() {
            _hashSelectorEntry* cur = s->currentTarget;
            if (cur) {
                if (cur->currentTimer && cur->currentTimerSalvaged) cur->currentTimer->release();
                cur->currentTimer = nullptr;
                cur->currentTimerSalvaged = 0;
                if (s->currentTargetSalvaged && cur->timers->count() == 0) s->removeHashElement(cur);
            }
            s->currentTarget = nullptr;
            s->updateHashLocked = false;
        }
    } unlock{this};

    updateHashLocked = true;
    if (timeScale_ != 1.0f) dt *= timeScale_;

    // Updates. The successor is read before each call, and removals during
    // the tick only mark entries, so the walk never meets a freed entry.
    _listEntry *entry = nullptr, *next = nullptr;
    DL_FOREACH_SAFE(updatesNeg, entry, next) {
        if (!entry->paused && !entry->markedForDeletion) entry->target->update(dt);
    }
    DL_FOREACH_SAFE(updates0, entry, next) {
        if (!entry->paused && !entry->markedForDeletion) entry->target->update(dt);
    }
    DL_FOREACH_SAFE(updatesPos, entry, next) {
        if (!entry->paused && !entry->markedForDeletion) entry->target->update(dt);
    }

    // Timers, target by target in the order the targets got their first timer.
    for (_hashSelectorEntry* elt = hashForSelectors; elt;) {
        currentTarget = elt;
        currentTargetSalvaged = false;
        if (!elt->paused) {
            // The count is read again after every call: timers appended by a
            // callback of this target run in this tick.
            for (elt->timerIndex = 0; elt->timerIndex < static_cast<int32_t>(elt->timers->count());
                 ++elt->timerIndex) {
                elt->currentTimer = static_cast<OWTimer*>(elt->timers->data->arr[elt->timerIndex]);
                elt->currentTimerSalvaged = 0;
                elt->currentTimer->update(dt);
                if (elt->currentTimerSalvaged) {
                    // Removed during its own call: drop the hold kept for it.
                    elt->currentTimer->release();
                    elt->currentTimerSalvaged = 0;
                }
                elt->currentTimer = nullptr;
            }
        }
        // Read only now: the callbacks may have removed the following target.
        auto* following = static_cast<_hashSelectorEntry*>(elt->hh.next);
        if (currentTargetSalvaged && elt->timers->count() == 0) removeHashElement(elt);
        elt = following;
    }
    currentTarget = nullptr;

    // Purge the updates removed during the tick (the walk is skipped when
    // nothing was marked). Still locked: a destructor run by a release here
    // only marks what it removes, for the next tick's purge.
    if (!updatesMarkedForDeletion) return;
    updatesMarkedForDeletion = false;
    for (_listEntry** list : {&updatesNeg, &updates0, &updatesPos}) {
        DL_FOREACH_SAFE(*list, entry, next) {
            if (entry->markedForDeletion) removeUpdateFromHash(entry);
        }
    }
}
