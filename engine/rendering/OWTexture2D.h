// The engine's GL texture: one OpenGL ES texture name with its size in
// texels, the part that holds the image (content size), the texture
// coordinates of that part, its pixel format and whether its colours carry
// premultiplied alpha. Made from raw pixels, decoded images, text and PVR data.
//
// Textures made from images and text have power-of-two sides: the content
// sits in the first rows and columns, and maxS / maxT tell which fraction of
// the texture it covers.
#pragma once

#include <cstdint>
#include <string>

#include "CGGeometry.h"
#include "OWFontRenderer.h"
#include "OWObject.h"
#include "owGL.h"
#include "owTypes.h"

class OWImage;

// Texture pixel formats (16-bit formats are native 16-bit words, first
// channel in the highest bits).
using OWTexture2DPixelFormat = int32_t;
inline constexpr OWTexture2DPixelFormat kOWPixelFormatRGBA8888 = 1;
inline constexpr OWTexture2DPixelFormat kOWPixelFormatRGB565 = 2;
inline constexpr OWTexture2DPixelFormat kOWPixelFormatA8 = 3;
inline constexpr OWTexture2DPixelFormat kOWPixelFormatI8 = 4;
inline constexpr OWTexture2DPixelFormat kOWPixelFormatAI88 = 5;
inline constexpr OWTexture2DPixelFormat kOWPixelFormatRGBA4444 = 6;
inline constexpr OWTexture2DPixelFormat kOWPixelFormatRGB5A1 = 7;
inline constexpr OWTexture2DPixelFormat kOWPixelFormatPVRTC4 = 8;
inline constexpr OWTexture2DPixelFormat kOWPixelFormatPVRTC2 = 9;
inline constexpr OWTexture2DPixelFormat kOWPixelFormatDefault = kOWPixelFormatRGBA8888;

// The power of two at or above x (0 stays 0).
uint32_t owNextPowerOfTwo(uint32_t x);

// Repacks `count` RGBA8888 pixels (bytes R, G, B, A) into the 16-bit format
// `format` (RGB565, RGBA4444 or RGB5A1). Answers false for any other format.
bool owRepackRGBA8888(const uint8_t* rgba, std::size_t count, OWTexture2DPixelFormat format, uint16_t* out);

// Bits per texel of a pixel format; all bits set for a value that is none.
unsigned int owBitsPerPixelForFormat(OWTexture2DPixelFormat format);

class OWTexture2D : public OWObject {
public:
    ~OWTexture2D() override;

    // The designated initialiser: uploads `data` (the caller's) as level 0.
    // Formats 1, 2, 3, 5, 6, 7; any other raises NSInternalInconsistencyException.
    bool initWithData(const void* data, OWTexture2DPixelFormat pixelFormat, unsigned int pixelsWide,
                      unsigned int pixelsHigh, CGSize contentSize);
    // Frees a buffer the image and text initialisers made (subclasses may keep it).
    virtual void releaseData(void* data);
    virtual void* keepData(void* data, unsigned int length);

    // A decoded image, padded to power-of-two sides. False when the image has
    // no pixels or a side would exceed the maximum texture size.
    bool initWithImage(OWImage* image);
    // The same for an image the caller hands over and will not read again:
    // its pixels are premultiplied in place and uploaded from there (no copy
    // of a whole sheet beside it), then the image lets them go.
    bool initWithImageConsuming(OWImage* image);
    // PNG bytes decoded a band of rows at a time straight into the texture,
    // for a sheet whose whole decode would double its memory while it
    // uploads. The texels are those initWithImage gives the decoded file.
    // False (and nothing made) for what it does not take: an interlaced
    // picture, a default alpha format other than RGBA8888, or a fault; the
    // caller then decodes the file whole.
    bool initWithPNGDataInBands(const void* bytes, std::size_t length);
    // Sheets from this many bytes of texture up load in bands.
    static constexpr std::size_t kBandedUploadBytes = 4u << 20;

    // Text, in an A8 texture. `dimensions` is the box in pixels.
    bool initWithString(const std::string& string, CGSize dimensions, UITextAlignment alignment,
                        UILineBreakMode lineBreakMode, OWFont* font);
    // One line sized to the text; false when no font of that name exists.
    bool initWithString(const std::string& string, const std::string& fontName, float fontSize);
    bool initWithString(const std::string& string, CGSize dimensions, UITextAlignment alignment,
                        const std::string& fontName, float fontSize);
    bool initWithString(const std::string& string, CGSize dimensions, UITextAlignment alignment,
                        UILineBreakMode lineBreakMode, const std::string& fontName, float fontSize);

    // Raw PVRTC data of one level (length x length texels); false without PVRTC.
    bool initWithPVRTCData(const void* data, int level, int bpp, bool hasAlpha, int length,
                           OWTexture2DPixelFormat pixelFormat);
    // A PVR file (".pvr", ".pvr.gz", ".pvr.owz"), full path.
    bool initWithPVRFile(const std::string& path);

    // A textured quad with the current GL state; the first row is at the top.
    void drawAtPoint(CGPoint point);
    void drawInRect(CGRect rect);

    void generateMipmap();
    void setTexParameters(const owTexParams* texParams);
    void setAliasTexParameters();
    void setAntiAliasTexParameters();

    unsigned int bitsPerPixelForFormat() const { return owBitsPerPixelForFormat(format_); }

    // Content size in points, and in pixels.
    CGSize contentSize() const;
    CGSize contentSizeInPixels() const { return size_; }
    OWTexture2DPixelFormat pixelFormat() const { return format_; }
    unsigned int pixelsWide() const { return width_; }
    unsigned int pixelsHigh() const { return height_; }
    GLuint name() const { return name_; }
    float maxS() const { return maxS_; }
    void setMaxS(float s) { maxS_ = s; }
    float maxT() const { return maxT_; }
    void setMaxT(float t) { maxT_ = t; }
    bool hasPremultipliedAlpha() const { return hasPremultipliedAlpha_; }
    // Whether every texel a sprite samples is opaque: a format without alpha,
    // or a picture without alpha (its padding's first column and row repeat
    // its last ones, so filtering at its edges stays opaque).
    virtual bool isOpaque() const { return opaque_; }

    std::string className() const override { return "OWTexture2D"; }
    std::string description() const override;

    static void setDefaultAlphaPixelFormat(OWTexture2DPixelFormat format);
    static OWTexture2DPixelFormat defaultAlphaPixelFormat();
    static void PVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied);

protected:
    bool initWithImage(OWImage* image, bool consume);

    GLuint name_ = 0;
    CGSize size_{};
    unsigned int width_ = 0;
    unsigned int height_ = 0;
    OWTexture2DPixelFormat format_ = 0;
    float maxS_ = 0;
    float maxT_ = 0;
    bool hasPremultipliedAlpha_ = false;
    bool opaque_ = false;
};
