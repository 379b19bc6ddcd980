// TMX tile maps: the parser's model (encodings, attributes, objects,
// properties, external tilesets), refusal of broken files, tile layers
// (positions by orientation, quad order while tiles come and go, tile
// sprites) and maps of each orientation drawn and read back.
#include <gtest/gtest.h>


#include <cstdio>
#include <string>
#include <vector>

#include "OWSprite.h"
#include "OWTMXLayer.h"
#include "OWTMXTiledMap.h"
#include "OWTMXXMLParser.h"
#include "OWTextureAtlas.h"
#include "OWTextureCache.h"
#include "ow_test_codec.h"
#include "ow_test_gl.h"
#include "ow_test_images.h"

namespace {

// Each GID becomes four bytes, low byte first, which is how layer data is laid out before base64.
// For example, GID 0x0102 becomes 02 01 00 00.
std::vector<uint8_t> gidBytes(const std::vector<uint32_t>& gids) {
    std::vector<uint8_t> b;
    for (uint32_t g : gids)
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(g >> (8 * i)));
    return b;
}

// The opening tag takes `extra` as it is, so extra attributes must start with a space. Any
// `compression` other than gzip or zlib leaves the bytes raw and adds no compression attribute.
std::string layerXML(const std::string& name, int w, int h, const std::vector<uint32_t>& gids,
                     const std::string& compression = "", const std::string& extra = "") {
    std::vector<uint8_t> bytes = gidBytes(gids);
    std::string comp;
    // Window bits 31 ask deflate for a gzip wrapper, and 15 for a zlib wrapper, to match the
    // attribute written beside them.
    if (compression == "gzip") bytes = owtest::deflate(bytes, 31), comp = " compression=\"gzip\"";
    if (compression == "zlib") bytes = owtest::deflate(bytes, 15), comp = " compression=\"zlib\"";
    return "<layer name=\"" + name + "\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\"" +
           extra + "><data encoding=\"base64\"" + comp + ">" + owtest::base64(bytes) + "</data></layer>\n";
}

// The body is pasted into the map element without escaping, so names and values used in the tests
// carry no quotes or angle brackets.
std::string mapXML(const std::string& orientation, int w, int h, int tw, int th, const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<map version=\"1.0\" orientation=\"" + orientation + "\" width=\"" +
           std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" tilewidth=\"" + std::to_string(tw) +
           "\" tileheight=\"" + std::to_string(th) + "\">\n" + body + "</map>\n";
}

// Writes an inline tileset whose image path is relative to the map's directory. By default it
// points at the tiles.png that writeTiles produces.
std::string tilesetXML(int tw, int th, const std::string& image = "tiles.png", int firstgid = 1) {
    return "<tileset name=\"t\" firstgid=\"" + std::to_string(firstgid) + "\" tilewidth=\"" + std::to_string(tw) +
           "\" tileheight=\"" + std::to_string(th) + "\"><image source=\"" + image + "\"/></tileset>\n";
}

// Each test gets a scratch directory and an autorelease pool that owns the objects the parser and
// map factories return.
struct TMXTest : ::testing::Test {
    OWAutoreleasePool pool;
    std::string dir = owtest::scratchDir("tmx");

    // Writes the text as raw bytes and returns the full path, so the parser is given the same path
    // that its error messages will name.
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name;
        owtest::writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
        return path;
    }
    // A tileset picture of 2 x 2 tiles of `t` pixels: red, green / blue, white.
    void writeTiles(int tw, int th) {
        // RGBA bytes for a picture two tiles wide and two tiles high.
        std::vector<uint8_t> px(size_t(tw) * 2 * th * 2 * 4);
        // The colours are listed in cell order, row by row from the top: GID 1 is red, 2 is green,
        // 3 is blue and 4 is white. The drawing test relies on this order.
        const uint8_t c[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
        for (int y = 0; y < th * 2; ++y)
            for (int x = 0; x < tw * 2; ++x) {
                // Finds the tile a pixel belongs to. With 8-pixel tiles, pixel (12, 3) is in row
                // 0, column 1, so it gets cell 1, green.
                const int cell = (y / th) * 2 + x / tw;
                uint8_t* p = &px[(size_t(y) * tw * 2 + x) * 4];
                p[0] = c[cell][0], p[1] = c[cell][1], p[2] = c[cell][2], p[3] = 255;
            }
        // Always written as tiles.png, the name tilesetXML uses by default.
        owtest::writePNG(dir + "/tiles.png", tw * 2, th * 2, px);
    }
};

// ---- The model ----

TEST_F(TMXTest, CompressionBitsStayForTheRestOfTheParse) {
    // The plain second layer is inflated too, fails, and gets no tiles.
    const std::string path =
        write("gz.tmx", mapXML("orthogonal", 2, 1, 8, 8,
                               tilesetXML(8, 8) + layerXML("a", 2, 1, {1, 2}, "gzip") + layerXML("b", 2, 1, {3, 4})));
    // Parses the file without a GL context. Problems go into error() rather than stopping the
    // parse, so both layers are still listed.
    OWTMXMapInfo* info = OWTMXMapInfo::formatWithTMXFile(path);
    ASSERT_EQ(info->layers()->count(), 2u);
    auto* a = static_cast<OWTMXLayerInfo*>(info->layers()->objectAtIndex(0));
    auto* b = static_cast<OWTMXLayerInfo*>(info->layers()->objectAtIndex(1));
    ASSERT_NE(a->tiles(), nullptr);
    EXPECT_EQ(a->tiles()[0], 1u);
    EXPECT_EQ(a->tiles()[1], 2u);
    // Layer b's plain data is run through the inflater left over from layer a; inflating fails and
    // the layer keeps no tile array.
    EXPECT_EQ(b->tiles(), nullptr);
    EXPECT_NE(info->error().find("layer \"b\""), std::string::npos) << info->error();
    // One bad layer is enough for the map factory to refuse the whole map, even though layer a
    // parsed and no tileset picture exists.
    EXPECT_EQ(OWTMXTiledMap::tiledMapWithTMXFile(path), nullptr);
}

TEST_F(TMXTest, ZlibLayerAndAttributes) {
    const std::string body = tilesetXML(8, 8) +
                             layerXML("half", 2, 2, {1, 0, 0, 2}, "zlib", " opacity=\"0.5\" visible=\"1\"") +
                             layerXML("hidden", 1, 1, {1}, "", " visible=\"0\"") + layerXML("plain", 1, 1, {1});
    OWTMXMapInfo* info = OWTMXMapInfo::formatWithTMXFile(write("z.tmx", mapXML("diagonal", 2, 2, 8, 8, body)));
    // The unknown name "diagonal" is accepted and leaves the default orientation.
    EXPECT_EQ(info->orientation(), OWTMXOrientationOrtho);  // unknown names leave orthogonal
    ASSERT_EQ(info->layers()->count(), 3u);
    // An opacity of 0.5 gives 127, since 0.5 × 255 = 127.5 and the fraction is dropped. A missing
    // opacity gives 255, and a missing visible attribute means visible.
    struct Case { uint8_t opacity; bool visible; } want[3] = {{127, true}, {255, false}, {255, true}};
    for (uint32_t i = 0; i < 3; ++i) {
        auto* l = static_cast<OWTMXLayerInfo*>(info->layers()->objectAtIndex(i));
        EXPECT_EQ(l->opacity(), want[i].opacity) << i;
        EXPECT_EQ(l->visible(), want[i].visible) << i;
    }
    // Tiles are stored row by row, so in a layer two wide, cell (1, 1) is at index 1 × 2 + 1 = 3.
    // It holds GID 2, read back through zlib.
    EXPECT_EQ(static_cast<OWTMXLayerInfo*>(info->layers()->objectAtIndex(0))->tiles()[3], 2u);
}

TEST_F(TMXTest, ObjectsPropertiesAndExternalTileset) {
    // An external tileset with a 4-pixel margin and 2-pixel spacing. Its first GID, 5, comes from
    // the .tsx file, because the map's reference to it gives none.
    write("ext.tsx", "<?xml version=\"1.0\"?><tileset name=\"ext\" firstgid=\"5\" tilewidth=\"32\" tileheight=\"32\" "
                     "spacing=\"2\" margin=\"4\"><image source=\"tiles.png\"/>"
                     "<tile id=\"3\"><property name=\"solid\" value=\"yes\"/></tile></tileset>");
    const std::string body =
        "<properties><property name=\"title\" value=\"meadow\"/></properties>\n"
        "<tileset source=\"ext.tsx\"/>\n" +
        layerXML("ground", 1, 1, {5}) +
        "<objectgroup name=\"spawn\" x=\"1\" y=\"0\"><property name=\"kind\" value=\"start\"/>"
        "<object name=\"hero\" type=\"player\" x=\"10\" y=\"0\" width=\"16\" height=\"32\">"
        "<property name=\"speed\" value=\"3\"/></object></objectgroup>\n";
    OWTMXMapInfo* info = OWTMXMapInfo::formatWithTMXFile(write("o.tmx", mapXML("isometric", 10, 10, 32, 32, body)));
    EXPECT_TRUE(info->error().empty()) << info->error();
    EXPECT_EQ(info->orientation(), OWTMXOrientationIso);
    EXPECT_EQ(info->properties().find("title")->stringValue(), "meadow");

    ASSERT_EQ(info->tilesets()->count(), 1u);
    auto* ts = static_cast<OWTMXTilesetInfo*>(info->tilesets()->objectAtIndex(0));
    EXPECT_EQ(ts->firstGid(), 5u);
    // The image source in the .tsx file is resolved against the directory the files sit in.
    EXPECT_EQ(ts->sourceImage(), dir + "/tiles.png");
    // The column count is known only once the picture's size is set. Here 7 columns fit: 4 + 7 ×
    // 32 + 6 × 2 = 240 ≤ 256, while 8 columns would need 274 pixels.
    ts->setImageSize(CGSizeMake(256, 256));
    EXPECT_EQ(ts->columns(), 7u);
    // GID 13 is local tile 8 (13 − 5). With 7 columns that is row 1, column 1, so both coordinates
    // are 4 + 1 × (32 + 2) = 38.
    const CGRect r = ts->rectForGID(5 + 8);
    EXPECT_EQ(r.origin.x, 38);
    EXPECT_EQ(r.origin.y, 38);
    EXPECT_EQ(r.size.width, 32);
    // Tile properties are keyed by the GID written as a string. Tile id 3 plus first GID 5 gives
    // "8".
    ASSERT_NE(info->tileProperties().find("8"), nullptr);
    EXPECT_EQ(info->tileProperties().find("8")->find("solid")->stringValue(), "yes");

    ASSERT_EQ(info->objectGroups()->count(), 1u);
    auto* g = static_cast<OWTMXObjectGroup*>(info->objectGroups()->objectAtIndex(0));
    EXPECT_EQ(g->propertyNamed("kind")->stringValue(), "start");
    const OWPlistValue* hero = g->objectNamed("hero");
    ASSERT_NE(hero, nullptr);
    // The group's x, given in tiles, adds 1 × 32 to the object's own x of 10.
    EXPECT_EQ(hero->find("x")->intValue(), 10 + 32);
    EXPECT_EQ(hero->find("y")->intValue(), 288);  // 10 tiles x 32 - 0 - 32
    // Attributes are stored as strings, so width reads back as "16"; the object's own properties
    // sit in the same dictionary.
    EXPECT_EQ(hero->find("width")->stringValue(), "16");
    EXPECT_EQ(hero->find("speed")->stringValue(), "3");
    EXPECT_EQ(g->objectNamed("nobody"), nullptr);
}

// ---- Files that are refused ----

TEST_F(TMXTest, BrokenFilesAreRefusedWithAMessage) {
    // The tileset picture is present, so each refusal below comes from the map text itself.
    writeTiles(8, 8);
    const std::string ts = tilesetXML(8, 8);
    // Each case gives a piece of text the error must contain. The 2 × 2 layer needs 4 bytes per
    // cell, 16 in all, but has 12; the 1 × 1 layer needs 4 but has 8, so too little and too much
    // data are both refused. The "self tileset" case's file is written as "self tileset.tmx", so
    // its tileset source names the map itself.
    struct Case { const char* name; std::string text; const char* says; } cases[] = {
        {"unterminated", "<map width=\"1\" height=\"1\" tilewidth=\"8\" tileheight=\"8\"><layer", "line"},
        {"short data", mapXML("orthogonal", 2, 2, 8, 8, ts + layerXML("l", 2, 2, {1, 1, 1})), "needs 16"},
        {"long data", mapXML("orthogonal", 1, 1, 8, 8, ts + layerXML("l", 1, 1, {1, 1})), "needs 4"},
        {"not base64", mapXML("orthogonal", 1, 1, 8, 8,
                              ts + "<layer name=\"l\" width=\"1\" height=\"1\"><data encoding=\"base64\">=</data></layer>"),
         "base64"},
        {"corrupt gzip", mapXML("orthogonal", 1, 1, 8, 8,
                                ts + "<layer name=\"l\" width=\"1\" height=\"1\"><data encoding=\"base64\" "
                                     "compression=\"gzip\">H4sIAAAAAAAAA2NkYGBgAAAAAA==</data></layer>"),
         "inflate"},
        {"huge map", mapXML("orthogonal", 60000, 60000, 8, 8, ts), "map size"},
        {"negative layer", mapXML("orthogonal", 1, 1, 8, 8, ts + "<layer name=\"l\" width=\"-4\" height=\"2\"/>"),
         "layer size"},
        {"self tileset", mapXML("orthogonal", 1, 1, 8, 8, "<tileset source=\"self tileset.tmx\"/>"), "nests"},
    };
    for (const Case& c : cases) {
        const std::string path = write(std::string(c.name) + ".tmx", c.text);
        OWTMXMapInfo* info = OWTMXMapInfo::formatWithTMXFile(path);
        // Besides the reason, the message must name the file, and the map factory must return null
        // for it.
        EXPECT_NE(info->error().find(c.says), std::string::npos) << c.name << ": " << info->error();
        EXPECT_NE(info->error().find(".tmx"), std::string::npos) << c.name << ": names the file";
        EXPECT_EQ(OWTMXTiledMap::tiledMapWithTMXFile(path), nullptr) << c.name;
    }
}

// Adds a 128 × 128 GL context for building and drawing layers. A content scale factor of 1 makes
// points equal pixels.
struct TMXLayerTest : TMXTest {
    OWTestGLContext gl{128, 128};
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        owContentScaleFactor = 1.f;
    }
    // Cached textures are dropped between tests, because each test rewrites tiles.png, sometimes
    // at another size.
    void TearDown() override { OWTextureCache::purgeSharedTextureCache(); }
};

TEST_F(TMXLayerTest, GIDOutsideTheTilesetIsRefused) {
    writeTiles(8, 8);  // four tiles: GIDs 1 to 4
    const std::string path =
        write("gid.tmx", mapXML("orthogonal", 2, 1, 8, 8, tilesetXML(8, 8) + layerXML("l", 2, 1, {1, 5})));
    EXPECT_EQ(OWTMXTiledMap::tiledMapWithTMXFile(path), nullptr);
    const std::string missing =
        write("nopic.tmx", mapXML("orthogonal", 1, 1, 8, 8, tilesetXML(8, 8, "none.png") + layerXML("l", 1, 1, {1})));
    EXPECT_EQ(OWTMXTiledMap::tiledMapWithTMXFile(missing), nullptr);
}

// ---- Layers ----

TEST_F(TMXLayerTest, PositionsByOrientation) {
    writeTiles(32, 32);
    // Orthogonal rows count down from the top, so row 0 of a 2-row map sits at y = 32. On the
    // isometric diamond, cells (0, 0) and (3, 3) share x 96 and lie six half-tile steps of 16
    // apart in y. The map's tile size, not the 32 × 32 pictures, sets the spacing.
    struct Case { const char* orientation; int w, h, tw, th; CGPoint cell, want; } cases[] = {
        {"orthogonal", 3, 2, 32, 32, {0, 0}, {0, 32}},
        {"orthogonal", 3, 2, 32, 32, {2, 1}, {64, 0}},
        {"isometric", 4, 4, 64, 32, {0, 0}, {96, 96}},
        {"isometric", 4, 4, 64, 32, {3, 3}, {96, 0}},
        {"hexagonal", 2, 2, 32, 32, {0, 0}, {0, 32}},
        {"hexagonal", 2, 2, 32, 32, {1, 0}, {24, 16}},  // odd columns sit half a tile lower
    };
    for (const Case& c : cases) {
        // Every cell gets GID 1, so each of the w × h cells should have its own quad.
        std::vector<uint32_t> gids(size_t(c.w * c.h), 1);
        const std::string path = write(std::string("pos-") + c.orientation + ".tmx",
                                       mapXML(c.orientation, c.w, c.h, c.tw, c.th,
                                              tilesetXML(32, 32) + layerXML("l", c.w, c.h, gids)));
        OWTMXTiledMap* map = OWTMXTiledMap::tiledMapWithTMXFile(path);
        ASSERT_NE(map, nullptr) << c.orientation;
        OWTMXLayer* layer = map->layerNamed("l");
        ASSERT_NE(layer, nullptr);
        const CGPoint p = layer->positionAt(c.cell);
        EXPECT_FLOAT_EQ(p.x, c.want.x) << c.orientation << " " << c.cell.x << "," << c.cell.y;
        EXPECT_FLOAT_EQ(p.y, c.want.y) << c.orientation << " " << c.cell.x << "," << c.cell.y;
        EXPECT_EQ(layer->textureAtlas()->totalQuads(), uint32_t(c.w * c.h));
    }
}

TEST_F(TMXLayerTest, TilesComeAndGoInCellOrder) {
    writeTiles(8, 8);
    // Cells 0 and 2 filled, 1 empty; a third layer and an invisible second one.
    const std::string body = tilesetXML(8, 8) + layerXML("ground", 3, 1, {1, 0, 2}) +
                             layerXML("ghost", 3, 1, {1, 1, 1}, "", " visible=\"0\"") + layerXML("top", 3, 1, {0, 0, 3});
    OWTMXTiledMap* map = OWTMXTiledMap::tiledMapWithTMXFile(write("edit.tmx", mapXML("orthogonal", 3, 1, 8, 8, body)));
    ASSERT_NE(map, nullptr);
    // The invisible layer is not added as a child. Tags count only the layers that are added, so
    // "top", the third layer, gets tag 1.
    ASSERT_EQ(map->children()->count(), 2u);
    EXPECT_EQ(map->getChildByTag(0), map->layerNamed("ground"));
    EXPECT_EQ(map->getChildByTag(1), map->layerNamed("top"));
    EXPECT_EQ(map->layerNamed("ghost"), nullptr);

    OWTMXLayer* layer = map->layerNamed("ground");
    // Asking for a filled cell's tile makes a sprite for it; a second request returns the same
    // sprite.
    OWSprite* later = layer->tileAt(CGPointMake(2, 0));
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(layer->tileAt(CGPointMake(2, 0)), later);
    EXPECT_EQ(layer->tileAt(CGPointMake(1, 0)), nullptr);
    // Cell 2 is the second filled cell, because cell 1 is empty, so its quad has index 1.
    EXPECT_EQ(later->atlasIndex(), 1u);

    // Filling cell 1 inserts its quad between the other two. atlasIndexArray lists the cell of
    // each quad in order, and the existing sprite moves up to index 2.
    layer->setTileGID(4, CGPointMake(1, 0));  // between the two filled cells
    EXPECT_EQ(layer->atlasIndexArray(), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(layer->tileGIDAt(CGPointMake(1, 0)), 4u);
    EXPECT_EQ(later->atlasIndex(), 2u);
    EXPECT_EQ(layer->textureAtlas()->totalQuads(), 3u);

    layer->setTileGID(4, CGPointMake(1, 0));  // the same GID: nothing changes
    EXPECT_EQ(layer->textureAtlas()->totalQuads(), 3u);

    // GID 3 is the blue tile at the lower left of the 16 × 16 picture. Its rectangle starts at (0,
    // 8) counted from the top.
    layer->setTileGID(3, CGPointMake(2, 0));  // a cell with a sprite takes the new rectangle
    EXPECT_FLOAT_EQ(later->textureRect().origin.x, 0);
    EXPECT_FLOAT_EQ(later->textureRect().origin.y, 8);

    // Clearing cell 0 removes its quad. The remaining cells keep their order, and the sprite's
    // index drops back to 1.
    layer->setTileGID(0, CGPointMake(0, 0));  // 0 removes
    EXPECT_EQ(layer->tileGIDAt(CGPointMake(0, 0)), 0u);
    EXPECT_EQ(layer->atlasIndexArray(), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(later->atlasIndex(), 1u);
    // Only cell 1's quad remains after this.
    layer->removeTileAt(CGPointMake(2, 0));  // removing a cell with a sprite removes the sprite
    EXPECT_EQ(layer->children()->count(), 0u);
    EXPECT_EQ(layer->textureAtlas()->totalQuads(), 1u);

    // Outside the layer and after releaseMap nothing is read or written.
    EXPECT_EQ(layer->tileGIDAt(CGPointMake(7, 9)), 0u);
    // A negative column is outside the layer and is ignored, like the out-of-range read above.
    layer->setTileGID(1, CGPointMake(-1, 0));
    // Once the GID array is released, tileAt returns null, and a write adds no quad, as the count
    // of 1 below shows.
    layer->releaseMap();
    EXPECT_EQ(layer->tileAt(CGPointMake(1, 0)), nullptr);
    layer->setTileGID(2, CGPointMake(1, 0));
    EXPECT_EQ(layer->textureAtlas()->totalQuads(), 1u);
}

// ---- Drawn ----

TEST_F(TMXLayerTest, EachOrientationDrawsItsTilesWhereTheLayoutSays) {
    // 16 × 16 tile pictures in every case. The isometric map's 32 × 16 cells make the diamond
    // layout differ from the picture size.
    writeTiles(16, 16);
    // Red, green / blue, white cells in a 2 x 2 map.
    const std::vector<uint32_t> gids = {1, 2, 3, 4};
    struct Case { const char* orientation; int tw, th; } cases[] = {
        {"orthogonal", 16, 16}, {"isometric", 32, 16}, {"hexagonal", 16, 16}};
    // The colours are in GID order, matching the picture writeTiles makes.
    const uint8_t colour[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (const Case& c : cases) {
        const std::string path =
            write(std::string("draw-") + c.orientation + ".tmx",
                  mapXML(c.orientation, 2, 2, c.tw, c.th, tilesetXML(16, 16) + layerXML("l", 2, 2, gids)));
        OWTMXTiledMap* map = OWTMXTiledMap::tiledMapWithTMXFile(path);
        ASSERT_NE(map, nullptr) << c.orientation;
        // The (20, 20) offset moves every cell away from the window's corner. The pixel reads add
        // it back.
        map->setPosition(CGPointMake(20, 20));
        gl.begin2D();
        map->visit();
        OWTMXLayer* layer = map->layerNamed("l");
        for (int i = 0; i < 4; ++i) {
            // Cell index i maps to column i % 2 and row i / 2. For example, i = 2 is cell (0, 1),
            // which holds GID 3, blue.
            const CGPoint cell = CGPointMake(float(i % 2), float(i / 2));
            const CGPoint p = layer->positionAt(cell);
            // The middle of the tile's 16 x 16 picture.
            const auto px = gl.readRGBA(20 + int(p.x) + 8, 20 + int(p.y) + 8);
            EXPECT_EQ(px.r, colour[i][0]) << c.orientation << " cell " << i;
            EXPECT_EQ(px.g, colour[i][1]) << c.orientation << " cell " << i;
            EXPECT_EQ(px.b, colour[i][2]) << c.orientation << " cell " << i;
        }
        // Pixel (5, 5) lies left of and below the map's origin at (20, 20), so nothing should be
        // drawn there.
        EXPECT_EQ(gl.readRGBA(5, 5).a, 0) << c.orientation << ": nothing outside the map";
    }
}

}  // namespace
