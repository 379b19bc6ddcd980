#include "OWPropertyList.h"

#include <plist/plist.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <unistd.h>

int64_t OWPlistValue::intValue() const {
    switch (type_) {
        case Type::Bool:
        case Type::Integer: return int_;
        case Type::Real: return static_cast<int64_t>(real_);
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

bool fromNode(plist_t node, OWPlistValue& out, int depth) {
    if (!node || depth > kMaxDepth) return false;
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: { uint8_t b = 0; plist_get_bool_val(node, &b); out = OWPlistValue::boolean(b != 0); return true; }
        case PLIST_UINT: { uint64_t u = 0; plist_get_uint_val(node, &u); out = OWPlistValue::integer(static_cast<int64_t>(u)); return true; }
        case PLIST_REAL: { double d = 0; plist_get_real_val(node, &d); out = OWPlistValue::real(d); return true; }
        case PLIST_STRING: {
            char* s = nullptr;
            plist_get_string_val(node, &s);
            out = OWPlistValue::string(s ? s : "");
            std::free(s);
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
                std::string k = key ? key : "";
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
        case OWPlistValue::Type::String: return plist_new_string(v.stringValue().c_str());
        case OWPlistValue::Type::Data:
            return plist_new_data(reinterpret_cast<const char*>(v.dataValue().data()), v.dataValue().size());
        case OWPlistValue::Type::Uid: return plist_new_uid(v.uidValue());
        case OWPlistValue::Type::Date: {
            double s = v.doubleValue();
            int32_t sec = static_cast<int32_t>(s);
            return plist_new_date(sec, static_cast<int32_t>((s - sec) * 1e6));
        }
        case OWPlistValue::Type::Array: {
            plist_t a = plist_new_array();
            for (auto& e : v.elements()) plist_array_append_item(a, toNode(e));
            return a;
        }
        case OWPlistValue::Type::Dict: {
            plist_t d = plist_new_dict();
            for (auto& kv : v.items()) plist_dict_set_item(d, kv.first.c_str(), toNode(kv.second));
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
