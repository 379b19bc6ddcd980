// The level-package generator: every package of the game, drawn from a
// numbered seed, its differences chosen and measured, its pictures encoded
// as JPEG and the whole written with the package writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DGCipher.h"
#include "Fairness.h"
#include "Notes.h"
#include "Scene.h"

namespace dgl {

struct PackageSpec {
    std::string file;  // path inside the bundle's "LevelPackage" folder, e.g. "Level/DG7.dat"
    Mood mood = Mood::GreenForest;
    SceneKind kind = SceneKind::Farm;
    int number = 1;
    bool zen = false;
};

// The 148 packages: Level/DG1-DG100 (first land), Level/DG101-DG140 (second
// land), Level/ZenSpot/DG1-DG8.
std::vector<PackageSpec> allPackages();

// What a generated package holds, for reports.
struct PackageStats {
    int groups = 0;
    int perDifficulty[4] = {0, 0, 0, 0};
    int kindZero = 0, pairs = 0;
    size_t bytes = 0;
    // What the scene is and each difference, a line each (see Notes.h).
    std::string notes;
    // The whole scene, every thing in it, at a quarter of its size (RGB24).
    std::vector<uint8_t> thumb;
    int thumbWidth = 0, thumbHeight = 0, thumbStride = 0;
    // Its differences as the stage's spot choice sees them, for the variety report.
    std::vector<DrawnDifference> drawn;
};


// The packages whose differences are chosen together, so that no kind of
// difference comes up too often in the pictures that a way of playing draws
// (see varietyPlays): the first land's hundred, each second-land level's
// five, each Zen package alone. Named by the pool.
std::string poolOf(const PackageSpec& spec);

// Makes the packages' bytes (out[i] for specs[i]) on `jobs` threads. The
// differences of a pool's packages are chosen by what the pool's pictures
// show together: the same pool (all its specs, in their order) and key
// always give the same bytes. False with `error` when a scene cannot give
// enough differences (never for the shipped specs; the check test keeps it
// so).
bool makePackages(const std::vector<PackageSpec>& specs, const DGAssetKey& key, unsigned jobs, std::vector<DGBytes>& out,
                  std::vector<PackageStats>* stats, std::string* error);

// JPEG quality and the grid that spot images are laid on: the size of the
// encoder's blocks (pictures and spot images keep every colour at full
// resolution, so a block is 8 pixels and decodes on its own). A spot image
// reaches a whole block past what its change touches on every side: its
// outer blocks show the picture beneath and encode, and decode, exactly as
// the picture's own do, so its edge meets the picture without a seam.
inline constexpr int kJpegQuality = 90;
inline constexpr int kGrid = 8;
inline constexpr int kSeamMargin = kGrid;

}  // namespace dgl
