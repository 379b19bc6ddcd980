/*
 * Reads and writes keyed archives: property lists with an "$objects" table where values refer to
 * each other by index (uid), as "$archiver", "$version", "$top" and "$objects" in a root
 * dictionary. Writing, each encode call puts a key into the dictionary of the object being encoded
 * (or the top one); reference() flattens a value into the table and answers its index, and
 * finishEncoding wraps the table and serializes it. Reading, the constructor parses and checks the
 * header and sets expansion budgets; decode calls read keys of the dictionary on top of coding_,
 * and resolve() turns indexes back into values, counting their cost first. Objects are written
 * through OWCoding or a registered adapter and read back through factories registered by class
 * name, both kept in one registry under one mutex.
 */
#include "OWKeyedArchiver.h"

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace {

// Written as "$archiver"; the reader refuses an archive that names anything else.
constexpr const char* kArchiverName = "NSKeyedArchiver";
// Written as "$version"; the reader refuses any other value, and any version that is not an
// integer.
constexpr int64_t kArchiveVersion = 100000;
// Nesting of objects inside objects that a reader follows.
constexpr std::size_t kMaxDepth = 64;
// What one archive may expand to once shared values are copied out: no more
// values than it has bytes and no more text than a few times its size (each
// with an allowance for small archives), within fixed ceilings.
constexpr std::size_t kMaxDecodedValues = 1u << 20;
constexpr std::size_t kMaxDecodedBytes = 128u << 20;
constexpr std::size_t kValueAllowance = 1024;
constexpr std::size_t kByteAllowance = 64u << 10;

// Function-local statics are built on first use. This one mutex guards both the adapter and the
// factory registries.
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
// Adapters are found by the dynamic type of an object (typeid of the pointee), for objects that
// are not OWCoding.
std::unordered_map<std::type_index, OWKeyedArchiver::Adapter>& adapters() {
    static std::unordered_map<std::type_index, OWKeyedArchiver::Adapter> a;
    return a;
}
// Factories are found by the archived "$classname".
std::unordered_map<std::string, OWKeyedUnarchiver::Factory>& factories() {
    static std::unordered_map<std::string, OWKeyedUnarchiver::Factory> f;
    return f;
}

// The chain is written as "$classes"; its first name becomes "$classname" and the key under which
// class records are shared. Strings and data reach here only as mutable, since immutable ones are
// written as plain values, and Data is the only other kind that reaches the default branch.
const std::vector<std::string>& classChain(OWArchiveValue::Kind kind, bool isMutable) {
    static const std::vector<std::string> array{"NSArray", "NSObject"};
    static const std::vector<std::string> mutableArray{"NSMutableArray", "NSArray", "NSObject"};
    static const std::vector<std::string> dict{"NSDictionary", "NSObject"};
    static const std::vector<std::string> mutableDict{"NSMutableDictionary", "NSDictionary", "NSObject"};
    static const std::vector<std::string> mutableString{"NSMutableString", "NSString", "NSObject"};
    static const std::vector<std::string> mutableData{"NSMutableData", "NSData", "NSObject"};
    switch (kind) {
        case OWArchiveValue::Kind::Array: return isMutable ? mutableArray : array;
        case OWArchiveValue::Kind::Dictionary: return isMutable ? mutableDict : dict;
        case OWArchiveValue::Kind::String: return mutableString;
        default: return mutableData;
    }
}

}  // namespace

// ---------------------------------------------------------------- values

OWArchiveValue OWArchiveValue::string(std::string s, bool isMutable) {
    OWArchiveValue v(Kind::String);
    v.string_ = std::move(s);
    v.mutable_ = isMutable;
    return v;
}

OWArchiveValue OWArchiveValue::data(std::vector<uint8_t> d, bool isMutable) {
    OWArchiveValue v(Kind::Data);
    v.data_ = std::move(d);
    v.mutable_ = isMutable;
    return v;
}

OWArchiveValue OWArchiveValue::object(OWObject* o) {
    if (!o) return {};
    OWArchiveValue v(Kind::Object);
    v.object_ = o;
    return v;
}

// Reals outside about ±9.2e18, and NaN (every comparison with it is false), answer 0 instead of an
// undefined conversion; others truncate toward zero, so 3.9 gives 3 and -3.9 gives -3.
int64_t OWArchiveValue::intValue() const {
    if (kind_ == Kind::Real) {
        if (!(real_ > -9.2e18 && real_ < 9.2e18)) return 0;
        return static_cast<int64_t>(real_);
    }
    return isNumber() ? int_ : 0;
}

double OWArchiveValue::doubleValue() const {
    if (kind_ == Kind::Real) return real_;
    return isNumber() ? static_cast<double>(int_) : 0.0;
}

// A linear search keeps entries in insertion order; setting a key that is already there replaces
// its value in place, keeping its first position.
void OWArchiveValue::set(const std::string& key, OWArchiveValue v) {
    for (auto& kv : entries_)
        if (kv.first == key) { kv.second = std::move(v); return; }
    entries_.emplace_back(key, std::move(v));
}

const OWArchiveValue* OWArchiveValue::find(const std::string& key) const {
    for (auto& kv : entries_)
        if (kv.first == key) return &kv.second;
    return nullptr;
}

// NaN counts as equal to NaN so a value equals its own copy; objects compare by identity, not by
// their fields.
bool OWArchiveValue::operator==(const OWArchiveValue& o) const {
    return kind_ == o.kind_ && mutable_ == o.mutable_ && int_ == o.int_ &&
           (real_ == o.real_ || (std::isnan(real_) && std::isnan(o.real_))) && string_ == o.string_ &&
           data_ == o.data_ && elements_ == o.elements_ && entries_ == o.entries_ && object_.get() == o.object_.get();
}

// ---------------------------------------------------------------- writing

void OWKeyedArchiver::registerAdapter(const std::type_info& type, Adapter adapter) {
    std::lock_guard<std::mutex> lock(registryMutex());
    adapters()[std::type_index(type)] = std::move(adapter);
}

// Slot 0 holds "$null", so uid 0 means nil: reference() answers 0 for Nil, and the reader resolves
// 0 to nil.
OWKeyedArchiver::OWKeyedArchiver() { objects_.push_back(OWPlistValue::string("$null")); }

// Fields of an object being encoded go into the innermost dictionary on coding_; outside any
// object they go into "$top".
OWPlistValue& OWKeyedArchiver::currentKeys() { return coding_.empty() ? top_ : coding_.back(); }

// Only the first reason is kept; later failures just keep the archiver failed.
void OWKeyedArchiver::failWithError(const std::string& reason) {
    if (!failed_) error_ = reason;
    failed_ = true;
}

void OWKeyedArchiver::encodeObject(const OWArchiveValue& value, const std::string& key) {
    // Once the tree is built, keys added later would never reach it, so encoding then fails
    // instead.
    if (finished_) return failWithError("the archive is finished");
    const uint64_t uid = reference(value);
    currentKeys().set(key, OWPlistValue::uid(uid));
}

void OWKeyedArchiver::encodeBool(bool b, const std::string& key) {
    if (finished_) return failWithError("the archive is finished");
    currentKeys().set(key, OWPlistValue::boolean(b));
}

void OWKeyedArchiver::encodeInt64(int64_t i, const std::string& key) {
    if (finished_) return failWithError("the archive is finished");
    currentKeys().set(key, OWPlistValue::integer(i));
}

void OWKeyedArchiver::encodeDouble(double d, const std::string& key) {
    if (finished_) return failWithError("the archive is finished");
    currentKeys().set(key, OWPlistValue::real(d));
}

void OWKeyedArchiver::encodeBytes(const void* bytes, std::size_t length, const std::string& key) {
    if (finished_) return failWithError("the archive is finished");
    const auto* p = static_cast<const uint8_t*>(bytes);
    // A null pointer gives empty data whatever the length, so nothing is read through it.
    currentKeys().set(key, OWPlistValue::data(std::vector<uint8_t>(p, p + (p ? length : 0))));
}

// A table slot is taken before the value's contents are built and filled in later, so a container
// gets a lower index than its elements.
uint64_t OWKeyedArchiver::reserve() {
    objects_.emplace_back();
    return objects_.size() - 1;
}

// One record per first name: every later value with the same first name points at the record made
// the first time. For example, the first mutable array adds its record after its own slot and
// elements, and later mutable arrays reuse that index.
uint64_t OWKeyedArchiver::classReference(const std::vector<std::string>& names) {
    auto it = classIds_.find(names.front());
    if (it != classIds_.end()) return it->second;
    OWPlistValue record = OWPlistValue::dict();
    record.set("$classname", OWPlistValue::string(names.front()));
    OWPlistValue chain = OWPlistValue::array();
    for (const std::string& n : names) chain.append(OWPlistValue::string(n));
    record.set("$classes", std::move(chain));
    objects_.push_back(std::move(record));
    classIds_[names.front()] = objects_.size() - 1;
    return objects_.size() - 1;
}

// Answers the table index of a value, appending what is needed. Immutable strings are shared by
// text and objects by address; numbers, data, arrays and dictionaries get a new slot each time. On
// failure it answers 0, so the key reads back as nil, and the archive as a whole is refused.
uint64_t OWKeyedArchiver::reference(const OWArchiveValue& v) {
    using Kind = OWArchiveValue::Kind;
    switch (v.kind()) {
        case Kind::Nil: return 0;
        case Kind::Bool: objects_.push_back(OWPlistValue::boolean(v.boolValue())); return objects_.size() - 1;
        case Kind::Integer: objects_.push_back(OWPlistValue::integer(v.intValue())); return objects_.size() - 1;
        case Kind::Real: objects_.push_back(OWPlistValue::real(v.doubleValue())); return objects_.size() - 1;
        case Kind::String: {
            // A property-list string ends at its first NUL: such a string cannot be kept as it is.
            if (v.stringValue().find('\0') != std::string::npos) {
                failWithError("a string holds a NUL character");
                return 0;
            }
            // A mutable string is written as an NSMutableString dictionary, not shared, so it
            // reads back mutable.
            if (v.isMutable()) {
                OWPlistValue d = OWPlistValue::dict();
                d.set("NS.string", OWPlistValue::string(v.stringValue()));
                // The slot is reserved before the class record, so the record gets the higher
                // index.
                const uint64_t id = reserve();
                d.set("$class", OWPlistValue::uid(classReference(classChain(Kind::String, true))));
                objects_[id] = std::move(d);
                return id;
            }
            auto it = stringIds_.find(v.stringValue());
            if (it != stringIds_.end()) return it->second;
            objects_.push_back(OWPlistValue::string(v.stringValue()));
            stringIds_[v.stringValue()] = objects_.size() - 1;
            return objects_.size() - 1;
        }
        case Kind::Data: {
            if (!v.isMutable()) {
                objects_.push_back(OWPlistValue::data(v.dataValue()));
                return objects_.size() - 1;
            }
            OWPlistValue d = OWPlistValue::dict();
            d.set("NS.data", OWPlistValue::data(v.dataValue()));
            const uint64_t id = reserve();
            d.set("$class", OWPlistValue::uid(classReference(classChain(Kind::Data, true))));
            objects_[id] = std::move(d);
            return id;
        }
        case Kind::Array: {
            // Elements are referenced recursively after the array's slot is reserved, so their
            // indexes all follow the array's.
            const uint64_t id = reserve();
            OWPlistValue list = OWPlistValue::array();
            for (const OWArchiveValue& e : v.elements()) list.append(OWPlistValue::uid(reference(e)));
            OWPlistValue d = OWPlistValue::dict();
            d.set("NS.objects", std::move(list));
            d.set("$class", OWPlistValue::uid(classReference(classChain(Kind::Array, v.isMutable()))));
            objects_[id] = std::move(d);
            return id;
        }
        case Kind::Dictionary: {
            const uint64_t id = reserve();
            OWPlistValue keys = OWPlistValue::array();
            OWPlistValue values = OWPlistValue::array();
            for (const auto& [k, e] : v.entries()) {
                // Keys are written as immutable strings, so a key shares its slot with any equal
                // string in the archive.
                keys.append(OWPlistValue::uid(reference(OWArchiveValue::string(k))));
                values.append(OWPlistValue::uid(reference(e)));
            }
            OWPlistValue d = OWPlistValue::dict();
            d.set("NS.keys", std::move(keys));
            d.set("NS.objects", std::move(values));
            d.set("$class", OWPlistValue::uid(classReference(classChain(Kind::Dictionary, v.isMutable()))));
            objects_[id] = std::move(d);
            return id;
        }
        // An already written object answers its first index, which keeps shared and cyclic objects
        // as one entry.
        case Kind::Object: {
            const OWObject* o = v.objectValue();
            auto seen = objectIds_.find(o);
            if (seen != objectIds_.end()) return seen->second;
            std::vector<std::string> names;
            std::function<void(const OWObject&, OWKeyedArchiver&)> adapted;
            const auto* coding = dynamic_cast<const OWCoding*>(o);
            if (coding) {
                names = coding->codingClassNames();
            } else {
                // The adapter is copied out and the lock released before encoding, because nested
                // objects reach this lookup again and std::mutex is not recursive.
                std::lock_guard<std::mutex> lock(registryMutex());
                auto it = adapters().find(std::type_index(typeid(*o)));
                if (it != adapters().end()) {
                    names = it->second.classNames;
                    adapted = it->second.encode;
                }
            }
            if (names.empty() || names.front().empty()) {
                failWithError("an object of class " + o->className() + " cannot be archived");
                return 0;
            }
            // The object's number is taken before its fields, so an object
            // that refers back to itself finds it.
            const uint64_t id = reserve();
            objectIds_[o] = id;
            // A fresh dictionary on coding_ catches this object's encode calls; a nested object
            // pushes its own and pops it before control comes back here.
            coding_.push_back(OWPlistValue::dict());
            if (coding) coding->encodeWithCoder(*this);
            else adapted(*o, *this);
            OWPlistValue d = std::move(coding_.back());
            coding_.pop_back();
            // "$class" is set after the fields, so it replaces any field the object encoded under
            // that name.
            d.set("$class", OWPlistValue::uid(classReference(names)));
            objects_[id] = std::move(d);
            return id;
        }
    }
    return 0;
}

// Marks the archiver finished even when it has failed, and copies "$top" and the table into a new
// root.
OWPlistValue OWKeyedArchiver::finishedTree() {
    finished_ = true;
    OWPlistValue root = OWPlistValue::dict();
    root.set("$archiver", OWPlistValue::string(kArchiverName));
    root.set("$version", OWPlistValue::integer(kArchiveVersion));
    root.set("$top", top_);
    OWPlistValue list = OWPlistValue::array();
    for (const OWPlistValue& o : objects_) list.append(o);
    root.set("$objects", std::move(list));
    return root;
}

std::vector<uint8_t> OWKeyedArchiver::finishEncoding() {
    OWPlistValue root = finishedTree();
    // Any earlier failure makes the whole archive empty; error_ keeps the first reason.
    if (failed_) return {};
    return OWPlistSerialize(root, true);
}

std::vector<uint8_t> OWKeyedArchiver::archivedDataWithRootObject(const OWArchiveValue& root) {
    OWKeyedArchiver archiver;
    // The root goes under "root", the key unarchiveObjectWithData reads.
    archiver.encodeObject(root, "root");
    return archiver.finishEncoding();
}

// ---------------------------------------------------------------- reading

void OWKeyedUnarchiver::registerClass(const std::string& className, Factory factory) {
    std::lock_guard<std::mutex> lock(registryMutex());
    // Registering a name again replaces its earlier factory.
    factories()[className] = std::move(factory);
}

// The budgets scale with the input: for 1000 bytes, values are min(2^20, 1000 + 1024) = 2024 and
// bytes are min(128 MiB, 8000 + 65536) = 73536. The length / 8 test keeps 8 * length from
// overflowing.
OWKeyedUnarchiver::OWKeyedUnarchiver(const void* bytes, std::size_t length)
    : valuesLeft_(std::min(kMaxDecodedValues, length + kValueAllowance)),
      bytesLeft_(std::min(kMaxDecodedBytes, length / 8 < kMaxDecodedBytes ? 8 * length + kByteAllowance : kMaxDecodedBytes)) {
    // Too large an input is refused before it is parsed.
    if (length > kMaxArchiveBytes) { failWithError("the archive is too large"); return; }
    std::string why;
    auto parsed = OWPlistParse(bytes, length, &why);
    if (!parsed) { failWithError("not a property list: " + why); return; }
    root_ = std::move(*parsed);
    const OWPlistValue* archiver = root_.find("$archiver");
    const OWPlistValue* version = root_.find("$version");
    const OWPlistValue* top = root_.findDict("$top");
    const OWPlistValue* objects = root_.find("$objects");
    // Any failed check leaves objects_ unset; that is harmless because lookup and resolve check
    // failed_ before reading it.
    if (!archiver || !archiver->isString() || archiver->stringValue() != kArchiverName) {
        failWithError("not a keyed archive");
        return;
    }
    if (!version || version->type() != OWPlistValue::Type::Integer || version->intValue() != kArchiveVersion) {
        failWithError("unknown keyed archive version");
        return;
    }
    // The top must be a dictionary and the table may not be empty, since slot 0 stands for nil.
    if (!top || !objects || !objects->isArray() || objects->size() == 0) {
        failWithError("the keyed archive has no top or object table");
        return;
    }
    objects_ = objects;
    // The top dictionary stays at the bottom of coding_, so decode calls made outside any object
    // read it.
    coding_.push_back(top);
    // One memo per table slot for expansionOf, all starting unvisited.
    expansion_.assign(objects_->size(), Expansion{});
}

void OWKeyedUnarchiver::failWithError(const std::string& reason) {
    if (!failed_) error_ = reason;
    failed_ = true;
}

// All or nothing: when either budget is short nothing is taken and the reader fails.
bool OWKeyedUnarchiver::spend(std::size_t values, std::size_t bytes) {
    if (values > valuesLeft_ || bytes > bytesLeft_) {
        failWithError("the archive expands beyond the reader's limits");
        return false;
    }
    valuesLeft_ -= values;
    bytesLeft_ -= bytes;
    return true;
}

const OWPlistValue* OWKeyedUnarchiver::lookup(const std::string& key) const {
    if (failed_ || coding_.empty()) return nullptr;
    return coding_.back()->find(key);
}

bool OWKeyedUnarchiver::containsValueForKey(const std::string& key) const { return lookup(key) != nullptr; }

// A missing key answers nil without failing; a key that is present but not a reference fails. Nil
// is answered whenever the reader has failed, even if a value was built.
OWArchiveValue OWKeyedUnarchiver::decodeObject(const std::string& key) {
    const OWPlistValue* v = lookup(key);
    if (!v) return {};
    if (!v->isUid()) {
        failWithError("\"" + key + "\" is not an object reference");
        return {};
    }
    OWArchiveValue out = resolve(v->uidValue());
    return failed_ ? OWArchiveValue() : out;
}

// A missing key or a nil reference answers "" without failing; any other kind fails.
std::string OWKeyedUnarchiver::decodeString(const std::string& key) {
    OWArchiveValue v = decodeObject(key);
    if (v.isNil()) return {};
    if (v.kind() != OWArchiveValue::Kind::String) {
        failWithError("\"" + key + "\" is not a string");
        return {};
    }
    return v.stringValue();
}

// Integers, reals and booleans are accepted; a missing key answers null without failing, so number
// readers answer zero or false.
const OWPlistValue* OWKeyedUnarchiver::number(const std::string& key) {
    const OWPlistValue* v = lookup(key);
    if (!v) return nullptr;
    const auto t = v->type();
    if (t != OWPlistValue::Type::Integer && t != OWPlistValue::Type::Real && t != OWPlistValue::Type::Bool) {
        failWithError("\"" + key + "\" is not a number");
        return nullptr;
    }
    return v;
}

bool OWKeyedUnarchiver::decodeBool(const std::string& key) {
    const OWPlistValue* v = number(key);
    return v && v->boolValue();
}

int64_t OWKeyedUnarchiver::decodeInt64(const std::string& key) {
    const OWPlistValue* v = number(key);
    if (!v) return 0;
    // Reals truncate toward zero, so 2.7 gives 2 and -2.7 gives -2; outside the range the
    // conversion would be undefined.
    if (v->type() == OWPlistValue::Type::Real) {
        const double d = v->doubleValue();
        // -2^63 <= d < 2^63, NaN excluded.
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) {
            failWithError("\"" + key + "\" is out of range");
            return 0;
        }
        return static_cast<int64_t>(d);
    }
    return v->intValue();
}

int32_t OWKeyedUnarchiver::decodeInt32(const std::string& key) {
    const int64_t i = decodeInt64(key);
    // A stored 3000000000 fails here and answers 0.
    if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) {
        failWithError("\"" + key + "\" is out of range");
        return 0;
    }
    return static_cast<int32_t>(i);
}

double OWKeyedUnarchiver::decodeDouble(const std::string& key) {
    const OWPlistValue* v = number(key);
    return v ? v->doubleValue() : 0.0;
}

float OWKeyedUnarchiver::decodeFloat(const std::string& key) {
    const double d = decodeDouble(key);
    // Only finite values beyond the float range fail; infinities and NaN pass through, and tiny
    // values round.
    if (std::isfinite(d) && std::fabs(d) > FLT_MAX) {
        failWithError("\"" + key + "\" is out of range");
        return 0.0f;
    }
    return static_cast<float>(d);
}

// The pointer is into the parsed tree, held by the reader, so it stays usable while the reader
// lives. Empty data answers a non-null pointer with length 0, telling it apart from a missing key,
// which answers null.
const uint8_t* OWKeyedUnarchiver::decodeBytes(const std::string& key, std::size_t* length) {
    if (length) *length = 0;
    const OWPlistValue* v = lookup(key);
    if (!v) return nullptr;
    if (v->type() != OWPlistValue::Type::Data) {
        failWithError("\"" + key + "\" is not bytes");
        return nullptr;
    }
    if (length) *length = v->dataValue().size();
    static const uint8_t kEmpty = 0;
    return v->dataValue().empty() ? &kEmpty : v->dataValue().data();
}

// The values and bytes a reference expands to once copied out: a string or
// data its length, an array or dictionary itself and all it holds, an object
// itself alone (it is shared; its fields are counted as it reads them).
// Saturates past the ceilings; a container that holds itself fails.
OWKeyedUnarchiver::Expansion OWKeyedUnarchiver::expansionOf(uint64_t uid, std::size_t depth) {
    // A nil or out-of-table reference counts as one value, no bytes, and done; resolve refuses bad
    // references itself.
    if (failed_ || uid == 0 || uid >= expansion_.size()) return {1, 0, 2};
    Expansion& memo = expansion_[uid];
    // State 2 is a memoized result; state 1 means the entry is still being counted further up, so
    // reaching it again is a cycle.
    if (memo.state == 2) return memo;
    if (memo.state == 1) {
        failWithError("the archive refers to an object from inside itself");
        return {};
    }
    if (depth >= kMaxDepth) {
        failWithError("the archive nests too deeply");
        return {};
    }
    const OWPlistValue& entry = objects_->elements()[uid];
    Expansion e{1, 0, 1};
    memo.state = 1;
    // Sums stop one past each ceiling, so they cannot overflow yet still compare as over the
    // limit.
    auto add = [&](const Expansion& more) {
        e.values = std::min(e.values + more.values, kMaxDecodedValues + 1);
        e.bytes = std::min(e.bytes + more.bytes, kMaxDecodedBytes + 1);
    };
    auto addList = [&](const char* key) {
        const OWPlistValue* list = entry.find(key);
        if (!list) return;
        for (const OWPlistValue& ref : list->elements()) {
            if (!ref.isUid()) continue;  // refused when it is read
            add(expansionOf(ref.uidValue(), depth + 1));
            // Counting stops once a ceiling is passed; the caller fails on the total anyway.
            if (failed_ || e.values > kMaxDecodedValues || e.bytes > kMaxDecodedBytes) return;
        }
    };
    switch (entry.type()) {
        case OWPlistValue::Type::String: e.bytes = entry.stringValue().size(); break;
        case OWPlistValue::Type::Data: e.bytes = entry.dataValue().size(); break;
        case OWPlistValue::Type::Dict: {
            const OWPlistValue* classRef = entry.find("$class");
            // A bad class reference is tolerated while counting; resolveUncached refuses it when
            // the entry is read.
            const OWPlistValue* record = classRef && classRef->isUid() && classRef->uidValue() < objects_->size()
                                             ? &objects_->elements()[classRef->uidValue()]
                                             : nullptr;
            const OWPlistValue* name = record ? record->find("$classname") : nullptr;
            const std::string className = name && name->isString() ? name->stringValue() : std::string();
            // Every copy is counted: an array holding the same 10-byte string twice counts 1 + 1 +
            // 1 = 3 values and 20 bytes.
            if (className == "NSArray" || className == "NSMutableArray") {
                addList("NS.objects");
            } else if (className == "NSDictionary" || className == "NSMutableDictionary") {
                addList("NS.keys");
                addList("NS.objects");
            } else if (className == "NSString" || className == "NSMutableString") {
                if (const OWPlistValue* text = entry.find("NS.string")) e.bytes = text->stringValue().size();
            } else if (className == "NSData" || className == "NSMutableData") {
                if (const OWPlistValue* d = entry.find("NS.data")) e.bytes = d->dataValue().size();
            }
            break;
        }
        default: break;
    }
    // On failure the memo is left half done, but every later call returns early on failed_.
    if (failed_) return {};
    e.state = 2;
    memo = e;
    return e;
}

// Answers the value for a table index, building it once and caching it by index.
OWArchiveValue OWKeyedUnarchiver::resolve(uint64_t uid) {
    if (failed_) return {};
    if (uid == 0) return {};
    if (uid >= objects_->size()) {
        failWithError("an object reference points outside the object table");
        return {};
    }
    auto hit = decoded_.find(uid);
    if (hit != decoded_.end()) {
        // A shared value is copied out again: it costs what it cost the first
        // time (an object is shared, not copied).
        const Expansion e = expansionOf(uid, 0);
        if (failed_) return {};
        if (hit->second.kind() == OWArchiveValue::Kind::Object) return hit->second;
        if (!spend(e.values, e.bytes)) return {};
        return hit->second;
    }
    // What the reference expands to is counted before anything is built.
    const Expansion e = expansionOf(uid, 0);
    if (failed_) return {};
    // The whole expansion is checked before anything is built but not deducted; resolveUncached
    // then spends piece by piece as it builds.
    if (e.values > valuesLeft_ || e.bytes > bytesLeft_) {
        failWithError("the archive expands beyond the reader's limits");
        return {};
    }
    // Counting does not look inside objects' fields, so an object reached again while its factory
    // is still reading is caught here.
    if (inProgress_.count(uid)) {
        failWithError("the archive refers to an object from inside itself");
        return {};
    }
    // Each nested resolve adds one index to inProgress_, so its size is the current depth.
    if (inProgress_.size() >= kMaxDepth) {
        failWithError("the archive nests too deeply");
        return {};
    }
    inProgress_.insert(uid);
    OWArchiveValue v = resolveUncached(objects_->elements()[uid]);
    inProgress_.erase(uid);
    if (failed_) return {};
    // Only values built without failure are cached.
    decoded_[uid] = v;
    return v;
}

// Builds a value from a table entry: plain property-list values cost one value plus their length;
// dictionaries are read as arrays, dictionaries, strings, data or registered objects by their
// class name.
OWArchiveValue OWKeyedUnarchiver::resolveUncached(const OWPlistValue& entry) {
    using T = OWPlistValue::Type;
    switch (entry.type()) {
        case T::String:
            if (!spend(1, entry.stringValue().size())) return {};
            return OWArchiveValue::string(entry.stringValue());
        case T::Integer: if (!spend(1, 0)) return {}; return OWArchiveValue::integer(entry.intValue());
        case T::Real: if (!spend(1, 0)) return {}; return OWArchiveValue::real(entry.doubleValue());
        case T::Bool: if (!spend(1, 0)) return {}; return OWArchiveValue::boolean(entry.boolValue());
        case T::Data:
            if (!spend(1, entry.dataValue().size())) return {};
            return OWArchiveValue::data(entry.dataValue());
        case T::Dict: break;
        default: failWithError("the object table holds a value of an unknown kind"); return {};
    }
    const OWPlistValue* classRef = entry.find("$class");
    // "$class" must be a non-zero reference inside the table.
    if (!classRef || !classRef->isUid() || classRef->uidValue() == 0 || classRef->uidValue() >= objects_->size()) {
        failWithError("an archived object has no class");
        return {};
    }
    const OWPlistValue& record = objects_->elements()[classRef->uidValue()];
    const OWPlistValue* nameValue = record.find("$classname");
    if (!nameValue || !nameValue->isString()) {
        failWithError("an archived class has no name");
        return {};
    }
    const std::string& name = nameValue->stringValue();
    // The container or object itself costs one value; each element is charged by its own resolve.
    if (!spend(1, 0)) return {};

    auto uidList = [&](const char* key, std::vector<uint64_t>& out) {
        const OWPlistValue* list = entry.find(key);
        if (!list || !list->isArray()) return false;
        for (const OWPlistValue& e : list->elements()) {
            if (!e.isUid()) return false;
            out.push_back(e.uidValue());
        }
        return true;
    };
    // Mutability is read from the "NSMutable" prefix of the class name.
    const bool isMutable = name.rfind("NSMutable", 0) == 0;
    if (name == "NSArray" || name == "NSMutableArray") {
        std::vector<uint64_t> ids;
        if (!uidList("NS.objects", ids)) { failWithError("an archived array has no object list"); return {}; }
        OWArchiveValue out = OWArchiveValue::array(isMutable);
        // Elements are resolved in order; the first failure drops the whole array.
        for (uint64_t id : ids) {
            OWArchiveValue e = resolve(id);
            if (failed_) return {};
            out.append(std::move(e));
        }
        return out;
    }
    if (name == "NSDictionary" || name == "NSMutableDictionary") {
        std::vector<uint64_t> keys, values;
        // Both lists must be present, hold only references, and have the same length.
        if (!uidList("NS.keys", keys) || !uidList("NS.objects", values) || keys.size() != values.size()) {
            failWithError("an archived dictionary has no matching key and object lists");
            return {};
        }
        OWArchiveValue out = OWArchiveValue::dictionary(isMutable);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            OWArchiveValue k = resolve(keys[i]);
            if (failed_) return {};
            // Keys must resolve to strings; a repeated key keeps its first position and its last
            // value.
            if (k.kind() != OWArchiveValue::Kind::String) {
                failWithError("an archived dictionary has a key that is not a string");
                return {};
            }
            OWArchiveValue v = resolve(values[i]);
            if (failed_) return {};
            out.set(k.stringValue(), std::move(v));
        }
        return out;
    }
    if (name == "NSString" || name == "NSMutableString") {
        const OWPlistValue* s = entry.find("NS.string");
        if (!s || !s->isString()) { failWithError("an archived string has no text"); return {}; }
        // No value is spent here because the entry was charged one above.
        if (!spend(0, s->stringValue().size())) return {};
        return OWArchiveValue::string(s->stringValue(), isMutable);
    }
    if (name == "NSData" || name == "NSMutableData") {
        const OWPlistValue* d = entry.find("NS.data");
        if (!d || d->type() != T::Data) { failWithError("an archived data object has no bytes"); return {}; }
        if (!spend(0, d->dataValue().size())) return {};
        return OWArchiveValue::data(d->dataValue(), isMutable);
    }

    // The factory is copied out and called after the lock is released, since its own decode calls
    // reach this lookup again.
    Factory factory;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        auto it = factories().find(name);
        if (it != factories().end()) factory = it->second;
    }
    if (!factory) {
        failWithError("no class is known for archived class \"" + name + "\"");
        return {};
    }
    // The entry is pushed so the factory's decode calls read this object's fields.
    coding_.push_back(&entry);
    OWObject* made = factory(*this);
    coding_.pop_back();
    // The returned reference is adopted so the object is released when hold goes away, on the
    // failure paths too; the answered value holds its own.
    OWRef<OWObject> hold = OWRef<OWObject>::adopt(made);
    // A factory that met a bad field leaves the reader failed, and its object is dropped.
    if (failed_) return {};
    if (!made) {
        failWithError("archived object of class \"" + name + "\" could not be read");
        return {};
    }
    return OWArchiveValue::object(made);
}

// Reads the "root" key of a whole archive; the error text is written only on failure.
OWArchiveValue OWKeyedUnarchiver::unarchiveObjectWithData(const void* bytes, std::size_t length, std::string* error) {
    OWKeyedUnarchiver reader(bytes, length);
    OWArchiveValue v = reader.decodeObject("root");
    if (reader.failed()) {
        if (error) *error = reader.error();
        return {};
    }
    return v;
}
