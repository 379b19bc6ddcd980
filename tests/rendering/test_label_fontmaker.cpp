// The bitmap-font maker behind tools/owbmfont and the frame counter's digits:
// deterministic output that our parser reads back, glyphs inside the page,
// the font's kerning, the outline around the fill, and what it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "OWBMFontMaker.h"
#include "OWFileUtils.h"
#include "OWImage.h"
#include "OWLabelBMFont.h"
#include "ow_test_images.h"

namespace {

// The path is resolved from the bundled resources, so the tests do not depend on the working
// directory.
std::string bundledFont(const char* name = "fonts/DejaVuSans-Bold.ttf") {
    return OWFileUtils::fullPathFromRelativePath(name);
}

// Builds maker options for the bundled bold font: 32 pixels and no outline unless given, with the
// page named page.png.
OWBMFontMakerOptions options(std::u32string chars, float size = 32, int32_t outline = 0) {
    OWBMFontMakerOptions o;
    o.fontPath = bundledFont();
    o.pixelSize = size;
    o.outlineWidth = outline;
    o.characters = std::move(chars);
    o.pageFileName = "page.png";
    return o;
}

// The page is row-major RGBA with width pixels per row. Fractional coordinates are truncated to a
// whole pixel.
const uint8_t* pixel(const OWBMFontPage& p, float x, float y) {
    return &p.rgba[(size_t(y) * p.width + size_t(x)) * 4];
}

TEST(FontMaker, SameInputSameBytesAndOurParserReadsThem) {
    const OWBMFontMakerOptions o = options(owBMFontDefaultCharacters(), 28, 2);
    std::string a, b, error;
    OWBMFontPage pa, pb;
    ASSERT_TRUE(owMakeBitmapFont(o, a, pa, error)) << error;
    ASSERT_TRUE(owMakeBitmapFont(o, b, pb, error)) << error;
    // The two runs must match byte for byte, both the .fnt text and the page pixels.
    EXPECT_EQ(a, b);
    EXPECT_EQ(pa.rgba, pb.rgba);

    const std::string dir = owtest::scratchDir("fontmaker");
    ASSERT_TRUE(owWritePagePNG(dir + "/page.png", pa, error)) << error;
    ASSERT_TRUE(owWriteTextFile(dir + "/font.fnt", a, error)) << error;
    OWImage* back = OWImage::imageWithContentsOfFile(dir + "/page.png");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width(), pa.width);
    // The PNG round trip must give back exactly the pixels the maker produced.
    EXPECT_EQ(std::vector<uint8_t>(back->pixels(), back->pixels() + pa.rgba.size()), pa.rgba);

    // The configuration is built directly rather than through the cache, so the test releases it
    // itself at the end.
    OWBMFontConfiguration* c = OWBMFontConfiguration::configurationWithFNTFile(dir + "/font.fnt");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->error(), "");
    EXPECT_EQ(c->atlasName(), dir + "/page.png");
    EXPECT_GT(c->commonHeight(), 28u);
    EXPECT_LE(c->extentWidth(), float(pa.width));
    EXPECT_LE(c->extentHeight(), float(pa.height));
    // Every printable ASCII character from ! to ~ must have ink and a positive advance.
    for (char32_t ch = 33; ch < 127; ++ch) {
        const BMFontDef& g = c->glyph(ch);
        EXPECT_EQ(g.charID, uint32_t(ch));
        EXPECT_GT(g.rect.size.width, 0.f) << char(ch);
        EXPECT_GT(g.xAdvance, 0) << char(ch);
    }
    // A space has no ink but still moves the pen.
    EXPECT_EQ(c->glyph(' ').rect.size.width, 0.f);
    EXPECT_GT(c->glyph(' ').xAdvance, 0);
    EXPECT_LT(c->kerningAmount('A', 'V'), 0);  // the font's own kerning table
    c->release();
}

TEST(FontMaker, OutlineSurroundsTheFill) {
    OWBMFontMakerOptions o = options(U"I", 48, 3);
    o.fillColor = {255, 255, 255, 255};
    o.outlineColor = {255, 0, 0, 255};
    std::string fnt, error;
    OWBMFontPage page;
    ASSERT_TRUE(owMakeBitmapFont(o, fnt, page, error)) << error;
    // 73 is 'I'. The character's page rectangle is read from its line in the .fnt text.
    const std::string line = fnt.substr(fnt.find("char id=73"));
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "char id=73 x=%d y=%d width=%d height=%d", &x, &y, &w, &h), 4);
    // The middle of the stem is fill; the first columns are the red border.
    const uint8_t* mid = pixel(page, x + w / 2.f, y + h / 2.f);
    EXPECT_EQ(mid[3], 255);
    EXPECT_GT(mid[1], 240);
    // Column x + 1 lies in the 3-pixel border, so it is red: high red, low green, mostly opaque.
    const uint8_t* edge = pixel(page, x + 1, y + h / 2.f);
    EXPECT_GT(edge[0], 200);
    EXPECT_LT(edge[1], 60);
    EXPECT_GT(edge[3], 100);
    // Without an outline the glyph is narrower by about twice the width.
    std::string plain;
    OWBMFontPage plainPage;
    ASSERT_TRUE(owMakeBitmapFont(options(U"I", 48, 0), plain, plainPage, error));
    int pw = 0;
    ASSERT_EQ(std::sscanf(plain.substr(plain.find("char id=73")).c_str(), "char id=73 x=%*d y=%*d width=%d", &pw), 1);
    // A 3-pixel outline on each side adds about 3 + 3 = 6 pixels of width; one pixel either way is
    // allowed.
    EXPECT_NEAR(w - pw, 6, 1);
}

TEST(FontMaker, RefusesWhatLabelsCannotUse) {
    struct Case {
        const char* name;
        OWBMFontMakerOptions o;
        const char* says;
    };
    OWBMFontMakerOptions badFont = options(U"A");
    badFont.fontPath = "/nonexistent.ttf";
    // A 400-pixel W cannot fit on a page limited to 64 pixels a side.
    OWBMFontMakerOptions tiny = options(U"W", 400);
    tiny.maxPageSide = 64;
    // Each refusal must name its cause in the error text: the code point, the font path, or a key
    // word.
    const Case cases[] = {
        {"empty set", options(U""), "empty"},
        {"past the glyph table", options(U"A\u4E2D"), "U+4E2D"},
        {"no such font", badFont, "/nonexistent.ttf"},
        {"outline too wide", options(U"A", 32, 65), "outline"},
        {"no size", options(U"A", 0), "size"},
        {"page too small", tiny, "page"},
    };
    for (const Case& k : cases) {
        std::string fnt, error;
        OWBMFontPage page;
        EXPECT_FALSE(owMakeBitmapFont(k.o, fnt, page, error)) << k.name;
        EXPECT_NE(error.find(k.says), std::string::npos) << k.name << ": " << error;
    }
    // Characters the font lacks are left out and listed.
    std::string fnt, error;
    OWBMFontPage page;
    std::u32string missing;
    // The optional last argument receives the characters the font has no glyph for. U+0378 is
    // unassigned in Unicode, so it is left out while A is kept.
    ASSERT_TRUE(owMakeBitmapFont(options(U"A\u0378"), fnt, page, error, &missing)) << error;
    EXPECT_EQ(missing, U"\u0378");
    // 888 is 0x378, so the lacking character gets no char line.
    EXPECT_EQ(fnt.find("char id=888"), std::string::npos);
}

TEST(FontMaker, CharacterMapTilesAreCentred) {
    OWBMFontPage page;
    std::string error;
    ASSERT_TRUE(owMakeCharacterMap(bundledFont(), "0123", 16, 24, page, error)) << error;
    // Four tiles 16 wide and 24 high in one row make a 64 x 24 page.
    EXPECT_EQ(page.width, 64u);
    EXPECT_EQ(page.height, 24u);
    for (int tile = 0; tile < 4; ++tile) {
        int left = 99, right = -1, ink = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 16; ++x)
                if (pixel(page, tile * 16 + x, y)[3] > 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    ++ink;
                }
        EXPECT_GT(ink, 10) << tile;
        // The midpoint of the ink's left and right columns must lie within 2 of 7.5, the centre of
        // a 16-pixel tile.
        EXPECT_NEAR((left + right) / 2.0, 7.5, 2.0) << tile;
    }
    // An empty text and a zero tile width are both refused.
    EXPECT_FALSE(owMakeCharacterMap(bundledFont(), "", 16, 24, page, error));
    EXPECT_FALSE(owMakeCharacterMap(bundledFont(), "0", 0, 24, page, error));
}

}  // namespace
