// The game's sound effects, each a recipe of the synthesis kit.
#pragma once

#include <string>
#include <vector>

#include "Synth.h"

namespace dgb {

// The level of every effect: peaks at kEffectPeak (-1 dBFS), but no louder on
// average than kEffectMaxRms (-12 dBFS).
inline constexpr double kEffectPeak = 0.89;
inline constexpr double kEffectMaxRms = 0.25;

// Names of every effect recipe.
const std::vector<std::string>& soundRecipes();
// Renders one recipe as mono samples at `rate`; false for an unknown recipe.
bool renderSound(const std::string& recipe, int rate, uint64_t seed, Buffer& out);

// Instrument voices shared with the music composer.
Buffer bellNote(double hz, double seconds, int rate);
Buffer brassNote(double hz, double seconds, int rate);
Buffer pluckNote(double hz, double seconds, int rate);
Buffer chipNote(double hz, double seconds, int rate, Wave w = Wave::Square);
Buffer kickDrum(int rate);
Buffer snareDrum(int rate, Rng& rng);
Buffer hatDrum(int rate, Rng& rng, double length = 0.05);
Buffer clockTick(int rate, Rng& rng, double pitch = 1.0);

}  // namespace dgb
