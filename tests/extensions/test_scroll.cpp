// The paged scroll layer and the scroll view, driven through the real touch
// dispatcher: taps against slides, stealing a touch from a menu, page turns
// and their thresholds, the tap zones on tablets and phones, page dots; the
// scroll view's drag with its bounce margin, glide and spring back, menu
// marking past 5 points, pinch and wheel zoom about a point, visibility and
// clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "OWActionManager.h"
#include "OWDirectorIOS.h"
#include "OWLayer.h"
#include "OWMenu.h"
#include "OWMouseWheel.h"
#include "OWScene.h"
#include "OWScheduler.h"
#include "OWScrollLayer.h"
#include "OWScrollView.h"
#include "OWTouchDispatcher.h"
#include "UIDevice.h"
#include "ow_test_gl.h"

namespace {

constexpr float kW = 1024, kH = 768;

class SizedDirector : public OWDirectorIOS {
public:
    static SizedDirector* install(CGSize points, CGSize pixels) {
        auto* d = static_cast<SizedDirector*>(sharedDirectorWith([]() -> OWDirector* { return new SizedDirector; }));
        d->setWinSizes(points, pixels);
        return d;
    }
};

OWTouchDispatcher* dispatcher() { return OWTouchDispatcher::sharedDispatcher(); }

// One finger: GL points in, view points (y down) to the dispatcher.
struct Finger {
    OWRef<UITouch> touch = OWRef<UITouch>::adopt(new UITouch);
    OWRef<UIEvent> event = OWRef<UIEvent>::adopt(new UIEvent);
    float height = kH;
    void at(float x, float y) { touch->setLocation(CGPointMake(x, height - y)); }
    void began(float x, float y) { at(x, y); dispatcher()->touchesBegan({touch.get()}, event.get()); }
    void moved(float x, float y) { at(x, y); dispatcher()->touchesMoved({touch.get()}, event.get()); }
    void ended() { dispatcher()->touchesEnded({touch.get()}, event.get()); }
};

// A scene that takes the page-icon taps.
class PagesScene : public OWScene, public OWScrollLayerParent {
public:
    static PagesScene* make() { return owMake(new PagesScene, [](PagesScene* s) { return s->init(); }); }
    void iconSelectedCallback(int32_t page) override { tapped.push_back(page); }
    std::vector<int32_t> tapped;
};

struct ScrollTest : ::testing::Test {
    OWTestGLContext gl{256, 192};
    OWAutoreleasePool pool;
    std::string log;

    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        owContentScaleFactor = 1;
        SizedDirector::install(CGSizeMake(kW, kH), CGSizeMake(kW, kH));
        UIDevice::currentDevice()->setKind(OWDeviceKind::Tablet);
        dispatcher()->removeAllDelegates();
        dispatcher()->setDispatchEvents(true);
    }
    void TearDown() override {
        dispatcher()->removeAllDelegates();
        UIDevice::currentDevice()->setKind(OWDeviceKind::Tablet);
        if (OWDirector* d = OWDirector::currentDirector()) d->release();
        OWAutoreleasePool::drainCurrent();
    }
    static void tick(owSeconds dt) { OWScheduler::sharedScheduler()->tick(dt); }

    OWMenuItem* item(const std::string& name, CGPoint at) {
        OWMenuItem* i = OWMenuItem::itemWithBlock([this, name](OWObject*) { log += name; });
        i->setContentSize(CGSizeMake(100, 100));
        i->setPosition(at);
        return i;
    }

    // Three pages in a running scene; page 2 holds a menu under the finger's path.
    PagesScene* pages(OWScrollLayer** out, int32_t current = 1) {
        PagesScene* scene = PagesScene::make();
        std::vector<OWLayer*> layers;
        for (int i = 0; i < 3; ++i) layers.push_back(OWLayer::node());
        OWMenu* menu = OWMenu::menuWithItems({item("m", CGPointZero)});
        layers[0]->addChild(menu);
        OWScrollLayer* scroll = OWScrollLayer::nodeWithLayers(layers, 0, current, 1);
        scene->addChild(scroll);
        scene->onEnter();
        *out = scroll;
        return scene;
    }
};

// ---- Paged scroll layer ----

TEST_F(ScrollTest, PagesSitSideBySideAndAnEmptyListIsRefused) {
    OWScrollLayer* s = nullptr;
    PagesScene* scene = pages(&s, 2);
    EXPECT_EQ(s->totalScreens(), 3);
    EXPECT_EQ(s->currentScreen(), 2);
    EXPECT_FLOAT_EQ(s->scrollWidth(), kW);
    EXPECT_FLOAT_EQ(s->positionInPixels().x, -kW);
    EXPECT_FLOAT_EQ(static_cast<OWNode*>(s->getChildByTag(2))->positionInPixels().x, 2 * kW);
    // Three dots 16 apart, centred under the layer's middle.
    const std::vector<CGPoint> dots = s->pageDotPositions();
    ASSERT_EQ(dots.size(), 3u);
    EXPECT_FLOAT_EQ(dots[1].x, kW / 2);
    EXPECT_FLOAT_EQ(dots[2].x - dots[0].x, 32);
    EXPECT_FLOAT_EQ(dots[0].y, std::ceil(kH / 8));
    EXPECT_THROW(OWScrollLayer::nodeWithLayers({}, 0, 1, 1), ow::Exception);
    scene->onExit();
}

TEST_F(ScrollTest, SlidesTurnPagesPastTheThresholdAndStealTheTouchFromMenus) {
    OWScrollLayer* s = nullptr;
    PagesScene* scene = pages(&s);
    struct Case { float dx; int32_t page; const char* menuLog; };
    const Case cases[] = {
        {-2, 1, "m"},   // not a slide: the menu still activates, the layer stays
        {-5, 1, ""},    // a slide that ends 5 left of where sliding began: back to page 1
        {-10, 2, ""},   // 7 past the slide start (3 + 7): the next page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        log.clear();
        s->moveToPage(1, 0);
        Finger f;
        f.began(500, 400);  // over the menu item at the page's centre
        if (c.dx == -10) {
            f.moved(497, 400);  // sliding starts at 497
            f.moved(490, 400);  // 7 left of it
        } else {
            f.moved(500 + c.dx, 400);
        }
        f.ended();
        EXPECT_EQ(s->currentScreen(), c.page);
        EXPECT_EQ(log, c.menuLog);
    }
    // Sliding follows the finger until it lifts.
    Finger f;
    f.began(500, 400);
    f.moved(480, 400);
    f.moved(450, 400);
    EXPECT_FLOAT_EQ(s->positionInPixels().x, (1 - s->currentScreen()) * kW - 30);
    f.ended();
    scene->onExit();
}

TEST_F(ScrollTest, TapZonesOnTabletAndPhone) {
    OWScrollLayer* s = nullptr;
    PagesScene* scene = pages(&s);
    auto tap = [&](float x, float y) {
        Finger f;
        f.began(x, y);
        f.ended();
    };
    tap(900, 400);  // next zone
    EXPECT_EQ(s->currentScreen(), 2);
    tap(0, 400);  // previous zone
    EXPECT_EQ(s->currentScreen(), 1);
    tap(0, 400);  // on page 1 the previous zone falls through: nothing there
    EXPECT_EQ(s->currentScreen(), 1);
    tap(500, 400);  // the icon zone tells the parent
    EXPECT_EQ(scene->tapped, (std::vector<int32_t>{1}));
    tap(500, 100);  // below every zone
    EXPECT_EQ(scene->tapped.size(), 1u);
    scene->onExit();

    // On a phone the tap is doubled before the zones are tested.
    UIDevice::currentDevice()->setKind(OWDeviceKind::Phone);
    SizedDirector::install(CGSizeMake(480, 320), CGSizeMake(480, 320));
    OWScrollLayer* p = nullptr;
    PagesScene* phone = pages(&p);
    EXPECT_FLOAT_EQ(p->retinaScaleSize(), 0.5f);
    Finger f;
    f.height = 320;
    f.began(250, 200);  // (500, 400) after doubling: the icon zone
    f.ended();
    EXPECT_EQ(phone->tapped, (std::vector<int32_t>{1}));
    phone->onExit();
}

// ---- Scroll view ----

struct ScrollViewTest : ScrollTest {
    OWScrollView* view = nullptr;
    OWScene* scene = nullptr;
    OWMenu* menu = nullptr;

    void SetUp() override {
        ScrollTest::SetUp();
        scene = OWScene::node();
        view = OWScrollView::viewWithViewSize(CGSizeZero);
        view->setMinZoomScale(1);
        view->setMaxZoomScale(1);
        OWLayer* holder = OWLayer::node();
        holder->setContentSize(CGSizeMake(400, 1000));
        menu = OWMenu::menuWithItems({item("m", CGPointMake(200, 950))});
        menu->setPosition(CGPointZero);
        holder->addChild(menu);
        view->addChild(holder, 1, kOWScrollViewMenuHolderTag);
        view->setContentSize(CGSizeMake(400, 1000));
        view->setViewSize(CGSizeMake(400, 300));
        view->setContentOffset(CGPointMake(0, -700));  // the top of the content in view
        scene->addChild(view);
        scene->onEnter();
    }
    void TearDown() override {
        scene->onExit();
        ScrollTest::TearDown();
    }
};

TEST_F(ScrollViewTest, DragBouncesGlidesAndSpringsBack) {
    EXPECT_EQ(view->direction(), OWScrollViewDirectionVertical);
    EXPECT_FLOAT_EQ(view->minInset().y, -700 - 90);
    EXPECT_FLOAT_EQ(view->maxInset().y, 90);
    Finger f;
    f.began(200, 150);
    f.moved(260, 150);  // sideways: the content stays (vertical only) ...
    EXPECT_FLOAT_EQ(view->contentOffset().x, 0);
    EXPECT_TRUE(menu->isSwScrollNow()) << "... but a step over 5 points marks the menus";
    f.moved(260, 50);  // pull up past the bottom edge: held at the bounce margin
    EXPECT_FLOAT_EQ(view->contentOffset().y, -790);
    f.ended();
    EXPECT_FALSE(menu->isSwScrollNow());
    EXPECT_EQ(log, "") << "a drag never presses an item";
    // The glide stops on the margin's edge at once, then springs back in 0.25 s.
    for (int i = 0; i < 30; ++i) tick(1 / 60.f);
    EXPECT_FLOAT_EQ(view->contentOffset().y, -700);

    // Without bounce the content never leaves its range.
    view->setBounces(false);
    f.began(200, 150);
    f.moved(200, 140);
    f.moved(200, 100);
    f.ended();
    for (int i = 0; i < 120; ++i) tick(1 / 60.f);
    EXPECT_GE(view->contentOffset().y, -700);
    EXPECT_LE(view->contentOffset().y, 0);
}

TEST_F(ScrollViewTest, ATapPressesAMenuItemAndTouchesOutsideAreNotTaken) {
    Finger f;
    f.began(200, 250);  // the item at (200, 950) of the content shows at 250
    f.moved(202, 252);
    f.ended();
    EXPECT_EQ(log, "m");
    Finger outside;
    outside.began(600, 100);
    EXPECT_EQ(view->trackedTouches(), 0u);
    outside.ended();
}

TEST_F(ScrollViewTest, PinchAndWheelZoomAboutTheirCentreWithinTheLimits) {
    view->setMaxZoomScale(2);
    view->setMinZoomScale(0.5f);
    view->setContentOffset(CGPointZero);
    // A pinch: two fingers moving apart to twice their distance.
    Finger a, b;
    a.began(100, 100);
    b.began(200, 100);
    const CGPoint before = view->container()->convertToNodeSpace(CGPointMake(150, 100));
    a.moved(50, 100);
    b.moved(250, 100);
    EXPECT_FLOAT_EQ(view->zoomScale(), 2);
    const CGPoint after = view->container()->convertToWorldSpace(before);
    EXPECT_NEAR(after.x, 150, 0.01) << "the content under the fingers stays under them";
    a.moved(0, 100);
    b.moved(300, 100);
    EXPECT_FLOAT_EQ(view->zoomScale(), 2) << "held at the maximum";
    a.ended();
    b.ended();

    // The wheel over the view zooms about the pointer; outside it, nothing.
    view->setZoomScale(1);
    const CGPoint pointer = CGPointMake(100, 200);  // GL points
    const CGPoint under = view->container()->convertToNodeSpace(pointer);
    EXPECT_TRUE(OWMouseWheel::dispatch(-2, CGPointMake(pointer.x, kH - pointer.y)));
    EXPECT_NEAR(view->zoomScale(), 1 / 1.21f, 1e-4);
    const CGPoint stays = view->container()->convertToWorldSpace(under);
    EXPECT_NEAR(stays.x, pointer.x, 0.01);
    EXPECT_NEAR(stays.y, pointer.y, 0.01);
    EXPECT_FALSE(OWMouseWheel::dispatch(1, CGPointMake(900, 100)));

    // The present scale does nothing, even outside new limits.
    view->setMinZoomScale(1);
    const float z = view->zoomScale();
    view->setZoomScale(z);
    EXPECT_FLOAT_EQ(view->zoomScale(), z);
}

// An offset past the content's end (a list built "from the top" by asking
// for the whole content height) is brought back into range at the first draw,
// also when the builder asked where a node lands on the screen before that
// frame: a conversion does not use up the view's layout step.
TEST_F(ScrollTest, AnOffsetPastTheContentIsBroughtInAtTheFirstDrawWhateverWasAskedBefore) {
    struct Case { const char* asked; void (*ask)(OWScrollView*, OWNode*); } cases[] = {
        {"nothing", [](OWScrollView*, OWNode*) {}},
        {"a content point in world space", [](OWScrollView*, OWNode* c) { c->convertToWorldSpace(CGPointZero); }},
        {"a screen point in the content", [](OWScrollView*, OWNode* c) { c->convertToNodeSpace(CGPointMake(5, 5)); }},
        {"the view's bounding box", [](OWScrollView* v, OWNode*) { v->boundingBox(); }},
        {"the content's window point", [](OWScrollView*, OWNode* c) { c->convertToWindowSpace(CGPointZero); }},
    };
    for (const Case& k : cases) {
        OWScene* scene = OWScene::node();
        OWScrollView* view = OWScrollView::viewWithViewSize(CGSizeMake(400, 300));
        OWNode* content = OWNode::node();
        content->setContentSize(CGSizeMake(400, 1000));
        view->addChild(content, 1, 7);
        view->setContentSize(CGSizeMake(400, 1000));
        view->setContentOffset(CGPointMake(0, -1000));
        scene->addChild(view);
        k.ask(view, content);
        scene->visit();
        EXPECT_FLOAT_EQ(view->contentOffset().y, -700) << k.asked;
        // Moved later, and asked again before the next frame: still kept in range.
        view->setContentOffset(CGPointMake(0, -2000));
        view->setPosition(CGPointMake(0, 10));
        k.ask(view, content);
        scene->visit();
        EXPECT_FLOAT_EQ(view->contentOffset().y, -700) << k.asked << ", after a move";
    }
}

TEST_F(ScrollViewTest, ClipsItsDrawingAndLeavesTheScissorOff) {
    view->setPosition(CGPointMake(10, 10));
    view->beforeDraw();
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 20);  // twice the position off 960-wide windows
    EXPECT_EQ(box[2], 800);
    view->afterDraw(nullptr);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

    OWNode* inside = OWNode::node();
    inside->setContentSize(CGSizeMake(10, 10));
    inside->setPosition(CGPointMake(100, 800));
    OWNode* below = OWNode::node();
    below->setContentSize(CGSizeMake(10, 10));
    below->setPosition(CGPointMake(100, 100));
    EXPECT_TRUE(view->isNodeVisible(inside));
    EXPECT_FALSE(view->isNodeVisible(below));
    EXPECT_THROW(owMake(new OWScrollView, [](OWScrollView* v) { return v->init(); }), ow::Exception);
}

}  // namespace
