// Mutable texture: texel reads and writes in every format, bounds, the
// texels kept by the inherited initialisers, copies, and what apply() puts on
// the GL texture (read back through a framebuffer object).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "OWImage.h"
#include "OWTexture2DMutable.h"
#include "ow_test_gl.h"

namespace {

// Each test gets a 32 by 32 GL context and an autorelease pool; SetUp stops the test before any
// texture is made if that context failed, so later GL calls never run without one.
struct MutableTextureTest : ::testing::Test {
    OWTestGLContext gl{32, 32};
    OWAutoreleasePool pool;

    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        // Pins the global content scale at 1, so the content sizes passed to make() and the texel
        // coordinates given to pixelAt and setPixelAt agree one to one.
        owContentScaleFactor = 1;
    }

    // With data left null the tests rely on a zeroed buffer, as the untouched colours in the
    // format cases show (RGB565 reads back alpha 255 and A8 reads back white from zero bytes).
    static OWTexture2DMutable* make(OWTexture2DPixelFormat format, unsigned w, unsigned h, CGSize content,
                                    const void* data = nullptr) {
        return owMake(new OWTexture2DMutable,
                      [&](OWTexture2DMutable* t) { return t->initWithData(data, format, w, h, content); });
    }
    static CGPoint at(float x, float y) { return CGPointMake(x, y); }

    // The RGBA texels of an RGBA8888 GL texture, rows as stored.
    static std::vector<uint8_t> glTexels(const OWTexture2D* t) {
        // Binds the texture as the colour attachment of a temporary framebuffer and reads it back.
        // If the framebuffer is incomplete, the vector stays zero-filled but keeps its size of
        // width times height times 4, so callers can still index it. For example, texel (1, 2) of
        // a 4 by 4 texture starts at (2*4+1)*4 = 36.
        GLuint fbo = 0;
        owGLGenFramebuffers(1, &fbo);
        owGLBindFramebuffer(fbo);
        owGLFramebufferTexture2D(GL_COLOR_ATTACHMENT0_OES, t->name(), 0);
        std::vector<uint8_t> px(static_cast<size_t>(t->pixelsWide()) * t->pixelsHigh() * 4);
        if (owGLCheckFramebufferStatus() == GL_FRAMEBUFFER_COMPLETE_OES)
            glReadPixels(0, 0, static_cast<GLsizei>(t->pixelsWide()), static_cast<GLsizei>(t->pixelsHigh()), GL_RGBA,
                         GL_UNSIGNED_BYTE, px.data());
        // Rebinds framebuffer 0 before the delete, so later draws in the test do not land in the
        // deleted object.
        owGLBindFramebuffer(0);
        owGLDeleteFramebuffers(1, &fbo);
        return px;
    }
};

// Compares channel by channel, so a failure names the channel and carries the case label.
void expectColor(owColor4B got, owColor4B want, const char* what) {
    EXPECT_EQ(got.r, want.r) << what;
    EXPECT_EQ(got.g, want.g) << what;
    EXPECT_EQ(got.b, want.b) << what;
    EXPECT_EQ(got.a, want.a) << what;
}

// The expected reads follow each format's bits. In RGB565, 0x12 keeps its top five bits as 0x10,
// 0x34 keeps six bits unchanged, and alpha reads as 255. RGBA4444 repeats each nibble, so 0x12
// reads as 0x11. RGB5A1 reads 0xFF back as 0xF8 and any written alpha of 1 as 255. A8 keeps only
// alpha and reads its colour as white.
TEST_F(MutableTextureTest, TexelsRoundTripThroughEveryFormat) {
    struct Case {
        const char* what;
        OWTexture2DPixelFormat format;
        unsigned bytes;
        owColor4B written, read, untouched;
    };
    const Case cases[] = {
        {"RGBA8888", kOWPixelFormatRGBA8888, 4, {0x12, 0x34, 0x56, 0x78}, {0x12, 0x34, 0x56, 0x78}, {0, 0, 0, 0}},
        {"RGB565", kOWPixelFormatRGB565, 2, {0x12, 0x34, 0x56, 0x78}, {0x10, 0x34, 0x50, 255}, {0, 0, 0, 255}},
        {"A8", kOWPixelFormatA8, 1, {0x12, 0x34, 0x56, 0x78}, {255, 255, 255, 0x78}, {255, 255, 255, 0}},
        {"RGBA4444", kOWPixelFormatRGBA4444, 2, {0x12, 0x34, 0x56, 0x78}, {0x11, 0x33, 0x55, 0x77}, {0, 0, 0, 0}},
        {"RGB5A1", kOWPixelFormatRGB5A1, 2, {0x12, 0x34, 0x56, 1}, {0x10, 0x30, 0x50, 255}, {0, 0, 0, 0}},
        {"RGB5A1 clear", kOWPixelFormatRGB5A1, 2, {0xFF, 0xFF, 0xFF, 0}, {0xF8, 0xF8, 0xF8, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        OWTexture2DMutable* t = make(c.format, 8, 4, CGSizeMake(8, 4));
        ASSERT_NE(t, nullptr) << c.what;
        EXPECT_EQ(t->bytesPerPixel(), c.bytes) << c.what;
        EXPECT_FALSE(t->dirty());
        EXPECT_TRUE(t->setPixelAt(at(5, 2), c.written)) << c.what;
        EXPECT_TRUE(t->dirty());
        // Fractional coordinates land on the texel written at (5, 2), so reads truncate rather
        // than round.
        expectColor(t->pixelAt(at(5.7f, 2.2f)), c.read, c.what);
        // The neighbours on either side and below are untouched.
        for (const CGPoint& n : {at(4, 2), at(6, 2), at(5, 3)}) expectColor(t->pixelAt(n), c.untouched, c.what);
        // apply() uploads the texels and clears the dirty flag that setPixelAt raised.
        t->apply();
        EXPECT_FALSE(t->dirty());
    }
    // A format without texel access: nothing read or written; apply raises.
    OWTexture2DMutable* ai = make(kOWPixelFormatAI88, 4, 4, CGSizeMake(4, 4));
    ASSERT_NE(ai, nullptr);
    // A bytesPerPixel of 0 marks a format with no texel access. The refused write leaves dirty
    // false, and the read gives all zeros.
    EXPECT_EQ(ai->bytesPerPixel(), 0u);
    EXPECT_FALSE(ai->setPixelAt(at(1, 1), owColor4B{1, 2, 3, 4}));
    EXPECT_FALSE(ai->dirty());
    expectColor(ai->pixelAt(at(1, 1)), {0, 0, 0, 0}, "AI88");
    try {
        ai->apply();
        ADD_FAILURE() << "apply must raise";
    } catch (const ow::Exception& e) {
        EXPECT_EQ(e.name(), "NSInternalInconsistencyException");
    }
    // A copy of it keeps the whole buffer, so that its plain copy can upload it.
    OWRef<OWTexture2DMutable> aiCopy = OWRef<OWTexture2DMutable>::adopt(ai->copy());
    OWRef<OWTexture2D> aiPlain = OWRef<OWTexture2D>::adopt(aiCopy->copyMutable(false));
    EXPECT_EQ(aiPlain->pixelFormat(), kOWPixelFormatAI88);
}

TEST_F(MutableTextureTest, OnlyTheContentAreaIsReachable) {
    // A 5 x 3 content area in an 8 x 4 texture.
    OWTexture2DMutable* t = make(kOWPixelFormatRGBA8888, 8, 4, CGSizeMake(5, 3));
    t->fill(owColor4B{9, 9, 9, 9});
    // The point (5, 0) is already outside because the content width is 5. NaN and 1e30 check that
    // conversion to an index cannot wrap into range.
    const CGPoint outside[] = {{5, 0}, {0, 3}, {-1, 0}, {0, -0.5f}, {7, 3}, {NAN, 0}, {1e30f, 1e30f}};
    for (const CGPoint& p : outside) {
        expectColor(t->pixelAt(p), {0, 0, 0, 0}, "outside read");
        EXPECT_FALSE(t->setPixelAt(p, owColor4B{1, 1, 1, 1})) << p.x << "," << p.y;
    }
    expectColor(t->pixelAt(at(4, 2)), {9, 9, 9, 9}, "last content texel");
    // fill() wrote the content area only.
    const auto* bytes = static_cast<const uint8_t*>(t->texData());
    // The row stride is the texture width of 8, not the content width. Byte 80 is texel (4, 2),
    // the last filled one. Byte 84 is texel (5, 2) and byte 96 is texel (0, 3), which lie past the
    // content and stay 0.
    EXPECT_EQ(bytes[(2 * 8 + 4) * 4], 9);
    EXPECT_EQ(bytes[(2 * 8 + 5) * 4], 0);
    EXPECT_EQ(bytes[(3 * 8 + 0) * 4], 0);
    // A content size larger than the texels stays inside the texels.
    OWTexture2DMutable* big = make(kOWPixelFormatA8, 4, 4, CGSizeMake(40, 40));
    // With a content size of 40 by 40 over 4 by 4 texels, the bound is the smaller of the two, so
    // index 4 is refused on either axis.
    EXPECT_FALSE(big->setPixelAt(at(4, 0), owColor4B{0, 0, 0, 1}));
    EXPECT_FALSE(big->setPixelAt(at(0, 4), owColor4B{0, 0, 0, 1}));
}

TEST_F(MutableTextureTest, InheritedInitialisersKeepTheirTexels) {
    // A 3 x 2 picture: the texture keeps the converted (premultiplied) texels.
    const std::vector<uint8_t> px = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0,
                                     10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255};
    OWImage* img = owMake(new OWImage, [&](OWImage* i) {
        return i->initWithPixels(3, 2, px.data(), true, kOWImageAlphaLast);
    });
    OWTexture2DMutable* t = owMake(new OWTexture2DMutable, [&](OWTexture2DMutable* m) { return m->initWithImage(img); });
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->texData(), nullptr);
    EXPECT_EQ(t->pixelFormat(), kOWPixelFormatRGBA8888);
    expectColor(t->pixelAt(at(0, 0)), {255, 0, 0, 255}, "top left");
    expectColor(t->pixelAt(at(1, 0)), {0, 128, 0, 128}, "premultiplied");
    expectColor(t->pixelAt(at(2, 1)), {70, 80, 90, 255}, "bottom right");
    // The picture is 3 texels wide, so x = 3 is past the content even though the texture's texels
    // may go on.
    expectColor(t->pixelAt(at(3, 0)), {0, 0, 0, 0}, "past the content");
    // Its texels can be written clear later: a mutable texture of an opaque
    // picture does not claim to be opaque.
    const std::vector<uint8_t> solid(3 * 2 * 4, 255);
    OWImage* opaque = owMake(new OWImage, [&](OWImage* i) {
        return i->initWithPixels(3, 2, solid.data(), true, kOWImageAlphaNoneSkipLast);
    });
    OWTexture2DMutable* writable =
        owMake(new OWTexture2DMutable, [&](OWTexture2DMutable* m) { return m->initWithImage(opaque); });
    ASSERT_NE(writable, nullptr);
    // Skipping alpha in the source does not make the mutable texture opaque, because its texels
    // may later be written with alpha.
    EXPECT_FALSE(writable->isOpaque());

    // Text gives an A8 texture whose texels carry the glyphs.
    OWTexture2DMutable* text =
        owMake(new OWTexture2DMutable, [](OWTexture2DMutable* m) { return m->initWithString("Hi", "DejaVu Sans", 24); });
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->pixelFormat(), kOWPixelFormatA8);
    int lit = 0;
    // Counts texels over the content area whose alpha is above 128. More than 20 of them means
    // glyphs were drawn into the texels.
    for (int y = 0; y < static_cast<int>(text->contentSizeInPixels().height); ++y)
        for (int x = 0; x < static_cast<int>(text->contentSizeInPixels().width); ++x)
            lit += text->pixelAt(at(static_cast<float>(x), static_cast<float>(y))).a > 128;
    EXPECT_GT(lit, 20);
    // keepData answers a copy of its own.
    const char src[] = "abc";
    // The 4 bytes include the terminating zero. The result is a separate buffer that the caller
    // frees with std::free.
    void* kept = text->keepData(const_cast<char*>(src), 4);
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept, static_cast<const void*>(src));
    EXPECT_EQ(std::memcmp(kept, src, 4), 0);
    std::free(kept);
}

TEST_F(MutableTextureTest, ApplyUploadsWhatWasWritten) {
    OWTexture2DMutable* t = make(kOWPixelFormatRGBA8888, 4, 4, CGSizeMake(4, 4));
    t->fill(owColor4B{0, 0, 255, 255});
    t->apply();
    OWRef<OWTexture2D> frozen = OWRef<OWTexture2D>::adopt(t->copyMutable(false));
    OWRef<OWTexture2DMutable> twin = OWRef<OWTexture2DMutable>::adopt(t->copy());
    // typeid on the dereferenced object checks that the plain copy is exactly OWTexture2D and not
    // the mutable subclass.
    EXPECT_EQ(typeid(*frozen), typeid(OWTexture2D));
    EXPECT_EQ(frozen->contentSizeInPixels(), t->contentSizeInPixels());
    EXPECT_NE(twin->texData(), t->texData());

    // The red write at (1, 2) stays only in the buffer until apply. Byte 36 of the read-back is
    // its red channel and byte 38 its blue channel.
    t->setPixelAt(at(1, 2), owColor4B{255, 0, 0, 255});
    std::vector<uint8_t> before = glTexels(t);
    EXPECT_EQ(before[(2 * 4 + 1) * 4], 0) << "not uploaded before apply";
    t->apply();
    std::vector<uint8_t> after = glTexels(t);
    EXPECT_EQ(after[(2 * 4 + 1) * 4], 255);
    EXPECT_EQ(after[(2 * 4 + 1) * 4 + 2], 0);
    // The plain copy and the mutable copy did not change.
    EXPECT_EQ(glTexels(frozen)[(2 * 4 + 1) * 4], 0);
    expectColor(twin->pixelAt(at(1, 2)), {0, 0, 255, 255}, "mutable copy");
}

TEST_F(MutableTextureTest, CopyWithAnOffsetMovesTheSourceTexels) {
    OWTexture2DMutable* src = make(kOWPixelFormatA8, 4, 4, CGSizeMake(4, 4));
    // Each source texel has alpha 10*y + x, so the value read back tells which source texel moved
    // where.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            src->setPixelAt(at(static_cast<float>(x), static_cast<float>(y)),
                            owColor4B{0, 0, 0, static_cast<uint8_t>(10 * y + x)});
    OWTexture2DMutable* dst = make(kOWPixelFormatA8, 4, 4, CGSizeMake(4, 4));
    // Source (0, 0) lands at (1, 2). Destination (3, 3) takes source (3-1, 3-2) = (2, 1), which is
    // 12, and texels left of or above the offset are not written.
    dst->copy(src, at(1, 2));
    EXPECT_EQ(dst->pixelAt(at(1, 2)).a, 0);   // source (0, 0)
    EXPECT_EQ(dst->pixelAt(at(3, 3)).a, 12);  // source (2, 1)
    EXPECT_EQ(dst->pixelAt(at(0, 0)).a, 0);   // not reached
    dst->fill(owColor4B{0, 0, 0, 200});
    // Copying from a null source clears the covered texels, so (2, 2) loses the 200 fill.
    dst->copy(nullptr, at(0, 0));
    EXPECT_EQ(dst->pixelAt(at(2, 2)).a, 0);
    try {
        // restore() always raises in this texture, with a fixed name and reason.
        dst->restore();
        ADD_FAILURE() << "restore must raise";
    } catch (const ow::Exception& e) {
        EXPECT_EQ(e.name(), "OWMutableTexture.restore");
        EXPECT_EQ(e.reason(), "OWMutableTexture.restore was disabled by the user.");
    }
}

}  // namespace
