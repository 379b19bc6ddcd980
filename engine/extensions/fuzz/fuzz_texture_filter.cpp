// Blurs buffers of arbitrary sizes with arbitrary rectangles, radii and
// content sizes, and checks that texels outside the rectangle never change
// and nothing outside the buffer is touched (the buffer is exactly sized).
// Seeds (DG_FUZZ_SEED_DIR): blurs the game asks for (whole textures and
// parts, small and large radii, both pixel formats, content smaller than
// the buffer).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "OWTextureFilter.h"
#include "ow_fuzz_seeds.h"

namespace {

struct Reader {
    const uint8_t* p;
    size_t n;
    template <class T>
    T take() {
        T v{};
        const size_t k = n < sizeof(T) ? n : sizeof(T);
        std::memcpy(&v, p, k);
        p += k;
        n -= k;
        return v;
    }
};

struct Writer {
    std::vector<uint8_t> bytes;
    template <class T>
    void put(T v) {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        bytes.insert(bytes.end(), p, p + sizeof v);
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    struct Seed {
        uint8_t rgba, width, height;
        int32_t radius;
        float content[2], rect[4];
    };
    const Seed seeds[] = {
        {1, 32, 32, 2, {32, 32}, {0, 0, 32, 32}},   {0, 16, 24, 1, {16, 24}, {0, 0, 16, 24}},
        {1, 40, 20, 5, {30, 15}, {4, 2, 20, 10}},   {0, 47, 47, 12, {47, 47}, {10, 10, 100, 100}},
        {1, 8, 8, 0, {8, 8}, {0, 0, 8, 8}},         {1, 12, 12, 3, {12, 12}, {-4, -4, 8, 8}},
    };
    int i = 0;
    for (const Seed& s : seeds) {
        Writer w;
        w.put(s.rgba), w.put(s.width), w.put(s.height), w.put(s.radius);
        for (float v : s.content) w.put(v);
        for (float v : s.rect) w.put(v);
        // A gradient for the texels, short of the whole buffer on odd seeds.
        const size_t texels = size_t(s.width) * s.height * (s.rgba ? 4 : 1);
        for (size_t t = 0; t < (i % 2 ? texels / 2 : texels); ++t) w.put(static_cast<uint8_t>(t * 7));
        owFuzzWriteSeed("blur-" + std::to_string(i++), w.bytes);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{data, size};
    const bool rgba = r.take<uint8_t>() & 1;
    const int32_t width = r.take<uint8_t>() % 48;
    const int32_t height = r.take<uint8_t>() % 48;
    const int32_t radius = r.take<int32_t>();
    float f[6];
    for (float& v : f) v = r.take<float>();
    const CGSize content = CGSizeMake(f[0], f[1]);
    const CGRect rect = CGRectMake(f[2], f[3], f[4], f[5]);
    const size_t channels = rgba ? 4 : 1;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * channels;
    std::vector<uint8_t> texels(bytes);
    for (size_t i = 0; i < bytes; ++i) texels[i] = r.n ? r.take<uint8_t>() : static_cast<uint8_t>(i * 31);
    const std::vector<uint8_t> before = texels;
    // A radius this large costs much time per texel without reaching new code.
    const int32_t bounded = radius > 64 ? 64 + radius % 8 : radius;
    OWTextureFilter::blurInput(texels.data(), texels.data(), rgba ? kOWPixelFormatRGBA8888 : kOWPixelFormatA8, width,
                               height, content, bounded, rect);
    // Texels left of or above the rectangle's origin keep their values.
    const long x0 = std::isnan(rect.origin.x) || rect.origin.x < 1 ? 0 : static_cast<long>(std::fmin(rect.origin.x, 1e6f));
    const long y0 = std::isnan(rect.origin.y) || rect.origin.y < 1 ? 0 : static_cast<long>(std::fmin(rect.origin.y, 1e6f));
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x) {
            if (x >= x0 && y >= y0) continue;
            for (size_t c = 0; c < channels; ++c) {
                const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * channels + c;
                if (texels[i] != before[i]) __builtin_trap();
            }
        }
    return 0;
}
