// The two ways an object takes touches from the touch dispatcher.
//
// A standard delegate receives whole sets of touches, phase by phase.
// A targeted delegate receives one touch at a time: it claims a touch by
// answering true to owTouchBegan, then gets the rest of that touch's life.
//
// A delegate registered with the dispatcher must also be an OWObject: the
// dispatcher's handler retains it.
#pragma once

#include "UITouch.h"

// Touch types, in the order the dispatcher indexes its callbacks.
enum {
    kOWTouchBegan = 0,
    kOWTouchMoved = 1,
    kOWTouchEnded = 2,
    kOWTouchCancelled = 3,
    kOWTouchMax = 4,
};

// The bit of each touch type in a handler's enabled callbacks.
enum {
    kOWTouchSelectorBeganBit = 1 << 0,
    kOWTouchSelectorMovedBit = 1 << 1,
    kOWTouchSelectorEndedBit = 1 << 2,
    kOWTouchSelectorCancelledBit = 1 << 3,
    kOWTouchSelectorAllBits = kOWTouchSelectorBeganBit | kOWTouchSelectorMovedBit | kOWTouchSelectorEndedBit |
                              kOWTouchSelectorCancelledBit,
};

class OWTargetedTouchDelegate {
public:
    virtual ~OWTargetedTouchDelegate() = default;

    // Answers true to claim the touch; only a claimed touch's later phases arrive.
    virtual bool owTouchBegan(UITouch* touch, UIEvent* event) = 0;
    virtual void owTouchMoved(UITouch* touch, UIEvent* event) { (void)touch; (void)event; }
    virtual void owTouchEnded(UITouch* touch, UIEvent* event) { (void)touch; (void)event; }
    virtual void owTouchCancelled(UITouch* touch, UIEvent* event) { (void)touch; (void)event; }

    // Which of the callbacks above the delegate answers (kOWTouchSelector...Bit).
    // Every callback has an empty default, so all of them unless a class narrows it.
    virtual int owTargetedTouchCallbacks() const { return kOWTouchSelectorAllBits; }
};

class OWStandardTouchDelegate {
public:
    virtual ~OWStandardTouchDelegate() = default;

    virtual void owTouchesBegan(const UITouchSet& touches, UIEvent* event) { (void)touches; (void)event; }
    virtual void owTouchesMoved(const UITouchSet& touches, UIEvent* event) { (void)touches; (void)event; }
    virtual void owTouchesEnded(const UITouchSet& touches, UIEvent* event) { (void)touches; (void)event; }
    virtual void owTouchesCancelled(const UITouchSet& touches, UIEvent* event) { (void)touches; (void)event; }

    // Which of the callbacks above the delegate answers (kOWTouchSelector...Bit).
    virtual int owStandardTouchCallbacks() const { return kOWTouchSelectorAllBits; }
};
