#include "OWNotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <thread>

// ---------------------------------------------------------------------------
// OWNotification

OWNotification::OWNotification(std::string name, OWObject* object, OWObject* userInfo)
    : name_(std::move(name)), object_(object), userInfo_(userInfo) {}

OWNotification* OWNotification::notificationWithName(const std::string& name, OWObject* object,
                                                     OWObject* userInfo) {
    return owAutorelease(new OWNotification(name, object, userInfo));
}

std::string OWNotification::description() const {
    return "<OWNotification name = " + name_ + ">";
}

// ---------------------------------------------------------------------------
// OWNotificationCenter

namespace {

// The token answered for a function observer.
class OWNotificationToken : public OWObject {
public:
    std::string className() const override { return "OWNotificationToken"; }
};

}  // namespace

struct OWNotificationCenter::Entry {
    OWObject* observer = nullptr;       // target or token (never dereferenced when removed)
    OWSelectorCallFuncO selector = nullptr;
    Block block;
    std::string name;
    OWObject* object = nullptr;         // sender filter, not retained
    OWRef<OWObject> token;              // keeps a function observer's token alive
    std::atomic<bool> live{true};
    // Held while the observer is being called, so that removal can wait for
    // a call in progress on another thread. Recursive: an observer may post
    // again or remove itself from within its own call.
    std::recursive_mutex calling;

    bool matches(const std::string& n, OWObject* sender) const {
        return (name.empty() || name == n) && (object == nullptr || object == sender);
    }
};

OWNotificationCenter* OWNotificationCenter::defaultCenter() {
    // Never destroyed: observers may be removed from static destructors.
    static OWNotificationCenter* center = new OWNotificationCenter();
    return center;
}

OWNotificationCenter::~OWNotificationCenter() = default;

void OWNotificationCenter::addObserver(OWObject* observer, OWSelectorCallFuncO selector, const std::string& name,
                                       OWObject* object) {
    if (!observer || !selector) return;
    auto e = std::make_shared<Entry>();
    e->observer = observer;
    e->selector = selector;
    e->name = name;
    e->object = object;
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(std::move(e));
}

OWObject* OWNotificationCenter::addObserverForName(const std::string& name, OWObject* object, Block block) {
    if (!block) return nullptr;
    auto e = std::make_shared<Entry>();
    OWNotificationToken* token = new OWNotificationToken();
    e->token = OWRef<OWObject>::adopt(token);
    e->observer = token;
    e->block = std::move(block);
    e->name = name;
    e->object = object;
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(std::move(e));
    return token;
}

void OWNotificationCenter::removeObserver(OWObject* observer) {
    removeObserver(observer, std::string(), nullptr);
}

void OWNotificationCenter::removeObserver(OWObject* observer, const std::string& name, OWObject* object) {
    if (!observer) return;
    std::vector<std::shared_ptr<Entry>> removed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto keep = std::stable_partition(entries_.begin(), entries_.end(), [&](const std::shared_ptr<Entry>& e) {
            bool hit = e->observer == observer && (name.empty() || e->name == name) &&
                       (object == nullptr || e->object == object);
            return !hit;
        });
        removed.assign(std::make_move_iterator(keep), std::make_move_iterator(entries_.end()));
        entries_.erase(keep, entries_.end());
        for (auto& e : removed) e->live.store(false);
    }
    // Wait for calls in progress on other threads; the same thread passes
    // straight through (the mutex is recursive).
    for (auto& e : removed) {
        std::lock_guard<std::recursive_mutex> wait(e->calling);
    }
    // Tokens (and the functions that may hold references) go after the wait.
    removed.clear();
}

void OWNotificationCenter::postNotification(OWNotification* notification) {
    if (!notification) return;
    OWRef<OWNotification> keep(notification);
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& e : entries_)
            if (e->matches(notification->name(), notification->object())) targets.push_back(e);
    }
    for (auto& e : targets) {
        std::lock_guard<std::recursive_mutex> call(e->calling);
        if (!e->live.load()) continue;
        if (e->block)
            e->block(notification);
        else
            (e->observer->*(e->selector))(notification);
    }
}

void OWNotificationCenter::postNotificationName(const std::string& name, OWObject* object, OWObject* userInfo) {
    OWRef<OWNotification> n = OWRef<OWNotification>::adopt(new OWNotification(name, object, userInfo));
    postNotification(n.get());
}

std::size_t OWNotificationCenter::observerCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}
