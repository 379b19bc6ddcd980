/*
 * Tests font lookup, text measuring, line layout into 8-bit bitmaps, and textures made from text.
 * Bitmap is a coverage buffer that drawInRect fills through its data pointer and size. Its scan
 * helpers find the columns and rows that carry ink, so the layout tests check where text lands
 * without comparing exact glyphs. FontTest keeps an autorelease pool for each test. TextTexture
 * also needs a GL context and clears configuration overrides first, then judges a texture by
 * drawing it and counting the pixels with nonzero alpha.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "OWConfiguration.h"
#include "OWFileUtils.h"
#include "OWFontRenderer.h"
#include "OWTexture2D.h"
#include "ow_test_gl.h"

namespace {

// Row-major coverage buffer: the byte for (x, y) is a[y * w + x], and every byte starts at zero.
struct Bitmap {
    uint32_t w, h;
    std::vector<uint8_t> a;
    // The width is cast to size_t before multiplying, so w * h is computed in size_t rather than
    // uint32_t; in 32 bits, 65536 * 65536 would wrap to 0.
    Bitmap(uint32_t w_, uint32_t h_) : w(w_), h(h_), a(static_cast<std::size_t>(w_) * h_, 0) {}
    // Columns and rows that carry ink.
    int firstInkColumn() const {
        // Scans whole columns from the left, so the first hit is the leftmost inked column; a
        // blank buffer gives -1.
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t y = 0; y < h; ++y)
                if (a[y * w + x]) return static_cast<int>(x);
        return -1;
    }
    int lastInkColumn() const {
        // The counter is a signed int so it can reach -1 and end the loop; an unsigned counter
        // would wrap past 0.
        for (int x = static_cast<int>(w) - 1; x >= 0; --x)
            for (uint32_t y = 0; y < h; ++y)
                if (a[y * w + static_cast<uint32_t>(x)]) return x;
        return -1;
    }
    bool rowsHaveInk(uint32_t from, uint32_t to) const {
        // Half-open range [from, to), clamped to h, so a `to` past the bottom is harmless; the
        // result is false when from >= to.
        for (uint32_t y = from; y < to && y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                if (a[y * w + x]) return true;
        return false;
    }
};

struct FontTest : ::testing::Test {
    OWAutoreleasePool pool;
    // EXPECT_NE reports a failed lookup with the font's name but still returns the null pointer.
    OWFont* font(const char* name = "Helvetica", float size = 20) {
        OWFont* f = OWFont::fontWithName(name, size);
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
};

TEST_F(FontTest, GameFontNamesMapToBundledFonts) {
    // Lookup ignores case, as the helvetica-bold row shows, and a family with no bundled face maps
    // to the regular face; only the file name is compared.
    const std::pair<const char*, const char*> cases[] = {{"Helvetica", "DejaVuSans.ttf"},
                                                         {"Helvetica-Bold", "DejaVuSans-Bold.ttf"},
                                                         {"helvetica-bold", "DejaVuSans-Bold.ttf"},
                                                         {"Marker Felt", "DejaVuSans.ttf"}};
    for (auto [name, file] : cases) {
        OWFont* f = OWFont::fontWithName(name, 32);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(std::filesystem::path(f->filePath()).filename(), file) << name;
        EXPECT_EQ(f->pointSize(), 32.f);
    }
    // Unknown names, an empty name, a file that is not a font and a zero size each give null,
    // while the fallback font at size 12 exists.
    EXPECT_EQ(OWFont::fontWithName("No Such Face Anywhere", 12), nullptr);
    EXPECT_EQ(OWFont::customFontWithName("No Such Face Anywhere", 12), nullptr);
    EXPECT_EQ(OWFont::fontWithName("", 12), nullptr);
    EXPECT_NE(OWFont::fallbackFontWithSize(12), nullptr);
    EXPECT_EQ(OWFont::fontWithFile(OWFileUtils::fullPathFromRelativePath("fonts/DejaVu-LICENSE.txt"), 12), nullptr);
    EXPECT_EQ(OWFont::fontWithName("Helvetica", 0), nullptr);
}

TEST_F(FontTest, CustomFontsAreFilesNamedAfterTheFontInTheBundle) {
    namespace fs = std::filesystem;
    // Builds a scratch bundle under OW_TEST_TMP, or /tmp if it is unset, with a bundled face
    // copied under a new name, so only a file named after the font can match.
    const char* tmp = std::getenv("OW_TEST_TMP");
    fs::path bundle = fs::path(tmp ? tmp : "/tmp") / "text_bundle";
    fs::create_directories(bundle / "fonts");
    std::string bundled = OWFileUtils::fullPathFromRelativePath("fonts/DejaVuSans-Bold.ttf");
    fs::copy_file(bundled, bundle / "fonts" / "SweetAsCandy.ttf", fs::copy_options::overwrite_existing);
    std::string oldRoot = OWFileUtils::resourceRoot();
    OWFileUtils::setResourceRoot(bundle.string());
    // The lookup runs while the scratch root is set, and the old root is restored before the
    // ASSERT, so an early return cannot leave the root changed.
    OWFont* f = OWFont::customFontWithName("SweetAsCandy", 25);
    OWFileUtils::setResourceRoot(oldRoot);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fs::path(f->filePath()).filename(), "SweetAsCandy.ttf");
    // A name with a path part gets no font, so a name cannot reach a file outside the fonts
    // folder.
    EXPECT_EQ(OWFont::customFontWithName("../fonts/DejaVuSans", 25), nullptr);
}

TEST_F(FontTest, MeasuringCountsLinesAndTheWidestLine) {
    OWFont* f = font();
    CGSize one = f->sizeWithString("Hello");
    CGSize two = f->sizeWithString("Hello\nHello, world");
    // Height is the line count times lineHeight, and "\r\n" counts as one break. Width is that of
    // the widest line. Empty text is 0 by 0, not one empty line.
    EXPECT_GT(one.width, 20.f);
    EXPECT_EQ(one.height, f->lineHeight());
    EXPECT_EQ(two.height, 2 * f->lineHeight());
    EXPECT_GT(two.width, one.width);
    EXPECT_EQ(f->sizeWithString("Hello\r\nHello").height, 2 * f->lineHeight());
    CGSize none = f->sizeWithString("");
    EXPECT_EQ(none.width, 0.f);
    EXPECT_EQ(none.height, 0.f);
    EXPECT_GT(font("Helvetica-Bold")->sizeWithString("Hello").width, one.width);
    // Malformed UTF-8 is measured, not trusted.
    EXPECT_GT(f->sizeWithString("caf\xc3\xa9 \xff\xfe \xe2\x82").width, 0.f);
}

TEST_F(FontTest, AlignmentPlacesEachLineInTheBox) {
    OWFont* f = font();
    int left, centre, right;
    for (auto [alignment, out] : {std::pair{UITextAlignmentLeft, &left}, std::pair{UITextAlignmentCenter, &centre},
                                  std::pair{UITextAlignmentRight, &right}}) {
        Bitmap b(128, 32);
        // Each alignment draws "ab" into a fresh 128x32 bitmap, and the first inked column records
        // where the line starts.
        f->drawInRect("ab", CGRectMake(0, 0, 128, 32), UILineBreakModeWordWrap, alignment, b.a.data(), b.w, b.h);
        *out = b.firstInkColumn();
        if (alignment == UITextAlignmentRight) {
            EXPECT_GE(b.lastInkColumn(), 120);
        }
    }
    EXPECT_LE(left, 3);
    // Centred text starts near 64 - width / 2. For a width of 20 that is about 54, allowed to be 3
    // px off for glyph side bearings.
    EXPECT_NEAR(centre, 64 - f->sizeWithString("ab").width / 2, 3);
    EXPECT_GT(right, centre);
}

TEST_F(FontTest, LineBreakModes) {
    OWFont* f = font();
    const float line = f->lineHeight();
    const float wordWidth = f->sizeWithString("word").width;
    // A box 1.5 words wide holds one "word" but not two, so every multi-word case must wrap, clip
    // or truncate.
    const uint32_t boxW = static_cast<uint32_t>(wordWidth * 1.5f);
    struct Case {
        const char* what;
        const char* text;
        UILineBreakMode mode;
        bool secondLine;
    };
    const Case cases[] = {
        {"word wrap moves the second word down", "word word", UILineBreakModeWordWrap, true},
        {"a word longer than the box breaks", "wordwordword", UILineBreakModeWordWrap, true},
        {"character wrap", "wordwordword", UILineBreakModeCharacterWrap, true},
        {"clip keeps one line", "word word word", UILineBreakModeClip, false},
        {"tail truncation keeps one line", "word word word", UILineBreakModeTailTruncation, false},
        {"head truncation keeps one line", "word word word", UILineBreakModeHeadTruncation, false},
        {"middle truncation keeps one line", "word word word", UILineBreakModeMiddleTruncation, false},
        {"a break in the text starts a line", "w\nw", UILineBreakModeClip, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bitmap b(256, 128);
        f->drawInRect(c.text, CGRectMake(0, 0, static_cast<float>(boxW), 128), c.mode, UITextAlignmentLeft, b.a.data(),
                      b.w, b.h);
        // The first line band must always have ink, and the band [line, 2 * line) must have ink
        // exactly when the case expects a second line.
        EXPECT_TRUE(b.rowsHaveInk(0, static_cast<uint32_t>(line)));
        EXPECT_EQ(b.rowsHaveInk(static_cast<uint32_t>(line), static_cast<uint32_t>(2 * line)), c.secondLine);
        // No column at or right of boxW may carry ink, in any mode.
        EXPECT_LT(b.lastInkColumn(), static_cast<int>(boxW));  // nothing outside the box
    }
}

TEST_F(FontTest, AWordWiderThanTheBoxFillsEachLineBeforeBreaking) {
    OWFont* f = font();
    const auto line = static_cast<uint32_t>(f->lineHeight());
    const float boxW = f->sizeWithString("mmmmmm").width + 1;
    struct Case {
        const char* text;
        uint32_t lines;
    };
    for (const Case c : {Case{"mmmmmmmmmmmm", 2}, Case{"m mmmmmmmmmmmm", 3}, Case{"mmmmmmmmmmmmm m", 3}}) {
        SCOPED_TRACE(c.text);
        Bitmap b(256, 256);
        f->drawInRect(c.text, CGRectMake(0, 0, boxW, 256), UILineBreakModeWordWrap, UITextAlignmentLeft, b.a.data(),
                      b.w, b.h);
        // The last expected line band has ink, and nothing below it does.
        EXPECT_TRUE(b.rowsHaveInk((c.lines - 1) * line, c.lines * line));
        EXPECT_FALSE(b.rowsHaveInk(c.lines * line, b.h));
    }
    // Closing punctuation does not start a line: the last letter goes down with it.
    Bitmap b(256, 256);
    f->drawInRect("mmmmmm!", CGRectMake(0, 0, boxW, 256), UILineBreakModeWordWrap, UITextAlignmentLeft, b.a.data(),
                  b.w, b.h);
    Bitmap second(256, 256);
    // Copies only the second line band, so the measured ink span is that line's alone. It must be
    // wider than "!" plus 2 px, which means a letter came down with the punctuation.
    for (uint32_t y = line; y < 2 * line; ++y)
        for (uint32_t x = 0; x < b.w; ++x) second.a[y * b.w + x] = b.a[y * b.w + x];
    EXPECT_GT(second.lastInkColumn() - second.firstInkColumn(), static_cast<int>(f->sizeWithString("!").width) + 2);
}

TEST_F(FontTest, TruncationShowsTheEndsItKeeps) {
    OWFont* f = font();
    // The box is six M's wide, so longText, with twelve M's and four i's, never fits.
    const float box = f->sizeWithString("MMMMMM").width;
    auto draw = [&](const char* text, UILineBreakMode mode) {
        Bitmap b(256, 64);
        f->drawInRect(text, CGRectMake(0, 0, box, 64), mode, UITextAlignmentLeft, b.a.data(), b.w, b.h);
        return b.a;
    };
    // A line that fits is drawn as it is in every mode.
    EXPECT_EQ(draw("MMM", UILineBreakModeTailTruncation), draw("MMM", UILineBreakModeClip));
    EXPECT_EQ(draw("MMM", UILineBreakModeHeadTruncation), draw("MMM", UILineBreakModeClip));
    // Tail truncation keeps the start, head truncation the end.
    const char* longText = "MMMMMMMMMMMMiiii";
    EXPECT_NE(draw(longText, UILineBreakModeTailTruncation), draw(longText, UILineBreakModeClip));
    EXPECT_NE(draw(longText, UILineBreakModeHeadTruncation), draw(longText, UILineBreakModeTailTruncation));
    Bitmap start(256, 64), end(256, 64);
    // Reference drawing of "MMM" clipped at the left edge, for comparing the start of the
    // tail-truncated line.
    f->drawInRect("MMM", CGRectMake(0, 0, box, 64), UILineBreakModeClip, UITextAlignmentLeft, start.a.data(), 256, 64);
    // Over the width of two M's, every byte of the truncated drawing must equal the reference.
    std::vector<uint8_t> tail = draw(longText, UILineBreakModeTailTruncation);
    // The first glyphs of the tail-truncated line are those of the text's start.
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < static_cast<uint32_t>(f->sizeWithString("MM").width); ++x)
            ASSERT_EQ(tail[y * 256 + x], start.a[y * 256 + x]) << x << "," << y;
}

TEST_F(FontTest, DrawingStaysInsideTheBitmap) {
    OWFont* f = font("Helvetica", 64);
    // An 8x8 bitmap far smaller than the text, a rect starting at negative coordinates, and then a
    // zero-size rect; the test passes if both draws return.
    Bitmap b(8, 8);
    f->drawInRect("WWWW\nWWWW", CGRectMake(-20, -20, 400, 400), UILineBreakModeWordWrap, UITextAlignmentCenter,
                  b.a.data(), b.w, b.h);
    f->drawInRect("W", CGRectMake(0, 0, 0, 0), UILineBreakModeWordWrap, UITextAlignmentRight, b.a.data(), b.w, b.h);
    SUCCEED();  // the sanitizer build checks the writes
}

// ---- Text textures ----

struct TextTexture : ::testing::Test {
    OWTestGLContext gl{128, 64};
    OWAutoreleasePool pool;
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        // Clears configuration overrides so that settings left by another test cannot change how
        // the texture is made.
        OWConfiguration::clearOverrides();
    }
    // Draws at the origin in white and counts the framebuffer pixels with alpha above 0; an A8
    // text texture carries only alpha.
    int inkPixels(OWTexture2D* t) {
        gl.begin2D();
        glColor4f(1, 1, 1, 1);
        t->drawAtPoint(CGPointMake(0, 0));
        int n = 0;
        for (int y = 0; y < gl.height(); ++y)
            for (int x = 0; x < gl.width(); ++x) n += gl.readRGBA(x, y).a > 0;
        return n;
    }
};

TEST_F(TextTexture, SizedToTheTextWithInk) {
    // In these tests a null result from owMake means the init call failed.
    OWTexture2D* t = owMake(new OWTexture2D, [](OWTexture2D* x) { return x->initWithString("Hi!", "Helvetica", 24); });
    ASSERT_NE(t, nullptr);
    CGSize measured = OWFont::fontWithName("Helvetica", 24)->sizeWithString("Hi!");
    EXPECT_EQ(t->contentSizeInPixels().width, measured.width);
    EXPECT_EQ(t->contentSizeInPixels().height, measured.height);
    // Storage is rounded up to a power of two on each side, while the content size stays at the
    // measured size.
    EXPECT_EQ(t->pixelsWide(), owNextPowerOfTwo(static_cast<uint32_t>(measured.width)));
    EXPECT_EQ(t->pixelsHigh(), owNextPowerOfTwo(static_cast<uint32_t>(measured.height)));
    EXPECT_EQ(t->pixelFormat(), kOWPixelFormatA8);
    EXPECT_FALSE(t->hasPremultipliedAlpha());
    EXPECT_GT(inkPixels(t), 30);
}

TEST_F(TextTexture, EmptyTextIsTransparentInTheRequestedBox) {
    OWTexture2D* t = owMake(new OWTexture2D, [](OWTexture2D* x) {
        return x->initWithString("", CGSizeMake(100, 30), UITextAlignmentCenter, "Helvetica", 20);
    });
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->contentSizeInPixels().width, 100.f);
    EXPECT_EQ(t->contentSizeInPixels().height, 30.f);
    // The requested 100x30 box rounds up to 128x32 storage, with no ink drawn for empty text.
    EXPECT_EQ(t->pixelsWide(), 128u);
    EXPECT_EQ(t->pixelsHigh(), 32u);
    EXPECT_EQ(inkPixels(t), 0);
}

TEST_F(TextTexture, FontNamesNothingKnowsAndEmptyNamesGiveNoTexture) {
    auto make = [](const std::string& name) {
        return owMake(new OWTexture2D, [&](OWTexture2D* x) {
            return x->initWithString("Ok", CGSizeMake(64, 32), UITextAlignmentLeft, UILineBreakModeWordWrap, name, 20);
        });
    };
    // Fontconfig offers a substitute for any name; only a real match counts.
    EXPECT_EQ(make("Quite Unknown Face"), nullptr);
    // An empty font name gives null, like an unknown name.
    EXPECT_EQ(make(""), nullptr);
    OWTexture2D* named = make("Helvetica");
    ASSERT_NE(named, nullptr);
    EXPECT_GT(inkPixels(named), 20);
    // A box no texture could hold.
    EXPECT_EQ(owMake(new OWTexture2D,
                     [](OWTexture2D* x) {
                         // A width of 1e9 cannot become a texture, so init fails and owMake yields
                         // null.
                         return x->initWithString("Ok", CGSizeMake(1e9f, 16), UITextAlignmentLeft, "Helvetica", 20);
                     }),
              nullptr);
}

}  // namespace
