// The notification centre: delivery by name and sender, the two observer
// forms, removal (also from inside a call), and posting from many threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "OWNotificationCenter.h"

namespace {

class Listener : public OWObject {
public:
    // Records the name, sender and user info of each delivery in parallel vectors, so index i of
    // each vector describes the i-th notification this listener received.
    void heard(OWObject* n) {
        auto* note = static_cast<OWNotification*>(n);
        names.push_back(note->name());
        senders.push_back(note->object());
        infos.push_back(note->userInfo());
    }
    // Counts the call, then unregisters every registration of this listener; center must be set
    // before this selector is registered, as the self-removal test does.
    void removeSelf(OWObject*) {
        ++calls;
        center->removeObserver(this);
    }
    std::vector<std::string> names;
    std::vector<OWObject*> senders;
    std::vector<OWObject*> infos;
    OWNotificationCenter* center = nullptr;
    int calls = 0;
};

struct Fixture : ::testing::Test {
    OWRef<OWNotificationCenter> center = OWRef<OWNotificationCenter>::adopt(new OWNotificationCenter());
    OWRef<Listener> listener = OWRef<Listener>::adopt(new Listener());
    OWRef<OWObject> senderA = OWRef<OWObject>::adopt(new OWObject());
    OWRef<OWObject> senderB = OWRef<OWObject>::adopt(new OWObject());
};

}  // namespace

TEST_F(Fixture, DeliversByNameAndSenderFilter) {
    struct Case {
        const char* observedName;  // "" = any name
        bool filterSenderA;
        const char* postedName;
        bool postFromA;
        bool delivered;
    };
    // Each row registers with an optional name and sender filter, posts once, and says whether
    // that post arrives; an empty observed name matches any posted name and a null filter matches
    // any sender, so only rows where the name or the filtered sender differs go undelivered.
    const Case cases[] = {
        {"ping", false, "ping", true, true},
        {"ping", false, "pong", true, false},
        {"ping", true, "ping", true, true},
        {"ping", true, "ping", false, false},
        {"", false, "anything", false, true},
        {"", true, "anything", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.observedName) + " / " + c.postedName);
        // A fresh listener per row keeps deliveries from earlier rows out of this row's size
        // check.
        OWRef<Listener> l = OWRef<Listener>::adopt(new Listener());
        center->addObserver(l.get(), owCallFuncO(Listener::heard), c.observedName,
                            c.filterSenderA ? senderA.get() : nullptr);
        center->postNotificationName(c.postedName, c.postFromA ? senderA.get() : senderB.get());
        EXPECT_EQ(l->names.size(), c.delivered ? 1u : 0u);
        // Removing each listener after its row is what lets the final observer count be zero.
        center->removeObserver(l.get());
    }
    EXPECT_EQ(center->observerCount(), 0u);
}

TEST_F(Fixture, CarriesObjectAndUserInfoAndKeepsThemAliveWhileDelivering) {
    center->addObserver(listener.get(), owCallFuncO(Listener::heard), "kSNN_BadAlContext");
    OWObject* info = new OWObject();
    center->postNotificationName("kSNN_BadAlContext", senderA.get(), info);
    // After the post, info is back to the single count its new gave it, so the notification held
    // it only while delivering; the test drops that last count itself at the end.
    EXPECT_EQ(info->retainCount(), 1u);  // the notification let go of it again
    ASSERT_EQ(listener->names.size(), 1u);
    EXPECT_EQ(listener->names[0], "kSNN_BadAlContext");
    EXPECT_EQ(listener->senders[0], senderA.get());
    EXPECT_EQ(listener->infos[0], info);
    info->release();
}

TEST_F(Fixture, BlockObserversAndRemovalByTokenOrName) {
    int blockCalls = 0;
    // The block form returns a token that stands for the registration and is the handle later
    // passed to removeObserver.
    OWObject* token = center->addObserverForName("tick", nullptr, [&](OWNotification* n) {
        EXPECT_EQ(n->name(), "tick");
        ++blockCalls;
    });
    ASSERT_NE(token, nullptr);
    center->addObserver(listener.get(), owCallFuncO(Listener::heard), "tick");
    center->addObserver(listener.get(), owCallFuncO(Listener::heard), "tock");

    center->postNotificationName("tick");
    EXPECT_EQ(blockCalls, 1);
    center->removeObserver(token);
    // Removing by name drops only the listener's "tick" registration, so "tock" still fires and
    // the names end as one tick from the first post and one tock from the last.
    center->removeObserver(listener.get(), "tick");
    center->postNotificationName("tick");
    center->postNotificationName("tock");
    EXPECT_EQ(blockCalls, 1);
    EXPECT_EQ(listener->names, (std::vector<std::string>{"tick", "tock"}));
}

TEST_F(Fixture, ObserverMayRemoveItselfWhileBeingCalled) {
    listener->center = center.get();
    // Registered twice under one name: the first call removes both registrations, and the second
    // must then be skipped within the same post instead of being called after removal.
    center->addObserver(listener.get(), owCallFuncO(Listener::removeSelf), "once");
    center->addObserver(listener.get(), owCallFuncO(Listener::removeSelf), "once");
    center->postNotificationName("once");
    center->postNotificationName("once");
    EXPECT_EQ(listener->calls, 1);  // the second registration was removed before its turn
    EXPECT_EQ(center->observerCount(), 0u);
}

TEST_F(Fixture, PostingFromManyThreadsDeliversEveryNotificationAndRemovalIsFinal) {
    std::atomic<int> count{0};
    OWObject* token = center->addObserverForName("n", nullptr, [&](OWNotification*) { count.fetch_add(1); });
    constexpr int kThreads = 4, kPosts = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            // Each poster thread has its own pool, so anything autoreleased while posting is
            // drained on that thread.
            OWAutoreleasePool pool;
            for (int i = 0; i < kPosts; ++i) center->postNotificationName("n");
        });
    for (auto& t : threads) t.join();
    // Four threads of 500 posts each must give exactly 2000 calls, so no post may be lost or
    // delivered twice.
    EXPECT_EQ(count.load(), kThreads * kPosts);

    // Removal while others post: once removeObserver has returned, the count stays.
    std::atomic<bool> run{true};
    std::thread poster([&] {
        while (run.load()) center->postNotificationName("n");
    });
    while (count.load() < kThreads * kPosts + 50) std::this_thread::yield();
    center->removeObserver(token);
    // The count is read only after removeObserver has returned; any later rise would mean a
    // delivery still reached the block after removal.
    const int frozen = count.load();
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    run.store(false);
    poster.join();
    EXPECT_EQ(count.load(), frozen);
}

TEST(NotificationCenterDefault, IsOneSharedCenter) {
    // Two calls give the same pointer, so defaultCenter hands out one shared instance.
    EXPECT_EQ(OWNotificationCenter::defaultCenter(), OWNotificationCenter::defaultCenter());
}
