// How the main menu draws its garden with little overdraw: the finished
// garden is cut into clear, opaque and edge cells by its pixels, and a
// sunlight ray is drawn as its wedge. Both must draw exactly the picture a
// plain sprite of the same texture draws.
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "DGMenuScene.h"
#include "OWApplication.h"
#include "OWLayer.h"
#include "OWScene.h"
#include "OWSprite.h"
#include "OWTextureCache.h"
#include "ow_test_images.h"
#include "ow_test_screen.h"

namespace {

using Cell = DGMenuGardenPicture::Cell;

// A width x height RGBA picture (rows `rowBytes` apart), clear but for what the case paints.
struct Picture {
    uint32_t width, height;
    std::size_t rowBytes;
    std::vector<uint8_t> px;
    Picture(uint32_t w, uint32_t h, std::size_t pad = 0) : width(w), height(h), rowBytes(w * 4 + pad), px(rowBytes * h, 0) {}
    void fill(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint8_t alpha) {
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) {
                uint8_t* p = &px[y * rowBytes + x * 4];
                p[0] = 200, p[1] = 120, p[2] = 40, p[3] = alpha;
            }
    }
};

TEST(MenuGardenCells, CellsAreOpaqueOrClearOnlyWithTheirBorder) {
    struct Case {
        const char* what;
        void (*paint)(Picture&);
        std::vector<Cell> expected;  // 3 x 2 cells of 8 pixels over a 20 x 12 picture
    };
    const Case cases[] = {
        {"all clear", [](Picture&) {}, {Cell::Clear, Cell::Clear, Cell::Clear, Cell::Clear, Cell::Clear, Cell::Clear}},
        {"all opaque", [](Picture& p) { p.fill(0, 0, 20, 12, 255); },
         {Cell::Opaque, Cell::Opaque, Cell::Opaque, Cell::Opaque, Cell::Opaque, Cell::Opaque}},
        {"one half-clear pixel makes its cell an edge", [](Picture& p) {
             p.fill(0, 0, 20, 12, 255);
             p.fill(12, 3, 13, 4, 128);
         },
         {Cell::Opaque, Cell::Edge, Cell::Opaque, Cell::Opaque, Cell::Opaque, Cell::Opaque}},
        {"an opaque block with clear neighbours: its bordering cells are edges", [](Picture& p) { p.fill(0, 0, 8, 8, 255); },
         {Cell::Edge, Cell::Edge, Cell::Clear, Cell::Edge, Cell::Edge, Cell::Clear}},
        {"the last, narrower column and row", [](Picture& p) { p.fill(17, 9, 20, 12, 255); },
         {Cell::Clear, Cell::Clear, Cell::Clear, Cell::Clear, Cell::Clear, Cell::Edge}},
    };
    for (std::size_t pad : {std::size_t{0}, std::size_t{12}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (pad ? ", padded rows" : ""));
            Picture p(20, 12, pad);
            c.paint(p);
            int32_t columns = 0;
            EXPECT_EQ(DGMenuGardenPicture::classify(p.px.data(), p.width, p.height, p.rowBytes, 8, false, &columns), c.expected);
            EXPECT_EQ(columns, 3);
        }
    }
    {
        // In a texture larger than the picture, clear padding lies beyond its
        // right and bottom edges: the cells there are edges.
        Picture p(20, 12);
        p.fill(0, 0, 20, 12, 255);
        int32_t columns = 0;
        EXPECT_EQ(DGMenuGardenPicture::classify(p.px.data(), 20, 12, 80, 8, true, &columns),
                  (std::vector<Cell>{Cell::Opaque, Cell::Opaque, Cell::Edge, Cell::Edge, Cell::Edge, Cell::Edge}));
    }
    int32_t columns = 7;
    EXPECT_TRUE(DGMenuGardenPicture::classify(nullptr, 20, 12, 80, 8, false, &columns).empty());
    EXPECT_EQ(columns, 0);
    Picture p(20, 12);
    EXPECT_TRUE(DGMenuGardenPicture::classify(p.px.data(), 20, 12, 40, 8, false, &columns).empty());  // rows too short
    EXPECT_TRUE(DGMenuGardenPicture::classify(p.px.data(), 20, 12, 80, 0, false, &columns).empty());
}

class MenuDrawing : public ::testing::Test {
protected:
    // Channels that differ by more than the filtering's rounding (the two ways
    // split the picture into other triangles, so texture coordinates are
    // interpolated a little differently).
    static std::size_t differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        if (a.size() != b.size()) return a.size() + b.size();
        std::size_t n = 0;
        int worst = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const int d = std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
            worst = std::max(worst, d);
            n += d > 2;
        }
        if (n) std::fprintf(stderr, "%zu channels differ, the worst by %d\n", n, worst);
        return n;
    }
    void TearDown() override {
        OWTextureCache::sharedTextureCache()->removeAllTextures();
        screen_.close();
    }
    // The frame of one node over a checked background.
    std::vector<uint8_t> draw(const std::function<OWNode*()>& make, const std::string& name) {
        screen_.close();
        OWTextureCache::sharedTextureCache()->removeAllTextures();  // made in the last context
        EXPECT_TRUE(screen_.open([&] {
            OWScene* scene = OWScene::node();
            scene->addChild(OWLayerGradient::layerWithColor(owc4(30, 60, 150, 255), owc4(220, 230, 90, 255)), -1);
            if (OWNode* n = make()) scene->addChild(n, 1);
            return scene;
        })) << "no GL view";
        return screen_.frame("menu_drawing", name);
    }
    OWAutoreleasePool pool_;
    owtest::Screen screen_;
};

TEST_F(MenuDrawing, TheCutGardenDrawsExactlyWhatTheWholePictureDraws) {
    // Opaque ground, a clear sky with a soft cloud and a hard-edged bush, at a
    // size whose cells do not divide it.
    const int w = 300, h = 300;
    std::vector<uint8_t> rgba(static_cast<std::size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            const bool ground = y > 130 + (x % 37) / 6, bush = (x - 80) * (x - 80) + (y - 130) * (y - 130) < 900;
            const int cloud = 255 - std::min(255, ((x - 210) * (x - 210) + (y - 50) * (y - 50)) / 4);
            if (ground || bush) p[0] = 60 + x % 50, p[1] = 170, p[2] = 50 + y % 40, p[3] = 255;
            else if (cloud > 0) p[0] = p[1] = p[2] = 255, p[3] = static_cast<uint8_t>(cloud);
        }
    const std::string file = owtest::scratchDir("menu_drawing_garden") + "/garden.png";
    ASSERT_TRUE(owtest::writePNG(file, w, h, rgba));
    auto place = [](OWSprite* s) -> OWNode* {
        if (!s) return nullptr;
        s->setAnchorPoint(CGPointZero);
        s->setPosition(CGPointMake(100, 120));
        s->setScale(2.0f);
        return s;
    };
    const auto whole = draw([&] { return place(OWSprite::spriteWithFile(file)); }, "whole");
    DGMenuGardenPicture* cut = nullptr;
    const auto cells = draw([&] { return place(cut = DGMenuGardenPicture::pictureWithFile(file)); }, "cut");
    ASSERT_NE(cut, nullptr);
    // Some cells of each kind, so that each way of drawing is exercised.
    int kinds[3] = {0, 0, 0};
    for (Cell c : cut->cells()) ++kinds[static_cast<int>(c)];
    EXPECT_GT(kinds[static_cast<int>(Cell::Clear)], 0);
    EXPECT_GT(kinds[static_cast<int>(Cell::Opaque)], 0);
    EXPECT_GT(kinds[static_cast<int>(Cell::Edge)], 0);
    ASSERT_EQ(whole.size(), cells.size());
    EXPECT_EQ(differences(whole, cells), 0u);
}

TEST_F(MenuDrawing, ARayIsDrawnAsItsWedgeAndLooksTheSame) {
    // A ray's frame: a wedge from its narrow foot (bottom) to its full-width end, the rest clear.
    const int w = 60, h = 200;
    std::vector<uint8_t> rgba(static_cast<std::size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; ++y) {
        const float t = static_cast<float>(y + 1) / h;  // rows from the top: 0 at the end, 1 at the foot
        const float l = dgGarden::kRayFootLeft * w * t, r = w - (1 - dgGarden::kRayFootRight) * w * t;
        for (int x = 0; x < w; ++x)
            if (x >= l + 2 && x + 2 <= r) {
                uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
                p[0] = 255, p[1] = 240, p[2] = 150, p[3] = static_cast<uint8_t>(40 + 200 * t);
            }
    }
    const std::string file = owtest::scratchDir("menu_drawing_ray") + "/ray.png";
    ASSERT_TRUE(owtest::writePNG(file, w, h, rgba));
    auto place = [](OWSprite* s) -> OWNode* {
        if (!s) return nullptr;
        s->setAnchorPoint(CGPointMake(0.5f, 0));
        s->setPosition(CGPointMake(500, 300));
        s->setRotation(35);
        s->setScale(1.2f);
        return s;
    };
    const auto plain = draw([&] { return place(OWSprite::spriteWithFile(file)); }, "plain");
    DGMenuSunRay* ray = nullptr;
    const auto wedge = draw([&] { return place(ray = DGMenuSunRay::rayWithFile(file)); }, "wedge");
    ASSERT_NE(ray, nullptr);
    // The foot is pulled in to its share of the width; the end stays whole.
    const owV3F_C4B_T2F_Quad q = ray->wedgeQuad(), whole = ray->quad();
    // (a pixel of margin each side)
    EXPECT_NEAR(q.bl.vertices.x, whole.bl.vertices.x + (whole.br.vertices.x - whole.bl.vertices.x) * (dgGarden::kRayFootLeft - 1.0f / w), 0.01);
    EXPECT_NEAR(q.br.texCoords.u,
                whole.bl.texCoords.u + (whole.br.texCoords.u - whole.bl.texCoords.u) * (dgGarden::kRayFootRight + 1.0f / w), 1e-4);
    EXPECT_EQ(q.tl.vertices.x, whole.tl.vertices.x);
    EXPECT_EQ(q.tr.texCoords.u, whole.tr.texCoords.u);
    EXPECT_EQ(differences(plain, wedge), 0u);
}

}  // namespace
