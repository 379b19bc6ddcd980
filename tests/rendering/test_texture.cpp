/*
 * Checks how images and raw texel data become power-of-two GL textures: the padding, the chosen
 * pixel format, premultiplication, opacity, filtering and drawing, each read back from a small
 * offscreen GL context. The free `TextureMath` tests call the size, bits-per-pixel and 16-bit
 * repacking helpers with no context. The `TextureTest` fixture owns the context and an autorelease
 * pool, and it resets the global default pixel format, configuration overrides and content scale
 * factor in both `SetUp` and `TearDown`, because every texture built in a test reads them. Its
 * helpers build an `OWImage` from RGBA bytes and wrap it in a texture, yielding null where
 * initialisation refuses.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "OWConfiguration.h"
#include "OWImage.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"
#include "ow_test_gl.h"
#include "ow_test_images.h"

namespace {

// Each result is the least power of two at or above the input. Zero stays zero. 0x80000001 has no
// 32-bit power above it, so the expected answer is 0.
TEST(TextureMath, NextPowerOfTwo) {
    // Pairs of input and expected output. The last two pairs sit at the top of the 32-bit range.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0},     {1, 1},       {2, 2},      {3, 4},          {64, 64},
                                                   {65, 128},  {100, 128},   {1024, 1024}, {1025, 2048},
                                                   {0x80000000u, 0x80000000u}, {0x80000001u, 0}};
    for (auto [in, out] : cases) EXPECT_EQ(owNextPowerOfTwo(in), out) << in;
}

// Formats 1 to 9 each have a fixed bit count. Any value outside that range, including 0, 10 and
// -1, answers all ones (0xFFFFFFFF) rather than a size.
TEST(TextureMath, BitsPerPixelOfEveryFormat) {
    const std::pair<int32_t, unsigned> cases[] = {{1, 32}, {2, 16}, {3, 8}, {4, 8}, {5, 16}, {6, 16}, {7, 16},
                                                  {8, 4},  {9, 2},  {0, 0xFFFFFFFFu}, {10, 0xFFFFFFFFu}, {-1, 0xFFFFFFFFu}};
    for (auto [format, bits] : cases) EXPECT_EQ(owBitsPerPixelForFormat(format), bits) << format;
}

TEST(TextureMath, SixteenBitRepacking) {
    struct Case {
        int32_t format;
        std::vector<uint8_t> rgba;
        uint16_t packed;
    };
    // Worked packing for RGBA4444: each channel keeps its top four bits, so 255, 128, 64, 200
    // become F, 8, 4, C, giving 0xF84C. For RGB565, 255>>3=31, 128>>2=32 and 64>>3=8 pack to
    // 0xF800|0x400|0x8 = 0xFC08. Low bits are dropped, so {7,3,7} packs to 0.
    const Case cases[] = {
        {kOWPixelFormatRGBA4444, {255, 128, 64, 200}, 0xF84C},
        {kOWPixelFormatRGBA4444, {0x1F, 0x2F, 0x3F, 0x4F}, 0x1234},
        {kOWPixelFormatRGB565, {255, 128, 64, 0}, 0xFC08},
        {kOWPixelFormatRGB565, {255, 255, 255, 255}, 0xFFFF},
        {kOWPixelFormatRGB565, {7, 3, 7, 255}, 0x0000},
        {kOWPixelFormatRGB5A1, {255, 0, 0, 127}, 0xF800},  // alpha below 128: bit 0
        {kOWPixelFormatRGB5A1, {255, 0, 0, 128}, 0xF801},  // 128 and above: bit 1
        {kOWPixelFormatRGB5A1, {0, 255, 8, 255}, 0x07C3},
    };
    // One pixel per case is packed into a single 16-bit word.
    for (const Case& c : cases) {
        uint16_t out = 0;
        ASSERT_TRUE(owRepackRGBA8888(c.rgba.data(), 1, c.format, &out));
        EXPECT_EQ(out, c.packed) << "format " << c.format;
    }
    uint16_t out;
    // Repacking to a 32-bit format is refused: only the 16-bit targets are accepted.
    EXPECT_FALSE(owRepackRGBA8888(cases[0].rgba.data(), 1, kOWPixelFormatRGBA8888, &out));
}

// ---- Textures in a GL context ----

struct TextureTest : ::testing::Test {
    // A 64 x 64 offscreen context. Every pixel read below is taken from it.
    OWTestGLContext gl{64, 64};
    OWAutoreleasePool pool;
    // The default alpha format and the scale factor are process-wide, so each test starts from
    // RGBA8888 at scale 1. `TearDown` restores the same values, so a failed assertion does not
    // leak a changed default into the next test.
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        OWConfiguration::clearOverrides();
        OWTexture2D::setDefaultAlphaPixelFormat(kOWPixelFormatRGBA8888);
        owContentScaleFactor = 1.f;
    }
    void TearDown() override {
        OWConfiguration::clearOverrides();
        OWTexture2D::setDefaultAlphaPixelFormat(kOWPixelFormatRGBA8888);
        owContentScaleFactor = 1.f;
    }

    // An empty `rgba` is filled with 200 in every byte. The width is widened to `size_t` before
    // multiplying, so large sizes cannot overflow 32 bits. `alpha` chooses between a last-channel
    // alpha and an ignored fourth byte, and `bits` is passed through as the bits per component.
    static OWImage* image(uint32_t w, uint32_t h, std::vector<uint8_t> rgba, bool alpha, uint32_t bits = 8) {
        if (rgba.empty()) rgba.assign(static_cast<std::size_t>(w) * h * 4, 200);
        return owMake(new OWImage, [&](OWImage* i) {
            return i->initWithPixels(w, h, rgba.data(), true, alpha ? kOWImageAlphaLast : kOWImageAlphaNoneSkipLast, bits);
        });
    }
    // Null when `initWithImage` fails, as the size and null-image tests expect.
    static OWTexture2D* texture(OWImage* img) {
        return owMake(new OWTexture2D, [&](OWTexture2D* t) { return t->initWithImage(img); });
    }
    // Returns the read-back colour as four ints (r, g, b, a), so it can be compared against
    // vectors and checked within a tolerance.
    std::vector<int> read(int x, int y) {
        auto c = gl.readRGBA(x, y);
        return {c.r, c.g, c.b, c.a};
    }
};

// Compares channel by channel, so rounding from 4- and 5-bit formats can pass within `tolerance`.
void expectNear(const std::vector<int>& got, const std::vector<int>& want, int tolerance) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << "channel " << i;
}

// Worked padding: 100 x 60 rounds up to 128 x 64. The drawn coordinates then end at maxS = 100/128
// = 0.78125 and maxT = 60/64 = 0.9375.
TEST_F(TextureTest, ImagesArePaddedToPowersOfTwo) {
    OWTexture2D* t = texture(image(100, 60, {}, false));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->pixelsWide(), 128u);
    EXPECT_EQ(t->pixelsHigh(), 64u);
    EXPECT_EQ(t->contentSizeInPixels().width, 100.f);
    EXPECT_EQ(t->contentSizeInPixels().height, 60.f);
    EXPECT_FLOAT_EQ(t->maxS(), 0.78125f);
    EXPECT_FLOAT_EQ(t->maxT(), 0.9375f);
    // `contentSize` divides by the scale factor when it is read, so changing the factor after
    // creation gives 50 x 30 points.
    owContentScaleFactor = 2.f;
    EXPECT_EQ(t->contentSize().width, 50.f);
    EXPECT_EQ(t->contentSize().height, 30.f);
    // The description prints the coordinates to two decimals: 0.78 and 0.94.
    EXPECT_TRUE(std::regex_match(t->description(),
                                 std::regex(R"(<OWTexture2D = 0x[0-9a-f]+ \| Name = \d+ \| Dimensions = 128x64 \| Coordinates = \(0\.78, 0\.94\)>)")))
        << t->description();
}

// With a 1024 cap, 1024 x 1024 fits, but a side of 1025 pads to 2048 and the texture is refused. A
// null image is refused as well.
TEST_F(TextureTest, MaximumTextureSizeBoundsThePaddedSides) {
    OWConfigurationOverrides o;
    o.maxTextureSize = 1024;
    OWConfiguration::setOverrides(o);
    EXPECT_NE(texture(image(1024, 1024, {}, false)), nullptr);
    EXPECT_EQ(texture(image(1025, 1, {}, false)), nullptr);  // rounds to 2048
    EXPECT_EQ(texture(image(1, 1025, {}, false)), nullptr);
    EXPECT_EQ(texture(nullptr), nullptr);
}

TEST_F(TextureTest, PixelFormatAndPremultiplicationFollowTheImage) {
    struct Case {
        const char* what;
        int32_t defaultFormat;
        bool alpha;
        uint32_t bits;
        int32_t format;
        bool premultiplied;
        bool opaque;  // every texel a sprite samples
    };
    // The last case shows that an opaque image with 5 bits per component becomes RGB565 even
    // though the default is RGBA8888. RGB565 drops alpha, so it is neither premultiplied nor
    // transparent, even for an image that has alpha.
    const Case cases[] = {
        {"opaque, RGBA8888", kOWPixelFormatRGBA8888, false, 8, kOWPixelFormatRGBA8888, false, true},
        {"alpha, RGBA8888", kOWPixelFormatRGBA8888, true, 8, kOWPixelFormatRGBA8888, true, false},
        {"opaque, RGBA4444", kOWPixelFormatRGBA4444, false, 8, kOWPixelFormatRGBA4444, false, true},
        {"alpha, RGBA4444", kOWPixelFormatRGBA4444, true, 8, kOWPixelFormatRGBA4444, true, false},
        {"alpha, RGB5A1", kOWPixelFormatRGB5A1, true, 8, kOWPixelFormatRGB5A1, true, false},
        {"alpha, RGB565", kOWPixelFormatRGB565, true, 8, kOWPixelFormatRGB565, false, true},
        {"alpha, A8", kOWPixelFormatA8, true, 8, kOWPixelFormatA8, false, false},
        {"opaque, few bits", kOWPixelFormatRGBA8888, false, 5, kOWPixelFormatRGB565, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The default format is read at creation, so it is set before each texture is built.
        OWTexture2D::setDefaultAlphaPixelFormat(c.defaultFormat);
        OWTexture2D* t = texture(image(3, 3, {}, c.alpha, c.bits));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->pixelFormat(), c.format);
        EXPECT_EQ(t->hasPremultipliedAlpha(), c.premultiplied);
        EXPECT_EQ(t->isOpaque(), c.opaque);
        // Each upload must leave no GL error behind.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // A mask image has no colour space: A8 whatever the default.
    std::vector<uint8_t> mask(9, 255);
    // A one-byte-per-pixel mask with alpha only.
    OWImage* m = owMake(new OWImage, [&](OWImage* i) { return i->initWithPixels(3, 3, mask.data(), false, kOWImageAlphaOnly); });
    OWTexture2D* t = texture(m);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->pixelFormat(), kOWPixelFormatA8);
    EXPECT_FALSE(t->isOpaque());
    // Raw texels are opaque by their format only.
    OWTexture2D::setDefaultAlphaPixelFormat(kOWPixelFormatRGBA8888);
    // Enough 255 bytes for a 4 x 4 texture at 4 bytes per texel. The smaller formats read less of
    // it.
    const std::vector<uint8_t> raw(16 * 4, 255);
    for (int32_t format : {kOWPixelFormatRGBA8888, kOWPixelFormatRGB565, kOWPixelFormatA8}) {
        OWTexture2D* r = owMake(new OWTexture2D, [&](OWTexture2D* x) {
            return x->initWithData(raw.data(), format, 4, 4, CGSizeMake(4, 4));
        });
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->isOpaque(), format == kOWPixelFormatRGB565) << "format " << format;
    }
    // Made again from a picture with alpha, an opaque texture is opaque no more.
    OWTexture2D* again = texture(image(3, 3, {}, false, 8));
    ASSERT_TRUE(again->isOpaque());
    ASSERT_TRUE(again->initWithImage(image(3, 3, {}, true, 8)));
    EXPECT_FALSE(again->isOpaque());

    // These formats cannot be a default for images: init throws instead of returning false.
    for (int32_t bad : {kOWPixelFormatI8, kOWPixelFormatAI88, kOWPixelFormatPVRTC4, 0}) {
        OWTexture2D::setDefaultAlphaPixelFormat(bad);
        // Created with plain `new`, because the exception escapes `owMake`. The object is released
        // by hand afterwards.
        OWTexture2D* fresh = new OWTexture2D;
        try {
            fresh->initWithImage(image(2, 2, {}, true));
            ADD_FAILURE() << "format " << bad << " accepted";
        } catch (const ow::Exception& e) {
            EXPECT_EQ(e.name(), "NSInternalInconsistencyException");
            EXPECT_EQ(e.reason(), "Invalid pixel format");
        }
        fresh->release();
    }
}

// Raw data accepts more formats than images do (AI88 here), but refuses 0, I8, both PVRTC formats
// and out-of-range values with an exception that has an empty reason.
TEST_F(TextureTest, RawDataRefusesFormatsItCannotUpload) {
    const uint8_t texel[4] = {0, 0, 0, 0};
    for (int32_t bad : {0, kOWPixelFormatI8, kOWPixelFormatPVRTC4, kOWPixelFormatPVRTC2, 10}) {
        OWTexture2D* t = new OWTexture2D;
        try {
            t->initWithData(texel, bad, 1, 1, CGSizeMake(1, 1));
            ADD_FAILURE() << "format " << bad << " accepted";
        } catch (const ow::Exception& e) {
            EXPECT_EQ(e.name(), "NSInternalInconsistencyException");
            EXPECT_EQ(e.reason(), "");
        }
        t->release();
    }
    OWTexture2D* ai = new OWTexture2D;
    const uint8_t luminanceAlpha[2] = {255, 255};
    // Two bytes: one AI88 texel. The texture is kept as given, not premultiplied.
    EXPECT_TRUE(ai->initWithData(luminanceAlpha, kOWPixelFormatAI88, 1, 1, CGSizeMake(1, 1)));
    EXPECT_FALSE(ai->hasPremultipliedAlpha());
    ai->release();
}

// A 2 x 2 picture: red, green / blue, half-transparent white.
std::vector<uint8_t> quadrants() {
    // Rows of RGBA in top-down order. The fourth texel is white with alpha 128.
    return {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
}

// The top-left quarter is red, and the bottom-right is the translucent white texel after packing.
TEST_F(TextureTest, DrawnTexelsMatchEachFormatsPacking) {
    struct Case {
        int32_t defaultFormat;
        std::vector<int> red, translucent;  // read back at the top-left and bottom-right quarters
        int tolerance;
    };
    // Worked values for the translucent texel. Premultiplied, it is 128 in every channel. RGBA4444
    // keeps 8 (128>>4), expanded as 8*17 = 136. RGB5A1 keeps 16 of 31, about 132, and alpha 128
    // sets the 1-bit alpha, giving 255. In RGB565, green keeps 32 of 63, about 130.
    const Case cases[] = {
        {kOWPixelFormatRGBA8888, {255, 0, 0, 255}, {128, 128, 128, 128}, 1},
        {kOWPixelFormatRGBA4444, {255, 0, 0, 255}, {136, 136, 136, 136}, 2},
        {kOWPixelFormatRGB5A1, {255, 0, 0, 255}, {132, 132, 132, 255}, 3},
        // 565 drops alpha: the translucent texel is composited over black.
        {kOWPixelFormatRGB565, {255, 0, 0, 255}, {132, 130, 132, 255}, 3},
        // A8 keeps alpha only; the colour is the current (white) colour.
        {kOWPixelFormatA8, {255, 255, 255, 255}, {255, 255, 255, 128}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defaultFormat);
        OWTexture2D::setDefaultAlphaPixelFormat(c.defaultFormat);
        // The image has alpha, so the default format decides the texture's format.
        OWTexture2D* t = texture(image(2, 2, quadrants(), true));
        ASSERT_NE(t, nullptr);
        gl.begin2D();
        glColor4f(1, 1, 1, 1);
        // Nearest filtering, so each quarter reads its own texel unmixed.
        t->setAliasTexParameters();
        t->drawInRect(CGRectMake(0, 0, 64, 64));
        // Read-back rows count from the bottom: y=48 is the top half and y=16 the bottom half of
        // the 64-pixel view.
        expectNear(read(16, 48), c.red, c.tolerance);
        expectNear(read(48, 16), c.translucent, c.tolerance);
    }
}

// Decoded files reach the texture without a copy when they can; they must
// draw exactly as the same pixels handed over packed.
TEST_F(TextureTest, DecodedFilesDrawLikeTheSamePixelsPacked) {
    // A fresh scratch directory for this test.
    const std::string dir = owtest::scratchDir("texture_decoded");
    std::vector<uint8_t> rgba = quadrants();
    // Adds 20 bytes of 90 to the 16 bytes of the quadrants, making 3 x 3 = 36 bytes.
    rgba.resize(3 * 3 * 4, 90);  // 3 x 3: padded to 4 x 4
    ASSERT_TRUE(owtest::writePNG(dir + "/alpha.png", 3, 3, rgba, true));
    ASSERT_TRUE(owtest::writePNG(dir + "/opaque.png", 3, 3, rgba, false));
    ASSERT_TRUE(owtest::writeJPEG(dir + "/opaque.jpg", 3, 3, rgba));
    // Each combination of file kind and default format is checked on its own.
    for (const char* file : {"alpha.png", "opaque.png", "opaque.jpg"})
        for (int32_t format : {kOWPixelFormatRGBA8888, kOWPixelFormatRGBA4444, kOWPixelFormatRGB565}) {
            SCOPED_TRACE(std::string(file) + " format " + std::to_string(format));
            OWTexture2D::setDefaultAlphaPixelFormat(format);
            // A new decode for each format, because the texture built from it depends on the
            // current default.
            OWImage* decoded = OWImage::imageWithContentsOfFile(dir + "/" + file);
            ASSERT_NE(decoded, nullptr);
            ASSERT_TRUE(decoded->paddedToPowerOfTwo());
            // Copies the first 12 bytes (3 texels x 4) of each decoded row and skips the row's
            // padding up to `bytesPerRow`. This gives tightly packed 3 x 3 pixels to build a
            // second texture from.
            std::vector<uint8_t> packed;
            for (uint32_t y = 0; y < 3; ++y)
                packed.insert(packed.end(), decoded->pixels() + y * decoded->bytesPerRow(),
                              decoded->pixels() + y * decoded->bytesPerRow() + 12);
            OWTexture2D* fromFile = texture(decoded);
            OWTexture2D* fromPixels = texture(image(3, 3, packed, decoded->hasAlpha()));
            // A decode handed over: premultiplied where it lies, then let go.
            OWImage* handed = OWImage::imageWithContentsOfFile(dir + "/" + file);
            ASSERT_NE(handed, nullptr);
            // The consuming init takes the decode's pixels, leaving the image empty, as the next
            // check expects.
            OWTexture2D* fromHanded =
                owMake(new OWTexture2D, [&](OWTexture2D* t) { return t->initWithImageConsuming(handed); });
            EXPECT_TRUE(handed->empty());
            ASSERT_NE(fromFile, nullptr);
            ASSERT_NE(fromPixels, nullptr);
            ASSERT_NE(fromHanded, nullptr);
            EXPECT_EQ(fromFile->pixelFormat(), fromPixels->pixelFormat());
            EXPECT_EQ(fromFile->hasPremultipliedAlpha(), fromPixels->hasPremultipliedAlpha());
            EXPECT_EQ(fromFile->pixelFormat(), fromHanded->pixelFormat());
            EXPECT_EQ(fromFile->hasPremultipliedAlpha(), fromHanded->hasPremultipliedAlpha());
            // One set of samples for each of the three textures: from the file, from the packed
            // pixels and from the handed-over decode.
            std::vector<std::vector<int>> seen[3];
            for (int i = 0; i < 3; ++i) {
                gl.begin2D();
                glColor4f(1, 1, 1, 1);
                OWTexture2D* t = i == 2 ? fromHanded : i ? fromPixels : fromFile;
                t->setAliasTexParameters();
                // Coordinates up to 1, so the padding column and padding row are drawn and
                // compared too.
                t->setMaxS(1.f);  // the whole 4 x 4 texture: padding included
                t->setMaxT(1.f);
                t->drawInRect(CGRectMake(0, 0, 64, 64));
                // Centres of the 16-pixel cells, one per texel of the 4 x 4 texture, starting at
                // the bottom-left.
                for (int y = 8; y < 64; y += 16)
                    for (int x = 8; x < 64; x += 16) seen[i].push_back(read(x, y));
            }
            EXPECT_EQ(seen[0], seen[1]);
            EXPECT_EQ(seen[0], seen[2]);
            // Bottom-left: a padding texel, cleared (565 has no alpha to
            // clear); an opaque picture's padding row repeats its last row.
            if (decoded->hasAlpha())
                EXPECT_EQ(seen[0][0], (std::vector<int>{0, 0, 0, format == kOWPixelFormatRGB565 ? 255 : 0}));
            else
                EXPECT_EQ(seen[0][0], seen[0][4]);
        }
}

// A PNG decoded band by band straight into its texture holds the texels the
// whole decode gives: premultiplied colour, the padding cleared or (opaque)
// its first column and row repeating the edge, across band boundaries (the
// bands are 64 rows). Formats other than RGBA8888 are left to the whole
// decode, and a broken file makes nothing.
TEST_F(TextureTest, BandedPNGUploadsMatchTheWholeDecode) {
    // A fresh scratch directory for the banded test.
    const std::string dir = owtest::scratchDir("texture_banded");
    // 5 pads to 8 and 70 pads to 128. With 64-row bands, row 64 starts the second band.
    const uint32_t w = 5, h = 70;  // padded to 8 x 128, two bands
    std::vector<uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    // The channel values vary by row, and the byte casts wrap them to 0-255. Every third row is
    // opaque and the rest are translucent, so premultiplication shows in most rows.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(40 * x + 3 * y);
            p[1] = static_cast<uint8_t>(250 - 3 * y);
            p[2] = static_cast<uint8_t>(17 * (x + y));
            p[3] = static_cast<uint8_t>(y % 3 == 0 ? 255 : 60 + 2 * y);
        }
    ASSERT_TRUE(owtest::writePNG(dir + "/alpha.png", w, h, rgba, true));
    ASSERT_TRUE(owtest::writePNG(dir + "/opaque.png", w, h, rgba, false));
    for (const char* file : {"alpha.png", "opaque.png"}) {
        SCOPED_TRACE(file);
        // The file's bytes are read as text and copied into a byte vector, so both the whole
        // decode and the banded path get the same data.
        const std::string text = owtest::readText(dir + "/" + file);
        ASSERT_FALSE(text.empty());
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        OWTexture2D* whole = texture(OWImage::imageWithData(bytes.data(), bytes.size()));
        OWTexture2D* banded = owMake(new OWTexture2D, [&](OWTexture2D* t) {
            return t->initWithPNGDataInBands(bytes.data(), bytes.size());
        });
        ASSERT_NE(whole, nullptr);
        ASSERT_NE(banded, nullptr);
        EXPECT_EQ(banded->pixelsWide(), 8u);
        EXPECT_EQ(banded->pixelsHigh(), 128u);
        EXPECT_EQ(banded->contentSizeInPixels().width, whole->contentSizeInPixels().width);
        EXPECT_EQ(banded->contentSizeInPixels().height, whole->contentSizeInPixels().height);
        EXPECT_EQ(banded->maxS(), whole->maxS());
        EXPECT_EQ(banded->maxT(), whole->maxT());
        EXPECT_EQ(banded->pixelFormat(), whole->pixelFormat());
        EXPECT_EQ(banded->hasPremultipliedAlpha(), whole->hasPremultipliedAlpha());
        // Only the picture saved without alpha may come out opaque.
        EXPECT_EQ(banded->isOpaque(), std::string(file) == "opaque.png");
        EXPECT_EQ(whole->isOpaque(), banded->isOpaque());
        // Every texel, padding included, drawn one to one into the 64 x 64
        // view: 8 columns of 8 points, 128 rows of half a point (two draws).
        for (int half = 0; half < 2; ++half) {
            // Each half covers 64 of the 128 texel rows, so one texel row lands on each of the 64
            // pixel rows.
            std::vector<std::vector<int>> seen[2];
            for (int i = 0; i < 2; ++i) {
                gl.begin2D();
                glColor4f(1, 1, 1, 1);
                OWTexture2D* t = i ? banded : whole;
                t->setAliasTexParameters();
                // The half of the texture's rows this pass shows, stretched over the view.
                const float top = half ? 1.f : 0.5f, bottom = half ? 0.5f : 0.f;
                const GLfloat verts[] = {0, 0, 64, 0, 0, 64, 64, 64};
                const GLfloat uvs[] = {0, bottom, 1, bottom, 0, top, 1, top};
                // Draws by hand to control the texture coordinates. The colour array is turned off
                // for the draw and back on afterwards, leaving the state as `drawInRect` left it.
                glBindTexture(GL_TEXTURE_2D, t->name());
                glDisableClientState(GL_COLOR_ARRAY);
                glVertexPointer(2, GL_FLOAT, 0, verts);
                glTexCoordPointer(2, GL_FLOAT, 0, uvs);
                glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
                glEnableClientState(GL_COLOR_ARRAY);
                // Each pixel row at the centre of each 8-pixel column: one sample per texel.
                for (int y = 0; y < 64; ++y)
                    for (int x = 4; x < 64; x += 8) seen[i].push_back(read(x, y));
            }
            EXPECT_EQ(seen[0], seen[1]) << "half " << half;
        }
    }
    // Not taken: another default format, or bytes that are no whole PNG.
    const std::string text = owtest::readText(dir + "/alpha.png");
    std::vector<uint8_t> bytes(text.begin(), text.end());
    ASSERT_FALSE(bytes.empty());
    // With RGBA4444 as the default, the banded path declines, and no GL name is created.
    OWTexture2D::setDefaultAlphaPixelFormat(kOWPixelFormatRGBA4444);
    auto* refused = new OWTexture2D;
    EXPECT_FALSE(refused->initWithPNGDataInBands(bytes.data(), bytes.size()));
    EXPECT_EQ(refused->name(), 0u);
    OWTexture2D::setDefaultAlphaPixelFormat(kOWPixelFormatRGBA8888);
    // Half a PNG is refused too, again without a name.
    bytes.resize(bytes.size() / 2);
    EXPECT_FALSE(refused->initWithPNGDataInBands(bytes.data(), bytes.size()));
    EXPECT_EQ(refused->name(), 0u);
    refused->release();
    // The cache takes the bands for a large sheet only, from its header.
    EXPECT_FALSE(owIsLargePNG(bytes.data(), bytes.size()));
    std::vector<uint8_t> large(bytes.begin(), bytes.begin() + 24);
    // Bytes 16 to 23 of a PNG hold the IHDR width and height, big-endian. 0x0400 = 1024, and 1024
    // x 1024 x 4 bytes is 4 MB.
    large[16] = 0, large[17] = 0, large[18] = 0x04, large[19] = 0x00;  // 1024 wide
    large[20] = 0, large[21] = 0, large[22] = 0x04, large[23] = 0x00;  // 1024 high: 4 MB
    EXPECT_TRUE(owIsLargePNG(large.data(), large.size()));
    // Changing one byte makes the height 0x0200 = 512: 2 MB, which is below the threshold.
    large[22] = 0x02;  // 1024 x 512: 2 MB, a level's picture
    EXPECT_FALSE(owIsLargePNG(large.data(), large.size()));
    // At 20 bytes the height field is missing, so the answer is false.
    EXPECT_FALSE(owIsLargePNG(large.data(), 20));
}

// A picture whose size is not a power of two, drawn enlarged with filtering:
// an opaque one keeps its colour up to its right and bottom edges (the
// padding beside them repeats the edge); one with alpha fades into its clear
// padding as before.
TEST_F(TextureTest, FilteredOpaquePicturesBlendNoBlackAtTheirEdges) {
    // A 5 x 5 picture of opaque white bytes. Whether the test treats the alpha as real is set by
    // the `alpha` flag.
    std::vector<uint8_t> white(5 * 5 * 4, 255);
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "with alpha" : "opaque");
        OWTexture2D::setDefaultAlphaPixelFormat(kOWPixelFormatRGBA8888);
        OWTexture2D* t = texture(image(5, 5, white, alpha));
        ASSERT_NE(t, nullptr);
        // 5 pads to 8, so the drawn picture ends three texels before the texture's edge.
        ASSERT_EQ(t->pixelsWide(), 8u);
        gl.begin2D();
        glColor4f(1, 1, 1, 1);
        t->setAntiAliasTexParameters();
        // Each of the 5 texels spans 10 pixels, so pixel 49 samples near texel 4.95. Linear
        // filtering there mixes in the padding beside the edge.
        t->drawInRect(CGRectMake(0, 0, 50, 50));
        // The last drawn column and the bottom row sample half into the padding.
        for (auto [x, y] : {std::pair{49, 25}, std::pair{25, 0}, std::pair{49, 0}}) {
            const std::vector<int> seen = read(x, y);
            if (alpha)
                EXPECT_LT(seen[3], 250) << x << "," << y;
            else
                EXPECT_EQ(seen, (std::vector<int>{255, 255, 255, 255})) << x << "," << y;
        }
    }
}

TEST_F(TextureTest, DrawAtPointCoversTheContentOnly) {
    // 3 x 2 content in a 4 x 2 texture; row 0 is drawn at the top.
    std::vector<uint8_t> rgba;
    // The red channel runs 40, 100, 160 across the columns. Row 0 has green 255 and row 1 has
    // green 0, so the readings show which row is drawn on top.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            uint8_t v = static_cast<uint8_t>(40 + 60 * x);
            rgba.insert(rgba.end(), {v, static_cast<uint8_t>(y == 0 ? 255 : 0), 0, 255});
        }
    OWTexture2D* t = texture(image(3, 2, rgba, false));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->pixelsWide(), 4u);
    gl.begin2D();
    glColor4f(1, 1, 1, 1);
    t->setAliasTexParameters();
    glEnableClientState(GL_COLOR_ARRAY);
    // At (10,20), the 3 x 2 content covers x 10 to 12 and y 20 to 21, one pixel per texel.
    t->drawAtPoint(CGPointMake(10, 20));
    EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));  // the default state is back
    // Row 0 lands on the upper pixel row, y=21.
    EXPECT_EQ(read(10, 21), (std::vector<int>{40, 255, 0, 255}));
    EXPECT_EQ(read(12, 21), (std::vector<int>{160, 255, 0, 255}));
    EXPECT_EQ(read(10, 20), (std::vector<int>{40, 0, 0, 255}));
    EXPECT_EQ(read(13, 20), (std::vector<int>{0, 0, 0, 0}));  // the padding column is not drawn
    EXPECT_EQ(read(10, 22), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(read(9, 20), (std::vector<int>{0, 0, 0, 0}));
}

// Linear filtering with edge clamping is the starting state. Alias and anti-alias each reset both
// filters and both wraps.
TEST_F(TextureTest, FilterParametersAndMipmaps) {
    OWTexture2D* t = texture(image(4, 4, {}, false));
    ASSERT_NE(t, nullptr);
    auto param = [&](GLenum p) {
        GLint v = 0;
        glBindTexture(GL_TEXTURE_2D, t->name());
        glGetTexParameteriv(GL_TEXTURE_2D, p, &v);
        return v;
    };
    EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(param(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    t->setAliasTexParameters();
    EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(param(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    owTexParams p{GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT};
    t->setTexParameters(&p);
    EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(param(GL_TEXTURE_WRAP_T), GL_REPEAT);
    // 4 x 4 is a power of two, so mipmap generation must not raise a GL error.
    t->generateMipmap();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    t->setAntiAliasTexParameters();
    EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(param(GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);

    // The name is kept for the check after the texture is gone.
    GLuint name = t->name();
    // The retain keeps the object alive through the drain, which drops `owMake`'s autoreleased
    // hold. The release that follows is then the last one.
    t->retain();
    pool.drainCurrent();
    t->release();
    EXPECT_FALSE(glIsTexture(name));  // freeing the texture deletes its name
}

// With support switched off by override, a PVRTC upload returns null before touching GL.
TEST_F(TextureTest, PVRTCDataNeedsTheDriversSupport) {
    std::vector<uint8_t> data(64, 0);
    OWConfigurationOverrides o;
    o.supportsPVRTC = false;
    OWConfiguration::setOverrides(o);
    EXPECT_EQ(owMake(new OWTexture2D,
                     [&](OWTexture2D* t) { return t->initWithPVRTCData(data.data(), 0, 2, true, 16, kOWPixelFormatPVRTC2); }),
              nullptr);
    // Only tried when the real context lacks the extension. The override claims support, so the
    // driver's refusal must still turn into null.
    o.supportsPVRTC = true;  // a driver that claims it but refuses the upload
    OWConfiguration::setOverrides(o);
    if (!OWConfiguration::sharedConfiguration()->checkForGLExtension("GL_IMG_texture_compression_pvrtc")) {
        EXPECT_EQ(owMake(new OWTexture2D,
                         [&](OWTexture2D* t) { return t->initWithPVRTCData(data.data(), 0, 4, false, 8, kOWPixelFormatPVRTC4); }),
                  nullptr);
    }
    // A refused upload must not leave a pending GL error.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
