/*
 * Keeps the view tree's links consistent. A parent holds its subviews through OWRef, while a child
 * and a hosting window point back without a reference. A top-level view that draws into a desktop
 * window of its own gets an OWWindow, made on first use, to hold it.
 */
#include "UIView.h"

#include <algorithm>

#include "OWApplication.h"

// Clears the back-pointers held by subviews and by the hosting window, so none of them still point
// at this view.
UIView::~UIView() {
    OWApplication::sharedApplication()->viewWillGo(this);
    for (const OWRef<UIView>& v : subviews_) v->superview_ = nullptr;
    if (hostWindow_) hostWindow_->hostedView_ = nullptr;
}

void UIView::setFrameAndBounds(CGRect frame) {
    frame_ = frame;
    bounds_.size = frame.size;
}

// The centre is kept: frame (0, 0, 100, 50) with bounds of 40 x 20 becomes frame (30, 15, 40, 20).
void UIView::setBounds(CGRect bounds) {
    const CGFloat cx = frame_.origin.x + frame_.size.width / 2;
    const CGFloat cy = frame_.origin.y + frame_.size.height / 2;
    bounds_ = bounds;
    frame_ = CGRectMake(cx - bounds.size.width / 2, cy - bounds.size.height / 2, bounds.size.width, bounds.size.height);
}

bool UIView::isDescendantOfView(const UIView* view) const {
    for (const UIView* v = this; v; v = v->superview_)
        if (v == view) return true;
    return false;
}

void UIView::addSubview(UIView* view) {
    // The test is true when `view` is this view or one of its ancestors; adding either would make
    // a cycle.
    if (!view || isDescendantOfView(view)) return;
    // Holds the view while removeFromSuperview drops the old parent's reference.
    OWRef<UIView> keep(view);
    view->removeFromSuperview();
    subviews_.push_back(keep);
    view->superview_ = this;
}

void UIView::removeFromSuperview() {
    UIView* parent = superview_;
    if (!parent) return;
    OWRef<UIView> keep(this);  // the superview may hold the last reference
    superview_ = nullptr;
    auto& list = parent->subviews_;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const OWRef<UIView>& v) { return v.get() == this; }),
               list.end());
}

OWWindow* UIView::window() const {
    const UIView* root = this;
    while (root->superview_) root = root->superview_;
    if (root->isWindow()) return static_cast<OWWindow*>(const_cast<UIView*>(root));
    // A root that is neither a window nor drawing into a window of its own has no window.
    if (root->windowID() == 0) return nullptr;
    auto* top = const_cast<UIView*>(root);
    if (!top->hostWindow_) {
        top->hostWindow_ = OWRef<OWWindow>::adopt(new OWWindow);
        top->hostWindow_->initWithFrame(root->frame_);
        top->hostWindow_->hostedView_ = top;
    }
    return top->hostWindow_.get();
}
