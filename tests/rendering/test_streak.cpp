// Ribbon, motion streak and the drawing primitives: segments of 50 points
// joined without a gap and reused once faded, fading by ribbon time, a
// streak whose trail fades behind a moving node, and untextured points,
// lines and curves that leave the engine's GL state as they found it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "OWDrawingPrimitives.h"
#include "OWMotionStreak.h"
#include "OWRibbon.h"
#include "OWTextureCache.h"
#include "ow_test_gl.h"
#include "ow_test_images.h"

namespace {

struct StreakTest : ::testing::Test {
    OWTestGLContext gl{128, 32};
    OWAutoreleasePool pool;
    std::string dir, white;

    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        owContentScaleFactor = 1.f;
        dir = owtest::scratchDir("streak");
        white = dir + "/white.png";
        ASSERT_TRUE(owtest::writeSolidPNG(white, 8, 8, 255, 255, 255, 255));
    }
    void TearDown() override {
        owContentScaleFactor = 1.f;
        OWTextureCache::purgeSharedTextureCache();
    }
    OWRibbon* ribbon(float fade) { return OWRibbon::ribbonWithWidth(8, white, 32, owc4(255, 0, 0, 255), fade); }
};

TEST_F(StreakTest, SegmentsHoldFiftyPointsAndJoinWithoutAGap) {
    OWRibbon* r = ribbon(1);
    ASSERT_NE(r, nullptr);
    r->addPointAt(CGPointMake(0, 0), 8);  // primes only
    EXPECT_EQ(r->segments()[0]->end, 0u);
    r->addPointAt(CGPointMake(10, 0), 8);
    const OWRibbonSegment* first = r->segments()[0];
    ASSERT_EQ(first->end, 2u);
    // Moving along +x, the strip runs across y: the first edge pair is
    // oriented by the second point.
    EXPECT_NEAR(first->verts[0], 0, 1e-4);
    EXPECT_NEAR(std::fabs(first->verts[1]), 4, 1e-4);
    EXPECT_NEAR(first->verts[1], -first->verts[4], 1e-4);
    EXPECT_NEAR(first->coords[5], 10 / 32.f, 1e-6);  // v runs one texture length per 32 px
    for (int i = 2; i < 50; ++i) r->addPointAt(CGPointMake(10.f * i, 0), 8);
    ASSERT_EQ(r->segments().size(), 1u);
    EXPECT_EQ(first->end, 50u);
    r->addPointAt(CGPointMake(500, 0), 8);  // the 51st point
    ASSERT_EQ(r->segments().size(), 2u);
    const OWRibbonSegment* second = r->segments()[1];
    EXPECT_EQ(second->end, 2u);
    EXPECT_EQ(0, std::memcmp(second->verts, &first->verts[49 * 6], 6 * sizeof(GLfloat)));
    EXPECT_EQ(0, std::memcmp(second->coords, &first->coords[49 * 4], 4 * sizeof(GLfloat)));
    EXPECT_EQ(second->creationTime[0], first->creationTime[49]);
    EXPECT_EQ(first->description().find("end = 50, begin = 0") != std::string::npos, true);
}

TEST_F(StreakTest, FadedSegmentsFinishAndAreReused) {
    OWRibbon* r = ribbon(1);
    for (int i = 0; i < 50; ++i) {
        r->update(0.01f);
        r->addPointAt(CGPointMake(2.f * i, 16), 8);
    }
    r->addPointAt(CGPointMake(200, 16), 8);  // opens a second segment
    ASSERT_EQ(r->segments().size(), 2u);
    OWRibbonSegment* first = r->segments()[0];

    gl.begin2D();
    // Exactly one fade time after the last point of the first segment: that
    // point has alpha 0 but still counts as visible.
    r->update(1.0f);
    r->draw();
    EXPECT_EQ(first->begin, 49u);
    EXPECT_EQ(first->colors[49 * 8 + 3], 0);
    EXPECT_FALSE(first->finished);
    r->update(0.5f);
    r->draw();
    EXPECT_EQ(first->begin, 50u);
    r->draw();  // the next draw marks it finished
    EXPECT_TRUE(first->finished);
    EXPECT_FALSE(r->segments()[1]->finished);  // the filling one never is

    // The next point moves it to the pool, and a new segment comes from there.
    OWRef<OWRibbonSegment> keep(first);
    r->addPointAt(CGPointMake(210, 16), 8);
    ASSERT_EQ(r->segments().size(), 1u);
    ASSERT_EQ(r->deletedSegments().size(), 1u);
    EXPECT_EQ(r->deletedSegments()[0].get(), first);
    for (int i = 0; i < 48; ++i) r->addPointAt(CGPointMake(220.f + i, 16), 8);
    ASSERT_EQ(r->segments().size(), 2u);
    EXPECT_EQ(r->segments()[1].get(), first);
    EXPECT_TRUE(r->deletedSegments().empty());
    EXPECT_EQ(first->end, 2u);
    EXPECT_EQ(first->begin, 0u);
}

TEST_F(StreakTest, RibbonWithoutTimeDrawsInItsColourAndNeverFades) {
    OWRibbon* r = ribbon(0.1f);
    r->setColor(owc4(0, 255, 0, 255));
    r->addPointAt(CGPointMake(10, 16), 8);
    r->addPointAt(CGPointMake(100, 16), 8);
    gl.begin2D();
    r->visit();
    auto px = gl.readRGBA(50, 16);
    EXPECT_EQ(px.g, 255);
    EXPECT_EQ(px.r, 0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY) == GL_FALSE);
    EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
    glColor4ub(255, 255, 255, 255);
}

TEST_F(StreakTest, StreakFadesBehindAMovingNode) {
    OWNode* parent = OWNode::node();
    parent->setPosition(CGPointMake(4, 0));  // ancestors that only translate are fine
    OWMotionStreak* streak = OWMotionStreak::streakWithFade(0.5f, 2, white, 8, 32, owc4(255, 0, 0, 255));
    ASSERT_NE(streak, nullptr);
    ASSERT_NE(streak->texture(), nullptr);
    EXPECT_EQ(streak->blendFunc(), (owBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
    parent->addChild(streak);
    // 28 steps of 4 px each 1/30 s, from x 10 to x 118 in the world.
    for (int i = 0; i < 28; ++i) {
        streak->setPosition(CGPointMake(6.f + 4 * i, 16));
        streak->update(1.f / 30);
    }
    // Standing still adds nothing.
    const uint32_t points = streak->ribbon()->segments()[0]->end;
    streak->setPosition(CGPointMake(6.f + 4 * 27 + 1, 16));
    streak->update(1.f / 30);
    EXPECT_EQ(streak->ribbon()->segments()[0]->end, points);

    gl.begin2D();
    parent->visit();
    const int older = gl.readRGBA(80, 16).r, newer = gl.readRGBA(110, 16).r;
    EXPECT_GT(newer, 150);
    EXPECT_GT(newer, older + 40) << "the trail must fade with age";
    EXPECT_EQ(gl.readRGBA(30, 16).r, 0) << "points older than the fade time are gone";
    EXPECT_EQ(gl.readRGBA(110, 26).r, 0) << "the strip is 8 px wide";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    owtest::writePNG(dir + "/streak.png", 128, 32, gl.readFrame());
}

TEST_F(StreakTest, PrimitivesDrawInPixelsAndRestoreTheState) {
    struct Case {
        const char* what;
        float scale;
        std::function<void()> draw;
        int x, y;  // a pixel that must be lit
        int offX, offY;  // one that must not
    };
    const CGPoint poly[3] = {{10, 4}, {60, 4}, {60, 28}};
    const Case cases[] = {
        {"point", 1, [] { owDrawSinglePoint(CGPointMake(20.5f, 10.5f)); }, 20, 10, 40, 10},
        {"point at scale 2", 2, [] { owDrawSinglePoint(CGPointMake(20.25f, 10.25f)); }, 40, 20, 20, 10},
        {"points", 2,
         [] {
             const CGPoint p[2] = {{5.25f, 5.25f}, {30.25f, 8.25f}};
             owDrawPointArray(p, 2);
         },
         60, 16, 30, 8},
        {"line", 1, [] { owDrawLine(CGPointMake(0, 16.5f), CGPointMake(128, 16.5f)); }, 100, 16, 100, 20},
        {"open polygon", 1, [&] { owDrawPoly(poly, 3, false); }, 60, 15, 35, 15},
        {"closed polygon", 1, [&] { owDrawPoly(poly, 3, true); }, 35, 15, 50, 10},
        {"circle", 1, [] { owDrawCircle(CGPointMake(64, 16), 10, 0, 32, false); }, 74, 16, 64, 16},
        {"circle with spoke", 1, [] { owDrawCircle(CGPointMake(64, 16), 10, 0, 32, true); }, 69, 16, 64, 22},
        {"quad bezier", 1, [] { owDrawQuadBezier(CGPointMake(0, 0), CGPointMake(64, 64), CGPointMake(128, 0), 40); },
         64, 31, 64, 10},
        {"cubic bezier", 1,
         [] { owDrawCubicBezier(CGPointMake(0, 16), CGPointMake(40, 40), CGPointMake(88, -8), CGPointMake(128, 16), 60); },
         64, 16, 64, 26},
        {"nothing", 1, [] { owDrawPointArray(nullptr, 0); }, -1, -1, 64, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owContentScaleFactor = c.scale;
        gl.begin2D();
        glColor4ub(255, 255, 255, 255);
        glPointSize(3);
        c.draw();
        // Lines fall between pixel centres: look at the pixel and its neighbours.
        auto near = [&](int x, int y) {
            int best = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) best = std::max(best, int(gl.readRGBA(x + dx, y + dy).r));
            return best;
        };
        if (c.x >= 0) {
            EXPECT_GT(near(c.x, c.y), 100);
        }
        EXPECT_EQ(near(c.offX, c.offY), 0);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
        EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    glPointSize(1);
}

}  // namespace
