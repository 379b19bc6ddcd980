/*
 * Builds touch handlers and tracks the touches a targeted handler has claimed. Each factory passes
 * a new object and its init to owMake. The base init refuses a null delegate; the standard and
 * targeted inits first cast the delegate to their protocol and refuse a failed cast, then keep the
 * cast pointer and the callbacks the delegate reports. OWClaimedTouches stores retained touches in
 * a vector but behaves as a set keyed by pointer identity.
 */
#include "OWTouchHandler.h"

#include <algorithm>

OWTouchHandler* OWTouchHandler::handlerWithDelegate(OWObject* delegate, int priority) {
    return owMake(new OWTouchHandler, [&](OWTouchHandler* h) { return h->initWithDelegate(delegate, priority); });
}

bool OWTouchHandler::initWithDelegate(OWObject* delegate, int priority) {
    // A null delegate fails init and leaves every field as it was.
    if (!delegate) return false;
    delegate_ = delegate;
    priority_ = priority;
    enabledSelectors_ = 0;
    return true;
}

OWStandardTouchHandler* OWStandardTouchHandler::handlerWithDelegate(OWObject* delegate, int priority) {
    return owMake(new OWStandardTouchHandler,
                  [&](OWStandardTouchHandler* h) { return h->initWithDelegate(delegate, priority); });
}

bool OWStandardTouchHandler::initWithDelegate(OWObject* delegate, int priority) {
    auto* standard = dynamic_cast<OWStandardTouchDelegate*>(delegate);
    // The cast runs before the base init, so a delegate of the other protocol is refused before it
    // is stored; a null delegate fails the cast as well.
    if (!standard || !OWTouchHandler::initWithDelegate(delegate, priority)) return false;
    // standard_ points at the same object delegate_ retains, so it stays valid while delegate_
    // holds it.
    standard_ = standard;
    // Only bits inside kOWTouchSelectorAllBits are kept, so other bits in the delegate's answer
    // never reach enabledSelectors_.
    enabledSelectors_ = standard->owStandardTouchCallbacks() & kOWTouchSelectorAllBits;
    return true;
}

void OWStandardTouchHandler::setDelegate(OWObject* delegate) {
    auto* standard = dynamic_cast<OWStandardTouchDelegate*>(delegate);
    if (!standard) return;
    // Casting first means a refused delegate leaves delegate_, standard_ and the callback bits
    // unchanged and still in step.
    OWTouchHandler::setDelegate(delegate);
    standard_ = standard;
    enabledSelectors_ = standard->owStandardTouchCallbacks() & kOWTouchSelectorAllBits;
}

bool OWClaimedTouches::containsObject(const UITouch* touch) const {
    return std::any_of(touches_.begin(), touches_.end(), [&](const OWRef<UITouch>& t) { return t.get() == touch; });
}

void OWClaimedTouches::addObject(UITouch* touch) {
    // Duplicates are found by pointer, so claiming one touch twice keeps a single entry.
    if (touch && !containsObject(touch)) touches_.emplace_back(touch);
}

void OWClaimedTouches::removeObject(const UITouch* touch) {
    auto it = std::find_if(touches_.begin(), touches_.end(), [&](const OWRef<UITouch>& t) { return t.get() == touch; });
    if (it == touches_.end()) return;
    // Keep the touch alive until the set is consistent again.
    OWRef<UITouch> keep = *it;
    touches_.erase(it);
}

OWTargetedTouchHandler* OWTargetedTouchHandler::handlerWithDelegate(OWObject* delegate, int priority,
                                                                    bool swallowsTouches) {
    return owMake(new OWTargetedTouchHandler, [&](OWTargetedTouchHandler* h) {
        return h->initWithDelegate(delegate, priority, swallowsTouches);
    });
}

bool OWTargetedTouchHandler::initWithDelegate(OWObject* delegate, int priority, bool swallowsTouches) {
    auto* targeted = dynamic_cast<OWTargetedTouchDelegate*>(delegate);
    if (!targeted || !OWTouchHandler::initWithDelegate(delegate, priority)) return false;
    targeted_ = targeted;
    // Claims are cleared on every init, so a re-initialised handler starts with none.
    claimedTouches_.removeAllObjects();
    swallowsTouches_ = swallowsTouches;
    enabledSelectors_ = targeted->owTargetedTouchCallbacks() & kOWTouchSelectorAllBits;
    return true;
}

void OWTargetedTouchHandler::setDelegate(OWObject* delegate) {
    auto* targeted = dynamic_cast<OWTargetedTouchDelegate*>(delegate);
    if (!targeted) return;
    OWTouchHandler::setDelegate(delegate);
    targeted_ = targeted;
    enabledSelectors_ = targeted->owTargetedTouchCallbacks() & kOWTouchSelectorAllBits;
}
