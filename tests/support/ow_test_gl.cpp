/*
 * Creates a hidden SDL window with a current OpenGL ES 1.1 context, sets up 2D drawing state on it
 * and reads pixels back for tests. The constructor stops at the first SDL failure and keeps SDL's
 * message in error_. In that case context_ stays null, so ok() answers false. The context's
 * handles are passed to OWLoaderGLContext once on creation and again when it ends, before the
 * context is deleted. Every read calls glFinish first, so it sees all drawing issued so far.
 */
#include "ow_test_gl.h"

#include <algorithm>

#include <SDL2/SDL.h>

#include "OWLoaderGLContext.h"

OWTestGLContext::OWTestGLContext(int width, int height, bool depth) : width_(width), height_(height) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error_ = SDL_GetError();
        return;
    }
    // GL attributes are read when the window and context are created, so they must be set before
    // SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    // A depth size of 0 asks for no depth buffer; 16 bits only when `depth` is true.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth ? 16 : 0);
    window_ = SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window_) {
        error_ = SDL_GetError();
        return;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        error_ = SDL_GetError();
        return;
    }
    // Made current first, so the handles noted next are taken while this context is current.
    SDL_GL_MakeCurrent(window_, context_);
    OWLoaderGLContext::noteMainContext(OWLoaderGLContext::currentHandles());
    glViewport(0, 0, width, height);
}

OWTestGLContext::~OWTestGLContext() {
    if (context_) {
        // Texture loaders shared with this context let it go first.
        SDL_GL_MakeCurrent(window_, context_);
        const OWLoaderGLContext::Handles h = OWLoaderGLContext::currentHandles();
        OWLoaderGLContext::mainContextEnding(h.display, h.context);
        SDL_GL_DeleteContext(context_);
    }
    if (window_) SDL_DestroyWindow(window_);
    // Balances the SDL_InitSubSystem of the constructor.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void OWTestGLContext::makeCurrent() {
    if (context_) SDL_GL_MakeCurrent(window_, context_);
}

void OWTestGLContext::begin2D(float r, float g, float b, float a) {
    // State set below goes to the current context, so this one is made current first.
    makeCurrent();
    glViewport(0, 0, width_, height_);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Maps x 0..width and y 0..height to the target; on a 64 x 64 target point (0,0) is the
    // bottom-left pixel and (63,63) the top-right. Depths in -1024..1024 are kept.
    glOrthof(0, static_cast<float>(width_), 0, static_cast<float>(height_), -1024, 1024);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_BLEND);
    // Premultiplied blending: source (0.5,0,0,0.5) over opaque white gives red 0.5+1*0.5 = 1.0,
    // green and blue 0.5.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

OWTestGLContext::RGBA OWTestGLContext::readRGBA(int x, int y) {
    glFinish();
    // Zeroed so a read that fails answers 0,0,0,0.
    uint8_t px[4] = {0, 0, 0, 0};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return RGBA{px[0], px[1], px[2], px[3]};
}

uint32_t OWTestGLContext::readPixel(int x, int y) {
    RGBA c = readRGBA(x, y);
    // Packed as 0xRRGGBBAA, so r=255, g=0, b=128, a=255 gives 0xFF0080FF.
    return (uint32_t(c.r) << 24) | (uint32_t(c.g) << 16) | (uint32_t(c.b) << 8) | c.a;
}

std::vector<uint8_t> OWTestGLContext::readFrame() {
    glFinish();
    // RGBA rows are a multiple of 4 bytes, so the default pack alignment adds no padding.
    const std::size_t row = std::size_t(width_) * 4;
    std::vector<uint8_t> up(row * height_), down(up.size());
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
    // GL answers rows from the bottom; output row y takes GL row height-1-y, so on a 64-row target
    // output row 0 is GL row 63.
    for (int y = 0; y < height_; ++y) std::copy_n(&up[std::size_t(height_ - 1 - y) * row], row, &down[std::size_t(y) * row]);
    return down;
}
