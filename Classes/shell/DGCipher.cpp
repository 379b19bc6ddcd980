/*
 * Wraps OpenSSL's EVP interface for AES-256 and MD5 and holds the asset key for the whole process.
 * runCipher makes one padded pass of a given cipher. The AES256 functions use it in ECB mode with
 * the caller's key cut or zero-filled to 32 bytes. The asset functions use CBC mode with a zero
 * IV. The asset key lives behind gKeyMutex: assetKey hands out a copy, setAssetKey and
 * resetAssetKey replace it, and decryptAssetBytesWithDefaultKey wipes its copy after use.
 */
#include "DGCipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// The key the program ships with. Change it with setAssetKey().
constexpr char kBuiltInAssetKey[] = "Dg7pleGr0ve-Spot#Pictures-2026-K";
// The key must hold exactly kDGAssetKeyLength bytes, not counting the terminator.
static_assert(sizeof kBuiltInAssetKey - 1 == kDGAssetKeyLength);

std::mutex gKeyMutex;
// The setting starts as $DG_ASSET_KEY when that holds exactly 32 bytes, else
// as the built-in key.
DGAssetKey gAssetKey = [] {
    DGAssetKey k{};
    const char* env = std::getenv("DG_ASSET_KEY");
    // An environment value of any other length falls back to the built-in key without notice.
    const char* src = env && std::strlen(env) == kDGAssetKeyLength ? env : kBuiltInAssetKey;
    std::memcpy(k.data(), src, kDGAssetKeyLength);
    return k;
}();

struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

// One whole-buffer pass of an AES-256 cipher with PKCS#7 padding into out
// (which has room for length + 16 bytes). Answers the produced length or -1.
long runCipher(const EVP_CIPHER* cipher, bool decrypt, const uint8_t* key32, const uint8_t* iv,
               const uint8_t* in, size_t length, uint8_t* out) {
    // Keeps length + 16 within int, because EVP_CipherUpdate takes int lengths and padding can add
    // one block.
    if (length > static_cast<size_t>(INT_MAX) - 16) return -1;
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return -1;
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key32, iv, decrypt ? 0 : 1) != 1) return -1;
    // With padding on, encryption rounds up to the next 16-byte multiple: 20 bytes give 32 and 16
    // bytes give 32. Decryption fails on bad final padding.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 1);
    int n1 = 0, n2 = 0;
    // Empty input skips the update step; on encryption the final step still emits one whole
    // padding block.
    if (length > 0 && EVP_CipherUpdate(ctx.get(), out, &n1, in, static_cast<int>(length)) != 1) return -1;
    if (EVP_CipherFinal_ex(ctx.get(), out + n1, &n2) != 1) return -1;
    return static_cast<long>(n1) + n2;
}

} // namespace

namespace AES256 {

std::optional<DGBytes> makeCryptedVersionWithKeyData(const uint8_t* data, size_t length, const void* keyData,
                                                     size_t keyLength, bool decrypt) {
    uint8_t key[kDGAssetKeyLength] = {};
    // Shorter keys are filled out with zero bytes; longer ones are cut to their first 32 bytes.
    if (keyData) std::memcpy(key, keyData, keyLength < sizeof key ? keyLength : sizeof key);
    if (length > static_cast<size_t>(INT_MAX) - 16) return std::nullopt;
    DGBytes out(length + 16);
    // A null data pointer becomes a one-byte placeholder with length 0, so OpenSSL never receives
    // a null input.
    static const uint8_t empty = 0;
    long n = runCipher(EVP_aes_256_ecb(), decrypt, key, nullptr, data ? data : &empty, data ? length : 0, out.data());
    // The key copy is wiped on both outcomes, and a failed output buffer is wiped as well.
    OPENSSL_cleanse(key, sizeof key);
    if (n < 0) {
        OPENSSL_cleanse(out.data(), out.size());
        return std::nullopt;
    }
    out.resize(static_cast<size_t>(n));
    return out;
}

std::optional<DGBytes> encryptedWithKey(const DGBytes& data, const DGBytes& key) {
    return makeCryptedVersionWithKeyData(data.data(), data.size(), key.data(), key.size(), false);
}

std::optional<DGBytes> decryptedWithKey(const DGBytes& data, const DGBytes& key) {
    return makeCryptedVersionWithKeyData(data.data(), data.size(), key.data(), key.size(), true);
}

} // namespace AES256

namespace md5 {

std::string MD5(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // Any failure, or a digest that is not 16 bytes, answers an empty string.
    if (EVP_Digest(text.data(), text.size(), digest, &n, EVP_md5(), nullptr) != 1 || n != 16) return {};
    static const char hex[] = "0123456789ABCDEF";
    std::string s(32, '0');
    for (unsigned i = 0; i < 16; ++i) {
        // High nibble first, uppercase: byte 0x3A becomes "3A", so 16 bytes give 32 characters.
        s[2 * i] = hex[digest[i] >> 4];
        s[2 * i + 1] = hex[digest[i] & 15];
    }
    return s;
}

} // namespace md5

int decryptAssetBytes(void* buffer, size_t length, const uint8_t* key32) {
    // Decrypts in place. The input must be whole 16-byte blocks; the answer is 0 on success and -1
    // otherwise.
    if (!buffer || !key32 || length == 0 || length % 16 != 0) return -1;
    if (length > static_cast<size_t>(INT_MAX) - 16) return -1;
    static const uint8_t zeroIV[16] = {};
    // A separate buffer with a block of room for the final step; the caller's buffer is written
    // only on success.
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[length + 16]);
    if (!scratch) return -1;
    long n = runCipher(EVP_aes_256_cbc(), true, key32, zeroIV, static_cast<const uint8_t*>(buffer), length,
                       scratch.get());
    if (n >= 0) std::memcpy(buffer, scratch.get(), static_cast<size_t>(n));
    // The scratch copy is wiped whether or not decryption succeeded.
    OPENSSL_cleanse(scratch.get(), length + 16);
    return n < 0 ? -1 : 0;
}

int decryptAssetBytesWithDefaultKey(void* buffer, size_t length) {
    DGAssetKey key = assetKey();
    int r = decryptAssetBytes(buffer, length, key.data());
    OPENSSL_cleanse(key.data(), key.size());
    return r;
}

DGBytes encryptAssetBytes(const uint8_t* data, size_t length, const uint8_t* key32) {
    static const uint8_t zeroIV[16] = {};
    static const uint8_t empty = 0;
    // An empty result always means failure, because even empty input encrypts to one 16-byte
    // padding block.
    if (length > static_cast<size_t>(INT_MAX) - 16) return {};
    DGBytes out(length + 16);
    long n = runCipher(EVP_aes_256_cbc(), false, key32, zeroIV, data ? data : &empty, data ? length : 0, out.data());
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
}

// Answers a copy taken under the lock, so callers never touch the shared key directly.
DGAssetKey assetKey() {
    std::lock_guard<std::mutex> lock(gKeyMutex);
    return gAssetKey;
}

bool setAssetKey(std::string_view key) {
    // Any length other than 32 bytes leaves the current key unchanged.
    if (key.size() != kDGAssetKeyLength) return false;
    std::lock_guard<std::mutex> lock(gKeyMutex);
    std::memcpy(gAssetKey.data(), key.data(), kDGAssetKeyLength);
    return true;
}

// Goes back to the built-in key, even when the key started from $DG_ASSET_KEY.
void resetAssetKey() {
    std::lock_guard<std::mutex> lock(gKeyMutex);
    std::memcpy(gAssetKey.data(), kBuiltInAssetKey, kDGAssetKeyLength);
}
