#include <gtest/gtest.h>

#include "OWBlockSupport.h"

namespace {

TEST(BlockCallbacks, ABlockStandsAsTargetAndSelector) {
    OWAutoreleasePool pool;
    int calls = 0;
    OWObject* seen = reinterpret_cast<OWObject*>(1);
    OWObject* sender = owAutorelease(new OWObject);

    // Stored the way menu items and call-back actions store target and selector.
    OWRef<OWObject> target = OWBlock::blockWithBlock([&] { ++calls; });
    OWSelectorCallFunc sel = owCallbackBlockSelector();
    (target.get()->*sel)();
    EXPECT_EQ(calls, 1);
    // Sent with a sender, a plain block simply runs.
    (target.get()->*owCallbackBlockWithSenderSelector())(sender);
    EXPECT_EQ(calls, 2);

    OWRef<OWObject> withSender = OWBlock::blockWithSenderBlock([&](OWObject* s) { seen = s; });
    (withSender.get()->*owCallbackBlockWithSenderSelector())(sender);
    EXPECT_EQ(seen, sender);
    (withSender.get()->*owCallbackBlockSelector())();
    EXPECT_EQ(seen, nullptr);

    // An empty block is a no-op.
    OWRef<OWObject> empty = OWBlock::blockWithBlock(nullptr);
    (empty.get()->*owCallbackBlockSelector())();
}

TEST(BlockCallbacks, ABlockMayDropTheLastHoldOnItselfWhileRunning) {
    OWRef<OWObject> holder;
    holder = OWRef<OWObject>::adopt(new OWBlock(OWBlock::Block([&] { holder = nullptr; })));
    OWObject* raw = holder.get();
    (raw->*owCallbackBlockSelector())();  // must not touch freed memory (checked under the sanitizers)
    EXPECT_FALSE(holder);
}

}  // namespace
