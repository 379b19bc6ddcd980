// Decodes arbitrary bytes as a PNG or JPEG picture.
#include <cstddef>
#include <cstdint>

#include "OWImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OWImage* image = new OWImage;
    if (image->initWithData(data, size)) {
        // A decoded picture holds exactly its pixels.
        volatile uint8_t sink = 0;
        std::size_t n = static_cast<std::size_t>(image->width()) * image->height() * image->bytesPerPixel();
        if (n) sink = image->pixels()[n - 1];
        (void)sink;
        if (image->width() == 0 || image->height() == 0) __builtin_trap();
    }
    image->release();
    return 0;
}
