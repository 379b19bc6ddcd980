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

    // Called once the scene has the screen and the memory to itself: when it
    // enters without a transition, at the midpoint of a fade that replaced
    // the scene before it (which has then gone, its textures with it), and
    // at the end of any other transition. A scene that loads much starts
    // those loads here, so two screens' textures never stand together.
    virtual void onPreviousSceneGone() {}
    // Whether the scene has what it shows on coming in; a fade keeps its
    // colour at its midpoint while this is false, for a few seconds at most.
    virtual bool isReadyToShow() const { return true; }

    std::string className() const override { return "OWScene"; }
};
