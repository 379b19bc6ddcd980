// Reads arbitrary bytes as a TGA picture and touches every pixel it claims.
// Seeds (DG_FUZZ_SEED_DIR): true-colour (24 and 32 bits) and grey pictures,
// raw and run-length encoded, bottom-up and top-down, with an id field.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "OWTGAlib.h"
#include "ow_fuzz_seeds.h"

namespace {

// Lays out the 18-byte header. Byte 0 holds the id length and byte 2 the type. Bytes 12 to 15 hold
// the little-endian width and height. Byte 16 holds the bit depth, and bit 0x20 of byte 17 marks
// top-down. The id and the pixel data follow.
std::vector<uint8_t> tga(uint8_t type, uint8_t bits, uint16_t width, uint16_t height, bool topDown, const char* id) {
    const std::size_t idLength = std::strlen(id);
    std::vector<uint8_t> b(18, 0);
    b[0] = static_cast<uint8_t>(idLength);
    b[2] = type;
    b[12] = static_cast<uint8_t>(width), b[13] = static_cast<uint8_t>(width >> 8);
    b[14] = static_cast<uint8_t>(height), b[15] = static_cast<uint8_t>(height >> 8);
    b[16] = bits;
    b[17] = topDown ? 0x20 : 0;
    b.insert(b.end(), id, id + idLength);
    const std::size_t bytesPerPixel = bits / 8, pixels = std::size_t(width) * height;
    // Types 2 and 3 get width × height × bytesPerPixel raw bytes. Every other type is written as
    // packets.
    if (type == 2 || type == 3) {
        for (std::size_t i = 0; i < pixels * bytesPerPixel; ++i) b.push_back(static_cast<uint8_t>(i * 13));
    } else {
        // Run-length packets: runs of three, then raw packets of two.
        for (std::size_t done = 0; done < pixels;) {
            // The kind of packet depends on which third the count done falls in. For rle24's 20
            // pixels, done goes 0, 3, 5, 7, 10, 12, 15, 17, 19, 20, so two raw packets can come in
            // a row. The last packet is a run clipped to one pixel by the min.
            const bool run = (done / 3) % 2 == 0;
            const std::size_t n = std::min<std::size_t>(run ? 3 : 2, pixels - done);
            // The packet header sets the high bit for a run and holds the pixel count minus one in
            // the low bits.
            b.push_back(static_cast<uint8_t>((run ? 0x80 : 0) | (n - 1)));
            // A run carries one pixel, which is repeated n times, and a raw packet carries all n.
            for (std::size_t k = 0; k < (run ? 1 : n) * bytesPerPixel; ++k) b.push_back(static_cast<uint8_t>(done + k * 29));
            done += n;
        }
    }
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    struct Seed {
        const char* name;
        uint8_t type, bits;
        uint16_t width, height;
        bool topDown;
        const char* id;
    };
    const Seed seeds[] = {
        {"rgb24.tga", 2, 24, 4, 3, false, ""},      {"rgba32-top.tga", 2, 32, 3, 5, true, "tile"},
        {"grey.tga", 3, 8, 6, 2, false, ""},        {"rle24.tga", 10, 24, 5, 4, false, ""},
        {"rle32-top.tga", 10, 32, 7, 3, true, "x"}, {"rle-grey.tga", 11, 8, 8, 2, false, ""},
    };
    for (const Seed& s : seeds)
        if (owFuzzSeedDir()) owFuzzWriteSeed(s.name, tga(s.type, s.bits, s.width, s.height, s.topDown, s.id));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A null result means nothing was allocated, so there is nothing to destroy.
    sImageTGA* info = owTGALoadData(data, size);
    if (!info) return 0;
    if (info->loadStatus == OW_TGA_OK) {
        // The byte count comes from the header's width, height and depth. Reading each byte makes
        // a pixel buffer shorter than the header claims visible to a memory checker.
        const size_t n = size_t(info->imageWidth) * size_t(info->imageHeight) * size_t(info->bitsPerPixel / 8);
        volatile uint8_t sink = 0;
        for (size_t i = 0; i < n; ++i) sink = sink ^ info->pixels[i];
    } else if (info->pixels) {
        __builtin_trap();  // a failed load before the pixels keeps none
    }
    // Called for a successful load and for a failed one alike.
    owTGADestroy(info);
    return 0;
}
