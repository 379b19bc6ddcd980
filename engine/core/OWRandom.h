// The engine's own source of random numbers: the grid and tile effects and
// anything else that wants a random value. It starts from a fixed seed, so a
// run is the same every time unless someone seeds it, and tests seed it to
// get exact results. Particle spreads and the array's random element draw
// from the C library's random() instead; owRandomSeedAll seeds both.
//
// The state is one atomic word, so drawing from several threads is safe;
// the sequence a single thread sees after a seed is fixed.
#pragma once

#include <cstdint>

// The largest value owRandom answers (2^31 - 1).
inline constexpr uint32_t kOWRandomMax = 0x7fffffffu;

// Restarts the sequence.
void owRandomSeed(uint64_t seed);
// Restarts every sequence the engine draws from: its own and the C library's
// random() (srandom with the seed's low 32 bits, mixed with its high ones).
void owRandomSeedAll(uint64_t seed);
// The next number, uniform in 0 .. kOWRandomMax.
uint32_t owRandom();

// A spread factor: owRandom() / 2^30 - 1, in [-1, 1] (the float conversion
// may round the top value up to exactly 1).
inline float owRandomMinus1_1() { return static_cast<float>(owRandom()) * (1.0f / 1073741824.0f) - 1.0f; }
// owRandom() / 2^31, in [0, 1].
inline float owRandom0_1() { return static_cast<float>(owRandom()) * (1.0f / 2147483648.0f); }
