// Touches as the device platform hands them to the GL view. On a desktop the
// mouse is one finger; SDL finger events are real multi-touch. A touch keeps
// its identity (the same object) from touch-down to touch-up.
#pragma once

#include <vector>

#include "CGGeometry.h"
#include "OWObject.h"

class UIView;

enum class UITouchPhase { Began, Moved, Stationary, Ended, Cancelled };

class UITouch : public OWObject {
public:
    // Location in the view's coordinates, in points, origin at the top-left.
    CGPoint locationInView(const UIView* view = nullptr) const { (void)view; return location_; }
    CGPoint previousLocationInView(const UIView* view = nullptr) const { (void)view; return previousLocation_; }
    UITouchPhase phase() const { return phase_; }
    unsigned tapCount() const { return tapCount_; }
    double timestamp() const { return timestamp_; }
    UIView* view() const { return view_; }

    // Written by the platform layer as events arrive.
    void setLocation(CGPoint p) { previousLocation_ = moved_ ? location_ : p; location_ = p; moved_ = true; }
    void setPhase(UITouchPhase p) { phase_ = p; }
    void setTapCount(unsigned n) { tapCount_ = n; }
    void setTimestamp(double t) { timestamp_ = t; }
    void setView(UIView* v) { view_ = v; }

private:
    CGPoint location_;
    CGPoint previousLocation_;
    UITouchPhase phase_ = UITouchPhase::Began;
    unsigned tapCount_ = 1;
    double timestamp_ = 0;
    UIView* view_ = nullptr;  // not retained
    bool moved_ = false;
};

// A set of distinct touches, in the order they were reported.
using UITouchSet = std::vector<UITouch*>;

// The event that carries a set of touches.
class UIEvent : public OWObject {
public:
    double timestamp() const { return timestamp_; }
    void setTimestamp(double t) { timestamp_ = t; }
    const UITouchSet& allTouches() const { return allTouches_; }
    void setAllTouches(UITouchSet t) { allTouches_ = std::move(t); }

private:
    double timestamp_ = 0;
    UITouchSet allTouches_;
};
