// Property lists (XML and binary) as a plain value tree, read and written
// through libplist. Dictionaries keep the order of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class OWPlistValue {
public:
    enum class Type { None, Bool, Integer, Real, String, Data, Date, Array, Dict, Uid };

    OWPlistValue() : int_(0) {}
    static OWPlistValue boolean(bool b) { OWPlistValue v; v.type_ = Type::Bool; v.int_ = b; return v; }
    static OWPlistValue integer(int64_t i) { OWPlistValue v; v.type_ = Type::Integer; v.int_ = i; return v; }
    static OWPlistValue real(double r) { OWPlistValue v; v.type_ = Type::Real; v.real_ = r; return v; }
    static OWPlistValue string(std::string s) { OWPlistValue v; v.type_ = Type::String; v.body_ = std::move(s); return v; }
    static OWPlistValue data(std::vector<uint8_t> d) { OWPlistValue v; v.type_ = Type::Data; v.body_ = std::move(d); return v; }
    // Seconds since 2001-01-01 00:00:00 UTC, as the platform counts dates.
    static OWPlistValue date(double seconds) { OWPlistValue v; v.type_ = Type::Date; v.real_ = seconds; return v; }
    static OWPlistValue array() { OWPlistValue v; v.type_ = Type::Array; v.body_ = std::vector<OWPlistValue>(); return v; }
    static OWPlistValue dict() { OWPlistValue v; v.type_ = Type::Dict; v.body_ = Dict(); return v; }
    // A reference into a keyed archive's object table (binary lists only).
    static OWPlistValue uid(uint64_t index) { OWPlistValue v; v.type_ = Type::Uid; v.int_ = static_cast<int64_t>(index); return v; }

    Type type() const { return type_; }
    bool isNone() const { return type_ == Type::None; }
    bool isDict() const { return type_ == Type::Dict; }
    bool isArray() const { return type_ == Type::Array; }
    bool isString() const { return type_ == Type::String; }
    bool isUid() const { return type_ == Type::Uid; }
    // The index a UID refers to; 0 for other types.
    uint64_t uidValue() const { return type_ == Type::Uid ? static_cast<uint64_t>(int_) : 0; }
    bool isNumber() const { return type_ == Type::Integer || type_ == Type::Real || type_ == Type::Bool; }

    // Lenient readings, as a number or a string answers intValue / floatValue /
    // boolValue: numbers convert, strings are read by their leading number,
    // anything else reads as zero / NO.
    int64_t intValue() const;
    double doubleValue() const;
    float floatValue() const { return static_cast<float>(doubleValue()); }
    bool boolValue() const;
    // The string, or the text of a number; empty for other types.
    std::string stringValue() const;
    const std::vector<uint8_t>& dataValue() const;

    // Dictionary access: nullptr when absent or when this is not a dictionary.
    const OWPlistValue* find(const std::string& key) const;
    const OWPlistValue* findDict(const std::string& key) const;
    const std::vector<std::pair<std::string, OWPlistValue>>& items() const;
    // Sets a key, replacing the value in place or appending.
    OWPlistValue& set(const std::string& key, OWPlistValue v);
    bool remove(const std::string& key);

    // Array access.
    const std::vector<OWPlistValue>& elements() const;
    void append(OWPlistValue v) { arrayStorage().push_back(std::move(v)); }
    std::size_t size() const { return type_ == Type::Dict ? items().size() : elements().size(); }

    bool operator==(const OWPlistValue& o) const;

private:
    // A dictionary's pairs in file order; from kIndexFrom pairs on, an
    // open-addressed table of pair positions (plus one; zero is empty) finds
    // a key without walking the pairs.
    struct Dict {
        static constexpr std::size_t kIndexFrom = 16;
        std::vector<std::pair<std::string, OWPlistValue>> pairs;
        std::vector<uint32_t> slots;
        std::ptrdiff_t position(const std::string& key) const;
        void reindex();
        void indexLast();
        bool operator==(const Dict& o) const { return pairs == o.pairs; }
    };
    std::vector<OWPlistValue>& arrayStorage();
    Dict& dictStorage();

    Type type_ = Type::None;
    union {
        int64_t int_;
        double real_;
    };
    // Strings, data, arrays and dictionaries keep their contents here.
    std::variant<std::monostate, std::string, std::vector<uint8_t>, std::vector<OWPlistValue>, Dict> body_;
};

// Parses XML or binary property-list bytes, in time linear in their length.
// On failure answers nullopt and sets `error` (when given) to a short reason.
// A binary list whose shared objects would expand to more values than it has
// bytes (plus a small allowance) is refused, so what it is read into stays
// a small multiple of it.
std::optional<OWPlistValue> OWPlistParse(const void* bytes, std::size_t length, std::string* error = nullptr);
// Reads a property-list file of at most `maxBytes` (see OWReadRegularFile).
std::optional<OWPlistValue> OWPlistReadFile(const std::string& path, std::string* error = nullptr,
                                            std::size_t maxBytes = std::size_t{64} << 20);
// Reads a whole regular file of at most `maxBytes`. The file is opened without
// blocking, so a FIFO or device at the path is refused instead of waiting for
// a writer; a larger file is refused before anything is allocated. The
// error starts with "cannot open" when nothing is at the path.
bool OWReadRegularFile(const std::string& path, std::size_t maxBytes, std::vector<uint8_t>& out,
                       std::string* error = nullptr);
// Serialises to XML (binary = false) or binary bytes.
std::vector<uint8_t> OWPlistSerialize(const OWPlistValue& value, bool binary = false);
// Writes a file safely: a temporary file in the same folder, flushed, then
// renamed over the old one, so a crash never leaves a half-written file.
bool OWPlistWriteFile(const OWPlistValue& value, const std::string& path, bool binary = false, std::string* error = nullptr);

// Writes bytes to `path` through a temporary file and a rename.
bool OWWriteFileAtomically(const std::string& path, const void* bytes, std::size_t length, std::string* error = nullptr);
