// Texture atlas: quad moves, refused out-of-range operations, failed growth,
// the index pattern, and what the GL copy draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "OWTexture2D.h"
#include "OWTextureAtlas.h"
#include "OWTextureCache.h"
#include "ow_test_gl.h"
#include "ow_test_images.h"

namespace {

// A quad whose every vertex x carries a marker, so that moves can be followed.
owV3F_C4B_T2F_Quad marked(float marker) {
    // Only the four vertex x values are set; markers reads tl.x back to follow each quad.
    owV3F_C4B_T2F_Quad q;
    q.tl.vertices.x = q.bl.vertices.x = q.tr.vertices.x = q.br.vertices.x = marker;
    return q;
}

// An axis-aligned quad over (x, y, w, h) in pixels with one vertex colour,
// sampling the middle of the texture.
owV3F_C4B_T2F_Quad rectQuad(float x, float y, float w, float h, owColor4B c) {
    owV3F_C4B_T2F_Quad q;
    q.bl.vertices = {x, y, 0};
    q.br.vertices = {x + w, y, 0};
    q.tl.vertices = {x, y + h, 0};
    q.tr.vertices = {x + w, y + h, 0};
    q.bl.colors = q.br.colors = q.tl.colors = q.tr.colors = c;
    // Every corner samples the centre of the white texture, so the pixels drawn take the vertex
    // colour.
    q.bl.texCoords = q.br.texCoords = q.tl.texCoords = q.tr.texCoords = {0.5f, 0.5f};
    return q;
}

struct AtlasTest : ::testing::Test {
    // A 64 x 64 target and a 4 x 4 white texture are enough for the pixel checks below.
    OWTestGLContext gl{64, 64};
    OWAutoreleasePool pool;
    OWRef<OWTexture2D> white;

    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        owContentScaleFactor = 1.f;
        std::vector<uint8_t> px(4 * 4 * 4, 255);
        white = OWRef<OWTexture2D>::adopt(new OWTexture2D);
        ASSERT_TRUE(white->initWithData(px.data(), kOWPixelFormatRGBA8888, 4, 4, CGSizeMake(4, 4)));
    }

    // Slots 0 to quads - 1 are filled through updateQuad with markers 0, 1, 2 and so on.
    OWTextureAtlas* atlasWith(uint32_t capacity, int quads) {
        OWTextureAtlas* a = OWTextureAtlas::textureAtlasWithTexture(white, capacity);
        for (int i = 0; i < quads; ++i) {
            owV3F_C4B_T2F_Quad q = marked(float(i));
            a->updateQuad(&q, uint32_t(i));
        }
        return a;
    }

    static std::vector<float> markers(const OWTextureAtlas* a, uint32_t count) {
        std::vector<float> out;
        for (uint32_t i = 0; i < count; ++i) out.push_back(a->quads()[i].tl.vertices.x);
        return out;
    }
};

TEST_F(AtlasTest, QuadMovesKeepEveryRecordWhole) {
    struct Case {
        const char* name;
        int quads;
        std::function<void(OWTextureAtlas*)> op;
        uint32_t total;
        std::vector<float> expected;  // markers of the first slots
    };
    const owV3F_C4B_T2F_Quad nine = marked(9);
    // Slot contents and totals expected after one operation on a capacity-8 atlas. In "update past
    // the end", removing slots 4, 3 and 2 leaves markers 2 to 4 in the slots, and updating slot 5
    // raises the total to 6, bringing them back into use. In "move 0 to 3", quad 0 is taken out, 1
    // to 3 shift down and it lands at 3, giving 1, 2, 3, 0, 4.
    const Case cases[] = {
        {"insert at 0 shifts up", 3, [&](OWTextureAtlas* a) { EXPECT_TRUE(a->insertQuad(&nine, 0)); }, 4, {9, 0, 1, 2}},
        {"insert in the middle", 3, [&](OWTextureAtlas* a) { EXPECT_TRUE(a->insertQuad(&nine, 1)); }, 4, {0, 9, 1, 2}},
        {"insert at the end", 3, [&](OWTextureAtlas* a) { EXPECT_TRUE(a->insertQuad(&nine, 3)); }, 4, {0, 1, 2, 9}},
        {"update past the end keeps the slots between",
         5,
         [&](OWTextureAtlas* a) {
             a->removeQuadAtIndex(4);
             a->removeQuadAtIndex(3);
             a->removeQuadAtIndex(2);
             ASSERT_EQ(a->totalQuads(), 2u);
             a->updateQuad(&nine, 5);
         },
         6, {0, 1, 2, 3, 4, 9}},
        {"move 0 to 3", 5, [](OWTextureAtlas* a) { a->insertQuadFromIndex(0, 3); }, 5, {1, 2, 3, 0, 4}},
        {"move 3 to 0", 5, [](OWTextureAtlas* a) { a->insertQuadFromIndex(3, 0); }, 5, {3, 0, 1, 2, 4}},
        {"move to itself", 5, [](OWTextureAtlas* a) { a->insertQuadFromIndex(2, 2); }, 5, {0, 1, 2, 3, 4}},
        {"remove in the middle", 4, [](OWTextureAtlas* a) { a->removeQuadAtIndex(1); }, 3, {0, 2, 3}},
        {"remove the last", 4, [](OWTextureAtlas* a) { a->removeQuadAtIndex(3); }, 3, {0, 1, 2}},
        {"resize smaller cuts the quads in use", 5, [](OWTextureAtlas* a) { EXPECT_TRUE(a->resizeCapacity(3)); }, 3,
         {0, 1, 2}},
        {"resize larger keeps them", 5, [](OWTextureAtlas* a) { EXPECT_TRUE(a->resizeCapacity(40)); }, 5,
         {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OWTextureAtlas* a = atlasWith(8, c.quads);
        c.op(a);
        EXPECT_EQ(a->totalQuads(), c.total);
        EXPECT_EQ(markers(a, uint32_t(c.expected.size())), c.expected);
        // Every one of these operations marks the atlas as needing an upload.
        EXPECT_TRUE(a->dirty());
    }
}

TEST_F(AtlasTest, OutOfRangeOperationsAreRefusedAndChangeNothing) {
    const owV3F_C4B_T2F_Quad nine = marked(9);
    struct Case {
        const char* name;
        int quads;
        std::function<void(OWTextureAtlas*)> op;
    };
    // Capacity here is 4, so each case is refused: an insert needs a free slot and an index no
    // past the quads in use, an update needs an index below the capacity, a move needs both
    // indices below the capacity, and a remove needs an index below the total.
    const Case cases[] = {
        {"insert into a full atlas", 4, [&](OWTextureAtlas* a) { EXPECT_FALSE(a->insertQuad(&nine, 0)); }},
        {"insert past the quads in use", 2, [&](OWTextureAtlas* a) { EXPECT_FALSE(a->insertQuad(&nine, 3)); }},
        {"update at the capacity", 2, [&](OWTextureAtlas* a) { a->updateQuad(&nine, 4); }},
        {"move from past the capacity", 4, [](OWTextureAtlas* a) { a->insertQuadFromIndex(7, 0); }},
        {"move to past the capacity", 4, [](OWTextureAtlas* a) { a->insertQuadFromIndex(0, 4); }},
        {"remove past the quads in use", 2, [](OWTextureAtlas* a) { a->removeQuadAtIndex(2); }},
        {"remove from an empty atlas", 0, [](OWTextureAtlas* a) { a->removeQuadAtIndex(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OWTextureAtlas* a = atlasWith(4, c.quads);
        const std::vector<float> before = markers(a, uint32_t(c.quads));
        c.op(a);
        EXPECT_EQ(a->totalQuads(), uint32_t(c.quads));
        EXPECT_EQ(markers(a, uint32_t(c.quads)), before);
    }
}

TEST_F(AtlasTest, AnAtlasThatFailedToGrowIsEmptyAndRefusesInsertsUntilResized) {
    OWTextureAtlas* a = atlasWith(4, 3);
    // Growing to the largest uint32 fails, and the atlas is left with no buffer at all rather than
    // its old quads.
    EXPECT_FALSE(a->resizeCapacity(std::numeric_limits<uint32_t>::max()));
    EXPECT_EQ(a->capacity(), 0u);
    EXPECT_EQ(a->totalQuads(), 0u);
    EXPECT_EQ(a->quads(), nullptr);

    const owV3F_C4B_T2F_Quad nine = marked(9);
    EXPECT_FALSE(a->insertQuad(&nine, 0));
    a->updateQuad(&nine, 0);
    a->removeQuadAtIndex(0);
    // With capacity 0, every operation including the draw must do nothing and raise no GL error.
    a->insertQuadFromIndex(0, 1);
    a->drawQuads();
    EXPECT_EQ(a->totalQuads(), 0u);

    // A later resize that succeeds brings the atlas back into use.
    ASSERT_TRUE(a->resizeCapacity(2));
    EXPECT_TRUE(a->insertQuad(&nine, 0));
    EXPECT_EQ(markers(a, 1), std::vector<float>{9});
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(AtlasTest, IndicesFollowTheQuadPatternAndRepeatPerDrawRun) {
    // The capacity runs three quads past one draw run, so some slots lie in the second run.
    const uint32_t capacity = OWTextureAtlas::kMaxQuadsPerDraw + 3;
    OWTextureAtlas* a = OWTextureAtlas::textureAtlasWithTexture(white, capacity);
    const uint32_t slots[] = {0, 1, 7, OWTextureAtlas::kMaxQuadsPerDraw - 1, OWTextureAtlas::kMaxQuadsPerDraw + 2};
    for (uint32_t i : slots) {
        // Indices start again in each draw run: quad i uses the base (i mod kMaxQuadsPerDraw) x 4,
        // in the pattern k, k+1, k+2, k+3, k+2, k+1; slot kMaxQuadsPerDraw + 2 has k = 8.
        const uint16_t k = uint16_t((i % OWTextureAtlas::kMaxQuadsPerDraw) * 4);
        const std::vector<uint16_t> expected{k, uint16_t(k + 1), uint16_t(k + 2), uint16_t(k + 3), uint16_t(k + 2),
                                             uint16_t(k + 1)};
        EXPECT_EQ(std::vector<uint16_t>(a->indices() + i * 6, a->indices() + i * 6 + 6), expected) << "quad " << i;
    }
    // Rebuilt with the capacity.
    ASSERT_TRUE(a->resizeCapacity(3));
    // Quad 2's fourth index is 2 x 4 + 3 = 11.
    EXPECT_EQ(a->indices()[2 * 6 + 3], 11);
}

TEST_F(AtlasTest, DrawsItsQuadsAndUploadsChangesBeforeTheNextDraw) {
    OWTextureAtlas* a = OWTextureAtlas::textureAtlasWithTexture(white, 4);
    const owV3F_C4B_T2F_Quad red = rectQuad(0, 0, 16, 16, {255, 0, 0, 255});
    const owV3F_C4B_T2F_Quad green = rectQuad(32, 32, 16, 16, {0, 255, 0, 255});
    a->updateQuad(&red, 0);
    a->updateQuad(&green, 1);

    gl.begin2D();
    a->drawQuads();
    // A draw uploads the changed quads and clears the dirty mark.
    EXPECT_FALSE(a->dirty());
    auto p = gl.readRGBA(8, 8);
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.g, 0);
    p = gl.readRGBA(40, 40);
    EXPECT_EQ(p.g, 255);
    // Nothing was drawn between the two quads, so alpha stays 0 there.
    EXPECT_EQ(gl.readRGBA(24, 24).a, 0);

    // Swapping the two moves both colours at the next draw.
    a->insertQuadFromIndex(1, 0);
    const owV3F_C4B_T2F_Quad blueAt0 = rectQuad(0, 0, 16, 16, {0, 0, 255, 255});
    a->updateQuad(&blueAt0, 1);
    gl.begin2D();
    a->drawNumberOfQuads(2);
    EXPECT_EQ(gl.readRGBA(8, 8).b, 255);
    EXPECT_EQ(gl.readRGBA(40, 40).g, 255);

    // A change outside a partial draw still reaches the next full draw.
    const owV3F_C4B_T2F_Quad yellowAt40 = rectQuad(40, 40, 16, 16, {255, 255, 0, 255});
    a->updateQuad(&yellowAt40, 0);
    a->updateQuad(&blueAt0, 1);
    gl.begin2D();
    // Drawing one quad from slot 1 draws only blue; slot 0's yellow change is not uploaded, so the
    // atlas stays dirty.
    a->drawNumberOfQuads(1, 1);
    EXPECT_TRUE(a->dirty());
    gl.begin2D();
    a->drawQuads();
    EXPECT_FALSE(a->dirty());
    EXPECT_EQ(gl.readRGBA(40, 40).r, 255);
    EXPECT_EQ(gl.readRGBA(40, 40).g, 255);
    EXPECT_EQ(gl.readRGBA(8, 8).b, 255);

    // A range past the capacity is cut, not read beyond the buffer.
    gl.begin2D();
    // A count of 100 from slot 1 is cut at the capacity; yellow in slot 0 is left out, so 40,40
    // stays empty.
    a->drawNumberOfQuads(100, 1);
    EXPECT_EQ(gl.readRGBA(8, 8).b, 255);
    EXPECT_EQ(gl.readRGBA(40, 40).a, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(AtlasTest, QuadsPastTheSixteenBitIndexRangeDrawWhereTheyBelong) {
    // Two quads past one draw run, so the last quad lies in the second run.
    const uint32_t total = OWTextureAtlas::kMaxQuadsPerDraw + 2;
    OWTextureAtlas* a = OWTextureAtlas::textureAtlasWithTexture(white, total);
    const owV3F_C4B_T2F_Quad nothing = rectQuad(0, 0, 0, 0, {0, 0, 0, 0});
    // Zero-sized transparent quads fill every slot, so only slots 0 and total - 1 can colour
    // pixels.
    for (uint32_t i = 0; i < total; ++i) a->updateQuad(&nothing, i);
    const owV3F_C4B_T2F_Quad red = rectQuad(0, 0, 16, 16, {255, 0, 0, 255});
    const owV3F_C4B_T2F_Quad green = rectQuad(40, 40, 16, 16, {0, 255, 0, 255});
    a->updateQuad(&red, 0);
    a->updateQuad(&green, total - 1);
    gl.begin2D();
    a->drawQuads();
    EXPECT_EQ(gl.readRGBA(8, 8).r, 255);
    const auto p = gl.readRGBA(48, 48);
    EXPECT_EQ(p.g, 255);
    // Green alone at 48,48 shows the last quad drew at its own vertices, not at a vertex from the
    // first run.
    EXPECT_EQ(p.r, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(AtlasTest, FileLoadingAndDescription) {
    const std::string dir = owtest::scratchDir("atlas");
    ASSERT_TRUE(owtest::writeSolidPNG(dir + "/tiles.png", 8, 8, 10, 20, 30));
    // The 8 x 8 PNG loads into an atlas of capacity 5; a missing file gives nullptr.
    OWTextureAtlas* a = OWTextureAtlas::textureAtlasWithFile(dir + "/tiles.png", 5);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->capacity(), 5u);
    ASSERT_NE(a->texture(), nullptr);
    EXPECT_EQ(a->texture()->pixelsWide(), 8u);
    EXPECT_EQ(OWTextureAtlas::textureAtlasWithFile(dir + "/missing.png", 5), nullptr);

    char expected[64];
    // The expected text has two spaces before the count, matching the format exactly.
    std::snprintf(expected, sizeof expected, "<OWTextureAtlas = %p | totalQuads =  0>", static_cast<void*>(a));
    EXPECT_EQ(a->description(), expected);
    // Clearing the shared cache keeps the loaded PNG from lasting into later tests.
    OWTextureCache::purgeSharedTextureCache();
}

}  // namespace
