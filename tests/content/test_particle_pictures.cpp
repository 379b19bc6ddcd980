// The bundle's particle descriptions through the engine's own particle
// reader and quad renderer: each one loads from the bundle (its texture from
// the embedded image), runs, and draws what it stands for where it should.
// Pictures of each go to the scratch folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "OWParticleSystemQuad.h"
#include "OWRandom.h"
#include "OWTextureCache.h"
#include "ow_test_gl.h"
#include "ow_test_images.h"

namespace {

std::vector<uint8_t> film(OWTestGLContext& gl, OWParticleSystem* s, int frames) {
    for (int i = 0; i < frames; ++i) s->update(1.f / 30);
    gl.begin2D(0.1f, 0.12f, 0.2f, 1);
    s->visit();
    return gl.readFrame();
}

// Lit pixels (clearly brighter than the background) in a box, rows from the top.
int litIn(const std::vector<uint8_t>& rgba, int w, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
            n += (p[0] + p[1] + p[2]) > 200;
        }
    return n;
}

}  // namespace

TEST(BundleParticles, EachDescriptionDrawsWhatItStandsFor) {
    OWTestGLContext gl{1024, 768};
    ASSERT_TRUE(gl.ok()) << gl.error();
    OWAutoreleasePool pool;
    owContentScaleFactor = 1.f;
    const std::string dir = owtest::scratchDir("bundle_particles");
    struct Case {
        const char* file;
        bool keepPosition;   // the description places itself (full-screen effects)
        int frames;
        // Where the light must be (rows and columns from the top-left) and where it must not.
        int x0, y0, x1, y1;
        int minLit;
        int minSharePercent;   // of all the light; 0 for effects that fill the screen
    };
    const Case cases[] = {
        // A burst around the found spot, gone within a second.
        {"SpotFireworks.plist", false, 8, 384, 256, 640, 512, 300, 80},
        // Rockets from the bottom reaching the upper half.
        {"CongratulationFireworks.plist", true, 75, 0, 0, 1024, 384, 300, 0},
        // Sparkles circling the score within about 100 points.
        {"BestScoreParticle.plist", false, 40, 400, 270, 624, 500, 200, 80},
        // Sparks just above the fuse.
        {"BombFuse.plist", false, 20, 462, 300, 562, 390, 50, 80},
        // Flakes all down the screen after a while: the bottom and the top both hold some.
        {"SnowySlow.plist", true, 400, 0, 500, 1024, 768, 100, 0},
        {"SnowySlow.plist", true, 400, 0, 0, 1024, 268, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        owRandomSeedAll(7);
        OWParticleSystemQuad* p = OWParticleSystemQuad::particleWithFile(c.file);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->texture(), nullptr) << "the embedded texture did not load";
        if (!c.keepPosition) p->setPosition(CGPointMake(512, 384));
        std::vector<uint8_t> frame = film(gl, p, c.frames);
        owtest::writePNG(dir + "/" + std::string(c.file).substr(0, std::string(c.file).size() - 6) + ".png", 1024, 768, frame);
        int inside = litIn(frame, 1024, c.x0, c.y0, c.x1, c.y1);
        int all = litIn(frame, 1024, 0, 0, 1024, 768);
        EXPECT_GE(inside, c.minLit);
        EXPECT_GE(inside, all * c.minSharePercent / 100) << "the light is not where this effect puts it";
    }
    // The burst of a find is over quickly, so that it can fire again at the next find.
    owRandomSeedAll(7);
    OWParticleSystemQuad* burst = OWParticleSystemQuad::particleWithFile("SpotFireworks.plist");
    ASSERT_NE(burst, nullptr);
    for (int i = 0; i < 60; ++i) burst->update(1.f / 30);
    EXPECT_EQ(burst->particleCount(), 0u);
    OWTextureCache::purgeSharedTextureCache();
}
