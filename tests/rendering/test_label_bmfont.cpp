// Bitmap-font labels: the ".fnt" parser and what it refuses, the
// configuration cache and its purges, the layout (kerning, line feeds, offsets,
// sprite reuse), colour and opacity, and a label made with our font maker
// drawn and read back.
#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <string>
#include <vector>

#include "OWActionInterval.h"
#include "OWActionManager.h"
#include "OWBMFontMaker.h"
#include "OWDirector.h"
#include "OWFileUtils.h"
#include "OWLabelBMFont.h"
#include "OWSprite.h"
#include "OWTexture2D.h"
#include "OWTextureAtlas.h"
#include "OWTextureCache.h"
#include "ow_test_gl.h"
#include "ow_test_images.h"

namespace {

// Matches the lineHeight of kFont, so the expected label heights below are whole multiples of it.
constexpr int kLine = 16;

// A hand-made font: glyphs are solid blocks on a 64 x 64 page.
const char* kFont =
    "info face=\"Blocks\" size=16\n"
    "common lineHeight=16 base=12 scaleW=64 scaleH=64 pages=1\n"
    "page id=0 file=\"blocks.png\"\n"
    "chars count=7\n"
    "char id=97 x=0 y=0 width=8 height=10 xoffset=1 yoffset=2 xadvance=10 page=0 chnl=0\n"
    "char id=98 x=8 y=0 width=6 height=12 xoffset=0 yoffset=4 xadvance=7 page=0 chnl=0\n"
    "char id=99 x=16 y=0 width=8 height=8 xoffset=1 yoffset=6 xadvance=9 page=0 chnl=0\n"
    "char id=100 x=24 y=0 width=8 height=8 xoffset=1 yoffset=6 xadvance=9 page=0 chnl=0\n"
    "char id=65 x=0 y=16 width=10 height=12 xoffset=0 yoffset=2 xadvance=10 page=0 chnl=0\n"
    "char id=66 x=16 y=16 width=10 height=12 xoffset=0 yoffset=2 xadvance=11 page=0 chnl=0\n"
    "char id=89 x=32 y=16 width=8 height=6 xoffset=0 yoffset=20 xadvance=8 page=0 chnl=0\n"
    "kernings count=1\n"
    "kerning first=65 second=66 amount=-2\n";

// Each test gets a 128 x 64 GL context, an autorelease pool and a scratch folder that holds a
// white 64 x 64 page and the font that names it.
struct BMFontTest : ::testing::Test {
    OWTestGLContext gl{128, 64};
    OWAutoreleasePool pool;
    std::string dir;

    // The page is written before the font because a font whose page file is missing is refused
    // (see the "missing-page" case).
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        owContentScaleFactor = 1.f;
        dir = owtest::scratchDir("label_bmfont");
        ASSERT_TRUE(owtest::writeSolidPNG(dir + "/blocks.png", 64, 64, 255, 255, 255));
        write("blocks.fnt", kFont);
    }
    // Both caches are purged so that no configuration or texture from this test reaches the next
    // one. The scale is reset because one test sets it to 2.
    void TearDown() override {
        OWLabelBMFont::purgeCachedData();
        OWTextureCache::purgeSharedTextureCache();
        owContentScaleFactor = 1.f;
    }
    // Names are relative to the scratch folder. The text is written byte for byte, so CR, NUL and
    // non-ASCII bytes reach the parser unchanged.
    void write(const std::string& name, const std::string& text) {
        ASSERT_TRUE(owtest::writeBytes(dir + "/" + name, std::vector<uint8_t>(text.begin(), text.end())));
    }
    // A null label is only reported here, not fatal, so each caller checks the result itself.
    OWLabelBMFont* label(const std::string& text, const std::string& fnt = "blocks.fnt") {
        OWLabelBMFont* l = OWLabelBMFont::labelWithString(text, dir + "/" + fnt);
        EXPECT_NE(l, nullptr);
        return l;
    }
    // A sprite's tag is the index of its character in the string. A line feed's index has no child
    // (see LineFeedsMakeLinesAndGetNoSprite), so the result is null there.
    static OWSprite* at(OWLabelBMFont* l, int tag) { return dynamic_cast<OWSprite*>(l->getChildByTag(tag)); }
    // Sprites that are no longer needed stay as hidden children, so counting children does not
    // tell how many characters show; this counts the visible ones.
    static int visibleCount(OWLabelBMFont* l) {
        int n = 0;
        for (OWNode* c : owEach<OWNode>(l->children())) n += c->visible();
        return n;
    }
};

TEST_F(BMFontTest, ParsesGlyphsPageAndKerning) {
    OWBMFontConfiguration* c = owFontConfigurationForFile(dir + "/blocks.fnt");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->error(), "");
    EXPECT_EQ(c->commonHeight(), 16u);
    // The page name in the file is resolved against the font's own folder.
    EXPECT_EQ(c->atlasName(), dir + "/blocks.png");
    const BMFontDef& b = c->glyph('b');
    EXPECT_EQ(b.charID, 98u);
    EXPECT_EQ(b.rect, CGRectMake(8, 0, 6, 12));
    EXPECT_EQ(b.xOffset, 0);
    EXPECT_EQ(b.yOffset, 4);
    EXPECT_EQ(b.xAdvance, 7);
    // A character the file does not define reads back as an empty rectangle rather than failing.
    EXPECT_EQ(c->glyph('z').rect, CGRectZero);
    EXPECT_EQ(c->kerningAmount('A', 'B'), -2);
    // Kerning is looked up by ordered pair: only A followed by B is narrowed.
    EXPECT_EQ(c->kerningAmount('B', 'A'), 0);
    EXPECT_EQ(c->kerningCount(), 1u);
    EXPECT_NE(c->description().find("| Kernings:1 | Image = " + dir + "/blocks.png>"), std::string::npos);
}

// Each case is a whole file; refused ones leave an empty configuration and say
// so on stderr, naming the file.
TEST_F(BMFontTest, MalformedFilesAreRefusedNamingTheFile) {
    // Shared pieces for the cases. common carries no scaleW or scaleH, so accepted files here rely
    // on the page image for its size.
    const std::string page = "page id=0 file=\"blocks.png\"\n";
    const std::string common = "common lineHeight=16 base=12\n";
    // The outside images really exist, one above the folder and one beside it. A path that leaves
    // the folder is therefore refused for where it points, not because the file is missing.
    const std::string outside = dir + "_outside.png";
    ASSERT_TRUE(owtest::writeSolidPNG(dir + "/../outside.png", 8, 8, 255, 255, 255));
    ASSERT_TRUE(owtest::writeSolidPNG(outside, 8, 8, 255, 255, 255));
    std::filesystem::create_directories(dir + "/sub");
    ASSERT_TRUE(owtest::writeSolidPNG(dir + "/sub/inner.png", 8, 8, 255, 255, 255));
    struct Case {
        const char* name;
        std::string text;
        bool refused;
        uint32_t glyph;  // a glyph the file keeps when not refused
    };
    // Every accepted case defines its glyph as x=1 y=2 width=3 height=4 with xadvance 7, which the
    // else branch checks.
    const Case cases[] = {
        {"good-crlf", common + "page id=0 file=\"blocks.png\"\r\nchar id=65 x=1 y=2 width=3 height=4 xoffset=5 yoffset=6 xadvance=7\r\n", false, 65},
        {"no-page", common + "char id=65 x=1 y=2 width=3 height=4 xoffset=5 yoffset=6 xadvance=7\n", true, 0},
        {"missing-page", common + "page id=0 file=\"nothere.png\"\n", true, 0},
        {"unquoted-page", common + "page id=0 file=blocks.png\n", true, 0},
        {"few-fields", common + page + "char id=65 x=1 y=2 width=3\n", true, 0},
        {"id-without-blank", common + page + "char id=65x=1 y=2 width=3 height=4 xoffset=5 yoffset=6 xadvance=7\n", true, 0},
        {"not-a-number", common + page + "char id=65 x=one y=2 width=3 height=4 xoffset=5 yoffset=6 xadvance=7\n", true, 0},
        {"negative-width", common + page + "char id=65 x=1 y=2 width=-3 height=4 xoffset=5 yoffset=6 xadvance=7\n", true, 0},
        {"huge-number", common + page + "char id=65 x=99999999999999999999 y=2 width=3 height=4 xoffset=5 yoffset=6 xadvance=7\n", true, 0},
        {"bad-line-height", "common lineHeight=x\n" + page, true, 0},
        {"kerning-first-too-big", common + page + "kerning first=70000 second=66 amount=-2\n", true, 0},
        {"kerning-short", common + page + "kerning first=65 second=66\n", true, 0},
        {"nul-byte", common + page + std::string("char\0", 5), true, 0},
        // A glyph id past the table is left out; the rest of the font stands.
        {"big-id-skipped", common + page + "char id=5000 x=1 y=2 width=3 height=4 xoffset=5 yoffset=6 xadvance=7\n"
                                           "char id=66 x=1 y=2 width=3 height=4 xoffset=5 yoffset=6 xadvance=7\n", false, 66},
        // A page stays inside the font's folder (files outside it exist, see below).
        {"page-above", common + "page id=0 file=\"../outside.png\"\n", true, 0},
        {"page-through-a-subfolder", common + "page id=0 file=\"sub/../../outside.png\"\n", true, 0},
        {"page-full-path", common + "page id=0 file=\"" + outside + "\"\n", true, 0},
        {"page-in-a-subfolder", common + "page id=0 file=\"sub/inner.png\"\nchar id=68 x=1 y=2 width=3 height=4 xoffset=5 yoffset=6 xadvance=7\n", false, 68},
        {"page-back-down", common + "page id=0 file=\"sub/../blocks.png\"\nchar id=69 x=1 y=2 width=3 height=4 xoffset=5 yoffset=6 xadvance=7\n", false, 69},
        // Count lines are not glyphs; unknown lines are skipped.
        {"counts-and-unknown", common + page + "chars count=1\nkernings count=9\nmystery line=1\n"
                                               "char id=67 x=1 y=2 width=3 height=4 xoffset=5 yoffset=6 xadvance=7\n", false, 67},
    };
    // Each case gets its own file name, so the configuration cache never returns an earlier case's
    // result.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.name) + ".fnt";
        write(file, c.text);
        // stderr is captured around the parse only, so the file name found in it comes from this
        // load.
        testing::internal::CaptureStderr();
        OWBMFontConfiguration* conf = owFontConfigurationForFile(dir + "/" + file);
        const std::string err = testing::internal::GetCapturedStderr();
        // Even a refused file yields a configuration object; an empty error string is what marks
        // success.
        ASSERT_NE(conf, nullptr);
        EXPECT_EQ(conf->error().empty(), !c.refused) << conf->error();
        if (c.refused) {
            EXPECT_NE(err.find(dir + "/" + file), std::string::npos) << err;
            EXPECT_EQ(conf->atlasName(), "");
            // A refused configuration keeps no glyphs, even one that appeared before the bad line.
            EXPECT_EQ(conf->glyph(65).rect, CGRectZero);
            // Labels of a refused font are made and show nothing.
            OWLabelBMFont* l = label("AB", file);
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(l->children()->count(), 0u);
            // Drawing a label of a refused font must run through with no children and no texture.
            gl.begin2D();
            l->visit();
        } else {
            EXPECT_EQ(conf->glyph(c.glyph).rect, CGRectMake(1, 2, 3, 4));
            EXPECT_EQ(conf->glyph(c.glyph).xAdvance, 7);
        }
    }
    // An unreadable file too.
    testing::internal::CaptureStderr();
    // A file that cannot be read still yields a configuration, with a non-empty error and its name
    // on stderr.
    OWBMFontConfiguration* none = owFontConfigurationForFile(dir + "/absent.fnt");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("absent.fnt"), std::string::npos);
    ASSERT_NE(none, nullptr);
    EXPECT_NE(none->error(), "");
}

// The glyph spans x 8 to 17 on a 16-pixel page, one column past the edge, so the whole font is
// refused.
TEST_F(BMFontTest, GlyphsOutsideThePageAreRefused) {
    ASSERT_TRUE(owtest::writeSolidPNG(dir + "/small.png", 16, 16, 255, 255, 255));
    write("outside.fnt", "common lineHeight=16\npage id=0 file=\"small.png\"\n"
                         "char id=65 x=8 y=0 width=9 height=8 xoffset=0 yoffset=0 xadvance=9\n");
    // The capture wraps the label's creation, so the refusal must be reported while the label is
    // being made.
    testing::internal::CaptureStderr();
    OWLabelBMFont* l = label("AAA", "outside.fnt");
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(l, nullptr);
    EXPECT_NE(err.find("outside.fnt"), std::string::npos) << err;
    EXPECT_EQ(l->children()->count(), 0u);
    // No texture is kept for a refused font.
    EXPECT_EQ(l->texture(), nullptr);
}

TEST_F(BMFontTest, KerningNarrowsThePairAndTheWidth) {
    OWLabelBMFont* ab = label("AB");
    OWLabelBMFont* ba = label("BA");
    EXPECT_EQ(ab->kerningAmountForFirst('A', 'B'), -2);
    // A at pen 0: x = 0 + 0 + 5; B at pen 10 - 2: x = 8 + 0 + 5.
    EXPECT_EQ(at(ab, 0)->positionInPixels().x, 5.f);
    EXPECT_EQ(at(ab, 1)->positionInPixels().x, 13.f);
    // A advances 10, the pair kerns -2 and B advances 11: 10 - 2 + 11 = 19.
    EXPECT_EQ(ab->contentSizeInPixels().width, 10.f + 11.f - 2.f);
    // B then A is not a kerning pair, so the width is the plain sum 11 + 10.
    EXPECT_EQ(ba->contentSizeInPixels().width, 21.f);
}

TEST_F(BMFontTest, LineFeedsMakeLinesAndGetNoSprite) {
    struct Case {
        const char* text;
        float height;
    };
    // A trailing line feed adds no line, while each line feed between characters does: "a\n\nc" is
    // three lines, the middle one empty.
    const Case cases[] = {{"ab", kLine}, {"ab\ncd", 2 * kLine}, {"ab\n", kLine}, {"a\n\nc", 3 * kLine}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        OWLabelBMFont* l = label(c.text);
        EXPECT_EQ(l->contentSizeInPixels().height, c.height);
    }
    OWLabelBMFont* l = label("ab\ncd");
    // Tag 2 is the line feed in "ab\ncd"; it has no sprite, yet c and d keep their string indices
    // 3 and 4 as tags.
    EXPECT_EQ(l->getChildByTag(2), nullptr);
    // a (height 10, yoffset 2) on the upper line: centre y = 16 + (16 - 2) - 5.
    EXPECT_EQ(at(l, 0)->positionInPixels(), CGPointMake(1 + 4, 25));
    // b is 12 high with yoffset 4: its top is 16 + 16 - 4 = 28 and its centre 6 lower.
    EXPECT_EQ(at(l, 1)->positionInPixels().y, 16.f + 12 - 6);
    // c starts the lower line at pen x 0: centre (1 + 4, 16 - 6 - 4).
    EXPECT_EQ(at(l, 3)->positionInPixels(), CGPointMake(5, 6));
    // The longer line decides the width: c and d advance 9 each.
    EXPECT_EQ(l->contentSizeInPixels().width, 18.f);
}

TEST_F(BMFontTest, GlyphTopLiesYOffsetBelowTheLineTop) {
    // Y's yoffset (20) exceeds the line height: it starts below the line.
    OWLabelBMFont* l = label("aY");
    // A sprite's top is its centre plus half its height. For a: centre 9 + 5 = 14 = 16 - 2. For Y:
    // 16 - 20 = -4, so its centre is -7, below the label's bottom.
    for (int tag : {0, 1}) {
        OWSprite* s = at(l, tag);
        // Tag 0 is a and tag 1 is Y.
        const BMFontDef& g = l->configuration()->glyph(tag ? 'Y' : 'a');
        const float top = s->positionInPixels().y + g.rect.size.height / 2;
        EXPECT_EQ(top, kLine - g.yOffset) << tag;
    }
}

TEST_F(BMFontTest, SpritesAreReusedByIndexAndEmptyTextKeepsTheSize) {
    OWLabelBMFont* l = label("abcda");
    ASSERT_EQ(l->children()->count(), 5u);
    // The third sprite's address is kept to show later that index 2 reuses the same object.
    OWSprite* third = at(l, 2);
    // A shorter text hides the surplus sprites instead of removing them.
    l->setString("ab");
    EXPECT_EQ(l->children()->count(), 5u);
    EXPECT_EQ(visibleCount(l), 2);
    for (int tag : {2, 3, 4}) EXPECT_FALSE(at(l, tag)->visible()) << tag;
    const CGSize twoWide = l->contentSizeInPixels();
    // a advances 10 and b advances 7.
    EXPECT_EQ(twoWide.width, 17.f);

    // Empty text hides every sprite but leaves the content size from the last layout, here 17 x
    // 16.
    l->setString("");
    EXPECT_EQ(visibleCount(l), 0);
    EXPECT_EQ(l->contentSizeInPixels(), twoWide);

    l->setString("dcbad");
    EXPECT_EQ(l->children()->count(), 5u);
    // Index 2 is the same sprite object as before, now showing b's rectangle.
    EXPECT_EQ(at(l, 2), third);
    EXPECT_EQ(visibleCount(l), 5);
    EXPECT_EQ(at(l, 2)->textureRect(), l->configuration()->glyph('b').rect);
    // A character past the glyph table or unknown to the font is an empty glyph with no advance.
    l->setString("a\xE2\x82\xAC" "z" "a");  // a, euro sign, z, a
    EXPECT_EQ(at(l, 1)->textureRect(), CGRectZero);
    EXPECT_EQ(l->contentSizeInPixels().width, 20.f);
}

TEST_F(BMFontTest, ActionsMoveSingleCharacters) {
    OWLabelBMFont* l = label("ab");
    // The label is entered before the action runs and exited at the end.
    l->onEnter();
    OWSprite* b = at(l, 1);
    const CGPoint start = b->positionInPixels();
    b->runAction(OWMoveBy::actionWithDuration(0.5f, CGPointMake(0, 20)));
    // The first update, with no elapsed time, starts the action. The second covers its whole 0.5
    // s, so the move ends at +20 exactly.
    OWActionManager::sharedManager()->update(0);
    OWActionManager::sharedManager()->update(0.5f);
    EXPECT_EQ(b->positionInPixels(), CGPointMake(start.x, start.y + 20));
    l->draw();  // the batch takes the moved quad
    const owV3F_C4B_T2F_Quad& q = l->textureAtlas()->quads()[b->atlasIndex()];
    // b's centre starts at 16 - 4 - 6 = 6. After the move it is at 26, and the quad's bottom edge
    // sits half of b's 12-pixel height below.
    EXPECT_FLOAT_EQ(q.bl.vertices.y, start.y + 20 - 6);
    // a was not moved: x = 1 + 8 / 2 and y = 16 - 2 - 10 / 2.
    EXPECT_EQ(at(l, 0)->positionInPixels(), CGPointMake(5, 9));
    l->onExit();
}

// At content scale 2 the layout stays in pixels; points are half of them.
TEST_F(BMFontTest, LayoutIsInPixelsAtContentScaleTwo) {
    owContentScaleFactor = 2.f;
    OWLabelBMFont* l = label("ab");
    // The layout is the same as at scale 1, 10 + 7 by one line, only reported in pixels.
    EXPECT_EQ(l->contentSizeInPixels(), CGSizeMake(17, kLine));
    EXPECT_EQ(l->contentSize(), CGSizeMake(8.5f, kLine / 2.f));
    EXPECT_EQ(at(l, 0)->positionInPixels(), CGPointMake(5, 9));
    // Dividing the pixel position (5, 9) by the scale 2 gives the points.
    EXPECT_EQ(at(l, 0)->position(), CGPointMake(2.5f, 4.5f));
}

TEST_F(BMFontTest, ColourAndOpacityReachEveryCharacter) {
    OWLabelBMFont* l = label("abc");
    // After "a" two sprites are hidden. The loop below visits every child, so hidden sprites must
    // take the colour and opacity too.
    l->setString("a");
    l->setOpacityModifyRGB(false);
    l->setColor(owColor3B{10, 20, 30});
    l->setOpacity(100);
    for (OWSprite* s : owEach<OWSprite>(l->children())) {
        EXPECT_EQ(s->color(), (owColor3B{10, 20, 30}));
        EXPECT_EQ(s->opacity(), 100);
        EXPECT_FALSE(s->doesOpacityModifyRGB());
    }
    // Laying out again gives new characters the label's values.
    l->setString("abcd");
    EXPECT_EQ(at(l, 3)->opacity(), 100);
    EXPECT_EQ(at(l, 3)->color(), (owColor3B{10, 20, 30}));
}

TEST_F(BMFontTest, CacheIsSharedUntilPurgedAlsoByTheDirector) {
    OWLabelBMFont* a = label("a");
    OWLabelBMFont* b = label("b");
    // Two labels of the same file share one configuration object from the cache.
    EXPECT_EQ(a->configuration(), b->configuration());
    OWBMFontConfiguration* first = a->configuration();

    // The director holds a hook that empties the bitmap-font configuration cache; the test
    // requires it to be set.
    ASSERT_TRUE(OWDirector::purgeHooks().purgeBMFontConfigurations);
    OWDirector::purgeHooks().purgeBMFontConfigurations();
    OWLabelBMFont* c = label("c");
    // After the purge the file is parsed again into a new object.
    EXPECT_NE(c->configuration(), first);
    EXPECT_EQ(a->configuration(), first);  // labels keep theirs
    // The old configuration still answers with parsed values, so purging the cache leaves a
    // configuration a label still holds intact.
    EXPECT_EQ(a->configuration()->glyph('a').xAdvance, 10);
}

TEST_F(BMFontTest, SameAnchorDoesNotLayOutAgain) {
    OWLabelBMFont* l = label("ab");
    // The sprite is moved by hand; only a new layout would put it back.
    at(l, 0)->setPositionInPixels(CGPointMake(99, 99));
    // Setting the anchor the label already has does not lay it out again, so the hand-made
    // position survives.
    l->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    EXPECT_EQ(at(l, 0)->positionInPixels(), CGPointMake(99, 99));
    l->setAnchorPoint(CGPointMake(0, 0));
    // A different anchor lays out again, and the glyph positions come out as before: the layout
    // does not depend on the anchor.
    EXPECT_EQ(at(l, 0)->positionInPixels(), CGPointMake(5, 9));
    EXPECT_EQ(l->anchorPoint(), CGPointMake(0, 0));
}

// A font made by our maker from the bundled DejaVu, drawn and read back: every
// character's ink lies inside the box the layout gives it, and nothing is
// drawn outside the label.
TEST_F(BMFontTest, DrawnInkIsWhereTheLayoutSays) {
    OWBMFontMakerOptions o;
    o.fontPath = OWFileUtils::fullPathFromRelativePath("fonts/DejaVuSans-Bold.ttf");
    // Each character is drawn with a 2-pixel outline whose red channel is 20, below the ink
    // threshold used further on.
    o.pixelSize = 24;
    o.characters = U"0123456789:T";
    o.outlineWidth = 2;
    o.outlineColor = {20, 30, 120, 255};
    o.pageFileName = "digits.png";
    std::string fnt, error;
    OWBMFontPage page;
    // The maker returns the .fnt text and the page pixels. Both are written into the scratch
    // folder, so the page name in the text resolves next to the font.
    ASSERT_TRUE(owMakeBitmapFont(o, fnt, page, error)) << error;
    ASSERT_TRUE(owWritePagePNG(dir + "/digits.png", page, error)) << error;
    write("digits.fnt", fnt);

    OWLabelBMFont* l = label("T1:05", "digits.fnt");
    ASSERT_EQ(l->configuration()->error(), "");
    // With anchor (0, 0) at (10, 12) and scale 1, the label's bottom-left corner is window pixel
    // (10, 12).
    l->setAnchorPoint(CGPointMake(0, 0));
    l->setPosition(CGPointMake(10, 12));
    l->setColor(owColor3B{255, 200, 0});
    gl.begin2D(0, 0, 0, 1);
    l->visit();
    std::vector<uint8_t> px(size_t(gl.width()) * gl.height() * 4);
    // glFinish makes sure the drawing is complete before the pixels are read.
    glFinish();
    glReadPixels(0, 0, gl.width(), gl.height(), GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // glReadPixels gives the bottom row first. The rows are flipped only for the saved image,
    // while the checks use px with y counted up from the bottom.
    std::vector<uint8_t> flipped(px.size());
    for (int y = 0; y < gl.height(); ++y)
        std::copy_n(&px[size_t(gl.height() - 1 - y) * gl.width() * 4], gl.width() * 4, &flipped[size_t(y) * gl.width() * 4]);
    owtest::writePNG(dir + "/label.png", gl.width(), gl.height(), flipped);

    // A pixel counts as ink when its red channel is above 40. The background is black and the
    // outline's red is 20, so this selects the tinted fill.
    auto ink = [&](int x, int y) { return px[(size_t(y) * gl.width() + x) * 4] > 40; };
    // Each glyph's box in window pixels, from its sprite's position and rect.
    std::vector<CGRect> boxes;
    // A sprite's position is its centre in the label, so each box is the label origin plus the
    // position minus half the rectangle. The five tags are T, 1, :, 0 and 5.
    for (int tag = 0; tag < 5; ++tag) {
        OWSprite* s = at(l, tag);
        const CGRect r = s->textureRect();
        const CGPoint p = s->positionInPixels();
        boxes.push_back(CGRectMake(10 + p.x - r.size.width / 2, 12 + p.y - r.size.height / 2, r.size.width, r.size.height));
    }
    for (size_t i = 0; i < boxes.size(); ++i) {
        const CGRect& b = boxes[i];
        int inside = 0;
        for (int y = int(b.origin.y); y < int(b.origin.y + b.size.height); ++y)
            for (int x = int(b.origin.x); x < int(b.origin.x + b.size.width); ++x) inside += ink(x, y);
        // More than 8 inked pixels inside a box shows its glyph was drawn there.
        EXPECT_GT(inside, 8) << "glyph " << i;
    }
    const CGSize size = l->contentSizeInPixels();
    int outside = 0;
    for (int y = 0; y < gl.height(); ++y)
        for (int x = 0; x < gl.width(); ++x) {
            // Ink must lie within the label's content rectangle measured from (10, 12).
            const bool inLabel = x >= 10 && x < 10 + size.width && y >= 12 && y < 12 + size.height;
            // Boxes are widened by one pixel on each side, which allows for pixels along a box
            // edge that a filtered sample may touch.
            const bool inGlyph = std::any_of(boxes.begin(), boxes.end(), [&](const CGRect& b) {
                return x >= b.origin.x - 1 && x < b.origin.x + b.size.width + 1 && y >= b.origin.y - 1 &&
                       y < b.origin.y + b.size.height + 1;
            });
            if (ink(x, y)) {
                EXPECT_TRUE(inLabel) << x << "," << y;
                outside += !inGlyph;
            }
        }
    EXPECT_EQ(outside, 0);
    // The tint reaches the pixels: yellow ink, no blue.
    const CGRect& t = boxes[0];
    // The sample lies 3 rows below the top of the T's box and halfway across it, near the top of
    // the T where its bar is.
    const size_t centre = (size_t(t.origin.y + t.size.height - 3) * gl.width() + size_t(t.origin.x + t.size.width / 2)) * 4;
    // The tint (255, 200, 0) has no blue, so the ink there has plenty of green and almost no blue.
    EXPECT_GT(px[centre + 1], 120);
    EXPECT_LT(px[centre + 2], 40);
}

}  // namespace
