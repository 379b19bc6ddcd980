// The cipher operations: whole-buffer ECB, in-place CBC asset decryption,
// the MD5 key prefix and the asset-key setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>
#include <string>

#include "DGCipher.h"

namespace {

// Reads the string two characters at a time as one hex byte, so a trailing odd digit is dropped;
// std::stoi throws on a pair that is not hex.
DGBytes hexBytes(const std::string& hex) {
    DGBytes b;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return b;
}

// Fills n bytes with start + 7·i, wrapping modulo 256; for example, start 3 gives 3, 10, 17, and
// so on.
DGBytes sequence(size_t n, uint8_t start = 0) {
    DGBytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(start + i * 7);
    return b;
}

// AES-256 known answer: key 00..1f, one block 00112233..ff.
const DGBytes kKatKey = hexBytes("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
const DGBytes kKatPlain = hexBytes("00112233445566778899aabbccddeeff");
// The expected first ciphertext block for kKatPlain under kKatKey; the tests compare only the
// first 16 bytes of an output with it.
const DGBytes kKatCipher = hexBytes("8ea2b7ca516745bfeafc49904b496089");

} // namespace

TEST(CipherECB, KnownAnswerFirstBlockAndFullPaddingBlock) {
    auto enc = AES256::encryptedWithKey(kKatPlain, kKatKey);
    ASSERT_TRUE(enc);
    ASSERT_EQ(enc->size(), 32u); // a whole block of padding follows a full block
    // Each ECB block is encrypted on its own, so the padding block that follows cannot change the
    // first 16 bytes.
    EXPECT_EQ(DGBytes(enc->begin(), enc->begin() + 16), kKatCipher);
    auto dec = AES256::decryptedWithKey(*enc, kKatKey);
    ASSERT_TRUE(dec);
    EXPECT_EQ(*dec, kKatPlain);
}

TEST(CipherECB, RoundTripsEveryLengthClass) {
    const DGBytes key(32, 0x41);
    for (size_t n : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 1000u}) {
        SCOPED_TRACE(n);
        DGBytes plain = sequence(n, 3);
        auto enc = AES256::encryptedWithKey(plain, key);
        ASSERT_TRUE(enc);
        // Padding always adds 1 to 16 bytes: n=0 gives 16, n=16 gives 32, n=17 gives 32, and
        // n=1000 gives 63·16 = 1008.
        EXPECT_EQ(enc->size(), (n / 16 + 1) * 16);
        auto dec = AES256::decryptedWithKey(*enc, key);
        ASSERT_TRUE(dec);
        EXPECT_EQ(*dec, plain);
    }
}

TEST(CipherECB, KeyIsZeroPaddedOrCutTo32Bytes) {
    const DGBytes plain = sequence(40);
    DGBytes shortKey = {'a', 'b', 'c'};
    DGBytes padded(32, 0);
    padded[0] = 'a', padded[1] = 'b', padded[2] = 'c';
    // Equal results show that a three-byte key behaves like the same bytes followed by 29 zeros.
    EXPECT_EQ(AES256::encryptedWithKey(plain, shortKey), AES256::encryptedWithKey(plain, padded));

    DGBytes longKey = sequence(48, 9);
    DGBytes cut(longKey.begin(), longKey.begin() + 32);
    // Equal results show that only the first 32 bytes of a 48-byte key take part.
    EXPECT_EQ(AES256::encryptedWithKey(plain, longKey), AES256::encryptedWithKey(plain, cut));
}

TEST(CipherECB, BadCiphertextAnswersNothing) {
    const DGBytes key(32, 7);
    auto enc = AES256::encryptedWithKey(sequence(20), key);
    ASSERT_TRUE(enc);
    DGBytes truncated(enc->begin(), enc->end() - 1);
    // A length that is not a multiple of 16 and an empty input both give an empty result, not a
    // partial plaintext.
    EXPECT_FALSE(AES256::decryptedWithKey(truncated, key));
    EXPECT_FALSE(AES256::decryptedWithKey(DGBytes{}, key));
    // A last block that decrypts to a pad byte of 0 is not valid PKCS#7.
    DGBytes zeroLast(16, 0);
    auto encZero = AES256::makeCryptedVersionWithKeyData(zeroLast.data(), 16, key.data(), 32, false);
    ASSERT_TRUE(encZero);
    DGBytes firstBlockOnly(encZero->begin(), encZero->begin() + 16); // plaintext 16 zero bytes, no padding
    // With no padding block, the lone block decrypts to a last byte of 0, which the padding check
    // refuses.
    EXPECT_FALSE(AES256::decryptedWithKey(firstBlockOnly, key));
}

TEST(CipherCBC, ZeroIVFirstBlockIsTheKnownAnswer) {
    // With a zero IV, the first CBC block is AES of the plaintext XOR zero, so it equals the ECB
    // known answer.
    DGBytes enc = encryptAssetBytes(kKatPlain.data(), kKatPlain.size(), kKatKey.data());
    ASSERT_EQ(enc.size(), 32u);
    EXPECT_EQ(DGBytes(enc.begin(), enc.begin() + 16), kKatCipher);
}

TEST(CipherCBC, DecryptsInPlaceAndKeepsTheTail) {
    for (size_t n : {1u, 15u, 16u, 17u, 100u, 4096u}) {
        SCOPED_TRACE(n);
        DGBytes plain = sequence(n, 11);
        DGBytes buf = encryptAssetBytes(plain.data(), plain.size(), kKatKey.data());
        ASSERT_EQ(buf.size(), (n / 16 + 1) * 16);
        DGBytes before = buf;
        // 0 means success; the decrypted plaintext is written over the start of the same buffer.
        ASSERT_EQ(decryptAssetBytes(buf.data(), buf.size(), kKatKey.data()), 0);
        EXPECT_EQ(DGBytes(buf.begin(), buf.begin() + n), plain);
        // The buffer keeps its length; the bytes after the plaintext are the old ones.
        EXPECT_EQ(DGBytes(buf.begin() + n, buf.end()), DGBytes(before.begin() + n, before.end()));
    }
}

TEST(CipherCBC, FailuresAnswerMinusOneAndLeaveTheBufferAsItWas) {
    const DGBytes plain = sequence(37, 5);
    const DGBytes good = encryptAssetBytes(plain.data(), plain.size(), kKatKey.data());
    // 37 bytes round up to three blocks.
    ASSERT_EQ(good.size(), 48u);

    // Wrong padding: re-encrypt a last block whose final byte is 0 (never valid).
    DGBytes raw(48, 0x33);
    raw[47] = 0x00;
    DGBytes encRaw = encryptAssetBytes(raw.data(), raw.size(), kKatKey.data()); // 64 bytes: 48 + a padding block
    // A CBC block depends only on the blocks before it, so these 48 bytes decrypt to raw itself,
    // whose last byte is 0.
    DGBytes badPad(encRaw.begin(), encRaw.begin() + 48);                        // drop the padding block

    DGBytes wrongKey(32, 0x5A);
    struct Case {
        const char* name;
        DGBytes buffer;
        size_t length;
        const uint8_t* key;
    } cases[] = {
        {"wrong padding", badPad, badPad.size(), kKatKey.data()},
        {"pad byte larger than a block", [] {
             DGBytes r(32, 0x44);
             r[31] = 17;
             DGBytes e = encryptAssetBytes(r.data(), r.size(), kKatKey.data());
             // The first 32 bytes decrypt to r alone, whose last byte claims 17 bytes of padding,
             // more than one block.
             return DGBytes(e.begin(), e.begin() + 32);
         }(), 32, kKatKey.data()},
        {"not a whole block", good, good.size() - 1, kKatKey.data()},
        {"empty", good, 0, kKatKey.data()},
        {"wrong key", good, good.size(), wrongKey.data()},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        DGBytes before = c.buffer;
        EXPECT_EQ(decryptAssetBytes(c.buffer.data(), c.length, c.key), -1);
        // Every failure must leave the buffer exactly as it was, so nothing may be written in
        // place before the padding is found valid.
        EXPECT_EQ(c.buffer, before);
    }
}

TEST(CipherMD5, DigestsAsUpperCaseHex) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    // md5::MD5 answers 32 upper-case hex characters; the input is streamed in the failure message.
    for (auto& c : cases) EXPECT_EQ(md5::MD5(c.in), c.out) << c.in;
}

TEST(CipherAssetKey, SettingReplacesTheDefaultAndRefusesOtherLengths) {
    // The test begins from the built-in key, so no key set by an earlier test remains in force.
    resetAssetKey();
    const DGAssetKey builtIn = assetKey();
    const DGBytes plain = sequence(50);
    DGBytes withBuiltIn = encryptAssetBytes(plain.data(), plain.size(), builtIn.data());

    EXPECT_FALSE(setAssetKey("too short"));
    EXPECT_FALSE(setAssetKey(std::string(33, 'x')));
    // The refused lengths (9 and 33) leave the key as it was; only 32 bytes are taken.
    EXPECT_EQ(assetKey(), builtIn);

    DGBytes buf = withBuiltIn;
    ASSERT_EQ(decryptAssetBytesWithDefaultKey(buf.data(), buf.size()), 0);
    EXPECT_EQ(DGBytes(buf.begin(), buf.begin() + 50), plain);

    const std::string other(32, 'Q');
    ASSERT_TRUE(setAssetKey(other));
    buf = withBuiltIn;
    // Once another key is set, the default-key path no longer opens data made with the built-in
    // key.
    EXPECT_EQ(decryptAssetBytesWithDefaultKey(buf.data(), buf.size()), -1);
    DGBytes withOther = encryptAssetBytes(plain.data(), plain.size(), reinterpret_cast<const uint8_t*>(other.data()));
    ASSERT_EQ(decryptAssetBytesWithDefaultKey(withOther.data(), withOther.size()), 0);
    resetAssetKey();
    EXPECT_EQ(assetKey(), builtIn);
}

// Loader threads read the asset key while the main thread may change it:
// every decryption sees one whole key, never a mix of two.
TEST(CipherAssetKey, ReadersOnOtherThreadsSeeWholeKeys) {
    resetAssetKey();
    const std::string keyA(32, 'A'), keyB(32, 'B');
    const DGBytes plain = sequence(64, 1);
    const DGBytes encA = encryptAssetBytes(plain.data(), plain.size(), reinterpret_cast<const uint8_t*>(keyA.data()));
    const DGBytes encB = encryptAssetBytes(plain.data(), plain.size(), reinterpret_cast<const uint8_t*>(keyB.data()));
    ASSERT_TRUE(setAssetKey(keyA));
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0}, decrypted{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                DGAssetKey k = assetKey();
                // Both keys repeat a single byte 32 times, so a non-zero key whose bytes are not
                // all equal to its first byte must mix the two.
                if (k != DGAssetKey{} && std::count(k.begin(), k.end(), k[0]) != 32) ++mixed;
                DGBytes a = encA, b = encB;
                // Exactly one of the two decrypts, whichever key was in force.
                int ra = decryptAssetBytesWithDefaultKey(a.data(), a.size());
                int rb = decryptAssetBytesWithDefaultKey(b.data(), b.size());
                // Counts the passes in which at least one of the two buffers opened under
                // whichever key was read.
                if (ra == 0 || rb == 0) ++decrypted;
            }
        });
    // The loop sets the key at least 2000 times, alternating B then A, and goes on until readers
    // report 400 decryptions, capped at ten million sets so it cannot spin forever.
    for (int i = 0; i < 2000 || (decrypted.load() < 400 && i < 10000000); ++i) ASSERT_TRUE(setAssetKey(i % 2 ? keyA : keyB));
    stop = true;
    // The flag is raised before the join, so each reader ends after its current pass.
    for (auto& r : readers) r.join();
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_GT(decrypted.load(), 0);
    // Puts the built-in key back for the tests that follow.
    resetAssetKey();
}
