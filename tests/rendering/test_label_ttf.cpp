// Font labels: sizes in pixels at both content scales, boxed text and its
// alignment read back from the drawn pixels, a new texture on every text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OWLabelTTF.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"
#include "ow_test_gl.h"
#include "ow_test_images.h"

namespace {

// Each test draws into a 200 x 60 GL context and starts at content scale 1.
struct TTFLabelTest : ::testing::Test {
    OWTestGLContext gl{200, 60};
    OWAutoreleasePool pool;
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        owContentScaleFactor = 1.f;
    }
    void TearDown() override {
        owContentScaleFactor = 1.f;
        OWTextureCache::purgeSharedTextureCache();
    }
    // First and last columns with ink in the frame (-1 when none).
    std::pair<int, int> inkColumns() {
        std::vector<uint8_t> px(size_t(gl.width()) * gl.height() * 4);
        glFinish();
        glReadPixels(0, 0, gl.width(), gl.height(), GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        int first = -1, last = -1;
        for (int x = 0; x < gl.width(); ++x)
            for (int y = 0; y < gl.height(); ++y)
                if (px[(size_t(y) * gl.width() + x) * 4 + 3] > 64) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
        return {first, last};
    }
};

TEST_F(TTFLabelTest, SizesAreKeptInPixels) {
    OWLabelTTF* line = OWLabelTTF::labelWithString("Hello", "Helvetica", 20);
    ASSERT_NE(line, nullptr);
    ASSERT_NE(line->texture(), nullptr);
    // Without dimensions the label has no box, and its size comes from the text itself.
    EXPECT_EQ(line->dimensionsInPixels(), CGSizeZero);
    EXPECT_GT(line->contentSize().width, 30.f);
    EXPECT_EQ(line->textureRect().size, line->texture()->contentSize());
    EXPECT_EQ(line->description().substr(0, 13), "<OWLabelTTF =");
    EXPECT_NE(line->description().find("| FontSize = 20.0>"), std::string::npos);

    owContentScaleFactor = 2.f;
    OWLabelTTF* boxed = OWLabelTTF::labelWithString("Hi", CGSizeMake(100, 40), UITextAlignmentCenter, "Helvetica", 16);
    ASSERT_NE(boxed, nullptr);
    // At scale 2 the 100 x 40 point box becomes 200 x 80 pixels, and the 16-point font becomes 32
    // pixels.
    EXPECT_EQ(boxed->dimensionsInPixels(), CGSizeMake(200, 80));
    EXPECT_EQ(boxed->fontSizeInPixels(), 32.f);
    EXPECT_EQ(boxed->texture()->contentSizeInPixels(), CGSizeMake(200, 80));
    // contentSize reports points, the stored pixels divided by the scale.
    EXPECT_EQ(boxed->contentSize(), CGSizeMake(100, 40));

    // A font that exists nowhere: a label without texture and with an empty rectangle.
    OWLabelTTF* none = OWLabelTTF::labelWithString("Hi", "NoSuchFontFamilyAnywhere", 20);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->texture(), nullptr);
    EXPECT_EQ(none->textureRect(), CGRectZero);
    EXPECT_EQ(none->contentSize(), CGSizeZero);

    // The plain initialiser is refused.
    EXPECT_EQ(owMake(new OWLabelTTF, [](OWLabelTTF* l) { return l->init(); }), nullptr);
}

TEST_F(TTFLabelTest, EveryTextMakesANewTexture) {
    OWLabelTTF* l = OWLabelTTF::labelWithString("12", "Helvetica", 20);
    // Holding a reference keeps the old texture alive, so a new one cannot take its address and
    // make the inequality pass by chance.
    OWRef<OWTexture2D> before(l->texture());
    l->setString("12");
    EXPECT_NE(l->texture(), before.get());
    l->setString("1234567");
    EXPECT_EQ(l->string(), "1234567");
    // Seven characters must come out more than twice as wide as the two they replace.
    EXPECT_GT(l->contentSize().width, before->contentSize().width * 2);
}

TEST_F(TTFLabelTest, BoxedTextIsAlignedInItsBox) {
    struct Case {
        UITextAlignment alignment;
        // The ranges allow for differences between font renderers while keeping each alignment
        // apart from the others.
        int minFirst, maxFirst, minLast, maxLast;  // ink columns inside the 200-pixel box
    };
    const Case cases[] = {
        {UITextAlignmentLeft, 0, 4, 20, 80},
        {UITextAlignmentCenter, 60, 100, 100, 140},
        {UITextAlignmentRight, 120, 180, 190, 199},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        OWLabelTTF* l = OWLabelTTF::labelWithString("Mid", CGSizeMake(200, 40), c.alignment, "Helvetica", 24);
        ASSERT_NE(l, nullptr);
        // With anchor (0, 0) the 200-pixel box starts at window column 0, so ink columns are box
        // columns.
        l->setAnchorPoint(CGPointMake(0, 0));
        l->setPosition(CGPointMake(0, 10));
        // Each case clears the frame before drawing, so inkColumns sees only this label.
        gl.begin2D();
        l->visit();
        const auto [first, last] = inkColumns();
        EXPECT_GE(first, c.minFirst);
        EXPECT_LE(first, c.maxFirst);
        EXPECT_GE(last, c.minLast);
        EXPECT_LE(last, c.maxLast);
        // The centred case is also saved as an image, with rows flipped to top-first order.
        if (c.alignment == UITextAlignmentCenter) {
            std::vector<uint8_t> px(size_t(gl.width()) * gl.height() * 4), flipped(px.size());
            glReadPixels(0, 0, gl.width(), gl.height(), GL_RGBA, GL_UNSIGNED_BYTE, px.data());
            for (int y = 0; y < gl.height(); ++y)
                std::copy_n(&px[size_t(gl.height() - 1 - y) * gl.width() * 4], gl.width() * 4,
                            &flipped[size_t(y) * gl.width() * 4]);
            owtest::writePNG(owtest::scratchDir("label_ttf") + "/centre.png", gl.width(), gl.height(), flipped);
        }
    }
}

}  // namespace
