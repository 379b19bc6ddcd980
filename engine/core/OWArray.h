// The engine's retaining array of objects: fast append, unordered removal and
// whole-block enumeration. Identity is the only comparison it makes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OWObject.h"

// The storage record: `num` objects in `arr`, room for `max` (at least 1),
// each held with one retain.
struct owArray {
    uint32_t num = 0;
    uint32_t max = 0;
    OWObject** arr = nullptr;
};

// Objects that compare by value: containsObjectValue asks an element that
// adopts this whether it equals the value; other elements compare by identity.
class OWEquatable {
public:
    virtual ~OWEquatable() = default;
    virtual bool isEqual(const OWObject* other) const = 0;
};

// NSNotFound: the largest signed 32-bit value.
inline constexpr uint32_t OWNotFound = 0x7fffffff;

class OWArray : public OWObject {
public:
    static OWArray* array();
    static OWArray* arrayWithCapacity(uint32_t capacity);
    static OWArray* arrayWithArray(const OWArray* other);
    // The platform array is a std::vector of objects here.
    static OWArray* arrayWithNSArray(const std::vector<OWObject*>& objects);

    OWArray() : OWArray(2) {}
    explicit OWArray(uint32_t capacity);
    ~OWArray() override;

    // A new array of the same objects, retained again (+1, owned by the caller).
    OWArray* copy() const;

    uint32_t count() const { return data->num; }
    uint32_t capacity() const { return data->max; }
    uint32_t indexOfObject(const OWObject* o) const;
    // Raises ow::Exception when the index is out of range.
    OWObject* objectAtIndex(uint32_t index) const;
    bool containsObject(const OWObject* o) const { return indexOfObject(o) != OWNotFound; }
    // Index of the first element equal to `value` (OWEquatable), else -1;
    // the second form looks at indices from `from` up to, not including, the
    // smaller of `to` and the count.
    int32_t containsObjectValue(const OWObject* value) const;
    int32_t containsObjectValue(const OWObject* value, uint32_t from, uint32_t to) const;
    OWObject* lastObject() const { return data->num ? data->arr[data->num - 1] : nullptr; }
    // A random element; nullptr when empty.
    OWObject* randomObject() const;
    std::vector<OWObject*> getNSArray() const { return {begin(), end()}; }

    void addObject(OWObject* o);
    void addObjectsFromArray(const OWArray* other);
    void addObjectsFromNSArray(const std::vector<OWObject*>& objects);
    // index may equal count (append). Raises ow::Exception past that.
    void insertObject(OWObject* o, uint32_t index);
    void removeObject(OWObject* o);
    void removeObjectAtIndex(uint32_t index);
    void fastRemoveObject(OWObject* o);
    void fastRemoveObjectAtIndex(uint32_t index);
    void removeObjectsInArray(const OWArray* other);
    void removeLastObject();
    void removeAllObjects();
    void exchangeObject(OWObject* a, OWObject* b);
    void exchangeObjectAtIndex(uint32_t i, uint32_t j);
    void reverseObjects();
    void reduceMemoryFootprint();
    void makeObjectsPerformSelector(OWSelectorCallFunc sel);
    void makeObjectsPerformSelector(OWSelectorCallFuncO sel, OWObject* arg);

    // Fast enumeration over the whole block. The array must not change meanwhile.
    OWObject* const* begin() const { return data->arr; }
    OWObject* const* end() const { return data->arr + data->num; }

    std::string description() const override;

    // The storage record, for engine code that walks it directly.
    owArray* data = nullptr;

private:
    void ensureCapacity(uint32_t wanted);
};

// Typed enumeration: for (OWNode* n : owEach<OWNode>(array)).
template <class T>
struct owEach {
    explicit owEach(const OWArray* a) : a_(a) {}
    struct iterator {
        OWObject* const* p;
        T* operator*() const { return static_cast<T*>(*p); }
        iterator& operator++() { ++p; return *this; }
        bool operator!=(const iterator& o) const { return p != o.p; }
    };
    iterator begin() const { return {a_ ? a_->begin() : nullptr}; }
    iterator end() const { return {a_ ? a_->end() : nullptr}; }
    const OWArray* a_;
};
