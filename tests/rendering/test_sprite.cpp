// Sprite on its own: texture rectangle and coordinates, trimmed and rotated
// frames, flips, colour and opacity, blending, frames and drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "OWImage.h"
#include "OWSprite.h"
#include "OWSpriteActions.h"
#include "OWSpriteFrame.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"
#include "ow_test_gl.h"
#include "ow_test_images.h"

namespace {

struct UV {
    float u, v;
};
struct Corners {
    UV bl, br, tl, tr;
};

// Copies the texture coordinates out of the sprite's current quad in bl, br, tl, tr order, so each
// check sees the state left by the last setter call.
Corners texCoords(const OWSprite* s) {
    const owV3F_C4B_T2F_Quad& q = s->quad();
    return {{q.bl.texCoords.u, q.bl.texCoords.v},
            {q.br.texCoords.u, q.br.texCoords.v},
            {q.tl.texCoords.u, q.tl.texCoords.v},
            {q.tr.texCoords.u, q.tr.texCoords.v}};
}

// Compares all eight floats separately, so one wrong corner still reports the others.
// EXPECT_FLOAT_EQ allows only a few ULPs of difference, so expected values are written as exact
// fractions such as 60.f / 64.
void expectCorners(const Corners& got, const Corners& want) {
    EXPECT_FLOAT_EQ(got.bl.u, want.bl.u);
    EXPECT_FLOAT_EQ(got.bl.v, want.bl.v);
    EXPECT_FLOAT_EQ(got.br.u, want.br.u);
    EXPECT_FLOAT_EQ(got.br.v, want.br.v);
    EXPECT_FLOAT_EQ(got.tl.u, want.tl.u);
    EXPECT_FLOAT_EQ(got.tl.v, want.tl.v);
    EXPECT_FLOAT_EQ(got.tr.u, want.tr.u);
    EXPECT_FLOAT_EQ(got.tr.v, want.tr.v);
}

// Each test gets its own 64 x 64 GL context and autorelease pool. The shared caches and the global
// content scale outlive a test, so SetUp and TearDown put them back.
struct SpriteTest : ::testing::Test {
    // Declared before the pool: members are destroyed in reverse order of declaration, so the pool
    // goes away while the context still exists.
    OWTestGLContext gl{64, 64};
    OWAutoreleasePool pool;

    void SetUp() override {
        // Every test here creates textures, so it stops at once when no context could be made and
        // prints the context's error.
        ASSERT_TRUE(gl.ok()) << gl.error();
        // Some tests set a scale of 2, and the expected pixel sizes elsewhere assume a scale of 1.
        owContentScaleFactor = 1.f;
    }
    void TearDown() override {
        owContentScaleFactor = 1.f;
        // Animations, frames and textures registered under names in one test would otherwise still
        // be found by name in the next.
        OWAnimationCache::purgeSharedAnimationCache();
        OWSpriteFrameCache::purgeSharedSpriteFrameCache();
        OWTextureCache::purgeSharedTextureCache();
    }

    // A texture from a decoded image of one colour: with alpha it carries
    // premultiplied alpha, without it does not.
    static OWTexture2D* imageTexture(uint32_t w, uint32_t h, owColor4B c, bool alpha) {
        // One RGBA quadruple per texel. For example, 8 x 8 gives 64 copies, which is 256 bytes.
        std::vector<uint8_t> px;
        for (uint32_t i = 0; i < w * h; ++i) px.insert(px.end(), {c.r, c.g, c.b, c.a});
        OWImage* img = owMake(new OWImage, [&](OWImage* i) {
            // The alpha flag only picks the image's alpha layout. The texture's premultiplied
            // state and opacity, which later checks read, follow from that layout.
            return i->initWithPixels(w, h, px.data(), true, alpha ? kOWImageAlphaLast : kOWImageAlphaNoneSkipLast);
        });
        return owMake(new OWTexture2D, [&](OWTexture2D* t) { return t->initWithImage(img); });
    }
};

// The 100 x 60 image goes into a 128 x 64 texture, the next powers of two up. Its quad reaches u =
// 100/128 = 0.78125 and v = 60/64 = 0.9375, with v = 0 at the top row. The default anchor (0.5,
// 0.5) gives an anchor of (50, 30) in pixels.
TEST_F(SpriteTest, ImageFileSpriteCoversTheImageInItsPowerOfTwoTexture) {
    const std::string dir = owtest::scratchDir("sprite");
    ASSERT_TRUE(owtest::writeSolidPNG(dir + "/pic.png", 100, 60, 1, 2, 3));
    OWSprite* s = OWSprite::spriteWithFile(dir + "/pic.png");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->contentSize(), CGSizeMake(100, 60));
    EXPECT_EQ(s->anchorPoint(), CGPointMake(0.5f, 0.5f));
    EXPECT_EQ(s->anchorPointInPixels(), CGPointMake(50, 30));
    expectCorners(texCoords(s), {{0, 60.f / 64}, {100.f / 128, 60.f / 64}, {0, 0}, {100.f / 128, 0}});
    EXPECT_EQ(s->quad().tr.vertices.x, 100);
    EXPECT_EQ(s->quad().tr.vertices.y, 60);
    // A sprite made straight from a file is in no batch node, so its atlas index stays at the "not
    // initialized" marker.
    EXPECT_FALSE(s->usesBatchNode());
    EXPECT_EQ(s->atlasIndex(), OWSpriteIndexNotInitialized);

    // The sub-rectangle (10, 20, 30, 40) spans u from 10/128 to (10+30)/128 = 40/128. Its v runs
    // from 20/64 at the top to (20+40)/64 = 60/64 at the bottom.
    OWSprite* part = OWSprite::spriteWithFile(dir + "/pic.png", CGRectMake(10, 20, 30, 40));
    ASSERT_NE(part, nullptr);
    expectCorners(texCoords(part), {{10.f / 128, 60.f / 64}, {40.f / 128, 60.f / 64}, {10.f / 128, 20.f / 64},
                                    {40.f / 128, 20.f / 64}});
    // A missing file gives nullptr from both overloads, rather than a sprite without a texture.
    EXPECT_EQ(OWSprite::spriteWithFile(dir + "/missing.png"), nullptr);
    EXPECT_EQ(OWSprite::spriteWithFile(dir + "/missing.png", CGRectMake(0, 0, 1, 1)), nullptr);
}

TEST_F(SpriteTest, TextureRectIsGivenInPointsAndKeptInPixels) {
    // At scale 2, a rectangle given in points is doubled in pixels: 50 x 30 points become 100 x 60
    // pixels. Texture coordinates use the pixel values: 100/128 and 60/64.
    owContentScaleFactor = 2.f;
    OWSprite* s = OWSprite::spriteWithTexture(imageTexture(128, 64, {255, 255, 255, 255}, true));
    ASSERT_NE(s, nullptr);
    s->setTextureRect(CGRectMake(0, 0, 50, 30));
    EXPECT_EQ(s->textureRectInPixels(), CGRectMake(0, 0, 100, 60));
    // The rectangle and content size read back in points, unchanged by the round trip through
    // pixels.
    EXPECT_EQ(s->textureRect(), CGRectMake(0, 0, 50, 30));
    EXPECT_EQ(s->contentSize(), CGSizeMake(50, 30));
    EXPECT_EQ(s->contentSizeInPixels(), CGSizeMake(100, 60));
    expectCorners(texCoords(s), {{0, 60.f / 64}, {100.f / 128, 60.f / 64}, {0, 0}, {100.f / 128, 0}});
}

TEST_F(SpriteTest, BoundingRectIsTheBoxGrownByATenthEachWayInPixelsFromThePositionInPoints) {
    owContentScaleFactor = 2.f;
    OWSprite* s = OWSprite::spriteWithTexture(imageTexture(128, 64, {255, 255, 255, 255}, true));
    ASSERT_NE(s, nullptr);
    s->setTextureRect(CGRectMake(0, 0, 50, 30));  // 100 x 60 pixels
    s->setPosition(CGPointMake(200, 300));
    // Width 120 = 100 + 2 x 10 and height 72 = 60 + 2 x 6. Each side grows by a tenth of the 100 x
    // 60 pixel size.
    const CGRect r = s->getBoundingRect();
    EXPECT_FLOAT_EQ(r.origin.x, 190);
    EXPECT_FLOAT_EQ(r.origin.y, 306);
    EXPECT_FLOAT_EQ(r.size.width, 120);
    EXPECT_FLOAT_EQ(r.size.height, 72);
}

TEST_F(SpriteTest, FramesPlaceTrimmedAndRotatedImages) {
    OWTexture2D* tex = imageTexture(128, 128, {255, 255, 255, 255}, true);
    // One texel's width in a 128-texel texture, so 60 * q is exactly 60/128.
    const float q = 1.f / 128;
    struct Case {
        const char* name;
        CGRect rect;
        bool rotated;
        CGPoint offset;
        CGSize original;
        bool flipX, flipY;
        CGPoint offsetPosition;
        Corners uv;
    };
    // For trimmed frames, offsetPosition = (original - rect) / 2 + offset. Here that is x =
    // (100-60)/2 + 10 = 30 and y = (100-40)/2 - 5 = 25. Flipping x negates the offset's x, giving
    // 20 - 10 = 10; flipping y gives 30 + 5 = 35. Rotated frames store a 40 x 60 image turned on
    // its side, so u runs to 60q and v to 40q, and the corners are permuted.
    const Case cases[] = {
        {"trimmed", CGRectMake(0, 0, 60, 40), false, {10, -5}, {100, 100}, false, false, {30, 25},
         {{0, 40 * q}, {60 * q, 40 * q}, {0, 0}, {60 * q, 0}}},
        {"trimmed, flipped x", CGRectMake(0, 0, 60, 40), false, {10, -5}, {100, 100}, true, false, {10, 25},
         {{60 * q, 40 * q}, {0, 40 * q}, {60 * q, 0}, {0, 0}}},
        {"trimmed, flipped y", CGRectMake(0, 0, 60, 40), false, {10, -5}, {100, 100}, false, true, {30, 35},
         {{0, 0}, {60 * q, 0}, {0, 40 * q}, {60 * q, 40 * q}}},
        {"rotated", CGRectMake(0, 0, 40, 60), true, {0, 0}, {40, 60}, false, false, {0, 0},
         {{0, 0}, {0, 40 * q}, {60 * q, 0}, {60 * q, 40 * q}}},
        {"rotated, flipped x", CGRectMake(0, 0, 40, 60), true, {0, 0}, {40, 60}, true, false, {0, 0},
         {{0, 40 * q}, {0, 0}, {60 * q, 40 * q}, {60 * q, 0}}},
        {"rotated, flipped y", CGRectMake(0, 0, 40, 60), true, {0, 0}, {40, 60}, false, true, {0, 0},
         {{60 * q, 0}, {60 * q, 40 * q}, {0, 0}, {0, 40 * q}}},
    };
    // Each case builds a fresh sprite, so no flip carries over from an earlier case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OWSpriteFrame* frame = OWSpriteFrame::frameWithTexture(tex, c.rect, c.rotated, c.offset, c.original);
        OWSprite* s = OWSprite::spriteWithSpriteFrame(frame);
        ASSERT_NE(s, nullptr);
        s->setFlipX(c.flipX);
        s->setFlipY(c.flipY);
        // The content size is the untrimmed original size, not the rectangle's size, while the
        // quad itself covers only the rectangle.
        EXPECT_EQ(s->offsetPositionInPixels(), c.offsetPosition);
        EXPECT_EQ(s->contentSizeInPixels(), c.original);
        EXPECT_EQ(s->textureRectRotated(), c.rotated);
        expectCorners(texCoords(s), c.uv);
        // The local quad starts at the offset and has the rectangle's size.
        EXPECT_EQ(s->quad().bl.vertices.x, c.offsetPosition.x);
        EXPECT_EQ(s->quad().bl.vertices.y, c.offsetPosition.y);
        EXPECT_EQ(s->quad().tr.vertices.x, c.offsetPosition.x + c.rect.size.width);
        EXPECT_EQ(s->quad().tr.vertices.y, c.offsetPosition.y + c.rect.size.height);
        // The sprite still counts as showing its frame after flipping, so flips don't enter the
        // frame comparison.
        EXPECT_TRUE(s->isFrameDisplayed(frame));
    }
}

TEST_F(SpriteTest, FlippingTwiceTheSameWayChangesNothingAndFlipActionsSetIt) {
    OWTexture2D* tex = imageTexture(128, 128, {255, 255, 255, 255}, true);
    // The frame's rectangle starts at (4, 8), but the offset position depends only on sizes and
    // offset. It is therefore the same (30, 25) as the untranslated trimmed case.
    OWSprite* s = OWSprite::spriteWithSpriteFrame(
        OWSpriteFrame::frameWithTexture(tex, CGRectMake(4, 8, 60, 40), false, {10, -5}, {100, 100}));
    s->setFlipX(true);
    const owV3F_C4B_T2F_Quad once = s->quad();
    const CGPoint offset = s->offsetPositionInPixels();
    s->setFlipX(true);
    // A byte-wise comparison of the whole quad: repeating setFlipX(true) must not flip the corners
    // or the offset a second time.
    EXPECT_EQ(std::memcmp(&once, &s->quad(), sizeof once), 0);
    EXPECT_EQ(s->offsetPositionInPixels(), offset);
    s->setFlipX(false);
    // Unflipping restores the unflipped offset (30, 25) rather than undoing the flip a second
    // time.
    EXPECT_EQ(s->offsetPositionInPixels(), CGPointMake(30, 25));

    // Running the action sets the sprite's flag at once. Its reverse sets the opposite value,
    // whatever the sprite currently shows.
    OWFlipX* fx = OWFlipX::actionWithFlipX(true);
    fx->setTag(7);
    s->runAction(fx);
    EXPECT_TRUE(s->flipX());
    s->runAction(fx->reverse());
    EXPECT_FALSE(s->flipX());
    // adopt takes over the reference the copy comes back with. The copy keeps the flip value, but
    // its tag is the default -1, not 7.
    OWRef<OWFlipX> copy = OWRef<OWFlipX>::adopt(fx->copy());
    EXPECT_EQ(copy->tag(), -1);
    EXPECT_TRUE(copy->flipX());
    s->runAction(OWFlipY::actionWithFlipY(true));
    EXPECT_TRUE(s->flipY());
    s->runAction(OWFlipY::actionWithFlipY(true)->reverse());
    EXPECT_FALSE(s->flipY());
    // Leaves no running actions behind when the autorelease pool goes away.
    s->stopAllActions();
}

TEST_F(SpriteTest, OpacityScalesTheColourOnlyWithPremultipliedAlpha) {
    struct Case {
        const char* name;
        bool premultiplied;
        owColor3B colour;
        uint8_t opacity;
        owColor4B vertex;
        owBlendFunc blend;
    };
    // With premultiplied alpha, each channel is scaled by opacity/255. For example, 200*128/255 =
    // 100.4 gives 100, 100 gives 50, 50 gives 25, and 255 gives 128. Straight alpha keeps the
    // colour and only sets the vertex alpha.
    const Case cases[] = {
        {"premultiplied white", true, {255, 255, 255}, 128, {128, 128, 128, 128}, {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}},
        {"premultiplied colour", true, {200, 100, 50}, 128, {100, 50, 25, 128}, {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}},
        {"straight", false, {200, 100, 50}, 128, {200, 100, 50, 128}, {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OWSprite* s = OWSprite::spriteWithTexture(imageTexture(8, 8, {255, 255, 255, 255}, c.premultiplied));
        // ASSERT, because every later expectation in the case depends on the texture's
        // premultiplied state matching the flag.
        ASSERT_EQ(s->texture()->hasPremultipliedAlpha(), c.premultiplied);
        EXPECT_EQ(s->doesOpacityModifyRGB(), c.premultiplied);
        EXPECT_EQ(s->blendFunc(), c.blend);
        // Either order of setting gives the same result.
        s->setOpacity(c.opacity);
        s->setColor(c.colour);
        EXPECT_EQ(s->quad().tr.colors, c.vertex);
        // Going back through white first makes the opacity-then-colour order start from the same
        // quad state as a fresh sprite would.
        s->setColor(owWHITE);
        s->setColor(c.colour);
        s->setOpacity(c.opacity);
        EXPECT_EQ(s->quad().bl.colors, c.vertex);
        EXPECT_EQ(s->color(), c.colour);
        EXPECT_EQ(s->opacity(), c.opacity);
    }

    // Without a texture: straight blending, no premultiplying.
    OWSprite* bare = OWSprite::sprite();
    EXPECT_EQ(bare->texture(), nullptr);
    EXPECT_EQ(bare->blendFunc(), (owBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
    EXPECT_FALSE(bare->doesOpacityModifyRGB());
    EXPECT_EQ(bare->quad().tl.colors, (owColor4B{255, 255, 255, 255}));
    EXPECT_EQ(bare->contentSize(), CGSizeZero);
}

TEST_F(SpriteTest, DisplayedFrameDescribesWhatIsShown) {
    OWTexture2D* tex = imageTexture(128, 128, {255, 255, 255, 255}, true);
    OWTexture2D* other = imageTexture(128, 128, {255, 255, 255, 255}, true);
    // A rotated, trimmed frame, so every field of the displayed frame is compared against a value
    // that differs from its default.
    OWSpriteFrame* a = OWSpriteFrame::frameWithTexture(tex, CGRectMake(2, 4, 40, 30), true, {3, -1}, {50, 40});
    OWSprite* s = OWSprite::spriteWithSpriteFrame(a);
    // The displayed frame is rebuilt from the sprite's current texture, rectangle, rotation,
    // offset and original size. It is compared field by field, not by identity.
    OWSpriteFrame* d = s->displayedFrame();
    EXPECT_EQ(d->texture(), tex);
    EXPECT_EQ(d->rectInPixels(), a->rectInPixels());
    EXPECT_EQ(d->rotated(), true);
    EXPECT_EQ(d->offsetInPixels(), CGPointMake(3, -1));
    EXPECT_EQ(d->originalSizeInPixels(), CGSizeMake(50, 40));
    EXPECT_TRUE(s->isFrameDisplayed(d));

    // Same rectangle on another texture is another frame; switching textures follows the frame.
    OWSpriteFrame* b = OWSpriteFrame::frameWithTexture(other, CGRectMake(2, 4, 40, 30), true, {3, -1}, {50, 40});
    // Frames with equal rectangles on different textures don't match, so the comparison includes
    // the texture. Setting frame b then switches the sprite's texture to other.
    EXPECT_FALSE(s->isFrameDisplayed(b));
    s->setDisplayFrame(b);
    EXPECT_EQ(s->texture(), other);
    EXPECT_TRUE(s->isFrameDisplayed(b));
    // A null frame is never reported as displayed.
    EXPECT_FALSE(s->isFrameDisplayed(nullptr));
}

TEST_F(SpriteTest, FramesByNameAndByAnimation) {
    OWTexture2D* tex = imageTexture(64, 64, {255, 255, 255, 255}, true);
    OWSpriteFrame* f0 = OWSpriteFrame::frameWithTexture(tex, CGRectMake(0, 0, 16, 16));
    OWSpriteFrame* f1 = OWSpriteFrame::frameWithTexture(tex, CGRectMake(16, 0, 16, 16));
    // Only f1 is registered by name; f0 is reachable only through the "walk" animation.
    OWSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFrame(f1, "one.png");
    OWAnimationCache::sharedAnimationCache()->addAnimation(OWAnimation::animationWithFrames({f0, f1}, 0.1f), "walk");

    OWSprite* s = OWSprite::spriteWithSpriteFrameName("one.png");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isFrameDisplayed(f1));
    EXPECT_EQ(OWSprite::spriteWithSpriteFrameName("nothing.png"), nullptr);
    // Both a missing name and a null frame give nullptr, not a blank sprite.
    EXPECT_EQ(OWSprite::spriteWithSpriteFrame(nullptr), nullptr);

    s->setDisplayFrameWithAnimationName("walk", 0);
    EXPECT_TRUE(s->isFrameDisplayed(f0));
    // Unknown animations and indices out of range change nothing.
    s->setDisplayFrameWithAnimationName("walk", 2);
    s->setDisplayFrameWithAnimationName("walk", -1);
    s->setDisplayFrameWithAnimationName("run", 0);
    EXPECT_TRUE(s->isFrameDisplayed(f0));
}

TEST_F(SpriteTest, DecodedImagesMakeSpritesThroughTheCacheUnderTheirKey) {
    // 6 x 4 texels at 4 bytes each, all 200, is 96 bytes.
    std::vector<uint8_t> px(6 * 4 * 4, 200);
    OWImage* img = owMake(new OWImage, [&](OWImage* i) { return i->initWithPixels(6, 4, px.data(), true, kOWImageAlphaLast); });
    OWSprite* a = OWSprite::spriteWithCGImage(img, "picture");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->texture(), nullptr);
    EXPECT_EQ(a->contentSize(), CGSizeMake(6, 4));
    // The key is registered in the shared texture cache. A second sprite made under the same key
    // gets the same texture object rather than a new upload.
    EXPECT_EQ(OWTextureCache::sharedTextureCache()->textureForKey("picture"), a->texture());
    OWSprite* b = OWSprite::spriteWithCGImage(img, "picture");
    EXPECT_EQ(b->texture(), a->texture());
    // An image that cannot become a texture gives a sprite without one.
    OWSprite* none = OWSprite::spriteWithCGImage(nullptr, "nothing");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->texture(), nullptr);
    EXPECT_EQ(none->contentSize(), CGSizeZero);
}

TEST_F(SpriteTest, DrawsItsRectangleWithFlipsAndLeavesTheDefaultBlend) {
    // 4 x 1 texels: red, red, blue, blue.
    std::vector<uint8_t> px = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    OWImage* img = owMake(new OWImage, [&](OWImage* i) { return i->initWithPixels(4, 1, px.data(), true, kOWImageAlphaLast); });
    OWTexture2D* tex = owMake(new OWTexture2D, [&](OWTexture2D* t) { return t->initWithImage(img); });
    // Nearest sampling, so each texel fills its 8-pixel-wide band without red and blue mixing at
    // the join.
    tex->setAliasTexParameters();
    for (bool flip : {false, true}) {
        SCOPED_TRACE(flip ? "flipped" : "plain");
        OWSprite* s = OWSprite::spriteWithTexture(tex);
        // Scaling the 4 x 1 texture by 8 and 16 gives 32 x 16 pixels. With anchor and position at
        // zero, it covers x 0..31 and y 0..15 of the frame.
        s->setScaleX(8);  // 32 x 1 pixels
        s->setScaleY(16);
        s->setAnchorPoint(CGPointZero);
        s->setPosition(CGPointMake(0, 0));
        s->setFlipX(flip);
        gl.begin2D();
        s->visit();
        // x = 4 lies in the first texel's band and x = 28 in the last one's. Flipping x swaps red
        // and blue between the two.
        const auto left = gl.readRGBA(4, 8), right = gl.readRGBA(28, 8);
        EXPECT_EQ(left.r, flip ? 0 : 255);
        EXPECT_EQ(left.b, flip ? 255 : 0);
        EXPECT_EQ(right.b, flip ? 0 : 255);
        // x = 40 and y = 20 lie outside the 32 x 16 quad, so nothing is drawn there and alpha
        // reads 0.
        EXPECT_EQ(gl.readRGBA(40, 8).a, 0);
        EXPECT_EQ(gl.readRGBA(4, 20).a, 0);
    }
    // A straight-alpha sprite changes the blend while it draws and puts the default back.
    OWSprite* straight = OWSprite::spriteWithTexture(imageTexture(8, 8, {255, 255, 255, 255}, false));
    gl.begin2D();
    straight->visit();
    GLint src = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    EXPECT_EQ(src, GL_ONE);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// What a quad's draw does, from its corners, blend and texture: left out
// only when it changes no pixel, drawn without blending only when blending
// would replace every pixel it covers.
TEST(QuadEffect, LeavesOutOnlyQuadsThatChangeNothingAndSkipsBlendingOnlyWhereItReplaces) {
    // Each case sets three corners to one colour and the fourth to another, so a single odd corner
    // can decide the result. Alpha 0 with a source factor of GL_SRC_ALPHA and a destination factor
    // of GL_ONE_MINUS_SRC_ALPHA or GL_ONE leaves the frame unchanged (Nothing). GL_ONE as the
    // source adds colour even at alpha 0 (Blend). Opaque corners on a texture without alpha, with
    // GL_ONE_MINUS_SRC_ALPHA as destination, zero out the frame's share (Overwrite).
    constexpr GLenum SA = GL_SRC_ALPHA, OMSA = GL_ONE_MINUS_SRC_ALPHA;
    struct Case {
        const char* name;
        owColor4B corner;      // three corners
        owColor4B lastCorner;  // the fourth
        owBlendFunc blend;
        bool textureHasAlpha;
        OWQuadEffect want;
    };
    const owColor4B clear{0, 0, 0, 0}, clearWhite{255, 255, 255, 0}, white{255, 255, 255, 255};
    const Case cases[] = {
        {"straight, clear", clearWhite, clearWhite, {SA, OMSA}, true, OWQuadEffect::Nothing},
        {"straight, one corner not clear", clearWhite, {255, 255, 255, 1}, {SA, OMSA}, true, OWQuadEffect::Blend},
        {"premultiplied, clear", clear, clear, {GL_ONE, OMSA}, true, OWQuadEffect::Nothing},
        {"premultiplied factor, colour without alpha adds light", clearWhite, clearWhite, {GL_ONE, OMSA}, true,
         OWQuadEffect::Blend},
        {"additive, clear", clearWhite, clearWhite, {SA, GL_ONE}, true, OWQuadEffect::Nothing},
        {"additive, opaque", white, white, {SA, GL_ONE}, false, OWQuadEffect::Blend},
        {"zero source keeping the frame", white, white, {GL_ZERO, GL_ONE}, true, OWQuadEffect::Nothing},
        {"zero source darkening the frame", white, white, {GL_ZERO, OMSA}, true, OWQuadEffect::Blend},
        {"clear, but the frame is cleared", clearWhite, clearWhite, {SA, GL_ZERO}, true, OWQuadEffect::Blend},
        {"clear, but the frame is scaled by its colour", clearWhite, clearWhite, {SA, GL_SRC_COLOR}, true,
         OWQuadEffect::Blend},
        {"straight, opaque, texture without alpha", white, white, {SA, OMSA}, false, OWQuadEffect::Overwrite},
        {"premultiplied, opaque, texture without alpha", white, white, {GL_ONE, OMSA}, false,
         OWQuadEffect::Overwrite},
        {"tinted, opaque, texture without alpha", {200, 100, 50, 255}, {200, 100, 50, 255}, {SA, OMSA}, false,
         OWQuadEffect::Overwrite},
        {"straight, opaque, texture with alpha", white, white, {SA, OMSA}, true, OWQuadEffect::Blend},
        {"one corner short of opaque", white, {255, 255, 255, 254}, {SA, OMSA}, false, OWQuadEffect::Blend},
        {"destination colour factor", white, white, {SA, GL_ONE_MINUS_SRC_COLOR}, false, OWQuadEffect::Blend},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Zero-initialized, so only the corner colours vary between cases; vertices and texture
        // coordinates are all zero.
        owV3F_C4B_T2F_Quad quad{};
        quad.tl.colors = quad.bl.colors = quad.tr.colors = c.corner;
        quad.br.colors = c.lastCorner;
        EXPECT_EQ(owQuadEffect(quad, c.blend, c.textureHasAlpha), c.want);
        // Which corner differs does not matter.
        std::swap(quad.br.colors, quad.tl.colors);
        EXPECT_EQ(owQuadEffect(quad, c.blend, c.textureHasAlpha), c.want);
    }
}

TEST_F(SpriteTest, ClearAndOpaqueSpritesDrawThePixelsBlendingGivesAndLeaveTheBlendAsTheyFoundIt) {
    // The frame: half-clear grey; sprites of 16 x 16 pixels at the bottom left.
    const float grey = 64 / 255.f, half = 128 / 255.f;
    // Clears to grey 64 with alpha 128 and draws the 16 x 16 sprite at the origin. It then reads
    // pixel (8, 8), inside the sprite. Blending can be turned off before drawing to check that the
    // sprite leaves that state alone.
    auto drawOn = [&](OWSprite* s, bool blending) {
        s->setAnchorPoint(CGPointZero);
        s->setPosition(CGPointZero);
        gl.begin2D(grey, grey, grey, half);
        if (!blending) glDisable(GL_BLEND);
        s->visit();
        return gl.readRGBA(8, 8);
    };
    auto blendState = [] {
        GLint src = 0, dst = 0;
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        // Enabled flag, source factor and destination factor, in the same order as defaultBlend.
        return std::vector<GLint>{glIsEnabled(GL_BLEND), src, dst};
    };
    // The state every draw must leave behind: blending on, with the premultiplied factors.
    const std::vector<GLint> defaultBlend{GL_TRUE, GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    const OWTestGLContext::RGBA frame{64, 64, 64, 128};

    // Opaque blue over a texture without alpha (drawn unblended): blue, opaque.
    OWSprite* opaque = OWSprite::spriteWithTexture(imageTexture(16, 16, {0, 0, 255, 255}, false));
    ASSERT_TRUE(opaque->texture()->isOpaque());
    // A texture without alpha at full opacity replaces the pixel, including the frame's alpha: 255
    // replaces 128.
    auto px = drawOn(opaque, true);
    EXPECT_EQ(std::vector<int>({px.r, px.g, px.b, px.a}), std::vector<int>({0, 0, 255, 255}));
    EXPECT_EQ(blendState(), defaultBlend);
    // Blending off before: it stays off.
    px = drawOn(opaque, false);
    EXPECT_EQ(px.b, 255);
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);

    // The same at half opacity blends with the grey below.
    opaque->setOpacity(128);
    px = drawOn(opaque, true);
    EXPECT_NEAR(px.r, 32, 1);
    EXPECT_NEAR(px.b, 160, 1);
    EXPECT_EQ(blendState(), defaultBlend);

    // Clear sprites, straight and premultiplied, leave the frame as it was.
    for (bool premultiplied : {false, true}) {
        SCOPED_TRACE(premultiplied ? "premultiplied" : "straight");
        OWSprite* s = OWSprite::spriteWithTexture(imageTexture(16, 16, {255, 255, 255, 255}, premultiplied));
        // Opacity 0 makes every corner's alpha 0, which is the Nothing case, so the frame reads
        // back exactly (64, 64, 64, 128).
        s->setOpacity(0);
        px = drawOn(s, true);
        EXPECT_EQ(std::vector<int>({px.r, px.g, px.b, px.a}), std::vector<int>({frame.r, frame.g, frame.b, frame.a}));
        EXPECT_EQ(blendState(), defaultBlend);
    }
    // A premultiplied sprite whose opacity leaves its colour adds that colour
    // even when clear: it is drawn.
    OWSprite* glow = OWSprite::spriteWithTexture(imageTexture(16, 16, {255, 255, 255, 255}, true));
    // This keeps the colour (100, 0, 0) unscaled by an opacity of 0, while blending stays GL_ONE,
    // ONE_MINUS_SRC_ALPHA. So r = 100 + 64 x 1 = 164 and g stays 64.
    glow->setOpacityModifyRGB(false);
    glow->setColor({100, 0, 0});
    glow->setOpacity(0);
    px = drawOn(glow, true);
    EXPECT_NEAR(px.r, 164, 1);
    EXPECT_EQ(px.g, frame.g);
}

TEST_F(SpriteTest, Description) {
    // The rectangle (1, 2, 3, 4) appears in the description with two decimals. A sprite outside a
    // batch node reports atlas index -1.
    OWSprite* s = OWSprite::spriteWithTexture(imageTexture(8, 8, {255, 255, 255, 255}, true), CGRectMake(1, 2, 3, 4));
    s->setTag(5);
    char expected[160];
    // The expected text embeds this sprite's own address through %p, so it matches only this
    // object.
    std::snprintf(expected, sizeof expected,
                  "<OWSprite = %p | Rect = (1.00,2.00,3.00,4.00) | tag = 5 | atlasIndex = -1>", static_cast<void*>(s));
    EXPECT_EQ(s->description(), expected);
}

}  // namespace
