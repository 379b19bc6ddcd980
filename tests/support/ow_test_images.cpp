/*
 * Makes image fixtures and scratch folders for tests: PNG through libpng, JPEG through TurboJPEG,
 * and raw bytes. Each writer answers false on failure instead of throwing, and readText answers an
 * empty string for a file it cannot read. Pixel input is always RGBA with rows from the top.
 */
#include "ow_test_images.h"

#include <png.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace owtest {

// The base is $OW_TEST_TMP, or /tmp when it is unset.
std::string scratchDir(const std::string& name) {
    const char* base = std::getenv("OW_TEST_TMP");
    std::filesystem::path dir = std::filesystem::path(base ? base : "/tmp") / name;
    std::error_code ec;
    // Errors go to ec and are ignored, so the answered path may not exist.
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    return dir.string();
}

bool writePNG(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, bool alpha) {
    // Too few pixel bytes answers false before any file is made.
    if (rgba.size() < static_cast<std::size_t>(width) * height * 4) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp; the structs are then destroyed and the
    // file closed.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<std::size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = rgba.data() + static_cast<std::size_t>(y) * width * 4;
        // RGBA rows go straight from the input; for RGB, channels 0 to 2 are copied, so pixel
        // (10,20,30,40) becomes (10,20,30).
        if (alpha) {
            png_write_row(png, const_cast<png_bytep>(src));
        } else {
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) row[x * 3 + c] = src[x * 4 + c];
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // A failed flush on close also answers false.
    return std::fclose(f) == 0;
}

bool writeSolidPNG(const std::string& path, int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // One RGBA quad per pixel, so 2 x 1 gives the 8 bytes r,g,b,a,r,g,b,a.
    std::vector<uint8_t> px(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        px[i] = r;
        px[i + 1] = g;
        px[i + 2] = b;
        px[i + 3] = a;
    }
    return writePNG(path, width, height, px, true);
}

bool writeJPEG(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, int quality) {
    tjhandle h = tjInitCompress();
    if (!h) return false;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // A pitch of 0 means packed rows of width*4 bytes; 4:4:4 sampling keeps full colour
    // resolution.
    int rc = tjCompress2(h, rgba.data(), width, 0, height, TJPF_RGBA, &out, &size, TJSAMP_444, quality, 0);
    bool ok = rc == 0 && out;
    if (ok) ok = writeBytes(path, std::vector<uint8_t>(out, out + size));
    // The buffer TurboJPEG allocated is freed whether or not the write succeeded.
    tjFree(out);
    tjDestroy(h);
    return ok;
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // Both the full write and the close must succeed.
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Read in binary mode, so bytes come back unchanged.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace owtest
