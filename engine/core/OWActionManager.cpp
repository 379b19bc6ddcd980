#include "OWActionManager.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include <uthash.h>

#include "OWAction.h"
#include "OWArray.h"
#include "OWScheduler.h"

// One target's entry: its actions in the order they were added.
struct _hashElement {
    owArray* actions = nullptr;  // retains its actions
    OWObject* target = nullptr;  // retained
    int32_t actionIndex = 0;     // position being stepped; -1 stands before the first action
    OWAction* currentAction = nullptr;
    uint8_t currentActionSalvaged = 0;  // the action being stepped was removed during its step
    uint8_t paused = 0;
    UT_hash_handle hh;
};

namespace {

OWActionManager* sharedInstance = nullptr;
constexpr uint32_t kInitialCapacity = 4;

// Takes an action out of the manager's hold. The flag goes first so that a
// destructor running from the release may add the action nowhere twice.
void dropAction(OWAction* a);

uint32_t indexOfAction(const owArray* arr, const OWAction* a) {
    if (!arr) return OWNotFound;
    for (uint32_t i = 0; i < arr->num; ++i)
        if (arr->arr[i] == a) return i;
    return OWNotFound;
}

}  // namespace

// Friend of OWAction: the running flag belongs to the manager.
class OWActionManagerAccess {
public:
    static void setRunning(OWAction* a, bool running) { a->runningInManager_ = running; }
};

namespace {
void dropAction(OWAction* a) {
    OWActionManagerAccess::setRunning(a, false);
    a->release();
}
}  // namespace

// ---------------------------------------------------------------------------

OWActionManager* OWActionManager::sharedManager() {
    if (!sharedInstance) sharedInstance = new OWActionManager;
    return sharedInstance;
}

void OWActionManager::purgeSharedManager() {
    OWActionManager* m = sharedInstance;
    if (!m) return;
    sharedInstance = nullptr;
    // After the director's end has purged the scheduler there is none to
    // leave, and asking for one would make a new, empty scheduler.
    if (OWScheduler* s = OWScheduler::existingSharedScheduler()) s->unscheduleUpdateForTarget(m);
    m->release();
}

OWActionManager::OWActionManager() {
    OWScheduler::sharedScheduler()->scheduleUpdateForTarget(this, 0, false);
}

OWActionManager::~OWActionManager() {
    removeAllActions();
    // Entries kept alive by an interrupted pass (none in normal use).
    _hashElement *e = nullptr, *tmp = nullptr;
    HASH_ITER(hh, targets, e, tmp) deleteHashElement(e);
    if (sharedInstance == this) sharedInstance = nullptr;
}

// ---------------------------------------------------------------- internals

void OWActionManager::deleteHashElement(_hashElement* element) {
    // Unlink first: releasing the actions or the target may run destructors
    // that come back to the manager.
    HASH_DEL(targets, element);
    owArray* arr = element->actions;
    OWObject* target = element->target;
    delete element;
    if (arr) {
        uint32_t n = arr->num;
        arr->num = 0;
        while (n > 0) dropAction(static_cast<OWAction*>(arr->arr[--n]));
        std::free(arr->arr);
        delete arr;
    }
    target->release();
}

void OWActionManager::actionAllocWithHashElement(_hashElement* element) {
    if (!element->actions) {
        element->actions = new owArray;
        element->actions->max = kInitialCapacity;
        element->actions->arr = static_cast<OWObject**>(std::malloc(sizeof(OWObject*) * kInitialCapacity));
        if (!element->actions->arr) throw std::bad_alloc();
    } else if (element->actions->num == element->actions->max) {
        uint32_t newMax = element->actions->max * 2;
        auto* grown = static_cast<OWObject**>(std::realloc(element->actions->arr, sizeof(OWObject*) * newMax));
        if (!grown) throw std::bad_alloc();
        element->actions->arr = grown;
        element->actions->max = newMax;
    }
}

void OWActionManager::removeActionAtIndex(unsigned index, _hashElement* element) {
    owArray* arr = element->actions;
    auto* action = static_cast<OWAction*>(arr->arr[index]);

    if (action == element->currentAction && !element->currentActionSalvaged) {
        // Removed during its own step: keep it alive until the step returns.
        action->retain();
        element->currentActionSalvaged = 1;
    }

    for (uint32_t i = index + 1; i < arr->num; ++i) arr->arr[i - 1] = arr->arr[i];
    arr->num--;

    // The update goes on with the action that now follows the removed one.
    if (static_cast<int32_t>(index) <= element->actionIndex) element->actionIndex--;

    const bool empty = arr->num == 0;
    if (empty) {
        if (currentTarget == element) {
            currentTargetSalvaged = true;
        } else {
            deleteHashElement(element);
        }
    }
    dropAction(action);
}

// ---------------------------------------------------------------- operations

void OWActionManager::pauseTarget(OWObject* target) {
    _hashElement* element = nullptr;
    HASH_FIND_PTR(targets, &target, element);
    if (element) element->paused = 1;
}

void OWActionManager::resumeTarget(OWObject* target) {
    _hashElement* element = nullptr;
    HASH_FIND_PTR(targets, &target, element);
    if (element) element->paused = 0;
}

void OWActionManager::addAction(OWAction* action, OWObject* target, bool paused) {
    if (!action || !target) {
        std::fprintf(stderr, "OWActionManager: an action needs an action and a target; ignored\n");
        return;
    }
    if (action->isRunningInManager()) {
        // Running one action object on two targets (or twice on one) would
        // step it twice per frame and corrupt its timing: refuse the second run.
        std::fprintf(stderr, "OWActionManager: %s is already running on %p; not added again\n",
                     action->description().c_str(), static_cast<void*>(action->originalTarget()));
        return;
    }

    _hashElement* element = nullptr;
    HASH_FIND_PTR(targets, &target, element);
    if (!element) {
        element = new _hashElement;
        element->paused = paused ? 1 : 0;
        element->target = target;
        target->retain();
        HASH_ADD_PTR(targets, target, element);
    }

    actionAllocWithHashElement(element);
    action->retain();
    OWActionManagerAccess::setRunning(action, true);
    element->actions->arr[element->actions->num++] = action;

    action->startWithTarget(target);
}

void OWActionManager::removeAllActions() {
    // Every target is held once more while the table is walked, so that no
    // destructor runs (and changes the table) before the walk ends.
    std::vector<OWObject*> all;
    for (_hashElement* e = targets; e; e = static_cast<_hashElement*>(e->hh.next)) all.push_back(e->target->retain());
    for (OWObject* t : all) removeAllActionsFromTarget(t);
    for (OWObject* t : all) t->release();
}

void OWActionManager::removeAllActionsFromTarget(OWObject* target) {
    if (!target) return;
    _hashElement* element = nullptr;
    HASH_FIND_PTR(targets, &target, element);
    if (!element) return;

    owArray* arr = element->actions;
    if (element->currentAction && !element->currentActionSalvaged &&
        indexOfAction(arr, element->currentAction) != OWNotFound) {
        element->currentAction->retain();
        element->currentActionSalvaged = 1;
    }

    if (currentTarget == element) {
        currentTargetSalvaged = true;
        // Detach, then release the last first.
        uint32_t n = arr ? arr->num : 0;
        if (arr) arr->num = 0;
        // Hold the entry's array contents while releasing: the array may be
        // appended to by destructors, so release from a private copy.
        if (n) {
            OWObject** held = static_cast<OWObject**>(std::malloc(sizeof(OWObject*) * n));
            if (!held) throw std::bad_alloc();
            for (uint32_t i = 0; i < n; ++i) held[i] = arr->arr[i];
            while (n > 0) dropAction(static_cast<OWAction*>(held[--n]));
            std::free(held);
        }
    } else {
        deleteHashElement(element);
    }
}

void OWActionManager::removeAction(OWAction* action) {
    if (!action) return;
    OWObject* target = action->originalTarget();
    _hashElement* element = nullptr;
    HASH_FIND_PTR(targets, &target, element);
    if (!element) return;
    uint32_t i = indexOfAction(element->actions, action);
    if (i != OWNotFound) removeActionAtIndex(i, element);
}

void OWActionManager::removeActionByTag(int tag, OWObject* target) {
    _hashElement* element = nullptr;
    HASH_FIND_PTR(targets, &target, element);
    if (!element || !element->actions) return;
    owArray* arr = element->actions;
    for (uint32_t i = 0; i < arr->num; ++i) {
        auto* a = static_cast<OWAction*>(arr->arr[i]);
        if (a->tag() == tag && a->originalTarget() == target) {
            removeActionAtIndex(i, element);
            return;  // the first match only
        }
    }
}

OWAction* OWActionManager::getActionByTag(int tag, OWObject* target) {
    _hashElement* element = nullptr;
    HASH_FIND_PTR(targets, &target, element);
    if (!element || !element->actions) return nullptr;
    owArray* arr = element->actions;
    for (uint32_t i = 0; i < arr->num; ++i) {
        auto* a = static_cast<OWAction*>(arr->arr[i]);
        if (a->tag() == tag) return a;
    }
    return nullptr;
}

unsigned OWActionManager::numberOfRunningActionsInTarget(OWObject* target) {
    _hashElement* element = nullptr;
    HASH_FIND_PTR(targets, &target, element);
    return (element && element->actions) ? element->actions->num : 0;
}

// ---------------------------------------------------------------- the pass

void OWActionManager::update(owSeconds dt) {
    // An action may purge the shared manager from its step: stay alive until
    // the pass ends.
    retain();
    for (_hashElement* elt = targets; elt;) {
        currentTarget = elt;
        currentTargetSalvaged = false;

        if (!elt->paused) {
            // The count is read again at every index: actions may be added or
            // removed by the steps.
            for (elt->actionIndex = 0; static_cast<uint32_t>(elt->actionIndex) < elt->actions->num; elt->actionIndex++) {
                OWAction* action = static_cast<OWAction*>(elt->actions->arr[elt->actionIndex]);
                elt->currentAction = action;
                elt->currentActionSalvaged = 0;

                action->step(dt);

                if (elt->currentActionSalvaged) {
                    // Removed during its step: drop the hold kept for it.
                    action->release();
                } else if (action->isDone()) {
                    action->stop();
                    elt->currentAction = nullptr;
                    if (elt->currentActionSalvaged) {
                        action->release();  // removed from inside its stop
                    } else {
                        // Found in this entry by identity (not through its
                        // original target, which an enclosing start may have changed).
                        uint32_t i = indexOfAction(elt->actions, action);
                        if (i != OWNotFound) removeActionAtIndex(i, elt);
                    }
                }
                elt->currentAction = nullptr;
            }
        }

        // The successor is read only now: the steps may have removed entries.
        _hashElement* next = static_cast<_hashElement*>(elt->hh.next);
        if (currentTargetSalvaged && elt->actions->num == 0) deleteHashElement(elt);
        elt = next;
    }
    currentTarget = nullptr;
    release();
}
