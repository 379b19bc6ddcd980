// A node's rectangle in window points (GL, y up), from its four corners: what
// layout tests compare (inside the window, apart from each other).
// Header only.
#pragma once

#include <algorithm>

#include "OWNode.h"

namespace owtest {

inline CGRect worldRect(OWNode* n) {
    const CGSize s = n->contentSize();
    const CGPoint c[4] = {n->convertToWorldSpace(CGPointZero), n->convertToWorldSpace(CGPointMake(s.width, 0)),
                          n->convertToWorldSpace(CGPointMake(0, s.height)),
                          n->convertToWorldSpace(CGPointMake(s.width, s.height))};
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const CGPoint& p : c) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace owtest
