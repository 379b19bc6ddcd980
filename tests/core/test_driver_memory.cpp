// Letting the driver give up deleted textures (owReleaseDriverTextures, run by
// the director after scene changes and purges) in the middle of drawing: what
// was drawn, the bound framebuffer and renderbuffer, the clear colour, the
// colour mask and the scissor test are as they were; without a current
// context or framebuffer objects nothing is done.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "OWConfiguration.h"
#include "OWDirector.h"
#include "owGL.h"
#include "ow_test_configured_gl.h"
#include "ow_test_gl.h"

namespace {

using DriverMemoryTest = owtest::ConfiguredGLTest;

struct DrawingState {
    GLint framebuffer = 0, renderbuffer = 0;
    GLfloat clear[4] = {};
    GLboolean mask[4] = {};
    GLboolean scissor = GL_FALSE;
    GLint scissorBox[4] = {};
    GLint viewport[4] = {};

    static DrawingState now() {
        DrawingState s;
        s.framebuffer = owGLCurrentFramebuffer();
        glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &s.renderbuffer);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clear);
        glGetBooleanv(GL_COLOR_WRITEMASK, s.mask);
        s.scissor = glIsEnabled(GL_SCISSOR_TEST);
        glGetIntegerv(GL_SCISSOR_BOX, s.scissorBox);
        glGetIntegerv(GL_VIEWPORT, s.viewport);
        return s;
    }
    bool operator==(const DrawingState& o) const {
        for (int i = 0; i < 4; ++i)
            if (clear[i] != o.clear[i] || mask[i] != o.mask[i] || scissorBox[i] != o.scissorBox[i] ||
                viewport[i] != o.viewport[i])
                return false;
        return framebuffer == o.framebuffer && renderbuffer == o.renderbuffer && scissor == o.scissor;
    }
};

// The window, or a texture of its own, half drawn: a green clear, then a
// scissored red square, with the given mask and scissor left set and a
// renderbuffer bound, as a frame or a render texture would have them.
TEST_F(DriverMemoryTest, WhatWasDrawnAndTheDrawingStateStayAsTheyWere) {
    struct Case {
        const char* name;
        bool intoTexture;
        bool scissorLeftOn;
        GLboolean maskRed;
    };
    const Case cases[] = {
        {"window, scissor off, full mask", false, false, GL_TRUE},
        {"window, scissor on, red masked off", false, true, GL_FALSE},
        {"render texture, scissor on, full mask", true, true, GL_TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(owGLHasFramebufferObjects());
        GLuint tex = 0, fbo = 0, rb = 0;
        if (c.intoTexture) {
            glGenTextures(1, &tex);
            glBindTexture(GL_TEXTURE_2D, tex);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            owGLGenFramebuffers(1, &fbo);
            owGLBindFramebuffer(fbo);
            owGLFramebufferTexture2D(GL_COLOR_ATTACHMENT0_OES, tex, 0);
            ASSERT_EQ(owGLCheckFramebufferStatus(), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_OES));
        }
        owGLGenRenderbuffers(1, &rb);
        owGLBindRenderbuffer(rb);
        glViewport(0, 0, 32, 32);
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(4, 4, 8, 8);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (!c.scissorLeftOn) glDisable(GL_SCISSOR_TEST);
        glClearColor(0.25f, 0.5f, 0.75f, 1);
        glColorMask(c.maskRed, GL_TRUE, GL_TRUE, GL_TRUE);
        const DrawingState before = DrawingState::now();

        EXPECT_TRUE(owReleaseDriverTextures());

        EXPECT_TRUE(DrawingState::now() == before);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_SCISSOR_TEST);
        uint8_t inside[4] = {}, outside[4] = {};
        glReadPixels(6, 6, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, inside);
        glReadPixels(20, 20, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, outside);
        EXPECT_EQ(inside[0], 255);
        EXPECT_EQ(inside[1], 0);
        EXPECT_EQ(outside[0], 0);
        EXPECT_EQ(outside[1], 255);

        owGLBindRenderbuffer(0);
        owGLDeleteRenderbuffers(1, &rb);
        if (c.intoTexture) {
            owGLBindFramebuffer(0);
            owGLDeleteFramebuffers(1, &fbo);
            glDeleteTextures(1, &tex);
        }
    }
}

TEST_F(DriverMemoryTest, WithoutAContextOrFramebufferObjectsNothingIsDone) {
    OWConfigurationOverrides o;
    o.extensions = "GL_OES_texture_npot";
    OWConfiguration::setOverrides(o);
    glClearColor(0.5f, 0, 0, 1);
    const DrawingState before = DrawingState::now();
    EXPECT_FALSE(owReleaseDriverTextures());
    EXPECT_TRUE(DrawingState::now() == before);
    OWConfiguration::clearOverrides();
    OWConfiguration::purgeSharedConfiguration();

    SDL_GL_MakeCurrent(gl.window(), nullptr);
    EXPECT_FALSE(owReleaseDriverTextures());
    gl.makeCurrent();
}

}  // namespace
