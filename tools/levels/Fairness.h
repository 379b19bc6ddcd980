// How fair a difference is: how much of the picture it changes and how
// clearly, measured as a player's eye would (CIE L*a*b*, ΔE 1976), and the
// bounds that every difference of the game keeps. The generator chooses by
// these figures and the tests measure the shipped packages with them.
#pragma once

#include <cstdint>

namespace dgl {

// Pixels in memory: a start, a row stride in bytes, four bytes a pixel and
// where red, green and blue sit in them.
struct PixelView {
    const uint8_t* data = nullptr;
    int stride = 0;
    int width = 0, height = 0;
    int r = 0, g = 1, b = 2;
};

// Cairo's RGB24 (blue first in memory on little-endian machines) and RGBA.
PixelView cairoView(const uint8_t* data, int stride, int width, int height);
PixelView rgbaView(const uint8_t* data, int width, int height);
PixelView crop(const PixelView& v, int x, int y, int width, int height);

double deltaE(uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2, uint8_t g2, uint8_t b2);

// A pixel counts as changed when it differs by at least this ΔE (well above
// the JPEG encoder's noise).
inline constexpr double kChangedDeltaE = 10.0;

struct DiffFigures {
    long area = 0;        // changed pixels
    double contrast = 0;  // their mean ΔE
    double share() const;  // area as a fraction of the picture
};

// The figures of two same-sized looks of one place.
DiffFigures compareLooks(const PixelView& a, const PixelView& b);

// Changed area per difficulty, as fractions of the picture, and the least
// mean ΔE of the changed pixels.
struct AreaBounds {
    double low, high;
};
inline constexpr AreaBounds kAreaBounds[4] = {{0, 0}, {0.0025, 0.0160}, {0.0012, 0.0070}, {0.0003, 0.0030}};
inline constexpr double kContrastFloor = 18.0;

}  // namespace dgl
