// The drawing pipeline of the bundle generator: drawn images and packed
// sprite sheets (with their "-hd" pairs) load through the engine's image
// reader and sprite-frame cache, frames where the sheet says, at the size the
// manifest gives in points; and what would make a broken sheet is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Drawing.h"
#include "Generator.h"
#include "Manifest.h"
#include "OWFileUtils.h"
#include "OWImage.h"
#include "OWSpriteFrame.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"
#include "owTypes.h"
#include "ow_test_gl.h"
#include "ow_test_images.h"

namespace fs = std::filesystem;

namespace {

// Each row has six tab-separated columns: name, kind (sheet, frame or image), the sheet a frame
// belongs to, size in points as WxH, how it is made, and options, with "-" in columns that do not
// apply. One sheet holds three frames. A drawn JPEG sits in a subfolder, and Badge.png carries
// hd=0, which the first test expects to leave it with no "-hd" file.
const char* kManifest =
    "Menu.plist\tsheet\t-\t-\tpack\t-\n"
    "Star.png\tframe\tMenu.plist\t40x40\tdraw\tdrawing=particle-star\n"
    "Snow.png\tframe\tMenu.plist\t24x24\tdraw\tdrawing=particle-snow\n"
    "Bar.png\tframe\tMenu.plist\t100x20\tdraw\tdrawing=particle-spark\n"
    "Help/Page.jpg\timage\t-\t64x48\tdraw\tdrawing=particle-snow\n"
    "Badge.png\timage\t-\t30x30\tdraw\tdrawing=particle-star hd=0\n";

// Parses the manifest and generates into dir, reading sources from DG_SOURCE_DIR and writing
// contact sheets to a sibling "<dir>-contact". If parsing fails, the EXPECT already fails the test
// and an empty report comes back.
dgb::GenReport make(const std::string& text, const std::string& dir) {
    std::string err;
    auto m = dgb::parseManifest(text, &err);
    EXPECT_TRUE(m) << err;
    if (!m) return {};
    dgb::GenOptions o;
    o.sourceRoot = DG_SOURCE_DIR;
    o.outDir = dir;
    o.contactDir = dir + "-contact";
    return dgb::generateBundle(*m, o);
}

}  // namespace

// A GL context is needed because the frame cache builds textures. The pool takes the autoreleased
// images, frames and textures.
TEST(SheetPipeline, SheetsAndImagesLoadThroughTheEngine) {
    OWTestGLContext gl{64, 64};
    ASSERT_TRUE(gl.ok()) << gl.error();
    OWAutoreleasePool pool;
    std::string dir = owtest::scratchDir("sheet_pipeline") + "/bundle";
    auto r = make(kManifest, dir);
    // gtest evaluates the streamed message only when the assertion fails, so front() is called
    // only on a non-empty vector.
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    // Each sheet gives a plist and page pair plus its "-hd" pair, and the image's "-hd" file lands
    // beside it in Help/.
    for (const char* f : {"Menu.plist", "Menu.png", "Menu-hd.plist", "Menu-hd.png", "Help/Page.jpg", "Help/Page-hd.jpg", "Badge.png"})
        EXPECT_TRUE(fs::is_regular_file(fs::path(dir) / f)) << f;
    EXPECT_FALSE(fs::exists(fs::path(dir) / "Badge-hd.png"));
    EXPECT_TRUE(fs::is_regular_file(dir + "-contact/sheet-Menu.png"));

    struct Image {
        const char* file;
        uint32_t w, h;
    };
    // The "-hd" image has twice the point size in pixels: 64x48 becomes 128x96.
    for (const Image& i : {Image{"Help/Page.jpg", 64, 48}, Image{"Help/Page-hd.jpg", 128, 96}, Image{"Badge.png", 30, 30}}) {
        OWImage* image = OWImage::imageWithContentsOfFile(dir + "/" + i.file);
        ASSERT_NE(image, nullptr) << i.file;
        EXPECT_EQ(image->width(), i.w) << i.file;
        EXPECT_EQ(image->height(), i.h) << i.file;
    }

    // Relative names such as "Menu.plist" now resolve inside the generated bundle.
    OWFileUtils::setResourceRoot(dir);
    struct Frame {
        const char* name;
        float w, h;
    };
    const Frame frames[] = {{"Star.png", 40, 40}, {"Snow.png", 24, 24}, {"Bar.png", 100, 20}};
    // Frame rectangles are in pixels, so every expected size is points times scale; at 2, Bar's
    // 100x20 becomes 200x40.
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        owContentScaleFactor = scale;   // 2 picks the -hd sheet and page
        auto* cache = OWSpriteFrameCache::sharedSpriteFrameCache();
        cache->addSpriteFramesWithFile("Menu.plist");
        // Rectangles of the frames already checked on this page, so each new frame is tested
        // against all earlier ones.
        std::vector<CGRect> rects;
        for (const Frame& f : frames) {
            OWSpriteFrame* frame = cache->spriteFrameByName(f.name);
            ASSERT_NE(frame, nullptr) << f.name;
            CGRect r = frame->rectInPixels();
            EXPECT_EQ(r.size.width, f.w * scale) << f.name;
            EXPECT_EQ(r.size.height, f.h * scale) << f.name;
            EXPECT_EQ(frame->originalSizeInPixels().width, f.w * scale);
            ASSERT_NE(frame->texture(), nullptr);
            // Each frame must lie wholly inside its texture.
            EXPECT_LE(r.origin.x + r.size.width, frame->texture()->pixelsWide());
            EXPECT_LE(r.origin.y + r.size.height, frame->texture()->pixelsHigh());
            for (const CGRect& other : rects) EXPECT_FALSE(CGRectIntersectsRect(r, other)) << f.name << " overlaps";
            rects.push_back(r);
        }
        // The star is drawn where its frame is: opaque at the centre of its rectangle.
        std::string page = OWFileUtils::fullPathFromRelativePath("Menu.png");
        OWImage* image = OWImage::imageWithContentsOfFile(page);
        ASSERT_NE(image, nullptr);
        CGRect star = rects[0];
        // Centre of the star's rectangle; origin (2,2) with size 40x40 gives (22,22). The index
        // reads byte 3 of that 4-byte pixel, and the test requires it above 200.
        std::size_t cx = static_cast<std::size_t>(star.origin.x + star.size.width / 2);
        std::size_t cy = static_cast<std::size_t>(star.origin.y + star.size.height / 2);
        EXPECT_GT(image->pixels()[cy * image->bytesPerRow() + cx * 4 + 3], 200);
        // Both caches are purged so the next scale loads its sheet and textures afresh rather than
        // finding the previous pass's objects.
        OWSpriteFrameCache::purgeSharedSpriteFrameCache();
        OWTextureCache::purgeSharedTextureCache();
    }
    // Restores the globals this test changed, so later tests start from scale 1 and no resource
    // root.
    owContentScaleFactor = 1.0f;
    OWFileUtils::setResourceRoot("");
}

// The cases cover a frame on an absent sheet, a sheet with no frames, an unknown drawing, a frame
// without a size, a 100-wide frame on a sheet capped at 64, and a sheet not named .plist. Only the
// first error is matched, by substring.
TEST(SheetPipeline, RefusesWhatWouldMakeABrokenSheet) {
    struct Case {
        const char* manifest;
        const char* error;
    };
    const Case cases[] = {
        {"Star.png\tframe\tNone.plist\t40x40\tdraw\tdrawing=particle-star\n", "no sheet \"None.plist\""},
        {"Menu.plist\tsheet\t-\t-\tpack\t-\n", "no frame names this sheet"},
        {"Menu.plist\tsheet\t-\t-\tpack\t-\nStar.png\tframe\tMenu.plist\t40x40\tdraw\tdrawing=nothing\n", "no drawing \"nothing\""},
        {"Menu.plist\tsheet\t-\t-\tpack\t-\nStar.png\tframe\tMenu.plist\t-\tdraw\tdrawing=particle-star\n", "size in points"},
        {"Menu.plist\tsheet\t-\t-\tpack\tmaxside=64\nBig.png\tframe\tMenu.plist\t100x40\tdraw\tdrawing=particle-star\n", "do not fit"},
        {"Menu.txt\tsheet\t-\t-\tpack\t-\nStar.png\tframe\tMenu.txt\t40x40\tdraw\tdrawing=particle-star\n", "ends in .plist"},
    };
    for (const Case& c : cases) {
        std::string dir = owtest::scratchDir("sheet_refusals") + "/bundle";
        auto r = make(c.manifest, dir);
        ASSERT_FALSE(r.errors.empty()) << c.manifest;
        EXPECT_NE(r.errors.front().find(c.error), std::string::npos) << c.manifest << " -> " << r.errors.front();
    }
}

// Packing: frames never overlap, stay inside the page, and the page is a power of two.
TEST(SheetPipeline, PackingKeepsFramesApartOnAPowerOfTwoPage) {
    // packFrames is given only an entry pointer per frame, so one dummy serves all sixty.
    dgb::Entry dummy;
    std::vector<dgb::PackedFrame> frames;
    // A fixed-seed linear congruential generator makes the sizes the same on every run. Unsigned
    // wraparound is defined, widths come out as 4..123 and heights as 4..93.
    uint32_t seed = 7;
    for (int i = 0; i < 60; ++i) {
        seed = seed * 1103515245u + 12345u;
        int w = 4 + static_cast<int>((seed >> 8) % 120), h = 4 + static_cast<int>((seed >> 20) % 90);
        frames.push_back({&dummy, 0, 0, w, h});
    }
    int pw = 0, ph = 0;
    // The arguments are a padding of 2 and a maximum side of 2048. The page size comes back
    // through pw and ph.
    ASSERT_TRUE(dgb::packFrames(frames, 2, 2048, pw, ph));
    // x & (x-1) clears the lowest set bit, so it is zero for a power of two: 512 & 511 == 0.
    EXPECT_EQ(pw & (pw - 1), 0);
    EXPECT_EQ(ph & (ph - 1), 0);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& a = frames[i];
        EXPECT_GE(a.x, 2);
        EXPECT_GE(a.y, 2);
        EXPECT_LE(a.x + a.w, pw);
        EXPECT_LE(a.y + a.h, ph);
        for (std::size_t j = 0; j < i; ++j) {
            const auto& b = frames[j];
            // Two frames are apart when, on at least one axis, a padding gap of 2 separates them.
            bool apart = a.x + a.w + 2 <= b.x || b.x + b.w + 2 <= a.x || a.y + a.h + 2 <= b.y || b.y + b.h + 2 <= a.y;
            EXPECT_TRUE(apart) << i << " and " << j;
        }
    }
    // A frame 3000 wide cannot fit a page capped at 2048, so packing must report failure.
    std::vector<dgb::PackedFrame> huge = {{&dummy, 0, 0, 3000, 10}};
    EXPECT_FALSE(dgb::packFrames(huge, 2, 2048, pw, ph));
}
