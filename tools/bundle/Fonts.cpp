/*
 * Turns a bitmap-font manifest entry into files. It checks the name, font path, size, rim, colours
 * and characters, then runs the font maker once at scale 1 and, unless hd=0, again at the
 * hdScaleOf scale under a "-hd" name. Each pass yields .fnt text and an RGBA page. With rimover=1
 * the text's metrics are shifted by keepPlainMetrics, and the page becomes PNG bytes in memory
 * through libpng's write callbacks. The scale-1 .fnt is the entry's own bytes; "-hd" .fnt files
 * and every page go to Made::extra, and each page also to the contact pictures.
 */
#include "Fonts.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "Drawing.h"
#include "OWBMFontMaker.h"

namespace fs = std::filesystem;

namespace dgb {

namespace {

// libpng hands each piece of encoded output here, and it is appended to the Bytes that encodeRGBA
// registered as the io pointer. The flush callback has nothing to do because all output stays in
// memory.
void pngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void pngFlush(png_structp) {}

// Accepts exactly six hex digits as RRGGBB with full alpha: "FF8000" gives v = 0xFF8000 and the
// colour (255, 128, 0, 255). Checking every character first keeps strtoul from accepting a sign, a
// "0x" prefix or leading spaces.
bool parseColour(const std::string& s, owColor4B& c) {
    if (s.size() != 6) return false;
    for (char ch : s)
        if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
    unsigned long v = std::strtoul(s.c_str(), nullptr, 16);
    c = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 255};
    return true;
}

// A font whose rim lies over the room round its glyphs: its lines, baseline,
// offsets and advances are those of the same font without a rim, so a label
// of it laid on the point of a label of the plain font covers that label's
// glyphs exactly, its rim spilling `rim` pixels round them. The rimmed
// glyph's picture starts `rim` pixels up and left of the plain one's.
std::string keepPlainMetrics(const std::string& fnt, int rim) {
    std::istringstream in(fnt);
    std::string line, out;
    while (std::getline(in, line)) {
        int a = 0, b = 0;
        unsigned id = 0, x = 0, y = 0, w = 0, h = 0;
        int xo = 0, yo = 0, adv = 0;
        char rest[256] = {0};
        // The line height loses twice the rim and the baseline loses one rim, so rim 2 turns
        // lineHeight=40 base=32 into 36 and 30. The rest of the line is copied as it stands.
        if (std::sscanf(line.c_str(), "common lineHeight=%d base=%d %255[^\n]", &a, &b, rest) == 3) {
            line = "common lineHeight=" + std::to_string(a - 2 * rim) + " base=" + std::to_string(b - rim) + " " + rest;
        } else if (std::sscanf(line.c_str(),
                               "char id=%u x=%u y=%u width=%u height=%u xoffset=%d yoffset=%d xadvance=%d %255[^\n]",
                               &id, &x, &y, &w, &h, &xo, &yo, &adv, rest) == 9) {
            // Each glyph's offsets move up and left by the rim, and its advance shrinks by twice
            // the rim: with rim 2, xoffset=1 yoffset=3 xadvance=20 becomes -1, 1 and 16. The x
            // offset moves only when the width is non-zero, and the y offset only when the height
            // is.
            char buf[512];
            // A blank (the space) has no picture: only its advance changes.
            std::snprintf(buf, sizeof buf,
                          "char id=%u x=%u y=%u width=%u height=%u xoffset=%d yoffset=%d xadvance=%d %s", id, x, y, w, h,
                          w ? xo - rim : xo, h ? yo - rim : yo, adv - 2 * rim, rest);
            line = buf;
        }
        // Lines that match neither pattern pass through unchanged, and every line comes out ending
        // in a newline.
        out += line + "\n";
    }
    return out;
}

}  // namespace

Bytes encodeRGBA(const uint8_t* rgba, uint32_t width, uint32_t height) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return {};
    png_infop info = png_create_info_struct(png);
    // On any libpng error, control jumps back here. Both structs are freed, and the empty result
    // tells the caller that the page could not be encoded.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return {};
    }
    // Output goes into the local out through pngWrite, so no file is touched.
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    // Rows are width * 4 bytes apart. y is widened to size_t before the multiply so that large
    // pages don't overflow 32-bit arithmetic.
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(rgba + static_cast<std::size_t>(y) * width * 4));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool makeBitmapFont(const Entry& e, const GenOptions& o, Made& out, std::string* error) {
    const std::string ext = ".fnt";
    // The name must be longer than ".fnt" and end in it; "score.fnt" gives the base "score" for
    // the page and "-hd" names.
    if (e.name.size() <= ext.size() || e.name.compare(e.name.size() - ext.size(), ext.size(), ext) != 0)
        return fail(error, "a bitmap font's name ends in .fnt");
    std::string base = e.name.substr(0, e.name.size() - ext.size());
    std::string font = e.arg("font");
    if (font.empty()) return fail(error, "bmfont needs font=");
    std::string fontPath;
    // Absolute paths are allowed only under /usr/share/fonts/ and without a "/../" step. Relative
    // ones must pass isSafeBundlePath and are read from the repository root.
    if (font.front() == '/') {
        if (font.rfind("/usr/share/fonts/", 0) != 0 || font.find("/../") != std::string::npos)
            return fail(error, "fonts come from the repository or /usr/share/fonts: " + font);
        fontPath = font;
    } else {
        if (!isSafeBundlePath(font)) return fail(error, "bad font path " + font);
        fontPath = (fs::path(o.sourceRoot) / font).string();
    }
    double size = e.num("size", 0);
    // num falls back to 0 when the key is absent or is not a whole number, so a missing size fails
    // this range check. NaN fails it too, because every comparison with NaN is false.
    if (!(size >= 4 && size <= 200)) return fail(error, "size out of 4..200");
    double rim = e.num("rim", 0);
    if (!(rim >= 0 && rim <= 20)) return fail(error, "rim out of 0..20");
    OWBMFontMakerOptions opt;
    opt.fontPath = fontPath;
    if (!parseColour(e.arg("fill", "FFFFFF"), opt.fillColor)) return fail(error, "bad fill colour");
    if (!parseColour(e.arg("rimcolour", "000000"), opt.outlineColor)) return fail(error, "bad rim colour");
    std::string chars = e.arg("chars", "0123456789");
    if (!owDecodeUTF8(chars, opt.characters)) return fail(error, "chars are not UTF-8");
    // rimover=1: the rim spills over the glyphs' room (keepPlainMetrics).
    const bool rimOver = e.arg("rimover") == "1";
    if (rimOver && !(rim > 0)) return fail(error, "rimover needs a rim");
    // Any value but hd=0 makes the second, scaled pass.
    bool hd = e.arg("hd", "1") != "0";
    int hdScale = hdScaleOf(e, error);
    // hdScaleOf answers 0 on failure.
    if (!hdScale) return false;
    for (int pass = 1; pass <= (hd ? 2 : 1); ++pass) {
        int scale = pass == 1 ? 1 : hdScale;
        std::string name = pass == 1 ? base : base + "-hd";
        opt.pixelSize = static_cast<float>(size * scale);
        // The rim scales with the pass and is rounded: rim=1.5 at scale 2 gives an outline of 3
        // pixels.
        opt.outlineWidth = static_cast<int32_t>(std::lround(rim * scale));
        // The page is named by its file name only, so a font named "ui/score.fnt" refers to
        // "score.png", which is written beside it as "ui/score.png".
        opt.pageFileName = fs::path(name + ".png").filename().string();
        std::string fnt, err;
        OWBMFontPage page;
        std::u32string missing;
        if (!owMakeBitmapFont(opt, fnt, page, err, &missing)) return fail(error, err);
        // Any character the font cannot draw fails the whole entry.
        if (!missing.empty()) return fail(error, "the font lacks " + std::to_string(missing.size()) + " of the characters");
        // The shift uses this pass's rounded outline width, so the "-hd" metrics move by the
        // scaled rim.
        if (rimOver) fnt = keepPlainMetrics(fnt, opt.outlineWidth);
        Bytes png = encodeRGBA(page.rgba.data(), page.width, page.height);
        if (png.empty()) return fail(error, "cannot encode the page");
        // The scale-1 .fnt is the entry's own file, because the generator writes out.bytes under
        // the entry's name.
        if (pass == 1) {
            out.bytes.assign(fnt.begin(), fnt.end());
        } else {
            out.extra.emplace_back(name + ".fnt", Bytes(fnt.begin(), fnt.end()));
        }
        out.extra.emplace_back(name + ".png", png);
        out.page = "bitmap-fonts";
        out.pictures.push_back({fs::path(name).filename().string(), png});
    }
    return true;
}

}  // namespace dgb
