// The start-up floor the game's start is measured against: SDL's video, a
// window, a GL ES 1.1 context, one cleared frame presented and finished, then
// the process ends at once (no tear-down), as the performance yardstick does.
#include <GLES/gl.h>
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

int main() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_Window* win = SDL_CreateWindow("startup", 0, 0, 1024, 768, SDL_WINDOW_OPENGL);
    SDL_GLContext ctx = win ? SDL_GL_CreateContext(win) : nullptr;
    if (!ctx) {
        std::fprintf(stderr, "GL ES 1.1 context: %s\n", SDL_GetError());
        return 1;
    }
    glClearColor(0.1f, 0.1f, 0.15f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(win);
    glFinish();
    std::fflush(stdout);
    std::_Exit(0);
}
