#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OWActionManager.h"
#include "OWCamera.h"
#include "OWNode.h"
#include "OWScheduler.h"
#include "ow_test_gl.h"

namespace {

std::vector<std::string> gLog;

// A node that fills its content rectangle with one colour and logs what the
// traversal sends it.
struct Box : OWNode {
    std::string name;
    owColor4B colour{0, 0, 0, 0};
    static Box* make(std::string name, CGSize size = {0, 0}, owColor4B colour = {0, 0, 0, 0}) {
        auto* b = owAutorelease(new Box);
        b->name = std::move(name);
        b->setContentSize(size);
        b->colour = colour;
        return b;
    }
    void layoutChildren() override { gLog.push_back("layout " + name); }
    void draw() override {
        gLog.push_back(name);
        if (colour.a == 0) return;
        const float w = contentSizeInPixels_.width, h = contentSizeInPixels_.height;
        const GLfloat v[8] = {0, 0, w, 0, 0, h, w, h};
        GLubyte c[16];
        for (int i = 0; i < 4; ++i) {
            c[i * 4] = colour.r;
            c[i * 4 + 1] = colour.g;
            c[i * 4 + 2] = colour.b;
            c[i * 4 + 3] = colour.a;
        }
        glDisable(GL_TEXTURE_2D);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, v);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, c);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnable(GL_TEXTURE_2D);
    }
};

// A node class that answers both drawing hooks.
struct Hooked : Box {
    void beforeDraw() override { gLog.push_back("before " + name); }
    void afterDraw(OWNode* arg) override { gLog.push_back(std::string("after ") + name + (arg ? " with arg" : "")); }
};

// A node class that answers only the first hook.
struct BeforeOnly : Box {
    void beforeDraw() override { gLog.push_back("before " + name); }
};

// A grid that logs what the traversal asks of it.
struct FakeGrid : OWNodeGrid {
    owGridSize size{3, 2};
    bool isActive = false;
    int generation = 0;
    bool active() const override { return isActive; }
    void setActive(bool a) override { isActive = a; }
    owGridSize gridSize() const override { return size; }
    void beforeDraw() override { gLog.push_back("grid before " + std::to_string(generation)); }
    void afterDraw(OWNode* target) override {
        gLog.push_back("grid after " + std::to_string(generation) + (target ? "" : " without target"));
    }
    OWNodeGrid* freshGridOfSameSize() const override {
        auto* g = owAutorelease(new FakeGrid);
        g->size = size;
        g->generation = generation + 1;
        return g;
    }
};

const owColor4B kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};
const uint32_t kRedPx = 0xff0000ff, kGreenPx = 0x00ff00ff, kBluePx = 0x0000ffff, kClear = 0x000000ff;

struct VisitTest : ::testing::Test {
    OWAutoreleasePool pool;
    OWTestGLContext gl{64, 64};
    float savedScale = owContentScaleFactor;
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        owContentScaleFactor = 1;
        gl.begin2D(0, 0, 0, 1);
        gLog.clear();
    }
    void TearDown() override {
        OWAutoreleasePool::drainCurrent();
        OWActionManager::purgeSharedManager();
        OWScheduler::purgeSharedScheduler();
        owContentScaleFactor = savedScale;
    }
    GLint stackDepth() {
        GLint d = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &d);
        return d;
    }
    // Draw calls only (layout lines left out).
    static std::vector<std::string> draws() {
        std::vector<std::string> v;
        for (const auto& s : gLog)
            if (s.rfind("layout ", 0) != 0) v.push_back(s);
        return v;
    }
};

TEST_F(VisitTest, ChildrenBelowZeroFirstThenTheNodeThenTheRest) {
    struct Case { std::vector<int> zs; std::vector<std::string> want; } cases[] = {
        {{0, 3, -1, -2}, {"p", "-2", "-1", "p", "0", "3"}},
        {{-1, -3}, {"p", "-3", "-1", "p"}},
        {{0, 2}, {"p", "p", "0", "2"}},
        {{}, {"p", "p"}},
    };
    for (const auto& c : cases) {
        Box* p = Box::make("p");
        for (int z : c.zs) p->addChild(Box::make(std::to_string(z)), z);
        gLog.clear();
        p->visit();
        std::vector<std::string> got = {"p"};
        for (const auto& s : draws()) got.push_back(s);
        EXPECT_EQ(got, c.want);
    }
    EXPECT_EQ(stackDepth(), 1);  // every push popped
}

TEST_F(VisitTest, InvisibleSubtreeRunsNoLayoutAndDrawsNothing) {
    Box* root = Box::make("root");
    Box* hidden = Box::make("hidden");
    hidden->addChild(Box::make("inner"));
    root->addChild(hidden);
    root->addChild(Box::make("shown"));
    hidden->setVisible(false);
    root->visit();
    EXPECT_EQ(gLog, (std::vector<std::string>{"layout root", "root", "layout shown", "shown"}));
}

TEST_F(VisitTest, LayoutRunsOnlyAfterGeometryChanges) {
    Box* n = Box::make("n");
    struct Step { const char* what; void (*change)(Box*); bool layoutWanted; } steps[] = {
        {"first visit", [](Box*) {}, true},
        {"nothing changed", [](Box*) {}, false},
        {"moved", [](Box* b) { b->setPosition({1, 1}); }, true},
        // Asking for a transform between the change and the frame does not
        // use the layout step up.
        {"moved, then bounding box asked", [](Box* b) { b->setPosition({2, 2}); b->boundingBox(); }, true},
        {"scaled, then a point converted", [](Box* b) { b->setScale(2); b->convertToWorldSpace({1, 1}); }, true},
        {"content size, then the inverse asked", [](Box* b) {
             b->setContentSize({b->contentSize().width + 1, 1});
             b->parentToNodeTransform();
         }, true},
        {"only asked", [](Box* b) { b->boundingBox(); b->parentToNodeTransform(); }, false},
        {"same anchor", [](Box* b) { b->setAnchorPoint(b->anchorPoint()); }, false},
        {"needs layout", [](Box* b) { b->setNeedsLayout(); }, true},
        {"a child's world transform walks through", [](Box* b) {
             b->setRotation(5);
             static_cast<OWNode*>(b->children()->objectAtIndex(0))->nodeToWorldTransform();
         }, true},
        {"nothing changed after that", [](Box*) {}, false},
    };
    n->addChild(Box::make("c"));
    for (const auto& st : steps) {
        st.change(n);
        gLog.clear();
        n->visit();
        bool ran = !gLog.empty() && gLog.front() == "layout n";
        EXPECT_EQ(ran, st.layoutWanted) << st.what;
    }
}

TEST_F(VisitTest, DrawingHooksRunOnlyWhereAnswered) {
    auto* h = owAutorelease(new Hooked);
    h->name = "h";
    h->addChild(Box::make("neg"), -1);
    h->addChild(Box::make("pos"), 1);
    auto* b = owAutorelease(new BeforeOnly);
    b->name = "b";
    h->addChild(b, 2);
    h->visit();
    EXPECT_EQ(draws(), (std::vector<std::string>{"before h", "neg", "h", "pos", "before b", "b", "after h"}));
}

TEST_F(VisitTest, ActiveGridWrapsTheDrawingAndIsRenewedByLayout) {
    Box* root = Box::make("root");
    Box* n = Box::make("n");
    root->addChild(n);
    root->setPosition({10, 0});
    auto* grid = owAutorelease(new FakeGrid);
    n->setGrid(grid);
    n->visit();
    EXPECT_EQ(draws(), (std::vector<std::string>{"n"}));  // inactive grid: not used
    EXPECT_EQ(n->grid(), grid);

    grid->setActive(true);
    n->setPosition({1, 1});
    gLog.clear();
    n->visit();
    // Layout replaced the active grid with a fresh one of the same size before drawing.
    auto* fresh = static_cast<FakeGrid*>(n->grid());
    ASSERT_NE(fresh, grid);
    EXPECT_TRUE(fresh->active());
    EXPECT_EQ(fresh->gridSize(), (owGridSize{3, 2}));
    EXPECT_EQ(draws(), (std::vector<std::string>{"grid before 1", "n", "grid after 1"}));

    // Unchanged geometry: the same grid draws again.
    gLog.clear();
    n->visit();
    EXPECT_EQ(n->grid(), fresh);
    EXPECT_EQ(draws(), (std::vector<std::string>{"grid before 1", "n", "grid after 1"}));
}

TEST_F(VisitTest, ActiveGridAppliesTheAncestorsTransforms) {
    // With a grid, the node draws with its ancestors' transforms applied once
    // more on top of the current matrix (the grid draws from the identity).
    Box* root = Box::make("root");
    Box* n = Box::make("n", {4, 4}, kGreen);
    root->addChild(n);
    root->setPosition({20, 0});
    auto* grid = owAutorelease(new FakeGrid);
    grid->setActive(true);
    n->setGrid(grid);
    n->visit();  // current matrix is the identity: root's transform comes from transformAncestors
    EXPECT_EQ(gl.readPixel(21, 1), kGreenPx);
    EXPECT_EQ(gl.readPixel(1, 1), kClear);
}

TEST_F(VisitTest, PixelsShowTransformOrderZOrderAndVisibility) {
    for (float s : {1.0f, 2.0f}) {
        owContentScaleFactor = s;
        gl.begin2D(0, 0, 0, 1);
        Box* scene = Box::make("scene");
        // A parent turned clockwise by 90 degrees about its origin: its child
        // at (5,0) with a 2x2 square lands below the parent's position.
        Box* turned = Box::make("turned");
        turned->setPosition({16 / s, 16 / s});
        turned->setRotation(90);
        Box* arm = Box::make("arm", {2, 2}, kGreen);
        arm->setPosition({5, 0});
        turned->addChild(arm);
        scene->addChild(turned);
        // Overlapping squares at one place: blue below the parent (z -1), the
        // parent itself red, green above (z 1) on the right half only.
        Box* stack = Box::make("stack", {4, 4}, kRed);
        stack->setPosition({2, 2});
        Box* below = Box::make("below", {6, 6}, kBlue);
        below->setPosition({-1, -1});
        Box* above = Box::make("above", {2, 4}, kGreen);
        above->setPosition({2, 0});
        stack->addChild(above, 1);
        stack->addChild(below, -1);
        scene->addChild(stack);
        Box* hidden = Box::make("hidden", {8, 8}, kRed);
        hidden->setPosition({20, 2});
        hidden->setVisible(false);
        scene->addChild(hidden);
        scene->visit();

        auto px = [&](float x, float y) { return gl.readPixel(int(x * s), int(y * s)); };
        // arm covers node (0..2, 0..2) + (5,0) -> turned cw: x 0..2, y -5..-7 -> +(16/s,16/s) points.
        EXPECT_EQ(gl.readPixel(int(16 + 1 * s), int(16 - 6 * s)), kGreenPx) << "scale " << s;
        EXPECT_EQ(gl.readPixel(int(16 + 6 * s), int(16 + 1 * s)), kClear) << "unrotated place, scale " << s;
        EXPECT_EQ(px(1.5f, 1.5f), kBluePx) << "scale " << s;  // only the z -1 child there
        EXPECT_EQ(px(2.5f, 3), kRedPx) << "scale " << s;      // the parent over its z -1 child
        EXPECT_EQ(px(5, 3), kGreenPx) << "scale " << s;       // the z 1 child over the parent
        EXPECT_EQ(px(22, 4), kClear) << "scale " << s;        // invisible
        EXPECT_EQ(stackDepth(), 1);
    }
}

TEST_F(VisitTest, DepthAndCameraAreAppliedAfterTheNodesTransform) {
    owContentScaleFactor = 2;
    Box* n = Box::make("n", {4, 4});
    n->setPosition({3, 0});
    n->setVertexZ(5);  // 10 pixels
    n->setAnchorPoint({0.5f, 0.5f});
    n->setIsRelativeAnchorPoint(false);
    auto modelview = [&] {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        n->transform();
        GLfloat m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        return std::vector<float>(m, m + 16);
    };
    std::vector<float> plain = modelview();
    EXPECT_FLOAT_EQ(plain[12], 6);  // position in pixels (anchor not relative: corner at position)
    EXPECT_FLOAT_EQ(plain[14], 10);
    // A camera that was never set changes nothing.
    n->camera();
    EXPECT_EQ(modelview(), plain);
    // A camera set to look down from z = 1 (points) moves the scene by -2 pixels in z,
    // around the anchor point.
    n->camera()->setEyeX(0, 0, 1);
    std::vector<float> cam = modelview();
    EXPECT_FLOAT_EQ(cam[12], 6);
    EXPECT_FLOAT_EQ(cam[14], 8);
    EXPECT_EQ(modelview(), cam);  // still applied on the next draw
    // With an active grid the camera is left to the grid.
    auto* grid = owAutorelease(new FakeGrid);
    grid->setActive(true);
    n->setGrid(grid);
    EXPECT_EQ(modelview(), plain);
    n->setGrid(nullptr);
    n->camera()->restore();
    EXPECT_EQ(modelview(), plain);
}

TEST_F(VisitTest, CameraLocateIsALookAt) {
    struct Case {
        float eye[3], centre[3], up[3];
        float in[3], want[3];  // a point through the camera's matrix
    } cases[] = {
        {{0, 0, 1}, {0, 0, 0}, {0, 1, 0}, {1, 2, 0}, {1, 2, -1}},
        {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 2, 3}, {0, 0, 0}},  // eye on the centre: zero z axis, translation only
        {{5, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, -5}},  // looking along -x: +z is on the left
        {{0, 0, 2}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, -2}},  // up along x
    };
    for (const auto& c : cases) {
        OWCamera cam;
        cam.setEyeX(c.eye[0], c.eye[1], c.eye[2]);
        cam.setCenterX(c.centre[0], c.centre[1], c.centre[2]);
        cam.setUpX(c.up[0], c.up[1], c.up[2]);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        cam.locate();
        EXPECT_TRUE(cam.dirty());
        GLfloat m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        for (int r = 0; r < 3; ++r) {
            float v = m[r] * c.in[0] + m[4 + r] * c.in[1] + m[8 + r] * c.in[2] + m[12 + r];
            EXPECT_NEAR(v, c.want[r], 1e-5) << "row " << r << " eye " << c.eye[0] << "," << c.eye[1] << "," << c.eye[2];
        }
    }
}

TEST_F(VisitTest, CameraKeepsEyeAndCentreInPixels) {
    owContentScaleFactor = 2;
    OWCamera cam;
    float x, y, z;
    cam.eyeX(&x, &y, &z);
    EXPECT_EQ(z, OWCamera::getZEye() / 2);  // the default is stored as pixels already
    EXPECT_FALSE(cam.dirty());
    cam.setCenterX(1, 2, 3);
    cam.centerX(&x, &y, &z);
    EXPECT_EQ((std::vector<float>{x, y, z}), (std::vector<float>{1, 2, 3}));
    cam.setUpX(0, 0, 1);
    cam.upX(&x, &y, &z);
    EXPECT_EQ(z, 1);
    char want[96];
    std::snprintf(want, sizeof want, "<OWCamera = %p | center = (2.00,4.00,6.00)>", static_cast<void*>(&cam));
    EXPECT_EQ(cam.description(), want);
    cam.restore();
    EXPECT_FALSE(cam.dirty());
    cam.centerX(&x, &y, &z);
    EXPECT_EQ(x + y + z, 0);
}

}  // namespace
