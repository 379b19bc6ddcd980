// Atlas node: tile grid sizes in pixels, colour and blend by texture kind,
// the abstract fill, and drawing with one constant colour.
#include <gtest/gtest.h>

#include <string>

#include "OWAtlasNode.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"
#include "ow_test_gl.h"
#include "ow_test_images.h"

namespace {

// Shows tile 0 at the origin with black vertex colours, which the node must ignore.
class OneTileNode : public OWAtlasNode {
public:
    // Builds one quad the size of a tile in pixels, placed at the origin, and writes it into atlas
    // slot 0 with updateQuad; the drawing test reads one pixel inside it and one outside.
    void updateAtlasValues() override {
        owV3F_C4B_T2F_Quad q;
        const float w = float(itemWidth_), h = float(itemHeight_);
        q.bl.vertices = {0, 0, 0};
        q.br.vertices = {w, 0, 0};
        q.tl.vertices = {0, h, 0};
        q.tr.vertices = {w, h, 0};
        // All four corners sample the same texture point, so every fragment gets one texel of the
        // solid test image and the pixel shows only the texture and the node colour.
        q.bl.texCoords = q.br.texCoords = q.tl.texCoords = q.tr.texCoords = {0.01f, 0.01f};
        q.bl.colors = q.br.colors = q.tl.colors = q.tr.colors = {0, 0, 0, 255};
        textureAtlas_->updateQuad(&q, 0);
    }
    // Exposes color_, the colour used for drawing; with a premultiplied texture it is the set
    // colour scaled by opacity, e.g. red 128 at opacity 128 gives 128 * 128 / 255 = 64.
    owColor3B colorInUse() const { return color_; }
};

struct AtlasNodeTest : ::testing::Test {
    OWTestGLContext gl{64, 64};
    OWAutoreleasePool pool;
    std::string dir;

    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        // The content scale is a global that one test changes, so each test starts from 1 and
        // TearDown puts it back.
        owContentScaleFactor = 1.f;
        dir = owtest::scratchDir("atlas_node");
        ASSERT_TRUE(owtest::writeSolidPNG(dir + "/opaque.png", 256, 256, 255, 255, 255, 255));
        // Every byte is 255; written with the flag false, this file loads as a texture without
        // premultiplied alpha, which the colour and drawing cases check.
        std::vector<uint8_t> rgba(256 * 256 * 4, 255);
        ASSERT_TRUE(owtest::writePNG(dir + "/rgb.png", 256, 256, rgba, false));
    }
    void TearDown() override {
        owContentScaleFactor = 1.f;
        // Dropping cached textures keeps one test's scratch images from being reused by the next.
        OWTextureCache::purgeSharedTextureCache();
    }
};

TEST_F(AtlasNodeTest, TileSizesArePixelsOfTheContentScale) {
    struct Case {
        float scale;
        uint32_t tileW, tileH;
        uint32_t itemW, itemH, perRow, perColumn;
    };
    // Item sizes are tile sides times the scale; per row and per column divide the 256-pixel
    // texture and round down, e.g. 256 / 48 = 5.33 gives 5.
    const Case cases[] = {
        {2.f, 16, 24, 32, 48, 8, 5},
        {1.f, 16, 24, 16, 24, 16, 10},
        {1.f, 300, 10, 300, 10, 0, 25},  // a tile wider than the texture: none per row
        {1.f, 0, 8, 0, 8, 0, 32},        // a zero tile side counts no tiles instead of dividing by zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " tile " << c.tileW << "x" << c.tileH);
        owContentScaleFactor = c.scale;
        OWAtlasNode* n = OWAtlasNode::atlasWithTileFile(dir + "/opaque.png", c.tileW, c.tileH, 7);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->itemWidth(), c.itemW);
        EXPECT_EQ(n->itemHeight(), c.itemH);
        EXPECT_EQ(n->itemsPerRow(), c.perRow);
        EXPECT_EQ(n->itemsPerColumn(), c.perColumn);
        // The last factory argument, 7, sets both the quads to draw and the atlas capacity.
        EXPECT_EQ(n->quadsToDraw(), 7u);
        EXPECT_EQ(n->textureAtlas()->capacity(), 7u);
    }
    owContentScaleFactor = 1.f;
    EXPECT_EQ(OWAtlasNode::atlasWithTileFile(dir + "/missing.png", 16, 16, 4), nullptr);
}

TEST_F(AtlasNodeTest, ColourAndBlendFollowTheTexture) {
    struct Case {
        const char* file;
        bool premultiplied;
        owBlendFunc blend;
        owColor3B colourInUse;
    };
    // Premultiplied textures blend with ONE and let opacity scale the RGB; straight ones blend by
    // source alpha and keep the colour, so only the first case expects (64, 32, 128).
    const Case cases[] = {
        {"/opaque.png", true, {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}, {64, 32, 128}},
        {"/rgb.png", false, {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, {128, 64, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        OWRef<OneTileNode> n = OWRef<OneTileNode>::adopt(new OneTileNode);
        ASSERT_TRUE(n->initWithTileFile(dir + c.file, 16, 16, 1));
        ASSERT_EQ(n->texture()->hasPremultipliedAlpha(), c.premultiplied);
        EXPECT_EQ(n->doesOpacityModifyRGB(), c.premultiplied);
        EXPECT_EQ(n->blendFunc(), c.blend);
        n->setColor({128, 64, 255});
        n->setOpacity(128);
        // color() answers what was set, not the scaled colour kept for drawing.
        EXPECT_EQ(n->color(), (owColor3B{128, 64, 255}));
        EXPECT_EQ(n->opacity(), 128);
        EXPECT_EQ(n->colorInUse(), c.colourInUse);
    }
}

TEST_F(AtlasNodeTest, TurningOpacityModifyRGBOnAndOffKeepsTheColourAsSet) {
    OWAtlasNode* n = OWAtlasNode::atlasWithTileFile(dir + "/opaque.png", 16, 16, 1);
    ASSERT_NE(n, nullptr);
    // Opacity is set before the colour, so a scaled copy is derived at once; switching the flag
    // either way must not leak that copy into color().
    n->setOpacity(51);
    n->setColor({255, 100, 0});
    n->setOpacityModifyRGB(false);
    EXPECT_EQ(n->color(), (owColor3B{255, 100, 0}));
    n->setOpacityModifyRGB(true);
    EXPECT_EQ(n->color(), (owColor3B{255, 100, 0}));
}

TEST_F(AtlasNodeTest, TheBaseFillIsAbstract) {
    OWAtlasNode* n = OWAtlasNode::atlasWithTileFile(dir + "/opaque.png", 16, 16, 1);
    ASSERT_NE(n, nullptr);
    try {
        // The base fill only throws; a subclass such as OneTileNode must replace it before the
        // node can be filled.
        n->updateAtlasValues();
        FAIL() << "no exception";
    } catch (const ow::Exception& e) {
        EXPECT_EQ(e.name(), "OWAtlasNode:Abstract");
        EXPECT_EQ(e.reason(), "updateAtlasValue not overriden");
    }
}

TEST_F(AtlasNodeTest, DrawsWithOneConstantColourAndRestoresTheState) {
    struct Expect {
        const char* file;
        uint8_t r, g, b, a;
    };
    // Opacity 128, colour (255, 0, 0): premultiplied gives (128, 0, 0, 128)
    // blended with ONE; straight gives (255, 0, 0, 128) blended with SRC_ALPHA.
    const Expect cases[] = {{"/opaque.png", 128, 0, 0, 128}, {"/rgb.png", 128, 0, 0, 64}};
    for (const Expect& c : cases) {
        SCOPED_TRACE(c.file);
        auto* n = new OneTileNode;
        // Adopting gives the single reference to hold, so the node is freed at the end of each
        // case while n stays a plain pointer.
        OWRef<OneTileNode> hold = OWRef<OneTileNode>::adopt(n);
        ASSERT_TRUE(n->initWithTileFile(dir + c.file, 16, 16, 1));
        // Fills slot 0 before drawing, since visit draws whatever the atlas holds.
        n->updateAtlasValues();
        n->setColor({255, 0, 0});
        n->setOpacity(128);
        gl.begin2D();
        n->visit();
        // (8, 8) lies inside the 16 x 16 quad at the origin; (40, 40) lies outside, where the
        // clear leaves alpha 0.
        const auto p = gl.readRGBA(8, 8);
        EXPECT_NEAR(p.r, c.r, 1);
        EXPECT_EQ(p.g, c.g);
        EXPECT_EQ(p.b, c.b);
        EXPECT_NEAR(p.a, c.a, 1);
        EXPECT_EQ(gl.readRGBA(40, 40).a, 0);
        // After drawing, the colour array is enabled again and the blend is back to ONE,
        // ONE_MINUS_SRC_ALPHA even for the straight texture, so later nodes find that state.
        EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
        GLint src = 0, dst = 0;
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        EXPECT_EQ(src, GL_ONE);
        EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    }
}

}  // namespace
