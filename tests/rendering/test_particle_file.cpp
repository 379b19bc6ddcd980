// Particle description files: every key lands where it belongs, the texture
// comes from the named file or from the embedded image (cached under the
// file's name), and bad files are refused or clamped with a message that
// names the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OWFileUtils.h"
#include "OWParticleDescription.h"
#include "OWParticleSystemPoint.h"
#include "OWParticleSystemQuad.h"
#include "OWPropertyList.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"
#include "ow_test_codec.h"
#include "ow_test_gl.h"
#include "ow_test_images.h"

namespace {

using owtest::base64;
using owtest::deflate;

// The file is read byte by byte to EOF; a file that cannot be opened yields an empty vector, which
// the caller asserts against.
std::vector<uint8_t> readFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
        std::fclose(f);
    }
    return bytes;
}

// A description with every key, gravity mode.
OWPlistValue description() {
    // Every value is stored as a real except maxParticles, the two blend factors and emitterType,
    // which are integers.
    OWPlistValue d = OWPlistValue::dict();
    auto num = [&](const char* k, double v) { d.set(k, OWPlistValue::real(v)); };
    d.set("maxParticles", OWPlistValue::integer(120));
    // A duration of -1 is expected back unchanged.
    num("angle", 90), num("angleVariance", 10), num("duration", -1);
    d.set("blendFuncSource", OWPlistValue::integer(GL_ONE));
    d.set("blendFuncDestination", OWPlistValue::integer(GL_ONE_MINUS_SRC_ALPHA));
    num("startColorRed", 1), num("startColorGreen", 0.5), num("startColorBlue", 0.25), num("startColorAlpha", 1);
    num("startColorVarianceRed", 0.1), num("startColorVarianceGreen", 0.2), num("startColorVarianceBlue", 0.3),
        num("startColorVarianceAlpha", 0.4);
    num("finishColorRed", 0), num("finishColorGreen", 0.1), num("finishColorBlue", 0.2), num("finishColorAlpha", 0);
    num("finishColorVarianceRed", 0.05), num("finishColorVarianceGreen", 0.06), num("finishColorVarianceBlue", 0.07),
        num("finishColorVarianceAlpha", 0.08);
    num("startParticleSize", 32), num("startParticleSizeVariance", 4);
    // A finish size of -1 is expected back unchanged as endSize.
    num("finishParticleSize", -1), num("finishParticleSizeVariance", 2);
    num("sourcePositionx", 160), num("sourcePositiony", 240);
    num("sourcePositionVariancex", 7), num("sourcePositionVariancey", 9);
    num("rotationStart", 15), num("rotationStartVariance", 5), num("rotationEnd", 90), num("rotationEndVariance", 6);
    d.set("emitterType", OWPlistValue::integer(0));
    num("gravityx", 3), num("gravityy", -98);
    num("speed", 120), num("speedVariance", 30);
    num("radialAcceleration", -12), num("radialAccelVariance", 2);
    num("tangentialAcceleration", 8), num("tangentialAccelVariance", 1);
    num("maxRadius", 555), num("minRadius", 444), num("rotatePerSecond", 333);  // radius keys: not read here
    num("particleLifespan", 1.5), num("particleLifespanVariance", 0.25);
    d.set("textureFileName", OWPlistValue::string("spark.png"));
    return d;
}

struct ParticleFileTest : ::testing::Test {
    OWTestGLContext gl{64, 64};
    OWAutoreleasePool pool;
    std::string dir;

    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        owContentScaleFactor = 1.f;
        // The resource root points at the scratch folder, so bare names such as spark.png resolve
        // there. The picture is 16 x 16 with every byte 200.
        dir = owtest::scratchDir("particle_file");
        OWFileUtils::setResourceRoot(dir);
        // An opaque RGB picture: its texture has no premultiplied alpha.
        std::vector<uint8_t> rgba(16 * 16 * 4, 200);
        ASSERT_TRUE(owtest::writePNG(dir + "/spark.png", 16, 16, rgba, false));
    }
    void TearDown() override {
        // Resetting the root and purging the cache keeps this folder's textures out of the next
        // test.
        OWFileUtils::setResourceRoot("");
        OWTextureCache::purgeSharedTextureCache();
    }
    // The bare name is returned, relative to the resource root, which is the form particleWithFile
    // receives.
    std::string write(const std::string& name, const OWPlistValue& v, bool binary = false) {
        EXPECT_TRUE(OWPlistWriteFile(v, dir + "/" + name, binary));
        return name;
    }
};

TEST_F(ParticleFileTest, EveryKeyLandsInItsProperty) {
    // The same description is written in both plist encodings, and each must read back
    // identically.
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "xml");
        OWParticleSystemQuad* p = OWParticleSystemQuad::particleWithFile(write("full.plist", description(), binary));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->totalParticles(), 120u);
        // The emission rate is derived as capacity over lifespan: 120 / 1.5 = 80 per second.
        EXPECT_FLOAT_EQ(p->emissionRate(), 120 / 1.5f);
        EXPECT_EQ(p->angle(), 90);
        EXPECT_EQ(p->angleVar(), 10);
        EXPECT_EQ(p->duration(), -1);
        EXPECT_EQ(p->startColor(), (owColor4F{1, 0.5f, 0.25f, 1}));
        EXPECT_EQ(p->startColorVar(), (owColor4F{0.1f, 0.2f, 0.3f, 0.4f}));
        EXPECT_EQ(p->endColor(), (owColor4F{0, 0.1f, 0.2f, 0}));
        EXPECT_EQ(p->endColorVar(), (owColor4F{0.05f, 0.06f, 0.07f, 0.08f}));
        EXPECT_EQ(p->startSize(), 32);
        EXPECT_EQ(p->startSizeVar(), 4);
        EXPECT_EQ(p->endSize(), -1);
        EXPECT_EQ(p->endSizeVar(), 2);
        EXPECT_EQ(p->position(), CGPointMake(160, 240));  // the node moves; the source stays at 0
        EXPECT_EQ(p->sourcePosition(), CGPointZero);
        EXPECT_EQ(p->posVar(), CGPointMake(7, 9));
        EXPECT_EQ(p->startSpin(), 15);
        EXPECT_EQ(p->startSpinVar(), 5);
        EXPECT_EQ(p->endSpin(), 90);
        EXPECT_EQ(p->endSpinVar(), 6);
        EXPECT_EQ(p->emitterMode(), kOWParticleModeGravity);
        EXPECT_EQ(p->gravity(), CGPointMake(3, -98));
        EXPECT_EQ(p->speed(), 120);
        EXPECT_EQ(p->speedVar(), 30);
        EXPECT_EQ(p->radialAccel(), -12);
        EXPECT_EQ(p->radialAccelVar(), 2);
        EXPECT_EQ(p->tangentialAccel(), 8);
        EXPECT_EQ(p->tangentialAccelVar(), 1);
        EXPECT_EQ(p->life(), 1.5f);
        EXPECT_EQ(p->lifeVar(), 0.25f);
        EXPECT_EQ(p->positionType(), kOWPositionTypeFree);
        EXPECT_FALSE(p->autoRemoveOnFinish());
        ASSERT_NE(p->texture(), nullptr);
        // addImage answers the cached texture for a name already loaded, so equality shows the
        // system's texture came from spark.png through the cache.
        EXPECT_EQ(p->texture(), OWTextureCache::sharedTextureCache()->addImage("spark.png"));
        // The file's (ONE, ONE_MINUS_SRC_ALPHA) meets a texture without premultiplied alpha.
        EXPECT_EQ(p->blendFunc(), (owBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
    }

    // Radius mode reads the radius keys, sets no end spread, and leaves the gravity keys.
    OWPlistValue d = description();
    // In radius mode, maxRadius 555 becomes the start radius and minRadius 444 the end radius. The
    // end radius spread stays 0 because no key is read for it.
    d.set("emitterType", OWPlistValue::integer(1));
    d.set("maxRadiusVariance", OWPlistValue::real(11));
    d.set("rotatePerSecondVariance", OWPlistValue::real(22));
    // A destination of ONE makes the blend (ONE, ONE), which the loader must keep as written.
    d.set("blendFuncDestination", OWPlistValue::integer(GL_ONE));
    // The point renderer reads the same file format as the quad renderer.
    OWParticleSystemPoint* r = OWParticleSystemPoint::particleWithFile(write("radius.plist", d));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->emitterMode(), kOWParticleModeRadius);
    EXPECT_EQ(r->startRadius(), 555);
    EXPECT_EQ(r->startRadiusVar(), 11);
    EXPECT_EQ(r->endRadius(), 444);
    EXPECT_EQ(r->endRadiusVar(), 0);
    EXPECT_EQ(r->rotatePerSecond(), 333);
    EXPECT_EQ(r->rotatePerSecondVar(), 22);
    EXPECT_EQ(r->blendFunc(), (owBlendFunc{GL_ONE, GL_ONE}));  // only the default blend follows the texture
}

TEST_F(ParticleFileTest, EmbeddedImageIsUsedWhenTheFileIsMissingAndCachedUnderItsName) {
    const std::vector<uint8_t> png = readFile(dir + "/spark.png");
    ASSERT_FALSE(png.empty());
    // In zlib's convention, window bits 31 ask for a gzip wrapper and 15 for a zlib one, so the
    // loader must accept both.
    for (int windowBits : {31, 15}) {
        SCOPED_TRACE(windowBits == 31 ? "gzip" : "zlib");
        // Purging first ensures the name is not already cached from the previous pass.
        OWTextureCache::purgeSharedTextureCache();
        const std::string name = windowBits == 31 ? "embedded-gz.png" : "embedded-z.png";
        OWPlistValue d = description();
        d.set("textureFileName", OWPlistValue::string(name));
        // The compressed PNG is base64-encoded with 76 passed as the helper's line argument.
        d.set("textureImageData", OWPlistValue::string(base64(deflate(png, windowBits), 76)));
        OWParticleSystemQuad* p = OWParticleSystemQuad::particleWithFile(write("embedded.plist", d));
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->texture(), nullptr);
        EXPECT_EQ(p->texture()->contentSizeInPixels(), CGSizeMake(16, 16));
        // A later description naming the same file finds it in the cache.
        OWPlistValue again = description();
        // This description names a file that does not exist and carries no image data, so its
        // texture can come only from the cache entry made under that name.
        again.set("textureFileName", OWPlistValue::string(name));
        OWParticleSystemQuad* q = OWParticleSystemQuad::particleWithFile(write("again.plist", again));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->texture(), p->texture());
    }
    // The named file wins over embedded data.
    OWPlistValue d = description();
    // Unreadable embedded data is ignored because the named spark.png loads.
    d.set("textureImageData", OWPlistValue::string("not even base64 !!!"));
    OWParticleSystemQuad* p = OWParticleSystemQuad::particleWithFile(write("both.plist", d));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->texture(), OWTextureCache::sharedTextureCache()->addImage("spark.png"));
}

TEST_F(ParticleFileTest, BadFilesAreRefusedOrClampedWithTheFileNamed) {
    const std::vector<uint8_t> notAnImage(5000, 'x');
    // Once inflated, huge is 4096 bytes over kOWParticleMaxImageBytes.
    const std::vector<uint8_t> huge(kOWParticleMaxImageBytes + 4096, 0);
    struct Case {
        const char* what;
        std::function<void(OWPlistValue&)> edit;
        bool made;
        uint32_t capacity;
        bool textured;
        const char* message;
    };
    // Each case gives whether a system is made, its capacity and whether it has a texture, plus a
    // fragment the stderr message must contain. Five million is clamped to the 16384 quad limit,
    // and removed keys read as 0 and are listed in the message.
    const Case cases[] = {
        {"no capacity", [](OWPlistValue& d) { d.remove("maxParticles"); }, false, 0, false, "maxParticles"},
        {"negative capacity", [](OWPlistValue& d) { d.set("maxParticles", OWPlistValue::integer(-5)); }, false, 0,
         false, "maxParticles"},
        {"millions", [](OWPlistValue& d) { d.set("maxParticles", OWPlistValue::integer(5000000)); }, true,
         OWParticleSystemQuad::kMaxQuadParticles, true, "clamped to 16384"},
        {"missing keys read 0",
         [](OWPlistValue& d) {
             d.remove("speed");
             d.remove("startColorRed");
         },
         true, 120, true, "missing startColorRed, speed"},
        {"not a number", [](OWPlistValue& d) { d.set("speed", OWPlistValue::string("nan")); }, true, 120, true,
         "\"speed\" is not a finite number"},
        {"unknown blend", [](OWPlistValue& d) { d.set("blendFuncSource", OWPlistValue::integer(7)); }, true, 120,
         true, "not GL blend factors"},
        {"embedded bytes are not an image",
         [&](OWPlistValue& d) {
             d.set("textureFileName", OWPlistValue::string("absent.png"));
             d.set("textureImageData", OWPlistValue::string(base64(deflate(notAnImage, 31))));
         },
         true, 120, false, "not a picture"},
        {"embedded bytes do not inflate",
         [&](OWPlistValue& d) {
             d.set("textureFileName", OWPlistValue::string("absent.png"));
             d.set("textureImageData", OWPlistValue::string(base64(notAnImage)));
         },
         true, 120, false, "does not inflate"},
        {"embedded bytes inflate too far",
         [&](OWPlistValue& d) {
             d.set("textureFileName", OWPlistValue::string("absent.png"));
             d.set("textureImageData", OWPlistValue::string(base64(deflate(huge, 31))));
         },
         true, 120, false, "inflates past"},
        {"no texture at all", [](OWPlistValue& d) { d.set("textureFileName", OWPlistValue::string("absent.png")); },
         true, 120, false, "no texture \"absent.png\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OWPlistValue d = description();
        c.edit(d);
        // Every case writes to the same bad.plist, so every message must name that file.
        const std::string name = write("bad.plist", d);
        // Stderr is captured only around the load, so the message checked is the loader's own.
        testing::internal::CaptureStderr();
        OWParticleSystemQuad* p = OWParticleSystemQuad::particleWithFile(name);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(p != nullptr, c.made);
        EXPECT_NE(said.find("bad.plist"), std::string::npos) << said;
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        if (!p) continue;
        EXPECT_EQ(p->totalParticles(), c.capacity);
        EXPECT_EQ(p->texture() != nullptr, c.textured);
        // Five steps of 0.1 s must keep the particle count within capacity, even with clamped or
        // zeroed values.
        for (int i = 0; i < 5; ++i) p->update(0.1f);  // runs without harm
        EXPECT_LE(p->particleCount(), p->totalParticles());
    }

    // Files that are not descriptions at all.
    ASSERT_TRUE(owtest::writeBytes(dir + "/garbage.plist", {'n', 'o', 'p', 'e'}));
    // A top-level array is valid plist but not a description, so it must be refused.
    OWPlistValue list = OWPlistValue::array();
    write("list.plist", list);
    // A string with a NUL byte inside: refused, never aborted on.
    const std::string nul = std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                        "<key>maxParticles</key><integer>3</integer>"
                                        "<key>textureFileName</key><string>spark") +
                            '\0' + ".png</string></dict></plist>";
    // The NUL byte sits inside the texture name's string; the loader must refuse the file and not
    // abort.
    ASSERT_TRUE(owtest::writeBytes(dir + "/nul.plist", std::vector<uint8_t>(nul.begin(), nul.end())));
    // nowhere.plist is never written; it stands for a file that cannot be found.
    for (const char* name : {"garbage.plist", "list.plist", "nowhere.plist", "nul.plist"}) {
        SCOPED_TRACE(name);
        testing::internal::CaptureStderr();
        EXPECT_EQ(OWParticleSystemQuad::particleWithFile(name), nullptr);
        EXPECT_NE(testing::internal::GetCapturedStderr().find(name), std::string::npos);
    }
}

}  // namespace
