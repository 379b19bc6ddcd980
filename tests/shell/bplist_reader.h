// A small reader of binary property lists ("bplist00") written for the tests
// from the format alone, so that what the game writes is checked by code that
// shares nothing with the writer.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace bplist {

// A parsed object as a tagged value: kind says which of the fields below holds the content; the
// others keep their defaults.
struct Node {
    enum Kind { Bool, Int, Real, Data, String, Uid, Array, Dict } kind = Bool;
    bool b = false;
    int64_t i = 0;
    double r = 0;
    std::vector<uint8_t> bytes;  // data, or a string's UTF-8
    uint64_t uid = 0;
    std::vector<Node> items;                  // array elements
    std::vector<std::pair<std::string, Node>> dict;  // dictionary, in file order

    std::string str() const { return {bytes.begin(), bytes.end()}; }
    // A linear search that returns the first entry with that key. A missing key throws rather than
    // returning a default.
    const Node& at(const std::string& key) const {
        for (auto& kv : dict)
            if (kv.first == key) return kv.second;
        throw std::runtime_error("no key " + key);
    }
    bool has(const std::string& key) const {
        for (auto& kv : dict)
            if (kv.first == key) return true;
        return false;
    }
};

// Keeps a reference to the caller's bytes, so the vector must outlive the Reader. parse() fully
// builds the root Node before its temporary Reader goes.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& b) : b_(b) {
        // 40 bytes is the smallest size that holds the 8-byte magic plus the 32-byte trailer.
        if (b_.size() < 40 || std::memcmp(b_.data(), "bplist00", 8) != 0) throw std::runtime_error("not bplist00");
        // Trailer layout: byte 6 is the offset-table entry width, byte 7 the object-reference
        // width, then three big-endian 8-byte fields: object count, root object, and where the
        // offset table starts.
        const uint8_t* t = b_.data() + b_.size() - 32;
        offsetSize_ = t[6];
        refSize_ = t[7];
        count_ = be(t + 8, 8);
        top_ = be(t + 16, 8);
        table_ = be(t + 24, 8);
        // The offset table must end before the trailer; otherwise every later offset() lookup
        // could read outside the file.
        if (table_ + count_ * offsetSize_ > b_.size() - 32) throw std::runtime_error("bad offset table");
    }
    Node root() { return node(top_, 0); }

private:
    uint64_t be(const uint8_t* p, unsigned n) const {
        uint64_t v = 0;
        for (unsigned k = 0; k < n; ++k) v = v << 8 | p[k];
        return v;
    }
    uint64_t offset(uint64_t ref) const {
        // Refs are indices into the offset table, checked against the object count.
        if (ref >= count_) throw std::runtime_error("bad ref");
        return be(b_.data() + table_ + ref * offsetSize_, offsetSize_);
    }
    const uint8_t* need(uint64_t pos, uint64_t n) const {
        // pos is checked first, so size() - pos cannot wrap when n is compared against it.
        if (pos > b_.size() || n > b_.size() - pos) throw std::runtime_error("truncated");
        return b_.data() + pos;
    }
    uint64_t length(uint8_t marker, uint64_t& pos) const {
        // A low nibble of 0–14 is the count itself. 0xF means an integer object follows holding
        // it, e.g. 0x10 0x20 gives 32, and pos moves past that integer.
        uint64_t n = marker & 0x0f;
        if (n != 0x0f) return n;
        const uint8_t m = *need(pos, 1);
        if ((m & 0xf0) != 0x10) throw std::runtime_error("bad length");
        const unsigned w = 1u << (m & 0x0f);
        n = be(need(pos + 1, w), w);
        pos += 1 + w;
        return n;
    }
    Node node(uint64_t ref, int depth) {
        // Limits nesting so that refs that point back to an ancestor end in an error instead of
        // endless recursion.
        if (depth > 64) throw std::runtime_error("too deep");
        uint64_t pos = offset(ref);
        const uint8_t marker = *need(pos, 1);
        ++pos;
        Node out;
        switch (marker >> 4) {
            case 0x0:
                if (marker != 0x08 && marker != 0x09) throw std::runtime_error("bad marker");
                out.kind = Node::Bool;
                out.b = marker == 0x09;
                return out;
            case 0x1: {
                // The width is 2^nibble bytes, e.g. marker 0x13 gives 8.
                const unsigned w = 1u << (marker & 0x0f);
                out.kind = Node::Int;
                // 8-byte integers are signed; 16-byte ones keep their low 8 bytes.
                out.i = static_cast<int64_t>(be(need(pos + (w > 8 ? w - 8 : 0), w > 8 ? 8 : w), w > 8 ? 8 : w));
                return out;
            }
            case 0x2: {
                const unsigned w = 1u << (marker & 0x0f);
                out.kind = Node::Real;
                // A 4-byte real is a big-endian float, reassembled bitwise. Any other width is
                // read as an 8-byte double.
                const uint64_t raw = be(need(pos, w), w);
                if (w == 4) {
                    uint32_t u = static_cast<uint32_t>(raw);
                    float f;
                    std::memcpy(&f, &u, 4);
                    out.r = f;
                } else {
                    std::memcpy(&out.r, &raw, 8);
                }
                return out;
            }
            case 0x4: {
                const uint64_t n = length(marker, pos);
                const uint8_t* p = need(pos, n);
                out.kind = Node::Data;
                out.bytes.assign(p, p + n);
                return out;
            }
            case 0x5: {
                const uint64_t n = length(marker, pos);
                const uint8_t* p = need(pos, n);
                out.kind = Node::String;
                out.bytes.assign(p, p + n);
                return out;
            }
            case 0x6: {  // UTF-16BE, kept to the ASCII range the tests use
                const uint64_t n = length(marker, pos);
                const uint8_t* p = need(pos, n * 2);
                out.kind = Node::String;
                // Each UTF-16 unit keeps only its low byte.
                for (uint64_t k = 0; k < n; ++k) out.bytes.push_back(p[2 * k + 1]);
                return out;
            }
            case 0x8: {
                // A UID's width is its nibble plus one, so 0x80 is one byte.
                const unsigned w = (marker & 0x0f) + 1u;
                out.kind = Node::Uid;
                out.uid = be(need(pos, w), w);
                return out;
            }
            case 0xA: {
                const uint64_t n = length(marker, pos);
                const uint8_t* p = need(pos, n * refSize_);
                out.kind = Node::Array;
                for (uint64_t k = 0; k < n; ++k) out.items.push_back(node(be(p + k * refSize_, refSize_), depth + 1));
                return out;
            }
            case 0xD: {
                const uint64_t n = length(marker, pos);
                // A dictionary lists n key refs, then n value refs; entry k pairs key k with value
                // n + k.
                const uint8_t* p = need(pos, n * 2 * refSize_);
                out.kind = Node::Dict;
                for (uint64_t k = 0; k < n; ++k) {
                    Node key = node(be(p + k * refSize_, refSize_), depth + 1);
                    if (key.kind != Node::String) throw std::runtime_error("key is not a string");
                    out.dict.emplace_back(key.str(), node(be(p + (n + k) * refSize_, refSize_), depth + 1));
                }
                return out;
            }
            default: throw std::runtime_error("unknown marker");
        }
    }

    const std::vector<uint8_t>& b_;
    unsigned offsetSize_ = 0, refSize_ = 0;
    uint64_t count_ = 0, top_ = 0, table_ = 0;
};

inline Node parse(const std::vector<uint8_t>& bytes) { return Reader(bytes).root(); }

}  // namespace bplist
