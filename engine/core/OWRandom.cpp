#include "OWRandom.h"

#include <atomic>
#include <cstdlib>

namespace {

constexpr uint64_t kDefaultSeed = 1;
constexpr uint64_t kGolden = 0x9e3779b97f4a7c15ull;

std::atomic<uint64_t> gState{kDefaultSeed};

// One step of a 64-bit mixing function over a counter that advances by a
// fixed odd constant: each draw is one atomic add and a few shifts.
uint64_t mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

}  // namespace

void owRandomSeed(uint64_t seed) { gState.store(seed, std::memory_order_relaxed); }

void owRandomSeedAll(uint64_t seed) {
    owRandomSeed(seed);
    ::srandom(static_cast<unsigned>(seed ^ (seed >> 32)));
}

uint32_t owRandom() {
    const uint64_t s = gState.fetch_add(kGolden, std::memory_order_relaxed) + kGolden;
    return static_cast<uint32_t>(mix(s) >> 33);
}
