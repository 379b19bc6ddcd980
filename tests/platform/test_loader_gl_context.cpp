/*
 * Checks OWLoaderGLContext, a second context that shares objects with the one current when it is
 * made. A texture created and filled on a worker thread through it can be drawn on the main
 * context. Making one fails with an error text when the calling thread has no current context.
 */
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <memory>
#include <thread>

#include "OWLoaderGLContext.h"
#include "ow_test_gl.h"

TEST(LoaderGLContext, TextureUploadedOnAWorkerDrawsOnTheMainContext) {
    OWTestGLContext gl(8, 8);
    ASSERT_TRUE(gl.ok()) << gl.error();
    std::string error;
    // Must run while gl's context is current on this thread, because the loader shares objects
    // with the current context.
    std::unique_ptr<OWLoaderGLContext> loader(OWLoaderGLContext::createSharingCurrent(&error));
    ASSERT_TRUE(loader) << error;

    GLuint name = 0;
    bool workerOk = false;
    std::thread([&] {
        // A new thread starts with no context, so the loader must be made current there before any
        // GL call.
        EXPECT_FALSE(OWLoaderGLContext::threadHasCurrentContext());
        if (!loader->makeCurrent()) return;
        const uint8_t green[4] = {0, 255, 0, 255};
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
        // glFinish completes the upload before the worker releases the context, so the main
        // context sees the filled texture.
        glFinish();
        workerOk = glGetError() == GL_NO_ERROR;
        loader->clearCurrent();
    }).join();
    ASSERT_TRUE(workerOk);
    ASSERT_NE(name, 0u);

    gl.begin2D(0, 0, 0, 1);
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4f(1, 1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, name);
    // Two triangles cover the whole 8×8 surface. With a white vertex colour the texture's green
    // comes through, read back as packed RGBA 0x00FF00FF.
    const GLfloat verts[] = {0, 0, 8, 0, 0, 8, 8, 8};
    const GLfloat uvs[] = {0, 0, 1, 0, 0, 1, 1, 1};
    glVertexPointer(2, GL_FLOAT, 0, verts);
    glTexCoordPointer(2, GL_FLOAT, 0, uvs);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    EXPECT_EQ(gl.readPixel(4, 4), 0x00FF00FFu);
    glDeleteTextures(1, &name);
}

TEST(LoaderGLContext, RefusedWithoutACurrentContext) {
    std::string error;
    // Runs on a fresh thread, so no context is current there.
    std::thread([&] { EXPECT_EQ(OWLoaderGLContext::createSharingCurrent(&error), nullptr); }).join();
    EXPECT_FALSE(error.empty());
}
