// A GL ES 1.1 context in the share group of the main (window) context, for
// loader threads: textures made on it are visible to the main context. It is
// made current without a surface. Made on the main thread while the main
// context is current; used on any one thread at a time.
#pragma once

#include <string>

class OWLoaderGLContext {
public:
    // A context sharing with the GL context current on the calling thread;
    // nullptr (and `error` set) when there is none or EGL refuses.
    static OWLoaderGLContext* createSharingCurrent(std::string* error = nullptr);
    // A context sharing with `context` on `display` (the EGL handles of
    // currentHandles()), made from any thread.
    static OWLoaderGLContext* createSharing(void* display, void* context, std::string* error = nullptr);
    // The EGL display and context current on the calling thread (nullptr when none).
    struct Handles {
        void* display = nullptr;
        void* context = nullptr;
    };
    static Handles currentHandles();
    ~OWLoaderGLContext();
    OWLoaderGLContext(const OWLoaderGLContext&) = delete;
    OWLoaderGLContext& operator=(const OWLoaderGLContext&) = delete;

    // Makes the context current on the calling thread, without a surface.
    bool makeCurrent();
    // Makes no context current on the calling thread.
    void clearCurrent();

    // Whether the calling thread has any GL context current.
    static bool threadHasCurrentContext();

private:
    OWLoaderGLContext() = default;
    void* display_ = nullptr;
    void* context_ = nullptr;
};
