// Layers: touch registration following enter and exit, colour and gradient
// corners, what a colour layer puts on screen (read back from a real GL
// context), and the multiplex's switching.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "OWActionInterval.h"
#include "OWDirector.h"
#include "OWLayer.h"
#include "OWScene.h"
#include "OWTouchDispatcher.h"
#include "ow_test_gl.h"

namespace {

// A director whose window size the tests choose.
class SizedDirector : public OWDirector {
public:
    // The same size goes in as both arguments of setWinSizes, so 480 x 320 is what every node here
    // sees as the window.
    static void install(CGSize points) {
        auto* d = static_cast<SizedDirector*>(sharedDirectorWith([]() -> OWDirector* { return new SizedDirector; }));
        d->setWinSizes(points, points);
    }
};

class LayerTest : public ::testing::Test {
protected:
    // Each test starts with no touch delegates, dispatch switched on and scale 1; TearDown repeats
    // the first and last so later tests inherit neither.
    void SetUp() override {
        SizedDirector::install(CGSizeMake(480, 320));
        dispatcher()->removeAllDelegates();
        dispatcher()->setDispatchEvents(true);
        owContentScaleFactor = 1.0f;
    }
    void TearDown() override {
        dispatcher()->removeAllDelegates();
        owContentScaleFactor = 1.0f;
        // Draining here ends each test's autoreleased objects before the next test.
        OWAutoreleasePool::drainCurrent();
    }
    static OWTouchDispatcher* dispatcher() { return OWTouchDispatcher::sharedDispatcher(); }
    // Counts entries for the object across the targeted and the standard lists, so a double
    // registration would show as 2.
    static int handlersOf(OWObject* o) {
        int n = 0;
        for (OWTouchHandler* h : owEach<OWTouchHandler>(dispatcher()->targetedHandlers())) n += h->delegate() == o;
        for (OWTouchHandler* h : owEach<OWTouchHandler>(dispatcher()->standardHandlers())) n += h->delegate() == o;
        return n;
    }
};

// ---- scenes and plain layers ----

// Counts the layout requests it receives.
struct LayoutCounter : OWNode {
    int requests = 0;
    // Counts, then forwards, so the base class still does its own layout.
    void setNeedsLayout() override {
        ++requests;
        OWNode::setNeedsLayout();
    }
};

TEST_F(LayerTest, SceneLayoutReachesDirectChildrenOnly) {
    OWScene* scene = OWScene::node();
    auto* child = owAutorelease(new LayoutCounter);
    auto* grandchild = owAutorelease(new LayoutCounter);
    scene->addChild(child);
    child->addChild(grandchild);
    scene->setNeedsLayout();
    EXPECT_EQ(child->requests, 1);
    EXPECT_EQ(grandchild->requests, 0);
    // Without a GL view the scene keeps its size.
    EXPECT_TRUE(CGSizeEqualToSize(scene->contentSize(), CGSizeMake(480, 320)));
}

TEST_F(LayerTest, ScenesAndLayersCoverTheWindowFromTheirCorner) {
    OWScene* scene = OWScene::node();
    OWLayer* layer = OWLayer::node();
    for (OWNode* n : {static_cast<OWNode*>(scene), static_cast<OWNode*>(layer)}) {
        // Both report the anchor at the centre but with relative anchoring off, and both take the
        // 480 x 320 window as their content size.
        EXPECT_FALSE(n->isRelativeAnchorPoint()) << n->className();
        EXPECT_TRUE(CGPointEqualToPoint(n->anchorPoint(), CGPointMake(0.5f, 0.5f))) << n->className();
        EXPECT_TRUE(CGSizeEqualToSize(n->contentSize(), CGSizeMake(480, 320))) << n->className();
    }
    EXPECT_FALSE(layer->isTouchEnabled());
    EXPECT_FALSE(layer->isAccelerometerEnabled());
}

// ---- touch registration ----

TEST_F(LayerTest, TouchRegistrationFollowsTheFlagAndTheLifecycle) {
    // OWRef keeps scene and layer alive across the drain; alone is measured after it so no pending
    // autorelease inflates the count.
    auto scene = OWRef<OWScene>(OWScene::node());
    auto layer = OWRef<OWLayer>(OWLayer::node());
    scene->addChild(layer.get());
    OWAutoreleasePool::drainCurrent();
    const unsigned alone = layer->retainCount();

    // Not running: nothing registers until the layer enters.
    layer->setIsTouchEnabled(true);
    EXPECT_EQ(handlersOf(layer.get()), 0);
    scene->onEnter();
    ASSERT_EQ(handlersOf(layer.get()), 1);
    // The layer's handler is in the standard list at priority 0, as the list's first entry since
    // SetUp emptied the dispatcher.
    auto* h = static_cast<OWTouchHandler*>(dispatcher()->standardHandlers()->objectAtIndex(0));
    EXPECT_EQ(h->delegate(), layer.get());
    EXPECT_EQ(h->priority(), 0);
    EXPECT_EQ(layer->retainCount(), alone + 1);  // the handler holds the layer

    // Setting the same value again registers nothing more.
    layer->setIsTouchEnabled(true);
    EXPECT_EQ(handlersOf(layer.get()), 1);

    // Running: the flag acts at once, both ways.
    layer->setIsTouchEnabled(false);
    EXPECT_EQ(handlersOf(layer.get()), 0);
    layer->setIsTouchEnabled(true);
    EXPECT_EQ(handlersOf(layer.get()), 1);

    // Exit withdraws and lets go of the layer; a new enter registers again.
    scene->onExit();
    EXPECT_EQ(handlersOf(layer.get()), 0);
    EXPECT_EQ(layer->retainCount(), alone);
    scene->onEnter();
    EXPECT_EQ(handlersOf(layer.get()), 1);
    scene->onExit();
}

// A layer that takes single touches ahead of everything, like a menu.
class GrabbingLayer : public OWLayer {
public:
    static GrabbingLayer* node() { return owMake(new GrabbingLayer, [](GrabbingLayer* l) { return l->init(); }); }
    void registerWithTouchDispatcher() override {
        // Priority -128 with swallowing on: a touch this handler claims goes to no standard
        // delegate, which is why CountingLayer sees none below.
        OWTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, -128, true);
    }
};

class CountingLayer : public OWLayer {
public:
    static CountingLayer* node() { return owMake(new CountingLayer, [](CountingLayer* l) { return l->init(); }); }
    // Counts touches, not calls: a set of two adds 2.
    void owTouchesBegan(const UITouchSet& touches, UIEvent*) override { began += static_cast<int>(touches.size()); }
    int began = 0;
};

TEST_F(LayerTest, ATargetedLayerClaimsEveryTouchAndSwallowsItFromStandardLayers) {
    auto scene = OWRef<OWScene>(OWScene::node());
    GrabbingLayer* grab = GrabbingLayer::node();
    CountingLayer* plain = CountingLayer::node();
    grab->setIsTouchEnabled(true);
    plain->setIsTouchEnabled(true);
    scene->addChild(plain);
    scene->addChild(grab);
    scene->onEnter();

    auto t = OWRef<UITouch>::adopt(new UITouch);
    auto e = OWRef<UIEvent>::adopt(new UIEvent);
    dispatcher()->touchesBegan({t.get()}, e.get());
    auto* handler = static_cast<OWTargetedTouchHandler*>(dispatcher()->findHandler(grab));
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(handler->claimedTouches().containsObject(t.get()));
    EXPECT_EQ(plain->began, 0);

    // Once the grabbing layer left, standard layers get the touches.
    grab->removeFromParentAndCleanup(true);
    EXPECT_EQ(dispatcher()->findHandler(grab), nullptr);
    dispatcher()->touchesBegan({t.get()}, e.get());
    EXPECT_EQ(plain->began, 1);
    scene->onExit();
}

TEST_F(LayerTest, ALayerLeavingFromItsOwnTouchCallbackWithdrawsAfterTheDispatch) {
    class LeavingLayer : public OWLayer {
    public:
        // Removes itself while the dispatcher is going through its handlers; the check after
        // touchesBegan returns shows the withdrawal has been applied by then.
        void owTouchesBegan(const UITouchSet&, UIEvent*) override { removeFromParentAndCleanup(true); }
    };
    auto scene = OWRef<OWScene>(OWScene::node());
    auto* leaving = new LeavingLayer;
    ASSERT_TRUE(leaving->init());
    leaving->setIsTouchEnabled(true);
    scene->addChild(leaving);
    leaving->release();  // the scene holds it now
    scene->onEnter();
    auto t = OWRef<UITouch>::adopt(new UITouch);
    dispatcher()->touchesBegan({t.get()}, nullptr);
    EXPECT_EQ(dispatcher()->standardHandlers()->count(), 0u);
    scene->onExit();
}

// ---- colour layers ----

TEST_F(LayerTest, ColourLayerCornersFollowSizeScaleColourAndOpacity) {
    // At scale 2, 480 x 320 points become 960 x 640 vertex units: v[0] is the origin, v[1] the
    // right edge, v[2] the top, v[3] the top-right.
    owContentScaleFactor = 2.0f;
    OWLayerColor* layer = OWLayerColor::layerWithColor(owc4(10, 20, 30, 40), 480, 320);
    const owVertex2F* v = layer->squareVertices();
    EXPECT_EQ(v[0].x, 0);
    EXPECT_EQ(v[1].x, 960);
    EXPECT_EQ(v[2].y, 640);
    EXPECT_EQ(v[3].x, 960);
    EXPECT_EQ(v[3].y, 640);
    EXPECT_EQ(layer->blendFunc(), (owBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));

    // changeWidth keeps the height; v is read again through the same pointer, so the vertices are
    // rewritten in place: 100 x 50 gives 200 x 100 at scale 2.
    layer->changeWidth(100);
    EXPECT_TRUE(CGSizeEqualToSize(layer->contentSize(), CGSizeMake(100, 320)));
    layer->changeHeight(50);
    EXPECT_TRUE(CGSizeEqualToSize(layer->contentSize(), CGSizeMake(100, 50)));
    EXPECT_EQ(v[3].x, 200);
    EXPECT_EQ(v[3].y, 100);

    layer->setColor(owc3(1, 2, 3));
    layer->setOpacity(200);
    // Every corner takes colour and opacity as set, (1, 2, 3, 200), with no premultiplying of the
    // stored values.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(layer->squareColors()[i], owc4(1, 2, 3, 200)) << i;

    // Without a size the layer takes the window's.
    OWLayerColor* full = OWLayerColor::layerWithColor(owc4(0, 0, 0, 255));
    EXPECT_EQ(full->squareVertices()[3].x, 960);
    EXPECT_EQ(full->squareVertices()[3].y, 640);
}

// Fades and tints find colour layers and gradients through the colour
// protocol; their blend function is reached through the blend protocol.
TEST_F(LayerTest, FadesAndTintsReachColourLayersAndGradients) {
    // Each case builds its action fresh, starts it on a new layer at opacity 0 and applies one
    // update at time t.
    struct Case {
        const char* what;
        bool gradient;
        std::function<OWFiniteTimeAction*()> action;
        float t;
        owColor3B color;
        uint8_t opacity;
    };
    // Fade in at 0.5: 255 × 0.5 = 127.5, kept as 127; fade out at 0.25: 255 × 0.75 = 191.25, kept
    // as 191; tint by (-255, 10, 0) on red gives (0, 10, 0); the gradient's tint to green at 0.5
    // stops halfway, at 127 red and 127 green.
    const Case cases[] = {
        {"fade in, colour layer", false, [] { return OWFadeIn::actionWithDuration(1); }, 0.5f, owc3(255, 0, 0), 127},
        {"fade out, colour layer", false, [] { return OWFadeOut::actionWithDuration(1); }, 0.25f, owc3(255, 0, 0), 191},
        {"fade to, colour layer", false, [] { return OWFadeTo::actionWithDuration(1, 100); }, 1.f, owc3(255, 0, 0), 100},
        {"tint to, colour layer", false, [] { return OWTintTo::actionWithDuration(1, 0, 0, 255); }, 1.f, owc3(0, 0, 255), 0},
        {"tint by, colour layer", false, [] { return OWTintBy::actionWithDuration(1, -255, 10, 0); }, 1.f, owc3(0, 10, 0), 0},
        {"fade in, gradient", true, [] { return OWFadeIn::actionWithDuration(1); }, 0.5f, owc3(255, 0, 0), 127},
        {"tint to, gradient", true, [] { return OWTintTo::actionWithDuration(1, 0, 255, 0); }, 0.5f, owc3(127, 127, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OWLayerColor* layer = c.gradient ? OWLayerGradient::layerWithColor(owc4(255, 0, 0, 255), owc4(255, 0, 0, 255))
                                         : OWLayerColor::layerWithColor(owc4(255, 0, 0, 0), 10, 10);
        layer->setOpacity(0);
        OWFiniteTimeAction* a = c.action();
        a->startWithTarget(layer);
        a->update(c.t);
        EXPECT_EQ(layer->color(), c.color);
        EXPECT_EQ(layer->opacity(), c.opacity);
        // The corners follow what the action set (a gradient's colours also
        // depend on its end colour; their opacity is the layer's).
        for (int i = 0; i < 4; ++i) {
            const owColor4B corner = layer->squareColors()[i];
            if (c.gradient)
                EXPECT_NEAR(corner.a, c.opacity, 1) << i;
            else
                EXPECT_EQ(corner, owc4(c.color.r, c.color.g, c.color.b, c.opacity)) << i;
        }

        // dynamic_cast from the node finds the blend protocol on colour layers and gradients
        // alike, and a blend function set through it is what blendFunc reports.
        auto* blend = dynamic_cast<OWBlendProtocol*>(static_cast<OWNode*>(layer));
        ASSERT_NE(blend, nullptr);
        blend->setBlendFunc(owBlendFunc{GL_SRC_ALPHA, GL_ONE});
        EXPECT_EQ(layer->blendFunc(), (owBlendFunc{GL_SRC_ALPHA, GL_ONE}));
    }
}

TEST_F(LayerTest, GradientCornersBottomAndTop) {
    struct Case {
        const char* what;
        owColor4B start, end;
        CGPoint vector;
        bool compressed;
        int opacity;  // -1: leave at 255
        owColor4B bottom, top;
    };
    // Corners 0 and 1 are the bottom, 2 and 3 the top; a vector of (0, -1) puts the start colour
    // at the top.
    const owColor4B red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    // Compressed, the start and end colours reach the top and bottom to within one step (254);
    // without compression they stop at 217 and 37, and opacity 128 replaces only the alpha.
    const std::vector<Case> cases = {
        {"compressed", red, blue, {0, -1}, true, -1, {0, 0, 254, 255}, {254, 0, 0, 255}},
        {"not compressed", red, blue, {0, -1}, false, -1, {37, 0, 217, 255}, {217, 0, 37, 255}},
        {"compressed at opacity 128", red, blue, {0, -1}, true, 128, {0, 0, 254, 128}, {254, 0, 0, 128}},
        // No direction: the start colour at the layer's opacity, whatever
        // the start and end opacities.
        {"zero vector", {255, 0, 0, 10}, {0, 0, 255, 20}, {0, 0}, true, 77, {255, 0, 0, 77}, {255, 0, 0, 77}},
        {"fading out upwards", {0, 255, 0, 0}, {0, 255, 0, 255}, {0, 1}, true, -1, {0, 255, 0, 0},
         {0, 255, 0, 254}},
    };
    for (const Case& c : cases) {
        OWLayerGradient* g = OWLayerGradient::layerWithColor(c.start, c.end, c.vector);
        g->setCompressedInterpolation(c.compressed);
        if (c.opacity >= 0) g->setOpacity(static_cast<uint8_t>(c.opacity));
        const owColor4B* col = g->squareColors();
        EXPECT_EQ(col[0], c.bottom) << c.what;
        EXPECT_EQ(col[1], c.bottom) << c.what;
        EXPECT_EQ(col[2], c.top) << c.what;
        EXPECT_EQ(col[3], c.top) << c.what;
    }
}

// Each setter recomputes the corners at once; with vector (1, 0) bottom-left index 0 holds the
// green start at 254 and bottom-right index 1 the black end, setEndOpacity 0 clears index 1's
// alpha, and a start opacity of 100 reads back as 99, one lower, as 255 reads as 254.
TEST_F(LayerTest, GradientSettersRecomputeTheCorners) {
    OWLayerGradient* g = OWLayerGradient::layerWithColor(owc4(255, 0, 0, 255), owc4(0, 0, 255, 255));
    g->setStartColor(owc3(0, 255, 0));
    EXPECT_EQ(g->squareColors()[2].g, 254);
    g->setEndColor(owc3(0, 0, 0));
    EXPECT_EQ(g->squareColors()[0], owc4(0, 0, 0, 255));
    g->setVector(CGPointMake(1, 0));  // start colour on the left
    EXPECT_EQ(g->squareColors()[0].g, 254);
    EXPECT_EQ(g->squareColors()[1].g, 0);
    g->setEndOpacity(0);
    EXPECT_EQ(g->squareColors()[1].a, 0);
    g->setStartOpacity(100);
    EXPECT_EQ(g->squareColors()[0].a, 99);
}

// ---- pixels ----

class LayerPixelTest : public LayerTest {
protected:
    // Runs the base SetUp for the director and dispatcher first, then makes the 64 x 64 test
    // context current so visit draws into it.
    void SetUp() override {
        LayerTest::SetUp();
        ASSERT_TRUE(gl.ok()) << "no GL context: " << gl.error();
        gl.makeCurrent();
    }
    // Edge pixels of a gradient sit half a pixel inside the corner colours.
    static bool near(OWTestGLContext::RGBA p, int r, int g, int b, int tolerance = 2) {
        return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
    }
    static void draw(OWNode* node) { node->visit(); }
    OWTestGLContext gl{64, 64};
};

TEST_F(LayerPixelTest, ASolidLayerFillsItsRectangleOnly) {
    // begin2D takes the background colour: opaque black here, blue and half green in the later
    // tests.
    gl.begin2D(0, 0, 0, 1);
    OWLayerColor* layer = OWLayerColor::layerWithColor(owc4(255, 0, 0, 255), 32, 16);
    // 32 x 16 at (8, 8) covers x 8 to 39 and y 8 to 23: (10, 10) and (39, 23) are inside, while
    // (4, 4), (41, 10) and (10, 25) lie below-left, right and above.
    layer->setPosition(CGPointMake(8, 8));
    draw(layer);
    EXPECT_TRUE(near(gl.readRGBA(10, 10), 255, 0, 0));
    EXPECT_TRUE(near(gl.readRGBA(39, 23), 255, 0, 0));
    EXPECT_TRUE(near(gl.readRGBA(4, 4), 0, 0, 0));
    EXPECT_TRUE(near(gl.readRGBA(41, 10), 0, 0, 0));
    EXPECT_TRUE(near(gl.readRGBA(10, 25), 0, 0, 0));
    // The default state is back for the next node.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
}

TEST_F(LayerPixelTest, HalfOpacityBlendsByAlphaThenRestoresTheDefaultBlend) {
    gl.begin2D(0, 0, 1, 1);
    OWLayerColor* layer = OWLayerColor::layerWithColor(owc4(255, 0, 0, 128), 64, 64);
    draw(layer);
    // 255 x 128/255 over blue kept at 127/255.
    EXPECT_TRUE(near(gl.readRGBA(32, 32), 128, 0, 127)) << int(gl.readRGBA(32, 32).r);
    // The blend function is read back after drawing: the layer's default, ONE and
    // ONE_MINUS_SRC_ALPHA, is left in place.
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(src, GL_ONE);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
}

TEST_F(LayerPixelTest, ALayerBlendFunctionIsHonouredAndRestored) {
    gl.begin2D(0, 0.5f, 0, 1);
    OWLayerColor* layer = OWLayerColor::layerWithColor(owc4(100, 0, 0, 255), 64, 64);
    // ONE, ONE adds: red 100 + 0 and green 0 + 0.5 × 255 ≈ 128 give (100, 128, 0).
    layer->setBlendFunc(owBlendFunc{GL_ONE, GL_ONE});  // additive
    draw(layer);
    EXPECT_TRUE(near(gl.readRGBA(5, 5), 100, 128, 0));
    GLint src = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    EXPECT_EQ(src, GL_ONE);
}

TEST_F(LayerPixelTest, GradientCornersOnScreen) {
    gl.begin2D(0, 0, 0, 1);
    OWLayerGradient* g = OWLayerGradient::layerWithColor(owc4(255, 0, 0, 255), owc4(0, 0, 255, 255));
    // Sets both sides to 64 so the gradient fills the whole context.
    g->changeWidth(64, 64);
    draw(g);
    EXPECT_TRUE(near(gl.readRGBA(0, 63), 254, 0, 0, 5));  // start colour at the top
    EXPECT_TRUE(near(gl.readRGBA(63, 63), 254, 0, 0, 5));
    EXPECT_TRUE(near(gl.readRGBA(0, 0), 0, 0, 254, 5));  // end colour at the bottom
    EXPECT_TRUE(near(gl.readRGBA(63, 0), 0, 0, 254, 5));
    auto mid = gl.readRGBA(32, 32);
    EXPECT_NEAR(mid.r, 127, 6);
    EXPECT_NEAR(mid.b, 127, 6);
}

TEST_F(LayerPixelTest, AGradientFadingOutLetsTheBackgroundThrough) {
    // The corner colours are not premultiplied: the transparent end must not
    // add its colour at full strength.
    gl.begin2D(0, 0, 0, 1);
    // White at full alpha at the top, transparent white at the bottom: over the black background
    // the bottom row must stay near black and the top near white.
    OWLayerGradient* g = OWLayerGradient::layerWithColor(owc4(255, 255, 255, 255), owc4(255, 255, 255, 0));
    g->changeWidth(64, 64);
    draw(g);
    EXPECT_TRUE(near(gl.readRGBA(32, 0), 0, 0, 0, 5));
    EXPECT_TRUE(near(gl.readRGBA(32, 63), 254, 254, 254, 5));
}

// ---- multiplex ----

TEST_F(LayerTest, MultiplexShowsOneLayerAtATime) {
    auto a = OWRef<OWLayer>(OWLayer::node());
    auto b = OWRef<OWLayer>(OWLayer::node());
    auto c = OWRef<OWLayer>(OWLayer::node());
    auto m = OWRef<OWLayerMultiplex>(OWLayerMultiplex::layerWithLayers({a.get(), b.get(), c.get()}));
    ASSERT_TRUE(m);
    // The only child, or nullptr when there are none or more than one, so showing two layers at
    // once fails the checks.
    auto shown = [&]() -> OWNode* {
        return m->children() && m->children()->count() == 1 ? static_cast<OWNode*>(m->children()->objectAtIndex(0))
                                                            : nullptr;
    };
    // Construction already adds the first layer, before any scene.
    EXPECT_EQ(shown(), a.get());

    auto scene = OWRef<OWScene>(OWScene::node());
    scene->addChild(m.get());
    scene->onEnter();
    // Switching while running starts c and takes a out entirely: not running, no parent.
    m->switchTo(2);
    EXPECT_EQ(shown(), c.get());
    EXPECT_EQ(m->enabledLayer(), 2u);
    EXPECT_TRUE(c->isRunning());
    EXPECT_FALSE(a->isRunning());
    EXPECT_EQ(a->parent(), nullptr);

    // Out of range: refused, the shown layer stays.
    m->switchTo(3);
    EXPECT_EQ(shown(), c.get());

    // Letting go of the hidden layer: the multiplex no longer holds it and
    // will not show it again.
    OWAutoreleasePool::drainCurrent();
    const unsigned held = c->retainCount();
    m->switchToAndReleaseMe(1);
    EXPECT_EQ(shown(), b.get());
    EXPECT_EQ(c->retainCount(), held - 2);  // neither child nor listed
    // Slot 2 now answers nullptr, so switchTo(2) leaves b shown.
    EXPECT_EQ(m->layerAtIndex(2), nullptr);
    m->switchTo(2);
    EXPECT_EQ(shown(), b.get());
    m->switchToAndReleaseMe(1);  // the shown one cannot be let go
    EXPECT_EQ(shown(), b.get());
    m->switchTo(0);
    EXPECT_EQ(shown(), a.get());
    scene->onExit();
}

TEST_F(LayerTest, MultiplexNeedsAFirstLayer) {
    // Both an empty list and one starting with nullptr give no multiplex.
    EXPECT_EQ(OWLayerMultiplex::layerWithLayers({}), nullptr);
    EXPECT_EQ(OWLayerMultiplex::layerWithLayers({nullptr}), nullptr);
    OWLayer* a = OWLayer::node();
    OWLayer* b = OWLayer::node();
    // The list ends at the first nullptr.
    OWLayerMultiplex* m = OWLayerMultiplex::layerWithLayers({a, nullptr, b});
    ASSERT_NE(m, nullptr);
    // b lies past the nullptr, so only a is counted.
    EXPECT_EQ(m->layerCount(), 1u);
}

}  // namespace
