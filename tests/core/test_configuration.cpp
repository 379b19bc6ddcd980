/*
 * Tests OWConfiguration, the shared record of GL limits, GL extensions and the OS version. It
 * reads these values from the current GL context, and an overrides struct can pin any of them. OS
 * version strings pack into one byte per component. Extension checks match whole names in the
 * driver's space-separated list. Overrides apply to a configuration that already exists and can be
 * lifted again, and a purge drops the shared instance so the next call builds a new one. Each test
 * ends by clearing overrides and purging, so no state leaks between tests.
 */
#include <gtest/gtest.h>

#include "OWConfiguration.h"
#include "ow_test_gl.h"

namespace {

// Clears the overrides before the purge, so the next test's configuration is built with neither
// pinned values nor cached ones.
struct ConfigurationTest : ::testing::Test {
    void TearDown() override {
        OWConfiguration::clearOverrides();
        OWConfiguration::purgeSharedConfiguration();
    }
};

// Components fill bytes from the top down. "1.2.3.4.5" keeps only four components,
// "6.1.0-18-amd64" stops at the text after the third number, and an empty string packs to 0.
TEST(ConfigurationVersion, PacksOneBytePerComponent) {
    struct Case { const char* text; uint32_t want; } cases[] = {
        {"4.0", 0x04000000}, {"3.1.3", 0x03010300}, {"5.1.1", 0x05010100}, {"4.3", 0x04030000},
        {"1.2.3.4.5", 0x01020304}, {"6.1.0-18-amd64", 0x06010000}, {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(OWConfiguration::packOSVersion(c.text), c.want) << c.text;
}

// The same feature is reported through different vendor names: BGRA via IMG, APPLE or EXT, and
// NPOT via APPLE, OES or ARB. Each case installs its extension string as an override before
// asking.
TEST_F(ConfigurationTest, ExtensionNamesOfTheDeviceAndOfDesktopDrivers) {
    struct Case {
        const char* extensions;
        bool pvrtc, npot, bgra, discard;
    } cases[] = {
        {"GL_IMG_texture_compression_pvrtc GL_APPLE_texture_2D_limited_npot GL_IMG_texture_format_BGRA8888 "
         "GL_EXT_discard_framebuffer", true, true, true, true},
        {"GL_APPLE_texture_format_BGRA8888", false, false, true, false},
        {"GL_OES_texture_npot GL_EXT_texture_format_BGRA8888 GL_EXT_discard_framebuffer", false, true, true, true},
        {"GL_ARB_texture_non_power_of_two", false, true, false, false},
        // Prefixes and longer names are different extensions.
        {"GL_EXT_discard GL_OES_texture_npot_extra GL_IMG_texture_compression", false, false, false, false},
        {"", false, false, false, false},
    };
    // Each pass replaces the previous override, so the extensions from one case do not carry into
    // the next.
    for (const auto& c : cases) {
        OWConfigurationOverrides o;
        o.extensions = c.extensions;
        OWConfiguration::setOverrides(o);
        OWConfiguration* conf = OWConfiguration::sharedConfiguration();
        EXPECT_EQ(conf->supportsPVRTC(), c.pvrtc) << c.extensions;
        EXPECT_EQ(conf->supportsNPOT(), c.npot) << c.extensions;
        EXPECT_EQ(conf->supportsBGRA8888(), c.bgra) << c.extensions;
        EXPECT_EQ(conf->supportsDiscardFramebuffer(), c.discard) << c.extensions;
    }
    // An empty name never matches, not even the empty parts of a list.
    EXPECT_FALSE(OWConfiguration::sharedConfiguration()->checkForGLExtension(""));
}

// Needs a real GL context from the test helper. The expected values come from asking the driver
// directly and are compared with what the configuration read.
TEST_F(ConfigurationTest, ReadsTheCurrentContextOnceAndEveryValueCanBePinned) {
    OWTestGLContext gl;
    ASSERT_TRUE(gl.ok()) << gl.error();
    OWConfiguration* conf = OWConfiguration::sharedConfiguration();
    EXPECT_EQ(OWConfiguration::sharedConfiguration(), conf);
    GLint maxTex = 0, depth = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
    glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(conf->maxTextureSize(), maxTex);
    EXPECT_GE(conf->maxTextureSize(), 64);
    EXPECT_EQ(conf->maxModelviewStackDepth(), depth);
    // With no systemVersion pinned, the version comes from the running system, so it only has to
    // be nonzero.
    EXPECT_NE(conf->OSVersion(), 0u);
    std::string ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    EXPECT_EQ(conf->supportsNPOT(), ext.find("npot") != std::string::npos || ext.find("non_power_of_two") != std::string::npos);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);  // asking the driver left no error behind

    OWConfigurationOverrides o;
    o.maxTextureSize = 1024;
    o.supportsNPOT = false;
    o.supportsPVRTC = true;
    o.supportsBGRA8888 = false;
    o.supportsDiscardFramebuffer = false;
    o.maxModelviewStackDepth = 16;
    o.systemVersion = "3.1.3";
    o.maxSamplesAllowed = 4;
    // Pins every value on the configuration that already exists; conf returns the pinned values
    // from the next call on. The pinned version "3.1.3" packs to 0x03010300.
    OWConfiguration::setOverrides(o);
    EXPECT_EQ(conf->maxTextureSize(), 1024);
    EXPECT_FALSE(conf->supportsNPOT());
    EXPECT_TRUE(conf->supportsPVRTC());
    EXPECT_FALSE(conf->supportsBGRA8888());
    EXPECT_FALSE(conf->supportsDiscardFramebuffer());
    EXPECT_EQ(conf->maxModelviewStackDepth(), 16);
    EXPECT_EQ(conf->OSVersion(), 0x03010300u);
    EXPECT_EQ(conf->maxSamplesAllowed(), 4);

    // Before 4.0 there is no multisampling unless a value is pinned.
    o.maxSamplesAllowed.reset();
    OWConfiguration::setOverrides(o);
    EXPECT_EQ(conf->maxSamplesAllowed(), 0);

    // Lifting the overrides brings back what the driver said.
    OWConfiguration::clearOverrides();
    EXPECT_EQ(conf->maxTextureSize(), maxTex);

    // A purge forgets the values; the next configuration reads again.
    OWConfiguration::purgeSharedConfiguration();
    o = {};
    o.maxTextureSize = 512;
    OWConfiguration::setOverrides(o);
    EXPECT_EQ(OWConfiguration::sharedConfiguration()->maxTextureSize(), 512);
}

}  // namespace
