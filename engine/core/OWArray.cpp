/*
 * Implements a retaining, growable array of object pointers over an owArray buffer. Adding or
 * inserting retains the object, and removing or destroying releases it. The factory methods return
 * autoreleased arrays, while copy returns one the caller owns. Growth doubles the capacity through
 * ensureCapacity, and indexed access beyond the count throws NSRangeException.
 */
#include "OWArray.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

OWArray* OWArray::array() { return owAutorelease(new OWArray(2)); }
OWArray* OWArray::arrayWithCapacity(uint32_t capacity) { return owAutorelease(new OWArray(capacity)); }
OWArray* OWArray::arrayWithArray(const OWArray* other) {
    auto* a = new OWArray(other ? other->count() : 0);
    a->addObjectsFromArray(other);
    return owAutorelease(a);
}
OWArray* OWArray::arrayWithNSArray(const std::vector<OWObject*>& objects) {
    auto* a = new OWArray(static_cast<uint32_t>(objects.size()));
    a->addObjectsFromNSArray(objects);
    return owAutorelease(a);
}

OWArray::OWArray(uint32_t capacity) {
    data = new owArray;
    // A zero capacity becomes 1, so the doubling in ensureCapacity never starts from 0.
    data->max = capacity ? capacity : 1;
    data->arr = static_cast<OWObject**>(std::malloc(sizeof(OWObject*) * data->max));
    if (!data->arr) throw std::bad_alloc();
}

OWArray::~OWArray() {
    removeAllObjects();
    std::free(data->arr);
    delete data;
}

OWArray* OWArray::copy() const {
    auto* a = new OWArray(count());
    a->addObjectsFromArray(this);
    return a;
}

// Doubles from the current capacity until it covers the request. For example, a capacity of 4 and
// a request for 9 grows 4, 8, 16.
void OWArray::ensureCapacity(uint32_t wanted) {
    if (wanted <= data->max) return;
    if (wanted > 0x80000000u) throw std::bad_alloc();  // doubling would overflow
    uint32_t newMax = data->max;
    while (newMax < wanted) newMax *= 2;
    auto* grown = static_cast<OWObject**>(std::realloc(data->arr, sizeof(OWObject*) * newMax));
    if (!grown) throw std::bad_alloc();
    data->arr = grown;
    data->max = newMax;
}

uint32_t OWArray::indexOfObject(const OWObject* o) const {
    for (uint32_t i = 0; i < data->num; ++i)
        if (data->arr[i] == o) return i;
    return OWNotFound;
}

int32_t OWArray::containsObjectValue(const OWObject* value) const {
    return containsObjectValue(value, 0, data->num);
}

// Elements that adopt OWEquatable are compared with isEqual, and all others by identity. `to` is
// clipped to the count, and -1 means no match, including when `from` is at or past the end.
int32_t OWArray::containsObjectValue(const OWObject* value, uint32_t from, uint32_t to) const {
    const uint32_t end = to < data->num ? to : data->num;
    for (uint32_t i = from; i < end; ++i) {
        const OWObject* element = data->arr[i];
        const auto* equatable = dynamic_cast<const OWEquatable*>(element);
        if (equatable ? equatable->isEqual(value) : element == value) return static_cast<int32_t>(i);
    }
    return -1;
}

OWObject* OWArray::objectAtIndex(uint32_t index) const {
    if (index >= data->num) throw ow::Exception("NSRangeException", "index out of range in objectAtIndex");
    return data->arr[index];
}

OWObject* OWArray::randomObject() const {
    if (data->num == 0) return nullptr;
    // random() answers [0, 2^31 - 1]; scale by 2^-31 into [0, 1). The float
    // product can round up to num, so the index is clamped to the last slot.
    double r = static_cast<double>(::random()) / 2147483648.0;
    uint32_t i = static_cast<uint32_t>(data->num * r);
    if (i >= data->num) i = data->num - 1;
    return data->arr[i];
}

void OWArray::addObject(OWObject* o) {
    if (!o) throw ow::Exception("NSInvalidArgumentException", "addObject: nil object");
    // A nil object throws before the buffer grows.
    ensureCapacity(data->num + 1);
    data->arr[data->num++] = o->retain();
}

void OWArray::addObjectsFromArray(const OWArray* other) {
    if (!other) return;
    ensureCapacity(data->num + other->count());
    // `other` may be this array: read its count before appending.
    uint32_t n = other->count();
    for (uint32_t i = 0; i < n; ++i) data->arr[data->num++] = other->data->arr[i]->retain();
}

void OWArray::addObjectsFromNSArray(const std::vector<OWObject*>& objects) {
    // Room is reserved for every entry, including null entries that the loop then skips.
    ensureCapacity(data->num + static_cast<uint32_t>(objects.size()));
    for (OWObject* o : objects)
        if (o) data->arr[data->num++] = o->retain();
}

void OWArray::insertObject(OWObject* o, uint32_t index) {
    if (!o) throw ow::Exception("NSInvalidArgumentException", "insertObject: nil object");
    // An index equal to the count appends.
    if (index > data->num) throw ow::Exception("NSRangeException", "index out of range in insertObject");
    ensureCapacity(data->num + 1);
    std::memmove(data->arr + index + 1, data->arr + index, sizeof(OWObject*) * (data->num - index));
    data->arr[index] = o->retain();
    data->num++;
}

void OWArray::removeObjectAtIndex(uint32_t index) {
    if (index >= data->num) throw ow::Exception("NSRangeException", "index out of range in removeObjectAtIndex");
    OWObject* o = data->arr[index];
    // The count drops first, so num - index is the length of the tail that shifts left. For
    // example, a count of 5 with index 1 moves 3 pointers. The release comes last, when the array
    // is already consistent.
    data->num--;
    std::memmove(data->arr + index, data->arr + index + 1, sizeof(OWObject*) * (data->num - index));
    o->release();
}

void OWArray::removeObject(OWObject* o) {
    uint32_t i = indexOfObject(o);
    if (i != OWNotFound) removeObjectAtIndex(i);
}

// The last element fills the hole, so order is not kept. When the index is the last slot, the
// pointer is copied onto itself.
void OWArray::fastRemoveObjectAtIndex(uint32_t index) {
    if (index >= data->num) throw ow::Exception("NSRangeException", "index out of range in fastRemoveObjectAtIndex");
    OWObject* o = data->arr[index];
    data->num--;
    data->arr[index] = data->arr[data->num];
    o->release();
}

void OWArray::fastRemoveObject(OWObject* o) {
    uint32_t i = indexOfObject(o);
    if (i != OWNotFound) fastRemoveObjectAtIndex(i);
}

void OWArray::removeObjectsInArray(const OWArray* other) {
    if (!other) return;
    // Removing an array's objects from itself empties it; walking it while
    // it shrinks would skip every other object.
    if (other == this) { removeAllObjects(); return; }
    for (OWObject* o : *other) removeObject(o);
}

void OWArray::removeLastObject() {
    if (data->num == 0) throw ow::Exception("NSRangeException", "removeLastObject on an empty array");
    data->arr[--data->num]->release();
}

void OWArray::removeAllObjects() {
    while (data->num > 0) data->arr[--data->num]->release();
}

// Either object missing leaves the array unchanged.
void OWArray::exchangeObject(OWObject* a, OWObject* b) {
    uint32_t i = indexOfObject(a), j = indexOfObject(b);
    if (i == OWNotFound || j == OWNotFound) return;
    exchangeObjectAtIndex(i, j);
}

void OWArray::exchangeObjectAtIndex(uint32_t i, uint32_t j) {
    if (i >= data->num || j >= data->num) throw ow::Exception("NSRangeException", "index out of range in exchangeObjectAtIndex");
    std::swap(data->arr[i], data->arr[j]);
}

void OWArray::reverseObjects() {
    if (data->num < 2) return;
    // For example, a count of 5 swaps pairs (0,4) and (1,3), and the middle element stays in
    // place.
    for (uint32_t i = 0; i < data->num / 2; ++i) std::swap(data->arr[i], data->arr[data->num - 1 - i]);
}

// Shrinks the capacity to the count, with a minimum of 1. It returns early when the array is
// already full or already at that minimum.
void OWArray::reduceMemoryFootprint() {
    if (data->num >= data->max || (data->num == 0 && data->max == 1)) return;
    uint32_t newMax = data->num ? data->num : 1;
    auto* shrunk = static_cast<OWObject**>(std::realloc(data->arr, sizeof(OWObject*) * newMax));
    if (!shrunk) return;  // keep the larger block
    data->arr = shrunk;
    data->max = newMax;
}

void OWArray::makeObjectsPerformSelector(OWSelectorCallFunc sel) {
    // The count is read again on each pass, so a call that changes the array changes how far the
    // loop goes.
    for (uint32_t i = 0; i < data->num; ++i) (data->arr[i]->*sel)();
}

void OWArray::makeObjectsPerformSelector(OWSelectorCallFuncO sel, OWObject* arg) {
    for (uint32_t i = 0; i < data->num; ++i) (data->arr[i]->*sel)(arg);
}

std::string OWArray::description() const {
    char head[96];
    // The header is the class name and address, and each element's own description follows,
    // separated by commas.
    std::snprintf(head, sizeof head, "<%s = %p> = ( ", className().c_str(), static_cast<const void*>(this));
    std::string s = head;
    for (OWObject* o : *this) s += o->description() + ", ";
    return s + ")";
}
