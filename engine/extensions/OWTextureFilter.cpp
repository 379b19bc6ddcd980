/*
 * Blurs 8-bit A8 or RGBA8888 texel buffers with a separable integer kernel: a horizontal pass
 * reads the input and writes a scratch buffer, then a vertical pass reads only the scratch buffer
 * and writes the output. blurInput checks the format, turns the rectangle into a clipped area of
 * texels, builds the kernel and allocates the scratch buffer before calling the two passes. The
 * blur overloads hand a mutable texture's own data in as both input and output, then call apply.
 * Blurring in place works because the first pass finishes reading the input before the second pass
 * writes anything.
 */
#include "OWTextureFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "OWTexture2DMutable.h"

namespace {

// A float truncated toward zero into a bounded integer (not a number: 0), so
// that odd rectangles cannot overflow the arithmetic below.
int64_t truncated(float v) {
    // Not a number maps to 0; otherwise the value is clamped to plus or minus 1e9 and the cast
    // drops the fraction, so 12.7 gives 12 and -3.5 gives -3.
    if (std::isnan(v)) return 0;
    constexpr float kLimit = 1e9f;
    return static_cast<int64_t>(std::clamp(v, -kLimit, kLimit));
}

// A half-open range of texels, [x0, x1) by [y0, y1); it is empty as soon as either side has no
// texels.
struct Area {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

Area areaOf(int32_t width, int32_t height, CGSize contentSize, CGRect rect) {
    int64_t w = truncated(rect.size.width), h = truncated(rect.size.height);
    // A zero side falls back to the content size. For example, rect (0,0,0,0) with content 100x60
    // in a 128x64 buffer gives x 0..100 and y 0..60.
    if (w == 0) w = truncated(contentSize.width);
    if (h == 0) h = truncated(contentSize.height);
    Area a;
    // A negative origin is raised to 0 and the width is kept, so origin -10 with width 50 covers
    // texels 0..50.
    a.x0 = std::max<int64_t>(0, truncated(rect.origin.x));
    a.y0 = std::max<int64_t>(0, truncated(rect.origin.y));
    // The far edge is cut at the buffer's side; an origin at or past the side leaves x1 <= x0, and
    // the area is empty.
    a.x1 = std::min<int64_t>(a.x0 + w, width);
    a.y1 = std::min<int64_t>(a.y0 + h, height);
    return a;
}

// Blurs `channels` interleaved 8-bit channels. `keepOwn`: samples outside the
// area take the output texel's own value (else they are left out).
void blurChannels(const uint8_t* in, uint8_t* out, uint8_t* scratch, int64_t width, const Area& a, int R,
                  const std::vector<int64_t>& k, int64_t sum, int channels, bool keepOwn) {
    const int64_t n = 2 * R + 1;
    for (int64_t y = a.y0; y < a.y1; ++y)
        for (int64_t x = a.x0; x < a.x1; ++x)
            for (int ch = 0; ch < channels; ++ch) {
                int64_t acc = 0;
                for (int64_t i = 0; i < n; ++i) {
                    int64_t c = x - R + i;
                    // An A8 tap outside the area is skipped, but the division still uses the full
                    // kernel sum, which darkens the result near the edges. An RGBA tap reuses the
                    // centre texel's own value instead.
                    if (c < a.x0 || c >= a.x1) {
                        if (!keepOwn) continue;
                        c = x;
                    }
                    acc += k[static_cast<size_t>(i)] * in[(y * width + c) * channels + ch];
                }
                // Every weight is non-negative and acc is at most 255 times sum, so the integer
                // quotient always fits in a byte; the division truncates.
                scratch[(y * width + x) * channels + ch] = static_cast<uint8_t>(acc / sum);
            }
    // The vertical pass reads scratch only inside the area, where the horizontal pass has already
    // written every texel.
    for (int64_t y = a.y0; y < a.y1; ++y)
        for (int64_t x = a.x0; x < a.x1; ++x)
            for (int ch = 0; ch < channels; ++ch) {
                int64_t acc = 0;
                for (int64_t i = 0; i < n; ++i) {
                    int64_t r = y - R + i;
                    if (r < a.y0 || r >= a.y1) {
                        if (!keepOwn) continue;
                        r = y;
                    }
                    acc += k[static_cast<size_t>(i)] * scratch[(r * width + x) * channels + ch];
                }
                out[(y * width + x) * channels + ch] = static_cast<uint8_t>(acc / sum);
            }
}

}  // namespace

void OWTextureFilter::blurInput(const void* input, void* output, OWTexture2DPixelFormat format, int32_t width,
                                int32_t height, CGSize contentSize, int32_t radius, CGRect rect) {
    int channels;
    switch (format) {
    case kOWPixelFormatA8: channels = 1; break;
    case kOWPixelFormatRGBA8888: channels = 4; break;
    // An unsupported format throws before the pointers or sizes are checked.
    default: throw ow::Exception("OWTextureFilter", "Pixel format don't supported. It should be RGBA8888 or A8");
    }
    // Null buffers or non-positive sizes return without touching anything.
    if (!input || !output || width <= 0 || height <= 0) return;
    const Area area = areaOf(width, height, contentSize, rect);
    if (area.empty()) return;

    const int R = std::clamp<int32_t>(radius, 1, kMaxRadius);
    std::vector<int64_t> k(static_cast<size_t>(2 * R + 1));
    // The two ends get i^3 + 1 and the middle gets R^2; for R = 2 the kernel is [1, 2, 4, 2, 1]
    // with sum 10.
    for (int i = 0; i < R; ++i) {
        const int64_t w = static_cast<int64_t>(i) * i * i + 1;
        k[static_cast<size_t>(i)] = w;
        k[static_cast<size_t>(2 * R - i)] = w;
    }
    k[static_cast<size_t>(R)] = static_cast<int64_t>(R) * R;
    int64_t sum = 0;
    for (int64_t w : k) sum += w;

    // The scratch buffer uses the full buffer size and the same row-major indexing as the input,
    // even though only the area is written.
    std::vector<uint8_t> scratch;
    try {
        scratch.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels));
    } catch (const std::bad_alloc&) {
        return;  // nothing blurred rather than a crash
    }
    // Only RGBA8888 keeps the centre texel for outside taps.
    blurChannels(static_cast<const uint8_t*>(input), static_cast<uint8_t*>(output), scratch.data(), width, area, R,
                 k, sum, channels, format == kOWPixelFormatRGBA8888);
}

OWTexture2DMutable* OWTextureFilter::blur(OWTexture2DMutable* texture, int32_t radius) {
    // A zero rectangle makes areaOf fall back to the content size in pixels.
    return blur(texture, radius, CGRectMake(0, 0, 0, 0));
}

OWTexture2DMutable* OWTextureFilter::blur(OWTexture2DMutable* texture, int32_t radius, CGRect rect) {
    // A null texture returns null without blurring.
    if (!texture) return nullptr;
    // The content area in texels (pixels), whatever the content scale.
    blurInput(texture->texData(), texture->texData(), texture->pixelFormat(),
              static_cast<int32_t>(texture->pixelsWide()), static_cast<int32_t>(texture->pixelsHigh()),
              texture->contentSizeInPixels(), radius, rect);
    // Called after the texel data has changed in place, to upload the blurred texels.
    texture->apply();
    return texture;
}
