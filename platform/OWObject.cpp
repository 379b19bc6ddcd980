/*
 * Reference counting for OWObject, with per-thread autorelease pools. retain and release move an
 * atomic count, and the last release deletes the object. autorelease parks one reference in the
 * calling thread's innermost pool, released when that pool drains, its OWAutoreleasePool is
 * destroyed or the thread exits. Pools nest as a stack whose base pool lives as long as the
 * thread.
 */
#include "OWObject.h"

#include <cstdio>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>
#include <vector>

OWObject::~OWObject() = default;

OWObject* OWObject::retain() {
    retainCount_.fetch_add(1, std::memory_order_relaxed);
    return this;
}

// Takes a reference only while the count is nonzero, so an object already being deleted is not
// revived. A failed compare-exchange reloads count and retries.
bool OWObject::retainIfAlive() {
    unsigned count = retainCount_.load(std::memory_order_acquire);
    while (count != 0)
        if (retainCount_.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel)) return true;
    return false;
}

void OWObject::release() {
    // The thread that moves the count from 1 to 0 deletes the object; acq_rel makes other threads'
    // earlier writes visible before the destructor runs.
    if (retainCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete this;
    }
}

OWObject* OWObject::autorelease() {
    OWAutoreleasePool::addObject(this);
    return this;
}

std::string OWObject::className() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    // Falls back to the mangled name when demangling fails.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

std::string OWObject::description() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, " = %p>", static_cast<const void*>(this));
    return "<" + className() + buf;
}

namespace {

// The pools of one thread: a stack of lists, the first being the base pool.
struct PoolStack {
    std::vector<std::vector<OWObject*>> pools{1};
    ~PoolStack() {
        // Thread exit: release everything, innermost first.
        while (!pools.empty()) {
            drainTop();
            pools.pop_back();
        }
    }
    void drainTop() {
        // Releasing may autorelease more objects into the same pool: loop until empty.
        while (!pools.back().empty()) {
            std::vector<OWObject*> objs;
            objs.swap(pools.back());
            for (OWObject* o : objs) o->release();
        }
    }
};

PoolStack& stack() {
    thread_local PoolStack s;
    return s;
}

}  // namespace

// Pushes a new innermost pool, which addObject fills until this object is destroyed.
OWAutoreleasePool::OWAutoreleasePool() { stack().pools.emplace_back(); }

OWAutoreleasePool::~OWAutoreleasePool() {
    auto& s = stack();
    s.drainTop();
    // The base pool is never popped by a pool object; it only drains.
    if (s.pools.size() > 1) s.pools.pop_back();
}

void OWAutoreleasePool::drainCurrent() { stack().drainTop(); }

std::size_t OWAutoreleasePool::pendingCount() { return stack().pools.back().size(); }

void OWAutoreleasePool::addObject(OWObject* o) { stack().pools.back().push_back(o); }

namespace ow {
void assertion(bool condition, const char* reason) {
    if (!condition) throw Exception("NSInternalInconsistencyException", reason ? reason : "assertion failed");
}
}  // namespace ow
