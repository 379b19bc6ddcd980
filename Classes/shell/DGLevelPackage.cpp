/*
 * Reads, checks, converts and writes level packages. dgParsePackage walks the layout through a
 * Reader that refuses any read past the buffer, and records the first problem's offset and reason
 * through Fail. It yields a DGPackage whose data spans point into the caller's buffer.
 * dgFillRecord turns that into the stage's dgSpotLevelData, prefixing each name with the MD5 of
 * the package path. dgWritePackage lays out the same format in reverse, encrypting the picture and
 * every image with the asset key.
 */
#include "DGLevelPackage.h"

#include <cstdlib>
#include <cstring>

#include "OWBMFontMaker.h"
#include "OWFileUtils.h"

namespace {

// A bounds-checked little-endian reader over the file buffer.
class Reader {
public:
    // Every read checks left() before advancing at_, so at_ never passes the buffer's size and
    // left() cannot wrap.
    explicit Reader(std::span<uint8_t> bytes) : bytes_(bytes) {}
    size_t offset() const { return at_; }
    size_t left() const { return bytes_.size() - at_; }

    bool u8(uint8_t& v) {
        if (left() < 1) return false;
        v = bytes_[at_++];
        return true;
    }
    bool u16(uint16_t& v) {
        if (left() < 2) return false;
        // Little-endian: bytes 0x34 then 0x12 give 0x1234.
        v = static_cast<uint16_t>(bytes_[at_] | bytes_[at_ + 1] << 8);
        at_ += 2;
        return true;
    }
    bool u32(uint32_t& v) {
        if (left() < 4) return false;
        // Each byte is widened to uint32_t before shifting, so the shift of the top byte by 24
        // stays in unsigned arithmetic.
        v = static_cast<uint32_t>(bytes_[at_]) | static_cast<uint32_t>(bytes_[at_ + 1]) << 8 |
            static_cast<uint32_t>(bytes_[at_ + 2]) << 16 | static_cast<uint32_t>(bytes_[at_ + 3]) << 24;
        at_ += 4;
        return true;
    }
    bool f32(float& v) {
        uint32_t u;
        if (!u32(u)) return false;
        // The 32 bits go into the float unchanged, the same way putF32 takes them out.
        std::memcpy(&v, &u, 4);
        return true;
    }
    bool span(size_t n, std::span<uint8_t>& v) {
        if (left() < n) return false;
        // No copy: the span views the caller's buffer and lives only as long as it does.
        v = bytes_.subspan(at_, n);
        at_ += n;
        return true;
    }

private:
    std::span<uint8_t> bytes_;
    size_t at_ = 0;
};

struct Fail {
    DGPackageError* error;
    // Always returns false so a parse step can write return fail(...); with no error object the
    // reason is dropped.
    bool operator()(size_t offset, std::string reason) const {
        if (error) {
            error->offset = offset;
            error->reason = std::move(reason);
        }
        return false;
    }
};

// name length byte, name; the problem is reported at the name's offset.
bool readName(Reader& r, size_t maxLength, const char* what, std::string& name, const Fail& fail) {
    // at is the length byte's offset, used when the file is cut short; a rule broken by the name
    // itself is reported one byte later, at its first character.
    size_t at = r.offset();
    uint8_t n;
    if (!r.u8(n)) return fail(at, std::string("file ends in the ") + what + " name length");
    std::span<uint8_t> bytes;
    if (!r.span(n, bytes))
        return fail(at, std::string("the ") + what + " name (" + std::to_string(n) + " bytes) runs past the end");
    name.assign(bytes.begin(), bytes.end());
    std::string problem = dgPackageNameProblem(name, maxLength);
    // The whole name, up to 255 bytes, is read before the length rule is checked, so a too-long
    // name is refused with its text shown.
    if (!problem.empty()) return fail(at + 1, std::string("the ") + what + " name " + problem);
    return true;
}

bool readData(Reader& r, const char* what, std::span<uint8_t>& data, const Fail& fail) {
    size_t at = r.offset();
    uint32_t n;
    if (!r.u32(n)) return fail(at, std::string("file ends in the ") + what + " length");
    // The 32-bit length is compared with the bytes left, so a corrupt length such as 0xFFFFFFFF
    // fails here instead of reading beyond the buffer.
    if (!r.span(n, data))
        return fail(at, std::string("the ") + what + " length " + std::to_string(n) + " runs past the end (" +
                            std::to_string(r.left()) + " bytes left)");
    return true;
}

void putU8(DGBytes& b, uint8_t v) { b.push_back(v); }
// Low byte first, mirroring Reader::u16.
void putU16(DGBytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void putU32(DGBytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putF32(DGBytes& b, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    putU32(b, u);
}

void copyKey(char* field, size_t fieldSize, const std::string& key) {
    std::memset(field, 0, fieldSize);
    // After zero-filling, at most fieldSize - 1 bytes are copied, so the field stays
    // NUL-terminated; a 32-digit prefix plus a 31-character picture name is 63 bytes, exactly
    // filling the 64-byte field.
    std::memcpy(field, key.data(), key.size() < fieldSize ? key.size() : fieldSize - 1);
}

} // namespace

bool dgReadFileBytes(const std::string& path, DGBytes& out) {
    unsigned char* raw = nullptr;
    int32_t n = owReadWholeFile(path.c_str(), &raw);
    if (n < 0) return false;
    // The reader's buffer is copied into out and released with std::free; a negative count means
    // the file could not be read.
    out.assign(raw, raw + n);
    std::free(raw);
    return true;
}

std::string DGPackageError::describe(const std::string& file) const {
    return file + ": " + reason + " at offset " + std::to_string(offset);
}

std::string dgPrintableExcerpt(std::string_view bytes, size_t limit) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    const size_t shown = bytes.size() < limit ? bytes.size() : limit;
    for (size_t i = 0; i < shown; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c > 0x7e) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    if (shown < bytes.size()) out += "... (" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

std::string dgPackageNameProblem(std::string_view name, size_t maxLength) {
    // Checks run as length, then printable bytes, then "-hd", and only the first problem is
    // reported; an empty name passes all three.
    if (name.size() > maxLength)
        return dgPrintableExcerpt(name) + " is longer than " + std::to_string(maxLength) + " characters";
    for (unsigned char c : name)
        if (c < 0x20 || c > 0x7e) return dgPrintableExcerpt(name) + " holds a byte that is not printable 7-bit ASCII";
    if (name.find("-hd") != std::string_view::npos)
        return dgPrintableExcerpt(name) + " contains \"-hd\", which double-density lookups drop";
    return {};
}

bool dgParsePackage(std::span<uint8_t> bytes, DGPackage& out, DGPackageError* error) {
    Fail fail{error};
    Reader r(bytes);
    DGPackage p;
    if (!r.u16(p.headerValue1) || !r.u16(p.headerValue2)) return fail(r.offset(), "file ends in the header");
    if (!readName(r, kDGMaxPictureNameLength, "picture", p.picture.name, fail)) return false;
    if (!readData(r, "picture", p.picture.data, fail)) return false;
    uint8_t groupCount;
    if (!r.u8(groupCount)) return fail(r.offset(), "file ends before the group count");
    // Groups, and images below, are sized from a one-byte count, so a file can ask for at most 255
    // entries each.
    p.groups.resize(groupCount);
    for (unsigned g = 0; g < groupCount; ++g) {
        DGPackageGroup& group = p.groups[g];
        // The group's start offset is kept so a group cut short is reported there; messages number
        // groups from 1.
        size_t at = r.offset();
        uint8_t imageCount;
        if (!r.u8(group.difficulty) || !r.u8(group.exclusiveWith) || !r.u16(group.groupId) || !r.u8(group.kind) ||
            !r.u8(imageCount))
            return fail(at, "file ends in group " + std::to_string(g + 1));
        group.images.resize(imageCount);
        for (DGPackageImage& image : group.images) {
            if (!readName(r, kDGMaxImageNameLength, "image", image.name, fail)) return false;
            if (!readData(r, "image", image.data, fail)) return false;
            at = r.offset();
            if (!r.u8(image.spareByte1) || !r.u8(image.spareByte2) || !r.f32(image.x) || !r.f32(image.y) ||
                !r.f32(image.spareFloat1) || !r.f32(image.spareFloat2))
                return fail(at, "file ends in the position of image " + dgPrintableExcerpt(image.name));
        }
    }
    // Trailing bytes are refused, and out is assigned only after every check, so a failed parse
    // leaves it unchanged.
    if (r.left() != 0) return fail(r.offset(), std::to_string(r.left()) + " bytes follow the last group");
    out = std::move(p);
    return true;
}

std::string dgTextureKey(std::string_view packagePath, std::string_view name) {
    return md5::MD5(packagePath) + std::string(name);
}

void dgFillRecord(const DGPackage& package, const std::string& packagePath, dgSpotLevelData& record) {
    const std::string prefix = md5::MD5(packagePath);
    // Resetting the whole record clears alertShown and any earlier groups too; filled is set only
    // once every field is in place.
    record = dgSpotLevelData{};
    record.headerValue1 = package.headerValue1;
    record.headerValue2 = package.headerValue2;
    record.nameLength = static_cast<uint8_t>(package.picture.name.size());
    copyKey(record.textureKey, sizeof record.textureKey, prefix + package.picture.name);
    record.imageLength = static_cast<uint32_t>(package.picture.data.size());
    // Only the span is copied, so the record's data stays tied to the parse buffer.
    record.imageData = package.picture.data;
    record.groupCount = static_cast<uint8_t>(package.groups.size());
    record.groups.resize(package.groups.size());
    for (size_t g = 0; g < package.groups.size(); ++g) {
        const DGPackageGroup& src = package.groups[g];
        dgStageData& dst = record.groups[g];
        dst.difficulty = src.difficulty;
        dst.exclusiveWith = src.exclusiveWith;
        dst.groupId = src.groupId;
        dst.kind = src.kind;
        dst.imageCount = static_cast<uint8_t>(src.images.size());
        dst.images.resize(src.images.size());
        for (size_t i = 0; i < src.images.size(); ++i) {
            const DGPackageImage& s = src.images[i];
            dgSpotImageData& d = dst.images[i];
            d.nameLength = static_cast<uint8_t>(s.name.size());
            copyKey(d.textureKey, sizeof d.textureKey, prefix + s.name);
            d.dataLength = static_cast<uint32_t>(s.data.size());
            d.data = s.data;
            d.spareByte1 = s.spareByte1;
            d.spareByte2 = s.spareByte2;
            d.x = s.x;
            d.y = s.y;
            d.spareFloat1 = s.spareFloat1;
            d.spareFloat2 = s.spareFloat2;
        }
    }
    record.filled = true;
}

bool dgWritePackage(const DGPackage& package, const DGAssetKey& key, DGBytes& out, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    auto checkName = [&](const std::string& name, size_t max) {
        std::string problem = dgPackageNameProblem(name, max);
        return problem.empty() ? true : fail("name " + problem);
    };
    auto putData = [&](std::span<uint8_t> plain, const std::string& name) {
        DGBytes enc = encryptAssetBytes(plain.data(), plain.size(), key.data());
        // An empty encryption result counts as failure; the stored length is the encrypted size,
        // not the plaintext's.
        if (enc.empty()) return fail("cannot encrypt \"" + name + "\"");
        putU32(out, static_cast<uint32_t>(enc.size()));
        out.insert(out.end(), enc.begin(), enc.end());
        return true;
    };
    // Group count and picture name are checked before out is cleared, so these failures leave out
    // as it was; later failures leave it holding only the part laid out so far.
    if (package.groups.size() > 255) return fail("more than 255 groups");
    if (!checkName(package.picture.name, kDGMaxPictureNameLength)) return false;
    out.clear();
    putU16(out, package.headerValue1);
    putU16(out, package.headerValue2);
    putU8(out, static_cast<uint8_t>(package.picture.name.size()));
    out.insert(out.end(), package.picture.name.begin(), package.picture.name.end());
    if (!putData(package.picture.data, package.picture.name)) return false;
    putU8(out, static_cast<uint8_t>(package.groups.size()));
    for (const DGPackageGroup& g : package.groups) {
        // Image counts are written as one byte, so each group is checked here before its count
        // goes out.
        if (g.images.size() > 255) return fail("group " + std::to_string(g.groupId) + " has more than 255 images");
        putU8(out, g.difficulty);
        putU8(out, g.exclusiveWith);
        putU16(out, g.groupId);
        putU8(out, g.kind);
        putU8(out, static_cast<uint8_t>(g.images.size()));
        for (const DGPackageImage& im : g.images) {
            if (!checkName(im.name, kDGMaxImageNameLength)) return false;
            putU8(out, static_cast<uint8_t>(im.name.size()));
            out.insert(out.end(), im.name.begin(), im.name.end());
            if (!putData(im.data, im.name)) return false;
            putU8(out, im.spareByte1);
            putU8(out, im.spareByte2);
            putF32(out, im.x);
            putF32(out, im.y);
            putF32(out, im.spareFloat1);
            putF32(out, im.spareFloat2);
        }
    }
    return true;
}

bool dgWritePackageFile(const DGPackage& package, const DGAssetKey& key, const std::string& path, std::string* error) {
    DGBytes bytes;
    if (!dgWritePackage(package, key, bytes, error)) return false;
    std::string message;
    // The bundle writer's file helper: a temporary file renamed into place.
    if (!owWriteTextFile(path, std::string(bytes.begin(), bytes.end()), message)) {
        if (error) *error = message;
        return false;
    }
    return true;
}
