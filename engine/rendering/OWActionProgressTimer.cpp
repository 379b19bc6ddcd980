/*
 * Animates a progress timer's percentage in a straight line over the action's duration.
 * OWProgressTo reads its starting percentage from the timer when it starts, while OWProgressFromTo
 * takes both ends at creation. Both look up the timer with dynamic_cast in startWithTarget, and
 * update does nothing when the target is not an OWProgressTimer. update maps t to from + (to -
 * from) * t, so t = 0 gives the start value and t = 1 the end value.
 */
#include "OWActionProgressTimer.h"

#include "OWProgressTimer.h"

OWProgressTo* OWProgressTo::actionWithDuration(owSeconds d, float percent) {
    return owMake(new OWProgressTo, [&](OWProgressTo* a) { return a->initWithDuration(d, percent); });
}

bool OWProgressTo::initWithDuration(owSeconds d, float percent) {
    OWActionInterval::initWithDuration(d);
    to_ = percent;
    return true;
}

OWProgressTo* OWProgressTo::copy() const {
    auto* a = new OWProgressTo;
    a->initWithDuration(duration_, to_);
    return a;
}

void OWProgressTo::startWithTarget(OWObject* target) {
    OWActionInterval::startWithTarget(target);
    timer_ = dynamic_cast<OWProgressTimer*>(target);
    if (!timer_) return;
    // This is read on each start, so running the same action again begins from wherever the timer
    // is at that moment.
    from_ = timer_->percentage();
    // A full timer animates up from empty again.
    if (from_ == 100) from_ = 0;
}

void OWProgressTo::update(owSeconds t) {
    // For example, from 20, to 80 and t = 0.5 gives 20 + 60 * 0.5 = 50.
    if (timer_) timer_->setPercentage(from_ + (to_ - from_) * t);
}

OWProgressFromTo* OWProgressFromTo::actionWithDuration(owSeconds d, float fromPercentage, float toPercentage) {
    return owMake(new OWProgressFromTo,
                  [&](OWProgressFromTo* a) { return a->initWithDuration(d, fromPercentage, toPercentage); });
}

bool OWProgressFromTo::initWithDuration(owSeconds d, float fromPercentage, float toPercentage) {
    OWActionInterval::initWithDuration(d);
    from_ = fromPercentage;
    to_ = toPercentage;
    return true;
}

OWProgressFromTo* OWProgressFromTo::copy() const {
    auto* a = new OWProgressFromTo;
    a->initWithDuration(duration_, from_, to_);
    return a;
}

// Swaps the ends, so a 0 to 100 action reversed runs from 100 to 0 over the same duration.
OWProgressFromTo* OWProgressFromTo::reverse() const { return actionWithDuration(duration_, to_, from_); }

void OWProgressFromTo::startWithTarget(OWObject* target) {
    OWActionInterval::startWithTarget(target);
    timer_ = dynamic_cast<OWProgressTimer*>(target);
}

void OWProgressFromTo::update(owSeconds t) {
    if (timer_) timer_->setPercentage(from_ + (to_ - from_) * t);
}
