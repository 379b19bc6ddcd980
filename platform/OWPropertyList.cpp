#include "OWPropertyList.h"

#include <plist/plist.h>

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

int64_t OWPlistValue::intValue() const {
    switch (type_) {
        case Type::Bool:
        case Type::Integer: return int_;
        case Type::Real: {
            // Out of range saturates; not a number reads as zero.
            if (!(real_ == real_)) return 0;
            if (real_ >= 9223372036854775807.0) return INT64_MAX;
            if (real_ <= -9223372036854775808.0) return INT64_MIN;
            return static_cast<int64_t>(real_);
        }
        case Type::String: return std::strtoll(string_.c_str(), nullptr, 10);
        default: return 0;
    }
}

double OWPlistValue::doubleValue() const {
    switch (type_) {
        case Type::Bool:
        case Type::Integer: return static_cast<double>(int_);
        case Type::Real:
        case Type::Date: return real_;
        case Type::String: return std::strtod(string_.c_str(), nullptr);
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
            const char* s = string_.c_str();
            while (*s == ' ' || *s == '\t') ++s;
            if (*s == 'Y' || *s == 'y' || *s == 'T' || *s == 't') return true;
            return std::strtoll(s, nullptr, 10) != 0;
        }
        default: return false;
    }
}

std::string OWPlistValue::stringValue() const {
    switch (type_) {
        case Type::String: return string_;
        case Type::Bool:
        case Type::Integer: return std::to_string(int_);
        case Type::Real: {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%g", real_);
            return buf;
        }
        default: return {};
    }
}

const OWPlistValue* OWPlistValue::find(const std::string& key) const {
    if (type_ != Type::Dict) return nullptr;
    for (auto& kv : dict_)
        if (kv.first == key) return &kv.second;
    return nullptr;
}

const OWPlistValue* OWPlistValue::findDict(const std::string& key) const {
    const OWPlistValue* v = find(key);
    return v && v->isDict() ? v : nullptr;
}

OWPlistValue& OWPlistValue::set(const std::string& key, OWPlistValue v) {
    if (type_ != Type::Dict) { *this = dict(); }
    for (auto& kv : dict_)
        if (kv.first == key) { kv.second = std::move(v); return kv.second; }
    dict_.emplace_back(key, std::move(v));
    return dict_.back().second;
}

bool OWPlistValue::remove(const std::string& key) {
    for (auto it = dict_.begin(); it != dict_.end(); ++it)
        if (it->first == key) { dict_.erase(it); return true; }
    return false;
}

bool OWPlistValue::operator==(const OWPlistValue& o) const {
    return type_ == o.type_ && int_ == o.int_ && real_ == o.real_ && string_ == o.string_ && data_ == o.data_ &&
           array_ == o.array_ && dict_ == o.dict_;
}

namespace {

struct PlistFree { void operator()(plist_t p) const { if (p) plist_free(p); } };
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Property lists nest; a hostile file could nest deeply enough to exhaust the
// stack, so conversion stops at a fixed depth.
constexpr int kMaxDepth = 256;

// Text the list library writes must be UTF-8 without NUL, or the file will
// not read back: malformed sequences become U+FFFD and text stops at a NUL.
// Text read is repaired the same way, so what was read writes back as it is.
std::string validUTF8(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    std::size_t i = 0;
    while (i < n && p[i] != 0) {
        const unsigned char c = p[i];
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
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

// The binary form is checked before the list library sees it: the library
// aborts on a string holding U+0000, recurses once per level of nesting, and
// copies an object once for every reference to it. Lists deeper than
// kMaxDepth, or that would expand to more than kMaxNodes values, are refused.
constexpr uint64_t kMaxNodes = 1u << 20;

bool prescanBinary(const uint8_t* b, std::size_t n, std::string* why) {
    auto fail = [&](const char* text) {
        if (why) *why = text;
        return false;
    };
    auto be = [&](std::size_t at, std::size_t size) {
        uint64_t v = 0;
        for (std::size_t k = 0; k < size; ++k) v = v << 8 | b[at + k];
        return v;
    };
    if (n < 8 + 32 + 1) return fail("binary property list too short");
    const std::size_t trailer = n - 32;
    const unsigned offsetSize = b[trailer + 6], refSize = b[trailer + 7];
    const uint64_t count = be(trailer + 8, 8), top = be(trailer + 16, 8), table = be(trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) return fail("binary property list: bad trailer");
    if (count == 0 || count > kMaxNodes || top >= count) return fail("binary property list: bad object count");
    if (table < 8 || table > trailer || (trailer - table) / offsetSize < count) return fail("binary property list: bad offset table");

    auto offsetOf = [&](uint64_t object) { return be(static_cast<std::size_t>(table + object * offsetSize), offsetSize); };
    // An object's extent: its marker, its length (inline or a following
    // integer object) and where its contents start.
    struct Object {
        uint8_t type = 0;
        uint64_t length = 0;
        std::size_t contents = 0;
    };
    auto objectAt = [&](uint64_t object, Object& o) {
        const uint64_t at = offsetOf(object);
        if (at < 8 || at >= table) return false;
        const uint8_t marker = b[at];
        o.type = marker >> 4;
        o.length = marker & 0x0F;
        o.contents = static_cast<std::size_t>(at + 1);
        const bool sized = o.type == 0x4 || o.type == 0x5 || o.type == 0x6 || o.type == 0xA || o.type == 0xB ||
                           o.type == 0xC || o.type == 0xD;
        if (sized && o.length == 0x0F) {
            if (o.contents >= table || (b[o.contents] >> 4) != 0x1 || (b[o.contents] & 0x0F) > 3) return false;
            const std::size_t size = std::size_t{1} << (b[o.contents] & 0x0F);
            if (o.contents + 1 + size > table) return false;
            o.length = be(o.contents + 1, size);
            o.contents += 1 + size;
        }
        uint64_t bytes = 0;
        switch (o.type) {
            case 0x0: return o.length == 0 || o.length == 8 || o.length == 9 || o.length == 0x0F;
            case 0x1: if (o.length > 4) return false; bytes = uint64_t{1} << o.length; break;
            case 0x2: if (o.length > 3) return false; bytes = uint64_t{1} << o.length; break;
            case 0x3: if (o.length != 3) return false; bytes = 8; break;
            case 0x4: case 0x5: bytes = o.length; break;
            case 0x6: if (o.length > UINT64_MAX / 2) return false; bytes = o.length * 2; break;
            case 0x8: bytes = o.length + 1; break;
            case 0xA: case 0xB: case 0xC:
                if (o.length > UINT64_MAX / refSize) return false;
                bytes = o.length * refSize;
                break;
            case 0xD:
                if (o.length > UINT64_MAX / (2 * refSize)) return false;
                bytes = o.length * 2 * refSize;
                break;
            default: return false;
        }
        if (bytes > table - o.contents) return false;
        if (o.type == 0x5)
            for (uint64_t k = 0; k < o.length; ++k)
                if (b[o.contents + k] == 0) return false;
        if (o.type == 0x6)
            for (uint64_t k = 0; k < o.length; ++k)
                if (b[o.contents + 2 * k] == 0 && b[o.contents + 2 * k + 1] == 0) return false;
        return true;
    };

    // Depth-first from the top object, without recursion: every object is
    // checked once, its expanded size remembered, a cycle refused.
    std::vector<uint8_t> state(count, 0);  // 0 unseen, 1 open, 2 done
    std::vector<uint64_t> expanded(count, 0);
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
        expanded[object] = 1;
        stack.push_back(f);
        return true;
    };
    if (!open(top)) return fail("binary property list: malformed object");
    while (!stack.empty()) {
        Frame& f = stack.back();
        const bool container = f.o.type >= 0xA && f.o.type <= 0xD;
        const uint64_t refs = !container ? 0 : f.o.type == 0xD ? 2 * f.o.length : f.o.length;
        if (f.next == refs) {
            state[f.object] = 2;
            const uint64_t done = expanded[f.object];
            stack.pop_back();
            if (!stack.empty()) {
                uint64_t& parent = expanded[stack.back().object];
                parent = std::min(parent + done, kMaxNodes + 1);
                if (parent > kMaxNodes) return fail("binary property list: too many values");
            }
            continue;
        }
        const uint64_t child = be(f.o.contents + static_cast<std::size_t>(f.next) * refSize, refSize);
        const bool isKey = f.o.type == 0xD && f.next < f.o.length;
        ++f.next;
        if (child >= count) return fail("binary property list: bad reference");
        if (isKey) {
            Object key;
            if (!objectAt(child, key) || (key.type != 0x5 && key.type != 0x6))
                return fail("binary property list: bad dictionary key");
        }
        if (state[child] == 1) return fail("binary property list: an object contains itself");
        if (state[child] == 2) {
            uint64_t& parent = expanded[f.object];
            parent = std::min(parent + expanded[child], kMaxNodes + 1);
            if (parent > kMaxNodes) return fail("binary property list: too many values");
            continue;
        }
        if (stack.size() >= static_cast<std::size_t>(kMaxDepth)) return fail("binary property list nested too deeply");
        if (!open(child)) return fail("binary property list: malformed object");
    }
    return true;
}

// The XML form is parsed without recursion by the library, but freed with
// it: nesting is counted before parsing, comments and character data left out.
bool prescanXML(const uint8_t* b, std::size_t n, std::string* why) {
    const char* text = reinterpret_cast<const char*>(b);
    const std::string_view all(text, n);
    int depth = 0;
    for (std::size_t i = all.find('<'); i != std::string_view::npos; i = all.find('<', i)) {
        const std::string_view rest = all.substr(i);
        std::size_t end;
        if (rest.starts_with("<!--"))
            end = all.find("-->", i + 4);
        else if (rest.starts_with("<![CDATA["))
            end = all.find("]]>", i + 9);
        else
            end = all.find('>', i + 1);
        if (end == std::string_view::npos) break;  // the parser will refuse it
        const std::string_view tag = all.substr(i + 1, end - i - 1);
        i = end + 1;
        const bool closing = tag.starts_with('/');
        const std::string_view name = closing ? tag.substr(1) : tag;
        if (!name.starts_with("array") && !name.starts_with("dict")) continue;
        if (closing)
            --depth;
        else if (!tag.ends_with('/') && ++depth > kMaxDepth) {
            if (why) *why = "property list nested too deeply";
            return false;
        }
    }
    return true;
}


bool fromNode(plist_t node, OWPlistValue& out, int depth) {
    if (!node || depth > kMaxDepth) return false;
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: { uint8_t b = 0; plist_get_bool_val(node, &b); out = OWPlistValue::boolean(b != 0); return true; }
        case PLIST_UINT: { uint64_t u = 0; plist_get_uint_val(node, &u); out = OWPlistValue::integer(static_cast<int64_t>(u)); return true; }
        case PLIST_REAL: { double d = 0; plist_get_real_val(node, &d); out = OWPlistValue::real(d); return true; }
        case PLIST_STRING: {
            // A string holding a NUL byte is not a property-list string (and
            // libplist's own accessor aborts on one): the list is refused.
            uint64_t n = 0;
            const char* s = plist_get_string_ptr(node, &n);
            if (s && std::memchr(s, 0, n)) return false;
            out = OWPlistValue::string(validUTF8(s ? std::string(s, n) : std::string()));
            return true;
        }
        case PLIST_DATA: {
            char* d = nullptr;
            uint64_t n = 0;
            plist_get_data_val(node, &d, &n);
            std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(d), reinterpret_cast<uint8_t*>(d) + (d ? n : 0));
            std::free(d);
            out = OWPlistValue::data(std::move(bytes));
            return true;
        }
        case PLIST_UID: { uint64_t u = 0; plist_get_uid_val(node, &u); out = OWPlistValue::uid(u); return true; }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            out = OWPlistValue::date(sec + usec / 1e6);
            return true;
        }
        case PLIST_ARRAY: {
            out = OWPlistValue::array();
            uint32_t n = plist_array_get_size(node);
            for (uint32_t i = 0; i < n; ++i) {
                OWPlistValue v;
                if (!fromNode(plist_array_get_item(node, i), v, depth + 1)) return false;
                out.append(std::move(v));
            }
            return true;
        }
        case PLIST_DICT: {
            out = OWPlistValue::dict();
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (;;) {
                char* key = nullptr;
                plist_t val = nullptr;
                plist_dict_next_item(node, it, &key, &val);
                if (!val) { std::free(key); break; }
                OWPlistValue v;
                bool ok = fromNode(val, v, depth + 1);
                std::string k = validUTF8(key ? key : "");
                std::free(key);
                if (!ok) { std::free(it); return false; }
                out.set(k, std::move(v));
            }
            std::free(it);
            return true;
        }
        default: return false;
    }
}

plist_t toNode(const OWPlistValue& v) {
    switch (v.type()) {
        case OWPlistValue::Type::Bool: return plist_new_bool(v.boolValue());
        case OWPlistValue::Type::Integer: return plist_new_uint(static_cast<uint64_t>(v.intValue()));
        case OWPlistValue::Type::Real: return plist_new_real(v.doubleValue());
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
        default: return plist_new_string("");
    }
}

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

std::optional<OWPlistValue> OWPlistParse(const void* bytes, std::size_t length, std::string* error) {
    if (!bytes || length == 0) { setError(error, "empty property list"); return std::nullopt; }
    if (length > 0xffffffffu) { setError(error, "property list too large"); return std::nullopt; }
    const auto* b = static_cast<const uint8_t*>(bytes);
    std::string why;
    const bool binary = length >= 8 && std::memcmp(b, "bplist00", 8) == 0;
    if (!(binary ? prescanBinary(b, length, &why) : prescanXML(b, length, &why))) {
        setError(error, why);
        return std::nullopt;
    }
    plist_t root = nullptr;
    plist_from_memory(static_cast<const char*>(bytes), static_cast<uint32_t>(length), &root);
    PlistPtr guard(root);
    if (!root) { setError(error, "malformed property list"); return std::nullopt; }
    OWPlistValue out;
    if (!fromNode(root, out, 0)) { setError(error, "unsupported or too deeply nested property list"); return std::nullopt; }
    return out;
}

std::optional<OWPlistValue> OWPlistReadFile(const std::string& path, std::string* error) {
    constexpr long kMaxSize = 64L << 20;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) { setError(error, "cannot open " + path + ": " + std::strerror(errno)); return std::nullopt; }
    std::vector<char> bytes;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    if (size < 0 || size > kMaxSize || std::fseek(f, 0, SEEK_SET) != 0) ok = false;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    if (!ok) { setError(error, "cannot read " + path); return std::nullopt; }
    return OWPlistParse(bytes.data(), bytes.size(), error);
}

std::vector<uint8_t> OWPlistSerialize(const OWPlistValue& value, bool binary) {
    PlistPtr root(toNode(value));
    char* out = nullptr;
    uint32_t len = 0;
    if (binary) plist_to_bin(root.get(), &out, &len);
    else plist_to_xml(root.get(), &out, &len);
    std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(out), reinterpret_cast<uint8_t*>(out) + (out ? len : 0));
    if (binary) plist_to_bin_free(out);
    else plist_to_xml_free(out);
    return bytes;
}

bool OWWriteFileAtomically(const std::string& path, const void* bytes, std::size_t length, std::string* error) {
    std::string tmp = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) { setError(error, "cannot create a temporary file for " + path + ": " + std::strerror(errno)); return false; }
    const char* p = static_cast<const char*>(bytes);
    std::size_t left = length;
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok) ::chmod(tmp.c_str(), 0644);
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
