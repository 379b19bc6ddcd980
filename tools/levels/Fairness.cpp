/*
 * Measures how two renders of one place differ as the eye sees it, and how often each kind of
 * difference comes up when the stage draws spots. A PixelView describes a buffer of four-byte
 * pixels and where red, green and blue sit in each. compareLooks walks two views pixel by pixel,
 * converts each channel through a cached sRGB-to-linear table into CIE L*a*b*, and counts the
 * pixels that reach kChangedDeltaE. kindChances carries a probability distribution over sets of
 * picked spots through each pick. measureVariety averages those chances over the pictures of each
 * way of playing, and varietyReport turns the result into text.
 */
#include "Fairness.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <unordered_map>

#include "Scene.h"

namespace dgl {

namespace {

struct Lab {
    double l, a, b;
};

// The 256 sRGB-to-linear values are built once on the first call (a static local is initialised
// only once), so converting a channel is a table lookup.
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

// Lab's f: the cube root above 216/24389, about 0.00886, and a straight line below it that meets
// the curve at that point.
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

// The offsets put red at byte 2 and blue at byte 0 of each pixel; the stride comes from Cairo and
// may include padding.
PixelView cairoView(const uint8_t* data, int stride, int width, int height) { return {data, stride, width, height, 2, 1, 0}; }

// RGBA rows are packed with no padding, so the stride is width * 4.
PixelView rgbaView(const uint8_t* data, int width, int height) { return {data, width * 4, width, height, 0, 1, 2}; }

// Moves the start down y rows and across x pixels while keeping the stride and channel offsets.
// The rectangle must lie inside v, because nothing here checks it.
PixelView crop(const PixelView& v, int x, int y, int width, int height) {
    PixelView c = v;
    c.data = v.data + static_cast<size_t>(y) * v.stride + static_cast<size_t>(x) * 4;
    c.width = width;
    c.height = height;
    return c;
}

// The straight distance in Lab (ΔE 1976); black against white gives about 100.
double deltaE(uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2, uint8_t g2, uint8_t b2) {
    Lab p = lab(r1, g1, b1), q = lab(r2, g2, b2);
    return std::sqrt((p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b));
}

// The area is divided by the whole picture, kWidth * kHeight, not by the size of the compared
// views.
double DiffFigures::share() const { return static_cast<double>(area) / (static_cast<double>(kWidth) * kHeight); }

DiffFigures compareLooks(const PixelView& a, const PixelView& b) {
    DiffFigures out;
    double sum = 0;
    // Only the rows and columns that both views have are compared.
    for (int j = 0; j < a.height && j < b.height; ++j) {
        const uint8_t* pa = a.data + static_cast<size_t>(j) * a.stride;
        const uint8_t* pb = b.data + static_cast<size_t>(j) * b.stride;
        for (int i = 0; i < a.width && i < b.width; ++i, pa += 4, pb += 4) {
            // Identical pixels are skipped before the costly Lab conversion.
            if (pa[a.r] == pb[b.r] && pa[a.g] == pb[b.g] && pa[a.b] == pb[b.b]) continue;
            double d = deltaE(pa[a.r], pa[a.g], pa[a.b], pb[b.r], pb[b.g], pb[b.b]);
            if (d < kChangedDeltaE) continue;
            ++out.area;
            sum += d;
        }
    }
    // The contrast is the mean ΔE of the counted pixels, and 0 when none changed.
    out.contrast = out.area ? sum / out.area : 0;
    return out;
}

// ------------------------------------------------------------ variety

bool kindChances(const std::vector<DrawnDifference>& offer, const std::vector<int>& picks,
                 std::map<std::string, double>& chances) {
    chances.clear();
    // A set of spots is a 64-bit mask, so more than 64 spots cannot be tracked.
    if (offer.size() > 64) return false;
    // The spots each spot names as exclusive, as a set.
    const int n = static_cast<int>(offer.size());
    // Bit c of excludedBy[i] is set when spot i names spot c's id as exclusive; i then cannot be
    // picked while c is in the set.
    std::vector<uint64_t> excludedBy(n, 0);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < n; ++c)
            if (offer[i].exclusiveWith != 0 && offer[c].id == offer[i].exclusiveWith) excludedBy[i] |= uint64_t{1} << c;
    // The chance of each set of picked spots after each pick: what a pick
    // may take depends on the set only, not on the order it was picked in.
    std::vector<std::pair<uint64_t, double>> sets{{0, 1.0}};
    std::vector<int> fit;
    for (int pick : picks) {
        std::unordered_map<uint64_t, double> next;
        next.reserve(sets.size() * 8);
        for (const auto& [set, chance] : sets) {
            fit.clear();
            for (int i = 0; i < n; ++i) {
                const DrawnDifference& d = offer[i];
                // A spot fits when it has the pick's difficulty (any difficulty for pick 0), is
                // not picked yet, and no picked spot excludes it.
                if ((pick != 0 && d.difficulty != pick) || (set >> i & 1u) || (set & excludedBy[i])) continue;
                fit.push_back(i);
            }
            // If any set that can be reached leaves a pick with no spot, the whole draw fails.
            if (fit.empty()) return false;
            // Each fitting spot gets an equal share: a set with chance 0.5 and three fits adds 1/6
            // to each new set. Sets reached in different orders merge by summing.
            for (int i : fit) next[set | uint64_t{1} << i] += chance / static_cast<double>(fit.size());
        }
        // In order again, so that the sums come out the same on every run.
        sets.assign(next.begin(), next.end());
        std::sort(sets.begin(), sets.end());
    }
    // A kind is counted once per set even when several spots in it share that kind, so
    // chances[kind] is the chance that the kind shows at least once.
    for (const auto& [set, chance] : sets) {
        std::vector<const std::string*> kinds;
        for (int i = 0; i < static_cast<int>(offer.size()); ++i)
            if ((set >> i & 1u) &&
                std::find_if(kinds.begin(), kinds.end(), [&](const std::string* k) { return *k == offer[i].kind; }) ==
                    kinds.end())
                kinds.push_back(&offer[i].kind);
        for (const std::string* k : kinds) chances[*k] += chance;
    }
    return true;
}

// Levels 1-8 draw from packages 1-100; each level from 9 to 16 has its own five, so level 9 uses
// 101-105 and level 16 uses 136-140.
std::vector<VarietyLine> varietyPlays() {
    // The Classic levels' difficulty rows, as the stage plays them.
    const std::vector<int> rows[16] = {{1, 1, 1, 1, 1}, {1, 1, 1, 1, 2}, {1, 1, 1, 2, 2}, {1, 1, 2, 2, 2},
                                       {1, 2, 2, 2, 3}, {2, 2, 2, 3, 3}, {2, 2, 3, 3, 3}, {2, 3, 3, 3, 3},
                                       {1, 2, 2, 3, 3}, {1, 2, 2, 3, 3}, {1, 2, 2, 3, 3}, {1, 2, 2, 3, 3},
                                       {1, 2, 2, 3, 3}, {1, 2, 2, 3, 3}, {1, 2, 2, 3, 3}, {1, 2, 2, 3, 3}};
    std::vector<int> firstLand;
    for (int n = 1; n <= 100; ++n) firstLand.push_back(n);
    std::vector<VarietyLine> lines;
    for (int level = 1; level <= 16; ++level) {
        VarietyLine l;
        l.play = "level " + std::to_string(level);
        l.picks = rows[level - 1];
        if (level <= 8) l.pictures = firstLand;
        else
            for (int k = 0; k < 5; ++k) l.pictures.push_back(101 + (level - 9) * 5 + k);
        lines.push_back(l);
    }
    // Endless makes five picks of any difficulty; the one-difference modes make a single pick of
    // difficulty 1.
    lines.push_back({"Endless", {0, 0, 0, 0, 0}, firstLand, {}, {}, 0});
    lines.push_back({"one-difference modes", {1}, firstLand, {}, {}, 0});
    return lines;
}

bool measureVariety(const std::map<int, std::vector<DrawnDifference>>& packages, std::vector<VarietyLine>& lines,
                    std::string* error) {
    for (VarietyLine& l : lines) {
        l.share.clear();
        // Each picture weighs 1/pictures.size() in the line's shares. The first missing package,
        // or pick that finds no spot, stops the whole run with an error naming it.
        for (int n : l.pictures) {
            const auto it = packages.find(n);
            std::map<std::string, double> chances;
            if (it == packages.end() || !kindChances(it->second, l.picks, chances)) {
                if (error) *error = l.play + ": picture " + std::to_string(n) + (it == packages.end() ? " is missing" : " runs out of spots");
                return false;
            }
            for (const auto& [kind, chance] : chances) l.share[kind] += chance / static_cast<double>(l.pictures.size());
        }
        // The comparison is strict (>), so on a tie the commonest kind stays the first in map
        // order, which is alphabetical.
        l.most = 0;
        for (const auto& [kind, share] : l.share)
            if (share > l.most) l.most = share, l.commonest = kind;
    }
    return true;
}

std::string varietyReport(const std::vector<VarietyLine>& lines, double limit) {
    std::string out;
    char buf[160];
    std::snprintf(buf, sizeof buf, "Kinds of difference: the share of its pictures that shows each (limit %.0f%%)\n",
                  limit * 100);
    out += buf;
    for (const VarietyLine& l : lines) {
        std::vector<std::pair<double, std::string>> top;
        for (const auto& [kind, share] : l.share) top.emplace_back(share, kind);
        // Sorted by share, highest first; kinds with equal shares may appear in either order.
        std::sort(top.begin(), top.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        // The 1e-9 tolerance keeps a share that sits exactly at the limit from being marked OVER
        // because of rounding.
        std::snprintf(buf, sizeof buf, "%-22s %s:", l.play.c_str(), l.most <= limit + 1e-9 ? "keeps it " : "OVER     ");
        out += buf;
        // At most five kinds are shown per line, with a comma after each one except the last
        // shown.
        for (size_t i = 0; i < top.size() && i < 5; ++i) {
            std::snprintf(buf, sizeof buf, " %s %.0f%%%s", top[i].second.c_str(), top[i].first * 100, i + 1 < 5 && i + 1 < top.size() ? "," : "");
            out += buf;
        }
        out += "\n";
    }
    return out;
}

}  // namespace dgl
