/*
 * Wraps an interval action and drives it with a reshaped time fraction: the wrapper is stepped
 * like any interval action, and each update(t) hands the inner action f(t) for the class's curve.
 * New objects of the right class come from makeEmpty, and initLike fills them with the receiver's
 * rate or period, so copy, wrapLike and reverse keep both the class and its settings. Most In and
 * Out classes reverse into each other around the inner action's reverse. Any reverse built here is
 * nullptr when the inner action has no interval reverse. The inner action is started with the
 * wrapper's target and stopped before the wrapper.
 */
#include "OWActionEase.h"

#include <cmath>

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
constexpr float kDefaultPeriod = 0.3f;

}  // namespace

// -------------------------------------------------------------- OWActionEase

OWActionEase* OWActionEase::actionWithAction(OWActionInterval* action) {
    return owMake(new OWActionEase, [&](OWActionEase* a) { return a->initWithAction(action); });
}

bool OWActionEase::initWithAction(OWActionInterval* action) {
    // A null action fails before any state is touched, so the wrapper gets neither a duration nor
    // an inner action.
    if (!action) return false;
    // The wrapper lasts exactly as long as the inner action, because the inner action is never
    // stepped and only receives the bent fraction.
    initWithDuration(action->duration());
    other_ = action;
    return true;
}

bool OWActionEase::initLike(OWActionEase* fresh, OWActionInterval* action) const {
    // The base version carries no settings; the rate and elastic classes override it to pass rate_
    // or period_ along.
    return fresh->initWithAction(action);
}

OWActionEase* OWActionEase::copy() const {
    OWActionEase* a = makeEmpty();
    // copy hands its result to the caller, so adopting it into the handle avoids an extra
    // reference; initLike stores the inner action in the wrapper, and the local handle lets go at
    // the end of the scope.
    OWRef<OWActionInterval> inner = OWRef<OWActionInterval>::adopt(static_cast<OWActionInterval*>(other_->copy()));
    initLike(a, inner);
    return a;
}

void OWActionEase::startWithTarget(OWObject* target) {
    // The base start comes first so that target_ is set before the inner action is started on it.
    OWActionInterval::startWithTarget(target);
    other_->startWithTarget(target_);
}

void OWActionEase::stop() {
    other_->stop();
    OWActionInterval::stop();
}

void OWActionEase::update(owSeconds t) { other_->update(t); }

OWActionInterval* OWActionEase::reversedOther() const {
    // dynamic_cast yields nullptr both when the inner action has no reverse and when its reverse
    // is not an interval action, and callers treat the two cases alike.
    return dynamic_cast<OWActionInterval*>(other_->reverse());
}

OWActionInterval* OWActionEase::wrapLike(OWActionInterval* action) const {
    if (!action) return nullptr;
    // makeEmpty gives the receiver's class and initLike its settings, e.g. an OWEaseIn with rate 3
    // wraps `action` in another OWEaseIn with rate 3.
    return owMake(makeEmpty(), [&](OWActionEase* a) { return initLike(a, action); });
}

OWActionInterval* OWActionEase::reverse() const { return wrapLike(reversedOther()); }

// ------------------------------------------------------------------ rates

bool OWEaseRateAction::initWithAction(OWActionInterval* action, float rate) {
    if (!OWActionEase::initWithAction(action)) return false;
    rate_ = rate;
    return true;
}

bool OWEaseRateAction::initLike(OWActionEase* fresh, OWActionInterval* action) const {
    // The static_cast relies on `fresh` coming from makeEmpty of a rate class, so it is one too.
    return static_cast<OWEaseRateAction*>(fresh)->initWithAction(action, rate_);
}

OWActionInterval* OWEaseRateAction::reverse() const {
    OWActionInterval* r = reversedOther();
    if (!r) return nullptr;
    // Rate 2 reverses to rate 0.5: for OWEaseIn, t^2 becomes t^0.5 around the reversed inner
    // action.
    return owMake(makeEmpty(),
                  [&](OWActionEase* a) { return static_cast<OWEaseRateAction*>(a)->initWithAction(r, 1 / rate_); });
}

// Rate 2 at t = 0.5 gives 0.25; a rate of 1 passes t through unchanged.
void OWEaseIn::update(owSeconds t) { other_->update(powf(t, rate_)); }

// Rate 2 at t = 0.25 gives 0.5, the inverse of OWEaseIn with the same rate.
void OWEaseOut::update(owSeconds t) { other_->update(powf(t, 1 / rate_)); }

void OWEaseInOut::update(owSeconds t) {
    // u runs 0..2: below 1 is the first half of the curve, from 1 on the second.
    const float u = t * 2;
    if (u < 1) {
        other_->update(0.5f * powf(u, rate_));
        return;
    }
    const float whole = std::trunc(rate_);
    if (whole != rate_) {
        // A power of the negative u - 2 is not a number for a rate with a
        // fraction; the mirror image of the first half is the same curve for
        // whole rates and stays defined for the others.
        other_->update(1 - 0.5f * powf(2 - u, rate_));
        return;
    }
    const float s = std::fmod(whole, 2.0f) != 0 ? 1.0f : -1.0f;  // odd whole part: +1
    // Worked example, rate 2 at t = 0.75: u = 1.5, the whole part 2 is even so s = -1, and -0.5 *
    // ((-0.5)^2 - 2) = 0.875.
    other_->update(s * 0.5f * (powf(u - 2, rate_) + 2 * s));
}

// Bypasses OWEaseRateAction::reverse, which would invert the rate; wrapLike keeps it.
OWActionInterval* OWEaseInOut::reverse() const { return wrapLike(reversedOther()); }

// ----------------------------------------------------------- exponential

void OWEaseExponentialIn::update(owSeconds t) {
    // t = 0 is pinned to 0 because the formula would give 2^-10 - 0.001, slightly below 0.
    other_->update(t == 0 ? 0 : exp2f(10 * (t - 1)) - 0.001f);
}
OWActionInterval* OWEaseExponentialIn::reverse() const {
    OWActionInterval* r = reversedOther();
    return r ? OWEaseExponentialOut::actionWithAction(r) : nullptr;
}

// At t = 0.5 this gives 1 - 2^-5 = 0.96875; t = 1 is pinned to 1 because 1 - 2^-10 would fall
// short.
void OWEaseExponentialOut::update(owSeconds t) { other_->update(t == 1 ? 1 : 1 - exp2f(-10 * t)); }
OWActionInterval* OWEaseExponentialOut::reverse() const {
    OWActionInterval* r = reversedOther();
    return r ? OWEaseExponentialIn::actionWithAction(r) : nullptr;
}

void OWEaseExponentialInOut::update(owSeconds t) {
    // At t = 0.5, u = 1 takes the second branch and gives 0.5 * (2 - 1) = 0.5, so the two halves
    // meet.
    const float u = t * 2;
    if (u < 1)
        other_->update(0.5f * exp2f(10 * (u - 1)));
    else
        other_->update(0.5f * (2 - exp2f(-10 * (u - 1))));
}

// ------------------------------------------------------------------ sine

void OWEaseSineIn::update(owSeconds t) { other_->update(1 - cosf(t * kHalfPi)); }
OWActionInterval* OWEaseSineIn::reverse() const {
    OWActionInterval* r = reversedOther();
    return r ? OWEaseSineOut::actionWithAction(r) : nullptr;
}

void OWEaseSineOut::update(owSeconds t) { other_->update(sinf(t * kHalfPi)); }
OWActionInterval* OWEaseSineOut::reverse() const {
    OWActionInterval* r = reversedOther();
    return r ? OWEaseSineIn::actionWithAction(r) : nullptr;
}

// At t = 0.5, cos(pi/2) is about 0, giving about 0.5.
void OWEaseSineInOut::update(owSeconds t) { other_->update((cosf(t * kPi) - 1) * -0.5f); }

// --------------------------------------------------------------- elastic

bool OWEaseElastic::initWithAction(OWActionInterval* action) { return initWithAction(action, kDefaultPeriod); }

bool OWEaseElastic::initWithAction(OWActionInterval* action, float period) {
    if (!OWActionEase::initWithAction(action)) return false;
    period_ = period;
    return true;
}

bool OWEaseElastic::initLike(OWActionEase* fresh, OWActionInterval* action) const {
    // Same reliance as the rate classes: `fresh` comes from makeEmpty of an elastic class.
    return static_cast<OWEaseElastic*>(fresh)->initWithAction(action, period_);
}

OWActionInterval* OWEaseElastic::reverse() const { return nullptr; }

namespace {

// sin of the elastic argument, computed as: difference, times pi, doubled, over p.
float elasticSine(float difference, float p) { return sinf(difference * kPi * 2 / p); }

}  // namespace

void OWEaseElasticIn::update(owSeconds t) {
    // The ends pass straight through: at t = 0 the formula gives 2^-10 times a sine rather than 0,
    // and at t = 1 rounding in the sine could miss 1.
    if (t == 0 || t == 1) {
        other_->update(t);
        return;
    }
    const float u = t - 1;
    other_->update(elasticSine(period_ * 0.25f - u, period_) * exp2f(10 * u));
}
OWActionInterval* OWEaseElasticIn::reverse() const {
    OWActionInterval* r = reversedOther();
    return r ? OWEaseElasticOut::actionWithAction(r, period_) : nullptr;
}

void OWEaseElasticOut::update(owSeconds t) {
    if (t == 0 || t == 1) {
        other_->update(t);
        return;
    }
    other_->update(exp2f(-10 * t) * elasticSine(t - period_ * 0.25f, period_) + 1);
}
OWActionInterval* OWEaseElasticOut::reverse() const {
    OWActionInterval* r = reversedOther();
    return r ? OWEaseElasticIn::actionWithAction(r, period_) : nullptr;
}

void OWEaseElasticInOut::update(owSeconds t) {
    if (t == 0 || t == 1) {
        other_->update(t);
        return;
    }
    // elasticSine divides by the period, so a zero period is replaced before it is used.
    if (period_ == 0) period_ = kDefaultPeriod * 1.5f;
    const float p = period_;
    // u runs -1..1: the negative half is an elastic in curve scaled by a half, the other an
    // elastic out curve scaled by a half and lifted to end at 1.
    const float u = t * 2 - 1;
    if (u < 0)
        other_->update(-0.5f * exp2f(10 * u) * elasticSine(u - p * 0.25f, p));
    else
        other_->update(exp2f(-10 * u) * elasticSine(u - p * 0.25f, p) * 0.5f + 1);
}
OWActionInterval* OWEaseElasticInOut::reverse() const {
    OWActionInterval* r = reversedOther();
    return r ? OWEaseElasticInOut::actionWithAction(r, period_) : nullptr;
}

// ---------------------------------------------------------------- bounce

float OWEaseBounce::bounceTime(float t) const {
    // Thresholds in double precision, values in float.
    const double d = t;
    // Worked example: t = 0.2 lies below 1/2.75, so the first arc gives 0.2 * 7.5625 * 0.2 =
    // 0.3025.
    if (d < 1 / 2.75) return t * 7.5625f * t;
    if (d < 2 / 2.75) {
        const float u = t - 0.54545456f;
        return u * 7.5625f * u + 0.75f;
    }
    if (d < 2.5 / 2.75) {
        const float u = t - 0.8181818f;
        return u * 7.5625f * u + 0.9375f;
    }
    const float u = t - 0.95454544f;
    return u * 7.5625f * u + 0.984375f;
}

// The out curve is run backward and turned over: t = 0.8 gives 1 - bounceTime(0.2) = 0.6975.
void OWEaseBounceIn::update(owSeconds t) { other_->update(1 - bounceTime(1 - t)); }
OWActionInterval* OWEaseBounceIn::reverse() const {
    OWActionInterval* r = reversedOther();
    return r ? OWEaseBounceOut::actionWithAction(r) : nullptr;
}

void OWEaseBounceOut::update(owSeconds t) { other_->update(bounceTime(t)); }
OWActionInterval* OWEaseBounceOut::reverse() const {
    OWActionInterval* r = reversedOther();
    return r ? OWEaseBounceIn::actionWithAction(r) : nullptr;
}

void OWEaseBounceInOut::update(owSeconds t) {
    // Each half fits a whole bounce into half the time: t = 0.25 gives (1 - bounceTime(0.5)) * 0.5
    // = (1 - 0.765625) * 0.5 = 0.1171875.
    if (t < 0.5f)
        other_->update((1 - bounceTime(1 - t * 2)) * 0.5f);
    else
        other_->update(bounceTime(t * 2 - 1) * 0.5f + 0.5f);
}

// ------------------------------------------------------------------ back

void OWEaseBackIn::update(owSeconds t) { other_->update(t * t * (2.70158f * t - 1.70158f)); }
OWActionInterval* OWEaseBackIn::reverse() const {
    OWActionInterval* r = reversedOther();
    return r ? OWEaseBackOut::actionWithAction(r) : nullptr;
}

void OWEaseBackOut::update(owSeconds t) {
    // The curve overshoots above 1 before it settles: t = 0.5 gives about 1.0877.
    const float u = t - 1;
    other_->update(u * u * (2.70158f * u + 1.70158f) + 1);
}
OWActionInterval* OWEaseBackOut::reverse() const {
    OWActionInterval* r = reversedOther();
    return r ? OWEaseBackIn::actionWithAction(r) : nullptr;
}

void OWEaseBackInOut::update(owSeconds t) {
    // Each half is a back curve compressed into half the time; at t = 0.5 the second branch gives
    // 0.5 * (-1) + 1 = 0.5, so the halves meet.
    const float u = t * 2;
    if (u < 1) {
        other_->update(u * u * (3.5949094f * u - 2.5949094f) * 0.5f);
    } else {
        const float v = u - 2;
        other_->update(v * v * (3.5949094f * v + 2.5949094f) * 0.5f + 1);
    }
}
