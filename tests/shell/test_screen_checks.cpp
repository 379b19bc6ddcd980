// The shared screen checks on hand-made screens: a text's height is its
// capitals' ink as drawn (a bitmap font's padding and line height do not
// count; scales and the content scale do), hidden, clear and off-window texts
// are not drawn, an outlined number counts once, buttons cut by the window
// or lying on each other are reported, and so is a stamp off its seal;
// buttons whose words differ in size, and a piece touching or crossing its
// frame's edge, are reported.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <cmath>
#include <string>
#include <vector>

#include "DGDigitalWithStroke.h"
#include "OWBMFontMaker.h"
#include "OWFileUtils.h"
#include "OWLabelBMFont.h"
#include "OWLabelTTF.h"
#include "OWLayer.h"
#include "OWMenu.h"
#include "OWMenuItem.h"
#include "OWScene.h"
#include "OWSprite.h"
#include "OWTextureCache.h"
#include "ow_test_images.h"
#include "ow_test_screen.h"
#include "ow_test_screen_checks.h"

namespace {

// DejaVu Sans Bold draws its capitals and digits 1493 units high on a
// 2048-unit em.
constexpr float kCapHeight = 1493.f / 2048.f;

class ScreenChecks : public ::testing::Test {
protected:
    owtest::Screen screen;
    OWLayer* layer = nullptr;
    std::string dir;

    void SetUp() override {
        owContentScaleFactor = 1.f;
        ASSERT_TRUE(screen.open(
            [this] {
                OWScene* s = OWScene::node();
                layer = OWLayer::node();
                s->addChild(layer);
                return s;
            },
            480, 320));
        dir = owtest::scratchDir("screen_checks");
    }
    void TearDown() override {
        screen.close();
        OWLabelBMFont::purgeCachedData();
        OWTextureCache::purgeSharedTextureCache();
        owContentScaleFactor = 1.f;
    }

    // A bitmap font of DejaVu Sans Bold at `px` pixels, its glyphs `padding`
    // clear pixels apart on the page, with an outline of `outline` pixels.
    std::string bitmapFont(const std::string& name, float px, int32_t padding, int32_t outline = 0) {
        OWBMFontMakerOptions o;
        o.fontPath = OWFileUtils::fullPathFromRelativePath("fonts/DejaVuSans-Bold.ttf");
        o.pixelSize = px;
        o.spacing = padding;
        o.outlineWidth = outline;
        o.characters = U"0123456789:HBestabcx ";
        o.pageFileName = name + ".png";
        std::string fnt, error;
        OWBMFontPage page;
        EXPECT_TRUE(owMakeBitmapFont(o, fnt, page, error)) << error;
        EXPECT_TRUE(owWritePagePNG(dir + "/" + name + ".png", page, error)) << error;
        EXPECT_TRUE(owWriteTextFile(dir + "/" + name + ".fnt", fnt, error)) << error;
        return dir + "/" + name + ".fnt";
    }

    static float heightOf(OWNode* root, const std::string& text) {
        for (const owtest::DrawnText& t : owtest::drawnTexts(root))
            if (t.text == text) return t.heightPx;
        return -1;
    }
};

// A label of a known font size at a known scale, on one-density and
// double-density screens: the reported height is the font's capital height
// through every scale above it, within a pixel, whatever the glyph frames
// and the line hold around the ink.
TEST_F(ScreenChecks, TextHeightIsTheCapitalsInkThroughEveryScale) {
    struct Case {
        float contentScale, points, labelScale, parentScale;
        const char* text;
    };
    const Case cases[] = {
        {1, 40, 0.5f, 1, "H1"}, {1, 24, 1, 0.75f, "Best 30"}, {2, 40, 0.5f, 1, "H1"}, {2, 17, 1, 1, "12:05"},
        {1, 30, 0.6f, 1, "best"},  // no capital: the font's own "H"
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at content scale " + std::to_string(c.contentScale));
        owContentScaleFactor = c.contentScale;
        const float expected = kCapHeight * c.points * c.labelScale * c.parentScale;

        OWNode* holder = OWNode::node();
        holder->setScale(c.parentScale);
        holder->setPosition(CGPointMake(240, 160));
        layer->addChild(holder);
        // Wide padding: a glyph's frame on the page is much taller than its ink.
        const std::string fnt = bitmapFont("font" + std::to_string(n++), c.points * c.contentScale, 12);
        OWLabelBMFont* bm = OWLabelBMFont::labelWithString(c.text, fnt);
        ASSERT_NE(bm, nullptr);
        ASSERT_EQ(bm->configuration()->error(), "");
        bm->setScale(c.labelScale);
        holder->addChild(bm);
        EXPECT_NEAR(heightOf(holder, c.text), expected, 1.0) << "bitmap font";
        EXPECT_GT(bm->configuration()->commonHeight() / c.contentScale * c.labelScale * c.parentScale, expected + 3)
            << "the line is no measure of the ink";
        holder->removeChild(bm, true);

        OWLabelTTF* ttf = OWLabelTTF::labelWithString(c.text, "DejaVuSans-Bold", c.points);
        ASSERT_NE(ttf, nullptr);
        ttf->setScale(c.labelScale);
        holder->addChild(ttf);
        EXPECT_NEAR(heightOf(holder, c.text), expected, 1.0) << "font label";
        layer->removeChild(holder, true);
    }
}

// What a player cannot see is no drawn text; an outlined number is one.
TEST_F(ScreenChecks, OnlyTextsAPlayerSeesAreCountedAndAnOutlinedNumberOnce) {
    const std::string fnt = bitmapFont("seen", 20, 2);
    auto add = [&](const std::string& text, CGPoint at, OWNode* parent) {
        OWLabelBMFont* l = OWLabelBMFont::labelWithString(text, fnt);
        l->setPosition(at);
        parent->addChild(l);
        return l;
    };
    add("10", CGPointMake(100, 100), layer);
    add("11", CGPointMake(100, 150), layer)->setVisible(false);
    add("12", CGPointMake(100, 200), layer)->setOpacity(0);
    add("13", CGPointMake(600, 100), layer);  // beyond the right edge
    OWNode* hidden = OWNode::node();
    hidden->setVisible(false);
    layer->addChild(hidden);
    add("14", CGPointMake(200, 100), hidden);
    add("   ", CGPointMake(200, 200), layer);
    DGDigitalWithStroke* outlined =
        DGDigitalWithStroke::initWithNumber(15, fnt, CGPointMake(300, 300), fnt, owColor3B{0, 0, 0}, 2);
    ASSERT_NE(outlined, nullptr);
    layer->addChild(outlined);

    std::vector<std::string> seen;
    for (const owtest::DrawnText& t : owtest::drawnTexts(screen.director->runningScene())) {
        seen.push_back(t.text);
        EXPECT_TRUE(CGRectContainsRect(CGRectMake(0, 0, 480, 320), t.windowRect)) << t.text;
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"10", "15"}));

    // Under 10 points, the check names the text.
    EXPECT_NONFATAL_FAILURE(owtest::expectReadableText(outlined, "small", 20), "\"15\" is drawn");
    owtest::expectReadableText(layer, "large", 10);
}

// Buttons: one cut by the window's edge, two lying on each other; a menu
// that takes no taps may lie under another's button.
TEST_F(ScreenChecks, ButtonsCutByTheEdgeOrOverlappingAreReported) {
    auto button = [](CGPoint at) {
        OWMenuItem* item = OWMenuItem::itemWithBlock([](OWObject*) {});
        item->setContentSize(CGSizeMake(60, 40));
        item->setPosition(at);
        return item;
    };
    OWMenu* menu = OWMenu::menuWithItems({button(CGPointMake(100, 100)), button(CGPointMake(200, 100))});
    menu->setPosition(CGPointZero);
    layer->addChild(menu);
    owtest::expectControlsApartAndInside(layer, "apart");

    OWMenu* idle = OWMenu::menuWithItems({button(CGPointMake(110, 110))});
    idle->setPosition(CGPointZero);
    idle->setIsTouchEnabled(false);
    layer->addChild(idle);
    owtest::expectControlsApartAndInside(layer, "under an idle menu");

    OWMenuItem* onTop = button(CGPointMake(130, 100));
    menu->addChild(onTop);
    EXPECT_NONFATAL_FAILURE(owtest::expectControlsApartAndInside(layer, "overlap"), "overlaps");
    onTop->setPosition(CGPointMake(470, 200));
    EXPECT_NONFATAL_FAILURE(owtest::expectControlsApartAndInside(layer, "edge"), "cut by the edge");
}

// A stamp lands on its seal: centred on it (on a node scaled as a phone
// scales its stamp) it passes; a few points off, or lying over a caption's
// ribbon, it is reported.
TEST_F(ScreenChecks, AStampOffItsSealsCentreOrOverARibbonIsReported) {
    OWNode* holder = OWNode::node();
    holder->setScale(0.5f);
    layer->addChild(holder);
    OWNode* stamp = OWNode::node();
    stamp->setContentSize(CGSizeMake(124, 124));
    stamp->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    stamp->setScale(1.05f);
    stamp->setPosition(CGPointMake(600, 300));  // (300, 150) in the window
    holder->addChild(stamp);
    const CGPoint seal = CGPointMake(300, 150);
    const std::vector<CGRect> ribbons = {CGRectMake(180, 100, 60, 20)};
    owtest::expectStampOnSeal(stamp, seal, ribbons, "centred");
    stamp->setPosition(CGPointMake(600 - 16, 300));
    EXPECT_NONFATAL_FAILURE(owtest::expectStampOnSeal(stamp, seal, ribbons, "left"), "points off its seal");
    stamp->setPosition(CGPointMake(600, 300));
    const std::vector<CGRect> under = {CGRectMake(220, 105, 60, 20)};
    EXPECT_NONFATAL_FAILURE(owtest::expectStampOnSeal(stamp, seal, under, "on a ribbon"), "lies over a ribbon");
}

// A pale label on a pale ground is reported; the same words in dark ink are
// not (the ground read back from the drawn window).
TEST_F(ScreenChecks, PaleTextOnAPaleGroundIsReported) {
    const uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
    EXPECT_NEAR(owtest::contrastRatio(black, white), 21.0, 0.01);
    OWLayerColor* paper = OWLayerColor::layerWithColor(owColor4B{250, 240, 214, 255}, 480, 320);
    layer->addChild(paper);
    OWLabelTTF* words = OWLabelTTF::labelWithString("Locked", "DejaVuSans-Bold", 20);
    ASSERT_NE(words, nullptr);
    words->setPosition(CGPointMake(240, 160));
    paper->addChild(words);
    words->setColor(owColor3B{150, 138, 122});
    EXPECT_NONFATAL_FAILURE(owtest::expectTextContrast(layer, "pale"), "\"Locked\" in (150, 138, 122)");
    words->setColor(owColor3B{104, 94, 82});
    owtest::expectTextContrast(layer, "dark");
}

// A number is held to the contrast words are held to, by its drawn ink:
// orange digits on orange-brown wood are reported, the same digits in a
// dark rim are not. A number lower than the word beside it, or a word at the
// window's top, stands off its line.
TEST_F(ScreenChecks, NumbersStandOutByTheirInkAndKeepToTheLineOfTheirWord) {
    OWLayerColor* wood = OWLayerColor::layerWithColor(owColor4B{200, 140, 80, 255}, 480, 320);
    layer->addChild(wood);
    auto number = [&](const std::string& font) {
        OWLabelBMFont* n = OWLabelBMFont::labelWithString("23", font);
        EXPECT_NE(n, nullptr);
        n->setColor(owColor3B{246, 152, 2});
        n->setAnchorPoint(CGPointMake(0, 0));
        n->setPosition(CGPointMake(250, 150));
        wood->addChild(n);
        return n;
    };
    OWLabelBMFont* plain = number(bitmapFont("plain", 40, 2));
    EXPECT_NONFATAL_FAILURE(owtest::expectTextContrast(wood, "plain", 3.0f), "\"23\" stands");
    EXPECT_NONFATAL_FAILURE(owtest::expectOutlinedNumber({plain}, "plain"), "is drawn in one colour");
    wood->removeChild(plain, true);
    OWLabelBMFont* rimmed = number(bitmapFont("rimmed", 40, 2, 3));
    owtest::expectTextContrast(wood, "rimmed", 3.0f);
    owtest::expectOutlinedNumber({rimmed}, "rimmed");

    OWLabelTTF* word = OWLabelTTF::labelWithString("Best", "DejaVuSans-Bold", 30);
    ASSERT_NE(word, nullptr);
    word->setAnchorPoint(CGPointMake(1, 0));
    word->setPosition(CGPointMake(240, 150));
    wood->addChild(word);
    // The number laid on the word's foot.
    const float lift = owtest::inkOf({word}).bounds.origin.y - owtest::inkOf({rimmed}).bounds.origin.y;
    rimmed->setPosition(CGPointMake(250, 150 + lift));
    owtest::expectOneLineOfInk({{word}, {rimmed}}, 1.0f, 2.0f, "on one line");
    rimmed->setPosition(CGPointMake(250, 150 + lift - 5));
    EXPECT_NONFATAL_FAILURE(owtest::expectOneLineOfInk({{word}, {rimmed}}, 1.0f, 2.0f, "lower"), "off the line");
    word->setPosition(CGPointMake(240, 290));
    EXPECT_NONFATAL_FAILURE(owtest::expectOneLineOfInk({{word}}, 1.0f, 2.0f, "at the top"), "reaches the window's top");
}

// The words of two buttons drawn at other sizes are reported, the same
// words at one size are not; measured as drawn (a label scaled up counts).
TEST_F(ScreenChecks, ButtonWordsOfOnePanelAtOtherSizesAreReported) {
    const std::string fnt = bitmapFont("words", 24, 2);
    OWLabelBMFont* back = OWLabelBMFont::labelWithString("Back", fnt);
    OWLabelBMFont* best = OWLabelBMFont::labelWithString("Best", fnt);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(best, nullptr);
    back->setPosition(CGPointMake(100, 100));
    best->setPosition(CGPointMake(300, 100));
    layer->addChild(back);
    layer->addChild(best);
    owtest::expectOneWordSize({{"Back", heightOf(layer, "Back")}, {"Best", heightOf(layer, "Best")}}, "alike");
    best->setScale(0.8f);
    EXPECT_NONFATAL_FAILURE(
        owtest::expectOneWordSize({{"Back", heightOf(layer, "Back")}, {"Best", heightOf(layer, "Best")}}, "smaller"),
        "\"Best\"");
}

// A piece laid in a frame keeps air to its edge, and one beside it too: a
// piece touching the edge, crossing it, or reaching into a rounded corner
// is reported.
TEST_F(ScreenChecks, APieceTouchingOrCrossingItsFramesEdgeIsReported) {
    const CGRect frame = CGRectMake(100, 100, 200, 100);
    struct Case {
        CGRect piece;
        float radius;
        float air;  // what the check measures
    };
    const Case cases[] = {
        {CGRectMake(150, 120, 40, 40), 0, 20},   // inside, 20 from the bottom
        {CGRectMake(150, 160, 40, 40), 0, 0},    // its top on the frame's top
        {CGRectMake(150, 170, 40, 40), 0, -10},  // over the top edge
        {CGRectMake(310, 120, 40, 40), 0, 10},   // beside it, 10 clear
        {CGRectMake(290, 120, 40, 40), 0, -30},  // across the right edge, 30 past it
        {CGRectMake(104, 104, 20, 20), 0, 4},    // near a square corner
        // The same near a corner rounded with 30: the arc's middle (130, 130) lies 26√2 from (104, 104).
        {CGRectMake(104, 104, 20, 20), 30, 30 - 26 * std::sqrt(2.f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.piece.origin.x) + ", " + std::to_string(c.piece.origin.y));
        EXPECT_NEAR(owtest::airToFrame(frame, c.radius, c.piece), c.air, 0.01f);
    }
    owtest::expectAirToFrame(frame, 0, cases[0].piece, 3, "clear");
    owtest::expectAirToFrame(frame, 0, cases[3].piece, 3, "beside");
    EXPECT_NONFATAL_FAILURE(owtest::expectAirToFrame(frame, 0, cases[1].piece, 3, "touching"), "touching: 0 points");
    EXPECT_NONFATAL_FAILURE(owtest::expectAirToFrame(frame, 0, cases[4].piece, 3, "crossing"), "crossing: -30 points");
    EXPECT_NONFATAL_FAILURE(owtest::expectAirToFrame(frame, 30, cases[6].piece, 3, "corner"), "corner");
}

}  // namespace
