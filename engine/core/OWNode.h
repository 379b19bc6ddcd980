// The element of the scene graph.
//
// A node keeps its geometry in points (what callers use) and in pixels (points
// times owContentScaleFactor; what transforms and GL use): position, anchor
// point, content size, scale, rotation, skew and depth. It keeps a z order
// among its siblings, a tag, a visibility flag, a user pointer, its children
// sorted by z (equal z in insertion order), a link to its parent (not
// retained), an optional grid and an optional camera.
//
// A node does not run its actions and timers itself: it hands them to the
// shared action manager and scheduler with itself as the target, registered
// paused while the node is not running. onEnter resumes them (children first,
// then the node); onExit pauses them (the node first, then its children);
// cleanup removes them.
//
// Subclasses that override one addChild() overload must bring the others in
// with `using OWNode::addChild;`.
#pragma once

#include <cstdint>
#include <string>

#include "CGGeometry.h"
#include "OWArray.h"
#include "OWCamera.h"
#include "OWObject.h"
#include "owGL.h"
#include "owTypes.h"

class OWAction;
class OWNode;
class UITouch;

// What a node needs of the grid of a running grid effect. The grids of the
// rendering library derive from it; a node draws through its grid while the
// grid is active.
class OWNodeGrid : public OWObject {
public:
    virtual bool active() const = 0;
    virtual void setActive(bool active) = 0;
    virtual owGridSize gridSize() const = 0;
    // Redirects drawing into the grid.
    virtual void beforeDraw() = 0;
    // Draws what was captured, deformed by the grid, for `target`.
    virtual void afterDraw(OWNode* target) = 0;
    // A new grid of the same class and size (the class's gridWithSize:), autoreleased.
    virtual OWNodeGrid* freshGridOfSameSize() const = 0;
};

// The column-major 4x4 GL matrix of an affine transform.
void owAffineToGLMatrix(const CGAffineTransform& t, GLfloat m[16]);

class OWNode : public OWObject {
public:
    // A new, autoreleased node.
    static OWNode* node();

    OWNode() = default;
    ~OWNode() override;
    // The defaults; answers true. Subclasses chain to it.
    virtual bool init();
    // "<OWNode = 0x... | Tag = -1>"
    std::string description() const override;

    // ---- Drawing traversal ----
    // Draws the node and its subtree: layout step, transform, children below
    // z 0, the node's own draw(), the other children.
    virtual void visit();
    // Arranges the children after the geometry changed; nothing here.
    virtual void layoutChildren() {}
    // The layout step: runs layoutChildren (and renews an active grid) once
    // after the node was made, after each geometry change and after
    // setNeedsLayout. Asking for a transform or a conversion in between (a
    // bounding box, convertToWorldSpace, a descendant's world transform) does
    // not use the step up: the layout has its own mark, apart from the
    // transform caches' marks.
    virtual void layout();
    // Sets the transform marks and the layout mark, so that the next visit
    // runs the layout step.
    virtual void setNeedsLayout();
    // Draws the node's own content; nothing here.
    virtual void draw() {}
    // Optional drawing hooks around the node and its subtree (empty here).
    // afterDraw is always sent a null argument.
    virtual void beforeDraw() {}
    virtual void afterDraw(OWNode* unused) { (void)unused; }
    // Multiplies the current GL matrix by this node's transform (then depth
    // and camera).
    virtual void transform();
    // Applies the transforms of all ancestors, root first.
    void transformAncestors();

    // ---- Geometry ----
    CGPoint position() const { return position_; }
    virtual void setPosition(CGPoint position);
    CGPoint positionInPixels() const { return positionInPixels_; }
    virtual void setPositionInPixels(CGPoint position);
    CGPoint anchorPoint() const { return anchorPoint_; }
    virtual void setAnchorPoint(CGPoint anchor);
    CGPoint anchorPointInPixels() const { return anchorPointInPixels_; }
    CGSize contentSize() const { return contentSize_; }
    virtual void setContentSize(CGSize size);
    CGSize contentSizeInPixels() const { return contentSizeInPixels_; }
    virtual void setContentSizeInPixels(CGSize size);
    float rotation() const { return rotation_; }
    virtual void setRotation(float degrees);
    float scaleX() const { return scaleX_; }
    virtual void setScaleX(float s);
    float scaleY() const { return scaleY_; }
    virtual void setScaleY(float s);
    // scaleX().
    float scale() const { return scaleX_; }
    virtual void setScale(float s);
    float skewX() const { return skewX_; }
    virtual void setSkewX(float degrees);
    float skewY() const { return skewY_; }
    virtual void setSkewY(float degrees);
    bool isRelativeAnchorPoint() const { return isRelativeAnchorPoint_; }
    virtual void setIsRelativeAnchorPoint(bool relative);
    // Depth in points (stored in pixels). Does not mark the transform.
    float vertexZ() const;
    virtual void setVertexZ(float z);
    bool visible() const { return visible_; }
    virtual void setVisible(bool visible) { visible_ = visible; }
    int32_t zOrder() const { return zOrder_; }
    int32_t tag() const { return tag_; }
    void setTag(int32_t tag) { tag_ = tag; }
    void* userData() const { return userData_; }
    void setUserData(void* data) { userData_ = data; }
    OWNode* parent() const { return parent_; }
    virtual void setParent(OWNode* parent) { parent_ = parent; }
    bool isRunning() const { return isRunning_; }
    OWNodeGrid* grid() const { return grid_.get(); }
    // Retains the new grid, releases the old one.
    void setGrid(OWNodeGrid* grid) { grid_ = grid; }
    // The node's camera, made on the first request.
    OWCamera* camera();

    // The parent-space rectangle that holds the transformed content.
    CGRect boundingBox();
    CGRect boundingBoxInPixels();

    // ---- Children ----
    // The child array (sorted by z), nullptr until the first child is added.
    OWArray* children() const { return children_.get(); }
    // The first child with this tag, or nullptr.
    OWNode* getChildByTag(int32_t tag) const;
    // Adds a child at z with a tag. The child must not be null and must have no
    // parent (ow::Exception otherwise). A running node sends the child onEnter
    // and onEnterTransitionDidFinish.
    virtual void addChild(OWNode* child, int32_t z, int32_t tag);
    // With the child's own tag.
    void addChild(OWNode* child, int32_t z);
    // With the child's own z and tag.
    void addChild(OWNode* child);
    void removeFromParentAndCleanup(bool cleanup);
    // Ignores null and nodes that are not children of this node.
    virtual void removeChild(OWNode* child, bool cleanup);
    void removeChildByTag(int32_t tag, bool cleanup);
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    // Moves a child to a new z; it goes after the siblings that already have
    // that z. The child must be a child of this node (ow::Exception otherwise).
    virtual void reorderChild(OWNode* child, int32_t z);

    // ---- Lifecycle ----
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExit();
    // Removes the actions and timers of the node, then of its children.
    virtual void cleanup();

    // ---- Actions (through the shared action manager) ----
    OWAction* runAction(OWAction* action);
    void stopAllActions();
    void stopAction(OWAction* action);
    void stopActionByTag(int32_t tag);
    OWAction* getActionByTag(int32_t tag);
    unsigned numberOfRunningActions();

    // ---- Scheduling (through the shared scheduler) ----
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int32_t priority);
    void unscheduleUpdate();
    void schedule(OWSelector selector);
    void schedule(OWSelector selector, owSeconds interval);
    // Ignores a null selector.
    void unschedule(OWSelector selector);
    // Removes the node's timers and its update.
    void unscheduleAllSelectors();
    void resumeSchedulerAndActions();
    void pauseSchedulerAndActions();

    // ---- Transforms (pixels) and conversions (points) ----
    virtual CGAffineTransform nodeToParentTransform();
    CGAffineTransform parentToNodeTransform();
    CGAffineTransform nodeToWorldTransform();
    CGAffineTransform worldToNodeTransform();
    CGPoint convertToNodeSpace(CGPoint worldPoint);
    CGPoint convertToWorldSpace(CGPoint nodePoint);
    // Node-space points measured from the anchor point.
    CGPoint convertToNodeSpaceAR(CGPoint worldPoint);
    CGPoint convertToWorldSpaceAR(CGPoint nodePoint);
    // The node-space point in the window's coordinates (points, origin top
    // left), through the director.
    CGPoint convertToWindowSpace(CGPoint nodePoint);
    // A touch's location in its view, turned into GL points by the director,
    // in node space (AR: measured from the anchor point). A null touch counts
    // as one at the view's origin.
    CGPoint convertTouchToNodeSpace(const UITouch* touch);
    CGPoint convertTouchToNodeSpaceAR(const UITouch* touch);

protected:
    // Stores the z order; only the parent calls it while inserting.
    void _setZOrder(int32_t z) { zOrder_ = z; }
    // Inserts by z: before the first child with a greater z, else last.
    void insertChild(OWNode* child, int32_t z);
    void detachChild(OWNode* child, bool doCleanup);
    void childrenAlloc();
    // Every geometry change rebuilds the cached transforms and asks for the
    // layout step.
    void markTransformDirty() { isTransformDirty_ = isInverseDirty_ = isTransformGLDirty_ = needsLayout_ = true; }
    // anchorPointInPixels_ from the anchor and the content size in pixels.
    void updateAnchorPointInPixels();

    float rotation_ = 0;
    float scaleX_ = 1;
    float scaleY_ = 1;
    CGPoint position_;
    CGPoint positionInPixels_;
    float skewX_ = 0;
    float skewY_ = 0;
    bool visible_ = true;
    CGPoint anchorPointInPixels_;
    CGPoint anchorPoint_;
    bool isRelativeAnchorPoint_ = true;
    CGSize contentSize_;
    CGSize contentSizeInPixels_;
    CGAffineTransform transform_;
    CGAffineTransform inverse_;
    GLfloat transformGL_[16] = {};
    float vertexZ_ = 0;
    OWRef<OWCamera> camera_;
    OWRef<OWNodeGrid> grid_;
    int32_t zOrder_ = 0;
    OWRef<OWArray> children_;
    OWNode* parent_ = nullptr;  // not retained
    int32_t tag_ = -1;
    void* userData_ = nullptr;
    bool isRunning_ = false;
    bool isTransformDirty_ : 1 = true;
    bool isInverseDirty_ : 1 = true;
    bool isTransformGLDirty_ : 1 = true;
    // Set with the transform marks; cleared only by the layout step.
    bool needsLayout_ : 1 = true;
};
