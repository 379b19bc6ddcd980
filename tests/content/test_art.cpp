// The sprite art of the bundle as the screens load it: every sheet through the
// sprite-frame cache (plain and "-hd"), every frame at its manifest size
// (trimmed to its drawn part, which a sprite shows where the whole frame
// would be) and drawn (not blank) on a power-of-two page of at most 2048
// pixels, plain and "-hd";
// every drawn image through the texture cache; animations really move; the
// art's drawing steps refuse what they cannot draw; and the two-player
// result's art holds what that screen lays on it, clear of its neighbours.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "ArtStyle.h"
#include "Drawing.h"
#include "Generator.h"
#include "Manifest.h"
#include "OWFileUtils.h"
#include "OWImage.h"
#include "OWSprite.h"
#include "OWSpriteFrame.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"
#include "owTypes.h"
#include "ow_test_gl.h"
#include "ow_test_images.h"
#include "ow_test_frame_air.h"

namespace fs = std::filesystem;

namespace {

const dgb::Manifest& manifest() {
    static dgb::Manifest m = [] {
        std::ifstream f(DG_BUNDLE_MANIFEST, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        std::string err;
        auto parsed = dgb::parseManifest(ss.str(), &err);
        EXPECT_TRUE(parsed) << err;
        return parsed ? *parsed : dgb::Manifest{};
    }();
    return m;
}

bool isPowerOfTwo(unsigned v) { return v && !(v & (v - 1)); }

// The count of pixels with some opacity in a rectangle of a page.
std::size_t inkIn(OWImage* page, const CGRect& r) {
    std::size_t n = 0;
    for (std::size_t y = static_cast<std::size_t>(r.origin.y); y < static_cast<std::size_t>(r.origin.y + r.size.height); ++y)
        for (std::size_t x = static_cast<std::size_t>(r.origin.x); x < static_cast<std::size_t>(r.origin.x + r.size.width); ++x)
            n += page->pixels()[y * page->bytesPerRow() + x * 4 + 3] > 16;
    return n;
}

// The pixels of a frame, as bytes, from its page.
std::string frameBytes(OWImage* page, const CGRect& r) {
    std::string out;
    for (std::size_t y = static_cast<std::size_t>(r.origin.y); y < static_cast<std::size_t>(r.origin.y + r.size.height); ++y)
        out.append(reinterpret_cast<const char*>(page->pixels() + y * page->bytesPerRow() + static_cast<std::size_t>(r.origin.x) * 4),
                   static_cast<std::size_t>(r.size.width) * 4);
    return out;
}

struct Restore {
    ~Restore() {
        owContentScaleFactor = 1.0f;
        OWFileUtils::setResourceRoot("");
        OWSpriteFrameCache::purgeSharedSpriteFrameCache();
        OWTextureCache::purgeSharedTextureCache();
    }
};

}  // namespace

TEST(Art, EverySheetLoadsThroughTheSpriteFrameCacheAtItsSizes) {
    OWTestGLContext gl{64, 64};
    ASSERT_TRUE(gl.ok()) << gl.error();
    OWAutoreleasePool pool;
    Restore restore;
    OWFileUtils::setResourceRoot(DG_BUNDLE_DIR);
    std::map<std::string, std::vector<const dgb::Entry*>> sheets;
    for (const dgb::Entry& e : manifest().entries)
        if (e.kind == "frame") sheets[e.sheet].push_back(&e);
    ASSERT_GT(sheets.size(), 20u);
    for (float scale : {1.0f, 2.0f}) {
        owContentScaleFactor = scale;
        for (const auto& [sheet, frames] : sheets) {
            SCOPED_TRACE(sheet + (scale > 1 ? " (-hd)" : ""));
            const dgb::Entry* sheetEntry = manifest().find(sheet);
            ASSERT_NE(sheetEntry, nullptr);
            // Pixels a point on this page: 1 plain; the sheet's "-hd" scale.
            double pixels = scale > 1 ? sheetEntry->num("hdscale", 2) : 1;
            auto* cache = OWSpriteFrameCache::sharedSpriteFrameCache();
            cache->addSpriteFramesWithFile(sheet);
            OWImage* page = nullptr;
            for (const dgb::Entry* f : frames) {
                OWSpriteFrame* frame = cache->spriteFrameByName(f->name);
                ASSERT_NE(frame, nullptr) << f->name;
                // Trimmed frames keep their whole size; the packed part lies inside it.
                CGRect r = frame->rectInPixels();
                CGSize whole = frame->originalSizeInPixels();
                EXPECT_EQ(whole.width, std::lround(f->width * pixels)) << f->name;
                EXPECT_EQ(whole.height, std::lround(f->height * pixels)) << f->name;
                EXPECT_LE(r.size.width, whole.width) << f->name;
                EXPECT_LE(r.size.height, whole.height) << f->name;
                CGPoint off = frame->offsetInPixels();
                EXPECT_LE(std::fabs(off.x) * 2, whole.width - r.size.width) << f->name;
                EXPECT_LE(std::fabs(off.y) * 2, whole.height - r.size.height) << f->name;
                OWTexture2D* t = frame->texture();
                ASSERT_NE(t, nullptr);
                EXPECT_TRUE(isPowerOfTwo(t->pixelsWide()) && isPowerOfTwo(t->pixelsHigh())) << t->pixelsWide() << "x" << t->pixelsHigh();
                EXPECT_LE(std::max(t->pixelsWide(), t->pixelsHigh()), 2048u);
                if (!page) {
                    std::string base = fs::path(sheet).stem().string() + (scale > 1 ? "-hd" : "");
                    page = OWImage::imageWithContentsOfFile((fs::path(DG_BUNDLE_DIR) / (base + ".png")).string());
                    ASSERT_NE(page, nullptr) << base;
                }
                // A frame that a player sees is drawn: a blank rectangle is a broken step.
                EXPECT_GT(inkIn(page, r), static_cast<std::size_t>(r.size.width * r.size.height / 50)) << f->name << " is blank";
            }
            cache->removeSpriteFramesFromFile(sheet);
        }
        OWTextureCache::purgeSharedTextureCache();
    }
}

TEST(Art, EveryDrawnImageLoadsThroughTheTextureCache) {
    OWTestGLContext gl{64, 64};
    ASSERT_TRUE(gl.ok()) << gl.error();
    OWAutoreleasePool pool;
    Restore restore;
    int checked = 0;
    for (const dgb::Entry& e : manifest().entries) {
        if (e.kind != "image" || e.maker != "draw") continue;
        SCOPED_TRACE(e.name);
        OWTexture2D* t = OWTextureCache::sharedTextureCache()->addImage((fs::path(DG_BUNDLE_DIR) / e.name).string());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->contentSizeInPixels().width, std::lround(e.width));
        EXPECT_EQ(t->contentSizeInPixels().height, std::lround(e.height));
        if (e.arg("hd", "1") != "0") {
            fs::path p(e.name);
            std::string hd = (p.parent_path() / (p.stem().string() + "-hd" + p.extension().string())).string();
            OWImage* image = OWImage::imageWithContentsOfFile((fs::path(DG_BUNDLE_DIR) / hd).string());
            ASSERT_NE(image, nullptr) << hd;
            EXPECT_EQ(image->width(), static_cast<uint32_t>(std::lround(e.width * e.num("hdscale", 2))));
        }
        ++checked;
        OWTextureCache::sharedTextureCache()->removeAllTextures();
    }
    EXPECT_GT(checked, 20);
}

// The frames of an animation differ one from the next, so the run, the
// flight and the turn are real motions.
TEST(Art, AnimationFramesMove) {
    OWTestGLContext gl{64, 64};
    ASSERT_TRUE(gl.ok()) << gl.error();
    OWAutoreleasePool pool;
    Restore restore;
    OWFileUtils::setResourceRoot(DG_BUNDLE_DIR);
    struct Anim {
        const char* sheet;
        const char* format;
        int first, last;
    };
    const Anim anims[] = {
        {"LevelSelectionLandRes.plist", "BunnyRun%d.png", 1, 9},
        {"MenuAndBirdEx.plist", "birdex%d.png", 0, 8},
        {"BattleOnlineStageRes.plist", "BigBunnyRun%d.png", 1, 9},
        {"StageFrameRes.plist", "spotCircle%d.png", 1, 3},
        {"BounceBall.plist", "BounceBall%d.png", 1, 5},
        {"BombExplodeRes.plist", "Explode%d.png", 1, 3},
        {"StageFrameRes.plist", "BugWalk%d.png", 1, 2},
        {"WaitingLoadRes.plist", "waitingLoad%d", 1, 12},
    };
    auto* cache = OWSpriteFrameCache::sharedSpriteFrameCache();
    for (const Anim& a : anims) {
        SCOPED_TRACE(a.format);
        cache->addSpriteFramesWithFile(a.sheet);
        OWImage* page = OWImage::imageWithContentsOfFile(
            (fs::path(DG_BUNDLE_DIR) / (fs::path(a.sheet).stem().string() + ".png")).string());
        ASSERT_NE(page, nullptr);
        std::set<std::string> seen;
        for (int i = a.first; i <= a.last; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, a.format, i);
            OWSpriteFrame* f = cache->spriteFrameByName(name);
            ASSERT_NE(f, nullptr) << name;
            EXPECT_TRUE(seen.insert(frameBytes(page, f->rectInPixels())).second) << name << " repeats an earlier frame";
        }
        cache->removeSpriteFramesFromFile(a.sheet);
    }
}

TEST(Art, DrawingStepsRefuseWhatTheyCannotDraw) {
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"A.png\timage\t-\t40x40\tdraw\tdrawing=art-scene part=nowhere hd=0\n", "no scene part \"nowhere\""},
        {"A.png\timage\t-\t40x40\tdraw\tdrawing=art-animal kind=dragon hd=0\n", "no animal \"dragon\""},
        {"A.png\timage\t-\t40x40\tdraw\tdrawing=art-nothing hd=0\n", "no drawing \"art-nothing\""},
        {"A.png\timage\t-\t40x40\tdraw\tdrawing=art-icon icon=star hdscale=3\n", "hdscale is 1 or 2"},
        {"A.png\timage\t-\t1024x768\tdraw\tdrawing=art-finished-garden sheet=None.plist hd=0\n", "has no frame Grassland.png"},
        {"S.plist\tsheet\t-\t-\tpack\thdscale=0\nA.png\tframe\tS.plist\t40x40\tdraw\tdrawing=art-icon icon=star\n", "hdscale is 1 or 2"},
    };
    for (const Case& c : cases) {
        std::string err;
        auto m = dgb::parseManifest(c.line, &err);
        ASSERT_TRUE(m) << err;
        dgb::GenOptions o;
        o.sourceRoot = DG_SOURCE_DIR;
        o.outDir = owtest::scratchDir("art_refusals") + "/bundle";
        auto r = dgb::generateBundle(*m, o);
        ASSERT_FALSE(r.errors.empty()) << c.line;
        EXPECT_NE(r.errors.front().find(c.error), std::string::npos) << r.errors.front();
    }
}

// The main menu's finished garden (its later showings) is the garden its
// intro grows: a clear sky for the menu's own sky and sunlight, the water
// ball, the grass and the branch where the menu puts them.
TEST(Art, FinishedGardenLeavesTheSkyClearAndHoldsTheGarden) {
    OWRef<OWImage> garden(OWImage::imageWithContentsOfFile((fs::path(DG_BUNDLE_DIR) / "FrontCompleteBacground.png").string()));
    ASSERT_TRUE(garden);
    ASSERT_EQ(garden->width(), 1024u);
    auto alpha = [&](int x, int glY) { return garden->pixels()[(767 - glY) * garden->bytesPerRow() + x * 4 + 3]; };
    EXPECT_EQ(alpha(512, 700), 0) << "the sky is clear";
    EXPECT_EQ(alpha(700, 600), 0);
    EXPECT_GT(alpha(900, 560), 150) << "the water ball";
    EXPECT_EQ(alpha(20, 20), 255) << "the grassland";
    EXPECT_GT(alpha(230, 685), 0) << "the top branch's end";
}

// A full-screen backdrop shares its page with smaller frames: a frame as wide
// as the page fits, and the rest stay apart from it and inside the page.
TEST(Art, PageWideFramePacksWithOthers) {
    dgb::Entry dummy;
    std::vector<dgb::PackedFrame> frames = {{&dummy, 0, 0, 1024, 768}, {&dummy, 0, 0, 300, 100}, {&dummy, 0, 0, 80, 80}};
    int pw = 0, ph = 0;
    ASSERT_TRUE(dgb::packFrames(frames, 2, 1024, pw, ph));
    EXPECT_EQ(pw, 1024);
    EXPECT_EQ(ph, 1024);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& a = frames[i];
        EXPECT_GE(a.x, 0);
        EXPECT_LE(a.x + a.w, pw);
        EXPECT_LE(a.y + a.h, ph);
        for (std::size_t j = 0; j < i; ++j) {
            const auto& b = frames[j];
            EXPECT_TRUE(a.x + a.w + 2 <= b.x || b.x + b.w + 2 <= a.x || a.y + a.h + 2 <= b.y || b.y + b.h + 2 <= a.y) << i << "," << j;
        }
    }
}

// A sprite of a trimmed frame shows its picture exactly where the untrimmed
// frame would: the same pixels on screen from both sheets.
TEST(Art, TrimmedFrameDrawsWhereTheWholeFrameWould) {
    const char* kManifest =
        "Whole.plist\tsheet\t-\t-\tpack\t-\n"
        "Trim.plist\tsheet\t-\t-\tpack\ttrim=1\n"
        "Hop.png\tframe\tWhole.plist\t64x48\tdraw\tdrawing=art-bunny pose=run frame=3 frames=9\n"
        "Hop.png\tframe\tTrim.plist\t64x48\tdraw\tdrawing=art-bunny pose=run frame=3 frames=9\n"
        "Lock.png\tframe\tWhole.plist\t30x50\tdraw\tdrawing=art-icon icon=lock\n"
        "Lock.png\tframe\tTrim.plist\t30x50\tdraw\tdrawing=art-icon icon=lock\n";
    std::string err;
    auto m = dgb::parseManifest(kManifest, &err);
    ASSERT_TRUE(m) << err;
    dgb::GenOptions o;
    o.sourceRoot = DG_SOURCE_DIR;
    o.outDir = owtest::scratchDir("art_trim") + "/bundle";
    auto r = dgb::generateBundle(*m, o);
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();

    OWTestGLContext gl{160, 80};
    ASSERT_TRUE(gl.ok()) << gl.error();
    OWAutoreleasePool pool;
    Restore restore;
    OWFileUtils::setResourceRoot(o.outDir);
    auto* cache = OWSpriteFrameCache::sharedSpriteFrameCache();
    auto shot = [&](const char* sheet) {
        cache->addSpriteFramesWithFile(sheet);
        gl.begin2D(0.2f, 0.5f, 0.3f, 1);
        const char* names[] = {"Hop.png", "Lock.png"};
        for (int i = 0; i < 2; ++i) {
            OWSprite* s = OWSprite::spriteWithSpriteFrameName(names[i]);
            EXPECT_NE(s, nullptr) << names[i];
            if (!s) continue;
            s->setPosition(CGPointMake(45.0f + 70 * i, 40));
            s->visit();
        }
        std::vector<uint32_t> px;
        for (int y = 0; y < gl.height(); ++y)
            for (int x = 0; x < gl.width(); ++x) px.push_back(gl.readPixel(x, y));
        cache->removeSpriteFramesFromFile(sheet);
        return px;
    };
    std::vector<uint32_t> whole = shot("Whole.plist"), trimmed = shot("Trim.plist");
    ASSERT_EQ(whole.size(), trimmed.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) differ += whole[i] != trimmed[i];
    EXPECT_EQ(differ, 0u);
    // And the trimmed frames are smaller on their page.
    OWSpriteFrame* hop = nullptr;
    cache->addSpriteFramesWithFile("Trim.plist");
    hop = cache->spriteFrameByName("Hop.png");
    ASSERT_NE(hop, nullptr);
    EXPECT_LT(hop->rectInPixels().size.width * hop->rectInPixels().size.height, 64.0f * 48.0f);
}

// The two-player race's sheet from the bundle, for tests of its art as the
// screens lay it out.
class BattleSheet : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        OWFileUtils::setResourceRoot(DG_BUNDLE_DIR);
        cache->addSpriteFramesWithFile("BattleOnlineStageRes.plist");
    }
    void TearDown() override { cache->removeSpriteFramesFromFile("BattleOnlineStageRes.plist"); }

    OWTestGLContext gl{64, 64};
    OWAutoreleasePool pool;
    Restore restore;
    OWSpriteFrameCache* cache = OWSpriteFrameCache::sharedSpriteFrameCache();
};

// Art laid out where the screens put it (tablet layout pixels, the frames'
// drawn parts): the winning bunny of the two-player result stands clear of
// the race's title ribbon above it, as the losing one does, on tablets and on
// phones (where the ribbon is scaled 1.2 about its top-left corner, nudged).
TEST_F(BattleSheet, TheResultsBunniesStandClearOfTheTitle) {
    struct Box {
        float x0, y0, x1, y1;
    };
    // The drawn part of a frame whose top-left corner is at `at`, scaled about it.
    auto drawn = [&](const char* name, CGPoint at, float scale) -> Box {
        OWSpriteFrame* f = cache->spriteFrameByName(name);
        EXPECT_NE(f, nullptr) << name;
        if (!f) return {};
        const CGSize whole = f->originalSizeInPixels();
        const CGRect r = f->rectInPixels();
        const CGPoint off = f->offsetInPixels();
        const float cx = whole.width / 2 + off.x, cy = -whole.height / 2 + off.y;
        return {at.x + scale * (cx - r.size.width / 2), at.y + scale * (cy - r.size.height / 2),
                at.x + scale * (cx + r.size.width / 2), at.y + scale * (cy + r.size.height / 2)};
    };
    OWSpriteFrame* title = cache->spriteFrameByName("BattleOnlineTitle.png");
    ASSERT_NE(title, nullptr);
    const CGSize t = title->originalSizeInPixels();
    const Box ribbons[] = {drawn("BattleOnlineTitle.png", CGPointMake(375, 767), 1.0f),
                           drawn("BattleOnlineTitle.png",
                                 CGPointMake(375 + 28 - 0.2f * t.width, 767 + 0.2f * t.height - 4), 1.2f)};
    for (const Box& ribbon : ribbons)
        for (auto [name, at] : {std::pair{"happyBunnyOnBattleOver.png", CGPointMake(423, 726)},
                                std::pair{"unhappyBunnyOnBattleOver.png", CGPointMake(397, 709)}}) {
            const Box bunny = drawn(name, at, 1.0f);
            EXPECT_LE(bunny.y1 + 6, ribbon.y0) << name << ": the ears reach " << bunny.y1 << ", the ribbon " << ribbon.y0;
            // It still stands on the score board (whose top is at 586).
            EXPECT_LT(bunny.y0, 586) << name;
        }
}

// The two-player result's board and tally plates as laid out (tablet layout
// pixels, drawn parts): the board stands centred under its two columns (the
// finds and names of this player at x 390 and of the opponent at 654) and
// reaches past both names' usual width; each tally plate holds its count
// (numbers of "SweetNumber40" whose top is at 218), and the plates stand side
// by side without overlapping.
TEST_F(BattleSheet, TheResultsBoardAndPlatesHoldWhatIsLaidOnThem) {
    // The drawn part of a frame whose top-left corner is at `at`, at most
    // `width` wide (the screen narrows a wider plate), as x0, y0, x1, y1.
    auto drawn = [&](const char* name, CGPoint at, float width = 1e9f) -> std::array<float, 4> {
        OWSpriteFrame* f = cache->spriteFrameByName(name);
        EXPECT_NE(f, nullptr) << name;
        if (!f) return {};
        const CGSize whole = f->originalSizeInPixels();
        const float sx = std::min(1.0f, width / whole.width);
        const CGRect r = f->rectInPixels();
        const CGPoint off = f->offsetInPixels();
        const float cx = whole.width / 2 + off.x, cy = -whole.height / 2 + off.y;
        return {at.x + sx * (cx - r.size.width / 2), at.y + cy - r.size.height / 2, at.x + sx * (cx + r.size.width / 2),
                at.y + cy + r.size.height / 2};
    };
    const auto board = drawn("scoreBackgroundOnBattleOver.png", CGPointMake(240, 586));
    EXPECT_NEAR((board[0] + board[2]) / 2, (390 + 654) / 2.0f, 12) << "the board's middle";
    // A name of about 16 letters at the names' size is some 180 pixels wide.
    EXPECT_LE(board[0], 390 - 90);
    EXPECT_GE(board[2], 654 + 90);
    // The counts' line: top at 218, as tall as the font's line.
    std::ifstream fnt(std::string(DG_BUNDLE_DIR) + "/SweetNumber40Red.fnt");
    std::string line;
    float lineHeight = 0;
    while (std::getline(fnt, line))
        if (auto at = line.find("lineHeight="); at != std::string::npos) lineHeight = std::stof(line.substr(at + 11));
    ASSERT_GT(lineHeight, 30);
    const auto win = drawn("countWinBgOnBattleOver.png", CGPointMake(363, 261), 148);
    const auto lose = drawn("countLoseBgOnBattleOver.png", CGPointMake(511, 261), 148);
    for (const auto& plate : {win, lose}) {
        EXPECT_GE(plate[3], 218) << "the count's top";
        EXPECT_LE(plate[1], 218 - lineHeight) << "the count's foot";
    }
    EXPECT_LE(win[2], lose[0] + 0.5f);
}

// A dialog's words stay clear of the button the screen lays over its lower
// part: inside the button's box (frame pixels, y up from the frame's bottom,
// as the menus place it) the dialog art has no dark lettering.
TEST(Art, DialogWordsStayClearOfTheirButtons) {
    OWTestGLContext gl{64, 64};
    ASSERT_TRUE(gl.ok()) << gl.error();
    OWAutoreleasePool pool;
    Restore restore;
    OWFileUtils::setResourceRoot(DG_BUNDLE_DIR);
    OWSpriteFrameCache* cache = OWSpriteFrameCache::sharedSpriteFrameCache();
    struct Case {
        const char* sheet;
        const char* page;
        const char* frame;
        CGRect button;  // the button's box on the dialog, at the largest scale a device gives it
    };
    const Case cases[] = {
        // About: the close button (56 points, 1.2 on phones) centred at (320, 105).
        {"AboutRes.plist", "AboutRes.png", "AboutDialog.png", CGRectMake(320 - 34, 105 - 34, 68, 68)},
        // The Time Spot locked dialog: its OK button (140 x 60) centred a fifth of the height up.
        {"TimeChallengeLockedRes.plist", "TimeChallengeLockedRes.png", "TimeChallengeLocked.png",
         CGRectMake(210 - 70, 56 - 30, 140, 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        cache->addSpriteFramesWithFile(c.sheet);
        OWSpriteFrame* f = cache->spriteFrameByName(c.frame);
        ASSERT_NE(f, nullptr);
        OWRef<OWImage> page(OWImage::imageWithContentsOfFile((fs::path(DG_BUNDLE_DIR) / c.page).string()));
        ASSERT_TRUE(page);
        const CGSize whole = f->originalSizeInPixels();
        const CGRect r = f->rectInPixels();
        const CGPoint off = f->offsetInPixels();
        ASSERT_FALSE(f->rotated());
        // Frame pixel (x, y up) to page pixel: the trimmed part is centred at the offset.
        const float left = whole.width / 2 + off.x - r.size.width / 2, bottom = whole.height / 2 + off.y - r.size.height / 2;
        std::size_t dark = 0, seen = 0;
        for (int y = static_cast<int>(c.button.origin.y); y < static_cast<int>(c.button.origin.y + c.button.size.height); ++y)
            for (int x = static_cast<int>(c.button.origin.x); x < static_cast<int>(c.button.origin.x + c.button.size.width); ++x) {
                const int px = static_cast<int>(r.origin.x + x - left);
                const int py = static_cast<int>(r.origin.y + r.size.height - 1 - (y - bottom));
                if (px < r.origin.x || px >= r.origin.x + r.size.width || py < r.origin.y || py >= r.origin.y + r.size.height)
                    continue;
                const uint8_t* p = page->pixels() + static_cast<std::size_t>(py) * page->bytesPerRow() + px * 4;
                ++seen;
                dark += p[3] > 200 && p[0] + p[1] + p[2] < 3 * 110;
            }
        EXPECT_GT(seen, 0u);
        EXPECT_EQ(dark, 0u) << "lettering under the button";
        cache->removeSpriteFramesFromFile(c.sheet);
    }
}

// The second land's "collect stars" tip stands at the screen's middle, over
// whichever locked level was tapped: it is a bubble without a tail, so it
// points at no level.
TEST(Art, TheCollectStarsTipPointsAtNoLevel) {
    OWRef<OWImage> tip(OWImage::imageWithContentsOfFile((fs::path(DG_BUNDLE_DIR) / "TipCollectStarToUnlock.png").string()));
    ASSERT_TRUE(tip);
    const std::size_t h = tip->height();
    EXPECT_EQ(inkIn(tip.get(), CGRectMake(0, std::ceil(h * 0.86), tip->width(), h - std::ceil(h * 0.86))), 0u);
    EXPECT_GT(inkIn(tip.get(), CGRectMake(0, 0, tip->width(), h * 0.8)), 0u);
}

// The font size, in points, of an art-title entry's lettering: it fills the
// whole frame, or the face of its ribbon.
double titleLetteringSize(const dgb::Entry& e) {
    const bool ribbon = !e.arg("ribbon").empty();
    // (A clear band over the title; letters squeezed across keep the height
    // of a box that much wider.)
    const double height = e.height - e.num("padtop", 0), narrow = e.num("narrow", 1);
    return dgb::art::letteringSize(e.arg("text"), e.width * (ribbon ? 0.72 : 1.0) / narrow, height * (ribbon ? 0.56 : 1.0));
}

// The words on the menus' buttons read on the small phone (480 x 320): at
// the smallest scale a screen shows each button there, its label's letters
// are at least about 10 pixels tall.
TEST(Art, MenuButtonWordsReadOnTheSmallPhone) {
    struct Case {
        const char* name;
        const char* sheet;
        float scale;  // screen pixels per point on the small phone
    };
    const Case cases[] = {
        // The main menu's layer is drawn at half size; the land board's buttons at 0.95 of that.
        {"PlayMenu.png", "MenuAndBirdEx.plist", 0.5f},
        {"MultiPlayerMenu.png", "MenuAndBirdEx.plist", 0.5f},
        {"ScoreMenu.png", "MenuAndBirdEx.plist", 0.5f},
        {"StoreMenu.png", "MenuAndBirdEx.plist", 0.5f},
        {"GreenForest.png", "MenuAndBirdEx.plist", 0.475f},
        {"FantasyValley.png", "MenuAndBirdEx.plist", 0.475f},
        {"Leaderboards.png", "ScoreDialogRes.plist", 0.5f},
        {"Archievements.png", "ScoreDialogRes.plist", 0.5f},
        // The first land at half size, its locked dialog's button 1.2 of that.
        {"EndlessRoadLockOn.png", "LevelSelectionLandRes_iPhone.plist", 0.5f},
        {"EndlessRoadUnlockOn.png", "LevelSelectionLandRes_iPhone.plist", 0.5f},
        {"TimeChallengeLockedOk.png", "TimeChallengeLockedRes.plist", 0.6f},
        // The Endless menu: the layout at 0.93 of half size.
        {"EndlessSpot.png", "EndlessResStage.plist", 0.465f},
        // The pause menu's Continue, on the stage's layer at 0.41665.
        {"Continue.png", "StageFrameRes.plist", 0.41665f},
        // The race's top bar on that layer: "Misses" at 1.4 of it, the race's title at 1.2;
        // the items' title under the pictures at the layer's size.
        {"MissesTitle.png", "StageFrameRes.plist", 0.41665f * 1.4f},
        {"BattleOnlineTitle.png", "BattleOnlineStageRes.plist", 0.41665f * 1.2f},
        {"DisruptTitle.png", "BattleOnlineStageRes.plist", 0.41665f},
    };
    for (const Case& c : cases) {
        const dgb::Entry* e = nullptr;
        for (const dgb::Entry& entry : manifest().entries)
            if (entry.name == c.name && entry.sheet == c.sheet) e = &entry;
        ASSERT_NE(e, nullptr) << c.name;
        const double size = (e->arg("drawing") == "art-title" ? titleLetteringSize(*e) : dgb::buttonLabelSize(*e)) * c.scale;
        // The font size on screen; its capitals are about four fifths of it.
        EXPECT_GE(size, 10.0) << c.name << " reads at " << size << " pixels";
    }
}

// The height of a capital (and of a digit) of the lettering's font, as a
// share of its size.
double capitalShare() {
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    cairo_select_font_face(cr, "Comfortaa", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 100);
    cairo_text_extents_t te;
    cairo_text_extents(cr, "H", &te);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    return te.height / 100;
}

// The words of the tutorial's pages, of the help pages and of the mini-game
// tips read on the small phone (480 x 320): their capitals are at least 10 pixels tall where the
// stage shows them (its layer at 0.41665; the tutorial's buttons at 1.2 of
// that, a help page and its back button too).
TEST(Art, TutorialAndHelpWordsReadOnTheSmallPhone) {
    constexpr float kLayer = 0.41665f;
    const double caps = capitalShare();
    ASSERT_GT(caps, 0.5);
    auto find = [](const std::string& name, const std::string& sheet) -> const dgb::Entry* {
        for (const dgb::Entry& e : manifest().entries)
            if (e.name == name && e.sheet == sheet) return &e;
        return nullptr;
    };
    struct Case {
        std::string name, sheet;
        float scale;
    };
    std::vector<Case> cases;
    for (int p = 1; p <= 3; ++p) {
        cases.push_back({"TutorialPage" + std::to_string(p) + ".png", "TutorialRes_iPhone.plist", kLayer});
        cases.push_back({"TutorialTitle-" + std::to_string(p) + ".png", "TutorialRes_iPhone.plist", kLayer});
    }
    for (const char* button : {"Tutorial-Back.png", "Tutorial-Next.png", "Tutorial-Play.png"})
        cases.push_back({button, "TutorialRes_iPhone.plist", kLayer * 1.2f});
    cases.push_back({"HelpBack.png", "StageFrameRes.plist", kLayer * 1.2f});
    // The mini-game tips, on the banner that comes down over the top bar.
    for (const dgb::Entry& e : manifest().entries)
        if (e.arg("drawing") == "art-trick-tip") cases.push_back({e.name, e.sheet, kLayer});
    int pages = 0;
    for (const dgb::Entry& e : manifest().entries)
        if (e.arg("drawing") == "art-page" && e.name.rfind("Help", 0) == 0) {
            cases.push_back({e.name, e.sheet, kLayer * 1.2f});
            ++pages;
            // Laid out in the stage's pixels: the double-density phone's file keeps them.
            EXPECT_EQ(e.num("hdscale", 2), 1) << e.name;
        }
    EXPECT_EQ(pages, 8);
    for (const Case& c : cases) {
        const dgb::Entry* e = find(c.name, c.sheet);
        ASSERT_NE(e, nullptr) << c.name;
        const std::string drawing = e->arg("drawing");
        std::vector<std::pair<std::string, double>> sizes;
        if (drawing == "art-tip") sizes.push_back({"words", dgb::tipTextSize(*e)});
        else if (drawing == "art-trick-tip") sizes.push_back({"words", dgb::trickTipTextSize(*e)});
        else if (drawing == "art-title") sizes.push_back({"title", titleLetteringSize(*e)});
        else if (drawing == "art-button") sizes.push_back({"label", dgb::buttonLabelSize(*e)});
        else if (drawing == "art-page") {
            sizes.push_back({"words", dgb::pageNoteSize(*e)});
            sizes.push_back({"name", dgb::art::letteringSize(e->arg("text"), e->width * 0.76, e->height * 0.14)});
        }
        ASSERT_FALSE(sizes.empty()) << c.name << " is drawn by " << drawing;
        for (const auto& [what, size] : sizes) {
            const double capital = size * caps * c.scale;
            EXPECT_GE(capital, 10.0) << c.name << "'s " << what << ": capitals " << capital << " pixels tall";
        }
    }
}

// Each tutorial page shows two pictures that differ in one place only, the
// one its rings and hint point at: a second difference would be one the
// player is never shown. The pictures are compared without the page's marks,
// the right one laid over the left at the shift that matches them best (the
// two stand evenly about the page's middle: a shift of dx lays the band
// [w/2 - dx, w/2) over the right picture's band).
TEST(Art, TheTutorialsTwoPicturesDifferInOnePlaceOnly) {
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE("page " + std::to_string(step));
        dgb::Entry e;
        e.name = "Tutorial-" + std::to_string(step) + ".png";
        e.kind = "image";
        e.maker = "draw";
        e.width = 1024;
        e.height = 530;
        e.args = {{"drawing", "art-tutorial"}, {"step", std::to_string(step)}, {"bare", "1"}};
        ASSERT_NE(dgb::findMaker(e), nullptr);  // and the drawings are known
        std::string error;
        cairo_surface_t* s = dgb::drawEntry(e, 1, &error);
        ASSERT_NE(s, nullptr) << error;
        cairo_surface_flush(s);
        const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* px = cairo_image_surface_get_data(s);
        auto at = [&](int x, int y) { return reinterpret_cast<const uint32_t*>(px + static_cast<size_t>(y) * stride)[x]; };
        auto differs = [&](int x, int y, int dx) {
            const uint32_t a = at(x, y), b = at(x + dx, y);
            int d = 0;
            for (int k = 0; k < 32; k += 8) d = std::max(d, std::abs(static_cast<int>((a >> k) & 255) - static_cast<int>((b >> k) & 255)));
            return d > 40;
        };
        // The shift that lays the right picture over the left one.
        int best = 0;
        size_t fewest = SIZE_MAX;
        for (int dx = w / 4; dx <= w / 2; ++dx) {
            size_t n = 0;
            for (int y = 0; y < h; y += 4)
                for (int x = w / 2 - dx; x < w / 2; x += 4) n += differs(x, y, dx);
            if (n < fewest) fewest = n, best = dx;
        }
        // Where the pictures differ: one small place (the flower).
        int x0 = w, y0 = h, x1 = -1, y1 = -1;
        for (int y = 0; y < h; ++y)
            for (int x = w / 2 - best; x < w / 2; ++x)
                if (differs(x, y, best)) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        cairo_surface_destroy(s);
        ASSERT_GE(x1, 0) << "the pictures are the same";
        EXPECT_LE(x1 - x0, w * 0.06) << "differences from x " << x0 << " to " << x1;
        EXPECT_LE(y1 - y0, h * 0.12) << "differences from y " << y0 << " to " << y1;
    }
}
namespace {

// The height, in pixels, of the first white letter or sign drawn on a
// picture: the leftmost run of columns holding white ink (a rim or a gap
// ends it), measured from its top row of white to its bottom one.
int firstWhiteGlyphHeight(cairo_surface_t* s) {
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    auto white = [&](int x, int y) {
        uint32_t px;
        std::memcpy(&px, data + static_cast<std::size_t>(y) * stride + x * 4, 4);
        const uint32_t a = px >> 24, r = (px >> 16) & 255, g = (px >> 8) & 255, b = px & 255;  // premultiplied
        return a > 250 && r > 240 && g > 240 && b > 240;
    };
    int top = h, bottom = -1;
    bool started = false;
    for (int x = 0; x < w; ++x) {
        bool any = false;
        for (int y = 0; y < h; ++y)
            if (white(x, y)) {
                any = true;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        if (any) started = true;
        else if (started) break;
    }
    return bottom < 0 ? 0 : bottom - top + 1;
}

}  // namespace

// The letters on buttons a player reads on the small phone (480 x 320): the
// picture drawn at the size that screen shows it, its first letter's white
// fill (the rim left out) is at least 10 pixels high. Measured on the drawn
// pixels: a word squeezed to fit its box, or a letter drawn small on its
// icon, shows here as it shows on the screen.
TEST(Art, ButtonLettersReadOnTheSmallPhone) {
    struct Case {
        const char* name;
        const char* sheet;
        float scale;  // screen pixels per point on the small phone
    };
    const Case cases[] = {
        // The hub's top bar is drawn at full size on the phone.
        {"MoreMirthcoveGames", "AppHubTextRes.plist", 1.0f},
        // The main menu's link board, on the menu's layer at half size.
        {"facebook-menu.png", "MenuAndBirdEx.plist", 0.5f},
        {"weibo-menu.png", "MenuAndBirdEx.plist", 0.5f},
        // The shop's offers, on the menu's layer at half size.
        {"freeBubble2", "Shop_Res.plist", 0.5f},
    };
    for (const Case& c : cases) {
        const dgb::Entry* e = nullptr;
        for (const dgb::Entry& entry : manifest().entries)
            if (entry.name == c.name && entry.sheet == c.sheet) e = &entry;
        ASSERT_NE(e, nullptr) << c.name;
        std::string error;
        // Drawn eight times larger, so the letter's shape is whole, and measured back at the screen's size.
        cairo_surface_t* s = dgb::drawEntry(*e, c.scale * 8, &error);
        ASSERT_NE(s, nullptr) << c.name << ": " << error;
        const double height = firstWhiteGlyphHeight(s) / 8.0;
        EXPECT_GE(height, 10) << c.name << ": its first letter is " << height << " pixels high";
        cairo_surface_destroy(s);
    }
}

// What a picture's words measure is what was drawn: a tip's two lines are
// noted with the height of their capitals, larger on a larger picture.
TEST(Art, LetteringOfAPictureIsNotedWithItsCapitalsHeight) {
    dgb::Entry tip;
    tip.name = "Tip.png";
    tip.kind = "frame";
    tip.maker = "draw";
    tip.width = 400;
    tip.height = 110;
    tip.args = {{"drawing", "art-tip"}, {"text", "Find_them_all|before_the_bomb_goes_off!"}};
    const std::vector<dgb::LetteringOnPicture> small = dgb::letteringOf(tip);
    ASSERT_EQ(small.size(), 1u);
    EXPECT_EQ(small[0].text, "Find_them_all|before_the_bomb_goes_off!");
    tip.width *= 2;
    tip.height *= 2;
    const std::vector<dgb::LetteringOnPicture> large = dgb::letteringOf(tip);
    ASSERT_EQ(large.size(), 1u);
    EXPECT_NEAR(large[0].capHeight, 2 * small[0].capHeight, 0.5);
    // Two lines in 62 % of 110 points: capitals of a few points under 20.
    EXPECT_GT(small[0].capHeight, 10);
    EXPECT_LT(small[0].capHeight, 25);
}

// A result board notes the ribbons its captions stand on, where it draws
// them: each whole on the board, apart from the other, of its caption's
// colour (red for the run, green for the best) beside the words.
TEST(Art, AResultBoardNotesItsCaptionsRibbons) {
    const dgb::Entry* e = manifest().find("TimeSpotScoreBg.png");
    ASSERT_NE(e, nullptr);
    const std::vector<dgb::CaptionBand> bands = dgb::captionBandsOf(*e);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[0].text, "Pictures");
    EXPECT_EQ(bands[1].text, "Best");
    EXPECT_LE(bands[0].x + bands[0].w, bands[1].x);
    std::string error;
    cairo_surface_t* s = dgb::drawEntry(*e, 1, &error);
    ASSERT_NE(s, nullptr) << error;
    cairo_surface_flush(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* px = cairo_image_surface_get_data(s);
    for (size_t i = 0; i < bands.size(); ++i) {
        const dgb::CaptionBand& b = bands[i];
        SCOPED_TRACE(b.text);
        EXPECT_GE(b.x, 0);
        EXPECT_GE(b.y, 0);
        EXPECT_LE(b.x + b.w, e->width);
        EXPECT_LE(b.y + b.h, e->height);
        // Inside the ribbon's left end, before its words: the ribbon's colour.
        const uint32_t c = reinterpret_cast<const uint32_t*>(
            px + static_cast<size_t>(b.y + b.h / 2) * stride)[static_cast<int>(b.x + b.h * 0.3)];
        const int red = (c >> 16) & 255, green = (c >> 8) & 255;
        if (i == 0) {
            EXPECT_GT(red, green + 60) << std::hex << c;
        } else {
            EXPECT_GT(green, red + 40) << std::hex << c;
        }
    }
    cairo_surface_destroy(s);
}

// A record's seal lays its rosette's centre half the frame's width below its
// top, in the middle across (the stage anchors it there, under the stamp),
// the rosette whole inside the frame; the result boards draw no seal: a
// board reads as finished without one.
TEST(Art, ARecordsSealIsCentredWhereTheStageHangsItAndTheBoardsHaveNone) {
    for (const char* name : {"TimeSpotSeal.png", "EndlessSpotSeal.png"}) {
        SCOPED_TRACE(name);
        const dgb::Entry* e = manifest().find(name);
        ASSERT_NE(e, nullptr);
        const std::vector<dgb::ArtSeal> seals = dgb::sealsOf(*e);
        ASSERT_EQ(seals.size(), 1u);
        EXPECT_NEAR(seals[0].cx, e->width / 2.0, 0.5);
        EXPECT_NEAR(seals[0].cy, e->width / 2.0, 0.5);
        EXPECT_LE(seals[0].r, e->width / 2.0);
        EXPECT_GE(seals[0].r, e->width * 0.45);
    }
    for (const char* name : {"TimeSpotScoreBg.png", "EndlessSpotScoreBg.png", "ZenSpotDisplayTimeBg.png",
                             "BossSpotDisplayTimeBg.png"}) {
        const dgb::Entry* e = manifest().find(name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_TRUE(dgb::sealsOf(*e).empty()) << name;
    }
}

// The side modes' drawn words on the small phone (480 x 320), at the scale a
// screen shows them there: the Zen and Boss menus' tips (the menus' layer at
// half size, the Boss tip 1.2 of that), the two-player menu's tips (half
// size) and the Boss stone's "secs" (half size): their letters' font is at
// least 13 pixels, so their capitals reach about 10; the result boards'
// captions, measured as drawn, have white capitals of 10 pixels or more.
TEST(Art, SideModeWordsReadOnTheSmallPhone) {
    struct Case {
        const char* name;
        const char* sheet;
        float scale;
    };
    const Case cases[] = {
        {"ZenSpotTip.png", "zenSpotBaseRes.plist", 0.5f},
        {"BossSpotTip.png", "BossSpotBase.plist", 0.6f},
        {"TimeBombTip.png", "MultiplayerBackground_iPhone.plist", 0.5f},
        {"BattleOnlineTip.png", "MultiplayerBackground_iPhone.plist", 0.5f},
        {"bossSpotSecTitle.png", "BossSpotBase.plist", 0.5f},
        {"TimeSpotScoreBg.png", "TimeSpotRes.plist", 0.41665f * 1.2f},
        {"EndlessSpotScoreBg.png", "EndlessSpotRes.plist", 0.41665f * 1.2f},
        // The Zen and Boss boards on the stage's layer, unscaled.
        {"ZenSpotDisplayTimeBg.png", "ZenSpotOverRes.plist", 0.41665f},
        {"BossSpotDisplayTimeBg.png", "BossSpotOverRes.plist", 0.41665f},
    };
    for (const Case& c : cases) {
        const dgb::Entry* e = nullptr;
        for (const dgb::Entry& entry : manifest().entries)
            if (entry.name == c.name && entry.sheet == c.sheet) e = &entry;
        ASSERT_NE(e, nullptr) << c.name;
        const std::string drawing = e->arg("drawing");
        double size = 0;
        if (drawing == "art-tip") {
            // The bubble's words fill its upper middle (see the tip's drawing).
            size = dgb::art::letteringSize(e->arg("text"), e->width * 0.84, e->height * 0.62);
        } else if (drawing == "art-word") {
            size = e->num("size", 0);
        } else if (drawing == "art-side-board") {
            // A result board's captions on their ribbons, drawn at the
            // phone's size: the white of their capitals (inside the letters'
            // dark rim) 10 pixels high or more.
            const std::vector<dgb::CaptionBand> bands = dgb::captionBandsOf(*e);
            ASSERT_EQ(bands.size(), 2u) << c.name;
            std::string error;
            cairo_surface_t* s = dgb::drawEntry(*e, c.scale, &error);
            ASSERT_NE(s, nullptr) << error;
            cairo_surface_flush(s);
            const int stride = cairo_image_surface_get_stride(s);
            const unsigned char* px = cairo_image_surface_get_data(s);
            const int sw = cairo_image_surface_get_width(s), sh = cairo_image_surface_get_height(s);
            for (const dgb::CaptionBand& b : bands) {
                int first = -1, last = -1;
                const int x0 = static_cast<int>(b.x * c.scale), x1 = std::min(sw, static_cast<int>((b.x + b.w) * c.scale));
                const int y0 = static_cast<int>(b.y * c.scale), y1 = std::min(sh, static_cast<int>((b.y + b.h) * c.scale));
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x) {
                        const uint32_t v = reinterpret_cast<const uint32_t*>(px + static_cast<size_t>(y) * stride)[x];
                        if (((v >> 16) & 255) >= 240 && ((v >> 8) & 255) >= 240 && (v & 255) >= 240) {
                            if (first < 0) first = y;
                            last = y;
                            break;
                        }
                    }
                const double white = first < 0 ? 0 : last - first + 1;
                EXPECT_GE(white, 10.0) << c.name << ": \"" << b.text << "\" reads at " << white << " pixels";
            }
            cairo_surface_destroy(s);
            continue;
        }
        EXPECT_GE(size * c.scale, 13.0) << c.name << " reads at " << size * c.scale << " pixels";
    }
}

namespace {

const dgb::Entry* entryOn(const std::string& name, const std::string& sheet) {
    for (const dgb::Entry& e : manifest().entries)
        if (e.name == name && e.sheet == sheet) return &e;
    return nullptr;
}

}  // namespace

// The buttons a panel shows side by side, drawn at one scale, carry their
// words at one size: the capitals of their labels as drawn, within a
// twentieth of a point (the pause menu's three, the pass and fail panels'
// rows, the score dialog's two, the tutorial's on either sheet).
TEST(Art, TheButtonsOfOnePanelCarryOneWordSize) {
    struct Panel {
        const char* what;
        const char* sheet;
        std::vector<std::string> buttons;
    };
    const Panel panels[] = {
        {"the pause menu and the boss intro", "StageFrameRes.plist", {"Continue.png", "Back.png", "Help.png"}},
        {"the pass panel", "StageFrameRes.plist", {"Next.png", "Back.png", "Replay.png"}},
        {"the fail panel", "StageFrameRes.plist", {"Back.png", "Play.png", "Replay.png"}},
        {"the score dialog", "ScoreDialogRes.plist", {"Leaderboards.png", "Archievements.png"}},
        {"the tutorial", "TutorialRes.plist", {"Tutorial-Back.png", "Tutorial-Next.png", "Tutorial-Play.png"}},
        {"the phone's tutorial", "TutorialRes_iPhone.plist", {"Tutorial-Back.png", "Tutorial-Next.png", "Tutorial-Play.png"}},
    };
    for (const Panel& p : panels) {
        SCOPED_TRACE(p.what);
        std::vector<std::pair<std::string, double>> caps;
        for (const std::string& b : p.buttons) {
            const dgb::Entry* e = entryOn(b, p.sheet);
            ASSERT_NE(e, nullptr) << b;
            // The label's lettering (a sign drawn as a letter is another).
            std::string label = e->arg("label");
            std::replace(label.begin(), label.end(), '_', ' ');
            double cap = 0;
            for (const dgb::LetteringOnPicture& w : dgb::letteringOf(*e))
                if (w.text == label) cap = w.capHeight;
            ASSERT_GT(cap, 0) << b << " has no label \"" << label << "\"";
            caps.push_back({b, cap});
        }
        for (const auto& [b, cap] : caps)
            EXPECT_NEAR(cap, caps.front().second, 0.05) << b << "'s capitals " << cap << " points beside " << caps.front().first << "'s "
                                                        << caps.front().second;
    }
}

// Content keeps air to its frame in the panels' art: what each picture
// draws in or beside a frame it draws (words by their ink, signs, the
// tutorial's cross, watch and "-5" beside its right picture) stands at least
// 3 pixels from the frame's edge, measured at the size the small phone
// (480 x 320) shows the picture, or the tablet for its own sheets.
TEST(Art, ContentKeepsAirToItsFrameInThePanelsArt) {
    struct Case {
        std::string name, sheet;
        float scale;  // screen pixels per point
    };
    constexpr float kStage = 0.41665f;  // the stage's layer on the small phone
    std::vector<Case> cases = {{"ScoreDialogBg.png", "ScoreDialogRes.plist", 0.5f}, {"Paused.png", "StageFrameRes.plist", kStage}};
    for (int p = 1; p <= 3; ++p) {
        for (const char* page : {"TutorialPage", "Tutorial-"}) {
            cases.push_back({page + std::to_string(p) + ".png", "TutorialRes.plist", 1.0f});
            cases.push_back({page + std::to_string(p) + ".png", "TutorialRes_iPhone.plist", kStage});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " of " + c.sheet);
        const dgb::Entry* e = entryOn(c.name, c.sheet);
        ASSERT_NE(e, nullptr);
        const std::vector<dgb::ArtFrame> frames = dgb::framesOf(*e);
        ASSERT_FALSE(frames.empty()) << "no frame noted";
        std::size_t pieces = 0;
        for (const dgb::ArtFrame& f : frames)
            for (const dgb::ArtPiece& p : f.pieces) {
                ++pieces;
                const CGRect frame = CGRectMake(f.x * c.scale, f.y * c.scale, f.w * c.scale, f.h * c.scale);
                const CGRect piece = CGRectMake(p.x * c.scale, p.y * c.scale, p.w * c.scale, p.h * c.scale);
                owtest::expectAirToFrame(frame, f.radius * c.scale, piece, 3, "\"" + p.what + "\" by " + f.what);
            }
        EXPECT_GT(pieces, 0u) << "nothing noted in the frames";
    }
}
