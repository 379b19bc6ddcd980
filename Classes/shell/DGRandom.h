// The game's one source of random numbers. It stands where the platform's
// arc4random stood: unseeded it starts from the system's entropy; seeded, it
// gives the same sequence every time, so tests and replays are exact.
// Any thread may draw.
#pragma once

#include <cstdint>

namespace DGRandom {

// The next 32-bit random number.
uint32_t next();
// Restarts the sequence from a seed.
void seed(uint64_t value);
// Restarts every random sequence a game draws from, so that a replay is
// exact: this source, the engine's own (effects) and the C library's
// random() (particle spreads, the engine array's random element).
void seedAll(uint64_t value);

}  // namespace DGRandom
