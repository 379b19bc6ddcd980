// Character-map labels and the director's frame counter: tile choice from the
// start character, growth, the quads against the pixels drawn, and the frame
// counter's label made under RGBA4444 with the previous format restored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EAGLView.h"
#include "OWDirectorIOS.h"
#include "OWFileUtils.h"
#include "OWLabelAtlas.h"
#include "OWScene.h"
#include "OWTexture2D.h"
#include "OWTextureAtlas.h"
#include "OWTextureCache.h"
#include "ow_test_gl.h"
#include "ow_test_images.h"

namespace {

// Ten 8 x 8 tiles in a row; tile k is grey level 20 + 20 k.
std::string writeDigitsMap(const std::string& dir) {
    std::vector<uint8_t> px(80 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 80; ++x) {
            const auto v = uint8_t(20 + 20 * (x / 8));
            uint8_t* p = &px[(y * 80 + x) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    const std::string path = dir + "/digits.png";
    EXPECT_TRUE(owtest::writePNG(path, 80, 8, px));
    return path;
}

struct AtlasLabelTest : ::testing::Test {
    OWTestGLContext gl{64, 32};
    OWAutoreleasePool pool;
    std::string dir;
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        owContentScaleFactor = 1.f;
        dir = owtest::scratchDir("label_atlas");
    }
    void TearDown() override {
        OWTextureCache::purgeSharedTextureCache();
        OWTexture2D::setDefaultAlphaPixelFormat(kOWPixelFormatDefault);
        OWFileUtils::setResourceRoot("");
        owContentScaleFactor = 1.f;
    }
};

TEST_F(AtlasLabelTest, StartCharacterPicksTilesAndTextGrowsTheAtlas) {
    const std::string map = writeDigitsMap(dir);
    OWLabelAtlas* l = OWLabelAtlas::labelWithString("05", map, 8, 8, '0');
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->contentSizeInPixels(), CGSizeMake(16, 8));
    EXPECT_EQ(l->quadsToDraw(), 2u);
    const float tw = float(l->texture()->pixelsWide());
    const owV3F_C4B_T2F_Quad* q = l->textureAtlas()->quads();
    EXPECT_FLOAT_EQ(q[0].bl.texCoords.u, 0.f);           // '0': the first tile
    EXPECT_FLOAT_EQ(q[1].bl.texCoords.u, 5 * 8 / tw);    // '5': the sixth
    EXPECT_FLOAT_EQ(q[1].br.texCoords.u, 6 * 8 / tw);
    EXPECT_EQ(q[1].bl.vertices.x, 8.f);
    EXPECT_EQ(q[1].tr.vertices.x, 16.f);
    EXPECT_EQ(q[1].tr.vertices.y, 8.f);

    l->setString("9876543");
    EXPECT_GE(l->textureAtlas()->capacity(), 7u);
    EXPECT_EQ(l->quadsToDraw(), 7u);
    EXPECT_EQ(l->contentSizeInPixels(), CGSizeMake(56, 8));
    EXPECT_EQ(l->string(), "9876543");

    // Drawn: each 8-pixel cell shows its digit's grey.
    l->texture()->setAliasTexParameters();
    gl.begin2D();
    l->visit();
    for (int i = 0; i < 7; ++i) {
        const int digit = 9 - i;
        EXPECT_NEAR(gl.readRGBA(i * 8 + 4, 4).r, 20 + 20 * digit, 2) << i;
    }
    EXPECT_EQ(gl.readRGBA(60, 4).a, 0);

    // A label made empty grows from nothing.
    OWLabelAtlas* empty = OWLabelAtlas::labelWithString("", map, 8, 8, '0');
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->contentSizeInPixels(), CGSizeMake(0, 8));
    empty->setString("42");
    EXPECT_EQ(empty->quadsToDraw(), 2u);
    EXPECT_FLOAT_EQ(empty->textureAtlas()->quads()[0].bl.texCoords.u, 4 * 8 / tw);
}

TEST_F(AtlasLabelTest, TilesTooWideForTheImageDrawNothing) {
    const std::string map = writeDigitsMap(dir);
    // 100-pixel tiles on an 80-pixel image: no tile fits a row.
    OWLabelAtlas* l = OWLabelAtlas::labelWithString("12", map, 100, 8, '0');
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->itemsPerRow(), 0u);
    EXPECT_EQ(l->textureAtlas()->quads()[1].tr.texCoords.u, 0.f);
}

// The frame counter's label: RGBA4444 while it is made, whatever format was
// set before, and that format back afterwards, also when it cannot be made.
TEST_F(AtlasLabelTest, FrameCounterLabelUsesRGBA4444AndRestoresTheFormat) {
    for (OWTexture2DPixelFormat before : {kOWPixelFormatRGBA8888, kOWPixelFormatRGB565, kOWPixelFormatRGB5A1}) {
        SCOPED_TRACE(before);
        OWTextureCache::purgeSharedTextureCache();
        OWTexture2D::setDefaultAlphaPixelFormat(before);
        auto* l = dynamic_cast<OWLabelAtlas*>(owMakeFPSLabel());
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->texture()->pixelFormat(), kOWPixelFormatRGBA4444);
        EXPECT_EQ(l->string(), "00.0");
        EXPECT_EQ(l->mapStartChar(), '.');
        EXPECT_EQ(l->contentSizeInPixels(), CGSizeMake(64, 24));
        EXPECT_EQ(OWTexture2D::defaultAlphaPixelFormat(), before);
    }
    // No bundle at all: no font to draw the digits with, no label, format kept.
    OWTextureCache::purgeSharedTextureCache();
    OWFileUtils::setResourceRoot(dir + "/empty");
    OWTexture2D::setDefaultAlphaPixelFormat(kOWPixelFormatRGB565);
    testing::internal::CaptureStderr();
    EXPECT_EQ(owMakeFPSLabel(), nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(OWTexture2D::defaultAlphaPixelFormat(), kOWPixelFormatRGB565);
}

// The director with the counter on: the label shows the rate at the bottom left.
TEST(FrameCounter, DirectorShowsTheRate) {
    OWAutoreleasePool pool;
    owInstallLabelDirectorHooks();
    std::vector<std::string> shown;
    auto set = OWDirector::purgeHooks().setFPSLabelString;
    OWDirector::purgeHooks().setFPSLabelString = [&](OWNode* n, const std::string& text) {
        shown.push_back(text);
        set(n, text);
    };
    OWDirector::setDirectorType(kOWDirectorTypeNSTimer);
    auto* d = dynamic_cast<OWDirectorIOS*>(OWDirector::sharedDirector());
    ASSERT_NE(d, nullptr);
    owWallTime now{100, 0};
    d->setWallClock([&](owWallTime& t) { t = now; return true; });
    d->markLastUpdate();
    EAGLView* view = EAGLView::viewWithFrame(CGRectMake(0, 0, 160, 120), kEAGLColorFormatRGBA8, 0, true, nullptr,
                                             false, 0);
    ASSERT_NE(view, nullptr);
    d->setOpenGLView(view);
    d->setProjection(kOWDirectorProjection2D);
    d->setDisplayFPS(true);
    d->runWithScene(OWScene::node());
    for (int i = 0; i < 12; ++i) {
        now.microseconds += 20000;  // 50 frames a second
        d->drawScene();
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "50.0");
    // The digits are drawn at the GL origin: ink in the bottom-left 64 x 24.
    std::vector<uint8_t> px(160 * 120 * 4);
    glReadPixels(0, 0, 160, 120, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    std::vector<uint8_t> flipped(px.size());
    int inkIn = 0, inkOut = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const uint8_t* p = &px[(size_t(y) * 160 + x) * 4];
            std::copy_n(p, 4, &flipped[(size_t(119 - y) * 160 + x) * 4]);
            if (p[0] > 60) (x < 64 && y < 24 ? inkIn : inkOut)++;
        }
    owtest::writePNG(owtest::scratchDir("label_fps") + "/fps.png", 160, 120, flipped);
    EXPECT_GT(inkIn, 40);
    EXPECT_EQ(inkOut, 0);
    d->end();
    d->release();
    OWDirector::purgeHooks().setFPSLabelString = set;
}

}  // namespace
