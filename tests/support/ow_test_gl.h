// A hidden SDL window with an OpenGL ES 1.1 context, for tests that draw and
// read pixels back (works with SDL_VIDEODRIVER=offscreen and software GL).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <GLES/gl.h>

struct SDL_Window;

class OWTestGLContext {
public:
    // RGBA8888 colour, an optional 16-bit depth buffer.
    explicit OWTestGLContext(int width = 64, int height = 64, bool depth = false);
    ~OWTestGLContext();
    OWTestGLContext(const OWTestGLContext&) = delete;
    OWTestGLContext& operator=(const OWTestGLContext&) = delete;

    bool ok() const { return context_ != nullptr; }
    const std::string& error() const { return error_; }
    int width() const { return width_; }
    int height() const { return height_; }
    SDL_Window* window() const { return window_; }
    void* context() const { return context_; }
    void makeCurrent();

    // Sets a 2D projection of width x height pixels, origin bottom-left,
    // clears to `r,g,b,a` and leaves the engine's default GL state enabled.
    void begin2D(float r = 0, float g = 0, float b = 0, float a = 0);
    // RGBA of one pixel, (0,0) = bottom-left.
    uint32_t readPixel(int x, int y);
    struct RGBA { uint8_t r, g, b, a; };
    RGBA readRGBA(int x, int y);
    // The whole target as RGBA bytes, rows from the top (as picture files hold them).
    std::vector<uint8_t> readFrame();

private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    int width_ = 0, height_ = 0;
    std::string error_;
};
