// Grids and grid effects: mesh layout and indices of both grid kinds,
// flipping, reuse, activation; every effect's shape at fixed times; grid
// installation and reuse rules; amplitude wrappers; and a node drawn through
// a grid and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "OWActionGrid.h"
#include "EAGLView.h"
#include "OWDirector.h"
#include "OWScene.h"
#include "OWGrid.h"
#include "OWLayer.h"
#include "OWRandom.h"
#include "OWTexture2D.h"
#include "ow_test_gl.h"

namespace {

// Side in pixels of the GL context and of every installed window, so a point at grid cell i of an
// n-cell grid sits at i * 64 / n (cell 2 of 4 is 32).
constexpr int kWindow = 64;

// A director whose window size the tests choose, counting projection resets.
class GridDirector : public OWDirector {
public:
    // Gets the shared director through sharedDirectorWith, whose factory builds a GridDirector,
    // then gives it a square window of `pixels` on both size setters and zeroes the reset counter
    // so each caller counts only the resets that follow; tests call it again mid-test to change
    // the window.
    static GridDirector* install(CGSize pixels) {
        auto* d = static_cast<GridDirector*>(sharedDirectorWith([]() -> OWDirector* { return new GridDirector; }));
        d->setWinSizes(pixels, pixels);
        d->projections = 0;
        return d;
    }
    // Counts projection changes instead of making them, which lets the activation test see how
    // many times a grid deactivation asks for one.
    void setProjection(int32_t) override { ++projections; }
    int projections = 0;
};

// Each test gets a kWindow-square GL context, a pool drained in TearDown, and a freshly installed
// GridDirector.
struct GridTest : ::testing::Test {
    OWTestGLContext gl{kWindow, kWindow, true};
    OWAutoreleasePool pool;
    GridDirector* director = nullptr;

    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        // With a scale of 1, points and pixels agree, so expected positions such as 32 or 64 are
        // the same in both.
        owContentScaleFactor = 1;
        director = GridDirector::install(CGSizeMake(kWindow, kWindow));
    }
    void TearDown() override { OWAutoreleasePool::drainCurrent(); }

    // A node with a grid action started on it and stepped to t.
    template <class A>
    A* run(A* action, OWNode* node, float t) {
        // Returns the same action typed as A, so the caller can read its vertices or tiles
        // straight away.
        action->startWithTarget(node);
        action->update(t);
        return action;
    }
};

// Compares every component within 1e-4, because effect positions come from sin and are not exact.
bool same(owVertex3F a, owVertex3F b) {
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}

// ---- Meshes ----

TEST_F(GridTest, MeshLayoutAndIndices) {
    // A 2 x 1 grid has 3 x 2 points numbered i * (height + 1) + j, so cell 1 joins points 2, 3, 4,
    // 5 in two triangles, and its six indices start at 6.
    OWGrid3D* g = OWGrid3D::gridWithSize({2, 1});
    ASSERT_NE(g, nullptr);
    const std::vector<GLushort> cell1(g->indices() + 6, g->indices() + 12);
    EXPECT_EQ(cell1, (std::vector<GLushort>{2, 4, 3, 4, 5, 3}));
    // The top-right point (2, 1) is the window corner, and the step is 64 / 2 = 32.
    EXPECT_TRUE(same(g->vertex({2, 1}), owVertex3F{64, 64, 0}));
    EXPECT_FLOAT_EQ(g->step().x, 32);

    // Each tile owns four vertices and six indices, so tile 5 (cell {2, 1}, as 2 * 2 + 1) uses
    // vertices 20 to 23 from index 30 onwards, with its left edge at 2 * 64 / 3.
    OWTiledGrid3D* t = OWTiledGrid3D::gridWithSize({3, 2});
    ASSERT_NE(t, nullptr);
    const std::vector<GLushort> tile5(t->indices() + 30, t->indices() + 36);
    EXPECT_EQ(tile5, (std::vector<GLushort>{20, 21, 22, 21, 22, 23}));
    EXPECT_FLOAT_EQ(t->tile({2, 1}).bl.x, 2 * 64.f / 3);

    // Meshes past 16-bit indices are refused, not wrapped.
    EXPECT_EQ(OWGrid3D::gridWithSize({256, 256}), nullptr);
    EXPECT_EQ(OWTiledGrid3D::gridWithSize({200, 100}), nullptr);
    EXPECT_EQ(OWGrid3D::gridWithSize({0, 4}), nullptr);
}

TEST_F(GridTest, StepFollowsTheWindowNotThePowerOfTwoTexture) {
    // On a 960 x 640 window the grid texture is 1024 on both sides, yet the step is 960 / 10 = 96
    // by 640 / 8 = 80.
    GridDirector::install(CGSizeMake(960, 640));
    OWGrid3D* g = OWGrid3D::gridWithSize({10, 8});
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->texture()->pixelsWide(), 1024u);
    EXPECT_EQ(g->texture()->pixelsHigh(), 1024u);
    EXPECT_FLOAT_EQ(g->step().x, 96);
    EXPECT_FLOAT_EQ(g->step().y, 80);
}

TEST_F(GridTest, FlippingReuseAndActivation) {
    OWGrid3D* g = OWGrid3D::gridWithSize({2, 2});
    ASSERT_NE(g, nullptr);
    // Entry 1 is the v of point (0, 0), which is 0 while the texture is not flipped.
    EXPECT_FLOAT_EQ(g->texCoordinates()[1], 0);  // point (0, 0), v
    g->setVertex({1, 1}, owVertex3F{1, 2, 3});
    // Setting the flag it already has must keep the hand-set vertex, which shows the mesh is
    // rebuilt only when the flag changes.
    g->setIsTextureFlipped(false);  // same value: nothing rebuilt
    EXPECT_TRUE(same(g->vertex({1, 1}), owVertex3F{1, 2, 3}));
    g->setIsTextureFlipped(true);  // rebuilt flat
    EXPECT_FLOAT_EQ(g->texCoordinates()[1], 64.f / 64.f);  // ch / Th
    EXPECT_TRUE(same(g->vertex({1, 1}), owVertex3F{32, 32, 0}));

    g->setVertex({1, 1}, owVertex3F{5, 5, 5});
    // The copy of current vertices into the originals happens only while reuses remain: with none
    // granted the original stays (32, 32, 0), and with two granted the second copy takes (6, 6, 6)
    // and the third changes nothing.
    g->reuse();  // no reuses granted
    EXPECT_TRUE(same(g->originalVertex({1, 1}), owVertex3F{32, 32, 0}));
    g->setReuseGrid(2);
    g->reuse();
    g->setVertex({1, 1}, owVertex3F{6, 6, 6});
    g->reuse();
    g->setVertex({1, 1}, owVertex3F{7, 7, 7});
    g->reuse();  // the third does nothing
    EXPECT_TRUE(same(g->originalVertex({1, 1}), owVertex3F{6, 6, 6}));

    // Activation does not touch the projection, but each deactivation resets it, even when the
    // grid is already inactive, so two calls give 2.
    g->setActive(true);
    EXPECT_EQ(director->projections, 0);
    g->setActive(false);
    g->setActive(false);
    EXPECT_EQ(director->projections, 2);
}

// ---- Effects ----

TEST_F(GridTest, WavesMoveByTheirFlags) {
    // The expected point is recomputed from the wave formula: phase s = pi * 2 * waves * t, x
    // shifts by sin(s + y * 0.01) * amplitude when the v flag is set, and y then uses that shifted
    // x when the h flag is set; point (2, 2) of a 4 x 4 grid starts at (32, 32).
    OWNode* node = OWNode::node();
    struct Case { bool h, v; } cases[] = {{true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        auto* w = run(OWWaves::actionWithWaves(2, 10, c.h, c.v, {4, 4}, 1), node, 0.3f);
        const owVertex3F o = w->originalVertex({2, 2}), v = w->vertex({2, 2});
        const float s = 3.1415927f * 2 * 2 * 0.3f;
        const float x = c.v ? o.x + std::sin(s + o.y * 0.01f) * 10 : o.x;
        const float y = c.h ? o.y + std::sin(s + x * 0.01f) * 10 : o.y;  // the shifted x
        EXPECT_FLOAT_EQ(v.x, x) << c.h << c.v;
        EXPECT_FLOAT_EQ(v.y, y) << c.h << c.v;
    }
    // At t = 0 a point at y = 32 already moves by sin(0.32) * A in x.
    auto* w = run(OWWaves::actionWithWaves(1, 15, false, true, {2, 2}, 1), node, 0);
    // Point (0, 1) of a 2 x 2 grid has y = 32, and the phase is 0 at t = 0, so x = 0 + sin(0.32) *
    // 15.
    EXPECT_FLOAT_EQ(w->vertex({0, 1}).x, std::sin(0.32f) * 15);
}

TEST_F(GridTest, SurfaceEffectsAtFixedTimes) {
    OWNode* node = OWNode::node();
    // Liquid: border points never move; a 1 x n grid changes nothing.
    auto* liquid = run(OWLiquid::actionWithWaves(3, 8, {4, 4}, 1), node, 0.4f);
    // Point (0, 2) lies on the left border, while (2, 2) is inside, and with a single column every
    // point is on the border.
    EXPECT_TRUE(same(liquid->vertex({0, 2}), liquid->originalVertex({0, 2})));
    EXPECT_FALSE(same(liquid->vertex({2, 2}), liquid->originalVertex({2, 2})));
    auto* thin = run(OWLiquid::actionWithWaves(3, 8, {1, 4}, 1), node, 0.4f);
    for (int j = 0; j <= 4; ++j) EXPECT_TRUE(same(thin->vertex({1, j}), thin->originalVertex({1, j})));

    // Lens: z only, inside the radius, once until the position changes.
    auto* lens = run(OWLens3D::actionWithPosition(CGPointMake(32, 32), 20, {4, 4}, 1), node, 0.5f);
    // The lens sits at (32, 32) with radius 20: point (2, 1) is (32, 16), 16 away, and (0, 0) is
    // about 45.25 away, so only the near point is raised, and only in z.
    const owVertex3F near = lens->vertex({2, 1}), far = lens->vertex({0, 0});  // 16 px and 45 px away
    EXPECT_FLOAT_EQ(near.x, 32);
    EXPECT_GT(near.z, 0);
    EXPECT_EQ(far.z, 0);
    // A later update with the position unchanged leaves a hand-set vertex in place; after moving
    // the lens to (16, 16), point (1, 2) at (16, 32) is 16 away and is raised.
    lens->setVertex({2, 1}, owVertex3F{0, 0, 0});
    lens->update(0.7f);
    EXPECT_TRUE(same(lens->vertex({2, 1}), owVertex3F{0, 0, 0}));
    lens->setPosition(CGPointMake(16, 16));
    lens->update(0.7f);
    EXPECT_GT(lens->vertex({1, 2}).z, 0);

    // Ripple: nothing at or beyond the radius.
    auto* ripple = run(OWRipple3D::actionWithPosition(CGPointMake(0, 0), 32, 2, 10, {4, 4}, 1), node, 0.3f);
    // The ripple centre is the origin with radius 32: point (2, 0) is (32, 0), on the radius, and
    // (1, 0) at (16, 0) lies inside.
    EXPECT_EQ(ripple->vertex({2, 0}).z, 0);  // exactly 32 away
    EXPECT_NE(ripple->vertex({1, 0}).z, 0);

    // Page turn at t = 0: x and y kept, z lifted to 0.5.
    auto* page = run(OWPageTurn3D::actionWithSize({4, 4}, 1), node, 0);
    // Row 3 of a 4 x 4 grid is checked at every column, each within 1e-3 of its original x and y.
    for (int i = 0; i <= 4; ++i) {
        const owVertex3F o = page->originalVertex({i, 3}), v = page->vertex({i, 3});
        EXPECT_NEAR(v.x, o.x, 1e-3);
        EXPECT_NEAR(v.y, o.y, 1e-3);
        EXPECT_FLOAT_EQ(v.z, 0.5f);
    }

    // Flip at t = 1: the left edge ends at the right and the right edge near 0.
    auto* flip = run(OWFlipX3D::actionWithDuration(1), node, 1);
    // The default flip grid has the points (0, 0) and (1, 0) as its bottom corners; at t = 1 they
    // have swapped sides of the 64-wide window.
    EXPECT_NEAR(flip->vertex({0, 0}).x, 64, 1e-3);
    EXPECT_NEAR(flip->vertex({1, 0}).x, 0, 1e-3);
    OWRef<OWFlipX3D> wide = OWRef<OWFlipX3D>::adopt(new OWFlipX3D);
    // A flip refuses a 2 x 2 grid by throwing from initWithSize.
    EXPECT_THROW(wide->initWithSize({2, 2}, 1), ow::Exception);
}

TEST_F(GridTest, TileEffectsAtFixedTimes) {
    OWNode* node = OWNode::node();
    auto* jump = run(OWJumpTiles3D::actionWithJumps(1, 10, {2, 2}, 1), node, 0.25f);
    // With one jump at t = 0.25 the phase is a quarter turn, so the sine is 1 and tile (0, 0)
    // rises by the full 10, while its neighbour (1, 0) moves the other way.
    EXPECT_FLOAT_EQ(jump->tile({0, 0}).bl.z, 10);
    EXPECT_FLOAT_EQ(jump->tile({1, 0}).bl.z, -10);  // opposite phase

    // The 64 x 64 window is installed again before the split rows take their travel from it.
    GridDirector::install(CGSizeMake(kWindow, kWindow));
    auto* rows = run(OWSplitRows::actionWithRows(3, 1), node, 1);
    // At t = 1 the rows have moved a whole window width, 64, alternating in direction from row to
    // row.
    EXPECT_FLOAT_EQ(rows->tile({0, 0}).bl.x, -64);
    EXPECT_FLOAT_EQ(rows->tile({0, 1}).bl.x, 64);
    EXPECT_FLOAT_EQ(rows->tile({0, 2}).bl.x, -64);

    auto* fade = run(OWFadeOutTRTiles::actionWithSize({4, 4}, 1), node, 0);
    // At t = 0 no tile has moved; at t = 1 tile (0, 0) has collapsed to the origin while tile (3,
    // 3) still has its size.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_TRUE(same(fade->tile({i, j}).tr, fade->originalTile({i, j}).tr));
    fade->update(1);
    EXPECT_TRUE(same(fade->tile({0, 0}).tr, owVertex3F{0, 0, 0}));
    EXPECT_FALSE(same(fade->tile({3, 3}).tr, owVertex3F{0, 0, 0}));  // still shrinking

    auto* off = run(OWTurnOffTiles::actionWithSeed(7, {2, 2}, 1), node, 0.5f);
    // tilesOrder holds tile numbers i * 2 + j; at t = 0.5, half of the four tiles, the first two
    // in that order, are switched off (tr at the origin) and the rest are not.
    const std::vector<int> order = off->tilesOrder();
    for (size_t i = 0; i < order.size(); ++i) {
        const owGridSize pos{order[i] / 2, order[i] % 2};
        EXPECT_EQ(same(off->tile(pos).tr, owVertex3F{0, 0, 0}), i < 2) << i;
    }

    auto* a = run(OWShuffleTiles::actionWithSeed(5, {3, 3}, 1), node, 0);
    const std::vector<int> first = a->tilesOrder();
    // Drawing from the shared generator between the two actions does not change the second order,
    // so the seed alone fixes it.
    owRandom();
    auto* b = run(OWShuffleTiles::actionWithSeed(5, {3, 3}, 1), node, 0);
    EXPECT_EQ(b->tilesOrder(), first);
    b->update(1);  // every tile arrives at its shuffled cell
    // Tile (0, 0) ends on the cell of original tile k = first[0], at (k / 3, k % 3), within a
    // pixel.
    const int k = first[0];
    EXPECT_NEAR(b->tile({0, 0}).bl.x, b->originalTile({k / 3, k % 3}).bl.x, 1);
    EXPECT_NEAR(b->tile({0, 0}).bl.y, b->originalTile({k / 3, k % 3}).bl.y, 1);
}

TEST_F(GridTest, InstallingReusingAndStoppingGrids) {
    OWNode* node = OWNode::node();
    // Stopping a node that has no grid neither creates a grid nor fails.
    OWStopGrid::action()->startWithTarget(node);  // no grid: nothing
    EXPECT_EQ(node->grid(), nullptr);

    auto* waves = run(OWWaves3D::actionWithWaves(1, 10, {4, 4}, 1), node, 0.25f);
    OWNodeGrid* waved = node->grid();
    ASSERT_NE(waved, nullptr);
    EXPECT_TRUE(waved->active());
    const owVertex3F bent = waves->vertex({2, 2});
    // One granted reuse lets the next effect continue on the same grid, taking the bent vertices
    // as its originals; the ripple sits far off with radius 1, so it moves nothing.
    OWReuseGrid::actionWithTimes(1)->startWithTarget(node);
    auto* ripple = run(OWRipple3D::actionWithPosition(CGPointMake(-1000, -1000), 1, 1, 1, {4, 4}, 1), node, 0);
    EXPECT_EQ(node->grid(), waved);  // the same grid, continued
    EXPECT_TRUE(same(ripple->originalVertex({2, 2}), bent));

    OWReuseGrid::actionWithTimes(1)->startWithTarget(node);
    // While a reuse is granted, a tile effect cannot take over the node's plain grid and throws;
    // clearing the count lets the next one replace the grid and deactivate the old one.
    EXPECT_THROW(OWSplitCols::actionWithCols(4, 1)->startWithTarget(node), ow::Exception);
    static_cast<OWGridBase*>(waved)->setReuseGrid(0);

    OWSplitCols::actionWithCols(4, 1)->startWithTarget(node);  // a new grid replaces the old
    EXPECT_NE(node->grid(), waved);
    EXPECT_FALSE(waved->active());
    // Stopping deactivates the current grid but leaves it on the node.
    OWStopGrid::action()->startWithTarget(node);
    EXPECT_FALSE(node->grid()->active());
}

TEST_F(GridTest, AmplitudeWrappers) {
    OWNode* node = OWNode::node();
    // A five-second wave under a one-second wrapper: the wrapper's own time drives the inner
    // amplitudeRate, rising from 0 to 1 at half time and back to 0.
    OWWaves3D* waves = OWWaves3D::actionWithWaves(1, 10, {2, 2}, 5);
    auto* wrap = OWAccelDeccelAmplitude::actionWithAction(waves, 1);
    wrap->startWithTarget(node);
    for (auto [t, rate] : {std::pair{0.f, 0.f}, {0.5f, 1.f}, {1.f, 0.f}}) {
        wrap->update(t);
        EXPECT_NEAR(waves->amplitudeRate(), rate, 1e-6) << t;
    }
    // The accel and decel wrappers write the rate in update without being started: accel with rate
    // 2 at 0.5 gives 0.5 squared = 0.25, and decel at 0.25 gives 0.75.
    auto* accel = OWAccelAmplitude::actionWithAction(waves, 1);
    accel->setRate(2);
    accel->update(0.5f);
    EXPECT_FLOAT_EQ(waves->amplitudeRate(), 0.25f);
    OWDeccelAmplitude::actionWithAction(waves, 1)->update(0.25f);
    EXPECT_FLOAT_EQ(waves->amplitudeRate(), 0.75f);

    // A flip has no amplitude to set, so the wrapper throws on update with the name checked below,
    // and a missing exception is recorded as a failure.
    auto* bad = OWAccelDeccelAmplitude::actionWithAction(OWFlipX3D::actionWithDuration(1), 1);
    bad->startWithTarget(node);
    try {
        bad->update(0.5f);
        ADD_FAILURE() << "no exception";
    } catch (const ow::Exception& e) {
        EXPECT_EQ(e.name(), "IntervalAction (Amplitude)");
    }
}

// ---- Drawn ----

TEST_F(GridTest, ANodeDrawnThroughItsGridIsMirroredByAFlip) {
    // Red left half, green right half.
    OWNode* root = OWNode::node();
    // Each colour layer is 32 wide and full height, so x = 8 falls in the red half and x = 56 in
    // the green half.
    OWLayerColor* left = OWLayerColor::layerWithColor(owColor4B{255, 0, 0, 255}, 32, kWindow);
    OWLayerColor* right = OWLayerColor::layerWithColor(owColor4B{0, 255, 0, 255}, 32, kWindow);
    right->setPosition(CGPointMake(32, 0));
    root->addChild(left);
    root->addChild(right);

    // Each frame sets the full viewport and the plain 2D set-up before visiting, so the grid draws
    // the scene into its texture and then draws the mesh.
    auto draw = [&] {
        glViewport(0, 0, kWindow, kWindow);
        gl.begin2D();
        root->visit();
        // Leave the grid's 3D projection for the next frame's plain 2D set-up.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    };
    // Reads one framebuffer pixel and drops alpha, so the comparisons cover the colour only.
    auto rgb = [&](int x, int y) {
        const auto p = gl.readRGBA(x, y);
        return std::vector<int>{p.r, p.g, p.b};
    };

    auto* flip = OWFlipX3D::actionWithDuration(1);
    flip->startWithTarget(root);
    // At t = 0 the mesh is flat, so the picture appears as drawn; at t = 1 it is mirrored, so each
    // half shows on the other side.
    flip->update(0);  // flat at t = 0
    draw();
    EXPECT_EQ(rgb(8, 32), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(rgb(56, 32), (std::vector<int>{0, 255, 0}));
    flip->update(1);  // mirrored
    draw();
    EXPECT_EQ(rgb(8, 32), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(rgb(56, 32), (std::vector<int>{255, 0, 0}));
    // Once the grid is stopped, the node is drawn directly again and red is back on the left.
    OWStopGrid::action()->startWithTarget(root);
    draw();
    EXPECT_EQ(rgb(8, 32), (std::vector<int>{255, 0, 0}));
}

}  // namespace
