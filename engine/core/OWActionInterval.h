// Interval actions: actions that run over a span of time. The base turns the
// frame steps into a time fraction t = min(1, elapsed / duration) handed to
// update(); the first step after every start gives 0 and the step that reaches
// the duration gives exactly 1.
//
// Composites: OWSequence (two actions one after the other), OWSpawn (two at
// the same time), OWRepeat (one action a fixed number of times), OWReverseTime
// (one action backwards) and OWDelayTime (nothing, for its duration).
//
// Each action keeps what it was made with apart from what a start computes,
// so a copy, a reverse or a restart is made from the creation values.
#pragma once

#include <initializer_list>
#include <vector>

#include "OWAction.h"
#include "owTypes.h"

class OWNode;
class OWRGBAProtocol;

class OWActionInterval : public OWFiniteTimeAction {
public:
    // A duration of 0 (either sign) or one that is not a number is stored as
    // the float epsilon, so that elapsed / duration is always defined.
    bool initWithDuration(owSeconds d);

    OWActionInterval* copy() const override;
    bool isDone() const override;
    void step(owSeconds dt) override;
    void startWithTarget(OWObject* target) override;
    owSeconds elapsed() const { return elapsed_; }

protected:
    OWActionInterval() = default;

    owSeconds elapsed_ = 0;
    bool firstTick_ = false;
};

// Two actions one after the other.
class OWSequence : public OWActionInterval {
public:
    // Folds the list into nested two-action sequences: a, b, c gives ((a, b), c).
    // The list ends at its first nullptr (nullptr first: nullptr); a single
    // action is answered itself.
    static OWFiniteTimeAction* actions(std::initializer_list<OWFiniteTimeAction*> list);
    template <class... A>
    static OWFiniteTimeAction* actions(A... list) { return actions({static_cast<OWFiniteTimeAction*>(list)...}); }
    // The same over an array; an empty array answers nullptr.
    static OWFiniteTimeAction* actionsWithArray(const std::vector<OWFiniteTimeAction*>& array);
    static OWSequence* actionOne(OWFiniteTimeAction* one, OWFiniteTimeAction* two);
    // Refuses a missing member.
    bool initOne(OWFiniteTimeAction* one, OWFiniteTimeAction* two);

    OWSequence* copy() const override;
    void startWithTarget(OWObject* target) override;
    void stop() override;
    void update(owSeconds t) override;
    OWSequence* reverse() const override;

    OWFiniteTimeAction* action(int i) const { return (i == 0 || i == 1) ? actions_[i].get() : nullptr; }

protected:
    OWSequence() = default;

    OWRef<OWFiniteTimeAction> actions_[2];
    float split_ = 0;
    int last_ = 0;
};

// One action a fixed number of times, each run restarting the action so that it
// captures its start state afresh.
class OWRepeat : public OWActionInterval {
public:
    static OWRepeat* actionWithAction(OWFiniteTimeAction* action, unsigned times);
    bool initWithAction(OWFiniteTimeAction* action, unsigned times);

    OWRepeat* copy() const override;
    void startWithTarget(OWObject* target) override;
    void stop() override;
    void update(owSeconds t) override;
    bool isDone() const override;
    OWRepeat* reverse() const override;

    OWFiniteTimeAction* innerAction() const { return innerAction_.get(); }
    void setInnerAction(OWFiniteTimeAction* action) { innerAction_ = action; }
    unsigned times() const { return times_; }

protected:
    OWRepeat() = default;

    unsigned times_ = 0;
    unsigned total_ = 0;
    OWRef<OWFiniteTimeAction> innerAction_;
};

// Two actions at the same time; the shorter one is padded with a delay.
class OWSpawn : public OWActionInterval {
public:
    static OWFiniteTimeAction* actions(std::initializer_list<OWFiniteTimeAction*> list);
    template <class... A>
    static OWFiniteTimeAction* actions(A... list) { return actions({static_cast<OWFiniteTimeAction*>(list)...}); }
    static OWFiniteTimeAction* actionsWithArray(const std::vector<OWFiniteTimeAction*>& array);
    static OWSpawn* actionOne(OWFiniteTimeAction* one, OWFiniteTimeAction* two);
    bool initOne(OWFiniteTimeAction* one, OWFiniteTimeAction* two);

    OWSpawn* copy() const override;
    void startWithTarget(OWObject* target) override;
    void stop() override;
    void update(owSeconds t) override;
    OWSpawn* reverse() const override;

    OWFiniteTimeAction* one() const { return one_.get(); }
    OWFiniteTimeAction* two() const { return two_.get(); }

protected:
    OWSpawn() = default;

    OWRef<OWFiniteTimeAction> one_;
    OWRef<OWFiniteTimeAction> two_;
};

// Does nothing for its duration.
class OWDelayTime : public OWActionInterval {
public:
    static OWDelayTime* actionWithDuration(owSeconds d);
    OWDelayTime* copy() const override;
    void update(owSeconds t) override;
    OWDelayTime* reverse() const override;
};

// Runs an action backwards: update(t) drives it with 1 - t.
class OWReverseTime : public OWActionInterval {
public:
    static OWReverseTime* actionWithAction(OWFiniteTimeAction* action);
    bool initWithAction(OWFiniteTimeAction* action);

    OWReverseTime* copy() const override;
    void startWithTarget(OWObject* target) override;
    void stop() override;
    void update(owSeconds t) override;
    // A copy of the action that was reversed (autoreleased).
    OWFiniteTimeAction* reverse() const override;

    OWFiniteTimeAction* other() const { return other_.get(); }

protected:
    OWReverseTime() = default;

    OWRef<OWFiniteTimeAction> other_;
};

// ---------------------------------------------------------------------------
// Actions that change one property of a node over time. Each start captures
// what it needs from the target afresh, so a relative action repeated n times
// goes n times as far and an absolute one restarted at its goal stays there.
// Angles are in degrees, positions and offsets in points. Fades and tints act
// on targets of OWRGBAProtocol; the others on OWNode. Any other target is left
// alone.

// Turns to an absolute angle along the shorter arc.
class OWRotateTo : public OWActionInterval {
public:
    static OWRotateTo* actionWithDuration(owSeconds d, float angle);
    bool initWithDuration(owSeconds d, float angle);
    OWRotateTo* copy() const override;
    void startWithTarget(OWObject* target) override;
    void update(owSeconds t) override;

protected:
    float dstAngle_ = 0;
    float startAngle_ = 0;
    float diffAngle_ = 0;
    OWNode* node_ = nullptr;  // the target as a node, while running
};

// Turns by a relative angle.
class OWRotateBy : public OWActionInterval {
public:
    static OWRotateBy* actionWithDuration(owSeconds d, float angle);
    bool initWithDuration(owSeconds d, float angle);
    OWRotateBy* copy() const override;
    void startWithTarget(OWObject* target) override;
    void update(owSeconds t) override;
    OWRotateBy* reverse() const override;

protected:
    float angle_ = 0;
    float startAngle_ = 0;
    OWNode* node_ = nullptr;
};

// Moves to an absolute position.
class OWMoveTo : public OWActionInterval {
public:
    static OWMoveTo* actionWithDuration(owSeconds d, CGPoint position);
    bool initWithDuration(owSeconds d, CGPoint position);
    OWMoveTo* copy() const override;
    void startWithTarget(OWObject* target) override;
    void update(owSeconds t) override;

protected:
    CGPoint endPosition_;
    CGPoint startPosition_;
    CGPoint delta_;  // of the current run
    OWNode* node_ = nullptr;
};

// Moves by an offset.
class OWMoveBy : public OWMoveTo {
public:
    static OWMoveBy* actionWithDuration(owSeconds d, CGPoint offset);
    bool initWithDuration(owSeconds d, CGPoint offset);
    OWMoveBy* copy() const override;
    void startWithTarget(OWObject* target) override;
    OWMoveBy* reverse() const override;

private:
    CGPoint offset_;  // as made; every start copies it into delta_
};

// Skews to absolute angles. The start angles are reduced modulo 180 (x) and
// 360 (y) and the action takes the shorter way.
class OWSkewTo : public OWActionInterval {
public:
    static OWSkewTo* actionWithDuration(owSeconds d, float skewX, float skewY);
    bool initWithDuration(owSeconds d, float skewX, float skewY);
    OWSkewTo* copy() const override;
    void startWithTarget(OWObject* target) override;
    void update(owSeconds t) override;

protected:
    float skewX_ = 0, skewY_ = 0;  // relative angles (skew-by only)
    float startSkewX_ = 0, startSkewY_ = 0;
    float endSkewX_ = 0, endSkewY_ = 0;
    float deltaX_ = 0, deltaY_ = 0;
    OWNode* node_ = nullptr;
};

// Skews by relative angles.
class OWSkewBy : public OWSkewTo {
public:
    static OWSkewBy* actionWithDuration(owSeconds d, float deltaSkewX, float deltaSkewY);
    bool initWithDuration(owSeconds d, float deltaSkewX, float deltaSkewY);
    OWSkewBy* copy() const override;
    void startWithTarget(OWObject* target) override;
    OWSkewBy* reverse() const override;
};

// Jumps by an offset in a number of arcs of a height (points).
class OWJumpBy : public OWActionInterval {
public:
    static OWJumpBy* actionWithDuration(owSeconds d, CGPoint position, float height, unsigned jumps);
    bool initWithDuration(owSeconds d, CGPoint position, float height, unsigned jumps);
    OWJumpBy* copy() const override;
    void startWithTarget(OWObject* target) override;
    void update(owSeconds t) override;
    OWJumpBy* reverse() const override;

protected:
    CGPoint position_;  // as made: the offset (jump-by) or the destination (jump-to)
    CGPoint startPosition_;
    CGPoint delta_;     // offset of the current run
    float height_ = 0;
    unsigned jumps_ = 0;
    OWNode* node_ = nullptr;
};

// Jumps to a destination.
class OWJumpTo : public OWJumpBy {
public:
    static OWJumpTo* actionWithDuration(owSeconds d, CGPoint position, float height, unsigned jumps);
    OWJumpTo* copy() const override;
    void startWithTarget(OWObject* target) override;
    OWJumpTo* reverse() const override;
};

// Follows a cubic curve given by offsets from the start point.
class OWBezierBy : public OWActionInterval {
public:
    static OWBezierBy* actionWithDuration(owSeconds d, owBezierConfig config);
    bool initWithDuration(owSeconds d, owBezierConfig config);
    OWBezierBy* copy() const override;
    void startWithTarget(OWObject* target) override;
    void update(owSeconds t) override;
    OWBezierBy* reverse() const override;

protected:
    owBezierConfig config_;     // as made
    owBezierConfig runConfig_;  // offsets of the current run
    CGPoint startPosition_;
    OWNode* node_ = nullptr;
};

// Follows a cubic curve given by absolute points.
class OWBezierTo : public OWBezierBy {
public:
    static OWBezierTo* actionWithDuration(owSeconds d, owBezierConfig config);
    OWBezierTo* copy() const override;
    void startWithTarget(OWObject* target) override;
    OWBezierTo* reverse() const override;
};

// Scales to absolute factors.
class OWScaleTo : public OWActionInterval {
public:
    static OWScaleTo* actionWithDuration(owSeconds d, float scale);
    static OWScaleTo* actionWithDuration(owSeconds d, float scaleX, float scaleY);
    bool initWithDuration(owSeconds d, float scale);
    bool initWithDuration(owSeconds d, float scaleX, float scaleY);
    OWScaleTo* copy() const override;
    void startWithTarget(OWObject* target) override;
    void update(owSeconds t) override;

protected:
    float startScaleX_ = 0, startScaleY_ = 0;
    float endScaleX_ = 0, endScaleY_ = 0;
    float deltaX_ = 0, deltaY_ = 0;
    OWNode* node_ = nullptr;
};

// Scales by factors. A zero factor cannot be undone: it has no reverse.
class OWScaleBy : public OWScaleTo {
public:
    static OWScaleBy* actionWithDuration(owSeconds d, float scale);
    static OWScaleBy* actionWithDuration(owSeconds d, float scaleX, float scaleY);
    OWScaleBy* copy() const override;
    void startWithTarget(OWObject* target) override;
    OWScaleBy* reverse() const override;
};

// Hides and shows the target a number of times; the step that ends it leaves
// the visibility as the step before set it. Zero blinks change nothing.
class OWBlink : public OWActionInterval {
public:
    static OWBlink* actionWithDuration(owSeconds d, unsigned blinks);
    bool initWithDuration(owSeconds d, unsigned blinks);
    OWBlink* copy() const override;
    void startWithTarget(OWObject* target) override;
    void update(owSeconds t) override;
    OWBlink* reverse() const override;

protected:
    unsigned times_ = 0;
    OWNode* node_ = nullptr;
};

// Opacity and colour values are computed in float and truncated toward zero;
// values that t outside 0..1 (or a large tint) would push out of 0..255 are
// clamped to it.

// Opacity from 0 to 255.
class OWFadeIn : public OWActionInterval {
public:
    static OWFadeIn* actionWithDuration(owSeconds d);
    OWFadeIn* copy() const override;
    void startWithTarget(OWObject* target) override;
    void update(owSeconds t) override;
    OWActionInterval* reverse() const override;

protected:
    OWRGBAProtocol* rgba_ = nullptr;
};

// Opacity from 255 to 0.
class OWFadeOut : public OWActionInterval {
public:
    static OWFadeOut* actionWithDuration(owSeconds d);
    OWFadeOut* copy() const override;
    void startWithTarget(OWObject* target) override;
    void update(owSeconds t) override;
    OWActionInterval* reverse() const override;

protected:
    OWRGBAProtocol* rgba_ = nullptr;
};

// Opacity from its value at start to a given one.
class OWFadeTo : public OWActionInterval {
public:
    static OWFadeTo* actionWithDuration(owSeconds d, uint8_t opacity);
    bool initWithDuration(owSeconds d, uint8_t opacity);
    OWFadeTo* copy() const override;
    void startWithTarget(OWObject* target) override;
    void update(owSeconds t) override;

protected:
    uint8_t toOpacity_ = 0;
    uint8_t fromOpacity_ = 0;
    OWRGBAProtocol* rgba_ = nullptr;
};

// Colour from its value at start to a given one.
class OWTintTo : public OWActionInterval {
public:
    static OWTintTo* actionWithDuration(owSeconds d, uint8_t red, uint8_t green, uint8_t blue);
    bool initWithDuration(owSeconds d, uint8_t red, uint8_t green, uint8_t blue);
    OWTintTo* copy() const override;
    void startWithTarget(OWObject* target) override;
    void update(owSeconds t) override;

protected:
    owColor3B to_;
    owColor3B from_;
    OWRGBAProtocol* rgba_ = nullptr;
};

// Colour changed by signed amounts per channel.
class OWTintBy : public OWActionInterval {
public:
    static OWTintBy* actionWithDuration(owSeconds d, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue);
    bool initWithDuration(owSeconds d, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue);
    OWTintBy* copy() const override;
    void startWithTarget(OWObject* target) override;
    void update(owSeconds t) override;
    OWTintBy* reverse() const override;

protected:
    int16_t deltaR_ = 0, deltaG_ = 0, deltaB_ = 0;
    int16_t fromR_ = 0, fromG_ = 0, fromB_ = 0;
    OWRGBAProtocol* rgba_ = nullptr;
};
