/*
 * Picks the spots of one picture. chooseSpots first rejects a package with no spots, or with no
 * usable one. It then either takes the other player's spot or keeps drawing at random. A draw is
 * rejected if it repeats a spot, is unusable, has the wrong difficulty or clashes with a chosen
 * spot's exclusivity. kSpotDrawLimit caps the draws. A second pass over the package turns the
 * result into SpotShow entries. All randomness comes from DGRandom, except that the looks of a
 * two-player race come from sharedLook.
 */
#include "DGSpotChoice.h"

#include <algorithm>
#include <cstring>

#include "DGRandom.h"
#include "DGStageTables.h"

namespace DGStage {

namespace {

bool contains(const std::vector<int32_t>& v, int32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// Skips a candidate whose exclusive-with names a spot already chosen.
bool excludedBy(const dgStageData& spot, const std::vector<int32_t>& chosen, const dgSpotLevelData& record) {
    // An exclusiveWith of 0 means the spot excludes nothing.
    return spot.exclusiveWith != 0 && includesExclusive(spot.exclusiveWith, chosen, record);
}

// In a two-player race both copies must show the same difference, so how
// the chosen spot looks (which image on each side) comes from what both
// share, the picture and the spot, never from either copy's own draw.
uint32_t sharedLook(const dgSpotLevelData& record, int32_t spot) {
    // The hash mixes each byte of the texture key, then the four bytes of the spot from the lowest
    // up. Both copies of a race with the same package and spot get the same value.
    uint32_t h = 2166136261u;
    // strnlen stops at the end of the fixed array even when the key fills it with no terminator.
    const std::size_t n = strnlen(record.textureKey, sizeof record.textureKey);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<uint8_t>(record.textureKey[i])) * 16777619u;
    for (int i = 0; i < 4; ++i) h = (h ^ (static_cast<uint32_t>(spot) >> (8 * i) & 0xffu)) * 16777619u;
    return h;
}

}  // namespace

bool includesExclusive(uint8_t key, const std::vector<int32_t>& chosen, const dgSpotLevelData& record) {
    for (int32_t v : chosen) {
        // This turns a bind index into an array position modulo 256, so 3 and 259 both check
        // groups[2]. Positions outside the package are skipped.
        const int32_t at = (v % 256) - 1;
        if (at >= 0 && at < static_cast<int32_t>(record.groups.size()) && record.groups[at].groupId == key)
            return true;
    }
    return false;
}

bool spotIsUsable(const dgStageData& spot) { return spot.images.size() >= (spot.kind == 0 ? 1u : 2u); }

SpotChoice chooseSpots(const dgSpotLevelData& record, int32_t type, int32_t level, int32_t differences,
                       std::optional<int32_t> given) {
    SpotChoice out;
    const auto& spots = record.groups;
    const int32_t count = static_cast<int32_t>(spots.size());
    if (!record.filled || count == 0) {
        out.problem = "the package holds no spots";
        return out;
    }
    if (std::none_of(spots.begin(), spots.end(), spotIsUsable)) {
        out.problem = "no spot has the images it needs";
        return out;
    }

    if (given) {
        const int32_t i = *given;
        // The given spot must be a bind index from 1 to count and usable. It becomes the only
        // chosen spot, and no draws are made.
        if (i < 1 || i > count || !spotIsUsable(spots[i - 1])) {
            out.problem = "the other player's spot " + std::to_string(i) + " is not in the package";
            return out;
        }
        out.chosen.push_back(i);
    } else {
        const auto& row = difficultyRow(level);
        int draws = 0;
        int32_t picks = 0;
        do {
            // Every pass counts, rejected ones too. Past the limit the partial choice is cleared
            // and the problem is reported.
            if (++draws > kSpotDrawLimit) {
                out.problem = "no " + std::to_string(differences) + " spots fit together after " +
                              std::to_string(kSpotDrawLimit) + " draws";
                out.chosen.clear();
                return out;
            }
            // s is the array position and i is its bind index.
            const int32_t s = static_cast<int32_t>(DGRandom::next() % static_cast<uint32_t>(count));
            const int32_t i = s + 1;
            const dgStageData& spot = spots[s];
            int32_t required = 0;  // 0: any difficulty
            switch (type) {
                case kDGPlayTypeEndless: {
                    // Endless takes its second random value before the repeat check, so each
                    // Endless pass consumes two draws even when it rejects. The required
                    // difficulty is 1 to 3.
                    const uint32_t r = DGRandom::next();
                    if (contains(out.chosen, i)) continue;
                    required = static_cast<int32_t>(r % 3 + 1);
                    break;
                }
                case kDGPlayTypeClassic:
                case kDGPlayTypeBoss:
                    if (contains(out.chosen, i)) continue;
                    // picks counts accepted spots only. The third accepted spot must have row[2]'s
                    // difficulty, and spots beyond kDifficultyPicks may have any difficulty.
                    required = picks < kDifficultyPicks ? row[picks] : 0;
                    break;
                case kDGPlayTypeZen:
                    if (contains(out.chosen, i)) continue;
                    break;
                default:  // Time Bomb, two players, Time Spot
                    if (contains(out.chosen, i)) continue;
                    // These types take difficulty-1 spots only.
                    required = 1;
                    break;
            }
            if (!spotIsUsable(spot)) continue;
            if (required != 0 && spot.difficulty != required) continue;
            // Exclusivity is not checked for Time Bomb, two players and Time Spot.
            if (type != kDGPlayTypeTimeBomb && type != kDGPlayTypeBattle && type != kDGPlayTypeTimeSpot && excludedBy(spot, out.chosen, record))
                continue;
            out.chosen.push_back(i);
            ++picks;
        } while (static_cast<int32_t>(out.chosen.size()) < differences);
    }

    // What each spot shows, in package order. Unchosen spots that exclude a
    // chosen one, or one drawn already, are left out.
    std::vector<int32_t> drawnUnchosen;
    for (int32_t s = 0; s < count; ++s) {
        const dgStageData& spot = spots[s];
        const int32_t i = s + 1;
        SpotShow show;
        show.bindIndex = i;
        if (!contains(out.chosen, i)) {
            // An unchosen spot is left out of shows if it excludes a chosen spot or one already
            // shown unchosen, so two clashing extras never both appear.
            if (spot.exclusiveWith != 0 && (includesExclusive(spot.exclusiveWith, out.chosen, record) ||
                                            includesExclusive(spot.exclusiveWith, drawnUnchosen, record)))
                continue;
            // A spot without images is left out of shows altogether.
            if (spot.images.empty()) continue;
            drawnUnchosen.push_back(i);
            show.kind = SpotShow::Same;
        } else if (spot.kind != 0) {
            const int32_t n = static_cast<int32_t>(spot.images.size());
            show.kind = SpotShow::Change;
            const uint32_t look = type == kDGPlayTypeBattle ? sharedLook(record, i) : DGRandom::next();
            // The right image is the next one, wrapping around. With 3 images and look % 3 = 2,
            // the left shows image 2 and the right shows image 0.
            show.leftImage = static_cast<int32_t>(look % static_cast<uint32_t>(n));
            show.rightImage = (show.leftImage + 1) % n;
        } else {
            show.kind = SpotShow::OneSide;
            // Four times in five the object is on the right only.
            const uint32_t look = type == kDGPlayTypeBattle ? sharedLook(record, i) : DGRandom::next();
            // Only when look % 5 is 0 is the object on the left instead.
            const bool leftHidden = look % 5 != 0;
            show.leftVisible = !leftHidden;
            show.rightVisible = leftHidden;
        }
        out.shows.push_back(show);
    }
    out.ok = true;
    return out;
}

}  // namespace DGStage
