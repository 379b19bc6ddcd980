#include "Fairness.h"

#include <array>
#include <cmath>

#include "Scene.h"

namespace dgl {

namespace {

struct Lab {
    double l, a, b;
};

const std::array<double, 256>& linear() {
    static const std::array<double, 256> t = [] {
        std::array<double, 256> v{};
        for (int i = 0; i < 256; ++i) {
            double c = i / 255.0;
            v[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return v;
    }();
    return t;
}

double f(double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16) / 116; }

Lab lab(uint8_t r8, uint8_t g8, uint8_t b8) {
    const auto& lin = linear();
    double r = lin[r8], g = lin[g8], b = lin[b8];
    // sRGB to XYZ, white D65.
    double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    double fx = f(x), fy = f(y), fz = f(z);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

}  // namespace

PixelView cairoView(const uint8_t* data, int stride, int width, int height) { return {data, stride, width, height, 2, 1, 0}; }

PixelView rgbaView(const uint8_t* data, int width, int height) { return {data, width * 4, width, height, 0, 1, 2}; }

PixelView crop(const PixelView& v, int x, int y, int width, int height) {
    PixelView c = v;
    c.data = v.data + static_cast<size_t>(y) * v.stride + static_cast<size_t>(x) * 4;
    c.width = width;
    c.height = height;
    return c;
}

double deltaE(uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2, uint8_t g2, uint8_t b2) {
    Lab p = lab(r1, g1, b1), q = lab(r2, g2, b2);
    return std::sqrt((p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b));
}

double DiffFigures::share() const { return static_cast<double>(area) / (static_cast<double>(kWidth) * kHeight); }

DiffFigures compareLooks(const PixelView& a, const PixelView& b) {
    DiffFigures out;
    double sum = 0;
    for (int j = 0; j < a.height && j < b.height; ++j) {
        const uint8_t* pa = a.data + static_cast<size_t>(j) * a.stride;
        const uint8_t* pb = b.data + static_cast<size_t>(j) * b.stride;
        for (int i = 0; i < a.width && i < b.width; ++i, pa += 4, pb += 4) {
            if (pa[a.r] == pb[b.r] && pa[a.g] == pb[b.g] && pa[a.b] == pb[b.b]) continue;
            double d = deltaE(pa[a.r], pa[a.g], pa[a.b], pb[b.r], pb[b.g], pb[b.b]);
            if (d < kChangedDeltaE) continue;
            ++out.area;
            sum += d;
        }
    }
    out.contrast = out.area ? sum / out.area : 0;
    return out;
}

}  // namespace dgl
