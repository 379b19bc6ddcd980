// A small reader of TGA pictures (true colour or grey, raw or run-length
// encoded), used for tile maps stored as pictures. Rows end up bottom row
// first; 24- and 32-bit pixels in red, green, blue order.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    OW_TGA_OK = 0,
    OW_TGA_ERROR_FILE_OPEN = 1,
    OW_TGA_ERROR_READING_FILE = 2,
    OW_TGA_ERROR_INDEXED_COLOR = 3,
    OW_TGA_ERROR_MEMORY = 4,
    OW_TGA_ERROR_COMPRESSED_FILE = 5,
};

struct sImageTGA {
    int loadStatus = 0;
    uint8_t imageType = 0;
    uint8_t bitsPerPixel = 0;
    int16_t imageWidth = 0;
    int16_t imageHeight = 0;
    uint8_t* pixels = nullptr;
    int topDown = 0;
};

// The largest pixel buffer the reader allocates.
inline constexpr std::size_t kOWTGAMaxPixelBytes = 64u * 1024 * 1024;

// A reading position in a byte buffer.
struct owTGAStream {
    const uint8_t* data = nullptr;
    std::size_t length = 0;
    std::size_t pos = 0;
};

// Loads a file; nullptr only when the record itself cannot be made. The
// record's status says whether the pixels were read. End with owTGADestroy.
sImageTGA* owTGALoad(const char* path);
// The same from bytes already in memory.
sImageTGA* owTGALoadData(const uint8_t* data, std::size_t length);
void owTGADestroy(sImageTGA* info);

// The steps of loading. Each answers false (with the record's status set) on failure.
bool owTGAReadHeader(owTGAStream* in, sImageTGA* info);
bool owTGAReadPixels(owTGAStream* in, sImageTGA* info);
bool owTGAReadRunLengthPixels(owTGAStream* in, sImageTGA* info);
void owTGAFlipRows(sImageTGA* info);
