/*
 * Touch and window conversions on a node are checked to go through the shared director's
 * convertToGL and convertToUI. A director subclass that flips y for a 100-point-high view is
 * installed as the shared director. Results are checked at content scale factors 1 and 2, and the
 * factor is set back to 1 at the end.
 */
#include <gtest/gtest.h>

#include "EAGLView.h"
#include "OWDirector.h"
#include "OWScene.h"
#include "OWNode.h"
#include "UITouch.h"

namespace {

// A director for a 100-point-high window whose view has its origin at the top left.
struct FlipDirector : OWDirector {
    static OWDirector* install() {
        // The factory passed in builds the shared director, and the next assertion confirms it is
        // this subclass.
        return sharedDirectorWith([]() -> OWDirector* { return new FlipDirector; });
    }
    CGPoint convertToGL(CGPoint p) const override { return {p.x, 100 - p.y}; }
    CGPoint convertToUI(CGPoint p) const override { return {p.x, 100 - p.y}; }
};

TEST(NodeTouch, TouchesAndWindowPointsGoThroughTheDirector) {
    OWAutoreleasePool pool;
    ASSERT_NE(FlipDirector::install(), nullptr);
    ASSERT_NE(dynamic_cast<FlipDirector*>(OWDirector::sharedDirector()), nullptr);
    for (float s : {1.0f, 2.0f}) {
        owContentScaleFactor = s;
        OWNode* n = OWNode::node();
        n->setPosition({10, 20});
        n->setContentSize({4, 2});
        n->setAnchorPoint({0.5f, 0.5f});  // the node's corner is at (8, 19)
        auto* touch = owAutorelease(new UITouch);
        touch->setLocation({9, 80});  // GL (9, 20)
        // GL (9,20) minus the corner (8,19) gives (1,1). Measured from the anchor at (10,20), it
        // gives (-1,0).
        EXPECT_EQ(n->convertTouchToNodeSpace(touch), (CGPoint{1, 1})) << s;
        EXPECT_EQ(n->convertTouchToNodeSpaceAR(touch), (CGPoint{-1, 0})) << s;
        // (2,1) is the anchor, at GL (10,20), and flipping gives window (10,80).
        EXPECT_EQ(n->convertToWindowSpace({2, 1}), (CGPoint{10, 80})) << s;
        // A null touch is taken as point (0,0), which flips to GL (0,100). Minus the corner
        // (8,19), that gives (-8,81).
        EXPECT_EQ(n->convertTouchToNodeSpace(nullptr), (CGPoint{-8, 81})) << s;  // the view's origin
    }
    // No fixture restores the factor here, so the test does it itself.
    owContentScaleFactor = 1;
}

}  // namespace
