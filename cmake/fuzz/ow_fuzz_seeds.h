// Seeds for a fuzz target's corpus, written by our own code: run a target
// with DG_FUZZ_SEED_DIR=dir and it writes its seeds there before it starts
// (give the same folder as its corpus: scripts/fuzz-run does).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

// The folder to write seeds into; nullptr when none was asked for.
inline const char* owFuzzSeedDir() { return std::getenv("DG_FUZZ_SEED_DIR"); }

inline void owFuzzWriteSeed(const std::string& name, const void* bytes, std::size_t length) {
    const char* dir = owFuzzSeedDir();
    if (!dir) return;
    if (FILE* f = std::fopen((std::string(dir) + "/" + name).c_str(), "wb")) {
        std::fwrite(bytes, 1, length, f);
        std::fclose(f);
    }
}

template <class Bytes>
void owFuzzWriteSeed(const std::string& name, const Bytes& bytes) {
    owFuzzWriteSeed(name, bytes.data(), bytes.size());
}

// Writes each text as a seed of its own, named <prefix>-<index>.
inline void owFuzzWriteTextSeeds(const std::string& prefix, std::initializer_list<std::string_view> texts) {
    int i = 0;
    for (std::string_view text : texts) owFuzzWriteSeed(prefix + "-" + std::to_string(i++), text);
}
