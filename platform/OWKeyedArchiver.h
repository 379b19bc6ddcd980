// Keyed archives: the platform's layout of an object graph in a binary
// property list.
//
//   { "$archiver": "NSKeyedArchiver", "$version": 100000,
//     "$top": { key: UID, ... },
//     "$objects": [ "$null", object, ..., class record, ... ] }
//
// Every object lives once in "$objects" and is referred to by UID (its index
// there); UID 0 is "$null", the empty reference. Strings, numbers and plain
// data sit in the table as themselves. Any other object is a dictionary of its
// coded keys plus "$class", the UID of a class record
// { "$classname": name, "$classes": [name, superclass, ..., "NSObject"] }.
// Arrays keep their elements' UIDs under "NS.objects"; dictionaries their
// keys' and values' UIDs under "NS.keys" and "NS.objects".
//
// Scalars (ints, bools, floats, bytes) are stored in the coding object's own
// dictionary, not in the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "OWObject.h"
#include "OWPropertyList.h"

class OWKeyedArchiver;
class OWKeyedUnarchiver;

// One value of the platform's object graph: nil, a number, a string, data, an
// array, a dictionary with string keys, or an object that codes itself.
// Arrays, dictionaries, strings and data remember whether they are the
// mutable kind, which only changes the class recorded in the archive.
class OWArchiveValue {
public:
    enum class Kind { Nil, Bool, Integer, Real, String, Data, Array, Dictionary, Object };

    OWArchiveValue() = default;
    static OWArchiveValue nil() { return {}; }
    static OWArchiveValue boolean(bool b) { OWArchiveValue v(Kind::Bool); v.int_ = b; return v; }
    static OWArchiveValue integer(int64_t i) { OWArchiveValue v(Kind::Integer); v.int_ = i; return v; }
    static OWArchiveValue real(double d) { OWArchiveValue v(Kind::Real); v.real_ = d; return v; }
    static OWArchiveValue string(std::string s, bool isMutable = false);
    static OWArchiveValue data(std::vector<uint8_t> d, bool isMutable = false);
    static OWArchiveValue array(bool isMutable = false) { OWArchiveValue v(Kind::Array); v.mutable_ = isMutable; return v; }
    static OWArchiveValue dictionary(bool isMutable = false) {
        OWArchiveValue v(Kind::Dictionary);
        v.mutable_ = isMutable;
        return v;
    }
    // nullptr gives nil. The value retains the object.
    static OWArchiveValue object(OWObject* o);

    Kind kind() const { return kind_; }
    bool isNil() const { return kind_ == Kind::Nil; }
    bool isNumber() const { return kind_ == Kind::Bool || kind_ == Kind::Integer || kind_ == Kind::Real; }
    bool isMutable() const { return mutable_; }

    int64_t intValue() const;
    double doubleValue() const;
    bool boolValue() const { return isNumber() && (kind_ == Kind::Real ? real_ != 0 : int_ != 0); }
    const std::string& stringValue() const { return string_; }
    const std::vector<uint8_t>& dataValue() const { return data_; }
    OWObject* objectValue() const { return object_.get(); }

    const std::vector<OWArchiveValue>& elements() const { return elements_; }
    void append(OWArchiveValue v) { elements_.push_back(std::move(v)); }

    const std::vector<std::pair<std::string, OWArchiveValue>>& entries() const { return entries_; }
    // Replaces the value of an existing key in place, else appends.
    void set(const std::string& key, OWArchiveValue v);
    const OWArchiveValue* find(const std::string& key) const;

    // Same kind and contents; objects compare by identity.
    bool operator==(const OWArchiveValue& o) const;

private:
    explicit OWArchiveValue(Kind k) : kind_(k) {}
    Kind kind_ = Kind::Nil;
    bool mutable_ = false;
    int64_t int_ = 0;
    double real_ = 0;
    std::string string_;
    std::vector<uint8_t> data_;
    std::vector<OWArchiveValue> elements_;
    std::vector<std::pair<std::string, OWArchiveValue>> entries_;
    OWRef<OWObject> object_;
};

// The keyed-coding protocol: an object that writes its fields into an archive.
// Reading goes through a factory registered by class name (see
// OWKeyedUnarchiver::registerClass).
class OWCoding {
public:
    virtual ~OWCoding() = default;
    virtual void encodeWithCoder(OWKeyedArchiver& coder) const = 0;
    // The class record's names, the class itself first and "NSObject" last.
    virtual std::vector<std::string> codingClassNames() const = 0;
};

class OWKeyedArchiver {
public:
    // Coding for a class that cannot adopt OWCoding itself, found by the
    // object's dynamic type.
    struct Adapter {
        std::vector<std::string> classNames;
        std::function<void(const OWObject&, OWKeyedArchiver&)> encode;
    };
    static void registerAdapter(const std::type_info& type, Adapter adapter);

    OWKeyedArchiver();

    // Keys of the object being coded (or of "$top" outside any object).
    void encodeObject(const OWArchiveValue& value, const std::string& key);
    void encodeObject(OWObject* object, const std::string& key) { encodeObject(OWArchiveValue::object(object), key); }
    void encodeString(const std::string& s, const std::string& key) { encodeObject(OWArchiveValue::string(s), key); }
    void encodeBool(bool b, const std::string& key);
    void encodeInt(int32_t i, const std::string& key) { encodeInt64(i, key); }
    void encodeInt32(int32_t i, const std::string& key) { encodeInt64(i, key); }
    void encodeInt64(int64_t i, const std::string& key);
    void encodeFloat(float f, const std::string& key) { encodeDouble(f, key); }
    void encodeDouble(double d, const std::string& key);
    void encodeBytes(const void* bytes, std::size_t length, const std::string& key);

    // Marks the archive as failed (an object that cannot be coded); the
    // finished archive is then empty.
    void failWithError(const std::string& reason);
    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }

    // The binary property list; empty when encoding failed. Ends the archive.
    std::vector<uint8_t> finishEncoding();
    // The archive as a property-list tree (no binary step), for inspection.
    OWPlistValue finishedTree();

    // One value under the key "root".
    static std::vector<uint8_t> archivedDataWithRootObject(const OWArchiveValue& root);

private:
    uint64_t reference(const OWArchiveValue& v);
    uint64_t classReference(const std::vector<std::string>& names);
    uint64_t reserve();
    OWPlistValue& currentKeys();

    std::vector<OWPlistValue> objects_;
    OWPlistValue top_ = OWPlistValue::dict();
    std::vector<OWPlistValue> coding_;  // the dictionaries of the objects being coded, innermost last
    std::map<const OWObject*, uint64_t> objectIds_;
    std::map<std::string, uint64_t> stringIds_;
    std::map<std::string, uint64_t> classIds_;
    bool failed_ = false;
    bool finished_ = false;
    std::string error_;
};

class OWKeyedUnarchiver {
public:
    // Makes an object from the keys of its archived dictionary: answers a new
    // object (owned by the caller) or nullptr to refuse. It reads its keys
    // through the unarchiver it is given.
    using Factory = std::function<OWObject*(OWKeyedUnarchiver&)>;
    static void registerClass(const std::string& className, Factory factory);

    // Archives larger than this are refused before they are parsed.
    static constexpr std::size_t kMaxArchiveBytes = 64u << 20;

    // Parses and checks the archive's frame. When the bytes are not a keyed
    // archive the unarchiver has failed() and every decode answers nothing.
    OWKeyedUnarchiver(const void* bytes, std::size_t length);

    bool containsValueForKey(const std::string& key) const;
    // nil when the key is missing.
    OWArchiveValue decodeObject(const std::string& key);
    // The string under the key; empty when missing. Another kind of object fails.
    std::string decodeString(const std::string& key);
    bool decodeBool(const std::string& key);
    // Numbers convert; a value out of the type's range, or not a number, fails.
    int32_t decodeInt(const std::string& key) { return decodeInt32(key); }
    int32_t decodeInt32(const std::string& key);
    int64_t decodeInt64(const std::string& key);
    float decodeFloat(const std::string& key);
    double decodeDouble(const std::string& key);
    // The bytes under the key, valid while the unarchiver lives; nullptr and
    // length 0 when missing.
    const uint8_t* decodeBytes(const std::string& key, std::size_t* length);

    void failWithError(const std::string& reason);
    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }

    // The value under "root"; nil (and the reason in `error`) when the bytes
    // are not a keyed archive or a part of it cannot be read.
    static OWArchiveValue unarchiveObjectWithData(const void* bytes, std::size_t length, std::string* error = nullptr);

private:
    const OWPlistValue* lookup(const std::string& key) const;
    const OWPlistValue* number(const std::string& key);
    struct Expansion {
        std::size_t values = 0;
        std::size_t bytes = 0;
        uint8_t state = 0;  // 0 not counted, 1 being counted, 2 counted
    };
    Expansion expansionOf(uint64_t uid, std::size_t depth);
    OWArchiveValue resolve(uint64_t uid);
    OWArchiveValue resolveUncached(const OWPlistValue& entry);
    bool spend(std::size_t values, std::size_t bytes);

    OWPlistValue root_;
    const OWPlistValue* objects_ = nullptr;
    std::vector<const OWPlistValue*> coding_;  // "$top", then the dictionaries being decoded
    std::map<uint64_t, OWArchiveValue> decoded_;
    std::vector<Expansion> expansion_;
    std::set<uint64_t> inProgress_;
    std::size_t valuesLeft_ = 0;
    std::size_t bytesLeft_ = 0;
    bool failed_ = false;
    std::string error_;
};
