// Reader of PVR texture files, version 2 (52-byte header, little-endian),
// plain, gzip-compressed (".gz") or in the OWZ container (".owz"). It uploads
// every mipmap level into one GL texture; the texture object takes the name
// over with setRetainName(true).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "OWObject.h"
#include "owGL.h"

inline constexpr int OW_PVR_MAX_MIPMAPS = 16;
inline constexpr std::size_t kOWPVRHeaderLength = 52;

// One level as found in the file.
struct OWPVRMipmap {
    const unsigned char* address = nullptr;
    uint32_t len = 0;
};

// What the driver offers that the parser asks about.
struct OWPVRCapabilities {
    bool supportsNPOT = false;
    bool supportsBGRA8888 = false;
    // The driver's largest texture side: a wider or taller file is refused.
    uint32_t maxTextureSize = 4096;
};

// The parsed layout of a PVR file in memory.
struct OWPVRLayout {
    OWPVRMipmap mipmaps[OW_PVR_MAX_MIPMAPS];
    int numberOfMipmaps = 0;
    uint32_t tableFormatIndex = 0xFFFFFFFFu;
    uint32_t width = 0;
    uint32_t height = 0;
    bool hasAlpha = false;
    int32_t format = 0;
};

// Parses the header and the level table of `length` bytes at `data`. Answers
// false for a short header, a wrong tag, a pixel type the engine does not
// read, NPOT sides or BGRA data the driver cannot take, a data length past
// the end of the bytes, a level cut short, more than 16 levels or no data.
bool owPVRParse(const unsigned char* data, std::size_t length, const OWPVRCapabilities& caps, OWPVRLayout* layout);

// Bytes a level of w x h texels needs in the table row `tableFormatIndex`
// (with the two-block minimum of every side).
uint64_t owPVRLevelSize(uint32_t tableFormatIndex, uint32_t w, uint32_t h);

class OWTexturePVR : public OWObject {
public:
    ~OWTexturePVR() override;

    bool initWithContentsOfFile(const std::string& path);
    // Only "file://" URLs are read.
    bool initWithContentsOfURL(const std::string& url);
    static OWTexturePVR* pvrTextureWithContentsOfFile(const std::string& path);
    static OWTexturePVR* pvrTextureWithContentsOfURL(const std::string& url);

    // Parses `len` bytes; the levels point into `data`, valid while it lives.
    bool unpackPVRData(const unsigned char* data, unsigned int len);
    bool createGLTexture();

    GLuint name() const { return name_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    bool hasAlpha() const { return hasAlpha_; }
    int32_t format() const { return format_; }
    bool retainName() const { return retainName_; }
    void setRetainName(bool retain) { retainName_ = retain; }
    int numberOfMipmaps() const { return numberOfMipmaps_; }

    std::string className() const override { return "OWTexturePVR"; }

private:
    OWPVRMipmap mipmaps_[OW_PVR_MAX_MIPMAPS];
    int numberOfMipmaps_ = 0;
    uint32_t tableFormatIndex_ = 0xFFFFFFFFu;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    GLuint name_ = 0;
    bool hasAlpha_ = false;
    bool retainName_ = false;
    int32_t format_ = 0;
};
