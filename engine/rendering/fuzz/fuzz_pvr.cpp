// Parses arbitrary bytes as a PVR file and reads every level it reports.
// Seeds (DG_FUZZ_SEED_DIR): version-2 files of every pixel format the reader
// takes, with one level and with all levels, square and not.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "OWTexturePVR.h"
#include "ow_fuzz_seeds.h"

namespace {

// A version-2 header (52 bytes, little-endian) and `length` bytes of texels.
std::vector<uint8_t> pvr(uint32_t width, uint32_t height, uint32_t type, uint32_t mipmaps, uint32_t length,
                         uint32_t alphaMask) {
    std::vector<uint8_t> b(52, 0);
    auto put = [&b](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0, 52), put(4, height), put(8, width), put(12, mipmaps), put(16, 0x8000 | type), put(20, length);
    put(40, alphaMask);
    b[44] = 'P', b[45] = 'V', b[46] = 'R', b[47] = '!';
    put(48, 1);
    for (uint32_t i = 0; i < length; ++i) b.push_back(static_cast<uint8_t>(i * 7));
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    struct Seed {
        const char* name;
        uint32_t width, height, type, mipmaps, length, alphaMask;
    };
    // Types: 0x10 RGBA4444, 0x11 RGBA5551, 0x12 RGBA8888, 0x13 RGB565, 0x16 I8,
    // 0x17 AI88, 0x18 PVRTC 2 bpp, 0x19 PVRTC 4 bpp, 0x1A BGRA8888, 0x1B A8.
    const Seed seeds[] = {
        {"rgba8888-mips", 4, 4, 0x12, 2, 64 + 16 + 4, 0xFF}, {"rgba4444", 8, 8, 0x10, 0, 128, 0xF},
        {"rgba5551-opaque", 4, 4, 0x11, 0, 32, 0},           {"rgb565", 16, 8, 0x13, 0, 256, 0},
        {"i8", 8, 8, 0x16, 0, 64, 0},                        {"ai88", 4, 4, 0x17, 0, 32, 0xFF},
        {"a8", 8, 8, 0x1B, 0, 64, 0xFF},                     {"bgra8888", 4, 4, 0x1A, 0, 64, 0xFF},
        {"pvrtc4-mips", 32, 32, 0x19, 5, 512 + 128 + 4 * 32, 0xFF},
        {"pvrtc2-mips", 32, 32, 0x18, 5, 256 + 64 + 4 * 32, 0xFF},
        {"rgba8888-npot", 6, 4, 0x12, 0, 96, 0xFF},
    };
    for (const Seed& s : seeds)
        if (owFuzzSeedDir())
            owFuzzWriteSeed(std::string(s.name) + ".pvr", pvr(s.width, s.height, s.type, s.mipmaps, s.length, s.alphaMask));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (int variant = 0; variant < 4; ++variant) {
        OWPVRCapabilities caps;
        caps.supportsNPOT = variant & 1;
        caps.supportsBGRA8888 = variant & 2;
        OWPVRLayout layout;
        if (!owPVRParse(data, size, caps, &layout)) continue;
        if (layout.numberOfMipmaps < 1 || layout.numberOfMipmaps > OW_PVR_MAX_MIPMAPS) __builtin_trap();
        uint32_t sum = 0;
        for (int i = 0; i < layout.numberOfMipmaps; ++i) {
            const OWPVRMipmap& m = layout.mipmaps[i];
            if (m.address < data || m.address + m.len > data + size) __builtin_trap();
            for (uint32_t k = 0; k < m.len; k += 61) sum += m.address[k];
            if (m.len) sum += m.address[m.len - 1];
        }
        volatile uint32_t sink = sum;
        (void)sink;
    }
    return 0;
}
