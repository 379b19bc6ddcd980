// Decodes arbitrary bytes as a PNG or JPEG picture, and as a PNG read in
// bands of rows (how large sheets go straight into their texture).
// Seeds (DG_FUZZ_SEED_DIR): PNG pictures with and without alpha and JPEG
// pictures, of a few sizes.
#include <cstddef>
#include <cstdint>

#include "OWImage.h"
#include "fuzz_picture_seeds.h"

namespace {

// Checks that the bands come in order, inside the picture, after begin.
struct CheckingSink : OWImageBandSink {
    uint32_t width = 0, height = 0, next = 0;
    bool begun = false;
    bool begin(uint32_t w, uint32_t h, bool, uint32_t) override {
        if (begun || w == 0 || h == 0) __builtin_trap();
        begun = true;
        width = w;
        height = h;
        return true;
    }
    void rows(uint32_t first, uint32_t count, uint8_t* rgba, std::size_t rowBytes) override {
        if (!begun || first != next || count == 0 || first + count > height || rowBytes < std::size_t{width} * 4)
            __builtin_trap();
        volatile uint8_t sink = rgba[(count - 1) * rowBytes + std::size_t{width} * 4 - 1];  // the band's last byte
        (void)sink;
        next = first + count;
    }
};

}  // namespace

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
    CheckingSink bands;
    if (OWImage::decodePNGInBands(data, size, OWImage::kMaxSide, 3, bands) && bands.next != bands.height)
        __builtin_trap();  // a decode that says it is done delivered every row
    return 0;
}
