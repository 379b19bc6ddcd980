// Pictures for the seeds of the engine's fuzz targets, made by the test
// fixtures' writers: a gradient of RGBA pixels, and the PNG or JPEG bytes of
// one (written through a scratch file beside the seeds).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ow_fuzz_seeds.h"
#include "ow_test_images.h"

inline std::vector<uint8_t> owFuzzGradient(int width, int height) {
    std::vector<uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        const std::size_t p = i / 4;
        rgba[i] = static_cast<uint8_t>(p * 37), rgba[i + 1] = static_cast<uint8_t>(p * 11);
        rgba[i + 2] = static_cast<uint8_t>(255 - p), rgba[i + 3] = static_cast<uint8_t>(p % 3 ? 255 : 128);
    }
    return rgba;
}

// The file's bytes; empty when no seed folder was asked for or it cannot be written.
inline std::vector<uint8_t> owFuzzPictureBytes(int width, int height, bool jpeg, bool alpha = true) {
    const char* dir = owFuzzSeedDir();
    if (!dir) return {};
    const std::string path = std::string(dir) + "/.picture.tmp";
    const std::vector<uint8_t> rgba = owFuzzGradient(width, height);
    const bool ok = jpeg ? owtest::writeJPEG(path, width, height, rgba, 80) : owtest::writePNG(path, width, height, rgba, alpha);
    const std::string text = ok ? owtest::readText(path) : std::string();
    std::remove(path.c_str());
    return std::vector<uint8_t>(text.begin(), text.end());
}
