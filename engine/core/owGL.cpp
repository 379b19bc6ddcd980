/*
 * Looks up the OES framebuffer-object entry points through EGL once and keeps them in a
 * function-local static table. Every framebuffer and renderbuffer wrapper goes through that table,
 * so a function the driver lacks becomes a no-op or a zero answer. owGLHasFramebufferObjects
 * reports support only when all twelve pointers are present and the configuration lists the
 * extension. owGLCurrentFramebuffer reads the binding and throws away an error the query may
 * leave. owCheckGLError drains GL's error queue to stderr.
 */
#include "owGL.h"

#include <EGL/egl.h>

#include <cstdio>

#include "OWConfiguration.h"

void owCheckGLError(const char* where) {
    // glGetError hands back one pending flag per call and clears it, so the loop runs until
    // GL_NO_ERROR and prints each pending error once.
    for (GLenum err = glGetError(); err != GL_NO_ERROR; err = glGetError()) {
        std::fprintf(stderr, "OpenGL error 0x%04X in %s\n", err, where);
    }
}

namespace {

// F is deduced from the member passed in, so the untyped address from eglGetProcAddress is cast to
// exactly that member's pointer type.
template <class F>
void lookUp(F& f, const char* name) {
    f = reinterpret_cast<F>(eglGetProcAddress(name));
}

OWGLFramebufferFunctions lookUpFramebufferFunctions() {
    // Every member starts null from its default initialiser, and each lookUp below overwrites one
    // of them.
    OWGLFramebufferFunctions f;
    lookUp(f.genFramebuffers, "glGenFramebuffersOES");
    lookUp(f.deleteFramebuffers, "glDeleteFramebuffersOES");
    lookUp(f.bindFramebuffer, "glBindFramebufferOES");
    lookUp(f.isFramebuffer, "glIsFramebufferOES");
    lookUp(f.checkFramebufferStatus, "glCheckFramebufferStatusOES");
    lookUp(f.framebufferTexture2D, "glFramebufferTexture2DOES");
    lookUp(f.framebufferRenderbuffer, "glFramebufferRenderbufferOES");
    lookUp(f.getFramebufferAttachmentParameteriv, "glGetFramebufferAttachmentParameterivOES");
    lookUp(f.genRenderbuffers, "glGenRenderbuffersOES");
    lookUp(f.deleteRenderbuffers, "glDeleteRenderbuffersOES");
    lookUp(f.bindRenderbuffer, "glBindRenderbufferOES");
    lookUp(f.renderbufferStorage, "glRenderbufferStorageOES");
    return f;
}

}  // namespace

const OWGLFramebufferFunctions& owGLFramebufferFunctions() {
    // The table is built on the first call only; every later call gets the same table without
    // asking EGL again.
    static const OWGLFramebufferFunctions functions = lookUpFramebufferFunctions();
    return functions;
}

bool owGLHasFramebufferObjects() {
    const OWGLFramebufferFunctions& f = owGLFramebufferFunctions();
    // All twelve pointers are required, including isFramebuffer and
    // getFramebufferAttachmentParameteriv, which no wrapper here calls.
    const bool exported = f.genFramebuffers && f.deleteFramebuffers && f.bindFramebuffer && f.isFramebuffer &&
                          f.checkFramebufferStatus && f.framebufferTexture2D && f.framebufferRenderbuffer &&
                          f.getFramebufferAttachmentParameteriv && f.genRenderbuffers && f.deleteRenderbuffers &&
                          f.bindRenderbuffer && f.renderbufferStorage;
    // The && short-circuits, so the configuration is only asked once every function has been
    // found.
    return exported && OWConfiguration::sharedConfiguration()->checkForGLExtension("GL_OES_framebuffer_object");
}

GLint owGLCurrentFramebuffer() {
    // Without bindFramebuffer the extension counts as absent, and the answer is 0 (the surface's
    // framebuffer) without touching GL.
    if (!owGLFramebufferFunctions().bindFramebuffer) return 0;
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    // A driver without the query leaves an error behind; take it away.
    if (glGetError() != GL_NO_ERROR) bound = 0;
    return bound;
}

void owGLGenFramebuffers(GLsizei n, GLuint* framebuffers) {
    // When the pointer is null the call is skipped and the framebuffers array is left exactly as
    // the caller passed it.
    if (auto f = owGLFramebufferFunctions().genFramebuffers) f(n, framebuffers);
}
void owGLDeleteFramebuffers(GLsizei n, const GLuint* framebuffers) {
    if (auto f = owGLFramebufferFunctions().deleteFramebuffers) f(n, framebuffers);
}
void owGLBindFramebuffer(GLuint framebuffer) {
    if (auto f = owGLFramebufferFunctions().bindFramebuffer) f(GL_FRAMEBUFFER_OES, framebuffer);
}
GLenum owGLCheckFramebufferStatus() {
    auto f = owGLFramebufferFunctions().checkFramebufferStatus;
    // The fallback 0 never equals GL_FRAMEBUFFER_COMPLETE_OES, so a caller testing for
    // completeness treats a missing function as incomplete.
    return f ? f(GL_FRAMEBUFFER_OES) : 0;
}
void owGLFramebufferTexture2D(GLenum attachment, GLuint texture, GLint level) {
    // The target is fixed to GL_FRAMEBUFFER_OES and the texture target to GL_TEXTURE_2D, so only
    // plain 2D textures can be attached through this call.
    if (auto f = owGLFramebufferFunctions().framebufferTexture2D)
        f(GL_FRAMEBUFFER_OES, attachment, GL_TEXTURE_2D, texture, level);
}
void owGLFramebufferRenderbuffer(GLenum attachment, GLuint renderbuffer) {
    if (auto f = owGLFramebufferFunctions().framebufferRenderbuffer)
        f(GL_FRAMEBUFFER_OES, attachment, GL_RENDERBUFFER_OES, renderbuffer);
}
void owGLGenRenderbuffers(GLsizei n, GLuint* renderbuffers) {
    if (auto f = owGLFramebufferFunctions().genRenderbuffers) f(n, renderbuffers);
}
void owGLDeleteRenderbuffers(GLsizei n, const GLuint* renderbuffers) {
    if (auto f = owGLFramebufferFunctions().deleteRenderbuffers) f(n, renderbuffers);
}
void owGLBindRenderbuffer(GLuint renderbuffer) {
    if (auto f = owGLFramebufferFunctions().bindRenderbuffer) f(GL_RENDERBUFFER_OES, renderbuffer);
}
void owGLRenderbufferStorage(GLenum internalFormat, GLsizei width, GLsizei height) {
    // The storage goes to whichever renderbuffer is bound, so owGLBindRenderbuffer must come
    // first.
    if (auto f = owGLFramebufferFunctions().renderbufferStorage) f(GL_RENDERBUFFER_OES, internalFormat, width, height);
}
