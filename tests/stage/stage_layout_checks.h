// Layout checks of the stage's screens, read from the node tree: boxes in the
// stage's 1024 x 768 layout pixels (whatever the device scales it by), what
// a sprite really draws (a trimmed frame draws less than its whole size),
// whether a box is inside the window and whether an outlined number's outline
// lies evenly round it; the time bar's bug on the bar's end.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "DGDigitalWithStroke.h"
#include "DGMenuItemScale.h"
#include "OWDirector.h"
#include "OWLabelBMFont.h"
#include "OWRenderTexture.h"
#include "OWSprite.h"
#include "OWSpriteFrame.h"
#include "ow_test_screen_checks.h"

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
// corners are in pixels). A sprite of a batch node keeps its quad in the
// batch's space: its drawn part comes from its frame (the trimmed rectangle
// inside the frame's whole size, shifted by the frame's offset).
inline LayoutBox drawnBox(OWNode* layout, OWSprite* sprite) {
    const float k = OWDirector::sharedDirector()->contentScaleFactor();
    if (sprite->usesBatchNode())
        if (OWSpriteFrame* f = sprite->displayedFrame()) {
            const CGSize whole = f->originalSizeInPixels(), drawn = f->rectInPixels().size;
            const float left = (whole.width - drawn.width) / 2 + f->offsetInPixels().x;
            const float bottom = (whole.height - drawn.height) / 2 + f->offsetInPixels().y;
            return layoutBox(layout, sprite, CGPointMake(left / k, bottom / k),
                             CGPointMake((left + drawn.width) / k, (bottom + drawn.height) / k));
        }
    const owV3F_C4B_T2F_Quad& q = sprite->quad();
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

// Pieces of one line read left to right (a title, a number, a slash, a
// total): what each draws lies after the one before it, in the same row,
// with no more than `maxGap` layout pixels between them (a wider gap reads
// as a space: "1/ 5"), and the last ends left of `before` (the next control).
inline void expectOneLine(OWNode* layout, const std::vector<OWSprite*>& pieces, float maxGap, float before,
                          const std::string& what) {
    SCOPED_TRACE(what);
    for (size_t i = 0; i < pieces.size(); ++i) {
        ASSERT_NE(pieces[i], nullptr) << "piece " << i;
        if (i == 0) continue;
        const LayoutBox a = drawnBox(layout, pieces[i - 1]), b = drawnBox(layout, pieces[i]);
        EXPECT_LE(a.x1, b.x0 + 0.5f) << "piece " << i - 1 << " " << a << " runs into piece " << i << " " << b;
        EXPECT_LE(b.x0 - a.x1, maxGap) << "a gap between piece " << i - 1 << " " << a << " and " << i << " " << b;
        EXPECT_LT(std::max(a.y0, b.y0), std::min(a.y1, b.y1)) << "pieces " << i - 1 << " and " << i << " not in a row";
    }
    if (!pieces.empty() && pieces.back()) {
        EXPECT_LE(drawnBox(layout, pieces.back()).x1, before) << "the line runs into what follows it";
    }
}

// Whether a sprite shows the named frame of the cache.
inline bool showsFrame(OWNode* node, const std::string& name) {
    auto* sprite = dynamic_cast<OWSprite*>(node);
    OWSpriteFrame* want = OWSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name);
    OWSpriteFrame* shown = sprite ? sprite->displayedFrame() : nullptr;
    return want && shown && CGRectEqualToRect(want->rect(), shown->rect());
}

// The stage's picture counter in the top row (children of its batch node:
// the title 67, shown on tablets, this picture 61, the slash 63, the total
// 62) reads "<title> current/total" as one line left of the carrots' board
// (60), inside the window, apart from the level's number and in another
// colour than it.
inline void expectPictureCounter(OWNode* layout, OWNode* batch, int current, int total, const std::string& title) {
    SCOPED_TRACE("counter " + title + " " + std::to_string(current) + "/" + std::to_string(total));
    ASSERT_NE(batch, nullptr);
    OWNode* titleNode = batch->getChildByTag(67);
    ASSERT_NE(titleNode, nullptr);
    EXPECT_TRUE(showsFrame(titleNode, title));
    EXPECT_TRUE(showsFrame(batch->getChildByTag(61), "LevelStageDigital" + std::to_string(current) + ".png"));
    EXPECT_TRUE(showsFrame(batch->getChildByTag(62), "LevelStageDigital" + std::to_string(total) + ".png"));
    std::vector<OWSprite*> line;
    if (titleNode->visible()) line.push_back(dynamic_cast<OWSprite*>(titleNode));
    for (int tag : {61, 63, 62}) line.push_back(dynamic_cast<OWSprite*>(batch->getChildByTag(tag)));
    auto* board = dynamic_cast<OWSprite*>(batch->getChildByTag(60));
    ASSERT_NE(board, nullptr);
    // Up to 10 pixels after the title, 4 between the numbers and the slash.
    expectOneLine(layout, line, titleNode->visible() ? 10 : 4, drawnBox(layout, board).x0, "the counter");
    if (titleNode->visible()) {
        std::vector<OWSprite*> numbers(line.begin() + 1, line.end());
        expectOneLine(layout, numbers, 4, drawnBox(layout, board).x0, "its numbers");
    }
    // The level's number before it (69) stands well apart from the counter
    // and in another colour: "Level 1  1/5" never reads as "Level 11/5".
    if (auto* level = dynamic_cast<OWSprite*>(batch->getChildByTag(69)); level && line.front()) {
        const float gap = drawnBox(layout, line.front()).x0 - drawnBox(layout, level).x1;
        EXPECT_GE(gap, titleNode->visible() ? 16.0f : 24.0f) << "between the level's number and the counter";
        for (int tag : {61, 63, 62}) {
            auto* piece = dynamic_cast<OWSprite*>(batch->getChildByTag(tag));
            if (piece) {
                EXPECT_FALSE(piece->color() == level->color()) << "piece " << tag << " in the level number's colour";
            }
        }
    }
    const LayoutBox window = windowBox(layout);
    for (OWSprite* p : line) {
        if (p) {
            EXPECT_TRUE(window.holds(drawnBox(layout, p))) << drawnBox(layout, p) << " in " << window;
        }
    }
}

// The time bar's walking bug stands on the bar's right end. In the stage's
// batch node the bar's front (52) is shortened from its right as the time
// goes and the bug (55) walks with it: the bug's middle lies 0 to 3 layout
// pixels right of the front's end (the bar starts 2 pixels short of the
// bug's place). With `pixels`, the end is also read from the drawn window:
// the last texel the front changes along its row (drawn with and without
// it, the bug hidden), which must lie within 4 layout pixels of the bug's
// middle.
inline void expectBugOnTheBarsEnd(OWNode* layout, OWNode* batch, bool pixels, const std::string& when) {
    SCOPED_TRACE("the bug on the bar's end " + when);
    ASSERT_NE(batch, nullptr);
    OWNode* front = batch->getChildByTag(52);
    OWNode* bug = batch->getChildByTag(55);
    ASSERT_TRUE(front && bug);
    const LayoutBox bar = contentBox(layout, front);
    const float middle = contentBox(layout, bug).centre().x;
    EXPECT_GE(middle - bar.x1, -0.01f) << "the bug at " << middle << ", the bar's end at " << bar.x1;
    EXPECT_LE(middle - bar.x1, 3.0f) << "the bug at " << middle << ", the bar's end at " << bar.x1;
    if (!pixels) return;
    const bool shown = bug->visible();
    bug->setVisible(false);
    const CGPoint a = front->convertToWorldSpace(CGPointMake(0, 0));
    const CGPoint b = front->convertToWorldSpace(CGPointMake(front->contentSize().width, front->contentSize().height));
    // The whole row the bar lies in, past its end on both sides.
    const float y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    const float width = OWDirector::sharedDirector()->winSize().width;
    const owtest::Ink fill = owtest::inkOf({front}, CGRectMake(0, y0, width, y1 - y0));
    bug->setVisible(shown);
    ASSERT_FALSE(fill.empty()) << "no bar drawn";
    const CGPoint end = layout->convertToNodeSpace(
        CGPointMake(fill.bounds.origin.x + fill.bounds.size.width, fill.bounds.origin.y + fill.bounds.size.height / 2));
    const float endPixels = end.x * OWDirector::sharedDirector()->contentScaleFactor();
    EXPECT_NEAR(middle, endPixels, 4.0f) << "the bug's middle against the end of the drawn fill";
}

// The three share buttons of a stage end (menus tagged 174, 175, 176 on the
// stage layer): their middles at (840, 713), (906 or 923 on phones, 713) and
// (973 or 1007 on phones, 713), 1.0 times on tablets and 1.3 on phones.
inline void expectShareRowAtItsPlaces(OWNode* layout, bool tablet, const std::string& where) {
    SCOPED_TRACE(where);
    const float tabletX[3] = {840, 906, 973}, phoneX[3] = {840, 923, 1007};
    for (int i = 0; i < 3; ++i) {
        OWNode* menu = layout->getChildByTag(174 + i);
        ASSERT_TRUE(menu && menu->children() && menu->children()->count() == 1u) << "share button " << 174 + i;
        auto* item = dynamic_cast<OWNode*>(menu->children()->objectAtIndex(0));
        const CGSize s = item->contentSize();
        const CGPoint m = layoutPixels(layout, item, CGPointMake(s.width / 2, s.height / 2));
        EXPECT_NEAR(m.x, tablet ? tabletX[i] : phoneX[i], 0.5f) << 174 + i;
        EXPECT_NEAR(m.y, 713, 0.5f) << 174 + i;
        EXPECT_FLOAT_EQ(item->scale(), tablet ? 1.0f : 1.3f) << 174 + i;
    }
}

// What a frame's picture draws (its trimmed part) when `node` shows the
// whole frame over its content box, in window points: a sprite showing a
// frame, or a button drawing its picture in its own place.
inline CGRect drawnWindowRect(OWNode* node) {
    OWSprite* sprite = dynamic_cast<OWSprite*>(node);
    if (auto* item = dynamic_cast<DGMenuItemScale*>(node)) sprite = dynamic_cast<OWSprite*>(item->normalImage());
    OWSpriteFrame* f = sprite ? sprite->displayedFrame() : nullptr;
    const CGSize size = node->contentSize();
    float x0 = 0, y0 = 0, x1 = size.width, y1 = size.height;
    if (f) {
        const float k = OWDirector::sharedDirector()->contentScaleFactor();
        const CGSize whole = f->originalSizeInPixels(), drawn = f->rectInPixels().size;
        x0 = ((whole.width - drawn.width) / 2 + f->offsetInPixels().x) / k;
        y0 = ((whole.height - drawn.height) / 2 + f->offsetInPixels().y) / k;
        x1 = x0 + drawn.width / k;
        y1 = y0 + drawn.height / k;
    }
    const CGPoint p = node->convertToWorldSpace(CGPointMake(x0, y0)), q = node->convertToWorldSpace(CGPointMake(x1, y1));
    return CGRectMake(std::min(p.x, q.x), std::min(p.y, q.y), std::fabs(q.x - p.x), std::fabs(q.y - p.y));
}

// The one item of a menu tagged `tag` on `parent`.
inline DGMenuItemScale* menuItemTagged(OWNode* parent, int tag) {
    OWNode* menu = parent ? parent->getChildByTag(tag) : nullptr;
    if (!menu || !menu->children() || menu->children()->count() == 0) return nullptr;
    return dynamic_cast<DGMenuItemScale*>(menu->children()->objectAtIndex(0));
}

}  // namespace dgtest
