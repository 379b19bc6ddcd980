// Level packages: one file per picture pair, holding the encrypted base
// picture and the spot groups with their encrypted images and positions.
//
// File layout (little-endian, no alignment, no magic number):
//   uint16 headerValue1, uint16 headerValue2,
//   uint8 N, N name bytes, uint32 L, L encrypted picture bytes,
//   uint8 S groups, each:
//     uint8 difficulty, uint8 exclusiveWith, uint16 groupId, uint8 kind, uint8 K images, each:
//       uint8 M, M name bytes, uint32 D, D encrypted image bytes,
//       uint8 spareByte1, uint8 spareByte2, float32 x, y, spareFloat1, spareFloat2.
// Nothing follows the last group. Images are AES-256-CBC encrypted (zero IV,
// PKCS#7) with the asset key; the plaintexts are PNG or JPEG files.
//
// Texture keys are MD5(package path as the stage passed it) in 32 upper-case
// hex digits followed by the name, so names are limited to 31 (picture) and
// 34 (image) characters to fit the key fields below, must be printable 7-bit
// ASCII, and must not contain "-hd" (double-density lookups drop it).
//
// This header holds the in-memory records the stage consumes, a parser that
// checks every length against the file before anything is handed on, and the
// writer used by tools/levelpack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "DGCipher.h"

inline constexpr size_t kDGPictureKeyField = 64;
inline constexpr size_t kDGImageKeyField = 67;
inline constexpr size_t kDGKeyPrefixLength = 32;
inline constexpr size_t kDGMaxPictureNameLength = kDGPictureKeyField - 1 - kDGKeyPrefixLength;  // 31
inline constexpr size_t kDGMaxImageNameLength = kDGImageKeyField - 1 - kDGKeyPrefixLength;      // 34
// Every stage picture is this many pixels.
inline constexpr float kDGPictureWidth = 485;
inline constexpr float kDGPictureHeight = 655;

// ------------------------------------------------------------ stage records

// One image of a spot group.
struct dgSpotImageData {
    uint8_t nameLength = 0;
    char textureKey[kDGImageKeyField] = {};
    uint32_t dataLength = 0;
    // The encrypted bytes inside the loader's file buffer: valid only while
    // the loader runs, empty once the stage is called back.
    std::span<uint8_t> data;
    uint8_t spareByte1 = 0, spareByte2 = 0;
    float x = 0, y = 0;  // lower-left corner in picture pixels
    float spareFloat1 = 0, spareFloat2 = 0;
};

// One spot group.
struct dgStageData {
    uint8_t difficulty = 0;
    uint8_t exclusiveWith = 0;
    uint16_t groupId = 0;
    uint8_t kind = 0;
    uint8_t imageCount = 0;
    std::vector<dgSpotImageData> images;  // imageCount entries; the stage clears them when done
};

// One package in memory. The stage makes the record and owns it; the loader
// fills it. A record the loader could not fill (missing or invalid package)
// keeps `filled` false and every other field at its default, but for
// `alertShown`: set when the loader has told the player already (a file it
// could not read); an invalid package is the caller's to tell.
struct dgSpotLevelData {
    bool filled = false;
    bool alertShown = false;
    uint16_t headerValue1 = 0, headerValue2 = 0;
    uint8_t nameLength = 0;
    char textureKey[kDGPictureKeyField] = {};
    uint32_t imageLength = 0;
    std::span<uint8_t> imageData;  // as dgSpotImageData::data
    uint8_t groupCount = 0;
    std::vector<dgStageData> groups;  // groupCount entries
};

// ------------------------------------------------------------ parsed file

struct DGPackageImage {
    std::string name;
    // Parsed: the encrypted bytes inside the file buffer. Given to the
    // writer: the plain image file (PNG or JPEG).
    std::span<uint8_t> data;
    uint8_t spareByte1 = 0, spareByte2 = 0;
    float x = 0, y = 0;
    float spareFloat1 = 0, spareFloat2 = 0;
};

struct DGPackageGroup {
    uint8_t difficulty = 0;
    uint8_t exclusiveWith = 0;
    uint16_t groupId = 0;
    uint8_t kind = 0;
    std::vector<DGPackageImage> images;
};

struct DGPackage {
    uint16_t headerValue1 = 0, headerValue2 = 0;
    DGPackageImage picture;  // only name and data are used
    std::vector<DGPackageGroup> groups;
};

// Where and why a package is not valid.
struct DGPackageError {
    size_t offset = 0;
    std::string reason;
    std::string describe(const std::string& file) const;  // "<file>: <reason> at offset <n>"
};

// The bytes of a whole file (within owReadWholeFile's size limit); false
// when it cannot be read.
bool dgReadFileBytes(const std::string& path, DGBytes& out);

// Why a name cannot be a texture-key name ("" when it can). The name is
// quoted as dgPrintableExcerpt gives it.
std::string dgPackageNameProblem(std::string_view name, size_t maxLength);

// Bytes from a file as a log may show them: at most `limit` of them, quoted,
// each byte that is not printable 7-bit ASCII (and the quote and backslash)
// escaped as \xNN, \" or \\, and "... (<n> bytes)" after a cut.
std::string dgPrintableExcerpt(std::string_view bytes, size_t limit = 40);

// Reads a whole package. `bytes` must stay alive (and is where the image
// spans point). False, with `error` set, when anything is out of bounds, a
// name breaks the rules above, or bytes follow the last group.
bool dgParsePackage(std::span<uint8_t> bytes, DGPackage& out, DGPackageError* error = nullptr);

// The texture key of a name in a package: MD5 of the path + the name.
std::string dgTextureKey(std::string_view packagePath, std::string_view name);

// Fills `record` from a parsed package of `packagePath` (keys, fields, data
// spans). The record's spans point into the parsed buffer.
void dgFillRecord(const DGPackage& package, const std::string& packagePath, dgSpotLevelData& record);

// Encrypts every image of `package` (plaintexts in the `data` spans) with
// `key` and lays the package out. False with `error` set when a name or a
// count breaks the format's limits.
bool dgWritePackage(const DGPackage& package, const DGAssetKey& key, DGBytes& out, std::string* error = nullptr);
// The same, written to a file through a temporary file and a rename.
bool dgWritePackageFile(const DGPackage& package, const DGAssetKey& key, const std::string& path,
                        std::string* error = nullptr);
