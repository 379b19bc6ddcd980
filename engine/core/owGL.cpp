#include "owGL.h"

#include <cstdio>

void owCheckGLError(const char* where) {
    for (GLenum err = glGetError(); err != GL_NO_ERROR; err = glGetError()) {
        std::fprintf(stderr, "OpenGL error 0x%04X in %s\n", err, where);
    }
}
