// The spot choice of one picture: which spots of a level package make the
// differences of this playing, and what each spot shows on either side.
// No engine objects: the stage turns the answer into sprites and spot items.
//
// Spots are named by their bind index, their position in the package plus 1.
// Every random draw goes through DGRandom.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DGLevelPackage.h"

namespace DGStage {

// Draws the spot choice may make before it calls the package damaged.
inline constexpr int kSpotDrawLimit = 20000;

// YES when a spot of `chosen` (bind indexes, compared modulo 256) has `key`
// as its id.
bool includesExclusive(uint8_t key, const std::vector<int32_t>& chosen, const dgSpotLevelData& record);

// Whether a spot has the images its kind needs: one for kind 0, two for
// the others (one image would show the same picture on both sides).
bool spotIsUsable(const dgStageData& spot);

// What one spot shows.
struct SpotShow {
    enum Kind : uint8_t {
        Same,    // not chosen: image 0 on both sides, no difference
        Change,  // chosen, kind not 0: image leftImage on the left, rightImage on the right
        OneSide, // chosen, kind 0: image 0 on both sides, one of them invisible
    };
    int32_t bindIndex = 0;
    Kind kind = Same;
    int32_t leftImage = 0, rightImage = 0;
    bool leftVisible = true, rightVisible = true;
};

struct SpotChoice {
    bool ok = false;
    std::string problem;             // why the package cannot be played ("" when ok)
    std::vector<int32_t> chosen;     // bind indexes, in the order drawn
    std::vector<SpotShow> shows;     // package order; skipped spots are absent
};

// Chooses `differences` spots of `record` for the play type (5, 10 or 1 per
// picture), with the level's difficulty row in Classic and Boss. `given` is
// the spot the other player chose (two players, not player 1): it is taken
// as the one difference. Fails, never loops for ever, when the package
// cannot give what the play type needs.
SpotChoice chooseSpots(const dgSpotLevelData& record, int32_t type, int32_t level, int32_t differences,
                       std::optional<int32_t> given = std::nullopt);

}  // namespace DGStage
