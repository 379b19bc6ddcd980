// A node whose children move at their own rates: each child is held at
// offset + ratio x (the node's absolute position), so children with small
// ratios seem far away.
#pragma once

#include <string>

#include "OWNode.h"

// A child's ratio and offset (the child is not retained here).
class CGPointObject : public OWObject {
public:
    static CGPointObject* pointWithCGPoint(CGPoint ratio, CGPoint offset);
    bool initWithCGPoint(CGPoint ratio, CGPoint offset);
    std::string className() const override { return "CGPointObject"; }

    CGPoint ratio() const { return ratio_; }
    void setRatio(CGPoint r) { ratio_ = r; }
    CGPoint offset() const { return offset_; }
    void setOffset(CGPoint o) { offset_ = o; }
    OWNode* child() const { return child_; }
    void setChild(OWNode* c) { child_ = c; }

private:
    CGPoint ratio_;
    CGPoint offset_;
    OWNode* child_ = nullptr;
};

class OWParallaxNode : public OWNode {
public:
    static OWParallaxNode* node();
    bool init() override;
    std::string className() const override { return "OWParallaxNode"; }

    // Children join only with a ratio and an offset.
    using OWNode::addChild;
    void addChild(OWNode* child, int32_t z, int32_t tag) override;
    void addChild(OWNode* child, int32_t z, CGPoint ratio, CGPoint offset);
    void removeChild(OWNode* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void visit() override;

    // This node's position plus every ancestor's.
    CGPoint absolutePosition() const;
    OWArray* parallaxArray() const { return parallaxArray_.get(); }
    void setParallaxArray(OWArray* a) { parallaxArray_ = a; }

private:
    OWRef<OWArray> parallaxArray_;
    CGPoint lastPosition_;
};
