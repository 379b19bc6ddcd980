// Progress timer: the radial and bar vertex lists in texture coordinates and
// positions, corners, clamping, flips, colours, when the list is rebuilt, what
// it puts on screen; and the progress actions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "OWActionProgressTimer.h"
#include "OWImage.h"
#include "OWProgressTimer.h"
#include "OWSprite.h"
#include "OWTexture2D.h"
#include "ow_test_gl.h"
#include "ow_test_images.h"

namespace {

struct ST {
    float s, t;
};

// Every test draws into a 160 x 48 GL context, so SetUp stops the test when the context could not
// be made. It also sets the content scale factor to 1, which keeps texture sizes equal to pixel
// sizes.
struct ProgressTimerTest : ::testing::Test {
    OWTestGLContext gl{160, 48};
    OWAutoreleasePool pool;

    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        owContentScaleFactor = 1;
    }

    // A w x h texture from a decoded picture; with `alpha` its colours carry
    // premultiplied alpha. `paint` gives each pixel's colour (x, y from the top).
    template <class Paint>
    static OWTexture2D* texture(uint32_t w, uint32_t h, bool alpha, Paint paint) {
        // Pixels are laid out row by row from the top, four bytes each in r, g, b, a order.
        std::vector<uint8_t> px;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const owColor4B c = paint(x, y);
                px.insert(px.end(), {c.r, c.g, c.b, c.a});
            }
        // With `alpha` off the fourth byte is skipped. The colour test relies on the result: the
        // texture reports premultiplied alpha only when `alpha` was set.
        OWImage* img = owMake(new OWImage, [&](OWImage* i) {
            return i->initWithPixels(w, h, px.data(), true, alpha ? kOWImageAlphaLast : kOWImageAlphaNoneSkipLast);
        });
        return owMake(new OWTexture2D, [&](OWTexture2D* t) { return t->initWithImage(img); });
    }
    static OWTexture2D* white(uint32_t w, uint32_t h, bool alpha = false) {
        return texture(w, h, alpha, [](uint32_t, uint32_t) { return owColor4B{255, 255, 255, 255}; });
    }
    // Fresh timers start as RadialCCW, so tests that need another type go through this helper.
    static OWProgressTimer* timer(OWTexture2D* t, int32_t type) {
        OWProgressTimer* p = OWProgressTimer::progressWithTexture(t);
        p->setType(type);
        return p;
    }
    // The u coordinate is read as s and v as t, in the timer's vertex order. t grows downwards: t
    // = 0 is the top row of the picture.
    static std::vector<ST> coords(const OWProgressTimer* p) {
        std::vector<ST> out;
        for (const owV2F_C4B_T2F& v : p->vertexData()) out.push_back({v.texCoords.u, v.texCoords.v});
        return out;
    }
    // A size mismatch ASSERTs out of this helper only. The per-vertex checks are then skipped, but
    // the calling test goes on to its next case.
    static void expectCoords(const OWProgressTimer* p, const std::vector<ST>& want, const char* what) {
        const std::vector<ST> got = coords(p);
        ASSERT_EQ(got.size(), want.size()) << what;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR(got[i].s, want[i].s, 1e-5) << what << " vertex " << i;
            EXPECT_NEAR(got[i].t, want[i].t, 1e-5) << what << " vertex " << i;
        }
    }
};

TEST_F(ProgressTimerTest, NewTimerHasNoGeometryUntilAPercentageOtherThanZero) {
    OWProgressTimer* p = OWProgressTimer::progressWithTexture(white(32, 32));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type(), kOWProgressTimerTypeRadialCCW);
    EXPECT_EQ(p->anchorPoint(), CGPointMake(0.5f, 0.5f));
    EXPECT_EQ(p->contentSize(), CGSizeMake(32, 32));
    // A new timer has no list, and setting 0 here builds none. Going from 50 back to 0 is
    // different: it leaves three vertices, as the radial fan test shows.
    p->setPercentage(0);
    EXPECT_EQ(p->vertexDataCount(), 0);
    p->setPercentage(50);
    EXPECT_GT(p->vertexDataCount(), 0);
    EXPECT_EQ(OWProgressTimer::progressWithTexture(nullptr), nullptr);
    EXPECT_EQ(OWProgressTimer::progressWithFile("/no/such/picture.png"), nullptr);
}

TEST_F(ProgressTimerTest, PercentagesAreClamped) {
    OWProgressTimer* p = timer(white(32, 32), kOWProgressTimerTypeRadialCW);
    struct Case {
        float given, kept;
    };
    // The cases run in order on one timer. NaN is rejected and keeps the 12.5 set by the case
    // before it.
    for (const Case& c : {Case{150, 100}, Case{-5, 0}, Case{12.5f, 12.5f}, Case{NAN, 12.5f}}) {
        p->setPercentage(c.given);
        EXPECT_EQ(p->percentage(), c.kept) << c.given;
    }
    // 150 while at 100 still updates: the hit vertex takes a flip made since.
    p->setPercentage(100);
    // A full radial sweep has seven vertices: the centre, 12 o'clock, the four corners, and the
    // hit vertex back at 12 o'clock.
    ASSERT_EQ(p->vertexDataCount(), 7);
    p->sprite()->setFlipY(true);
    p->setPercentage(100);
    // Before the flip the hit vertex sat at the top (t = 0). Repeating 100 is skipped, but 150
    // clamps to 100 and still rebuilds, so the flip shows as t = 1.
    EXPECT_EQ(p->vertexData().back().texCoords.v, 0.f) << "same value: nothing happens";
    p->setPercentage(150);
    EXPECT_EQ(p->vertexData().back().texCoords.v, 1.f);
}

TEST_F(ProgressTimerTest, CornersFollowTheSweepDirection) {
    OWProgressTimer* p = timer(white(32, 32), kOWProgressTimerTypeRadialCW);
    // Clockwise corners start top right and go round. Counter-clockwise ones mirror them, starting
    // top left. An index outside 0..3, or a bar type, gives the zero point.
    const CGPoint cw[] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    for (int8_t i = 0; i < 4; ++i) EXPECT_EQ(p->boundaryTexCoord(i), cw[i]) << int(i);
    p->setType(kOWProgressTimerTypeRadialCCW);
    const CGPoint ccw[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int8_t i = 0; i < 4; ++i) EXPECT_EQ(p->boundaryTexCoord(i), ccw[i]) << int(i);
    EXPECT_EQ(p->boundaryTexCoord(4), CGPointZero);
    EXPECT_EQ(p->boundaryTexCoord(-1), CGPointZero);
    p->setType(kOWProgressTimerTypeHorizontalBarLR);
    EXPECT_EQ(p->boundaryTexCoord(1), CGPointZero);
}

TEST_F(ProgressTimerTest, RadialFansPassTheCornersInOrder) {
    struct Case {
        const char* what;
        int32_t type;
        float percent;
        std::vector<ST> want;  // centre, 12 o'clock, corners passed, hit
    };
    // Each case uses a fresh timer. At 12.5% the ray turns 45 degrees from 12 o'clock and meets
    // the top-right corner exactly, so the corner is the hit and no extra vertex appears. At 62.5%
    // (225 degrees) the hit is the bottom-left corner (0, 1).
    const Case cases[] = {
        {"clockwise 12.5: one triangle to the corner", kOWProgressTimerTypeRadialCW, 12.5f,
         {{0.5f, 0.5f}, {0.5f, 0}, {1, 0}}},
        {"clockwise 25: right middle", kOWProgressTimerTypeRadialCW, 25, {{0.5f, 0.5f}, {0.5f, 0}, {1, 0}, {1, 0.5f}}},
        {"clockwise 62.5: past two corners", kOWProgressTimerTypeRadialCW, 62.5f,
         {{0.5f, 0.5f}, {0.5f, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {"counter-clockwise 25: left middle", kOWProgressTimerTypeRadialCCW, 25,
         {{0.5f, 0.5f}, {0.5f, 0}, {0, 0}, {0, 0.5f}}},
        {"clockwise 100: whole image", kOWProgressTimerTypeRadialCW, 100,
         {{0.5f, 0.5f}, {0.5f, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {0.5f, 0}}},
    };
    for (const Case& c : cases) {
        OWProgressTimer* p = timer(white(32, 32), c.type);
        p->setPercentage(c.percent);
        expectCoords(p, c.want, c.what);
    }
    // Back to 0: three vertices with no area.
    OWProgressTimer* p = timer(white(32, 32), kOWProgressTimerTypeRadialCW);
    p->setPercentage(50);
    p->setPercentage(0);
    expectCoords(p, {{0.5f, 0.5f}, {0.5f, 0}, {0.5f, 0}}, "back to 0");
}

TEST_F(ProgressTimerTest, RadialCentreFollowsTheAnchorWhileTheTopEdgeSplitsAtItsMiddle) {
    OWProgressTimer* p = timer(white(32, 32), kOWProgressTimerTypeRadialCW);
    p->setAnchorPoint(CGPointMake(0.25f, 0.5f));
    // A quarter turn from 12 o'clock over (0.25, 0.5) meets the right edge.
    p->setPercentage(25);
    expectCoords(p, {{0.25f, 0.5f}, {0.25f, 0}, {1, 0}, {1, 0.5f}}, "quarter");
    // An eighth: the ray towards (0.75, 0) crosses the top between its middle
    // and the right corner, the first edge of the sweep.
    OWProgressTimer* q = timer(white(32, 32), kOWProgressTimerTypeRadialCW);
    q->setAnchorPoint(CGPointMake(0.25f, 0.5f));
    // A 45 degree ray from (0.25, 0.5) climbs 0.5 in t over 0.5 in s, so it meets the top at s =
    // 0.75.
    q->setPercentage(12.5f);
    expectCoords(q, {{0.25f, 0.5f}, {0.25f, 0}, {0.75f, 0}}, "eighth");
    // Near the end the ray crosses the top left of the middle: the last edge.
    q->setPercentage(95);
    EXPECT_EQ(q->vertexDataCount(), 7);
}

// The picture fills 20/32 = 10/16 = 0.625 of the texture. At 25%, a = 0.15625 and b = 0.46875. The
// bars run along s for horizontal types and along t for vertical ones.
TEST_F(ProgressTimerTest, BarsGrowFromTheirEdge) {
    // A 20 x 10 picture in a 32 x 16 texture: the image covers s, t in [0, 0.625].
    const float m = 0.625f, a = 0.25f * m, b = 0.75f * m;
    struct Case {
        const char* what;
        int32_t type;
        std::vector<ST> want;
    };
    const Case cases[] = {
        {"left to right", kOWProgressTimerTypeHorizontalBarLR, {{0, 0}, {0, m}, {a, 0}, {a, m}}},
        {"right to left", kOWProgressTimerTypeHorizontalBarRL, {{b, m}, {b, 0}, {m, m}, {m, 0}}},
        {"bottom up", kOWProgressTimerTypeVerticalBarBT, {{0, b}, {0, m}, {m, b}, {m, m}}},
        {"top down", kOWProgressTimerTypeVerticalBarTB, {{0, 0}, {0, a}, {m, 0}, {m, a}}},
    };
    for (const Case& c : cases) {
        OWProgressTimer* p = timer(white(20, 10), c.type);
        p->setPercentage(25);
        expectCoords(p, c.want, c.what);
        // Positions in pixels, y up.
        for (const owV2F_C4B_T2F& v : p->vertexData()) {
            // Positions scale the texture range back to 20 x 10 pixels. y is inverted, because t
            // counts from the top and positions count from the bottom.
            EXPECT_NEAR(v.vertices.x, v.texCoords.u / m * 20, 1e-4) << c.what;
            EXPECT_NEAR(v.vertices.y, 10 * (1 - v.texCoords.v / m), 1e-4) << c.what;
        }
    }
}

// With a full 32 x 32 texture the image spans [0, 1] on both axes, so flipping turns each
// coordinate c into 1 - c.
TEST_F(ProgressTimerTest, FlipsMirrorTheImageInsideTheSameShape) {
    OWProgressTimer* plain = timer(white(32, 32), kOWProgressTimerTypeHorizontalBarLR);
    OWProgressTimer* flipped = timer(white(32, 32), kOWProgressTimerTypeHorizontalBarLR);
    flipped->sprite()->setFlipX(true);
    flipped->sprite()->setFlipY(true);
    plain->setPercentage(40);
    flipped->setPercentage(40);
    for (int i = 0; i < 4; ++i) {
        const owV2F_C4B_T2F &u = plain->vertexData()[i], &f = flipped->vertexData()[i];
        EXPECT_EQ(f.vertices.x, u.vertices.x) << i;
        EXPECT_EQ(f.vertices.y, u.vertices.y) << i;
        EXPECT_FLOAT_EQ(f.texCoords.u, 1 - u.texCoords.u) << i;
        EXPECT_FLOAT_EQ(f.texCoords.v, 1 - u.texCoords.v) << i;
    }
}

TEST_F(ProgressTimerTest, ColoursAreWrittenWhenTheListIsMade) {
    struct Case {
        bool premultiplied;
        uint8_t opacity;
        owColor4B want;
    };
    // Premultiplied colours are scaled by opacity / 255. For example, 200 * 128 / 255 = 100.4
    // gives 100, 100 gives 50 and 50 gives 25. Without premultiplication the colour stays and only
    // alpha takes the opacity.
    for (const Case& c : {Case{true, 128, {100, 50, 25, 128}}, Case{true, 255, {200, 100, 50, 255}},
                          Case{false, 128, {200, 100, 50, 128}}}) {
        OWTexture2D* t = white(32, 32, c.premultiplied);
        ASSERT_EQ(t->hasPremultipliedAlpha(), c.premultiplied);
        OWProgressTimer* p = timer(t, kOWProgressTimerTypeRadialCW);
        p->sprite()->setColor(owColor3B{200, 100, 50});
        p->sprite()->setOpacity(c.opacity);
        p->setPercentage(30);
        for (const owV2F_C4B_T2F& v : p->vertexData()) {
            EXPECT_EQ(v.colors.r, c.want.r);
            EXPECT_EQ(v.colors.g, c.want.g);
            EXPECT_EQ(v.colors.b, c.want.b);
            EXPECT_EQ(v.colors.a, c.want.a);
        }
        // A later change shows only after the list is made again.
        p->sprite()->setOpacity(10);
        p->setPercentage(31);
        EXPECT_EQ(p->vertexData()[0].colors.a, c.want.a);
    }
}

TEST_F(ProgressTimerTest, ANewTypeOrSpriteDropsTheListUntilTheNextChange) {
    OWProgressTimer* p = timer(white(32, 32), kOWProgressTimerTypeRadialCW);
    p->setPercentage(30);
    ASSERT_EQ(p->vertexDataCount(), 4);
    // Changing the type empties the list until the percentage next changes.
    p->setType(kOWProgressTimerTypeVerticalBarBT);
    EXPECT_EQ(p->vertexDataCount(), 0);
    p->setPercentage(41);
    EXPECT_EQ(p->vertexDataCount(), 4);
    // In a full 32 x 32 texture, 41% bottom-up covers t from 1 - 0.41 = 0.59 to 1.
    expectCoords(p, {{0, 0.59f}, {0, 1}, {1, 0.59f}, {1, 1}}, "bar after the change");
    p->setSprite(OWSprite::spriteWithTexture(white(16, 16)));
    EXPECT_EQ(p->vertexDataCount(), 0);
    p->setType(99);
    p->setPercentage(60);
    // Type 99 matches none of the shapes, so even a new percentage builds no vertices.
    EXPECT_EQ(p->vertexDataCount(), 0) << "an unknown type has no shape";
}

TEST_F(ProgressTimerTest, DrawsTheSweptPartOnly) {
    // Four 32 x 32 timers side by side on black, each image a vertical
    // gradient (red at the top, blue at the bottom) so that flips would show.
    OWTexture2D* t = texture(32, 32, false, [](uint32_t, uint32_t y) {
        // y only reaches 31, so y * 8 peaks at 248 and fits in a byte: red fades and blue grows
        // going down.
        const auto v = static_cast<uint8_t>(y * 8);
        return owColor4B{static_cast<uint8_t>(255 - v), 0, v, 255};
    });
    struct Shown {
        int32_t type;
        float percent;
    };
    // Each timer is anchored at its centre at x = 24 + 40i, so the images cover x 8..40, 48..80,
    // 88..120 and 128..160, with y 8..40.
    const Shown shown[] = {{kOWProgressTimerTypeRadialCW, 12.5f},
                           {kOWProgressTimerTypeRadialCCW, 62.5f},
                           {kOWProgressTimerTypeHorizontalBarLR, 25},
                           {kOWProgressTimerTypeVerticalBarBT, 50}};
    gl.begin2D(0, 0, 0, 1);
    for (int i = 0; i < 4; ++i) {
        OWProgressTimer* p = timer(t, shown[i].type);
        p->setPercentage(shown[i].percent);
        p->setPosition(CGPointMake(24 + 40.f * i, 24));
        p->visit();
    }
    // Any non-zero colour channel counts as drawn. The readings treat y as counting up from the
    // bottom, so y = 37 lies near the top of an image.
    auto lit = [&](int x, int y) {
        const auto px = gl.readRGBA(x, y);
        return px.r + px.g + px.b > 0;
    };
    // Clockwise 12.5% (image x 8..40, y 8..40): one triangle from 12 o'clock to
    // the top-right corner.
    EXPECT_TRUE(lit(30, 37));
    EXPECT_FALSE(lit(20, 37)) << "left of 12 o'clock";
    EXPECT_FALSE(lit(37, 30)) << "below the diagonal to the corner";
    // Counter-clockwise 62.5% (x 48..80): the left half and the lower right.
    EXPECT_TRUE(lit(52, 36));
    EXPECT_TRUE(lit(70, 12));
    EXPECT_FALSE(lit(75, 36)) << "upper right not yet swept";
    // Left-to-right bar 25% (x 88..120): x 88..96.
    EXPECT_TRUE(lit(90, 24));
    EXPECT_FALSE(lit(100, 24));
    // Bottom-up bar 50% (x 128..160): the lower half, bluish there.
    const auto low = gl.readRGBA(144, 12);
    EXPECT_GT(low.b, low.r);
    EXPECT_FALSE(lit(144, 36));
    // The top of a radial timer is red: the image is upright.
    const auto top = gl.readRGBA(53, 38);
    EXPECT_GT(top.r, top.b);

    // Rows are read from the top row down, so the saved PNG is upright.
    std::vector<uint8_t> rgba;
    for (int y = gl.height() - 1; y >= 0; --y)
        for (int x = 0; x < gl.width(); ++x) {
            const auto p = gl.readRGBA(x, y);
            rgba.insert(rgba.end(), {p.r, p.g, p.b, p.a});
        }
    owtest::writePNG(owtest::scratchDir("progress_timer_view") + "/timers.png", gl.width(), gl.height(), rgba);
}

// ---- actions ----

TEST_F(ProgressTimerTest, ProgressToStartsFromTheTimerAndAFullTimerFromEmpty) {
    OWProgressTimer* p = timer(white(32, 32), kOWProgressTimerTypeRadialCW);
    struct Case {
        float start, to, half;
    };
    // The same timer is reused across cases. ProgressTo starts from the current percentage: 30 to
    // 80 is 55 at half time. A timer already at 100 starts from 0 instead, so it is at 50 at half
    // time.
    for (const Case& c : {Case{30, 80, 55}, Case{100, 100, 50}, Case{0, 40, 20}}) {
        p->setPercentage(c.start);
        OWProgressTo* a = OWProgressTo::actionWithDuration(2, c.to);
        a->startWithTarget(p);
        a->update(0.5f);
        EXPECT_FLOAT_EQ(p->percentage(), c.half) << c.start;
        a->update(1);
        EXPECT_FLOAT_EQ(p->percentage(), c.to) << c.start;
    }
    OWProgressTo* a = OWProgressTo::actionWithDuration(2, 70);
    EXPECT_EQ(a->reverse(), nullptr);
    // copy() hands back a reference the caller owns, so it is adopted instead of retained again.
    OWRef<OWProgressTo> copy = OWRef<OWProgressTo>::adopt(a->copy());
    EXPECT_EQ(copy->to(), 70);
    EXPECT_FLOAT_EQ(copy->duration(), 2);
}

TEST_F(ProgressTimerTest, ProgressFromToRunsBetweenItsValuesAndReversesThem) {
    OWProgressTimer* p = timer(white(32, 32), kOWProgressTimerTypeHorizontalBarLR);
    p->setPercentage(90);
    OWProgressFromTo* a = OWProgressFromTo::actionWithDuration(1, 20, 60);
    a->startWithTarget(p);
    a->update(0);
    EXPECT_FLOAT_EQ(p->percentage(), 20);
    a->update(0.25f);
    EXPECT_FLOAT_EQ(p->percentage(), 30);
    // The reverse swaps from and to. It is started on the same timer, and `a` keeps that timer as
    // its target afterwards.
    OWProgressFromTo* r = a->reverse();
    EXPECT_EQ(r->from(), 60);
    EXPECT_EQ(r->to(), 20);
    r->startWithTarget(p);
    r->update(1);
    EXPECT_FLOAT_EQ(p->percentage(), 20);
    // Eased values beyond the ends are clamped by the timer.
    a->update(1.5f);
    EXPECT_FLOAT_EQ(p->percentage(), 80);
    OWProgressFromTo* big = OWProgressFromTo::actionWithDuration(1, 0, 100);
    big->startWithTarget(p);
    big->update(1.2f);
    EXPECT_FLOAT_EQ(p->percentage(), 100);
    // Any other target is left alone.
    OWObject* other = owAutorelease(new OWObject);
    // The target is not a progress timer, so update must leave it untouched. The test only checks
    // that this runs through.
    big->startWithTarget(other);
    big->update(0.5f);
}

}  // namespace
