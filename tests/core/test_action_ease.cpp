// Easing wrappers (their curves at fixed times, start/stop/copy/reverse), the
// orbit camera action and the tween action, driven directly as the action
// manager drives them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "OWActionCamera.h"
#include "OWActionEase.h"
#include "OWActionManager.h"
#include "OWActionTween.h"
#include "OWNode.h"

namespace {

// An inner action that records the fractions it is handed.
struct Probe : OWActionInterval {
    // delta is negated by reverse() and kept by copy(), which lets tests tell the wrapped inner
    // action's reverse from its copy. ts records every fraction update() receives, and the
    // counters count calls.
    float delta = 1;
    std::vector<float> ts;
    int starts = 0, stops = 0, steps = 0;

    // Returns an autoreleased probe, so the fixture's pool releases it.
    static Probe* make(owSeconds d = 2, float delta = 1) {
        auto* p = new Probe;
        p->initWithDuration(d);
        p->delta = delta;
        return owAutorelease(p);
    }
    // Each of these overrides counts its call, then forwards to the base so timing and the target
    // behave as usual.
    void startWithTarget(OWObject* t) override {
        OWActionInterval::startWithTarget(t);
        ++starts;
    }
    void stop() override {
        ++stops;
        OWActionInterval::stop();
    }
    void step(owSeconds dt) override {
        ++steps;
        OWActionInterval::step(dt);
    }
    // Records the fraction instead of changing any target.
    void update(owSeconds t) override { ts.push_back(t); }
    // Unlike make(), this returns an object that is not autoreleased, which is why the tests take
    // copies with OWRef::adopt.
    Probe* copy() const override {
        auto* p = new Probe;
        p->initWithDuration(duration_);
        p->delta = delta;
        return p;
    }
    // Negating delta marks the result as a reverse, so a wrapping ease's reverse can be checked to
    // hold it.
    Probe* reverse() const override { return make(duration_, -delta); }
};

// An interval action without a reverse.
struct OneWay : Probe {
    // Exists to show that an ease whose inner action cannot reverse gives no reverse.
    static OneWay* make() {
        auto* p = new OneWay;
        p->initWithDuration(1);
        return owAutorelease(p);
    }
    Probe* reverse() const override { return nullptr; }
};

using Maker = std::function<OWActionEase*(OWActionInterval*)>;

// The pool is declared before node, so the autoreleased node and probes stay alive until the test
// ends.
struct EaseTest : ::testing::Test {
    OWAutoreleasePool pool;
    OWNode* node = OWNode::node();

    // The value an ease of `make` hands its inner action for its own t.
    static float curve(const Maker& make, float t) {
        // A fresh probe each call, and update(t) is called without startWithTarget. The result is
        // the last fraction the ease handed the inner action.
        Probe* p = Probe::make();
        OWActionEase* e = make(p);
        e->update(t);
        return p->ts.back();
    }
};

// plain() uses the one-argument factory; with() passes a rate or period as the second argument.
template <class E>
Maker plain() {
    return [](OWActionInterval* a) -> OWActionEase* { return E::actionWithAction(a); };
}
template <class E>
Maker with(float value) {
    return [value](OWActionInterval* a) -> OWActionEase* { return E::actionWithAction(a, value); };
}

struct Ends {
    const char* name;
    Maker make;
    float atStart, atEnd;
};

TEST_F(EaseTest, EveryCurveHandsItsValuesAtTheEnds) {
    // Exponential in and inout do not reach 0 and 1 exactly; their expected ends are the exact
    // floats the curves give. Sine inout starts at negative zero.
    const Ends cases[] = {
        {"plain", plain<OWActionEase>(), 0, 1},
        {"in 2", with<OWEaseIn>(2), 0, 1},
        {"out 2", with<OWEaseOut>(2), 0, 1},
        {"inout 2", with<OWEaseInOut>(2), 0, 1},
        {"inout 3", with<OWEaseInOut>(3), 0, 1},
        {"exp in", plain<OWEaseExponentialIn>(), 0, 0.999f},
        {"exp out", plain<OWEaseExponentialOut>(), 0, 1},
        {"exp inout", plain<OWEaseExponentialInOut>(), 0.00048828125f, 0.99951171875f},
        {"sine in", plain<OWEaseSineIn>(), 0, 1},
        {"sine out", plain<OWEaseSineOut>(), 0, 1},
        {"sine inout", plain<OWEaseSineInOut>(), -0.0f, 1},
        {"elastic in", plain<OWEaseElasticIn>(), 0, 1},
        {"elastic out", plain<OWEaseElasticOut>(), 0, 1},
        {"elastic inout", plain<OWEaseElasticInOut>(), 0, 1},
        {"bounce in", plain<OWEaseBounceIn>(), 0, 1},
        {"bounce out", plain<OWEaseBounceOut>(), 0, 1},
        {"bounce inout", plain<OWEaseBounceInOut>(), 0, 1},
        {"back in", plain<OWEaseBackIn>(), 0, 1},
        {"back out", plain<OWEaseBackOut>(), 0, 1},
        {"back inout", plain<OWEaseBackInOut>(), 0, 1},
    };
    for (const Ends& c : cases) {
        const float s = curve(c.make, 0), e = curve(c.make, 1);
        // Exact to the bit; where a negative zero is expected, its sign too.
        EXPECT_EQ(s, c.atStart) << c.name;
        // EXPECT_EQ treats -0.0f and 0.0f as equal, so the sign needs its own check.
        if (std::signbit(c.atStart)) {
            EXPECT_TRUE(std::signbit(s)) << c.name;
        }
        EXPECT_EQ(e, c.atEnd) << c.name;
    }
}

struct Point {
    const char* name;
    Maker make;
    float t, value, tolerance;  // tolerance 0: exact
};

TEST_F(EaseTest, CurvesHandTheirValuesInside) {
    // Worked values: in 2 at 0.5 gives 0.5² = 0.25. Out 2 at 0.25 gives √0.25 = 0.5. Inout 2 at
    // 0.75 gives 1 − 0.5·0.5² = 0.875. Exp out at 0.5 gives 1 − 2⁻⁵. Bounce out at 0.25 gives
    // 7.5625·0.0625 = 0.47265625.
    const Point cases[] = {
        {"in 2 mid", with<OWEaseIn>(2), 0.5f, 0.25f, 0},
        {"out 2 quarter", with<OWEaseOut>(2), 0.25f, 0.5f, 0},
        {"inout 1 is linear", with<OWEaseInOut>(1), 0.75f, 0.75f, 0},
        {"inout 2 mid", with<OWEaseInOut>(2), 0.5f, 0.5f, 0},
        {"inout 2 three quarters", with<OWEaseInOut>(2), 0.75f, 0.875f, 0},
        {"inout 3 three quarters", with<OWEaseInOut>(3), 0.75f, 0.9375f, 0},
        // A rate with a fraction mirrors the first half instead of giving no number.
        {"inout 2.5 three quarters", with<OWEaseInOut>(2.5f), 0.75f, 1 - 0.5f * std::pow(0.5f, 2.5f), 1e-6f},
        {"exp out mid", plain<OWEaseExponentialOut>(), 0.5f, 1 - 1.0f / 32, 0},
        {"sine in mid", plain<OWEaseSineIn>(), 0.5f, 1 - std::cos(0.785398f), 1e-6f},
        {"sine inout mid", plain<OWEaseSineInOut>(), 0.5f, 0.5f, 1e-6f},
        {"elastic out 0.1", plain<OWEaseElasticOut>(), 0.1f, 1.25f, 1e-5f},
        {"elastic out 0.2", plain<OWEaseElasticOut>(), 0.2f, 1.125f, 1e-5f},
        {"elastic out 0.3", plain<OWEaseElasticOut>(), 0.3f, 0.875f, 1e-5f},
        {"elastic out period 0.6 at 0.3", with<OWEaseElasticOut>(0.6f), 0.3f, 1.125f, 1e-5f},
        {"elastic in 0.9", plain<OWEaseElasticIn>(), 0.9f, -0.25f, 1e-5f},
        {"elastic inout mid", plain<OWEaseElasticInOut>(), 0.5f, 0.5f, 1e-5f},
        {"bounce out first rebound top", plain<OWEaseBounceOut>(), 0.54545456f, 0.75f, 0},
        {"bounce out first landing", plain<OWEaseBounceOut>(), 0.25f, 0.47265625f, 0},
        {"bounce out third rebound top", plain<OWEaseBounceOut>(), 0.95454544f, 0.984375f, 0},
        {"bounce in mirrors out", plain<OWEaseBounceIn>(), 0.45454544f, 0.25f, 1e-6f},
        {"bounce inout mid", plain<OWEaseBounceInOut>(), 0.5f, 0.5f, 0},
        {"back in mid", plain<OWEaseBackIn>(), 0.5f, 0.25f * (1.35079f - 1.70158f), 1e-6f},
        {"back out mid", plain<OWEaseBackOut>(), 0.5f, 1 + 0.25f * (1.70158f - 1.35079f), 1e-6f},
        {"back inout quarter", plain<OWEaseBackInOut>(), 0.25f, 0.125f * (1.7974547f - 2.5949094f), 1e-6f},
    };
    for (const Point& c : cases) {
        const float v = curve(c.make, c.t);
        if (c.tolerance == 0)
            EXPECT_EQ(v, c.value) << c.name;
        else
            EXPECT_NEAR(v, c.value, c.tolerance) << c.name;
    }
    // Back-in dips below 0 near the start; elastic-in too.
    EXPECT_LT(curve(plain<OWEaseBackIn>(), 0.1f), 0);
    // Back inout dips below 0 near the start as well.
    EXPECT_LT(curve(plain<OWEaseBackInOut>(), 0.1f), 0);
    // Back out overshoots past 1 near the end.
    EXPECT_GT(curve(plain<OWEaseBackOut>(), 0.9f), 1);
}

// bounceTime is called directly. At each arc threshold, the floats just below and just above must
// both give nearly 1, so no arc leaves a jump.
TEST_F(EaseTest, BounceCurveTouchesOneAtEachRebound) {
    OWEaseBounce* b = OWEaseBounce::actionWithAction(Probe::make());
    EXPECT_EQ(b->bounceTime(0), 0);
    EXPECT_EQ(b->bounceTime(1), 1);
    // Each arc ends where the next starts (continuity at the thresholds).
    for (double edge : {1 / 2.75, 2 / 2.75, 2.5 / 2.75}) {
        // nextafter steps one float toward 0 (below the edge) or toward 1 (above it).
        const float below = b->bounceTime(std::nextafter(static_cast<float>(edge), 0.f));
        const float above = b->bounceTime(std::nextafter(static_cast<float>(edge), 1.f));
        EXPECT_NEAR(below, 1, 1e-5) << edge;
        EXPECT_NEAR(above, 1, 1e-5) << edge;
    }
}

// The steps advance elapsed time 0, 1 and 2 over a duration of 2, giving t = 0, 0.5 and 1. Squared
// by rate 2, these reach the probe as 0, 0.25 and 1. The ease calls the inner update directly,
// never its step.
TEST_F(EaseTest, WrapperStartsAndStopsItsInnerActionAndNeverStepsIt) {
    Probe* p = Probe::make(2);
    OWEaseIn* e = OWEaseIn::actionWithAction(p, 2);
    // The ease takes its duration from the inner action.
    EXPECT_FLOAT_EQ(e->duration(), 2);
    e->startWithTarget(node);
    EXPECT_EQ(p->starts, 1);
    EXPECT_EQ(p->target(), node);
    for (float dt : {0.f, 1.f, 1.f}) e->step(dt);
    EXPECT_TRUE(e->isDone());
    e->stop();
    EXPECT_EQ(p->stops, 1);
    EXPECT_EQ(p->steps, 0);
    EXPECT_EQ(p->ts, (std::vector<float>{0, 0.25f, 1}));
    // A restart restarts the inner action.
    e->startWithTarget(node);
    EXPECT_EQ(p->starts, 2);
    // Wrapping no action gives no ease.
    EXPECT_EQ(OWActionEase::actionWithAction(nullptr), nullptr);
}

// Scale goes from 1 to 2. After 0.1 s elastic out gives 1.25, so the scale is 1 + 1.25·(2 − 1) =
// 2.25. After a further 0.9 s the action is done, leaves exactly 2, and is removed.
TEST_F(EaseTest, TheActionManagerRunsAnEasedScaleWithItsOvershoot) {
    node->onEnter();
    node->setScale(1);
    node->runAction(OWEaseElasticOut::actionWithAction(OWScaleTo::actionWithDuration(1, 2)));
    OWActionManager* manager = OWActionManager::sharedManager();
    manager->update(0);  // the first step counts nothing
    EXPECT_FLOAT_EQ(node->scale(), 1);
    manager->update(0.1f);
    EXPECT_NEAR(node->scale(), 2.25f, 1e-4);  // elastic out hands 1.25 at 0.1
    manager->update(0.9f);
    EXPECT_EQ(node->scale(), 2);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
    node->onExit();
}

TEST_F(EaseTest, CopiesKeepClassRateAndPeriodAroundACopyOfTheInnerAction) {
    Probe* p = Probe::make(3, 7);
    // The copy must keep the class and rate, take the inner duration of 3, and wrap a different
    // object that still has delta 7.
    OWRef<OWEaseInOut> inout = OWRef<OWEaseInOut>::adopt(static_cast<OWEaseInOut*>(OWEaseInOut::actionWithAction(p, 2)->copy()));
    EXPECT_EQ(typeid(*inout), typeid(OWEaseInOut));
    EXPECT_EQ(inout->rate(), 2);
    EXPECT_FLOAT_EQ(inout->duration(), 3);
    ASSERT_NE(inout->other(), p);
    EXPECT_EQ(static_cast<Probe*>(inout->other())->delta, 7);

    OWRef<OWEaseElasticOut> elastic = OWRef<OWEaseElasticOut>::adopt(
        static_cast<OWEaseElasticOut*>(OWEaseElasticOut::actionWithAction(p, 0.6f)->copy()));
    EXPECT_EQ(typeid(*elastic), typeid(OWEaseElasticOut));
    EXPECT_EQ(elastic->period(), 0.6f);
    // An elastic ease made without a period uses 0.3.
    EXPECT_EQ(OWEaseElasticIn::actionWithAction(p)->period(), 0.3f);

    OWRef<OWActionEase> bounce = OWRef<OWActionEase>::adopt(OWEaseBounceInOut::actionWithAction(p)->copy());
    EXPECT_EQ(typeid(*bounce), typeid(OWEaseBounceInOut));
}

// Period 0 is left alone at t = 0 and only replaced, with 0.45000002, at an interior t. There u =
// 2t − 1 = −0.5 enters the first-half formula. A copy keeps the substitute.
TEST_F(EaseTest, ElasticInOutWithPeriodZeroUsesAndKeepsTheSubstitute) {
    Probe* p = Probe::make();
    OWEaseElasticInOut* e = OWEaseElasticInOut::actionWithAction(p, 0.f);
    e->update(0);
    EXPECT_EQ(e->period(), 0) << "the ends do not touch the period";
    e->update(0.25f);
    EXPECT_EQ(e->period(), 0.45000002f);
    const float u = -0.5f, q = 0.45000002f;
    EXPECT_NEAR(p->ts.back(), -0.5f * std::exp2(10 * u) * std::sin((u - q * 0.25f) * 3.1415927f * 2 / q), 1e-6);
    OWRef<OWEaseElasticInOut> c = OWRef<OWEaseElasticInOut>::adopt(static_cast<OWEaseElasticInOut*>(e->copy()));
    EXPECT_EQ(c->period(), 0.45000002f);
}

struct Reversal {
    const char* name;
    Maker make;
    const std::type_info& reversed;
};

// Rate eases and every inout keep their own class when reversed. Exponential, sine, elastic,
// bounce and back swap in for out. Each reverse wraps the inner reverse, whose delta is −5, and
// elastic keeps its period.
TEST_F(EaseTest, ReversesWrapTheInnerReverseInTheMirrorClass) {
    const Reversal cases[] = {
        {"plain", plain<OWActionEase>(), typeid(OWActionEase)},
        {"in", with<OWEaseIn>(3), typeid(OWEaseIn)},
        {"out", with<OWEaseOut>(3), typeid(OWEaseOut)},
        {"inout", with<OWEaseInOut>(3), typeid(OWEaseInOut)},
        {"exp in", plain<OWEaseExponentialIn>(), typeid(OWEaseExponentialOut)},
        {"exp out", plain<OWEaseExponentialOut>(), typeid(OWEaseExponentialIn)},
        {"exp inout", plain<OWEaseExponentialInOut>(), typeid(OWEaseExponentialInOut)},
        {"sine in", plain<OWEaseSineIn>(), typeid(OWEaseSineOut)},
        {"sine out", plain<OWEaseSineOut>(), typeid(OWEaseSineIn)},
        {"sine inout", plain<OWEaseSineInOut>(), typeid(OWEaseSineInOut)},
        {"elastic in", with<OWEaseElasticIn>(0.5f), typeid(OWEaseElasticOut)},
        {"elastic out", with<OWEaseElasticOut>(0.5f), typeid(OWEaseElasticIn)},
        {"elastic inout", with<OWEaseElasticInOut>(0.5f), typeid(OWEaseElasticInOut)},
        {"bounce in", plain<OWEaseBounceIn>(), typeid(OWEaseBounceOut)},
        {"bounce out", plain<OWEaseBounceOut>(), typeid(OWEaseBounceIn)},
        {"bounce inout", plain<OWEaseBounceInOut>(), typeid(OWEaseBounceInOut)},
        {"back in", plain<OWEaseBackIn>(), typeid(OWEaseBackOut)},
        {"back out", plain<OWEaseBackOut>(), typeid(OWEaseBackIn)},
        {"back inout", plain<OWEaseBackInOut>(), typeid(OWEaseBackInOut)},
    };
    for (const Reversal& c : cases) {
        auto* r = dynamic_cast<OWActionEase*>(c.make(Probe::make(2, 5))->reverse());
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(typeid(*r), c.reversed) << c.name;
        EXPECT_EQ(static_cast<Probe*>(r->other())->delta, -5) << c.name;
        if (auto* e = dynamic_cast<OWEaseElastic*>(r)) {
            EXPECT_EQ(e->period(), 0.5f) << c.name;
        }
        // Nothing to reverse: no reverse.
        EXPECT_EQ(c.make(OneWay::make())->reverse(), nullptr) << c.name;
    }
    // Reversing in 3 gives rate 1/3, out 4 gives 0.25, and inout 2 keeps 2.
    EXPECT_EQ(dynamic_cast<OWEaseRateAction*>(OWEaseIn::actionWithAction(Probe::make(), 3)->reverse())->rate(),
              1 / 3.0f);
    EXPECT_EQ(dynamic_cast<OWEaseRateAction*>(OWEaseOut::actionWithAction(Probe::make(), 4)->reverse())->rate(),
              0.25f);
    EXPECT_EQ(dynamic_cast<OWEaseRateAction*>(OWEaseInOut::actionWithAction(Probe::make(), 2)->reverse())->rate(), 2);
    // The base elastic class gives no reverse.
    EXPECT_EQ(OWEaseElastic::actionWithAction(Probe::make())->reverse(), nullptr);
}

// ---- camera ----

struct Eye {
    float x, y, z;
};
// Reads the target node camera's eye through its out-parameters.
Eye eyeOf(OWNode* n) {
    Eye e{};
    n->camera()->eyeX(&e.x, &e.y, &e.z);
    return e;
}

// The eye starts in front at the camera's z distance. At t = 1 it sits the same distance out along
// x, and z is only near zero because of float rounding in the turn. The camera is left dirty.
TEST_F(EaseTest, OrbitTurnsTheEyeFromTheFrontToTheSide) {
    OWOrbitCamera* orbit = OWOrbitCamera::actionWithDuration(1, 1, 0, 0, 90, 0, 0);
    orbit->startWithTarget(node);
    const float z = OWCamera::getZEye();
    orbit->update(0);
    Eye e = eyeOf(node);
    EXPECT_FLOAT_EQ(e.x, 0);
    EXPECT_FLOAT_EQ(e.z, z);
    orbit->update(1);
    e = eyeOf(node);
    EXPECT_FLOAT_EQ(e.x, z);
    EXPECT_FLOAT_EQ(e.y, 0);
    EXPECT_LT(std::fabs(e.z), z * 1e-6f);
    EXPECT_TRUE(node->camera()->dirty());
}

TEST_F(EaseTest, OrbitSphericalFormReadsTheRadiusAndBothAngles) {
    // A large radius so that the eye lies far enough from the centre to measure.
    OWOrbitCamera* orbit = OWOrbitCamera::actionWithDuration(1, 1e7f, 0, 90, 0, 0, 180);
    orbit->startWithTarget(node);
    struct At {
        float t, zenith, azimuth;
    };
    // The azimuth moves linearly with t, 0 → π/2 → π, while the zenith stays at π/2 and the radius
    // is unchanged.
    for (const At& c : {At{0, 1.5707964f, 0}, At{0.5f, 1.5707964f, 1.5707964f}, At{1, 1.5707964f, 3.1415927f}}) {
        orbit->update(c.t);
        float r = 0, zenith = 0, azimuth = 0;
        orbit->sphericalRadius(&r, &zenith, &azimuth);
        EXPECT_NEAR(r, 1e7f, 10) << c.t;
        EXPECT_NEAR(zenith, c.zenith, 1e-3) << c.t;
        EXPECT_NEAR(azimuth, c.azimuth, 1e-3) << c.t;
    }
    // A copy carries the seven values; the reverse runs this very action backwards.
    OWRef<OWOrbitCamera> copy = OWRef<OWOrbitCamera>::adopt(orbit->copy());
    copy->startWithTarget(node);
    copy->update(0.5f);
    float r = 0, zenith = 0, azimuth = 0;
    copy->sphericalRadius(&r, &zenith, &azimuth);
    EXPECT_NEAR(azimuth, 1.5707964f, 1e-3);
    // The reverse wraps this very orbit, the same pointer, in a time-reversing action rather than
    // building a new orbit.
    auto* back = dynamic_cast<OWReverseTime*>(orbit->reverse());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->other(), orbit);
}

TEST_F(EaseTest, CameraActionRecordsTheLookAtAtStart) {
    node->camera()->setCenterX(1, 2, 3);
    // Radius 0 puts the eye on the centre recorded at the start.
    OWOrbitCamera* orbit = OWOrbitCamera::actionWithDuration(1, 0, 0, 0, 0, 0, 0);
    // The centre is read at start, so the later change to (9,9,9) must not move the eye.
    orbit->startWithTarget(node);
    node->camera()->setCenterX(9, 9, 9);
    orbit->update(0.5f);
    const Eye e = eyeOf(node);
    EXPECT_FLOAT_EQ(e.x, 1);
    EXPECT_FLOAT_EQ(e.y, 2);
    EXPECT_FLOAT_EQ(e.z, 3);
    // A target that is not a node is left alone.
    OWObject* other = owAutorelease(new OWObject);
    OWOrbitCamera* lone = OWOrbitCamera::actionWithDuration(1, 1, 0, 0, 90, 0, 0);
    lone->startWithTarget(other);
    lone->update(1);
}

// ---- tween ----

struct Zoomable : OWObject, OWKeyValueCoding {
    float zoomScale = 0;
    // Accepts only "zoomScale" and returns false for any other key.
    bool setValueForKey(float value, const std::string& key) override {
        if (key != "zoomScale") return false;
        zoomScale = value;
        return true;
    }
};

// startWithTarget leaves the property untouched. From there each update sets from + (to − from)·t:
// at 0.25 that is 1 + (0 − 1)·0.25 = 0.75.
TEST_F(EaseTest, TweenSetsFromAtTheStartAndToAtTheEndWhateverThePropertyWas) {
    node->setScaleX(5);
    OWActionTween* tween = OWActionTween::actionWithDuration(2, "scaleX", 1, 0);
    tween->startWithTarget(node);
    EXPECT_EQ(node->scaleX(), 5) << "the start reads nothing";
    tween->update(0);
    EXPECT_EQ(node->scaleX(), 1);
    tween->update(0.25f);
    EXPECT_EQ(node->scaleX(), 0.75f);
    tween->update(1);
    EXPECT_EQ(node->scaleX(), 0);

    // The reverse swaps from and to but keeps the key and the duration.
    OWActionTween* back = tween->reverse();
    EXPECT_EQ(back->key(), "scaleX");
    EXPECT_EQ(back->from(), 0);
    EXPECT_EQ(back->to(), 1);
    EXPECT_FLOAT_EQ(back->duration(), 2);
    OWRef<OWActionTween> copy = OWRef<OWActionTween>::adopt(tween->copy());
    copy->startWithTarget(node);
    copy->update(0.5f);
    EXPECT_EQ(node->scaleX(), 0.5f);
}

// An object with its own key-value coding receives the value through its setValueForKey. An
// unknown key on a node throws ow::Exception naming the key.
TEST_F(EaseTest, TweenReachesAdoptedKeysAndRefusesUnknownOnes) {
    auto* z = owAutorelease(new Zoomable);
    OWActionTween* tween = OWActionTween::actionWithDuration(1, "zoomScale", 0.5f, 2);
    tween->startWithTarget(z);
    tween->update(1);
    EXPECT_EQ(z->zoomScale, 2);

    OWActionTween* bad = OWActionTween::actionWithDuration(1, "wobble", 0, 1);
    bad->startWithTarget(node);
    try {
        bad->update(0.5f);
        ADD_FAILURE() << "an unknown key must raise";
    } catch (const ow::Exception& e) {
        EXPECT_EQ(e.name(), "NSUnknownKeyException");
        EXPECT_NE(e.reason().find("wobble"), std::string::npos);
    }
    // Node keys by name.
    for (const char* key : {"scale", "scaleY", "rotation", "skewX", "skewY", "vertexZ"}) {
        // The static setter reports whether the node knows the key; "opacity" gives false on a
        // plain node.
        EXPECT_TRUE(OWActionTween::setValueForKey(node, 3, key)) << key;
    }
    EXPECT_EQ(node->scaleY(), 3);
    EXPECT_EQ(node->rotation(), 3);
    EXPECT_EQ(node->skewY(), 3);
    EXPECT_FALSE(OWActionTween::setValueForKey(node, 3, "opacity")) << "a plain node has no colour";
}

}  // namespace
