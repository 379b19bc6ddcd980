/*
 * Tests the reference-counted object model and the geometry helpers: retain, release and
 * autorelease counts, how autorelease pools nest and drain per thread, the OWRef holder, owMake
 * with a failed init, member-pointer selectors, the exception type, affine transforms and
 * rectangle tests. Probe increments a caller-owned counter in its destructor, which is how each
 * test tells when an object has been freed.
 */
#include <gtest/gtest.h>

#include <thread>

#include "CGGeometry.h"
#include "OWObject.h"

namespace {

// Destruction is observed through the counter the test passes in, so that counter must outlive
// every Probe made from it.
struct Probe : OWObject {
    explicit Probe(int* deaths) : deaths_(deaths) {}
    ~Probe() override { ++*deaths_; }
    int* deaths_;
};

TEST(ObjectModel, RetainReleaseAndAutoreleaseKeepTheCount) {
    int deaths = 0;
    {
        OWAutoreleasePool pool;
        auto* p = new Probe(&deaths);
        // The count starts at 1 from new; the retain makes it 2, the autorelease only schedules
        // one release for the drain, which brings it back to 1, and the final release then
        // destroys the Probe.
        EXPECT_EQ(p->retainCount(), 1u);
        p->retain();
        EXPECT_EQ(p->retainCount(), 2u);
        p->autorelease();  // the count is unchanged until the pool drains
        EXPECT_EQ(p->retainCount(), 2u);
        OWAutoreleasePool::drainCurrent();
        EXPECT_EQ(p->retainCount(), 1u);
        p->release();
        EXPECT_EQ(deaths, 1);
    }
}

TEST(ObjectModel, NestedPoolsDrainOnlyTheirOwnObjects) {
    int deaths = 0;
    OWAutoreleasePool outer;
    (new Probe(&deaths))->autorelease();
    {
        // Only the inner probe is released when this pool ends at the closing brace, giving one
        // death; the outer probe waits for the explicit drain below.
        OWAutoreleasePool inner;
        (new Probe(&deaths))->autorelease();
    }
    EXPECT_EQ(deaths, 1);
    OWAutoreleasePool::drainCurrent();
    EXPECT_EQ(deaths, 2);
}

TEST(ObjectModel, WorkerThreadPoolIsDrainedAtThreadExit) {
    int deaths = 0;
    // The thread creates no pool of its own, yet its autoreleased probe has been destroyed by the
    // time join returns.
    std::thread([&] { (new Probe(&deaths))->autorelease(); }).join();
    EXPECT_EQ(deaths, 1);
}

TEST(ObjectModel, RefRetainsAndSurvivesSelfAssignment) {
    int deaths = 0;
    auto* p = new Probe(&deaths);
    {
        // Counts: 1 from new, +1 for a, +1 for the copy b; assigning b its own pointer leaves 3;
        // the base-class OWRef adds a fourth; leaving the scope drops the three holders back to 1.
        OWRef<Probe> a(p);
        EXPECT_EQ(p->retainCount(), 2u);
        OWRef<Probe> b = a;
        EXPECT_EQ(p->retainCount(), 3u);
        b = b.get();
        EXPECT_EQ(p->retainCount(), 3u);
        OWRef<OWObject> base(a);
        EXPECT_EQ(p->retainCount(), 4u);
    }
    EXPECT_EQ(p->retainCount(), 1u);
    p->release();
    EXPECT_EQ(deaths, 1);
}

TEST(ObjectModel, MakeReleasesWhenInitFails) {
    int deaths = 0;
    OWAutoreleasePool pool;
    // A false init result makes owMake release the object, destroying it, and return nullptr; a
    // true result returns it with a count of 1.
    EXPECT_EQ(owMake(new Probe(&deaths), [](Probe*) { return false; }), nullptr);
    EXPECT_EQ(deaths, 1);
    Probe* ok = owMake(new Probe(&deaths), [](Probe*) { return true; });
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->retainCount(), 1u);
}

struct Caller : OWObject {
    int calls = 0;
    void tick(owSeconds) { ++calls; }
};

TEST(ObjectModel, SelectorsAreComparableMemberPointers) {
    // Two selectors taken from the same member compare equal and can be called through .* on any
    // Caller.
    OWSelector a = owSelector(Caller::tick);
    OWSelector b = owSelector(Caller::tick);
    EXPECT_TRUE(a == b);
    Caller c;
    (c.*a)(0.1f);
    EXPECT_EQ(c.calls, 1);
    // className gives the demangled type name, anonymous namespace included.
    EXPECT_EQ(c.className(), "(anonymous namespace)::Caller");
}

TEST(ObjectModel, ExceptionCarriesNameAndReason) {
    try {
        throw ow::Exception("Render Texture", "Could not attach texture to framebuffer");
    } catch (const ow::Exception& e) {
        EXPECT_EQ(e.name(), "Render Texture");
        EXPECT_EQ(e.reason(), "Could not attach texture to framebuffer");
    }
}

TEST(Geometry, AffineConcatAppliesFirstOperandFirst) {
    // Concat applies its first operand first: (1,1) scales to (2,2) and then moves to (12,2).
    CGAffineTransform t = CGAffineTransformConcat(CGAffineTransformMakeScale(2, 2), CGAffineTransformMakeTranslation(10, 0));
    CGPoint p = CGPointApplyAffineTransform(CGPointMake(1, 1), t);
    EXPECT_FLOAT_EQ(p.x, 12);
    EXPECT_FLOAT_EQ(p.y, 2);
    // Translate prepends: the translation happens in the scaled space.
    CGAffineTransform u = CGAffineTransformTranslate(CGAffineTransformMakeScale(2, 2), 10, 0);
    // Here the translation happens before the scale, so (1,1) moves to (11,1) and then scales to
    // (22,2); inverting u maps it back to (1,1) within rounding.
    p = CGPointApplyAffineTransform(CGPointMake(1, 1), u);
    EXPECT_FLOAT_EQ(p.x, 22);
    CGAffineTransform inv = CGAffineTransformInvert(u);
    CGPoint back = CGPointApplyAffineTransform(p, inv);
    EXPECT_NEAR(back.x, 1, 1e-5);
    EXPECT_NEAR(back.y, 1, 1e-5);
}

TEST(Geometry, RectContainmentAndIntersection) {
    CGRect r = CGRectMake(0, 0, 10, 10);
    // Containment is half-open: the origin edge counts as inside, while x or y equal to 10 is
    // outside, and so is anything just below 0.
    struct { CGPoint p; bool in; } cases[] = {
        {{0, 0}, true}, {{9.99f, 9.99f}, true}, {{10, 5}, false}, {{5, 10}, false}, {{-0.01f, 5}, false},
    };
    for (auto& c : cases) EXPECT_EQ(CGRectContainsPoint(r, c.p), c.in) << c.p.x << "," << c.p.y;
    // Rectangles that only touch at x = 10 do not intersect; one starting at (9,9) overlaps by a
    // unit square.
    EXPECT_FALSE(CGRectIntersectsRect(r, CGRectMake(10, 0, 5, 5)));
    EXPECT_TRUE(CGRectIntersectsRect(r, CGRectMake(9, 9, 5, 5)));
    // (0,0,10,10) and (5,5,10,10) overlap in the 5-by-5 square at (5,5).
    EXPECT_EQ(CGRectIntersection(r, CGRectMake(5, 5, 10, 10)), CGRectMake(5, 5, 5, 5));
    // A quarter turn of a 10-by-10 square keeps the width of the transformed rectangle at 10.
    EXPECT_EQ(CGRectApplyAffineTransform(r, CGAffineTransformMakeRotation(3.14159265f / 2)).size.width, 10.0f);
}

}  // namespace
