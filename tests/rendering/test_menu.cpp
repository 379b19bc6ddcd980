// Menus and menu items: hit testing, the touch tracking through the real
// dispatcher (swallowing, the scroll-view pass-through, the scroll flag,
// invisible ancestors), the items' selected and disabled looks, the toggle,
// the four alignments, and a menu drawn and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OWActionManager.h"
#include "OWDirectorIOS.h"
#include "OWLabelAtlas.h"
#include "OWLabelTTF.h"
#include "OWLayer.h"
#include "OWMenu.h"
#include "OWScene.h"
#include "OWSprite.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"
#include "OWTouchDispatcher.h"
#include "ow_test_gl.h"
#include "ow_test_images.h"

namespace {

// The window is 480 by 320 points; Finger flips touch y against kH, and the menu tests place items
// relative to the centre (240, 160) that these sizes give.
constexpr float kW = 480, kH = 320;

// A portrait director whose window size the tests choose (no view needed).
class SizedDirector : public OWDirectorIOS {
public:
    // The director is created through the shared-director factory, so the shared instance is this
    // subclass. Both sizes passed to setWinSizes are 480 x 320, so menu placement and hit testing
    // need no real view.
    static SizedDirector* install() {
        auto* d = static_cast<SizedDirector*>(sharedDirectorWith([]() -> OWDirector* { return new SizedDirector; }));
        d->setWinSizes(CGSizeMake(kW, kH), CGSizeMake(kW, kH));
        return d;
    }
};

// Counts the touches that reach the standard handlers.
class CountingLayer : public OWLayer {
public:
    // Touches are enabled after a successful init. Once the layer's scene has entered, the
    // standard handlers count touches that the menu let through.
    static CountingLayer* make() {
        auto* l = owMake(new CountingLayer, [](CountingLayer* c) { return c->OWLayer::init(); });
        l->setIsTouchEnabled(true);
        return l;
    }
    // The handler adds the size of the touch set, so one finger's began event adds exactly one.
    void owTouchesBegan(const UITouchSet& touches, UIEvent*) override { began += int(touches.size()); }
    int began = 0;
};

struct MenuTest : ::testing::Test {
    OWTestGLContext gl{480, 320};
    OWAutoreleasePool pool;
    std::string log;

    // Each test starts with a scale factor of 1, so points equal pixels. It also gets a freshly
    // installed director and an empty dispatcher that is delivering events, so no delegate from an
    // earlier test receives these touches.
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        owContentScaleFactor = 1.f;
        SizedDirector::install();
        dispatcher()->removeAllDelegates();
        dispatcher()->setDispatchEvents(true);
    }
    // Delegates are cleared first. Then the director is released, cached textures are purged and
    // autoreleased objects are drained, so the next test starts with no shared state from this
    // one.
    void TearDown() override {
        dispatcher()->removeAllDelegates();
        if (OWDirector* d = OWDirector::currentDirector()) d->release();
        OWTextureCache::purgeSharedTextureCache();
        OWAutoreleasePool::drainCurrent();
    }
    static OWTouchDispatcher* dispatcher() { return OWTouchDispatcher::sharedDispatcher(); }

    // An item of the given size that logs its name when activated.
    OWMenuItem* item(const std::string& name, CGPoint at, CGSize size = CGSizeMake(40, 20)) {
        // The block captures this and the name, so each activation appends the name to log. Tests
        // compare log with the names they expect, in order, and an empty log means nothing fired.
        OWMenuItem* i = OWMenuItem::itemWithBlock([this, name](OWObject*) { log += name; });
        i->setContentSize(size);
        i->setPosition(at);
        return i;
    }

    // One finger, GL coordinates in, UI coordinates handed to the dispatcher.
    struct Finger {
        OWRef<UITouch> touch = OWRef<UITouch>::adopt(new UITouch);
        OWRef<UIEvent> event = OWRef<UIEvent>::adopt(new UIEvent);
        // UI coordinates grow downward, so GL (x, y) becomes UI (x, 320 - y); for example, GL
        // (240, 300) becomes UI (240, 20).
        void at(float x, float y) { touch->setLocation(CGPointMake(x, kH - y)); }
        // Every call hands over the same touch object, so the dispatcher sees began, moved and
        // ended as one finger's history.
        void began(float x, float y) { at(x, y); dispatcher()->touchesBegan({touch.get()}, event.get()); }
        void moved(float x, float y) { at(x, y); dispatcher()->touchesMoved({touch.get()}, event.get()); }
        void ended() { dispatcher()->touchesEnded({touch.get()}, event.get()); }
        void cancelled() { dispatcher()->touchesCancelled({touch.get()}, event.get()); }
    };
};

TEST_F(MenuTest, MadeAtTheWindowCentreAndRefusesPlainInit) {
    // The null third entry ends the list, so item c is never added and the menu holds only a and
    // b.
    OWMenu* m = OWMenu::menuWithItems({item("a", CGPointZero), item("b", CGPointZero), nullptr, item("c", CGPointZero)});
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->children()->count(), 2u);  // the list ends at the null
    // A new menu sits at the window centre (240, 160) and covers the whole window. With the
    // relative anchor point off, that position is the origin of its children.
    EXPECT_EQ(m->position(), CGPointMake(kW / 2, kH / 2));
    EXPECT_EQ(m->contentSize(), CGSizeMake(kW, kH));
    EXPECT_FALSE(m->isRelativeAnchorPoint());
    // Plain init, with no items and no block, must fail for both the menu and the item, and owMake
    // then answers null.
    EXPECT_EQ(owMake(new OWMenu, [](OWMenu* x) { return x->init(); }), nullptr);
    EXPECT_EQ(owMake(new OWMenuItem, [](OWMenuItem* x) { return x->init(); }), nullptr);

    // Landscape: the window's sides swap, the centre follows.
    dynamic_cast<OWDirectorIOS*>(OWDirector::sharedDirector())->setDeviceOrientation(kOWDeviceOrientationLandscapeLeft);
    // After a LandscapeLeft turn the sides swap, so the centre becomes (160, 240) instead of (240,
    // 160).
    OWMenu* wide = OWMenu::menuWithItems({item("a", CGPointZero)});
    EXPECT_EQ(wide->position(), CGPointMake(kH / 2, kW / 2));
}

TEST_F(MenuTest, HitTestingFindsTheFirstEnabledVisibleItem) {
    // With the menu origin at (240, 160), item a covers x 120..160 and y 150..170 in window
    // points. Item b covers x 220..260, c covers x 230..270, d covers x 320..360, and e covers the
    // same x as d with y 200..220.
    OWMenuItem* a = item("a", CGPointMake(-100, 0));
    OWMenuItem* b = item("b", CGPointMake(0, 0));
    OWMenuItem* c = item("c", CGPointMake(10, 0));  // overlaps b, comes after it
    OWMenuItem* d = item("d", CGPointMake(100, 0));
    OWMenuItem* e = item("e", CGPointMake(100, 50));
    d->setIsEnabled(false);
    e->setVisible(false);
    OWMenu* m = OWMenu::menuWithItems({a, b, c, d, e});
    // The menu's origin is the window centre (240, 160); items are 40 x 20 around their position.
    struct Case {
        float x, y;
        OWMenuItem* expected;
    };
    // The lower-left corner (120, 150) counts as inside, while x 160 or y 170 lies on the far
    // edges and does not, so each box is half-open. Points 235 and 255 lie in both b and c and go
    // to b, the earlier child.
    const Case cases[] = {
        {130, 160, a}, {120, 150, a},        // inside; the lower-left corner is inside
        {160, 160, nullptr}, {130, 170, nullptr},  // the right and top edges are outside
        {235, 160, b}, {255, 160, b},        // the overlap goes to the first child
        {265, 160, c},
        {340, 160, nullptr},                 // disabled
        {340, 210, nullptr},                 // invisible
        {5, 5, nullptr},
    };
    Finger f;
    for (const Case& k : cases) {
        // at() only sets the touch's location; itemForTouch reads it directly, with no
        // dispatching.
        f.at(k.x, k.y);
        EXPECT_EQ(m->itemForTouch(f.touch.get()), k.expected) << k.x << "," << k.y;
    }
    // A scaled menu item: the test happens in the item's own space.
    a->setScale(2);
    // Scaled by 2 around its centre (140, 160), item a covers x 100..180. The point (100, 160)
    // therefore sits on its left edge, which the half-open rule counts as inside.
    f.at(100, 160);
    EXPECT_EQ(m->itemForTouch(f.touch.get()), a);
}

TEST_F(MenuTest, TrackingSelectsMovesAndActivatesOnLift) {
    OWScene* scene = OWScene::node();
    CountingLayer* behind = CountingLayer::make();
    OWMenuItem* a = item("a", CGPointMake(-100, 0));
    OWMenuItem* b = item("b", CGPointMake(100, 0));
    OWMenu* m = OWMenu::menuWithItems({a, b});
    scene->addChild(behind);
    scene->addChild(m);
    scene->onEnter();
    // The menu's handler exists only once the scene has entered. The test expects priority -128
    // and swallowing, and the cases below show that claimed touches never reach the layer behind.
    auto* handler = dynamic_cast<OWTargetedTouchHandler*>(dispatcher()->findHandler(m));
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->priority(), -128);
    EXPECT_TRUE(handler->swallowsTouches());

    struct Step {
        char what;  // b began, m moved, e ended, c cancelled
        float x, y;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* activated;
        int behindSaw;
    };
    // Item a's centre is (140, 160), b's is (340, 160), and (240, 300) lies above both. Only a
    // finger that begins on an item is claimed. A drag off an item leaves nothing to activate
    // until the finger comes back. The unclaimed "begins outside" finger is the only one the layer
    // behind sees.
    const Case cases[] = {
        {"tap", {{'b', 140, 160}, {'e', 0, 0}}, "a", 0},
        {"drag onto b", {{'b', 140, 160}, {'m', 340, 160}, {'e', 0, 0}}, "b", 0},
        {"drag off", {{'b', 140, 160}, {'m', 240, 300}, {'e', 0, 0}}, "", 0},
        {"drag off and back", {{'b', 140, 160}, {'m', 240, 300}, {'m', 340, 160}, {'e', 0, 0}}, "b", 0},
        {"begins outside", {{'b', 240, 300}, {'m', 140, 160}, {'e', 0, 0}}, "", 1},
        {"cancelled", {{'b', 140, 160}, {'c', 0, 0}}, "", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        log.clear();
        behind->began = 0;
        // Each case gets a new Finger, so no touch object carries over from the case before.
        Finger f;
        for (const Step& s : k.steps) {
            if (s.what == 'b') f.began(s.x, s.y);
            if (s.what == 'm') f.moved(s.x, s.y);
            if (s.what == 'e') f.ended();
            if (s.what == 'c') f.cancelled();
            // After every move, each item's selected flag must agree with selectedItem(), so at
            // most one item looks pressed at a time.
            if (s.what == 'm') {
                EXPECT_EQ(a->isSelected(), m->selectedItem() == a);
                EXPECT_EQ(b->isSelected(), m->selectedItem() == b);
            }
        }
        EXPECT_EQ(log, k.activated);
        EXPECT_EQ(behind->began, k.behindSaw);
        // Whatever the steps were, the menu must end with nothing selected and in the waiting
        // state, so the next case starts clean.
        EXPECT_FALSE(a->isSelected());
        EXPECT_FALSE(b->isSelected());
        EXPECT_EQ(m->state(), kOWMenuStateWaiting);
    }

    // A second finger is not claimed while one is tracked.
    Finger one, two;
    one.began(140, 160);
    EXPECT_EQ(m->state(), kOWMenuStateTrackingTouch);
    // While the first finger is tracked, the second is not claimed. It reaches the layer behind,
    // whose count was reset to 0 by the last case and now becomes 1, and the selection stays on a.
    two.began(340, 160);
    EXPECT_EQ(m->selectedItem(), a);
    EXPECT_EQ(behind->began, 1);
    // Leaving the stage while tracking lets go of the item.
    scene->onExit();
    EXPECT_FALSE(a->isSelected());
    EXPECT_EQ(m->state(), kOWMenuStateWaiting);
    EXPECT_EQ(dispatcher()->findHandler(m), nullptr);
}

TEST_F(MenuTest, ScrollFlagPassThroughAndInvisibleAncestors) {
    OWScene* scene = OWScene::node();
    CountingLayer* behind = CountingLayer::make();
    OWNode* container = OWNode::node();
    // With its parent carrying the pass-through tag, the menu registers a handler that does not
    // swallow, so touches it claims still reach the layer behind.
    container->setTag(kOWMenuPassThroughParentTag);
    OWMenu* m = OWMenu::menuWithItems({item("a", CGPointMake(0, 0))});
    container->addChild(m);
    scene->addChild(behind);
    scene->addChild(container);
    scene->onEnter();
    auto* handler = dynamic_cast<OWTargetedTouchHandler*>(dispatcher()->findHandler(m));
    ASSERT_NE(handler, nullptr);
    EXPECT_FALSE(handler->swallowsTouches());

    Finger f;
    f.began(240, 160);
    EXPECT_EQ(m->state(), kOWMenuStateTrackingTouch);
    EXPECT_EQ(behind->began, 1);  // claimed, yet seen behind
    // With the scroll flag set, lifting the finger unselects the item without activating it. The
    // flag is cleared afterwards so the next touch is handled normally.
    m->setIsSwScrollNow(true);
    f.ended();
    EXPECT_EQ(log, "");
    EXPECT_FALSE(m->selectedItem()->isSelected());
    m->setIsSwScrollNow(false);

    // An invisible ancestor makes the item unreachable: the began is not claimed, the menu stays
    // waiting, and the lift activates nothing.
    container->setVisible(false);
    Finger g;
    g.began(240, 160);
    EXPECT_EQ(m->state(), kOWMenuStateWaiting);
    g.ended();
    EXPECT_EQ(log, "");
    scene->onExit();
}

TEST_F(MenuTest, AnItemMayLeaveTheMenuFromItsOwnCallback) {
    OWScene* scene = OWScene::node();
    OWMenu* m = OWMenu::menuWithItems({});
    // The block removes its own item from the menu, with cleanup, while the menu is still handling
    // the lift. The checks below require that the menu carries on and that the block fired exactly
    // once.
    OWMenuItem* self = OWMenuItem::itemWithBlock([&](OWObject* sender) {
        log += "x";
        static_cast<OWNode*>(static_cast<OWMenuItem*>(sender))->removeFromParentAndCleanup(true);
    });
    // This item is not placed through item(), so it stays at the menu origin. Its 40 x 40 box is
    // centred on window point (240, 160), where the finger lands.
    self->setContentSize(CGSizeMake(40, 40));
    m->addChild(self);
    OWMenuItem* other = item("o", CGPointMake(100, 0));
    m->addChild(other);
    scene->addChild(m);
    scene->onEnter();
    {
        // The inner pool drains whatever was autoreleased during this touch when the block closes,
        // before the checks run.
        OWAutoreleasePool inner;
        Finger f;
        f.began(240, 160);
        f.ended();
    }
    EXPECT_EQ(log, "x");
    EXPECT_EQ(m->children()->count(), 1u);
    // The selected item taken away while the finger is down: nothing is called.
    Finger f;
    // The finger lands on other's centre (340, 160). Other is then removed while still selected,
    // so the lift must call nothing and log keeps only "x".
    f.began(340, 160);
    m->removeChild(other, true);
    f.ended();
    EXPECT_EQ(log, "x");
    scene->onExit();
}

TEST_F(MenuTest, ToggleCyclesAndTheCallbackSeesTheNewIndex) {
    std::vector<uint32_t> seen;
    OWMenuItem* s0 = item("0", CGPointZero, CGSizeMake(10, 10));
    OWMenuItem* s1 = item("1", CGPointZero, CGSizeMake(20, 12));
    OWMenuItem* s2 = item("2", CGPointZero, CGSizeMake(30, 14));
    // The block records selectedIndex, so the values it sees show that the index has already
    // advanced when the block runs.
    OWMenuItemToggle* t = OWMenuItemToggle::itemWithBlock(
        [&](OWObject* sender) { seen.push_back(static_cast<OWMenuItemToggle*>(sender)->selectedIndex()); },
        {s0, s1, s2});
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->selectedItem(), s0);
    EXPECT_EQ(t->getChildByTag(kOWCurrentItem), s0);
    // Starting at index 0, four activations step to 1, 2, 0 and 1, wrapping after the last
    // subitem.
    for (int i = 0; i < 4; ++i) t->activate();
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 0, 1}));
    EXPECT_EQ(t->getChildByTag(kOWCurrentItem), s1);
    // Only the current subitem is a child, tagged kOWCurrentItem. The toggle takes that child's
    // size of 20 x 12 and places it at half that size, (10, 6).
    EXPECT_EQ(t->children()->count(), 1u);
    EXPECT_EQ(t->contentSize(), CGSizeMake(20, 12));
    EXPECT_EQ(s1->position(), CGPointMake(10, 6));
    t->selected();
    EXPECT_TRUE(s1->isSelected());
    // Disabling the toggle disables every subitem and stops activation from calling the block, so
    // seen keeps its four entries.
    t->setIsEnabled(false);
    t->activate();
    EXPECT_EQ(seen.size(), 4u);
    for (OWMenuItem* s : {s0, s1, s2}) EXPECT_FALSE(s->isEnabled());
    t->setSelectedIndex(7);  // past the end: ignored
    EXPECT_EQ(t->selectedIndex(), 1u);
    // A toggle needs at least one subitem; an empty list yields null.
    EXPECT_EQ(OWMenuItemToggle::itemWithBlock([](OWObject*) {}, {}), nullptr);
}

TEST_F(MenuTest, LabelItemZoomsKeepsItsFirstScaleAndGreysOut) {
    OWLabelTTF* text = OWLabelTTF::labelWithString("Play", "Helvetica", 20);
    int calls = 0;
    OWMenuItemLabel* i = OWMenuItemLabel::itemWithLabel(text, [&](OWObject*) { ++calls; });
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->contentSize(), text->contentSize());
    // The label item takes the label's size and sets the label's anchor to its lower-left corner.
    EXPECT_EQ(text->anchorPoint(), CGPointMake(0, 0));
    i->onEnter();
    OWActionManager* am = OWActionManager::sharedManager();
    i->selected();
    am->update(0);  // a started action's first step is its start
    // Zoom actions advance only when the shared manager is stepped here. After 0.05 s the zoom
    // toward 1.2 must already be past 1.05.
    am->update(0.05f);
    EXPECT_GT(i->scale(), 1.05f);
    i->unselected();
    am->update(0);
    // The zoom back started by unselected() has run only 0.02 s, so the scale is still above 1.05.
    am->update(0.02f);
    EXPECT_GT(i->scale(), 1.05f);
    i->selected();  // pressed again before the zoom back ended
    // Pressing again mid-zoom keeps originalScale at 1 rather than the current scale, so the zoom
    // back always returns to the pre-press size.
    EXPECT_EQ(i->originalScale(), 1.f);
    am->update(0);
    // A full 0.2 s step ends the zoom exactly at 1.2.
    am->update(0.2f);
    EXPECT_FLOAT_EQ(i->scale(), 1.2f);
    // Activation stops the zoom, restores scale 1 and calls the block once.
    i->activate();
    EXPECT_EQ(i->scale(), 1.f);
    EXPECT_EQ(i->numberOfRunningActions(), 0u);
    EXPECT_EQ(calls, 1);

    // The colour set on the item is what re-enabling restores. While disabled, the label shows
    // grey 126 regardless of that colour.
    i->setColor(owColor3B{200, 100, 50});
    i->setIsEnabled(false);
    EXPECT_EQ(text->color(), (owColor3B{126, 126, 126}));
    i->selected();  // no zoom while disabled
    EXPECT_EQ(i->numberOfRunningActions(), 0u);
    i->activate();
    EXPECT_EQ(calls, 1);
    i->setIsEnabled(true);
    EXPECT_EQ(text->color(), (owColor3B{200, 100, 50}));
    // Changing the text resizes the label, and the item follows the new label size.
    i->setString("Play again");
    EXPECT_EQ(i->contentSize(), text->contentSize());
    i->onExit();
}

TEST_F(MenuTest, SpriteItemShowsOneImagePerState) {
    const std::string dir = owtest::scratchDir("menu_sprite");
    ASSERT_TRUE(owtest::writeSolidPNG(dir + "/n.png", 30, 20, 255, 0, 0));
    // Each call loads the file as a new sprite, so each image slot gets its own node.
    auto sprite = [&] { return OWSprite::spriteWithFile(dir + "/n.png"); };
    ASSERT_NE(sprite(), nullptr);
    struct Case {
        const char* name;
        bool withSelected, withDisabled;
        // visible (normal, selected, disabled) when pressed, and when disabled
        bool pressed[3], disabled[3];
    };
    // Without a selected image, pressing keeps showing the normal image. Without a disabled image,
    // disabling also keeps the normal one.
    const Case cases[] = {
        {"all three", true, true, {false, true, false}, {false, false, true}},
        {"normal only", false, false, {true, false, false}, {true, false, false}},
        {"no selected", false, true, {true, false, false}, {false, false, true}},
        {"no disabled", true, false, {false, true, false}, {true, false, false}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        OWMenuItemSprite* i = OWMenuItemSprite::itemFromNormalSprite(
            sprite(), k.withSelected ? sprite() : nullptr, k.withDisabled ? sprite() : nullptr, [](OWObject*) {});
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->contentSize(), CGSizeMake(30, 20));
        // Missing images are null and skipped; only the images that exist are checked.
        auto shown = [&](const bool expect[3]) {
            OWNode* images[3] = {i->normalImage(), i->selectedImage(), i->disabledImage()};
            for (int n = 0; n < 3; ++n)
                if (images[n]) {
                    EXPECT_EQ(images[n]->visible(), expect[n]) << n;
                }
        };
        const bool normalOnly[3] = {true, false, false};
        shown(normalOnly);
        i->selected();
        shown(k.pressed);
        i->unselected();
        shown(normalOnly);
        i->setIsEnabled(false);
        shown(k.disabled);
        i->setIsEnabled(true);
        shown(normalOnly);
        // Opacity set on the item is read back from the item and, when one exists, from its
        // selected image too.
        i->setOpacity(90);
        i->setColor(owColor3B{1, 2, 3});
        EXPECT_EQ(i->opacity(), 90);
        if (i->selectedImage()) {
            EXPECT_EQ(dynamic_cast<OWSprite*>(i->selectedImage())->opacity(), 90);
        }
    }
    // A missing normal file yields no item; the selected name here is empty.
    EXPECT_EQ(OWMenuItemImage::itemFromNormalImage(dir + "/missing.png", ""), nullptr);
    // Given two names, the image item builds a selected image but no disabled image.
    OWMenuItemImage* img = OWMenuItemImage::itemFromNormalImage(dir + "/n.png", dir + "/n.png");
    ASSERT_NE(img, nullptr);
    EXPECT_NE(img->selectedImage(), nullptr);
    EXPECT_EQ(img->disabledImage(), nullptr);
}

TEST_F(MenuTest, AlignmentPositions) {
    auto three = [&] {
        // Every item starts at (7, 7), so any position left unchanged shows that an align call
        // moved nothing.
        OWMenuItem* x = item("x", CGPointMake(7, 7), CGSizeMake(20, 20));
        OWMenuItem* y = item("y", CGPointMake(7, 7), CGSizeMake(30, 15));
        // Vertical alignment uses this scaled height of 30, and horizontal alignment uses the
        // unscaled width of 30.
        y->setScaleY(2);  // 30 high once scaled
        OWMenuItem* z = item("z", CGPointMake(7, 7), CGSizeMake(40, 40));
        return OWMenu::menuWithItems({x, y, z});
    };
    auto positions = [](OWMenu* m) {
        std::vector<CGPoint> out;
        for (OWNode* c : owEach<OWNode>(m->children())) out.push_back(c->position());
        return out;
    };
    OWMenu* m = three();
    m->alignItemsVertically();
    // The expected positions match a padding of 5. Heights 20, 30 and 40 plus two gaps make 100,
    // so the first centre is at 50 - 10 = 40, the next at 40 - 10 - 5 - 15 = 10, and the last at
    // 10 - 15 - 5 - 20 = -30.
    EXPECT_EQ(positions(m), (std::vector<CGPoint>{{0, 40}, {0, 10}, {0, -30}}));
    // The run is centred, so it starts at -55. The first centre is -55 + 10 = -45, then -45 + 10 +
    // 10 + 15 = -10, then -10 + 15 + 10 + 20 = 35.
    m->alignItemsHorizontallyWithPadding(10);
    // widths 20, 30, 40 and padding 10: total 110
    EXPECT_EQ(positions(m), (std::vector<CGPoint>{{-45, 0}, {-10, 0}, {35, 0}}));

    // Rows of 2 and 1 (unscaled heights 20, 15, 40).
    m = three();
    // With three columns' worth of width split as 480 / 3 = 160 for the first row, x and y sit at
    // 160 - 240 = -80 and 80, and z alone at 0. The rows are 20 and 40 high with a gap of 5, 65 in
    // all, and the expected top of 32 is that total halved and rounded down, giving 32 - 10 = 22
    // and 32 - 7.5 = 24.5.
    m->alignItemsInColumns({2, 1});
    EXPECT_EQ(positions(m), (std::vector<CGPoint>{{-80, 22}, {80, 24.5f}, {0, -13}}));
    // Columns of 2 and 1.
    m = three();
    // Here x and y share the left column and z takes a second column to their right; x and z share
    // the top y of 20.
    m->alignItemsInRows({2, 1});
    EXPECT_EQ(positions(m), (std::vector<CGPoint>{{-25, 20}, {-25, -10}, {15, 20}}));

    // Counts that do not match the items move nothing.
    for (const std::vector<uint32_t>& bad : {std::vector<uint32_t>{2, 2}, {1}, {0, 3}, {}}) {
        // Each bad list either sums to something other than three items or holds a zero. Both
        // calls must write to stderr and leave every item at (7, 7).
        m = three();
        testing::internal::CaptureStderr();
        m->alignItemsInColumns(bad);
        m->alignItemsInRows(bad);
        EXPECT_NE(testing::internal::GetCapturedStderr(), "");
        for (const CGPoint& p : positions(m)) EXPECT_EQ(p, CGPointMake(7, 7));
    }
}

TEST_F(MenuTest, MenuDrawnAndReadBack) {
    const std::string dir = owtest::scratchDir("menu_draw");
    ASSERT_TRUE(owtest::writeSolidPNG(dir + "/red.png", 80, 40, 220, 40, 40));
    ASSERT_TRUE(owtest::writeSolidPNG(dir + "/blue.png", 80, 40, 40, 40, 220));
    OWMenuItemImage* red = OWMenuItemImage::itemFromNormalImage(dir + "/red.png", dir + "/blue.png");
    // The font size is a class-wide default read when an item is created, so words keeps 28 even
    // after the default becomes 32.
    OWMenuItemFont::setFontSize(28);
    OWMenuItemFont* words = OWMenuItemFont::itemFromString("Start");
    OWMenuItemFont::setFontSize(32);
    ASSERT_NE(red, nullptr);
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->itemFontSize(), 28u);
    // With no font name given, the item reports this default name.
    EXPECT_EQ(words->itemFontName(), "Marker Felt");
    OWMenu* m = OWMenu::menuWithItems({red, words});
    m->alignItemsVerticallyWithPadding(20);
    // Selecting the image item swaps its look to the blue image.
    red->selected();  // shows the blue image
    gl.begin2D();
    m->visit();
    // glReadPixels fills rows from the bottom. px keeps that order for the pixel lookups below,
    // while flipped reverses the rows for the PNG, which is written from the top.
    std::vector<uint8_t> px(480 * 320 * 4), flipped(px.size());
    glFinish();
    glReadPixels(0, 0, 480, 320, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    for (int y = 0; y < 320; ++y) std::copy_n(&px[size_t(319 - y) * 480 * 4], 480 * 4, &flipped[size_t(y) * 480 * 4]);
    owtest::writePNG(dir + "/menu.png", 480, 320, flipped);
    // The image item's box, from its rect in the menu (origin at the window centre).
    const CGRect r = red->rect();
    // pixel takes GL window coordinates with y growing upward, so a menu point maps to window
    // point 240 + x, 160 + y.
    const auto pixel = [&](float x, float y) { return &px[(size_t(y) * 480 + size_t(x)) * 4]; };
    const uint8_t* centre = pixel(240 + r.origin.x + r.size.width / 2, 160 + r.origin.y + r.size.height / 2);
    // The box centre must be blue-dominated, which proves the selected image is drawn rather than
    // the red normal one.
    EXPECT_GT(centre[2], 200);
    EXPECT_LT(centre[0], 60);
    // Two points left of the image box, the alpha must be 0.
    EXPECT_EQ(pixel(240 + r.origin.x - 2, 160 + r.origin.y + 5)[3], 0);
    // The words sit below, inside their own box.
    const CGRect w = words->rect();
    int ink = 0;
    for (float y = w.origin.y; y < w.origin.y + w.size.height; ++y)
        for (float x = w.origin.x; x < w.origin.x + w.size.width; ++x) ink += pixel(240 + x, 160 + y)[3] > 100;
    EXPECT_GT(ink, 50);
    EXPECT_LT(w.origin.y + w.size.height, r.origin.y);
}

}  // namespace
