// A screen's root node: the node the director runs. It covers the window,
// its position is its bottom-left corner and its anchor is the centre.
#pragma once

#include "OWNode.h"

class OWScene : public OWNode {
public:
    static OWScene* node() {
        return owMake(new OWScene, [](OWScene* s) { return s->init(); });
    }

    // The node's defaults, no relative anchor point, anchor (0.5, 0.5) and the
    // director's window size (swapped for landscape orientations).
    bool init() override;
    // Takes the size of the GL view's frame and asks each direct child to lay out again.
    void setNeedsLayout() override;

    std::string className() const override { return "OWScene"; }
};
