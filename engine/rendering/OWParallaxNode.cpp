/*
 * Keeps a list of ratio and offset entries beside the node's children and, on each visit, moves
 * every listed child from the node's summed position. The list and the child list must change
 * together, so adding and removing go through both. The plain three-argument addChild only prints
 * a message and adds nothing.
 */
#include "OWParallaxNode.h"

#include <cstdio>

CGPointObject* CGPointObject::pointWithCGPoint(CGPoint ratio, CGPoint offset) {
    return owMake(new CGPointObject, [&](CGPointObject* p) { return p->initWithCGPoint(ratio, offset); });
}

bool CGPointObject::initWithCGPoint(CGPoint ratio, CGPoint offset) {
    ratio_ = ratio;
    offset_ = offset;
    return true;
}

OWParallaxNode* OWParallaxNode::node() {
    return owMake(new OWParallaxNode, [](OWParallaxNode* n) { return n->init(); });
}

bool OWParallaxNode::init() {
    if (!OWNode::init()) return false;
    // The list starts with room for 5 entries. lastPosition_ starts at (-100, -100), so the first
    // visit moves the children unless the node's absolute position is exactly that point.
    parallaxArray_ = OWRef<OWArray>::adopt(new OWArray(5));
    lastPosition_ = CGPointMake(-100, -100);
    return true;
}

void OWParallaxNode::addChild(OWNode*, int32_t, int32_t) {
    std::fprintf(stderr, "OWParallaxNode: add children with a ratio and an offset\n");
}

void OWParallaxNode::addChild(OWNode* child, int32_t z, CGPoint ratio, CGPoint offset) {
    if (!child) return;
    CGPointObject* entry = CGPointObject::pointWithCGPoint(ratio, offset);
    entry->setChild(child);
    parallaxArray_->addObject(entry);
    const CGPoint p = position();
    child->setPosition(CGPointMake(offset.x + ratio.x * p.x, offset.y + ratio.y * p.y));
    OWNode::addChild(child, z, child->tag());
}

void OWParallaxNode::removeChild(OWNode* child, bool cleanup) {
    // Only the first entry for this child is dropped. The child is removed from the node whether
    // or not an entry was found.
    for (CGPointObject* entry : owEach<CGPointObject>(parallaxArray_.get()))
        if (entry->child() == child) {
            parallaxArray_->removeObject(entry);
            break;
        }
    OWNode::removeChild(child, cleanup);
}

void OWParallaxNode::removeAllChildrenWithCleanup(bool cleanup) {
    parallaxArray_->removeAllObjects();
    OWNode::removeAllChildrenWithCleanup(cleanup);
}

CGPoint OWParallaxNode::absolutePosition() const {
    CGPoint p = position();
    // Only positions are summed, so the scale, rotation and anchor of ancestors play no part.
    for (const OWNode* n = parent(); n; n = n->parent()) p = CGPointMake(p.x + n->position().x, p.y + n->position().y);
    return p;
}

void OWParallaxNode::visit() {
    const CGPoint p = absolutePosition();
    if (p.x != lastPosition_.x || p.y != lastPosition_.y) {
        // Subtracting p cancels the node's own translation. With p.x = 200 and ratio.x = 0.5 the
        // child sits at -100 + offset.x, so its world x is 100 + offset.x, half the node's travel.
        for (CGPointObject* entry : owEach<CGPointObject>(parallaxArray_.get()))
            entry->child()->setPosition(CGPointMake(p.x * entry->ratio().x - p.x + entry->offset().x,
                                                    p.y * entry->ratio().y - p.y + entry->offset().y));
        lastPosition_ = p;
    }
    OWNode::visit();
}
