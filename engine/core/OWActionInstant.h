// Instant actions: their whole effect happens when they start. The action
// manager starts an action when it is added, so running an instant action
// takes effect inside that call; inside a sequence it happens when the
// sequence reaches it.
#pragma once

#include <bit>
#include <functional>

#include "OWAction.h"

class OWNode;

class OWActionInstant : public OWFiniteTimeAction {
public:
    static OWActionInstant* action();

    OWActionInstant* copy() const override;
    bool isDone() const override;
    // Sends update(1); update does nothing.
    void step(owSeconds dt) override;
    void update(owSeconds t) override;
    // A copy of the action, autoreleased, unless the kind has a reverse of its own.
    OWFiniteTimeAction* reverse() const override;
};

// The node actions below act on OWNode targets; on any other target they do nothing.

// Makes the target visible. Reverse: OWHide.
class OWShow : public OWActionInstant {
public:
    static OWShow* action();
    OWShow* copy() const override;
    void startWithTarget(OWObject* target) override;
    OWFiniteTimeAction* reverse() const override;
};

// Makes the target invisible. Reverse: OWShow.
class OWHide : public OWActionInstant {
public:
    static OWHide* action();
    OWHide* copy() const override;
    void startWithTarget(OWObject* target) override;
    OWFiniteTimeAction* reverse() const override;
};

// Turns the target's visibility over. Reverse: a copy (toggles again).
class OWToggleVisibility : public OWActionInstant {
public:
    static OWToggleVisibility* action();
    OWToggleVisibility* copy() const override;
    void startWithTarget(OWObject* target) override;
};

// Puts the target at a position (points). Reverse: a copy.
class OWPlace : public OWActionInstant {
public:
    static OWPlace* actionWithPosition(CGPoint position);
    bool initWithPosition(CGPoint position);
    OWPlace* copy() const override;
    void startWithTarget(OWObject* target) override;
    CGPoint position() const { return position_; }

private:
    CGPoint position_;
};

// Sends a selector without an argument to its callback target, which it retains.
// A missing target or selector does nothing.
class OWCallFunc : public OWActionInstant {
public:
    static OWCallFunc* actionWithTarget(OWObject* target, OWSelectorCallFunc selector);
    bool initWithTarget(OWObject* target, OWSelectorCallFunc selector);

    OWCallFunc* copy() const override;
    std::string description() const override;
    // The base start, then execute().
    void startWithTarget(OWObject* target) override;
    virtual void execute();

    OWObject* targetCallback() const { return targetCallback_.get(); }
    void setTargetCallback(OWObject* target) { targetCallback_ = target; }

protected:
    OWRef<OWObject> targetCallback_;
    // Every kind keeps its selector here in the plain form; each casts it back
    // to its own signature when it calls it.
    OWSelectorCallFunc selector_ = nullptr;
};

// Sends a selector to its callback target with the node the action runs on.
class OWCallFuncN : public OWCallFunc {
public:
    static OWCallFuncN* actionWithTarget(OWObject* target, OWSelectorCallFuncN selector);
    bool initWithTarget(OWObject* target, OWSelectorCallFuncN selector);

    OWCallFuncN* copy() const override;
    void execute() override;
};

// Calls the callback with the node the action runs on and an untyped pointer,
// which the action passes through and never owns.
class OWCallFuncND : public OWCallFuncN {
public:
    static OWCallFuncND* actionWithTarget(OWObject* target, OWSelectorCallFuncND selector, void* data);
    bool initWithTarget(OWObject* target, OWSelectorCallFuncND selector, void* data);

    OWCallFuncND* copy() const override;
    void execute() override;

    OWSelectorCallFuncND callbackMethod() const { return std::bit_cast<OWSelectorCallFuncND>(selector_); }
    void* data() const { return data_; }

private:
    void* data_ = nullptr;  // not owned
};

// Sends a selector to its callback target with an object it retains.
class OWCallFuncO : public OWCallFunc {
public:
    static OWCallFuncO* actionWithTarget(OWObject* target, OWSelectorCallFuncO selector, OWObject* object);
    bool initWithTarget(OWObject* target, OWSelectorCallFuncO selector, OWObject* object);

    OWCallFuncO* copy() const override;
    void execute() override;

    OWObject* object() const { return object_.get(); }
    void setObject(OWObject* object) { object_ = object; }

private:
    OWRef<OWObject> object_;
};

// Calls a block without arguments.
class OWCallBlock : public OWActionInstant {
public:
    using Block = std::function<void()>;
    static OWCallBlock* actionWithBlock(Block block);
    bool initWithBlock(Block block);

    OWCallBlock* copy() const override;
    void startWithTarget(OWObject* target) override;
    virtual void execute();

private:
    Block block_;
};

// Calls a block with the node the action runs on (nullptr when the target is
// not a node).
class OWCallBlockN : public OWActionInstant {
public:
    using Block = std::function<void(OWNode*)>;
    static OWCallBlockN* actionWithBlock(Block block);
    bool initWithBlock(Block block);

    OWCallBlockN* copy() const override;
    void startWithTarget(OWObject* target) override;
    virtual void execute();

private:
    Block block_;
};
