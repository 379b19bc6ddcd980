/*
 * Implements the scene-graph node: geometry kept in both points and pixels, a child array ordered
 * by z, lifecycle callbacks that cascade down the tree, actions and timers forwarded to the shared
 * action manager and scheduler, and the affine and GL transforms used for drawing. Every geometry
 * setter updates both unit forms through owContentScaleFactor and marks the transform dirty;
 * nodeToParentTransform rebuilds the cached matrix only then, transform() turns it into a GL
 * matrix, and visit() draws the children with negative z, then the node, then the remaining
 * children. addChild sorts a child in by z and runs its enter callbacks when the parent is already
 * running; removal runs onExit and, if asked, cleanup before the parent link is cleared. The
 * lifecycle loops hold the array and each child, so a callback may change the tree.
 */
#include "OWNode.h"

#include <cmath>
#include <cstdio>

#include "OWActionManager.h"
#include "OWCamera.h"
#include "OWDirector.h"
#include "OWScheduler.h"
#include "UITouch.h"

namespace {

constexpr float kDegToRad = 0.017453292f;

CGPoint toPixels(CGPoint p) {
    // At scale 1 the point is returned untouched; at scale 2, (10, 5) points becomes (20, 10)
    // pixels.
    return owContentScaleFactor == 1.0f ? p : CGPoint{p.x * owContentScaleFactor, p.y * owContentScaleFactor};
}
CGPoint toPoints(CGPoint p) {
    return owContentScaleFactor == 1.0f ? p : CGPoint{p.x / owContentScaleFactor, p.y / owContentScaleFactor};
}
CGSize toPixels(CGSize s) {
    return owContentScaleFactor == 1.0f ? s : CGSize{s.width * owContentScaleFactor, s.height * owContentScaleFactor};
}
CGSize toPoints(CGSize s) {
    return owContentScaleFactor == 1.0f ? s : CGSize{s.width / owContentScaleFactor, s.height / owContentScaleFactor};
}

// Holds a child for the length of a callback that may remove it from its parent.
using Hold = OWRef<OWNode>;

}  // namespace

// Column-major 4x4 with an identity z axis: a and b fill the first column, c and d the second, and
// tx, ty the translation slots; a translation of (3, 4) gives m[12] = 3 and m[13] = 4.
void owAffineToGLMatrix(const CGAffineTransform& t, GLfloat m[16]) {
    m[2] = m[3] = m[6] = m[7] = m[8] = m[9] = m[11] = m[14] = 0;
    m[10] = m[15] = 1;
    m[0] = t.a;
    m[1] = t.b;
    m[4] = t.c;
    m[5] = t.d;
    m[12] = t.tx;
    m[13] = t.ty;
}

// ---- Creation ----

OWNode* OWNode::node() {
    return owMake(new OWNode, [](OWNode* n) { return n->init(); });
}

bool OWNode::init() { return true; }

OWNode::~OWNode() {
    camera_ = nullptr;
    grid_ = nullptr;
    if (children_) {
        // Children that other owners keep alive lose their link, so they never point to this freed
        // node.
        for (OWNode* child : owEach<OWNode>(children_.get())) child->parent_ = nullptr;
    }
    children_ = nullptr;
}

std::string OWNode::description() const {
    char buf[64];
    // snprintf truncates rather than overruns the 64-byte buffer.
    std::snprintf(buf, sizeof buf, " = %p | Tag = %i>", static_cast<const void*>(this), tag_);
    return "<" + className() + buf;
}

// ---- Geometry ----

void OWNode::setPosition(CGPoint position) {
    position_ = position;
    // No equality check here, unlike the size and anchor setters, so every call dirties the
    // transform.
    positionInPixels_ = toPixels(position);
    markTransformDirty();
}

void OWNode::setPositionInPixels(CGPoint position) {
    positionInPixels_ = position;
    position_ = toPoints(position);
    markTransformDirty();
}

void OWNode::updateAnchorPointInPixels() {
    // Size in pixels times the anchor fraction: 100 x 40 pixels at (0.5, 0.5) gives (50, 20).
    anchorPointInPixels_ = CGPoint{contentSizeInPixels_.width * anchorPoint_.x, contentSizeInPixels_.height * anchorPoint_.y};
}

void OWNode::setAnchorPoint(CGPoint anchor) {
    // An equal anchor returns early and leaves the cached transform valid.
    if (anchor == anchorPoint_) return;
    anchorPoint_ = anchor;
    updateAnchorPointInPixels();
    markTransformDirty();
}

void OWNode::setContentSize(CGSize size) {
    if (size == contentSize_) return;
    contentSize_ = size;
    // Both unit forms stay in step; at scale 2, 50 x 30 points is stored as 100 x 60 pixels.
    contentSizeInPixels_ = toPixels(size);
    updateAnchorPointInPixels();
    markTransformDirty();
}

void OWNode::setContentSizeInPixels(CGSize size) {
    if (size == contentSizeInPixels_) return;
    contentSizeInPixels_ = size;
    contentSize_ = toPoints(size);
    updateAnchorPointInPixels();
    markTransformDirty();
}

void OWNode::setRotation(float degrees) { rotation_ = degrees; markTransformDirty(); }
void OWNode::setScaleX(float s) { scaleX_ = s; markTransformDirty(); }
void OWNode::setScaleY(float s) { scaleY_ = s; markTransformDirty(); }
void OWNode::setScale(float s) { scaleX_ = scaleY_ = s; markTransformDirty(); }
void OWNode::setSkewX(float degrees) { skewX_ = degrees; markTransformDirty(); }
void OWNode::setSkewY(float degrees) { skewY_ = degrees; markTransformDirty(); }
void OWNode::setIsRelativeAnchorPoint(bool relative) { isRelativeAnchorPoint_ = relative; markTransformDirty(); }

float OWNode::vertexZ() const { return owContentScaleFactor == 1.0f ? vertexZ_ : vertexZ_ / owContentScaleFactor; }
// vertexZ_ is held in pixels, like the other drawing values, so the getter divides back into
// points.
void OWNode::setVertexZ(float z) { vertexZ_ = owContentScaleFactor == 1.0f ? z : z * owContentScaleFactor; }

OWCamera* OWNode::camera() {
    // Created on first request only; a node never asked for its camera has none, and transform()
    // then skips the camera step.
    if (!camera_) camera_ = OWRef<OWCamera>::adopt(new OWCamera);
    return camera_.get();
}

CGRect OWNode::boundingBoxInPixels() {
    // The rectangle from the node origin, in pixels, mapped into parent space; boundingBox below
    // converts it to points.
    CGRect rect{{0, 0}, contentSizeInPixels_};
    return CGRectApplyAffineTransform(rect, nodeToParentTransform());
}

CGRect OWNode::boundingBox() {
    CGRect r = boundingBoxInPixels();
    return CGRect{toPoints(r.origin), toPoints(r.size)};
}

// ---- Children ----

void OWNode::childrenAlloc() { children_ = OWRef<OWArray>::adopt(new OWArray(4)); }

OWNode* OWNode::getChildByTag(int32_t tag) const {
    if (!children_) return nullptr;
    // Children are in z order, so with duplicate tags the lowest-z match wins.
    for (OWNode* child : owEach<OWNode>(children_.get()))
        if (child->tag_ == tag) return child;
    return nullptr;
}

void OWNode::addChild(OWNode* child, int32_t z, int32_t tag) {
    OWAssert(child != nullptr, "Argument must be non-nil");
    OWAssert(child->parent_ == nullptr, "child already added. It can't be added again");
    // A node inside its own subtree would make the traversal endless.
    for (const OWNode* p = this; p; p = p->parent_) OWAssert(p != child, "A node can't be added below itself");
    if (!children_) childrenAlloc();
    insertChild(child, z);
    child->tag_ = tag;
    child->setParent(this);
    if (isRunning_) {
        // Held because the child's onEnter may remove it from this node and drop its last owner.
        Hold hold(child);
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

void OWNode::addChild(OWNode* child, int32_t z) {
    OWAssert(child != nullptr, "Argument must be non-nil");
    // Keeps the child's existing tag; the overload below also keeps its z.
    addChild(child, z, child->tag_);
}

void OWNode::addChild(OWNode* child) {
    OWAssert(child != nullptr, "Argument must be non-nil");
    addChild(child, child->zOrder_, child->tag_);
}

void OWNode::removeFromParentAndCleanup(bool cleanup) {
    if (parent_) parent_->removeChild(this, cleanup);
}

void OWNode::removeChild(OWNode* child, bool cleanup) {
    // A child on its way out (its parent link already cleared) is left alone.
    if (!child || child->parent_ != this || !children_ || !children_->containsObject(child)) return;
    detachChild(child, cleanup);
}

void OWNode::removeChildByTag(int32_t tag, bool cleanup) {
    if (OWNode* child = getChildByTag(tag)) removeChild(child, cleanup);
}

void OWNode::removeAllChildrenWithCleanup(bool cleanup) {
    if (!children_) return;
    // Keep the array itself alive: a child's onExit may drop this node's last owner.
    OWRef<OWArray> children = children_;
    // The callbacks may remove or add children of this node. Walk a copy, skip
    // children that went meanwhile, and walk again for any that came, so that
    // every child leaves with its exit, cleanup and parent link done.
    for (bool again = true; again;) {
        again = false;
        // Each pass works on a copy, so callbacks that change the array do not disturb the walk.
        OWRef<OWArray> snapshot = OWRef<OWArray>::adopt(children->copy());
        for (OWNode* child : owEach<OWNode>(snapshot.get())) {
            // Processed children already have no parent, so a pass finds work only for children
            // added by callbacks; the loop ends after a pass that finds none.
            if (child->parent_ != this) continue;
            again = true;
            if (isRunning_) child->onExit();
            if (cleanup) child->cleanup();
            child->setParent(nullptr);
        }
    }
    // The array is emptied once, after every callback has run.
    children->removeAllObjects();
}

void OWNode::detachChild(OWNode* child, bool doCleanup) {
    // The hold keeps the child alive through its callbacks and removeObject, which may drop the
    // array's reference.
    Hold hold(child);
    if (isRunning_) child->onExit();
    if (doCleanup) child->cleanup();
    child->setParent(nullptr);
    children_->removeObject(child);
}

void OWNode::insertChild(OWNode* child, int32_t z) {
    OWArray* a = children_.get();
    auto* last = static_cast<OWNode*>(a->lastObject());
    // Appending is the fast path; a child of equal z goes after the existing ones. Otherwise it
    // goes before the first greater z: zs [-1, 0, 2] with z 0 gives [-1, 0, 0, 2].
    if (!last || last->zOrder_ <= z) {
        a->addObject(child);
    } else {
        uint32_t index = 0;
        for (OWNode* n : owEach<OWNode>(a)) {
            if (n->zOrder_ > z) break;
            ++index;
        }
        a->insertObject(child, index);
    }
    child->_setZOrder(z);
}

void OWNode::reorderChild(OWNode* child, int32_t z) {
    OWAssert(child != nullptr, "Child must be non-nil");
    OWAssert(children_ && children_->containsObject(child), "Child doesn't belong to this node");
    Hold hold(child);
    // Removed first so insertChild can place it at its new z.
    children_->removeObject(child);
    insertChild(child, z);
}

// ---- Lifecycle ----
// The children loops re-read the count at every step and hold each child for
// its callback, so that a callback may add or remove nodes without harm.

void OWNode::onEnter() {
    if (children_) {
        OWRef<OWArray> children = children_;
        // The count is re-read each step, so children added by a callback are entered as well.
        for (uint32_t i = 0; i < children->count(); ++i) Hold(static_cast<OWNode*>(children->data->arr[i]))->onEnter();
    }
    // Children enter before this node resumes and is marked running.
    resumeSchedulerAndActions();
    isRunning_ = true;
}

void OWNode::onEnterTransitionDidFinish() {
    if (!children_) return;
    OWRef<OWArray> children = children_;
    for (uint32_t i = 0; i < children->count(); ++i)
        Hold(static_cast<OWNode*>(children->data->arr[i]))->onEnterTransitionDidFinish();
}

void OWNode::onExit() {
    // This node pauses and stops running before its children exit, the reverse of onEnter.
    pauseSchedulerAndActions();
    isRunning_ = false;
    if (!children_) return;
    OWRef<OWArray> children = children_;
    for (uint32_t i = 0; i < children->count(); ++i) Hold(static_cast<OWNode*>(children->data->arr[i]))->onExit();
}

void OWNode::cleanup() {
    stopAllActions();
    unscheduleAllSelectors();
    if (!children_) return;
    OWRef<OWArray> children = children_;
    for (uint32_t i = 0; i < children->count(); ++i) Hold(static_cast<OWNode*>(children->data->arr[i]))->cleanup();
}

// ---- Actions ----

OWAction* OWNode::runAction(OWAction* action) {
    OWAssert(action != nullptr, "Argument must be non-nil");
    // A node not running gets its action paused; onEnter resumes it.
    OWActionManager::sharedManager()->addAction(action, this, !isRunning_);
    return action;
}

void OWNode::stopAllActions() { OWActionManager::sharedManager()->removeAllActionsFromTarget(this); }
void OWNode::stopAction(OWAction* action) { OWActionManager::sharedManager()->removeAction(action); }
void OWNode::stopActionByTag(int32_t tag) { OWActionManager::sharedManager()->removeActionByTag(tag, this); }
OWAction* OWNode::getActionByTag(int32_t tag) { return OWActionManager::sharedManager()->getActionByTag(tag, this); }
unsigned OWNode::numberOfRunningActions() { return OWActionManager::sharedManager()->numberOfRunningActionsInTarget(this); }

// ---- Scheduling ----

void OWNode::scheduleUpdate() { scheduleUpdateWithPriority(0); }

void OWNode::scheduleUpdateWithPriority(int32_t priority) {
    // Scheduled paused while not running, as runAction does.
    OWScheduler::sharedScheduler()->scheduleUpdateForTarget(this, priority, !isRunning_);
}

void OWNode::unscheduleUpdate() { OWScheduler::sharedScheduler()->unscheduleUpdateForTarget(this); }

void OWNode::schedule(OWSelector selector) { schedule(selector, 0); }

void OWNode::schedule(OWSelector selector, owSeconds interval) {
    OWAssert(selector != nullptr, "Argument must be non-nil");
    OWAssert(interval >= 0, "Argument must be positive");
    OWScheduler::sharedScheduler()->scheduleSelector(selector, this, interval, !isRunning_);
}

void OWNode::unschedule(OWSelector selector) {
    if (!selector) return;
    OWScheduler::sharedScheduler()->unscheduleSelector(selector, this);
}

void OWNode::unscheduleAllSelectors() { OWScheduler::sharedScheduler()->unscheduleAllSelectorsForTarget(this); }

void OWNode::resumeSchedulerAndActions() {
    OWScheduler::sharedScheduler()->resumeTarget(this);
    OWActionManager::sharedManager()->resumeTarget(this);
}

void OWNode::pauseSchedulerAndActions() {
    OWScheduler::sharedScheduler()->pauseTarget(this);
    OWActionManager::sharedManager()->pauseTarget(this);
}

// ---- Transforms ----

CGAffineTransform OWNode::nodeToParentTransform() {
    if (isTransformDirty_) {
        const CGPoint H = anchorPointInPixels_;
        const bool hasAnchor = !(H == CGPointZero);
        // Each step acts on the point before what was built so far:
        // p' = R(K(S(p - H))) + P (+ H when the anchor is not relative).
        CGAffineTransform t = CGAffineTransformIdentity;
        // Traced for position (10, 0), anchor (5, 5), relative anchor, scale 2:
        // T(10,0)·S(2)·T(-5,-5) sends the anchor (5, 5) to (0, 0), then to (10, 0), so the anchor
        // sits on the position. Without a relative anchor the extra T(H) puts the node origin on
        // the position instead.
        if (!isRelativeAnchorPoint_ && hasAnchor) t = CGAffineTransformTranslate(t, H.x, H.y);
        if (!(positionInPixels_ == CGPointZero)) t = CGAffineTransformTranslate(t, positionInPixels_.x, positionInPixels_.y);
        // Negated so that positive degrees turn clockwise in the y-up space.
        if (rotation_ != 0) t = CGAffineTransformRotate(t, -rotation_ * kDegToRad);
        if (skewX_ != 0 || skewY_ != 0) {
            // The shear matrix has b = tan(skewY) and c = tan(skewX).
            CGAffineTransform skew = CGAffineTransformMake(1, tanf(skewY_ * kDegToRad), tanf(skewX_ * kDegToRad), 1, 0, 0);
            t = CGAffineTransformConcat(skew, t);
        }
        if (scaleX_ != 1 || scaleY_ != 1) t = CGAffineTransformScale(t, scaleX_, scaleY_);
        if (hasAnchor) t = CGAffineTransformTranslate(t, -H.x, -H.y);
        transform_ = t;
        isTransformDirty_ = false;
    }
    return transform_;
}

CGAffineTransform OWNode::parentToNodeTransform() {
    if (isInverseDirty_) {
        // The inverse has its own cache and flag, separate from the forward transform.
        inverse_ = CGAffineTransformInvert(nodeToParentTransform());
        isInverseDirty_ = false;
    }
    return inverse_;
}

CGAffineTransform OWNode::nodeToWorldTransform() {
    CGAffineTransform t = nodeToParentTransform();
    // The node's own transform comes first, then each ancestor's up to the root; the result is not
    // cached, so it costs a walk per call.
    for (OWNode* p = parent_; p; p = p->parent_) t = CGAffineTransformConcat(t, p->nodeToParentTransform());
    return t;
}

CGAffineTransform OWNode::worldToNodeTransform() { return CGAffineTransformInvert(nodeToWorldTransform()); }

CGPoint OWNode::convertToNodeSpace(CGPoint worldPoint) {
    if (owContentScaleFactor == 1.0f) return CGPointApplyAffineTransform(worldPoint, worldToNodeTransform());
    // The transforms work in pixels, so the point goes in as pixels and comes back as points.
    return toPoints(CGPointApplyAffineTransform(toPixels(worldPoint), worldToNodeTransform()));
}

CGPoint OWNode::convertToWorldSpace(CGPoint nodePoint) {
    if (owContentScaleFactor == 1.0f) return CGPointApplyAffineTransform(nodePoint, nodeToWorldTransform());
    return toPoints(CGPointApplyAffineTransform(toPixels(nodePoint), nodeToWorldTransform()));
}

CGPoint OWNode::convertToNodeSpaceAR(CGPoint worldPoint) {
    CGPoint p = convertToNodeSpace(worldPoint);
    // The anchor offset, in points, is taken off, giving coordinates relative to the anchor
    // instead of the corner.
    CGPoint anchor = toPoints(anchorPointInPixels_);
    return CGPoint{p.x - anchor.x, p.y - anchor.y};
}

CGPoint OWNode::convertToWorldSpaceAR(CGPoint nodePoint) {
    CGPoint anchor = toPoints(anchorPointInPixels_);
    return convertToWorldSpace(CGPoint{nodePoint.x + anchor.x, nodePoint.y + anchor.y});
}

CGPoint OWNode::convertToWindowSpace(CGPoint nodePoint) {
    return OWDirector::sharedDirector()->convertToUI(convertToWorldSpace(nodePoint));
}

namespace {
CGPoint touchInGL(const UITouch* touch) {
    // A null touch counts as the view's origin.
    CGPoint inView = touch ? touch->locationInView(touch->view()) : CGPointZero;
    return OWDirector::sharedDirector()->convertToGL(inView);
}
}  // namespace

CGPoint OWNode::convertTouchToNodeSpace(const UITouch* touch) { return convertToNodeSpace(touchInGL(touch)); }

CGPoint OWNode::convertTouchToNodeSpaceAR(const UITouch* touch) { return convertToNodeSpaceAR(touchInGL(touch)); }

// ---- Drawing ----

void OWNode::transform() {
    if (isTransformGLDirty_) {
        // The GL matrix has its own dirty flag, so the conversion runs only after a change.
        owAffineToGLMatrix(nodeToParentTransform(), transformGL_);
        isTransformGLDirty_ = false;
    }
    glMultMatrixf(transformGL_);
    // vertexZ_ is already in pixels, matching the GL units here.
    if (vertexZ_ != 0) glTranslatef(0, 0, vertexZ_);
    // While the grid is active the camera is not applied here; otherwise the camera is placed
    // about the anchor by translating there and back.
    if (camera_ && !(grid_ && grid_->active())) {
        const CGPoint H = anchorPointInPixels_;
        if (!(H == CGPointZero)) {
            glTranslatef(H.x, H.y, 0);
            camera_->locate();
            glTranslatef(-H.x, -H.y, 0);
        } else {
            camera_->locate();
        }
    }
}

void OWNode::transformAncestors() {
    if (!parent_) return;
    // Recursion applies the root first, then each level down to the parent, rebuilding the full
    // ancestor matrix after the grid's beforeDraw.
    parent_->transformAncestors();
    parent_->transform();
}

void OWNode::setNeedsLayout() { markTransformDirty(); }

void OWNode::layout() {
    if (!needsLayout_) return;
    layoutChildren();
    if (grid_ && grid_->active()) {
        // An active grid is swapped for a fresh one of the same size and switched on; a null
        // result simply leaves no grid.
        OWNodeGrid* fresh = grid_->freshGridOfSameSize();
        setGrid(fresh);
        if (fresh) fresh->setActive(true);
    }
    // Cleared after the step: a node that moves itself while arranging its
    // children is not laid out again at every frame.
    needsLayout_ = false;
}

void OWNode::visit() {
    if (!visible_) return;
    layout();
    glPushMatrix();
    if (grid_ && grid_->active()) {
        grid_->beforeDraw();
        transformAncestors();
    }
    transform();
    beforeDraw();
    if (children_) {
        OWRef<OWArray> children = children_;
        uint32_t i = 0;
        for (; i < children->count(); ++i) {
            auto* child = static_cast<OWNode*>(children->data->arr[i]);
            // The children are sorted by z, so the first z of 0 or more ends the pass, and the
            // node draws between the two groups.
            if (child->zOrder_ >= 0) break;
            Hold(child)->visit();
        }
        draw();
        for (; i < children->count(); ++i) Hold(static_cast<OWNode*>(children->data->arr[i]))->visit();
    } else {
        draw();
    }
    afterDraw(nullptr);
    if (grid_ && grid_->active()) grid_->afterDraw(this);
    // Matches the push above, so this node's transforms never leak to its siblings.
    glPopMatrix();
}
