// Actions on nodes through the node's action operations and the shared
// manager, ticked by the shared scheduler: instant node actions, following,
// pause with the node's lifecycle.
#include <gtest/gtest.h>

#include <vector>

#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWActionManager.h"
#include "EAGLView.h"
#include "OWDirector.h"
#include "OWScene.h"
#include "OWNode.h"
#include "OWScheduler.h"

namespace {

// Installs a director of this subclass as the shared one through the factory, then passes the same
// size for both window sizes.
class SizedDirector : public OWDirector {
public:
    static void install(CGSize points) {
        auto* d = static_cast<SizedDirector*>(sharedDirectorWith([]() -> OWDirector* { return new SizedDirector; }));
        d->setWinSizes(points, points);
    }
};

struct NodeActionTest : ::testing::Test {
    OWAutoreleasePool pool;
    OWNode* node = nullptr;

    void SetUp() override {
        // The 480x320 window drives the OWFollow numbers below: half sizes 240 and 160 centre the
        // followed node, and 480-2000 = -1520 and 320-1000 = -680 are the world limits.
        SizedDirector::install(CGSizeMake(480, 320));
        node = OWNode::node();
        node->onEnter();
    }
    // Undoes SetUp, and purges the shared manager and drains the pool only after the node has left
    // and been cleaned up.
    void TearDown() override {
        node->onExit();
        node->cleanup();
        OWActionManager::purgeSharedManager();
        OWAutoreleasePool::drainCurrent();
    }
    // The shared scheduler is what drives the action manager, so each call advances every action
    // on a running node by dt.
    static void tick(owSeconds dt) { OWScheduler::sharedScheduler()->tick(dt); }
};

TEST_F(NodeActionTest, InstantNodeActionsAndTheirReverses) {
    OWNode* idle = OWNode::node();  // not running: the effect still happens inside runAction
    idle->runAction(OWHide::action());
    EXPECT_FALSE(idle->visible());
    // Hide reversed shows the node, and further down Show reversed hides it.
    idle->runAction(OWHide::action()->reverse());
    EXPECT_TRUE(idle->visible());
    auto* toggle = OWToggleVisibility::action();
    idle->runAction(toggle);
    EXPECT_FALSE(idle->visible());
    idle->runAction(toggle->reverse());
    EXPECT_TRUE(idle->visible());
    idle->runAction(OWShow::action()->reverse());
    EXPECT_FALSE(idle->visible());
    idle->runAction(OWPlace::actionWithPosition(CGPointMake(12, 34)));
    EXPECT_EQ(idle->position().x, 12);
    EXPECT_EQ(idle->position().y, 34);
    // They wait in the paused entry until the node runs, then leave.
    EXPECT_EQ(idle->numberOfRunningActions(), 6u);
    tick(0.1f);
    EXPECT_EQ(idle->numberOfRunningActions(), 6u);
    idle->onEnter();
    tick(0.1f);
    EXPECT_EQ(idle->numberOfRunningActions(), 0u);
    idle->onExit();

    // Non-node targets are left alone.
    auto* plain = owAutorelease(new OWObject);
    // Starting on a plain OWObject must leave it unchanged without failing.
    OWHide::action()->startWithTarget(plain);
    OWPlace::actionWithPosition(CGPointMake(1, 1))->startWithTarget(plain);

    OWNode* seen = nullptr;
    node->runAction(OWCallBlockN::actionWithBlock([&](OWNode* n) { seen = n; }));
    EXPECT_EQ(seen, node);

    OWPlace* place = OWPlace::actionWithPosition(CGPointMake(5, 6));
    place->setTag(3);
    OWRef<OWPlace> copy = OWRef<OWPlace>::adopt(place->copy());
    // The copy resets the tag to -1 but keeps the position.
    EXPECT_EQ(copy->tag(), -1);
    EXPECT_EQ(copy->position().x, 5);
}

TEST_F(NodeActionTest, SequenceOnARunningNodeEndsWithItsCallback) {
    std::vector<int> calls;
    node->runAction(OWSequence::actions(OWDelayTime::actionWithDuration(1), OWHide::action(),
                                        OWCallBlock::actionWithBlock([&] { calls.push_back(1); })));
    // The first tick after runAction only starts the clock, so these two ticks bring elapsed to 0
    // and then 0.5. The third tick reaches 1.0 and runs the hide and the callback.
    for (int i = 0; i < 2; ++i) tick(0.5f);
    EXPECT_TRUE(node->visible());
    EXPECT_TRUE(calls.empty());
    tick(0.5f);
    EXPECT_FALSE(node->visible());
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
}

TEST_F(NodeActionTest, PausedWithTheNodeAndStoppedWithoutStop) {
    auto* delay = OWDelayTime::actionWithDuration(1);
    node->runAction(delay);
    tick(0.25f);
    tick(0.25f);
    // The first of the two ticks counted as zero, so elapsed is 0.25 rather than 0.5.
    EXPECT_EQ(delay->elapsed(), 0.25f);
    node->onExit();
    tick(0.25f);
    EXPECT_EQ(delay->elapsed(), 0.25f);
    node->onEnter();
    tick(0.25f);
    EXPECT_EQ(delay->elapsed(), 0.5f);
    // Removes the action without stopping it, so its target remains the node, unlike the
    // followed-node exit below.
    node->stopAllActions();
    EXPECT_EQ(delay->target(), node);  // released without stop
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
}

struct FollowCase {
    const char* name;
    CGPoint followed;
    CGPoint expected;
};

TEST_F(NodeActionTest, FollowClampsToTheWorld) {
    OWNode* hero = OWNode::node();
    hero->onEnter();
    auto* follow = OWFollow::actionWithTarget(hero, CGRectMake(0, 0, 2000, 1000));
    // The limits depend on the world rect and the window: left = 480-2000 = -1520, bottom =
    // 320-1000 = -680, and right and top are 0.
    EXPECT_EQ(follow->leftBoundary(), -1520);
    EXPECT_EQ(follow->rightBoundary(), 0);
    EXPECT_EQ(follow->bottomBoundary(), -680);
    EXPECT_EQ(follow->topBoundary(), 0);
    node->runAction(follow);
    // Each position is (240 - x, 160 - y), clamped to the limits: (1000,500) gives (-760,-340).
    // (100,100) gives (140,60), cut to (0,0). (1900,950) gives (-1660,-790), cut to (-1520,-680).
    const FollowCase cases[] = {
        {"inside", {1000, 500}, {-760, -340}},
        {"above the maxima", {100, 100}, {0, 0}},
        {"below the minima", {1900, 950}, {-1520, -680}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hero->setPosition(c.followed);
        tick(0.1f);
        EXPECT_FLOAT_EQ(node->position().x, c.expected.x);
        EXPECT_FLOAT_EQ(node->position().y, c.expected.y);
    }
    // Copies follow the same node with the same limits, untagged.
    follow->setTag(4);
    OWRef<OWFollow> copy = OWRef<OWFollow>::adopt(follow->copy());
    EXPECT_EQ(copy->followedNode(), hero);
    EXPECT_EQ(copy->leftBoundary(), -1520);
    EXPECT_EQ(copy->tag(), -1);
    // The action ends when the followed node leaves the running scene.
    hero->onExit();
    tick(0.1f);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
    EXPECT_EQ(follow->target(), nullptr);
}

TEST_F(NodeActionTest, FollowSmallWorldAndNoWorld) {
    OWNode* hero = OWNode::node();
    hero->onEnter();
    auto* covered = OWFollow::actionWithTarget(hero, CGRectMake(0, 0, 400, 300));
    // A 400x300 world fits inside the 480x320 window, and the limits come out as (480-400)/2 = 40
    // and (320-300)/2 = 10.
    EXPECT_TRUE(covered->boundaryFullyCovered());
    EXPECT_EQ(covered->leftBoundary(), 40);
    EXPECT_EQ(covered->topBoundary(), 10);
    node->setPosition(CGPointMake(7, 7));
    node->runAction(covered);
    hero->setPosition(CGPointMake(300, 300));
    tick(0.1f);
    EXPECT_EQ(node->position().x, 7);  // never moved
    node->stopAllActions();

    // With no world there is no clamping: hero at (1000,-50) puts the node at (240-1000, 160+50).
    // A null followed node makes no action at all.
    node->runAction(OWFollow::actionWithTarget(hero));
    hero->setPosition(CGPointMake(1000, -50));
    tick(0.1f);
    EXPECT_EQ(node->position().x, 240 - 1000);
    EXPECT_EQ(node->position().y, 160 + 50);
    EXPECT_EQ(OWFollow::actionWithTarget(nullptr), nullptr);
    hero->onExit();
}

}  // namespace
