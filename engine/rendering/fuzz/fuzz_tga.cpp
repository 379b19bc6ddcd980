// Reads arbitrary bytes as a TGA picture and touches every pixel it claims.
#include <cstddef>
#include <cstdint>

#include "OWTGAlib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sImageTGA* info = owTGALoadData(data, size);
    if (!info) return 0;
    if (info->loadStatus == OW_TGA_OK) {
        const size_t n = size_t(info->imageWidth) * size_t(info->imageHeight) * size_t(info->bitsPerPixel / 8);
        volatile uint8_t sink = 0;
        for (size_t i = 0; i < n; ++i) sink = sink ^ info->pixels[i];
    } else if (info->pixels) {
        __builtin_trap();  // a failed load before the pixels keeps none
    }
    owTGADestroy(info);
    return 0;
}
