// UI-view wrapper: the view joins and leaves the GL view's window with the
// wrapper's parent, mirrors visibility, opacity and content size, and takes
// the transform computed from the node chain (hand-computed cases).
#include <gtest/gtest.h>

#include <cmath>

#include "EAGLView.h"
#include "OWDirectorIOS.h"
#include "OWLayer.h"
#include "OWUIViewWrapper.h"
#include "UIDevice.h"
#include "UIScreen.h"

namespace {

// Each test gets a director whose OpenGL view is a 1024 x 768 EAGLView, plus one UIView framed at
// (5, 5, 10, 10) and held by the fixture. TearDown puts the device kind back, stops and releases
// whatever director is current, and drains the pool, so no nodes or wrappers carry over into the
// next test.
class WrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The director type is set before sharedDirector() is called in this setup.
        OWDirector::setDirectorType(kOWDirectorTypeNSTimer);
        director_ = OWDirector::sharedDirector();
        glView_ = EAGLView::viewWithFrame(CGRectMake(0, 0, 1024, 768), kEAGLColorFormatRGBA8, 0, false, nullptr, false, 0);
        ASSERT_TRUE(glView_) << "no GL view";
        // The GL view handed to the director here is the one whose window the wrapper's view is
        // expected to join.
        director_->setOpenGLView(glView_);
        view_ = OWRef<UIView>::adopt(new UIView);
        // This frame is the starting point that setContentSize later overwrites: the content-size
        // test expects origin 0, not 5.
        view_->initWithFrame(CGRectMake(5, 5, 10, 10));
    }
    void TearDown() override {
        // The transform test switches to Phone, which changes the screen height; resetting here
        // keeps later tests on the Tablet height of 1024.
        UIDevice::currentDevice()->setKind(OWDeviceKind::Tablet);
        // currentDirector() may be null, so end and release only run when a director exists.
        if (OWDirector* d = OWDirector::currentDirector()) {
            d->end();
            d->release();
        }
        // Draining comes after the director is released, so autoreleased layers and wrappers made
        // during the test are freed here.
        OWAutoreleasePool::drainCurrent();
    }
    OWDirector* director_ = nullptr;
    OWRef<EAGLView> glView_;
    OWRef<UIView> view_;
};

// Rotations by 90 degrees give cosines only near zero, so all six affine fields are compared
// within 1e-3; the failure names the case and the field index (0 is a, 5 is ty).
void expectNear(CGAffineTransform t, CGAffineTransform want, const char* what) {
    const float got[] = {t.a, t.b, t.c, t.d, t.tx, t.ty};
    const float exp[] = {want.a, want.b, want.c, want.d, want.tx, want.ty};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], exp[i], 1e-3) << what << " field " << i;
}

TEST_F(WrapperTest, ViewJoinsTheGLViewsWindowWhileTheWrapperHasAParent) {
    OWWindow* window = glView_->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->hostedView(), glView_.get());
    EXPECT_EQ(glView_->window(), window);  // the same window every time
    // The count is taken before wrapping so the final check shows that the wrapper's own retain
    // was given back.
    const unsigned before = view_->retainCount();
    {
        OWRef<OWUIViewWrapper> w(OWUIViewWrapper::wrapperForUIView(view_.get()));
        ASSERT_TRUE(w);
        // Wrapping alone does not attach the view: it gets a superview only when the wrapper gets
        // a parent.
        EXPECT_EQ(view_->superview(), nullptr);
        OWLayer* layer = OWLayer::node();
        layer->addChild(w.get());
        EXPECT_EQ(view_->superview(), window);
        EXPECT_EQ(view_->window(), window);
        ASSERT_EQ(window->subviews().size(), 1u);
        EXPECT_EQ(window->subviews()[0].get(), view_.get());

        // Removing with cleanup true detaches the view from the window at once.
        layer->removeChild(w.get(), true);
        EXPECT_EQ(view_->superview(), nullptr);
        EXPECT_TRUE(window->subviews().empty());
        // The drain frees the autoreleased layer and wrapper references before the OWRef releases
        // its own at the end of the block.
        OWAutoreleasePool::drainCurrent();
    }
    EXPECT_EQ(view_->retainCount(), before);  // the freed wrapper let the view go
}

TEST_F(WrapperTest, VisibilityOpacityAndContentSizeReachTheView) {
    OWUIViewWrapper* w = OWUIViewWrapper::wrapperForUIView(view_.get());
    w->setVisible(false);
    EXPECT_TRUE(view_->isHidden());
    w->setVisible(true);
    EXPECT_FALSE(view_->isHidden());
    w->setOpacity(128);
    // Opacity runs 0 to 255 and maps to alpha by dividing by 255, so 128 becomes about 0.502.
    EXPECT_FLOAT_EQ(view_->alpha(), 128 / 255.0f);
    EXPECT_EQ(w->opacity(), 128);
    w->setContentSize(CGSizeMake(30, 20));
    EXPECT_TRUE(CGRectEqualToRect(view_->frame(), CGRectMake(0, 0, 30, 20)));
    EXPECT_TRUE(CGRectEqualToRect(view_->bounds(), CGRectMake(0, 0, 30, 20)));
}

// Each case builds a parent node and a wrapper and compares the view's transform with a
// hand-computed one. UIKit's y axis points down, so a node y of 50 becomes H - 50.
TEST_F(WrapperTest, TransformFollowsTheNodeChain) {
    struct Case {
        const char* what;
        OWDeviceKind device;
        CGPoint parentPosition;
        float parentRotation;
        CGPoint position;
        CGPoint anchor;  // of the wrapper, with content size 40 x 20
        float scale;
        float rotation;
        // The expected transform takes H because it depends on the screen height of the chosen
        // device.
        CGAffineTransform (*want)(float H);
    };
    const Case cases[] = {
        {"plain translation", OWDeviceKind::Tablet, CGPointZero, 0, CGPointMake(100, 50), CGPointZero, 1, 0,
         [](float H) { return CGAffineTransformMake(1, 0, 0, 1, 100, H - 50); }},
        {"plain translation on a phone", OWDeviceKind::Phone, CGPointZero, 0, CGPointMake(100, 50), CGPointZero, 1, 0,
         [](float H) { return CGAffineTransformMake(1, 0, 0, 1, 100, H - 50); }},
        // Scaled by 2 about the anchor (20, 10) pixels: (100 - 2 x 20, H - 50 - 2 x 10).
        {"scale about the anchor", OWDeviceKind::Tablet, CGPointZero, 0, CGPointMake(100, 50), CGPointMake(0.5f, 0.5f),
         2, 0, [](float H) { return CGAffineTransformMake(2, 0, 0, 2, 60, H - 70); }},
        // The wrapper's (10, 0) turned by the parent's 90 degrees gives (0, 10);
        // the parent at (200, 100) gives (200, -100) and turns the axes.
        {"rotated parent", OWDeviceKind::Tablet, CGPointMake(200, 100), 90, CGPointMake(10, 0), CGPointZero, 1, 0,
         [](float H) { return CGAffineTransformMake(0, 1, -1, 0, 200, H - 90); }},
        // Own rotation of 90 degrees at (30, 40) under a plain root.
        {"own rotation", OWDeviceKind::Tablet, CGPointZero, 0, CGPointMake(30, 40), CGPointZero, 1, 90,
         [](float H) { return CGAffineTransformMake(0, 1, -1, 0, 30, H - 40); }},
    };
    for (const Case& c : cases) {
        UIDevice::currentDevice()->setKind(c.device);
        // H is read after setKind, since the screen height follows the device kind: 1024 on
        // Tablet, 480 on Phone.
        const float H = UIScreen::mainScreen()->bounds().size.height;
        EXPECT_EQ(H, c.device == OWDeviceKind::Tablet ? 1024 : 480);
        OWNode* root = OWNode::node();
        root->setPosition(c.parentPosition);
        root->setRotation(c.parentRotation);
        OWUIViewWrapper* w = OWUIViewWrapper::wrapperForUIView(view_.get());
        w->setContentSize(CGSizeMake(40, 20));
        root->addChild(w);
        // Scale, rotation and anchor are set before position. The last setPosition call fixes the
        // transform that the case checks.
        w->setScaleX(c.scale);
        w->setScaleY(c.scale);
        w->setRotation(c.rotation);
        w->setAnchorPoint(c.anchor);
        w->setPosition(c.position);
        expectNear(view_->transform(), c.want(H), c.what);
        // Cleanup detaches the wrapper so the next case wraps the same view from a detached state.
        root->removeChild(w, true);
    }
}

// Setting the scale and moving the parent leave the view's transform as it was. The new scale and
// the parent's new position only show up once setPosition is called again.
TEST_F(WrapperTest, OnlyTheFiveSettersUpdateTheTransform) {
    OWNode* root = OWNode::node();
    OWUIViewWrapper* w = OWUIViewWrapper::wrapperForUIView(view_.get());
    root->addChild(w);
    w->setPosition(CGPointMake(10, 10));
    const CGAffineTransform placed = view_->transform();
    w->setScale(3);  // stores both factors directly
    root->setPosition(CGPointMake(50, 50));
    EXPECT_TRUE(CGAffineTransformEqualToTransform(view_->transform(), placed));
    w->setPosition(CGPointMake(10, 10));
    const float H = UIScreen::mainScreen()->bounds().size.height;
    expectNear(view_->transform(), CGAffineTransformMake(3, 0, 0, 3, 160, H - 160), "after setPosition");
    root->removeChild(w, true);
}

// Without a window, plain UIViews still move between parents, refuse cycles, keep their centre
// when bounds change, and clamp alpha.
TEST(UIViewTree, SubviewsMoveBetweenSuperviewsAndNeverFormACycle) {
    OWRef<UIView> a = OWRef<UIView>::adopt(new UIView);
    OWRef<UIView> b = OWRef<UIView>::adopt(new UIView);
    OWRef<UIView> c = OWRef<UIView>::adopt(new UIView);
    a->addSubview(b.get());
    b->addSubview(c.get());
    EXPECT_EQ(c->superview(), b.get());
    // c already lies below a, so adding a under c is refused and a keeps no superview.
    c->addSubview(a.get());  // would make a cycle
    EXPECT_EQ(a->superview(), nullptr);
    a->addSubview(c.get());  // moves
    EXPECT_EQ(c->superview(), a.get());
    EXPECT_TRUE(b->subviews().empty());
    ASSERT_EQ(a->subviews().size(), 2u);
    // A moved view is appended, so c follows b at index 1.
    EXPECT_EQ(a->subviews()[1].get(), c.get());
    EXPECT_EQ(a->window(), nullptr);  // no window above and no desktop window

    OWRef<OWWindow> win = OWRef<OWWindow>::adopt(new OWWindow);
    win->addSubview(a.get());
    EXPECT_EQ(c->window(), win.get());
    // Dropping the only reference frees the window.
    win = nullptr;  // the window goes: its subviews lose their superview
    EXPECT_EQ(a->superview(), nullptr);
    EXPECT_EQ(c->window(), nullptr);

    a->setFrame(CGRectMake(10, 10, 40, 20));
    a->setBounds(CGRectMake(0, 0, 20, 10));
    // The frame (10, 10, 40, 20) has its centre at (30, 20). Bounds of 20 x 10 around that centre
    // give an origin of (30 - 10, 20 - 5) = (20, 15).
    EXPECT_TRUE(CGRectEqualToRect(a->frame(), CGRectMake(20, 15, 20, 10)));  // same centre
    a->setAlpha(2);
    EXPECT_EQ(a->alpha(), 1.0f);
}

}  // namespace
