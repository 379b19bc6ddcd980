/*
 * Keeps one xoshiro128** state behind a lock that every draw and every seeding takes. The first
 * draw without a seed fills it from std::random_device; an explicit seed marks it seeded, so that
 * draw is skipped. seedAll also reseeds the engine's generators with the same value.
 */
#include "DGRandom.h"

#include <mutex>
#include <random>

#include "OWRandom.h"

namespace {

// splitmix64 seeding a xoshiro128** generator.
struct Source {
    uint32_t s[4] = {};
    void seed(uint64_t v) {
        // Each splitmix64 step yields 64 bits, which fill two 32-bit words, so two steps fill all
        // four.
        for (int i = 0; i < 4; i += 2) {
            v += 0x9E3779B97F4A7C15ull;
            uint64_t z = v;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            z ^= z >> 31;
            s[i] = static_cast<uint32_t>(z);
            s[i + 1] = static_cast<uint32_t>(z >> 32);
        }
        // An all-zero state would only ever yield zeros, so one word is forced to 1.
        if (!(s[0] | s[1] | s[2] | s[3])) s[0] = 1;
    }
    static uint32_t rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
    uint32_t next() {
        const uint32_t result = rotl(s[1] * 5, 7) * 9;
        const uint32_t t = s[1] << 9;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 11);
        return result;
    }
};

std::mutex gLock;
Source gSource;
bool gSeeded = false;

}  // namespace

namespace DGRandom {

uint32_t next() {
    std::lock_guard<std::mutex> lk(gLock);
    if (!gSeeded) {
        std::random_device rd;
        gSource.seed((uint64_t(rd()) << 32) ^ rd());
        gSeeded = true;
    }
    return gSource.next();
}

void seed(uint64_t value) {
    std::lock_guard<std::mutex> lk(gLock);
    gSource.seed(value);
    gSeeded = true;
}

void seedAll(uint64_t value) {
    seed(value);
    owRandomSeedAll(value);
}

}  // namespace DGRandom
