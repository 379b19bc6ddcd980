// The game's cipher operations.
//
// - AES256: whole-buffer AES-256-ECB with PKCS#7 padding (the player profile
//   file). The key is zero-padded or cut to 32 bytes.
// - decryptAssetBytes: in-place AES-256-CBC decryption (zero IV, PKCS#7) of
//   an encrypted picture or image. On success the plaintext overwrites the
//   start of the buffer and the bytes after it (at most 16) keep their old
//   content, so image decoders must accept up to 16 trailing bytes. On
//   failure the buffer is left exactly as it was.
// - md5::MD5: the 32 upper-case hex digits of a string's MD5 digest, the
//   prefix of every package texture key.
//
// The asset key (32 bytes) is a setting: $DG_ASSET_KEY at start-up when it
// holds exactly 32 bytes, else the built-in key, until setAssetKey() puts
// another one in place. Keys are never logged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using DGBytes = std::vector<uint8_t>;

namespace AES256 {
// Encrypts (decrypt false) or decrypts (decrypt true) the whole buffer.
// Answers the result, or nothing when the cipher fails (for instance a
// ciphertext whose length or padding is wrong).
std::optional<DGBytes> makeCryptedVersionWithKeyData(const uint8_t* data, size_t length, const void* keyData,
                                                     size_t keyLength, bool decrypt);
std::optional<DGBytes> encryptedWithKey(const DGBytes& data, const DGBytes& key);
std::optional<DGBytes> decryptedWithKey(const DGBytes& data, const DGBytes& key);
} // namespace AES256

namespace md5 {
// 32 upper-case hexadecimal digits of the MD5 digest of the string's bytes,
// digest byte 0 first.
std::string MD5(std::string_view text);
} // namespace md5

inline constexpr size_t kDGAssetKeyLength = 32;
using DGAssetKey = std::array<uint8_t, kDGAssetKeyLength>;

// AES-256-CBC decryption in place (see above). Answers 0 on success, -1 on
// failure (buffer unchanged). A length that is not a positive multiple of 16
// fails.
int decryptAssetBytes(void* buffer, size_t length, const uint8_t* key32);
// decryptAssetBytes with the asset key.
int decryptAssetBytesWithDefaultKey(void* buffer, size_t length);

// The inverse of decryptAssetBytes, for the package writer: the plaintext
// encrypted with AES-256-CBC, zero IV, PKCS#7 (always 1 to 16 bytes longer).
DGBytes encryptAssetBytes(const uint8_t* data, size_t length, const uint8_t* key32);

// The asset key in force (a copy).
DGAssetKey assetKey();
// Puts another asset key in place; it must be exactly 32 bytes, otherwise
// nothing changes and the answer is false.
bool setAssetKey(std::string_view key);
// Back to the built-in key.
void resetAssetKey();
