// A texture that keeps its texels in memory after the upload, so that single
// texels can be read and written and the result uploaded again with apply().
//
// Texels are row-major, pixelsWide() a row, in the texture's pixel format;
// coordinates are texels with (0, 0) at the first stored row (the image's top
// for textures made from images and text). Reads and writes reach only the
// content area. Every inherited initialiser (image, text) keeps the texels it
// converted.
#pragma once

#include <cstdint>

#include "OWTexture2D.h"

class OWTexture2DMutable : public OWTexture2D {
public:
    ~OWTexture2DMutable() override;

    std::string className() const override { return "OWTexture2DMutable"; }
    // Its texels can be written with any alpha: opaque only by its format.
    bool isOpaque() const override { return format_ == kOWPixelFormatRGB565; }

    // Uploads `data` (pixelsWide x pixelsHigh texels of the format; zeros for
    // nullptr) and keeps a copy of it. False when the copy cannot be made.
    bool initWithData(const void* data, OWTexture2DPixelFormat pixelFormat, unsigned int pixelsWide,
                      unsigned int pixelsHigh, CGSize contentSize);
    // Keeps the texels the image and text initialisers converted instead of freeing them.
    void releaseData(void* data) override;
    // A new copy of `length` bytes (free() it), or nullptr.
    void* keepData(void* data, unsigned int length) override;

    // The texel at (x, y), as RGBA; (0, 0, 0, 0) outside the content area or
    // for a format other than RGBA8888, RGB565, A8, RGBA4444 and RGB5A1.
    owColor4B pixelAt(CGPoint pt) const;
    // Writes one texel (shown at the next apply()); false outside the content
    // area or for another format.
    bool setPixelAt(CGPoint pt, owColor4B c);
    // Writes every texel of the content area.
    void fill(owColor4B c);

    // A new texture owned by the caller (+1) with the same format, texel size
    // and content size: a mutable one with its own copy of the texels, or a
    // plain one uploaded from the current texels.
    OWTexture2D* copyMutable(bool isMutable) const;
    OWTexture2DMutable* copy() const;
    // Every texel (x, y) of this content area becomes the source's texel
    // (x, y) written at offset + (x, y); a missing source writes (0, 0, 0, 0).
    void copy(const OWTexture2DMutable* source, CGPoint offset);
    // Not supported: raises "OWMutableTexture.restore".
    void restore();
    // Uploads every texel to the GL texture again. Raises for a format it
    // cannot upload.
    void apply();

    // The kept texels. setTexData hands the texture a buffer made with
    // malloc() that it frees with itself; the old buffer then belongs to the
    // caller. Its size must match the texture.
    void* texData() const { return data_; }
    void setTexData(void* data) { data_ = data; }
    unsigned int bytesPerPixel() const { return bytesPerPixel_; }
    bool dirty() const { return dirty_; }

private:
    // Bytes a texel takes in memory (0 for formats without an in-memory form).
    static unsigned int storageBytesPerPixel(OWTexture2DPixelFormat format);
    // The texel index of (x, y), or -1 outside the content area.
    long texelIndex(CGPoint pt) const;

    void* data_ = nullptr;
    unsigned int bytesPerPixel_ = 0;
    bool dirty_ = false;
};
