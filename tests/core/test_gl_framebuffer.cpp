// The framebuffer-object entry points: found on the driver, usable for a
// texture target, and reported missing when the configuration lacks the
// extension.
#include <gtest/gtest.h>

#include <vector>

#include "OWConfiguration.h"
#include "owGL.h"
#include "ow_test_configured_gl.h"
#include "ow_test_gl.h"

namespace {

using FramebufferTest = owtest::ConfiguredGLTest;

// The binding is checked three times through owGLCurrentFramebuffer: 0 on entry, the new name once
// bound, and 0 again after unbinding, so a target left bound fails here.
TEST_F(FramebufferTest, TextureTargetTakesDrawingAndTheBindingComesBack) {
    ASSERT_TRUE(owGLHasFramebufferObjects());
    EXPECT_EQ(owGLCurrentFramebuffer(), 0);
    GLuint tex = 0, fbo = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // A null data pointer allocates the 8 x 4 RGBA storage with undefined contents; the green
    // clear below is what makes every byte predictable.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    owGLGenFramebuffers(1, &fbo);
    ASSERT_NE(fbo, 0u);
    owGLBindFramebuffer(fbo);
    owGLFramebufferTexture2D(GL_COLOR_ATTACHMENT0_OES, tex, 0);
    ASSERT_EQ(owGLCheckFramebufferStatus(), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_OES));
    EXPECT_EQ(owGLCurrentFramebuffer(), static_cast<GLint>(fbo));
    glViewport(0, 0, 8, 4);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // 8 x 4 pixels at 4 bytes each is 128 bytes; the checks cover red and green of the first pixel
    // and alpha of the last.
    std::vector<uint8_t> px(8 * 4 * 4);
    glReadPixels(0, 0, 8, 4, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 255);
    EXPECT_EQ(px[px.size() - 1], 255);
    owGLBindFramebuffer(0);
    EXPECT_EQ(owGLCurrentFramebuffer(), 0);
    owGLDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The overridden extension list names only the npot extension, so the query answers false on the
// same driver the first test used.
TEST_F(FramebufferTest, ADriverWithoutTheExtensionHasNoFramebufferObjects) {
    OWConfigurationOverrides o;
    o.extensions = "GL_OES_texture_npot";
    OWConfiguration::setOverrides(o);
    EXPECT_FALSE(owGLHasFramebufferObjects());
}

}  // namespace
