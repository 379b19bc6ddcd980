/*
 * Tests OWArray, a growable list of OWObject pointers that retains each object it holds and
 * releases it on removal. Each test starts from five autoreleased Items with values 0 to 4, owned
 * by the fixture's pool. The tests check order through the values() helper and ownership through
 * retain counts. They also cover capacity growth, out-of-range calls that throw ow::Exception,
 * value lookups that compare through OWEquatable inside an index range, and copies that share
 * their objects with the original.
 */
#include <gtest/gtest.h>

#include "OWArray.h"

namespace {

struct Item : OWObject {
    explicit Item(int v) : value(v) {}
    int value;
    int pokes = 0;
    void poke() { ++pokes; }
};

// Collects the Item values in array order through the typed owEach iteration, so whole orderings
// can be compared in one EXPECT_EQ.
std::vector<int> values(const OWArray* a) {
    std::vector<int> v;
    for (Item* i : owEach<Item>(a)) v.push_back(i->value);
    return v;
}

struct ArrayTest : ::testing::Test {
    OWAutoreleasePool pool;
    // Only the pool holds each item at the start, so its retain count is 1 and each array that
    // holds it adds one.
    Item* items[5];
    void SetUp() override {
        for (int i = 0; i < 5; ++i) items[i] = owAutorelease(new Item(i));
    }
};

// Asking for capacity 0 gives 1, and five adds double it from 1 to 2 to 4 to 8. Removing
// everything keeps the 8 slots until reduceMemoryFootprint shrinks the empty array back to 1.
TEST_F(ArrayTest, RetainsWhatItHoldsAndGrowsByDoubling) {
    OWArray* a = OWArray::arrayWithCapacity(0);
    EXPECT_EQ(a->capacity(), 1u);
    for (auto* i : items) a->addObject(i);
    EXPECT_EQ(a->capacity(), 8u);
    EXPECT_EQ(items[0]->retainCount(), 2u);
    a->removeAllObjects();
    EXPECT_EQ(items[0]->retainCount(), 1u);
    EXPECT_EQ(a->capacity(), 8u);
    a->reduceMemoryFootprint();
    EXPECT_EQ(a->capacity(), 1u);
}

TEST_F(ArrayTest, OrderedAndUnorderedRemoval) {
    OWArray* a = OWArray::array();
    for (auto* i : items) a->addObject(i);
    a->removeObjectAtIndex(1);
    EXPECT_EQ(values(a), (std::vector<int>{0, 2, 3, 4}));
    // The unordered removal fills the hole with the last element: {0,2,3,4} without index 0
    // becomes {4,2,3}.
    a->fastRemoveObjectAtIndex(0);
    EXPECT_EQ(values(a), (std::vector<int>{4, 2, 3}));
    a->insertObject(items[1], 1);
    EXPECT_EQ(values(a), (std::vector<int>{4, 1, 2, 3}));
    // An index equal to the count appends, while the next test shows that an index past it throws.
    a->insertObject(items[0], 4);
    EXPECT_EQ(values(a), (std::vector<int>{4, 1, 2, 3, 0}));
    a->reverseObjects();
    EXPECT_EQ(values(a), (std::vector<int>{0, 3, 2, 1, 4}));
    // Swaps the places of the two objects, wherever they are.
    a->exchangeObject(items[0], items[4]);
    EXPECT_EQ(values(a), (std::vector<int>{4, 3, 2, 1, 0}));
    a->removeObject(items[2]);
    a->removeObject(items[2]);  // absent: nothing happens
    EXPECT_EQ(values(a), (std::vector<int>{4, 3, 1, 0}));
    EXPECT_EQ(a->indexOfObject(items[2]), OWNotFound);
}

// Indexed access, removal and insertion past the end all throw, as do nullptr and popping an empty
// array. The plain getters on an empty array return nullptr instead.
TEST_F(ArrayTest, OutOfRangeIsAnErrorNotACrash) {
    OWArray* a = OWArray::array();
    a->addObject(items[0]);
    EXPECT_THROW(a->objectAtIndex(1), ow::Exception);
    EXPECT_THROW(a->removeObjectAtIndex(1), ow::Exception);
    EXPECT_THROW(a->insertObject(items[1], 3), ow::Exception);
    EXPECT_THROW(a->addObject(nullptr), ow::Exception);
    a->removeLastObject();
    EXPECT_THROW(a->removeLastObject(), ow::Exception);
    EXPECT_EQ(a->lastObject(), nullptr);
    EXPECT_EQ(a->randomObject(), nullptr);
}

// Values that compare by their number.
struct Number : OWObject, OWEquatable {
    explicit Number(int v) : value(v) {}
    bool isEqual(const OWObject* other) const override {
        auto* n = dynamic_cast<const Number*>(other);
        return n && n->value == value;
    }
    int value;
};

// Number objects match by isEqual, while the Item, which is not OWEquatable, matches only itself.
// Each search returns the first matching index, or -1.
TEST_F(ArrayTest, ContainsObjectValueComparesByValueInsideTheRange) {
    OWArray* a = OWArray::array();
    for (int v : {4, 7, 4, 9}) a->addObject(owAutorelease(new Number(v)));
    a->addObject(items[2]);  // compares by identity
    Number* four = owAutorelease(new Number(4));
    Number* nine = owAutorelease(new Number(9));
    EXPECT_EQ(a->containsObjectValue(four), 0);
    EXPECT_EQ(a->containsObjectValue(owAutorelease(new Number(5))), -1);
    EXPECT_EQ(a->containsObjectValue(items[2]), 4);
    EXPECT_EQ(a->containsObjectValue(items[3]), -1);
    // The ranges start at from and stop before to: {1,2} looks only at index 1 (value 7), so it
    // misses the 4 at index 2. An end past the count, up to 0xFFFFFFFF, is clamped. An empty or
    // reversed range, or a start past the last index, finds nothing.
    const struct {
        uint32_t from, to;
        const OWObject* value;
        int32_t index;
    } rows[] = {
        {1, 4, four, 2}, {1, 2, four, -1}, {3, 4, nine, 3},   {3, 3, nine, -1},
        {0, 99, nine, 3}, {5, 9, nine, -1}, {4, 0, four, -1}, {2, 0xFFFFFFFFu, items[2], 4},
    };
    for (const auto& r : rows)
        EXPECT_EQ(a->containsObjectValue(r.value, r.from, r.to), r.index) << r.from << ".." << r.to;
}

TEST_F(ArrayTest, RandomObjectStaysInRange) {
    OWArray* a = OWArray::array();
    for (auto* i : items) a->addObject(i);
    for (int n = 0; n < 1000; ++n) EXPECT_TRUE(a->containsObject(a->randomObject()));
}

// The copy retains each item, so items[3] goes from 1 (pool) plus 1 (a) to 3. After the
// self-append each item sits twice in c, which is why poke runs twice per item. Releasing c gives
// up both of its references, leaving the pool and a.
TEST_F(ArrayTest, CopySharesObjectsAndPerformSelectorReachesAll) {
    OWArray* a = OWArray::array();
    for (auto* i : items) a->addObject(i);
    OWArray* c = a->copy();
    EXPECT_EQ(items[3]->retainCount(), 3u);
    c->addObjectsFromArray(c);  // appending itself doubles it
    EXPECT_EQ(c->count(), 10u);
    c->makeObjectsPerformSelector(owCallFunc(Item::poke));
    EXPECT_EQ(items[2]->pokes, 2);
    c->release();
    EXPECT_EQ(items[3]->retainCount(), 2u);
}

}  // namespace

namespace {

// Passing the array itself as the list to remove must still remove all five and release each one.
// Removing a subset keeps the survivors in their order.
TEST_F(ArrayTest, RemovingAnArraysObjectsFromItselfEmptiesIt) {
    OWArray* a = OWArray::array();
    for (auto* i : items) a->addObject(i);
    a->removeObjectsInArray(a);
    EXPECT_EQ(a->count(), 0u);
    EXPECT_EQ(items[4]->retainCount(), 1u);

    OWArray* b = OWArray::array();
    for (auto* i : items) b->addObject(i);
    OWArray* some = OWArray::array();
    some->addObject(items[3]);
    some->addObject(items[0]);
    b->removeObjectsInArray(some);
    EXPECT_EQ(values(b), (std::vector<int>{1, 2, 4}));
}

}  // namespace
