// OpenGL ES 1.1 headers, and the GL error check the engine uses.
#pragma once

#include <GLES/gl.h>
#include <GLES/glext.h>

// Prints "OpenGL error 0x%04X in <where>" for every pending GL error.
void owCheckGLError(const char* where);
#define CHECK_GL_ERROR_DEBUG() owCheckGLError(__func__)
