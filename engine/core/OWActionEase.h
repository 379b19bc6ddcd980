// Easing: interval actions that run another interval action (the "inner"
// action) with its time fraction bent by a curve. The wrapper has the inner
// action's duration and is stepped like any interval action; the inner action
// is never stepped, it only receives update(f(t)), and it is started and
// stopped with the wrapper. Elastic and back curves leave 0..1 between the
// ends, so the inner action must accept such values.
//
// Curves are computed in single precision with float constants, so that the
// values handed on are the same on every machine.
#pragma once

#include "OWActionInterval.h"

class OWActionEase : public OWActionInterval {
public:
    static OWActionEase* actionWithAction(OWActionInterval* action);
    // The wrapper takes the action's duration and retains it. Refuses nullptr.
    bool initWithAction(OWActionInterval* action);

    // A wrapper of the same class (and rate or period) around a copy of the inner action.
    OWActionEase* copy() const override;
    void startWithTarget(OWObject* target) override;
    void stop() override;
    // Hands f(t) to the inner action; the plain wrapper's curve is t itself.
    void update(owSeconds t) override;
    // A wrapper of the same class around the inner action's reverse, or
    // nullptr when the inner action has none.
    OWActionInterval* reverse() const override;

    OWActionInterval* other() const { return other_.get(); }

protected:
    OWActionEase() = default;
    // A new object of the receiver's class, not yet initialised.
    virtual OWActionEase* makeEmpty() const { return new OWActionEase; }
    // Initialises `fresh` (made by makeEmpty) around `action` with the
    // receiver's settings.
    virtual bool initLike(OWActionEase* fresh, OWActionInterval* action) const;
    // The inner action's reverse when it is an interval action (autoreleased), else nullptr.
    OWActionInterval* reversedOther() const;
    // A new wrapper like the receiver around `action` (autoreleased); nullptr for nullptr.
    OWActionInterval* wrapLike(OWActionInterval* action) const;

    OWRef<OWActionInterval> other_;
};

// The class operations of one ease class, answering that class. (copy()
// answers an OWActionEase of the receiver's class.)
template <class Self, class Base>
class OWEaseKind : public Base {
public:
    template <class... Args>
    static Self* actionWithAction(OWActionInterval* action, Args... args) {
        return owMake(new Self, [&](Self* a) { return a->initWithAction(action, args...); });
    }

protected:
    OWActionEase* makeEmpty() const override { return new Self; }
};

// Ease classes with a rate.
class OWEaseRateAction : public OWEaseKind<OWEaseRateAction, OWActionEase> {
public:
    using OWActionEase::initWithAction;
    bool initWithAction(OWActionInterval* action, float rate);
    // The same class with rate 1 / rate around the inner action's reverse.
    OWActionInterval* reverse() const override;

    float rate() const { return rate_; }
    void setRate(float rate) { rate_ = rate; }

protected:
    bool initLike(OWActionEase* fresh, OWActionInterval* action) const override;
    float rate_ = 0;
};

// t^rate.
class OWEaseIn : public OWEaseKind<OWEaseIn, OWEaseRateAction> {
public:
    void update(owSeconds t) override;
};

// t^(1/rate).
class OWEaseOut : public OWEaseKind<OWEaseOut, OWEaseRateAction> {
public:
    void update(owSeconds t) override;
};

// t^rate on the first half, mirrored on the second. Reverse keeps the rate.
class OWEaseInOut : public OWEaseKind<OWEaseInOut, OWEaseRateAction> {
public:
    void update(owSeconds t) override;
    OWActionInterval* reverse() const override;
};

class OWEaseExponentialIn : public OWEaseKind<OWEaseExponentialIn, OWActionEase> {
public:
    // Ends at 0.999, not 1.
    void update(owSeconds t) override;
    OWActionInterval* reverse() const override;  // exponential out
};

class OWEaseExponentialOut : public OWEaseKind<OWEaseExponentialOut, OWActionEase> {
public:
    void update(owSeconds t) override;
    OWActionInterval* reverse() const override;  // exponential in
};

class OWEaseExponentialInOut : public OWEaseKind<OWEaseExponentialInOut, OWActionEase> {
public:
    // Starts at 0.00048828125 and ends at 0.99951171875.
    void update(owSeconds t) override;
};

class OWEaseSineIn : public OWEaseKind<OWEaseSineIn, OWActionEase> {
public:
    void update(owSeconds t) override;
    OWActionInterval* reverse() const override;  // sine out
};

class OWEaseSineOut : public OWEaseKind<OWEaseSineOut, OWActionEase> {
public:
    void update(owSeconds t) override;
    OWActionInterval* reverse() const override;  // sine in
};

class OWEaseSineInOut : public OWEaseKind<OWEaseSineInOut, OWActionEase> {
public:
    // Starts at -0.
    void update(owSeconds t) override;
};

// Elastic curves with a period (0.3 unless given).
class OWEaseElastic : public OWEaseKind<OWEaseElastic, OWActionEase> {
public:
    bool initWithAction(OWActionInterval* action);
    bool initWithAction(OWActionInterval* action, float period);
    // The plain elastic wrapper has no reverse.
    OWActionInterval* reverse() const override;

    float period() const { return period_; }
    void setPeriod(float period) { period_ = period; }

protected:
    bool initLike(OWActionEase* fresh, OWActionInterval* action) const override;
    float period_ = 0;
};

class OWEaseElasticIn : public OWEaseKind<OWEaseElasticIn, OWEaseElastic> {
public:
    void update(owSeconds t) override;
    OWActionInterval* reverse() const override;  // elastic out, same period
};

class OWEaseElasticOut : public OWEaseKind<OWEaseElasticOut, OWEaseElastic> {
public:
    void update(owSeconds t) override;
    OWActionInterval* reverse() const override;  // elastic in, same period
};

class OWEaseElasticInOut : public OWEaseKind<OWEaseElasticInOut, OWEaseElastic> {
public:
    // A period of 0 becomes 0.45000002 (and stays so) on the first update.
    void update(owSeconds t) override;
    OWActionInterval* reverse() const override;  // same class, same period
};

// Bounce curves.
class OWEaseBounce : public OWEaseKind<OWEaseBounce, OWActionEase> {
public:
    // The bounce curve: 0 at 0, 1 at 1, rebounds at 4/11, 8/11 and 10/11.
    float bounceTime(float t) const;
};

class OWEaseBounceIn : public OWEaseKind<OWEaseBounceIn, OWEaseBounce> {
public:
    void update(owSeconds t) override;
    OWActionInterval* reverse() const override;  // bounce out
};

class OWEaseBounceOut : public OWEaseKind<OWEaseBounceOut, OWEaseBounce> {
public:
    void update(owSeconds t) override;
    OWActionInterval* reverse() const override;  // bounce in
};

class OWEaseBounceInOut : public OWEaseKind<OWEaseBounceInOut, OWEaseBounce> {
public:
    void update(owSeconds t) override;
};

// Overshooting curves.
class OWEaseBackIn : public OWEaseKind<OWEaseBackIn, OWActionEase> {
public:
    // Dips below 0 near the start.
    void update(owSeconds t) override;
    OWActionInterval* reverse() const override;  // back out
};

class OWEaseBackOut : public OWEaseKind<OWEaseBackOut, OWActionEase> {
public:
    void update(owSeconds t) override;
    OWActionInterval* reverse() const override;  // back in
};

class OWEaseBackInOut : public OWEaseKind<OWEaseBackInOut, OWActionEase> {
public:
    void update(owSeconds t) override;
};
