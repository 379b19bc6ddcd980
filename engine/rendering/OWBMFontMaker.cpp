/*
 * Builds bitmap-font assets with FreeType and libpng. owMakeBitmapFont checks the options, dedupes
 * the characters, and renders each glyph (its fill plus an optional stroked outline) into
 * straight-alpha RGBA. It then packs the glyphs on shelves into a power-of-two page and writes a
 * text description made of info, common, page, chars and kerning lines. owMakeCharacterMap draws
 * one character per fixed-size tile in a single row. The two writers save through a temporary file
 * that is renamed into place, and owDecodeUTF8 turns UTF-8 text into code points.
 */
#include "OWBMFontMaker.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// One FreeType library and face per call, so makers on different threads
// never share FreeType state.
struct FTFace {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    // The face is released before the library that created it.
    ~FTFace() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
    bool open(const std::string& path, float pixelSize, std::string& error) {
        // Handles are reset after a failure so the destructor never frees one that was not
        // created.
        if (FT_Init_FreeType(&lib) != 0) {
            lib = nullptr;
            error = "cannot start FreeType";
            return false;
        }
        if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) {
            face = nullptr;
            error = "cannot read the font " + path;
            return false;
        }
        // The negated range test also rejects NaN. The size is in 26.6 fixed point at 72 dpi, so
        // 24 pixels becomes 1536.
        if (!(pixelSize > 0 && pixelSize <= 1024) ||
            FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixelSize * 64)), 72, 72) != 0) {
            error = "the font " + path + " cannot be set to that size";
            return false;
        }
        return true;
    }
};

// A rendered glyph: straight RGBA, its box relative to the pen on the baseline
// (left, top: pixels right of and above the origin).
struct Glyph {
    char32_t code = 0;
    int32_t left = 0, top = 0;
    uint32_t width = 0, height = 0;
    int32_t advance = 0;
    std::vector<uint8_t> rgba;
    uint32_t x = 0, y = 0;  // place on the page
};

// A coverage bitmap of one FreeType glyph.
struct Coverage {
    int32_t left = 0, top = 0;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> alpha;
};

bool render(FT_Glyph source, FT_Stroker stroker, Coverage& out) {
    FT_Glyph g = nullptr;
    // Stroking and bitmap conversion replace `g` in place, so a copy is worked on and the source
    // glyph stays usable for a second call.
    if (FT_Glyph_Copy(source, &g) != 0) return false;
    if (stroker && FT_Glyph_Stroke(&g, stroker, 1) != 0) {
        FT_Done_Glyph(g);
        return false;
    }
    if (FT_Glyph_To_Bitmap(&g, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
        FT_Done_Glyph(g);
        return false;
    }
    auto* bg = reinterpret_cast<FT_BitmapGlyph>(g);
    const FT_Bitmap& bm = bg->bitmap;
    out.left = bg->left;
    out.top = bg->top;
    out.width = bm.width;
    out.height = bm.rows;
    out.alpha.assign(static_cast<std::size_t>(out.width) * out.height, 0);
    // Only 8-bit grey bitmaps are copied; any other pixel mode leaves a zero-coverage box of the
    // right size.
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
        for (uint32_t y = 0; y < out.height; ++y) {
            // Rows are copied one by one because the bitmap pitch can be wider than its width.
            const uint8_t* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
            std::memcpy(&out.alpha[static_cast<std::size_t>(y) * out.width], row, out.width);
        }
    }
    FT_Done_Glyph(g);
    return true;
}

// Paints `c` in `color` under what `dst` already holds (dst drawn over it).
void paintUnder(Glyph& dst, const Coverage& c, owColor4B color) {
    for (uint32_t y = 0; y < c.height; ++y) {
        for (uint32_t x = 0; x < c.width; ++x) {
            // These map coverage pixels into dst's box, with y growing downward from each top.
            // Example: with dst.left = -2 and c.left = 0, gx = x + 2.
            const int32_t gx = c.left - dst.left + static_cast<int32_t>(x);
            const int32_t gy = dst.top - c.top + static_cast<int32_t>(y);
            if (gx < 0 || gy < 0 || gx >= static_cast<int32_t>(dst.width) || gy >= static_cast<int32_t>(dst.height))
                continue;
            uint8_t* p = &dst.rgba[(static_cast<std::size_t>(gy) * dst.width + static_cast<std::size_t>(gx)) * 4];
            // ua is the coverage under dst, scaled by the colour's alpha, and oa is what dst
            // already holds. Their union a = oa + ua(1 - oa) gives, for oa = 0.5 and ua = 1, an a
            // of 1.
            const float ua = c.alpha[static_cast<std::size_t>(y) * c.width + x] / 255.0f * color.a / 255.0f;
            const float oa = p[3] / 255.0f;
            const float a = oa + ua * (1 - oa);
            // A fully clear result keeps the pixel and avoids dividing by zero below.
            if (a <= 0) continue;
            for (int k = 0; k < 3; ++k) {
                const float uc = (&color.r)[k] / 255.0f;
                const float oc = p[k] / 255.0f;
                // The mixed colour is divided by a, so the stored colour stays straight (not
                // premultiplied).
                p[k] = static_cast<uint8_t>(std::lround((oc * oa + uc * ua * (1 - oa)) / a * 255.0f));
            }
            p[3] = static_cast<uint8_t>(std::lround(a * 255.0f));
        }
    }
}

bool renderGlyph(FT_Face face, FT_UInt index, int32_t outline, owColor4B fill, owColor4B outlineColor, FT_Stroker stroker,
                 Glyph& out) {
    // Outlines are loaded instead of embedded bitmaps, since the stroker needs an outline.
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP) != 0) return false;
    // The advance is rounded from 26.6 and widened by the border on both sides: 640 gives 10
    // pixels, and an outline of 2 makes that 14.
    out.advance = static_cast<int32_t>((face->glyph->advance.x + 32) >> 6) + 2 * outline;
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(face->glyph, &glyph) != 0) return false;
    Coverage body, border;
    bool ok = render(glyph, nullptr, body);
    // The border is stroked from the same source glyph, so it surrounds the fill by the outline
    // width.
    if (ok && outline > 0) ok = render(glyph, stroker, border);
    FT_Done_Glyph(glyph);
    if (!ok) return false;

    const Coverage& box = outline > 0 ? border : body;
    // A blank keeps zero size and no pixels; only its advance is used.
    if (box.width == 0 || box.height == 0) return true;  // a blank such as the space
    // The pen moves right by the outline width so that the border starts at the pen.
    int32_t left = std::min(box.left, body.left), top = std::max(box.top, body.top);
    // The box is the union of the border and the body. For example, a body spanning 1..9 with a
    // border spanning -1..11 gives left -1 and width 12.
    int32_t right = std::max(box.left + static_cast<int32_t>(box.width), body.left + static_cast<int32_t>(body.width));
    int32_t bottom = std::min(box.top - static_cast<int32_t>(box.height), body.top - static_cast<int32_t>(body.height));
    out.left = left;
    out.top = top;
    out.width = static_cast<uint32_t>(right - left);
    out.height = static_cast<uint32_t>(top - bottom);
    out.rgba.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
    // The body is painted first, and the border is then painted under it, so the fill stays on top
    // of the outline.
    paintUnder(out, body, fill);
    if (outline > 0) paintUnder(out, border, outlineColor);
    return true;
}

// Rounds up to a power of two: 0 gives 1, and 100 gives 128.
uint32_t nextPow2(uint32_t v) {
    uint32_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

// Shelf packing in the given width; answers the height used, or 0 when a
// glyph is wider than the page.
uint32_t pack(std::vector<Glyph*>& order, uint32_t width, uint32_t spacing, bool place) {
    // Spacing is kept at the page edges and between glyphs. Example: on a 64-wide page with
    // spacing 1, 30-wide glyphs go at x = 1 and x = 32, and a third one starts a new shelf.
    uint32_t x = spacing, y = spacing, shelf = 0;
    for (Glyph* g : order) {
        // Zero-width glyphs take no page space and keep x = y = 0.
        if (g->width == 0) continue;
        if (g->width + 2 * spacing > width) return 0;
        if (x + g->width + spacing > width) {
            x = spacing;
            y += shelf + spacing;
            shelf = 0;
        }
        if (place) {
            g->x = x;
            g->y = y;
        }
        x += g->width + spacing;
        shelf = std::max(shelf, g->height);
    }
    // The last shelf and the bottom spacing are included in the height.
    return y + shelf + spacing;
}

std::string familyName(FT_Face face) {
    std::string name = face->family_name ? face->family_name : "";
    // Double quotes are removed because they would end the quoted face value.
    name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
    return name;
}

}  // namespace

std::u32string owBMFontDefaultCharacters() {
    std::u32string s;
    // Printable ASCII from space to tilde, 95 characters.
    for (char32_t c = 32; c < 127; ++c) s.push_back(c);
    return s;
}

bool owDecodeUTF8(const std::string& text, std::u32string& out) {
    out.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        int extra;
        char32_t cp;
        // The lead byte gives how many continuation bytes follow, and its payload bits start the
        // code point.
        if (b < 0x80) { cp = b; extra = 0; }
        else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; extra = 1; }
        else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; extra = 2; }
        else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; extra = 3; }
        else return false;
        // All continuation bytes must be present. For the two bytes of "é", i = 0 and extra = 1,
        // and 1 is less than the size of 2.
        if (i + static_cast<std::size_t>(extra) >= text.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms (C0 80 would decode to 0), values past U+10FFFF and surrogates are all
        // rejected. On failure, `out` keeps the code points decoded so far.
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

bool owMakeBitmapFont(const OWBMFontMakerOptions& o, std::string& fntText, OWBMFontPage& page, std::string& error,
                      std::u32string* missing) {
    if (o.outlineWidth < 0 || o.outlineWidth > 64) {
        error = "the outline width must be 0 to 64 pixels";
        return false;
    }
    if (o.spacing < 0 || o.spacing > 64) {
        error = "the spacing must be 0 to 64 pixels";
        return false;
    }
    std::u32string chars = o.characters;
    // Sorting and unique drop duplicates and leave the characters in code order.
    std::sort(chars.begin(), chars.end());
    chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
    if (chars.empty()) {
        error = "the character set is empty";
        return false;
    }
    for (char32_t c : chars) {
        if (c >= kOWBMFontMaxCharacter) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "character U+%04X is beyond what labels show (codes below %u)",
                          static_cast<unsigned>(c), kOWBMFontMaxCharacter);
            error = buf;
            return false;
        }
    }

    // Declared before strokerHold, so the stroker is destroyed before the FreeType library on
    // every return.
    FTFace f;
    if (!f.open(o.fontPath, o.pixelSize, error)) return false;
    FT_Face face = f.face;
    FT_Stroker stroker = nullptr;
    if (o.outlineWidth > 0) {
        if (FT_Stroker_New(f.lib, &stroker) != 0) {
            error = "cannot make the outline stroker";
            return false;
        }
        // The radius is in 26.6: an outline of 2 pixels becomes 128.
        FT_Stroker_Set(stroker, o.outlineWidth * 64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    }
    // When there is no outline the stroker is null, and the deleter skips it.
    std::unique_ptr<FT_StrokerRec_, void (*)(FT_Stroker)> strokerHold(stroker, [](FT_Stroker s) {
        if (s) FT_Stroker_Done(s);
    });

    std::vector<Glyph> glyphs;
    std::vector<FT_UInt> indexes;
    glyphs.reserve(chars.size());
    for (char32_t c : chars) {
        const FT_UInt index = FT_Get_Char_Index(face, c);
        // Index 0 is FreeType's missing glyph; only code 0 may map to it.
        if (index == 0 && c != 0) {
            if (missing) missing->push_back(c);
            continue;
        }
        Glyph g;
        g.code = c;
        // A glyph that fails to render is reported in `missing` like an absent one, not as an
        // error.
        if (!renderGlyph(face, index, o.outlineWidth, o.fillColor, o.outlineColor, stroker, g)) {
            if (missing) missing->push_back(c);
            continue;
        }
        glyphs.push_back(std::move(g));
        // indexes stays parallel to glyphs for the kerning lookups below.
        indexes.push_back(index);
    }
    if (glyphs.empty()) {
        error = "the font has none of the characters asked for";
        return false;
    }

    // Tallest first, then by code: the same input always packs the same way.
    std::vector<Glyph*> order;
    for (Glyph& g : glyphs) order.push_back(&g);
    std::stable_sort(order.begin(), order.end(), [](const Glyph* a, const Glyph* b) {
        if (a->height != b->height) return a->height > b->height;
        return a->code < b->code;
    });
    const auto spacing = static_cast<uint32_t>(o.spacing);
    const uint32_t maxSide = std::min<uint32_t>(o.maxPageSide, 16384);
    uint32_t width = 0, height = 0;
    // Widths 32, 64, ... are tried, and the first one whose power-of-two height is no more than
    // the width is taken, or the last width allowed. Example: with maxSide 1000, 512 is taken at
    // once, since 1024 would pass the limit.
    for (uint32_t w = 32; w <= maxSide; w <<= 1) {
        const uint32_t h = pack(order, w, spacing, false);
        // A zero means some glyph is wider than this page.
        if (h == 0) continue;
        if (nextPow2(h) <= w || w == maxSide || (w << 1) > maxSide) {
            width = w;
            height = nextPow2(h);
            break;
        }
    }
    // A page taken at the last width can still be too tall.
    if (width == 0 || height > maxSide) {
        error = "the glyphs do not fit on one page of at most " + std::to_string(maxSide) + " pixels a side";
        return false;
    }
    // The same order and width as the measuring pass give the same layout, and this pass records
    // the positions.
    pack(order, width, spacing, true);
    page.width = width;
    page.height = height;
    page.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
    // Blanks have zero height, so nothing is copied for them.
    for (const Glyph& g : glyphs) {
        for (uint32_t y = 0; y < g.height; ++y)
            std::memcpy(&page.rgba[(static_cast<std::size_t>(g.y + y) * width + g.x) * 4],
                        &g.rgba[static_cast<std::size_t>(y) * g.width * 4], static_cast<std::size_t>(g.width) * 4);
    }

    const int32_t outline = o.outlineWidth;
    // The font metrics are in 26.6 and are rounded up to whole pixels.
    const auto ascender = static_cast<int32_t>(std::ceil(face->size->metrics.ascender / 64.0));
    // The line grows by the border above and below.
    const auto lineHeight = static_cast<int32_t>(std::ceil(face->size->metrics.height / 64.0)) + 2 * outline;
    // The border adds outline pixels above each body, so the baseline moves down by that much.
    const int32_t base = ascender + outline;

    std::string out;
    char line[512];
    std::snprintf(line, sizeof line,
                  "info face=\"%s\" size=%d bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 "
                  "padding=0,0,0,0 spacing=%d,%d outline=%d\n",
                  familyName(face).c_str(), static_cast<int>(std::lround(o.pixelSize)), o.spacing, o.spacing, outline);
    out += line;
    std::snprintf(line, sizeof line,
                  "common lineHeight=%d base=%d scaleW=%u scaleH=%u pages=1 packed=0 alphaChnl=0 redChnl=0 "
                  "greenChnl=0 blueChnl=0\n",
                  lineHeight, base, width, height);
    out += line;
    std::string pageName = o.pageFileName;
    pageName.erase(std::remove(pageName.begin(), pageName.end(), '"'), pageName.end());
    out += "page id=0 file=\"" + pageName + "\"\n";
    out += "chars count=" + std::to_string(glyphs.size()) + "\n";
    for (const Glyph& g : glyphs) {
        // The pen starts left of the border: the body's origin is `outline` further right.
        const int32_t xoffset = g.width ? g.left + outline : 0;
        // The gap from the top of the line down to the glyph's top: with base 20 and top 15,
        // yoffset is 5. Blanks get zero offsets and position.
        const int32_t yoffset = g.height ? base - g.top : 0;
        std::snprintf(line, sizeof line,
                      "char id=%u x=%u y=%u width=%u height=%u xoffset=%d yoffset=%d xadvance=%d page=0 chnl=15\n",
                      static_cast<unsigned>(g.code), g.width ? g.x : 0, g.width ? g.y : 0, g.width, g.height, xoffset,
                      yoffset, g.advance);
        out += line;
    }
    std::string kerns;
    std::size_t kernCount = 0;
    // Every ordered pair is looked up, n² calls, so large sets are skipped.
    if (FT_HAS_KERNING(face) && glyphs.size() <= 1024) {
        for (std::size_t a = 0; a < glyphs.size(); ++a) {
            for (std::size_t b = 0; b < glyphs.size(); ++b) {
                FT_Vector d{};
                if (FT_Get_Kerning(face, indexes[a], indexes[b], FT_KERNING_DEFAULT, &d) != 0) continue;
                // Rounds to the nearest pixel symmetrically about zero: -40 gives -1, and 31 gives
                // 0.
                const auto amount = static_cast<int32_t>(d.x >= 0 ? (d.x + 32) >> 6 : -((-d.x + 32) >> 6));
                if (amount == 0) continue;
                std::snprintf(line, sizeof line, "kerning first=%u second=%u amount=%d\n",
                              static_cast<unsigned>(glyphs[a].code), static_cast<unsigned>(glyphs[b].code), amount);
                kerns += line;
                ++kernCount;
            }
        }
    }
    // The kernings section appears only when some pair has a non-zero amount.
    if (kernCount) {
        out += "kernings count=" + std::to_string(kernCount) + "\n";
        out += kerns;
    }
    fntText = std::move(out);
    return true;
}

bool owMakeCharacterMap(const std::string& fontPath, const std::string& characters, uint32_t tileWidth,
                        uint32_t tileHeight, OWBMFontPage& page, std::string& error) {
    if (tileWidth == 0 || tileHeight == 0 || tileWidth > 1024 || tileHeight > 1024 || characters.empty() ||
        characters.size() > 256) {
        error = "bad character-map size";
        return false;
    }
    FTFace f;
    // Digits fill about three quarters of the tile height.
    if (!f.open(fontPath, static_cast<float>(tileHeight) * 0.8f, error)) return false;
    FT_Face face = f.face;
    // Both values come from 26.6; the descender is negative.
    const double asc = face->size->metrics.ascender / 64.0;
    const double desc = face->size->metrics.descender / 64.0;
    // The ascender-to-descender span is centred in the tile: for a tile of 32, asc 20 and desc -5,
    // (32 - 25) / 2 + 20 = 23.5, rounded to 24.
    const auto baseline = static_cast<int32_t>(std::lround((tileHeight - (asc - desc)) / 2 + asc));
    page.width = tileWidth * static_cast<uint32_t>(characters.size());
    page.height = tileHeight;
    page.rgba.assign(static_cast<std::size_t>(page.width) * page.height * 4, 0);
    for (std::size_t i = 0; i < characters.size(); ++i) {
        // Each byte is used as a code 0..255; nothing is decoded as UTF-8.
        const FT_UInt index = FT_Get_Char_Index(face, static_cast<unsigned char>(characters[i]));
        // An absent or failed glyph leaves its tile transparent.
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) continue;
        const auto advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
        // The glyph's advance is centred horizontally in the tile.
        const int32_t penX = (static_cast<int32_t>(tileWidth) - advance) / 2;
        for (uint32_t y = 0; y < bm.rows; ++y) {
            const int32_t ty = baseline - slot->bitmap_top + static_cast<int32_t>(y);
            if (ty < 0 || ty >= static_cast<int32_t>(tileHeight)) continue;
            for (uint32_t x = 0; x < bm.width; ++x) {
                const int32_t tx = penX + slot->bitmap_left + static_cast<int32_t>(x);
                if (tx < 0 || tx >= static_cast<int32_t>(tileWidth)) continue;
                // Tile i starts at column i × tileWidth of the row.
                uint8_t* p = &page.rgba[(static_cast<std::size_t>(ty) * page.width + i * tileWidth +
                                         static_cast<std::size_t>(tx)) *
                                        4];
                // White with coverage as alpha, so a colour set at draw time tints it.
                p[0] = p[1] = p[2] = 255;
                p[3] = bm.buffer[static_cast<std::ptrdiff_t>(y) * bm.pitch + x];
            }
        }
    }
    return true;
}

namespace {
// The process id keeps two processes writing the same path from sharing a temporary file.
std::string tempPathFor(const std::string& path) { return path + ".tmp" + std::to_string(::getpid()); }

bool finish(FILE* fp, const std::string& tmp, const std::string& path, std::string& error) {
    // The rename happens only after a clean flush and close, so the destination is replaced only
    // by a fully written file, and a failed temporary file is removed.
    const bool flushed = std::fflush(fp) == 0 && !std::ferror(fp);
    const bool closed = std::fclose(fp) == 0;
    if (!flushed || !closed || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        error = "cannot write " + path;
        return false;
    }
    return true;
}
}  // namespace

bool owWritePagePNG(const std::string& path, const OWBMFontPage& page, std::string& error) {
    // The pixel data must match the stated size exactly.
    if (page.width == 0 || page.height == 0 || page.rgba.size() != static_cast<std::size_t>(page.width) * page.height * 4) {
        error = "empty page";
        return false;
    }
    const std::string tmp = tempPathFor(path);
    FILE* fp = std::fopen(tmp.c_str(), "wb");
    if (!fp) {
        error = "cannot write " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_bytep> rows(page.height);
    // libpng reports errors by jumping back here with setjmp non-zero, so that branch also serves
    // as the cleanup for later encoding errors.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(fp);
        std::remove(tmp.c_str());
        error = "cannot encode " + path;
        return false;
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, page.width, page.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    for (uint32_t y = 0; y < page.height; ++y)
        rows[y] = const_cast<png_bytep>(&page.rgba[static_cast<std::size_t>(y) * page.width * 4]);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return finish(fp, tmp, path, error);
}

bool owWriteTextFile(const std::string& path, const std::string& text, std::string& error) {
    const std::string tmp = tempPathFor(path);
    FILE* fp = std::fopen(tmp.c_str(), "wb");
    if (!fp) {
        error = "cannot write " + path;
        return false;
    }
    // A short write sets the stream's error flag, which finish checks.
    std::fwrite(text.data(), 1, text.size(), fp);
    return finish(fp, tmp, path, error);
}
