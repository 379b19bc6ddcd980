// Decodes arbitrary bytes as a PNG or JPEG picture.
// Seeds (DG_FUZZ_SEED_DIR): PNG pictures with and without alpha and JPEG
// pictures, of a few sizes.
#include <cstddef>
#include <cstdint>

#include "OWImage.h"
#include "fuzz_picture_seeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    struct Seed {
        const char* name;
        int width, height;
        bool jpeg, alpha;
    };
    const Seed seeds[] = {{"rgba.png", 8, 6, false, true},   {"rgb.png", 5, 9, false, false},
                          {"one.png", 1, 1, false, true},    {"wide.jpg", 24, 8, true, false},
                          {"square.jpg", 16, 16, true, false}, {"odd.jpg", 3, 7, true, false}};
    for (const Seed& s : seeds)
        if (owFuzzSeedDir()) owFuzzWriteSeed(s.name, owFuzzPictureBytes(s.width, s.height, s.jpeg, s.alpha));
    return 0;
}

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
