/*
 * Decodes TGA pictures from bytes into a freshly allocated pixel buffer. owTGALoadData reads the
 * header through an owTGAStream cursor, rejects unsupported types and bad dimensions, and caps the
 * allocation by both a fixed limit and what the remaining bytes could describe. It then fills a
 * zeroed buffer with raw or run-length pixels and flips top-down pictures so rows end bottom
 * first. Failures return a record with loadStatus set rather than null, and every record is freed
 * with owTGADestroy.
 */
#include "OWTGAlib.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "OWFileUtils.h"

namespace {

bool readBytes(owTGAStream* in, void* out, std::size_t n) {
    // The check leaves pos unchanged on failure, and the subtraction cannot wrap as long as pos
    // never passes length, which each successful read keeps.
    if (in->length - in->pos < n) return false;
    std::memcpy(out, in->data + in->pos, n);
    in->pos += n;
    return true;
}

// Little-endian: bytes 0x40, 0x01 give 320.
uint16_t le16(const uint8_t* b) { return uint16_t(b[0] | b[1] << 8); }

// File order is blue, green, red: turn it into red, green, blue.
void swapRB(uint8_t* px, int bytes) {
    // 8- and 16-bit pixels are left as they are.
    if (bytes >= 3) std::swap(px[0], px[2]);
}

}  // namespace

// Header fields sit at fixed offsets of the 18 bytes: ID length at 0, type at 2, width at 12,
// height at 14, bit depth at 16, and bit 0x20 of byte 17 marks a top-down picture. A width or
// height above 32767 becomes negative through the int16_t cast and is later rejected.
bool owTGAReadHeader(owTGAStream* in, sImageTGA* info) {
    uint8_t h[18];
    if (!readBytes(in, h, sizeof h)) {
        info->loadStatus = OW_TGA_ERROR_READING_FILE;
        return false;
    }
    const uint8_t idLength = h[0];
    info->imageType = h[2];
    info->imageWidth = int16_t(le16(h + 12));
    info->imageHeight = int16_t(le16(h + 14));
    info->bitsPerPixel = h[16];
    info->topDown = (h[17] & 0x20) ? 1 : 0;
    // An image ID, when present, sits between the header and the pixels.
    if (in->length - in->pos < idLength) {
        info->loadStatus = OW_TGA_ERROR_READING_FILE;
        return false;
    }
    in->pos += idLength;
    return true;
}

bool owTGAReadPixels(owTGAStream* in, sImageTGA* info) {
    const int bytes = info->bitsPerPixel / 8;
    // A 4 by 2 picture at 24 bits needs 4 × 2 × 3 = 24 bytes; one short read fails the whole
    // picture.
    const std::size_t total = std::size_t(info->imageWidth) * std::size_t(info->imageHeight) * std::size_t(bytes);
    if (!readBytes(in, info->pixels, total)) {
        info->loadStatus = OW_TGA_ERROR_READING_FILE;
        return false;
    }
    if (bytes >= 3)
        for (std::size_t i = 0; i < total; i += std::size_t(bytes)) swapRB(info->pixels + i, bytes);
    return true;
}

// A header byte of 128 or more starts a run of header − 127 copies of one pixel (0x83 gives 4); a
// smaller byte announces header + 1 literal pixels. left counts the pixels still owed by the
// current packet, and packets may cross row ends.
bool owTGAReadRunLengthPixels(owTGAStream* in, sImageTGA* info) {
    const int bytes = info->bitsPerPixel / 8;
    const std::size_t count = std::size_t(info->imageWidth) * std::size_t(info->imageHeight);
    uint8_t value[4] = {0, 0, 0, 0};
    int left = 0;
    bool run = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (left == 0) {
            uint8_t header;
            if (!readBytes(in, &header, 1)) break;
            if (header >= 128) {
                run = true;
                left = header - 127;
                if (!readBytes(in, value, std::size_t(bytes))) break;
                swapRB(value, bytes);
            } else {
                run = false;
                left = header + 1;
            }
        }
        if (!run) {
            if (!readBytes(in, value, std::size_t(bytes))) break;
            swapRB(value, bytes);
        }
        std::memcpy(info->pixels + i * std::size_t(bytes), value, std::size_t(bytes));
        --left;
    }
    // A file that ends inside its pixels keeps the rest at zero.
    return true;
}

// Row i swaps with row h − 1 − i, and the middle row of an odd height stays put. If the one-row
// buffer cannot be allocated, the status turns to memory error and the rows stay top-down.
void owTGAFlipRows(sImageTGA* info) {
    const std::size_t row = std::size_t(info->imageWidth) * std::size_t(info->bitsPerPixel / 8);
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(row);
    } catch (const std::bad_alloc&) {
        info->loadStatus = OW_TGA_ERROR_MEMORY;
        return;
    }
    const int h = info->imageHeight;
    for (int i = 0; i < h / 2; ++i) {
        uint8_t* a = info->pixels + std::size_t(i) * row;
        uint8_t* b = info->pixels + std::size_t(h - 1 - i) * row;
        std::memcpy(buffer.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, buffer.data(), row);
    }
    info->topDown = 0;
}

sImageTGA* owTGALoadData(const uint8_t* data, std::size_t length) {
    auto* info = new (std::nothrow) sImageTGA;
    if (!info) return nullptr;
    owTGAStream in{data, length, 0};
    if (!owTGAReadHeader(&in, info)) return info;
    // Only types 2 (true colour), 3 (grey) and 10 (run-length true colour) are decoded; indexed
    // type 1 has its own status and every other type reports the compressed-file status.
    if (info->imageType == 1) {
        info->loadStatus = OW_TGA_ERROR_INDEXED_COLOR;
        return info;
    }
    if (info->imageType != 2 && info->imageType != 3 && info->imageType != 10) {
        info->loadStatus = OW_TGA_ERROR_COMPRESSED_FILE;
        return info;
    }
    const int bytes = info->bitsPerPixel / 8;
    // The depth must be a whole number of bytes from 1 to 4, and both dimensions must be positive.
    if (info->imageWidth <= 0 || info->imageHeight <= 0 || bytes < 1 || bytes > 4 || info->bitsPerPixel % 8 != 0) {
        info->loadStatus = OW_TGA_ERROR_READING_FILE;
        return info;
    }
    const std::size_t total = std::size_t(info->imageWidth) * std::size_t(info->imageHeight) * std::size_t(bytes);
    const std::size_t remaining = in.length - in.pos;
    // Never allocate more than the file can describe: raw pixels are all in
    // the file; a run packet of at most 1 + 4 bytes makes at most 128 pixels.
    const std::size_t describable = info->imageType == 10 ? remaining * 128 : remaining;
    // With 100 bytes left, a raw picture may need at most 100 pixel bytes and a run-length one at
    // most 12800; exceeding the fixed cap reports a memory error, and exceeding the file reports a
    // read error.
    if (total > kOWTGAMaxPixelBytes || total > describable) {
        info->loadStatus = total > kOWTGAMaxPixelBytes ? OW_TGA_ERROR_MEMORY : OW_TGA_ERROR_READING_FILE;
        return info;
    }
    // Zeroed so that a run-length file ending early leaves the missing pixels black.
    info->pixels = static_cast<uint8_t*>(std::calloc(total, 1));
    if (!info->pixels) {
        info->loadStatus = OW_TGA_ERROR_MEMORY;
        return info;
    }
    const bool ok = info->imageType == 10 ? owTGAReadRunLengthPixels(&in, info) : owTGAReadPixels(&in, info);
    if (!ok) return info;
    // The status is set before flipping, so a failed flip can still change it to the memory error.
    info->loadStatus = OW_TGA_OK;
    if (info->topDown) owTGAFlipRows(info);
    return info;
}

sImageTGA* owTGALoad(const char* path) {
    unsigned char* bytes = nullptr;
    // A negative length means the file could not be read, and that gives a record with the
    // file-open status; otherwise the file bytes are freed after decoding, since the pixels were
    // copied into the record's own buffer.
    const int32_t n = owReadWholeFile(path, &bytes);
    if (n < 0) {
        auto* info = new (std::nothrow) sImageTGA;
        if (info) info->loadStatus = OW_TGA_ERROR_FILE_OPEN;
        return info;
    }
    sImageTGA* info = owTGALoadData(bytes, std::size_t(n));
    std::free(bytes);
    return info;
}

void owTGADestroy(sImageTGA* info) {
    // A null record is ignored; pixels come from calloc and are released with free.
    if (!info) return;
    std::free(info->pixels);
    delete info;
}
