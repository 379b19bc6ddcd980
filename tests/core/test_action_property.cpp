// The interval actions that change one node property: values at given time
// fractions, restarts and copies made from the creation values, reverses.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "OWActionInterval.h"
#include "OWNode.h"
#include "OWRGBAProtocol.h"

namespace {

// A node with a colour and an opacity, as sprites and labels have.
struct Tintable : OWNode, OWRGBAProtocol {
    // The value readers below read these fields directly instead of going through the protocol
    // getters.
    owColor3B color_ = owWHITE;
    uint8_t opacity_ = 255;
    owColor3B color() const override { return color_; }
    void setColor(owColor3B c) override { color_ = c; }
    uint8_t opacity() const override { return opacity_; }
    void setOpacity(uint8_t o) override { opacity_ = o; }
};

using Values = std::vector<float>;

// One row per check: make builds the action, setup prepares a fresh node before start, t goes to
// update, read flattens the property into floats, and want is compared within 1e-3.
struct PropertyCase {
    const char* name;
    std::function<OWActionInterval*()> make;
    std::function<void(Tintable*)> setup;
    float t;
    std::function<Values(Tintable*)> read;
    Values want;
};

Values pos(Tintable* n) { return {n->position().x, n->position().y}; }
Values rot(Tintable* n) { return {n->rotation()}; }
Values skew(Tintable* n) { return {n->skewX(), n->skewY()}; }
Values scale(Tintable* n) { return {n->scaleX(), n->scaleY()}; }
Values opacity(Tintable* n) { return {static_cast<float>(n->opacity_)}; }
Values red(Tintable* n) { return {static_cast<float>(n->color_.r)}; }
Values rgb(Tintable* n) { return {float(n->color_.r), float(n->color_.g), float(n->color_.b)}; }

struct PropertyTest : ::testing::Test {
    OWAutoreleasePool pool;
    Tintable* node = owAutorelease(new Tintable);
};

TEST_F(PropertyTest, ValuesAtTimeFractions) {
    // Each helper returns a setup closure that sets the node's starting value before the action
    // captures it.
    auto at = [](float x, float y) { return [x, y](Tintable* n) { n->setPosition(CGPointMake(x, y)); }; };
    auto turned = [](float r) { return [r](Tintable* n) { n->setRotation(r); }; };
    auto skewed = [](float x, float y) { return [x, y](Tintable* n) { n->setSkewX(x); n->setSkewY(y); }; };
    auto scaled = [](float s) { return [s](Tintable* n) { n->setScale(s); }; };
    auto none = [](Tintable*) {};
    // The first point is the end and the other two are control points, all relative to the start.
    // From (10,10) at 0.5 the cubic gives 0.375*(0,40) + 0.375*(80,40) + 0.125*(80,0) = (40,30),
    // so the node lands on (50,40).
    owBezierConfig by{{80, 0}, {0, 40}, {80, 40}};
    owBezierConfig to{{90, 10}, {10, 50}, {90, 50}};

    // Rotate-to picks the shorter way: 350 to 10 differs by -340, so it turns +20 to 370, and -30
    // to 180 differs by 210, so it turns -150. A start of 720 is first reduced to 0.
    const PropertyCase cases[] = {
        {"rotate to 10 from 350 turns +20", [] { return OWRotateTo::actionWithDuration(1, 10); }, turned(350), 1, rot, {370}},
        {"rotate to 180 from -30 turns -150", [] { return OWRotateTo::actionWithDuration(1, 180); }, turned(-30), 1, rot, {-180}},
        {"rotate to 90 from 720 starts at 0", [] { return OWRotateTo::actionWithDuration(1, 90); }, turned(720), 0, rot, {0}},
        {"rotate to 90 from 720 ends at 90", [] { return OWRotateTo::actionWithDuration(1, 90); }, turned(720), 1, rot, {90}},
        {"rotate by", [] { return OWRotateBy::actionWithDuration(1, 90); }, turned(10), 0.5f, rot, {55}},
        {"move to", [] { return OWMoveTo::actionWithDuration(1, CGPointMake(100, 50)); }, none, 0.5f, pos, {50, 25}},
        {"move by", [] { return OWMoveBy::actionWithDuration(1, CGPointMake(10, -10)); }, at(5, 5), 1, pos, {15, -5}},
        {"skew to reduces x modulo 180, y modulo 360", [] { return OWSkewTo::actionWithDuration(1, 0, 200); },
         skewed(200, 200), 0, skew, {20, 200}},
        {"skew to takes the shorter way", [] { return OWSkewTo::actionWithDuration(1, 0, 0); }, skewed(0, 200), 1, skew, {0, 360}},
        {"skew by", [] { return OWSkewBy::actionWithDuration(1, 10, 20); }, skewed(5, 370), 1, skew, {15, 30}},
        {"jump by, mid-arc", [] { return OWJumpBy::actionWithDuration(1, CGPointMake(100, 0), 50, 2); }, none, 0.25f, pos, {25, 50}},
        {"jump by, landed", [] { return OWJumpBy::actionWithDuration(1, CGPointMake(100, 0), 50, 2); }, none, 0.5f, pos, {50, 0}},
        {"jump to", [] { return OWJumpTo::actionWithDuration(1, CGPointMake(100, 0), 10, 1); }, at(20, 0), 0.5f, pos, {60, 10}},
        {"bezier by at 0.5", [by] { return OWBezierBy::actionWithDuration(1, by); }, at(10, 10), 0.5f, pos, {50, 40}},
        {"bezier to at 0.5", [to] { return OWBezierTo::actionWithDuration(1, to); }, at(10, 10), 0.5f, pos, {50, 40}},
        {"bezier to ends on its point", [to] { return OWBezierTo::actionWithDuration(1, to); }, at(10, 10), 1, pos, {90, 10}},
        {"scale to", [] { return OWScaleTo::actionWithDuration(1, 2); }, none, 0.5f, scale, {1.5f, 1.5f}},
        {"scale to x and y", [] { return OWScaleTo::actionWithDuration(1, 3, 0); }, none, 1, scale, {3, 0}},
        {"scale by 2 from 1.5", [] { return OWScaleBy::actionWithDuration(1, 2); }, scaled(1.5f), 1, scale, {3, 3}},
        {"fade in", [] { return OWFadeIn::actionWithDuration(1); }, none, 0.5f, opacity, {127}},
        {"fade out", [] { return OWFadeOut::actionWithDuration(1); }, none, 0.5f, opacity, {127}},
        {"fade to 0 from 255", [] { return OWFadeTo::actionWithDuration(1, 0); }, none, 0.5f, opacity, {127}},
        {"fade in past 1 is clamped", [] { return OWFadeIn::actionWithDuration(1); }, none, 1.2f, opacity, {255}},
        {"fade in below 0 is clamped", [] { return OWFadeIn::actionWithDuration(1); }, none, -0.1f, opacity, {0}},
        {"tint to", [] { return OWTintTo::actionWithDuration(1, 0, 255, 10); }, none, 0.5f, rgb, {127, 255, 132}},
        {"tint by -255 at 0.5", [] { return OWTintBy::actionWithDuration(1, -255, 0, 0); }, none, 0.5f, red, {127}},
        {"tint by -255 at 1", [] { return OWTintBy::actionWithDuration(1, -255, 0, 0); }, none, 1, red, {0}},
    };
    // A fresh node per case keeps one case's values from being another's start. Setup runs before
    // startWithTarget because start captures the starting values.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* n = owAutorelease(new Tintable);
        c.setup(n);
        OWActionInterval* a = c.make();
        a->startWithTarget(n);
        a->update(c.t);
        Values got = c.read(n);
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-3f) << "value " << i;
    }
    // A tint pushing a channel past 255 stops at 255 rather than wrapping.
    auto* n = owAutorelease(new Tintable);
    // Red gives 200+100 = 300 and stops at 255, green gives 100-200 = -100 and stops at 0, and
    // blue stays 10.
    n->color_ = owc3(200, 100, 10);
    auto* up = OWTintBy::actionWithDuration(1, 100, -200, 0);
    up->startWithTarget(n);
    up->update(1);
    EXPECT_EQ(rgb(n), (Values{255, 0, 10}));
}

TEST_F(PropertyTest, BlinkLeavesTheLastStepsVisibility) {
    // Five blinks in 1 second make 0.2-second slices. The node is hidden in the first half of a
    // slice, so 0.05 hides it and 0.15 shows it.
    auto* blink = OWBlink::actionWithDuration(1, 5);
    blink->startWithTarget(node);
    blink->update(0.05f);
    EXPECT_FALSE(node->visible());
    blink->update(0.15f);
    EXPECT_TRUE(node->visible());
    // Stepped: the step that ends the action does not change visibility.
    auto* b2 = OWBlink::actionWithDuration(1, 5);
    b2->startWithTarget(node);
    // The first step only starts the clock, so the later steps bring elapsed to 0.15 and then 1.0.
    b2->step(0);
    b2->step(0.15f);
    EXPECT_TRUE(node->visible());
    b2->step(0.85f);
    EXPECT_TRUE(b2->isDone());
    EXPECT_TRUE(node->visible());
    // Zero blinks change nothing.
    auto* none = OWBlink::actionWithDuration(1, 0);
    none->startWithTarget(node);
    none->update(0.3f);
    EXPECT_TRUE(node->visible());
}

TEST_F(PropertyTest, RestartsAndCopiesUseTheCreationValues) {
    {
        SCOPED_TRACE("relative and absolute moves run twice in a sequence");
        node->setPosition(CGPointMake(0, 0));
        auto* by = OWMoveBy::actionWithDuration(1, CGPointMake(10, 0));
        // The sequence and its copy each move by 10 from wherever they start, which adds up to 20.
        // The repeated move-to is half way through its second run at 0.75, but it starts on its
        // destination, so it stays at 10.
        auto* twice = OWSequence::actionOne(by, OWRef<OWMoveBy>::adopt(by->copy()));
        twice->startWithTarget(node);
        twice->update(1);
        EXPECT_FLOAT_EQ(node->position().x, 20);
        node->setPosition(CGPointMake(0, 0));
        auto* to = OWMoveTo::actionWithDuration(1, CGPointMake(10, 0));
        auto* again = OWRepeat::actionWithAction(to, 2);
        again->startWithTarget(node);
        again->update(0.75f);
        EXPECT_FLOAT_EQ(node->position().x, 10);
    }
    {
        SCOPED_TRACE("jump-to and bezier-to restarted keep their destination");
        node->setPosition(CGPointMake(0, 0));
        auto* jump = OWJumpTo::actionWithDuration(1, CGPointMake(100, 0), 10, 1);
        auto* rep = OWRepeat::actionWithAction(jump, 2);
        rep->startWithTarget(node);
        // At 0.5 the first jump has landed on (100,0). At 0.75 the second run is half way: x stays
        // at 100 because the destination is absolute, and the arc is at its top, 10.
        rep->update(0.5f);
        rep->update(0.75f);
        EXPECT_NEAR(node->position().x, 100, 1e-3f);
        EXPECT_NEAR(node->position().y, 10, 1e-3f);  // mid-arc over the destination
        OWRef<OWJumpTo> copy = OWRef<OWJumpTo>::adopt(jump->copy());
        auto* other = owAutorelease(new Tintable);
        other->setPosition(CGPointMake(50, 0));
        // The copy starts from (50,0) yet still ends at x = 100, because it keeps the absolute
        // destination rather than the offset.
        copy->startWithTarget(other);
        copy->update(1);
        EXPECT_NEAR(other->position().x, 100, 1e-3f);

        owBezierConfig cfg{{90, 10}, {10, 50}, {90, 50}};
        auto* curve = OWBezierTo::actionWithDuration(1, cfg);
        node->setPosition(CGPointMake(10, 10));
        curve->startWithTarget(node);
        curve->update(1);
        // Restarting from (90,10) turns the absolute points into the offsets (0,0), (-80,40) and
        // (0,40). At 0.5 this gives 90 - 0.375*80 = 60 and 10 + 0.75*40 = 40.
        curve->startWithTarget(node);
        curve->update(0.5f);
        // Offsets from the new start to the same absolute points.
        EXPECT_NEAR(node->position().x, 60, 1e-3f);
        EXPECT_NEAR(node->position().y, 40, 1e-3f);
    }
    {
        SCOPED_TRACE("skew-by copied after a start");
        node->setSkewX(0);
        node->setSkewY(0);
        auto* sk = OWSkewBy::actionWithDuration(1, 10, 20);
        sk->startWithTarget(node);
        sk->update(1);
        // The copy applies the same (10,20) again on top of the first run's result. The tag on the
        // copy is still -1.
        OWRef<OWSkewBy> copy = OWRef<OWSkewBy>::adopt(sk->copy());
        copy->startWithTarget(node);
        copy->update(1);
        EXPECT_FLOAT_EQ(node->skewX(), 20);
        EXPECT_FLOAT_EQ(node->skewY(), 40);
        EXPECT_EQ(copy->tag(), -1);
    }
}

TEST_F(PropertyTest, Reverses) {
    // These actions have no reverse, so reverse() returns nullptr for each.
    OWFiniteTimeAction* none[] = {
        OWRotateTo::actionWithDuration(1, 1), OWMoveTo::actionWithDuration(1, CGPointMake(1, 1)),
        OWSkewTo::actionWithDuration(1, 1, 1), OWScaleTo::actionWithDuration(1, 2),
        OWFadeTo::actionWithDuration(1, 1), OWTintTo::actionWithDuration(1, 1, 1, 1),
        OWScaleBy::actionWithDuration(1, 0),  // a collapse to 0 cannot be undone
    };
    for (OWFiniteTimeAction* a : none) EXPECT_EQ(a->reverse(), nullptr) << a->className();

    // Each reverse brings the property back.
    node->setPosition(CGPointMake(3, 4));
    node->setRotation(10);
    node->setScale(1.5f);
    node->color_ = owc3(255, 0, 0);
    OWActionInterval* forwards[] = {
        OWMoveBy::actionWithDuration(1, CGPointMake(10, -5)),
        OWRotateBy::actionWithDuration(1, 45),
        OWScaleBy::actionWithDuration(1, 2),
        OWTintBy::actionWithDuration(1, -255, 30, 0),
        OWJumpBy::actionWithDuration(1, CGPointMake(40, 0), 5, 3),
        OWBezierBy::actionWithDuration(1, owBezierConfig{{20, 0}, {0, 30}, {20, 30}}),
        OWSkewBy::actionWithDuration(1, 10, 10),
    };
    // Each action starts from where the previous one left the node, so the before values are
    // captured anew each time. Scale-by 2 from 1.5 reaches 3, and its reverse must bring it back
    // to 1.5.
    for (OWActionInterval* a : forwards) {
        SCOPED_TRACE(a->className());
        Values before = {node->position().x, node->position().y, node->rotation(), node->scaleX(), float(node->color_.r),
                         float(node->color_.g), node->skewX()};
        a->startWithTarget(node);
        a->update(1);
        auto* back = dynamic_cast<OWActionInterval*>(a->reverse());
        ASSERT_NE(back, nullptr);
        back->startWithTarget(node);
        back->update(1);
        Values after = {node->position().x, node->position().y, node->rotation(), node->scaleX(), float(node->color_.r),
                        float(node->color_.g), node->skewX()};
        for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(after[i], before[i], 1e-3f) << "value " << i;
    }
    auto* fin = OWFadeIn::actionWithDuration(2);
    // Fade-in reverses to a fade-out with the same 2-second duration, and fade-out reverses to
    // fade-in.
    EXPECT_NE(dynamic_cast<OWFadeOut*>(fin->reverse()), nullptr);
    EXPECT_EQ(fin->reverse()->duration(), 2);
    EXPECT_NE(dynamic_cast<OWFadeIn*>(OWFadeOut::actionWithDuration(1)->reverse()), nullptr);
    EXPECT_NE(dynamic_cast<OWBlink*>(OWBlink::actionWithDuration(1, 3)->reverse()), nullptr);
}

TEST_F(PropertyTest, TargetsWithoutThePropertyAreLeftAlone) {
    auto* plain = owAutorelease(new OWObject);
    auto* bare = OWNode::node();  // a node without colour
    OWActionInterval* actions[] = {
        OWMoveBy::actionWithDuration(1, CGPointMake(1, 1)), OWRotateTo::actionWithDuration(1, 3),
        OWFadeIn::actionWithDuration(1), OWTintBy::actionWithDuration(1, 1, 1, 1), OWBlink::actionWithDuration(1, 2),
    };
    // Each action is run on a plain OWObject and on a node without colour. The only expectation is
    // that nothing fails.
    for (OWActionInterval* a : actions) {
        a->startWithTarget(plain);
        a->update(0.5f);
        a->startWithTarget(bare);
        a->update(0.3f);
    }
    SUCCEED();
}

}  // namespace
