// The default notification centre: objects post named notifications, with an
// optional sender object and user info, and observers registered for a name
// (and optionally a sender) are called synchronously on the posting thread.
//
// Observers are either a target with a selector (the target is not retained;
// remove it before it goes away) or a function (the centre keeps the function
// until the token it answered is removed). An empty name matches every
// notification; a null object matches every sender. Posting, adding and
// removing may happen on any thread; once removeObserver() has returned, the
// observer is not called again, and a call in progress on another thread has
// finished.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OWObject.h"

class OWNotification : public OWObject {
public:
    // Retains the object and the user info.
    OWNotification(std::string name, OWObject* object, OWObject* userInfo);
    static OWNotification* notificationWithName(const std::string& name, OWObject* object = nullptr,
                                                OWObject* userInfo = nullptr);
    std::string className() const override { return "OWNotification"; }
    std::string description() const override;

    const std::string& name() const { return name_; }
    OWObject* object() const { return object_.get(); }
    OWObject* userInfo() const { return userInfo_.get(); }

private:
    std::string name_;
    OWRef<OWObject> object_;
    OWRef<OWObject> userInfo_;
};

class OWNotificationCenter : public OWObject {
public:
    using Block = std::function<void(OWNotification*)>;

    static OWNotificationCenter* defaultCenter();
    OWNotificationCenter() = default;
    ~OWNotificationCenter() override;
    std::string className() const override { return "OWNotificationCenter"; }

    // `selector` is called on `observer` with the notification.
    void addObserver(OWObject* observer, OWSelectorCallFuncO selector, const std::string& name,
                     OWObject* object = nullptr);
    // Answers a token (owned by the centre until removed with removeObserver).
    OWObject* addObserverForName(const std::string& name, OWObject* object, Block block);

    // Removes every registration of the observer (or token).
    void removeObserver(OWObject* observer);
    // Removes the observer's registrations for that name (empty: any name)
    // and that sender (null: any sender).
    void removeObserver(OWObject* observer, const std::string& name, OWObject* object = nullptr);

    void postNotification(OWNotification* notification);
    void postNotificationName(const std::string& name, OWObject* object = nullptr, OWObject* userInfo = nullptr);

    // Registrations, for tests and diagnostics.
    std::size_t observerCount() const;

private:
    struct Entry;
    std::vector<std::shared_ptr<Entry>> entries_;
    mutable std::mutex mutex_;
};
