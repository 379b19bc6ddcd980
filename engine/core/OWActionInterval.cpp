/*
 * Time-driven actions: OWActionInterval turns each step's dt into a fraction of its duration,
 * clamped to 1, and passes it to update, so subclasses only map a fraction to an effect. Sequence,
 * repeat, spawn and reverse-time hold inner actions and drive them through startWithTarget, update
 * and stop, never through step. The list factories join their elements into left-nested pairs, and
 * copy deep-copies the inner actions through copyOf. A composite's reverse is built from its inner
 * actions' reverses and is nullptr when any of them has none.
 */
#include "OWActionInterval.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Copies a held action: the copy is owned by the returned handle.
template <class T>
OWRef<T> copyOf(const OWRef<T>& a) {
    // An empty handle stays empty; otherwise the fresh copy is adopted rather than retained again,
    // since the caller already owns it.
    return a ? OWRef<T>::adopt(static_cast<T*>(a->copy())) : OWRef<T>();
}

}  // namespace

// ---------------------------------------------------------- OWActionInterval

bool OWActionInterval::initWithDuration(owSeconds d) {
    // A zero duration would make elapsed / duration undefined.
    if (d == 0 || std::isnan(d)) d = FLT_EPSILON;
    duration_ = d;
    // Progress is reset too, so re-initialising starts the action over.
    elapsed_ = 0;
    firstTick_ = true;
    return true;
}

OWActionInterval* OWActionInterval::copy() const {
    auto* a = new OWActionInterval;
    a->initWithDuration(duration_);
    return a;
}

// Compares elapsed time, not the fraction, so an action stepped past its duration still counts as
// done.
bool OWActionInterval::isDone() const { return elapsed_ >= duration_; }

void OWActionInterval::step(owSeconds dt) {
    if (firstTick_) {
        // The first step after a start counts nothing.
        firstTick_ = false;
        elapsed_ = 0;
    } else if (!std::isnan(dt)) {
        elapsed_ += dt;
    }
    // Example: duration 2 and elapsed 2.1 give 1.05, clamped to 1, so the last update is exactly
    // 1.
    update(std::min(1.0f, elapsed_ / duration_));
}

void OWActionInterval::startWithTarget(OWObject* target) {
    OWFiniteTimeAction::startWithTarget(target);
    // Clearing elapsed_ and setting firstTick_ lets a restarted action begin again at 0.
    elapsed_ = 0;
    firstTick_ = true;
}

// ---------------------------------------------------------------- OWSequence

OWFiniteTimeAction* OWSequence::actions(std::initializer_list<OWFiniteTimeAction*> list) {
    OWFiniteTimeAction* result = nullptr;
    for (OWFiniteTimeAction* a : list) {
        if (!a) break;  // the list ends at its first nullptr
        // Pairs nest to the left: {a, b, c} becomes actionOne(actionOne(a, b), c); a single action
        // is returned itself, not wrapped.
        result = result ? actionOne(result, a) : a;
    }
    return result;
}

OWFiniteTimeAction* OWSequence::actionsWithArray(const std::vector<OWFiniteTimeAction*>& array) {
    if (array.empty()) return nullptr;
    OWFiniteTimeAction* result = array[0];
    // The loop stops once result is nullptr, so no later elements are joined.
    for (size_t i = 1; i < array.size() && result; ++i) result = actionOne(result, array[i]);
    return result;
}

OWSequence* OWSequence::actionOne(OWFiniteTimeAction* one, OWFiniteTimeAction* two) {
    return owMake(new OWSequence, [&](OWSequence* s) { return s->initOne(one, two); });
}

bool OWSequence::initOne(OWFiniteTimeAction* one, OWFiniteTimeAction* two) {
    if (!one || !two) return false;
    // The sequence lasts as long as both parts together.
    initWithDuration(one->duration() + two->duration());
    actions_[0] = one;
    actions_[1] = two;
    return true;
}

OWSequence* OWSequence::copy() const {
    auto* s = new OWSequence;
    // Each part is deep-copied; the local handles own the copies until initOne has stored them.
    OWRef<OWFiniteTimeAction> a = copyOf(actions_[0]), b = copyOf(actions_[1]);
    s->initOne(a, b);
    return s;
}

void OWSequence::startWithTarget(OWObject* target) {
    OWActionInterval::startWithTarget(target);
    // split_ is the fraction at which the second part begins: durations 1 and 3 give 0.25.
    split_ = actions_[0]->duration() / duration_;
    // Durations that are not numbers (or infinite on both sides) give no split:
    // run the first element alone.
    if (std::isnan(split_)) split_ = 1;
    // -1 marks that no part has been started yet.
    last_ = -1;
}

void OWSequence::stop() {
    actions_[0]->stop();
    actions_[1]->stop();
    OWActionInterval::stop();
}

void OWSequence::update(owSeconds t) {
    int found;
    owSeconds u;
    if (t < split_) {
        found = 0;
        // Example: split 0.25 and t = 0.1 give u = 0.4 for the first part; the guard keeps a zero
        // split from dividing by zero.
        u = split_ != 0 ? t / split_ : 1;
    } else {
        found = 1;
        // Example: split 0.25 and t = 0.5 give u = (0.5 - 0.25) / 0.75 = 1/3 for the second part;
        // a split of 1 leaves no second span and pins u at 1.
        u = split_ == 1 ? 1 : (t - split_) / (1 - split_);
        if (last_ == -1) {
            // The first update already lies past the split point: run the first
            // element through in one go.
            actions_[0]->startWithTarget(target_);
            actions_[0]->update(1);
            actions_[0]->stop();
        }
    }
    if (found != last_) {
        // The part being left is brought to its end state before it stops, so a large step that
        // skips its last fraction still finishes it.
        if (last_ != -1) {
            actions_[last_]->update(1);
            actions_[last_]->stop();
        }
        actions_[found]->startWithTarget(target_);
    }
    actions_[found]->update(u);
    last_ = found;
}

OWSequence* OWSequence::reverse() const {
    // The parts are reversed and swapped, so the second part's reverse runs first.
    OWFiniteTimeAction* b = actions_[1]->reverse();
    OWFiniteTimeAction* a = actions_[0]->reverse();
    // A member without a reverse gives no reverse at all.
    return (a && b) ? actionOne(b, a) : nullptr;
}

// ------------------------------------------------------------------ OWRepeat

OWRepeat* OWRepeat::actionWithAction(OWFiniteTimeAction* action, unsigned times) {
    return owMake(new OWRepeat, [&](OWRepeat* r) { return r->initWithAction(action, times); });
}

bool OWRepeat::initWithAction(OWFiniteTimeAction* action, unsigned times) {
    if (!action) return false;
    // times = 0 gives a zero duration, which initWithDuration raises to FLT_EPSILON; isDone is
    // then true at once because total_ >= 0.
    initWithDuration(action->duration() * static_cast<float>(times));
    times_ = times;
    innerAction_ = action;
    total_ = 0;
    return true;
}

OWRepeat* OWRepeat::copy() const {
    auto* r = new OWRepeat;
    r->initWithAction(copyOf(innerAction_), times_);
    return r;
}

void OWRepeat::startWithTarget(OWObject* target) {
    // The count is cleared before the base start, so a reused repeat begins again from its first
    // run.
    total_ = 0;
    OWActionInterval::startWithTarget(target);
    // The inner action starts with the repeat, unlike sequence parts, which start when they are
    // reached.
    if (innerAction_) innerAction_->startWithTarget(target);
}

void OWRepeat::stop() {
    if (innerAction_) innerAction_->stop();
    OWActionInterval::stop();
}

void OWRepeat::update(owSeconds t) {
    if (!innerAction_) return;  // the inner action was taken away with setInnerAction
    const float u = t * static_cast<float>(times_);
    // Example with times 3: t = 0.5 gives u = 1.5 > 0 + 1, so the first run finishes, total_
    // becomes 1 and the restarted inner action gets 0.5.
    if (u > static_cast<float>(total_) + 1) {
        // The current run has been passed: finish it and start the next one.
        innerAction_->update(1);
        total_++;
        innerAction_->stop();
        innerAction_->startWithTarget(target_);
        if (total_ == times_) {
            innerAction_->update(0);
        } else {
            // The part of the new run already passed; above 1 when one step
            // passed several runs (the runs left behind are caught up one per step).
            innerAction_->update(u - static_cast<float>(total_));
        }
    } else {
        // Example with times 3: t = 0.6 gives u = 1.8, not above 2, so the inner action gets 0.8
        // of its current run.
        float r = std::fmod(u, 1.0f);
        if (t == 1.0f) {
            // fmod(3, 1) is 0, which would send the last run back to its start; at t = 1 the
            // fraction is set to 1 instead.
            r = 1;
            total_++;  // the last run completes
        }
        innerAction_->update(std::min(r, 1.0f));
    }
}

// Counted runs never pass the number asked for in normal use; ">=" keeps a
// repeat that was driven past its end (t above 1) from running forever.
bool OWRepeat::isDone() const { return total_ >= times_; }

OWRepeat* OWRepeat::reverse() const {
    OWFiniteTimeAction* r = innerAction_ ? innerAction_->reverse() : nullptr;
    // The reverse repeats the inner action's reverse the same number of times.
    return r ? actionWithAction(r, times_) : nullptr;
}

// ------------------------------------------------------------------- OWSpawn

OWFiniteTimeAction* OWSpawn::actions(std::initializer_list<OWFiniteTimeAction*> list) {
    OWFiniteTimeAction* result = nullptr;
    for (OWFiniteTimeAction* a : list) {
        // Same rule as OWSequence::actions: the list ends at its first nullptr, and pairs nest to
        // the left.
        if (!a) break;
        result = result ? actionOne(result, a) : a;
    }
    return result;
}

OWFiniteTimeAction* OWSpawn::actionsWithArray(const std::vector<OWFiniteTimeAction*>& array) {
    if (array.empty()) return nullptr;
    OWFiniteTimeAction* result = array[0];
    for (size_t i = 1; i < array.size() && result; ++i) result = actionOne(result, array[i]);
    return result;
}

OWSpawn* OWSpawn::actionOne(OWFiniteTimeAction* one, OWFiniteTimeAction* two) {
    return owMake(new OWSpawn, [&](OWSpawn* s) { return s->initOne(one, two); });
}

bool OWSpawn::initOne(OWFiniteTimeAction* one, OWFiniteTimeAction* two) {
    if (!one || !two) return false;
    const owSeconds d1 = one->duration(), d2 = two->duration();
    // A spawn lasts as long as its longer member.
    initWithDuration(std::max(d1, d2));
    one_ = one;
    two_ = two;
    // The shorter member is padded with a delay so both have the same duration and one fraction
    // fits both: durations 2 and 0.5 turn the second member into a sequence with a 1.5-second
    // delay.
    if (d1 > d2) {
        two_ = OWSequence::actionOne(two, OWDelayTime::actionWithDuration(d1 - d2));
    } else if (d1 < d2) {
        one_ = OWSequence::actionOne(one, OWDelayTime::actionWithDuration(d2 - d1));
    }
    return true;
}

OWSpawn* OWSpawn::copy() const {
    auto* s = new OWSpawn;
    s->initOne(copyOf(one_), copyOf(two_));
    return s;
}

void OWSpawn::startWithTarget(OWObject* target) {
    OWActionInterval::startWithTarget(target);
    one_->startWithTarget(target);
    two_->startWithTarget(target);
}

void OWSpawn::stop() {
    one_->stop();
    two_->stop();
    OWActionInterval::stop();
}

void OWSpawn::update(owSeconds t) {
    // Both members get the same fraction; the padding from initOne keeps that fraction right for
    // each.
    one_->update(t);
    two_->update(t);
}

OWSpawn* OWSpawn::reverse() const {
    OWFiniteTimeAction* a = one_->reverse();
    OWFiniteTimeAction* b = two_->reverse();
    return (a && b) ? actionOne(a, b) : nullptr;
}

// --------------------------------------------------------------- OWDelayTime

OWDelayTime* OWDelayTime::actionWithDuration(owSeconds d) {
    return owMake(new OWDelayTime, [&](OWDelayTime* a) { return a->initWithDuration(d); });
}

OWDelayTime* OWDelayTime::copy() const {
    auto* a = new OWDelayTime;
    a->initWithDuration(duration_);
    return a;
}

// A delay only lets time pass, so its fraction is ignored.
void OWDelayTime::update(owSeconds) {}

// A delay's reverse is another delay of the same length.
OWDelayTime* OWDelayTime::reverse() const { return actionWithDuration(duration_); }

// ------------------------------------------------------------- OWReverseTime

OWReverseTime* OWReverseTime::actionWithAction(OWFiniteTimeAction* action) {
    return owMake(new OWReverseTime, [&](OWReverseTime* a) { return a->initWithAction(action); });
}

bool OWReverseTime::initWithAction(OWFiniteTimeAction* action) {
    if (!action) return false;
    initWithDuration(action->duration());
    other_ = action;
    return true;
}

OWReverseTime* OWReverseTime::copy() const {
    auto* a = new OWReverseTime;
    a->initWithAction(copyOf(other_));
    return a;
}

void OWReverseTime::startWithTarget(OWObject* target) {
    OWActionInterval::startWithTarget(target);
    other_->startWithTarget(target);
}

void OWReverseTime::stop() {
    other_->stop();
    OWActionInterval::stop();
}

// Example: t = 0.25 sends 0.75, so the inner action runs from its end back to its start.
void OWReverseTime::update(owSeconds t) { other_->update(1 - t); }

// Reversing a reversal gives back a copy of the inner action, autoreleased since copy hands
// ownership to the caller.
OWFiniteTimeAction* OWReverseTime::reverse() const { return owAutorelease(static_cast<OWFiniteTimeAction*>(other_->copy())); }
