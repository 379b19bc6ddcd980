// Layout checks of the stage's screens, read from the node tree: boxes in the
// stage's 1024 x 768 layout pixels (whatever the device scales it by), what
// a sprite really draws (a trimmed frame draws less than its whole size),
// whether a box is inside the window and whether an outlined number's outline
// lies evenly round it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "DGDigitalWithStroke.h"
#include "OWDirector.h"
#include "OWLabelBMFont.h"
#include "OWRenderTexture.h"
#include "OWSprite.h"

namespace dgtest {

struct LayoutBox {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // y upward
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
    CGPoint centre() const { return CGPointMake((x0 + x1) / 2, (y0 + y1) / 2); }
    bool meets(const LayoutBox& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    bool holds(const LayoutBox& o) const { return x0 <= o.x0 && y0 <= o.y0 && o.x1 <= x1 && o.y1 <= y1; }
};

inline std::ostream& operator<<(std::ostream& os, const LayoutBox& b) {
    return os << "(" << b.x0 << ", " << b.y0 << ") - (" << b.x1 << ", " << b.y1 << ")";
}

// A point of `node` (its own points) in the layout pixels of `layout` (the
// stage layer).
inline CGPoint layoutPixels(OWNode* layout, OWNode* node, CGPoint local) {
    const CGPoint p = layout->convertToNodeSpace(node->convertToWorldSpace(local));
    const float k = OWDirector::sharedDirector()->contentScaleFactor();
    return CGPointMake(p.x * k, p.y * k);
}

// The box of two corners of a node (its own points), in layout pixels.
inline LayoutBox layoutBox(OWNode* layout, OWNode* node, CGPoint a, CGPoint b) {
    const CGPoint p = layoutPixels(layout, node, a), q = layoutPixels(layout, node, b);
    return {std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
}

// A node's whole content box.
inline LayoutBox contentBox(OWNode* layout, OWNode* node) {
    const CGSize s = node->contentSize();
    return layoutBox(layout, node, CGPointMake(0, 0), CGPointMake(s.width, s.height));
}

// What a sprite draws: its quad (a trimmed frame's drawn part; the quad's
// corners are in pixels).
inline LayoutBox drawnBox(OWNode* layout, OWSprite* sprite) {
    const owV3F_C4B_T2F_Quad& q = sprite->quad();
    const float k = OWDirector::sharedDirector()->contentScaleFactor();
    return layoutBox(layout, sprite, CGPointMake(q.bl.vertices.x / k, q.bl.vertices.y / k),
                     CGPointMake(q.tr.vertices.x / k, q.tr.vertices.y / k));
}

// The window in layout pixels.
inline LayoutBox windowBox(OWNode* layout) {
    OWDirector* d = OWDirector::sharedDirector();
    const CGSize w = d->winSize();
    const CGPoint p = layout->convertToNodeSpace(CGPointMake(0, 0)), q = layout->convertToNodeSpace(CGPointMake(w.width, w.height));
    const float k = d->contentScaleFactor();
    return {p.x * k, p.y * k, q.x * k, q.y * k};
}

// An outlined number: the fill and its outline have the same glyph boxes, and
// the outline's picture lies evenly round the number (as much on each side,
// within half a layout pixel).
inline void expectEvenOutline(OWNode* layout, DGDigitalWithStroke* number, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_NE(number, nullptr);
    ASSERT_NE(number->normalLabel(), nullptr);
    ASSERT_NE(number->strokeLabel(), nullptr);
    ASSERT_NE(number->strokeTexture(), nullptr);
    EXPECT_EQ(number->strokeLabel()->contentSize(), number->normalLabel()->contentSize());
    const LayoutBox fill = contentBox(layout, number->normalLabel());
    const LayoutBox outline = contentBox(layout, number->strokeTexture()->sprite());
    EXPECT_TRUE(outline.holds(fill)) << outline << " round " << fill;
    EXPECT_NEAR(outline.centre().x, fill.centre().x, 0.5f);
    EXPECT_NEAR(outline.centre().y, fill.centre().y, 0.5f);
}

}  // namespace dgtest
