// Encoders for test fixtures: base64 text and zlib or gzip streams, the
// forms in which engine files embed compressed data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace owtest {

// Standard alphabet with "=" padding; `lineEvery` > 0 breaks the text into
// lines of that many characters, as editors write them.
std::string base64(const std::vector<uint8_t>& in, std::size_t lineEvery = 0);
// windowBits 15: zlib; 31: gzip.
std::vector<uint8_t> deflate(const std::vector<uint8_t>& in, int windowBits);

}  // namespace owtest
