// How fair a difference is: how much of the picture it changes and how
// clearly, measured as a player's eye would (CIE L*a*b*, ΔE 1976), and the
// bounds that every difference of the game keeps. The generator chooses by
// these figures and the tests measure the shipped packages with them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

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

// ------------------------------------------------------------ variety

// One difference of a package as the stage's spot choice sees it, with the
// kind a player would name it by: the thing it changes ("the sun", whether
// it goes or changes).
struct DrawnDifference {
    int difficulty = 0;
    int id = 0;
    int exclusiveWith = 0;
    std::string kind;
};

// The chance that one playing of the picture shows a difference of each
// kind, when the stage picks a spot for each entry of `picks` in turn: of
// that difficulty, or of any (0, as Endless draws), never one already
// picked nor one that names a picked one as exclusive. Every spot that fits
// a pick is equally likely, as in the stage. False when a pick can find no
// spot.
bool kindChances(const std::vector<DrawnDifference>& offer, const std::vector<int>& picks,
                 std::map<std::string, double>& chances);

// How often each kind of difference comes up in the pictures a way of
// playing draws from: a level of either land (its difficulty row, over the
// pictures it can draw: the first land's levels any of 1-100, each second
// land level its own five), Endless (five picks of any difficulty) and the
// one-difference modes (one easy pick), each over its pictures, which it
// draws equally often.
struct VarietyLine {
    std::string play;              // "level 3", "Endless", ...
    std::vector<int> picks;        // the difficulties picked
    std::vector<int> pictures;     // the package numbers it draws from
    std::map<std::string, double> share;  // kind -> share of its pictures showing it
    std::string commonest;
    double most = 0;
};
std::vector<VarietyLine> varietyPlays();

// Fills each line's shares from the packages' differences (by package
// number). False with `error` when a package is missing or a pick can find
// no spot.
bool measureVariety(const std::map<int, std::vector<DrawnDifference>>& packages, std::vector<VarietyLine>& lines,
                    std::string* error);

// The share of its pictures that any one kind of difference may reach in
// any way of playing (the generator fails above it), and the report's text
// (a line a way of playing, its commonest kinds and their shares, and
// whether it keeps the limit).
inline constexpr double kKindShareLimit = 0.25;
std::string varietyReport(const std::vector<VarietyLine>& lines, double limit);

}  // namespace dgl
