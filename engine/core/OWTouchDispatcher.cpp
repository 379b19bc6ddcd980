/*
 * Routes touch phases to registered delegates: targeted handlers first, one touch at a time in
 * ascending priority, then standard handlers with whatever touches were not swallowed. Each
 * delegate is wrapped in a handler owned by the dispatcher's arrays, which are kept sorted by
 * priority with equal priorities in insertion order. While a dispatch walks the arrays, locked is
 * above zero and every add, remove, remove-all and resort is deferred; the outermost dispatch
 * applies them when it ends. Outside a dispatch the same calls take effect at once.
 */
#include "OWTouchDispatcher.h"

#include <algorithm>

OWTouchDispatcher* OWTouchDispatcher::sharedDispatcher() {
    // Made once, under the language's guard for local statics; lives for the run.
    static OWTouchDispatcher* shared = [] {
        auto* d = new OWTouchDispatcher;
        d->init();
        return d;
    }();
    return shared;
}

OWTouchDispatcher::OWTouchDispatcher()
    : targetedHandlers_(OWRef<OWArray>::adopt(new OWArray(8))),
      standardHandlers_(OWRef<OWArray>::adopt(new OWArray(4))),
      handlersToAdd(OWRef<OWArray>::adopt(new OWArray(8))),
      handlersToRemove(OWRef<OWArray>::adopt(new OWArray(8))) {
    // Began has no targeted member pointer because owTouchBegan returns bool and touches() calls
    // it directly; the other phases go through these pointers.
    handlerHelperData[kOWTouchBegan] = {&OWStandardTouchDelegate::owTouchesBegan, nullptr, kOWTouchSelectorBeganBit};
    handlerHelperData[kOWTouchMoved] = {&OWStandardTouchDelegate::owTouchesMoved,
                                        &OWTargetedTouchDelegate::owTouchMoved, kOWTouchSelectorMovedBit};
    handlerHelperData[kOWTouchEnded] = {&OWStandardTouchDelegate::owTouchesEnded,
                                        &OWTargetedTouchDelegate::owTouchEnded, kOWTouchSelectorEndedBit};
    handlerHelperData[kOWTouchCancelled] = {&OWStandardTouchDelegate::owTouchesCancelled,
                                            &OWTargetedTouchDelegate::owTouchCancelled,
                                            kOWTouchSelectorCancelledBit};
}

OWTouchDispatcher::~OWTouchDispatcher() = default;

bool OWTouchDispatcher::init() {
    // Every touchesX entry point does nothing while dispatchEvents_ is false.
    dispatchEvents_ = true;
    return true;
}

// ---- registration ----

void OWTouchDispatcher::forceAddHandler(OWTouchHandler* handler, OWArray* array) {
    // Ahead of every handler of equal priority: after those strictly lower.
    uint32_t i = 0;
    // The whole array is counted, which gives the right slot while the array is sorted; e.g.
    // priorities [-1, 0, 0, 5] and a new 0 give i = 1, so the newcomer goes before both existing
    // 0s.
    for (OWTouchHandler* h : owEach<OWTouchHandler>(array)) {
        if (h->priority() < handler->priority()) ++i;
    }
    array->insertObject(handler, i);
}

// No existing handler is looked up: a second call for the same delegate adds a second handler.
void OWTouchDispatcher::addStandardDelegate(OWStandardTouchDelegate* delegate, int priority) {
    if (!delegate) return;
    auto* object = dynamic_cast<OWObject*>(delegate);
    OWAssert(object, "a touch delegate must be an OWObject");
    // Made here rather than autoreleased: the handler's only owner is the dispatcher.
    auto handler = OWRef<OWStandardTouchHandler>::adopt(new OWStandardTouchHandler);
    // If the handler refuses the delegate, the OWRef releases it on return and nothing is
    // registered.
    if (!handler->initWithDelegate(object, priority)) return;
    // During a dispatch the handler waits in handlersToAdd, which retains it, and gets no touches
    // of the dispatch in progress.
    if (locked) {
        handlersToAdd->addObject(handler);
        toAdd = true;
    } else {
        forceAddHandler(handler, standardHandlers_);
    }
}

// Same path as addStandardDelegate; swallowsTouches decides whether a touch this handler handles
// still reaches later handlers and the standard ones.
void OWTouchDispatcher::addTargetedDelegate(OWTargetedTouchDelegate* delegate, int priority, bool swallowsTouches) {
    if (!delegate) return;
    auto* object = dynamic_cast<OWObject*>(delegate);
    OWAssert(object, "a touch delegate must be an OWObject");
    auto handler = OWRef<OWTargetedTouchHandler>::adopt(new OWTargetedTouchHandler);
    if (!handler->initWithDelegate(object, priority, swallowsTouches)) return;
    if (locked) {
        handlersToAdd->addObject(handler);
        toAdd = true;
    } else {
        forceAddHandler(handler, targetedHandlers_);
    }
}

// Only the first handler with this delegate is removed; nothing changes when there is none.
static void removeFirstHandlerOf(OWArray* array, OWObject* delegate) {
    for (uint32_t i = 0; i < array->count(); ++i) {
        auto* h = static_cast<OWTouchHandler*>(array->objectAtIndex(i));
        if (h->delegate() == delegate) {
            // The handler (and with it the delegate) goes only once the array
            // is consistent again, whatever the delegate does when it goes.
            OWRef<OWObject> keep(h);
            array->removeObjectAtIndex(i);
            return;
        }
    }
}

void OWTouchDispatcher::forceRemoveDelegate(OWObject* delegate) {
    // Holds the delegate across both removals, so it stays alive even if the targeted handler was
    // its last owner.
    OWRef<OWObject> keep(delegate);
    removeFirstHandlerOf(targetedHandlers_, delegate);
    removeFirstHandlerOf(standardHandlers_, delegate);
}

void OWTouchDispatcher::removeDelegate(OWObject* delegate) {
    if (!delegate) return;
    if (locked) {
        // The delegate itself is queued and retained, not its handler; its handlers are looked up
        // when the queue is applied.
        handlersToRemove->addObject(delegate);
        toRemove = true;
    } else {
        forceRemoveDelegate(delegate);
    }
}

void OWTouchDispatcher::forceRemoveAllDelegates() {
    // Swap in empty arrays first: delegates released here may call back in.
    OWRef<OWArray> oldTargeted = targetedHandlers_;
    OWRef<OWArray> oldStandard = standardHandlers_;
    targetedHandlers_ = OWRef<OWArray>::adopt(new OWArray(8));
    standardHandlers_ = OWRef<OWArray>::adopt(new OWArray(4));
}

void OWTouchDispatcher::removeAllDelegates() {
    if (locked) {
        // Applied after queued additions, so handlers added in the same dispatch are dropped too.
        toQuit = true;
    } else {
        forceRemoveAllDelegates();
    }
}

// Targeted array first, so a delegate in both arrays yields its targeted handler.
OWTouchHandler* OWTouchDispatcher::findHandler(OWObject* delegate) const {
    for (OWTouchHandler* h : owEach<OWTouchHandler>(targetedHandlers_)) {
        if (h->delegate() == delegate) return h;
    }
    for (OWTouchHandler* h : owEach<OWTouchHandler>(standardHandlers_)) {
        if (h->delegate() == delegate) return h;
    }
    return nullptr;
}

void OWTouchDispatcher::rearrangeHandlers(OWArray* array) {
    // Stable, so handlers of equal priority keep their order.
    std::stable_sort(array->data->arr, array->data->arr + array->data->num, [](OWObject* a, OWObject* b) {
        // Ascending: lower priority numbers come first and are dispatched first.
        return static_cast<OWTouchHandler*>(a)->priority() < static_cast<OWTouchHandler*>(b)->priority();
    });
}

void OWTouchDispatcher::setPriority(int priority, OWObject* delegate) {
    // The priority changes at once even during a dispatch; only the resort waits. With handlers in
    // both arrays only the targeted one changes, and both arrays are resorted even when no handler
    // was found.
    if (OWTouchHandler* h = findHandler(delegate)) h->setPriority(priority);
    if (locked) {
        // Never reorder the arrays under a walking dispatch.
        toRearrange = true;
        return;
    }
    rearrangeHandlers(targetedHandlers_);
    rearrangeHandlers(standardHandlers_);
}

// ---- dispatch ----

void OWTouchDispatcher::touchesBegan(const UITouchSet& t, UIEvent* event) {
    if (dispatchEvents_) touches(t, event, kOWTouchBegan);
}

void OWTouchDispatcher::touchesMoved(const UITouchSet& t, UIEvent* event) {
    if (dispatchEvents_) touches(t, event, kOWTouchMoved);
}

void OWTouchDispatcher::touchesEnded(const UITouchSet& t, UIEvent* event) {
    if (dispatchEvents_) touches(t, event, kOWTouchEnded);
}

void OWTouchDispatcher::touchesCancelled(const UITouchSet& t, UIEvent* event) {
    if (dispatchEvents_) touches(t, event, kOWTouchCancelled);
}

namespace {
// Marks a dispatch as walking the arrays; the outermost one to end applies
// what was queued, even when a callback raises.
struct DispatchScope {
    unsigned& depth;
    OWTouchDispatcher* dispatcher;
    void (OWTouchDispatcher::*apply)();
    ~DispatchScope() {
        // A nested dispatch from inside a callback takes depth from 2 to 1 and applies nothing;
        // only the return to 0 applies.
        if (--depth == 0) (dispatcher->*apply)();
    }
};
}  // namespace

void OWTouchDispatcher::touches(const UITouchSet& given, UIEvent* event, int touchType) {
    // Out-of-range types return before locking, so they leave no lock behind.
    if (touchType < 0 || touchType >= kOWTouchMax) return;

    // Incremented before the scope exists, so the scope's destructor balances it on every exit,
    // exceptions included.
    ++locked;
    DispatchScope scope{locked, this, &OWTouchDispatcher::applyQueuedChanges};

    // Our own copy: callbacks may change the caller's set, and swallowed
    // touches are taken out of what the standard handlers get.
    const UITouchSet touchesGiven = given;
    UITouchSet passedOn = given;
    // Its bit gates every non-began callback; its member pointers pick the phase's method.
    const owTouchHandlerHelperData& helper = handlerHelperData[touchType];

    if (targetedHandlers_->count() > 0) {
        // The arrays do not change while locked; hold this one in case it is
        // swapped out by a removal of everything applied elsewhere.
        OWRef<OWArray> targeted = targetedHandlers_;
        for (UITouch* touch : touchesGiven) {
            for (OWTargetedTouchHandler* handler : owEach<OWTargetedTouchHandler>(targeted)) {
                bool handled = false;
                // Several non-swallowing handlers may all claim the same touch at began; the walk
                // for that touch ends only at a swallowing one that handles it.
                if (touchType == kOWTouchBegan) {
                    // Sent whether or not the delegate narrowed its callbacks:
                    // began is the one it must answer.
                    if (handler->targetedDelegate()->owTouchBegan(touch, event)) {
                        handler->claimedTouches().addObject(touch);
                        handled = true;
                    }
                } else if (handler->claimedTouches().containsObject(touch)) {
                    handled = true;
                    if (handler->enabledSelectors() & helper.type) {
                        (handler->targetedDelegate()->*helper.touchSel)(touch, event);
                    }
                    // The claim is dropped on ended or cancelled even when the delegate does not
                    // answer that phase, so no claim outlives its touch.
                    if (helper.type & (kOWTouchSelectorEndedBit | kOWTouchSelectorCancelledBit)) {
                        handler->claimedTouches().removeObject(touch);
                    }
                }
                // E.g. handlers at -10 (swallowing) and 0: once -10 claims touch A, the 0 handler
                // never sees A, and the standard handlers get the set without it.
                if (handled && handler->swallowsTouches()) {
                    passedOn.erase(std::remove(passedOn.begin(), passedOn.end(), touch), passedOn.end());
                    break;
                }
            }
        }
    }

    // All standard handlers get the same remaining set; when every touch was swallowed none is
    // called.
    if (standardHandlers_->count() > 0 && !passedOn.empty()) {
        OWRef<OWArray> standard = standardHandlers_;
        for (OWStandardTouchHandler* handler : owEach<OWStandardTouchHandler>(standard)) {
            if (handler->enabledSelectors() & helper.type) {
                (handler->standardDelegate()->*helper.touchesSel)(passedOn, event);
            }
        }
    }
}

// Runs with locked back at 0, so add and remove calls made from here take effect immediately.
void OWTouchDispatcher::applyQueuedChanges() {
    if (toRemove) {
        // Flag cleared and queue swapped before the walk: a dispatch started meanwhile queues into
        // the fresh array and sets the flag again.
        toRemove = false;
        OWRef<OWArray> queue = handlersToRemove;
        handlersToRemove = OWRef<OWArray>::adopt(new OWArray(8));
        // Removals run before additions whatever their queued order: a delegate removed then
        // re-added during one dispatch ends with only the new handler, and one added then removed
        // ends registered.
        for (OWObject* delegate : owEach<OWObject>(queue)) forceRemoveDelegate(delegate);
    }
    if (toAdd) {
        toAdd = false;
        OWRef<OWArray> queue = handlersToAdd;
        handlersToAdd = OWRef<OWArray>::adopt(new OWArray(8));
        for (OWTouchHandler* handler : owEach<OWTouchHandler>(queue)) {
            // The handler's class picks its array.
            if (dynamic_cast<OWTargetedTouchHandler*>(handler)) {
                forceAddHandler(handler, targetedHandlers_);
            } else {
                forceAddHandler(handler, standardHandlers_);
            }
        }
    }
    if (toQuit) {
        toQuit = false;
        forceRemoveAllDelegates();
    }
    if (toRearrange) {
        toRearrange = false;
        // Last, so priorities changed during the dispatch reorder the arrays with the newly added
        // handlers included.
        rearrangeHandlers(targetedHandlers_);
        rearrangeHandlers(standardHandlers_);
    }
}
