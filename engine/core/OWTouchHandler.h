// The touch dispatcher's registrations: one handler per registered delegate,
// holding the delegate (retained), its priority and the callbacks it answers.
#pragma once

#include <vector>

#include "OWObject.h"
#include "OWTouchDelegateProtocol.h"
#include "UITouch.h"

class OWTouchHandler : public OWObject {
public:
    // An autoreleased handler, or nullptr when the delegate is nullptr.
    static OWTouchHandler* handlerWithDelegate(OWObject* delegate, int priority);

    // Retains the delegate, stores the priority and clears the enabled callbacks.
    bool initWithDelegate(OWObject* delegate, int priority);

    OWObject* delegate() const { return delegate_.get(); }
    // Retains the new delegate and lets go of the old one. The standard and
    // targeted handlers take only a delegate of their protocol (another, or
    // nullptr, leaves them as they were) and take its callbacks with it.
    virtual void setDelegate(OWObject* delegate) { delegate_ = delegate; }
    int priority() const { return priority_; }
    void setPriority(int priority) { priority_ = priority; }
    int enabledSelectors() const { return enabledSelectors_; }
    void setEnabledSelectors(int bits) { enabledSelectors_ = bits; }

    std::string className() const override { return "OWTouchHandler"; }

protected:
    OWRef<OWObject> delegate_;
    int priority_ = 0;
    int enabledSelectors_ = 0;
};

// Registered through addStandardDelegate: receives sets of touches.
class OWStandardTouchHandler : public OWTouchHandler {
public:
    static OWStandardTouchHandler* handlerWithDelegate(OWObject* delegate, int priority);

    // Refuses (false) a delegate that is not an OWStandardTouchDelegate.
    bool initWithDelegate(OWObject* delegate, int priority);

    // The delegate seen through its protocol.
    OWStandardTouchDelegate* standardDelegate() const { return standard_; }
    void setDelegate(OWObject* delegate) override;

    std::string className() const override { return "OWStandardTouchHandler"; }

private:
    OWStandardTouchDelegate* standard_ = nullptr;  // the retained delegate_, cast
};

// The touches a targeted handler has claimed, each held with one retain so
// that a claimed touch keeps its identity until its claim ends.
class OWClaimedTouches {
public:
    bool containsObject(const UITouch* touch) const;
    // Adds the touch unless it is there already.
    void addObject(UITouch* touch);
    void removeObject(const UITouch* touch);
    void removeAllObjects() { touches_.clear(); }
    std::size_t count() const { return touches_.size(); }
    UITouchSet allObjects() const { return {touches_.begin(), touches_.end()}; }

private:
    std::vector<OWRef<UITouch>> touches_;
};

// Registered through addTargetedDelegate: receives one touch at a time and
// may swallow the touches it claims.
class OWTargetedTouchHandler : public OWTouchHandler {
public:
    static OWTargetedTouchHandler* handlerWithDelegate(OWObject* delegate, int priority, bool swallowsTouches);

    // Refuses (false) a delegate that is not an OWTargetedTouchDelegate.
    bool initWithDelegate(OWObject* delegate, int priority, bool swallowsTouches);

    OWTargetedTouchDelegate* targetedDelegate() const { return targeted_; }
    void setDelegate(OWObject* delegate) override;
    bool swallowsTouches() const { return swallowsTouches_; }
    void setSwallowsTouches(bool swallows) { swallowsTouches_ = swallows; }
    OWClaimedTouches& claimedTouches() { return claimedTouches_; }
    const OWClaimedTouches& claimedTouches() const { return claimedTouches_; }

    std::string className() const override { return "OWTargetedTouchHandler"; }

private:
    OWTargetedTouchDelegate* targeted_ = nullptr;  // the retained delegate_, cast
    bool swallowsTouches_ = false;
    OWClaimedTouches claimedTouches_;
};
