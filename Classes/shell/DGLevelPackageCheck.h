// Checks a level package against what the stage needs of it, and renders it
// for people to look at. Used by tools/levelpack.
//
// The spot choice draws spots at random and retries until it has what it
// needs, so a package that cannot satisfy a draw would hang the stage. The
// checker walks every order in which the draw can pick spots and reports any
// point where no spot could be picked any more.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DGLevelPackage.h"

// Which play types draw from a package.
enum class DGPackageUse {
    World1,  // "DG1.dat" to "DG100.dat": Classic and Boss levels 1-8, Endless, Time Bomb, Time Spot, two-player
    World2,  // "DG101.dat" to "DG140.dat": Classic levels 9-16
    Zen,     // "ZenSpot/DG1.dat" to "ZenSpot/DG8.dat"
    All,     // every draw above
};

// The use a package path implies (numbers outside the ranges give All).
DGPackageUse dgPackageUseForPath(const std::string& path);
const char* dgPackageUseName(DGPackageUse use);

// One decoded image of a package.
struct DGDecodedImage {
    bool ok = false;      // decrypted and decoded
    std::string problem;  // why not
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;  // straight RGBA, rows from the top
};

// A package with its images decrypted (on copies) and decoded.
struct DGDecodedPackage {
    DGBytes bytes;  // the file (the package's spans point here, still encrypted)
    DGPackage package;
    DGDecodedImage picture;
    std::vector<std::vector<DGDecodedImage>> images;  // per group, per image
};

// Reads, parses and decodes a package file with `key`. False with `error`
// when the file cannot be read or is not a valid package.
bool dgDecodePackageFile(const std::string& path, const DGAssetKey& key, DGDecodedPackage& out, std::string& error);

struct DGCheckReport {
    std::vector<std::string> errors;
    std::vector<std::string> notes;
    bool ok() const { return errors.empty(); }
};

// Every rule: images decode, picture 485 x 655, images inside it, unique group
// ids, exclusiveWith naming an existing group, at least one image per group
// and two for a kind other than 0, and every draw of `use` able to finish.
DGCheckReport dgCheckPackage(const DGDecodedPackage& p, DGPackageUse use);

// The draw-completion part alone, on the group records (exposed for tests).
// `picks[c]` lists the difficulties pick c accepts (empty = any).
struct DGSpotDraw {
    std::string name;
    std::vector<std::vector<uint8_t>> picks;
};
std::vector<DGSpotDraw> dgSpotDrawsFor(DGPackageUse use);
// "" when the draw always finishes, else how it gets stuck.
std::string dgDrawProblem(const std::vector<DGPackageGroup>& groups, const DGSpotDraw& draw);

// Both pictures side by side: the left one with image 0 of every group, the
// right one with image 1 of groups whose kind is not 0 and without the
// groups of kind 0; every group outlined on both in its difficulty's colour
// (1 green, 2 orange, 3 red, other magenta) and labelled with its id.
bool dgRenderPackage(const DGDecodedPackage& p, uint32_t& width, uint32_t& height, std::vector<uint8_t>& rgba,
                     std::string& error);
