/*
 * Keeps a heap copy of a texture's texels next to the GL texture, so single texels can be read and
 * written in memory and the whole level uploaded again. initWithData and releaseData install the
 * buffer in data_ and set bytesPerPixel_ from the format. texelIndex bounds every access made by
 * pixelAt and setPixelAt, which convert between owColor4B and the stored layout, and fill and the
 * two-argument copy are loops over setPixelAt. Writes only raise dirty_; apply lowers it after
 * uploading data_ with glTexImage2D.
 */
#include "OWTexture2DMutable.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The per-texel accessors' size: 4 for RGBA8888, 2 for the 16-bit colour
// formats, 1 for A8, 0 for any other format.
unsigned int accessBytes(OWTexture2DPixelFormat format) {
    // AI88 and I8 have a stored size in storageBytesPerPixel but no accessor here, so they answer
    // 0 here.
    switch (format) {
    case kOWPixelFormatRGBA8888: return 4;
    case kOWPixelFormatRGB565:
    case kOWPixelFormatRGBA4444:
    case kOWPixelFormatRGB5A1: return 2;
    case kOWPixelFormatA8: return 1;
    default: return 0;
    }
}

uint16_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

}  // namespace

OWTexture2DMutable::~OWTexture2DMutable() { std::free(data_); }

unsigned int OWTexture2DMutable::storageBytesPerPixel(OWTexture2DPixelFormat format) {
    switch (format) {
    case kOWPixelFormatRGBA8888: return 4;
    case kOWPixelFormatRGB565:
    case kOWPixelFormatAI88:
    case kOWPixelFormatRGBA4444:
    case kOWPixelFormatRGB5A1: return 2;
    case kOWPixelFormatA8:
    case kOWPixelFormatI8: return 1;
    default: return 0;
    }
}

bool OWTexture2DMutable::initWithData(const void* data, OWTexture2DPixelFormat pixelFormat, unsigned int pixelsWide,
                                      unsigned int pixelsHigh, CGSize contentSize) {
    // The first factor is widened to size_t before the multiply, so the product is not formed in
    // unsigned int; a format with no storage size gives 0 bytes.
    const std::size_t bytes =
        static_cast<std::size_t>(pixelsWide) * pixelsHigh * storageBytesPerPixel(pixelFormat);
    // calloc of 0 bytes may answer nullptr, which would read as failure, so at least one byte is
    // asked for; calloc also leaves the texels zero when data is nullptr.
    void* copy = std::calloc(bytes ? bytes : 1, 1);
    if (!copy) return false;
    if (data && bytes) std::memcpy(copy, data, bytes);
    // data_ is untouched until the base initialiser returns, so a throw frees only the new copy
    // and the texture keeps its previous texels.
    try {
        OWTexture2D::initWithData(copy, pixelFormat, pixelsWide, pixelsHigh, contentSize);
    } catch (...) {
        std::free(copy);
        throw;
    }
    std::free(data_);
    data_ = copy;
    bytesPerPixel_ = accessBytes(pixelFormat);
    dirty_ = false;
    return true;
}

// Takes ownership of data in place of the current buffer; nullptr or the buffer already held
// changes nothing, so data_ is never freed while installed.
void OWTexture2DMutable::releaseData(void* data) {
    // The image and text initialisers end here with the texels they uploaded.
    if (!data || data == data_) return;
    std::free(data_);
    data_ = data;
    bytesPerPixel_ = accessBytes(format_);
    dirty_ = false;
}

void* OWTexture2DMutable::keepData(void* data, unsigned int length) {
    void* copy = std::malloc(length ? length : 1);
    if (copy && data && length) std::memcpy(copy, data, length);
    return copy;
}

long OWTexture2DMutable::texelIndex(CGPoint pt) const {
    // The comparisons are negated so that a NaN coordinate fails them and is refused.
    if (!data_ || !(pt.x >= 0) || !(pt.y >= 0)) return -1;
    if (!(pt.x < size_.width) || !(pt.y < size_.height)) return -1;
    // Also inside the stored texels, whatever content size was given.
    if (!(pt.x < static_cast<float>(width_)) || !(pt.y < static_cast<float>(height_))) return -1;
    // Fractional coordinates truncate toward zero: (2.7, 1.0) with width_ 8 gives 2 + 1 * 8 = 10.
    return static_cast<long>(pt.x) + static_cast<long>(pt.y) * static_cast<long>(width_);
}

owColor4B OWTexture2DMutable::pixelAt(CGPoint pt) const {
    const long i = texelIndex(pt);
    if (i < 0) return owColor4B{0, 0, 0, 0};
    const auto* bytes = static_cast<const uint8_t*>(data_);
    switch (format_) {
    case kOWPixelFormatRGBA8888: {
        const uint8_t* p = bytes + i * 4;
        return owColor4B{p[0], p[1], p[2], p[3]};
    }
    case kOWPixelFormatRGB565: {
        // The fields in bits 15..11, 10..5 and 4..0 move to the top of each byte without filling
        // the low bits, so 0xFFFF reads as (248, 252, 248, 255).
        const unsigned v = load16(bytes + i * 2);
        return owColor4B{static_cast<uint8_t>((v >> 8) & 0xF8), static_cast<uint8_t>((v >> 3) & 0xFC),
                         static_cast<uint8_t>((v << 3) & 0xF8), 255};
    }
    case kOWPixelFormatA8: return owColor4B{255, 255, 255, bytes[i]};
    case kOWPixelFormatRGBA4444: {
        const unsigned v = load16(bytes + i * 2);
        // Multiplying a 4-bit field by 17 spreads 0..15 over 0..255: 0xF gives 255, 0x8 gives 136.
        return owColor4B{static_cast<uint8_t>(((v >> 12) & 0xF) * 17), static_cast<uint8_t>(((v >> 8) & 0xF) * 17),
                         static_cast<uint8_t>(((v >> 4) & 0xF) * 17), static_cast<uint8_t>((v & 0xF) * 17)};
    }
    case kOWPixelFormatRGB5A1: {
        const unsigned v = load16(bytes + i * 2);
        return owColor4B{static_cast<uint8_t>((v >> 8) & 0xF8), static_cast<uint8_t>((v >> 3) & 0xF8),
                         static_cast<uint8_t>((v << 2) & 0xF8), static_cast<uint8_t>((v & 1) ? 255 : 0)};
    }
    default: return owColor4B{0, 0, 0, 0};
    }
}

bool OWTexture2DMutable::setPixelAt(CGPoint pt, owColor4B c) {
    const long i = texelIndex(pt);
    if (i < 0) return false;
    auto* bytes = static_cast<uint8_t*>(data_);
    dirty_ = true;
    switch (format_) {
    case kOWPixelFormatRGBA8888: {
        uint8_t* p = bytes + i * 4;
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = c.a;
        return true;
    }
    case kOWPixelFormatRGB565:
        // Shifting keeps the top bits of each channel: r 255, g 128, b 0 gives (31 << 11) | (32 <<
        // 5) = 0xFC00; alpha is dropped.
        store16(bytes + i * 2, static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3)));
        return true;
    case kOWPixelFormatA8: bytes[i] = c.a; return true;
    case kOWPixelFormatRGBA4444:
        store16(bytes + i * 2,
                static_cast<uint16_t>(((c.r >> 4) << 12) | ((c.g >> 4) << 8) | ((c.b >> 4) << 4) | (c.a >> 4)));
        return true;
    case kOWPixelFormatRGB5A1:
        store16(bytes + i * 2, static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g >> 3) << 6) | ((c.b >> 3) << 1) |
                                                     (c.a > 0 ? 1 : 0)));
        return true;
    default: dirty_ = false; return false;
    }
}

void OWTexture2DMutable::fill(owColor4B c) {
    // Spans the content size truncated to whole texels; texelIndex refuses any texel past width_
    // or height_.
    const auto w = static_cast<long>(size_.width), h = static_cast<long>(size_.height);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) setPixelAt(CGPointMake(static_cast<float>(x), static_cast<float>(y)), c);
}

OWTexture2D* OWTexture2DMutable::copyMutable(bool isMutable) const {
    if (isMutable) {
        auto* t = new OWTexture2DMutable;
        // The clone gets its own copy of data_ through initWithData; if that fails, the clone is
        // released.
        if (!t->initWithData(data_, format_, width_, height_, size_)) {
            t->release();
            return nullptr;
        }
        return t;
    }
    auto* t = new OWTexture2D;
    t->initWithData(data_, format_, width_, height_, size_);
    return t;
}

OWTexture2DMutable* OWTexture2DMutable::copy() const { return static_cast<OWTexture2DMutable*>(copyMutable(true)); }

void OWTexture2DMutable::copy(const OWTexture2DMutable* source, CGPoint offset) {
    // Iterates over this texture's content area; source texels outside the source's area read (0,
    // 0, 0, 0), and destinations outside this area are refused. With width 4 and offset (2, 0),
    // columns 2 and 3 land at 4 and 5 and are dropped.
    const auto w = static_cast<long>(size_.width), h = static_cast<long>(size_.height);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            const CGPoint at = CGPointMake(static_cast<float>(x), static_cast<float>(y));
            const owColor4B c = source ? source->pixelAt(at) : owColor4B{0, 0, 0, 0};
            setPixelAt(CGPointMake(offset.x + at.x, offset.y + at.y), c);
        }
}

void OWTexture2DMutable::restore() {
    throw ow::Exception("OWMutableTexture.restore", "OWMutableTexture.restore was disabled by the user.");
}

void OWTexture2DMutable::apply() {
    if (!data_) return;
    GLenum format, type;
    switch (format_) {
    case kOWPixelFormatRGBA8888: format = GL_RGBA; type = GL_UNSIGNED_BYTE; break;
    case kOWPixelFormatRGB565: format = GL_RGB; type = GL_UNSIGNED_SHORT_5_6_5; break;
    case kOWPixelFormatA8: format = GL_ALPHA; type = GL_UNSIGNED_BYTE; break;
    case kOWPixelFormatRGBA4444: format = GL_RGBA; type = GL_UNSIGNED_SHORT_4_4_4_4; break;
    case kOWPixelFormatRGB5A1: format = GL_RGBA; type = GL_UNSIGNED_SHORT_5_5_5_1; break;
    default: throw ow::Exception("NSInternalInconsistencyException", "");
    }
    glBindTexture(GL_TEXTURE_2D, name_);
    // data_ rows are tightly packed and need not be a multiple of 4 bytes (an A8 row 3 texels wide
    // is 3 bytes), so unpacking must assume no row padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), static_cast<GLsizei>(width_),
                 static_cast<GLsizei>(height_), 0, format, type, data_);
    // GL_TEXTURE_2D is left bound to 0, not to what was bound before.
    glBindTexture(GL_TEXTURE_2D, 0);
    dirty_ = false;
}
