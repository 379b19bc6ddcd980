// Writes small picture files for tests: every image fixture is made here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace owtest {

// A scratch folder for this test program ($OW_TEST_TMP/<name>, made fresh).
std::string scratchDir(const std::string& name);

// RGBA pixels, rows from the top. With `alpha` false the file is RGB.
bool writePNG(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, bool alpha = true);
// A width x height PNG of one colour.
bool writeSolidPNG(const std::string& path, int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
bool writeJPEG(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, int quality = 95);
bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// A whole file as text; empty when it cannot be read.
std::string readText(const std::string& path);

}  // namespace owtest
