// OpenGL ES 1.1 headers, the GL error check the engine uses, and the entry
// points of the OES framebuffer-object extension.
#pragma once

#include <GLES/gl.h>
#include <GLES/glext.h>

// Prints "OpenGL error 0x%04X in <where>" for every pending GL error.
void owCheckGLError(const char* where);
#define CHECK_GL_ERROR_DEBUG() owCheckGLError(__func__)

// The OES framebuffer-object functions, looked up once (through
// eglGetProcAddress) on first use. A member is null when the driver does not
// export that function.
struct OWGLFramebufferFunctions {
    PFNGLGENFRAMEBUFFERSOESPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSOESPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFEROESPROC bindFramebuffer = nullptr;
    PFNGLISFRAMEBUFFEROESPROC isFramebuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSOESPROC checkFramebufferStatus = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DOESPROC framebufferTexture2D = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFEROESPROC framebufferRenderbuffer = nullptr;
    PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVOESPROC getFramebufferAttachmentParameteriv = nullptr;
    PFNGLGENRENDERBUFFERSOESPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSOESPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFEROESPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEOESPROC renderbufferStorage = nullptr;
};
const OWGLFramebufferFunctions& owGLFramebufferFunctions();

// Whether framebuffer objects can be used: the configuration lists
// "GL_OES_framebuffer_object" (so tests can take it away with an override)
// and the driver exports every function above. Needs a current GL context.
bool owGLHasFramebufferObjects();

// The framebuffer object bound now (GL_FRAMEBUFFER_BINDING_OES; 0 is the
// surface's own framebuffer, and so is every answer without the extension).
GLint owGLCurrentFramebuffer();

// Thin calls through the table above; each does nothing (or answers 0) when
// the driver lacks the function, so callers check owGLHasFramebufferObjects()
// once and then call freely.
void owGLGenFramebuffers(GLsizei n, GLuint* framebuffers);
void owGLDeleteFramebuffers(GLsizei n, const GLuint* framebuffers);
void owGLBindFramebuffer(GLuint framebuffer);  // target GL_FRAMEBUFFER_OES
GLenum owGLCheckFramebufferStatus();          // of GL_FRAMEBUFFER_OES
void owGLFramebufferTexture2D(GLenum attachment, GLuint texture, GLint level);  // a GL_TEXTURE_2D
void owGLFramebufferRenderbuffer(GLenum attachment, GLuint renderbuffer);
void owGLGenRenderbuffers(GLsizei n, GLuint* renderbuffers);
void owGLDeleteRenderbuffers(GLsizei n, const GLuint* renderbuffers);
void owGLBindRenderbuffer(GLuint renderbuffer);  // target GL_RENDERBUFFER_OES
void owGLRenderbufferStorage(GLenum internalFormat, GLsizei width, GLsizei height);
