/*
 * Actions that take their whole effect when started and are done at once: isDone is always true,
 * and a step only sends update(1), which does nothing, so every effect lives in startWithTarget.
 * Node actions change visibility or position only when the target is an OWNode. The callback kinds
 * keep a callback target and a selector stored in one plain member-pointer form, which each kind
 * bit_casts back to its own signature. The block kinds hold std::function objects. Each kind calls
 * the base start before acting, so the action's target is in place first.
 */
#include "OWActionInstant.h"

#include <cstdio>
#include <cstring>

#include "OWNode.h"

// ------------------------------------------------------------ OWActionInstant

OWActionInstant* OWActionInstant::action() { return owAutorelease(new OWActionInstant); }

// The caller owns the object that copy returns; action() and reverse() autorelease theirs instead.
OWActionInstant* OWActionInstant::copy() const { return new OWActionInstant; }

bool OWActionInstant::isDone() const { return true; }

// Whatever dt is, one step completes the action with fraction 1.
void OWActionInstant::step(owSeconds) { update(1); }

void OWActionInstant::update(owSeconds) {}

// Autoreleasing balances the new object that copy hands back, so the caller receives it like any
// other factory result.
OWFiniteTimeAction* OWActionInstant::reverse() const { return owAutorelease(copy()); }

// -------------------------------------------------------------- node actions

OWShow* OWShow::action() { return owAutorelease(new OWShow); }
OWShow* OWShow::copy() const { return new OWShow; }
void OWShow::startWithTarget(OWObject* target) {
    OWActionInstant::startWithTarget(target);
    // dynamic_cast leaves targets that are not nodes untouched.
    if (auto* node = dynamic_cast<OWNode*>(target)) node->setVisible(true);
}
// Returns a new OWHide rather than a copy, so the reverse undoes the show.
OWFiniteTimeAction* OWShow::reverse() const { return OWHide::action(); }

OWHide* OWHide::action() { return owAutorelease(new OWHide); }
OWHide* OWHide::copy() const { return new OWHide; }
void OWHide::startWithTarget(OWObject* target) {
    OWActionInstant::startWithTarget(target);
    if (auto* node = dynamic_cast<OWNode*>(target)) node->setVisible(false);
}
OWFiniteTimeAction* OWHide::reverse() const { return OWShow::action(); }

OWToggleVisibility* OWToggleVisibility::action() { return owAutorelease(new OWToggleVisibility); }
OWToggleVisibility* OWToggleVisibility::copy() const { return new OWToggleVisibility; }
void OWToggleVisibility::startWithTarget(OWObject* target) {
    OWActionInstant::startWithTarget(target);
    // Visibility is read at start, so each run flips whatever state the node has then; running it
    // twice restores the first state.
    if (auto* node = dynamic_cast<OWNode*>(target)) node->setVisible(!node->visible());
}

OWPlace* OWPlace::actionWithPosition(CGPoint position) {
    return owMake(new OWPlace, [&](OWPlace* a) { return a->initWithPosition(position); });
}
bool OWPlace::initWithPosition(CGPoint position) {
    // Any position is accepted, so this init never fails.
    position_ = position;
    return true;
}
OWPlace* OWPlace::copy() const {
    auto* a = new OWPlace;
    a->initWithPosition(position_);
    return a;
}
void OWPlace::startWithTarget(OWObject* target) {
    OWActionInstant::startWithTarget(target);
    if (auto* node = dynamic_cast<OWNode*>(target)) node->setPosition(position_);
}

// ----------------------------------------------------------------- OWCallFunc

OWCallFunc* OWCallFunc::actionWithTarget(OWObject* target, OWSelectorCallFunc selector) {
    return owMake(new OWCallFunc, [&](OWCallFunc* a) { return a->initWithTarget(target, selector); });
}

bool OWCallFunc::initWithTarget(OWObject* target, OWSelectorCallFunc selector) {
    // Either may be null; execute checks both before calling, so such an action does nothing.
    targetCallback_ = target;
    selector_ = selector;
    return true;
}

OWCallFunc* OWCallFunc::copy() const {
    auto* a = new OWCallFunc;
    a->initWithTarget(targetCallback_, selector_);
    return a;
}

std::string OWCallFunc::description() const {
    // A selector has no name here: show the bits of the member pointer.
    unsigned long long bits = 0;
    // Copies at most sizeof bits bytes of the member pointer; a smaller member pointer leaves the
    // rest of bits at 0.
    std::memcpy(&bits, &selector_, sizeof bits < sizeof selector_ ? sizeof bits : sizeof selector_);
    char buf[512];
    // snprintf cuts the text at the 512-byte buffer rather than writing past it.
    std::snprintf(buf, sizeof buf, "<%s = %p | Tag = %i | target = %s | selector = 0x%llx>", className().c_str(),
                  static_cast<const void*>(this), tag_,
                  targetCallback_ ? targetCallback_->className().c_str() : "(null)", bits);
    return buf;
}

void OWCallFunc::startWithTarget(OWObject* target) {
    OWActionInstant::startWithTarget(target);
    // The callback runs inside the start, after the base start has set the target.
    execute();
}

void OWCallFunc::execute() {
    // The call goes to the callback target, not to the object the action was started on.
    if (targetCallback_ && selector_) (targetCallback_.get()->*selector_)();
}

// ---------------------------------------------------------------- OWCallFuncN

OWCallFuncN* OWCallFuncN::actionWithTarget(OWObject* target, OWSelectorCallFuncN selector) {
    return owMake(new OWCallFuncN, [&](OWCallFuncN* a) { return a->initWithTarget(target, selector); });
}

bool OWCallFuncN::initWithTarget(OWObject* target, OWSelectorCallFuncN selector) {
    // The selector is stored in the plain form; execute and copy bit_cast it back to the node
    // signature.
    return OWCallFunc::initWithTarget(target, std::bit_cast<OWSelectorCallFunc>(selector));
}

OWCallFuncN* OWCallFuncN::copy() const {
    auto* a = new OWCallFuncN;
    a->initWithTarget(targetCallback_, std::bit_cast<OWSelectorCallFuncN>(selector_));
    return a;
}

void OWCallFuncN::execute() {
    // Passes target_, the object the action was started on, as the node argument.
    if (targetCallback_ && selector_) (targetCallback_.get()->*std::bit_cast<OWSelectorCallFuncN>(selector_))(target_);
}

// --------------------------------------------------------------- OWCallFuncND

OWCallFuncND* OWCallFuncND::actionWithTarget(OWObject* target, OWSelectorCallFuncND selector, void* data) {
    return owMake(new OWCallFuncND, [&](OWCallFuncND* a) { return a->initWithTarget(target, selector, data); });
}

bool OWCallFuncND::initWithTarget(OWObject* target, OWSelectorCallFuncND selector, void* data) {
    // Calls OWCallFunc's init directly, because OWCallFuncN's init takes a selector of another
    // signature; its result is not checked since that init accepts anything.
    OWCallFunc::initWithTarget(target, std::bit_cast<OWSelectorCallFunc>(selector));
    data_ = data;
    return true;
}

OWCallFuncND* OWCallFuncND::copy() const {
    auto* a = new OWCallFuncND;
    // callbackMethod turns the stored selector back into the ND signature, so the copy is built
    // from the same form it was given.
    a->initWithTarget(targetCallback_, callbackMethod(), data_);
    return a;
}

void OWCallFuncND::execute() {
    // data_ is passed on as stored; the action neither reads nor frees it.
    if (targetCallback_ && selector_) (targetCallback_.get()->*callbackMethod())(target_, data_);
}

// ---------------------------------------------------------------- OWCallFuncO

OWCallFuncO* OWCallFuncO::actionWithTarget(OWObject* target, OWSelectorCallFuncO selector, OWObject* object) {
    return owMake(new OWCallFuncO, [&](OWCallFuncO* a) { return a->initWithTarget(target, selector, object); });
}

bool OWCallFuncO::initWithTarget(OWObject* target, OWSelectorCallFuncO selector, OWObject* object) {
    OWCallFunc::initWithTarget(target, std::bit_cast<OWSelectorCallFunc>(selector));
    object_ = object;
    return true;
}

OWCallFuncO* OWCallFuncO::copy() const {
    auto* a = new OWCallFuncO;
    a->initWithTarget(targetCallback_, std::bit_cast<OWSelectorCallFuncO>(selector_), object_);
    return a;
}

void OWCallFuncO::execute() {
    if (targetCallback_ && selector_) (targetCallback_.get()->*std::bit_cast<OWSelectorCallFuncO>(selector_))(object_);
}

// ---------------------------------------------------------------- OWCallBlock

OWCallBlock* OWCallBlock::actionWithBlock(Block block) {
    return owMake(new OWCallBlock, [&](OWCallBlock* a) { return a->initWithBlock(std::move(block)); });
}

bool OWCallBlock::initWithBlock(Block block) {
    // An empty block is accepted; execute then does nothing.
    block_ = std::move(block);
    return true;
}

OWCallBlock* OWCallBlock::copy() const {
    auto* a = new OWCallBlock;
    // The std::function is copied, so the copy calls the same callable with copies of its
    // captures.
    a->initWithBlock(block_);
    return a;
}

void OWCallBlock::startWithTarget(OWObject* target) {
    OWActionInstant::startWithTarget(target);
    execute();
}

void OWCallBlock::execute() {
    if (block_) block_();
}

// --------------------------------------------------------------- OWCallBlockN

OWCallBlockN* OWCallBlockN::actionWithBlock(Block block) {
    return owMake(new OWCallBlockN, [&](OWCallBlockN* a) { return a->initWithBlock(std::move(block)); });
}

bool OWCallBlockN::initWithBlock(Block block) {
    block_ = std::move(block);
    return true;
}

OWCallBlockN* OWCallBlockN::copy() const {
    auto* a = new OWCallBlockN;
    a->initWithBlock(block_);
    return a;
}

void OWCallBlockN::startWithTarget(OWObject* target) {
    OWActionInstant::startWithTarget(target);
    execute();
}

void OWCallBlockN::execute() {
    // target_ is read here, after the base start set it, so the block sees the object of the
    // current run.
    if (block_) block_(dynamic_cast<OWNode*>(target_));
}
