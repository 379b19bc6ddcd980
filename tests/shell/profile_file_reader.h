// Reads the player's profile file the way a stranger to the game's code
// would: AES-256-ECB straight through OpenSSL, then the binary property list
// through the tests' own reader, then the level records byte by byte.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DGCipher.h"
#include "bplist_reader.h"

namespace dgtest {

inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// AES-256-ECB with PKCS#7 under the asset key, independent of the game's cipher code.
inline std::vector<uint8_t> ecb(const std::vector<uint8_t>& in, bool encrypt) {
    const DGAssetKey key = assetKey();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::vector<uint8_t> out(in.size() + 32);
    int n = 0, tail = 0;
    bool ok = EVP_CipherInit_ex(ctx, EVP_aes_256_ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0) == 1 &&
              EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size())) == 1 &&
              EVP_CipherFinal_ex(ctx, out.data() + n, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return {};
    out.resize(static_cast<size_t>(n + tail));
    return out;
}

inline int32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

// The profile as its file holds it.
struct ProfileFile {
    bplist::Node root;         // the keyed archive
    bplist::Node data;         // the archived profile object
    std::vector<uint8_t> levels;  // "MCLevelsScore": 48 bytes per level

    int32_t integer(const std::string& key) const { return static_cast<int32_t>(data.at(key).i); }
    bool flag(const std::string& key) const { return data.at(key).b; }
    // A level's 32-bit field at `offset` (level from 1).
    int32_t level(int n, size_t offset) const { return le32(levels, static_cast<size_t>(n - 1) * 48 + offset); }
    bool locked(int n) const { return levels.at(static_cast<size_t>(n - 1) * 48 + 4) != 0; }
    bool zenLocked(int n) const { return levels.at(static_cast<size_t>(n - 1) * 48 + 32) != 0; }
    bool bossLocked(int n) const { return levels.at(static_cast<size_t>(n - 1) * 48 + 33) != 0; }
    int32_t bestScore(int n) const { return level(n, 0); }
    int32_t stageProgress(int n) const { return level(n, 8); }
    int32_t scoreProgress(int n) const { return level(n, 12); }
    int32_t remainingTime(int n) const { return level(n, 16); }
    int32_t remainingHints(int n) const { return level(n, 20); }
    int32_t stars(int n) const { return level(n, 28); }
    int32_t lastBossLayerIndex(int n) const { return level(n, 44); }
};

// Throws (std::runtime_error from the reader) when the file is not a profile.
inline ProfileFile readProfileFile(const std::string& path) {
    const std::vector<uint8_t> archive = ecb(readFile(path), false);
    ProfileFile f;
    f.root = bplist::parse(archive);
    const auto& objects = f.root.at("$objects").items;
    f.data = objects.at(f.root.at("$top").at("Data").uid);
    f.levels = f.data.at("MCLevelsScore").bytes;
    return f;
}

}  // namespace dgtest
