/*
 * Turns raw pixels, decoded images, PNG bytes, text and PVR data into OpenGL ES textures. The
 * image and text paths round each side up to a power of two, refuse sides above the configured
 * maximum and buffers above kOWMaxDecodedBytes, then convert the pixels: premultiplying alpha,
 * packing 16-bit formats and filling the padding. They end in initWithData, which replaces any
 * earlier name, uploads level 0 and sets the sizes, maxS/maxT and format. Callers then overwrite
 * the premultiplied and opaque flags, because initWithData resets them. Two process-wide atomics
 * hold the default alpha format and whether PVR data is premultiplied.
 */
#include "OWTexture2D.h"
#include "OWTextureCache.h"

#include <EGL/egl.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "OWConfiguration.h"
#include "OWDirector.h"
#include "OWImage.h"
#include "OWZipUtils.h"
#include "OWTexturePVR.h"

#ifndef GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG
// Token values for the four PVRTC internal formats, defined here only when the GL headers lack
// them; initWithPVRTCData picks one by alpha and bits per pixel.
#define GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG 0x8C00
#define GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG 0x8C01
#define GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG 0x8C02
#define GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG 0x8C03
#endif

namespace {

// The format initWithImage gives a picture with alpha or more than 7 bits per component; the
// banded PNG path runs only while it is RGBA8888. Atomic, so the setter and readers need no lock.
std::atomic<OWTexture2DPixelFormat> gDefaultAlphaPixelFormat{kOWPixelFormatDefault};
// Copied into hasPremultipliedAlpha_ by both PVR initialisers; the texture keeps the value it had
// when it was made.
std::atomic<bool> gPVRHaveAlphaPremultiplied{false};

// The bitmap an image is drawn into before the upload.
enum BitmapInfo { kBitmapPremultipliedLast = 1, kBitmapNoneSkipLast = 5, kBitmapAlphaOnly = 7 };

// Rounds c*a/255 to nearest: c=200, a=128 gives (25600+127)/255 = 100. The product is computed in
// int, so 255*255+127 cannot overflow.
uint8_t premultiply(uint8_t c, uint8_t a) { return static_cast<uint8_t>((c * a + 127) / 255); }

// Premultiplies `count` rows of `width` RGBA pixels in place.
void premultiplyRows(uint8_t* rgba, uint32_t width, uint32_t count, std::size_t rowBytes) {
    // Rows are rowBytes apart, so padding past `width` in each row is left untouched.
    for (uint32_t y = 0; y < count; ++y) {
        uint8_t* row = rgba + y * rowBytes;
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = row + x * 4;
            const uint8_t a = p[3];
            // Full alpha is skipped only to save work: (c*255+127)/255 is c again.
            if (a == 255) continue;
            p[0] = premultiply(p[0], a);
            p[1] = premultiply(p[1], a);
            p[2] = premultiply(p[2], a);
        }
    }
}

// A configuration reporting zero or less yields 0, so every nonzero power-of-two side then fails
// the callers' size checks.
unsigned maxTextureSide() {
    int max = OWConfiguration::sharedConfiguration()->maxTextureSize();
    return max > 0 ? static_cast<unsigned>(max) : 0;
}

// A box side in pixels as an unsigned count (negative or not a number: 0).
uint32_t sideOf(float v) {
    // The negated comparison also catches NaN, which compares false with everything.
    if (!(v > 0)) return 0;
    // Clamped before the cast, since converting a float of 2^32 or more to uint32_t is undefined.
    if (v >= 4294967295.f) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(v);
}

}  // namespace

// Subtracting 1 keeps an exact power where it is; the shifts copy the highest set bit into every
// lower bit, and adding 1 carries up. Example: 5 becomes 4 (100b), smears to 111b, and returns 8;
// 8 becomes 7 and returns 8. For 0 the subtraction wraps to all ones and the final add wraps back
// to 0.
uint32_t owNextPowerOfTwo(uint32_t x) {
    x = x - 1;
    x = x | (x >> 1);
    x = x | (x >> 2);
    x = x | (x >> 4);
    x = x | (x >> 8);
    x = x | (x >> 16);
    return x + 1;
}

// PVRTC formats give their compressed rates. I8 is listed here, although initWithData has no
// upload for it.
unsigned int owBitsPerPixelForFormat(OWTexture2DPixelFormat format) {
    switch (format) {
    case kOWPixelFormatRGBA8888: return 32;
    case kOWPixelFormatRGB565: return 16;
    case kOWPixelFormatA8: return 8;
    case kOWPixelFormatI8: return 8;
    case kOWPixelFormatAI88: return 16;
    case kOWPixelFormatRGBA4444: return 16;
    case kOWPixelFormatRGB5A1: return 16;
    case kOWPixelFormatPVRTC4: return 4;
    case kOWPixelFormatPVRTC2: return 2;
    default: return 0xFFFFFFFFu;
    }
}

// Each channel keeps its top bits. Example for RGB565 with (255,128,0): (31<<11)|(32<<5)|0 =
// 0xFC00. RGB5A1 keeps one alpha bit, set when alpha is 128 or more. `out` must hold `count`
// words.
bool owRepackRGBA8888(const uint8_t* rgba, std::size_t count, OWTexture2DPixelFormat format, uint16_t* out) {
    const uint8_t* p = rgba;
    switch (format) {
    case kOWPixelFormatRGB565:
        for (std::size_t i = 0; i < count; ++i, p += 4)
            out[i] = static_cast<uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
        return true;
    case kOWPixelFormatRGBA4444:
        for (std::size_t i = 0; i < count; ++i, p += 4)
            out[i] = static_cast<uint16_t>(((p[0] >> 4) << 12) | ((p[1] >> 4) << 8) | ((p[2] >> 4) << 4) | (p[3] >> 4));
        return true;
    case kOWPixelFormatRGB5A1:
        for (std::size_t i = 0; i < count; ++i, p += 4)
            out[i] = static_cast<uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 3) << 6) | ((p[2] >> 3) << 1) | (p[3] >> 7));
        return true;
    default:
        return false;
    }
}

namespace {
// One mebitexel; at four bytes per texel this is the 4 MB threshold the destructor reports.
constexpr std::uint64_t kOWLargeTexturePixels = 1024 * 1024;
}  // namespace

// The product is widened to 64 bits so a 65536 x 65536 texture cannot wrap to a small count.
OWTexture2D::~OWTexture2D() {
    // A texture may be freed on a thread without a GL context (a loader's
    // callback released elsewhere); its name then waits for the main thread.
    if (name_) owDeleteTextureName(name_);
    // 4 MB or more of pixels: the driver may hold them past the deletion.
    if (name_ && std::uint64_t{width_} * height_ >= kOWLargeTexturePixels) owNoteLargeTextureFreed();
}

// Maps the engine format to a GL format/type pair and passes the same format as the internal
// format, as OpenGL ES requires. data may be null, which reserves storage without contents; the
// banded PNG path relies on that.
bool OWTexture2D::initWithData(const void* data, OWTexture2DPixelFormat pixelFormat, unsigned int pixelsWide,
                               unsigned int pixelsHigh, CGSize contentSize) {
    GLenum format, type;
    switch (pixelFormat) {
    case kOWPixelFormatRGBA8888: format = GL_RGBA; type = GL_UNSIGNED_BYTE; break;
    case kOWPixelFormatRGB565: format = GL_RGB; type = GL_UNSIGNED_SHORT_5_6_5; break;
    case kOWPixelFormatA8: format = GL_ALPHA; type = GL_UNSIGNED_BYTE; break;
    case kOWPixelFormatAI88: format = GL_LUMINANCE_ALPHA; type = GL_UNSIGNED_BYTE; break;
    case kOWPixelFormatRGBA4444: format = GL_RGBA; type = GL_UNSIGNED_SHORT_4_4_4_4; break;
    case kOWPixelFormatRGB5A1: format = GL_RGBA; type = GL_UNSIGNED_SHORT_5_5_5_1; break;
    // Formats with no GL upload here (I8, the PVRTC values, anything unknown) raise instead of
    // answering false.
    default: throw ow::Exception("NSInternalInconsistencyException", "");
    }
    // Alignment 1, because rows of A8 or 16-bit texels with odd widths are not multiples of four
    // bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Re-initialising an existing texture first drops its old name, so a second init does not
    // leave a texture behind in GL.
    if (name_) glDeleteTextures(1, &name_);
    glGenTextures(1, &name_);
    glBindTexture(GL_TEXTURE_2D, name_);
    // Binds the new name again and sets linear filtering with edge clamping before the upload.
    setAntiAliasTexParameters();
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), static_cast<GLsizei>(pixelsWide),
                 static_cast<GLsizei>(pixelsHigh), 0, format, type, data);

    size_ = contentSize;
    width_ = pixelsWide;
    height_ = pixelsHigh;
    format_ = pixelFormat;
    // The fraction of the texture the content covers: content 300 wide in 512 texels gives maxS
    // 0.5859. A zero side gives 0 instead of a division by zero.
    maxS_ = pixelsWide ? contentSize.width / static_cast<float>(pixelsWide) : 0.f;
    maxT_ = pixelsHigh ? contentSize.height / static_cast<float>(pixelsHigh) : 0.f;
    // Reset here; the image and string paths overwrite both flags after this call returns.
    hasPremultipliedAlpha_ = false;
    opaque_ = pixelFormat == kOWPixelFormatRGB565;
    return true;
}

// Pairs with the malloc and calloc calls in the image and string initialisers.
void OWTexture2D::releaseData(void* data) { std::free(data); }

// Returns the buffer unchanged; the length is not used here.
void* OWTexture2D::keepData(void* data, unsigned int) { return data; }

bool OWTexture2D::initWithImage(OWImage* image) { return initWithImage(image, false); }

// The image's pixels are released whether or not the upload succeeded.
bool OWTexture2D::initWithImageConsuming(OWImage* image) {
    const bool ok = initWithImage(image, true);
    if (image) image->releasePixels();
    return ok;
}

// Decodes and uploads one band of rows at a time into storage reserved by initWithData(nullptr),
// so the whole decoded sheet and the texture never coexist in memory.
bool OWTexture2D::initWithPNGDataInBands(const void* bytes, std::size_t length) {
    struct Sink : OWImageBandSink {
        OWTexture2D* texture;
        uint32_t width = 0, height = 0, potW = 0, potH = 0;
        bool alpha = false, begun = false;
        std::vector<uint8_t> lastRow;
        bool begin(uint32_t w, uint32_t h, bool hasAlpha, uint32_t bitsPerComponent) override {
            // The format initWithImage would choose: only RGBA8888 is taken.
            if (!(hasAlpha || bitsPerComponent > 7) || defaultAlphaPixelFormat() != kOWPixelFormatRGBA8888) return false;
            // width and height are the picture's size; potW and potH are the texture's.
            width = w;
            height = h;
            potW = owNextPowerOfTwo(w);
            potH = owNextPowerOfTwo(h);
            const unsigned max = maxTextureSide();
            if (potW > max || potH > max) return false;
            // The same byte cap initWithImage applies, checked before any GL storage is reserved.
            if (static_cast<std::size_t>(potW) * potH * 4 > kOWMaxDecodedBytes) return false;
            alpha = hasAlpha;
            texture->initWithData(nullptr, kOWPixelFormatRGBA8888, potW, potH,
                                  CGSizeMake(static_cast<float>(w), static_cast<float>(h)));
            // Kept for the glTexSubImage2D calls that follow.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            // Marks that a GL name now exists, so a later failure must delete it.
            begun = true;
            return true;
        }
        // Each band is potW texels wide; only the columns right of `width` are padded here,
        // because the rows below the picture are done once after decoding.
        void rows(uint32_t first, uint32_t count, uint8_t* rgba, std::size_t rowBytes) override {
            if (alpha) premultiplyRows(rgba, width, count, rowBytes);
            owFillPadding(rgba, width, count, rowBytes, count, 4, !alpha);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(first), static_cast<GLsizei>(potW),
                            static_cast<GLsizei>(count), GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            // A copy of the final row, taken after premultiplying and padding, seeds the rows
            // below the picture; it stays empty if the decode never reached the last band.
            if (first + count == height) lastRow.assign(rgba + (count - 1) * rowBytes, rgba + count * rowBytes);
        }
    } sink;
    sink.texture = this;
    // A decode that stops early leaves lastRow empty and counts as a failure, even if the decoder
    // reported success.
    if (!OWImage::decodePNGInBands(bytes, length, OWImage::kMaxSide, 64, sink) || sink.lastRow.empty()) {
        if (sink.begun && name_) {
            glDeleteTextures(1, &name_);
            name_ = 0;
        }
        return false;
    }
    // The rows below the picture: an opaque one's first repeats its last.
    if (sink.potH > sink.height) {
        const std::size_t rowBytes = sink.lastRow.size();
        // Row 0 of tail is the picture's last row and the rest is padding filled from it. Example:
        // height 100 and potH 128 give 29 rows, and the 28 after the first are uploaded at rows
        // 100 to 127.
        std::vector<uint8_t> tail(rowBytes * (sink.potH - sink.height + 1));
        std::memcpy(tail.data(), sink.lastRow.data(), rowBytes);
        owFillPadding(tail.data(), sink.width, 1, rowBytes, sink.potH - sink.height + 1, 4, !sink.alpha);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(sink.height), static_cast<GLsizei>(sink.potW),
                        static_cast<GLsizei>(sink.potH - sink.height), GL_RGBA, GL_UNSIGNED_BYTE,
                        tail.data() + rowBytes);
    }
    // Set after the last upload, because initWithData reset both flags in begin.
    hasPremultipliedAlpha_ = sink.alpha;
    opaque_ = !sink.alpha;
    return true;
}

bool OWTexture2D::initWithImage(OWImage* image, bool consume) {
    if (!image || image->empty()) return false;
    const uint32_t imageW = image->width(), imageH = image->height();
    const uint32_t potW = owNextPowerOfTwo(imageW), potH = owNextPowerOfTwo(imageH);
    const unsigned max = maxTextureSide();
    // Refused before any allocation: a 1500-pixel side becomes 2048 and fails on a 1024 maximum.
    if (potW > max || potH > max) return false;

    const bool hasAlpha = image->hasAlpha();
    OWTexture2DPixelFormat pixelFormat;
    // Without a colour space the image is alpha or grey only and becomes A8. An 8-bit opaque
    // picture still counts as 8 > 7 and takes the default alpha format, so RGB565 is chosen only
    // below 8 bits per component.
    if (!image->hasColorSpace())
        pixelFormat = kOWPixelFormatA8;
    else if (hasAlpha || image->bitsPerComponent() > 7)
        pixelFormat = defaultAlphaPixelFormat();
    else
        pixelFormat = kOWPixelFormatRGB565;

    BitmapInfo info;
    // The default alpha format may be set to a value with no bitmap layout here, such as AI88 or a
    // PVRTC value; that raises rather than answering false.
    switch (pixelFormat) {
    case kOWPixelFormatRGBA8888:
    case kOWPixelFormatRGBA4444:
    case kOWPixelFormatRGB5A1: info = hasAlpha ? kBitmapPremultipliedLast : kBitmapNoneSkipLast; break;
    case kOWPixelFormatRGB565: info = kBitmapNoneSkipLast; break;
    case kOWPixelFormatA8: info = kBitmapAlphaOnly; break;
    default: throw ow::Exception("NSInternalInconsistencyException", "Invalid pixel format");
    }

    const std::size_t texels = static_cast<std::size_t>(potW) * potH;
    // Checked at four bytes per texel whatever the format, which is the largest copy or repack
    // made below.
    if (texels * 4 > kOWMaxDecodedBytes) return false;
    // Direct means the image's own buffer already has the texture's power-of-two row stride, so it
    // can be uploaded without a copy.
    const bool direct = image->paddedToPowerOfTwo() && image->bytesPerRow() == static_cast<std::size_t>(potW) * 4;
    const uint8_t* rgba = nullptr;  // the picture as RGBA8888 at power-of-two size
    uint8_t* data = nullptr;        // made here when the image's buffer will not do
    if (direct && !hasAlpha && info != kBitmapAlphaOnly) {
        // An opaque decoded picture is already what the texture wants.
        rgba = image->pixels();
    } else if (direct && consume && info == kBitmapPremultipliedLast) {
        // A decoded picture handed over: premultiplied where it lies. Its
        // padding is already cleared, as the copy below would leave it.
        uint8_t* px = image->mutablePixels();
        // Only the image's own width is premultiplied; its padding columns are left as they are.
        premultiplyRows(px, imageW, imageH, image->bytesPerRow());
        rgba = px;
    } else {
        // Draw the image into the first rows and columns of a bitmap whose
        // padding is cleared; an opaque image's first padding column and row
        // repeat its last ones, so that filtering at its right and bottom
        // edges blends in no black.
        const std::size_t bpp = info == kBitmapAlphaOnly ? 1 : 4;
        // At least one byte is requested, so a zero-texel image still gets a buffer that can be
        // freed.
        data = static_cast<uint8_t*>(std::malloc((texels ? texels : 1) * bpp));
        if (!data) return false;
        const uint8_t* src = image->pixels();
        const bool srcRGBA = image->hasColorSpace();
        for (uint32_t y = 0; y < imageH; ++y) {
            uint8_t* dst = data + static_cast<std::size_t>(y) * potW * bpp;
            const uint8_t* row = src + y * image->bytesPerRow();
            if (info == kBitmapAlphaOnly) {
                // An RGBA source gives its alpha byte, or 255 without alpha. A single-channel
                // source is copied byte for byte.
                if (srcRGBA)
                    for (uint32_t x = 0; x < imageW; ++x) dst[x] = hasAlpha ? row[x * 4 + 3] : 255;
                else
                    std::memcpy(dst, row, imageW);
            } else if (!hasAlpha) {
                // Opaque: the colours stand, the skipped alpha byte reads as opaque.
                for (uint32_t x = 0; x < imageW; ++x) {
                    std::memcpy(dst + x * 4, row + x * 4, 3);
                    dst[x * 4 + 3] = 255;
                }
            } else {
                // Colours are composited over a cleared (black) bitmap.
                const bool keepAlpha = info == kBitmapPremultipliedLast;
                for (uint32_t x = 0; x < imageW; ++x) {
                    const uint8_t a = row[x * 4 + 3];
                    dst[x * 4] = premultiply(row[x * 4], a);
                    dst[x * 4 + 1] = premultiply(row[x * 4 + 1], a);
                    dst[x * 4 + 2] = premultiply(row[x * 4 + 2], a);
                    dst[x * 4 + 3] = keepAlpha ? a : 255;
                }
            }
        }
        // Rows below imageH and columns right of imageW are filled. Edges are repeated only for an
        // opaque RGBA source; everything else is cleared.
        owFillPadding(data, imageW, imageH, static_cast<std::size_t>(potW) * bpp, potH, bpp, srcRGBA && !hasAlpha);
        rgba = data;
    }

    const void* upload = rgba;
    // These formats take the RGBA8888 bytes repacked over every texel, padding included, into a
    // new buffer.
    if (pixelFormat == kOWPixelFormatRGB565 || pixelFormat == kOWPixelFormatRGBA4444 ||
        pixelFormat == kOWPixelFormatRGB5A1) {
        auto* packed = static_cast<uint16_t*>(std::malloc((texels ? texels : 1) * sizeof(uint16_t)));
        if (!packed) {
            std::free(data);
            return false;
        }
        owRepackRGBA8888(rgba, texels, pixelFormat, packed);
        // The copy, if one was made, is freed as soon as it has been repacked; with a direct image
        // data is null and nothing is freed. The packed buffer then takes its place for the final
        // release.
        std::free(data);
        data = reinterpret_cast<uint8_t*>(packed);
        upload = packed;
    }

    try {
        // Content size is the picture's size, not the padded one: 300 x 200 in 512 x 256 gives
        // maxS 0.5859 and maxT 0.78125.
        initWithData(upload, pixelFormat, potW, potH,
                     CGSizeMake(static_cast<float>(imageW), static_cast<float>(imageH)));
    } catch (...) {
        if (data) releaseData(data);
        throw;
    }
    hasPremultipliedAlpha_ = info == kBitmapPremultipliedLast;
    // A8 textures are never marked opaque, since they carry only alpha.
    opaque_ = info == kBitmapNoneSkipLast;
    if (data) releaseData(data);
    return true;
}

bool OWTexture2D::initWithString(const std::string& string, CGSize dimensions, UITextAlignment alignment,
                                 UILineBreakMode lineBreakMode, OWFont* font) {
    if (!font) return false;
    // Fractional sides are truncated: a 100.5 x 20 box becomes a 128 x 32 texture, while the
    // content size stays 100.5 x 20.
    const uint32_t potW = owNextPowerOfTwo(sideOf(dimensions.width));
    const uint32_t potH = owNextPowerOfTwo(sideOf(dimensions.height));
    const unsigned max = maxTextureSide();
    if (potW > max || potH > max) return false;  // no bitmap of that size could be made
    const std::size_t bytes = static_cast<std::size_t>(potW) * potH;
    // Zeroed memory, so the bitmap is transparent wherever the font does not draw.
    auto* data = static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
    if (!data) return false;
    font->drawInRect(string, CGRectMake(0, 0, dimensions.width, dimensions.height), lineBreakMode, alignment, data,
                     potW, potH);
    try {
        initWithData(data, kOWPixelFormatA8, potW, potH, dimensions);
    } catch (...) {
        releaseData(data);
        throw;
    }
    releaseData(data);
    return true;
}

namespace {

// The platform font first, then the custom-font renderer; a name neither
// knows has no font, and the text no texture.
// Characters the named font lacks (Chinese in a Latin font) come from an
// installed font that has them.
OWFont* lookUpFont(const std::string& fontName, float fontSize, const std::string& text) {
    if (fontName.empty()) return nullptr;
    OWFont* f = OWFont::fontWithName(fontName, fontSize);
    if (!f) f = OWFont::customFontWithName(fontName, fontSize);
    return f ? f->coveringText(text) : nullptr;
}

}  // namespace

bool OWTexture2D::initWithString(const std::string& string, const std::string& fontName, float fontSize) {
    OWFont* font = lookUpFont(fontName, fontSize, string);
    if (!font) return false;
    // The box is sized to the text as the font measures it, so the text fits it exactly.
    CGSize dimensions = font->sizeWithString(string);
    return initWithString(string, dimensions, UITextAlignmentCenter, UILineBreakModeWordWrap, font);
}

bool OWTexture2D::initWithString(const std::string& string, CGSize dimensions, UITextAlignment alignment,
                                 const std::string& fontName, float fontSize) {
    // Defaults to word wrapping.
    return initWithString(string, dimensions, alignment, UILineBreakModeWordWrap, fontName, fontSize);
}

bool OWTexture2D::initWithString(const std::string& string, CGSize dimensions, UITextAlignment alignment,
                                 UILineBreakMode lineBreakMode, const std::string& fontName, float fontSize) {
    OWFont* font = lookUpFont(fontName, fontSize, string);
    if (!font) return false;
    return initWithString(string, dimensions, alignment, lineBreakMode, font);
}

bool OWTexture2D::initWithPVRTCData(const void* data, int level, int bpp, bool hasAlpha, int length,
                                    OWTexture2DPixelFormat pixelFormat) {
    if (!OWConfiguration::sharedConfiguration()->supportsPVRTC()) return false;
    if (!data || length <= 0 || (bpp != 2 && bpp != 4) || level < 0) return false;
    glGenTextures(1, &name_);
    glBindTexture(GL_TEXTURE_2D, name_);
    setAntiAliasTexParameters();

    // Computed in 64 bits so bpp * length² cannot overflow. Below 256 bits the size is held at 32
    // bytes: 4 bpp at length 8 gives exactly 32, and 2 bpp at length 4 is raised from 4 to 32.
    // Length 512 at 4 bpp gives 131072 bytes.
    uint64_t bits = static_cast<uint64_t>(bpp) * static_cast<uint64_t>(length) * static_cast<uint64_t>(length);
    uint64_t size = bits < 256 ? 32 : bits / 8;
    GLenum internalFormat = hasAlpha ? (bpp == 4 ? GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG : GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG)
                                     : (bpp == 4 ? GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG : GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG);
    while (glGetError() != GL_NO_ERROR) {
    }  // only this upload's answer counts
    glCompressedTexImage2D(GL_TEXTURE_2D, level, internalFormat, length, length, 0, static_cast<GLsizei>(size), data);
    if (glGetError() != GL_NO_ERROR) return false;  // the name goes with the object

    // PVRTC data here is square and fills the whole texture, so maxS and maxT are 1.
    size_ = CGSizeMake(static_cast<float>(length), static_cast<float>(length));
    width_ = height_ = static_cast<unsigned>(length);
    maxS_ = maxT_ = 1.f;
    hasPremultipliedAlpha_ = gPVRHaveAlphaPremultiplied.load();
    format_ = pixelFormat;
    return true;
}

bool OWTexture2D::initWithPVRFile(const std::string& path) {
    OWTexturePVR* pvr = new OWTexturePVR;
    if (!pvr->initWithContentsOfFile(path)) {
        pvr->release();
        return false;
    }
    // The name is taken over from the PVR object before that object is released below.
    pvr->setRetainName(true);
    if (name_) glDeleteTextures(1, &name_);
    name_ = pvr->name();
    maxS_ = maxT_ = 1.f;
    width_ = pvr->width();
    height_ = pvr->height();
    size_ = CGSizeMake(static_cast<float>(width_), static_cast<float>(height_));
    hasPremultipliedAlpha_ = gPVRHaveAlphaPremultiplied.load();
    format_ = pvr->format();
    pvr->release();
    // Parameters are set after name_ is assigned, because setTexParameters binds name_.
    setAntiAliasTexParameters();
    return true;
}

void OWTexture2D::drawAtPoint(CGPoint point) {
    // The content, unscaled, with its bottom-left corner at the point.
    drawInRect(CGRect{point, CGSizeMake(static_cast<float>(width_) * maxS_, static_cast<float>(height_) * maxT_)});
}

void OWTexture2D::drawInRect(CGRect rect) {
    // The vertex at (x, y) takes (0, maxT) and the top-left vertex takes (0, 0), so texture row 0
    // appears at the top of the rect. The strip's order is bottom-left, bottom-right, top-left,
    // top-right.
    const GLfloat coordinates[] = {0.f, maxT_, maxS_, maxT_, 0.f, 0.f, maxS_, 0.f};
    const GLfloat x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
    const GLfloat vertices[] = {x, y, x + w, y, x, y + h, x + w, y + h};
    // No per-vertex colours here: the colour array stays off for this draw.
    const GLboolean colors = glIsEnabled(GL_COLOR_ARRAY);
    // The colour-array state is saved and restored around the draw, so callers see it unchanged.
    if (colors) glDisableClientState(GL_COLOR_ARRAY);
    glBindTexture(GL_TEXTURE_2D, name_);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    if (colors) glEnableClientState(GL_COLOR_ARRAY);
}

void OWTexture2D::generateMipmap() {
    using GenerateMipmap = void (*)(GLenum);
    // The extension entry point is looked up once per process; where it is missing, the call only
    // binds the texture.
    static const auto generate = reinterpret_cast<GenerateMipmap>(eglGetProcAddress("glGenerateMipmapOES"));
    glBindTexture(GL_TEXTURE_2D, name_);
    if (generate) generate(GL_TEXTURE_2D);
}

void OWTexture2D::setTexParameters(const owTexParams* texParams) {
    // Texture parameters apply to the bound texture, so the bind must come first. texParams must
    // not be null.
    glBindTexture(GL_TEXTURE_2D, name_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(texParams->minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(texParams->magFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(texParams->wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(texParams->wrapT));
}

void OWTexture2D::setAntiAliasTexParameters() {
    owTexParams p{GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};
    setTexParameters(&p);
}

void OWTexture2D::setAliasTexParameters() {
    owTexParams p{GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};
    setTexParameters(&p);
}

CGSize OWTexture2D::contentSize() const {
    // Pixels divided by the content scale factor: 200 pixels at factor 2 give 100 points.
    return CGSizeMake(size_.width / owContentScaleFactor, size_.height / owContentScaleFactor);
}

std::string OWTexture2D::description() const {
    // A longer description is truncated to fit the 192-byte buffer by snprintf.
    char text[192];
    std::snprintf(text, sizeof(text), "<%s = %p | Name = %i | Dimensions = %ix%i | Coordinates = (%.2f, %.2f)>",
                  className().c_str(), static_cast<const void*>(this), static_cast<int>(name_),
                  static_cast<int>(width_), static_cast<int>(height_), maxS_, maxT_);
    return text;
}

void OWTexture2D::setDefaultAlphaPixelFormat(OWTexture2DPixelFormat format) { gDefaultAlphaPixelFormat = format; }

OWTexture2DPixelFormat OWTexture2D::defaultAlphaPixelFormat() { return gDefaultAlphaPixelFormat; }

void OWTexture2D::PVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied) {
    gPVRHaveAlphaPremultiplied = haveAlphaPremultiplied;
}
