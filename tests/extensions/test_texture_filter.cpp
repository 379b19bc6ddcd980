// Texture blur: the kernel's values on one lit texel and on a uniform area
// (inside, edge and corner), radius limits, rectangles cut at the texture's
// sides, RGBA texels, content scale 2, and a blurred text shadow on screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "OWSprite.h"
#include "OWTexture2DMutable.h"
#include "OWTextureFilter.h"
#include "ow_test_gl.h"
#include "ow_test_images.h"

namespace {

struct TextureFilterTest : ::testing::Test {
    OWTestGLContext gl{128, 48};
    OWAutoreleasePool pool;

    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        owContentScaleFactor = 1;
    }
    void TearDown() override { owContentScaleFactor = 1; }

    static OWTexture2DMutable* a8(unsigned w, unsigned h, CGSize content) {
        return owMake(new OWTexture2DMutable, [&](OWTexture2DMutable* t) {
            return t->initWithData(nullptr, kOWPixelFormatA8, w, h, content);
        });
    }
    static uint8_t alphaAt(const OWTexture2DMutable* t, int x, int y) {
        return static_cast<const uint8_t*>(t->texData())[y * static_cast<int>(t->pixelsWide()) + x];
    }
    static void set(OWTexture2DMutable* t, int x, int y, uint8_t a) {
        t->setPixelAt(CGPointMake(static_cast<float>(x), static_cast<float>(y)), owColor4B{0, 0, 0, a});
    }
};

TEST_F(TextureFilterTest, OneLitTexelSpreadsOverTheKernel) {
    struct Case {
        int radius;
        std::vector<int> row;  // the lit row after the blur, centred on the texel
    };
    // Radius 1: 255 / 3 = 85 across, 85 / 3 = 28 down. Radius 2: weights
    // (1, 2, 4, 2, 1) over 10: 250 gives 25, 50, 100, 50, 25 across, then x 4 / 10.
    for (const Case& c : {Case{1, {28, 28, 28}}, Case{2, {10, 20, 40, 20, 10}}}) {
        OWTexture2DMutable* t = a8(16, 16, CGSizeMake(16, 16));
        set(t, 8, 8, c.radius == 1 ? 255 : 250);
        OWTextureFilter::blur(t, c.radius);
        const int r = c.radius;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool inside = std::abs(x - 8) <= r && std::abs(y - 8) <= r;
                if (!inside) {
                    EXPECT_EQ(alphaAt(t, x, y), 0) << x << "," << y;
                }
            }
        for (int i = 0; i < 2 * r + 1; ++i) EXPECT_EQ(alphaAt(t, 8 - r + i, 8), c.row[i]) << "radius " << r;
        if (r == 1) {
            for (int y = 7; y <= 9; ++y)
                for (int x = 7; x <= 9; ++x) EXPECT_EQ(alphaAt(t, x, y), 28);
        } else {
            EXPECT_EQ(alphaAt(t, 8, 6), 10);   // 100 x 1 / 10
            EXPECT_EQ(alphaAt(t, 7, 7), 10);   // 50 x 2 / 10
        }
    }
}

TEST_F(TextureFilterTest, AUniformAreaFadesAtItsEdgesAndCorners) {
    // A 6 x 5 content area of 255 in an 8 x 8 texture; texels beyond it hold 77.
    OWTexture2DMutable* t = a8(8, 8, CGSizeMake(8, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) set(t, x, y, (x < 6 && y < 5) ? 255 : 77);
    OWTextureFilter::blur(t, 1, CGRectMake(0, 0, 6, 5));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            int want;
            if (x >= 6 || y >= 5) {
                want = 77;  // outside the area: untouched
            } else {
                const int edges = (x == 0 || x == 5) + (y == 0 || y == 4);
                want = edges == 0 ? 255 : edges == 1 ? 170 : 113;
            }
            EXPECT_EQ(alphaAt(t, x, y), want) << x << "," << y;
        }
}

TEST_F(TextureFilterTest, RadiusIsHeldBetweenOneAndTheLimit) {
    auto pattern = [&](int radius, CGRect rect) {
        OWTexture2DMutable* t = a8(32, 16, CGSizeMake(32, 16));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x) set(t, x, y, static_cast<uint8_t>((x * 37 + y * 101) % 256));
        OWTextureFilter::blur(t, radius, rect);
        const auto* d = static_cast<const uint8_t*>(t->texData());
        return std::vector<uint8_t>(d, d + 32 * 16);
    };
    const CGRect all = CGRectMake(0, 0, 0, 0);
    EXPECT_EQ(pattern(0, all), pattern(1, all));
    EXPECT_EQ(pattern(-7, all), pattern(1, all));
    EXPECT_EQ(pattern(300, all), pattern(248, all));
    EXPECT_NE(pattern(2, all), pattern(1, all));
    // A rectangle past the sides is cut there; a negative origin starts at 0.
    EXPECT_EQ(pattern(2, CGRectMake(-3, -4, 100, 100)), pattern(2, CGRectMake(0, 0, 32, 16)));
    // Texels outside a rectangle keep their values.
    const std::vector<uint8_t> part = pattern(3, CGRectMake(4, 2, 10, 6));
    const std::vector<uint8_t> none = pattern(3, CGRectMake(40, 40, 10, 6));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool inside = x >= 4 && x < 14 && y >= 2 && y < 8;
            if (!inside) {
                EXPECT_EQ(part[static_cast<size_t>(y * 32 + x)], none[static_cast<size_t>(y * 32 + x)]);
            }
        }
}

TEST_F(TextureFilterTest, RGBAAreasUseTheTexelsOwnValueAtTheirEdges) {
    // A uniform colour stays itself everywhere, even with the largest radius,
    // whose weighted sums pass 32 bits.
    OWTexture2DMutable* t = owMake(new OWTexture2DMutable, [](OWTexture2DMutable* m) {
        return m->initWithData(nullptr, kOWPixelFormatRGBA8888, 512, 2, CGSizeMake(512, 2));
    });
    t->fill(owColor4B{255, 128, 7, 255});
    OWTextureFilter::blur(t, 248);
    for (int x : {0, 1, 255, 510, 511}) {
        const owColor4B c = t->pixelAt(CGPointMake(static_cast<float>(x), 1));
        EXPECT_EQ(c.r, 255) << x;
        EXPECT_EQ(c.g, 128) << x;
        EXPECT_EQ(c.b, 7) << x;
        EXPECT_EQ(c.a, 255) << x;
    }
    // One lit texel in black spreads on each channel separately.
    OWTexture2DMutable* s = owMake(new OWTexture2DMutable, [](OWTexture2DMutable* m) {
        return m->initWithData(nullptr, kOWPixelFormatRGBA8888, 8, 8, CGSizeMake(8, 8));
    });
    s->setPixelAt(CGPointMake(4, 4), owColor4B{255, 0, 90, 30});
    OWTextureFilter::blur(s, 1);
    const owColor4B c = s->pixelAt(CGPointMake(3, 5));
    EXPECT_EQ(c.r, 28);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.b, 10);
    EXPECT_EQ(c.a, 3);
}

TEST_F(TextureFilterTest, OtherFormatsRaiseAndNothingIsNothing) {
    OWTexture2DMutable* t = owMake(new OWTexture2DMutable, [](OWTexture2DMutable* m) {
        return m->initWithData(nullptr, kOWPixelFormatRGB565, 4, 4, CGSizeMake(4, 4));
    });
    try {
        OWTextureFilter::blur(t, 2);
        ADD_FAILURE() << "must raise";
    } catch (const ow::Exception& e) {
        EXPECT_EQ(e.name(), "OWTextureFilter");
        EXPECT_EQ(e.reason(), "Pixel format don't supported. It should be RGBA8888 or A8");
    }
    EXPECT_EQ(OWTextureFilter::blur(nullptr, 2), nullptr);
}

TEST_F(TextureFilterTest, ADoubleDensityTextureIsBlurredOverItsWholeContent) {
    // 8 x 8 texels of content are 4 x 4 points at scale 2; the blur covers
    // every texel of the content, not just the first 4 x 4.
    owContentScaleFactor = 2;
    OWTexture2DMutable* t = a8(8, 8, CGSizeMake(8, 8));
    EXPECT_EQ(t->contentSize(), CGSizeMake(4, 4));
    set(t, 6, 6, 255);
    OWTextureFilter::blur(t, 1);
    EXPECT_EQ(alphaAt(t, 6, 6), 28);
    EXPECT_EQ(alphaAt(t, 7, 5), 28);
}

TEST_F(TextureFilterTest, BlurredTextMakesASoftShadowBehindTheSharpText) {
    OWTexture2DMutable* shadow = owMake(new OWTexture2DMutable, [](OWTexture2DMutable* m) {
        return m->initWithString("Spot!", "DejaVu Sans", 28);
    });
    ASSERT_NE(shadow, nullptr);
    OWRef<OWTexture2D> sharp = OWRef<OWTexture2D>::adopt(shadow->copyMutable(false));
    OWTextureFilter::blur(shadow, 8);

    gl.begin2D(1, 1, 1, 1);
    OWSprite* back = OWSprite::spriteWithTexture(shadow);
    back->setColor(owColor3B{0, 0, 0});
    back->setPosition(CGPointMake(66, 22));
    back->visit();
    OWSprite* front = OWSprite::spriteWithTexture(sharp);
    front->setColor(owColor3B{255, 60, 0});
    front->setPosition(CGPointMake(62, 26));
    front->visit();

    // The blur spreads the glyphs: a soft grey halo, no hard black.
    int grey = 0, orange = 0;
    std::vector<uint8_t> rgba;
    for (int y = gl.height() - 1; y >= 0; --y)
        for (int x = 0; x < gl.width(); ++x) {
            const auto p = gl.readRGBA(x, y);
            rgba.insert(rgba.end(), {p.r, p.g, p.b, p.a});
            grey += p.r == p.g && p.r > 60 && p.r < 240;
            orange += p.r > 200 && p.g < 120 && p.b < 60;
        }
    EXPECT_GT(grey, 200);
    EXPECT_GT(orange, 50);
    owtest::writePNG(owtest::scratchDir("texture_filter_view") + "/shadow.png", gl.width(), gl.height(), rgba);
}

}  // namespace
