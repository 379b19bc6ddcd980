// Text in a script the named font lacks (Chinese in a Latin font) is drawn
// with an installed font that has the characters, not as empty boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "OWFontRenderer.h"
#include "OWTexture2D.h"
#include "ow_test_gl.h"

namespace {

TEST(TextFallback, ChineseInALatinFontComesFromAFontThatHasIt) {
    OWAutoreleasePool pool;
    OWFont* latin = OWFont::fontWithName("Helvetica", 24);
    ASSERT_NE(latin, nullptr);
    EXPECT_EQ(latin->coveringText("Play again"), latin) << "Latin text keeps its font";
    OWFont* chinese = latin->coveringText("再玩一次");
    ASSERT_NE(chinese, nullptr);
    EXPECT_NE(chinese->filePath(), latin->filePath());
    EXPECT_EQ(OWFont::fileCoveringText("再玩一次", chinese->filePath(), false), chinese->filePath())
        << "the chosen font covers the text itself";
    EXPECT_FLOAT_EQ(chinese->pointSize(), latin->pointSize());
}

TEST(TextFallback, ATextTextureOfChineseHasTheInkOfTheCoveringFont) {
    OWTestGLContext gl{64, 64};
    ASSERT_TRUE(gl.ok()) << gl.error();
    OWAutoreleasePool pool;
    // A Latin font draws a missing character as a box: the same outline for
    // every character. The covering font draws two different characters.
    auto ink = [](const std::string& text) {
        OWFont* f = OWFont::fontWithName("Helvetica", 24)->coveringText(text);
        const CGSize size = f->sizeWithString(text);
        std::vector<uint8_t> bitmap(256 * 64, 0);
        f->drawInRect(text, CGRectMake(0, 0, size.width, size.height), UILineBreakModeWordWrap,
                      UITextAlignmentLeft, bitmap.data(), 256, 64);
        return bitmap;
    };
    EXPECT_NE(ink("一"), ink("田"));
    OWRef<OWTexture2D> t = OWRef<OWTexture2D>::adopt(new OWTexture2D);
    ASSERT_TRUE(t->initWithString("再玩一次", "Helvetica", 24));
    EXPECT_GT(t->contentSizeInPixels().width, 0);
}

}  // namespace
