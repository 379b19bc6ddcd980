// The object model shared by the engine, the audio engine and the game.
//
// OWObject is the root of every engine and game object: an intrusive
// reference count (retain / release / autorelease / retainCount) and a
// virtual destructor. A new object starts with a count of 1, owned by whoever
// made it; class operations that make objects (node(), spriteWithFile(), ...)
// hand them back autoreleased, so the caller owns nothing unless it retains.
//
// OWRef<T> is the handle for retained fields; plain pointers stand for links
// that are not retained (parent, an action's target, a delegate).
#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

// Time in seconds: frame steps, durations, intervals and action fractions.
using owSeconds = float;

class OWObject {
public:
    OWObject() = default;
    OWObject(const OWObject&) = delete;
    OWObject& operator=(const OWObject&) = delete;
    virtual ~OWObject();

    // Adds one owner. Answers the receiver so that `field = obj->retain()` reads naturally.
    OWObject* retain();
    // Drops one owner; the object is destroyed when the last one goes.
    void release();
    // Hands one owner to the innermost autorelease pool of the calling thread.
    OWObject* autorelease();
    unsigned retainCount() const { return retainCount_.load(std::memory_order_acquire); }
    // Adds one owner unless the last one has already gone (the object is
    // being destroyed): for callers that reach an object through a raw
    // pointer another thread may be releasing.
    bool retainIfAlive();

    // The class name, for descriptions ("OWNode", "OWSprite", ...).
    virtual std::string className() const;
    // "<ClassName = 0x...>" unless a class says more.
    virtual std::string description() const;

    // The per-frame callback of scheduled update targets, and the step of an
    // action's time fraction: one virtual entry, as both are sent the same way.
    virtual void update(owSeconds) {}

private:
    std::atomic<unsigned> retainCount_{1};
};

// Typed helpers so that call sites keep their static types.
template <class T> inline T* owRetain(T* o) { if (o) o->retain(); return o; }
template <class T> inline void owRelease(T* o) { if (o) o->release(); }
template <class T> inline T* owAutorelease(T* o) { if (o) o->autorelease(); return o; }

// The usual "alloc, init, autorelease" of a class operation: answers the
// object autoreleased, or nullptr (and the object released) when init failed.
template <class T, class Init>
inline T* owMake(T* fresh, Init&& init) {
    if (!std::forward<Init>(init)(fresh)) { fresh->release(); return nullptr; }
    fresh->autorelease();
    return fresh;
}

// A retaining handle. Copying retains, destruction releases.
template <class T>
class OWRef {
public:
    OWRef() = default;
    OWRef(std::nullptr_t) {}
    OWRef(T* p) : p_(p) { if (p_) p_->retain(); }
    OWRef(const OWRef& o) : p_(o.p_) { if (p_) p_->retain(); }
    OWRef(OWRef&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    OWRef(const OWRef<U>& o) : p_(o.get()) { if (p_) p_->retain(); }
    ~OWRef() { if (p_) p_->release(); }

    OWRef& operator=(const OWRef& o) { reset(o.p_); return *this; }
    OWRef& operator=(OWRef&& o) noexcept {
        if (this != &o) { T* old = p_; p_ = o.p_; o.p_ = nullptr; if (old) old->release(); }
        return *this;
    }
    OWRef& operator=(T* p) { reset(p); return *this; }
    OWRef& operator=(std::nullptr_t) { reset(nullptr); return *this; }

    // Takes over one owner the caller already holds (no extra retain).
    static OWRef adopt(T* p) { OWRef r; r.p_ = p; return r; }

    // Retains the new object before releasing the old one, so assigning an
    // object to itself is safe.
    void reset(T* p = nullptr) {
        if (p) p->retain();
        T* old = p_;
        p_ = p;
        if (old) old->release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    operator T*() const { return p_; }

private:
    T* p_ = nullptr;
};

// Per-thread autorelease pools. The main run loop drains its pool once per
// pass; a worker thread opens a pool for each job and drains it at the end.
// Objects autoreleased on a thread with no open pool go to that thread's base
// pool, drained by OWAutoreleasePool::drainCurrent() or at thread exit.
class OWAutoreleasePool {
public:
    OWAutoreleasePool();
    ~OWAutoreleasePool();
    OWAutoreleasePool(const OWAutoreleasePool&) = delete;
    OWAutoreleasePool& operator=(const OWAutoreleasePool&) = delete;

    // Releases what the innermost pool of this thread holds; the pool stays open.
    static void drainCurrent();
    // Objects waiting in the innermost pool of this thread.
    static std::size_t pendingCount();
    static void addObject(OWObject* o);
};

// Stored and compared callbacks are pointers to member functions of OWObject.
// The macros turn `&Class::method` into the stored form.
using OWSelector = void (OWObject::*)(owSeconds);                 // timers: method(dt)
using OWSelectorCallFunc = void (OWObject::*)();                  // method()
using OWSelectorCallFuncN = void (OWObject::*)(OWObject*);        // method(sender)
using OWSelectorCallFuncND = void (OWObject::*)(OWObject*, void*); // method(sender, data)
using OWSelectorCallFuncO = void (OWObject::*)(OWObject*);        // method(object)

#define owSelector(m) static_cast<::OWSelector>(&m)
#define owCallFunc(m) static_cast<::OWSelectorCallFunc>(&m)
#define owCallFuncN(m) static_cast<::OWSelectorCallFuncN>(&m)
#define owCallFuncND(m) static_cast<::OWSelectorCallFuncND>(&m)
#define owCallFuncO(m) static_cast<::OWSelectorCallFuncO>(&m)

namespace ow {

// A condition the engine cannot go on from: a fixed name and a reason text.
class Exception : public std::runtime_error {
public:
    Exception(std::string name, std::string reason)
        : std::runtime_error(name + ": " + reason), name_(std::move(name)), reason_(std::move(reason)) {}
    const std::string& name() const { return name_; }
    const std::string& reason() const { return reason_; }

private:
    std::string name_;
    std::string reason_;
};

// Asserts an engine invariant; raises ow::Exception("NSInternalInconsistencyException", reason).
void assertion(bool condition, const char* reason);

}  // namespace ow

#define OWAssert(cond, reason) ::ow::assertion(static_cast<bool>(cond), reason)
