// Particle renderers on a real GL ES 1.1 context: quads and point sprites
// land where the particle is, in its colour and size; quads turn with the
// particle; blend and client state are put back; texture coordinates cover
// the image's own part of the texture. The presets carry their values and
// draw what they are (pictures go to the scratch folder).
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <type_traits>
#include <string>
#include <vector>

#include "OWImage.h"
#include "OWParticleExamples.h"
#include "OWParticleSystemPoint.h"
#include "OWParticleSystemQuad.h"
#include "OWRandom.h"
#include "OWSpriteFrame.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"
#include "ow_test_gl.h"
#include "ow_test_images.h"

namespace {

struct ParticleRenderTest : ::testing::Test {
    OWTestGLContext gl{64, 64};
    OWAutoreleasePool pool;
    std::string dir;
    OWRef<OWTexture2D> white;

    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        owContentScaleFactor = 1.f;
        // Seeding all generators makes the emitted particles the same on every run.
        owRandomSeedAll(11);
        dir = owtest::scratchDir("particle_render");
        ASSERT_TRUE(owtest::writeSolidPNG(dir + "/white.png", 8, 8, 255, 255, 255, 255));
        // The white texture is held by OWRef and released in TearDown before the cache is purged.
        white = OWTextureCache::sharedTextureCache()->addImage(dir + "/white.png");
        ASSERT_TRUE(white);
    }
    void TearDown() override {
        white = nullptr;
        OWTextureCache::purgeSharedTextureCache();
    }
};

// One red particle, 16 px wide, still, at (32, 32) of the 64 x 64 target.
template <class System>
System* oneParticle(OWTexture2D* texture, float rotation) {
    // With an emission rate of 1, updating by 1.01 s emits one particle that is 0.01 s old. A life
    // of 10 keeps it alive, and the end-size marker keeps it 16 wide.
    auto* s = owMake(new System, [](System* p) { return p->initWithTotalParticles(4); });
    s->setTexture(texture);
    s->setPositionType(kOWPositionTypeGrouped);
    s->setSourcePosition(CGPointMake(32, 32));
    s->setLife(10);
    s->setEmissionRate(1);
    s->setStartSize(16);
    s->setEndSize(kOWParticleStartSizeEqualToEndSize);
    s->setStartSpin(rotation);
    s->setEndSpin(rotation);
    s->setStartColor(owColor4F{1, 0, 0, 1});
    s->setEndColor(owColor4F{1, 0, 0, 1});
    s->update(1.01f);  // one particle, advanced a little (it does not move)
    return s;
}

// A pixel counts as lit when its red byte exceeds 128.
bool lit(OWTestGLContext& gl, int x, int y) { return gl.readRGBA(x, y).r > 128; }

TEST_F(ParticleRenderTest, BothRenderersDrawTheParticleInItsColourAndSize) {
    struct Case {
        const char* what;
        std::function<OWParticleSystem*()> make;
    };
    const Case cases[] = {
        {"quad", [&] { return oneParticle<OWParticleSystemQuad>(white, 0); }},
        {"point", [&] { return oneParticle<OWParticleSystemPoint>(white, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gl.begin2D();
        OWParticleSystem* s = c.make();
        ASSERT_EQ(s->particleCount(), 1u);
        s->visit();
        const auto centre = gl.readRGBA(32, 32);
        EXPECT_EQ(centre.r, 255);
        EXPECT_EQ(centre.g, 0);
        EXPECT_EQ(centre.b, 0);
        // Inside the 16 px square, and outside it.
        EXPECT_TRUE(lit(gl, 25, 25));
        EXPECT_TRUE(lit(gl, 38, 38));
        EXPECT_FALSE(lit(gl, 21, 32));
        EXPECT_FALSE(lit(gl, 43, 32));
        EXPECT_FALSE(lit(gl, 32, 43));
        // The engine's state is back: default blend, client arrays, no point sprites.
        GLint src = 0, dst = 0;
        // After drawing, the blend must be back to (ONE, ONE_MINUS_SRC_ALPHA), texture-coordinate
        // and colour arrays on, point sprites and point-size array off, no array buffer bound and
        // no GL error.
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        EXPECT_EQ(src, GL_ONE);
        EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
        EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
        EXPECT_FALSE(glIsEnabled(GL_POINT_SPRITE_OES));
        EXPECT_FALSE(glIsEnabled(GL_POINT_SIZE_ARRAY_OES));
        GLint buffer = -1;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
        EXPECT_EQ(buffer, 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(ParticleRenderTest, QuadsTurnClockwiseWithTheParticle) {
    // A square corner point (7, 7) from the centre, and a point 10 along x:
    // the first is inside only the upright square, the second only the
    // square turned by 45 degrees.
    struct Case {
        float rotation;
        bool corner, side;
    };
    // The corner point (39, 39) is 7 along each axis: inside the upright square's half side of 8,
    // but outside the turned one, where |dx| + |dy| must not exceed 8√2 ≈ 11.3 and here is 14. The
    // side point, 10 along x, is the reverse, and a 90-degree turn looks like upright.
    for (const Case& c : {Case{0, true, false}, Case{45, false, true}, Case{90, true, false}}) {
        SCOPED_TRACE(c.rotation);
        gl.begin2D();
        oneParticle<OWParticleSystemQuad>(white, c.rotation)->visit();
        EXPECT_EQ(lit(gl, 39, 39), c.corner);
        EXPECT_EQ(lit(gl, 42, 32), c.side);
    }
    // Clockwise: a quarter turn takes the bottom-left corner to the top-left.
    OWParticleSystemQuad* q = oneParticle<OWParticleSystemQuad>(white, 90);
    // The bottom-left corner sits at offset (-8, -8) from (32, 32); turned clockwise by 90 degrees
    // it becomes (-8, 8), which is the point (24, 40).
    const owV2F_C4B_T2F_Quad& quad = q->quads()[0];
    EXPECT_NEAR(quad.bl.vertices.x, 24, 1e-3);
    EXPECT_NEAR(quad.bl.vertices.y, 40, 1e-3);
}

TEST_F(ParticleRenderTest, TextureCoordinatesCoverTheImageNotThePadding) {
    // A 20 x 12 picture is padded to a 32 x 16 texture, as the asserts confirm.
    ASSERT_TRUE(owtest::writeSolidPNG(dir + "/odd.png", 20, 12, 255, 255, 255, 255));
    OWTexture2D* odd = OWTextureCache::sharedTextureCache()->addImage(dir + "/odd.png");
    ASSERT_NE(odd, nullptr);
    ASSERT_EQ(odd->pixelsWide(), 32u);
    ASSERT_EQ(odd->pixelsHigh(), 16u);
    auto* s = owMake(new OWParticleSystemQuad, [](OWParticleSystemQuad* p) { return p->initWithTotalParticles(3); });
    s->setTexture(odd);
    for (int i = 0; i < 3; ++i) {
        const owV2F_C4B_T2F_Quad& q = s->quads()[i];
        // The image covers u 0..20/32 = 0.625 and v 0..12/16 = 0.75 of the padded texture.
        EXPECT_FLOAT_EQ(q.br.texCoords.u, 20 / 32.f);
        EXPECT_FLOAT_EQ(q.br.texCoords.v, 12 / 16.f);  // the image's top row is at v 0
        EXPECT_FLOAT_EQ(q.tl.texCoords.u, 0);
        EXPECT_FLOAT_EQ(q.tl.texCoords.v, 0);
    }
    // The rectangle (4, 4, 8, 4) has its right edge at x 12, giving u 12/32 = 0.375, and its top
    // at y 4, giving v 4/16 = 0.25.
    s->setTexture(odd, CGRectMake(4, 4, 8, 4));
    EXPECT_FLOAT_EQ(s->quads()[2].tr.texCoords.u, 12 / 32.f);
    EXPECT_FLOAT_EQ(s->quads()[2].tr.texCoords.v, 4 / 16.f);
    // No texture: coordinates 0, never a division by a zero size.
    s->setTexture(nullptr);
    EXPECT_EQ(s->texture(), nullptr);
    EXPECT_EQ(s->quads()[1].tr.texCoords.u, 0.f);
    EXPECT_EQ(s->quads()[1].tr.texCoords.v, 0.f);
    EXPECT_EQ(OWParticleSystemQuad::kMaxQuadParticles, 16384u);
    // One particle over the 16384 limit makes initWithTotalParticles fail, and owMake answers
    // null.
    EXPECT_EQ(owMake(new OWParticleSystemQuad, [](OWParticleSystemQuad* p) { return p->initWithTotalParticles(16385); }),
              nullptr);
}

// Sets the colour of every new particle, whatever the clamp at birth says.
class Tinted : public OWParticleSystemQuad {
public:
    float channel = 0;
    void initParticle(sOWParticle* p) override {
        // The base init runs first, then the colour is overwritten and its rate zeroed, so the
        // colour holds for the whole life.
        OWParticleSystemQuad::initParticle(p);
        p->color = owColor4F{channel, channel, channel, channel};
        p->colorRate = owColor4F{};
    }
};

TEST_F(ParticleRenderTest, ColourChannelsBecomeBytesTowardZeroAndNeverWrap) {
    struct Case {
        float channel;
        uint8_t byte;
    };
    // Channels become bytes by truncation: 0.5 × 255 = 127.5 gives 127, negatives give 0, and
    // anything above 1 gives 255.
    for (const Case& c : {Case{-0.000001f, 0}, Case{-0.01f, 0}, Case{0.5f, 127}, Case{1.0f, 255}, Case{1.01f, 255}}) {
        SCOPED_TRACE(c.channel);
        auto* s = owMake(new Tinted, [](Tinted* p) { return p->initWithTotalParticles(1); });
        s->channel = c.channel;
        s->setLife(10);
        // A rate of 100 over 0.1 s would emit 10 particles, but the capacity is 1, so exactly one
        // exists.
        s->setEmissionRate(100);
        s->update(0.1f);
        ASSERT_EQ(s->particleIdx(), 1u);
        const owColor4B got = s->quads()[0].tr.colors;
        EXPECT_EQ(got, (owColor4B{c.byte, c.byte, c.byte, c.byte}));
    }
}

TEST_F(ParticleRenderTest, DisplayFrameOfAnotherTextureShowsAllOfIt) {
    ASSERT_TRUE(owtest::writeSolidPNG(dir + "/other.png", 20, 12, 0, 255, 0, 255));
    OWTexture2D* other = OWTextureCache::sharedTextureCache()->addImage(dir + "/other.png");
    ASSERT_NE(other, nullptr);
    auto* s = owMake(new OWParticleSystemQuad, [](OWParticleSystemQuad* p) { return p->initWithTotalParticles(2); });
    // A 4-wide rectangle of the 8-wide white texture gives u 4/8 = 0.5.
    s->setTexture(white, CGRectMake(0, 0, 4, 4));
    EXPECT_FLOAT_EQ(s->quads()[0].br.texCoords.u, 0.5f);
    // A frame of the current texture changes nothing, whatever its rectangle.
    s->setDisplayFrame(OWSpriteFrame::frameWithTexture(white, CGRectMake(0, 0, 8, 8)));
    EXPECT_FLOAT_EQ(s->quads()[0].br.texCoords.u, 0.5f);
    // A frame of another texture shows that whole texture.
    s->setDisplayFrame(OWSpriteFrame::frameWithTexture(other, CGRectMake(2, 2, 4, 4)));
    EXPECT_EQ(s->texture(), other);
    EXPECT_FLOAT_EQ(s->quads()[1].br.texCoords.u, 20 / 32.f);
    EXPECT_FLOAT_EQ(s->quads()[1].br.texCoords.v, 12 / 16.f);
}

// The same effect on the point renderer.
OWParticleSystemPoint* asPoints(OWParticleSystemQuad* q) {
    // The same capacity and settings are copied across, so the preset pictures compare the two
    // renderers on one effect.
    const uint32_t n = q->totalParticles();
    auto* p = owMake(new OWParticleSystemPoint, [n](OWParticleSystemPoint* s) { return s->initWithTotalParticles(n); });
    p->setDuration(q->duration());
    p->setGravity(q->gravity());
    p->setSpeed(q->speed());
    p->setSpeedVar(q->speedVar());
    p->setRadialAccel(q->radialAccel());
    p->setRadialAccelVar(q->radialAccelVar());
    p->setTangentialAccel(q->tangentialAccel());
    p->setTangentialAccelVar(q->tangentialAccelVar());
    p->setAngle(q->angle());
    p->setAngleVar(q->angleVar());
    p->setPosVar(q->posVar());
    p->setLife(q->life());
    p->setLifeVar(q->lifeVar());
    p->setStartSize(q->startSize());
    p->setStartSizeVar(q->startSizeVar());
    p->setEndSize(q->endSize());
    p->setEmissionRate(q->emissionRate());
    p->setStartColor(q->startColor());
    p->setStartColorVar(q->startColorVar());
    p->setEndColor(q->endColor());
    p->setEndColorVar(q->endColorVar());
    p->setTexture(q->texture());
    p->setBlendFunc(q->blendFunc());
    return p;
}

TEST_F(ParticleRenderTest, PresetsCarryTheirValues) {
    struct Case {
        const char* name;
        std::function<OWParticleSystemQuad*(uint32_t)> make;
        uint32_t capacity;
        float rateFor100;
        owBlendFunc blend;
    };
    const owBlendFunc additive{GL_SRC_ALPHA, GL_ONE}, normal{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    // The fresh instance only fixes the type T through decltype and is released at once. The
    // returned factory builds the preset's default through node() for 0, and otherwise initialises
    // with n particles.
    auto maker = [](auto* fresh) {
        using T = std::remove_pointer_t<decltype(fresh)>;
        fresh->release();
        return [](uint32_t n) -> OWParticleSystemQuad* {
            return n ? owMake(new T, [n](T* p) { return p->initWithTotalParticles(n); }) : T::node();
        };
    };
    // For a capacity of 100, most expected rates are 100 over the preset's life, for example 100 /
    // 3 for fire. Snow and rain instead expect fixed rates of 10 and 20.
    const Case cases[] = {
        {"fireworks", maker(new OWParticleFireworks), 1500, 100 / 3.5f, normal},
        {"fire", maker(new OWParticleFire), 250, 100 / 3.f, additive},
        {"sun", maker(new OWParticleSun), 350, 100 / 1.f, additive},
        {"galaxy", maker(new OWParticleGalaxy), 200, 100 / 4.f, additive},
        {"flower", maker(new OWParticleFlower), 250, 100 / 4.f, additive},
        {"meteor", maker(new OWParticleMeteor), 150, 100 / 2.f, additive},
        {"spiral", maker(new OWParticleSpiral), 500, 100 / 12.f, normal},
        {"explosion", maker(new OWParticleExplosion), 700, 100 / 0.1f, normal},
        {"smoke", maker(new OWParticleSmoke), 200, 100 / 4.f, normal},
        {"snow", maker(new OWParticleSnow), 700, 10, normal},
        {"rain", maker(new OWParticleRain), 1000, 20, normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OWParticleSystemQuad* preset = c.make(0);
        ASSERT_NE(preset, nullptr);
        EXPECT_EQ(preset->totalParticles(), c.capacity);
        EXPECT_EQ(preset->emitterMode(), kOWParticleModeGravity);
        EXPECT_EQ(preset->endSize(), kOWParticleStartSizeEqualToEndSize);
        EXPECT_EQ(preset->blendFunc(), c.blend);
        // Our own "fire.png": premultiplied, so the plain blend stays (ONE, ...).
        ASSERT_NE(preset->texture(), nullptr);
        // The texture must be the cache entry stored under the key fire.png.
        EXPECT_EQ(preset->texture(), OWTextureCache::sharedTextureCache()->textureForKey("fire.png"));
        OWParticleSystemQuad* hundred = c.make(100);
        ASSERT_NE(hundred, nullptr);
        EXPECT_FLOAT_EQ(hundred->emissionRate(), c.rateFor100);
    }
}

// Draws `frames` steps of 1/30 s and answers the frame, rows from the top.
std::vector<uint8_t> film(OWTestGLContext& gl, OWParticleSystem* s, int frames) {
    // The system is stepped frames times by 1/30 s, then drawn once after begin2D and read back
    // with rows from the top.
    for (int i = 0; i < frames; ++i) s->update(1.f / 30);
    gl.begin2D(0, 0, 0, 1);
    s->visit();
    return gl.readFrame();
}

// Share of lit pixels in a band of rows (from the top), 0..1.
double litShare(const std::vector<uint8_t>& rgba, int w, int rowFrom, int rowTo) {
    std::size_t on = 0, all = 0;
    for (int y = rowFrom; y < rowTo; ++y)
        for (int x = 0; x < w; ++x, ++all) {
            const uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
            // A pixel counts as lit when its red, green and blue bytes sum to more than 60; an
            // empty band answers 0.
            on += (p[0] + p[1] + p[2]) > 60;
        }
    return all ? double(on) / double(all) : 0;
}

TEST(ParticlePresetPictures, PresetsLookLikeWhatTheyAre) {
    OWTestGLContext gl{256, 256};
    ASSERT_TRUE(gl.ok()) << gl.error();
    OWAutoreleasePool pool;
    owContentScaleFactor = 1.f;
    const std::string dir = owtest::scratchDir("particle_presets");
    struct Case {
        const char* name;
        std::function<OWParticleSystemQuad*()> make;
        CGPoint at;
        int frames;
        // Where most of the light must be: rows [from, to) from the top.
        int rowFrom, rowTo;
    };
    const Case cases[] = {
        {"fire", [] { return OWParticleFire::node(); }, {128, 20}, 90, 64, 256},  // the flame licks up to a quarter from the top
        {"fireworks", [] { return OWParticleFireworks::node(); }, {128, 100}, 60, 0, 256},
        {"galaxy", [] { return OWParticleGalaxy::node(); }, {128, 128}, 90, 48, 208},
        {"explosion", [] { return OWParticleExplosion::node(); }, {128, 128}, 20, 48, 208},
        {"snow", [] { return OWParticleSnow::node(); }, {128, 266}, 150, 0, 128},
        {"meteor", [] { return OWParticleMeteor::node(); }, {150, 100}, 60, 0, 256},
    };
    for (const Case& c : cases) {
        for (bool points : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (points ? " points" : " quads"));
            // Reseeding before each build gives the quad and point versions the same random
            // sequence.
            owRandomSeedAll(2024);
            OWParticleSystemQuad* quad = c.make();
            ASSERT_NE(quad, nullptr);
            // Snow starts at y 266, above the 256-row frame, and a position variance of 128
            // spreads it across the full width.
            if (std::string(c.name) == "snow") quad->setPosVar(CGPointMake(128, 0));
            OWParticleSystem* s = points ? static_cast<OWParticleSystem*>(asPoints(quad)) : quad;
            s->setPosition(c.at);
            const std::vector<uint8_t> frame = film(gl, s, c.frames);
            owtest::writePNG(dir + "/" + c.name + (points ? "-points.png" : "-quads.png"), 256, 256, frame);
            // Both values are scaled to lit pixels divided by 256, so they compare directly. The
            // band must hold over 80% of the light, and everywhere above 2.56 means more than 1%
            // of the 65536 pixels are lit.
            const double inBand = litShare(frame, 256, c.rowFrom, c.rowTo) * (c.rowTo - c.rowFrom);
            const double everywhere = litShare(frame, 256, 0, 256) * 256;
            EXPECT_GT(everywhere, 256 * 0.01) << "hardly anything drawn";
            EXPECT_GT(inBand, everywhere * 0.8) << "the light is not where this effect puts it";
        }
    }
    // This test has no fixture, so it purges the texture cache itself.
    OWTextureCache::purgeSharedTextureCache();
}

}  // namespace
