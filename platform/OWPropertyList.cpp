/*
 * Holds property-list value trees and moves them between bytes and files. OWPlistValue converts
 * between value kinds and keeps dictionaries in insertion order, with a hash index added once they
 * grow. OWPlistParse picks BinaryReader or XMLReader by the file's first bytes; both readers are
 * written here, bound nesting depth and repair text through validUTF8. Writing goes the other way:
 * toNode builds a tree for the plist library's serialisers, and OWPlistWriteFile hands the bytes
 * to OWWriteFileAtomically, so the target is replaced in one rename. OWPlistReadFile reads a
 * capped regular file before parsing.
 */
#include "OWPropertyList.h"

#include <plist/plist.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>
#include <unistd.h>

// Bool and Integer share int_. A String reads its leading decimal number through strtoll, so
// "12abc" gives 12 and "abc" gives 0.
int64_t OWPlistValue::intValue() const {
    switch (type_) {
        case Type::Bool:
        case Type::Integer: return int_;
        case Type::Real: {
            // Out of range saturates; not a number reads as zero.
            if (!(real_ == real_)) return 0;
            // The literal rounds to 2^63 as a double, so every Real from 2^63 up gives INT64_MAX
            // and the cast below only meets values it can hold. Fractions truncate toward zero:
            // 2.9 gives 2, -2.9 gives -2.
            if (real_ >= 9223372036854775807.0) return INT64_MAX;
            if (real_ <= -9223372036854775808.0) return INT64_MIN;
            return static_cast<int64_t>(real_);
        }
        case Type::String: return std::strtoll(std::get<std::string>(body_).c_str(), nullptr, 10);
        default: return 0;
    }
}

double OWPlistValue::doubleValue() const {
    switch (type_) {
        case Type::Bool:
        case Type::Integer: return static_cast<double>(int_);
        case Type::Real:
        // A Date shares real_ with Real, so it reads as its stored seconds.
        case Type::Date: return real_;
        // Text that strtod cannot parse reads 0; nothing reports the failure.
        case Type::String: return std::strtod(std::get<std::string>(body_).c_str(), nullptr);
        default: return 0;
    }
}

bool OWPlistValue::boolValue() const {
    switch (type_) {
        case Type::Bool:
        case Type::Integer: return int_ != 0;
        case Type::Real: return real_ != 0;
        case Type::String: {
            // "YES", "true" and non-zero numbers read as true.
            const char* s = std::get<std::string>(body_).c_str();
            while (*s == ' ' || *s == '\t') ++s;
            // Only the first non-blank character is checked, so "yes", "True" and "T" are true.
            // Otherwise a leading decimal number decides: "NO" and "0" are false, "-3" is true.
            if (*s == 'Y' || *s == 'y' || *s == 'T' || *s == 't') return true;
            return std::strtoll(s, nullptr, 10) != 0;
        }
        default: return false;
    }
}

std::string OWPlistValue::stringValue() const {
    switch (type_) {
        case Type::String: return std::get<std::string>(body_);
        case Type::Bool:
        case Type::Integer: return std::to_string(int_);
        case Type::Real: {
            char buf[64];
            // %g keeps six significant digits: 3.14159265 gives "3.14159" and 1e20 gives "1e+20".
            std::snprintf(buf, sizeof buf, "%g", real_);
            return buf;
        }
        // Date, Data, Uid, arrays, dictionaries and None all give "".
        default: return {};
    }
}

const std::vector<uint8_t>& OWPlistValue::dataValue() const {
    // A static empty vector lets the returned reference stay valid when the value holds no bytes;
    // elements() and items() below do the same.
    static const std::vector<uint8_t> kNone;
    const auto* d = std::get_if<std::vector<uint8_t>>(&body_);
    return d ? *d : kNone;
}

const std::vector<OWPlistValue>& OWPlistValue::elements() const {
    static const std::vector<OWPlistValue> kNone;
    const auto* a = std::get_if<std::vector<OWPlistValue>>(&body_);
    return a ? *a : kNone;
}

const std::vector<std::pair<std::string, OWPlistValue>>& OWPlistValue::items() const {
    static const std::vector<std::pair<std::string, OWPlistValue>> kNone;
    const auto* d = std::get_if<Dict>(&body_);
    return d ? d->pairs : kNone;
}

std::vector<OWPlistValue>& OWPlistValue::arrayStorage() {
    // A value of any other kind is replaced by an empty array, so what it held is dropped.
    if (type_ != Type::Array) *this = array();
    return std::get<std::vector<OWPlistValue>>(body_);
}

OWPlistValue::Dict& OWPlistValue::dictStorage() {
    // As with arrays, a non-dictionary is replaced by an empty dictionary first.
    if (type_ != Type::Dict) *this = dict();
    return std::get<Dict>(body_);
}

namespace {
std::size_t keyHash(std::string_view key) { return std::hash<std::string_view>{}(key); }
}  // namespace

// While slots is empty the lookup scans pairs in order. Otherwise it is open addressing with
// linear probing: each slot holds a pair index plus one, so 0 marks a free slot, and the probe
// stops at the first free one.
std::ptrdiff_t OWPlistValue::Dict::position(const std::string& key) const {
    if (slots.empty()) {
        for (std::size_t i = 0; i < pairs.size(); ++i)
            if (pairs[i].first == key) return static_cast<std::ptrdiff_t>(i);
        return -1;
    }
    // The table size is always a power of two, so masking replaces the modulo.
    const std::size_t mask = slots.size() - 1;
    for (std::size_t at = keyHash(key) & mask;; at = (at + 1) & mask) {
        const uint32_t slot = slots[at];
        if (slot == 0) return -1;
        if (pairs[slot - 1].first == key) return static_cast<std::ptrdiff_t>(slot - 1);
    }
}

// The table is rebuilt from nothing. It is the smallest power of two from 64 up that is at least
// twice the pair count: 40 pairs get 64 slots and 100 pairs get 256. Below kIndexFrom pairs no
// table is kept.
void OWPlistValue::Dict::reindex() {
    slots.clear();
    if (pairs.size() < kIndexFrom) return;
    std::size_t capacity = 64;
    while (capacity < pairs.size() * 2) capacity *= 2;
    slots.assign(capacity, 0);
    const std::size_t mask = capacity - 1;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        std::size_t at = keyHash(pairs[i].first) & mask;
        while (slots[at] != 0) at = (at + 1) & mask;
        slots[at] = static_cast<uint32_t>(i + 1);
    }
}

// Called right after a new pair is pushed, and enters only that last pair.
void OWPlistValue::Dict::indexLast() {
    // The table is at most half full; it doubles when it would be more.
    if (slots.empty() || pairs.size() * 2 > slots.size()) {
        // With 256 slots, the 129th pair makes 258 > 256, so the table is rebuilt at 512. An
        // unindexed dictionary gets its first table once it reaches kIndexFrom pairs.
        if (pairs.size() >= kIndexFrom) reindex();
        return;
    }
    const std::size_t mask = slots.size() - 1;
    std::size_t at = keyHash(pairs.back().first) & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = static_cast<uint32_t>(pairs.size());
}

const OWPlistValue* OWPlistValue::find(const std::string& key) const {
    const auto* d = std::get_if<Dict>(&body_);
    // Only a dictionary answers; any other kind gives nullptr.
    if (type_ != Type::Dict || !d) return nullptr;
    const std::ptrdiff_t at = d->position(key);
    return at < 0 ? nullptr : &d->pairs[static_cast<std::size_t>(at)].second;
}

const OWPlistValue* OWPlistValue::findDict(const std::string& key) const {
    const OWPlistValue* v = find(key);
    return v && v->isDict() ? v : nullptr;
}

// A non-dictionary becomes an empty dictionary first. An existing key keeps its place and only its
// value changes, so iteration follows first insertion. The returned reference lives in the pairs
// vector, which the next insertion may move.
OWPlistValue& OWPlistValue::set(const std::string& key, OWPlistValue v) {
    Dict& d = dictStorage();
    const std::ptrdiff_t at = d.position(key);
    if (at >= 0) {
        OWPlistValue& slot = d.pairs[static_cast<std::size_t>(at)].second;
        slot = std::move(v);
        return slot;
    }
    d.pairs.emplace_back(key, std::move(v));
    d.indexLast();
    return d.pairs.back().second;
}

bool OWPlistValue::remove(const std::string& key) {
    auto* d = std::get_if<Dict>(&body_);
    if (!d) return false;
    const std::ptrdiff_t at = d->position(key);
    if (at < 0) return false;
    // Erasing shifts every later pair down one place, so the stored indexes go stale and the whole
    // table is rebuilt.
    d->pairs.erase(d->pairs.begin() + at);
    d->reindex();
    return true;
}

bool OWPlistValue::operator==(const OWPlistValue& o) const {
    if (type_ != o.type_) return false;
    switch (type_) {
        case Type::None: return true;
        case Type::Bool:
        case Type::Integer:
        // A Uid keeps its number in int_, as do Bool and Integer.
        case Type::Uid: return int_ == o.int_;
        case Type::Real:
        case Type::Date: return real_ == o.real_;
        // Pairs are compared in order and the index is ignored, so the same keys inserted in a
        // different order compare unequal.
        case Type::Dict: return items() == o.items();
        // Every other kind compares the stored body: strings, bytes, and arrays element by
        // element.
        default: return body_ == o.body_;
    }
}

namespace {

// Frees a root node handed back by toNode once the serialisers are done with it.
struct PlistFree { void operator()(plist_t p) const { if (p) plist_free(p); } };
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Property lists nest; a hostile file could nest deeply enough to exhaust the
// stack, so conversion stops at a fixed depth.
constexpr int kMaxDepth = 256;

// Text the list library writes must be UTF-8 without NUL, or the file will
// not read back: malformed sequences become U+FFFD and text stops at a NUL.
// Text read is repaired the same way, so what was read writes back as it is.
void appendUTF8(std::string& out, uint32_t c) {
    // Callers pass at most 0x10FFFF. For example 0xE9 takes the two-byte branch: 0xC0|3 gives 0xC3
    // and 0x80|0x29 gives 0xA9.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string validUTF8(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    std::size_t i = 0;
    // Text stops at the first NUL byte; whatever follows it is dropped.
    while (i < n && p[i] != 0) {
        const unsigned char c = p[i];
        // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3, 11110xxx is
        // 4. Continuation bytes and 0xF8 to 0xFF give 0, which marks them bad.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // A sequence cut off by the end of the text fails here, before the loop could read past
        // it.
        bool ok = len != 0 && i + len <= n;
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) ok = false;
            cp = cp << 6 | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
                   (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF))
            ok = false;
        // A bad sequence costs one replacement character per byte skipped. "\xC0\x80" gives two:
        // the overlong pair fails, then the lone continuation byte fails on its own.
        if (ok) {
            out.append(in, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

// The binary form is read by our own code in one pass over its objects. It
// is checked first: every object's extent inside the file, references inside
// the table, no object inside itself, no deeper than kMaxDepth, and no more
// values once shared objects are copied out than the file has bytes (plus
// kNodeAllowance), at most kMaxNodes.
constexpr uint64_t kMaxNodes = 1u << 20;
// With n file bytes the cap is min(2^20, n + 1024) values, so a 200-byte file may expand to at
// most 1224.
constexpr uint64_t kNodeAllowance = 1024;

// Reads the binary form from a buffer it does not own, which must outlive the reader. read() runs
// check() and then build(); check() fills the trailer fields and expanded_, which build() relies
// on, so build() is never called first.
class BinaryReader {
public:
    BinaryReader(const uint8_t* b, std::size_t n) : b_(b), n_(n) {}

    std::optional<OWPlistValue> read(std::string* why) {
        if (!check()) {
            if (why) *why = why_;
            return std::nullopt;
        }
        OWPlistValue out;
        if (!build(top_, out)) {
            if (why) *why = "binary property list: unsupported object";
            return std::nullopt;
        }
        return out;
    }

private:
    // An object's extent: its marker, its length (inline or a following
    // integer object) and where its contents start.
    struct Object {
        uint8_t type = 0;
        uint64_t length = 0;
        std::size_t contents = 0;
    };

    bool fail(const char* text) {
        why_ = text;
        return false;
    }
    // Big-endian read of size bytes; callers have already checked that the range lies inside the
    // buffer.
    uint64_t be(std::size_t at, std::size_t size) const {
        uint64_t v = 0;
        for (std::size_t k = 0; k < size; ++k) v = v << 8 | b_[at + k];
        return v;
    }
    uint64_t offsetOf(uint64_t object) const {
        return be(static_cast<std::size_t>(table_ + object * offsetSize_), offsetSize_);
    }
    uint64_t refAt(const Object& o, uint64_t index) const {
        return be(o.contents + static_cast<std::size_t>(index) * refSize_, refSize_);
    }

    bool objectAt(uint64_t object, Object& o) const {
        const uint64_t at = offsetOf(object);
        // An object must start after the 8-byte header and before the offset table, so contents
        // never passes table_.
        if (at < 8 || at >= table_) return false;
        const uint8_t marker = b_[at];
        o.type = marker >> 4;
        o.length = marker & 0x0F;
        o.contents = static_cast<std::size_t>(at + 1);
        // These kinds keep a count in the low nibble, where 0xF means the count follows as an
        // integer object of 1, 2, 4 or 8 bytes. Marker 0x5F then 0x10 0x20 is a 32-byte string.
        const bool sized = o.type == 0x4 || o.type == 0x5 || o.type == 0x6 || o.type == 0xA || o.type == 0xB ||
                           o.type == 0xC || o.type == 0xD;
        if (sized && o.length == 0x0F) {
            if (o.contents >= table_ || (b_[o.contents] >> 4) != 0x1 || (b_[o.contents] & 0x0F) > 3) return false;
            const std::size_t size = std::size_t{1} << (b_[o.contents] & 0x0F);
            if (o.contents + 1 + size > table_) return false;
            o.length = be(o.contents + 1, size);
            o.contents += 1 + size;
        }
        uint64_t bytes = 0;
        switch (o.type) {
            // Only markers 0x08 and 0x09 pass, as false and true; type 0 with any other low nibble
            // is refused.
            case 0x0: return o.length == 8 || o.length == 9;  // false, true
            // Low nibble n gives 2^n bytes, so integers are 1, 2, 4, 8 or 16 bytes long.
            case 0x1: if (o.length > 4) return false; bytes = uint64_t{1} << o.length; break;
            case 0x2: if (o.length != 2 && o.length != 3) return false; bytes = uint64_t{1} << o.length; break;
            case 0x3: if (o.length != 3) return false; bytes = 8; break;
            case 0x4: case 0x5: bytes = o.length; break;
            // A 0x6 count is in 16-bit units, two bytes each. The guards here and below keep the
            // multiplication from overflowing.
            case 0x6: if (o.length > UINT64_MAX / 2) return false; bytes = o.length * 2; break;
            // A UID with low nibble n takes n + 1 bytes.
            case 0x8: bytes = o.length + 1; break;
            case 0xA: case 0xB: case 0xC:
                if (o.length > UINT64_MAX / refSize_) return false;
                bytes = o.length * refSize_;
                break;
            // A dictionary holds length key references followed by length value references.
            case 0xD:
                if (o.length > UINT64_MAX / (2 * refSize_)) return false;
                bytes = o.length * 2 * refSize_;
                break;
            default: return false;
        }
        // contents is at most table_, so the subtraction cannot wrap.
        if (bytes > table_ - o.contents) return false;
        // A string holding U+0000 is not a property-list string.
        if (o.type == 0x5 && std::memchr(b_ + o.contents, 0, static_cast<std::size_t>(o.length))) return false;
        if (o.type == 0x6)
            for (uint64_t k = 0; k < o.length; ++k)
                if (b_[o.contents + 2 * k] == 0 && b_[o.contents + 2 * k + 1] == 0) return false;
        return true;
    }

    bool check() {
        // 8 header bytes, a 32-byte trailer and at least one object byte: 41 bytes at least.
        if (n_ < 8 + 32 + 1) return fail("binary property list too short");
        // The trailer holds the offset size at byte 6 and the reference size at byte 7, then three
        // big-endian 64-bit fields: object count, top object and offset-table position.
        const std::size_t trailer = n_ - 32;
        offsetSize_ = b_[trailer + 6];
        refSize_ = b_[trailer + 7];
        const uint64_t count = be(trailer + 8, 8);
        top_ = be(trailer + 16, 8);
        table_ = be(trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return fail("binary property list: bad trailer");
        if (count == 0 || count > kMaxNodes || top_ >= count) return fail("binary property list: bad object count");
        // The table must sit between the header and the trailer and hold count entries: with
        // 2-byte offsets, 10 objects need 20 bytes before the trailer.
        if (table_ < 8 || table_ > trailer || (trailer - table_) / offsetSize_ < count)
            return fail("binary property list: bad offset table");
        const uint64_t maxValues = std::min<uint64_t>(kMaxNodes, n_ + kNodeAllowance);

        // Depth-first from the top object, without recursion: every object is
        // checked once, its expanded size remembered, a cycle refused.
        std::vector<uint8_t> state(count, 0);  // 0 unseen, 1 open, 2 done
        // For each checked object, how many values it becomes once shared objects are copied out:
        // itself plus its children's totals.
        expanded_.assign(count, 0);
        struct Frame {
            uint64_t object;
            Object o;
            uint64_t next;  // the next reference to follow
        };
        std::vector<Frame> stack;
        auto open = [&](uint64_t object) {
            Frame f{object, {}, 0};
            if (!objectAt(object, f.o)) return false;
            state[object] = 1;
            expanded_[object] = 1;
            stack.push_back(f);
            return true;
        };
        // Sums saturate at maxValues + 1, so they cannot overflow however often a shared object is
        // counted.
        auto add = [&](uint64_t parent, uint64_t more) {
            uint64_t& total = expanded_[parent];
            total = std::min(total + more, maxValues + 1);
            return total <= maxValues;
        };
        if (!open(top_)) return fail("binary property list: malformed object");
        while (!stack.empty()) {
            Frame& f = stack.back();
            const bool container = f.o.type >= 0xA && f.o.type <= 0xD;
            // A dictionary has twice as many references as its count: keys first, then values.
            const uint64_t refs = !container ? 0 : f.o.type == 0xD ? 2 * f.o.length : f.o.length;
            // All references followed: the object is done and its total is added into its
            // parent's.
            if (f.next == refs) {
                state[f.object] = 2;
                const uint64_t done = expanded_[f.object];
                stack.pop_back();
                if (!stack.empty() && !add(stack.back().object, done)) return fail("binary property list: too many values");
                continue;
            }
            const uint64_t child = refAt(f.o, f.next);
            const bool isKey = f.o.type == 0xD && f.next < f.o.length;
            ++f.next;
            if (child >= count) return fail("binary property list: bad reference");
            if (isKey) {
                Object key;
                if (!objectAt(child, key) || (key.type != 0x5 && key.type != 0x6))
                    return fail("binary property list: bad dictionary key");
            }
            // An open object is an ancestor on the stack, so reaching it again means a cycle.
            if (state[child] == 1) return fail("binary property list: an object contains itself");
            // A shared object already checked is not walked again, but its full size counts at
            // every reference, because build copies it each time. An array naming one 1000-element
            // array three times counts 1 + 3 × 1001.
            if (state[child] == 2) {
                if (!add(f.object, expanded_[child])) return fail("binary property list: too many values");
                continue;
            }
            // The stack holds only open ancestors, so this also bounds how deep build() recurses.
            if (stack.size() >= static_cast<std::size_t>(kMaxDepth)) return fail("binary property list nested too deeply");
            if (!open(child)) return fail("binary property list: malformed object");
        }
        return true;
    }

    std::string text(const Object& o) const {
        const char* p = reinterpret_cast<const char*>(b_ + o.contents);
        // Single-byte strings go through validUTF8 like any other text read.
        if (o.type == 0x5) return validUTF8(std::string(p, static_cast<std::size_t>(o.length)));
        // UTF-16, big-endian; a lone surrogate becomes U+FFFD.
        std::string out;
        out.reserve(static_cast<std::size_t>(o.length));
        for (uint64_t k = 0; k < o.length; ++k) {
            uint32_t c = static_cast<uint32_t>(be(o.contents + 2 * k, 2));
            // A high surrogate joins a following low one: 0xD83D then 0xDE00 gives 0x10000 + (0x3D
            // << 10) + 0x200 = 0x1F600.
            if (c >= 0xD800 && c <= 0xDBFF && k + 1 < o.length) {
                const uint32_t low = static_cast<uint32_t>(be(o.contents + 2 * (k + 1), 2));
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    ++k;
                }
            }
            if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
            appendUTF8(out, c);
        }
        return out;
    }

    // Checked already: every object is well formed, the nesting is shallow.
    bool build(uint64_t object, OWPlistValue& out) const {
        Object o;
        if (!objectAt(object, o)) return false;
        switch (o.type) {
            case 0x0: out = OWPlistValue::boolean(o.length == 9); return true;
            case 0x1: {
                // Sixteen-byte integers keep their low eight bytes.
                const std::size_t size = std::size_t{1} << o.length;
                const std::size_t take = std::min<std::size_t>(size, 8);
                out = OWPlistValue::integer(static_cast<int64_t>(be(o.contents + size - take, take)));
                return true;
            }
            case 0x2:
            case 0x3: {
                double d = 0;
                if (o.length == 2) {
                    const uint32_t bits = static_cast<uint32_t>(be(o.contents, 4));
                    float f;
                    std::memcpy(&f, &bits, 4);
                    // A 4-byte float is widened to double; Real and Date both keep doubles.
                    d = f;
                } else {
                    const uint64_t bits = be(o.contents, 8);
                    std::memcpy(&d, &bits, 8);
                }
                out = o.type == 0x2 ? OWPlistValue::real(d) : OWPlistValue::date(d);
                return true;
            }
            case 0x4:
                out = OWPlistValue::data(std::vector<uint8_t>(b_ + o.contents, b_ + o.contents + o.length));
                return true;
            case 0x5:
            case 0x6: out = OWPlistValue::string(text(o)); return true;
            // Reads at most eight bytes, counted from the start of the contents.
            case 0x8: out = OWPlistValue::uid(be(o.contents, std::min<std::size_t>(static_cast<std::size_t>(o.length) + 1, 8))); return true;
            case 0xA:
            case 0xB:
            case 0xC: {
                // Markers 0xA, 0xB and 0xC all read as arrays, in reference order.
                out = OWPlistValue::array();
                for (uint64_t k = 0; k < o.length; ++k) {
                    OWPlistValue v;
                    if (!build(refAt(o, k), v)) return false;
                    out.append(std::move(v));
                }
                return true;
            }
            case 0xD: {
                out = OWPlistValue::dict();
                for (uint64_t k = 0; k < o.length; ++k) {
                    Object key;
                    if (!objectAt(refAt(o, k), key)) return false;
                    OWPlistValue v;
                    if (!build(refAt(o, o.length + k), v)) return false;
                    // Keys were checked to be strings. A repeated key replaces the earlier value
                    // in the earlier key's place, as set() does.
                    out.set(text(key), std::move(v));
                }
                return true;
            }
            default: return false;
        }
    }

    const uint8_t* b_;
    std::size_t n_;
    // Filled from the trailer by check().
    unsigned offsetSize_ = 0, refSize_ = 0;
    uint64_t top_ = 0, table_ = 0;
    // Per-object value totals; check() sizes it to the object count.
    std::vector<uint64_t> expanded_;
    std::string why_;
};

// The XML form, read by our own code in one pass: the elements of a
// property list, comments, processing instructions, a document type, the
// five named entities, character references and CDATA sections. A dictionary
// holding only "CF$UID" is a reference into a keyed archive's table.
class XMLReader {
public:
    // A view over text it does not own; at_ is a cursor that only moves forward.
    XMLReader(const char* text, std::size_t n) : s_(text, n) {}

    // Accepts a <plist> wrapper around exactly one value, or a bare value at the top. Attributes
    // are ignored and nothing checks a version.
    std::optional<OWPlistValue> read(std::string* why) {
        OWPlistValue out;
        bool ok = false;
        std::string_view name;
        bool empty = false;
        if (nextTag(name, empty)) {
            if (name == "plist") {
                if (empty) fail("empty property list");
                else {
                    std::string_view inner;
                    ok = nextTag(inner, empty) && value(inner, empty, out, 0) && closing("plist");
                }
            } else {
                ok = value(name, empty, out, 0);
            }
        }
        if (ok) {
            skipMisc();
            // Only white space, comments, processing instructions or a document type may follow.
            if (at_ < s_.size()) ok = fail("text after the property list");
        }
        if (!ok) {
            // fail() keeps the first reason, so the innermost cause is the one reported.
            if (why) *why = why_.empty() ? "malformed property list" : why_;
            return std::nullopt;
        }
        return out;
    }

private:
    bool fail(const char* text) {
        if (why_.empty()) why_ = text;
        return false;
    }
    static bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // Skips white space, comments, processing instructions and a document type.
    void skipMisc() {
        // An unterminated comment, instruction or document type moves the cursor to the end, so
        // the next tag read fails.
        for (;;) {
            while (at_ < s_.size() && space(s_[at_])) ++at_;
            const std::string_view rest = s_.substr(at_);
            std::size_t end;
            if (rest.starts_with("<!--")) end = s_.find("-->", at_ + 4), end = end == std::string_view::npos ? end : end + 3;
            else if (rest.starts_with("<?")) end = s_.find("?>", at_ + 2), end = end == std::string_view::npos ? end : end + 2;
            else if (rest.starts_with("<!DOCTYPE")) end = s_.find('>', at_), end = end == std::string_view::npos ? end : end + 1;
            else return;
            if (end == std::string_view::npos) {
                at_ = s_.size();
                return;
            }
            at_ = end;
        }
    }

    // The next opening tag: its name and whether it closes itself.
    bool nextTag(std::string_view& name, bool& empty) {
        skipMisc();
        // A closing tag where an opening one is expected is an error; containers look for their
        // end with atClosing first.
        if (at_ >= s_.size() || s_[at_] != '<' || (at_ + 1 < s_.size() && s_[at_ + 1] == '/')) return fail("malformed property list");
        const std::size_t end = s_.find('>', at_);
        if (end == std::string_view::npos) return fail("malformed property list");
        std::string_view tag = s_.substr(at_ + 1, end - at_ - 1);
        at_ = end + 1;
        // A trailing '/' marks an empty element: "<true/>" gives the name "true" and empty set.
        empty = !tag.empty() && tag.back() == '/';
        if (empty) tag.remove_suffix(1);
        std::size_t stop = 0;
        while (stop < tag.size() && !space(tag[stop])) ++stop;
        name = tag.substr(0, stop);
        return !name.empty() || fail("malformed property list");
    }

    // The closing tag of `name`, after optional white space and comments.
    bool closing(std::string_view name) {
        skipMisc();
        if (!s_.substr(at_).starts_with("</")) return fail("malformed property list");
        std::size_t p = at_ + 2;
        // The name must match exactly, with white space allowed before '>': closing("key") refuses
        // "</keys>".
        if (s_.substr(p, name.size()) != name) return fail("malformed property list");
        p += name.size();
        while (p < s_.size() && space(s_[p])) ++p;
        if (p >= s_.size() || s_[p] != '>') return fail("malformed property list");
        at_ = p + 1;
        return true;
    }

    // Does a closing tag come next?
    bool atClosing() {
        skipMisc();
        // Says only that some closing tag follows; closing() then checks its name.
        return s_.substr(at_).starts_with("</");
    }

    // The character data up to the closing tag of `name`, entities decoded.
    bool textUntil(std::string_view name, std::string& out) {
        // Entities are decoded, CDATA is copied as it stands and comments are dropped. Any other
        // '<' must be the closing tag of name, so an element nested inside a string fails.
        out.clear();
        for (;;) {
            const std::size_t lt = s_.find('<', at_);
            if (lt == std::string_view::npos) return fail("malformed property list");
            if (!decode(s_.substr(at_, lt - at_), out)) return false;
            at_ = lt;
            const std::string_view rest = s_.substr(at_);
            if (rest.starts_with("<![CDATA[")) {
                const std::size_t end = s_.find("]]>", at_ + 9);
                if (end == std::string_view::npos) return fail("malformed property list");
                out.append(s_.substr(at_ + 9, end - at_ - 9));
                at_ = end + 3;
            } else if (rest.starts_with("<!--")) {
                const std::size_t end = s_.find("-->", at_ + 4);
                if (end == std::string_view::npos) return fail("malformed property list");
                at_ = end + 3;
            } else {
                return closing(name);
            }
        }
    }

    bool decode(std::string_view raw, std::string& out) {
        for (std::size_t i = 0; i < raw.size();) {
            const std::size_t amp = raw.find('&', i);
            out.append(raw.substr(i, (amp == std::string_view::npos ? raw.size() : amp) - i));
            if (amp == std::string_view::npos) break;
            const std::size_t semi = raw.find(';', amp);
            // A bare '&', or one more than eleven characters from its ';', is refused.
            if (semi == std::string_view::npos || semi - amp > 12) return fail("malformed entity in property list");
            const std::string_view name = raw.substr(amp + 1, semi - amp - 1);
            if (name == "lt") out += '<';
            else if (name == "gt") out += '>';
            else if (name == "amp") out += '&';
            else if (name == "quot") out += '"';
            else if (name == "apos") out += '\'';
            else if (name.size() > 1 && name[0] == '#') {
                const bool hex = name[1] == 'x' || name[1] == 'X';
                const std::string digits(name.substr(hex ? 2 : 1));
                char* end = nullptr;
                // "&#65;" and "&#x41;" both append code point 65. Zero, values past 0x10FFFF and
                // trailing non-digits are refused, and surrogate values become U+FFFD.
                const unsigned long c = digits.empty() ? 0 : std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
                if (digits.empty() || *end != '\0' || c == 0 || c > 0x10FFFF) return fail("malformed entity in property list");
                appendUTF8(out, (c >= 0xD800 && c <= 0xDFFF) ? 0xFFFD : static_cast<uint32_t>(c));
            } else {
                return fail("malformed entity in property list");
            }
            i = semi + 1;
        }
        return true;
    }

    bool value(std::string_view name, bool empty, OWPlistValue& out, int depth) {
        // depth grows by one for each container level, which bounds the recursion on hostile
        // input.
        if (depth > kMaxDepth) return fail("property list nested too deeply");
        if (name == "true" || name == "false") {
            out = OWPlistValue::boolean(name == "true");
            // "<true></true>" is accepted as well; only white space or comments may come between
            // the tags.
            return empty || closing(name);
        }
        if (name == "array") {
            out = OWPlistValue::array();
            if (empty) return true;
            while (!atClosing()) {
                std::string_view inner;
                bool innerEmpty = false;
                OWPlistValue v;
                if (!nextTag(inner, innerEmpty) || !value(inner, innerEmpty, v, depth + 1)) return false;
                out.append(std::move(v));
            }
            return closing(name);
        }
        if (name == "dict") {
            out = OWPlistValue::dict();
            if (empty) return true;
            while (!atClosing()) {
                std::string_view tag;
                bool tagEmpty = false;
                std::string key;
                // Every entry must open with <key>; "<key/>" gives an empty key.
                if (!nextTag(tag, tagEmpty) || tag != "key") return fail("a dictionary value has no key");
                if (!tagEmpty && !textUntil("key", key)) return false;
                std::string_view inner;
                bool innerEmpty = false;
                OWPlistValue v;
                if (!nextTag(inner, innerEmpty) || !value(inner, innerEmpty, v, depth + 1)) return false;
                // A repeated key replaces the earlier value in the earlier key's place.
                out.set(validUTF8(key), std::move(v));
            }
            // <dict><key>CF$UID</key><integer>5</integer></dict> becomes the UID 5; a dictionary
            // with any other key or value kind stays a dictionary.
            if (out.size() == 1 && out.items()[0].first == "CF$UID" && out.items()[0].second.type() == OWPlistValue::Type::Integer)
                out = OWPlistValue::uid(static_cast<uint64_t>(out.items()[0].second.intValue()));
            return closing(name);
        }
        std::string text;
        // An empty element gives empty text: <string/> is "", <real/> is 0 and <data/> has no
        // bytes, while <integer/> and <date/> fail their parsing below.
        if (!empty && !textUntil(name, text)) return false;
        if (name == "string") {
            // A string holding U+0000 is not a property-list string.
            if (text.find('\0') != std::string::npos) return fail("a property-list string holds U+0000");
            out = OWPlistValue::string(validUTF8(text));
            return true;
        }
        if (name == "integer") {
            std::size_t i = 0;
            while (i < text.size() && space(text[i])) ++i;
            const bool negative = i < text.size() && text[i] == '-';
            if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
            const bool hex = text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0;
            const char* start = text.c_str() + i + (hex ? 2 : 0);
            // A digit must follow the sign and prefix, so "", "+" and "0x" alone are refused.
            if (!std::isxdigit(static_cast<unsigned char>(*start))) return fail("malformed integer in property list");
            const unsigned long long u = std::strtoull(start, nullptr, hex ? 16 : 10);
            // Out of range saturates; negative values wrap as the writer stores them.
            out = OWPlistValue::integer(static_cast<int64_t>(negative ? 0ull - u : u));
            return true;
        }
        if (name == "real") {
            // Text that strtod cannot parse reads as 0 instead of failing.
            out = OWPlistValue::real(std::strtod(text.c_str(), nullptr));
            return true;
        }
        if (name == "data") {
            std::vector<uint8_t> bytes;
            if (!base64(text, bytes)) return fail("malformed data in property list");
            out = OWPlistValue::data(std::move(bytes));
            return true;
        }
        if (name == "date") {
            int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
            // A trailing "Z" or fraction after the seconds is ignored, and no zone offset is
            // applied.
            if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &sec) != 6)
                return fail("malformed date in property list");
            // Seconds from 2001-01-01 00:00:00: "2001-01-02T01:00:00Z" is one day plus one hour,
            // 86400 + 3600 = 90000.
            out = OWPlistValue::date(static_cast<double>(daysFromCivil(y, mo, d) - daysFromCivil(2001, 1, 1)) * 86400.0 +
                                     h * 3600.0 + mi * 60.0 + sec);
            return true;
        }
        return fail("unsupported element in property list");
    }

    // Days since 1970-01-01 of a proleptic Gregorian date.
    static int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
        // Traced for 2001-01-01: m ≤ 2 makes y = 2000, so era = 5, yoe = 0, doy = 306 and doe =
        // 306, and 5 × 146097 + 306 − 719468 = 11323.
        y -= m <= 2;
        const int64_t era = (y >= 0 ? y : y - 399) / 400;
        const unsigned yoe = static_cast<unsigned>(y - era * 400);
        const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + static_cast<int64_t>(doe) - 719468;
    }

    // '=' and white space are skipped wherever they appear. Every four symbols make three bytes;
    // any other character fails.
    static bool base64(const std::string& text, std::vector<uint8_t>& out) {
        uint32_t bits = 0;
        int count = 0;
        out.reserve(text.size() / 4 * 3);
        for (const char c : text) {
            int v;
            if (c >= 'A' && c <= 'Z') v = c - 'A';
            else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
            else if (c >= '0' && c <= '9') v = c - '0' + 52;
            else if (c == '+') v = 62;
            else if (c == '/') v = 63;
            else if (c == '=' || space(c)) continue;
            else return false;
            bits = bits << 6 | static_cast<uint32_t>(v);
            if (++count == 4) {
                out.push_back(static_cast<uint8_t>(bits >> 16));
                out.push_back(static_cast<uint8_t>(bits >> 8));
                out.push_back(static_cast<uint8_t>(bits));
                bits = 0;
                count = 0;
            }
        }
        // Two leftover symbols carry 12 bits, and the top 8 become one byte. Three carry 18 bits,
        // and the top 16 become two. A single leftover symbol is dropped.
        if (count == 2) out.push_back(static_cast<uint8_t>(bits >> 4));
        if (count == 3) {
            out.push_back(static_cast<uint8_t>(bits >> 10));
            out.push_back(static_cast<uint8_t>(bits >> 2));
        }
        return true;
    }

    std::string_view s_;
    std::size_t at_ = 0;
    std::string why_;
};

// Turns a value tree into a node tree for the serialisers, recursing once per nesting level; the
// caller frees the root.
plist_t toNode(const OWPlistValue& v) {
    switch (v.type()) {
        case OWPlistValue::Type::Bool: return plist_new_bool(v.boolValue());
        // The cast keeps a negative integer's bits, which the XML reader's wrap turns back into
        // the same value.
        case OWPlistValue::Type::Integer: return plist_new_uint(static_cast<uint64_t>(v.intValue()));
        case OWPlistValue::Type::Real: return plist_new_real(v.doubleValue());
        // A string holding NUL is cut at it, both by validUTF8 and by c_str.
        case OWPlistValue::Type::String: return plist_new_string(validUTF8(v.stringValue()).c_str());
        case OWPlistValue::Type::Data:
            return plist_new_data(reinterpret_cast<const char*>(v.dataValue().data()), v.dataValue().size());
        case OWPlistValue::Type::Uid: return plist_new_uid(v.uidValue());
        case OWPlistValue::Type::Date: {
            // The list library keeps dates as 32-bit seconds: later or
            // earlier dates are held at its range, not a number at the epoch.
            double s = v.doubleValue();
            if (!(s == s)) s = 0;
            s = std::min(std::max(s, static_cast<double>(INT32_MIN)), static_cast<double>(INT32_MAX));
            // Whole microseconds, rounded: truncating would let a date
            // written, read and written again drift by a microsecond a time.
            int32_t sec = static_cast<int32_t>(s);
            // 10.9999996 gives sec 10 and usec 1000000, which carries to 11 and 0. -2.5 gives sec
            // -2 (the cast truncates toward zero) and usec -500000.
            auto usec = static_cast<int32_t>(std::lround((s - sec) * 1e6));
            if (usec >= 1000000 && sec < INT32_MAX) ++sec, usec -= 1000000;
            if (usec <= -1000000 && sec > INT32_MIN) --sec, usec += 1000000;
            return plist_new_date(sec, usec);
        }
        case OWPlistValue::Type::Array: {
            plist_t a = plist_new_array();
            for (auto& e : v.elements()) plist_array_append_item(a, toNode(e));
            return a;
        }
        case OWPlistValue::Type::Dict: {
            plist_t d = plist_new_dict();
            for (auto& kv : v.items()) plist_dict_set_item(d, validUTF8(kv.first).c_str(), toNode(kv.second));
            return d;
        }
        // A None value is written as an empty string.
        default: return plist_new_string("");
    }
}

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

std::optional<OWPlistValue> OWPlistParse(const void* bytes, std::size_t length, std::string* error) {
    if (!bytes || length == 0) { setError(error, "empty property list"); return std::nullopt; }
    const auto* b = static_cast<const uint8_t*>(bytes);
    std::string why;
    std::optional<OWPlistValue> out;
    // Bytes starting with "bplist00" are read as binary; anything else is tried as XML.
    if (length >= 8 && std::memcmp(b, "bplist00", 8) == 0)
        out = BinaryReader(b, length).read(&why);
    else
        out = XMLReader(static_cast<const char*>(bytes), length).read(&why);
    // error is written only on failure.
    if (!out) setError(error, why);
    return out;
}

bool OWReadRegularFile(const std::string& path, std::size_t maxBytes, std::vector<uint8_t>& out, std::string* error) {
    out.clear();
    // Without O_NONBLOCK, opening a FIFO waits for a writer for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) { setError(error, "cannot open " + path + ": " + std::strerror(errno)); return false; }
    struct stat st{};
    bool ok = true;
    // The checks run on the open descriptor, so they apply to the file actually read, even if the
    // path is swapped afterwards.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        setError(error, path + " is not a regular file");
        ok = false;
    } else if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > maxBytes) {
        setError(error, path + " is too large (" + std::to_string(st.st_size) + " bytes, at most " +
                            std::to_string(maxBytes) + ")");
        ok = false;
    }
    if (ok) {
        out.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        // Interrupted reads are retried; the loop stops at end of file or on an error. A file that
        // grew is read only up to its size at fstat.
        while (got < out.size()) {
            const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        // A file that shrank while it was read is taken as it now is.
        out.resize(got);
        // Reading nothing from a non-empty file is a failure; a partial read is kept.
        if (got == 0 && st.st_size > 0) {
            setError(error, "cannot read " + path);
            ok = false;
        }
    }
    ::close(fd);
    if (!ok) out.clear();
    return ok;
}

std::optional<OWPlistValue> OWPlistReadFile(const std::string& path, std::string* error, std::size_t maxBytes) {
    std::vector<uint8_t> bytes;
    // maxBytes caps the file before any parsing starts.
    if (!OWReadRegularFile(path, maxBytes, bytes, error)) return std::nullopt;
    return OWPlistParse(bytes.data(), bytes.size(), error);
}

std::vector<uint8_t> OWPlistSerialize(const OWPlistValue& value, bool binary) {
    PlistPtr root(toNode(value));
    char* out = nullptr;
    uint32_t len = 0;
    if (binary) plist_to_bin(root.get(), &out, &len);
    else plist_to_xml(root.get(), &out, &len);
    // When the serialiser produced nothing, the result is empty, and OWPlistWriteFile treats that
    // as failure.
    std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(out), reinterpret_cast<uint8_t*>(out) + (out ? len : 0));
    if (binary) plist_to_bin_free(out);
    else plist_to_xml_free(out);
    return bytes;
}

bool OWWriteFileAtomically(const std::string& path, const void* bytes, std::size_t length, std::string* error) {
    // mkstemp replaces the Xs with a unique suffix, so the temporary file sits beside the target
    // in the same folder.
    std::string tmp = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) { setError(error, "cannot create a temporary file for " + path + ": " + std::strerror(errno)); return false; }
    const char* p = static_cast<const char*>(bytes);
    std::size_t left = length;
    bool ok = true;
    while (left > 0) {
        // write may take fewer bytes than asked, so the loop advances by what was written.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // The data is flushed to disk before the rename, so the name never points at a file whose
    // bytes were not yet written.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    // mkstemp creates the file readable only by its owner; this widens it to 0644. The old file's
    // mode is not kept.
    if (ok) ::chmod(tmp.c_str(), 0644);
    // rename swaps the target in one step. On any failure the temporary file is removed and the
    // target is left as it was.
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        setError(error, "cannot write " + path + ": " + std::strerror(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool OWPlistWriteFile(const OWPlistValue& value, const std::string& path, bool binary, std::string* error) {
    std::vector<uint8_t> bytes = OWPlistSerialize(value, binary);
    if (bytes.empty()) { setError(error, "cannot serialise property list"); return false; }
    return OWWriteFileAtomically(path, bytes.data(), bytes.size(), error);
}
