// A hidden window with a GL ES 1.1 context, made once, for benchmarks that
// upload or draw.
#pragma once

#include <SDL2/SDL.h>

namespace owbench {

// A hidden window with a GL ES 1.1 context for the uploads.
struct GLContext {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLContext() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        window = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window) context = SDL_GL_CreateContext(window);
    }
    ~GLContext() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

inline GLContext& gl() {
    static GLContext c;
    return c;
}

}  // namespace owbench
