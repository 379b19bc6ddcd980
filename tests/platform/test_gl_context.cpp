/*
 * Checks that the headless test context clears both corners of a 32×16 surface to red, read back
 * packed as RGBA, and that it reports OpenGL ES-CM 1.1.
 */
#include <gtest/gtest.h>

#include "ow_test_gl.h"

TEST(TestGLContext, ClearsAndReadsBackHeadless) {
    OWTestGLContext gl(32, 16);
    ASSERT_TRUE(gl.ok()) << gl.error();
    gl.begin2D(1, 0, 0, 1);
    EXPECT_EQ(gl.readPixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(gl.readPixel(31, 15), 0xFF0000FFu);
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_NE(std::string(version).find("OpenGL ES-CM 1.1"), std::string::npos) << version;
}
