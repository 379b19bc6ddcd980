// A decoded picture: the engine's stand-in for the platform image. PNG and
// JPEG files (or bytes) decode into straight (not premultiplied) RGBA, eight
// bits per channel, rows from the top; a mask image without a colour space
// holds one alpha byte per pixel. Corrupt or unknown data gives no image.
//
// Rows are bytesPerRow() apart. Decoded files are laid out as a texture wants
// them: rows as wide as the next power of two, as many rows as the next power
// of two, the padding cleared (but for an opaque picture's first padding
// column and row, which repeat its last ones), and the alpha byte of an
// opaque picture 255, so a texture can upload the buffer as it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OWObject.h"
#include "OWZipUtils.h"

// The platform's alpha-info values.
enum OWImageAlphaInfo : int32_t {
    kOWImageAlphaNone = 0,
    kOWImageAlphaPremultipliedLast = 1,
    kOWImageAlphaPremultipliedFirst = 2,
    kOWImageAlphaLast = 3,
    kOWImageAlphaFirst = 4,
    kOWImageAlphaNoneSkipLast = 5,
    kOWImageAlphaNoneSkipFirst = 6,
    kOWImageAlphaOnly = 7,
};

// Where a PNG decoded band by band goes (OWImage::decodePNGInBands).
class OWImageBandSink {
public:
    virtual ~OWImageBandSink() = default;
    // The picture's size, whether it has alpha and its bits per component,
    // before any row; false stops the decode.
    virtual bool begin(uint32_t width, uint32_t height, bool alpha, uint32_t bitsPerComponent) = 0;
    // `count` decoded RGBA rows from row `first`, `rowBytes` apart; each
    // row has room for its padding up to the power-of-two width, unfilled.
    virtual void rows(uint32_t first, uint32_t count, uint8_t* rgba, std::size_t rowBytes) = 0;
};

class OWImage : public OWObject {
public:
    // Decodes PNG bytes a band of `bandRows` rows at a time into `sink`, so
    // that a large sheet never lies whole in memory beside its texture.
    // False for an interlaced picture (its rows come in passes), when the
    // sink refuses it, or on any fault (lastError says which).
    static bool decodePNGInBands(const void* bytes, std::size_t length, uint32_t maxSide, uint32_t bandRows,
                                 OWImageBandSink& sink);

    // Largest side the decoders accept; the whole padded buffer is also held
    // to kOWMaxDecodedBytes.
    static constexpr uint32_t kMaxSide = 16384;

    static OWImage* imageWithContentsOfFile(const std::string& path);
    static OWImage* imageWithData(const void* bytes, std::size_t length);

    bool initWithContentsOfFile(const std::string& path);
    // PNG or JPEG bytes, told apart by their signature.
    bool initWithData(const void* bytes, std::size_t length);
    // The same, refusing from the header alone, before anything is decoded,
    // a picture wider or higher than `maxSide` pixels.
    bool initWithData(const void* bytes, std::size_t length, uint32_t maxSide);
    // Pixels already decoded: RGBA (4 bytes a pixel) when `hasColorSpace`,
    // else one alpha byte a pixel. `alphaInfo` says whether alpha is used.
    bool initWithPixels(uint32_t width, uint32_t height, const uint8_t* pixels, bool hasColorSpace,
                        OWImageAlphaInfo alphaInfo, uint32_t bitsPerComponent = 8);

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    uint32_t bitsPerComponent() const { return bitsPerComponent_; }
    OWImageAlphaInfo alphaInfo() const { return alphaInfo_; }
    bool hasColorSpace() const { return hasColorSpace_; }
    // Alpha info premultiplied-last, premultiplied-first, last or first.
    bool hasAlpha() const;
    std::size_t bytesPerPixel() const { return hasColorSpace_ ? 4 : 1; }
    const uint8_t* pixels() const { return pixels_.get(); }
    // For an owner that hands the image over to a texture: its pixels to
    // change in place, and dropping them once uploaded.
    uint8_t* mutablePixels() { return pixels_.get(); }
    void releasePixels() { pixels_.reset(); }
    std::size_t bytesPerRow() const { return bytesPerRow_; }
    // The layout described above (decoded files); pixels given to
    // initWithPixels are packed rows instead.
    bool paddedToPowerOfTwo() const { return padded_; }
    bool empty() const { return !pixels_; }

    std::string className() const override { return "OWImage"; }

    // Why the last decode on this thread failed ("" after a success).
    static const std::string& lastError();

private:
    bool decodePNG(const uint8_t* bytes, std::size_t length, uint32_t maxSide);
    bool decodeJPEG(const uint8_t* bytes, std::size_t length, uint32_t maxSide);
    // A padded buffer for a w x h RGBA picture, within the memory cap.
    bool allocatePadded(uint32_t w, uint32_t h);
    // Clears the padding; an opaque picture's first padding column and row
    // repeat its last ones, so that filtering at its right and bottom edges
    // never blends in black.
    void clearPadding(bool opaque);

    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t bitsPerComponent_ = 0;
    OWImageAlphaInfo alphaInfo_ = kOWImageAlphaNone;
    bool hasColorSpace_ = false;
    bool padded_ = false;
    std::size_t bytesPerRow_ = 0;
    std::unique_ptr<uint8_t[]> pixels_;
};

// Fills the padding of a `width` x `height` picture laid out in `rows` rows of
// `rowBytes` (`bpp` bytes a pixel): cleared, but for the first column and
// row beyond the picture, which repeat its edge when `repeatEdge` (so that
// filtering at an opaque picture's right and bottom edges blends in no black).
void owFillPadding(uint8_t* pixels, uint32_t width, uint32_t height, std::size_t rowBytes, std::size_t rows,
                   std::size_t bpp, bool repeatEdge);

// Straight (not premultiplied) RGBA rows, `rowBytes` apart, top row first, as PNG bytes.
bool owEncodeStraightPNG(const uint8_t* rgba, int width, int height, std::size_t rowBytes, std::vector<uint8_t>& out);
