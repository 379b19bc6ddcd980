// Blurs texels of a mutable texture in place with a separable integer kernel.
//
// The kernel of radius R (1 to 248) has 2R + 1 weights: i^3 + 1 for the i-th
// weight from either end (i below R) and R^2 in the middle. The blur runs over
// a rectangle of texels (the content area for an empty rectangle), first along
// rows, then along columns. A8 texels leave out the samples outside the
// rectangle and still divide by the full weight, so the blur fades towards
// the rectangle's edges; RGBA8888 texels use the texel's own value for such
// samples instead. Other formats raise "OWTextureFilter".
#pragma once

#include <cstdint>

#include "CGGeometry.h"
#include "OWTexture2D.h"

class OWTexture2DMutable;

class OWTextureFilter {
public:
    // The largest radius; larger ones are taken as this, smaller than 1 as 1.
    static constexpr int32_t kMaxRadius = 248;

    // Blurs `input` into `output` (the same buffer is allowed): width x height
    // texels of the format, row-major. A rectangle side of 0 is taken from
    // `contentSize` (in texels); a negative origin starts at 0; the rectangle
    // is cut at the buffer's sides.
    static void blurInput(const void* input, void* output, OWTexture2DPixelFormat format, int32_t width,
                          int32_t height, CGSize contentSize, int32_t radius, CGRect rect);
    // Blurs the texture's content area and uploads it; answers the texture.
    static OWTexture2DMutable* blur(OWTexture2DMutable* texture, int32_t radius);
    // Blurs a rectangle (texels) of the texture and uploads it; answers the texture.
    static OWTexture2DMutable* blur(OWTexture2DMutable* texture, int32_t radius, CGRect rect);
};
