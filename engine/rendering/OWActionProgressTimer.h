// Actions that animate the percentage of an OWProgressTimer. On any other
// target they do nothing.
#pragma once

#include "OWActionInterval.h"

class OWProgressTimer;

// From the timer's percentage at the start (100 taken as 0, so a full timer
// fills up again from empty) to a percentage. No reverse.
class OWProgressTo : public OWActionInterval {
public:
    static OWProgressTo* actionWithDuration(owSeconds d, float percent);
    bool initWithDuration(owSeconds d, float percent);
    OWProgressTo* copy() const override;
    void startWithTarget(OWObject* target) override;
    void update(owSeconds t) override;

    float to() const { return to_; }

protected:
    float to_ = 0, from_ = 0;
    OWProgressTimer* timer_ = nullptr;  // the target as a timer, while running
};

// From one percentage to another. Reverse: from and to swapped.
class OWProgressFromTo : public OWActionInterval {
public:
    static OWProgressFromTo* actionWithDuration(owSeconds d, float fromPercentage, float toPercentage);
    bool initWithDuration(owSeconds d, float fromPercentage, float toPercentage);
    OWProgressFromTo* copy() const override;
    OWProgressFromTo* reverse() const override;
    void startWithTarget(OWObject* target) override;
    void update(owSeconds t) override;

    float from() const { return from_; }
    float to() const { return to_; }

protected:
    float to_ = 0, from_ = 0;
    OWProgressTimer* timer_ = nullptr;
};
