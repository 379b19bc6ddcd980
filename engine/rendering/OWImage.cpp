/*
 * Decodes PNG and JPEG data into RGBA pixels in a buffer padded to power-of-two sides, and encodes
 * RGBA rows to PNG. initWithData checks the leading bytes and hands off to decodePNG (libpng,
 * reading from memory through PNGReadState) or decodeJPEG (TurboJPEG). Both first reject sizes
 * that the header or the data length cannot support, then fill the buffer from allocatePadded and
 * pad it through owFillPadding. decodePNGInBands runs the same PNG checks but passes the rows to a
 * sink a band at a time instead of keeping them. Failures return false and leave a reason in a
 * per-thread string that lastError returns.
 */
#include "OWImage.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "OWFileUtils.h"

namespace {

thread_local std::string tLastError;

bool fail(const std::string& why) {
    tLastError = why;
    return false;
}

// Both sides must be positive and at most kMaxSide, and the decoded bytes at most
// kOWMaxDecodedBytes; the product is taken in 64 bits.
bool sizeAcceptable(uint64_t w, uint64_t h, uint64_t bytesPerPixel = 4) {
    return w > 0 && h > 0 && w <= OWImage::kMaxSide && h <= OWImage::kMaxSide &&
           w * h * bytesPerPixel <= kOWMaxDecodedBytes;
}

uint64_t powerOfTwo(uint64_t x) { return std::bit_ceil(x); }

constexpr uint8_t kPNGSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The longest output a deflate stream can describe per input byte.
constexpr uint64_t kMaxDeflateRatio = 1032;
// Every 8 x 8 block of a Huffman-coded JPEG costs at least one bit; a
// header that claims more pixels than that allows is not believed.
constexpr uint64_t kMaxJPEGPixelsPerByte = 8 * 64;

// libpng reports errors by long-jumping back to the decoder.
struct PNGReadState {
    const uint8_t* bytes;
    std::size_t length;
    std::size_t offset;
    char message[128];
};

// Keeps libpng's message, cut to 127 characters, for the caller's failure text, then jumps back to
// the decoder's setjmp; it never returns.
void pngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PNGReadState*>(png_get_error_ptr(png));
    if (state) std::snprintf(state->message, sizeof(state->message), "%s", message ? message : "");
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// offset never passes length, so the subtraction cannot wrap; a request for more than remains
// raises a libpng error instead of reading past the buffer.
void pngRead(png_structp png, png_bytep out, png_size_t count) {
    auto* state = static_cast<PNGReadState*>(png_get_io_ptr(png));
    if (count > state->length - state->offset) png_error(png, "unexpected end of data");
    std::memcpy(out, state->bytes + state->offset, count);
    state->offset += count;
}

// A PNG's size and kind, as its rows will be read: 8-bit RGBA.
struct PNGLayout {
    png_uint_32 width = 0, height = 0;
    bool alpha = false;
    uint32_t bitsPerComponent = 8;
};

// Reads the header and sets the transforms that turn every kind of PNG into
// 8-bit RGBA rows. What the decoder must not take (too large, larger than
// `maxSide`, rows the data left could never inflate to, interlaced when
// `interlaced` is false) is refused through png_error, which jumps back to
// the caller's setjmp: nothing here has a destructor to run.
PNGLayout readPNGLayout(png_structp png, png_infop info, PNGReadState& state, uint32_t maxSide, bool interlaced) {
    // The user limits make libpng itself refuse sides over kMaxSide, and the chunk limit caps any
    // single chunk allocation at 8 MiB.
    png_set_read_fn(png, &state, pngRead);
    png_set_user_limits(png, OWImage::kMaxSide, OWImage::kMaxSide);
    png_set_chunk_malloc_max(png, 8 * 1024 * 1024);
    png_read_info(png, info);

    PNGLayout l;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &l.width, &l.height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    if (!sizeAcceptable(l.width, l.height)) png_error(png, "image too large");
    if (l.width > maxSide || l.height > maxSide) png_error(png, "picture larger than wanted");
    if (!interlaced && interlace != PNG_INTERLACE_NONE) png_error(png, "interlaced");
    // The rows as stored (one filter byte each) must fit in what the
    // remaining bytes could inflate to.
    const int channels = png_get_channels(png, info);
    // Channels and bit depth are still the stored ones, before any transform. Example: 100 pixels
    // of 8-bit RGB store 1 + 300 = 301 bytes per row, so 1000 rows need 301000 bytes, which takes
    // at least 291 remaining bytes at 1032 to one.
    const uint64_t storedRow = 1 + (static_cast<uint64_t>(l.width) * channels * bitDepth + 7) / 8;
    if (storedRow * l.height > (state.length - state.offset) * kMaxDeflateRatio + 1024)
        png_error(png, "data too short for its size");
    l.alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
    // The depth as stored, not as delivered: a palette counts as 8, and a 16-bit image as 16
    // although its rows are stripped to 8.
    l.bitsPerComponent = colorType == PNG_COLOR_TYPE_PALETTE ? 8 : static_cast<uint32_t>(bitDepth);

    png_set_expand(png);  // palette to RGB, small grays to 8 bits, tRNS to alpha
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // Images without alpha get a 0xFF fourth byte so every row is four bytes per pixel; the
    // row-size check below confirms the transforms came out that way.
    if (!l.alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Lets png_read_image run all interlace passes into full rows.
    if (interlaced) png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<std::size_t>(l.width) * 4) png_error(png, "unexpected row layout");
    return l;
}

}  // namespace

const std::string& OWImage::lastError() { return tLastError; }

// Only the four kinds that carry an alpha channel count; alpha-only images and skipped fourth
// bytes answer false.
bool OWImage::hasAlpha() const {
    return alphaInfo_ == kOWImageAlphaPremultipliedLast || alphaInfo_ == kOWImageAlphaPremultipliedFirst ||
           alphaInfo_ == kOWImageAlphaLast || alphaInfo_ == kOWImageAlphaFirst;
}

OWImage* OWImage::imageWithContentsOfFile(const std::string& path) {
    return owMake(new OWImage, [&](OWImage* i) { return i->initWithContentsOfFile(path); });
}

OWImage* OWImage::imageWithData(const void* bytes, std::size_t length) {
    return owMake(new OWImage, [&](OWImage* i) { return i->initWithData(bytes, length); });
}

// Two passes: the first, with no buffer, asks libpng for the encoded size, and the second writes
// into a vector of that size. The vector is then trimmed to the length actually written. rowBytes
// may exceed width * 4 for padded rows.
bool owEncodeStraightPNG(const uint8_t* rgba, int width, int height, std::size_t rowBytes, std::vector<uint8_t>& out) {
    if (!rgba || width <= 0 || height <= 0 || rowBytes < static_cast<std::size_t>(width) * 4) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // The stride counts components (bytes here), not pixels.
    const auto stride = static_cast<png_int_32>(rowBytes);
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba, stride, nullptr)) {
        png_image_free(&image);
        return false;
    }
    try {
        out.resize(size);
    } catch (const std::bad_alloc&) {
        png_image_free(&image);
        return false;
    }
    const bool ok = png_image_write_to_memory(&image, out.data(), &size, 0, rgba, stride, nullptr) != 0;
    png_image_free(&image);
    if (!ok) return false;
    out.resize(size);
    return true;
}

bool OWImage::initWithContentsOfFile(const std::string& path) {
    unsigned char* data = nullptr;
    int length = owReadWholeFile(path.c_str(), &data);
    if (length < 0 || !data) {
        std::free(data);
        return fail("cannot read " + path);
    }
    bool ok = initWithData(data, static_cast<std::size_t>(length));
    std::free(data);
    return ok;
}

bool OWImage::initWithData(const void* bytes, std::size_t length) { return initWithData(bytes, length, kMaxSide); }

// Clears the last error first, so a successful decode leaves it empty. A PNG is known by its
// eight-byte signature, and a JPEG by FF D8 FF. Data shorter than four bytes is refused.
bool OWImage::initWithData(const void* bytes, std::size_t length, uint32_t maxSide) {
    tLastError.clear();
    const auto* b = static_cast<const uint8_t*>(bytes);
    if (!b || length < 4) return fail("not an image");
    if (length >= 8 && std::memcmp(b, kPNGSignature, 8) == 0) return decodePNG(b, length, maxSide);
    if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return decodeJPEG(b, length, maxSide);
    return fail("unknown image format");
}

// Copies height rows of width pixels as tight rows without padding. Without a colour space the
// image is alpha only, whatever alphaInfo says.
bool OWImage::initWithPixels(uint32_t width, uint32_t height, const uint8_t* pixels, bool hasColorSpace,
                             OWImageAlphaInfo alphaInfo, uint32_t bitsPerComponent) {
    if (!pixels || !sizeAcceptable(width, height, hasColorSpace ? 4 : 1)) return fail("bad pixels");
    width_ = width;
    height_ = height;
    hasColorSpace_ = hasColorSpace;
    alphaInfo_ = hasColorSpace ? alphaInfo : kOWImageAlphaOnly;
    bitsPerComponent_ = bitsPerComponent;
    padded_ = false;
    bytesPerRow_ = static_cast<std::size_t>(width) * bytesPerPixel();
    const std::size_t size = bytesPerRow_ * height;
    pixels_.reset(new uint8_t[size]);
    std::memcpy(pixels_.get(), pixels, size);
    return true;
}

// The buffer takes the power-of-two sides while width_ and height_ keep the picture: 300 x 200
// gets 512 x 256 pixels with 2048-byte rows. The padded size must also fit kOWMaxDecodedBytes.
// Allocation failure returns false instead of throwing.
bool OWImage::allocatePadded(uint32_t w, uint32_t h) {
    const uint64_t potW = powerOfTwo(w), potH = powerOfTwo(h);
    if (!sizeAcceptable(w, h) || potW * potH * 4 > kOWMaxDecodedBytes) return false;
    // Not cleared: the decoder writes the picture, clearPadding the rest.
    pixels_.reset(new (std::nothrow) uint8_t[potW * potH * 4]);
    if (!pixels_) return false;
    width_ = w;
    height_ = h;
    bytesPerRow_ = static_cast<std::size_t>(potW) * 4;
    padded_ = true;
    hasColorSpace_ = true;
    return true;
}

// Pads out to the power-of-two height; with `opaque` the last column and row are repeated,
// otherwise the padding is zero.
void OWImage::clearPadding(bool opaque) {
    owFillPadding(pixels_.get(), width_, height_, bytesPerRow_, powerOfTwo(height_), 4, opaque);
}

bool OWImage::decodePNG(const uint8_t* bytes, std::size_t length, uint32_t maxSide) {
    PNGReadState state{bytes, length, 0, {0}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, pngError, pngWarning);
    if (!png) return fail("png: out of memory");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return fail("png: out of memory");
    }
    // Declared before setjmp so that a long jump leaves no destructor unrun.
    std::vector<png_bytep> rowPointers;
    // Reached again through png_longjmp on any libpng error. The structs are destroyed and any
    // half-filled buffer is dropped.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        pixels_.reset();
        padded_ = false;
        return fail(std::string("png: ") + state.message);
    }
    const PNGLayout layout = readPNGLayout(png, info, state, maxSide, true);
    const png_uint_32 w = layout.width, h = layout.height;
    const bool alpha = layout.alpha;

    if (!allocatePadded(w, h)) png_error(png, "image too large");
    rowPointers.resize(h);
    // Row pointers sit bytesPerRow_ apart, the padded stride, so each picture row lands at the
    // start of a padded row.
    for (png_uint_32 y = 0; y < h; ++y) rowPointers[y] = pixels_.get() + y * bytesPerRow_;
    png_read_image(png, rowPointers.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);

    clearPadding(!alpha);
    bitsPerComponent_ = layout.bitsPerComponent;
    alphaInfo_ = alpha ? kOWImageAlphaLast : kOWImageAlphaNoneSkipLast;
    return true;
}

bool OWImage::decodePNGInBands(const void* data, std::size_t length, uint32_t maxSide, uint32_t bandRows,
                               OWImageBandSink& sink) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || length < 8 || std::memcmp(bytes, kPNGSignature, 8) != 0) return fail("png: not a PNG");
    if (bandRows == 0) bandRows = 1;
    PNGReadState state{bytes, length, 0, {0}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, pngError, pngWarning);
    if (!png) return fail("png: out of memory");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return fail("png: out of memory");
    }
    // Declared before setjmp so that a long jump leaves no destructor unrun.
    std::vector<uint8_t> band;
    std::vector<png_bytep> rowPointers;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return fail(std::string("png: ") + state.message);
    }
    // Bands are read row by row: an interlaced file is refused.
    const PNGLayout layout = readPNGLayout(png, info, state, maxSide, false);
    const png_uint_32 w = layout.width, h = layout.height;
    if (!sink.begin(w, h, layout.alpha, layout.bitsPerComponent)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return fail("png: refused");
    }
    // Band rows use the same padded stride as a whole decoded image. The band buffer is reused, so
    // the sink sees a band's bytes only during that rows call. Example: 10 rows in bands of 4
    // arrive as rows 0-3, 4-7 and 8-9.
    const std::size_t rowBytes = static_cast<std::size_t>(powerOfTwo(w)) * 4;
    bandRows = std::min<uint32_t>(bandRows, h);
    band.resize(rowBytes * bandRows);
    rowPointers.resize(bandRows);
    for (uint32_t i = 0; i < bandRows; ++i) rowPointers[i] = band.data() + i * rowBytes;
    for (uint32_t first = 0; first < h; first += bandRows) {
        const uint32_t count = std::min<uint32_t>(bandRows, h - first);
        png_read_rows(png, rowPointers.data(), nullptr, count);
        sink.rows(first, count, band.data(), rowBytes);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    // Clears the last error, marking success.
    fail("");
    return true;
}

bool OWImage::decodeJPEG(const uint8_t* bytes, std::size_t length, uint32_t maxSide) {
    tjhandle tj = tjInitDecompress();
    if (!tj) return fail("jpeg: cannot start the decoder");
    int w = 0, h = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(tj, bytes, static_cast<unsigned long>(length), &w, &h, &subsampling, &colorspace) != 0) {
        std::string why = std::string("jpeg: ") + tjGetErrorStr2(tj);
        tjDestroy(tj);
        return fail(why);
    }
    if (static_cast<uint64_t>(w) > maxSide || static_cast<uint64_t>(h) > maxSide) {
        tjDestroy(tj);
        return fail("jpeg: picture larger than wanted");
    }
    // Each byte holds eight bits and each 8 x 8 block needs at least one, so a header claiming
    // more than 512 pixels per byte, plus 1048576 spare, is refused before allocating. For
    // example, 1000 bytes allow at most 1560576 pixels.
    if (static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > length * kMaxJPEGPixelsPerByte + (1u << 20)) {
        tjDestroy(tj);
        return fail("jpeg: data too short for its size");
    }
    if (w <= 0 || h <= 0 || !allocatePadded(static_cast<uint32_t>(w), static_cast<uint32_t>(h))) {
        tjDestroy(tj);
        return fail("jpeg: image too large");
    }
    // Data that ends early or carries junk is only a warning to the decoder,
    // which would fill the rest with grey: here it is an error like any other.
    int rc = tjDecompress2(tj, bytes, static_cast<unsigned long>(length), pixels_.get(), w,
                           static_cast<int>(bytesPerRow_), h, TJPF_RGBA, TJFLAG_STOPONWARNING);
    // The decoder wrote rows at the bytesPerRow_ pitch into the padded buffer. On failure the
    // partial pixels are dropped.
    if (rc != 0) {
        std::string why = std::string("jpeg: ") + tjGetErrorStr2(tj);
        tjDestroy(tj);
        pixels_.reset();
        padded_ = false;
        return fail(why);
    }
    tjDestroy(tj);
    // JPEG output is opaque, so the padding repeats the edge and the fourth byte counts as
    // skipped.
    clearPadding(true);
    bitsPerComponent_ = 8;
    alphaInfo_ = kOWImageAlphaNoneSkipLast;
    return true;
}

// Fills the space right of and below a width x height picture, in a buffer of `rows` rows of
// rowBytes each. With repeatEdge, the last pixel of each row and the last row are copied once into
// the padding and the rest is zeroed. Example: width 3, 4 bytes per pixel, rowBytes 16: bytes 8-11
// are copied to 12-15, leaving nothing to zero.
void owFillPadding(uint8_t* pixels, uint32_t width, uint32_t height, std::size_t rowBytes, std::size_t rows,
                   std::size_t bpp, bool repeatEdge) {
    const std::size_t used = static_cast<std::size_t>(width) * bpp;
    repeatEdge = repeatEdge && width > 0 && height > 0;
    if (rowBytes > used)
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* row = pixels + y * rowBytes;
            std::size_t from = used;
            if (repeatEdge) {
                std::memcpy(row + used, row + used - bpp, bpp);
                from += bpp;
            }
            std::memset(row + from, 0, rowBytes - from);
        }
    std::size_t firstClear = height;
    // Runs after the column pass, so the copied row includes its repeated edge pixel.
    if (repeatEdge && rows > height) {
        std::memcpy(pixels + height * rowBytes, pixels + (height - 1) * rowBytes, rowBytes);
        ++firstClear;
    }
    if (rows > firstClear) std::memset(pixels + firstClear * rowBytes, 0, (rows - firstClear) * rowBytes);
}
