/*
 * Parses PVR texture files, read plain or from .owz or .gz archives, into a list of mipmap levels
 * and uploads them as one GL texture. owPVRParse checks the header against the device's limits,
 * finds the pixel type's row in kPVRTable and walks the data, sizing each level with
 * owPVRLevelSize and halving the sides until the header's data length is used up. unpackPVRData
 * supplies the limits from OWConfiguration and copies the layout into the texture, and
 * createGLTexture then uploads each level with that row's GL formats. The levels point into the
 * file buffer, so initWithContentsOfFile parses and uploads before freeing it and clears the level
 * addresses afterwards.
 */
#include "OWTexturePVR.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "OWConfiguration.h"
#include "OWFileUtils.h"
#include "OWTexture2D.h"
#include "OWZipUtils.h"

#ifndef GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG
#define GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG 0x8C02
#endif
#ifndef GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG
#define GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG 0x8C03
#endif
#ifndef GL_BGRA_EXT
#define GL_BGRA_EXT 0x80E1
#endif

namespace {

// Pixel type codes as taken from the low byte of the header's type field and matched against
// kPVRTable rows.
enum : uint32_t {
    kPVRTypeRGBA4444 = 0x10,
    kPVRTypeRGBA5551 = 0x11,
    kPVRTypeRGBA8888 = 0x12,
    kPVRTypeRGB565 = 0x13,
    kPVRTypeI8 = 0x16,
    kPVRTypeAI88 = 0x17,
    kPVRTypePVRTC2 = 0x18,
    kPVRTypePVRTC4 = 0x19,
    kPVRTypeBGRA8888 = 0x1A,
    kPVRTypeA8 = 0x1B,
};

// One pixel type's upload parameters; compressed rows leave format and type at 0 because their
// uploads use only internalFormat.
struct PVRFormatRow {
    uint32_t pixelType;
    GLenum internalFormat;
    GLenum format;
    GLenum type;
    uint32_t bpp;
    bool compressed;
    OWTexture2DPixelFormat engineFormat;
};

// Searched first row first.
constexpr PVRFormatRow kPVRTable[] = {
    {kPVRTypeRGBA4444, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16, false, kOWPixelFormatRGBA4444},
    {kPVRTypeRGBA5551, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16, false, kOWPixelFormatRGB5A1},
    {kPVRTypeRGBA8888, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 32, false, kOWPixelFormatRGBA8888},
    {kPVRTypeRGB565, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16, false, kOWPixelFormatRGB565},
    {kPVRTypeA8, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 8, false, kOWPixelFormatA8},
    {kPVRTypeI8, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, false, kOWPixelFormatI8},
    {kPVRTypeAI88, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, false, kOWPixelFormatAI88},
    {kPVRTypePVRTC2, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0, 2, true, kOWPixelFormatPVRTC2},
    {kPVRTypePVRTC4, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0, 4, true, kOWPixelFormatPVRTC4},
    {kPVRTypeBGRA8888, GL_RGBA, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 32, false, kOWPixelFormatRGBA8888},
};
// An index equal to this count means no row matched, and createGLTexture rejects any index at or
// above it.
constexpr uint32_t kPVRTableRows = sizeof(kPVRTable) / sizeof(kPVRTable[0]);

// Assembles four bytes as a little-endian value, whatever the host's byte order.
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// What an upload of one level reads: the exact texels for plain data, the
// whole block size for compressed data.
uint64_t uploadSize(uint32_t row, uint32_t w, uint32_t h) {
    const PVRFormatRow& r = kPVRTable[row];
    if (r.compressed) return owPVRLevelSize(row, w, h);
    // For example, RGBA8888 at 1x1 reads 4 bytes here, while owPVRLevelSize gives 16 for its 2x2
    // minimum.
    return static_cast<uint64_t>(w) * h * (r.bpp / 8);
}

}  // namespace

// Bytes one level takes in the file for table row `row`: PVRTC4 counts 4x4 blocks of 16 texels,
// PVRTC2 8x4 blocks of 32, plain types single texels; an out-of-range row gives 0.
uint64_t owPVRLevelSize(uint32_t row, uint32_t w, uint32_t h) {
    if (row >= kPVRTableRows) return 0;
    const PVRFormatRow& r = kPVRTable[row];
    uint64_t blockSize, widthBlocks, heightBlocks;
    if (r.pixelType == kPVRTypePVRTC4) {
        blockSize = 4 * 4;
        widthBlocks = w / 4;
        heightBlocks = h / 4;
    } else if (r.pixelType == kPVRTypePVRTC2) {
        blockSize = 8 * 4;
        widthBlocks = w / 8;
        heightBlocks = h / 4;
    } else {
        blockSize = 1;
        widthBlocks = w;
        heightBlocks = h;
    }
    // Each side counts at least two blocks, so small levels round up: PVRTC4 at 64x64 is 16x16
    // blocks of 8 bytes, 2048, while at 4x4 its one block pads to 2x2 blocks, 32 bytes.
    widthBlocks = std::max<uint64_t>(widthBlocks, 2);
    heightBlocks = std::max<uint64_t>(heightBlocks, 2);
    // (blockSize * bpp) / 8 is the bytes per block: 16*4/8 = 8 for PVRTC4, 32*2/8 = 8 for PVRTC2,
    // bpp/8 for plain types.
    return heightBlocks * (widthBlocks * ((blockSize * r.bpp) / 8));
}

bool owPVRParse(const unsigned char* data, std::size_t length, const OWPVRCapabilities& caps, OWPVRLayout* layout) {
    // The length check keeps every fixed-offset header read below inside the buffer.
    if (!data || !layout || length < kOWPVRHeaderLength) return false;
    *layout = OWPVRLayout{};
    if (std::memcmp(data + 44, "PVR!", 4) != 0) return false;

    uint32_t height = le32(data + 4);
    uint32_t width = le32(data + 8);
    // Only the low byte selects the pixel type; the higher bits are ignored.
    uint32_t pixelType = le32(data + 16) & 0xFF;
    uint32_t dataLength = le32(data + 20);
    uint32_t alphaMask = le32(data + 40);

    if (width == 0 || height == 0) return false;
    // A maximum of 0 rejects every size.
    if (width > caps.maxTextureSize || height > caps.maxTextureSize) return false;
    if (!caps.supportsNPOT && (width != owNextPowerOfTwo(width) || height != owNextPowerOfTwo(height))) return false;

    uint32_t row = 0;
    while (row < kPVRTableRows && kPVRTable[row].pixelType != pixelType) ++row;
    if (row == kPVRTableRows) return false;

    // The header's data length must lie within the bytes there are, and a
    // file without texels has nothing to upload.
    if (dataLength == 0 || dataLength > length - kOWPVRHeaderLength) return false;

    layout->tableFormatIndex = row;
    layout->width = width;
    layout->height = height;
    // Any nonzero alpha mask counts as having alpha.
    layout->hasAlpha = alphaMask != 0;
    layout->format = kPVRTable[row].engineFormat;

    uint32_t offset = 0;
    uint32_t w = width, h = height;
    // Levels lie back to back; the loop ends when they cover dataLength, whether or not the sides
    // have reached 1.
    while (offset < dataLength) {
        if (pixelType == kPVRTypeBGRA8888 && !caps.supportsBGRA8888) return false;
        // Checked before the write below, so the mipmaps array is never indexed past its end.
        if (layout->numberOfMipmaps == OW_PVR_MAX_MIPMAPS) return false;  // more levels than a texture holds
        uint64_t levelSize = owPVRLevelSize(row, w, h);
        uint32_t remaining = dataLength - offset;
        // A level is cut to the bytes left when fewer remain than its full size.
        uint32_t len = static_cast<uint32_t>(std::min<uint64_t>(levelSize, remaining));
        // The last level may be shorter than its two-block minimum, never
        // shorter than what its upload reads.
        if (len < uploadSize(row, w, h)) return false;
        OWPVRMipmap& level = layout->mipmaps[layout->numberOfMipmaps++];
        level.address = data + kOWPVRHeaderLength + offset;
        level.len = len;
        offset += len;
        // Sides halve down to 1, with 3 also going to 1, the same sizes createGLTexture computes
        // for each level.
        w = w > 3 ? w / 2 : 1;
        h = h > 3 ? h / 2 : 1;
    }
    return true;
}

OWTexturePVR::~OWTexturePVR() {
    if (name_ != 0 && !retainName_) glDeleteTextures(1, &name_);
}

bool OWTexturePVR::unpackPVRData(const unsigned char* data, unsigned int len) {
    OWConfiguration* conf = OWConfiguration::sharedConfiguration();
    OWPVRCapabilities caps;
    caps.supportsNPOT = conf->supportsNPOT();
    caps.supportsBGRA8888 = conf->supportsBGRA8888();
    // A negative maximum becomes 0, which makes owPVRParse reject every size.
    caps.maxTextureSize = static_cast<uint32_t>(std::max(conf->maxTextureSize(), 0));
    OWPVRLayout layout;
    if (!owPVRParse(data, len, caps, &layout)) return false;
    // The copied addresses point into `data`, so they stay valid only while the caller keeps that
    // buffer.
    std::copy(std::begin(layout.mipmaps), std::end(layout.mipmaps), std::begin(mipmaps_));
    numberOfMipmaps_ = layout.numberOfMipmaps;
    tableFormatIndex_ = layout.tableFormatIndex;
    width_ = layout.width;
    height_ = layout.height;
    hasAlpha_ = layout.hasAlpha;
    format_ = layout.format;
    return true;
}

bool OWTexturePVR::createGLTexture() {
    // Requires a successful unpackPVRData; the all-ones index set by initWithContentsOfFile fails
    // here until then.
    if (numberOfMipmaps_ <= 0 || tableFormatIndex_ >= kPVRTableRows) return false;
    const PVRFormatRow& row = kPVRTable[tableFormatIndex_];
    if (row.compressed && !OWConfiguration::sharedConfiguration()->supportsPVRTC()) return false;

    // Any earlier texture of this object is deleted before a new name is made.
    if (name_ != 0) glDeleteTextures(1, &name_);
    name_ = 0;
    // Plain rows are tightly packed, e.g. a 3-texel RGB565 row is 6 bytes, so the default 4-byte
    // row alignment would misread them.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenTextures(1, &name_);
    glBindTexture(GL_TEXTURE_2D, name_);

    // Reports an error left over from earlier GL calls and clears it, so the check after each
    // upload sees only that upload's error.
    GLenum pending = glGetError();
    if (pending != GL_NO_ERROR) std::printf("OpenGL error 0x%04X in %s\n", pending, "-[OWTexturePVR createGLTexture]");

    uint32_t w = width_, h = height_;
    for (int i = 0; i < numberOfMipmaps_; ++i) {
        const OWPVRMipmap& level = mipmaps_[i];
        if (row.compressed) {
            glCompressedTexImage2D(GL_TEXTURE_2D, i, row.internalFormat, static_cast<GLsizei>(w),
                                   static_cast<GLsizei>(h), 0, static_cast<GLsizei>(level.len), level.address);
        } else {
            glTexImage2D(GL_TEXTURE_2D, i, static_cast<GLint>(row.internalFormat), static_cast<GLsizei>(w),
                         static_cast<GLsizei>(h), 0, row.format, row.type, level.address);
        }
        // On failure the generated name stays in name_ and is deleted by the destructor.
        if (glGetError() != GL_NO_ERROR) return false;
        w = std::max<uint32_t>(w / 2, 1);
        h = std::max<uint32_t>(h / 2, 1);
    }
    return true;
}

bool OWTexturePVR::initWithContentsOfFile(const std::string& path) {
    std::string lower = path;
    // The lower-cased copy serves only for extension matching; readers get the original path.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    auto endsWith = [&](const char* suffix) {
        std::size_t n = std::strlen(suffix);
        return lower.size() >= n && lower.compare(lower.size() - n, n, suffix) == 0;
    };
    unsigned char* data = nullptr;
    int length;
    if (endsWith(".owz"))
        length = owReadOWZFile(path.c_str(), &data);
    else if (endsWith(".gz"))
        length = owReadGzipFile(path.c_str(), &data);
    else
        length = owReadWholeFile(path.c_str(), &data);
    // Freeing null does nothing, so a reader that failed with or without a buffer is handled
    // alike.
    if (length < 0 || !data) {
        std::free(data);
        return false;
    }

    numberOfMipmaps_ = 0;
    name_ = 0;
    width_ = height_ = 0;
    // The all-ones index marks no format, so createGLTexture refuses until unpacking sets one.
    tableFormatIndex_ = 0xFFFFFFFFu;
    hasAlpha_ = false;
    retainName_ = false;

    bool ok = unpackPVRData(data, static_cast<unsigned int>(length)) && createGLTexture();
    // The levels point into the file buffer, which goes now.
    numberOfMipmaps_ = ok ? numberOfMipmaps_ : 0;
    for (auto& level : mipmaps_) level = OWPVRMipmap{};
    std::free(data);
    return ok;
}

bool OWTexturePVR::initWithContentsOfURL(const std::string& url) {
    static const std::string scheme = "file://";
    if (url.compare(0, scheme.size(), scheme) != 0) return false;
    return initWithContentsOfFile(url.substr(scheme.size()));
}

OWTexturePVR* OWTexturePVR::pvrTextureWithContentsOfFile(const std::string& path) {
    // Builds through owMake with initWithContentsOfFile as the initializer step.
    return owMake(new OWTexturePVR, [&](OWTexturePVR* t) { return t->initWithContentsOfFile(path); });
}

OWTexturePVR* OWTexturePVR::pvrTextureWithContentsOfURL(const std::string& url) {
    return owMake(new OWTexturePVR, [&](OWTexturePVR* t) { return t->initWithContentsOfURL(url); });
}
