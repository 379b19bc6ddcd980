// TGA maps and the tile-map atlas: raw and run-length pixels, row order,
// headers that lie, the cells' quads and texture coordinates; and the
// parallax node's placement of its children.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OWParallaxNode.h"
#include "OWTGAlib.h"
#include "OWTexture2D.h"
#include "OWTextureAtlas.h"
#include "OWTextureCache.h"
#include "OWTileMapAtlas.h"
#include "ow_test_gl.h"
#include "ow_test_images.h"

namespace {

// An 18-byte header: type, width, height, depth, descriptor.
std::vector<uint8_t> header(uint8_t type, int w, int h, uint8_t bits, uint8_t descriptor = 0) {
    std::vector<uint8_t> b(18, 0);
    b[2] = type;
    b[12] = uint8_t(w), b[13] = uint8_t(w >> 8);
    b[14] = uint8_t(h), b[15] = uint8_t(h >> 8);
    b[16] = bits;
    b[17] = descriptor;
    return b;
}

std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Loaded {
    sImageTGA* info;
    explicit Loaded(const std::vector<uint8_t>& bytes) : info(owTGALoadData(bytes.data(), bytes.size())) {}
    ~Loaded() { owTGADestroy(info); }
};

TEST(TGA, RawRunLengthAndRowOrder) {
    // 2 x 2 pixels stored blue-green-red, bottom row first.
    const std::vector<uint8_t> bottomUp = {1, 2, 3, 4, 5, 6, /* top */ 7, 8, 9, 10, 11, 12};
    const std::vector<uint8_t> topDown = {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6};
    Loaded a(cat(header(2, 2, 2, 24), bottomUp));
    Loaded b(cat(header(2, 2, 2, 24, 0x20), topDown));
    ASSERT_EQ(a.info->loadStatus, OW_TGA_OK);
    ASSERT_EQ(b.info->loadStatus, OW_TGA_OK);
    const std::vector<uint8_t> want = {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10};  // red first, bottom row first
    EXPECT_EQ(std::vector<uint8_t>(a.info->pixels, a.info->pixels + 12), want);
    EXPECT_EQ(std::vector<uint8_t>(b.info->pixels, b.info->pixels + 12), want);
    EXPECT_EQ(b.info->topDown, 0);

    // 0x83: a run of four copies; 0x02: three raw values. One grey byte each.
    Loaded rle(cat(header(10, 7, 1, 8), {0x83, 9, 0x02, 1, 2, 3}));
    ASSERT_EQ(rle.info->loadStatus, OW_TGA_OK);
    EXPECT_EQ(std::vector<uint8_t>(rle.info->pixels, rle.info->pixels + 7), (std::vector<uint8_t>{9, 9, 9, 9, 1, 2, 3}));
}

TEST(TGA, BadFilesGetAStatusAndNoLargeBuffer) {
    struct Case { const char* name; std::vector<uint8_t> bytes; int status; } cases[] = {
        {"short header", {0, 0, 2, 0}, OW_TGA_ERROR_READING_FILE},
        {"colour-mapped", header(1, 1, 1, 8), OW_TGA_ERROR_INDEXED_COLOR},
        {"other type", cat(header(9, 1, 1, 8), {0}), OW_TGA_ERROR_COMPRESSED_FILE},
        {"negative width", cat(header(2, -3, 1, 24), {0, 0, 0}), OW_TGA_ERROR_READING_FILE},
        {"odd depth", cat(header(2, 1, 1, 12), {0, 0}), OW_TGA_ERROR_READING_FILE},
        // A header that claims 32767 x 32767 true-colour pixels with none behind it.
        {"lying raw size", header(2, 32767, 32767, 32), OW_TGA_ERROR_MEMORY},
        {"lying raw size, small", cat(header(2, 100, 100, 24), {1, 2, 3}), OW_TGA_ERROR_READING_FILE},
        {"lying run-length size", cat(header(10, 1000, 1000, 24), {0x80, 1, 2, 3}), OW_TGA_ERROR_READING_FILE},
        {"id past the end", [] { auto h = header(2, 1, 1, 24); h[0] = 200; return h; }(), OW_TGA_ERROR_READING_FILE},
    };
    for (const Case& c : cases) {
        Loaded l(c.bytes);
        ASSERT_NE(l.info, nullptr);
        EXPECT_EQ(l.info->loadStatus, c.status) << c.name;
        EXPECT_EQ(l.info->pixels, nullptr) << c.name;
    }
    sImageTGA* missing = owTGALoad("/nonexistent/map.tga");
    EXPECT_EQ(missing->loadStatus, OW_TGA_ERROR_FILE_OPEN);
    owTGADestroy(missing);

    // An image ID before the pixels is skipped.
    auto withId = header(2, 1, 1, 24);
    withId[0] = 2;
    Loaded id(cat(withId, {0xAA, 0xBB, 30, 20, 10}));
    ASSERT_EQ(id.info->loadStatus, OW_TGA_OK);
    EXPECT_EQ(id.info->pixels[0], 10);
    // A run-length file that ends early keeps the rest at zero.
    Loaded early(cat(header(10, 4, 1, 8), {0x81, 7}));
    ASSERT_EQ(early.info->loadStatus, OW_TGA_OK);
    EXPECT_EQ(std::vector<uint8_t>(early.info->pixels, early.info->pixels + 4), (std::vector<uint8_t>{7, 7, 0, 0}));
}

struct TileMapAtlasTest : ::testing::Test {
    OWTestGLContext gl{64, 64};
    OWAutoreleasePool pool;
    std::string dir = owtest::scratchDir("tilemapatlas");
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        owContentScaleFactor = 1.f;
        // 4 x 4 tiles of 8 pixels; tile n is grey level 16 * n.
        std::vector<uint8_t> px(32 * 32 * 4);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const uint8_t v = uint8_t(16 * ((y / 8) * 4 + x / 8));
                uint8_t* p = &px[(size_t(y) * 32 + x) * 4];
                p[0] = p[1] = p[2] = v, p[3] = 255;
            }
        owtest::writePNG(dir + "/tiles.png", 32, 32, px);
    }
    void TearDown() override { OWTextureCache::purgeSharedTextureCache(); }
    std::string map(const std::string& name, const std::vector<uint8_t>& bytes) {
        owtest::writeBytes(dir + "/" + name, bytes);
        return dir + "/" + name;
    }
};

TEST_F(TileMapAtlasTest, OneQuadPerFilledCell) {
    // 2 x 1 map, red bytes 0 and 5 (stored blue, green, red).
    const std::string path = map("two.tga", cat(header(2, 2, 1, 24), {0, 0, 0, 0, 0, 5}));
    OWTileMapAtlas* atlas = OWTileMapAtlas::tileMapAtlasWithTileFile(dir + "/tiles.png", path, 8, 8);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->itemsToRender(), 1);
    EXPECT_EQ(atlas->textureAtlas()->totalQuads(), 1u);
    EXPECT_EQ(atlas->quadIndexAt(1, 0), 0);
    EXPECT_EQ(atlas->quadIndexAt(0, 0), -1);
    EXPECT_EQ(atlas->contentSize().width, 16);
    // Tile 5 of a picture 4 tiles wide: row 1, column 1.
    const owV3F_C4B_T2F_Quad& q = atlas->textureAtlas()->quads()[0];
    EXPECT_FLOAT_EQ(q.bl.vertices.x, 8);
    EXPECT_FLOAT_EQ(q.tr.vertices.x, 16);
    EXPECT_FLOAT_EQ(q.tl.texCoords.u, 0.25f);
    EXPECT_FLOAT_EQ(q.tl.texCoords.v, 0.25f);
    EXPECT_FLOAT_EQ(q.br.texCoords.u, 0.5f);
    EXPECT_FLOAT_EQ(q.br.texCoords.v, 0.5f);

    gl.begin2D();
    atlas->visit();
    EXPECT_EQ(gl.readRGBA(12, 4).r, 80);  // tile 5's grey
    EXPECT_EQ(gl.readRGBA(4, 4).a, 0);    // the empty cell draws nothing

    atlas->setTile(owColor3B{9, 1, 2}, owGridSize{0, 0});  // an empty cell stays empty
    EXPECT_EQ(atlas->tileAt(owGridSize{0, 0}).r, 0);
    atlas->setTile(owColor3B{2, 1, 2}, owGridSize{1, 0});
    EXPECT_EQ(atlas->tileAt(owGridSize{1, 0}).r, 2);
    EXPECT_FLOAT_EQ(atlas->textureAtlas()->quads()[0].tl.texCoords.u, 0.5f);
    EXPECT_FLOAT_EQ(atlas->textureAtlas()->quads()[0].tl.texCoords.v, 0.f);
    atlas->releaseMap();
    EXPECT_EQ(atlas->tileAt(owGridSize{1, 0}).r, 0);
    atlas->setTile(owColor3B{3, 0, 0}, owGridSize{1, 0});
}

TEST_F(TileMapAtlasTest, MapsThatCannotBeReadRaise) {
    const std::string grey = map("grey.tga", cat(header(3, 2, 1, 8), {5, 5}));
    const std::string bad = map("bad.tga", {1, 2, 3});
    for (const std::string& path : {grey, bad, dir + "/missing.tga"}) {
        try {
            OWTileMapAtlas::tileMapAtlasWithTileFile(dir + "/tiles.png", path, 8, 8);
            ADD_FAILURE() << path << " was accepted";
        } catch (const ow::Exception& e) {
            EXPECT_EQ(e.name(), "TileMapAtlasLoadTGA") << path;
        }
    }
}

// ---- Parallax ----

TEST(Parallax, ChildrenFollowTheAbsolutePositionByTheirRatio) {
    OWAutoreleasePool pool;
    OWNode* root = OWNode::node();
    OWParallaxNode* parallax = OWParallaxNode::node();
    root->addChild(parallax);
    OWNode* far = OWNode::node();
    OWNode* near = OWNode::node();
    parallax->addChild(far, 0, CGPointMake(0.5f, 0), CGPointMake(10, 20));
    parallax->addChild(near, 1, CGPointMake(1, 1), CGPointZero);
    parallax->addChild(OWNode::node(), 2, 7);  // refused: no ratio
    EXPECT_EQ(parallax->children()->count(), 2u);

    root->setPosition(CGPointMake(60, 0));
    parallax->setPosition(CGPointMake(40, 40));
    parallax->visit();
    EXPECT_FLOAT_EQ(far->position().x, -40);
    EXPECT_FLOAT_EQ(far->position().y, -20);
    root->setPosition(CGPointMake(160, 0));  // a moving ancestor moves the children
    parallax->visit();
    EXPECT_FLOAT_EQ(far->position().x, -90);
    EXPECT_FLOAT_EQ(near->position().x, 0);

    // A node first visited at exactly (-100, -100) keeps the positions given when the children joined.
    OWParallaxNode* fresh = OWParallaxNode::node();
    OWNode* kept = OWNode::node();
    fresh->addChild(kept, 0, CGPointMake(2, 2), CGPointMake(1, 1));
    fresh->setPosition(CGPointMake(-100, -100));
    fresh->visit();
    EXPECT_FLOAT_EQ(kept->position().x, 1);

    // A child without an entry still leaves as a node child.
    parallax->removeChild(far, true);
    EXPECT_EQ(parallax->parallaxArray()->count(), 1u);
    OWNode* plain = OWNode::node();
    static_cast<OWNode*>(parallax)->OWNode::addChild(plain, 0, 0);
    parallax->removeChild(plain, true);
    EXPECT_EQ(parallax->children()->count(), 1u);
    parallax->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(parallax->parallaxArray()->count(), 0u);
}

}  // namespace
