/*
 * Unit tests for the scene-graph node. Each test builds small trees with the node factory and
 * drives them through adding, removing and reordering children, enter and exit callbacks, the
 * shared scheduler and action manager, and coordinate conversions. The checks cover child order,
 * parent links, retain counts, callback order and transforms. Every test runs under the NodeTest
 * fixture, which owns an autorelease pool and sets the content scale factor to 1. When a test
 * ends, the fixture drains the pool, purges the shared action manager and scheduler so no
 * registration leaks into the next test, and restores the scale factor. Geometry tests run at
 * scale factors 1 and 2 to check that point values stay the same and pixel values scale by the
 * factor.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "OWAction.h"
#include "OWActionManager.h"
#include "OWNode.h"
#include "OWScheduler.h"

namespace {

// The shared scheduler and action manager are fresh for every test, and the
// content scale factor is put back.
struct NodeTest : ::testing::Test {
    // Nodes made by OWNode::node() are autoreleased into this pool, which is why a fresh node
    // reports a retain count of 1.
    OWAutoreleasePool pool;
    // This is captured when the fixture is built, before SetUp overwrites the global, so TearDown
    // puts back the value from before the test.
    float savedScale = owContentScaleFactor;
    void SetUp() override {
        owContentScaleFactor = 1;
    }
    void TearDown() override {
        // The pool is drained first, while the shared action manager and scheduler still exist;
        // purging follows.
        OWAutoreleasePool::drainCurrent();
        OWActionManager::purgeSharedManager();
        OWScheduler::purgeSharedScheduler();
        owContentScaleFactor = savedScale;
    }
};

// Order of children as their tags.
std::vector<int> tagsOf(const OWNode* n) {
    std::vector<int> v;
    // Walks the children in the order the parent's array stores them.
    for (OWNode* c : owEach<OWNode>(n->children())) v.push_back(c->tag());
    return v;
}

TEST_F(NodeTest, NewNodeDefaults) {
    OWNode* n = OWNode::node();
    EXPECT_EQ(n->retainCount(), 1u);  // held by the pool only
    EXPECT_EQ(n->children(), nullptr);
    // -1 is also the default tag, but a node with no children array finds nothing.
    EXPECT_EQ(n->getChildByTag(-1), nullptr);
    EXPECT_EQ(n->tag(), -1);
    EXPECT_TRUE(n->visible());
    EXPECT_TRUE(n->isRelativeAnchorPoint());
    EXPECT_EQ(n->scaleX(), 1);
    EXPECT_EQ(n->scaleY(), 1);
    EXPECT_FALSE(n->isRunning());
    EXPECT_EQ(n->parent(), nullptr);
    // A fresh node has position zero, scale 1 and no rotation or skew, so its transform is the
    // identity.
    EXPECT_TRUE(CGAffineTransformIsIdentity(n->nodeToParentTransform()));
    n->setTag(7);
    char want[64];
    // The expected text is the class name, the address printed with %p and the tag.
    std::snprintf(want, sizeof want, "<OWNode = %p | Tag = 7>", static_cast<void*>(n));
    EXPECT_EQ(n->description(), want);
}

// ---- Children ordering ----

TEST_F(NodeTest, ChildrenSortedByZWithInsertionOrderForEqualZ) {
    // op 'a': add a new child with tag `tag` at z; op 'r': reorder child `tag` to z.
    struct Op { char op; int tag; int z; };
    // Children are expected sorted by z, with equal z kept in insertion order. For "between", the
    // adds go 1@-5, 2@5, 3@0, 4@5, 5@-5, giving z -5: 1, 5; z 0: 3; z 5: 2, 4, so the order is {1,
    // 5, 3, 2, 4}. Reordering a child to the z it already has still moves it behind the others
    // with that z.
    struct Case { const char* name; std::vector<Op> ops; std::vector<int> want; } cases[] = {
        {"0, 0, -1", {{'a', 1, 0}, {'a', 2, 0}, {'a', 3, -1}}, {3, 1, 2}},
        {"another 0 goes last", {{'a', 1, 0}, {'a', 2, 0}, {'a', 3, -1}, {'a', 4, 0}}, {3, 1, 2, 4}},
        {"between", {{'a', 1, -5}, {'a', 2, 5}, {'a', 3, 0}, {'a', 4, 5}, {'a', 5, -5}}, {1, 5, 3, 2, 4}},
        {"reorder to own z goes after equals", {{'a', 1, 0}, {'a', 2, 0}, {'a', 3, 0}, {'r', 1, 0}}, {2, 3, 1}},
        {"reorder down", {{'a', 1, 0}, {'a', 2, 1}, {'a', 3, 2}, {'r', 3, -1}}, {3, 1, 2}},
        {"reorder up", {{'a', 1, 0}, {'a', 2, 1}, {'a', 3, 2}, {'r', 1, 1}}, {2, 1, 3}},
    };
    for (const auto& c : cases) {
        OWNode* parent = OWNode::node();
        for (const Op& op : c.ops) {
            // The three-argument addChild sets the tag, so a later 'r' op can find the child with
            // getChildByTag.
            if (op.op == 'a') parent->addChild(OWNode::node(), op.z, op.tag);
            else parent->reorderChild(parent->getChildByTag(op.tag), op.z);
        }
        EXPECT_EQ(tagsOf(parent), c.want) << c.name;
        // Starting from INT32_MIN lets the first child always pass, so the loop checks that z
        // never decreases along the array.
        int last = INT32_MIN;
        for (OWNode* ch : owEach<OWNode>(parent->children())) {
            EXPECT_LE(last, ch->zOrder()) << c.name;
            last = ch->zOrder();
            EXPECT_EQ(ch->parent(), parent);
        }
    }
}

TEST_F(NodeTest, AddOverloadsUseTheChildsOwnTagAndZ) {
    OWNode* parent = OWNode::node();
    OWNode* a = OWNode::node();
    a->setTag(11);
    // The two-argument overload sets only z and keeps the tag set beforehand.
    parent->addChild(a, 3);
    EXPECT_EQ(a->tag(), 11);
    EXPECT_EQ(a->zOrder(), 3);
    // The child is detached so it can be added again without a parent.
    parent->removeChild(a, true);
    OWNode* b = OWNode::node();
    b->setTag(12);
    parent->addChild(b, -2, 12);
    parent->addChild(a);  // keeps the z it had: 3
    // b is at z -2 and a at z 3, so b comes first even though a was added last.
    EXPECT_EQ(tagsOf(parent), (std::vector<int>{12, 11}));
    EXPECT_EQ(a->zOrder(), 3);
}

TEST_F(NodeTest, ChildPreconditionsAreChecked) {
    OWNode* parent = OWNode::node();
    OWNode* other = OWNode::node();
    OWNode* child = OWNode::node();
    // Each of the three overloads rejects a null child with ow::Exception.
    EXPECT_THROW(parent->addChild(nullptr), ow::Exception);
    EXPECT_THROW(parent->addChild(nullptr, 1), ow::Exception);
    EXPECT_THROW(parent->addChild(nullptr, 1, 2), ow::Exception);
    parent->addChild(child);
    EXPECT_THROW(other->addChild(child), ow::Exception);   // already has a parent
    EXPECT_THROW(parent->addChild(child), ow::Exception);  // even the same one
    EXPECT_THROW(other->reorderChild(child, 1), ow::Exception);  // not its child
    EXPECT_THROW(other->reorderChild(nullptr, 1), ow::Exception);
    // A node may not become its own child.
    EXPECT_THROW(parent->addChild(parent), ow::Exception);  // below itself
    OWNode* grandchild = OWNode::node();
    child->addChild(grandchild);
    // parent has no parent of its own, so this throw comes from parent being an ancestor of
    // grandchild.
    EXPECT_THROW(grandchild->addChild(parent), ow::Exception);
    // Nothing changed on the way.
    EXPECT_EQ(child->parent(), parent);
    EXPECT_EQ(parent->children()->count(), 1u);
    // Every add on other threw, so it never gained a children array.
    EXPECT_EQ(other->children(), nullptr);
}

TEST_F(NodeTest, RemovalIgnoresStrangersAndReleasesChildren) {
    OWNode* parent = OWNode::node();
    OWNode* child = OWNode::node();
    OWNode* stranger = OWNode::node();
    parent->addChild(child, 0, 5);
    // One hold is the pool's and one is the parent's.
    EXPECT_EQ(child->retainCount(), 2u);
    // Each of the next four calls is a no-op: a null child, a node that is not a child, an unknown
    // tag, and a node with no parent.
    parent->removeChild(nullptr, true);
    parent->removeChild(stranger, true);
    parent->removeChildByTag(99, true);
    stranger->removeFromParentAndCleanup(true);
    EXPECT_EQ(parent->children()->count(), 1u);
    EXPECT_EQ(parent->getChildByTag(5), child);
    parent->removeChildByTag(5, true);
    EXPECT_EQ(child->parent(), nullptr);
    // Removal drops the parent's hold, leaving only the pool's.
    EXPECT_EQ(child->retainCount(), 1u);
    EXPECT_NE(parent->children(), nullptr);  // the array stays

    parent->addChild(child);
    parent->addChild(stranger);
    // Removal without cleanup still unlinks the child, so only stranger, with the default tag -1,
    // is left.
    child->removeFromParentAndCleanup(false);
    EXPECT_EQ(tagsOf(parent), (std::vector<int>{-1}));
    parent->addChild(child);
    // Both children are unlinked and released by the parent, but the children array stays and is
    // now empty.
    parent->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(parent->children()->count(), 0u);
    EXPECT_EQ(stranger->parent(), nullptr);
    EXPECT_EQ(child->retainCount(), 1u);
}

TEST_F(NodeTest, DestroyingAParentClearsTheChildrensLinks) {
    // The extra hold keeps child alive apart from the pool.
    OWRef<OWNode> child = OWNode::node();
    {
        // Made with new rather than node(), so the release below is its only hold and destroys it
        // at once.
        OWNode* parent = new OWNode;
        parent->addChild(child);
        parent->release();
    }
    EXPECT_EQ(child->parent(), nullptr);
    EXPECT_EQ(child->retainCount(), 2u);  // ours and the pool's
}

// ---- Lifecycle ----

std::vector<std::string> gLog;

// Each override logs the callback before calling the base. The "(parent running)" suffix records
// whether the parent counted as running at that moment, which is how the tests see the order of
// state changes.
struct Logged : OWNode {
    std::string name;
    explicit Logged(std::string n) : name(std::move(n)) {}
    static Logged* make(const std::string& n) { return owAutorelease(new Logged(n)); }
    bool parentRunning() const { return parent() && parent()->isRunning(); }
    void onEnter() override {
        gLog.push_back("enter " + name + (parentRunning() ? " (parent running)" : ""));
        OWNode::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        gLog.push_back("finish " + name);
        OWNode::onEnterTransitionDidFinish();
    }
    void onExit() override {
        gLog.push_back("exit " + name + (parentRunning() ? " (parent running)" : ""));
        OWNode::onExit();
    }
    void cleanup() override {
        gLog.push_back("cleanup " + name);
        OWNode::cleanup();
    }
    int ticks = 0;
    // Not an override; it is registered by selector through schedule().
    void tick(owSeconds) { ++ticks; }
    int updates = 0;
    // Counts calls made through scheduleUpdate.
    void update(owSeconds) override { ++updates; }
};

// An action that never ends and counts its steps.
struct Forever : OWAction {
    int steps = 0;
    void step(owSeconds) override { ++steps; }
    // Never done, so the action stays with the action manager until it is stopped.
    bool isDone() const override { return false; }
};

TEST_F(NodeTest, EnterAndExitReachTheSubtreeInOrder) {
    Logged* root = Logged::make("root");
    Logged* a = Logged::make("a");
    Logged* b = Logged::make("b");
    Logged* a1 = Logged::make("a1");
    root->addChild(a);
    root->addChild(b);
    a->addChild(a1);
    gLog.clear();
    // root has no parent, so calling onEnter directly makes it the running root of the tree.
    root->onEnter();
    root->onEnterTransitionDidFinish();
    // Children enter before their parent counts as running.
    EXPECT_EQ(gLog, (std::vector<std::string>{"enter root", "enter a", "enter a1", "enter b", "finish root", "finish a",
                                              "finish a1", "finish b"}));
    EXPECT_TRUE(a1->isRunning());

    gLog.clear();
    Logged* late = Logged::make("late");
    a->addChild(late);  // a running parent sends enter, then finish, at once
    // a is already running, so late sees a running parent on entering and gets finish straight
    // after.
    EXPECT_EQ(gLog, (std::vector<std::string>{"enter late (parent running)", "finish late"}));

    gLog.clear();
    root->onExit();
    // The node stops running before its children are told.
    EXPECT_EQ(gLog, (std::vector<std::string>{"exit root", "exit a", "exit a1", "exit late", "exit b"}));
    EXPECT_FALSE(late->isRunning());

    gLog.clear();
    Logged* quiet = Logged::make("quiet");
    root->addChild(quiet);  // not running: nothing is sent
    EXPECT_TRUE(gLog.empty());
}

TEST_F(NodeTest, DetachOrderAndCleanupReachTheSubtree) {
    Logged* root = Logged::make("root");
    Logged* a = Logged::make("a");
    Logged* a1 = Logged::make("a1");
    root->addChild(a);
    a->addChild(a1);
    root->onEnter();
    gLog.clear();
    root->removeChild(a, true);
    // root is still running when a is removed. Exit reaches the whole removed subtree first, and
    // only then does cleanup reach it, in the same order.
    EXPECT_EQ(gLog, (std::vector<std::string>{"exit a (parent running)", "exit a1", "cleanup a", "cleanup a1"}));
    gLog.clear();
    root->addChild(a);
    // Re-adding to the running root logs enter and finish, which are cleared here.
    gLog.clear();
    root->removeAllChildrenWithCleanup(false);
    // Without cleanup, only the exit calls are made.
    EXPECT_EQ(gLog, (std::vector<std::string>{"exit a (parent running)", "exit a1"}));
}

TEST_F(NodeTest, RegistrationsStartPausedAndFollowTheRunningState) {
    OWScheduler* scheduler = OWScheduler::sharedScheduler();
    OWNode* root = OWNode::node();
    // Only root runs; n has no parent yet, so what it registers below starts paused.
    root->onEnter();
    Logged* n = Logged::make("n");
    n->schedule(owSelector(Logged::tick));
    n->scheduleUpdate();
    auto* action = owAutorelease(new Forever);
    // runAction returns the action it was given.
    EXPECT_EQ(n->runAction(action), action);
    action->setTag(4);
    EXPECT_EQ(n->getActionByTag(4), action);
    EXPECT_EQ(n->numberOfRunningActions(), 1u);

    scheduler->tick(0.1f);
    scheduler->tick(0.1f);
    EXPECT_EQ(n->ticks + n->updates + action->steps, 0);  // not running yet: paused

    root->addChild(n);
    scheduler->tick(0.1f);
    scheduler->tick(0.1f);
    // The interval of the selector is not fixed here, so only "some ticks" is checked. Update and
    // the action step exactly once per scheduler tick.
    EXPECT_GT(n->ticks, 0);
    EXPECT_EQ(n->updates, 2);
    EXPECT_EQ(action->steps, 2);

    // Removed without cleanup: paused, still registered.
    root->removeChild(n, false);
    // The count is taken so the next tick can be shown to add nothing.
    int ticks = n->ticks;
    scheduler->tick(0.1f);
    EXPECT_EQ(n->ticks, ticks);
    EXPECT_EQ(n->updates, 2);
    EXPECT_EQ(n->numberOfRunningActions(), 1u);

    // Back in a running parent: it carries on.
    root->addChild(n);
    scheduler->tick(0.1f);
    // One more tick after re-adding gives exactly one more update and step.
    EXPECT_EQ(n->updates, 3);
    EXPECT_EQ(action->steps, 3);

    // Removed with cleanup: nothing holds the node any more but the pool.
    n->unschedule(nullptr);  // ignored
    root->removeChild(n, true);
    EXPECT_EQ(n->numberOfRunningActions(), 0u);
    // Cleanup stops the actions and unschedules everything, and the scheduler and action manager
    // release their holds on n.
    EXPECT_EQ(n->retainCount(), 1u);
    scheduler->tick(0.1f);
    EXPECT_EQ(n->updates, 3);
}

TEST_F(NodeTest, StopAndUnscheduleSinglePieces) {
    Logged* n = Logged::make("n");
    // Entered directly with no parent, so n is running and its registrations are active at once.
    n->onEnter();
    auto* a1 = owAutorelease(new Forever);
    auto* a2 = owAutorelease(new Forever);
    a2->setTag(2);
    n->runAction(a1);
    n->runAction(a2);
    // Only a2 carries tag 2; a1 keeps running.
    n->stopActionByTag(2);
    EXPECT_EQ(n->numberOfRunningActions(), 1u);
    n->stopAction(a1);
    EXPECT_EQ(n->numberOfRunningActions(), 0u);
    n->schedule(owSelector(Logged::tick), 0);
    n->scheduleUpdateWithPriority(-1);
    n->unscheduleUpdate();
    n->unschedule(owSelector(Logged::tick));
    OWScheduler::sharedScheduler()->tick(0.1f);
    // Both registrations were removed before the first tick, so nothing was called.
    EXPECT_EQ(n->ticks + n->updates, 0);
    EXPECT_EQ(n->retainCount(), 1u);
    // Balances the onEnter above.
    n->onExit();
}

// Callbacks that change the tree while the tree is being walked.
struct Meddler : OWNode {
    // Optional hooks that each override calls. An empty hook is skipped.
    std::function<void(Meddler*)> onExitDo, onEnterDo, drawDo;
    int exits = 0;
    static Meddler* make(int tag) {
        auto* m = owAutorelease(new Meddler);
        m->setTag(tag);
        return m;
    }
    // The base runs first, so the hook sees the node already stopped but still linked to its
    // parent.
    void onExit() override {
        ++exits;
        OWNode::onExit();
        if (onExitDo) onExitDo(this);
    }
    void onEnter() override {
        // The base runs first, so the hook sees the node already running.
        OWNode::onEnter();
        if (onEnterDo) onEnterDo(this);
    }
    // Replaces drawing entirely; with no hook, nothing is drawn.
    void draw() override {
        if (drawDo) drawDo(this);
    }
};

TEST_F(NodeTest, ChangesFromCallbacksLeaveNoChildHalfRemoved) {
    // The OWRef keeps parent alive through the pool drain further down.
    OWRef<OWNode> parent = OWNode::node();
    parent->onEnter();
    Meddler* a = Meddler::make(1);
    Meddler* b = Meddler::make(2);
    Meddler* c = Meddler::make(3);
    Meddler* late = Meddler::make(4);
    parent->addChild(a);
    parent->addChild(b);
    parent->addChild(c);
    // a takes b away and brings a new child while everything is being removed.
    a->onExitDo = [&](Meddler* self) {
        // The hook clears itself so it acts only once.
        self->onExitDo = nullptr;
        if (OWNode* p = self->parent()) {
            p->removeChild(b, true);
            p->addChild(late);
        }
    };
    // While a's exit removes b and adds late, every child must still end unlinked, stopped, exited
    // exactly once and held only by the pool. late enters the running parent mid-removal and is
    // then removed along with the rest.
    parent->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(parent->children()->count(), 0u);
    for (Meddler* m : {a, b, c, late}) {
        EXPECT_EQ(m->parent(), nullptr) << m->tag();
        EXPECT_FALSE(m->isRunning()) << m->tag();
        EXPECT_EQ(m->exits, 1) << m->tag();
        EXPECT_EQ(m->retainCount(), 1u) << m->tag();
    }

    // A child that leaves its parent while entering, and one that removes
    // itself while being drawn.
    Meddler* runaway = Meddler::make(5);
    runaway->onEnterDo = [](Meddler* self) { self->removeFromParentAndCleanup(true); };
    parent->addChild(runaway);
    // The enter hook removed runaway from its parent before addChild returned.
    EXPECT_EQ(runaway->parent(), nullptr);
    Meddler* vanishing = Meddler::make(6);
    vanishing->drawDo = [](Meddler* self) { self->removeFromParentAndCleanup(true); };
    parent->addChild(vanishing);
    parent->addChild(Meddler::make(7));
    OWAutoreleasePool::drainCurrent();  // only the tree holds them now
    parent->visit();                    // without a GL context the matrix calls do nothing
    // vanishing removed itself while being drawn, so only tag 7 is left.
    EXPECT_EQ(tagsOf(parent), (std::vector<int>{7}));
    parent->onExit();
}

// ---- Geometry: points and pixels ----

// Exposes the transform marks.
struct Marks : OWNode {
    // Reads the three protected dirty marks of the transform.
    bool allDirty() const { return isTransformDirty_ && isInverseDirty_ && isTransformGLDirty_; }
    bool anyDirty() const { return isTransformDirty_ || isInverseDirty_ || isTransformGLDirty_; }
    // Clearing the marks lets a test see exactly which setter sets them again.
    void clearMarks() { isTransformDirty_ = isInverseDirty_ = isTransformGLDirty_ = false; }
};

TEST_F(NodeTest, PointAndPixelFormsFollowEachOther) {
    for (float s : {1.0f, 2.0f}) {
        // The global factor is set before the node is made and read by every point/pixel
        // conversion.
        owContentScaleFactor = s;
        OWNode* n = OWNode::node();
        n->setPosition({10, 20});
        // Pixels are points times the factor.
        EXPECT_EQ(n->positionInPixels(), (CGPoint{10 * s, 20 * s}));
        n->setPositionInPixels({30, 40});
        EXPECT_EQ(n->position(), (CGPoint{30 / s, 40 / s}));
        n->setAnchorPoint({0.5f, 0.25f});
        n->setContentSize({8, 4});
        EXPECT_EQ(n->contentSizeInPixels(), (CGSize{8 * s, 4 * s}));
        // The anchor in pixels is the anchor times the pixel size: (0.5·8s, 0.25·4s) = (4s, s).
        EXPECT_EQ(n->anchorPointInPixels(), (CGPoint{4 * s, 1 * s}));
        n->setContentSizeInPixels({16, 16});
        EXPECT_EQ(n->contentSize(), (CGSize{16 / s, 16 / s}));
        // Once the pixel size is 16×16, the anchor gives (0.5·16, 0.25·16) = (8, 4) at any factor.
        EXPECT_EQ(n->anchorPointInPixels(), (CGPoint{8, 4}));
        n->setVertexZ(3);
        EXPECT_EQ(n->vertexZ(), 3);
        n->setScale(2);
        EXPECT_EQ(n->scaleY(), 2);
        // setScale sets both axes, and scale() reads back 2.
        EXPECT_EQ(n->scale(), 2);
        // Bounding box: the scaled content around the anchor, in points.
        n->setPosition({10, 10});
        n->setContentSize({4, 2});
        n->setAnchorPoint({0.5f, 0.5f});
        // The 4×2 content scaled by 2 is 8×4. Centred on (10, 10), its origin is (10-4, 10-2) =
        // (6, 8).
        EXPECT_EQ(n->boundingBox(), CGRectMake(6, 8, 8, 4)) << "scale " << s;
        EXPECT_EQ(n->boundingBoxInPixels(), CGRectMake(6 * s, 8 * s, 8 * s, 4 * s));
    }
}

TEST_F(NodeTest, UnchangedAnchorOrSizeLeavesTheMarks) {
    auto* n = owAutorelease(new Marks);
    // A new node starts with all three marks set.
    EXPECT_TRUE(n->allDirty());
    // These values are set first so that setting them again below is no change.
    n->setAnchorPoint({0.5f, 0.5f});
    n->setContentSize({2, 2});
    n->clearMarks();
    n->setAnchorPoint({0.5f, 0.5f});
    n->setContentSize({2, 2});
    n->setContentSizeInPixels({2, 2});
    n->setVertexZ(5);
    // Setting an unchanged anchor or size, or vertexZ, sets no marks.
    EXPECT_FALSE(n->anyDirty());
    n->setPosition(n->position());  // always marks
    EXPECT_TRUE(n->allDirty());
    n->clearMarks();
    // setNeedsLayout sets all three marks.
    n->setNeedsLayout();
    EXPECT_TRUE(n->allDirty());
    // Asking for the transforms clears their own marks only.
    n->nodeToParentTransform();
    // Computing the node-to-parent transform leaves at least one other mark set.
    EXPECT_TRUE(n->anyDirty());
    n->parentToNodeTransform();
    n->clearMarks();
    // Unlike anchor and size, these setters set all three marks even with a value the node already
    // has, as scaleX 1, skew 0 and relative true are here.
    struct Setter { const char* name; void (*set)(OWNode*); } setters[] = {
        {"rotation", [](OWNode* m) { m->setRotation(1); }}, {"scaleX", [](OWNode* m) { m->setScaleX(1); }},
        {"scaleY", [](OWNode* m) { m->setScaleY(1); }},     {"scale", [](OWNode* m) { m->setScale(1); }},
        {"skewX", [](OWNode* m) { m->setSkewX(0); }},       {"skewY", [](OWNode* m) { m->setSkewY(0); }},
        {"relative", [](OWNode* m) { m->setIsRelativeAnchorPoint(true); }},
        {"pixels", [](OWNode* m) { m->setPositionInPixels({}); }},
    };
    for (const auto& st : setters) {
        n->clearMarks();
        st.set(n);
        EXPECT_TRUE(n->allDirty()) << st.name;
    }
}

// ---- Transforms and conversions ----

struct Geometry {
    CGPoint position{0, 0};
    CGPoint anchor{0, 0};
    CGSize size{0, 0};
    bool relative = true;
    float rotation = 0, scaleX = 1, scaleY = 1, skewX = 0, skewY = 0;
    // Applies every field through the public setters. The defaults leave the node untransformed.
    void applyTo(OWNode* n) const {
        n->setContentSize(size);
        n->setAnchorPoint(anchor);
        n->setPosition(position);
        n->setIsRelativeAnchorPoint(relative);
        n->setRotation(rotation);
        n->setScaleX(scaleX);
        n->setScaleY(scaleY);
        n->setSkewX(skewX);
        n->setSkewY(skewY);
    }
};

TEST_F(NodeTest, NodeToWorldConversions) {
    struct Case {
        const char* name;
        Geometry g;
        // Worked cases: scaling about the anchor (2,2) takes (3,3) to offset (1,1), scales it to
        // (2,3) and adds (10,10), giving (12,13). "scale, rotate, move" takes (1,0) to (2,0),
        // rotates it clockwise to (0,-2) and adds (5,5), giving (5,3). "skew then rotate" skews
        // (0,1) to (1,1), then -90 turns it counterclockwise to (-1,1).
        CGPoint in, want;  // node space -> world space, points
    } cases[] = {
        {"identity", {}, {3, 4}, {3, 4}},
        {"rotation 90 is clockwise", {.rotation = 90}, {1, 0}, {0, -1}},
        {"anchor is at the position", {{10, 20}, {0.5f, 0.5f}, {4, 2}}, {2, 1}, {10, 20}},
        {"not relative: corner at the position", {{10, 20}, {0.5f, 0.5f}, {4, 2}, false}, {0, 0}, {10, 20}},
        {"scale about the anchor", {{10, 10}, {0.5f, 0.5f}, {4, 4}, true, 0, 2, 3}, {3, 3}, {12, 13}},
        {"skew x", {.skewX = 45}, {0, 1}, {1, 1}},
        {"skew y", {.skewY = 45}, {1, 0}, {1, 1}},
        {"scale, rotate, move", {{5, 5}, {0, 0}, {0, 0}, true, 90, 2, 2}, {1, 0}, {5, 3}},
        {"rotate about a centre anchor", {{0, 0}, {0.5f, 0.5f}, {2, 2}, true, 180}, {2, 1}, {-1, 0}},
        {"skew then rotate", {.rotation = -90, .skewX = 45}, {0, 1}, {-1, 1}},
    };
    // World results are in points, so they must match at both factors.
    for (float s : {1.0f, 2.0f}) {
        owContentScaleFactor = s;
        for (const auto& c : cases) {
            OWNode* n = OWNode::node();
            c.g.applyTo(n);
            CGPoint w = n->convertToWorldSpace(c.in);
            EXPECT_NEAR(w.x, c.want.x, 1e-4) << c.name << " at scale " << s;
            EXPECT_NEAR(w.y, c.want.y, 1e-4) << c.name << " at scale " << s;
            // The reverse conversion must bring the world point back to the input.
            CGPoint back = n->convertToNodeSpace(c.want);
            EXPECT_NEAR(back.x, c.in.x, 1e-4) << c.name << " at scale " << s;
            EXPECT_NEAR(back.y, c.in.y, 1e-4) << c.name << " at scale " << s;
            // The transforms themselves are in pixels.
            CGPoint px = CGPointApplyAffineTransform(CGPoint{c.in.x * s, c.in.y * s}, n->nodeToParentTransform());
            EXPECT_NEAR(px.x, c.want.x * s, 1e-3) << c.name;
            EXPECT_NEAR(px.y, c.want.y * s, 1e-3) << c.name;
        }
    }
}

TEST_F(NodeTest, ConversionsThroughAncestorsAndFromTheAnchor) {
    for (float s : {1.0f, 2.0f}) {
        owContentScaleFactor = s;
        OWNode* root = OWNode::node();
        OWNode* parent = OWNode::node();
        OWNode* child = OWNode::node();
        root->addChild(parent);
        parent->addChild(child);
        root->setPosition({100, 0});
        parent->setRotation(90);
        parent->setScale(2);
        child->setPosition({5, 0});
        child->setContentSize({4, 4});
        child->setAnchorPoint({0.5f, 0.5f});
        // child (2,2) is its anchor = child position (5,0) in parent -> x2 (10,0) -> cw 90 (0,-10) -> +root.
        CGPoint w = child->convertToWorldSpace({2, 2});
        EXPECT_NEAR(w.x, 100, 1e-4);
        EXPECT_NEAR(w.y, -10, 1e-4);
        // The AR variants measure from the anchor, so (0,0) there is the same point as (2,2) in
        // content coordinates.
        CGPoint wAR = child->convertToWorldSpaceAR({0, 0});
        EXPECT_NEAR(wAR.x, 100, 1e-4);
        EXPECT_NEAR(wAR.y, -10, 1e-4);
        CGPoint nAR = child->convertToNodeSpaceAR({100, -10});
        EXPECT_NEAR(nAR.x, 0, 1e-4);
        EXPECT_NEAR(nAR.y, 0, 1e-4);
        CGPoint n = child->convertToNodeSpace({100, -10});
        EXPECT_NEAR(n.x, 2, 1e-4);
        EXPECT_NEAR(n.y, 2, 1e-4);
        // Composing the two transforms should give the identity; a and tx are the entries checked.
        CGAffineTransform both = CGAffineTransformConcat(child->nodeToWorldTransform(), child->worldToNodeTransform());
        EXPECT_NEAR(both.a, 1, 1e-5);
        EXPECT_NEAR(both.tx, 0, 1e-4);
        // A root node with no transform answers the point as it is, in points.
        EXPECT_EQ(OWNode::node()->convertToWorldSpace({10, 20}), (CGPoint{10, 20}));
    }
}

TEST_F(NodeTest, GLMatrixOfATransform) {
    GLfloat m[16];
    // Filling with 99 makes any entry left unwritten fail.
    for (float& f : m) f = 99;
    owAffineToGLMatrix(CGAffineTransformMake(1, 2, 3, 4, 5, 6), m);
    // A column-major 4×4 matrix: a and b fill the first column, c and d the second, z is left as
    // identity, and tx and ty sit in the last column.
    const GLfloat want[16] = {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], want[i]) << i;
}

}  // namespace
